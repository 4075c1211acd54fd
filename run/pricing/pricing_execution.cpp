// Pricing execution: rskex0 decides per state whether the program runs, rskex1 runs one
// worker's program copy over its slice, rsktdPP and rskex2 post-process and write the prices.
// Workers share nothing but read-only run structures; what they produce (prices, status bytes,
// failure counts) lies in their own states and their own block or tally and is merged on the
// calling task in state order, so results and the limited messages are the same for any number
// of workers. Where a state's price depends on nothing but the state, a pass hands out ranges
// of states to the pricing workers (run/pricing/pricing_workers.h), each priced with the program
// copy of the worker that takes it; otherwise each worker block's slice is one task.
#include "run/pricing/pricing_execution.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "records/analysis_record.h"
#include "records/actions.h"
#include "records/change_masks.h"
#include "records/program_blocks.h"
#include "compiler/resolution.h"
#include "records/rskcmp.h"
#include "engine/analysis_kinds.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "credit/counterparty_scoring.h"
#include "host/compiler.h"
#include "host/exit.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/threads.h"
#include "results/output_datasets.h"
#include "run/pricing/batch_states.h"
#include "run/pricing/instrument_values.h"
#include "working/cashflows.h"
#include "records/execution_block.h"
#include "run/portfolio/portfolio_access.h"
#include "run/pricing/price_processing.h"
#include "run/pricing/method_faults.h"
#include "run/pricing/pass_clock.h"
#include "run/pricing/pricing_workers.h"
#include "working/processing_structure.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kFailureReports = 10;
// A task of a pricing pass takes at least this many states: below it, waking a worker costs
// more than the states it would price, and an instrument with fewer states than two tasks
// take is priced on the calling task.
constexpr std::int64_t kStatesPerTask = 256;
// A pass wakes helpers only when it has at least this many states: a sleeping helper takes
// tens of microseconds to wake and join, about what a pass of a thousand states costs whole,
// so a smaller pass is priced on the calling task and leaves the helpers asleep.
constexpr std::int64_t kStatesToWake = 4096;

StateRunner g_runner = nullptr;
bool g_batch = true;

bool failed(RSKCON* con) { return !con || !con->exec || con->exec->failure != 0; }

// The states the run prices: the blocks the buffer holds, within the records allocated.
std::int64_t run_states(const RSKEXEC* x) {
  std::int64_t n = x->states_completed;
  if (x->priced_states > 0) n = std::min<std::int64_t>(n, x->priced_states);
  return std::max<std::int64_t>(n, 0);
}

RSKACT* pricing_action(RSKEXEC* x) {
  return x->current_type && x->current_type->price.set ? &x->current_type->price_action
                                                        : nullptr;
}

// The change mask of a stored state: the words after the state header of its block.
const std::uint32_t* state_change_mask(const RSKEXEC* x, std::int64_t state) {
  if (!x->state_vectors || x->mask_words <= 0 || x->area_size <= 0) return nullptr;
  return reinterpret_cast<const std::uint32_t*>(x->state_vectors + state * x->area_size +
                                                x->header_length);
}

// Whether the instrument's pricing depends on an item of the mask; without masks it does.
bool depends(const RSKEXEC* x, const std::uint32_t* mask) {
  const auto* dependencies = reinterpret_cast<const std::uint32_t*>(x->change_masks);
  if (!dependencies || !mask || x->mask_words <= 0) return true;
  return rskrsvc(x, dependencies, mask, x->mask_words) != 0;
}

// The action code of state s, whose analysis is aps (get_res_from_num) and a simulation or
// not as simulation says.
std::int32_t action_code(RSKCON* con, RSKEXEC* x, const AnalysisProcessing* aps,
                         bool simulation, std::int64_t s) {
  if (x->run_all) return kCodePrice;
  if (!aps || x->price_every_state || !simulation)
    return depends(x, state_change_mask(x, s)) ? kCodePrice : kCodeCaseZero;
  std::int64_t kase = get_case_from_num(aps, s);
  if (kase < 1) return kCodePrice;
  if (!depends(x, get_uncondmask_from_res(con, aps, kase))) return kCodeCaseZero;
  if (get_draw_from_num(aps, kase, s) < 1) return kCodePrice;
  return depends(x, get_repmask_from_res(con, aps, kase)) ? kCodePrice : kCodeDrawZero;
}

// Runs the worker's program copy for one state over the state's block and record.
int run_program(RSKCON* con, ThreadControlBlock* block, std::int64_t state) {
  RSKWORKER worker{block->ordinal, block->program, block->states.cursor, block->results.cursor};
  return rskrcmp(con, &worker, static_cast<int>(state + 1));
}

void advance(WalkedVector& v) { v.cursor += v.step; }
void rewind(WalkedVector& v) { v.cursor = v.start; }

// The value date of the block's current state: the _date_ its market state carries (each
// horizon of a simulation has its own), else the run's state date.
double current_state_date(const RSKEXEC* x, const ThreadControlBlock* block) {
  if (x->date_address && x->date_offset >= 0 && x->date_offset + 8 <= x->pdvsize &&
      block->states.cursor) {
    double date;
    std::memcpy(&date, block->states.cursor + x->date_offset, sizeof date);
    if (!is_missing(date)) return date;
  }
  return x->state_date;
}

// Every cursor of the block one state further.
void next_state(ThreadControlBlock* block) {
  for (WalkedVector* v : {&block->states, &block->results, &block->actions, &block->statuses})
    advance(*v);
  ++block->current_state;
}

// A failed run prices nothing: whatever the program stored in the state's record is not a
// price.
void priced_nothing(ThreadControlBlock* block, int doubles) {
  ++block->failures;
  auto* record = reinterpret_cast<double*>(block->results.cursor);
  std::fill(record, record + doubles, missing_value());
}

// The index of the first nonzero 4-byte entry of words[from, n), or n; eight entries at a
// time while they are all zero. The entries need not be aligned.
std::int64_t first_nonzero(const unsigned char* words, std::int64_t from, std::int64_t n) {
  constexpr std::int64_t kEntry = sizeof(std::int32_t);
  std::int64_t j = from;
  for (std::uint64_t a, b, c, d; j + 8 <= n; j += 8) {
    const unsigned char* at = words + j * kEntry;
    std::memcpy(&a, at, 8);
    std::memcpy(&b, at + 8, 8);
    std::memcpy(&c, at + 16, 8);
    std::memcpy(&d, at + 24, 8);
    if (a | b | c | d) break;
  }
  for (std::int32_t entry = 0; j < n; ++j) {
    std::memcpy(&entry, words + j * kEntry, sizeof entry);
    if (entry != 0) break;
  }
  return j;
}

// The priced states (action code 0) of the slice from its entry i on, at most n - i.
std::int64_t priced_run(const ThreadControlBlock* block, std::int64_t i, std::int64_t n) {
  static_assert(kCodePrice == 0, "a priced state's action code is a zero entry");
  return first_nonzero(block->actions.start, i, n) - i;
}

// Prices `run` states from the block's cursors in one call of the copy (in batch when
// *batch is set and the copy allows it; *batch is cleared when it does not) and moves the
// cursors past them; false (nothing moved) when the copy cannot run them in one call.
bool price_run(RSKCON* con, ThreadControlBlock* block, std::int64_t run, int doubles,
               bool* batch) {
  thread_local std::vector<int> failed;
  if (failed.size() < static_cast<std::size_t>(run)) failed.resize(static_cast<std::size_t>(run));
  block->state_date = con->exec->state_date;
  const int n = static_cast<int>(run);
  int failures = 0;
  bool batched = *batch && batch_states(con, block, n, true, failed.data(), &failures) == n;
  if (*batch && !batched) *batch = false;
  if (!batched && batch_states(con, block, n, false, failed.data(), &failures) != n)
    return false;
  if (batched) block->batched += static_cast<std::int32_t>(run);
  block->priced += static_cast<std::int32_t>(run);
  if (block->statuses.step == 1)
    std::memset(block->statuses.cursor, kStatusPriced, static_cast<std::size_t>(run));
  else
    for (std::int64_t j = 0; j < run; ++j)
      *(block->statuses.cursor + j * block->statuses.step) = kStatusPriced;
  // The failed states, when the runs report any.
  const auto* flags = reinterpret_cast<const unsigned char*>(failed.data());
  for (std::int64_t j = failures > 0 ? first_nonzero(flags, 0, run) : run; j < run;
       j = first_nonzero(flags, j + 1, run)) {
    ++block->failures;
    auto* record = reinterpret_cast<double*>(block->results.cursor + j * block->results.step);
    std::fill(record, record + doubles, missing_value());
  }
  for (WalkedVector* v : {&block->states, &block->results, &block->actions, &block->statuses})
    v->cursor += run * v->step;
  block->current_state += static_cast<std::int32_t>(run);
  return true;
}

