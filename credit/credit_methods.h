// What the counterparty scoring and the mitigation runs do alike with the methods of their
// types: each type's method loaded and translated into an action of the run, the actions
// generated, one block of a type's method run over a market state, and the base-case indicator.
// The twins differ in their type records, messages and the arguments they mark.
#pragma once
#include <algorithm>

#include "engine/higher_routines.h"
#include "credit/compiler_routines.h"
#include "host/log.h"
#include "records/actions.h"
#include "support/hash_table.h"

namespace qor {

struct RSKCON;
struct RSKTRN;
struct RSKWORKER;
struct RSKEXEC;

namespace credit {

// The environment's method of the name of a type's method (a name-only record after an XML
// load), loaded for reading; null when none.
RSKTRN* load_named_method(RSKCON* con, const RSKTRN* named);
// The action record made once for a type (from the environment pool), cleared, without a
// method; null after a report when memory is short.
RSKACT* reset_type_action(RSKCON* con, RSKACT** action, const char* label);
// Runs one block kind of the action in program copy 0 over the worker's market state (null:
// the base case); 0, or 1 when the run fails.
[[nodiscard]] int run_action_block(RSKCON* con, RSKACT* action, int kind, RSKWORKER* worker, int state);
// The method's arguments that name system or factor variables (and, for counterparty methods,
// counterparty variables) are read and kept for the run, a factor as a pricing argument that
// the market states carry; a mitigation method's mitigation variables are bound to the
// mitigation buffers and not kept per state. kind: the configuration's variable kind.
void mark_method_arguments(RSKTRN* method, int kind);
// The state vector of market state s (1 onward) of the run, or null.
void* market_state_vector(RSKEXEC* x, int s);
// Sets the base-case indicator variable and the execution block's base-case flag.
void set_base_indicator(RSKCON* con, double value);

// The type's method in the run's program, or null.
template <class Type>
RSKTRN* type_method(const Type* type) {
  return type && type->action ? static_cast<RSKTRN*>(type->action->object) : nullptr;
}

// Every type of the table gets its action, with its method loaded and translated and its
// arguments marked (mark_method_arguments with the variable kind); a missing type record is reported (set 598, missing) and skipped.
// 0, or the failing translation's code (1 when memory is short).
template <class Type>
[[nodiscard]] int prepare_type_actions(RSKCON* con, hash_table* types, int missing, const char* label,
                         int kind) {
  for (hash_item* it = enumerate_table(types); it; it = it->next) {
    auto* type = static_cast<Type*>(it->value);
    if (!type) {
      xpmlog(598, missing, it->key ? it->key : "");
      continue;
    }
    if (!reset_type_action(con, &type->action, label)) return 1;
    if (!type->method) continue;
    RSKTRN* method = load_named_method(con, type->method);
    if (!method) continue;
    type->action->object = method;
    if (int rc = higher.rskrsvt(con, method)) return rc;
    mark_method_arguments(method, kind);
  }
  return 0;
}

// Generates the action of every type with a method; the largest code, or 1 after the message
// (set 598, missing) for a missing type record.
template <class Type>
[[nodiscard]] int generate_type_actions(RSKCON* con, hash_table* types, int missing) {
  int result = 0;
  for (hash_item* it = enumerate_table(types); it; it = it->next) {
    auto* type = static_cast<Type*>(it->value);
    if (!type) {
      xpmlog(598, missing, it->key ? it->key : "");
      return 1;
    }
    if (type_method(type)) result = std::max(result, higher.rskgact(con, type->action, nullptr));
  }
  return result;
}

}  // namespace credit
}  // namespace qor
