// Locating an environment by its name: for reading along the search path (with what its
// INHERIT entry holds) or for writing, and finding the open record of an environment.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/option_limits.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/access_rights.h"
#include "envstore/env_files.h"
#include "envstore/env_internal.h"
#include "envstore/env_save.h"
#include "envstore/env_transfer.h"
#include "envstore/environment.h"
#include "engine/list_pool.h"
#include "envstore/object_kinds.h"
#include "host/log.h"
#include "engine/file_naming.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr char kInherit[] = "INHERIT";

void set_padded(char* field, int room, const char* text, int length) {
  std::memset(field, ' ', room);
  std::memcpy(field, text, length < room ? length : room);
}

// The full path of a libref's directory into the located record; false when not assigned.
bool library_directory(const char* libref, LocatedEnv* out) {
  const char* path = nullptr;
  int length = 0;
  if (zlib2ph(libref, &path, &length) != 0) return false;
  if (zfulpth(path, length, out->directory, sizeof out->directory, &out->directory_length) != 0) {
    std::memcpy(out->directory, path, static_cast<std::size_t>(length));
    out->directory[length] = '\0';
    out->directory_length = length;
  }
  while (out->directory_length > 1 && out->directory[out->directory_length - 1] == '/')
    out->directory[--out->directory_length] = '\0';
  return true;
}

// Takes the item INHERIT out of the entry list, so that it outlives the list.
SLIST* detach_inherit(SLIST* list) {
  int at = slsrchn(list, kInherit, -1);
  int id = 0;
  if (at <= 0 || slitml(list, at, &id) != 0) return nullptr;
  SLIST* inherit = slistp(nullptr, id);
  if (inherit) slditm(list, at);
  return inherit;
}

// Reads the INHERIT entry of the located environment; 0, or 1 (entry missing, or read
// access to the environment denied after 598/3804).
int get_inherit(RSKCON* con, const NameHead* name, LocatedEnv* out) {
  SLIST* list = new_work_list(con, "GET_ENVIRONMENT_INFO_LIST");
  if (!list) return 1;
  std::string catalog = trimmed(out->libref, 8) + "." + trimmed(out->catalog, out->catalog_length);
  char description[258] = {};
  if (slofile('R', catalog.c_str(), kInherit, "RISK12  ", slid(list), description) != 0) {
    sldel(list, kSlWithSublists);
    return 1;
  }
  out->description_length = static_cast<int>(std::strlen(description));
  std::memcpy(out->description, description, static_cast<std::size_t>(out->description_length));
  out->inherit = detach_inherit(list);
  int n = 0;
  if (slgnc(list, "OUTPATH", -1, out->output_path, sizeof out->output_path, &n) == 0)
    out->output_path_length = n < static_cast<int>(sizeof out->output_path) ? n : 0;
  int at = slsrchn(list, "CPTYID_LENGTH", -1);
  double length = 0;
  if (con->instrument_id_length == 0 && at > 0 && slgetnv(list, at, &length) == 0 && length >= kIdLengthMin &&
      length <= kIdLengthMax)
    con->instrument_id_length = static_cast<int>(length);
  rsssecr(&out->security, list);
  sldel(list, kSlWithSublists);
  if (!rsssec(con, &out->security, kAccessRead, nullptr, kInherit, sizeof kInherit - 1,
              kObjEnvironmentInfo, kSecCheckBlock)) {
    char kind[41] = "environment";
    int n = rssobds(kObjEnvironmentInfo, kind);
    xpmlog(598, 3804, "read", n, kind, static_cast<int>(name->length), name->text);
    drop_located(out);
    return 1;
  }
  return 0;
}

}  // namespace

int check_env_name(const NameHead* name) { return check_plain_name(name, "environment"); }

int check_plain_name(const NameHead* name, const char* what) {
  if (!name || name->length == 0) return 0;
  std::string text(name->text, name->length);
  bool control = std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) == 127;
  });
  if (!control && text.find_first_of("/\\") == std::string::npos &&
      text.find("..") == std::string::npos)
    return 0;
  std::string shown;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) == 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
      shown += code;
    } else {
      shown += c;
    }
  }
  xpmlog(598, 3086, what, shown.c_str());
  return 1;
}

