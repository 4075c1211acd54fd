// A Black-Scholes method compiled from QOR statements by the engine's method compiler and
// priced through rskexec over covariance-style states: the prices are the closed form's, and
// they are the same bit for bit for 1, 2 and all workers (each worker runs its own program
// copy on a thread of the platform's worker pool), instrument after instrument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "records/program_blocks.h"
#include "host/missing.h"
#include "run/pricing/price_processing.h"
#include "tests/unit/analysis/simulation_run_fixture.h"
#include "tests/unit/run/engine_pricing_path.h"

namespace qor {
namespace {

using testing::CallState;
using testing::EnginePricingPath;

class PricingEnginePath : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Exported_QXHandle;
    Exported_QXHandle = qxkernel();
  }
  void TearDown() override { Exported_QXHandle = saved_; }
  QXKERNEL* saved_ = nullptr;
};

int all_workers() { return static_cast<int>(std::max(2u, std::thread::hardware_concurrency())); }

TEST_F(PricingEnginePath, CompiledMethodPricesTheSameBitForBitForAnyNumberOfWorkers) {
  const int m = 3000;
  const std::vector<CallState> states = testing::call_states(m);
  const double strikes[] = {95, 100, 110};
  std::vector<std::vector<double>> runs;
  for (int workers : {1, 2, all_workers()}) {
    auto path = std::make_unique<EnginePricingPath>(workers, states);
    ASSERT_EQ(path->compile(), 0) << workers;
    EXPECT_EQ(path->exec().workers_in_use, workers);
    std::vector<double> prices;
    for (double k : strikes) {
      ASSERT_EQ(path->price(k), 0) << workers;
      for (int s = 0; s < m; ++s) {
        EXPECT_EQ(path->status_bytes()[s], kStatusPriced);
        prices.push_back(path->value(s));
      }
    }
    runs.push_back(std::move(prices));
  }
  for (std::size_t r = 1; r < runs.size(); ++r)
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[r].data(), sizeof(double) * runs[0].size()), 0)
        << "run " << r;
  for (std::size_t i = 0; i < runs[0].size(); ++i) {
    const int s = static_cast<int>(i % m);
    const double k = strikes[i / m];
    ASSERT_NEAR(runs[0][i], testing::black_scholes(states[static_cast<std::size_t>(s)], k),
                1e-9)
        << "state " << s << " strike " << k;
  }
}

TEST_F(PricingEnginePath, AFailingStateGivesAMissingPriceOnEveryWorker) {
  // A state whose run fails (an array index out of range) keeps no price, whichever worker
  // prices it.
  std::vector<CallState> states = testing::call_states(1200);
  states[700].vol = -1;
  for (int workers : {1, all_workers()}) {
    EnginePricingPath path(workers, states);
    ASSERT_EQ(path.compile("array a[2]; i = 1; if vol < 0 then i = 3; a[i] = vol; "
                           "_value_ = spot * vol;"),
              0);
    ASSERT_EQ(path.price(100), 0);
    EXPECT_TRUE(is_missing(path.value(700))) << workers;
    EXPECT_EQ(path.value(699), states[699].spot * states[699].vol) << workers;
    EXPECT_EQ(path.exec().base_pricing.program_failures, 1) << workers;
  }
}

TEST_F(PricingEnginePath, AStateTakenOverInOneSliceOnlyTakesItsPriceInEveryPass) {
  // Only the last worker's slice holds a state that takes the base value; the other slices
  // have nothing to take over. Two passes: the second finds the blocks' counters running.
  const int m = 1200;
  const std::vector<CallState> states = testing::call_states(m);
  for (int workers : {1, 2, all_workers()}) {
    EnginePricingPath path(workers, states);
    ASSERT_EQ(path.compile(), 0);
    path.take_over({m - 7}, 4.25);
    for (double k : {95.0, 105.0}) {
      ASSERT_EQ(path.price(k), 0) << workers;
      EXPECT_EQ(path.status_bytes()[m - 7], kStatusBase) << workers;
      EXPECT_EQ(path.value(m - 7), 4.25) << workers;
      for (int s : {0, m / 2, m - 8, m - 1}) {
        EXPECT_EQ(path.status_bytes()[s], kStatusPriced) << workers << " " << s;
        EXPECT_NEAR(path.value(s), testing::black_scholes(states[static_cast<std::size_t>(s)], k),
                    1e-9)
            << workers << " " << s;
      }
    }
  }
}

// One run of the worker's copy per state, as the engine runs a state with per-state effects.
int run_one_state(RSKCON* con, ThreadControlBlock* block, std::int64_t state) {
  RSKWORKER worker{block->ordinal, block->program, block->states.cursor, block->results.cursor};
  return rskrcmp(con, &worker, static_cast<int>(state + 1));
}