// The status of a skipped state of analysis aps: 2 for a non-simulation analysis, else 3 or 4
// by the code.
unsigned char skipped_status(const AnalysisProcessing* aps, std::int32_t code) {
  if (aps && !is_simulation(aps->analysis)) return kStatusBase;
  return code == kCodeDrawZero ? kStatusDrawZero : kStatusCaseZero;
}

// A record of missing values that a skipped state no analysis owns takes.
double* missing_record(const RSKEXEC* x) {
  static std::vector<double> record;
  std::size_t n = static_cast<std::size_t>(std::max(x->record_doubles, 1));
  if (record.size() < n) record.assign(n, missing_value());
  return record.data();
}

// The record a skipped state takes its price from (process_prices' hook).
double* skipped_source(RSKCON* con, unsigned char status, std::int64_t state) {
  RSKEXEC* x = con->exec;
  AnalysisProcessing* aps = get_res_from_num(con, state);
  if (status == kStatusBase) {
    if (!aps) {
      output_internal_error(
          con, "Null Analysis Result found while processing market state prices. Flag 2.");
      return nullptr;
    }
    // A delta-gamma analysis prices its first state; its other states take that price.
    if (aps->analysis && aps->analysis->kind == 2 && aps->first_state < state)
      return get_state_value(x, aps->first_state + 2);
    return nullptr;  // the instrument's base values
  }
  if (!aps) return missing_record(x);
  std::int64_t kase = get_case_from_num(aps, state);
  std::int64_t draw = get_draw_from_num(aps, kase, state);
  std::int64_t horizon = get_hor_from_num(aps, kase, draw, state);
  std::int64_t record = status == kStatusCaseZero ? get_uncondstate_from_num(aps, horizon, draw)
                                                  : get_condstate_from_num(aps, kase, horizon);
  return record >= 2 ? get_state_value(x, record) : missing_record(x);
}

void report_failures(RSKCON* con, RSKEXEC* x, int failures) {
  RSKACT* action = pricing_action(x);
  for (int i = 0; i < failures; ++i) {
    if (++x->base_pricing.program_failures > kFailureReports) continue;
    const NameHead* name = action ? action_method_name(action) : nullptr;
    xpmlog(598, 3404, name ? name->length : 0, name ? name->text : "");
    if (action) rskactp(con, action, 1, 0);
  }
}

// The double of a variable's result slot in a state's record; null when it has none.
double* result_slot(RSKCON* con, unsigned char* record, int sys) {
  RSKVAR* v = con->system_vars[sys];
  if (!v || v->slot_state != 2 || !record || v->result_offset < 0) return nullptr;
  return reinterpret_cast<double*>(record + v->result_offset);
}

double number_at(const double* cell) { return cell ? *cell : missing_value(); }

// Whether the current instrument has cash flows to write for a skipped state.
bool writes_base_flows(RSKCON* con, RSKEXEC* x, RSKOUTD* cashflow) {
  if (!cashflow || !cashflow->open || x->cf_count <= 0) return false;
  return (x->current_type && x->current_type->cash_flows) || x->cf_copies[0];
}

// The cash flows of a priced state: the flow count the program set (or the count word of
// the Cash_Flows buffer), then yield, measures, income and buckets into the state's record.
void state_cash_flows(RSKCON* con, RSKEXEC* x, ThreadControlBlock* block, std::int64_t state,
                      RSKOUTD* cashflow) {
  unsigned char* record = block->results.cursor;
  double target = 0;
  int source = 0;
  const double* count = result_slot(con, record, kSysCashflow);
  if (!count) count = static_cast<const double*>(con->system_vars[kSysCashflow]
                                               ? con->system_vars[kSysCashflow]->value
                                               : nullptr);
  // The count the methods set in this task's program copy, when they name one.
  if (const double* own = instrument_flow_count(con, block)) count = own;
  double n = number_at(count);
  if (x->current_type && x->current_type->cash_flows && !is_missing(n))
    target = static_cast<double>(static_cast<long long>(n));
  if (target == 0 && x->cf_copies[0]) {
    std::int32_t words = 0;
    std::memcpy(&words, x->cf_copies[0], sizeof words);
    target = words;
    source = 1;
  }
  if (!x->income && !(x->bucket_mode && target > 0)) return;
  double scale = 1.0, duration = 0.0, convexity = 0.0;
  double price = number_at(reinterpret_cast<double*>(record));
  const std::int32_t offset = x->setup.position.rate_offset;
  const int fx_flag = offset >= 0 ? 1 : 0;
  double rate = 1.0;
  if (fx_flag) std::memcpy(&rate, block->states.cursor + offset, sizeof rate);
  CashFlowRun* run = cash_flow_run(con);
  // A state whose flows failed (said by process_cashflow) keeps its price; the pass that
  // priced it fails (cash_flow_failures_taken), as the base case does.
  if (process_cashflow(con, block, block->state_date, &price, &scale, &duration, &convexity,
                       x->income ? result_slot(con, record, kSysIntIncome) : nullptr,
                       run ? run->bucket_count : 0,
                       x->bucket_mode & 1 ? result_slot(con, record, kSysCFBucket) : nullptr,
                       x->bucket_mode & 2 ? result_slot(con, record, kSysCumBucket) : nullptr,
                       state, fx_flag, &rate, source, cashflow) != kCashFlowsDone)
    note_failed_state(run);
  auto store = [&](int sys, double v) {
    if (double* cell = result_slot(con, record, sys)) *cell = v;
  };
  if (x->macaulay) {
    store(kSysMacaulayDur, duration);
    store(kSysMacaulayCnvx, convexity);
  }
  if (x->modified) {
    bool no_scale = is_missing(scale) || scale < kCashFlowEpsilon;
    store(kSysModifiedDur,
          no_scale || is_missing(duration) ? missing_value() : duration * scale);
    store(kSysModifiedCnvx,
          no_scale || is_missing(convexity) ? missing_value() : convexity * scale * scale);
  }
}
// Counterparty scoring with per-state records: the record of run state state + 1 becomes the
// current record of the worker's copy.
void copy_scoring_record(RSKCON* con, ThreadControlBlock* block, std::int64_t state) {
  int length = 0;
  const void* record = scoring_state_record(con, state + 1, &length);
  if (!record || length <= 0) return;
  if (void* current = scoring_current_record(con, block->ordinal))
    std::memcpy(current, record, static_cast<std::size_t>(length));
}
}  // namespace

void set_state_runner(StateRunner runner) { g_runner = runner; }
void set_batch_states(bool on) { g_batch = on; }

AnalysisProcessing* get_res_from_num(RSKCON* con, std::int64_t state) {
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!x || !x->layout || state < 0) return nullptr;
  for (AnalysisProcessing* aps = x->layout->head; aps; aps = aps->next)
    if (static_cast<std::int64_t>(aps->first_state) + aps->state_count > state) return aps;
  return nullptr;
}

namespace {
std::int64_t draws_of(const AnalysisProcessing* aps) {
  return aps && aps->analysis ? aps->analysis->sim.draws : 0;
}
}  // namespace

std::int64_t get_case_from_num(const AnalysisProcessing* aps, std::int64_t state) {
  if (!aps) return -1;
  std::int64_t per_case = draws_of(aps) * aps->horizons;
  if (state < 0 || per_case < 1 || state < aps->first_state) return -1;
  return (state - aps->first_state) / per_case;
}

