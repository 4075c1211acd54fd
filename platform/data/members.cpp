// Members of a library by member type: deleting one (xddel2) and listing them (xdname2).
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/dataset.h"
#include "platform/library/librefs.h"

namespace qor {
namespace {

struct MemberType {
  const char* memtype;
  const char* extension;
};

// The extension alone tells the type of a file. Requests point into this table, and xddel2 works
// through the types in its order.
constexpr MemberType kMemberTypes[] = {
    {"DATA", "qor7bdat"},    {"VIEW", "qor7bvew"},     {"CATALOG", "qor7bcat"},
    {"UTILITY", "qor7butl"}, {"PUTILITY", "qor7bput"}, {"INDEX", "qor7bndx"},
    {"HCUB", "qor7bhcb"},
};

// Reads a name from either a terminated string or a blank-padded field of room bytes: it stops at
// the first zero byte or at room, then drops trailing blanks and converts to upper case. Null
// gives an empty text.
std::string text(const char* p, std::size_t room) {
  if (!p) return {};
  std::size_t n = 0;
  while (n < room && p[n]) ++n;
  std::string s(p, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The member types a request names: one, or all for blanks.
int selected_types(const char* memtype, std::vector<const MemberType*>* out) {
  std::string t = text(memtype, 8);
  if (t == "DATASET") t = "DATA";
  if (t == "DATAVIEW") t = "VIEW";
  // Aliases are already replaced here, so DATASET finds DATA; a name that matches nothing leaves
  // the list empty and becomes an error.
  for (const MemberType& m : kMemberTypes)
    if (t.empty() || t == m.memtype) out->push_back(&m);
  return out->empty() ? kXoBadMemberType : 0;
}

}  // namespace

// With a blank memtype this deletes the member under every type in the table. One deleted file is
// enough for success.
int xddel2(const char* libref, const char* member, const char* memtype) {
  std::vector<const MemberType*> types;
  if (int rc = selected_types(memtype, &types)) return rc;
  std::string lib = text(libref, 8);
  if (lib.empty()) lib = "WORK";
  int found = 0;
  for (const MemberType* m : types) {
    std::string path;
    int rc = platform::member_path(lib, text(member, 32), m->extension, &path);
    if (rc == 1) return kXoNoLibrary;
    if (rc != 0) return kXoBadName;
    if (::unlink(path.c_str()) == 0) ++found;
    else if (errno != ENOENT) return kXoIoError;
  }
  return found ? 0 : kXoNoSuchMember;
}

// On success the caller owns the list and releases it with xdnamcl; on failure *list is null.
int xdname2(const char* libref, const char* memtype, XDNAMES** list) {
  if (!list) return kXoBadHandle;
  *list = nullptr;
  std::vector<const MemberType*> types;
  if (int rc = selected_types(memtype, &types)) return rc;
  std::string lib = text(libref, 8);
  std::vector<std::string> dirs;
  if (platform::libref_directories(lib.empty() ? "WORK" : lib, &dirs) != 0) return kXoNoLibrary;
  std::vector<std::pair<std::string, std::string>> found;  // member, memtype
  for (const std::string& dir : dirs) {  // every library of a concatenation
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        std::size_t dot = name.rfind('.');
        if (name.empty() || name[0] == '.' || dot == std::string::npos) continue;
        // Splits at the last dot, so sales.qor7bdat is member SALES of type DATA. The extension is
        // compared as written, without a change of case.
        std::string member = text(name.c_str(), dot), extension = name.substr(dot + 1);
        for (const MemberType* m : types)
          if (extension == m->extension && platform::is_valid_name(member, kXoNameMax))
            found.emplace_back(member, m->memtype);
      }
      ::closedir(d);
    } else {
      // One directory that cannot be opened fails the whole listing rather than shortening it.
      return kXoIoError;
    }
  }
  std::sort(found.begin(), found.end());
  // unique removes only neighbours, so it relies on the sort just before; a member found in two
  // directories with the same type becomes one entry.
  found.erase(std::unique(found.begin(), found.end()), found.end());  // listed once
  auto* l = static_cast<XDNAMES*>(std::calloc(1, sizeof(XDNAMES)));
  if (!l) return kXoOutOfMemory;
  l->count = static_cast<int>(found.size());
  // The extra row keeps the size above zero: calloc may return null for a size of zero, and an
  // empty library would then look like a lack of memory.
  l->names = static_cast<char(*)[kXoNameMax + 1]>(std::calloc(found.size() + 1, kXoNameMax + 1));
  l->memtypes = static_cast<char(*)[9]>(std::calloc(found.size() + 1, 9));
  if (!l->names || !l->memtypes) {
    xdnamcl(l);
    return kXoOutOfMemory;
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    // strncpy adds no terminator to a name of full length; the last byte of the row, zeroed by
    // calloc, provides it.
    std::strncpy(l->names[i], found[i].first.c_str(), kXoNameMax);
    std::strncpy(l->memtypes[i], found[i].second.c_str(), 8);
  }
  *list = l;
  return 0;
}

// Also takes a half-built list, as after a failed allocation in xdname2, because free ignores
// null.
void xdnamcl(XDNAMES* list) {
  if (!list) return;
  std::free(list->names);
  std::free(list->memtypes);
  std::free(list);
}

}  // namespace qor