// States priced in batch runs over the run, by every worker.
int batched(EnginePricingPath& path, int workers) {
  int n = 0;
  for (int w = 0; w < workers; ++w) n += path.exec().worker_blocks[w].batched;
  return n;
}

TEST_F(PricingEnginePath, RunsOfStatesInOneCallOrInBatchGiveTheBitsOfOneRunPerState) {
  // Every fiftieth state takes the base value; the others are priced in runs between them.
  const int m = 2000;
  const std::vector<CallState> states = testing::call_states(m);
  std::vector<int> taken;
  for (int s = 3; s < m; s += 50) taken.push_back(s);
  struct Case {
    const char* name;
    std::string method;
    bool batches;  // the method runs in batch
  } cases[] = {
      {"closed form", testing::black_scholes_method(), true},
      {"branches and missing values",
       "y = 1; if rate < 0.03 then y = .; else if vol > 0.22 then y = spot / (vol - vol); "
       "_value_ = spot * y + time;",
       true},
      {"a loop", "s = 0; do k = 1 to 5; s = s + exp(-rate * k) * spot / k; end; _value_ = s;",
       true},
      {"an index out of range in some states",
       "array a[2]; i = 1; if vol > 0.22 then i = 3; a[i] = spot; _value_ = a[1];", false},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<double>> runs;
    std::vector<int> failures;
    enum Mode { kPerState, kOneCall, kBatch };
    for (Mode mode : {kPerState, kOneCall, kBatch}) {
      const bool batch = mode == kBatch;
      set_batch_states(batch);
      set_state_runner(mode == kPerState ? &run_one_state : nullptr);
      for (int workers : {1, 2, all_workers()}) {
        EnginePricingPath path(workers, states);
        ASSERT_EQ(path.compile(c.method), 0) << c.name;
        path.take_over(taken, 7.5);
        ASSERT_EQ(path.price(100), 0) << c.name;
        runs.emplace_back(path.values(), path.values() + 2 * m);
        failures.push_back(path.exec().base_pricing.program_failures);
        EXPECT_EQ(batched(path, workers) > 0, batch && c.batches) << c.name << " " << workers;
        for (int s : {3, 53, 1953}) EXPECT_EQ(path.status_bytes()[s], kStatusBase) << c.name;
        EXPECT_EQ(path.value(53), 7.5) << c.name;
        EXPECT_EQ(path.status_bytes()[4], kStatusPriced) << c.name;
      }
    }
    set_batch_states(true);
    set_state_runner(nullptr);
    for (std::size_t r = 1; r < runs.size(); ++r) {
      EXPECT_EQ(std::memcmp(runs[0].data(), runs[r].data(), sizeof(double) * runs[0].size()), 0)
          << c.name << ", run " << r;
      EXPECT_EQ(failures[r], failures[0]) << c.name;
    }
  }
}

// One worker pricing instrument after instrument over few states, as a run of a small
// simulation does: passes whose states end inside a vector of lanes or fill one, each state
// run on its own, the states in one call and in batch, give the same bits, and every pass's
// time is counted.
TEST_F(PricingEnginePath, OneWorkerPassesOfFewStatesGiveTheBitsOfOneRunPerState) {
  const double strikes[] = {90, 100, 107.5};
  for (int m : {1, 2, 7, 8, 9, 16, 99, 100, 101, 513}) {
    const std::vector<CallState> states = testing::call_states(m);
    std::vector<std::vector<double>> runs;
    enum Mode { kPerState, kOneCall, kBatch };
    for (Mode mode : {kPerState, kOneCall, kBatch}) {
      set_batch_states(mode == kBatch);
      set_state_runner(mode == kPerState ? &run_one_state : nullptr);
      EnginePricingPath path(1, states);
      ASSERT_EQ(path.compile(), 0) << m;
      std::vector<double> prices;
      double seconds = path.exec().run.pricing_seconds;
      for (double k : strikes) {
        ASSERT_EQ(path.price(k), 0) << m;
        prices.insert(prices.end(), path.values(), path.values() + 2 * m);
        EXPECT_GE(path.exec().run.pricing_seconds, seconds) << m;
        seconds = path.exec().run.pricing_seconds;
      }
      EXPECT_GT(seconds, 0) << m;
      runs.push_back(std::move(prices));
    }
    set_batch_states(true);
    set_state_runner(nullptr);
    for (std::size_t r = 1; r < runs.size(); ++r)
      EXPECT_EQ(std::memcmp(runs[0].data(), runs[r].data(), sizeof(double) * runs[0].size()), 0)
          << m << " states, run " << r;
    for (int s = 0; s < m; ++s)
      EXPECT_NEAR(runs[0][2 * static_cast<std::size_t>(s)],
                  testing::black_scholes(states[static_cast<std::size_t>(s)], strikes[0]), 1e-9)
          << m << " states, state " << s;
  }
}