std::int64_t get_draw_from_num(const AnalysisProcessing* aps, std::int64_t kase,
                               std::int64_t state) {
  if (!aps || kase < 0 || state < 0 || aps->horizons < 1) return -1;
  std::int64_t per_case = draws_of(aps) * aps->horizons;
  if (kase > 0 && kase * per_case < 1) return -1;
  std::int64_t rest = state - aps->first_state - kase * per_case;
  return rest < 0 ? -1 : rest / aps->horizons;
}

std::int64_t get_hor_from_num(const AnalysisProcessing* aps, std::int64_t kase,
                              std::int64_t draw, std::int64_t state) {
  if (!aps || kase < 0 || draw < 0 || state < 0 || aps->horizons < 1) return -1;
  std::int64_t h = state - aps->first_state - (kase * draws_of(aps) + draw) * aps->horizons;
  return h < 0 ? -1 : h;
}

std::int64_t get_uncondstate_from_num(const AnalysisProcessing* aps, std::int64_t horizon,
                                      std::int64_t draw) {
  if (!aps || horizon < 0 || draw < 0) return 0;
  return aps->first_state + draw * aps->horizons + horizon + 2;
}

std::int64_t get_condstate_from_num(const AnalysisProcessing* aps, std::int64_t kase,
                                    std::int64_t horizon) {
  if (!aps || kase < 0 || horizon < 0) return 0;
  return aps->first_state + kase * aps->horizons * draws_of(aps) + horizon + 2;
}

const std::uint32_t* get_uncondmask_from_res(RSKCON* con, const AnalysisProcessing* aps,
                                             std::int64_t kase) {
  if (!con || !con->exec || !aps || !aps->uncond_masks || kase < 0) return nullptr;
  return reinterpret_cast<const std::uint32_t*>(aps->uncond_masks +
                                                kase * con->exec->change_flag_bytes);
}

const std::uint32_t* get_repmask_from_res(RSKCON* con, const AnalysisProcessing* aps,
                                          std::int64_t kase) {
  if (!con || !con->exec || !aps || !aps->rep_masks || kase < 0) return nullptr;
  return reinterpret_cast<const std::uint32_t*>(aps->rep_masks +
                                                kase * con->exec->change_flag_bytes);
}

double* get_state_value(RSKEXEC* x, std::int64_t record) {
  if (!x || !x->results) return nullptr;
  if (record < 0) record = 0;
  return reinterpret_cast<double*>(x->results + record * x->record_size);
}

namespace {

// The action codes of states [from, end) of simulation aps, case by case: a case's masks are
// tested once for all its states (what action_code gives each state); emit(first, end, code)
// takes each run of states that share a code. Whether any is priced.
template <class Emit>
bool simulation_codes(RSKCON* con, RSKEXEC* x, const AnalysisProcessing* aps, std::int64_t from,
                      std::int64_t end, Emit& emit) {
  const std::int64_t per_case = draws_of(aps) * aps->horizons;
  if (per_case < 1 || aps->horizons < 1) {
    emit(from, end, kCodePrice);
    return from < end;
  }
  bool any = false;
  for (std::int64_t s = from; s < end;) {
    const std::int64_t kase = get_case_from_num(aps, s);
    const std::int64_t case_end =
        std::min(end, static_cast<std::int64_t>(aps->first_state) + (kase + 1) * per_case);
    if (kase < 1) {
      emit(s, case_end, kCodePrice);
      any = true;
    } else if (!depends(x, get_uncondmask_from_res(con, aps, kase))) {
      emit(s, case_end, kCodeCaseZero);
    } else {
      // Draw 0 of the case is priced; its other draws by the replication mask.
      const std::int64_t draw_one =
          std::min(case_end, static_cast<std::int64_t>(aps->first_state) + kase * per_case +
                                 aps->horizons);
      const std::int32_t rest =
          depends(x, get_repmask_from_res(con, aps, kase)) ? kCodePrice : kCodeDrawZero;
      emit(s, std::max(s, draw_one), kCodePrice);
      emit(std::max(s, draw_one), case_end, rest);
      any = any || s < draw_one || rest == kCodePrice;
    }
    s = case_end;
  }
  return any;
}

// The action code of every state, as runs of states that share one: emit(first, end, code) for
// consecutive runs that cover the run's states in order. Whether any state is to be priced.
template <class Emit>
bool action_code_runs(RSKCON* con, Emit&& emit) {
  RSKEXEC* x = con->exec;
  bool any = false;
  const std::int64_t n = run_states(x);
  // The analysis of each state as get_res_from_num finds it: the first in run order that ends
  // after the state. As the states go up, that analysis only moves further down the list.
  const AnalysisProcessing* aps = get_res_from_num(con, 0);
  bool simulation = aps && is_simulation(aps->analysis);
  auto end_of = [n](const AnalysisProcessing* a) {
    return a ? std::min<std::int64_t>(n, static_cast<std::int64_t>(a->first_state) + a->state_count)
             : n;
  };
  for (std::int64_t s = 0; s < n;) {
    while (aps && end_of(aps) <= s) {
      aps = aps->next;
      simulation = aps && is_simulation(aps->analysis);
    }
    const std::int64_t end = std::max(end_of(aps), s + 1);
    // Without dependency masks every state outside a simulation's cases is priced.
    if (x->run_all || (!x->change_masks && (!simulation || x->price_every_state))) {
      emit(s, end, kCodePrice);
      any = true;
    } else if (aps && simulation && !x->price_every_state) {
      any = simulation_codes(con, x, aps, s, end, emit) || any;
    } else {
      for (std::int64_t t = s; t < end; ++t) {
        const std::int32_t code = action_code(con, x, aps, simulation, t);
        emit(t, t + 1, code);
        any = any || code == kCodePrice;
      }
    }
    s = end;
  }
  return any;
}

// Writes code into the entries [first, end) of codes. Most states are priced: a zero code is
// written as bytes (a store a word is several times slower).
void write_code(std::int32_t* codes, std::int64_t first, std::int64_t end, std::int32_t code) {
  if (first >= end) return;
  if (code == 0)
    std::memset(codes + first, 0, static_cast<std::size_t>(end - first) * sizeof *codes);
  else
    std::fill(codes + first, codes + end, code);
}

// Sets the action code of every state; whether any state is to be priced.
bool fill_action_codes(RSKCON* con) {
  std::int32_t* codes = con->exec->action_codes;
  if (!codes) return true;
  return action_code_runs(con, [codes](std::int64_t first, std::int64_t end, std::int32_t code) {
    write_code(codes, first, end, code);
  });
}

}  // namespace

int rskex0(RSKCON* con) {
  if (failed(con)) return 1;
  fill_action_codes(con);
  return 0;
}

namespace {

// Turns rows [row, row + count) of a slice's raw program outputs into stored prices.
void process_rows(RSKCON* con, ThreadControlBlock* block, std::int64_t row, std::int64_t count) {
  RSKEXEC* x = con->exec;
  auto* start = reinterpret_cast<double*>(block->results.start);
  if (!start || count <= 0) return;
  const int doubles = x->record_doubles;
  double* first = start + row * doubles;
  double* exposure = x->exposure ? first + 1 : first;
  double* extra = first + (x->exposure ? 2 : 1);
  int extra_count = doubles - (x->exposure ? 2 : 1) - (x->keep_unadjusted ? 1 : 0);
  double* unadjusted = x->keep_unadjusted ? first + doubles - 1 : nullptr;
  const std::int32_t offset = x->setup.position.rate_offset;
  const int fx_flag = offset >= 0 && block->states.start ? 1 : 0;
  const double one = 1.0;
  const double* rate =
      fx_flag ? reinterpret_cast<const double*>(block->states.start + row * block->states.step +
                                                offset)
              : &one;
  process_prices(con, static_cast<int>(count), first, exposure, extra_count > 0 ? extra : nullptr,
                 std::max(extra_count, 0), doubles, 0, fx_flag, rate,
                 fx_flag ? block->states.step : 0, block->statuses.start + row, unadjusted,
                 block->slice_first + row);
}

std::int64_t slice_rows(const RSKEXEC* x, const ThreadControlBlock* block) {
  return std::min<std::int64_t>(block->slice_states, run_states(x) - block->slice_first);
}

// Post-processes the rows of a slice that were priced (priced true) or that take another
// state's price (false), run by run. Priced rows depend on nothing but their own record, so
// each worker processes its own; a taken-over row reads its source's processed record, so
// those are processed on the calling task in state order once every slice is priced.
void process_slice(RSKCON* con, ThreadControlBlock* block, bool priced) {
  const std::int64_t n = slice_rows(con->exec, block);
  const unsigned char* status = block->statuses.start;
  if (!status) return;
  for (std::int64_t i = 0; i < n;) {
    const bool is_priced = status[i] == kStatusPriced;
    const std::int64_t j = i + status_span(status, i, n, is_priced);
    if (is_priced == priced) process_rows(con, block, i, j - i);
    i = j;
  }
}

}  // namespace

