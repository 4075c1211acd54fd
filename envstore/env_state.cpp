// The environment state of a run context: clearing it whole before another environment is
// opened (a new environment pool, empty tables, no records, objects or variables), and
// applying a changed description and inherit list to the current environment.
#include <cstring>

#include "records/rskcmp.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/higher_routines.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "envstore/env_internal.h"
#include "envstore/environment.h"
#include "engine/list_pool.h"
#include "envstore/object_catalog.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr std::size_t kEnvPoolSize = 16384;
constexpr int kEnvironmentTables = 6;  // the catalogue, instrument and market tables

}  // namespace

// Returns 0 once the context is empty and its tables are set up again, 1 when a table cannot be
// built, or what request_step_exit gives when no new pool can be made. The old pool is gone by
// then, so a caller copies whatever it still needs beforehand, as rssenve does.
int clear_symbols(RSKCON* con) {
  higher.rskecmp(con);
  free_currency_table(con);
  // Must be compared before the pool is replaced: afterwards the old address no longer tells
  // whether the environment pool was the current one.
  bool current_is_env = con->current_pool == con->env_pool;
  if (con->env_pool) xmpoold(con->env_pool);
  con->env_pool = xmpoolc(kEnvPoolSize, kEnvPoolSize, 2);
  if (current_is_env) con->current_pool = con->env_pool;
  if (!con->env_pool) {
    xpmlog(598, 500);
    return request_step_exit(con, kExitNoEnvironment);
  }
  // The context blocks are zeroed in place and stay allocated; one that was never made is skipped.
  if (con->free) std::memset(con->free, 0, sizeof *con->free);
  con->environment = nullptr;
  con->second_environment = nullptr;
  con->inherit_head = con->inherit_tail = nullptr;
  con->variables_head = con->variables_tail = nullptr;
  con->variables_count = 0;
  std::memset(&con->lists, 0, sizeof con->lists);
  std::memset(con->system_vars, 0, sizeof con->system_vars);
  con->reference_symbols = nullptr;
  con->env_changed = con->vardefs_changed = 0;
  EnvironmentState& state = con->env_state;
  state.temporary = state.files_pending = 0;
  state.object_free = nullptr;
  if (con->instrument_block) std::memset(con->instrument_block, 0, sizeof *con->instrument_block);
  if (con->market) std::memset(con->market, 0, sizeof *con->market);
  if (con->catalogue) std::memset(con->catalogue, 0, sizeof *con->catalogue);
  std::memset(&con->reserved_names, 0, sizeof con->reserved_names);
  // Comes after the zeroing of the instrument, market and catalogue blocks, which would otherwise
  // wipe the new tables.
  if (rskaltb(con, kEnvironmentTables) != 0) return 1;
  if (fill_currency_table(con) != 0) return 1;  // no memory for it, reported
  if (con->options) rskgtyi(con, &con->options->type_names, 32);
  return 0;
}

int rssenve(RSKCON* con, const NameHead* description, const NameHead*, int inherit_list) {
  if (!con->environment) return 1;
  // Held by value, since clear_symbols nulls both record pointers before the records are rebuilt.
  RSKENV current = *con->environment;
  bool has_hold = con->second_environment != nullptr;
  RSKENV hold{};
  if (has_hold) hold = *con->second_environment;
  if (clear_symbols(con) != 0) return 1;
  con->environment = create_env_from_backup(con, &current, description);
  if (!con->environment) return 1;
  // A hold environment is rebuilt only if there was one; on failure the old state is already
  // cleared and is not brought back.
  if (has_hold && !(con->second_environment = create_env_from_backup(con, &hold, description)))
    return 1;
  SLIST* inherit = slistp(nullptr, inherit_list);
  // Read after clear_symbols has zeroed both flags, and put back below even when a step fails, so
  // the inherit steps leave no mark of a change.
  unsigned char changed = con->env_changed, variables = con->vardefs_changed;
  int rc = add_inherit(con, con->environment, inherit);
  NameHead shown{0, static_cast<std::uint16_t>(con->environment->description_length),
                 con->environment->description};
  // The first nonzero result skips the remaining steps and is returned.
  if (rc == 0) rc = update_inherit(con, con->environment, &shown, inherit);
  if (rc == 0) rc = build_inherit_list(con);
  if (rc == 0) rc = rssofli(con);
  con->env_changed = changed;
  con->vardefs_changed = variables;
  return rc;
}

}  // namespace qor
