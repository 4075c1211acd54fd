// The search path of a run context and the library references the engine assigned: adding,
// removing and printing directories, the lookups of files and members along the path, and the
// start-up assignments of WORK, RISKBOOK, RISKSAMP and the private library.
#include "engine/search_path.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/file_names.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "host/files.h"
#include "host/generic.h"
#include "host/library.h"
#include "host/log.h"
#include "host/options.h"

namespace qor {
namespace {

constexpr int kEntryRefill = 20;
constexpr int kVariableRoom = 1024;  // option variables are read into this much first
constexpr char kBlankRef[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

RSKPTH*& head(RSKCON* con) { return reinterpret_cast<RSKPTH*&>(con->search_head); }
RSKPTH*& tail(RSKCON* con) { return reinterpret_cast<RSKPTH*&>(con->search_tail); }

int text_length(const char* text, int length) {
  if (!text) return 0;
  return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

std::string counted(const char* text, int length) {
  return std::string(text ? text : "", static_cast<std::size_t>(text_length(text, length)));
}

std::string counted(const NameHead* name) { return counted(name->text, name->length); }

bool blank_ref(const char* libref) { return !libref || libref[0] == ' ' || libref[0] == 0; }

// A libref without its trailing blanks.
std::string ref_text(const char* libref) {
  int n = 8;
  while (n > 0 && (libref[n - 1] == ' ' || libref[n - 1] == 0)) --n;
  return std::string(libref, static_cast<std::size_t>(n));
}

// An 8-character field from a text of 8 characters or a shorter terminated one.
void pad8(char* field, const char* text) {
  bool ended = false;
  for (int i = 0; i < 8; ++i) {
    if (!ended && text[i] == 0) ended = true;
    field[i] = ended ? ' ' : text[i];
  }
}

bool search_option(RSKCON* con) { return con->options && con->options->records[1].search; }

// The path out of rskpthg: kPathRoom bytes, terminated, cut when longer.
void give_path(char* out, const std::string& text) {
  if (!out) return;
  std::size_t n = text.size() < kPathRoom - 1 ? text.size() : kPathRoom - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// True when the file exists, asked through a temporary fileref. A fileref that cannot be
// assigned counts as not found; under the debug flag the host's reason is written.
bool file_exists(RSKCON* con, const char* path, int length) {
  char ref[8];
  std::memcpy(ref, kBlankRef, 8);
  int rc = xxrasgn(ref, path, length);
  if (rc != 0) {
    if (con->debug) xprrlog(rc);
    return false;
  }
  bool found = xxrexsp(ref) == 0;
  (void)xxrdasg(ref);  // assigned here: released either way
  return found;
}

bool is_directory(const char* path, int length) {
  return zfexist(path, length) == 0 && zisdir(path, length) == 0;
}

// Drops one trailing and one leading quote (apostrophe or double quote).
std::string unquoted(std::string value) {
  if (!value.empty() && (value.back() == '\'' || value.back() == '"')) value.pop_back();
  if (!value.empty() && (value.front() == '\'' || value.front() == '"')) value.erase(0, 1);
  return value;
}

// Reads an option variable of any length; false when it is unset or empty. A value too long
// for the first buffer is read again into a block of the permanent pool; *no_memory is set
// when that block cannot be had (598/93 reported).
bool option_value(RSKCON* con, const char* name, std::string* value, bool* no_memory) {
  char buf[kVariableRoom];
  int length = 0;
  int rc = wzosvar(name, buf, sizeof buf, &length);
  if (rc == 0) {
    value->assign(buf, static_cast<std::size_t>(length));
    return !value->empty();
  }
  if (rc != static_cast<int>(0x80002011u) || length <= 0) return false;
  QORPOOL* pool = con->permanent_pool;
  std::size_t size = static_cast<std::size_t>(length) + 1;
  char* big = pool ? static_cast<char*>(pool->allocate(pool, size, kPoolPlain)) : nullptr;
  if (!big) {
    report_refill_failure(con, size, name);
    if (no_memory) *no_memory = true;
    return false;
  }
  rc = wzosvar(name, big, static_cast<int>(size), &length);
  if (rc == 0) value->assign(big, static_cast<std::size_t>(length));
  pool->free(pool, big, size, 0);
  return rc == 0 && !value->empty();
}

// The quoted directories of a list "('a' "b" ...)", in order; false (after the message) when
// a quote is not closed, with the directories before it given.
bool quoted_list(const std::string& value, std::vector<std::string>* out) {
  std::size_t at = 0;
  for (;;) {
    std::size_t open = value.find_first_of("'\"", at);
    if (open == std::string::npos) return true;
    std::size_t close = value.find(value[open], open + 1);
    if (close == std::string::npos) {
      xpslog("%1zWrong quotes in  \"%*s\".", static_cast<int>(value.size()), value.data());
      return false;
    }
    out->push_back(value.substr(open + 1, close - open - 1));
    at = close + 1;
  }
}

// Adds the directories of a library's path, each with the library's own reference. A
// directory that cannot be added is reported by rskpthd (598/1458) and left off the path: the
// path at start-up is what could be found.
void add_search_paths(RSKCON* con, const char* path, int length, const char* libref) {
  std::string value = counted(path, length);
  if (value.empty() || value[0] != '(') {
    (void)rskpthd(con, value.c_str(), static_cast<int>(value.size()), 1, libref);
    return;
  }
  std::vector<std::string> dirs;
  quoted_list(value, &dirs);
  for (const std::string& d : dirs)
    (void)rskpthd(con, d.c_str(), static_cast<int>(d.size()), 1, libref);
}

// Expands one directory taken from an option variable, logs what it resolved to, and gives
// false (after a warning) when it cannot be expanded.
bool resolve_option_path(const char* variable, const std::string& text, std::string* path) {
  char buf[kPathRoom];
  int n = 0;
  if (expand_path(text.data(), static_cast<int>(text.size()), buf, sizeof buf, &n) != 0) {
    xpmlog(598, 1298, variable, text.c_str());
    return false;
  }
  path->assign(buf, static_cast<std::size_t>(n));
  xpmlog(598, 1296, variable, path_text(*path).c_str());
  return true;
}

// The tokens of SEARCH_PATH: blank-separated, a token that begins with a quote runs to the
// same quote (without the quotes); an outer pair of parentheses is dropped.
std::vector<std::string> search_path_tokens(std::string value) {
  if (!value.empty() && value[0] == '(') {
    value.erase(0, 1);
    std::size_t close = value.rfind(')');
    if (close != std::string::npos) value.resize(close);
  }
  std::vector<std::string> tokens;
  auto separator = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  std::size_t at = 0;
  while (at < value.size()) {
    if (separator(value[at])) {
      ++at;
      continue;
    }
    std::size_t end;
    if (value[at] == '\'' || value[at] == '"') {
      end = value.find(value[at], at + 1);
      if (end == std::string::npos) end = value.size();
      tokens.push_back(value.substr(at + 1, end - at - 1));
      at = end + 1;
      continue;
    }
    end = at;
    while (end < value.size() && !separator(value[end])) ++end;
    tokens.push_back(value.substr(at, end - at));
    at = end;
  }
  return tokens;
}

void process_search_path(RSKCON* con, const std::string& value) {
  for (const std::string& token : search_path_tokens(value)) {
    std::string path;
    if (token.empty() || !resolve_option_path("SEARCH_PATH", token, &path)) continue;
    // A directory that cannot be added is reported (598/1458) and left off the path.
    (void)rskpthd(con, path.c_str(), static_cast<int>(path.size()), 1, nullptr);
  }
}

// Assigns a start-up library; a failure writes the host's reason and 598/1293.
void assign_start_library(const char* libref, const std::string& path) {
  int rc = xhlasn2(libref, path.c_str(), static_cast<int>(path.size()), nullptr);
  if (rc >= 0) return;
  xprrlog(rc);
  xpmlog(598, 1293, ref_text(libref).c_str(), path_text(path).c_str());
}

// Assigns RISKSAMP from its option variable, or from QORROOT's samples. A list of directories
// "('a' 'b')" assigns the first; the others are handed back for the search path. With neither
// variable set RISKSAMP stays unassigned without a message: nothing needs the samples library,
// and a step that names it is told then that the library is not assigned.
void assign_risksamp(RSKCON* con, std::vector<std::string>* others) {
  std::string value;
  if (option_value(con, "RISKSAMP", &value, nullptr)) {
    value = unquoted(value);
    if (!value.empty() && value[0] == '(') {
      std::vector<std::string> dirs;
      quoted_list(value, &dirs);
      if (dirs.empty()) {
        xpmlog(598, 1293, "RISKSAMP", value.c_str());
        return;
      }
      assign_start_library("RISKSAMP", dirs[0]);
      others->assign(dirs.begin() + 1, dirs.end());
      return;
    }
    assign_start_library("RISKSAMP", value);
    return;
  }
  if (!option_value(con, "QORROOT", &value, nullptr)) return;
  assign_start_library("RISKSAMP", unquoted(value) + "/samples/risk");
}

}  // namespace

RSKPTH* search_path_head(RSKCON* con) { return con ? head(con) : nullptr; }

int expand_path(const char* text, int length, char* out, int room, int* out_length) {
  if (out_length) *out_length = 0;
  if (!out || room < 1) return 1;
  out[0] = 0;
  length = text_length(text, length);
  std::string result;
  for (int i = 0; i < length;) {
    if (text[i] != '!') {
      result.push_back(text[i++]);
      continue;
    }
    int end = i + 1;
    while (end < length && text[end] != '/') ++end;
    std::string name(text + i + 1, static_cast<std::size_t>(end - i - 1));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char value[kPathRoom];
    int n = 0;
    if (name.empty() || wzosvar(name.c_str(), value, sizeof value, &n) != 0) return 1;
    result.append(value, static_cast<std::size_t>(n));
    i = end;
  }
  if (result.size() > static_cast<std::size_t>(room - 1)) return 1;
  std::memcpy(out, result.data(), result.size());
  out[result.size()] = 0;
  if (out_length) *out_length = static_cast<int>(result.size());
  return 0;
}

int rskpthd(RSKCON* con, const char* directory, int length, int append, const char* libref) {
  if (!con || !directory) return 1;
  length = text_length(directory, length);
  if (append) {
    for (RSKPTH* e = head(con); e; e = e->next)
      if (zfphcom(e->directory.text, e->directory.length, directory, length) == 0) return 0;
  }
  std::string dir(directory, static_cast<std::size_t>(length));
  if (!is_directory(directory, length)) {
    xpmlog(598, 1458, path_text(dir).c_str());
    return 1;
  }
  auto* entry = take_context_record<RSKPTH>(con, &con->search_free, con->permanent_pool,
                                            kEntryRefill, "search path entries");
  if (!entry) return 1;
  std::memcpy(entry->libref, kBlankRef, 8);
  if (!blank_ref(libref)) {
    pad8(entry->libref, libref);
  } else {
    int newly = 0;
    if (zlibnam(directory, length, entry->libref, nullptr, nullptr, &newly, nullptr) != 0) {
      std::memcpy(entry->libref, kBlankRef, 8);
      xpmlog(598, 1453, path_text(dir).c_str());
    } else if (newly) {
      // Reported when it cannot be recorded; the libref then stays assigned until the session
      // ends instead of with the run context, which loses nothing.
      (void)rskpths(con, entry->libref);
    }
  }
  rskpnam(con, &entry->directory, directory, length);
  if (append) {
    if (tail(con))
      tail(con)->next = entry;
    else
      head(con) = entry;
    tail(con) = entry;
  } else {
    entry->next = head(con);
    head(con) = entry;
    if (!tail(con)) tail(con) = entry;
  }
  return 0;
}

int rskpthr(RSKCON* con, const char* directory, int length) {
  if (!con || !directory) return 1;
  char full[kPathRoom], other[kPathRoom];
  int full_len = 0, other_len = 0;
  if (zfulpth(directory, text_length(directory, length), full, sizeof full, &full_len) != 0)
    return 1;
  RSKPTH* prev = nullptr;
  for (RSKPTH* e = head(con); e; prev = e, e = e->next) {
    if (zfulpth(e->directory.text, e->directory.length, other, sizeof other, &other_len) != 0)
      continue;
    if (zfphcom(full, full_len, other, other_len) != 0) continue;
    if (prev)
      prev->next = e->next;
    else
      head(con) = e->next;
    if (tail(con) == e) tail(con) = prev;
    give_free_record(&con->search_free, e);
    return 0;
  }
  return 1;
}

int rskpthf(RSKCON* con) {
  if (!con) return 0;
  while (RSKPTH* e = head(con)) {
    head(con) = e->next;
    give_free_record(&con->search_free, e);
  }
  tail(con) = nullptr;
  return 0;
}

int rskpthp(RSKCON* con) {
  if (!con) return 0;
  bool generic = generic_output();
  xpmout(598, 94);
  int n = 0;
  for (RSKPTH* e = head(con); e; e = e->next) {
    std::string ref = ref_text(e->libref);
    std::string dir = counted(&e->directory);
    if (generic) {
      dir = "<System-specific pathname>";
      if (ref.size() == 8 && ref[0] == 'X') ref = "<TEMPLIB>";
    }
    xpmout(598, 98, ++n, ref.c_str(), dir.c_str());
  }
  return 0;
}

int rskpths(RSKCON* con, const char* given) {
  if (!con || blank_ref(given)) return 1;
  char libref[8];
  pad8(libref, given);
  if (con->library_blanks > 0) {
    for (int i = 0; i < con->library_count; ++i) {
      if (con->libraries[i][0] != ' ') continue;
      std::memcpy(con->libraries[i], libref, 8);
      --con->library_blanks;
      return 0;
    }
  }
  if (con->library_count == con->library_capacity) {
    int capacity = con->library_capacity * 2 < 10 ? 10 : con->library_capacity * 2;
    std::size_t size = static_cast<std::size_t>(capacity) * 8;
    QORPOOL* pool = con->permanent_pool;
    auto* grown = pool ? static_cast<char(*)[8]>(pool->allocate(pool, size, kPoolPlain)) : nullptr;
    if (!grown) {
      report_alloc_failure(con, size, "assigned library list");
      return 1;
    }
    if (con->library_count)
      std::memcpy(grown, con->libraries, static_cast<std::size_t>(con->library_count) * 8);
    if (con->libraries)
      pool->free(pool, con->libraries, static_cast<std::size_t>(con->library_capacity) * 8, 0);
    con->libraries = grown;
    con->library_capacity = capacity;
  }
  std::memcpy(con->libraries[con->library_count++], libref, 8);
  return 0;
}

int rskptlr(RSKCON* con, const char* given) {
  if (!con || blank_ref(given)) return 0;
  char libref[8];
  pad8(libref, given);
  for (int i = 0; i < con->library_count; ++i) {
    if (zcomstr(con->libraries[i], libref, 8) != 0) continue;
    (void)xhldas2(con->libraries[i]);  // the entry is dropped either way
    std::memcpy(con->libraries[i], kBlankRef, 8);
    ++con->library_blanks;
    break;
  }
  return 0;
}

void deassign_engine_libraries(RSKCON* con) {
  if (!con) return;
  for (int i = 0; i < con->library_count; ++i) {
    if (con->libraries[i][0] == ' ') continue;
    (void)xhldas2(con->libraries[i]);  // the entry is dropped either way
    std::memcpy(con->libraries[i], kBlankRef, 8);
    ++con->library_blanks;
  }
}

RSKPTH* rskpthz(RSKCON* con, const NameHead* file, RSKPNAME* path) {
  if (path) rskpnam(con, path, "", 0);
  if (!con || !file) return nullptr;
  char full[kPathRoom];
  for (RSKPTH* e = head(con); e; e = e->next) {
    int n = zlnknam(full, sizeof full, e->directory.text, e->directory.length, file->text,
                    file->length);
    if (n < 0 || !file_exists(con, full, n)) continue;
    if (path) rskpnam(con, path, full, n);
    return e;
  }
  return nullptr;
}

RSKPTH* rskpth(RSKCON* con, const char* member, int length, char* member_type, RSKPNAME* path) {
  if (!con || !member || !member_type) return nullptr;
  length = text_length(member, length);
  bool data =
      std::memcmp(member_type, "DATASET ", 8) == 0 || std::memcmp(member_type, "DATA    ", 8) == 0;
  char full[kPathRoom];
  int n = 0;
  for (RSKPTH* e = head(con); e; e = e->next) {
    if (zxname(full, sizeof full, &n, member, length, member_type, e->directory.text,
               e->directory.length) != 0)
      continue;
    bool found = file_exists(con, full, n);
    if (!found && data && zchfext(full, sizeof full, &n, "DATAVIEW") == 0 &&
        file_exists(con, full, n)) {
      std::memcpy(member_type, "DATAVIEW", 8);
      found = true;
    }
    if (!found) continue;
    if (path) rskpnam(con, path, full, n);
    return e;
  }
  if (path) {
    if (zxname(full, sizeof full, &n, member, length, member_type, nullptr, 0) != 0) n = 0;
    rskpnam(con, path, full, n);
  }
  return nullptr;
}

int rskpthy(RSKCON* con, const NameHead* file, RSKPNAME* path, int report) {
  if (!con || !file || !path) return 1;
  const char *dir = nullptr, *base = nullptr, *ext = nullptr;
  int dlen = 0, blen = 0, elen = 0;
  zchopst(file->text, file->length, &dir, &dlen, &base, &blen, &ext, &elen);
  std::string bare(base ? base : "", static_cast<std::size_t>(blen));
  if (ext && elen > 0) bare += "." + std::string(ext, static_cast<std::size_t>(elen));
  std::string shown = path_text(counted(file));
  if (dlen > 0) {
    if (file_exists(con, file->text, file->length)) {
      rskpnam(con, path, file->text, file->length);
      return 0;
    }
    if (!search_option(con)) {
      if (report) xpmlog(598, 1452, shown.c_str());
      return 1;
    }
    if (report && con->debug_files) xpmlog(598, 1454, shown.c_str());
  }
  RSKPNAME name{};
  rskpnam(con, &name, bare.c_str(), static_cast<int>(bare.size()));
  if (rskpthz(con, &name, path)) return 0;
  if (report) xpmlog(598, 1451, bare.c_str());
  return 1;
}

namespace {

// Step 5 of rskpthg: the member in an explicit directory, through a libref assigned to it
// (engine V9, then V612). 0 found, 2 not there, 1 when no libref can be assigned.
int member_in_directory(RSKCON* con, const FILENAMEPARTS& parts, const char* member_type,
                        char* libref) {
  for (const char* engine : {"V9      ", "V612    "}) {
    int newly = 0;
    if (zlibnam(parts.directory, parts.directory_len, libref, nullptr, nullptr, &newly, engine) !=
        0)
      return 1;
    if (zdfxst(libref, parts.member, parts.member_len, member_type) == 0) {
      if (newly) (void)rskpths(con, libref);  // unrecorded: stays assigned, loses nothing
      return 0;
    }
    if (newly) (void)xhldas2(libref);  // assigned here: nothing to undo if it is gone
  }
  std::memcpy(libref, kBlankRef, 8);
  return 2;
}

// An entry found by the search keeps a libref: one is assigned on demand when the entry has
// none. 0, or 1 (598/1453) when none can be assigned.
int entry_libref(RSKCON* con, RSKPTH* entry) {
  if (!blank_ref(entry->libref)) return 0;
  int newly = 0;
  char ref[8];
  if (zlibnam(entry->directory.text, entry->directory.length, ref, nullptr, nullptr, &newly,
              "V9      ") != 0) {
    xpmlog(598, 1453, path_text(counted(&entry->directory)).c_str());
    return 1;
  }
  std::memcpy(entry->libref, ref, 8);
  if (newly) (void)rskpths(con, ref);  // unrecorded: stays assigned, loses nothing
  return 0;
}

}  // namespace

int rskpthg(RSKCON* con, const NameHead* file, const char* member_type, int read, char* libref,
            MEMBERNAME* member, char* path, int report) {
  if (!con || !file || !member_type) return 1;
  std::string name = counted(file);
  FILENAMEPARTS parts;
  if (process_file_name(file->text, file->length, member_type, &parts, report) != 0) {
    if (report) xpmlog(598, 1457, name.c_str(), "read");
    give_path(path, name);
    return 1;
  }
  if (check_name(parts.member, parts.member_len) != 0) {
    if (report) xpmlog(598, 1456, parts.member, "member");
    give_path(path, name);
    return 1;
  }
  if (member) {
    member->len = static_cast<short>(parts.member_len);
    std::memset(member->text, ' ', sizeof member->text);
    std::memcpy(member->text, parts.member, static_cast<std::size_t>(parts.member_len));
  }
  if (!read) {
    xebug("Should not use rskpthg for write data set.");
    return 1;
  }
  char type[8];
  pad8(type, member_type);
  char ref[8];
  std::memcpy(ref, parts.libref, 8);
  std::string member_text(parts.member, static_cast<std::size_t>(parts.member_len));
  char full[kPathRoom];
  int n = 0;
  int result = 0;
  bool search = parts.directory_len == 0;
  if (!blank_ref(ref)) {
    std::string shown = ref_text(ref) + "." + member_text;
    if (zdfxst(ref, parts.member, parts.member_len, type) == 0) {
      give_path(path, shown);
    } else if (search_option(con)) {
      if (report && con->debug_files) xpmlog(598, 1460, ref_text(ref).c_str(), member_text.c_str());
      search = true;
    } else {
      if (report) xpmlog(598, 1459, ref_text(ref).c_str(), member_text.c_str());
      give_path(path, shown);
      result = 2;
    }
  } else if (!search) {
    int found = is_directory(parts.directory, parts.directory_len)
                    ? member_in_directory(con, parts, type, ref)
                    : 2;
    if (found == 1) return 1;
    if (zxname(full, sizeof full, &n, parts.member, parts.member_len, type, parts.directory,
               parts.directory_len) != 0)
      n = 0;
    std::string physical(full, static_cast<std::size_t>(n));
    if (found == 0) {
      give_path(path, physical);
    } else if (search_option(con)) {
      if (report && con->debug_files) xpmlog(598, 1454, path_text(physical).c_str());
      search = true;
    } else {
      if (report) xpmlog(598, 1452, path_text(physical).c_str());
      give_path(path, physical);
      result = 2;
    }
  }
  if (search) {
    RSKPNAME found_path{};
    RSKPTH* entry = rskpth(con, parts.member, parts.member_len, type, &found_path);
    std::string where = counted(&found_path);
    if (!entry) {
      if (report) xpmlog(598, 1451, where.c_str());
      give_path(path, where);
      std::memcpy(ref, kBlankRef, 8);
      result = 2;
    } else if (entry_libref(con, entry) != 0) {
      give_path(path, where);
      std::memcpy(ref, kBlankRef, 8);
      result = 1;
    } else {
      std::memcpy(ref, entry->libref, 8);
      give_path(path, where);
    }
  }
  if (libref) std::memcpy(libref, ref, 8);
  return result;
}

int rskpthw(RSKCON* con, const NameHead* name, const char* member_type, char* libref,
            MEMBERNAME* member, char* path, int report) {
  if (!con || !name) return 1;
  char ref[8];
  std::memcpy(ref, kBlankRef, 8);
  int newly = 0;
  int rc =
      zoutfil(name->text, name->length, member_type, ref, member, path, kPathRoom, &newly, report);
  if (rc == 0 && newly) (void)rskpths(con, ref);  // unrecorded: stays assigned, loses nothing
  if (libref) std::memcpy(libref, ref, 8);
  return rc;
}

int keep_working_directory(RSKCON* con) {
  char cwd[kPathRoom];
  const char* here = ::getcwd(cwd, sizeof cwd);
  for (RSKPTH* e = head(con); e; e = e->next)
    if (zfphcom(e->directory.text, e->directory.length, "./", 2) == 0 ||
        (here && zfphcom(e->directory.text, e->directory.length, here, -1) == 0))
      return 0;
  return rskpthd(con, "./", 2, 0, nullptr);
}

int open_files(RSKCON* con, ProfilePathLoader load_profile_paths) {
  if (!con) return 1;
  const char* work = nullptr;
  int work_len = 0;
  if (zlib2ph("WORK    ", &work, &work_len) == 0) {
    add_search_paths(con, work, work_len, "WORK    ");
    rskpnam(con, &con->work_library_path, work, work_len);
  } else {
    rskpnam(con, &con->work_library_path, "./", 2);
  }
  (void)rskpthd(con, "./", 2, 1, nullptr);  // reported when it cannot be added
  std::string value;
  bool no_memory = false;
  if (option_value(con, "SEARCH_PATH", &value, &no_memory)) process_search_path(con, value);
  if (no_memory) return 1;
  if (option_value(con, "RISKBOOK", &value, nullptr))
    assign_start_library("RISKBOOK", unquoted(value));
  std::vector<std::string> risksamp_others;
  assign_risksamp(con, &risksamp_others);
  int result = load_profile_paths ? load_profile_paths(con) : 0;
  // A saved search path replaces the start-up one; a working directory that cannot be put back
  // in front is reported by rskpthd.
  (void)keep_working_directory(con);
  const char* samples = nullptr;
  int samples_len = 0;
  if (zlib2ph("RISKSAMP", &samples, &samples_len) == 0)
    add_search_paths(con, samples, samples_len, "RISKSAMP");
  for (const std::string& d : risksamp_others)  // reported when one cannot be added
    (void)rskpthd(con, d.c_str(), static_cast<int>(d.size()), 1, nullptr);
  return result;
}

int resolve_option_variable(const char* variable, char* out, int* out_length) {
  if (out_length) *out_length = 0;
  if (out) out[0] = 0;
  char value[kPathRoom];
  int length = 0;
  if (wzosvar(variable, value, sizeof value, &length) == 1 || length == 0) return 1;
  std::string path;
  if (length > kPathRoom - 1 || !resolve_option_path(variable, value, &path)) {
    if (length > kPathRoom - 1) xpmlog(598, 1298, variable, "");
    return 2;
  }
  give_path(out, path);
  if (out_length) *out_length = static_cast<int>(path.size());
  return 0;
}

int get_pw_lib(RSKCON* con) {
  if (!con) return 1;
  con->private_library = 0;
  char path[kPathRoom];
  int length = 0;
  int rc = resolve_option_variable("PWPATH", path, &length);
  if (rc == 1) return 0;
  if (rc != 0 || xhlasn2("_JW_    ", path, length, nullptr) != 0) {
    xpmlog(598, 1292, path_text(std::string(path, static_cast<std::size_t>(length))).c_str());
    return 1;
  }
  con->private_library = 1;
  return 0;
}

}  // namespace qor
