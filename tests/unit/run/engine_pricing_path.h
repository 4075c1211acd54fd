// A Black-Scholes call priced through the engine's whole pricing path: the method compiled by
// the method compiler from QOR statements (market factors Spot, Time, Rate and Vol in the
// market-state blocks through the run structures, Strike at a fixed address, _Value_ in the
// pricing record), one program copy per worker, a covariance analysis owning M stored states,
// the slices of assign_threads and rskexec per instrument. Used by the tests of the engine
// path and by the pricing benchmark.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "analysis/simulation_kernel.h"
#include "records/analysis_record.h"
#include "records/run_structures.h"
#include "engine/instrument_types.h"
#include "engine/rskvar.h"
#include "host/threads.h"
#include "records/execution_block.h"
#include "run/pricing/pricing_execution.h"
#include "run/pricing/pricing_workers.h"
#include "working/processing_structure.h"
#include "run/driver/state_phase.h"
#include "tests/unit/compiler/compiler_context.h"
#include "tests/unit/run/pricing_buffers.h"

namespace qor::testing {

// The inputs of one state.
struct CallState {
  double spot, time, rate, vol;
};

// The method's statements and the same formula in C++.
inline const char* black_scholes_method() {
  return "sq = vol * sqrt(time); "
         "d1 = (log(spot / strike) + (rate + 0.5 * vol ** 2) * time) / sq; "
         "d2 = d1 - sq; "
         "_value_ = spot * probnorm(d1) - strike * exp(-rate * time) * probnorm(d2);";
}

inline double black_scholes(const CallState& s, double strike) {
  double sq = s.vol * std::sqrt(s.time);
  double d1 = (std::log(s.spot / strike) + (s.rate + 0.5 * s.vol * s.vol) * s.time) / sq;
  double d2 = d1 - sq;
  auto n = [](double z) { return 0.5 * std::erfc(-z * M_SQRT1_2); };
  return s.spot * n(d1) - strike * std::exp(-s.rate * s.time) * n(d2);
}

// Covariance-style states: each factor moves a little from its base value, state by state.
inline std::vector<CallState> call_states(int m) {
  std::vector<CallState> states(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    double z = std::sin(0.7 * i + 0.3) + 0.5 * std::cos(1.3 * i);
    states[static_cast<std::size_t>(i)] = {100.0 * (1 + 0.1 * z), 0.25 + 0.0005 * (i % 1000),
                                           0.03 + 0.002 * z, 0.2 + 0.03 * std::cos(0.9 * i)};
  }
  return states;
}

class EnginePricingPath : public CompilerContext, public PricingBuffers {
 public:
  // Bytes of a stored state: a 16-byte header (the state number, then the state's change
  // mask word), then Spot, Time, Rate and Vol.
  static constexpr int kHeader = 16;
  static constexpr int kMaskAt = 8;
  static constexpr int kArea = kHeader + 4 * 8;

  // A run of `workers` worker blocks (threaded when above 1) over the given states.
  EnginePricingPath(int workers, const std::vector<CallState>& states)
      : workers_(workers), m_(static_cast<int>(states.size())) {
    exec_.worker_count = workers;
    exec_.per_worker = workers > 1 ? 1 : 0;
    worker_records_.assign(static_cast<std::size_t>(workers), RSKWORKER{});
    exec_.workers = worker_records_.data();
    con->exec = &exec_;
    con->processors = workers;
    value_ = variable("_Value_", kKindSystem, 0);
    value_->value = base_row_;
    value_->slot_state = 2;  // the first double of a pricing record
    value_->result_offset = 0;
    con->system_vars[kSysValue] = value_;
    // Strike is the instrument's one variable: each program copy reads it from an area of its
    // own, so that a block of instruments can be priced with a strike per copy.
    exec_.instvar_current = reinterpret_cast<unsigned char*>(&strike_);
    exec_.instvar_size = sizeof strike_;
    lay_out(states);
  }
  ~EnginePricingPath() {
    con->system_vars[kSysValue] = nullptr;
    con->exec = nullptr;
  }
  EnginePricingPath(const EnginePricingPath&) = delete;
  EnginePricingPath& operator=(const EnginePricingPath&) = delete;

