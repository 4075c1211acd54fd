// Delta-normal analysis: layout with the covariance matrix and its check, the +h / -h states
// of each factor, the per-instrument deltas, roll-up, the value at risk per cell and case, and
// the rows. Cell part: the n summed deltas in factor order, then one value per case.
#include "analysis/delta_normal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/analysis_factors.h"
#include "analysis/deterministic_states.h"
#include "analysis/simulation_kernel.h"
#include "analysis/simulation_outputs.h"
#include "engine/categories.h"
#include "engine/environment_routines.h"
#include "engine/market_data_registry.h"
#include "engine/options.h"
#include "working/processing_structure.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "working/working_memory.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "results/output_datasets.h"
#include "support/covariance_report.h"
#include "support/numeric/calendar_intervals.h"
#include "support/numeric/distributions.h"
#include "support/numeric/linalg.h"

namespace qor {
namespace {

// Bounds the magnitude of delta times level in dvar_contribution, which compares against this
// number divided by the level and so never forms a product that is too large.
constexpr double kOverflowGuard = 1.3407807929943e154;
constexpr double kDefaultAlpha = 0.05;

// The options of the execution block win over those of the context. There is no null test on the
// chosen block, so one of the two has to be in place before a phase asks for alpha or psdmethod.
const OptionRecord& run_option(RSKCON* con) {
  const RSKOPT* o = con->exec && con->exec->options ? con->exec->options : con->options;
  return o->records[1];
}

// A request for zero bytes becomes one for 8, so callers can read a null answer as a failed
// allocation and not as an empty one.
void* allocate(RSKCON* con, std::size_t bytes, const char* label) {
  return run_allocate(con, bytes > 0 ? bytes : 8, kMemAnalysisResults, label);
}

// Gets the state back from the eight bytes in front of aps->work, where rsadvr0 puts its address.
// The answer is null for another analysis kind or before the layout, and the later phases test for
// that.
DeltaNormal* state_of(const AnalysisProcessing* aps) {
  if (!aps || !aps->analysis || aps->analysis->kind != 10 || !aps->work) return nullptr;
  DeltaNormal* st = nullptr;
  std::memcpy(&st, aps->work - kDeltaNormalStateWord, sizeof st);
  return st;
}

// The factor range [first, end) of this run part.
void part_range(RSKCON* con, int n, std::int32_t* first, std::int32_t* end) {
  // The integer divisions give neighbouring parts a common boundary, so the ranges leave no gap
  // and do not overlap. With 10 factors in 3 parts they are [0,3), [3,6) and [6,10).
  AnalysisPart p = analysis_part(con);
  *first = (p.part - 1) * n / p.parts;
  *end = p.part * n / p.parts;
}

bool in_category(const RiskFactorCategory* c, const RSKVAR* f) {
  for (VariableListNode* m = c->members_head; m; m = m->next)
    if (m->var && category_member_covers(m->var, f)) return true;
  return false;
}

// The accepted categories in list order, conditional ones first: names and factor flags. 0 or 1.
int lay_out_cases(RSKCON* con, AnalysisProcessing* aps, DeltaNormal* st) {
  const RSKANL* a = aps->analysis;
  const int n = st->cov.n;
  // Case 0 is the unconditional one and exists without any category, so the count is right on the
  // early return too.
  st->cases = 1;
  const int given = a->category_counts[0] + a->category_counts[1];
  if (given <= 0) return 0;
  // Room is taken for the categories as given, before it is known which are accepted. All names
  // come first, then all flag rows: 3 categories and 5 factors need 111 bytes, with the flags
  // starting at byte 96.
  const std::size_t bytes = static_cast<std::size_t>(given) * (32 + static_cast<std::size_t>(n));
  auto* block = static_cast<unsigned char*>(allocate(con, bytes, "simulation work vector"));
  if (!block) return 1;
  // Blanks pad names shorter than 32 characters, which are copied without a terminator.
  std::memset(block, ' ', bytes);
  st->case_names = reinterpret_cast<char*>(block);
  st->case_flags = block + 32 * static_cast<std::size_t>(given);
  int accepted = 0;
  for (int kind = 0; kind < 2; ++kind)
    for (NameListNode* node = a->categories_head[kind]; node; node = node->next) {
      NameHead name{0, node->name.length, node->name.text};
      RiskFactorCategory* c = rskcat(con, &name);
      // An unknown or empty category is logged and skipped without advancing accepted, so names
      // and flag rows stay dense and case k finds its own at index k - 1.
      if (!c || c->member_count <= 0) {
        xpmlog(598, 2800, node->name.length, node->name.text, a->name.length, a->name.text);
        continue;
      }
      std::memcpy(st->case_names + 32 * accepted, c->name.text,
                  std::min<std::size_t>(c->name.length, 32));
      unsigned char* flags = st->case_flags + static_cast<std::size_t>(accepted) * n;
      for (int i = 0; i < n; ++i) {
        const bool member = in_category(c, st->cov.factors[i]);
        // A conditional case flags the category's members, a marginal case the other factors. For
        // factors A, B, C and a category of B alone the rows are 0 1 0 and 1 0 1.
        flags[i] = kind == 0 ? (member ? 1 : 0) : (member ? 0 : 1);
      }
      (kind == 0 ? st->conditional : st->marginal)++;
      ++accepted;
    }
  st->cases = 1 + accepted;
  if (st->cases > 1)
    if (OutputRunState* out = output_run_state(con)) out->classification = 1;
  return 0;
}

// The positive semidefiniteness check of S on its copy and the repair of S. 0 or 1.
int check_matrix(RSKCON* con, AnalysisProcessing* aps, DeltaNormal* st) {
  CovarianceData* cov = &st->cov;
  const RSKNAME* source = cov->reader.inputds ? &cov->reader.inputds->name : nullptr;
  const int sl = source ? source->length : 0;
  const char* stext = source ? source->text : "";
  // A source already marked as verified skips the factorisation, and its matrix is used as read.
  if (cov->reader.psd_verified) {
    xpmlog(598, 2650, sl, stext);
    return 0;
  }
  cov->tolerance = cholesky_tolerance(cov);
  int positives = 0;
  bool negative = false;
  for (int i = 0; i < cov->n; ++i) {
    // The factorisation works on the spare copy, so S itself is still as read if a repair turns
    // out to be needed.
    const double r = zchol(i, cov->spare, cov->tolerance);
    if (r > cov->tolerance) {
      ++positives;
    } else if (r < -cov->tolerance) {
      negative = true;
    } else {
      // A pivot within the tolerance on either side of zero counts as zero and not as a sign of an
      // indefinite matrix; its diagonal element is cleared to match.
      cov->spare[zisub(i, i)] = 0;
    }
  }
  if (!negative) return 0;
  xpmlog(598, 2649, sl, stext);
  // The hint is the number of positive pivots plus 10, capped at the order: 37 positives give 47
  // for n = 50, but 40 for n = 40.
  int hint = std::min(positives + 10, cov->n);
  if (wfxmat(cov->n, &hint, cov->matrix, run_option(con).psdmethod) != 0) {
    mark_failed(aps);
    xpmlog(598, 2648, sl, stext);
    return 1;
  }
  // Reached after a successful repair, so the matrix printed is the one the value at risk will
  // use.
  print_matrix(con, cov, kOutFixed);
  return 0;
}

// The covariance, its copy and the volatilities, read from the open reader. 0 or 1.
int read_covariance(RSKCON* con, DeltaNormal* st, bool correlation) {
  CovarianceData* cov = &st->cov;
  const int n = cov->n;
  // Elements of a packed triangle with its diagonal, 10 for n = 4. One allocation of 16 bytes per
  // element holds S and, right behind it, the check copy.
  const std::size_t triangle = static_cast<std::size_t>(n) * (n + 1) / 2;
  cov->matrix = static_cast<double*>(allocate(con, 16 * triangle, "delta-normal covariance matrix"));
  if (!cov->matrix) return 1;
  cov->spare = cov->matrix + triangle;
  if (correlation) {
    cov->volatility =
        static_cast<double*>(allocate(con, 16 * static_cast<std::size_t>(n), "volatility vector"));
    if (!cov->volatility) return 1;
    // Volatilities start at 1, which leaves a delta unscaled in rsadvr4 wherever the read stores
    // nothing.
    std::fill(cov->volatility, cov->volatility + n, 1.0);
  }
  // Indices are cleared on all risk factors of the context before this analysis numbers its own,
  // so that an index set earlier cannot point into this matrix.
  for (VariableListNode* e = con->lists.risk_factors.head; e; e = e->next)
    if (e->var) e->var->covariance_index = kOutsideMatrix;
  for (int i = 0; i < n; ++i) cov->factors[i]->covariance_index = i;
  cov->reader.covmat = cov->matrix;
  cov->reader.stdvec = cov->volatility;
  const int rc = rskmdsr(con, &cov->reader, missing_value());
  // The reader is closed before the result is looked at, so a failed read closes it as well.
  rskmdsc(con, &cov->reader);
  if (rc != 0) return 1;
  // The copy has to be taken after the read and before check_matrix, which factors it.
  std::memcpy(cov->spare, cov->matrix, sizeof(double) * triangle);
  return 0;
}

// The cell's value (its head sits before the analysis' part); missing when not there.
double cell_value(const AnalysisProcessing* aps, unsigned char* area) {
  // An offset smaller than the head means no head lies in front of the part, and stepping back
  // would read outside the cell.
  if (aps->area_offset < kCellHeadSize) return missing_value();
  const auto* head = reinterpret_cast<const ResultCellHead*>(area - aps->area_offset);
  return head->value_total;
}

// Fills a fixed field of 32 characters: shorter text is padded with blanks, longer text is cut,
// and no terminator is written.
void put_field(char* field, const char* text, int length) {
  std::memset(field, ' ', 32);
  std::memcpy(field, text, static_cast<std::size_t>(std::clamp(length, 0, 32)));
}

void report_dropped(RSKCON* con, AnalysisProcessing* aps, DeltaNormal* st, int i, double x) {
  // The flag keeps the message to one per factor, although rsadvr2 may meet the same factor again
  // for many instruments.
  if (st->dropped[i]) return;
  st->dropped[i] = 1;
  const RSKANL* a = aps->analysis;
  const RSKVAR* v = st->cov.factors[i];
  xpmlog(598, 9660, a->name.length, a->name.text, v->name.length, v->name.text, x);
  (void)con;
}

}  // namespace

// The minus sign turns the lower-tail quantile into a positive multiplier: alpha 0.05 gives about
// 1.645. The negated comparison also sends a NaN to the default.
double dvar_quantile(double alpha) {
  if (is_missing(alpha) || !(alpha > 0)) alpha = kDefaultAlpha;
  return -zprobit(alpha);
}

double dvar_horizon_factor(double eval_date, double more_date, const ZINTERVAL* interval,
                           double base_date) {
  if (is_missing(eval_date)) return 1.0;
  if (eval_date >= 0) {
    // Ten boundaries between the base date and the evaluation date give a factor of about 3.162.
    // The absolute value admits a date before the base date.
    const double k = zintck2(interval, base_date, eval_date);
    return is_missing(k) ? missing_value() : std::sqrt(std::fabs(k));
  }
  return is_missing(more_date) ? 1.0 : std::sqrt(std::fabs(more_date));
}

double dvar_value(double v, double z, double horizon) {
  if (is_missing(v) || is_missing(horizon)) return missing_value();
  // A form that is negative by no more than rounding noise becomes zero in the next test, while a
  // clearly negative one has no square root and gives missing. With v = 4, z = 1.645 and horizon 2
  // the result is 6.58.
  if (v < -kTinyLevel) return missing_value();
  if (v < 0) return 0.0;
  return z * std::sqrt(v) * horizon;
}

double dvar_variance(const double* s, const double* w, const unsigned char* flags, int n) {
  double v = 0;
  for (int i = 0; i < n; ++i) {
    if (flags && !flags[i]) continue;
    if (is_missing(w[i])) return missing_value();
    // The inner loop runs over all columns and not just up to i, so an off-diagonal element counts
    // twice, as the quadratic form needs. With S = [4 1; 1 9] and w = (2, 1) the sum is 16 + 2 + 2
    // + 9 = 29.
    for (int j = 0; j < n; ++j) {
      if (flags && !flags[j]) continue;
      // Only one triangle is stored, so the larger index has to be passed as the row.
      const double e = s[zisub(std::max(i, j), std::min(i, j))];
      if (is_missing(e) || is_missing(w[j])) return missing_value();
      v += e * w[i] * w[j];
    }
  }
  return v;
}

double dvar_contribution(double delta, double x, bool relative, bool* dropped) {
  *dropped = false;
  if (!relative) return delta;
  // The overflow test is needed only for levels above 1, since a smaller one cannot enlarge the
  // delta. Dividing the bound by x keeps the test itself from overflowing.
  if (x < kTinyLevel || (x > 1 && std::fabs(delta) >= kOverflowGuard / x)) {
    *dropped = true;
    return missing_value();
  }
  return delta * x;
}

// Sets up what the later phases share: rsadvr1 fills the shifts and stores the states, rsadvr2
// sums deltas into cells, rsadvr3 rolls them up, rsadvr4 turns the sums into values at risk and
// rsadvr5 writes them. The reader opened here must be closed on the ways out that follow, either
// directly or by read_covariance.
int rsadvr0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  aps->label_message = kDeltaNormalLabel;
  auto* st = static_cast<DeltaNormal*>(allocate(con, sizeof(DeltaNormal), "delta-normal covariance matrix"));
  if (!st) return 1;
  // The interval is copied so that the default below changes the state and not the analysis
  // definition.
  st->interval = anl->interval;
  // A known interval name.
  if (st->interval.code == 0 && anl->sim.inputds.length == 0)
    (void)zintstr("WEEKDAY", 7, &st->interval);
  RunOptionsRecord* r = run_options_record(con);
  const bool complete = !r || r->mode == kRunComplete;
  // Market data is opened without a run options record, in a complete run, or in a run that
  // computes and does not read its states back.
  const bool market = !r || (r->compute && !r->read_states) || complete;
  CovarianceData* cov = &st->cov;
  if (market) {
    if (open_covariance_reader(con, aps, cov, anl->sim.inputds, &st->interval) != 0) return 1;
    mark_market_data(con, &cov->reader);
  } else {
    // Without a reader the market data marks are rebuilt from the analysis' own factor list:
    // cleared on all risk factors first, then set on the listed ones. This comes before rsafacb is
    // called for market data factors.
    for (VariableListNode* e = con->lists.risk_factors.head; e; e = e->next)
      if (e->var) e->var->market_data = 0, e->var->market_data_position = 0;
    for (VariableListNode* f = aps->run_factors.head; f; f = f->next) f->var->market_data = 1;
  }
  if (rsafacb(con, aps, kFactorsMarketData) != 0) {
    if (market) rskmdsc(con, &cov->reader);
    return 1;
  }
  // The count is taken after rsafacb, because the array sizes and factor positions below depend on
  // it.
  const int n = aps->run_factors.count;
  if (market && n > cov->reader.n) {
    output_internal_error(con, "rsadvr0: n=%i > mds->n=%i.", n, cov->reader.n);
    rskmdsc(con, &cov->reader);
    return 1;
  }
  if (market && n == 0) {
    const RSKNAME* s = cov->reader.inputds ? &cov->reader.inputds->name : nullptr;
    xpmlog(598, 2646, anl->name.length, anl->name.text, s ? s->length : 0, s ? s->text : "");
    rskmdsc(con, &cov->reader);
    return 1;
  }
  cov->n = n;
  // A run that opens no market data may go on with no factors, so the arrays have room for at
  // least one.
  const std::size_t doubles = static_cast<std::size_t>(std::max(n, 1));
  cov->factors = static_cast<RSKVAR**>(allocate(con, sizeof(RSKVAR*) * doubles, "delta-normal covariance matrix"));
  // One block holds the state's address, the shifts and the weights. For 3 factors it has 56
  // bytes: shifts from byte 8, weights from byte 32.
  auto* block = static_cast<unsigned char*>(
      allocate(con, kDeltaNormalStateWord + 16 * doubles, "delta-normal covariance matrix"));
  st->dropped = static_cast<unsigned char*>(allocate(con, doubles, "delta-normal covariance matrix"));
  if (!cov->factors || !block || !st->dropped) return 1;
  std::memcpy(block, &st, sizeof st);
  st->shifts = reinterpret_cast<double*>(block + kDeltaNormalStateWord);
  st->weights = st->shifts + doubles;
  aps->work = block + kDeltaNormalStateWord;
  // The published length covers the shifts alone; the weights behind them are scratch space for
  // rsadvr4.
  aps->work_length = static_cast<std::int32_t>(8 * n);
  int i = 0;
  for (VariableListNode* f = aps->run_factors.head; f && i < n; f = f->next, ++i) cov->factors[i] = f->var;
  // A shift left missing tells rsadvr2 that the factor has no states, so all start that way.
  std::fill(st->shifts, st->shifts + n, missing_value());
  // The matrix is read only when this run completes the results. Otherwise the reader has served
  // to choose the factors and is closed at once.
  if (complete && market) {
    if (read_covariance(con, st, cov->reader.opentype == kOpenCorrelation) != 0) return 1;
    if (check_matrix(con, aps, st) != 0) return 1;
  } else if (market) {
    rskmdsc(con, &cov->reader);
  }
  if (lay_out_cases(con, aps, st) != 0) return 1;
  // One double per factor sum and one per case: 5 factors with 2 accepted categories take 64
  // bytes.
  aps->area_size = 8 * (n + st->cases);
  part_range(con, n, &st->first, &st->end);
  // Counts an up and a down state for each factor of this part. It is an upper limit, since a
  // factor without a value stores none.
  con->exec->market_states += 2 * (st->end - st->first);
  return 0;
}

