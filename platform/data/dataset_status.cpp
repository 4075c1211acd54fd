// The table of data set status codes and their messages, and the status report used by the
// store. (The order of numbers lives with the sort keys in sort_keys.cpp.)
#include "platform/data/dataset_status.h"

#include "host/dataset.h"
#include "host/log.h"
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

}  // namespace qor::platform::data
