// Model simulation (kind 7) and potential exposure (kind 15): the phase routines of the two
// kinds and the model-based state generator that simulates the project's fitted time-series
// models forward, period by period, through the model engine bridge.
#pragma once
#include <cstdint>

#include "analysis/simulation_kernel.h"

namespace qor {

struct RSKCON;
struct RSKANL;
struct CMPLIST;

[[nodiscard]] int rsamsm0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsapex0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsamsm1(RSKCON* con, AnalysisProcessing* aps);
[[nodiscard]] int rsapex1(RSKCON* con, AnalysisProcessing* aps);

[[nodiscard]] int rsamod0(RSKCON* con, AnalysisProcessing* aps);
[[nodiscard]] int rsamodg(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case);
// Ends the model simulation of the analysis: the engine's memory counted and released, the
// covariance data closed, its records freed. Always 0.
int rsamodf(RSKCON* con, AnalysisProcessing* aps);
// Marks the environment variables a model list names with code (a name the environment lacks
// is reported, 598/2629, for code 1) and keeps the list's deepest lag. Always 0.
int process_list(RSKCON* con, AnalysisProcessing* aps, const CMPLIST* list, int code);
void* get_addr(const char* name, int length, void* spare, RSKCON* con);
[[nodiscard]] int get_data(double date, RSKCON* con);

// The pure rules of the generator, kept apart for their tests.
// LAMBDA: 1.0 when missing, below 0.0001 or above 1.
double model_lambda(double lambda);
// The error setting of ERRMODEL: 1 Normal, T_DF for 2 (Empirical), else 0 (as fitted).
int model_error_setting(int errmodel, int t_df);
// The first draw of period p in the work vector: m error draws per period, the k parameter
// shocks after the first period's draws.
std::int64_t model_period_draw(int p, int m, int k);
// The replications [first, end) that part p of P owns of n (one part: all of them).
struct ReplicationRange {
  std::int64_t first, end;
};
ReplicationRange model_replication_range(std::int64_t n, int part, int parts);

}  // namespace qor
