// The table of data set status codes and their messages, the status report used by the store,
// and the order of numbers (missing values first) used by BY groups and procedures.
#include "platform/data/dataset_status.h"

#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "platform/data/dataset_handle.h"

namespace qor::platform::data {
namespace {

struct StatusText {
  int status;
  int message;  // number in message set 203
};

constexpr StatusText kStatusTexts[] = {
    {kXoEndOfData, 1},        {kXoOutOfMemory, 2},       {kXoNoSuchVariable, 3},
    {kXoNoLibrary, 4},        {kXoNoSuchMember, 5},      {kXoBadName, 6},
    {kXoBadMode, 7},          {kXoBadMemberType, 8},     {kXoDamaged, 9},
    {kXoIoError, 10},         {kXoBadObservation, 11},   {kXoNotSorted, 12},
    {kXoNoViewProvider, 13},  {kXoNotSupported, 14},     {kXoBadHandle, 15},
    {kXoBadBinding, 16},      {kXoDuplicateVariable, 17}, {kXoBadAttribute, 18},
    {kXoLayoutFixed, 19},     {kXoNoVariables, 20},      {kXoViewFailed, 21},
};

// Rank of a missing value: ._ first, then ., then .A to .Z.
int missing_rank(double v) {
  int code = missing_code(v);
  if (code == kMissingUnderscore) return 0;
  if (code >= 'A' && code <= 'Z') return 2 + code - 'A';
  return 1;
}

}  // namespace

int dataset_status_message(int status) {
  for (const StatusText& t : kStatusTexts)
    if (static_cast<unsigned>(t.status) == (static_cast<unsigned>(status) & kXoStatusMask) ||
        t.status == status)
      return t.message;
  return 0;
}

int report_status(int status) {
  int message = dataset_status_message(status);
  if (message) xpmlog(203, message, static_cast<unsigned>(status));
  else xprrlog(status);
  return status;
}

int compare_numbers(double a, double b) {
  bool ma = is_missing(a) || a != a, mb = is_missing(b) || b != b;
  if (ma || mb) {
    if (!mb) return -1;
    if (!ma) return 1;
    int ra = missing_rank(a), rb = missing_rank(b);
    return ra < rb ? -1 : ra > rb ? 1 : 0;
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace qor::platform::data
