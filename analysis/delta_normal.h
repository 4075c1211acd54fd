// Delta-normal value at risk (kind 10, "dvar"): every instrument's delta to each risk factor
// by finite differences, summed over the cells, and VaR = z * sqrt(w' S w) * sqrt(t) with S
// the covariance matrix of a market data source; conditional and marginal values of risk-factor
// categories over their factors only or over all factors but theirs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "analysis/covariance_simulation.h"
#include "analysis/deterministic_states.h"
#include "engine/analysis_kinds.h"

namespace qor {

struct RSKCON;
struct RSKOUTD;

constexpr int kDeltaNormalLabel = 5612;
constexpr double kTinyLevel = 1.110223024625157e-16;  // 2^-53

// The analysis' work vector is the factors' shifts (n doubles), which the results utility file
// hands on to a run that merges the parts' values; the word before it holds the state's address.
constexpr std::size_t kDeltaNormalStateWord = 8;

// The delta-normal analysis' state of a run.
struct DeltaNormal {
  CovarianceData cov;  // the covariance S (packed), its check copy and the volatilities
  ZINTERVAL interval;
  double* shifts;          // per factor: the shift of its states, missing without states
  double* weights;         // n weights of the quadratic form
  unsigned char* dropped;  // per factor: reported as left out (relative change of a level <= 0)
  std::int32_t conditional, marginal, cases;
  char* case_names;              // 32 characters per case after the first
  unsigned char* case_flags;     // n flags per case after the first
  std::int32_t first, end;       // the factors of this run part
};

// The confidence multiplier z = -probit(alpha); alpha missing or not above 0 means 0.05.
double dvar_quantile(double alpha);
// The horizon factor: 1 without EVALDATE; sqrt|k| for an EVALDATE at or after 0, k the
// interval boundaries from the base date; sqrt|MOREDATE| (or 1) for a negative EVALDATE.
double dvar_horizon_factor(double eval_date, double more_date, const ZINTERVAL* interval,
                           double base_date);
// The value of a quadratic form v: missing below -2^-53, 0 from there to 0, else
// z * sqrt(v) * horizon.
double dvar_value(double v, double z, double horizon);
// The quadratic form w' S w over the factors whose flag is 1 (flags null: all); S packed, n.
// Missing when a weight or a used element of S is missing.
double dvar_variance(const double* s, const double* w, const unsigned char* flags, int n);
// The contribution of an instrument's delta of a factor of value x: the delta itself for an
// absolute change model, delta * x for a relative one; *dropped set (and the missing value
// given) when a relative factor's level is below 2^-53 or the product would overflow.
double dvar_contribution(double delta, double x, bool relative, bool* dropped);

[[nodiscard]] int rsadvr0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsadvr1(RSKCON* con, AnalysisProcessing* aps);
// Phases 2 to 4 (the cell's sums, the roll-up, the completion); each answers 0.
int rsadvr2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int first, int last);
int rsadvr3(RSKCON* con, AnalysisProcessing* aps, unsigned char* to, unsigned char* from, int mode,
            int initialised);
int rsadvr4(RSKCON* con, AnalysisProcessing* aps, unsigned char* area);
// The rows of a cell: one per case (DVAR, COMBINE), the unconditional one (SUMMARY).
[[nodiscard]] int rsadvr5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d);
// The same rows handed to write in place of rskput (the cube-level pass over stored results).
[[nodiscard]] int rsadvr5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          RowWriter write, RSKOUTD* d);

namespace delta_normal {
// The case columns of the rows of case k: "Unconditional", "Conditional", "Marginal" or
// "**Error**", and the case's category name (blank for case 0).
void set_output_ids(RSKCON* con, AnalysisProcessing* aps, int sim_case);
}  // namespace delta_normal

}  // namespace qor
