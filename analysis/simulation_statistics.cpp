// The statistics of the variable blocks of a completed result cell: the valid replication
// values are copied to the sort work vector, then moments (two passes about the mean), order
// statistics and percentiles, value at risk and expected shortfall with confidence limits
// (bootstrap or distribution-free order statistics), extreme-value estimates and a kernel
// density with its cumulative distribution.
#include "analysis/simulation_statistics.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/options.h"
#include "working/processing_structure.h"
#include "engine/rskcon.h"
#include "working/working_memory.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "support/numeric/extreme_values.h"
#include "support/numeric/kernel_density.h"
#include "support/numeric/order_statistics.h"
#include "support/numeric/quantiles.h"
#include "support/numeric/sort_doubles.h"

namespace qor {
namespace {

const OptionRecord& options_of(RSKCON* con) {
  const RSKOPT* o = con->exec && con->exec->options ? con->exec->options : con->options;
  return o->records[1];
}

const double* percentile_levels(RSKCON* con) {
  static const double kLevels[21] = {0,   0.005, 0.01, 0.025, 0.05, 0.1,  0.2,
                                     0.25, 0.3,  0.4,  0.5,   0.6,  0.7,  0.75,
                                     0.8, 0.9,  0.95, 0.975, 0.99, 0.995, 1};
  const RSKOPT* o = con->exec && con->exec->options ? con->exec->options : con->options;
  return o ? o->percentiles : kLevels;
}

bool named(const SimOutVar* v, const char* name) {
  const std::size_t n = std::strlen(name);
  return v && static_cast<std::size_t>(v->name_length) == n && strncasecmp(v->name, name, n) == 0;
}

bool is_exposure(const SimOutVar* v) {
  return v && ((v->info && (v->info->flags & kOutVarExposure)) || named(v, "Exposure"));
}

// An aggregation over a cross-classification is in progress: the messages that would repeat
// for every cell are left out.
bool in_aggregation(RSKCON* con) { return con->exec && con->exec->cross_class; }

double m() { return missing_value(); }

int percentile_definition(RSKCON* con) {
  const int d = options_of(con).pctldef;
  return d >= 1 && d <= 5 ? d : 1;
}

// The p-quantile of n sorted values under a definition.
double quantile_of(const double* x, std::int64_t n, double p, int definition) {
  double lo = 0, hi = 0;
  const double w = zunifct(definition, static_cast<double>(n), p, &lo, &hi);
  double a = 0, b = 0;
  get_order_stat(x, n, static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi), &a, &b);
  return get_quantile(w, a, b);
}

void negate(double* v) {
  if (!is_missing(*v)) *v = -*v;
}

// Extreme-value estimates of the tail in use.
void extreme_values(RSKCON* con, const double* x, std::int64_t n, SimulationStatistics* st,
                    bool upper, double p, int definition) {
  const int cutoff = options_of(con).evtcutoff;
  const int k = cutoff >= 1 ? static_cast<int>(std::min(cutoff, 50) / 100.0 * static_cast<double>(n))
                            : static_cast<int>(0.05 * static_cast<double>(n));
  ZEXTTAIL t{};
  t.values = x;
  t.n = static_cast<std::int32_t>(n);
  t.k = k;
  t.location = st->median;
  t.mean = st->mean;
  t.scale = st->std;
  t.definition = definition;
  t.flags = kExtLocationKnown | kExtMeanKnown | kExtScaleKnown |
            (upper ? kExtUpperWanted : kExtLowerWanted);
  double q = m(), beyond = m();
  if (zextqua(&t, p, &q, &beyond) != 0) return;
  const double index = upper ? t.upperalpha : t.loweralpha;
  if (!(index > 0 && index < 100)) return;
  st->tail_index = index;
  st->extreme_quantile = q;
  st->extreme_shortfall = beyond;
}

// Distribution-free limits of the value at risk from the order statistics.
void order_statistic_limits(const double* x, std::int64_t n, double p, SimulationStatistics* st) {
  std::int32_t lo = 0, hi = 0;
  if (ztvar2(static_cast<std::int32_t>(n), p, 0.95, &lo, &hi) != 0) return;
  --lo;
  --hi;
  if (lo < 0 || hi < 0 || lo >= n || hi >= n) return;
  st->lower = x[lo];
  st->upper = x[hi];
}

// The cumulative values of a density on an equally spaced grid: each piece integrates the
// parabola through three neighbouring density values, or the trapezoid when the parabola's
// increment is below the near-zero bound.
void cumulate(const double* grid, double* density, double* cum, int points) {
  const double d = points > 1 ? grid[1] - grid[0] : 0;
  if (!(d >= kTinyDivisor)) {
    for (int i = 0; i <= points; ++i) cum[i] = m();
    return;
  }
  for (int i = 0; i < points; ++i)
    if (!is_missing(density[i]) && density[i] < 0) density[i] = 0;
  cum[0] = 0;
  for (int i = 1; i < points; ++i) {
    // The parabola f(t) = a + b t + c t^2 through three points t = 0, d, 2d, integrated over
    // the piece [t0, t0 + d] that ends at grid point i.
    const int first = std::min(i - 1, points - 3);
    const double f0 = density[first], f1 = density[first + 1], f2 = density[first + 2];
    const double a = f0, c = (f2 - 2 * f1 + f0) / (2 * d * d), b = (f1 - f0) / d - c * d;
    const double t0 = (i - 1 - first) * d, t1 = t0 + d;
    double piece = a * d + b * (t1 * t1 - t0 * t0) / 2 + c * (t1 * t1 * t1 - t0 * t0 * t0) / 3;
    if (points < 3 || !(piece >= kNearZero)) piece = (density[i - 1] + density[i]) * d / 2;
    cum[i] = cum[i - 1] + piece;
  }
  cum[points] = cum[points - 1];
}

}  // namespace

