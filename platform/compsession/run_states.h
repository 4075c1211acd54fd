// Running a program copy of a compile session over a block of states at once (the batch
// mode), as the engine runs a pricing method over its market states.
#pragma once
#include "host/compiler.h"

namespace qor::platform::compsession {

// Points the copy's symbols at the storage of state `state` (what the caller does before a
// scalar run of that state).
using BindState = void (*)(void* user, int state, CMPPGM* program);

// Runs `program` (a copy after cmpruni) over `count` states: bind(user, i, program) makes
// state i's storage current, then every state runs as cmpfrun would run it (its active blocks
// in order, or the whole program), in batch where the program allows. codes[i] is what
// cmpfrun would return for state i (0, or 1 after a failure). Returns the number of failed
// states, or -1 when the copy cannot run.
int run_states(CMPPGM* program, int count, BindState bind, void* user, int* codes);

}  // namespace qor::platform::compsession
