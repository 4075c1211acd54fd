// Statistics of an optimisation pair and the shared rules of the optimisation solvers.
#include "analysis/portfolio_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/simulation_statistics.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/aggregation.h"
#include "support/numeric/linalg.h"
#include "support/numeric/quantiles.h"
#include "support/numeric/vector_kernels.h"

namespace qor {

// Computes return, risk and tail figures of a weight vector over the usable states of one case and
// horizon, and holds the small rules the optimisers share. The unflagged state returns are the
// common input: getexpret counts and averages them first, and getcovmat then centres on those
// averages. getvar and getes go through portfolio_returns, which leaves a sorted copy in the
// caller's work buffer. varopt_update closes the loop between passes by flagging the worst states,
// lowering good and moving the tail probability.
double getret(int n, const double* w, const double* r) {
  double s = 0;
  for (int k = 0; k < n; ++k) s += w[k] * r[k];
  return s;
}

// Adds the rank-one term a·d·dᵀ to the packed lower triangle c: column i of row i gets
// a·d_i·d_j for j <= i, for every nonzero d_i.
static void myzscp(int n, double a, const double* d, double* c) {
  for (int i = 0; i < n; ++i) {
    if (d[i] == 0.0) continue;
    double* row = c + i * (i + 1) / 2;
    zvaxpy(row, row, d, i + 1, a * d[i]);
  }
}

// Deviations are taken from p.expected and divided by p.good, so getexpret must have filled both
// for the same flags. Without usable states the triangle comes back as zeros.
void getcovmat(const OptimisationPair& p, double* cov, double* work) {
  int n = p.n;
  for (int t = 0; t < n * (n + 1) / 2; ++t) cov[t] = 0;
  if (p.good <= 0) return;
  for (int s = 0; s < p.state_count; ++s) {
    if (p.flags[s]) continue;
    // The state index is widened first because states times cells can exceed a 32-bit int.
    const double* row = p.returns + static_cast<std::int64_t>(s) * n;
    for (int k = 0; k < n; ++k) work[k] = row[k] - p.expected[k];
    myzscp(n, 1.0 / p.good, work, cov);
  }
}

double getstd(int n, const double* cov, const double* w) {
  double s = 0;
  for (int i = 0; i < n; ++i) {
    const double* row = cov + i * (i + 1) / 2;
    // Each off-diagonal element is stored once but occurs twice in the quadratic form, hence the
    // factor 2. With cov {4, 1, 9} and weights 0.5 and 0.5 the sum is 1 + 0.5 + 2.25 = 3.75.
    for (int j = 0; j <= i; ++j) s += row[j] * (i == j ? w[i] * w[i] : 2 * w[i] * w[j]);
  }
  return std::sqrt(s);
}

// Usable states are packed together and then sorted, so a position in work no longer tells which
// state it came from. varopt_update therefore recomputes each state's return to find the ones to
// drop.
int portfolio_returns(const OptimisationPair& p, const double* w, double* work) {
  int m = 0;
  for (int s = 0; s < p.state_count; ++s) {
    if (p.flags[s]) continue;
    work[m++] = getret(p.n, w, p.returns + static_cast<std::int64_t>(s) * p.n);
  }
  dshell(work, m);
  return m;
}

double sorted_quantile(const double* sorted, int count, double alpha, int definition) {
  if (count <= 0) return missing_value();
  if (definition < 1 || definition > 5) definition = 1;
  double lo = 0, hi = 0;
  double g = zunifct(definition, count, alpha, &lo, &hi);
  double a = 0, b = 0;
  get_order_stat(sorted, count, static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi), &a,
                 &b);
  return get_quantile(g, a, b);
}

double getvar(const OptimisationPair& p, const double* w, double alpha, int definition,
              double* work) {
  int m = portfolio_returns(p, w, work);
  return sorted_quantile(work, m, alpha, definition);
}

// For {1, 3, 5} and v = 4 the search ends with lo = 1 and hi = 2. A v below all values gives lo =
// -1, and one above all gives hi = n, so callers must check before indexing. Among repeated values
// the match need not be the first.
void find_value_pos(const double* x, int n, double v, int* lo, int* hi) {
  int a = 0, b = n - 1;
  while (a <= b) {
    int mid = a + (b - a) / 2;
    if (x[mid] == v) {
      *lo = *hi = mid;
      return;
    }
    if (x[mid] < v)
      a = mid + 1;
    else
      b = mid - 1;
  }
  *hi = a;
  *lo = a - 1;
}

double tail_mean(const double* sorted, int count, double q) {
  if (count <= 0 || is_missing(q)) return missing_value();
  int lo = 0, hi = 0;
  find_value_pos(sorted, count, q, &lo, &hi);
  int m = lo == hi ? lo - 1 : lo;
  // With fewer than two returns below q the count is 0 or less: the mean has no values.
  if (m <= 0) return missing_value();
  double s = 0;
  for (int t = 0; t < m; ++t) s += sorted[t];
  return s / m;
}

