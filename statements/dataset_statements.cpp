// READVARS, READREFS, READCATEGORIES, READARRAYS, READTYPES and their WRITE statements: the
// handler locates the data set (along the search path to read, in its library or WORK to
// write) and hands it to the engine's reader or writer of that family of definitions.
#include <cstring>
#include <string>

#include "engine/definition_datasets.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "host/log.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

using stmt::name_of;

constexpr int kDatasetSlot = 1;  // DATA= of a READ, OUT= of a WRITE
constexpr const char* kMemberType = "DATASET ";

using FamilyService = int (*)(RSKCON* con, const char* libref, const NameHead* member,
                              const NameHead* display);

// Instrument types take the library reference as a counted name.
int read_types(RSKCON* con, const char* libref, const NameHead* member, const NameHead*) {
  NameHead ref = name_of(libref, 8);
  return rskclsr(con, &ref, member);
}
int write_types(RSKCON* con, const char* libref, const NameHead* member, const NameHead* display) {
  NameHead ref = name_of(libref, 8);
  return rskclsw(con, &ref, member, display);
}

struct Family {
  const char* word;  // in messages
  FamilyService read, write;
};
const Family kVariables{"variable", rskvarr, rskvarw};
const Family kReferenceMaps{"reference map", rskrefr, rskrefw};
const Family kCategories{"categories", rskcatr, rskcatw};
const Family kArrays{"array", rskaryr, rskaryw};
const Family kInstrumentTypes{"instrument", read_types, write_types};

// The data set a statement names, and where the locating service found or put it.
struct Target {
  std::string name;  // as written
  NameHead file;
  char libref[8];
  MEMBERNAME member{};
  char path[kPathRoom] = {};
  explicit Target(const RSKSTMT* s) : name(stmt::first_text(s, kDatasetSlot)) {
    file = name_of(name);
    std::memset(libref, ' ', sizeof libref);
  }
  NameHead member_name() const { return name_of(member.text, member.len); }
};

int read_family(RSKCON* con, RSKSTMT* s, const Family& f) {
  Target t(s);
  int rc = rskpthg(con, &t.file, kMemberType, 1, t.libref, &t.member, t.path, 1);
  if (rc != 0) {
    xpmlog(670, 1010, f.word, t.path[0] ? t.path : t.name.c_str());
    return rc;
  }
  // The located path names the data set in messages; generic runs show the name as written.
  std::string shown = con->generic || con->env_state.hide_paths ? t.name : std::string(t.path);
  NameHead member = t.member_name(), display = name_of(shown);
  rc = f.read(con, t.libref, &member, &display);
  if (rc != 0) xpmlog(670, 1011, f.word, shown.c_str());
  return rc;
}

// Reading variables, reference maps, categories or arrays changes the variables, so every
// deferred build is requested.
int read_definitions(RSKCON* con, RSKSTMT* s, const Family& f) {
  con->var_rebuild_pending = con->type_rebuild_pending = con->method_rebuild_pending = 1;
  return read_family(con, s, f);
}

int write_family(RSKCON* con, RSKSTMT* s, const Family& f) {
  Target t(s);
  int length = static_cast<int>(t.name.size());
  int rc = rskpthw(con, &t.file, kMemberType, t.libref, &t.member, t.path, 1);
  if (rc != 0) {
    xpmlog(670, 1012, f.word, length, t.name.c_str());
    return rc;
  }
  NameHead member = t.member_name();
  rc = f.write(con, t.libref, &member, &t.file);
  if (rc != 0) xpmlog(670, 2011, f.word, length, t.name.c_str());
  return rc;
}

}  // namespace

int readvars_stmt(RSKCON* con, RSKSTMT* s) { return read_definitions(con, s, kVariables); }
int readrefs_stmt(RSKCON* con, RSKSTMT* s) { return read_definitions(con, s, kReferenceMaps); }
int readcategories_stmt(RSKCON* con, RSKSTMT* s) { return read_definitions(con, s, kCategories); }
int readarrays_stmt(RSKCON* con, RSKSTMT* s) { return read_definitions(con, s, kArrays); }

// The instrument types read are stored with the statement's access code.
int readtypes_stmt(RSKCON* con, RSKSTMT* s) {
  con->type_rebuild_pending = 1;
  con->statement_access = get_security_access(con, s, false);
  return read_family(con, s, kInstrumentTypes);
}

int writevars_stmt(RSKCON* con, RSKSTMT* s) { return write_family(con, s, kVariables); }
int writerefs_stmt(RSKCON* con, RSKSTMT* s) { return write_family(con, s, kReferenceMaps); }
int writecategories_stmt(RSKCON* con, RSKSTMT* s) { return write_family(con, s, kCategories); }
int writearrays_stmt(RSKCON* con, RSKSTMT* s) { return write_family(con, s, kArrays); }
int writetypes_stmt(RSKCON* con, RSKSTMT* s) { return write_family(con, s, kInstrumentTypes); }

}  // namespace qor
