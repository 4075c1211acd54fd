// Stand-in for the method compiler's pieces that are not built yet: the resolution of the
// market-state transformations with their change flags. Replaced by the method compiler
// (change masks). The action record itself lives in compiler/actions.h.
#pragma once
#include <cstdint>

#include "compiler/actions.h"

namespace qor {

struct RSKCON;
struct RSKVAR;
struct RSKFX;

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

// Prints one action to the listing (log 0) or the log: the method's name, or the kind of a
// built-in action. Replaced by the action listing of the dependency resolution.
void rskactp(RSKCON* con, RSKACT* action, int log, int brief);

}  // namespace qor
