// Paths, files and libraries: whether a path exists, making or clearing a directory, finding a
// catalog, data set or file along the search path, listing and setting the search path, the
// environments, data sets and program files found there, filling a list from a catalog entry or
// saving it into one, whether a host module is installed, the changed mark of the environment and
// the host's standing condition.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "components/risk_bodies.h"
#include "components/search_lists.h"
#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/search_paths.h"
#include "frontend/listmethods/list_methods.h"
#include "host/lists.h"
#include "host/module.h"
#include "host/screen.h"

namespace qor {

namespace {

constexpr int kEntryNameRoom = 84;
constexpr int kDescriptionRoom = 257;

// The kind character: first character upper-cased; blank or none is E.
char kind_of(const RSOARG& arg) {
  if (!arg.given || arg.ch == ' ') return 'E';
  return static_cast<char>(std::toupper(static_cast<unsigned char>(arg.ch)));
}
// The member type of a catalog (E) or a data set (D); null for an external file.
const char* member_type_of(char kind) {
  return kind == 'E' ? "CATALOG " : kind == 'D' ? "DATASET " : nullptr;
}

std::string stripped(const char* text, std::size_t n) {
  std::string s(text, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int text_length(const std::string& s) { return static_cast<int>(s.size()); }

// Switches the SEARCH option for one call and puts it back when the call ends.
class SearchSwitch {
 public:
  SearchSwitch(RSKCON* con, const RSOARG& arg)
      : word_(con->options ? &con->options->records[1].search : nullptr) {
    if (!word_ || !arg.given) return;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(arg.ch)));
    if (c != 'D' && c != 'E') return;
    old_ = *word_;
    set_ = true;
    *word_ = c == 'E' ? 1 : 0;
  }
  ~SearchSwitch() {
    if (set_) *word_ = old_;
  }
  SearchSwitch(const SearchSwitch&) = delete;
  SearchSwitch& operator=(const SearchSwitch&) = delete;

 private:
  unsigned char* word_;
  unsigned char old_ = 0;
  bool set_ = false;
};

// A name eight characters long, blank padded, as messages name members and modules.
struct Name8 {
  char text[9] = "        ";
  explicit Name8(const std::string& given) {
    given.copy(text, std::min<std::size_t>(8, given.size()));
  }
};

}  // namespace

int rsopthe(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string path = rso_text(f.arg(3));
  if (zfexist(path.data(), text_length(path)) != 0)
    return rso_fail(f, 1, "ERROR: %*s does not exist.", text_length(path), path.data());
  return rso_status(f, 0);
}

// A missing directory is made (and is then the system's own); an existing one is cleared unless
// the integer is nonzero. Clearing acts only on directories the system made or owns.
int rsopthm(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string path = rso_text(f.arg(3));
  int n = text_length(path);
  bool failed = false;
  if (path.empty()) {
    failed = true;
  } else if (zfexist(path.data(), n) != 0) {
    failed = zmkdir(path.data(), n) != 0;
  } else if (!f.arg(4).given || f.arg(4).integer == 0) {
    std::string buffer = path;
    failed = zclrdir(buffer.data(), n) == 0;
  }
  if (failed) return rso_fail(f, 1, "ERROR: cannot make directory %*s.", n, path.data());
  return rso_status(f, 0);
}

// Status 0 found (2: an output member not there yet), else the locate service's code.
int rsofile(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3), true);
  Counted key(name);
  SearchSwitch search(f.con, f.arg(6));
  const char* type = member_type_of(kind_of(f.arg(4)));
  int n = text_length(name);
  if (type) {
    char libref[8];
    MEMBERNAME member{};
    char path[kPathRoom];
    char mode = f.arg(5).given ? f.arg(5).ch : ' ';
    if (mode == 'O' || mode == 'o') {
      int rc = rskpthw(f.con, &key, type, libref, &member, path, 0);
      if (rc != 0) return rso_status(f, rc);
      return rso_status(f, zdfxst(libref, member.text, member.len, type) != 0 ? 2 : 0);
    }
    return rso_status(f, rskpthg(f.con, &key, type, 1, libref, &member, path, 0));
  }
  int directory_length = 0;
  zchopst(name.data(), n, nullptr, &directory_length, nullptr, nullptr, nullptr, nullptr);
  if (directory_length > 0) {
    if (zfexist(name.data(), n) != 0)
      return rso_fail(f, 1, "ERROR: cannot find file %*s.", n, name.data());
  } else if (!rskpthz(f.con, &key, nullptr)) {
    return rso_fail(f, 1, "ERROR: cannot find file %*s. in search path", n, name.data());
  }
  return rso_status(f, 0);
}

// Appends PATH (the directory) and LIBNAME of where the name is found.
int rsofsrh(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  std::string name = rso_text(f.arg(4), true);
  Counted key(name);
  const char* type = member_type_of(kind_of(f.arg(5)));
  std::string directory, libref;
  bool found = false;
  if (type) {
    char ref[8];
    char path[kPathRoom] = {};
    if (rskpthg(f.con, &key, type, 1, ref, nullptr, path, 0) == 0) {
      const char* dir = nullptr;
      int dir_length = 0;
      zchopst(path, -1, &dir, &dir_length, nullptr, nullptr, nullptr, nullptr);
      directory.assign(dir ? dir : "", static_cast<std::size_t>(std::max(dir_length, 0)));
      libref = stripped(ref, 8);
      found = true;
    }
  } else if (const RSKPTH* entry = rskpthz(f.con, &key, nullptr)) {
    directory.assign(entry->directory.text, entry->directory.length);
    libref = stripped(entry->libref, 8);
    found = true;
  }
  if (!found)
    return rso_fail(f, 1, "ERROR: cannot find %8b name %8b.", type ? type : "        ",
                    Name8(name).text);
  // An insertion into a list it holds cannot fail.
  (void)slinsc(list, directory.data(), text_length(directory), "PATH", 4, kSlAppend);
  (void)slinsc(list, libref.data(), text_length(libref), "LIBNAME", 7, kSlAppend);
  return rso_status(f, 0);
}

