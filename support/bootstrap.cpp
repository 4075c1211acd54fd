// Bootstrap resampling over record files kept in anonymous utility members: preparation, the
// replication loop (multinomial draws by sequential binomials), the external column sort of the
// replicates and the order statistics that become the confidence limits.
#include "support/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/missing.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr std::size_t kPoolSize = 16384;
constexpr int kAnonymousUtility = kXcAnonymous | 0x2000000 | kXcUpdate;
constexpr long kSortStep = kBootRecordsPerBuffer / 2;
constexpr double kLargestRoot = 1.3407807929943e154;  // sqrt of the largest double
constexpr std::int64_t kZranuniModulus = 2147483647;

double* take_doubles(QORPOOL* pool, long n) {
  return static_cast<double*>(
      vmalcp_handler(pool, static_cast<std::size_t>(n) * sizeof(double), kPoolCleared));
}

// Missing values (and any other NaN) first, ordered by their letter code with '._' lowest;
// numbers ascending after them.
int nan_rank(double v) {
  int code = missing_code(v);
  return code == kMissingUnderscore ? 0 : code;
}

bool sorts_before(double a, double b) {
  bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na && (!nb || nan_rank(a) < nan_rank(b));
  return a < b;
}

// Sorts each of the columns of m records in place; true when anything moved.
bool sort_window(double* records, long m, long doubles) {
  double column[kBootRecordsPerBuffer];
  bool changed = false;
  for (long j = 0; j < doubles; ++j) {
    for (long i = 0; i < m; ++i) column[i] = records[i * doubles + j];
    if (std::is_sorted(column, column + m, sorts_before)) continue;
    std::sort(column, column + m, sorts_before);
    for (long i = 0; i < m; ++i) records[i * doubles + j] = column[i];
    changed = true;
  }
  return changed;
}

void close_iter(ZBOOTITER* it) {
  if (it && it->file) {
    (void)xcclose(it->file);  // only read: nothing to keep
    it->file = nullptr;
  }
}

// Closes every member the block (and its nested block) opened and destroys the pool.
void release(ZBOOTCTL* c) {
  if (c->nested) {
    close_iter(c->nested->resample);
    close_iter(c->nested->statistics);
  }
  close_iter(c->resample);
  close_iter(c->statistics);
  if (c->pool) xmpoold(c->pool);
}

// A new iterator from the pool for records of doubles doubles; null when memory is short or
// the member does not open.
ZBOOTITER* new_iter(QORPOOL* pool, long doubles) {
  auto* it = static_cast<ZBOOTITER*>(vmalcp_handler(pool, sizeof(ZBOOTITER), kPoolCleared));
  if (!it) return nullptr;
  it->doubles = doubles;
  return init_iter(it, pool) == 0 ? it : nullptr;
}

bool bad_input(const ZBOOTCTL* c) {
  bool studentized = c->kind == kBootStudentized || c->kind == kBootDouble;
  return c->nstat < 1 || c->levels < 1 || c->levels > kBootMaxLevels || c->kind > kBootInner ||
         !c->source || c->source->total < 1 || c->source->doubles < 1 || !c->routine ||
         !c->probabilities || (c->kind != kBootPercentile && !c->centre) ||
         (studentized && !c->scale);
}

// The nested block of a double bootstrap: an inner bootstrap of the outer resample with its own
// statistic vector, centre and iterators, sharing the standard errors and the pool.
int prepare_nested(ZBOOTCTL* c) {
  auto* n = static_cast<ZBOOTCTL*>(vmalcp_handler(c->pool, sizeof(ZBOOTCTL), kPoolCleared));
  if (!n) return 2;
  *n = *c;
  n->kind = kBootInner;
  n->replications = c->inner_replications;
  n->nested = nullptr;
  n->limits = nullptr;
  n->source = c->resample;
  n->resample = nullptr;
  n->statistics = nullptr;
  c->nested = n;
  n->stat = take_doubles(c->pool, c->nstat);
  n->centre = take_doubles(c->pool, c->nstat);
  if (!n->stat || !n->centre) return 2;
  n->resample = new_iter(c->pool, c->resample->doubles);
  if (!n->resample) return 2;
  n->statistics = new_iter(c->pool, c->nstat);
  return n->statistics ? 0 : 2;
}