namespace {

using Clock = PassClock;

// The states of a slice and the doubles of a record, when the caller knows them: a pass of a
// block reads them once, rather than each item from the fields of the execution block beside
// those the calling task writes meanwhile.
struct SliceShape {
  std::int64_t states = 0;
  int doubles = 1;
};

// Prices the block's slice with the price action given, from a start time taken by the caller;
// the time it ended, which the caller may take as its own end or as the next slice's start
// (one clock reading less per slice). The priced rows are post-processed when process is set.
Clock::time_point price_states_of(RSKCON* con, ThreadControlBlock* block, Clock::time_point start,
                                  RSKACT* action, bool base_flows, bool process,
                                  const SliceShape* shape = nullptr) {
  RSKEXEC* x = con->exec;
  block->running = 1;
  block->failures = 0;
  if (action) rskmact(con, action, kBlockMain, 1, block->ordinal);
  const std::int64_t n =
      shape ? shape->states
            : std::min<std::int64_t>(block->slice_states, run_states(x) - block->slice_first);
  for (WalkedVector* v : {&block->states, &block->results, &block->actions, &block->statuses})
    rewind(*v);
  block->current_state = block->slice_first;
  const StateRunner runner = g_runner ? g_runner : &run_program;
  const int doubles = shape ? shape->doubles : std::max(x->record_doubles, 1);
  OutputRunState* outputs = output_run_state(con);
  RSKOUTD* cashflow = outputs ? output_descriptor(outputs, kOutCashflow) : nullptr;
  int scoring_length = 0;
  const bool scoring = scoring_state_record(con, block->slice_first + 1, &scoring_length) != nullptr;
  const bool cash_flows = x->income || x->bucket_mode || x->macaulay || x->modified;
  // Runs of priced states go in one call of the copy (in batch where it allows) when nothing
  // but the price record differs per state.
  bool runs = !g_runner && con->compiler && !scoring && !cash_flows;
  bool batch = g_batch;
  // The analysis of the current state (get_res_from_num), looked up again only once the states
  // pass its end: the slice's states go up.
  const AnalysisProcessing* aps = nullptr;
  std::int64_t aps_end = -1;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t state = block->current_state;
    // The action codes are 4-byte entries: the slice's code i lies i entries after its start.
    std::int32_t code = 0;
    std::memcpy(&code, block->actions.start + i * sizeof code, sizeof code);
    unsigned char* status = block->statuses.cursor;
    if (code != kCodePrice) {
      if (state >= aps_end) {
        aps = get_res_from_num(con, state);
        aps_end = aps ? static_cast<std::int64_t>(aps->first_state) + aps->state_count
                      : INT64_MAX;
      }
      *status = skipped_status(aps, code);
      if (base_flows)
        // a lost row drops its data set at the close
        (void)output_baseCF(con, state, x->state_date, cashflow, block);
      ++block->skipped;
      ++block->pass_skipped;
    } else if (const std::int64_t run = runs ? priced_run(block, i, n) : 0;
               run >= kBatchStates && price_run(con, block, run, doubles, &batch)) {
      i += run - 1;
      continue;  // the run advanced the cursors
    } else {
      if (run >= kBatchStates) runs = false;  // the copy does not run states in one call
      block->state_date = current_state_date(x, block);
      if (scoring) copy_scoring_record(con, block, state);
      if (runner(con, block, state) != 0) priced_nothing(block, doubles);
      if (cash_flows) state_cash_flows(con, x, block, state, cashflow);
      ++block->priced;
      *status = kStatusPriced;
    }
    next_state(block);
  }
  if (action) rskmact(con, action, kBlockMain, 0, block->ordinal);
  if (process) process_slice(con, block, true);
  const Clock::time_point end = Clock::now();
  block->elapsed += std::chrono::duration<double>(end - start).count();
  block->running = 0;
  return end;
}

// rskex1 from a start time taken by the caller: the current instrument's price action.
Clock::time_point price_slice(RSKCON* con, ThreadControlBlock* block, Clock::time_point start) {
  RSKEXEC* x = con->exec;
  OutputRunState* outputs = output_run_state(con);
  RSKOUTD* cashflow = outputs ? output_descriptor(outputs, kOutCashflow) : nullptr;
  return price_states_of(con, block, start, pricing_action(x), writes_base_flows(con, x, cashflow),
                         true);
}

}  // namespace

void rskex1(RSKCON* con, ThreadControlBlock* block) { price_slice(con, block, Clock::now()); }

int qx_rskex1(void* record) {
  auto** words = static_cast<void**>(record);
  rskex1(static_cast<RSKCON*>(words[0]), static_cast<ThreadControlBlock*>(words[1]));
  return 0;
}

int rsktdPP(RSKCON* con, ThreadControlBlock* block) {
  process_rows(con, block, 0, slice_rows(con->exec, block));
  return 0;
}

int rskex2(RSKCON* con) {
  if (failed(con)) return 1;
  RSKEXEC* x = con->exec;
  OutputRunState* s = output_run_state(con);
  if (x->base_pricing.no_price_observations || !s || !x->first_state_record) return 0;
  const std::int64_t n = run_states(x);
  if (n <= 0) return 0;
  double* first = x->first_state_record;
  const int doubles = x->record_doubles;
  double* exposure = x->exposure ? first + 1 : first;
  double* unadjusted = x->keep_unadjusted ? first + doubles - 1 : first;
  const std::int32_t offset = x->setup.position.rate_offset;
  const int fx_flag = offset >= 0 && x->state_vectors ? 1 : 0;
  const double one = 1.0;
  const double* rate =
      fx_flag ? reinterpret_cast<const double*>(x->state_vectors + offset) : &one;
  const std::int64_t step = fx_flag ? x->area_size : 0;
  if (RSKOUTD* d = output_descriptor(s, kOutValues); d && d->open) {
    int rc = output_prices(con, static_cast<int>(n), first, exposure, unadjusted, doubles, 0,
                           fx_flag, rate, step, x->status_bytes, d);
    if (rc != 0) return rc;
  }
  return output_prices(con, static_cast<int>(n), first, exposure, unadjusted, doubles, 0,
                       fx_flag, rate, step, x->status_bytes, output_descriptor(s, kOutAllpriceV));
}

