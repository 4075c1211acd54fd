// The names the editors' catalog operations take: a library of at most 8 characters (blank
// padded or NUL-terminated) and counted catalog and entry names, checked with the host's name
// check before anything is opened.
#pragma once
#include <cstring>

#include "records/edit_name.h"
#include "host/screen.h"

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

}  // namespace qor::editors
