// What the generated text needs of an action record: the name of the method behind it and the
// variables its method flags "reset".
#include "records/actions.h"

namespace qor {

const NameHead* action_method_name(const RSKACT* action) {
  return action ? &action->method_name : nullptr;
}

RSKVAR* const* action_reset_variables(const RSKACT* action, int* count) {
  *count = action && action->reset_vars ? action->reset_count : 0;
  return *count ? action->reset_vars : nullptr;
}

}  // namespace qor
