// The names the editors' catalog operations take: a library of at most 8 characters (blank
// padded or NUL-terminated) and counted catalog and entry names, checked with the host's name
// check before anything is opened; and the deletes and renames of an entry's members.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>

#include "host/library.h"
#include "host/log.h"
#include "host/screen.h"
#include "records/edit_name.h"

namespace qor::editors {

// The first eight characters of a library name without trailing blanks, NUL-ended.
struct Library {
  char text[9];
  explicit Library(const char* name) {
    std::memset(text, 0, sizeof text);
    if (name) std::memcpy(text, name, strnlen(name, 8));
    for (int i = 7; i >= 0 && (text[i] == ' ' || text[i] == 0); --i) text[i] = 0;
  }
};

inline bool valid_names(const Library& library, const EditName* catalog, const EditName* entry) {
  return catalog && entry &&
         znamver(library.text, static_cast<int>(std::strlen(library.text)), 8) == 0 &&
         znamver(catalog->text, catalog->length, 32) == 0 &&
         znamver(entry->text, entry->length, 32) == 0;
}

// Opens a catalog (xlopen) and logs a failure: a catalog opened for update that opens for
// reading can only be read, which 421/3140 says in place of the host's status. The host's code.
[[nodiscard]] inline int open_catalog(const Library& library, const EditName* catalog, int mode,
                                      XLHANDLE** handle) {
  int rc = xlopen(library.text, catalog->text, catalog->length, mode, handle);
  if (rc >= 0) {
    if (rc > 0) xprrlog(rc);
    return rc;
  }
  *handle = nullptr;
  XLHANDLE* reading = nullptr;
  if (mode == kXlUpdate && xlopen(library.text, catalog->text, catalog->length, kXlInput,
                                  &reading) == 0) {
    xlclose(reading);
    xpmlog(421, 3140, library.text, static_cast<int>(catalog->length), catalog->text);
  } else {
    xprrlog(rc);
  }
  return rc;
}

// Deletes each member type of the entry that exists in the open catalog: 0, -3 when none
// existed, -4 when a delete failed (the others are still deleted).
[[nodiscard]] inline int delete_members(XLHANDLE* handle, const EditName* entry,
                                        const char* const* types, int count) {
  bool any = false;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    if (xlmfind(handle, entry->text, entry->length, types[i]) != 0) continue;
    any = true;
    if (int rc = xlmdel(handle, entry->text, entry->length, types[i]); rc != 0) {
      xprrlog(rc);
      result = -4;
    }
  }
  return any ? result : -3;
}

// Renames each member type of the entry that exists: -4 (and nothing renamed) when a member of
// the new name exists, 0, -3 when none existed, -5 when a rename failed.
[[nodiscard]] inline int rename_members(XLHANDLE* handle, const EditName* old_entry,
                                        const EditName* new_entry, const char* const* types,
                                        int count) {
  for (int i = 0; i < count; ++i)
    if (xlmfind(handle, new_entry->text, new_entry->length, types[i]) == 0) return -4;
  std::string to(new_entry->text,
                 static_cast<std::size_t>(std::clamp<int>(new_entry->length, 0, 32)));
  while (!to.empty() && to.back() == ' ') to.pop_back();
  bool any = false;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    if (xlmfind(handle, old_entry->text, old_entry->length, types[i]) != 0) continue;
    any = true;
    if (int rc = xlmrenm(handle, old_entry->text, old_entry->length, types[i], to.c_str(),
                         static_cast<int>(to.size()));
        rc != 0) {
      xprrlog(rc);
      result = -5;
    }
  }
  return any ? result : -3;
}

}  // namespace qor::editors
