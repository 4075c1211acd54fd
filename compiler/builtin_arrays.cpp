// Run-time routine of _ARRU: a method's array that is compiled over the array's own storage
// is loaded from (direction nonzero) or stored back into (direction 0) the engine's element
// variables; an array bound to the element variables themselves needs nothing.
#include <cstring>

#include "compiler/builtins.h"
#include "records/execution_block.h"
#include "records/rskcmp.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/compiler.h"
#include "compiler/run_routines.h"

namespace qor {
namespace {

// The engine array a slot's variable stands for in this state: the variable itself, or what a
// reference variable refers to, looked up once per state stamp. Null when there is none.
RSKVAR* slot_array(ActionSlot& slot) {
  auto* var = static_cast<RSKVAR*>(slot.variable);
  if (!var || var->kind != kKindReference) return var;
  RSKEXEC* exec = slot.con ? slot.con->exec : nullptr;
  double stamp = exec ? exec->state_stamp : 0;
  if (!slot.target || slot.stamp != stamp) {
    slot.target = higher.rskrefv(slot.con, var);
    slot.stamp = stamp;
  }
  return static_cast<RSKVAR*>(slot.target);
}

}  // namespace

int rskarru(CMPCALL* call, CMPARGS* args, CMPPGM* program, void*, void*) {
  auto** table = static_cast<ActionSlot**>(call->user);
  if (!table || !*table || args->n < 3) return 1;
  ActionSlot& slot = (*table)[static_cast<int>(number_argument(args->args[0])) + call->copy];
  auto* var = static_cast<RSKVAR*>(slot.variable);
  if (!var) return 1;
  // The compiled array of the call: bound to the element variables already, or a matrix.
  if (!slot.array) slot.array = cmpsyms(var->name.text, var->name.length, program);
  if (!slot.array || slot.array->cls != 'm' || !slot.array->matrix) return 0;
  RSKVAR* array = slot_array(slot);
  if (!array) return 1;
  CMPMAT* m = slot.array->matrix;
  bool load = number_argument(args->args[2]) != 0;
  int n = element_count(array);
  for (int i = 0; i < n && i < m->count && m->data; ++i) {
    VariableListNode* node = array->element_vector ? array->element_vector[i] : nullptr;
    auto* cell = node && node->var ? static_cast<double*>(node->var->value) : nullptr;
    if (!cell) continue;
    if (load)
      m->data[i] = *cell;
    else
      *cell = m->data[i];
  }
  return 0;
}

}  // namespace qor
