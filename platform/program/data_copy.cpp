// The host's utility copy of a data set (zutcopy): every row and column of lib.mem read whole
// and written as the target member, which is replaced only when the write completes.
#include <string>

#include "host/dataset.h"
#include "host/data_copy.h"
#include "host/library.h"
#include "platform/program/member_rows.h"

namespace qor {

int zutcopy(const char* from_library, const char* from_member, const char* to_library,
            const char* to_member) {
  if (!from_library || !from_member || !to_library || !to_member) return kHostBadName;
  XOOPENREQ req = platform::open_request(from_library, from_member, "DATA    ", kXoModeInput);
  XODS* h = nullptr;
  if (int rc = xoopen(&h, &req); rc != 0 || !h) return rc != 0 ? rc : kHostNotFound;
  platform::MemberRows rows;
  int rc = platform::read_member_rows(h, &rows);
  (void)xoclose(h, 0);  // only read: nothing to keep
  if (rc != 0) return kHostIoError;
  return platform::write_member_rows(to_library, to_member, rows, false) == 0 ? 0 : kHostIoError;
}

}  // namespace qor
