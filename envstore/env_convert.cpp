// Conversion of an environment saved by the version-6 library engine into a new environment of
// a V9 library: every check (the source found and of version 6, the target found and not in
// use) is made before the target's old files are deleted, so a refused conversion leaves the
// target as it was. Entries of the object kinds are rewritten as current object lists, every
// other entry is copied as it stands, and the target gets an INHERIT entry of its own.
#include <cstring>
#include <string>
#include <vector>

#include "engine/file_naming.h"
#include "engine/instrument_types.h"
#include "engine/list_pool.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "envstore/access_rights.h"
#include "envstore/env_files.h"
#include "envstore/env_import.h"
#include "envstore/env_internal.h"
#include "envstore/environment.h"
#include "envstore/import_internal.h"
#include "envstore/object_catalog.h"
#include "envstore/object_internal.h"
#include "envstore/object_kinds.h"
#include "envstore/portfolio_import.h"
#include "host/library.h"
#include "host/log.h"
#include "results/generated_views.h"
#include "results/output_objects.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kObjPortfolioFile = 37;
constexpr char kInherit[] = "INHERIT";

// The two environments of a conversion and the catalogs they hold open.
struct Conversion {
  std::string source_name;
  RSKENV* source = nullptr;
  RSKENV* target = nullptr;
};

bool engine_is_v6(const char* libref) {
  char engine[8];
  return zlibeng(libref, engine) == 0 && is_v6_engine(engine);
}

bool same_catalog(const LocatedEnv& a, const LocatedEnv& b) {
  return std::memcmp(a.libref, b.libref, 8) == 0 && a.catalog_length == b.catalog_length &&
         wzbcup(a.catalog, b.catalog, a.catalog_length) == 0;
}

// Whether the target is one of the environments this run context holds open.
bool target_in_use(RSKCON* con, const LocatedEnv& target) {
  if (con->current_catalogue && rssenvs(con, target.libref, target.catalog, target.catalog_length))
    return true;
  for (RSKENV* env : {con->environment, con->second_environment})
    if (env && std::memcmp(env->libref, target.libref, 8) == 0 &&
        env->catalog_length == target.catalog_length &&
        wzbcup(env->catalog, target.catalog, target.catalog_length) == 0)
      return true;
  return false;
}

int cannot_locate(const NameHead* name, const char* which) {
  xpmlog(598, 3857, static_cast<int>(name ? name->length : 0), name ? name->text : "", which);
  return 1;
}

// A record for a located environment, kept out of the environment-name table.
RSKENV* record_of(RSKCON* con, const LocatedEnv& located) {
  RSKENV* env = nullptr;
  NameHead description{0, static_cast<std::uint16_t>(located.description_length),
                       const_cast<char*>(located.description)};
  NameHead output{0, static_cast<std::uint16_t>(located.output_path_length),
                  const_cast<char*>(located.output_path)};
  if (rssenvi(con, &env, located.directory, located.directory_length, located.libref,
              located.catalog, located.catalog_length, &description, &output) != 0)
    return nullptr;
  return env;
}

// The object-catalogue record of a source entry: named by the entry's description (by the
// entry when it has none), read through the source's open catalog.
void define_objf(RSKCON* con, RSKOBJF* object, const XLENTRY& entry, RSKENV* source, int kind) {
  std::memset(static_cast<void*>(object), 0, sizeof *object);
  const char* name = entry.description[0] ? entry.description : entry.name;
  rskname(con, &object->name, name, static_cast<int>(std::strlen(name)));
  rskname(con, &object->entry_name, entry.name, static_cast<int>(std::strlen(entry.name)));
  object->env = source;
  object->kind = kind;
  object->level = kLevelCurrent;
}

// Stores an object list into the target; 0, or 1 after 598/3852.
int store_into_target(RSKCON* con, const Conversion& c, RSKOBJF* object, SLIST* list) {
  RSKENV* current = con->environment;
  unsigned char changed = con->env_changed;
  con->environment = c.target;
  int rc = rssofis(con, object, list);
  con->environment = current;
  con->env_changed = changed;
  if (rc != 0) {
    std::string display = kind_display(object->kind);
    xpmlog(598, 3852, static_cast<int>(display.size()), display.data(),
           static_cast<int>(object->name.length), object->name.text);
  }
  return rc != 0 ? 1 : 0;
}

// The saved list of a source entry with the object-catalogue record that names it; null after
// 598/3104 when it cannot be read. The saved list is taken as it stands: a conversion defines
// nothing in the engine.
SLIST* read_source_object(RSKCON* con, const Conversion& c, const XLENTRY& entry, int kind,
                          RSKOBJF* object) {
  define_objf(con, object, entry, c.source, kind);
  SLIST* list = new_work_list(con, "CONVERT_ENV");
  if (list && rssofil(con, object, list) != 0) {
    sldel(list, kSlWithSublists);
    return nullptr;
  }
  if (list) rsssecr(&object->properties.security, list);
  return list;
}

// An object of a kind: its list rewritten with the rights and VERSION "V9"; a portfolio file
// brings its files and an output its data first. A failed store counts as a failure, since the
// target then lacks the object.
int convert_risk_obj(RSKCON* con, const Conversion& c, const XLENTRY& entry, int kind) {
  RSKOBJF object;
  SLIST* list = read_source_object(con, c, entry, kind, &object);
  if (!list) return 1;
  for (int at; (at = slsrchn(list, "VERSION", -1)) > 0;) slditm(list, at);
  int rc = 0;
  if (kind == kObjPortfolioFile)
    rc =
        is_v6_engine(c.source->engine) && build_v6_source(con) != 0
            ? 1
            : import_portfolio_files(con, c.source, c.target, list, is_v6_engine(c.source->engine));
  else if (kind == kObjOutput)
    rc = import_output_data(con, c.source, c.target, list);
  if (rc == 0) rc = store_into_target(con, c, &object, list);
  sldel(list, kSlWithSublists);
  return rc != 0 ? 1 : 0;
}

