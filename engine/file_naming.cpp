// Library and file naming: generated librefs for directories, member types and extensions,
// building and splitting physical names, and file and directory operations through temporary
// filerefs. Directory clearing and removal act only inside directories this process owns.
#include "engine/file_naming.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/file_names.h"
#include "host/files.h"
#include "host/log.h"
#include "host/options.h"

namespace qor {
namespace {

// Turns directories into library references, builds and splits physical names, and carries out
// file work through filerefs that live for one operation. A libref request first finds an
// unassigned name, then assigns it, reads back its properties and yields to another libref with
// the same path and engine. Path builders assemble the result in a string and copy it out only
// when it fits the caller's buffer. Clearing and removing share one recursive walk, which checks
// ownership again at each directory it enters. Scope objects restore the option and release
// filerefs, so early returns need no cleanup of their own.
int text_len(const char* s, int len) {
  if (!s) return 0;
  return len < 0 ? static_cast<int>(std::strlen(s)) : len;
}

// Switches option GENERIC off for a scope and back on at every exit. GENERIC was just read,
// so it exists and is a flag: its sets cannot be refused.
struct GenericOff {
  // Nonzero only when the option was read and found on, so the destructor turns back on only what
  // the constructor turned off.
  int was = 0;
  GenericOff() {
    if (xoptbgt("GENERIC", &was) != 0) was = 0;
    if (was) (void)xoptbst("GENERIC", 0);
  }
  ~GenericOff() {
    if (was) (void)xoptbst("GENERIC", 1);
  }
  GenericOff(const GenericOff&) = delete;
  GenericOff& operator=(const GenericOff&) = delete;
};

// Compares just the bits under the mask, as unsigned values, so other bits in the return code do
// not hide the status.
bool not_assigned(int rc) {
  return (static_cast<std::uint32_t>(rc) & kHostStatusMask) ==
         static_cast<std::uint32_t>(kHostNotAssigned);
}

// Takes exactly eight bytes padded with blanks, not a terminated text. Trailing blanks are dropped
// first, so a blank inside fails: "MY LIB  " is refused at its third character.
bool valid_libref(const char* cand) {
  int n = 8;
  while (n > 0 && cand[n - 1] == ' ') --n;
  if (n == 0) return false;
  unsigned char c0 = static_cast<unsigned char>(cand[0]);
  if (!std::isalpha(c0) && c0 != '_') return false;
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(cand[i]);
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

// A candidate is free only on the explicit not-assigned status. Success means it is taken, and any
// other host error also rejects it, so a failed lookup never leads to an assignment.
bool free_name(const char* cand) {
  XHLINFO info;
  return valid_libref(cand) && not_assigned(xhlinf2(cand, &info));
}

// The first of the 100 generated names that is not assigned; false after the internal error.
bool generated_name(const char* dir, int len, char* cand, const char* who) {
  // The directory text stays the same and only the starting value of the hash changes, so each
  // round offers another name for the same directory, in a repeatable order.
  for (unsigned bias = 0; bias < 100; ++bias) {
    znammgl(cand, 8, 'X', dir, len, 0, bias);
    if (free_name(cand)) return true;
  }
  xebug("%s: bias=%i directory=%*s", who, 100, len, dir);
  return false;
}

// Steps common to zlibnam and zlibnm2 once a free candidate is chosen: assign, read back,
// and give way to an older libref of the same directory and engine.
int assign_candidate(const char* dir, int len, const char* cand, const char* engine,
                     char* libref, const char** path, int* path_len, int* newly) {
  int rc = xhlasn2(cand, dir, len, engine);
  if (rc != 0) {
    xprrlog(rc);
    xpslog("ERROR: Cannot assign libname to %*s.", len, dir);
    return 1;
  }
  XHLINFO info;
  // The path and engine are read back from the host because checkLibAssigned compares them as the
  // host stores them, not as the caller spelled them.
  rc = xhlinf2(cand, &info);
  if (rc != 0) {
    xprrlog(rc);
    xpslog("ERROR: Cannot get library properties for %*s.", len, dir);
    return 1;
  }
  char older[8];
  const char* chosen = cand;
  // The new libref must already be assigned here: the search skips the entry with this name and
  // reports another with the same path and engine. If one is found, the new one is dropped and
  // newly keeps the 0 set by the caller.
  if (checkLibAssigned(&info, older)) {
    (void)xhldas2(cand);  // assigned here: nothing to undo if it is gone
    chosen = older;
  } else if (newly) {
    *newly = 1;
  }
  if (libref) std::memcpy(libref, chosen, 8);
  if (path && path_len) {
    // Read again through the surviving libref, since the earlier info may describe the one just
    // released. If this read fails, the path outputs stay untouched and the call still succeeds.
    XHLINFO final_info;
    if (xhlinf2(chosen, &final_info) == 0) {
      *path = final_info.path;
      *path_len = final_info.path_len;
    }
  }
  return 0;
}

// Fills eight bytes, blank padded and without a terminator. A null, empty or blank engine selects
// V9; a longer name is cut at eight characters.
void engine_or_default(const char* engine, char* eng) {
  if (engine && engine[0] && engine[0] != ' ') {
    std::memset(eng, ' ', 8);
    for (int i = 0; i < 8 && engine[i]; ++i) eng[i] = engine[i];
  } else {
    std::memcpy(eng, "V9      ", 8);
  }
}

// A temporary fileref (named by the host) for the duration of one operation.
struct TempRef {
  // Eight blanks and a terminator; the host writes the name it picks over the blanks, and later
  // calls use that name.
  char name[9] = "        ";
  bool ok = false;
  TempRef(const char* path, int len) { ok = xxrasgn(name, path, len) == 0; }
  ~TempRef() {
    if (ok) (void)xxrdasg(name);  // assigned here: released either way
  }
  // A copy would release the same fileref a second time, so copying is ruled out.
  TempRef(const TempRef&) = delete;
  TempRef& operator=(const TempRef&) = delete;
};

// No member type given: null, empty, blank or starting with an asterisk. zxname then adds no
// extension, while zchfext refuses.
bool blank_type(const char* t) { return !t || t[0] == ' ' || t[0] == 0 || t[0] == '*'; }

// Trailing slashes are dropped before comparing, so "//" counts as "/" and "../" as "..". The loop
// keeps the last character, which lets the root still be recognised.
bool trivial_dir(const std::string& p) {
  std::string s = p;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() || s == "/" || s == "." || s == "..";
}

bool fits(char* out, int room, std::size_t need) {
  // need leaves out the terminator, hence the strict comparison: a text of 10 characters needs a
  // room of 11.
  if (static_cast<std::size_t>(room) > need) return true;
  if (out && room > 0) out[0] = 0;
  return false;
}

}  // namespace

// Writes exactly n characters and no terminator. The same text and bias always give the same name,
// which is why callers change bias to get past a name in use.
int znammgl(char* out, int n, char first, const char* text, int len, int digits_only,
            unsigned bias) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static const char kDigits[] = "0123456789";
  const char* alphabet = digits_only ? kDigits : kLetters;
  std::uint32_t m = digits_only ? 10 : 36;
  std::uint32_t h = bias;
  len = text_len(text, len);
  // Unsigned arithmetic wraps on long texts, which is well defined and keeps the result
  // repeatable.
  for (int i = 0; i < len; ++i) h = h * 1021u + static_cast<unsigned char>(text[i]);
  if (n < 1 || !out) return 0;
  out[0] = first;
  for (int i = 1; i < n; ++i) {
    // Each character comes from a further step of the hash. With empty text and bias 1 the first
    // step gives 1021, and 1021 % 36 is 13, so N; the second gives 42438, remainder 30, so 4.
    h = (h * 1021u) % 1000003u;
    out[i] = alphabet[h % m];
  }
  return 0;
}

int zlibnam(const char* directory, int len, char* libref, const char** path, int* path_len,
            int* newly, const char* engine) {
  len = text_len(directory, len);
  if (newly) *newly = 0;
  GenericOff generic;
  char eng[8], cand[8];
  engine_or_default(engine, eng);
  if (!generated_name(directory, len, cand, "zlibnam")) return 1;
  return assign_candidate(directory, len, cand, eng, libref, path, path_len, newly);
}

int zlibnm2(const char* directory, int len, char* libref, const char** path, int* path_len,
            int* newly, const char* engine) {
  len = text_len(directory, len);
  if (newly) *newly = 0;
  GenericOff generic;
  char eng[8], cand[8];
  engine_or_default(engine, eng);
  const char *dir = nullptr, *name = nullptr;
  int dlen = 0, nlen = 0;
  // The name stops at its first dot, so a directory ending in "sales.old" offers SALES as its
  // candidate.
  zchopst(directory, len, &dir, &dlen, &name, &nlen, nullptr, nullptr);
  std::memset(cand, ' ', 8);
  for (int i = 0; i < nlen && i < 8; ++i)
    cand[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  bool found = free_name(cand);
  // Digits are tried only if the name is valid but not available. A component such as "2024"
  // cannot start a libref and goes straight to a generated name.
  if (!found && valid_libref(cand)) {
    // The digit follows a short name and replaces the eighth character of a long one: "sales"
    // tries SALES0 to SALES9, "quarterly" tries QUARTER0 to QUARTER9.
    int at = nlen < 8 ? nlen : 7;
    for (char d = '0'; d <= '9' && !found; ++d) {
      cand[at] = d;
      found = free_name(cand);
    }
  }
  if (!found && !generated_name(directory, len, cand, "zlibnm2")) return 1;
  return assign_candidate(directory, len, cand, eng, libref, path, path_len, newly);
}

// Returns 1 for the first other libref whose path and engine both match, copying its eight bytes
// without a terminator. The same directory under a different engine does not count.
int checkLibAssigned(const XHLINFO* info, char* libref) {
  if (!info) return 0;
  int cursor = 0;
  XHLINFO other;
  while (xhlnxt2(&cursor, &other) == 0) {
    // The library being checked is in the list too and would otherwise match itself.
    if (std::memcmp(other.libref, info->libref, 8) == 0) continue;
    if (!other.path || other.path_len <= 0) continue;
    if (zfphcom(other.path, other.path_len, info->path, info->path_len) != 0) continue;
    if (std::memcmp(other.engine, info->engine, 8) != 0) continue;
    if (libref) std::memcpy(libref, other.libref, 8);
    return 1;
  }
  return 0;
}

int zlib2ph(const char* libref, const char** path, int* path_len) {
  GenericOff generic;
  int cursor = 0;
  XHLINFO info;
  char want[8];
  // Padded with blanks to the fixed width of the host's entries, so a short terminated libref
  // compares equal over all eight bytes.
  std::memset(want, ' ', 8);
  for (int i = 0; libref && i < 8 && libref[i]; ++i) want[i] = libref[i];
  while (xhlnxt2(&cursor, &info) == 0) {
    if (zcomstr(info.libref, want, 8) != 0) continue;
    if (path) *path = info.path;
    if (path_len) *path_len = info.path_len;
    return 0;
  }
  return 1;
}

int zlibeng(const char* libref, char* engine) {
  XHLINFO info;
  if (xhlinf2(libref, &info) != 0) return 1;
  if (engine) std::memcpy(engine, info.engine, 8);
  return 0;
}

int zdfxst(const char* libref, const char* member, int member_len, const char* member_type) {
  member_len = text_len(member, member_len);
  // Longer member names are cut to 32 characters before the lookup, not rejected.
  if (member_len > 32) member_len = 32;
  if (member_type && zcomstr(member_type, "DATA", 4) == 0) {
    // A request for DATA is also met by a view of the same name. When neither exists, the code
    // returned is the one from the VIEW lookup.
    int rc = xdfxst2(libref, member, member_len, "DATA    ");
    return rc == 0 ? 0 : xdfxst2(libref, member, member_len, "VIEW    ");
  }
  return xdfxst2(libref, member, member_len, member_type);
}

int zfilext(const char* member_type, char* ext) {
  return member_type_extension(member_type, ext);
}

// Joins directory, slash, lower-cased member and the extension of the type: member SALES in
// "/data" without a type gives "/data/sales". The buffer is emptied first, so the early failures
// leave an empty text as well.
int zxname(char* out, int room, int* out_len, const char* member, int member_len,
           const char* member_type, const char* directory, int directory_len) {
  if (out && room > 0) out[0] = 0;
  member_len = text_len(member, member_len);
  if (member_len == 0) return kHostBadName;
  char ext[9] = "";
  if (!blank_type(member_type) && zfilext(member_type, ext) != 0) return kHostUnknownType;
  int dlen = text_len(directory, directory_len);
  // Blanks at the end are padding only when the length was not given; an explicit length is taken
  // as exact.
  if (directory_len < 0)
    while (dlen > 0 && directory[dlen - 1] == ' ') --dlen;
  std::string s(directory ? directory : "", static_cast<std::size_t>(dlen));
  if (!s.empty() && s.back() != '/') s.push_back('/');
  for (int i = 0; i < member_len; ++i)
    s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(member[i]))));
  if (ext[0]) s += std::string(".") + ext;
  if (!out || !fits(out, room, s.size())) return kNameTooLong;
  std::memcpy(out, s.c_str(), s.size() + 1);
  if (out_len) *out_len = static_cast<int>(s.size());
  return 0;
}

