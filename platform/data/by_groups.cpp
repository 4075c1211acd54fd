// BY groups over a data set sorted by its BY variables: group boundaries are found by
// comparing each observation's BY values with those of the group's first observation in the sort
// service's order (platform/data/sort.h); an observation that sorts before its group is
// reported as unsorted data.
#include <atomic>
#include <cstring>

#include "host/dataset.h"
#include "host/log.h"
#include "platform/data/dataset_handle.h"

namespace qor {
namespace {

std::atomic<bool> by_notes{true};

// <0, 0, >0 as row a sorts before, with or after row b on the BY variables.
int compare_by(XODS* h, const unsigned char* a, const unsigned char* b) {
  return platform::data::compare_rows(h->by_keys, a, b);
}

int not_sorted(XODS* h, std::int64_t index) {
  xpmlog(203, 41, h->libref.c_str(), h->member.c_str(), static_cast<long>(index + 1));
  return kXoNotSorted;
}

}  // namespace

int ybyinit(XODS* h) {
  if (!h) return kXoBadHandle;
  if (h->mode == 2) return kXoBadMode;
  h->by_active = true;
  h->by_started = false;
  h->by_keys.clear();
  h->group_number = 0;
  return 0;
}

int ybydef(XODS* h, int number, int flag) {
  if (!h || !h->by_active) return kXoBadHandle;
  if (number < 1 || number > static_cast<int>(h->header().columns.size()))
    return kXoNoSuchVariable;
  const auto& c = h->header().columns[static_cast<std::size_t>(number - 1)];
  h->by_keys.push_back({c.offset, c.length, c.type == kXoNumeric, flag == 1});
  return 0;
}

int xbynext(XODS* h) {
  if (!h || !h->by_active) return kXoBadHandle;
  std::int64_t pos = h->next;
  int status = 0;
  const unsigned char* r = nullptr;
  if (h->by_started) {
    // Skip what the caller left unread of the current group.
    pos = h->next;
    for (;;) {
      r = platform::data::fetch_row(h, pos, &status);
      if (!r) break;
      int c = compare_by(h, r, h->group_key.data());
      if (c < 0) return not_sorted(h, pos);
      if (c > 0 || h->by_keys.empty()) break;
      ++pos;
    }
    if (h->by_keys.empty() && r) r = nullptr, status = kXoEndOfData;
  } else {
    r = platform::data::fetch_row(h, pos, &status);
  }
  if (!r) {
    if (status != kXoEndOfData) return status;
    if (by_notes.load())
      xpmlog(203, 42, h->libref.c_str(), h->member.c_str(), static_cast<long>(h->group_number));
    h->next = pos;
    return 0;
  }
  h->group_key.assign(r, r + h->header().row_length);
  h->group_start = pos;
  h->next = pos;
  h->by_started = true;
  return static_cast<int>(++h->group_number);
}

int xybyget(XODS* h) {
  if (!h || !h->by_active || !h->by_started) return kXoBadHandle;
  int status = 0;
  const unsigned char* r = platform::data::fetch_row(h, h->next, &status);
  if (!r) return status;
  int c = compare_by(h, r, h->group_key.data());
  if (c < 0) return not_sorted(h, h->next);
  if (c > 0) return kXoEndOfData;
  if (!h->row.empty()) std::memcpy(h->row.data(), r, h->row.size());
  h->last = h->next++;
  return 0;
}

int xbyrwnd(XODS* h, int flag) {
  if (!h || !h->by_active) return kXoBadHandle;
  if (flag == kXoByGroup && h->by_started) {
    h->next = h->group_start;
    return 0;
  }
  h->next = 0;
  h->by_started = false;
  h->group_number = 0;
  return 0;
}

int xbylog(int on) {
  by_notes.store(on != 0);
  return 0;
}

}  // namespace qor