int rsadvr1(RSKCON* con, AnalysisProcessing* aps) {
  DeltaNormal* st = state_of(aps);
  if (!st || !st->shifts) return 0;  // no layout in this run
  const ShiftParameters p = shift_parameters(con);
  const int n = st->cov.n;
  // The analysis' record of the kept states, which the states' rows join.
  write_analysis_record(con, aps, nullptr, nullptr);
  // All factors of the analysis are marked for the whole run of states, not just the one being
  // moved, and the marks are cleared after the loop.
  for (int i = 0; i < n; ++i) mark_changed(st->cov.factors[i], true);
  // Every part knows every factor's shift (a merge reads them from any part) and numbers the
  // states of the other parts' factors under the same rule: a factor without a value has none.
  int rc = 0;
  for (int i = 0; i < n && rc == 0; ++i) {
    RSKVAR* v = st->cov.factors[i];
    double* cell = factor_cell(v);
    const double x = cell ? *cell : missing_value();
    if (is_missing(x)) continue;
    // With the default parameters a level of 200 moves by 0.02, and a level of 0 by the lower
    // bound 1e-6, so h is not zero when rsadvr2 divides by it.
    const double h = factor_shift(x, p);
    st->shifts[i] = h;
    if (i < st->first || i >= st->end) {
      skip_state_numbers(con, 2);
      continue;
    }
    con->exec->header_template.factor1 = v;
    *cell = x + h;
    // The up state is stored before the down state; rsadvr2 relies on this order when it reads a
    // pair.
    rc = store_analysis_state(con);
    *cell = x - h;
    if (rc == 0) rc = store_analysis_state(con);
    // Runs after a failed store too. Without it the next factor's states would still carry this
    // factor's shift.
    restore_base_state(con);
  }
  con->exec->header_template.factor1 = nullptr;
  for (int i = 0; i < n; ++i) mark_changed(st->cov.factors[i], false);
  return rc;
}