int rsoglib(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3), true);
  SLIST* list = f.arg(4).list;
  Counted key(name);
  char mode = f.arg(5).given ? static_cast<char>(std::toupper(static_cast<unsigned char>(f.arg(5).ch))) : 'R';
  char ref[8];
  MEMBERNAME member{};
  char path[kPathRoom];
  int rc = mode == 'W' ? rskpthw(f.con, &key, "DATASET ", ref, &member, path, 0)
                       : rskpthg(f.con, &key, "DATASET ", 1, ref, &member, path, 0);
  if (rc != 0)
    return rso_fail(f, 1, "ERROR: cannot find data set %*s.", text_length(name), name.data());
  slclear(list, kSlWithSublists);
  std::string libref = stripped(ref, 8);
  // An insertion into a list it holds cannot fail.
  (void)slinsc(list, libref.data(), text_length(libref), "LIBNAME", 7, kSlAppend);
  (void)slinsc(list, member.text, std::clamp<int>(member.len, 0, 32), "MEMNAME", 7, kSlAppend);
  return rso_status(f, 0);
}

int rsoshpg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  for (const RSKPTH* e = search_path_head(f.con); e; e = e->next) {
    std::string libref = stripped(e->libref, 8);
    // An insertion into a list it holds cannot fail.
    (void)slinsc(list, e->directory.text, e->directory.length, libref.data(), text_length(libref),
                 kSlAppend);
  }
  return rso_status(f, 0);
}

// The list replaces the search path; it is saved into the user profile only when every
// directory could be added.
int rsoshps(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  const SLIST* list = f.arg(3).list;
  int count = slnitm(list);
  if (count <= 0) return rso_fail(f, 1, "ERROR: at least one search path must be specified.");
  rskpthf(f.con);
  int failures = 0;
  for (int i = 1; i <= count; ++i) {
    char text[kPathRoom];
    int length = 0;
    if (slitmc(list, i, text, sizeof text, &length) != 0 || length <= 0 ||
        rskpthd(f.con, text, length, 1, nullptr) != 0)
      ++failures;
  }
  if (failures > 0) return rso_fail(f, 1, "ERROR in adding search paths.");
  return rso_status(f, rsspths(f.con));
}

int rsogcds(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  int rc = 0;
  switch (kind_of(f.arg(4))) {
    case 'E': {
      char option = f.arg(5).given ? f.arg(5).ch : ' ';
      rc = get_risk_env(f.con, list, option == 'S' || option == 's' ? 1 : 0);
      break;
    }
    case 'D':
      rc = get_qor_obj(f.con, "DATA    ", list);
      break;
    case 'S':
      rc = get_file_by_extension(f.con, "QOR     ", list);
      break;
    default:
      break;
  }
  if (rc != 0) return rso_fail(f, 1, "ERROR in retrieving file from search paths.");
  return rso_status(f, 0);
}

int rsoenla(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_status(f, rssenla(f.con));
}

int rsosfch(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  f.con->env_changed = 1;
  return rso_status(f, 0);
}

namespace {

// Slots 177 and 178: the four-level entry name library.catalog.entry.type read into the list
// or written from it with the description.
int list_entry(RsoFrame& f, char mode, const char* failed) {
  std::string name = rso_text(f.arg(3), true);
  int n = text_length(name);
  char parts[4][33];
  int count = 0;
  if (n > kEntryNameRoom || znamdiv(name.data(), n, 4, parts, &count) != 0 || count != 4)
    return rso_fail(f, 1, "ERROR: incorrect list entry name %*s.", n, name.data());
  char description[kDescriptionRoom] = {};
  if (mode == 'W') {
    std::string given = rso_text(f.arg(5), true);
    given.copy(description, std::min<std::size_t>(given.size(), kDescriptionRoom - 1));
  }
  if (slfile(mode, name.data(), n, f.arg(4).list_id, description) < 0)
    return rso_fail(f, 1, failed);
  return rso_status(f, 0);
}

}  // namespace

int rsofill(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return list_entry(f, 'R', "ERROR in _FILLIST_.");
}

int rsosavl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return list_entry(f, 'W', "ERROR in _SAVELIST_.");
}

int rsoxyif(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  Name8 module(rso_text(f.arg(3)));
  if (wifind(module.text) == 0) return rso_fail(f, 1, "Module %8b exists.", module.text);
  return rso_fail(f, 0, "Module %8b does not exist.", module.text);
}

// The host's standing condition, read in place from the host status record: status 1 and its
// code, or status 0 and eight blanks when there is none (blank, '-' or zero bytes).
int rsosbst(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  const char* code = histatus()->code;
  if (code[0] != '-' && code[0] != '\0' && code[0] != ' ') {
    rso_status(f, 1);
    (void)pscpscd(f.call, 2, code, 8);  // the method's own argument
    return 0;
  }
  rso_status(f, 0);
  (void)pscpscd(f.call, 2, "        ", 8);  // the method's own argument
  return 0;
}

}  // namespace qor
