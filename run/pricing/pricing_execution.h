// Pricing of the current instrument in every market state of a run: the per-state action codes
// (price, or take the price of another state), the workers that run their program copies over
// their slices of the states, the post-processing of each slice and the price observations.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKEXEC;
struct ThreadControlBlock;
struct AnalysisProcessing;

// Per-state action codes of the current instrument.
constexpr std::int32_t kCodePrice = 0, kCodeCaseZero = 1, kCodeDrawZero = 2;

// Prices the current instrument in every state; 0, or 1 when it failed.
int rskexec(RSKCON* con);
// Sets the action code of every state; 0, or 1 when the failure flag is set.
int rskex0(RSKCON* con);
// One worker: prices its slice (on its own thread or on the calling task).
void rskex1(RSKCON* con, ThreadControlBlock* block);
// The start routine of a worker thread: record holds the run context and the worker's block.
int qx_rskex1(void* record);
// Turns the raw program outputs of one slice into stored prices; 0.
int rsktdPP(RSKCON* con, ThreadControlBlock* block);
// Writes the price observations of every state; 0 or 1.
int rskex2(RSKCON* con);

// State numbering of the run's analyses (a simulation lays its states out by case, draw and
// horizon). Each gives -1 (records: 0) for an argument outside the analysis.
AnalysisProcessing* get_res_from_num(RSKCON* con, std::int64_t state);
std::int64_t get_case_from_num(const AnalysisProcessing* aps, std::int64_t state);
std::int64_t get_draw_from_num(const AnalysisProcessing* aps, std::int64_t kase,
                               std::int64_t state);
std::int64_t get_hor_from_num(const AnalysisProcessing* aps, std::int64_t kase,
                              std::int64_t draw, std::int64_t state);
// Record numbers (state + 2) of case 0 with the draw and horizon, and of draw 0 of the case.
std::int64_t get_uncondstate_from_num(const AnalysisProcessing* aps, std::int64_t horizon,
                                      std::int64_t draw);
std::int64_t get_condstate_from_num(const AnalysisProcessing* aps, std::int64_t kase,
                                    std::int64_t horizon);
// The unconditional and replication change masks of a case; null when the analysis has none.
const std::uint32_t* get_uncondmask_from_res(RSKCON* con, const AnalysisProcessing* aps,
                                             std::int64_t kase);
const std::uint32_t* get_repmask_from_res(RSKCON* con, const AnalysisProcessing* aps,
                                          std::int64_t kase);
// A record of the pricing results vector (a negative number gives record 0).
double* get_state_value(RSKEXEC* x, std::int64_t record);

// How one state is priced: by default the worker's program copy over the state's block and
// record (0, or nonzero when the run failed). Tests may price without compiled methods.
using StateRunner = int (*)(RSKCON* con, ThreadControlBlock* block, std::int64_t state);
void set_state_runner(StateRunner runner);  // null: the program copy
// Runs of priced states go in batch where the compiled method allows it (the default), or
// every state runs on its own.
void set_batch_states(bool on);

}  // namespace qor
