// Stand-in for the method compiler's action record: the name of the method behind an action and
// the variables its method flags "reset", as the record holds them.
// Replaced by the method compiler (actions and dependency resolution).
#include "engine/standins/compiler.h"

namespace qor {

const NameHead* action_method_name(const RSKACT* action) {
  return action ? &action->method_name : nullptr;
}

RSKVAR* const* action_reset_variables(const RSKACT* action, int* count) {
  *count = action && action->reset_vars ? action->reset_count : 0;
  return *count ? action->reset_vars : nullptr;
}

}  // namespace qor