namespace {

// Whether the host exports a thread kernel: without one a pass prices on the calling task.
bool host_threads() {
  QXKERNEL* kernel = Exported_QXHandle;
  if (!kernel || !kernel->routines) return false;
  void* const* r = kernel->routines;
  return r[qx_slot::thread_create] && r[qx_slot::event_create] && r[qx_slot::current_task];
}

// The threads a pass of the current instrument uses: one per worker block, fewer when the
// states are too few to give each thread kStatesPerTask, and 1 (the calling task alone) for a
// pass of fewer than kStatesToWake states.
int pass_threads(RSKCON* con, RSKEXEC* x, int workers) {
  if (!x->threaded || workers <= 1) return 1;
  // Workers run their own program copies; a shared copy cannot run on two threads.
  if (con->compiler && !x->per_worker) return 1;
  // A counterparty's scored variables have one storage that each priced state fills with
  // that state's scores: the states are priced one after another.
  if (scoring_current_record(con, 0)) return 1;
  const std::int64_t states = run_states(x);
  if (states < kStatesToWake) return 1;
  return static_cast<int>(std::clamp<std::int64_t>(states / kStatesPerTask, 1, workers));
}

// Whether a pass may price any range of states with any worker's program copy: the states'
// prices depend on nothing but the state and the instrument (no scored records, no cash flows,
// no test runner), so a range is a task of its own, whichever copy prices it.
bool ranges_pass(RSKCON* con, RSKEXEC* x) {
  if (g_runner || !con->compiler) return false;
  if (x->income || x->bucket_mode || x->macaulay || x->modified) return false;
  if (scoring_current_record(con, 0)) return false;
  int length = 0;
  if (scoring_state_record(con, 1, &length)) return false;
  OutputRunState* outputs = output_run_state(con);
  return !writes_base_flows(con, x, outputs ? output_descriptor(outputs, kOutCashflow) : nullptr);
}

// What one thread of a pass counted, folded into its worker block when the pass ends; a cache
// line of its own, so that threads write no line another thread writes.
struct alignas(64) ThreadTally {
  std::int64_t priced = 0, skipped = 0, batched = 0, pass_skipped = 0;
  std::int32_t failures = 0;
  unsigned char running = 0;
  double elapsed = 0;
};

// What the tasks of a pass write to the log and the listing (the notes of their runs, PUT
// lines), held task by task and written in task order once the pass is over: the log gets the
// states' lines in state order, as one worker pricing them all writes them, and the run-time
// notes a program shows are its first in that order, however many threads price. A pass on the
// calling task alone (threads 1) writes as it goes, in that order already.
class TaskOutput {
 public:
  TaskOutput(int tasks, int threads)
      : holds_(threads > 1 ? static_cast<std::size_t>(std::max(tasks, 0)) : 0, nullptr) {}
  TaskOutput(const TaskOutput&) = delete;
  TaskOutput& operator=(const TaskOutput&) = delete;
  ~TaskOutput() {
    for (void* hold : holds_)
      if (hold) xplrels(hold);
  }
  // Task `task` runs from here to stop on the calling thread: what it writes waits.
  void start(int task) {
    if (!holds_.empty()) holds_[static_cast<std::size_t>(task)] = xplhold();
  }
  void stop() {
    if (!holds_.empty()) xplstop();
  }

 private:
  std::vector<void*> holds_;
};

// A pass over ranges of states: range i covers states [i * size, min((i + 1) * size, states)),
// priced by the program copy of the worker block of the thread that takes it.
struct RangesPass {
  RSKCON* con;
  std::int64_t states, size;
  ThreadTally* tallies;
  TaskOutput* output;
};

// Points a copy of a worker block at states [first, first + count) of the run.
void cover(const RSKEXEC* x, ThreadControlBlock* b, std::int64_t first, std::int64_t count) {
  const std::int64_t record = static_cast<std::int64_t>(x->record_doubles) * 8;
  auto at = [](unsigned char* base, std::int64_t offset) { return base ? base + offset : nullptr; };
  unsigned char* state = at(x->state_vectors, first * x->area_size);
  unsigned char* result =
      at(reinterpret_cast<unsigned char*>(x->first_state_record), first * record);
  unsigned char* codes = at(reinterpret_cast<unsigned char*>(x->action_codes), 4 * first);
  unsigned char* status = at(x->status_bytes, first);
  b->slice_first = static_cast<std::int32_t>(first);
  b->slice_states = static_cast<std::int32_t>(count);
  b->states = {state, state, x->area_size};
  b->results = {result, result, record};
  b->actions = {codes, codes, 1};
  b->statuses = {status, status, 1};
  b->priced = b->skipped = b->batched = b->pass_skipped = b->failures = 0;
  b->elapsed = 0;
}

void price_range(void* argument, int range, int thread) {
  auto* pass = static_cast<RangesPass*>(argument);
  RSKEXEC* x = pass->con->exec;
  const std::int64_t first = range * pass->size;
  ThreadControlBlock b = x->worker_blocks[thread];
  cover(x, &b, first, std::min(pass->size, pass->states - first));
  pass->output->start(range);
  price_slice(pass->con, &b, Clock::now());
  pass->output->stop();
  ThreadTally& t = pass->tallies[thread];
  t.priced += b.priced;
  t.skipped += b.skipped;
  t.batched += b.batched;
  t.pass_skipped += b.pass_skipped;
  t.failures += b.failures;
  t.running = std::max(t.running, b.running);
  t.elapsed += b.elapsed;
}

// A pass in which each worker block prices its own slice (block i is task i).
struct BlocksPass {
  RSKCON* con;
  TaskOutput* output;
};

void price_block(void* argument, int block, int) {
  auto* pass = static_cast<BlocksPass*>(argument);
  pass->output->start(block);
  price_slice(pass->con, &pass->con->exec->worker_blocks[block], Clock::now());
  pass->output->stop();
}

// Ranges of about a quarter of a thread's share of the states (at least kStatesPerTask), so
// that a thread that falls behind leaves its last ranges to the others.
std::int64_t range_size(std::int64_t states, int threads) {
  const std::int64_t share = (states + 4 * threads - 1) / (4 * threads);
  return std::min(states, std::max<std::int64_t>(share, kStatesPerTask));
}

// Prices every state of the run in ranges over `threads` threads; the failures, counts and
// busy time of each thread go to its worker block, and the rows that take another state's
// price are post-processed here, in state order, once every range is priced.
void price_ranges(RSKCON* con, RSKEXEC* x, int threads) {
  const std::int64_t states = run_states(x);
  std::vector<ThreadTally> tallies(static_cast<std::size_t>(threads));
  const std::int64_t size =
      threads > 1 ? range_size(states, threads) : std::max<std::int64_t>(states, 1);
  const int ranges = static_cast<int>((states + size - 1) / size);
  {
    TaskOutput output(ranges, threads);
    RangesPass pass{con, states, size, tallies.data(), &output};
    run_pricing_tasks(ranges, threads, &price_range, &pass);
  }
  std::int64_t skipped = 0;
  for (int t = 0; t < threads; ++t) {
    ThreadControlBlock& b = x->worker_blocks[t];
    const ThreadTally& tally = tallies[static_cast<std::size_t>(t)];
    b.priced += static_cast<std::int32_t>(tally.priced);
    b.skipped += static_cast<std::int32_t>(tally.skipped);
    b.batched += static_cast<std::int32_t>(tally.batched);
    b.failures = tally.failures;
    b.running = tally.running;
    b.elapsed += tally.elapsed;
    skipped += tally.pass_skipped;
  }
  if (skipped != 0) {
    ThreadControlBlock whole = x->worker_blocks[0];
    cover(x, &whole, 0, states);
    process_slice(con, &whole, false);
  }
}

}  // namespace

namespace {

void hook_skipped_sources() {
  static const bool hooked = (set_skipped_state_source(&skipped_source), true);
  (void)hooked;
}

// The area of the instrument variables that copy `copy` reads: its own from copy 1 on, when
// the copies have areas of their own, else the run's current instrument variables.
unsigned char* instrument_area(RSKCON* con, int copy) {
  const RSKCMP* c = con->compiler;
  RSKEXEC* x = con->exec;
  if (copy <= 0 || !c || !c->instrument_areas || c->instrument_base != x->instvar_current ||
      copy >= c->instrument_copies)
    return x->instvar_current;
  return c->instrument_areas[copy];
}

// Loads every copy's own area with the current instrument's variables.
void share_instrument_values(RSKCON* con) {
  const RSKCMP* c = con->compiler;
  RSKEXEC* x = con->exec;
  if (!c || !c->instrument_areas || c->instrument_base != x->instvar_current) return;
  for (int k = 1; k < c->instrument_copies; ++k)
    std::memcpy(c->instrument_areas[k], x->instvar_current,
                static_cast<std::size_t>(c->instrument_size));
}

}  // namespace

