// Random-access byte files kept as UTILITY members of a host library. Blocks are written at
// byte positions not past the current end and read back anywhere inside the written length.
#pragma once
#include "host/library.h"
#include "host/pool.h"

namespace qor {

struct utilfile {
  char* libref;     // 8 bytes, blank-padded
  char* member;     // NUL-terminated
  int open;         // 1 while open
  int mode;         // 1 write only, 3 read and write
  XCFILE* handle;   // the host's handle of the open member
  double length;    // bytes written so far
};

// A cleared description carrying copies of libref (8 bytes) and member; null when memory is
// short. The file is not opened.
utilfile* new_utilfile(QORPOOL* pool, const char* libref, const char* member, int mode);
// 0; 1 when already open; 2 for a null description or when the host refuses.
[[nodiscard]] int open_utilfile(utilfile* file);
// 0 (nothing written for a null buffer or n < 1); 1 when position lies beyond the written
// length; 2 for a null, closed or read-only description, or a host failure.
[[nodiscard]] int utility_write(utilfile* file, const void* buffer, long n, double position);
// 0 (nothing read for a null buffer or n < 1); 1 when position + n exceeds the written length;
// 2 for a null, closed or write-only description, or a host failure.
[[nodiscard]] int utility_read(utilfile* file, void* buffer, long n, double position);
// 0 (also when not open); 1 for a null description; 2 when the host close fails.
[[nodiscard]] int close_utilfile(utilfile* file);
// Frees the description (it does not close the file); 0, so it is not nodiscard.
int delete_utilfile(QORPOOL* pool, utilfile* file);

}  // namespace qor