int rsadvr2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int, int) {
  DeltaNormal* st = state_of(aps);
  if (!st || !st->shifts) return 0;  // no layout in this run
  double* c = cell_doubles(area);
  // Counts the local states of this part and has to follow the same rule as rsadvr1: two for a
  // factor with a shift, none for one without.
  int k = 0;
  for (int i = st->first; i < st->end; ++i) {
    const double h = st->shifts[i];
    if (is_missing(h)) continue;  // the factor has no states
    RSKVAR* v = st->cov.factors[i];
    double& cd = c[i];
    const int at = k;
    // Advances before any of the later skips, so that a factor passed over here does not displace
    // the pairs after it. If the second of three factors has no value, the first uses states 0 and
    // 1 and the third 2 and 3.
    k += 2;
    if (is_missing(cd)) continue;
    // A delta the instrument supplies itself takes precedence, and the two state prices are then
    // not looked at.
    const double own = v->pair_cells[0] ? *v->pair_cells[0] : missing_value();
    double delta = own;
    if (is_missing(own)) {
      const double up = instrument_state_value(con, aps, at);
      const double down = instrument_state_value(con, aps, at + 1);
      if (is_missing(up) || is_missing(down)) {
        // One missing price spoils the factor's sum for the whole cell, and the test above keeps
        // it missing for later instruments.
        cd = missing_value();
        continue;
      }
      // Central difference: prices of 101.2 and 100.8 with h = 0.02 give 0.4 / 0.04 = 10.
      delta = (up - down) / (2 * h);
    }
    // The factor's level: the shift is |x * epsilon| or the lower bound, so x is kept apart.
    const double x = v->state_cells[1] ? *static_cast<double*>(v->state_cells[1]) : factor_value(v);
    bool dropped = false;
    const double added = dvar_contribution(delta, x, v->measurement == 1, &dropped);
    if (dropped) {
      // A dropped contribution leaves the sum as it was instead of making it missing. The message
      // is for a level that is too low; an overflow is dropped without one.
      if (x < kTinyLevel) report_dropped(con, aps, st, i, x);
      continue;
    }
    cd += added;
  }
  return 0;
}

