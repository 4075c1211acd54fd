// The run context's work directory: made under the WORK library on first need (output files,
// portfolio files), named "_garbage_can_" and a digit, and removed with its contents at
// termination. Directory creation fails on an existing directory, so each context gets a
// directory of its own.
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "host/files.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

// Makes the directory name under the work library path into the work directory path; true
// when the host created it.
bool make_under_work(RSKCON* con, const char* name, int length) {
  RSKPNAME& dir = con->work_directory_path;
  const RSKPNAME& work = con->work_library_path;
  int n = zlnknam(dir.buffer, sizeof dir.buffer, work.text, work.length, name, length);
  if (n < 0 || xxmkdir(dir.buffer, n, "DISK") != 0) return false;
  dir.length = static_cast<std::uint16_t>(n);
  return true;
}

}  // namespace

int rskgbgc(RSKCON* con) {
  if (!con) return 1;
  RSKPNAME& dir = con->work_directory_path;
  dir.text = dir.buffer;
  dir.capacity = sizeof dir.buffer;
  if (dir.length > 0) return 0;
  if (con->work_library_path.length == 0) return 1;
  char name[] = "_garbage_can_0";
  for (char digit = '0'; digit <= '9'; ++digit) {
    name[13] = digit;
    if (make_under_work(con, name, 14)) return 0;
  }
  if (make_under_work(con, name, 13)) return 0;
  dir.length = 0;
  return 1;
}

}  // namespace qor