int rskexec(RSKCON* con) {
  if (failed(con)) return 1;
  RSKEXEC* x = con->exec;
  hook_skipped_sources();
  if (con->debug && x->run.portfolio && x->run.portfolio->presented < 50)
    xpsout("Debug note: rskexec entered.");
  if (failed(con)) return 1;
  share_instrument_values(con);
  const bool any_priced = fill_action_codes(con);
  const auto start = Clock::now();
  TypeTiming* timing = x->current_timing;
  const int workers = x->worker_blocks ? std::max(x->workers_in_use, 1) : 0;
  if (workers == 0) return 1;
  for (int w = 0; w < workers; ++w) x->worker_blocks[w].pass_skipped = 0;

  // A calling task that holds its output prices alone: the tasks of a pass hold theirs.
  const int threads = host_threads() && !xplheld() ? pass_threads(con, x, workers) : 1;
  // The date a priced state gives _date_, set here: the workers' post-processing then finds
  // it set and only reads it.
  if (threads > 1 && any_priced)
    x->date_value = x->base_pricing.base_case_mode ? x->base_date_value : x->state_date;
  // Each copy a pass uses is made on the calling task: the session's copy table is not grown
  // by workers.
  if (threads > 1 && con->compiler)
    for (int w = 0; w < workers; ++w) rskcmpg(con, x->worker_blocks[w].ordinal);
  Clock::time_point end = start;
  if (ranges_pass(con, x) && (threads > 1 || workers > 1)) {
    // Ranges of states over the threads; with one thread, every state in one range (what
    // each worker's slice would cost again, the calling task pays once).
    for (int w = 0; w < workers; ++w) x->worker_blocks[w].failures = 0;
    price_ranges(con, x, threads);
    end = Clock::now();
  } else if (threads > 1) {
    TaskOutput output(workers, threads);
    BlocksPass pass{con, &output};
    run_pricing_tasks(workers, threads, &price_block, &pass);
    end = Clock::now();
  } else {
    for (int w = 0; w < workers; ++w) end = price_slice(con, &x->worker_blocks[w], end);
  }

  const double elapsed = std::chrono::duration<double>(end - start).count();

  // The calling task merges the slices in state order.
  int result = 0;
  for (int w = 0; w < workers; ++w) {
    ThreadControlBlock& b = x->worker_blocks[w];
    result = std::max<int>(result, b.running);
    report_failures(con, x, b.failures);
    if (b.pass_skipped != 0) process_slice(con, &b, false);
  }
  // The CASHFLOW rows the workers buffered, in state order.
  if (CashFlowRun* run = cash_flow_run(con); run && run->work) {
    OutputRunState* outputs = output_run_state(con);
    if (RSKOUTD* d = outputs ? output_descriptor(outputs, kOutCashflow) : nullptr)
      result = std::max(
          result,
          flush_cashflow_rows(con, run->work, run->work_count, d, run->writer) != 0 ? 1 : 0);
  }
  x->run.pricing_seconds += elapsed;
  // The run's counters of states priced and taken over are summed from the worker blocks at
  // the end of each pricing pass (get_counts); the type's timing counts its instruments (the
  // base pricing does) and takes the time.
  if (timing) timing->elapsed += elapsed;
  result = std::max(result, cash_flow_failures_taken(cash_flow_run(con)));
  return std::max(rskex2(con), result);
}

// ---- Instruments in flight ----

namespace {

// A block holds at most so many instruments, or instruments of so many states in all: enough
// that the helpers a pass wakes have work for far longer than waking them takes (a thousand
// states of a small method price in a few microseconds), few enough that the block's records
// take a few megabytes.
constexpr int kBlockInstruments = 1024;
constexpr std::int64_t kBlockStates = 262144;
// An item of a block prices at most this many states of one instrument.
constexpr std::int64_t kItemStates = 1024;
// The items of a pass are grouped by at most so many actions; the instruments of any further
// action share the last group.
constexpr std::size_t kOrderGroups = 64;

// The states of an item of a pass over `states` states on `workers` threads: about a quarter of
// a thread's share, so that a thread that falls behind leaves its last items to the others,
// between kStatesPerTask and kItemStates. A block of many instruments gets items of
// kItemStates; a block of a few instruments of many states, still four items a thread.
std::int64_t item_states(std::int64_t states, int workers) {
  const std::int64_t share = (states + 4 * workers - 1) / (4 * std::max(workers, 1));
  return std::clamp(share, kStatesPerTask, kItemStates);
}

// The type has what a block cannot price apart from the other instruments: arrays, cash
// flows, delta-gamma values, output or computed variables, or steps of its own around the
// instrument's pricing.
bool type_in_flight(const RSKCLS* type) {
  if (!type || !type->price.set || type->cash_flows || type->quadratic) return false;
  const RSKACT& action = type->price_action;
  if (action.labels[kBlockInstInit] != 0 || action.labels[kBlockInstTerm] != 0) return false;
  for (VariableListNode* n = type->members_head; n; n = n->next) {
    const RSKVAR* v = n->var;
    if (v && (v->data_type == kTypeArray || v->role == kRoleComputed || v->kind == kKindOutput))
      return false;
  }
  return true;
}

// Writes the action codes of states [first, end) from the runs that cover them.
template <class Run>
void write_codes(const std::vector<Run>& runs, std::int32_t* codes, std::int64_t first,
                 std::int64_t end) {
  for (const Run& r : runs) {
    if (r.end <= first) continue;
    if (r.first >= end) break;
    write_code(codes, std::max(first, r.first), std::min(end, r.end), r.code);
  }
}

}  // namespace

bool PricingBlock::eligible(RSKCON* con) {
  RSKEXEC* x = con ? con->exec : nullptr;
  const RSKCMP* c = con ? con->compiler : nullptr;
  if (!x || !c || g_runner || con->debug || !x->per_worker || !x->threaded || !x->worker_blocks)
    return false;
  if (std::max(x->workers_in_use, 1) <= 1 || !host_threads()) return false;
  if (!x->action_codes || !x->status_bytes || !x->first_state_record || !x->state_vectors ||
      x->base_pricing.base_case_mode || x->slot_count > 0 ||
      x->setup.position.missing)
    return false;
  // Any number of states: an instrument of many states is shared out over the workers as
  // items of ranges of its states, beside the other instruments of its block.
  const std::int64_t states = run_states(x);
  if (states <= 0 || states > x->priced_states) return false;
  // Members reached through pointers or references follow storage that every copy shares.
  const RunStructures& rs = c->structures;
  if (!rs.finished || rs.indirect || rs.pointer_count != 0 || rs.lists[kListReference].count != 0)
    return false;
  // The copies read instrument values of their own, or none.
  if (c->instrument_areas &&
      (c->instrument_base != x->instvar_current || c->instrument_copies < program_copies(con)))
    return false;
  return type_in_flight(x->current_type) && ranges_pass(con, x);
}

bool PricingBlock::type_eligible(const RSKCLS* type) { return type_in_flight(type); }

bool PricingBlock::fills_records(RSKCON* con) {
  const RSKEXEC* x = con->exec;
  const std::int64_t written =
      run_states(x) * static_cast<std::int64_t>(std::max(x->record_doubles, 1)) * 8;
  return written >= static_cast<std::int64_t>(x->priced_states) * x->record_size;
}

