// Stand-in for the method compiler's action record (the name of the method behind an action
// and the variables its method flags "reset", as the record holds them) and for the resolution
// of the market-state transformations (below). Replaced by the method compiler (actions and
// dependency resolution; change masks).
#include "engine/standins/compiler.h"

#include <cstring>

#include "engine/currencies.h"
#include "engine/market_state_buffer.h"
#include "engine/rskcon.h"
#include "engine/standins/run.h"

namespace qor {

const NameHead* action_method_name(const RSKACT* action) {
  return action ? &action->method_name : nullptr;
}

RSKVAR* const* action_reset_variables(const RSKACT* action, int* count) {
  *count = action && action->reset_vars ? action->reset_count : 0;
  return *count ? action->reset_vars : nullptr;
}

// ---- Resolution of the market-state transformations --------------------------------------------
// Until the dependency resolution and change masks of the method compiler replace them (actions,
// dependency resolution, change masks, generated method and action text), every transformation
// runs in every state, as when the run asks for all of them: a variable changed when its change
// value (the shift indicator) is set, or when it has writers and a transformation runs.

namespace {

bool any_action_runs(RSKCON* con) {
  const ActiveActions* a = con->exec ? con->exec->active_actions : nullptr;
  if (!a || !a->activity) return false;
  for (int i = 0; i < a->count; ++i)
    if (a->activity[i] == 1) return true;
  return false;
}

}  // namespace

int rskrsvx(RSKCON* con, int, int) {
  ActiveActions* a = con->exec ? con->exec->active_actions : nullptr;
  if (a && a->activity && a->count > 0) std::memset(a->activity, 1, a->count);
  return 0;
}

int rskrsvv(RSKCON* con, RSKVAR* var) {
  if (!var) return 0;
  if (var->shift != 0) return 1;
  return var->writers_head && any_action_runs(con) ? 1 : 0;
}

int rskrsvf(RSKCON* con, RSKFX* rate) {
  if (!rate) return 0;
  for (int i = 0; i < kFxChainMax && rate->rates[i]; ++i) {
    if (!rskrsvv(con, rate->rates[i])) continue;
    unsigned char* set = current_change_set(con);
    if (set && change_bit_in_range(con, rate->change_bit)) set_change_bit(set, rate->change_bit);
    return 1;
  }
  return 0;
}

void check_system_var_in_ms(RSKVAR* var, unsigned char* flags) {
  if (var && flags && var->in_states && var->change_bit >= 0)
    set_change_bit(flags, var->change_bit);
}

}  // namespace qor