// ---- Sorting ---------------------------------------------------------------------------

namespace {
template <class T, class Less>
int shell_sort(T* x, std::int64_t n, Less less) {
  int sorted = 1;
  for (std::int64_t gap = n / 2; gap > 0; gap /= 2)
    for (std::int64_t i = gap; i < n; ++i)
      for (std::int64_t j = i - gap; j >= 0 && less(x[j + gap], x[j]); j -= gap) {
        std::swap(x[j], x[j + gap]);
        sorted = 0;
      }
  return sorted;
}
}  // namespace

int dshell(double* x, std::int64_t n) {
  return shell_sort(x, n, [](double a, double b) { return a < b; });
}
int isort(std::int32_t* x, std::int64_t n) {
  return shell_sort(x, n, [](std::int32_t a, std::int32_t b) { return a < b; });
}
int xpsort(double** p, std::int64_t n) {
  return shell_sort(p, n, [](const double* a, const double* b) { return *a < *b; });
}
int rfsort(RfImportanceRecord** p, std::int64_t n) {
  return shell_sort(p, n, [](const RfImportanceRecord* a, const RfImportanceRecord* b) {
    return a->importance > b->importance;
  });
}

void get_order_stat(const double* x, std::int64_t n, std::int64_t lo, std::int64_t hi, double* a,
                    double* b) {
  *a = x[lo];
  *b = hi < n ? x[hi] : x[lo];
}

double get_quantile(double w, double a, double b) { return (1 - w) * a + w * b; }

bool simulation_upper_tail(const SimOutVar* v) {
  return is_exposure(v) || (v && v->type_code == 3);
}

bool simulation_keeps_sign(const SimOutVar* v) {
  return simulation_upper_tail(v) || named(v, "MacaulayDur") || named(v, "MacaulayCnvx") ||
         named(v, "ModifiedDur") || named(v, "ModifiedCnvx");
}

// ---- Moments ------------------------------------------------------------------------------

int compute_moments(RSKCON* con, AnalysisProcessing* aps, SimulationStatistics* st) {
  const SimulationLayout* s = simulation_layout(aps);
  st->mean = st->std = st->skewness = st->kurtosis = m();
  const std::int64_t n = st->valid;
  if (n < 1 || !s) return 1;
  const double* x = s->sort_work;
  if (n == 1) {
    st->mean = x[0];
    return 0;
  }
  const double dn = static_cast<double>(n);
  double sum = 0;
  for (std::int64_t i = 0; i < n; ++i) sum += x[i];
  double mean = sum / dn;
  // The sum of squares about the mean (a second pass): the running form sum(x^2) - n mean^2
  // loses every digit when the mean is large against the spread.
  double squares = 0;
  for (std::int64_t i = 0; i < n; ++i) squares += (x[i] - mean) * (x[i] - mean);
  if (squares < dn * kNearZero * mean * mean) {
    st->mean = mean;
    st->std = 0;
    return 0;
  }
  const double divisor = options_of(con).vardef == 2 ? dn - 1 : dn;
  const double std = std::sqrt(squares / divisor);
  st->std = std;
  if (std::fabs(mean) <= std * kNearZero) mean = 0;
  st->mean = mean;
  if (n < 5 || std < kNearZero) return 0;
  double s3 = 0, s4 = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const double z = (x[i] - mean) / std;
    s3 += z * z * z;
    s4 += z * z * z * z;
  }
  if (options_of(con).vardef != 2) {
    st->skewness = s3 / dn;
    st->kurtosis = s4 / dn - 3;
  } else {
    st->skewness = dn / ((dn - 1) * (dn - 2)) * s3;
    st->kurtosis = dn * (dn + 1) / ((dn - 1) * (dn - 2) * (dn - 3)) * s4 -
                   3 * (dn - 1) * (dn - 1) / ((dn - 2) * (dn - 3));
  }
  if (std::fabs(s3) <= dn * kNearZero) st->skewness = 0;
  return 0;
}

