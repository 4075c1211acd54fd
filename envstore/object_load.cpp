// Loading the objects of the open environments: every entry of a known kind in an
// environment's catalog is registered in its kind's table (instrument types and variable lists
// go to their own loaders), environment by environment from the last of the flattened inherit
// list to the current one, so that a nearer environment's object takes over a farther one's.
#include <cstring>
#include <optional>

#include "engine/instrument_types.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "envstore/counterparty_lists.h"
#include "envstore/env_files.h"
#include "envstore/env_internal.h"
#include "envstore/env_transfer.h"
#include "envstore/instrument_type_lists.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "envstore/option_lists.h"
#include "envstore/output_lists.h"
#include "envstore/report_registry.h"
#include "envstore/variable_lists.h"
#include "host/library.h"
#include "host/log.h"
#include "records/object_kinds.h"

namespace qor {
namespace {

bool compile_kind(int kind) {
  return kind == kObjInstrumentType || kind == kObjVariableList || kind == kObjTimeGrid ||
         kind == kObjParameters || kind == kObjMethodProgram;
}

NameHead head_of(char* text) {
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(text)), text};
}

// Registers one listed entry of env's catalog.
void load_entry(RSKCON* con, RSKENV* env, XLENTRY* entry) {
  int kind = rssobfx(entry->type);
  if (kind < 0 || (con->env_state.compile && !compile_kind(kind))) return;
  NameHead entry_name = head_of(entry->name);
  NameHead description = head_of(entry->description);
  // The risk kinds keep the object's full name as the entry's description; the others are
  // named by their entry and described by its description.
  bool named_by_description = kind >= kObjInstrumentType && kind != kObjRisk32Package;
  NameHead name = named_by_description && description.length > 0 ? description : entry_name;
  if (kind == kObjInstrumentType) {
    (void)rssclsl(con, &name, &entry_name, env);  // reported; the other entries still load
  } else if (kind == kObjVariableList) {
    (void)rssvarl(con, &name, &entry_name, env);  // reported; the other entries still load
  } else if (int table = object_table_of_kind(kind); table >= 0) {
    // Reported; the other entries still load.
    (void)add_objf(con, table, &entry_name, &name, env, env == con->environment,
                   named_by_description ? nullptr : &description, kind, nullptr);
  }
}

}  // namespace

int rssoflo(RSKCON* con, RSKENV* env) {
  // A save of another process writes the catalog in place, or puts a new one in its place,
  // under the environment's lock: a connection open across that would meet the other's
  // journal as its own. The lock is held while the entries are read, a moment.
  std::optional<EnvLock> lock;
  if (env->file && env->file[0]) lock.emplace(directory_of(env), catalog_name(env));
  XLHANDLE* library = nullptr;
  if (xlopen(env->libref, env->catalog, env->catalog_length, kXlInput, &library) != 0) return 1;
  // The list of entries and every entry read are of one moment: a process saving the
  // environment meanwhile replaces its variable-list entries under new names, and an entry
  // listed before that save would be gone when read.
  XLDIR* dir = nullptr;
  if (xlbatch(library, kXlBatchRead) != 0 || xldopen(library, "ALLNM   ", &dir) != 0) {
    xlclose(library);
    return 1;
  }
  env->library = library;
  XLENTRY entry;
  // What is loaded was defined, and its definition checked, when it was stored.
  unsigned char loading = con->loading;
  con->loading = 1;
  while (xldread(dir, &entry) == 0) load_entry(con, env, &entry);
  con->loading = loading;
  xldclos(dir);
  xlclose(library);
  env->library = nullptr;
  return 0;
}

int rssofli(RSKCON* con) {
  EnvironmentState& state = con->env_state;
  unsigned char suppressed = state.audit_suppressed;
  state.audit_suppressed = 1;
  if (!state.compile) (void)rssoptr(con);  // without saved options the session's stand
  int worst = 0;
  for (auto* n = static_cast<InheritNode*>(con->inherit_tail); n; n = n->previous) {
    int rc = rssoflo(con, n->env);
    if (rc != 0) {
      xpmlog(598, 3101, shown_directory(con, n->env).c_str(), two_level_name(n->env).c_str());
      if (rc > worst) worst = rc;
    }
  }
  int result = worst;
  if (!state.compile) result += rssrptl(con);
  if (!state.compile && !con->import[0]) result += rssoutv(con) + rsscudr(con);
  result += rskpmx0(con);
  if (!con->import[0] && rsk0(con) != 0) con->var_rebuild_failed = 1;
  if (!state.compile && !con->import[0] && rskclbi(con) != 0) con->type_rebuild_failed = 1;
  state.audit_suppressed = suppressed;
  return result;
}

}  // namespace qor
