// The action runner: switches groups of actions (project methods, risk-factor transformations,
// input methods, pricing methods, single actions) on in program copy 0, runs the program once
// in the base case and switches them off again; and the base-case pricing of the current
// instrument (rskexpr), which sets the base values that skipped states and outputs take.
#pragma once

namespace qor {

struct RSKCON;
struct RSKCLS;
struct RSKACT;

// Every action of the run's project-method list (run mode 'J' while they run).
[[nodiscard]] int rskexaw(RSKCON* con, int block);
// Every action of the run's risk-factor transformation list.
[[nodiscard]] int rskexay(RSKCON* con, int block);
// The input-method slots that are set, of every instrument type in list order.
[[nodiscard]] int rskexax(RSKCON* con, int block);
// The pricing action of every type in use whose price slot is set; the largest result.
[[nodiscard]] int rskexaz(RSKCON* con, int block);
// The pricing action of one type; 0 (a failed PRICE action leaves the base price missing), or
// 1 when the failure flag is set.
[[nodiscard]] int rskexab(RSKCON* con, RSKCLS* type, int block);
// One action in block MAIN; 0, or 1 when the failure flag is set.
[[nodiscard]] int rskexac(RSKCON* con, RSKACT* action);
// Prices the current instrument in the base case and stores its base values; 0, or 1. Its
// price observations are written at once, or kept while base_pricing.hold_observations is set.
[[nodiscard]] int rskexpr(RSKCON* con);
// Writes the base price observations the base pricing kept, if any; 0, or the largest code of
// the writes.
[[nodiscard]] int write_base_observations(RSKCON* con);
// The base pricing's derivatives for the SENS and DVAR outputs: every derivative slot of copy
// 0, and each array variable's first- and second-derivative vectors, post-processed as the
// price is (scaled by the quantity, negated for a short position, converted with the
// instrument's exchange rate when fx_flag is set) without exposures or ERRORS rows; an array's
// non-missing elements go to their element variables' slots, and copy 1 receives the
// derivative area.
// Nothing when the run has no derivative slot or writes neither SENS nor DVAR.
void post_process_derivatives(RSKCON* con, int fx_flag, const double* fx);
// Before a base pricing: the working state from the previous state, every derivative not set.
void reset_working_state(RSKCON* con);
// Lays out the value row that a base-case run of the program reads through its value
// structure: _Value_ first, then the instrument and output variables at their distance from it
// in the instrument variables. Called once the instrument variables have their storage.
void bind_value_row(RSKCON* con);
// Lists an action ("Action to execute: " and its keyword), a diagnostic aid.
void print_action(RSKCON* con, const RSKACT* action);

}  // namespace qor