int zchfext(char* path, int room, int* len, const char* member_type) {
  char ext[9];
  if (blank_type(member_type) || zfilext(member_type, ext) != 0) return kHostUnknownType;
  if (!path || !len) return 1;
  int n = *len < 0 ? static_cast<int>(strnlen(path, static_cast<std::size_t>(room))) : *len;
  std::string s(path, static_cast<std::size_t>(n));
  std::size_t slash = s.rfind('/');
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (start >= s.size()) return 1;
  // The search starts after the last slash, so dots in directory names are left alone. Everything
  // from the first dot goes: "/a.b/x.y.z" keeps "/a.b/x" before the new extension is added.
  std::size_t dot = s.find('.', start);
  if (dot != std::string::npos) s.resize(dot);
  s += std::string(".") + ext;
  if (!fits(path, room, s.size())) return kNameTooLong;
  std::memcpy(path, s.c_str(), s.size() + 1);
  *len = static_cast<int>(s.size());
  return 0;
}

// Joins the parts with one slash if needed and returns the length. Unlike zxname it keeps the case
// of the name and adds no extension; without a directory the name stands alone.
int zlnknam(char* out, int room, const char* directory, int directory_len, const char* name,
            int name_len) {
  std::string s;
  int dlen = text_len(directory, directory_len);
  if (directory && dlen > 0) {
    s.assign(directory, static_cast<std::size_t>(dlen));
    if (s.back() != '/') s.push_back('/');
  }
  s.append(name ? name : "", static_cast<std::size_t>(text_len(name, name_len)));
  if (!out || !fits(out, room, s.size())) return -1;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return static_cast<int>(s.size());
}