int prepare(ZBOOTCTL* c) {
  long p = c->nstat;
  c->limits = take_doubles(c->pool, p * c->levels);
  c->stat = take_doubles(c->pool, p);
  c->errors = take_doubles(c->pool, p);
  if (!c->limits || !c->stat || !c->errors) return 2;
  c->resample = new_iter(c->pool, c->source->doubles);
  if (!c->resample) return 2;
  c->statistics = new_iter(c->pool, p);
  if (!c->statistics) return 2;
  std::fill(c->limits, c->limits + p * c->levels, missing_value());
  // A multiple of the modulus would leave the generator at 0 for good.
  if (c->seed % kZranuniModulus == 0) c->seed = kBootDefaultSeed;
  return c->kind == kBootDouble ? prepare_nested(c) : 0;
}

// The resample's records take the source's layout: a source whose records changed size since
// preparation gets buffers of the new size, so nothing is overrun.
int take_layout(ZBOOTITER* out, const ZBOOTITER* src, QORPOOL* pool) {
  if (src->doubles == out->doubles) return 0;
  if (src->doubles < 1) return 3;
  double* buffer = take_doubles(pool, out->per_buffer * src->doubles);
  double* record = take_doubles(pool, src->doubles);
  if (!buffer || !record) return 3;
  out->buffer = buffer;
  out->record = record;
  out->doubles = src->doubles;
  out->record_bytes = src->doubles * static_cast<long>(sizeof(double));
  out->buffer_bytes = out->per_buffer * out->record_bytes;
  return 0;
}

// The weight of the source's current record: 1 without weights, 0 for a missing or negative
// one.
double current_weight(const ZBOOTITER* source) {
  if (!source->weight) return 1.0;
  double w = *source->weight;
  return std::isnan(w) || w < 0.0 ? 0.0 : w;
}

// Step 1 of a replication: one multinomial resample of the source into the resample file. Each
// record but the last draws Binomial(n - drawn, w / W) of the n draws still open, W being the
// weight not yet passed; the last record takes the remainder.
int draw_resample(ZBOOTCTL* c, ZRNDBINOM* work) {
  ZBOOTITER* src = c->source;
  ZBOOTITER* out = c->resample;
  if (out->wrestart(out) != 0 || src->restart(src) != 0) return 3;
  long n = src->total;
  double total = src->total_weight != 0.0 ? src->total_weight : static_cast<double>(n);
  long drawn = 0;
  for (long i = 1; i <= n; ++i) {
    if (src->next(src) != 0) return 3;
    long k = 0;
    if (i == n) {
      k = n - drawn;
    } else if (drawn < n) {
      double w = current_weight(src);
      // Rounding in the running remainder (or a total below the sum of the weights) must not
      // give a probability above 1: the draw would never end.
      double p = w > 0.0 ? (w < total ? w / total : 1.0) : 0.0;
      k = static_cast<long>(ranbin(&c->seed, static_cast<double>(n - drawn), p, work));
      total -= w;
      drawn += k;
    }
    std::memcpy(out->record, src->record, static_cast<std::size_t>(out->record_bytes));
    for (long r = 0; r < k; ++r)
      if (out->wnext(out) != 0) return 3;
  }
  return out->wend(out) == 0 ? 0 : 3;
}

// The nested bootstrap draws from the same generator state, so the inner and outer resamples
// continue one stream instead of replaying each other's uniforms.
int run_nested(ZBOOTCTL* c) {
  c->nested->seed = c->seed;
  int rc = zboot(c->nested);
  c->seed = c->nested->seed;
  return rc == 0 ? 0 : 1;
}

// Reads the statistics file from the start, each replicate into the statistic vector, and
// hands the block to use after each.
int each_replicate(ZBOOTCTL* c, void (*use)(ZBOOTCTL* c)) {
  ZBOOTITER* it = c->statistics;
  if (it->restart(it) != 0) return 3;
  for (long b = 0; b < it->total; ++b) {
    if (it->next(it) != 0) return 3;
    use(c);
  }
  return 0;
}

void add_squares(double* sums, const double* x, const double* centre, long p) {
  for (long j = 0; j < p; ++j) {
    double d = x[j] - centre[j];
    if (std::fabs(d) < kLargestRoot) sums[j] += d * d;
  }
}

