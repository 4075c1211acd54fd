// The names along the search path that the list methods offer: available environments, data
// set members and program files.
#include "components/search_lists.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/file_naming.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/list_access.h"
#include "host/files.h"
#include "host/library.h"
#include "host/lists.h"

namespace qor {

namespace {

constexpr char kCaller[] = "search lists";

// The three lookups below insert through here, so order and the dropping of repeated names are
// settled in one place.
int insert_sorted(SLIST* list, const char* text, int length) {
  return rsosric(list, text, length, nullptr, 0, kCaller);
}

}  // namespace

int get_risk_env(RSKCON* con, SLIST* list, int marked_only) {
  const AvailableEnvironments& a = con->env_state.available;
  // An entry is a mark byte, a length byte, the text and one more byte. With length 5 the text
  // fills offsets 2 to 6 and the next entry starts at 8. Both leading bytes must lie within used
  // before they are read.
  for (int at = 0; at + 1 < a.used; at += a.buffer[at + 1] + 3) {
    const unsigned char* entry = a.buffer + at;
    if (marked_only && !entry[0]) continue;
    insert_sorted(list, reinterpret_cast<const char*>(entry + 2), entry[1]);
  }
  return 0;
}

int get_qor_obj(RSKCON* con, const char* member_type, SLIST* list) {
  bool help_seen = false;
  for (RSKPTH* p = search_path_head(con); p; p = p->next) {
    // The comparison covers all eight bytes of the blank-padded libref, so a longer name that
    // begins with QORHELP does not match.
    if (std::memcmp(p->libref, "QORHELP ", 8) == 0) {
      if (help_seen) continue;
      help_seen = true;
    }
    XDMEMBER* members = nullptr;
    int count = 0;
    // Names from the libraries before this one stay in list when the walk ends here.
    if (xdname2(p->libref, member_type, &members, &count) != 0) return 1;
    for (int i = 0; i < count; ++i)
      insert_sorted(list, members[i].name, static_cast<int>(std::strlen(members[i].name)));
    // The member array is given back on each pass, after its names have been inserted.
    xdnamcl(members);
  }
  return 0;
}

int get_file_by_extension(RSKCON* con, const char* extension, SLIST* list) {
  // At most eight characters are read, so a full-width extension needs no terminating zero. It
  // must arrive in upper case, because only the file's side is converted below.
  std::string wanted(extension, strnlen(extension, 8));
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  int result = 0;
  for (RSKPTH* p = search_path_head(con); p; p = p->next) {
    char fileref[9] = "        ";
    if (xxrasgn(fileref, p->directory.text, p->directory.length) != 0) {
      result = 1;
      continue;
    }
    XXDIR* dir = nullptr;
    // A directory that fails to open still holds its fileref, which has to be released before
    // going on.
    if (xxrdopn(fileref, &dir) != 0 || !dir) {
      (void)xxrdasg(fileref);  // assigned here: released either way
      result = 1;
      continue;
    }
    char name[kPathRoom];
    int length = 0;
    while (xxdnext(dir, name, sizeof name, &length) == 0) {
      const char* ext = nullptr;
      int ext_length = 0;
      zchopst(name, length, nullptr, nullptr, nullptr, nullptr, &ext, &ext_length);
      // A name without an extension is passed over, even when wanted is empty.
      if (!ext || ext_length != static_cast<int>(wanted.size())) continue;
      bool same = true;
      for (int i = 0; i < ext_length && same; ++i)
        same =
            std::toupper(static_cast<unsigned char>(ext[i])) == wanted[static_cast<std::size_t>(i)];
      // The whole file name goes in, extension included and in its own case, without the
      // directory.
      if (same) insert_sorted(list, name, length);
    }
    xxdclos(dir);
    (void)xxrdasg(fileref);  // assigned here: released either way
  }
  return result;
}

}  // namespace qor