// The results point into the caller's path and are not terminated, so they must be used with their
// lengths and only while that path lives. Any output may be null.
int zchopst(const char* path, int len, const char** directory, int* directory_len,
            const char** name, int* name_len, const char** ext, int* ext_len) {
  len = text_len(path, len);
  if (!path) path = "";
  auto set = [](const char** p, int* n, const char* v, int k) {
    if (p) *p = v;
    if (n) *n = k;
  };
  if (len > 0 && path[len - 1] != '/') {
    int slash = len - 1;
    while (slash >= 0 && path[slash] != '/') --slash;
    set(directory, directory_len, path, slash + 1);
    const char* nm = path + slash + 1;
    int nlen = len - slash - 1;
    // The first dot splits the name: "/data/a.b.c" gives directory "/data/", name "a" and
    // extension "b.c".
    const char* dot = static_cast<const char*>(std::memchr(nm, '.', static_cast<std::size_t>(nlen)));
    if (dot) {
      set(ext, ext_len, dot + 1, static_cast<int>(nm + nlen - dot - 1));
      nlen = static_cast<int>(dot - nm);
    } else {
      set(ext, ext_len, nullptr, 0);
    }
    set(name, name_len, nm, nlen);
    return 0;
  }
  // Ends with '/' (or is empty): the last directory component is the name.
  int end = len > 0 ? len - 1 : 0;
  // Starts before the closing slash, so "/data/sub/" gives directory "/data/" and name "sub".
  int slash = end - 1;
  while (slash >= 0 && path[slash] != '/') --slash;
  set(directory, directory_len, path, slash + 1);
  set(name, name_len, path + slash + 1, end - slash - 1);
  return 0;
}