int rsadvr3(RSKCON*, AnalysisProcessing* aps, unsigned char* to, unsigned char* from, int, int) {
  DeltaNormal* st = state_of(aps);
  if (!st) return 0;
  double* parent = cell_doubles(to);
  const double* child = cell_doubles(from);
  // Only the factor sums are rolled up. Values at risk do not add across cells, so rsadvr4 has to
  // work them out again from the parent's sums.
  for (int i = 0; i < st->cov.n; ++i) {
    if (is_missing(parent[i])) continue;
    parent[i] = is_missing(child[i]) ? missing_value() : parent[i] + child[i];
  }
  return 0;
}

int rsadvr4(RSKCON* con, AnalysisProcessing* aps, unsigned char* area) {
  DeltaNormal* st = state_of(aps);
  if (!st) return 0;
  double* c = cell_doubles(area);
  const int n = st->cov.n;
  // All cases start as missing, so the early returns below leave no stale value in the cell.
  for (int k = 0; k < st->cases; ++k) c[n + k] = missing_value();
  if (!st->cov.matrix) return 0;
  const double* vol = st->cov.reader.opentype == kOpenCorrelation ? st->cov.volatility : nullptr;
  for (int i = 0; i < n; ++i) {
    // A missing sum for any factor leaves every case missing, even a conditional one that does not
    // use that factor.
    if (is_missing(c[i]) || (vol && is_missing(vol[i]))) return 0;
    // With a correlation matrix the volatilities go into the weights, which gives the same form as
    // scaling the matrix to covariances.
    st->weights[i] = vol ? vol[i] * c[i] : c[i];
  }
  const double z = dvar_quantile(run_option(con).alpha);
  const RSKANL* a = aps->analysis;
  const double horizon =
      dvar_horizon_factor(a->eval_date, a->more_date, &st->interval, con->exec->base_date);
  c[n] = dvar_value(dvar_variance(st->cov.matrix, st->weights, nullptr, n), z, horizon);
  for (int k = 1; k < st->cases; ++k) {
    // Flag rows start with case 1, hence k - 1; case 0 passes null and uses all factors.
    const unsigned char* flags = st->case_flags + static_cast<std::size_t>(k - 1) * n;
    c[n + k] = dvar_value(dvar_variance(st->cov.matrix, st->weights, flags, n), z, horizon);
  }
  return 0;
}

