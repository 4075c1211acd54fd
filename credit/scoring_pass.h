// The scoring pass of a pricing pass: every counterparty of the portfolio's input source is
// scored (with the score output around it) before the instruments are priced, each instrument
// then finds its counterparty, and the clean-up closes what the scoring opened.
#pragma once
#include <string>

namespace qor {

struct RSKCON;
struct RunOptionsRecord;

// base, or base_a_b_c_d (analysis part and parts, portfolio part and parts) in a run split
// into parts, at most 32 characters.
std::string run_part_dataset_name(const char* base, const RunOptionsRecord* r);
// ALLSCORE, or ALLSCORE_a_b_c_d (analysis part and parts, portfolio part and parts) in a run
// split into parts, at most 32 characters.
std::string score_dataset_name(const RunOptionsRecord* r);
// What run_cpty_methods answers: scored; the run failed (nothing may be priced); scored, but
// the score output (ALLSCORE) asked for is not stored (pricing goes on, the run fails).
inline constexpr int kScoringDone = 0;
inline constexpr int kScoringFailed = 1;
inline constexpr int kScoresNotStored = 3;
// Scores the portfolio's counterparties (598/7705 when scoring fails); kScoringFailed after
// 598/7756 when the run's failure flag is set, kScoresNotStored when the score output was
// asked for and could not be stored, else kScoringDone (598/2518 with STIMER on).
[[nodiscard]] int run_cpty_methods(RSKCON* con, int portfolio_length, const char* portfolio);
// Finds the current instrument's counterparty by its CounterpartyID, loads its scores and
// shows its base case; without one, the counterparty variables are reset. 0.
int read_class_cpty(RSKCON* con);
// Closes every counterparty data source and the score output and drops the scored tables. 0.
int cleanup_cpty_stuff(RSKCON* con);

}  // namespace qor