// ---- Quantiles ----------------------------------------------------------------------------

int compute_quantiles(RSKCON* con, AnalysisProcessing* aps, SimulationStatistics* st) {
  SimulationLayout* s = simulation_layout(aps);
  for (double* f : {&st->min, &st->max, &st->median, &st->var, &st->es, &st->lower, &st->upper})
    *f = m();
  st->tail_index = st->extreme_quantile = st->extreme_shortfall = m();
  for (double& p : st->percentiles) p = m();
  const std::int64_t n = st->valid;
  if (!s) return 1;
  double* x = s->sort_work;
  if (n < 3) {
    st->unassigned = m();
    if (n == 2) {
      st->min = std::min(x[0], x[1]);
      st->max = std::max(x[0], x[1]);
      st->median = (st->min + st->max) * 0.5;
    } else if (n == 1) {
      st->min = st->max = st->median = x[0];
    }
    return 1;
  }
  // Only the order of the values matters here, for up to 10^8 of them; the third quarter of
  // the sort work vector is the radix passes' room.
  sort_doubles(x, n,
               n <= s->replications ? s->sort_work + 2 * std::int64_t{s->replications} : nullptr);
  const int definition = percentile_definition(con);
  const double alpha = options_of(con).alpha;
  const SimOutVar* v = s->current;
  const bool upper = simulation_upper_tail(v);
  const double p = upper ? 1 - alpha : alpha;
  const std::int64_t k = static_cast<std::int64_t>(alpha * static_cast<double>(n));
  if (k < 1) {
    if (!s->first_quantile_warnings) {
      s->first_quantile_warnings = 1;
      const RSKNAME& a = aps->analysis->name;
      xpmlog(598, 2681, static_cast<int>(n), a.length, a.text, (1 - p) * 100);
    }
  } else {
    st->var = quantile_of(x, n, p, definition);
    if (k > 1) {
      double sum = 0;
      std::int64_t count = 0;
      for (std::int64_t i = 0; i < n; ++i)
        if (upper ? x[i] > st->var : x[i] < st->var) {
          sum += x[i];
          ++count;
        }
      if (count > 0) st->es = sum / static_cast<double>(count);
    }
  }
  const double* levels = percentile_levels(con);
  for (int i = 0; i < 21; ++i) st->percentiles[i] = quantile_of(x, n, levels[i], definition);
  st->median = st->percentiles[10];
  st->min = x[0];
  st->max = x[n - 1];
  if (options_of(con).evtstats) extreme_values(con, x, n, st, upper, p, definition);
  if (!is_missing(st->var)) {
    // Limits the bootstrap cannot give stay missing, which is said just below.
    if (s->bootstrap)
      (void)boot_strap(con, aps, st, p, definition);
    else
      order_statistic_limits(x, n, p, st);
    if ((is_missing(st->lower) || is_missing(st->upper)) && s->cells_completed == 0) {
      const RSKNAME& a = aps->analysis->name;
      xpmlog(598, 2684, static_cast<int>(k), s->current_horizon + 1, s->current_case, a.length,
             a.text, v ? static_cast<int>(v->name_length) : 0, v ? v->name : "");
    }
  }
  if (!simulation_keeps_sign(v))
    for (double* f : {&st->var, &st->es, &st->lower, &st->upper, &st->extreme_quantile,
                      &st->extreme_shortfall})
      negate(f);
  return 0;
}

// ---- Density ------------------------------------------------------------------------------

