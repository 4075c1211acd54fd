// The methods of counterparty and mitigation types in a run (see credit_methods.h).
#include "credit/credit_methods.h"

#include <cstring>

#include "engine/environment_routines.h"
#include "engine/higher_routines.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "support/runtime.h"
#include "records/execution_block.h"
#include "records/program_blocks.h"
#include "records/properties.h"

namespace qor::credit {

// Turns a type's method name into something runnable and runs it a block at a time.
// load_named_method finds the method, reset_type_action supplies the record that holds it, and
// mark_method_arguments flags the variables it needs. Once the actions are generated,
// run_action_block can run one over a market state.
RSKTRN* load_named_method(RSKCON* con, const RSKTRN* named) {
  NameHead name{0, static_cast<std::uint16_t>(named->name.length),
                const_cast<char*>(named->name.text)};
  RSKOBJF* entry = name.length ? rsktrn(con, &name) : nullptr;
  return entry ? static_cast<RSKTRN*>(higher.rssofiq(con, entry, kAccessRead)) : nullptr;
}

RSKACT* reset_type_action(RSKCON* con, RSKACT** action, const char* label) {
  if (!*action)
    *action = static_cast<RSKACT*>(vmalcp_handler(con->env_pool, sizeof(RSKACT), kPoolCleared));
  if (!*action) {
    report_alloc_failure(con, sizeof(RSKACT), label);
    return nullptr;
  }
  // Matters for a reused record: the clear drops the method of an earlier set-up, so type_method
  // gives null until a new one is stored.
  std::memset(*action, 0, sizeof(RSKACT));
  (*action)->type = kActionTypeMethod;
  return *action;
}

int run_action_block(RSKCON* con, RSKACT* action, int kind, RSKWORKER* worker, int state) {
  higher.rskmact(con, action, kind, 1, 0);
  int rc = higher.rskrcmp(con, worker, state, nullptr);
  // Switched back before rc is tested, so a failed run does not leave the block marked.
  higher.rskmact(con, action, kind, 0, 0);
  return rc != 0 ? 1 : 0;
}

void mark_method_arguments(RSKTRN* method, int kind) {
  for (RSKREF* ref = method->parse.head; ref; ref = ref->next) {
    RSKVAR* v = ref->var;
    if (!v) continue;
    // Tested first, because the kind test below would otherwise mark these variables as read.
    if (v->kind == kKindMitigation && kind == kKindMitigation) {
      v->res_read = 0;
      continue;
    }
    if (v->kind != kKindSystem && v->kind != kKindFactor && v->kind != kind) continue;
    v->res_read = 1;
    v->used = 1;
    if (ref->access_code == kAccessLags) v->res_flags |= kLagsNeeded;
    if (v->kind == kKindFactor) v->price_arg = v->used_price = 1;
  }
}

void* market_state_vector(RSKEXEC* x, int s) {
  if (!x || !x->state_vectors || s < 1 || s > x->state_count) return nullptr;
  // States count from 1: with an area_size of 200, state 3 starts at offset 400.
  return x->state_vectors + static_cast<std::int64_t>(s - 1) * x->area_size;
}

void set_base_indicator(RSKCON* con, double value) {
  RSKVAR* v = con->system_vars[kSysBaseCase];
  if (v && v->value) std::memcpy(v->value, &value, sizeof value);
  if (con->exec) con->exec->base_case = value != 0.0 ? 1 : 0;
}

}  // namespace qor::credit
