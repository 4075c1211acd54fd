// Cash flows of the current instrument in one priced state (or the base case): the steps of
// process_cashflow, the conversion of legs, and the CASHFLOW rows. Everything a call writes
// belongs to the calling worker: its work record (times, present values, converted amounts,
// boundaries, flow vectors, legs, row buffer) and the result slots it is handed.
#include "working/cashflows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/instrument_types.h"
#include "engine/market_state_buffer.h"
#include "engine/output_routines.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "results/generated_views.h"
#include "results/output_datasets.h"
#include "working/working_memory.h"
#include "support/numeric/calendar_intervals.h"
#include "support/numeric/distributions.h"
#include "support/numeric/yields.h"

namespace qor {
namespace {

constexpr int kStatementSet = 670;
constexpr double kDaysPerYear = kCashFlowDaysPerYear;
constexpr double kEpsilon = kCashFlowEpsilon;
constexpr double kLargestYield = 709.78271289339;
constexpr double kLargestDurationSum = 1.3407807929942597e152;

double years(double date, double reference) { return (date - reference) / kDaysPerYear; }

double at(const double* v, int i) { return v ? v[i] : missing_value(); }

void fill(double* v, int n, double value) {
  if (v) std::fill(v, v + n, value);
}

// The work record of a thread control block: block 0 (ordinal -1, or no block) is the
// calling task's, worker i's is i + 1.
CashFlowWork* work_of(CashFlowRun* run, const ThreadControlBlock* worker) {
  int index = worker && worker->ordinal >= 0 ? worker->ordinal + 1 : 0;
  return run && run->work && index < run->work_count ? &run->work[index] : nullptr;
}

// The market state block of the state being priced: the worker's current block, else the
// calling task's current-state area (base-case area for the base case).
const unsigned char* state_block(const RSKEXEC* exec, const ThreadControlBlock* worker,
                                 std::int64_t state) {
  if (worker && worker->ordinal >= 0 && worker->states.cursor) return worker->states.cursor;
  return state < 0 ? exec->base_area : exec->current_area;
}

// The exchange-rate curve REGISTER_FX registered for the task that prices the instrument (the
// worker, else the calling task's block): its rates in the task's current state block (or its
// storage), its times in years and its points. No rates when none is registered.
struct RegisteredCurve {
  const double* rates;
  const double* times;
  int points;
};
RegisteredCurve registered_curve(const RSKEXEC* exec, const ThreadControlBlock* worker) {
  const ThreadControlBlock* block =
      worker ? worker : exec->main_block ? exec->main_block : exec->worker_blocks;
  const RSKVAR* v = block ? block->registered_fx : nullptr;
  if (!v || v->points <= 0 || !v->maturities) return {nullptr, nullptr, 0};
  const unsigned char* states = block->states.cursor;
  const bool in_block =
      states && v->buffer_offset >= static_cast<std::int32_t>(sizeof(MarketStateHeader));
  const auto* rates = in_block ? reinterpret_cast<const double*>(states + v->buffer_offset)
                               : static_cast<const double*>(v->value);
  return {rates, v->maturities, v->points};
}

// A missing or negative (or oversized) flow count: limited message 670/3556, 670/3560 once at
// the limit. The type named is the run's current instrument type unless the run names one.
void report_bad_count(RSKCON* con, CashFlowRun* run) {
  const RSKCLS* type = con->exec ? con->exec->current_type : nullptr;
  int length = run->type_name ? run->type_name_length : type ? type->name.length : 0;
  const char* name = run->type_name ? run->type_name : type ? type->name.text : "";
  if (cash_flow_occasion(&run->count_messages, 3560)) xpmlog(kStatementSet, 3556, length, name);
}

// The integer part of the instrument's flow count; -1 when it is missing.
int instrument_count(const CashFlowVectors& f) {
  double count = f.count ? *f.count : missing_value();
  if (is_missing(count) || count < -1.0) return -1;
  return count > 2147483647.0 ? 2147483647 : static_cast<int>(count);
}

// The Cash_Flows buffer's count word, and its dates and amounts copied into the worker's own
// vectors when they fit; 0 without a buffer.
int copy_buffer(const RSKEXEC* exec, CashFlowVectors* to) {
  const unsigned char* b = exec->cf_copies[0];
  if (!b) return 0;
  std::int32_t n = 0;
  std::memcpy(&n, b, 4);
  if (n < 0 || n > exec->cf_count || !to->dates || !to->amounts) return -1;
  if (n > to->capacity) return n;  // reported as out of range by the caller
  CashFlowLayout l = cash_flow_layout(exec->cf_count);
  std::memcpy(to->dates, b + l.dates, sizeof(double) * n);
  std::memcpy(to->amounts, b + l.amounts, sizeof(double) * n);
  return n;
}

// The bucket boundaries of this state.
const double* bucket_boundaries(CashFlowRun* run, CashFlowWork* work, int count,
                                double reference, std::int64_t state) {
  if (!run->relative || state < 0 || !run->intervals || !work->boundaries)
    return run->fixed_boundaries;
  work->boundaries[0] = reference;
  for (int k = 1; k < count; ++k)
    work->boundaries[k] =
        zintnx3(&run->intervals[k], reference, at(run->interval_counts, k), "S");
  return work->boundaries;
}

// The yield to maturity at the price; missing when it cannot be found, is negative or
// too large. The converted-amount vectors serve as the solver's scratch.
double solve_yield(double price, int n, const double* times, const double* amounts,
                   CashFlowWork* work) {
  if (is_missing(price)) return missing_value();
  double s = price;
  int m = 0;
  for (int i = 0; i < n; ++i) {
    double a = at(amounts, i);
    if (is_missing(a)) a = 0.0;
    if (times[i] <= 0.0) {
      s -= a;
      continue;
    }
    work->converted[m] = times[i];
    work->converted_second[m] = a;
    ++m;
  }
  if (m == 0) return 0.0;
  double yield = missing_value();
  std::int32_t status = 0;
  zytm(&yield, 1, m, work->converted, work->converted_second, &s, &status);
  if (status != 0 || is_missing(yield) || yield < 0.0 || yield >= kLargestYield)
    return missing_value();
  return yield;
}

struct Conversion {
  double rate;            // the instrument's rate
  const double* rates;    // the registered curve's rates, or null
  const double* times;    // its times
  int points;
  double reference;
};

// The rate of a flow dated d: the instrument's for a missing or past date or without a curve,
// else the curve's at its time.
double flow_rate(const Conversion& c, double date) {
  if (!c.rates || is_missing(date) || date <= c.reference) return c.rate;
  return curve_rate(c.rates, c.times, c.points, years(date, c.reference));
}

double times_rate(double amount, double rate) {
  return is_missing(amount) || is_missing(rate) ? missing_value() : amount * rate;
}

// Interest income accumulates amount x rate, missing as soon as one of them is.
void add_income(double* income, double amount, double rate) {
  if (is_missing(*income)) return;
  double v = times_rate(amount, rate);
  *income = is_missing(v) ? missing_value() : *income + v;
}

// Converted amounts, converted second amounts, interest income and legs.
void convert(CashFlowRun* run, CashFlowWork* work, const CashFlowVectors& f, int n,
             const Conversion& c, bool registration, double* income) {
  if (!registration) {
    for (int i = 0; i < n; ++i) {
      work->converted[i] = at(f.amounts, i);
      work->converted_second[i] = at(f.second_amounts, i);
      if (f.interest) add_income(income, f.interest[i], 1.0);
    }
    for (int l = 0; l < run->leg_count && work->legs; ++l) {
      CashFlowLeg& leg = work->legs[l];
      double count = leg.count ? *leg.count : missing_value();
      leg.flows = is_missing(count) ? 0 : static_cast<std::int32_t>(count);
    }
    return;
  }
  process_cf_legs(run, work->legs, c.reference, c.rate, c.rates, c.points - 1, c.times);
  for (int i = 0; i < n; ++i) {
    double rate = flow_rate(c, at(f.dates, i));
    work->converted[i] = times_rate(at(f.amounts, i), rate);
    if (f.interest) add_income(income, f.interest[i], rate);
    if (!f.second_amounts) {
      work->converted_second[i] = missing_value();
      continue;
    }
    // Second amounts convert at their bucket date, else at a future flow date.
    double d = at(f.bucket_dates, i);
    if (is_missing(d) && !is_missing(at(f.dates, i)) && f.dates[i] > c.reference) d = f.dates[i];
    work->converted_second[i] = times_rate(f.second_amounts[i], flow_rate(c, d));
  }
}

// Present values at discount factor v. The yield solver answers a yield from 0 up to
// kLargestYield or missing, so v lies in (0, 1] and a power of it at a positive time cannot
// fail; a status it still gave would leave that flow's value missing.
void present_values(CashFlowWork* work, const CashFlowVectors& f, int n, double v) {
  for (int i = 0; i < n; ++i) {
    double a = at(f.amounts, i);
    double t = work->times[i];
    if (is_missing(v) || is_missing(a)) {
      work->present_values[i] = missing_value();
    } else if (t <= 0.0) {
      work->present_values[i] = a;
    } else {
      std::int32_t st = 0;
      double factor = zpower(v, t, &st);
      work->present_values[i] = st != 0 ? missing_value() : factor * a;
    }
  }
}

// Buckets. A flow at or before b(0) goes into bucket 0; a flow after the last boundary
// is dropped; one between splits between the buckets around it.
void bucket_flows(CashFlowRun* run, CashFlowWork* work, const CashFlowVectors& f, int n,
                  const double* b, int count, double base_date, double* target, double* cum) {
  double running = 0.0;
  int previous_k = 1;
  double previous_date = base_date;
  bool second = run->bucket_second && f.second_amounts;
  bool fill_on = f.fill && !is_missing(*f.fill) && *f.fill > 0.0;
  for (int i = 0; i < n; ++i) {
    double flow_date = at(f.dates, i);
    double a, d;
    if (second) {
      double own = at(f.bucket_dates, i);
      a = work->converted_second[i];
      if (fill_on && is_missing(a) && (is_missing(own) || own == flow_date))
        a = work->converted[i];
      d = is_missing(own) ? flow_date : own;
      if (is_missing(own) && f.bucket_dates) f.bucket_dates[i] = flow_date;
    } else {
      a = work->converted[i];
      d = flow_date;
    }
    if (is_missing(d) || d <= b[0]) {
      running += a;
      continue;
    }
    int k = d < previous_date ? 1 : previous_k;
    while (k < count && !(b[k - 1] < d && d <= b[k])) ++k;
    previous_date = d;
    if (k >= count) continue;
    previous_k = k;
    // w is the later boundary's share: the split weight, or pro rata the nearer boundary
    // takes the larger share ((d - b(k-1)) / (b(k) - b(k-1)) goes to b(k)).
    double w = run->split_weight;
    if (is_missing(w)) w = b[k] - b[k - 1] < kEpsilon ? 1.0 : (d - b[k - 1]) / (b[k] - b[k - 1]);
    target[k] += a * w;
    target[k - 1] += a * (1.0 - w);
  }
  target[0] += running;
  // The cumulative amounts; without the per-bucket slots target is cum itself, summed in place.
  if (cum) {
    cum[0] = target[0];
    for (int k = 1; k < count; ++k) cum[k] = cum[k - 1] + target[k];
  }
  if (run->bucket_second && fill_on && !f.second_amounts)
    std::memcpy(work->converted_second, work->converted, sizeof(double) * n);
}

// SD = sum t PV and SC = sum t^2 PV over the future flows with an amount.
void duration_sums(const CashFlowWork* work, const CashFlowVectors& f, int n, double* sd,
                   double* sc) {
  *sd = *sc = 0.0;
  for (int i = 0; i < n; ++i) {
    double t = work->times[i];
    if (is_missing(at(f.amounts, i)) || !(t > 0.0)) continue;
    double pv = work->present_values[i];
    if (is_missing(pv)) {
      *sd = *sc = missing_value();
      return;
    }
    *sd += t * pv;
    *sc += t * t * pv;
  }
  if (*sd >= kLargestDurationSum) *sd = *sc = missing_value();
}

// The base case's count, yield, vectors and legs.
void save_base(CashFlowRun* run, CashFlowWork* work, const CashFlowVectors& f, int n,
               double yield, double rate) {
  CashFlowSaved& s = run->saved;
  run->base_count = n;
  s.count = n;
  s.yield = yield;
  s.rate = rate;
  auto copy = [n](double* to, const double* from) {
    if (!to) return;
    for (int i = 0; i < n; ++i) to[i] = at(from, i);
  };
  copy(s.dates, f.dates);
  copy(s.amounts, f.amounts);
  copy(s.bucket_dates, f.bucket_dates);
  copy(s.second_amounts, f.second_amounts);
  copy(s.fourth, f.fourth);
  copy(s.present_values, work->present_values);
  copy(s.converted, work->converted);
  copy(s.converted_second, work->converted_second);
  for (int l = 0; l < run->leg_count && work->legs; ++l) {
    CashFlowLeg& leg = work->legs[l];
    fill(leg.saved_dates, leg.capacity, missing_value());
    fill(leg.saved_amounts, leg.capacity, missing_value());
    fill(leg.saved_third, leg.capacity, missing_value());
    int m = std::min(leg.flows, leg.capacity);
    leg.saved_flows = m;
    for (int i = 0; i < m; ++i) {
      if (leg.saved_dates) leg.saved_dates[i] = at(leg.dates, i);
      if (leg.saved_amounts) leg.saved_amounts[i] = at(leg.amounts, i);
      if (leg.saved_third) leg.saved_third[i] = at(leg.third, i);
    }
  }
}

// The work area is cleared and the instrument's vectors reset for the next one.
void reset_after(CashFlowRun* run, CashFlowWork* work, int count_source, int n) {
  fill(work->present_values, n, 0.0);
  fill(work->converted, n, 0.0);
  fill(work->converted_second, n, 0.0);
  if (count_source != 0) return;
  CashFlowVectors& f = work->instrument;
  int c = f.capacity;
  fill(f.dates, c, missing_value());
  fill(f.amounts, c, missing_value());
  fill(f.second_amounts, c, missing_value());
  fill(f.bucket_dates, c, missing_value());
  fill(f.fourth, c, missing_value());
  fill(f.interest, c, 0.0);
  if (f.fill) *f.fill = 0.0;
  if (f.count) *f.count = 0.0;
  for (int l = 0; l < run->leg_count && work->legs; ++l) {
    CashFlowLeg& leg = work->legs[l];
    leg.flows = 0;
    if (leg.count) *leg.count = 0.0;
    fill(leg.dates, leg.capacity, missing_value());
    fill(leg.amounts, leg.capacity, missing_value());
    fill(leg.third, leg.capacity, missing_value());
  }
}

// The CASHFLOW state number: 0 for the base case, else the block's recorded state plus 1.
double output_state_number(const unsigned char* block, std::int64_t state) {
  if (state < 0) return 0.0;
  if (block) return static_cast<double>(block_state_number(block)) + 1;
  return static_cast<double>(state + 1);
}

bool is_calling_task(const ThreadControlBlock* worker) { return !worker || worker->ordinal < 0; }

// The run's default row writer: the observation record's state number and date, then rskput.
int write_row(RSKCON* con, RSKOUTD* descriptor, const CashFlowRow& row) {
  OutputRunState* out = output_run_state(con);
  if (!out) return 0;
  out->record.state_number = row.state_number;
  out->record.eval_date = row.date;
  // The cash-flow columns and each leg's three columns read these fields.
  OutputCashFlowFields& f = out->cash_flow;
  f.number = row.flow;
  f.mat_date = row.flow_date;
  f.ret_mat_amount = row.amount;
  f.disc_amount = row.present_value;
  f.mat_amount = row.converted;
  f.rep_date = row.bucket_date;
  f.ret_rep_amount = row.second_amount;
  f.rep_amount = row.converted_second;
  f.note = row.fourth;
  f.yield = row.yield;
  for (int l = 0; out->legs && l < out->leg_count; ++l) {
    const OutputCashFlowLeg& leg = out->legs[l];
    const std::size_t at = static_cast<std::size_t>(l) * 3;
    const bool has = at + 2 < row.legs.size();
    if (leg.date) *leg.date = has ? row.legs[at] : missing_value();
    if (leg.amount) *leg.amount = has ? row.legs[at + 1] : missing_value();
    if (leg.note) *leg.note = has ? row.legs[at + 2] : missing_value();
  }
  return rskput(con, descriptor);
}

}  // namespace

void note_failed_state(CashFlowRun* run) {
  if (run) std::atomic_ref<std::int32_t>(run->failed_states).fetch_add(1);
}

int cash_flow_failures_taken(CashFlowRun* run) {
  if (!run) return 0;
  return std::atomic_ref<std::int32_t>(run->failed_states).exchange(0) != 0 ? 1 : 0;
}

bool cash_flow_occasion(std::int32_t* counter, int limit_number) {
  if (!counter) return true;
  std::int32_t occasion = std::atomic_ref<std::int32_t>(*counter).fetch_add(1) + 1;
  if (occasion == kCashFlowMessageLimit + 1)
    xpmlog(kStatementSet, limit_number, kCashFlowMessageLimit);
  return occasion <= kCashFlowMessageLimit;
}

double interpolate(double y0, double y1, double x0, double x1, double x) {
  if (is_missing(y0) || is_missing(y1)) return missing_value();
  return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

double curve_rate(const double* rates, const double* times, int points, double t) {
  if (points <= 0) return missing_value();
  if (t <= times[0]) return rates[0];
  if (t > times[points - 1]) return rates[points - 1];
  int k = 1;
  while (k < points - 1 && times[k] < t) ++k;
  return interpolate(rates[k - 1], rates[k], times[k - 1], times[k], t);
}

CashFlowRun* cash_flow_run(RSKCON* con) {
  return con && con->exec ? con->exec->cash_flows : nullptr;
}

const double* instrument_flow_count(RSKCON* con, const ThreadControlBlock* worker) {
  const CashFlowWork* work = work_of(cash_flow_run(con), worker);
  return work ? work->instrument.count : nullptr;
}

void process_cf_legs(CashFlowRun* run, CashFlowLeg* legs, double reference_date,
                     double instrument_rate, const double* rates, int last_point,
                     const double* times) {
  if (!run || !legs) return;
  Conversion c{instrument_rate, rates, times, last_point + 1, reference_date};
  for (int l = 0; l < run->leg_count; ++l) {
    CashFlowLeg& leg = legs[l];
    double count = leg.count ? *leg.count : missing_value();
    leg.flows = is_missing(count) ? 0 : static_cast<std::int32_t>(count);
    int m = std::min(leg.flows, leg.capacity);
    for (int i = 0; i < m && leg.amounts; ++i) {
      if (is_missing(leg.amounts[i])) continue;
      leg.amounts[i] = times_rate(leg.amounts[i], flow_rate(c, at(leg.dates, i)));
    }
  }
}

void output_cashflow(CashFlowRun* run, CashFlowWork* work, std::int64_t order,
                     double state_number, double reference_date, double yield, int n,
                     const CashFlowVectors& flows, const double* present_values,
                     const double* converted, const double* converted_second, double rate,
                     double quantity, bool saved_legs) {
  int legs = work->legs ? run->leg_count : 0;
  int rows = n;
  for (int l = 0; l < legs; ++l)
    rows = std::max(rows, saved_legs ? work->legs[l].saved_flows : work->legs[l].flows);
  const double m = missing_value();
  auto scaled = [](double v, double f) { return is_missing(v) ? v : v * f; };
  for (int r = 0; r < rows; ++r) {
    CashFlowRow row{order, state_number, reference_date, yield, r + 1.0, m, m, m, m, m, m, m,
                    m, {}};
    if (r < n) {
      row.flow_date = at(flows.dates, r);
      row.amount = at(flows.amounts, r);
      row.present_value = scaled(scaled(at(present_values, r), quantity), rate);
      row.bucket_date = at(flows.bucket_dates, r);
      row.second_amount = at(flows.second_amounts, r);
      row.fourth = at(flows.fourth, r);
      row.converted = scaled(at(converted, r), quantity);
      row.converted_second = scaled(at(converted_second, r), quantity);
    }
    row.legs.assign(static_cast<std::size_t>(legs) * 3, m);
    for (int l = 0; l < legs; ++l) {
      const CashFlowLeg& leg = work->legs[l];
      int count = saved_legs ? leg.saved_flows : leg.flows;
      if (r >= std::min(count, leg.capacity)) continue;
      row.legs[l * 3] = at(saved_legs ? leg.saved_dates : leg.dates, r);
      row.legs[l * 3 + 1] = scaled(at(saved_legs ? leg.saved_amounts : leg.amounts, r), quantity);
      row.legs[l * 3 + 2] = at(saved_legs ? leg.saved_third : leg.third, r);
    }
    work->rows.rows.push_back(std::move(row));
  }
}

int flush_cashflow_rows(RSKCON* con, CashFlowWork* work, int work_count, RSKOUTD* descriptor,
                        CashFlowRowWriter writer) {
  std::vector<const CashFlowRow*> all;
  for (int w = 0; w < work_count; ++w)
    for (const auto& row : work[w].rows.rows) all.push_back(&row);
  // One state's rows lie in one buffer in their order: a stable sort by state keeps them.
  std::stable_sort(all.begin(), all.end(),
                   [](const CashFlowRow* a, const CashFlowRow* b) { return a->order < b->order; });
  int rc = 0;
  if (!writer) writer = &write_row;
  for (const CashFlowRow* row : all) {
    rc = writer(con, descriptor, *row);
    if (rc != 0) break;
  }
  for (int w = 0; w < work_count; ++w) work[w].rows.rows.clear();
  return rc;
}

int output_baseCF(RSKCON* con, std::int64_t state, double state_date, RSKOUTD* descriptor,
                  ThreadControlBlock* worker) {
  CashFlowRun* run = cash_flow_run(con);
  CashFlowWork* work = work_of(run, worker);
  if (!work || !descriptor || !descriptor->open) return 0;
  const CashFlowSaved& s = run->saved;
  CashFlowVectors flows{};
  flows.dates = s.dates;
  flows.amounts = s.amounts;
  flows.bucket_dates = s.bucket_dates;
  flows.second_amounts = s.second_amounts;
  flows.fourth = s.fourth;
  const unsigned char* block = state_block(con->exec, worker, state);
  output_cashflow(run, work, state, output_state_number(block, state), state_date, s.yield,
                  s.count, flows, s.present_values, s.converted, s.converted_second, s.rate,
                  con->exec->setup.position.quantity, true);
  if (worker) return 0;
  return flush_cashflow_rows(con, work, 1, descriptor, run->writer);
}

int process_cashflow(RSKCON* con, ThreadControlBlock* worker, double reference_date,
                     double* price, double* scale, double* duration, double* convexity,
                     double* income, int boundaries, double* cf_bucket, double* cum_bucket,
                     std::int64_t state, int fx_flag, double* fx_rate, int count_source,
                     RSKOUTD* descriptor) {
  CashFlowRun* run = cash_flow_run(con);
  CashFlowWork* work = work_of(run, worker);
  if (!work) return 0;
  RSKEXEC* exec = con->exec;

  // The bucket boundaries and the flow count.
  // The boundaries the caller names, within those the run set up.
  const double* b = nullptr;
  double* target = cf_bucket ? cf_bucket : cum_bucket;
  int bucket_count = std::min(boundaries, run->bucket_count);
  if (exec->bucket_mode != 0 && bucket_count > 0 && target)
    b = bucket_boundaries(run, work, bucket_count, reference_date, state);
  const CashFlowVectors& f = count_source == 0 ? work->instrument : work->buffer;
  int n = count_source == 0 ? instrument_count(f) : copy_buffer(exec, &work->buffer);
  if (n < 0 || n > f.capacity || n > work->capacity) {
    report_bad_count(con, run);
    return kCashFlowsBadCount;
  }
  if (n == 0) return 0;

  // Times, yield, conversion and present values.
  for (int i = 0; i < n; ++i) {
    double d = at(f.dates, i);
    work->times[i] = is_missing(d) ? 0.0 : years(d, reference_date);
  }
  double p = price ? *price : missing_value();
  double yield = solve_yield(p, n, work->times, f.amounts, work);
  double v = is_missing(yield) ? missing_value() : 1.0 / (1.0 + yield);
  double rate = fx_rate ? *fx_rate : 1.0;
  const unsigned char* block = state_block(exec, worker, state);
  RegisteredCurve curve = registered_curve(exec, worker);
  Conversion c{rate, curve.rates, curve.times, curve.points, reference_date};
  double interest = 0.0;
  convert(run, work, f, n, c, fx_flag != 0, &interest);
  present_values(work, f, n, v);

  // Buckets, duration and convexity sums, income, and the division by the price.
  if (b) bucket_flows(run, work, f, n, b, bucket_count, exec->base_date, target, cum_bucket);
  bool measures = exec->macaulay || exec->modified;
  double sd = 0.0, sc = 0.0;
  if (!is_missing(yield) && measures) duration_sums(work, f, n, &sd, &sc);
  // The income cell may be an instrument variable, which lies on a 4-byte boundary.
  if (income) std::memcpy(income, &interest, sizeof interest);
  bool divide = !is_missing(p) && measures && std::fabs(p) > kEpsilon;
  if (duration) *duration = divide && !is_missing(sd) ? sd / p : missing_value();
  if (convexity) *convexity = divide && !is_missing(sc) ? sc / p : missing_value();

  // The base case is saved, the rows buffered, the discount factor returned and the work reset.
  if (state < 0) save_base(run, work, f, n, yield, rate);
  if (descriptor && descriptor->open) {
    output_cashflow(run, work, state, output_state_number(block, state), reference_date, yield,
                    n, f, work->present_values, work->converted, work->converted_second, rate,
                    exec->setup.position.quantity, false);
    // a lost row drops its data set at the close
    if (is_calling_task(worker)) (void)flush_cashflow_rows(con, work, 1, descriptor, run->writer);
  }
  if (scale) *scale = v;
  reset_after(run, work, count_source, n);
  return kCashFlowsDone;
}

}  // namespace qor