void root_mean_squares(double* out, const double* sums, long p, int replications) {
  for (long j = 0; j < p; ++j) out[j] = std::sqrt(sums[j] / (replications - 1.0));
}

// Kind 3: the replicate means into the centre, then the standard deviations about them into
// the errors.
int replicate_moments(ZBOOTCTL* c) {
  long p = c->nstat;
  std::fill(c->centre, c->centre + p, 0.0);
  int rc = each_replicate(c, [](ZBOOTCTL* c) {
    for (long j = 0; j < c->nstat; ++j) c->centre[j] += c->stat[j];
  });
  if (rc != 0) return rc;
  for (long j = 0; j < p; ++j) c->centre[j] /= static_cast<double>(c->replications);
  std::fill(c->errors, c->errors + p, 0.0);
  rc = each_replicate(c, [](ZBOOTCTL* c) { add_squares(c->errors, c->stat, c->centre, c->nstat); });
  if (rc != 0) return rc;
  root_mean_squares(c->errors, c->errors, p, c->replications);
  return 0;
}

// Ranks round(B x probability); 0 (the level stays missing) outside 1 .. B.
void set_ranks(ZBOOTCTL* c) {
  for (int k = 0; k < c->levels; ++k) {
    double r = std::round(c->replications * c->probabilities[k]);
    c->ranks[k] = r >= 1.0 && r <= c->replications ? static_cast<int>(r) : 0;
  }
}

// Order statistics of the sorted statistics file at the ranks into the limits; kinds 1 and 2
// map them back through scale and centre.
int read_limits(ZBOOTCTL* c) {
  ZBOOTITER* it = c->statistics;
  long p = c->nstat;
  set_ranks(c);
  if (it->restart(it) != 0) return 3;
  for (long b = 1; b <= it->total; ++b) {
    if (it->next(it) != 0) return 3;
    for (int k = 0; k < c->levels; ++k)
      if (c->ranks[k] == b) std::memcpy(c->limits + k * p, c->stat, p * sizeof(double));
  }
  if (c->kind != kBootStudentized && c->kind != kBootDouble) return 0;
  for (int k = 0; k < c->levels; ++k)
    for (long j = 0; j < p; ++j) {
      double& x = c->limits[k * p + j];
      if (!std::isnan(x)) x = c->scale[j] * x + c->centre[j];
    }
  return 0;
}

}  // namespace

int init_iter(ZBOOTITER* it, QORPOOL* pool) {
  it->restart = restart;
  it->next = next;
  it->wrestart = wrestart;
  it->wnext = wnext;
  it->wend = wend;
  it->left = it->read = it->index = it->total = 0;
  it->per_buffer = kBootRecordsPerBuffer;
  it->record_bytes = it->doubles * static_cast<long>(sizeof(double));
  it->buffer_bytes = it->per_buffer * it->record_bytes;
  it->buffer = take_doubles(pool, it->per_buffer * it->doubles);
  it->record = take_doubles(pool, it->doubles);
  if (!it->buffer || !it->record) return 2;
  XCREQ req{};
  std::memcpy(req.libref, "WORK    ", 8);
  std::memcpy(req.member_type, "UTILITY ", 8);
  req.mode = kAnonymousUtility;
  it->file = nullptr;
  return xcopen(&req, &it->file);
}

int restart(ZBOOTITER* it) {
  it->left = it->read = it->index = 0;
  return xcpoint(it->file, 0);
}

int next(ZBOOTITER* it) {
  if (it->left == 0) {
    long m = std::min(it->per_buffer, it->total - it->read);
    if (m <= 0) return kHostEnd;
    long bytes = m * it->record_bytes, got = 0;
    int rc = xcread(it->file, it->buffer, bytes, &got);
    if (rc != 0) return rc;
    if (got != bytes) return kHostIoError;
    it->left = m;
    it->index = 0;
  }
  std::memcpy(it->record, it->buffer + it->index * it->doubles,
              static_cast<std::size_t>(it->record_bytes));
  ++it->index;
  --it->left;
  ++it->read;
  return 0;
}