int compute_density(RSKCON* con, AnalysisProcessing* aps, double* density,
                    SimulationStatistics* st) {
  SimulationLayout* s = simulation_layout(aps);
  const int P = s->density_points;
  double* grid = density;
  double* values = density + P;
  double* cum = density + 2 * P;
  auto all_missing = [&] {
    for (int i = 0; i <= 3 * P; ++i) density[i] = m();
    return 0;
  };
  const std::int64_t n = st->valid;
  if (n <= 2 || !(st->max - st->min >= kNearZero) || is_missing(st->percentiles[7]) ||
      is_missing(st->percentiles[13]))
    return all_missing();
  // Reflection: +1 to the non-negative side, -1 to the non-positive side, 0 none.
  const SimOutVar* v = s->current;
  int reflect = 0;
  if (is_exposure(v)) {
    reflect = 1;
  } else if (v) {
    const int t = v->type_code;
    reflect = t == 1 || t == 3 || t == 5 ? 1 : t == 2 || t == 6 ? -1 : 0;
  }
  const OptionRecord& o = options_of(con);
  double spread = st->percentiles[13] - st->percentiles[7];
  if (spread < kNearZero) spread = st->max - st->min;
  const double bandwidth = is_missing(o.bandwidth) ? 0.5 : o.bandwidth;
  const double h = bandwidth * spread / std::pow(static_cast<double>(n), 0.2);
  if (!(h >= kNearZero)) return all_missing();
  double* x = s->sort_work;
  std::int64_t count = n;
  double lo = st->min, hi = st->max;
  int points = P;
  if (reflect) {
    for (std::int64_t i = 0; i < n; ++i) x[n + i] = -x[i];
    count = 2 * n;
    lo = std::min(st->min, -st->max);
    hi = std::max(st->max, -st->min);
    points = 2 * P;
  }
  const int kernel = o.kernel >= 1 && o.kernel <= 3 ? o.kernel : 1;
  const double widen = kernel == 1 ? 3 * h : h;
  lo -= widen;
  hi += widen;
  hi += (hi - lo) / (points - 1);
  // Binned on the grid: grid points at the record's start, the transform after them (with
  // reflection the doubled grid fills the record's room); densities in the work vector.
  double* transform = density + points;
  double* smoothed = s->density_work;
  if (zkerset(x, nullptr, nullptr, static_cast<std::int32_t>(count), lo, hi, grid, transform,
              points) != 0 ||
      zkerfit(kernel, h, lo, hi, transform, smoothed, points) != 0)
    return all_missing();
  if (reflect > 0) {
    for (int i = 0; i < P; ++i) grid[i] = grid[P + i];
    for (int i = 0; i < P; ++i) values[i] = smoothed[P + i] + smoothed[P - 1 - i];
  } else if (reflect < 0) {
    for (int i = 0; i < P; ++i) values[i] = smoothed[i] + smoothed[2 * P - 1 - i];
  } else {
    for (int i = 0; i < P; ++i) values[i] = smoothed[i];
  }
  cumulate(grid, values, cum, P);
  return 0;
}

// ---- One variable block -------------------------------------------------------------------

int get_simulation_results(RSKCON* con, AnalysisProcessing* aps, double* block, void* a,
                           void* b) {
  SimulationLayout* s = simulation_layout(aps);
  if (!s || !s->current) return 0;
  const int pass = a ? *static_cast<const int*>(a) : 1;
  const bool post = s->current->post_kind != 0;
  if ((pass == 1) == post) return 0;
  auto* st = reinterpret_cast<SimulationStatistics*>(block);
  double* values = simulation_values(s, block);
  const int produced = std::min(s->produced, s->replications);
  if (const auto* head = static_cast<const ResultCellHead*>(b))
    if (head->instruments == head->missing)
      for (int r = 0; r < produced; ++r) values[r] = m();
  std::int32_t valid = 0;
  for (int r = 0; r < produced; ++r)
    if (!is_missing(values[r])) s->sort_work[valid++] = values[r];
  st->replications = produced;
  st->valid = valid;
  if (valid > 0) ++s->valid_blocks;
  if (valid == 0 && !in_aggregation(con)) {
    const RSKNAME& n = aps->analysis->name;
    xpmlog(598, 2680, s->current_horizon + 1, s->current_case, n.length, n.text);
  }
  // Without values (said above) or, for the quantiles, with fewer than three the figures stay
  // missing.
  (void)compute_moments(con, aps, st);
  (void)compute_quantiles(con, aps, st);
  if (s->density_size > 0)
    compute_density(con, aps, reinterpret_cast<double*>(
                                  reinterpret_cast<unsigned char*>(block) + s->density_offset),
                    st);
  return 0;
}

// ---- Bootstrap --------------------------------------------------------------------------

int boot_rewind(ZBOOTITER* source) {
  auto* b = reinterpret_cast<SimBootstrap*>(source);
  b->position = 0;
  source->read = 0;
  return 0;
}

int boot_next(ZBOOTITER* source) {
  auto* b = reinterpret_cast<SimBootstrap*>(source);
  if (b->position >= b->n) return kHostEnd;
  b->record = b->values[b->position++];
  ++source->read;
  return 0;
}

