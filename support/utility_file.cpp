// Utility files: a description (libref, member, open state, written length) over a host
// utility member opened for reading and writing.
#include "support/utility_file.h"

#include <cstring>

#include "host/log.h"

namespace qor {
namespace {

constexpr int kUtilityOpenMode = 0x4000008;  // read and write, created when missing

std::size_t block_size(const char* member) {
  return sizeof(utilfile) + 8 + std::strlen(member) + 1;
}

}  // namespace

utilfile* new_utilfile(QORPOOL* pool, const char* libref, const char* member, int mode) {
  if (!pool || !libref || !member) return nullptr;
  auto* f = static_cast<utilfile*>(pool->allocate(pool, block_size(member), kPoolCleared));
  if (!f) return nullptr;
  char* text = reinterpret_cast<char*>(f + 1);
  std::memcpy(text, libref, 8);
  std::strcpy(text + 8, member);
  f->libref = text;
  f->member = text + 8;
  f->mode = mode;
  return f;
}

int open_utilfile(utilfile* file) {
  if (!file) return 2;
  if (file->open) return 1;
  XCREQ req{};
  std::memcpy(req.libref, file->libref, 8);
  req.member = file->member;
  req.member_len = static_cast<int>(std::strlen(file->member));
  std::memcpy(req.member_type, "UTILITY ", 8);
  req.mode = kUtilityOpenMode;
  XCFILE* handle = nullptr;
  int rc = xcopen(&req, &handle);
  // Every failure status counts, not only the two open refusals: a member that did not open
  // must never be marked open.
  if (rc < 0 || !handle) {
    xprrlog(rc);
    return 2;
  }
  file->handle = handle;
  file->open = 1;
  file->mode = 3;
  return 0;
}

int utility_write(utilfile* file, const void* buffer, long n, double position) {
  if (!file || !file->open || !file->handle || (file->mode != 1 && file->mode != 3)) return 2;
  if (!buffer || n < 1) return 0;
  if (position > file->length) return 1;
  int rc = xcpntd(file->handle, position);
  if (rc == 0) rc = xcwrite(file->handle, buffer, n);
  if (rc != 0) {
    xprrlog(rc);
    return 2;
  }
  // Overwriting bytes already written does not lengthen the file.
  double end = position + static_cast<double>(n);
  if (end > file->length) file->length = end;
  return 0;
}

int utility_read(utilfile* file, void* buffer, long n, double position) {
  if (!file || !file->open || !file->handle || file->mode == 1) return 2;
  if (!buffer || n < 1) return 0;
  if (position + static_cast<double>(n) > file->length) return 1;
  long got = 0;
  int rc = xcpntd(file->handle, position);
  if (rc == 0) rc = xcread(file->handle, buffer, n, &got);
  if (rc == 0 && got != n) rc = kHostIoError;
  if (rc != 0) {
    xprrlog(rc);
    return 2;
  }
  return 0;
}

int close_utilfile(utilfile* file) {
  if (!file) return 1;
  if (!file->open) return 0;
  int rc = xcclose(file->handle);
  // The host releases its handle either way; a failed close stays marked open.
  file->handle = nullptr;
  if (rc != 0) {
    xprrlog(rc);
    return 2;
  }
  file->open = 0;
  return 0;
}

int delete_utilfile(QORPOOL* pool, utilfile* file) {
  if (pool && file) pool->free(pool, file, block_size(file->member), 0);
  return 0;
}

}  // namespace qor
