// Host libref routines over the libref table: assign, information, enumeration, de-assign.
#include <cctype>
#include <cstring>

#include "host/library.h"
#include "platform/library/librefs.h"
#include "platform/library/padded_names.h"

namespace qor {
namespace {

using platform::library::counted_text;
using platform::library::pad_into;
using platform::library::padded_text;

// Both lookups come before any write, so on failure info stays untouched; a null info just tests
// whether the libref is assigned.
int fill_info(const std::string& libref, XHLINFO* info) {
  const std::string* dir = platform::libref_directory_text(libref);
  std::string engine;
  if (!dir || platform::libref_engine(libref, &engine) != 0) return kHostNotAssigned;
  if (info) {
    pad_into(info->libref, platform::library::upper_text(libref));
    pad_into(info->engine, engine);
    // Borrowed from the libref table, not copied: it holds until the libref is cleared or
    // reassigned. A concatenation gives its first directory.
    info->path = dir->c_str();
    info->path_len = static_cast<int>(dir->size());
  }
  return 0;
}

}  // namespace

int xhlasn2(const char* libref, const char* path, int path_len, const char* engine) {
  std::string name = padded_text(libref);
  if (!platform::is_valid_name(name, 8)) return kHostBadName;
  int rc = platform::assign_libref(name, counted_text(path, path_len), padded_text(engine));
  // assign_libref gives 1 for a bad name and 3 for WORK; 2, a missing directory, becomes
  // kHostNotFound.
  if (rc == 1 || rc == 3) return kHostBadName;
  return rc == 0 ? 0 : kHostNotFound;
}

int xhlinf2(const char* libref, XHLINFO* info) { return fill_info(padded_text(libref), info); }

int xhlnxt2(int* cursor, XHLINFO* info) {
  if (!cursor) return kHostNotOpen;
  auto refs = platform::assigned_librefs();
  while (*cursor >= 0 && *cursor < static_cast<int>(refs.size())) {
    // The cursor moves on before the lookup, so a libref that fill_info cannot resolve is skipped,
    // not retried. Index 0 is WORK.
    const std::string& ref = refs[static_cast<std::size_t>((*cursor)++)];
    if (fill_info(ref, info) == 0) return 0;
  }
  return kHostEnd;
}

int xhlqusr() { return platform::make_qoruser_directory() == 0 ? 0 : kHostNotAssigned; }

// WORK is never stored in the table, so clearing it yields kHostNotAssigned.
int xhldas2(const char* libref) {
  return platform::clear_libref(padded_text(libref)) == 0 ? 0 : kHostNotAssigned;
}

}  // namespace qor
