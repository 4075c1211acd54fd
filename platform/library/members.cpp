// Members as files of a library directory: <member in lower case>.<extension by member type>.
// Existence, delete, rename and listing by member type.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/library.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"
#include "platform/library/padded_names.h"

namespace qor {
namespace {
namespace fs = std::filesystem;
using platform::library::counted_text;
using platform::library::Fault;
using platform::library::padded_text;
using platform::library::take_fault;

// Pairs a member type with its file extension. An extension is at most 8 characters, so it fits
// the 9-byte buffers that callers pass.
struct TypeExtension {
  const char* type;  // exactly 8 bytes
  const char* extension;
};

// Two types may share an extension: DATA and DATASET name the same file, as do VIEW and DATAVIEW.
// Going from extension back to type is therefore ambiguous here, and the listing uses kListed for
// it.
constexpr TypeExtension kTypes[] = {
    {"CATALOG ", "qor7bcat"}, {"DATA    ", "qor7bdat"}, {"DATASET ", "qor7bdat"},
    {"UTILITY ", "qor7butl"}, {"PUTILITY", "qor7bput"}, {"INDEX   ", "qor7bndx"},
    {"HCUB    ", "qor7bhcb"}, {"VIEW    ", "qor7bvew"}, {"DATAVIEW", "qor7bvew"},
};

// Member types listed by xdname2, one per extension.
constexpr TypeExtension kListed[] = {
    {"CATALOG ", "qor7bcat"}, {"DATA    ", "qor7bdat"}, {"UTILITY ", "qor7butl"},
    {"PUTILITY", "qor7bput"}, {"INDEX   ", "qor7bndx"}, {"HCUB    ", "qor7bhcb"},
    {"VIEW    ", "qor7bvew"},
};

// Accepts a member type given as 8 bytes or as a shorter NUL-terminated text.
std::string type8(const char* member_type) {
  // Cutting at a NUL or 8 bytes and then padding turns "DATA" into "DATA" plus four blanks, the
  // form the 8-byte comparison needs. Null becomes eight blanks, which match no type.
  std::string t = padded_text(member_type);
  t.resize(8, ' ');
  return t;
}

// Returns 0 or a host code. The type is checked first, so an unknown type is reported even when
// the libref or member name is bad too.
int path_of(const char* libref, const char* member, int member_len, const char* member_type,
            std::string* path) {
  char ext[9];
  std::string t = type8(member_type);
  if (member_type_extension(t.c_str(), ext) != 0) return kHostUnknownType;
  int rc = platform::member_path(padded_text(libref), counted_text(member, member_len), ext, path);
  if (rc == 2) return kHostBadName;
  return rc == 0 ? 0 : kHostNotAssigned;
}

}  // namespace

// Compares 8 bytes, case included, without stopping at a NUL: member_type must have 8 readable
// bytes and ext, when given, room for 9. On failure ext becomes "".
int member_type_extension(const char* member_type, char* ext) {
  if (member_type) {
    for (const auto& t : kTypes) {
      if (std::memcmp(member_type, t.type, 8) == 0) {
        if (ext) std::strcpy(ext, t.extension);
        return 0;
      }
    }
  }
  if (ext) ext[0] = 0;
  return kHostUnknownType;
}

int xdfxst2(const char* libref, const char* member, int member_len, const char* member_type) {
  std::string path;
  int rc = path_of(libref, member, member_len, member_type, &path);
  if (rc) return rc;
  std::error_code ec;
  return fs::is_regular_file(path, ec) ? 0 : kHostNotFound;
}

int xddel2(const char* libref, const char* member, int member_len, const char* member_type) {
  std::string path;
  int rc = path_of(libref, member, member_len, member_type, &path);
  if (rc) return rc;
  // Taken after the path is resolved but before the file is touched, so an injected failure leaves
  // the member in place.
  if (take_fault(Fault::Delete)) return kHostIoError;
  std::error_code ec;
  // Tells a missing member from a failed removal, since fs::remove returns false for both.
  if (!fs::is_regular_file(path, ec)) return kHostNotFound;
  return fs::remove(path, ec) ? 0 : kHostIoError;
}

int xdren2(const char* libref, const char* member, int member_len, const char* new_name,
           int new_len, const char* member_type) {
  std::string from, to;
  int rc = path_of(libref, member, member_len, member_type, &from);
  // Both paths use the same member type, so a rename changes the name but keeps the extension.
  if (rc == 0) rc = path_of(libref, new_name, new_len, member_type, &to);
  if (rc) return rc;
  if (take_fault(Fault::Rename)) return kHostIoError;
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return kHostNotFound;
  // A POSIX rename silently replaces its target, so an existing one is refused first. Renaming a
  // member to its own name also ends here.
  if (fs::exists(to, ec)) return kHostExists;
  fs::rename(from, to, ec);
  return ec ? kHostIoError : 0;
}

int xdname2(const char* libref, const char* member_type, XDMEMBER** members, int* count) {
  // Cleared before anything can fail, so the caller sees an empty result with every error code.
  if (members) *members = nullptr;
  if (count) *count = 0;
  std::vector<std::string> dirs;
  if (platform::libref_directories(padded_text(libref), &dirs) != 0) return kHostNotAssigned;
  std::string wanted = padded_text(member_type);
  for (auto& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool all = wanted.empty() || wanted == "ALL" || wanted == "*";
  std::string wanted_ext;
  if (!all) {
    char ext[9];
    // Filtering is by extension, not type: asking for DATASET gives qor7bdat, and the members
    // found are reported as DATA.
    if (member_type_extension(type8(wanted.c_str()).c_str(), ext) != 0) return kHostUnknownType;
    wanted_ext = ext;
  }
  std::vector<XDMEMBER> found;
  std::error_code ec;
  for (const std::string& dir : dirs) {  // every library of a concatenation
    for (auto& e : fs::directory_iterator(dir, ec)) {
      if (!e.is_regular_file(ec)) continue;
      std::string file = e.path().filename().string();
      // Splitting at the last dot leaves out a writer's temporary file: ".a.qor7bdat.tmp-12-1" has
      // the extension "tmp-12-1", which no listed type has.
      auto dot = file.rfind('.');
      if (dot == std::string::npos) continue;
      std::string stem = file.substr(0, dot), ext = file.substr(dot + 1);
      // The copy into m.name below has no bound of its own and relies on this check.
      if (!platform::is_valid_name(stem, 32)) continue;
      for (const auto& t : kListed) {
        if (ext != t.extension || (!all && ext != wanted_ext)) continue;
        XDMEMBER m{};
        for (std::size_t i = 0; i < stem.size(); ++i)
          m.name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(stem[i])));
        std::memcpy(m.memtype, t.type, 8);
        found.push_back(m);
      }
    }
  }
  // Sorting also brings equal entries together, which std::unique needs because it drops only
  // adjacent duplicates.
  std::sort(found.begin(), found.end(), [](const XDMEMBER& a, const XDMEMBER& b) {
    int c = std::strcmp(a.name, b.name);
    return c != 0 ? c < 0 : std::strcmp(a.memtype, b.memtype) < 0;
  });
  // A member in several libraries of a concatenation is listed once.
  found.erase(std::unique(found.begin(), found.end(),
                          [](const XDMEMBER& a, const XDMEMBER& b) {
                            return std::strcmp(a.name, b.name) == 0 &&
                                   std::strcmp(a.memtype, b.memtype) == 0;
                          }),
              found.end());
  // The count is set even when members is null; with nothing found, *members stays null and the
  // result is still 0.
  if (count) *count = static_cast<int>(found.size());
  if (members && !found.empty()) {
    auto array = std::make_unique<XDMEMBER[]>(found.size());
    std::copy(found.begin(), found.end(), array.get());
    *members = array.release();  // released by xdnamcl
  }
  return 0;
}

// The array form makes this delete[], matching the allocation in xdname2; null is accepted.
void xdnamcl(XDMEMBER* members) { std::unique_ptr<XDMEMBER[]> owned(members); }

}  // namespace qor