// The p-quantile of a resample: its values arrive in sorted order, since the source is
// sorted and every draw copies the source's records in order.
int boot_cstat(ZBOOTITER* resample, void* user, double* statistics, double*) {
  auto* b = static_cast<SimBootstrap*>(user);
  if (resample->restart(resample) != 0) return 1;
  std::int64_t k = 0;
  for (; k < resample->total && k < b->n; ++k) {
    if (resample->next(resample) != 0) return 1;
    b->buffer[k] = resample->record[0];
  }
  double lo = 0, hi = 0;
  get_order_stat(b->buffer, k, static_cast<std::int64_t>(b->lower),
                 static_cast<std::int64_t>(b->upper), &lo, &hi);
  statistics[0] = get_quantile(b->weight, lo, hi);
  return 0;
}

int init_boot_strap(RSKCON* con, AnalysisProcessing* aps, SimBootstrap** out) {
  SimulationLayout* s = simulation_layout(aps);
  if (!s || s->replications < 1) return 1;
  // The storage of an earlier cell serves again.
  auto* b = *out ? *out
                 : static_cast<SimBootstrap*>(run_allocate(con, sizeof(SimBootstrap),
                                                           kMemAnalysisResults,
                                                           "simulation bootstrap"));
  if (!b) return 2;
  *out = b;
  std::memset(static_cast<void*>(b), 0, sizeof *b);
  b->con = con;
  b->aps = aps;
  b->buffer = s->sort_work + s->replications;  // the second quarter of the sort work vector
  b->source.restart = &boot_rewind;
  b->source.next = &boot_next;
  b->source.record = &b->record;
  b->source.doubles = 1;
  b->source.record_bytes = 8;
  b->source.total = s->replications;
  b->probabilities[0] = 0.025;
  b->probabilities[1] = 0.975;
  ZBOOTCTL& c = b->control;
  c.kind = kBootPercentile;
  c.replications = options_of(con).nboot;
  c.nstat = 1;
  c.stat = b->stat;
  c.levels = 2;
  c.probabilities = b->probabilities;
  c.limits = b->limits;
  c.source = &b->source;
  c.user = b;
  c.routine = &boot_cstat;
  c.seed = aps->analysis->sim.seed + 101;
  const int rc = zbooti(&c);
  if (rc == 2) xpmlog(598, 2685);
  if (rc != 0) {
    xpmlog(598, 2686);
    return rc;
  }
  return 0;
}

int boot_strap(RSKCON*, AnalysisProcessing* aps, SimulationStatistics* st, double p,
               int definition) {
  SimulationLayout* s = simulation_layout(aps);
  SimBootstrap* b = s ? s->bootstrap : nullptr;
  if (!b) return 1;
  b->stats = st;
  b->values = s->sort_work;
  b->buffer = s->sort_work + s->replications;
  b->n = st->valid;
  b->source.total = st->valid;
  b->weight = zunifct(definition, st->valid, p, &b->lower, &b->upper);
  // The statistic on the observed sample.
  double lo = 0, hi = 0;
  get_order_stat(b->values, b->n, static_cast<std::int64_t>(b->lower),
                 static_cast<std::int64_t>(b->upper), &lo, &hi);
  b->stat[0] = get_quantile(b->weight, lo, hi);
  const int rc = zboot(&b->control);
  if (rc != 0) {
    xpmlog(598, 2687);
    return rc;
  }
  // The preparation keeps the limits in vectors of its own.
  st->lower = b->control.limits[0];
  st->upper = b->control.limits[1];
  return 0;
}

// ---- Quintiles and deciles ------------------------------------------------------------------

void get_cutpoints(RSKCON*, AnalysisProcessing*, const SimulationStatistics* st, double* four,
                   double* nine) {
  // Percentile indexes of 0.2, 0.4, 0.6, 0.8 and of 0.1 to 0.9 in the level table.
  static const int kQuintiles[4] = {6, 9, 11, 14};
  static const int kDeciles[9] = {5, 6, 8, 9, 10, 11, 12, 14, 15};
  if (four)
    for (int i = 0; i < 4; ++i) four[i] = st->percentiles[kQuintiles[i]];
  if (nine)
    for (int i = 0; i < 9; ++i) nine[i] = st->percentiles[kDeciles[i]];
}

double get_quant_index(RSKCON*, double x, const double* four, const double* nine,
                       double* quintile, double* decile) {
  if (is_missing(x)) {
    *quintile = *decile = m();
    return *decile;
  }
  int q = 0;
  while (q < 4 && four[q] < x) ++q;
  int d = 0;
  while (d < 9 && nine[d] < x) ++d;
  *quintile = q + 1;
  *decile = d + 1;
  return *decile;
}

}  // namespace qor