int wrestart(ZBOOTITER* it) {
  it->left = it->read = it->index = it->total = 0;
  return xcpoint(it->file, 0);
}

int wnext(ZBOOTITER* it) {
  std::memcpy(it->buffer + it->index * it->doubles, it->record,
              static_cast<std::size_t>(it->record_bytes));
  ++it->index;
  ++it->total;
  if (it->index < it->per_buffer) return 0;
  it->index = 0;
  return xcwrite(it->file, it->buffer, it->buffer_bytes);
}

int wend(ZBOOTITER* it) {
  long waiting = it->index;
  it->index = 0;
  return waiting > 0 ? xcwrite(it->file, it->buffer, waiting * it->record_bytes) : 0;
}

// Sweeps of overlapping windows (a buffer long, half a buffer apart), each window sorted column
// by column and written back when it changed, until a sweep changes nothing. Every pair of
// neighbouring records lies in some window, so a quiet sweep means every column is sorted.
int sort(ZBOOTITER* it) {
  long total = it->total;
  bool changed = total > 1;
  while (changed) {
    changed = false;
    for (long start = 0;; start += kSortStep) {
      long m = std::min(it->per_buffer, total - start);
      long bytes = m * it->record_bytes, got = 0;
      long at = start * it->record_bytes;
      if (xcpoint(it->file, at) != 0 || xcread(it->file, it->buffer, bytes, &got) != 0 ||
          got != bytes)
        return 2;
      if (sort_window(it->buffer, m, it->doubles)) {
        if (xcpoint(it->file, at) != 0 || xcwrite(it->file, it->buffer, bytes) != 0) return 2;
        changed = true;
      }
      if (start + it->per_buffer >= total) break;
    }
  }
  return restart(it) == 0 ? 0 : 2;
}

int zbooti(ZBOOTCTL* c) {
  if (!c || bad_input(c)) return 1;
  c->pool = xmpoolc(kPoolSize, kPoolSize, 0);
  if (!c->pool) return 2;
  c->nested = nullptr;
  c->resample = c->statistics = nullptr;
  if (prepare(c) == 0) return 0;
  release(c);
  c->pool = nullptr;
  c->nested = nullptr;
  c->resample = c->statistics = nullptr;
  c->stat = c->errors = c->limits = nullptr;
  return 2;
}

int zboot(ZBOOTCTL* c) {
  if (!c || !c->pool) return 1;
  long p = c->nstat;
  if (take_layout(c->resample, c->source, c->pool) != 0) return 3;
  ZBOOTITER* stats = c->statistics;
  stats->record = c->stat;
  if (stats->wrestart(stats) != 0) return 3;
  ZRNDBINOM work{};
  // Kind 2's scale: squared deviations of the raw statistics from the centre, summed before
  // they are studentized.
  double* raw_squares = c->kind == kBootDouble ? c->scale : nullptr;
  if (raw_squares) std::fill(raw_squares, raw_squares + p, 0.0);
  for (int b = 1; b <= c->replications; ++b) {
    if (draw_resample(c, &work) != 0) return 3;
    if (c->routine(c->resample, c->user, c->stat, c->errors) != 0) return 4;
    if (c->kind == kBootDouble && run_nested(c) != 0) return 1;
    if (c->kind == kBootStudentized || c->kind == kBootDouble) {
      for (long j = 0; j < p; ++j)
        if (!(c->errors[j] > 0.0)) return 5;
      if (raw_squares) add_squares(raw_squares, c->stat, c->centre, p);
      for (long j = 0; j < p; ++j) c->stat[j] = (c->stat[j] - c->centre[j]) / c->errors[j];
    }
    if (stats->wnext(stats) != 0) return 3;
  }
  if (stats->wend(stats) != 0) return 3;
  if (c->kind == kBootInner) return replicate_moments(c);
  if (c->kind == kBootDouble) {
    root_mean_squares(c->scale, c->scale, p, c->replications);
    std::copy(c->scale, c->scale + p, c->errors);
  }
  if (sort(stats) != 0) return 3;
  return read_limits(c);
}

int zbootf(ZBOOTCTL* c) {
  if (!c || !c->pool) return 0;
  release(c);
  std::memset(c, 0, sizeof *c);
  return 0;
}

}  // namespace qor
