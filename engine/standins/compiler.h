// Stand-in for the method compiler's pieces that its compile session calls but that are not
// built yet: the action record, the run-structure bookkeeping, the built-in functions (only
// the compile-time checks whose marks the method checks read), the finishing of a program with
// its jump tables, the switching of blocks, the run of a program once per state and the
// resolution of which market-state transformations run. Replaced by the method compiler
// (actions and dependency resolution; built-in functions, storage binding, labels and
// per-state runs; change masks).
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKCMP;
struct CMPPGM;
struct RSKVAR;
struct RSKFX;

// Block kinds of an action, in label order.
constexpr int kBlockInit = 0, kBlockInstInit = 1, kBlockMain = 2, kBlockInstTerm = 3,
              kBlockTerm = 4;

// One unit of generated method work.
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
};

// The name of the method behind an action.
const NameHead* action_method_name(const RSKACT* action);

// Clears the run's compiled-structure bookkeeping; 0.
int rskcmpf(RSKCON* con);
// Installs the engine's built-in functions into a program; 0, or 1 after reporting. The
// stand-in installs the compile-time checks of the price-method built-ins (CASHFLOW, SET_DER,
// N_CASH_FLOWS, CF_VERTICES: their usage bits) and of those that mark the names they take
// (RLAG with the lag mark on its risk factor, PMXELEM, PV_CASHFLOW, REGISTER_FX, MAT_POWER,
// MAT_EXP); a call of one compiles but fails when it runs.
int install_builtins(RSKCMP* block, CMPPGM* program);
// Finishes the program before its end marker: the common return label and the label
// tables of every program copy; 0, or 1.
int finalize_prog(RSKCMP* block, CMPPGM* program);
// Builds the jump table of a compiled program copy; 0, or 1.
int setup_jumpptrs(RSKCMP* block, int copy);
// Switches one block kind of an action (or, without an action, every block) on or off for
// the next run of a program copy.
void rskmact(RSKCON* con, RSKACT* action, int kind, int on, int copy);
// Runs the program once for a state (worker block or, when null, the base case); 0 or 2.
int rskrcmp(RSKCON* con, void* worker, int state);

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
