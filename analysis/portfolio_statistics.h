// Statistics of a portfolio optimisation's case-horizon pair and the small rules its solvers
// share: the return, covariance, standard deviation, tail quantile and tail mean of a weight
// vector over the usable states, the check of the covariance for linearly dependent cells,
// the hashing of cell keys, the optimiser's default technique, the weight cut-off and the
// tail-probability update of scenario dropping.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;

// The usable data of one simulation case and horizon: n cells, a state-return matrix of
// state_count rows (cell index fastest), per state a flag (nonzero: the state is not usable),
// the n expected returns and the number of usable states.
struct OptimisationPair {
  int n = 0;
  int state_count = 0;
  const unsigned char* flags = nullptr;
  const double* returns = nullptr;
  const double* expected = nullptr;
  int good = 0;
};

// Σ w_k r_k.
double getret(int n, const double* w, const double* r);

// The packed lower triangle of Σ over the usable states of (R_s − r)(R_s − r)ᵀ / good into cov
// (n(n+1)/2 doubles). work holds n doubles.
void getcovmat(const OptimisationPair& pair, double* cov, double* work);

// The square root of wᵀ C w for the packed covariance C.
double getstd(int n, const double* cov, const double* w);

// The portfolio returns Σ_k w_k R(s,k) of the usable states into work (good doubles), sorted
// ascending; the count written.
int portfolio_returns(const OptimisationPair& pair, const double* w, double* work);

// The alpha-quantile of the `count` sorted values under the percentile definition (1 to 5).
double sorted_quantile(const double* sorted, int count, double alpha, int definition);

// The tail quantile q of the portfolio returns of w (work: good doubles).
double getvar(const OptimisationPair& pair, const double* w, double alpha, int definition,
              double* work);

// Bisection for v in the ascending x[0 .. n): *lo = *hi = the position where the search meets
// v when v occurs, else *hi = the first position holding a value above v and *lo = *hi − 1.
void find_value_pos(const double* x, int n, double v, int* lo, int* hi);

// The tail mean of sorted values below q: m is the lower position of q (one less when q
// occurs), the mean of the first m values; missing when m is 0 or less.
double tail_mean(const double* sorted, int count, double q);

// The expected shortfall of the portfolio returns of w (work: good doubles): the mean of the
// alpha N worst of its N returns, the last by its fraction when alpha N is not whole — the tail
// the linear program's conditional value at risk optimises, so that a current and an
// optimised portfolio are measured alike. The percentile definition plays no part.
double getes(const OptimisationPair& pair, const double* w, double alpha, int definition,
             double* work);

// The mean of the alpha count smallest of sorted values (the last by its fraction); missing
// without values or with alpha not above 0.
double tail_share_mean(const double* sorted, int count, double alpha);

// Sweeps a copy of the packed covariance (n(n+1)/2 doubles, overwritten) column by column and
// reports every unswept column that depends on swept ones: 598/8140 with the count, the
// analysis name (length, text), the case and the horizon, then one log line per dependency.
// flags receives '1' for swept columns, '0' for the others. Returns the rank.
int checklindep(int n, double* cov, char* flags, int name_length, const char* name, int case_index,
                int horizon_index);

// The hash of a cell key: h = h·241 + b over the bytes, then h = h·191 + b again, unsigned
// 32-bit, modulo size.
std::uint32_t myhash(const unsigned char* key, std::uint32_t length, std::uint32_t size);
// The size of the cell hash table of n cells: the largest prime not above min(2n, 16384).
std::uint32_t optimisation_hash_size(int n);

// The optimiser technique used when the options name none: problem kinds 1 and 3 take 14
// (NMSIMP) up to 19 cells, else 10 (QUANEW); kinds 2 and 4 take 2 (TRUREG) up to 39 cells,
// 10 up to 199, else 13 (CONGRA).
int default_technique(int problem_kind, int n);

// An optimal weight as it is stored: |w| below 1.053671212772351e-05 becomes 0.
double stored_weight(double w);

// The tail probability after i passes of scenario dropping with fraction d from alpha0:
// 1 − (1 − α₀)/(1 − α₀·(1 − (1 − d)^i)).
double dropped_alpha(double alpha0, double d, int i);

// The problem kind (1 to 6) of an objective and constraint measure pair (1 return, 2 standard
// deviation, 3 expected shortfall, 4 at-risk value), 0 for a pair not allowed.
int optimisation_problem_kind(int objective, int constraint);

// ---- The pair and frontier-point rules of the solvers and writers ---------------------------

// The expected returns of the pair (the column means over the usable states) into expected and
// the usable-state count into pair->good. With no more usable states than cells the pair fails:
// the expected returns become missing and 598/8129 is issued with the count, n, the analysis
// name and the case and horizon (from 0); 1 then, else 0.
[[nodiscard]] int getexpret(OptimisationPair* pair, double* expected, int name_length,
                            const char* name, int case_index, int horizon_index);

// The horizons of a definition: each value below 1 reported (598/2619 with the analysis name)
// and taken as 1, then sorted ascending with repeats removed.
void normalise_horizons(int* horizons, int* count, int name_length, const char* name);

// The trades of a cell with current value v out of total t at weight w: both missing when w
// is; else with d = v − t·w the buy amount −d when d < 0, the sell amount d when d > 0; an
// amount not set keeps its value.
void trade_amounts(double v, double t, double w, double* buy, double* sell);

// The optimisation roll-up of count doubles: a missing destination stays missing, a missing
// source makes it missing, else the source is added.
void roll_up_values(double* destination, const double* source, int count);

// 100·amount/|current| as an OPTVALUE percentage; missing when either is missing or the
// current value is 0.
double trade_percent(double amount, double current);

// One pass of scenario dropping: the portfolio returns of solution weights x over the usable
// states, their quantile at d·α, and every usable state whose return lies strictly below it
// flagged (flags is written). When any was flagged, pair->good drops by their number, *alpha
// becomes dropped_alpha(alpha0, d, i) and the result is 0; else 1. work: good doubles.
[[nodiscard]] int varopt_update(OptimisationPair* pair, unsigned char* flags, const double* x,
                                double d, double alpha0, int i, double* alpha, int definition,
                                double* work);

}  // namespace qor