// One trailing slash is ignored on each side, so "/a/b/" equals "/a/b". Different lengths give 1
// whichever path comes first, and so does a null path, even against another null.
int zfphcom(const char* a, int alen, const char* b, int blen) {
  if (!a || !b) return 1;
  alen = text_len(a, alen);
  blen = text_len(b, blen);
  if (alen > 0 && a[alen - 1] == '/') --alen;
  if (blen > 0 && b[blen - 1] == '/') --blen;
  if (alen != blen) return 1;
  int c = std::memcmp(a, b, static_cast<std::size_t>(alen));
  return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

int zfulpth(const char* path, int len, char* out, int room, int* out_len) {
  len = text_len(path, len);
  // An empty path stands for the current directory.
  if (len == 0) {
    path = ".";
    len = 1;
  }
  TempRef ref(path, len);
  if (!ref.ok) {
    if (out && room > 0) out[0] = 0;
    return 1;
  }
  int rc = zpname(ref.name, kXxPhysicalName, out, room);
  if (out_len) *out_len = rc == 0 ? static_cast<int>(std::strlen(out)) : 0;
  return rc;
}

int zpname(const char* fileref, int kind, char* out, int room) {
  if (xxrinfo(fileref, kind, out, room) == 0) return 0;
  if (out && room > 0) out[0] = 0;
  return 1;
}

int zdhpth(const char* path, int len) {
  len = text_len(path, len);
  // The last character is not examined, so a closing slash alone is no directory part: "sub/"
  // gives 1 and "sub/x" gives 0.
  for (int i = 0; i < len - 1; ++i)
    if (path[i] == '/') return 0;
  return 1;
}

// Compares exactly n bytes and does not stop at a terminator, so both texts must have n readable
// bytes.
int zcomstr(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return 1;
  return 0;
}

// A path for which no fileref can be assigned counts as missing.
int zfexist(const char* path, int len) {
  TempRef ref(path, text_len(path, len));
  return ref.ok && xxrexsp(ref.name) == 0 ? 0 : 1;
}

// The test is whether the host can open the path as a directory; one that cannot be opened is
// answered like a plain file.
int zisdir(const char* path, int len) {
  TempRef ref(path, text_len(path, len));
  XXDIR* dir = nullptr;
  if (!ref.ok || xxrdopn(ref.name, &dir) != 0) return 1;
  xxdclos(dir);
  return 0;
}

int zfildel(const char* path, int len) {
  TempRef ref(path, text_len(path, len));
  return ref.ok && xxrdele(ref.name) == 0 ? 0 : 1;
}

int zmkdir(const char* path, int len) {
  len = text_len(path, len);
  // One closing slash is dropped, but a path of a single character is kept so that "/" does not
  // become empty.
  if (len > 1 && path[len - 1] == '/') --len;
  return xxmkdir(path, len, "DISK    ");
}

int zmvfile(const char* from, int from_len, const char* to, int to_len) {
  from_len = text_len(from, from_len);
  to_len = text_len(to, to_len);
  if (from_len == 0 || to_len == 0) return 1;
  // A rename that fails is reported, not taken for done.
  return xxrenam(from, from_len, to, to_len) == 0 ? 0 : 1;
}

// Empties the directory but leaves it in place; callers remove it themselves. depth limits how
// many levels below may be entered, and zclrdir and zrmdir pass 1. Returns 0 when the walk ends
// without error, -1 when the directory is not found, and a positive value on refusal or failure.
int zdelfil(const char* directory, int len, int depth) {
  len = text_len(directory, len);
  std::string dir(directory ? directory : "", static_cast<std::size_t>(len));
  // Refused: the trivial paths, paths that leave no room for entry names, and anything outside
  // the directories this process owns.
  if (trivial_dir(dir) || len >= kPathRoom - 1) return 1;
  if (!is_owned_directory(dir.c_str(), len)) return 1;
  // Entry paths are made by plain joining, so the slash must be there.
  if (dir.back() != '/') dir.push_back('/');
  TempRef ref(dir.c_str(), static_cast<int>(dir.size()));
  XXDIR* listing = nullptr;
  int rc = ref.ok ? xxrdopn(ref.name, &listing) : kHostNotAssigned;
  if (rc != 0) return rc == kHostNotFound ? -1 : 1;
  int result = 0;
  char name[kPathRoom];
  int nlen = 0;
  while (xxdnext(listing, name, sizeof name, &nlen) == 0) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // The full path and its terminator must fit in 1024 bytes: a directory text of 1000 with a
    // name of 24 is already too long. The walk goes on with the other entries but keeps the
    // failure.
    if (dir.size() + static_cast<std::size_t>(nlen) >= kPathRoom) {
      result = 1;  // stays: the directory is not emptied
      continue;
    }
    std::string entry = dir + name;
    int elen = static_cast<int>(entry.size());
    // A link to a directory elsewhere is not entered: only the link is deleted.
    bool subdir = zisdir(entry.c_str(), elen) == 0 && is_owned_directory(entry.c_str(), elen);
    if (!subdir) {
      if (zfildel(entry.c_str(), elen) != 0) {
        result = 1;
        break;
      }
      continue;
    }
    if (depth == 0) break;
    // The subdirectory is emptied before wxremov takes it away. A positive result ends the walk
    // here, so its removal is not tried.
    int sub = zdelfil(entry.c_str(), elen, depth - 1);
    if (sub > 0) {
      result = sub;
      break;
    }
    if (wxremov(entry.c_str()) != 0) {
      result = 1;
      break;
    }
  }
  // Failures inside the loop break instead of returning, so the listing is closed on every way
  // out, and before the fileref it was opened through is released.
  xxdclos(listing);
  return result;
}