double getes(const OptimisationPair& p, const double* w, double alpha, int, double* work) {
  int m = portfolio_returns(p, w, work);
  return tail_share_mean(work, m, alpha);
}

double tail_share_mean(const double* sorted, int count, double alpha) {
  // The tail the linear program's VAR + 1/(alpha N) sum z minimises: the alpha N worst
  // returns, the last of them by its fraction when alpha N is not whole.
  if (count <= 0 || is_missing(alpha) || !(alpha > 0)) return missing_value();
  // Capping alpha at 1 keeps k within count, and the check above keeps it positive for the final
  // division.
  const double k = std::min(alpha, 1.0) * count;
  const int whole = static_cast<int>(std::floor(k));
  double s = 0;
  for (int t = 0; t < whole && t < count; ++t) s += sorted[t];
  const double part = k - whole;
  // With 25 values and alpha 0.1, k is 2.5: the two smallest count fully and the third by half.
  // Starting from -10, -6, -4 that gives (-10 - 6 - 2) / 2.5 = -7.2.
  if (part > 0 && whole < count) s += part * sorted[whole];
  return s / k;
}

int checklindep(int n, double* cov, char* flags, int name_length, const char* name,
                int case_index, int horizon_index) {
  double dmax = 0;
  for (int k = 0; k < n; ++k) dmax = std::fmax(dmax, std::fabs(cov[k * (k + 1) / 2 + k]));
  double singular = 1.110223024625157e-14;
  if (dmax > 1.491668147e-154 && dmax < 1) singular *= dmax;
  std::vector<double> original(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    flags[k] = '0';
    // Sweeping overwrites cov, so the original diagonal is saved for the tolerances below.
    original[static_cast<std::size_t>(k)] = cov[k * (k + 1) / 2 + k];
  }
  int rank = 0;
  for (int k = 0; k < n; ++k) {
    double d = original[static_cast<std::size_t>(k)];
    // The pivot tolerance is relative to the column's own variance, so cells of very different
    // scale are judged alike: a variance of 0.04 gives 4e-10. Extremely small or large diagonals
    // serve as their own tolerance.
    double tol = std::fabs(d) > singular && std::fabs(d) <= 1.3407807929943e+154 ? 1e-08 * d : d;
    if (zsweep(n, cov, k, std::fabs(tol), flags) == 0) ++rank;
  }
  if (rank >= n) return rank;
  // Only the lower triangle is stored, so an index pair above the diagonal is read from its mirror
  // element. After the sweeps the element of an unswept i and a swept j is the coefficient of cell
  // j in the dependency of cell i.
  auto at = [cov](int i, int j) { return i >= j ? cov[i * (i + 1) / 2 + j] : cov[j * (j + 1) / 2 + i]; };
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    if (flags[i] == '1') continue;
    std::string line;
    char buf[2048];
    int terms = 0;
    for (int j = 0; j < i; ++j) {
      if (flags[j] != '1' || std::fabs(at(i, j)) < 1e-08) continue;
      xpsstr(buf, sizeof buf, terms ? "+ %g*Cell%i " : "%g*Cell%i ", at(i, j), j + 1);
      line += buf;
      ++terms;
    }
    // A column without a sizeable coefficient gets no line although it still lowers the rank, so
    // the reported count can be smaller than n - rank.
    if (!terms) continue;
    xpsstr(buf, sizeof buf, "         Dependency %i: Cell%i = ", static_cast<int>(lines.size()) + 1,
           i + 1);
    lines.push_back((buf + line).substr(0, 2047));
  }
  if (!lines.empty()) {
    xpmlog(598, 8140, static_cast<int>(lines.size()), name_length, name, case_index,
           horizon_index);
    for (const std::string& l : lines) xpslog("%s", l.c_str());
  }
  return rank;
}

std::uint32_t myhash(const unsigned char* key, std::uint32_t length, std::uint32_t size) {
  return aggregation_hash(key, length, 0, size);
}

// Doubling n keeps the table about half full: 100 cells give 200 and so 199 slots. The cap is
// reached at 8192 cells, after which the table stops growing and fills up further.
std::uint32_t optimisation_hash_size(int n) {
  std::uint32_t t = n > 0 ? 2u * static_cast<std::uint32_t>(n) : 1u;
  return aggregation_largest_prime(t < 16384u ? t : 16384u);
}

// Kinds other than 1 and 3, including 5, 6 and 0, follow the second set of limits.
int default_technique(int problem_kind, int n) {
  if (problem_kind == 1 || problem_kind == 3) return n <= 19 ? 14 : 10;
  if (n <= 39) return 2;
  return n <= 199 ? 10 : 13;
}