// The states priced and taken over by every worker block of the run so far.
std::int64_t states_done(EnginePricingPath& path, int workers) {
  std::int64_t n = 0;
  for (int w = 0; w < workers; ++w)
    n += path.exec().worker_blocks[w].priced + path.exec().worker_blocks[w].skipped;
  return n;
}

TEST_F(PricingEnginePath, BlocksOfInstrumentsGiveEachInstrumentTheBitsOfItsOwnPass) {
  // Instruments are priced in blocks whose (instrument, range of states) items the workers
  // share, each copy with the strike of the instrument its item prices: every instrument's
  // prices are those of a pass of its own on one worker, including the states whose runs fail
  // (priced again in the instrument's turn). More instruments than one block holds, so that
  // blocks follow blocks; instruments of many states are cut into ranges, the last of them
  // shorter where the states are not a multiple of a range. Every state of every instrument is
  // priced once: a range lost or priced twice shows in the counts, one put in the wrong place
  // in the prices.
  struct Case {
    const char* name;
    std::string method;
    int states;
    int instruments;
  } cases[] = {
      {"closed form, 100 states", testing::black_scholes_method(), 100, 1100},
      {"closed form, 1000 states", testing::black_scholes_method(), 1000, 300},
      {"closed form, 10,000 states", testing::black_scholes_method(), 10000, 60},
      {"closed form, 10,001 states", testing::black_scholes_method(), 10001, 7},
      {"closed form, 100,000 states", testing::black_scholes_method(), 100000, 4},
      {"failing runs in some instruments",
       "array a[2]; i = 1; if strike > 104 and vol > 0.22 then i = 3; a[i] = spot; "
       "_value_ = a[1] - strike;",
       100, 1100},
      {"failing runs in some instruments of 10,000 states",
       "array a[2]; i = 1; if strike > 104 and vol > 0.22 then i = 3; a[i] = spot; "
       "_value_ = a[1] - strike;",
       10000, 30},
  };
  for (const Case& c : cases) {
    const std::vector<CallState> states = testing::call_states(c.states);
    std::vector<double> strikes;
    for (int i = 0; i < c.instruments; ++i) strikes.push_back(90.0 + i % 21);
    std::vector<std::vector<double>> runs;
    std::vector<int> failures;
    std::vector<std::vector<std::int32_t>> codes;
    std::vector<std::vector<unsigned char>> statuses;
    for (int workers : {1, 3, all_workers()}) {
      EnginePricingPath path(workers, states);
      ASSERT_EQ(path.compile(c.method), 0) << c.name;
      EXPECT_EQ(path.prices_in_blocks(), workers > 1) << c.name << " " << workers;
      std::vector<double> every;
      ASSERT_EQ(path.price_all(strikes, &every), 0) << c.name << " " << workers;
      ASSERT_EQ(every.size(), strikes.size() * c.states * 2) << c.name;
      EXPECT_EQ(states_done(path, workers), static_cast<std::int64_t>(c.instruments) * c.states)
          << c.name << " " << workers;
      failures.push_back(path.exec().base_pricing.program_failures);
      runs.push_back(std::move(every));
      // The run's codes and statuses are the last instrument's, as its own pass leaves them.
      codes.emplace_back(path.exec().action_codes, path.exec().action_codes + c.states);
      statuses.emplace_back(path.status_bytes(), path.status_bytes() + c.states);
    }
    // The failing cases do reach the runs priced again in their instrument's turn.
    if (c.method != testing::black_scholes_method()) {
      EXPECT_GT(failures[0], 0) << c.name;
    }
    for (std::size_t r = 1; r < runs.size(); ++r) {
      EXPECT_EQ(std::memcmp(runs[0].data(), runs[r].data(), sizeof(double) * runs[0].size()), 0)
          << c.name << ", run " << r;
      EXPECT_EQ(failures[r], failures[0]) << c.name << ", run " << r;
      EXPECT_EQ(codes[r], codes[0]) << c.name << ", run " << r;
      EXPECT_EQ(statuses[r], statuses[0]) << c.name << ", run " << r;
    }
    // Each instrument priced with its own strike in every state.
    if (c.method != testing::black_scholes_method()) continue;
    for (int i = 0; i < c.instruments; ++i) {
      int wrong = 0, first_wrong = -1;
      for (int s = 0; s < c.states; ++s) {
        const std::size_t at = (static_cast<std::size_t>(i) * c.states + s) * 2;
        const double want = testing::black_scholes(states[static_cast<std::size_t>(s)], strikes[i]);
        if (!(std::fabs(runs[0][at] - want) <= 1e-9) && wrong++ == 0) first_wrong = s;
      }
      EXPECT_EQ(wrong, 0) << c.name << " instrument " << i << ", first at state " << first_wrong;
    }
  }
}

