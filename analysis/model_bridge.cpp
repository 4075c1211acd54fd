// The model engine bridge between the model-based state generator and the host's model
// services (routine vector 247): set-up, binding, the history run and its lag snapshot, one
// period per call with correlated shocks, the error distribution callbacks and the end of
// the engine with its memory report.
#include "analysis/model_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "host/log.h"
#include "host/missing.h"
#include "host/module.h"
#include "host/options.h"
#include "host/pool.h"
#include "support/numeric/distributions.h"
#include "support/numeric/linalg.h"
#include "support/numeric/random.h"
#include "support/random_streams.h"

namespace qor {
namespace {

// Runs one model workspace through a fixed order of calls: rskamti builds it, rskamte binds its
// variables to the caller's cells, rskamtr resets it for a replication, each rskamts call solves
// one period, and rskamtd frees it. What must last between calls sits in a ModelRunRecord in the
// workspace's first spare word; the entry points fail or do nothing when it is absent. In a period
// the draws pass through the optional parameter shocks and random covariance factor, then
// scatter_draws and gen_ran, into the workspace errors that modsolv works from. The engine's
// current_date links the calls: rskamtr sets it and every solved period moves it one interval on.
constexpr int kMessages = 598;
constexpr int kModelMessages = 235;
// A constant seed keeps the random covariance stream independent of the seed the caller uses for
// its own draws.
constexpr std::uint32_t kWishartSeed = 1424;
constexpr double kSecondsPerDay = 86400.0;

ModelRunRecord* run_record(const MODENGINE* engine) {
  return engine && engine->workspace
             ? static_cast<ModelRunRecord*>(engine->workspace->spare[0])
             : nullptr;
}

// A null interval answers false, so the conversions below then pass dates through unchanged.
bool datetime_interval(const ZINTERVAL* interval) {
  return interval && interval->code >= 2 && interval->code <= 24;
}

// Packed lower triangle: the largest diagonal element of order n.
double largest_diagonal(int n, const double* packed) {
  // Starting from 0 makes an empty triangle answer 0.
  double d = 0;
  for (int i = 0; i < n; ++i) d = std::max(d, std::fabs(packed[zisub(i, i)]));
  return d;
}

}  // namespace

double interval_units(const ZINTERVAL* interval, double date) {
  if (!datetime_interval(interval) || is_missing(date)) return date;
  // The factor just above 1 lifts a product that rounding left a hair under a whole second, which
  // floor would otherwise drop to the second before. A date of 2.25 becomes 194400 seconds.
  return std::floor(date * 1.000000000000001 * kSecondsPerDay);
}

double interval_date(const ZINTERVAL* interval, double units) {
  if (!datetime_interval(interval) || is_missing(units)) return units;
  return units / kSecondsPerDay;
}

// Steps in the interval's own units and converts back, so callers handle day-based dates
// throughout. A negative n goes backwards, which is how rskamtr finds the start of the history.
double next_interval(const ZINTERVAL* interval, double date, double n) {
  return interval_date(interval, zintnx2(interval, interval_units(interval, date), n));
}

double probnorm(double x) {
  const double t = x / 1.4142135623730951;
  // The lower tail goes through the complementary function because 1 + erf(t) would cancel to
  // nothing for a large negative t. Zero takes the second branch and gives 0.5.
  return t < 0 ? 0.5 * zferfc(-t) : 0.5 * (1 + zferf(t));
}

void mult_chol(int n, const double* packed, double* v) {
  // Rows run from last to first because row i needs the original v[0..i]. With rows (2) and (1, 3)
  // and v = (1, 1), row 1 gives 4 and then row 0 gives 2; going upwards, row 1 would read the new
  // v[0] and give 5.
  for (int i = n - 1; i >= 0; --i) {
    double s = 0;
    for (int j = 0; j <= i; ++j) s += packed[zisub(i, j)] * v[j];
    v[i] = s;
  }
}

void gen_ran(const double* factor, double* z, int n, const MODBLOCK* blocks, int block_count,
             double* errors, const int* index_map) {
  // With a map, the factor's order differs from the order of z. The values are gathered into
  // errors as scratch space, multiplied there and put back, so errors needs room for n values even
  // before the block loop overwrites it. In both branches z is changed in place.
  if (index_map) {
    for (int i = 0; i < n; ++i) errors[i] = z[index_map[i]];
    mult_chol(n, factor, errors);
    for (int i = 0; i < n; ++i) z[index_map[i]] = errors[i];
  } else {
    mult_chol(n, factor, z);
  }
  // Two offsets are needed because a block consumes r values of z but produces q errors.
  int oe = 0, oz = 0;
  for (int b = 0; b < block_count; ++b) {
    const MODBLOCK& k = blocks[b];
    if (k.r != k.q && k.loading) {
      for (int i = 0; i < k.q; ++i) {
        double s = 0;
        // The loading matrix is stored by columns, q values each. With q = 2, r = 1, loadings 0.5
        // and 2 and a z of 3, the block's errors are 1.5 and 6.
        for (int j = 0; j < k.r; ++j) s += z[oz + j] * k.loading[j * k.q + i];
        errors[oe + i] = s;
      }
    } else {
      for (int i = 0; i < k.q; ++i) errors[oe + i] = z[oz + i];
    }
    oe += k.q;
    oz += k.r;
  }
}

int model_table(int number, long bytes) {
  if (bytes <= 0) return 0;
  if (bytes < 1024) {
    xpmlog(kModelMessages, number + 30);
    return number + 30;
  }
  // Adding 511 before the division sends an exact half down: 1536 bytes print as 1 and 1537 as 2.
  xpmlog(kModelMessages, number, static_cast<int>((bytes + 511) / 1024));
  return number;
}

void shock_parameters(MODBLOCK* blocks, int block_count, double* w) {
  for (int b = 0; b < block_count; ++b) {
    MODBLOCK& k = blocks[b];
    if (k.parm_cov) {
      mult_chol(k.k, k.parm_cov, w);
      // The value is rebuilt from the estimate each time, so shocks of successive replications do
      // not pile up. The product is formed in w itself, which overwrites the caller's draws.
      for (int i = 0; i < k.k; ++i) k.parms[i].value = k.parms[i].estimate + w[i];
    }
    w += k.k;
  }
}

double* scatter_draws(MODENGINE* engine, double* z) {
  // Handing back z itself means that gen_ran then overwrites the caller's own draws.
  if (engine->m == engine->n) return z;
  int next = 0;
  for (int i = 0; i < engine->n; ++i) {
    const int at = engine->index_map ? engine->index_map[i] : i;
    // Draws are consumed only by series with a nonzero diagonal, so there must be no more of those
    // than m. With n = 3, no map and a zero diagonal at series 1, draws (a, b) become (a, 0, b).
    engine->scatter[at] = engine->factor[zisub(i, i)] != 0 ? z[next++] : 0.0;
  }
  return engine->scatter;
}

MODDIST* get_cdf(int variable, const MODBLOCK* blocks, int block_count, int series,
                 int* position) {
  *position = -1;
  // Position stays -1 here, which lets a caller tell an unknown variable from a known one whose
  // block has no distribution record.
  if (variable < 0 || variable >= series) return nullptr;
  int first = 0;
  for (int b = 0; b < block_count; ++b) {
    if (variable < first + blocks[b].q) {
      *position = variable;
      // The record index counts from the block's first equation: with blocks of 2 and 3 equations,
      // variable 3 is record 1 of the second block.
      return blocks[b].dist ? &blocks[b].dist[variable - first] : nullptr;
    }
    first += blocks[b].q;
  }
  return nullptr;
}

MODENGINE* rskamti(ModelEngineParms* p) {
  if (!p) return nullptr;
  // The model services are the platform's appendage; load them as any module would.
  if (wiinstl(kModelServicesKey, "QORMODLA", 0) != 0) return nullptr;
  QORPOOL* pool = xmpoolc(16384, 16384, 0);
  if (!pool) return nullptr;
  auto* ws = static_cast<MODWS*>(modmemp(pool, sizeof(MODWS)));
  if (!ws || modinit(ws) != 0) {
    xmpoold(pool);
    return nullptr;
  }
  auto* record = static_cast<ModelRunRecord*>(modmemp(pool, sizeof(ModelRunRecord)));
  if (!record) {
    modend(ws);
    xmpoold(pool);
    return nullptr;
  }
  record->workspace_pool = pool;
  // A limit of 0 turns off the error summary that rskamtd prints.
  record->report_limit = (p->trace[0] & 0x40) ? 0 : 10;
  record->memory_report = (p->trace[0] & 0x08) ? 1 : 0;
  MODENGINE* engine = modmung(p->names, &p->count, "DATE", "WORK.ZRSKFINL", p->covdata,
                              p->modcov, pool, p->interval, p->error_setting, p->lambda, ws);
  if (!engine) {
    xpmlog(kMessages, 8000);
    modend(ws);
    xmpoold(pool);
    return nullptr;
  }
  // run_record looks here, so without this assignment every later call would refuse the engine.
  ws->spare[0] = record;
  engine->workspace = ws;
  engine->run_context = p->con;
  engine->data_callback = reinterpret_cast<void*>(p->data);
  engine->start_date = p->start_date;
  engine->first_date = p->first_date;
  engine->current_date = p->start_date;
  // Zero stands for no saved lag state and makes the first rskamtr that has a history run it.
  engine->lag_snapshot = 0;
  engine->parm_shocks = p->parm_shocks;
  engine->run_program = p->run_program;
  // The periods follow the caller's interval; without one, observations.
  if (p->interval) record->interval = *p->interval;
  // Code 1 lies outside the date-time codes, so dates are then stepped as plain numbers without
  // conversion to seconds.
  if (record->interval.code == 0) {
    record->interval.kind = 'o';
    record->interval.code = 1;
    record->interval.mult = 1;
  }
  // The engine points at the record's copy, which lives as long as the pool, and not at the
  // caller's interval.
  engine->interval = &record->interval;
  if (p->interval) *p->interval = record->interval;
  if (modlist(ws) != 0 || ws->error || cmplstc(ws, &p->dependent, ws->dependent) != 0 ||
      cmplstc(ws, &p->exogenous, ws->exogenous) != 0 || cmplsta(ws, &p->other, 20) != 0) {
    modend(ws);
    xmpoold(pool);
    return nullptr;
  }
  for (int i = 0; i < ws->nvars; ++i) {
    if (cmplst(ws, &p->other, &ws->vars[i]) != 0) {
      modend(ws);
      xmpoold(pool);
      return nullptr;
    }
    if (ws->vars[i].lag > 0) record->lagged = 1;
  }
  // The caller marks this list last, with code 3, so a dependent or exogenous variable left in it
  // would lose its code 1 or 2.
  cmplstd(&p->other, &p->exogenous);
  cmplstd(&p->other, &p->dependent);
  p->m = engine->m;
  // A random error covariance only with more degrees of freedom than draws.
  if (!is_missing(p->wishart) && p->wishart > engine->m && engine->m > 0) {
    const int m = engine->m;
    // Room for a packed triangle of order m: m = 3 needs 6 doubles, 48 bytes.
    engine->wishart = static_cast<double*>(modmemp(pool, 8L * m * (m + 1) / 2));
    engine->wishart_generator = zwishin(m, p->wishart, kWishartSeed, pool);
    if (!engine->wishart || !engine->wishart_generator) {
      modend(ws);
      xmpoold(pool);
      return nullptr;
    }
  }
  return engine;
}

int rskamte(ModelAddressCallback get_addr, MODENGINE* engine) {
  ModelRunRecord* record = run_record(engine);
  if (!record || !get_addr) return 1;
  MODWS* ws = engine->workspace;
  auto* con = static_cast<RSKCON*>(engine->run_context);
  // Numeric variables read and write the environment's value in place.
  for (int i = 0; i < ws->nvars; ++i) {
    MODVAR& v = ws->vars[i];
    // A name the callback does not know is no error; the variable keeps the cell it already has.
    if (void* at = get_addr(v.name, static_cast<int>(std::strlen(v.name)), nullptr, con))
      v.cell = static_cast<double*>(at);
  }
  // The lag queues need values before the start whenever the models read a lag.
  engine->history_needed = record->lagged;
  if (cmpchck(ws) != 0) {
    modend(ws);
    return 1;
  }
  if (simnsu(ws) != 0 || ws->error) {
    modsime(ws);
    modend(ws);
    return 1;
  }
  for (int b = 0; b < ws->nblocks; ++b)
    if (ws->blocks[b].dist)
      for (int i = 0; i < ws->blocks[b].q; ++i) modcdfr(ws, &ws->blocks[b].dist[i]);
  if (engine->history_needed) {
    const ZINTERVAL* in = &record->interval;
    // Counts the intervals from the first observation to the simulation start. A missing count, or
    // a series that begins after the start, leaves no history to run.
    double h = zintck2(in, interval_units(in, engine->first_date),
                       interval_units(in, engine->start_date));
    record->history_periods = is_missing(h) || h < 0 ? 0 : static_cast<int>(h);
  }
  // Random parameters: each block's parameter covariance becomes its Cholesky factor.
  if (engine->parm_shocks)
    for (int b = 0; b < ws->nblocks; ++b) {
      MODBLOCK& k = ws->blocks[b];
      if (!k.parm_cov) continue;
      // The tolerance scales with the matrix: a largest diagonal of 4 gives 4e-12. A parameter
      // whose pivot does not exceed it has its row zeroed, so its shock is 0 and it stays at its
      // estimate.
      const double tol = 1e-12 * largest_diagonal(k.k, k.parm_cov);
      for (int i = 0; i < k.k; ++i)
        if (zchol(i, k.parm_cov, tol) <= tol)
          for (int j = 0; j <= i; ++j) k.parm_cov[zisub(i, j)] = 0;
    }
  return 0;
}

int loadpdv(MODENGINE* engine, double date) {
  auto data = reinterpret_cast<ModelDataCallback>(engine->data_callback);
  // Without a callback the data count as being in place already.
  if (!data) return 0;
  return data(date, static_cast<RSKCON*>(engine->run_context));
}

int monterun(MODENGINE* engine, double date, int) {
  MODWS* ws = engine->workspace;
  // Any nonzero data code ends the call before the program runs, including -1 for a skipped date.
  if (int rc = loadpdv(engine, date)) return rc;
  int rc = cmprun(ws);
  if (rc == 0 && ws->error) rc = 1;
  if (rc != 0) {
    modpxrc(ws, rc);
    // Code 2 becomes -1, the skipped date, while 3, 4 and 5 become 1, 2 and 3, which end the
    // history loop in rskamtr.
    if (rc == 2) return -1;
    if (rc >= 3 && rc <= 5) return rc - 2;
  }
  return 0;
}

int montere(MODENGINE* engine) {
  if (!run_record(engine)) return 1;
  // rskamts moves current_date on only after modsolv, so a call made during the solve sees the
  // period being solved.
  return monterun(engine, engine->current_date, 1);
}

int rskamtr(MODENGINE* engine) {
  ModelRunRecord* record = run_record(engine);
  if (!record) return 1;
  MODWS* ws = engine->workspace;
  (void)modruni(ws);  // fails only for a null workspace, and run_record found this one
  record->observation = 1.0;
  record->observations = 1;
  const ZINTERVAL* in = &record->interval;
  const int h = record->history_periods;
  // Goes back h intervals from the start; the history loop below then climbs to the start, which
  // it leaves to the first simulated period.
  double d = h > 0 ? next_interval(in, engine->start_date, -h) : engine->start_date;
  record->seed_lags = 0;
  if (h <= 0 || d == engine->start_date) {
    // No history: the first period reads the lags of the state it starts from.
    record->seed_lags = record->lagged;
  } else if (engine->lag_snapshot == 0 || cmplgrs(engine->lag_snapshot, ws) != 0) {
    // No lag state saved yet, or one the workspace no longer holds: the history runs (again),
    // so that no replication starts from the lags another one left.
    ws->history = 1;
    while (!is_missing(d) && d < engine->start_date) {
      int code = monterun(engine, d, 0);
      if (code > 0) {
        ws->history = 0;
        return code;
      }
      // A skipped date, code -1, neither counts as an observation nor steps the lags, but the date
      // still moves on.
      if (code == 0) {
        ++record->observations;
        record->observation += 1.0;
        (void)cmpexlg(ws);  // fails only without models, and cmprun has just run them
      }
      d = next_interval(in, d, 1);
    }
    ws->history = 0;
    // Later replications restore this state instead of running the history again. If saving fails
    // the value stays 0, the log says so, and the next reset repeats the history.
    engine->lag_snapshot = cmplgsv(0, ws);
    if (engine->lag_snapshot == 0) xpmlog(kModelMessages, 125);
    d = engine->start_date;
  } else {
    // The lags were restored without a run, so the counters are set directly: 12 history periods
    // give 13, the number of the first simulated period.
    record->observation = h + 1.0;
    record->observations = h + 1;
    d = engine->start_date;
  }
  engine->current_date = d;
  // Armed once per replication; the first rskamts call clears it, so the shocked parameters hold
  // for all its periods.
  engine->parm_shocks_pending = 1;
  return 0;
}

double rskamts(MODENGINE* engine, double* z) {
  ModelRunRecord* record = run_record(engine);
  if (!record || !z) return missing_value();
  MODWS* ws = engine->workspace;
  // Any nonzero code gives a missing result here, a skipped date included, whereas the history
  // loop passes over such a date.
  if (loadpdv(engine, engine->current_date) != 0) return missing_value();
  if (record->seed_lags) {
    // Fails only without models, and then modsolv below fails and the period is missing.
    (void)cmpexl1(ws);
    record->seed_lags = 0;
  }
  if (engine->parm_shocks && engine->parm_shocks_pending) {
    engine->parm_shocks_pending = 0;
    // The parameter draws follow the first period's m error draws. With m = 3 and 2 parameters,
    // period 0 uses z[0..2] and z[3..4], and the caller starts period 1 at its draw 5.
    shock_parameters(ws->blocks, ws->nblocks, z + engine->m);
  }
  // This factor has order m, so it must be applied to the compact draws before scatter_draws
  // spreads them over n series. It is drawn afresh in each period and acts in addition to the
  // engine's fixed factor.
  if (engine->wishart_generator) {
    auto* gen = static_cast<ZWISHGEN*>(engine->wishart_generator);
    gen->dim = engine->m;
    zwishr2(engine->wishart, gen);
    mult_chol(engine->m, engine->wishart, z);
  }
  double* draws = scatter_draws(engine, z);
  gen_ran(engine->factor, draws, engine->n, ws->blocks, ws->nblocks, ws->errors,
          engine->index_map);
  if (modsolv(ws, 0) != 0 || ws->error) return missing_value();
  const double date = engine->current_date;
  // The solved date is kept for the return value while the engine already stands at the next
  // period.
  engine->current_date = next_interval(&record->interval, date, 1);
  ++record->observations;
  record->observation += 1.0;
  if (ws->update_count > 0) (void)modul(ws);  // fails only for a null workspace
  return date;
}

void rskastl(MODENGINE* engine) {
  // A workspace without models has no lags to step: nothing for the caller to do.
  if (run_record(engine)) (void)cmpexl1(engine->workspace);
}

int rskainf(MODENGINE* engine, int request, int* count) {
  // Only request 1 is answered; in the failing cases the count is left untouched.
  if (!run_record(engine) || request != 1 || !count) return 1;
  *count = engine->workspace->nparms;
  return 0;
}

namespace {

// The error distribution of a series: its block's record, else the normal of the factor's
// diagonal; the function itself or its inverse.
double error_distribution(MODENGINE* engine, int variable, double value, bool inverse) {
  if (!run_record(engine)) return missing_value();
  MODWS* ws = engine->workspace;
  int at = -1;
  MODDIST* d = get_cdf(variable, ws->blocks, ws->nblocks, engine->n, &at);
  // A null record alone is not a failure, since a known series without one falls through to the
  // normal distribution below.
  if (at < 0) return missing_value();
  if (d && (inverse ? d->inverse : d->cdf)) return inverse ? d->inverse(value, d) : d->cdf(value, d);
  const double s = engine->factor[zisub(at, at)];
  // A zero diagonal would mean dividing by 0, so the answer is missing. With a diagonal of 2, a
  // value of 2 gives probnorm(1), about 0.841.
  if (s == 0) return missing_value();
  return inverse ? s * zprobit(value) : probnorm(value / s);
}

}  // namespace

double rskacdf(MODENGINE* engine, int variable, double x) {
  return error_distribution(engine, variable, x, false);
}

double rskacdfi(MODENGINE* engine, int variable, double p) {
  return error_distribution(engine, variable, p, true);
}

long rskamtd(MODENGINE* engine, const char* name, int length) {
  ModelRunRecord* record = run_record(engine);
  if (!record) return 0;
  MODWS* ws = engine->workspace;
  if (record->report_limit && record->report_count) {
    if (record->report_limit == 1) xpmlog(kMessages, 8002);
    xpmlog(kMessages, 8001, record->report_count);
  }
  // The workspace's storage: the variables, the blocks with their parameters and
  // distributions, the errors and the lag rings.
  long vars = static_cast<long>(sizeof(MODVAR)) * ws->nvars;
  long blocks = static_cast<long>(sizeof(MODBLOCK)) * ws->nblocks;
  long parms = 0, dists = 0, lags = 0;
  for (int b = 0; b < ws->nblocks; ++b) {
    // A block's covariance is counted as a packed triangle: 3 parameters add 48 bytes to their
    // records.
    parms += static_cast<long>(sizeof(MODPARM)) * ws->blocks[b].k +
             (ws->blocks[b].parm_cov ? 8L * ws->blocks[b].k * (ws->blocks[b].k + 1) / 2 : 0);
    if (ws->blocks[b].dist)
      for (int i = 0; i < ws->blocks[b].q; ++i)
        dists += static_cast<long>(sizeof(MODDIST)) + 8L * ws->blocks[b].dist[i].count;
  }
  for (int i = 0; i < ws->nvars; ++i) lags += 8L * ws->vars[i].lag;
  const long n = engine->n;
  // Beside the three fixed structures this counts two vectors of n doubles and a packed triangle
  // of order n, 96 bytes for n = 3.
  const long other = static_cast<long>(sizeof(MODWS) + sizeof(MODENGINE) + sizeof(ModelRunRecord)) +
                     8L * (2 * n + n * (n + 1) / 2);
  const long total = vars + blocks + parms + dists + lags + other;
  int generic = 0;
  (void)xoptbgt("GENERIC", &generic);  // built in: always known
  if (record->memory_report && !generic) {
    // The name comes with a length, so it is copied to get the terminated text that the log call
    // needs.
    const std::string label = name && length > 0 ? std::string(name, static_cast<std::size_t>(length)) : "";
    xpmlog(kModelMessages, 936, label.c_str());
    model_table(915, vars);
    model_table(916, lags);
    model_table(929, blocks);
    model_table(931, dists);
    model_table(932, parms);
    model_table(933, other);
    xpmlog(kModelMessages, 934);
    // The total is cut to whole kilobytes while the lines above are rounded, so the printed parts
    // need not add up to it.
    xpmlog(kModelMessages, 935, static_cast<int>(total / 1024));
  }
  // The record lies in this pool, so the pointer is taken out before anything is freed.
  QORPOOL* pool = record->workspace_pool;
  if (engine->wishart_generator) zrndfre(static_cast<ZWISHGEN*>(engine->wishart_generator)->stream);
  modsime(ws);
  modend(ws);
  // The pool goes last because the workspace and the generator were allocated from it. Afterwards
  // the engine must not be used; the byte total survives as a local value.
  xmpoold(pool);
  return total;
}

}  // namespace qor