double stored_weight(double w) {
  return !is_missing(w) && std::fabs(w) < 1.053671212772351e-05 ? 0.0 : w;
}

// With alpha0 = 0.1, d = 0.5 and i = 1 the result is 1 - 0.9 / 0.95, about 0.0526: of 100 states
// 10 form the tail, 5 are dropped, and 5 of the remaining 95 are left in it.
double dropped_alpha(double alpha0, double d, int i) {
  return 1 - (1 - alpha0) / (1 - alpha0 * (1 - std::pow(1 - d, i)));
}

int optimisation_problem_kind(int objective, int constraint) {
  // Each allowed pair has the return measure on one side: odd kinds have it as the objective, even
  // kinds as the constraint.
  static const int kinds[][3] = {{1, 2, 1}, {2, 1, 2}, {1, 4, 3}, {4, 1, 4}, {1, 3, 5}, {3, 1, 6}};
  for (const auto& k : kinds)
    if (k[0] == objective && k[1] == constraint) return k[2];
  return 0;
}

int getexpret(OptimisationPair* p, double* expected, int name_length, const char* name,
              int case_index, int horizon_index) {
  int good = 0;
  for (int k = 0; k < p->n; ++k) expected[k] = 0;
  for (int s = 0; s < p->state_count; ++s) {
    if (p->flags[s]) continue;
    ++good;
    zvaxpy(expected, expected, p->returns + static_cast<std::int64_t>(s) * p->n, p->n, 1.0);
  }
  p->good = good;
  p->expected = expected;
  // A covariance centred on the mean of good states has rank at most good - 1, so n cells need at
  // least n + 1 states. This exit also covers good = 0 and so protects the division below.
  if (good <= p->n) {
    for (int k = 0; k < p->n; ++k) expected[k] = missing_value();
    xpmlog(598, 8129, good, p->n, name_length, name, case_index, horizon_index);
    return 1;
  }
  for (int k = 0; k < p->n; ++k) expected[k] /= good;
  return 0;
}

void normalise_horizons(int* horizons, int* count, int name_length, const char* name) {
  for (int i = 0; i < *count; ++i) {
    if (horizons[i] >= 1) continue;
    xpmlog(598, 2619, horizons[i], name_length, name);
    horizons[i] = 1;
  }
  // Repeats are removed only between neighbours, so the sort must come first. The values {10, 0,
  // 1} become {1, 1, 10} and finally {1, 10}.
  std::sort(horizons, horizons + *count);
  *count = static_cast<int>(std::unique(horizons, horizons + *count) - horizons);
}

void trade_amounts(double v, double t, double w, double* buy, double* sell) {
  if (is_missing(w) || is_missing(v) || is_missing(t)) {
    *buy = *sell = missing_value();
    return;
  }
  double d = v - t * w;
  // At most one side is written, so the caller must preset both. With v = 300, t = 1000 and w =
  // 0.5, d is -200 and only buy is set, to 200.
  if (d < 0) *buy = -d;
  if (d > 0) *sell = d;
}

void roll_up_values(double* destination, const double* source, int count) {
  for (int i = 0; i < count; ++i) {
    if (is_missing(destination[i])) continue;
    destination[i] = is_missing(source[i]) ? missing_value() : destination[i] + source[i];
  }
}

double trade_percent(double amount, double current) {
  if (is_missing(amount) || is_missing(current) || current == 0) return missing_value();
  // Dividing by the absolute value keeps the sign of the amount for short positions: 50 against
  // -200 gives 25.
  return 100 * amount / std::fabs(current);
}

int varopt_update(OptimisationPair* p, unsigned char* flags, const double* x, double d,
                  double alpha0, int i, double* alpha, int definition, double* work) {
  // With the whole tail dropped (a share d of 1) no tail probability is left for the next
  // pass: its linear program would divide by zero, so the dropping stops here with the best
  // solution of the passes so far.
  const double next_alpha = dropped_alpha(alpha0, d, i);
  if (!(next_alpha > 0)) return 1;
  int m = portfolio_returns(*p, x, work);
  double q = sorted_quantile(work, m, d * *alpha, definition);
  int dropped = 0;
  for (int s = 0; s < p->state_count; ++s) {
    if (flags[s]) continue;
    // The comparison is strict, so states lying exactly on the quantile stay in.
    if (getret(p->n, x, p->returns + static_cast<std::int64_t>(s) * p->n) < q) {
      flags[s] = 1;
      ++dropped;
    }
  }
  // Without a drop the next pass would face the same states, so 1 tells the caller to stop, with
  // good and alpha unchanged.
  if (!dropped) return 1;
  p->good -= dropped;
  *alpha = next_alpha;
  return 0;
}

}  // namespace qor