// Edits the caller's buffer: the name is moved to the front and the rest filled with blanks, even
// if the directory is then refused. Returns 1 when it was cleared or does not exist and 0
// otherwise, the reverse of zrmdir.
int zclrdir(char* directory, int len) {
  len = text_len(directory, len);
  int start = 0;
  while (start < len && directory[start] == ' ') ++start;
  int end = len;
  while (end > start && directory[end - 1] == ' ') --end;
  if (end == start) return 0;  // refused: nothing names a directory
  // Source and target overlap when there are leading blanks, which memcpy does not allow.
  std::memmove(directory, directory + start, static_cast<std::size_t>(end - start));
  std::memset(directory + (end - start), ' ', static_cast<std::size_t>(len - (end - start)));
  std::string dir(directory, static_cast<std::size_t>(end - start));
  if (trivial_dir(dir) || !is_owned_directory(dir.c_str(), -1)) return 0;
  int rc = zdelfil(dir.c_str(), static_cast<int>(dir.size()), 1);
  return rc == 0 || rc == -1 ? 1 : 0;
}

int zrmdir(const char* directory, int len) {
  len = text_len(directory, len);
  std::string dir(directory ? directory : "", static_cast<std::size_t>(len));
  // For a text of blanks only, the search finds nothing and this erases everything; the next line
  // then erases from position 0 of an empty string, which is valid, and trivial_dir refuses the
  // result.
  dir.erase(0, dir.find_first_not_of(' '));
  dir.erase(dir.find_last_not_of(' ') + 1);
  if (trivial_dir(dir) || !is_owned_directory(dir.c_str(), -1)) return 1;
  int rc = zdelfil(dir.c_str(), static_cast<int>(dir.size()), 1);
  // A directory that could not be emptied is not removed, and the code of the walk is passed on.
  // One that is already gone counts as done.
  if (rc > 0) return rc;
  if (rc == -1) return 0;
  return wxremov(dir.c_str()) == 0 ? 0 : 1;
}