TEST_F(PricingEnginePath, WhatARunWritesIntoAnInstrumentsCodesStaysWithThatInstrument) {
  // Every instrument of a block priced in all its states: the run's action codes are all zero
  // for each, as its own pass leaves them, whatever the run wrote into the codes of the one
  // before while it was current (the block's instruments must not share them).
  const int m = 1000;
  const std::vector<CallState> states = testing::call_states(m);
  const std::vector<double> strikes(12, 100.0);
  EnginePricingPath path(all_workers(), states);
  ASSERT_EQ(path.compile(testing::black_scholes_method()), 0);
  ASSERT_TRUE(path.prices_in_blocks());
  int written_over = 0;
  ASSERT_EQ(path.price_each(strikes,
                            [&](std::size_t i, const double*) {
                              std::int32_t* codes = path.exec().action_codes;
                              int nonzero = 0;
                              for (int s = 0; s < m; ++s) nonzero += codes[s] != 0;
                              EXPECT_EQ(nonzero, 0) << "instrument " << i;
                              // A later step of the instrument writes the run's codes.
                              for (int s = 0; s < m; ++s) codes[s] = 7;
                              ++written_over;
                            }),
            0);
  EXPECT_EQ(written_over, 12);
}

TEST_F(PricingEnginePath, StatesTakenOverInABlockTakeTheBaseValueWhereverTheirRangesEnd) {
  // Some states of every instrument take the base value, at the edges of the ranges a block
  // cuts an instrument of 10,000 states into and between them: each instrument's prices,
  // and the codes and statuses the run keeps of the last, are those of a pass of its own.
  const int m = 10000;
  const std::vector<CallState> states = testing::call_states(m);
  const std::vector<int> taken = {0, 255, 256, 1023, 1024, 1025, 5000, 9998, 9999};
  std::vector<double> strikes;
  for (int i = 0; i < 40; ++i) strikes.push_back(90.0 + i % 21);
  std::vector<std::vector<double>> runs;
  std::vector<std::vector<std::int32_t>> codes;
  std::vector<std::vector<unsigned char>> statuses;
  for (int workers : {1, 3, all_workers()}) {
    EnginePricingPath path(workers, states);
    ASSERT_EQ(path.compile(), 0);
    path.take_over(taken, 6.5);
    EXPECT_EQ(path.prices_in_blocks(), workers > 1) << workers;
    std::vector<double> every;
    ASSERT_EQ(path.price_all(strikes, &every), 0) << workers;
    EXPECT_EQ(states_done(path, workers), static_cast<std::int64_t>(strikes.size()) * m)
        << workers;
    for (std::size_t i = 0; i < strikes.size(); ++i)
      for (int s : taken) EXPECT_EQ(every[(i * m + s) * 2], 6.5) << workers << " " << i << " " << s;
    runs.push_back(std::move(every));
    codes.emplace_back(path.exec().action_codes, path.exec().action_codes + m);
    statuses.emplace_back(path.status_bytes(), path.status_bytes() + m);
  }
  for (int s : taken) {
    EXPECT_EQ(codes[0][static_cast<std::size_t>(s)], kCodeCaseZero) << s;
    EXPECT_EQ(statuses[0][static_cast<std::size_t>(s)], kStatusBase) << s;
  }
  for (std::size_t r = 1; r < runs.size(); ++r) {
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[r].data(), sizeof(double) * runs[0].size()), 0)
        << "run " << r;
    EXPECT_EQ(codes[r], codes[0]) << "run " << r;
    EXPECT_EQ(statuses[r], statuses[0]) << "run " << r;
  }
}