int copy_entry(const Conversion& c, const XLENTRY& entry) {
  int n = static_cast<int>(std::strlen(entry.name));
  return xlmcopy(c.source->library, entry.name, n, entry.type, c.target->library, entry.name, n,
                 kXlmReplace) == 0
             ? 0
             : 1;
}

// Every entry of the source, converted or copied; the largest result.
int convert_normal(RSKCON* con, const Conversion& c) {
  std::vector<XLENTRY> entries;
  XLDIR* dir = nullptr;
  if (xldopen(c.source->library, "ALLNM   ", &dir) != 0) return 1;
  for (XLENTRY e; xldread(dir, &e) == 0;) entries.push_back(e);
  xldclos(dir);
  int worst = 0;
  for (const XLENTRY& entry : entries) {
    int kind = rssobfx(entry.type);
    int rc = 0;
    if (kind < kObjInstrumentType || kind > kObjOutput || kind == kObjRisk32Package ||
        (kind == kObjEnvironmentInfo && std::strcmp(entry.name, kInherit) != 0))
      rc = copy_entry(c, entry);
    else if (kind == kObjEnvironmentInfo)
      rc = 0;  // the target's INHERIT entry is its own, written after the conversion
    else
      rc = convert_risk_obj(con, c, entry, kind);
    if (rc > worst) worst = rc;
  }
  return worst;
}

bool holds_portfolio_file(const Conversion& c) {
  char type[9] = {};
  (void)rssobex(kObjPortfolioFile, type);  // an object's own kind is in range
  XLDIR* dir = nullptr;
  if (xldopen(c.source->library, type, &dir) != 0) return false;
  XLENTRY e;
  bool any = xldread(dir, &e) == 0;
  xldclos(dir);
  return any;
}

// A portfolio file converts inside an import of the source, whose variable and instrument-type
// builds its records need.
int convert_via_import(RSKCON* con, const NameHead* source, const Conversion& c) {
  int rc = rssimp0(con, source);
  if (rc == 0) rc = convert_normal(con, c);
  int restored = rssimpx(con);
  return rc != 0 ? rc : restored != 0 ? 1 : 0;
}

// The target's own INHERIT entry: the source's description, no inherit list, the default
// output path and the session's rights, so that the converted environment opens.
int write_target_inherit(RSKCON* con, RSKENV* target) {
  SLIST* inherit = new_work_list(con, "INHERIT_LIST");
  if (!inherit) return 1;
  target->security = con->default_security;
  NameHead description{0, static_cast<std::uint16_t>(target->description_length),
                       target->description};
  int rc = save_inherit(con, target, &description, inherit, nullptr);
  sldel(inherit, 0);
  return rc;
}

int convert(RSKCON* con, const NameHead* source, const NameHead* target) {
  LocatedEnv from, to;
  if (locate_env_read(con, source, &from) != 0) return cannot_locate(source, "SOURCE");
  drop_located(&from);
  if (!engine_is_v6(from.libref)) {
    xpmlog(598, 3858, static_cast<int>(source->length), source->text);
    return -1;
  }
  if (locate_env_write(con, target, &to) != 0) return cannot_locate(target, "TARGET");
  if (same_catalog(from, to) || target_in_use(con, to)) {
    xpmlog(598, 3856, static_cast<int>(target->length), target->text);
    return 1;
  }
  Conversion c;
  c.source_name = text_of(source);
  c.source = record_of(con, from);
  c.target = c.source ? record_of(con, to) : nullptr;
  int rc = 1;
  bool ran = false;
  if (c.target) {
    std::memcpy(c.target->description, c.source->description, sizeof c.target->description);
    c.target->description_length = c.source->description_length;
    if (rssenvz(con, to.directory, to.directory_length, to.catalog, to.catalog_length, nullptr, 1,
                0) == 0 &&
        xlopen(c.source->libref, c.source->catalog, c.source->catalog_length, kXlInput,
               &c.source->library) == 0 &&
        xlopen(c.target->libref, c.target->catalog, c.target->catalog_length, kXlUpdate,
               &c.target->library) == 0) {
      ran = true;
      rc = holds_portfolio_file(c) ? convert_via_import(con, source, c) : convert_normal(con, c);
    }
  }
  for (RSKENV* env : {c.source, c.target})
    if (env && env->library) {
      xlclose(env->library);
      env->library = nullptr;
    }
  if (ran && write_target_inherit(con, c.target) != 0) rc = 1;
  // A record still inherited stays open.
  if (c.target) (void)rssenvf(con, c.target);
  if (c.source) (void)rssenvf(con, c.source);
  return rc;
}

}  // namespace

int rssimpc(RSKCON* con, const NameHead* source, const NameHead* target) {
  if (!source || !target || !env_list_pool(con)) return 1;
  unsigned char no_register = con->env_state.no_register;
  con->env_state.no_register = 1;
  int rc = convert(con, source, target);
  con->env_state.no_register = no_register;
  return rc;
}

}  // namespace qor
