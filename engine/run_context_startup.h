// Start-up and termination of the run context: rskinit builds it in a fixed order of steps,
// rskterm ends whatever of it was built, rskaltb creates its catalogue tables, rskgbgc its
// work directory on first need, and rsk0 and rskpre0 run the rebuilds that declarations left
// pending.
#pragma once

namespace qor {

struct RSKCON;

// Exit codes with which a failed start-up ends the procedure that asked for it.
constexpr int kExitListPool = 1008;     // the frame manager's list pool cannot be set up
constexpr int kExitStartup = 1012;      // catalogue tables missing, an appendage not installed
constexpr int kExitSubmission = 9999;   // no code-submission area

// Creates the run context: the pools, code tables, options, catalogue tables, search path,
// audit output and the appendages the engine works with. mode 0 serves procedures and
// editors, 1 components and front-end sessions (which also get the list of environments).
// list_pool and output_manager of 0 are obtained here. The context is stored through out as
// soon as it exists. 0, or 1 when it is only partly built (it must still be ended with
// rskterm). A failure that ends the procedure (kExit... codes, or the object system's negative
// result) first ends the partial context (out becomes null) and then unwinds with xexit.
[[nodiscard]] int rskinit(RSKCON** out, int mode, void* list_pool, void* output_manager);
// The same for a caller that outlives the failure (a component or a front-end session): the
// code that would end the procedure goes to *exit_code (0 when none) and the result is 1; the
// partial context stays for rskterm.
[[nodiscard]] int start_run_context(RSKCON** out, int mode, void* list_pool, void* output_manager,
                                    int* exit_code);

// Sets the session's identity: the user and group that access checks consult, and the
// default owner and group that new environments and objects take (a length of 0 leaves no
// group). Lengths above 32 are cut to 32.
void set_session_identity(RSKCON* con, const char* user, int user_length, const char* group,
                          int group_length);

// Ends the run context: saves a changed environment under AUTOSAVE, ends the environment,
// removes the work directory, de-assigns the engine's libraries (unless KEEPLIB), writes the
// closing audit record, and frees everything. Parts never built are skipped, so a context
// whose start-up failed part-way ends cleanly. A null context does nothing.
void rskterm(RSKCON* con);
// The save under AUTOSAVE that ends a step, run once: rskterm does not save again. A step
// calls it before rskterm to learn whether its changes were kept. 0 saved or nothing to save,
// 1 when the save failed or was refused (the step then fails).
[[nodiscard]] int end_autosave(RSKCON* con);

// Creates the catalogue tables: flag 2 the object catalogue and the reserved-name table,
// flag 4 the instrument- and market-variable tables. The number of tables not created.
[[nodiscard]] int rskaltb(RSKCON* con, int flags);

// Creates the work directory "_garbage_can_<digit>" (or "_garbage_can_") under the WORK
// library; 0, or 1 when none can be made (the path then stays empty). Once made, it is kept.
[[nodiscard]] int rskgbgc(RSKCON* con);

// Rebuilds the variable catalogue; rskvar0's result.
[[nodiscard]] int rsk0(RSKCON* con);
// Runs the rebuilds of variables and instrument types that are pending, recording whether
// each failed.
void run_pending_rebuilds(RSKCON* con);
// Runs the rebuilds of variables and instrument types that are pending; 0, or 1 while either
// last rebuild failed (598/1269, 598/1270).
[[nodiscard]] int rskpre0(RSKCON* con);

}  // namespace qor