  // Compiles the method through the engine's compiler as the instrument type's pricing
  // action; 0, or 1 when a step failed.
  int compile(const std::string& body = black_scholes_method()) {
    if (rskicmp(0, 0, con, 1) != 0) return 1;
    block()->generation.group = 'P';
    if (rskmcmp_init(con) != 0) return 1;
    const char* factors[] = {"Spot", "Time", "Rate", "Vol"};
    for (int f = 0; f < 4; ++f) {
      RSKVAR* v = variable(factors[f], kKindFactor, kHeader + 8 * f);
      if (rsklsym(request(factors[f], v), kLinkNumeric, 8, 0, nullptr, con, kStorageMarket) !=
          run_structure_entry())
        return 1;
    }
    if (rsklsym(request("_Value_", value_), kLinkNumeric, 8, 0, nullptr, con,
                kStorageInstrument) != run_structure_entry())
      return 1;
    RSKVAR* strike = variable("Strike", kKindInstrument, -1);
    if (!rsklsym(request("Strike", strike), kLinkNumeric, 8, 0, &strike_, con, 0)) return 1;
    if (rskmcmp_final(con) != 0) return 1;
    RSKACT* action = new_action("CallPx");
    if (compile_main(action, body) != 0) return 1;
    // Every copy starts with nothing switched on: each pass switches the pricing action on.
    for (int c = 0; c < program_copies(con); ++c) rskmact(con, nullptr, kBlockMain, 0, c);
    type_.price.set = 1;
    type_.price_action = *action;
    exec_.current_type = &type_;
    return 0;
  }

  // Prices the instrument of the given strike in every state; rskexec's result.
  int price(double strike) {
    strike_ = strike;
    return rskexec(con);
  }

  // Whether the instruments are priced in blocks (what a run decides for them).
  bool prices_in_blocks() {
    return PricingBlock::eligible(con) && PricingBlock::fills_records(con);
  }

  // Prices the instruments of the given strikes one after another as a run prices them: in
  // blocks of instruments whose (instrument, range of states) items the workers share, where
  // the run would (PricingBlock::eligible), else each through rskexec. After instrument i is
  // priced, each(i, records) sees its prices as the run's records hold them (two doubles a
  // state), as a run's later steps see them; the run's records keep the last instrument's
  // prices. The largest result.
  template <class Each>
  int price_each(const std::vector<double>& strikes, Each&& each) {
    int rc = 0;
    const std::size_t n = strikes.size();
    if (n == 0) return 0;
    strike_ = strikes[0];
    if (!prices_in_blocks()) {
      for (std::size_t i = 0; i < n; ++i) {
        rc = std::max(rc, price(strikes[i]));
        each(i, static_cast<const double*>(exec_.first_state_record));
      }
      return rc;
    }
    for (std::size_t first = 0; first < n;) {
      std::size_t end = first;
      for (bool full = false; end < n && !full; ++end) {
        strike_ = strikes[end];
        full =
            block_.add(con, reinterpret_cast<const unsigned char*>(&strikes[end]), sizeof(double));
      }
      block_.price(con);
      for (std::size_t i = first; i < end; ++i) {
        strike_ = strikes[i];
        long faults = 0;
        double at = 0;
        const int k = static_cast<int>(i - first);
        rc = std::max(rc, block_.finish(con, k, &faults, &at));
        // The run's records are the instrument's now (lent by the block, or copied).
        each(i, static_cast<const double*>(exec_.first_state_record));
        block_.give_back(con, k, i + 1 == end);
      }
      block_.clear();
      first = end;
    }
    return rc;
  }

  // What a pass does with the held sums it adds beside its pricing: add each range once (as
  // a run does), or, to show that a check catches it, drop the first range of the first pass
  // that adds any, or add it twice.
  enum class HeldSums { kAdded, kFirstDropped, kFirstTwice };