bool PricingBlock::add(RSKCON* con, const unsigned char* values, std::size_t bytes) {
  RSKEXEC* x = con->exec;
  con_ = con;
  const auto doubles = static_cast<std::size_t>(std::max(x->record_doubles, 1));
  // The block's memory takes the most a block holds: instruments join until they have
  // kBlockStates states, and every instrument of a run has the run's states, so the last to
  // join takes it at most one instrument's states past that.
  if (used_ == 0 && !run_records_) {
    const auto most =
        static_cast<std::size_t>(kBlockStates + std::max<std::int64_t>(run_states(x), 1));
    const std::size_t per_state = doubles * sizeof(double) + sizeof(std::int32_t) + 1;
    (void)memory_.reserve(most * per_state + 3 * 64 * static_cast<std::size_t>(kBlockInstruments));
  }
  if (used_ == static_cast<int>(slots_.size())) slots_.emplace_back();
  Slot& s = slots_[static_cast<std::size_t>(used_++)];
  const std::int64_t n = run_states(x);
  const std::size_t states = static_cast<std::size_t>(n);
  s.states = n;
  s.action = pricing_action(x);
  s.values = values;
  s.value_bytes = values ? bytes : 0;
  s.kept = nullptr;
  // The codes are kept as runs of states (most often one run) and written into the slot by
  // the workers, item by item: nothing reads them before the pass.
  s.code_runs.clear();
  s.any_priced = action_code_runs(con, [&s](std::int64_t first, std::int64_t end,
                                           std::int32_t code) {
    if (first >= end) return;
    if (!s.code_runs.empty() && s.code_runs.back().code == code && s.code_runs.back().end == first)
      s.code_runs.back().end = end;
    else
      s.code_runs.push_back({first, end, code});
  });
  // An instrument whose every state is priced reads its codes from the block's zeros: none
  // are written for it.
  if (used_ == 1 && !run_records_ && zero_codes_.size() < states) zero_codes_.assign(states, 0);
  s.zero_codes = s.code_runs.size() == 1 && s.code_runs[0].code == kCodePrice &&
                 s.code_runs[0].first == 0 && s.code_runs[0].end == n &&
                 zero_codes_.size() >= states;
  if (!s.zero_codes) s.codes.place(memory_, states);
  // Cleared by the workers, item by item, before they price into them.
  s.records.place(memory_, states * doubles);
  s.statuses.place(memory_, states);
  s.plain = plain_processing(con);
  s.all_processed = false;
  states_ += n;
  return used_ >= kBlockInstruments || states_ >= kBlockStates;
}

bool PricingBlock::add(RSKCON* con, const InstrumentValues* values) {
  const bool full = add(con, nullptr, 0);
  slots_[static_cast<std::size_t>(used_ - 1)].kept = values;
  return full;
}

void PricingBlock::price_item(void* argument, int index, int thread) {
  auto* self = static_cast<PricingBlock*>(argument);
  RSKCON* con = self->con_;
  const PassShape& pass = self->shape_;
  Item& item = self->items_[static_cast<std::size_t>(index)];
  Slot& s = self->slots_[static_cast<std::size_t>(item.slot)];
  ThreadControlBlock b = pass.worker_blocks[thread];
  const int copy = program_copy(con, b.ordinal);
  // The copy prices this item's instrument: its variables where the copy's symbols lie.
  if (unsigned char* area = instrument_area(con, copy); area && s.kept)
    s.kept->write_into(area);
  else if (area && s.value_bytes > 0)
    std::memcpy(area, s.values, s.value_bytes);
  const std::int64_t record = pass.doubles;
  unsigned char* state = pass.state_vectors + item.first * pass.area_size;
  auto* result = reinterpret_cast<unsigned char*>(s.records.data() + item.first * record);
  auto* codes = reinterpret_cast<unsigned char*>(self->codes_of(s) + item.first);
  unsigned char* status = s.statuses.data() + item.first;
  b.slice_first = static_cast<std::int32_t>(item.first);
  b.slice_states = static_cast<std::int32_t>(item.count);
  b.states = {state, state, pass.area_size};
  b.results = {result, result, record * 8};
  b.actions = {codes, codes, 1};
  b.statuses = {status, status, 1};
  b.priced = b.skipped = b.batched = b.pass_skipped = b.failures = 0;
  b.elapsed = 0;
  if (!s.zero_codes) write_codes(s.code_runs, s.codes.data(), item.first, item.first + item.count);
  // The records start from zero, as the run's do for a pass of its own: a run may leave a
  // double of its record as it finds it. Every status byte is written as its state is priced
  // or skipped.
  std::fill(s.records.data() + item.first * record,
            s.records.data() + (item.first + item.count) * record, 0.0);
  // The thread's copy runs the instrument's action: switched on here unless it is on already.
  ThreadAction& on = self->actions_[static_cast<std::size_t>(thread)];
  if (on.on != s.action) {
    if (on.on) rskmact(con, on.on, kBlockMain, 0, on.ordinal);
    if (s.action) rskmact(con, s.action, kBlockMain, 1, b.ordinal);
    on = ThreadAction{s.action, b.ordinal};
  }
  // What the runs write waits here: an instrument whose runs write anything is priced again
  // in its turn, so that its lines come where and as often as they would.
  void* hold = xplhold();
  const SliceShape shape{item.count, static_cast<int>(record)};
  price_states_of(con, &b, Clock::now(), nullptr, false, false, &shape);
  // The priced rows depend on nothing but their own record and the instrument's position:
  // processed here, on the worker, when they are plain.
  process_plain_rows(s.plain, reinterpret_cast<double*>(result), status, item.count);
  item.said = xplsize(hold) > 0;
  xpldrop(hold);
  item.priced = b.priced;
  item.skipped = b.skipped;
  item.batched = b.batched;
  item.pass_skipped = b.pass_skipped;
  item.failures = b.failures;
  item.running = b.running;
  item.elapsed = b.elapsed;
  item.thread = thread;
  // The arithmetic faults of the item's runs, which the copy counted.
  item.faults = 0;
  item.first_fault = 0;
  CMPPGM* programs[2] = {b.program, copy >= 0 ? rskcmpg(con, copy) : nullptr};
  for (int k = 0; k < 2; ++k) {
    if (!programs[k] || (k == 1 && programs[1] == programs[0])) continue;
    double at = 0;
    const long n = cmpmflt(programs[k], &at, 1);
    if (n > 0 && (item.faults == 0 || at < item.first_fault)) item.first_fault = at;
    if (n > 0) item.faults += n;
  }
}

void PricingBlock::pass_task(void* argument, int task, int thread) {
  auto* self = static_cast<PricingBlock*>(argument);
  const int others = self->other_.count;
  if (task < others)
    self->other_.task(self->other_.argument, task, thread);
  else
    price_item(self, self->order_[static_cast<std::size_t>(task - others)], thread);
}

void PricingBlock::order_items() {
  order_.clear();
  order_.reserve(items_.size());
  // The groups in the order their first instrument joined; few instrument types, most often.
  std::vector<const RSKACT*> groups;
  std::vector<int> group_of(static_cast<std::size_t>(used_));
  for (int i = 0; i < used_; ++i) {
    const RSKACT* a = slots_[static_cast<std::size_t>(i)].action;
    auto at = std::find(groups.begin(), groups.end(), a);
    if (at == groups.end() && groups.size() >= kOrderGroups) at = groups.end() - 1;
    if (at == groups.end()) at = groups.insert(groups.end(), a);
    group_of[static_cast<std::size_t>(i)] = static_cast<int>(at - groups.begin());
  }
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (int i = 0; i < used_; ++i) {
      if (group_of[static_cast<std::size_t>(i)] != static_cast<int>(g)) continue;
      const Slot& s = slots_[static_cast<std::size_t>(i)];
      for (std::size_t k = s.first_item; k < s.first_item + s.items; ++k)
        order_.push_back(static_cast<int>(k));
    }
}

void PricingBlock::price(RSKCON* con, const OtherTasks* other) {
  if (begin_pass(con, other, false)) end_pass(con);
}

bool PricingBlock::start(RSKCON* con, const OtherTasks* other) {
  if (begin_pass(con, other, true) && !in_flight_) end_pass(con);
  return in_flight_;
}

void PricingBlock::wait(RSKCON* con) {
  if (in_flight_) end_pass(con);
}

bool PricingBlock::apart_from_calling_task(RSKCON* con, int threads) const {
  RSKEXEC* x = con->exec;
  const ThreadControlBlock& own = x->worker_blocks[0];
  const CMPPGM* mine[3] = {rskcmpg(con, 0), own.program,
                           own.ordinal >= 0 ? rskcmpg(con, program_copy(con, own.ordinal)) : nullptr};
  for (int t = 1; t < threads; ++t) {
    const ThreadControlBlock& b = x->worker_blocks[t];
    const int copy = program_copy(con, b.ordinal);
    const CMPPGM* own_copy = copy > 0 ? rskcmpg(con, copy) : nullptr;
    if (!own_copy || instrument_area(con, copy) == x->instvar_current) return false;
    for (const CMPPGM* p : {static_cast<const CMPPGM*>(b.program), own_copy})
      if (p && std::find(std::begin(mine), std::end(mine), p) != std::end(mine)) return false;
  }
  return true;
}