namespace delta_normal {

void set_output_ids(RSKCON* con, AnalysisProcessing* aps, int sim_case) {
  const DeltaNormal* st = state_of(aps);
  OutputRunState* out = output_run_state(con);
  if (!out) return;
  // The order of the cases decides the label. With 2 conditional categories and 1 marginal, cases
  // 1 and 2 are conditional, 3 is marginal and 4 gives the error text.
  const char* mode = sim_case == 0                                       ? "Unconditional"
                     : st && sim_case <= st->conditional                 ? "Conditional"
                     : st && sim_case <= st->conditional + st->marginal ? "Marginal"
                                                                         : "**Error**";
  put_field(out->record.simulation_mode, mode, static_cast<int>(std::strlen(mode)));
  const bool named = st && sim_case > 0 && sim_case < st->cases;
  put_field(out->record.simulation_category, named ? st->case_names + 32 * (sim_case - 1) : "",
            named ? 32 : 0);
  out->record.simulation_case = sim_case;
}

}  // namespace delta_normal

int rsadvr5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  return rsadvr5(con, aps, area, &rskput, d);
}

int rsadvr5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RowWriter write,
            RSKOUTD* d) {
  DeltaNormal* st = state_of(aps);
  OutputRunState* out = output_run_state(con);
  if (!st || !out) return 0;
  rskincValDate(con, aps, 1);
  const double* c = cell_doubles(area);
  const int n = st->cov.n;
  const double value = cell_value(aps, area);
  // A summary takes the unconditional case alone; other kinds of output get a row for each case.
  const int cases = d->kind == kOutSummary ? 1 : st->cases;
  for (int k = 0; k < cases; ++k) {
    delta_normal::set_output_ids(con, aps, k);
    const double var = c[n + k];
    // A cell without a value reports no value at risk either, even if rsadvr4 produced one.
    out->record.var = is_missing(value) ? missing_value() : var;
    out->record.var_pct = is_missing(value) ? missing_value() : percent(var, value);
    const unsigned char* flags =
        k > 0 ? st->case_flags + static_cast<std::size_t>(k - 1) * n : nullptr;
    // The deltas travel to the writer in the factors' working cells, with missing for factors
    // outside the case. This overwrites the working state, so the base is restored after the last
    // row.
    for (int i = 0; i < n; ++i)
      if (double* cell = factor_cell(st->cov.factors[i]))
        *cell = flags && !flags[i] ? missing_value() : c[i];
    if (d->kind == kOutSummary) {
      // The output phase writes the summary row after every analysis set its fields.
      return d->summary_mode ? 0 : write(con, d);
    }
    if (int rc = write(con, d); rc != 0) {
      // A failed write also has to put the base state back before leaving, as the factor cells
      // still hold deltas.
      restore_base_state(con);
      return rc;
    }
  }
  restore_base_state(con);
  return 0;
}

}  // namespace qor