  // price_each as a run's pass prices instruments in flight: three blocks take turns. A full
  // block is handed to the helpers (where the workers price apart from the calling task) once
  // the later steps of the block before have run, and the calling task goes on filling the
  // next block meanwhile; the block's later steps, each(i, records) instrument by instrument,
  // run when the next block is full in its turn (or at the end). While they run,
  // `rolls_into->simulation_deferral` holds the simulation sums they make (rsasim2 into a
  // cell), each instrument's processed records offered; the next block's pass adds them on the
  // workers beside its pricing, and whatever is still held at the end is added before this
  // returns. The held sums read the block's records, so a block is filled again only after
  // the pass of the block after it. Where a run would not price in blocks, price_each (the
  // sums added at once). The largest result.
  template <class Each>
  int price_as_run(const std::vector<double>& strikes, RSKEXEC* rolls_into, Each&& each,
                   HeldSums held = HeldSums::kAdded) {
    const std::size_t n = strikes.size();
    if (n == 0) return 0;
    strike_ = strikes[0];
    if (!prices_in_blocks()) return price_each(strikes, each);
    sums_.runner = &run_pricing_tasks;
    sums_.threads = std::max(exec_.workers_in_use, 1);
    fault_ = held;
    faulted_ = false;
    passes_in_flight_ = held_tasks_ = 0;
    Turns t;
    int rc = 0;
    // The later steps of block b: each instrument made current again, finished, its sums held.
    auto later = [&](int b) {
      PricingBlock& done = turns_[b];
      rolls_into->simulation_deferral = &sums_;
      for (std::size_t i = t.first[b]; i < t.end[b]; ++i) {
        const int k = static_cast<int>(i - t.first[b]);
        strike_ = strikes[i];
        long faults = 0;
        double at = 0;
        rc = std::max(rc, done.finish(con, k, &faults, &at));
        std::int64_t states = 0;
        const double* records = done.processed_records(k, &states);
        sums_.offer(records, states);
        each(i, static_cast<const double*>(exec_.first_state_record));
        sums_.offer(nullptr, 0);
        done.give_back(con, k, i + 1 == t.end[b]);
      }
      rolls_into->simulation_deferral = nullptr;
      // The sums point into this block's records: the next block's pass adds them.
      t.waiting = true;
      done.clear();
    };
    // The filled block's turn: the pending block joined and its later steps run, then the
    // filled one priced with the sums waiting beside it, handed over unless at the end.
    auto flush = [&](bool at_end) {
      PricingBlock& filled = turns_[t.turn];
      if (t.pending < 0 && filled.size() == 0) {
        if (t.waiting) sums_.drain();
        t.waiting = false;
        return;
      }
      if (t.pending >= 0) {
        const int b = t.pending;
        turns_[b].wait(con);
        t.pending = -1;
        if (t.adding) sums_.drained();
        t.adding = false;
        later(b);
      }
      if (filled.size() > 0) {
        const int count = t.waiting ? sums_.drain_tasks() : 0;
        held_tasks_ += count;
        tasks_ = PricingBlock::OtherTasks{count, &EnginePricingPath::add_held, this};
        if (!at_end && filled.start(con, &tasks_)) {
          ++passes_in_flight_;
          t.adding = t.waiting;
          t.waiting = false;
          t.pending = t.turn;
          t.turn = (t.turn + 1) % kTurns;
          return;
        }
        // start ran the pass whole when it could not hand it over.
        if (at_end) filled.price(con, &tasks_);
        if (t.waiting) sums_.drained();
        t.waiting = false;
        later(t.turn);
        t.turn = (t.turn + 1) % kTurns;
      }
      if (at_end && t.waiting) sums_.drain();
      t.waiting = false;
    };
    for (std::size_t next = 0; next < n;) {
      t.first[t.turn] = next;
      bool full = false;
      while (next < n && !full) {
        strike_ = strikes[next];
        full = turns_[t.turn].add(con, reinterpret_cast<const unsigned char*>(&strikes[next]),
                                  sizeof(double));
        t.end[t.turn] = ++next;
      }
      if (full) flush(false);
    }
    flush(true);
    return rc;
  }

  // Of the last price_as_run: the passes handed to the helpers, and the tasks of held sums
  // that passes ran beside their pricing (the final drain not counted).
  int passes_in_flight() const { return passes_in_flight_; }
  long held_tasks() const { return held_tasks_; }

  // price_each keeping every instrument's prices in `every`, when given, one after another.
  int price_all(const std::vector<double>& strikes, std::vector<double>* every = nullptr) {
    return price_each(strikes, [&](std::size_t, const double* records) {
      if (every) every->insert(every->end(), records, records + m_ * 2);
    });
  }