void drop_located(LocatedEnv* located) {
  if (located->inherit) sldel(located->inherit, kSlWithSublists);
  located->inherit = nullptr;
}

int locate_env_read(RSKCON* con, const NameHead* name, LocatedEnv* out) {
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  char libref[8];
  MEMBERNAME member{};
  char path[kPathRoom];
  if (!name || name->length == 0 ||
      rskpthg(con, name, "CATALOG ", 1, libref, &member, path, 0) != 0 ||
      !library_directory(libref, out)) {
    xpmlog(598, 3053, static_cast<int>(name ? name->length : 0), name ? name->text : "", "find");
    return 1;
  }
  std::memcpy(out->libref, libref, 8);
  set_padded(out->catalog, 32, member.text, member.len);
  out->catalog_length = member.len;
  {
    // A save killed after its commit point is finished before the catalog is read. A save
    // still staging its files is not waited for: until it commits, the files are the old ones.
    // A damaged record refuses the environment; one that cannot be finished leaves it
    // read-only (its catalog names the files that are in place).
    std::string directory(out->directory, static_cast<std::size_t>(out->directory_length));
    std::string catalog(member.text, static_cast<std::size_t>(member.len));
    if (save_committing(member_file(directory, catalog, "CATALOG "))) {
      EnvLock lock(directory, catalog);
      int recovered = recover_located(con, *out);
      if (recovered == 2) return 1;
      out->read_only = recovered != 0;
    }
  }
  if (get_inherit(con, name, out) == 0) return 0;
  // The catalog cannot be read: while another process stores the environment, say so.
  std::string directory(out->directory, static_cast<std::size_t>(out->directory_length));
  std::string catalog(member.text, static_cast<std::size_t>(member.len));
  name_storing_process(con, directory, catalog, text_of(name), nullptr);
  return 1;
}

int locate_env_write(RSKCON* con, const NameHead* name, LocatedEnv* out) {
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  std::string given = text_of(name);
  if (con->mode == 1 && !given.empty()) {
    // Components name environments by path; a bare name lies in the current directory.
    const char* directory = nullptr;
    int directory_length = 0;
    zchopst(given.data(), static_cast<int>(given.size()), &directory, &directory_length, nullptr,
            nullptr, nullptr, nullptr);
    char joined[kPathRoom];
    if (directory_length == 0 &&
        zlnknam(joined, sizeof joined, ".", 1, given.data(), static_cast<int>(given.size())) > 0)
      given = joined;
  }
  NameHead resolved{0, static_cast<std::uint16_t>(given.size()), given.data()};
  char libref[8];
  MEMBERNAME member{};
  char path[kPathRoom];
  if (given.empty() || rskpthw(con, &resolved, "CATALOG ", libref, &member, path, 0) != 0 ||
      !library_directory(libref, out)) {
    xpmlog(598, 3053, static_cast<int>(given.size()), given.data(), "create");
    return 1;
  }
  char engine[8];
  if (zlibeng(libref, engine) != 0 || std::memcmp(engine, "V9      ", 8) != 0) {
    xpmlog(598, 3083, trimmed(libref, 8).c_str());
    return 1;
  }
  std::memcpy(out->libref, libref, 8);
  set_padded(out->catalog, 32, member.text, member.len);
  out->catalog_length = member.len;
  return 0;
}

RSKENV* rssenvs(RSKCON* con, const char* libref, const char* catalog, int catalog_length) {
  std::string key = trimmed(libref, 8) + "." + std::string(catalog, catalog_length);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  NameHead name{0, static_cast<std::uint16_t>(key.size()), key.data()};
  return static_cast<RSKENV*>(rsksym(con, catalogue_table(con, kCatEnvironments), &name));
}

RSKENV* rssenv(RSKCON* con, const char* directory, int directory_length, const char* catalog,
               int catalog_length) {
  RSKTBL* table = catalogue_table(con, kCatEnvironments);
  for (RSKSYM* s = table->head; s; s = s->list) {
    auto* env = static_cast<RSKENV*>(s->value);
    if (!env || env->catalog_length != catalog_length ||
        wzbcup(env->catalog, catalog, catalog_length) != 0)
      continue;
    if (zfphcom(env->file, env->directory_length, directory, directory_length) == 0) return env;
  }
  return nullptr;
}

}  // namespace qor
