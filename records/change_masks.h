// Change masks of market states: which transformation actions must run in a state (the status
// list of the current action-list record), which market items the state changed (the
// change-mask bitmap, one bit per item, most significant bit first), the per-state masks of
// simulations, and whether an instrument type's pricing depends on an item the state changed.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKVAR;
struct RSKFX;
struct RSKACT;
struct RSKEXEC;
struct AnalysisProcessing;

// An action-list record: the ordered transformation actions and one status byte each
// (0 inactive, 1 active: runs in the state, 2 suppressed: the state sets an output directly).
struct ActiveActions {
  std::int32_t count;
  RSKACT** actions;
  unsigned char* activity;
};

// 1 when run_all is set or the action's dependency mask and the state's change mask share a
// bit in any of their `words` 32-bit words; else 0.
int change_masks_meet(int run_all, const std::uint32_t* dependency_mask,
                      const std::uint32_t* change_mask, int words);
// The same with the run-all flag of the execution block.
int rskrsvc(const RSKEXEC* exec, const std::uint32_t* dependency_mask,
            const std::uint32_t* change_mask, int words);

// Builds the status list of the current action-list record and the change-mask bitmap of the
// state being built (base: the base case; trace: trace the list); 0, or 1 when out of memory.
[[nodiscard]] int rskrsvx(RSKCON* con, int base, int trace);
// The base case: every risk factor with data counts as changed (2.0), every action runs, and
// the bitmap is kept as the base-case mask; 0, or 1 when out of memory.
[[nodiscard]] int rskrsvb(RSKCON* con);
// 1 when the variable changed in the state being built: its change value is set, or one of its
// numbered writers is active in the current record; else 0.
int rskrsvv(RSKCON* con, RSKVAR* var);
// Sets the change bit of an exchange rate when one of its rate variables changed; 1 then,
// else 0.
int rskrsvf(RSKCON* con, RSKFX* rate);
// Sets the change value of every risk factor of the run to 0.
void rskrsvz(RSKCON* con);
// Sets the change bit of a system variable that is a price argument carried in market states.
void check_system_var_in_ms(RSKVAR* var, unsigned char* flags);

// The per-state masks of a simulation: state s of replication r at time index t, against the
// base case and the reference state (unconditional) or against the replication's reference
// state (repricing). 0, or 1 when the mask array is missing.
[[nodiscard]] int set_uncond_changemask(RSKCON* con, AnalysisProcessing* aps, std::int64_t state,
                                        std::int64_t replication, std::int64_t time);
[[nodiscard]] int set_rep_changemask(RSKCON* con, AnalysisProcessing* aps, std::int64_t state,
                                     std::int64_t replication, std::int64_t time);

}  // namespace qor