  // The given states change nothing the instrument depends on: they take its base value.
  void take_over(const std::vector<int>& states, double base_value) {
    dependency_ = 1;
    exec_.change_masks = reinterpret_cast<unsigned char*>(&dependency_);
    exec_.mask_words = 1;
    exec_.mask_bytes = exec_.change_flag_bytes = 4;
    exec_.base_pricing.base_case_value = base_value;
    for (int s = 0; s < m_; ++s) set_mask(s, 1);
    for (int s : states) set_mask(s, 0);
  }

  const double* values() const { return records.data() + 4; }
  const unsigned char* status_bytes() const { return statuses.data(); }
  RSKEXEC& exec() { return exec_; }

 private:
  RSKVAR* variable(const char* name, int kind, int offset) {
    RSKVAR& v = vars_.emplace_back();
    std::memset(&v, 0, sizeof v);
    rskname(con, &v.name, name, -1);
    v.kind = kind;
    v.data_type = kTypeNum;
    v.buffer_offset = offset;
    return &v;
  }
  void set_mask(int s, std::uint32_t mask) { set_state_mask(s, kArea, kMaskAt, mask); }
  LinkRequest* request(const char* name, RSKVAR* var) {
    LinkRequest& r = requests_.emplace_back();
    std::memset(&r, 0, sizeof r);
    std::string& text = names_.emplace_back(name);
    r.name = text.data();
    r.name_length = static_cast<std::uint16_t>(text.size());
    r.variable = var;
    return &r;
  }

  // The execution block over the states: one covariance analysis, pricing records of
  // _Value_ and Exposure, every state priced (no change masks), the slices of the workers.
  void lay_out(const std::vector<CallState>& in) {
    lay_out_buffers(exec_, m_, workers_, kArea, kMaskAt);
    for (std::size_t s = 0; s < in.size(); ++s)
      std::memcpy(&states[s * kArea + kHeader], &in[s], sizeof(CallState));
    analysis_.kind = 4;
    processing_.analysis = &analysis_;
    processing_.first_state = 0;
    processing_.state_count = m_;
    layout_.head = layout_.tail = &processing_;
    exec_.layout = &layout_;
    assign_threads(con);
  }

  // The turns of price_as_run's blocks: the block that takes instruments, the one whose pass
  // runs beside the calling task, each block's instruments, and whether held sums wait for a
  // pass (waiting) or are in the pending one (adding).
  static constexpr int kTurns = 3;
  struct Turns {
    int turn = 0, pending = -1;
    bool waiting = false, adding = false;
    std::size_t first[kTurns] = {}, end[kTurns] = {};
  };
  // A range of held sums, run by a pass beside its pricing.
  static void add_held(void* argument, int task, int thread) {
    auto* self = static_cast<EnginePricingPath*>(argument);
    const bool first = task == 0 && !self->faulted_;
    if (first && self->fault_ != HeldSums::kAdded) {
      self->faulted_ = true;
      if (self->fault_ == HeldSums::kFirstDropped) return;
      SimulationDeferral::add_task(&self->sums_, task, thread);
    }
    SimulationDeferral::add_task(&self->sums_, task, thread);
  }

  int workers_, m_;
  PricingBlock turns_[kTurns];
  PricingBlock::OtherTasks tasks_{};
  SimulationDeferral sums_;
  HeldSums fault_ = HeldSums::kAdded;
  bool faulted_ = false;
  int passes_in_flight_ = 0;
  long held_tasks_ = 0;
  RSKEXEC exec_{};
  std::vector<RSKWORKER> worker_records_;
  std::deque<RSKVAR> vars_;
  std::deque<LinkRequest> requests_;
  std::deque<std::string> names_;
  RSKVAR* value_ = nullptr;
  double base_row_[2] = {};
  double strike_ = 100;
  PricingBlock block_;
  std::uint32_t dependency_ = 0;
  RSKCLS type_{};
  RSKANL analysis_{};
  AnalysisProcessing processing_{};
  AnalysisRunLayout layout_{};
};

}  // namespace qor::testing