int zchmod() { return 0; }

int zoutfil(const char* name, int len, const char* member_type, char* libref,
            MEMBERNAME* member, char* path, int path_room, int* newly, int report) {
  if (newly) *newly = 0;
  len = text_len(name, len);
  // A terminated copy for the messages, since name may come with an explicit length.
  std::string shown(name ? name : "", static_cast<std::size_t>(len));
  FILENAMEPARTS parts;
  if (process_file_name(name, len, member_type, &parts, report) != 0) {
    if (report) xpmlog(598, 1457, shown.c_str(), "write");
    return 1;
  }
  if (check_name(parts.member, parts.member_len) != 0) {
    if (report) xpmlog(598, 1456, std::string(parts.member).c_str(), "member");
    return 1;
  }
  // Filled before the library is settled, so a later failure can still leave it set. The text is
  // neither padded nor terminated; len tells how much is valid.
  if (member) {
    member->len = static_cast<short>(parts.member_len);
    std::memcpy(member->text, parts.member, static_cast<std::size_t>(parts.member_len));
  }
  char ref[8];
  std::memcpy(ref, parts.libref, 8);
  int rc = 0;
  const char* dir = parts.directory;
  int dlen = parts.directory_len;
  bool blank_ref = ref[0] == ' ';
  // With neither libref nor directory the output goes to WORK. Its directory is looked up only
  // when the caller wants a path, so without one an unassigned WORK is not noticed here.
  if (blank_ref && dlen == 0) {
    std::memcpy(ref, "WORK    ", 8);
    if (path && zlib2ph(ref, &dir, &dlen) != 0) {
      if (report) xpmlog(598, 1455, "WORK");
      return 1;
    }
  } else if (blank_ref) {
    if (zfexist(dir, dlen) != 0 || zisdir(dir, dlen) != 0) {
      xpmlog(598, 1458, std::string(dir, static_cast<std::size_t>(dlen)).c_str());
      return 1;
    }
    // A directory must be known to exist before a libref is made for it; newly then tells the
    // caller whether this call created the assignment or found an older one.
    rc = zlibnam(dir, dlen, ref, nullptr, nullptr, newly, nullptr);
  }
  if (rc == 0 && path &&
      zxname(path, path_room, nullptr, parts.member, parts.member_len, member_type, dir, dlen) != 0)
    rc = 1;
  if (libref) std::memcpy(libref, ref, 8);
  return rc;
}

std::string library_member_path(const char* libref, const std::string& member,
                                const char* member_type) {
  char ref[9];
  // Reads eight bytes whatever the length of the text, so libref must point to at least that many.
  std::memcpy(ref, libref, 8);
  ref[8] = '\0';
  // Cuts the padding from the end so that a blank libref becomes empty and is refused below;
  // zlib2ph pads the rest again for its comparison.
  for (int i = 7; i >= 0 && (ref[i] == ' ' || ref[i] == '\0'); --i) ref[i] = '\0';
  const char* dir = nullptr;
  int dir_len = 0;
  if (ref[0] == '\0' || zlib2ph(ref, &dir, &dir_len) != 0 || !dir) return {};
  char path[4096];
  int n = 0;
  if (zxname(path, sizeof path, &n, member.data(), static_cast<int>(member.size()), member_type,
             dir, dir_len) != 0)
    return {};
  return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace qor
