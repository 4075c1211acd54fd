// Stand-in for the method compiler's pieces that are not built yet: the action record, which
// its labels, per-state runs and built-ins use, and the resolution of the market-state
// transformations with their change flags. Replaced by the method compiler (actions and
// dependency resolution; change masks).
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKVAR;
struct RSKFX;

// Block kinds of an action, in label order.
constexpr int kBlockInit = 0, kBlockInstInit = 1, kBlockMain = 2, kBlockInstTerm = 3,
              kBlockTerm = 4;

// One unit of generated method work.
struct RSKVAR;

struct RSKACT {
  RSKACT* next;
  std::int32_t type;  // 3 method, 4 delta-gamma, 5 linear transformation
  std::int32_t origin;
  void* object;  // the method record, parameter matrix or Quad_Value
  void* written_head;
  void* written_tail;
  unsigned char resolved;
  unsigned char input_free;
  std::int16_t sequence;
  std::uint32_t matrix_index;
  unsigned char used;
  unsigned char dependency_flags;
  std::int32_t number;     // the value of _RSKACT_ while the action runs; 0 until labelled
  std::int32_t labels[5];  // block label numbers by kind; 0: no such block
  char label[32];          // "_ACT%i", NUL-terminated
  void* value_reference;
  std::int32_t first_line, last_line;  // the method's lines in the generated program
  RSKNAME method_name;                 // the name of the method behind the action
  // The variables the action's method flags "reset": _RESET saves them before the method runs
  // and restores them afterwards.
  RSKVAR** reset_vars;
  std::int32_t reset_count;
};

// The name of the method behind an action.
const NameHead* action_method_name(const RSKACT* action);
// The variables of the action's method flagged "reset", and their count.
RSKVAR* const* action_reset_variables(const RSKACT* action, int* count);

// The active-action descriptor of the market-state transformations: the actions and one
// activity byte each (1: the action runs in the state being built).
struct ActiveActions {
  std::int32_t count;
  RSKACT** actions;
  unsigned char* activity;
};

// Resolves which transformations of the active-action descriptor run in the state being
// built; 0, or 1 when memory is short.
int rskrsvx(RSKCON* con, int base, int trace);
// 1 when the variable changed in the state being built, else 0.
int rskrsvv(RSKCON* con, RSKVAR* var);
// Sets the change flag of an exchange rate when one of its rate variables changed; 1 then,
// else 0.
int rskrsvf(RSKCON* con, RSKFX* rate);
// Sets the change flag of a system variable carried in market states.
void check_system_var_in_ms(RSKVAR* var, unsigned char* flags);

}  // namespace qor