bool PricingBlock::begin_pass(RSKCON* con, const OtherTasks* other, bool overlap) {
  RSKEXEC* x = con->exec;
  con_ = con;
  in_flight_ = false;
  hook_skipped_sources();
  items_.clear();
  // Kept by value: a pass in flight outlives the caller's record of them.
  other_ = other && other->count > 0 ? *other : OtherTasks{};
  const int others = other_.count;
  bool any_priced = false;
  const int workers = std::max(x->workers_in_use, 1);
  const std::int64_t size = item_states(states_, workers);
  for (int i = 0; i < used_; ++i) {
    Slot& s = slots_[static_cast<std::size_t>(i)];
    any_priced = any_priced || s.any_priced;
    s.first_item = items_.size();
    for (std::int64_t first = 0; first < s.states; first += size) {
      Item item;
      item.slot = i;
      item.first = first;
      item.count = std::min(size, s.states - first);
      items_.push_back(item);
    }
    s.items = items_.size() - s.first_item;
  }
  if (items_.empty()) {
    if (others > 0) run_pricing_tasks(others, std::min(workers, others), &pass_task, this);
    other_ = OtherTasks{};
    return false;
  }
  order_items();
  shape_ = PassShape{x->worker_blocks, x->state_vectors, x->area_size,
                     static_cast<std::int64_t>(std::max(x->record_doubles, 1))};
  threads_ = static_cast<int>(std::min<std::size_t>(workers, items_.size() + others));
  actions_.assign(static_cast<std::size_t>(threads_), ThreadAction{});
  // The date a priced state gives _date_, as a pass over the workers sets it.
  if (any_priced) x->date_value = x->base_pricing.base_case_mode ? x->base_date_value : x->state_date;
  if (threads_ > 1)
    for (int w = 0; w < workers; ++w) rskcmpg(con, x->worker_blocks[w].ordinal);
  // What the items' runs say is held item by item and dropped: an instrument whose runs said
  // anything is priced again in its turn, which says it then, in its place in the log. A run-time
  // note that is dropped takes no place under its program's limit of notes shown.
  overlap = overlap && threads_ > 1 && apart_from_calling_task(con, threads_);
  start_ = Clock::now();
  const int tasks = static_cast<int>(items_.size()) + others;
  if (overlap) {
    // Published with the pass (the helpers read it after they take their first task).
    in_flight_ = true;
    if (begin_pricing_tasks(tasks, threads_, &pass_task, this)) return true;
    in_flight_ = false;
  }
  run_pricing_tasks(tasks, threads_, &pass_task, this);
  return true;
}

void PricingBlock::end_pass(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (in_flight_) {
    end_pricing_tasks();
    in_flight_ = false;
  }
  other_ = OtherTasks{};
  // Every copy's action off again, as a pass of its own leaves it.
  for (ThreadAction& on : actions_)
    if (on.on) rskmact(con, on.on, kBlockMain, 0, on.ordinal);
  actions_.clear();
  x->run.pricing_seconds += std::chrono::duration<double>(Clock::now() - start_).count();
  // Runs that met a fault, failed or wrote anything: the instrument is priced again in its
  // turn, as a pass of its own prices it, with its notes and messages in their place.
  for (int i = 0; i < used_; ++i) slots_[static_cast<std::size_t>(i)].again = false;
  for (const Item& item : items_)
    if (item.faults > 0 || item.failures > 0 || item.said)
      slots_[static_cast<std::size_t>(item.slot)].again = true;
  // Each thread's counts go to its worker block, as a pass over ranges leaves them.
  for (const Item& item : items_) {
    if (slots_[static_cast<std::size_t>(item.slot)].again) continue;
    ThreadControlBlock& b = x->worker_blocks[item.thread];
    b.priced += static_cast<std::int32_t>(item.priced);
    b.skipped += static_cast<std::int32_t>(item.skipped);
    b.batched += static_cast<std::int32_t>(item.batched);
    b.elapsed += item.elapsed;
  }
}

int PricingBlock::finish(RSKCON* con, int i, long* faults, double* first) {
  *faults = 0;
  *first = 0;
  if (failed(con)) return 1;
  RSKEXEC* x = con->exec;
  const Slot& s = slots_[static_cast<std::size_t>(i)];
  std::int64_t pass_skipped = 0;
  std::int32_t failures = 0;
  int running = 0;
  double elapsed = 0;
  for (std::size_t k = s.first_item; k < s.first_item + s.items; ++k) {
    const Item& item = items_[k];
    pass_skipped += item.pass_skipped;
    failures += item.failures;
    running = std::max<int>(running, item.running);
    elapsed += item.elapsed;
  }
  const std::size_t states = static_cast<std::size_t>(s.states);
  give_back(con, -1, false);
  if (s.again) {
    std::memset(x->first_state_record, 0, s.records.size() * sizeof(double));
    std::memset(x->status_bytes, 0, states);
    const int rc = rskexec(con);
    *faults = MethodFaultNotes::take(con, first);
    return rc;
  }
  // The instrument's prices, codes and statuses become the run's, as its own pass leaves them.
  // Processed whole by the workers and filling the run's records, they are lent rather than
  // copied: nothing before give_back reads the run's records but through these pointers.
  Slot& own = slots_[static_cast<std::size_t>(i)];
  own.all_processed = s.plain.plain && pass_skipped == 0;
  const bool lend = own.all_processed && s.states == x->priced_states &&
                    x->record_size == 8 * static_cast<std::int64_t>(std::max(x->record_doubles, 1));
  if (lend) {
    run_records_ = x->first_state_record;
    run_statuses_ = x->status_bytes;
    run_codes_ = x->action_codes;
    x->first_state_record = own.records.data();
    x->status_bytes = own.statuses.data();
    // The zeros that every fully priced instrument of the block reads are not lent: what
    // writes the run's codes before give_back would change them for the others.
    if (own.zero_codes)
      std::fill_n(x->action_codes, states, 0);
    else
      x->action_codes = codes_of(own);
  } else {
    std::memcpy(x->first_state_record, s.records.data(), s.records.size() * sizeof(double));
    std::memcpy(x->status_bytes, s.statuses.data(), states);
    std::memcpy(x->action_codes, codes_of(s), states * sizeof(std::int32_t));
  }
  if (s.any_priced)
    x->date_value = x->base_pricing.base_case_mode ? x->base_date_value : x->state_date;
  ThreadControlBlock whole = x->worker_blocks[0];
  cover(x, &whole, 0, s.states);
  if (!s.plain.plain) process_slice(con, &whole, true);
  if (pass_skipped != 0) process_slice(con, &whole, false);
  report_failures(con, x, failures);
  if (TypeTiming* timing = x->current_timing) timing->elapsed += elapsed;
  running = std::max(running, cash_flow_failures_taken(cash_flow_run(con)));
  return std::max(rskex2(con), running);
}

void PricingBlock::give_back(RSKCON* con, int i, bool keep) {
  if (!run_records_) return;
  RSKEXEC* x = con->exec;
  if (keep && i >= 0 && i < used_) {
    const Slot& s = slots_[static_cast<std::size_t>(i)];
    const std::size_t states = static_cast<std::size_t>(s.states);
    std::memcpy(run_records_, s.records.data(), s.records.size() * sizeof(double));
    std::memcpy(run_statuses_, s.statuses.data(), states);
    std::memcpy(run_codes_, codes_of(s), states * sizeof(std::int32_t));
  }
  x->first_state_record = run_records_;
  x->status_bytes = run_statuses_;
  x->action_codes = run_codes_;
  run_records_ = nullptr;
  run_statuses_ = nullptr;
  run_codes_ = nullptr;
}

const double* PricingBlock::processed_records(int i, std::int64_t* states) const {
  const Slot& s = slots_[static_cast<std::size_t>(i)];
  *states = s.states;
  return s.all_processed && !s.again ? s.records.data() : nullptr;
}

}  // namespace qor