// Instruments rolled into the cells of a simulation as a run rolls them: their sums held while
// their block's later steps run, and added by the next block's pass on the workers.
class HeldSimulationSums : public sim_test::SimulationRun {
 protected:
  static constexpr int kCells = 3;
  void SetUp() override {
    saved_ = Exported_QXHandle;
    Exported_QXHandle = qxkernel();
    SimulationRun::SetUp();
  }
  void TearDown() override {
    SimulationRun::TearDown();
    Exported_QXHandle = saved_;
  }
  // A simulation of m replications (one horizon) with every replication produced.
  void lay_out_simulation(int m) {
    factor("F1", 10);
    ASSERT_EQ(lay_out(m, {1}), 0);
    ASSERT_EQ(rsasim1(con, &structure.aps, &sim_test::test_generator), 0);
    ASSERT_EQ(sim()->produced, m);
    exec.record_doubles = 2;
    exec.priced_states = m;
    exec.exposure = 0;
    exec.results = nullptr;
    structure.aps.first_slot = 0;
    structure.aps.slot_count = m;
  }
  // The cells after rolling instrument i into cell i % kCells: one by one as each is priced
  // (price_each), or as a run rolls them in (price_as_run, with the held sums as given).
  std::vector<std::vector<unsigned char>> roll_in(
      EnginePricingPath& path, const std::vector<double>& strikes, bool as_run,
      EnginePricingPath::HeldSums held = EnginePricingPath::HeldSums::kAdded) {
    const int m = static_cast<int>(structure.aps.slot_count);
    std::vector<std::vector<unsigned char>> cells(
        kCells, std::vector<unsigned char>(static_cast<std::size_t>(structure.aps.area_size)));
    for (auto& c : cells) simulation_clear_area(sim(), c.data());
    bool rolled = true;
    auto each = [&](std::size_t i, const double* records) {
      exec.first_state_record = const_cast<double*>(records);
      exec.base_value = 95.0 + 0.25 * static_cast<double>(i % 7);
      rolled = rolled && rsasim2(con, &structure.aps, cells[i % kCells].data(), 0, m - 1) == 0;
    };
    const int rc = as_run ? path.price_as_run(strikes, &exec, each, held)
                          : path.price_each(strikes, each);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(rolled);
    EXPECT_EQ(exec.simulation_deferral, nullptr);
    exec.first_state_record = nullptr;
    return cells;
  }
  QXKERNEL* saved_ = nullptr;
};

TEST_F(HeldSimulationSums, RollingInAsARunGivesTheCellsOfRollingInOneByOne) {
  // 64 replications and 3,500 instruments: four blocks (a block takes at most 1,024
  // instruments), so that blocks turn round and the sums of every block wait for the next
  // one's pass; the last block's sums are added at the end. The cells hold the bits of adding
  // each instrument as it is priced, at 1, 3 and all workers. A held sum the passes drop, or
  // add twice, shows in the cells.
  const int m = 64;
  ASSERT_NO_FATAL_FAILURE(lay_out_simulation(m));
  const std::vector<CallState> states = testing::call_states(m);
  std::vector<double> strikes;
  for (int i = 0; i < 3500; ++i) strikes.push_back(90.0 + i % 21);
  using Held = EnginePricingPath::HeldSums;
  for (int workers : {1, 3, all_workers()}) {
    EnginePricingPath path(workers, states);
    ASSERT_EQ(path.compile(), 0) << workers;
    const auto one_by_one = roll_in(path, strikes, false);
    const auto as_run = roll_in(path, strikes, true);
    for (int c = 0; c < kCells; ++c)
      EXPECT_EQ(std::memcmp(one_by_one[c].data(), as_run[c].data(), one_by_one[c].size()), 0)
          << workers << " workers, cell " << c;
    // The total P/L of cell 0, replication 5, is the sum of its instruments' P/L.
    const double* pl = simulation_values(
        sim(), simulation_block(sim(), const_cast<unsigned char*>(as_run[0].data()), 0, 0,
                                &sim()->outvars[0]));
    double want = 0;
    for (std::size_t i = 0; i < strikes.size(); i += kCells)
      want += testing::black_scholes(states[5], strikes[i]) - (95.0 + 0.25 * (i % 7));
    EXPECT_NEAR(pl[5], want, 1e-7 * std::fabs(want)) << workers;
    if (!path.prices_in_blocks()) continue;  // a run prices one instrument at a time
    // The sums did wait for the passes, some of which ran beside the calling task.
    EXPECT_GT(path.held_tasks(), 0) << workers;
    EXPECT_GT(path.passes_in_flight(), 0) << workers;
    for (Held fault : {Held::kFirstDropped, Held::kFirstTwice}) {
      const auto wrong = roll_in(path, strikes, true, fault);
      bool differs = false;
      for (int c = 0; c < kCells; ++c)
        differs = differs ||
                  std::memcmp(one_by_one[c].data(), wrong[c].data(), wrong[c].size()) != 0;
      EXPECT_TRUE(differs) << workers << " workers, fault " << static_cast<int>(fault);
    }
  }
}

}  // namespace
}  // namespace qor
