// Splitting file names into library, directory and member, and the library and member name
// rule.
#include "engine/file_names.h"

#include <cctype>
#include <cstring>
#include <string>

#include "host/log.h"
#include "engine/file_naming.h"

namespace qor {

// A negative len means that text is NUL-terminated. A digit may come first.
int check_name(const char* text, int len) {
  if (!text) return 1;
  if (len < 0) len = static_cast<int>(std::strlen(text));
  // Tested before any character is read: a member_len of 40 from process_file_name is refused here
  // without running past the 32 characters kept in member.
  if (len < 1 || len > 32) return 1;
  for (int i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '_') return 1;
  }
  return 0;
}

int process_file_name(const char* name, int len, const char* member_type, FILENAMEPARTS* parts,
                      int report) {
  if (!name || !parts) return 1;
  if (len < 0) len = static_cast<int>(std::strlen(name));
  // The zero fill also supplies the terminators of directory and member, which are copied below
  // without one.
  std::memset(parts, 0, sizeof *parts);
  std::memset(parts->libref, ' ', 8);
  const char *dir = nullptr, *base = nullptr, *ext = nullptr;
  int dlen = 0, blen = 0, elen = 0;
  zchopst(name, len, &dir, &dlen, &base, &blen, &ext, &elen);
  char type_ext[9];
  if (zfilext(member_type, type_ext) != 0) type_ext[0] = 0;
  // An extension that differs from the member type's own is what tells library.member from a plain
  // file name. When the type has no known extension, any extension counts as different.
  bool other_ext = ext && elen > 0 &&
                   (static_cast<int>(std::strlen(type_ext)) != elen ||
                    zcomstr(ext, type_ext, elen) != 0);
  const char* member = base;
  int member_len = blen;
  // With a directory the name is always a path: the member is then the base name and the extension
  // is dropped.
  if (dlen == 0 && other_ext) {
    // library.member
    if (check_name(base, blen) != 0) {
      if (report) xpmlog(598, 1456, std::string(base, blen).c_str(), "library");
      return 1;
    }
    // The library reference is upper-cased over the blanks set above, so ab becomes AB and six
    // blanks.
    for (int i = 0; i < blen && i < 8; ++i)
      parts->libref[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[i])));
    const char* path = nullptr;
    int path_len = 0;
    if (zlib2ph(parts->libref, &path, &path_len) != 0) {
      if (report) xpmlog(598, 1455, std::string(parts->libref, 8).c_str());
      return 1;
    }
    // Equality is refused too, because one byte must remain for the terminator: 1023 characters is
    // the longest path. This return gives no message.
    if (path_len >= static_cast<int>(sizeof parts->directory)) return 1;
    std::memcpy(parts->directory, path, static_cast<std::size_t>(path_len));
    parts->directory_len = path_len;
    member = ext;
    member_len = elen;
  } else {
    if (dlen >= static_cast<int>(sizeof parts->directory)) return 1;
    if (dlen) std::memcpy(parts->directory, dir, static_cast<std::size_t>(dlen));
    parts->directory_len = dlen;
  }
  // The text keeps at most 32 characters; the length stays the given one so that a longer
  // name fails check_name.
  int kept = member_len > 32 ? 32 : member_len;
  if (kept > 0) std::memcpy(parts->member, member, static_cast<std::size_t>(kept));
  // The member is not validated here; callers pass it to check_name with this length.
  parts->member_len = member_len;
  return 0;
}

}  // namespace qor
