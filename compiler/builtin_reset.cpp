// _RESET: the variables an action's method flags "reset" are saved before the method runs
// (mode 1) and restored afterwards (mode 0), per program copy in the copy's own action slot.
// The save records are made by the check and their buffers sized on the compiling task once the
// program is compiled, so that a worker never takes memory from the shared session pool.
#include <cstring>

#include "records/actions.h"
#include "compiler/builtins.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/compiler.h"
#include "host/log.h"
#include "records/execution_block.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
constexpr const char* kSaveLabel = "value storage for reset";
constexpr int kTracedValues = 3;

bool is_array(const RSKVAR* v) { return v->data_type == kTypeArray; }

// Bytes of a variable's current value: 8 for a number, its length for text, DIM numbers for an
// array.
int value_bytes(const RSKVAR* v) {
  if (is_array(v)) return 8 * element_count(v);
  if (v->data_type == kTypeChar || v->data_type == kTypeCurcode) return v->value_length;
  return 8;
}

// Saved and restored: arrays, and other variables whose reset marker is 1.0.
bool restored(const RSKVAR* v) { return is_array(v) || v->reset_marker == 1.0; }

// Prints one restored value: the state, the call's place, the variable and its values.
void reset_trace(RSKCON* con, CMPPGM* program, const ActionSlot& slot, const RSKVAR* v) {
  if (!trace_applies(con, program)) return;
  bool redirect = program->worker_run <= 0;
  if (redirect) cmpdest(program, -2);
  char line[512];
  int n = xpsstr(line, sizeof line,
                 "%5li%5li (%i)%21t _RESET: %*s = ", static_cast<long>(program->runtime.state),
                 static_cast<long>(slot.line), slot.column, static_cast<int>(v->name.length),
                 v->name.text);
  const auto* values = static_cast<const double*>(v->value);
  auto room = [&] { return static_cast<int>(sizeof line) - n; };
  if (v->data_type == kTypeChar || v->data_type == kTypeCurcode) {
    n += xpsstr(line + n, room(), "%*s", static_cast<int>(v->value_length),
                static_cast<const char*>(v->value));
  } else if (!is_array(v)) {
    n += xpsstr(line + n, room(), "%.99f", values[0]);
  } else {
    int count = element_count(v);
    n += xpsstr(line + n, room(), "{ ");
    for (int i = 0; i < count && i < kTracedValues; ++i)
      n += xpsstr(line + n, room(), "%.99f, ", values[i]);
    n += xpsstr(line + n, room(), count > kTracedValues ? "... } " : " } ");
  }
  xpsout("%*s", n, line);
  cmpodse(program);
  if (redirect) cmpdest(program, 0);
}

// Restores one variable from its save record.
void restore(const RSKVAR* v, ActionSave& save) {
  if (is_array(v) && v->reset_marker != 1.0) {
    // Element by element, for the elements whose own marker is set.
    auto* values = static_cast<double*>(v->value);
    const auto* saved = static_cast<const double*>(save.buffer);
    int count = save.size / 8;
    for (int i = 0; i < count; ++i) {
      VariableListNode* node = v->element_vector ? v->element_vector[i] : nullptr;
      if (node && node->var && node->var->reset_marker == 0.0) continue;
      values[i] = saved[i];
    }
    save.restored = 1;
    return;
  }
  std::memcpy(v->value, save.buffer, save.size);
  save.restored = 0;
}

}  // namespace

int rskref0(CMPCALL* call, CMPSYM** args, int n) {
  auto** table = static_cast<ActionSlot**>(call->user);
  if (!table || !*table || n != 2 || args[0]->cls != 'l' || args[0]->type != 'n') return 1;
  int first = static_cast<int>(args[0]->number);
  ActionSlot& entry = (*table)[first];
  RSKCON* con = entry.con;
  RSKCMP* block = con ? con->compiler : nullptr;
  if (!block || first < 0 || first + rskcmp_copies(con) > block->slots_used) return 1;
  bool trace = method_traced(con, entry.action);
  int count = 0;
  action_reset_variables(entry.action, &count);
  for (int c = 0; c < rskcmp_copies(con); ++c) {
    ActionSlot& slot = (*table)[first + c];
    slot.trace = trace ? 1 : 0;
    slot.line = call->line;
    slot.column = call->column;
    if (!count || slot.saves) continue;
    slot.saves = static_cast<ActionSave*>(
        take_session_memory(block, sizeof(ActionSave) * count, kSaveLabel));
    if (!slot.saves) return 1;
    slot.save_count = count;
  }
  return 0;
}

int size_reset_slots(RSKCMP* block) {
  for (int i = 0; i < block->slots_used; ++i) {
    ActionSlot& slot = block->slots[i];
    int count = 0;
    RSKVAR* const* vars = action_reset_variables(slot.action, &count);
    for (int k = 0; k < count && k < slot.save_count; ++k) {
      ActionSave& save = slot.saves[k];
      int size = value_bytes(vars[k]);
      if (save.capacity >= size) continue;
      void* buffer = grow_pool_block(block->pool, save.buffer, save.capacity, size);
      if (!buffer) {
        report_alloc_failure(block->owner, size, kSaveLabel);
        return 1;
      }
      block->memory_used += size - save.capacity;
      save.buffer = buffer;
      save.capacity = size;
    }
  }
  return 0;
}

int rskrset(CMPCALL* call, CMPARGS* args, CMPPGM* program, void*, void*) {
  auto** table = static_cast<ActionSlot**>(call->user);
  if (!table || !*table || args->n < 2) return 1;
  ActionSlot& slot = (*table)[static_cast<int>(number_argument(args->args[0])) + call->copy];
  RSKCON* con = slot.con;
  if (!con || (con->exec && con->exec->base_case)) return 0;
  bool save_now = number_argument(args->args[1]) != 0;
  int count = 0;
  RSKVAR* const* vars = action_reset_variables(slot.action, &count);
  for (int k = 0; k < count && k < slot.save_count; ++k) {
    RSKVAR* v = vars[k];
    ActionSave& save = slot.saves[k];
    if (!restored(v) || !v->value) continue;
    if (save_now) {
      int size = value_bytes(v);
      if (save.capacity < size) {
        // Sized when the program was bound; a worker takes no memory of the shared pool.
        xpmlog(kEngineSet, 2797, static_cast<long>(size), kSaveLabel);
        return 1;
      }
      std::memcpy(save.buffer, v->value, size);
      save.size = size;
      continue;
    }
    restore(v, save);
    if (slot.trace) reset_trace(con, program, slot, v);
  }
  return 0;
}

}  // namespace qor
