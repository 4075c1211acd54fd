// Stand-in for the resolution of the market-state transformations and their change flags.
// Replaced by the method compiler (change masks).
#include "engine/standins/compiler.h"

#include <cstring>

#include "engine/currencies.h"
#include "engine/market_state_buffer.h"
#include "engine/rskcon.h"
#include "engine/standins/run.h"
#include "host/log.h"

namespace qor {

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

// ---- Action listing ------------------------------------------------------------------------------

void rskactp(RSKCON*, RSKACT* action, int log, int) {
  auto print = log ? &xpslog : &xpsout;
  if (!action) return;
  switch (action->type) {
    case kActionTypeMethod:
      print("Method %*s", static_cast<int>(action->method_name.length), action->method_name.text);
      break;
    case kActionTypeDeltaGamma:
      print("Delta-Gamma");
      break;
    default:
      print("Linear transformation");
  }
}

}  // namespace qor
