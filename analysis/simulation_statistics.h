// The risk statistics of a simulation: per variable block (case, horizon, output variable) the
// moments, percentiles, value at risk and expected shortfall with their confidence limits,
// extreme-value estimates and a kernel density; the statistics of the risk-factor changes the
// state sink sees, their quintile cut points, and the importance of each risk factor for
// each output variable. The rows that carry them are written by simulation_outputs.
#pragma once
#include <cstdint>

#include "analysis/simulation_kernel.h"
#include "support/bootstrap.h"

namespace qor {

struct RSKCON;
struct AnalysisProcessing;

constexpr double kNearZero = 1.110223024625157e-13;       // 1000 x 2^-53
constexpr double kSquareGuard = 1.3407807929942597e152;   // sums of squares stay below
constexpr double kLargestDouble = 1.7976931348623157e308;

// The changes of one risk factor in one case and horizon: count (-1 invalid), sum then mean,
// sum of squares then standard deviation, extremes and the four quintile cut points.
struct RfChangeRecord {
  std::int32_t count;
  double mean;
  double std;
  double min;
  double max;
  double cut[4];
};

// The importance of one risk factor for one horizon and output variable: the joint quintile
// classification of output value and factor change, the pair count (then the rank), the
// importance (mutual information / ln 5) and the correlation sum (then the correlation).
struct RfImportanceRecord {
  std::int32_t factor;
  std::int32_t count;  // -1 invalid
  std::int32_t out_q[5];
  std::int32_t out_total;
  std::int32_t fac_q[5];
  std::int32_t fac_total;
  std::int32_t joint[25];  // row output quintile, column factor quintile
  std::int32_t joint_total;
  std::int32_t pairs;  // then the rank
  double importance;
  double corr;
};

// The bootstrap of the value-at-risk limits: the data source over the sorted values of the
// block in hand, its resample buffer and the resampling control.
struct SimBootstrap {
  ZBOOTITER source;  // first: the source routines reach the control through it
  RSKCON* con;
  AnalysisProcessing* aps;
  SimulationStatistics* stats;
  const double* values;
  std::int32_t n;
  std::int64_t position;
  double* buffer;
  double record;
  double weight, lower, upper;  // the quantile's weight and 0-based positions
  double stat[1];
  double probabilities[2];
  double limits[2];
  ZBOOTCTL control;
};

// ---- Sorting (Shell sorts: gaps n/2, n/4, ..., 1; strict swaps; 1 when nothing moved) ------

// The answer is a value (1 when the input was in order already), not a status: a caller
// that only wants the values sorted need not read it.
int dshell(double* x, std::int64_t n);
int isort(std::int32_t* x, std::int64_t n);
int xpsort(double** p, std::int64_t n);
int rfsort(RfImportanceRecord** p, std::int64_t n);  // importance descending

// ---- Order statistics ---------------------------------------------------------------------

// a = x[lo]; b = x[hi] when hi < n, else x[lo].
void get_order_stat(const double* x, std::int64_t n, std::int64_t lo, std::int64_t hi, double* a,
                    double* b);
double get_quantile(double w, double a, double b);

// ---- Statistics of a variable block ----------------------------------------------------------

// The action of the completion passes; a points at the pass number (1 ordinary output
// variables, 2 post-variable outputs), b at the cell's head (or null). 0.
int get_simulation_results(RSKCON* con, AnalysisProcessing* aps, double* block, void* a, void* b);
// Over the stats->valid values at the start of the sort work vector; 0, or 1 with none.
[[nodiscard]] int compute_moments(RSKCON* con, AnalysisProcessing* aps,
                                  SimulationStatistics* stats);
// Sorts those values; 0, or 1 with fewer than 3.
[[nodiscard]] int compute_quantiles(RSKCON* con, AnalysisProcessing* aps,
                                    SimulationStatistics* stats);
// The density record (P grid values, P densities, P + 1 cumulative values) from the sorted
// values; 0.
int compute_density(RSKCON* con, AnalysisProcessing* aps, double* density,
                    SimulationStatistics* stats);

// The type code and tail of the output variable in hand: true for the upper tail (Exposure,
// type code 3).
bool simulation_upper_tail(const SimOutVar* v);
// Whether the value at risk of the variable in hand keeps its sign.
bool simulation_keeps_sign(const SimOutVar* v);

// ---- Bootstrap --------------------------------------------------------------------------

// Prepares the control (allocated from the run); 0, 1 failure, 2 out of memory.
[[nodiscard]] int init_boot_strap(RSKCON* con, AnalysisProcessing* aps, SimBootstrap** control);
// The limits of stats->var by the bootstrap of the sorted values; the code of zboot.
[[nodiscard]] int boot_strap(RSKCON* con, AnalysisProcessing* aps, SimulationStatistics* stats,
                             double p, int definition);
[[nodiscard]] int boot_cstat(ZBOOTITER* resample, void* user, double* statistics, double* errors);
// Back to the first value; 0 (the resampler's callback type asks for a code).
int boot_rewind(ZBOOTITER* source);
[[nodiscard]] int boot_next(ZBOOTITER* source);

// ---- Quintiles and deciles ------------------------------------------------------------------

void get_cutpoints(RSKCON* con, AnalysisProcessing* aps, const SimulationStatistics* stats,
                   double* four, double* nine);
// The decile number of x (1 to 10) and its quintile (1 to 5); both missing for missing x.
double get_quant_index(RSKCON* con, double x, const double* four, const double* nine,
                       double* quintile, double* decile);

// ---- Risk-factor changes and importance ----------------------------------------------------

// The change records of a case and horizon (factor_count of them).
RfChangeRecord* rf_change_records(const SimulationLayout* s, int sim_case, int horizon);
// Allocates the change records (and, with importance output, the importance records); 0 or 1.
[[nodiscard]] int allocate_rf_records(RSKCON* con, AnalysisProcessing* aps, bool importance);
// Adds each factor's change in the state just completed; 0.
int accumulate_rf_stats(RSKCON* con, AnalysisProcessing* aps, int sim_case, int horizon);
// Mean, standard deviation and extremes of a record; 1 when invalid or unchanged.
[[nodiscard]] int get_rf_stats(RfChangeRecord* record);
// The quintile cut points of factor i's changes over the produced replications; 0 or 1.
[[nodiscard]] int get_rf_cutpoints(RSKCON* con, AnalysisProcessing* aps, int factor,
                                   RfChangeRecord* record, int sim_case, int horizon);
// The factor's value in the stored state of a case, replication and horizon; missing when it
// has none.
double simulation_factor_in_state(RSKCON* con, AnalysisProcessing* aps, int factor, int sim_case,
                                  int replication, int horizon);

// The importance pass of one cell (area = the analysis' part); 0 or 1.
[[nodiscard]] int compute_rf_sensitivity(RSKCON* con, AnalysisProcessing* aps, unsigned char* area);
// Classifies one output value and the factors' changes of one replication.
void accumulate_rf_sens(RSKCON* con, AnalysisProcessing* aps, const SimulationStatistics* stats,
                        double value, const double* changes, RfImportanceRecord* records,
                        const RfChangeRecord* change_records);
// Importance and correlation of the records of one horizon and output variable, sorted and
// ranked into sorted (factor_count pointers).
void get_rf_sensitivity(RSKCON* con, AnalysisProcessing* aps, const SimulationStatistics* stats,
                        RfImportanceRecord* records, const RfChangeRecord* change_records,
                        RfImportanceRecord** sorted);
// The importance records of a horizon and output variable (factor_count of them).
RfImportanceRecord* rf_importance_records(const SimulationLayout* s, int horizon, int outvar);

}  // namespace qor
