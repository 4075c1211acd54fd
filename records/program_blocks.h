// Block labels and per-state runs of a compiled program: the label of each block an action
// has, the jump tables and active lists of the program copies, the switching of blocks per
// copy and the run of a copy once per state (or for the base case).
#pragma once

namespace qor {

struct RSKCON;
struct RSKCMP;
struct RSKACT;
struct RSKWORKER;
struct CMPPGM;

// Makes the label of an action's block of a kind and pushes "<label>_<kind>: ;"; 0, or 1 when
// the list cannot grow or the push failed (the parser's result in *parser_result).
[[nodiscard]] int rsksact(RSKCON* con, RSKACT* action, int kind, int* parser_result = nullptr);
// Finishes the program before its end marker: the common return label and the jump tables,
// active lists and counts of every copy; 0, or 1.
[[nodiscard]] int finalize_prog(RSKCMP* block, CMPPGM* program);
// Builds the jump table of a compiled program copy; 0, or 1.
[[nodiscard]] int setup_jumpptrs(RSKCMP* block, int copy);
// Switches one block kind of an action (or, without an action, every block) on or off for the
// next run of a program copy.
void rskmact(RSKCON* con, RSKACT* action, int kind, int on, int copy);
// Runs the program once for a state: the worker's copy over its buffers, or without a worker
// the base case (copy 0 over the current-state area of the market states and the instrument's
// value buffer).
// 0, or 2 when the run failed (the host's result in *run_result).
[[nodiscard]] int rskrcmp(RSKCON* con, RSKWORKER* worker, int state, int* run_result = nullptr);
// Stores the program phase letter ('R' before post-price methods, 'V' before post-var methods).
void rskrcmp_state(RSKCON* con, char letter);

}  // namespace qor
