// The simulation kernel: the layout of variable blocks for one and three horizons, the cases a
// generator is driven through (with a test generator that sets each factor to base +
// replication + horizon), the sink's state numbering, phase 2's accumulation rules, the
// roll-up modes and the ratio pass, the value date of a horizon, the output-variable table and
// the simulation options of a definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/simulation_kernel.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_lists.h"
#include "engine/variables.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "records/analysis_define.h"
#include "records/run_options.h"
#include "run/driver/state_phase.h"
#include "tests/unit/analysis/analysis_args.h"
#include "tests/unit/analysis/simulation_run_fixture.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/run/analysis_run_context.h"
#include "tests/unit/run/state_rows.h"
#include "working/cashflows.h"

namespace qor {
namespace {

const double M = missing_value();

// ---- A hand-made layout for the arithmetic -----------------------------------------------

// The output variables of the arithmetic tests, by what each selects.
enum Var { kPl, kExposure, kReturn, kByValue, kByExposure, kPlain, kTypeThree, kVarCount };

struct HandLayout {
  SimulationLayout s{};
  SimOutVarInfo infos[kVarCount]{};
  SimOutVar vars[kVarCount]{};
  std::vector<unsigned char> area;

  // n replications, the given horizons and cases, every variable of Var (or the first count).
  HandLayout(int n, int horizons, int cases, bool exposure_vector, int count = kVarCount) {
    const unsigned char flags[kVarCount] = {kOutVarPl | kOutVarPerInstrument,
                                            kOutVarExposure | kOutVarPerInstrument,
                                            kOutVarPerInstrument,
                                            kOutVarPerInstrument,
                                            kOutVarPerInstrument,
                                            kOutVarPerInstrument,
                                            kOutVarPerInstrument};
    // Record: 0 value, 1 exposure, 2 the variable X, 3 a type-3 variable, 4 cash.
    const int index[kVarCount] = {0, 1, 0, 2, 2, 2, 3};
    const int weighting[kVarCount] = {0, 0, 0, 1, 2, 0, 0};
    for (int i = 0; i < kVarCount; ++i) {
      infos[i].flags = flags[i];
      vars[i].info = &infos[i];
      vars[i].record_index = index[i];
      vars[i].weighting = weighting[i];
      vars[i].type_code = i == kTypeThree ? 3 : 0;
      vars[i].is_return = i == kReturn;
    }
    s.replications = n;
    s.produced = n;
    s.horizon_count = horizons;
    s.cases = cases;
    s.factor_count = 2;
    s.density_points = 8;
    s.outvars = vars;
    s.outvar_count = count;
    s.exposure = 1;
    simulation_block_layout(&s, false, false, exposure_vector, 16);
    area.assign(static_cast<std::size_t>(16 + simulation_data_size(&s)), 0);
  }
  double* values(Var v, int c = 0, int h = 0) {
    return simulation_values(&s, simulation_block(&s, area.data(), c, h, &vars[v]));
  }
};

TEST(SimulationLayout, BlockSizesForOneAndThreeHorizons) {
  struct Case {
    int horizons;
    bool density, importance, exposure_vector;
  };
  const Case cases[] = {{1, false, false, false},
                        {3, false, false, true},
                        {1, true, true, true},
                        {3, true, false, false}};
  constexpr int n = 10, factors = 4, points = 32;
  const int statistics = static_cast<int>(sizeof(SimulationStatistics));
  EXPECT_EQ(statistics, 8 + 36 * 8);
  for (const Case& c : cases) {
    SimulationLayout s{};
    SimOutVarInfo pl{}, ex{};
    pl.flags = kOutVarPl;
    ex.flags = kOutVarExposure;
    SimOutVar vars[3]{};
    vars[0].info = &pl;
    vars[1].info = &ex;
    vars[2].info = nullptr;
    s.outvars = vars;
    s.outvar_count = 3;
    s.replications = n;
    s.factor_count = factors;
    s.density_points = points;
    s.horizon_count = c.horizons;
    s.cases = 2;
    simulation_block_layout(&s, c.density, c.importance, c.exposure_vector, 40);
    const int density = c.density ? 8 * (4 * points + 1) : 0;
    const int sensitivity = c.importance ? 8 * factors : 0;
    const int block = statistics + density + 8 * n + sensitivity;
    EXPECT_EQ(s.statistics_offset, 0);
    EXPECT_EQ(s.density_size, density);
    EXPECT_EQ(s.values_offset, statistics + density);
    EXPECT_EQ(s.values_size, 8 * n);
    EXPECT_EQ(s.sensitivity_offset, statistics + density + 8 * n);
    EXPECT_EQ(s.sensitivity_size, sensitivity);
    EXPECT_EQ(s.block_size, block);
    EXPECT_EQ(vars[2].block_offset, 2 * block);
    EXPECT_EQ(s.pl_offset, 0);
    EXPECT_EQ(s.exposure_offset, block);
    EXPECT_EQ(s.exposure_vector_offset, c.exposure_vector ? 3 * block : -1);
    EXPECT_EQ(s.horizon_record, 3 * block + (c.exposure_vector ? 8 * n : 0));
    EXPECT_EQ(s.case_block, c.horizons * s.horizon_record);
    EXPECT_EQ(simulation_data_size(&s), 2 * s.case_block);
    // The last block of the last case and horizon ends at the end of the data.
    unsigned char* base = nullptr;
    auto* last =
        reinterpret_cast<unsigned char*>(simulation_block(&s, base, 1, c.horizons - 1, &vars[2]));
    EXPECT_EQ(last - base + block + (c.exposure_vector ? 8 * n : 0), 40 + simulation_data_size(&s));
  }
}

TEST(SimulationLayout, StatesAreNumberedCaseReplicationHorizon) {
  SimulationLayout s{};
  s.replications = 4;
  s.produced = 4;
  s.horizon_count = 3;
  s.cases = 2;
  struct Case {
    std::int64_t state;
    int c, r, h;
  };
  const Case cases[] = {{0, 0, 0, 0},  {2, 0, 0, 2},  {3, 0, 1, 0}, {11, 0, 3, 2},
                        {12, 1, 0, 0}, {17, 1, 1, 2}, {23, 1, 3, 2}};
  for (const Case& c : cases) {
    SimStatePosition p = simulation_state_position(&s, c.state);
    EXPECT_EQ(p.sim_case, c.c) << c.state;
    EXPECT_EQ(p.replication, c.r) << c.state;
    EXPECT_EQ(p.horizon, c.h) << c.state;
  }
}

// ---- Phase 2 ------------------------------------------------------------------------------

// Records of states: value, exposure, X, a type-3 variable, cash.
struct Records {
  std::vector<double> d;
  void add(double value, double exposure, double x, double t3, double cash = 0) {
    d.insert(d.end(), {value, exposure, x, t3, cash});
  }
};

TEST(SimulationPhase2, EachKindOfVariableAccumulatesByItsRule) {
  // Two replications, one horizon; two instruments in turn into the same area.
  HandLayout L(2, 1, 1, true);
  const double base_record[5] = {100, 0, 5, 0, 0};
  Records one;
  one.add(110, 30, 7, 2, 1);  // replication 0
  one.add(90, -10, 4, M, 0);  // replication 1: the type-3 variable is missing
  SimPricedStates in{one.d.data(), 5, 1, 4, base_record, 100};
  simulation_accumulate(&L.s, L.area.data(), in, 0, 1);
  // P/L: cash + value - base.
  EXPECT_EQ(L.values(kPl)[0], 1 + 110 - 100);
  EXPECT_EQ(L.values(kPl)[1], 0 + 90 - 100);
  // Exposure with an exposure vector: max(accumulated exposure, 0).
  EXPECT_EQ(L.values(kExposure)[0], 30);
  EXPECT_EQ(L.values(kExposure)[1], 0);
  // Return: value - base.
  EXPECT_EQ(L.values(kReturn)[0], 10);
  EXPECT_EQ(L.values(kReturn)[1], -10);
  // Weighted by position value: |value| * x; by exposure: x * exposure.
  EXPECT_EQ(L.values(kByValue)[0], 110 * 7);
  EXPECT_EQ(L.values(kByValue)[1], 90 * 4);
  EXPECT_EQ(L.values(kByExposure)[0], 7 * 30);
  EXPECT_EQ(L.values(kByExposure)[1], 4 * -10);
  // An unweighted value variable adds x minus its base value; a type-3 variable adds x.
  EXPECT_EQ(L.values(kPlain)[0], 2);
  EXPECT_EQ(L.values(kPlain)[1], -1);
  EXPECT_EQ(L.values(kTypeThree)[0], 2);
  EXPECT_TRUE(is_missing(L.values(kTypeThree)[1]));

  // A second instrument: the exposure accumulator nets the two; missing stays missing.
  Records two;
  two.add(50, 15, 1, 5);
  two.add(M, 25, 1, 5);
  SimPricedStates in2{two.d.data(), 5, 1, -1, base_record, 40};
  simulation_accumulate(&L.s, L.area.data(), in2, 0, 1);
  EXPECT_EQ(L.values(kPl)[0], 11 + 10);
  EXPECT_TRUE(is_missing(L.values(kPl)[1]));  // a missing value makes P/L missing
  EXPECT_EQ(L.values(kExposure)[0], 45);      // 30 + 15
  EXPECT_EQ(L.values(kExposure)[1], 15);      // max(-10 + 25, 0)
  EXPECT_EQ(L.values(kReturn)[0], 20);
  EXPECT_TRUE(is_missing(L.values(kReturn)[1]));
  EXPECT_TRUE(is_missing(L.values(kByValue)[1]));  // |missing| * x
  EXPECT_EQ(L.values(kByExposure)[1], -40 + 25);
  EXPECT_TRUE(is_missing(L.values(kTypeThree)[1]));  // once missing, always missing
  EXPECT_EQ(L.values(kTypeThree)[0], 7);
}

TEST(SimulationPhase2, ARangeAtOnceSumsAsItsStatesOneByOne) {
  // Three replications, two horizons, two cases; two instruments whose records carry cash and
  // some missing values. Phase 2 over the whole range (each horizon record's run of
  // replications, variable by variable) leaves the same bits as state by state.
  HandLayout all(3, 2, 2, true), one(3, 2, 2, true);
  const double base_record[5] = {100, 0, 5, 0, 0};
  for (int instrument = 0; instrument < 2; ++instrument) {
    Records r;
    for (int st = 0; st < 12; ++st) {
      const double k = st + 0.1 * instrument;
      r.add(st == 5 && instrument == 1 ? M : 95 + 1.7 * k, st % 3 == 1 ? -4.5 + k : 3.25 * k,
            0.3 * k - 1, st == 7 ? M : k, 0.01 * k);
    }
    SimPricedStates in{r.d.data(), 5, 1, 4, base_record, 99.5 + instrument};
    simulation_accumulate(&all.s, all.area.data(), in, 0, 11);
    for (int st = 0; st < 12; ++st) simulation_accumulate(&one.s, one.area.data(), in, st, st);
  }
  ASSERT_EQ(all.area.size(), one.area.size());
  EXPECT_EQ(std::memcmp(all.area.data(), one.area.data(), all.area.size()), 0);
  EXPECT_FALSE(is_missing(all.values(kPl, 1, 1)[2]));
  EXPECT_TRUE(is_missing(all.values(kReturn, 0, 1)[2]));  // state 5: replication 2, horizon 1
}

// Runs the tasks last to first: the held sums may not depend on the order of the ranges.
void backwards(int tasks, int, SimulationDeferral::Task task, void* argument) {
  for (int t = tasks - 1; t >= 0; --t) task(argument, t, 0);
}

TEST(SimulationPhase2, HeldSumsAddAsEachInstrumentAtOnce) {
  // Five instruments into two areas in turn (the third into both), 300 replications, two
  // horizons and two cases (1,200 states, several ranges of a drain); records with cash, missing
  // values and negative exposures. Held and drained (in order, backwards, or every one cut
  // short by a sum that cannot wait), the areas hold the bits of adding at once.
  struct Case {
    const char* name;
    SimulationDeferral::Runner runner;
    int threads;
    bool interrupt;  // the fourth instrument's sums cannot wait
  };
  const Case cases[] = {{"in order", nullptr, 1, false},
                        {"backwards", &backwards, 3, false},
                        {"cut short", &backwards, 8, true}};
  const int n = 300, states = n * 2 * 2;
  const double base_record[5] = {100, 0, 5, 0, 0};
  std::vector<Records> records(5);
  for (int i = 0; i < 5; ++i)
    for (int st = 0; st < states; ++st) {
      const double k = st + 0.37 * i;
      records[i].add(st % 97 == i ? M : 90 + 0.013 * k, st % 5 == 1 ? -2.5 + 0.01 * k : 0.7 * k,
                     0.03 * k - 1, st % 211 == 3 ? M : k, 0.001 * k);
    }
  for (const Case& c : cases) {
    HandLayout at_once[2] = {{n, 2, 2, true}, {n, 2, 2, true}};
    HandLayout held[2] = {{n, 2, 2, true}, {n, 2, 2, true}};
    SimulationDeferral d;
    d.runner = c.runner;
    d.threads = c.threads;
    // The same states from slot 3 on of longer record runs, kept until the drain.
    std::vector<std::vector<double>> longer(5);
    for (int i = 0; i < 5; ++i) {
      SimPricedStates in{records[i].d.data(), 5, 1, 4, base_record, 99.5 + i};
      longer[i].assign(15, 0.0);
      longer[i].insert(longer[i].end(), records[i].d.begin(), records[i].d.end());
      d.offer(c.interrupt && i == 3 ? nullptr : longer[i].data(), states + 3);
      for (int a : {i % 2, i == 2 ? 1 : -1}) {
        if (a < 0) continue;
        simulation_accumulate(&at_once[a].s, at_once[a].area.data(), in, 10, states - 1);
        if (!d.hold(&held[a].s, held[a].area.data(), 3, in, 10, states - 1)) {
          d.drain();
          simulation_accumulate(&held[a].s, held[a].area.data(), in, 10, states - 1);
        }
      }
      if (i < 4) continue;
      d.drain();
    }
    for (int a = 0; a < 2; ++a)
      EXPECT_EQ(std::memcmp(at_once[a].area.data(), held[a].area.data(), held[a].area.size()), 0)
          << c.name << " area " << a;
  }
  // A layout whose replications wrap, or records too short for the range, cannot wait.
  HandLayout W(3, 1, 1, false);
  W.s.produced = 2;
  SimulationDeferral d;
  std::vector<double> r(5 * 3, 1.0);
  SimPricedStates in{r.data(), 5, -1, -1, nullptr, 1};
  d.offer(r.data(), 3);
  EXPECT_FALSE(d.hold(&W.s, W.area.data(), 0, in, 0, 2));
  HandLayout S(3, 1, 1, false);
  EXPECT_FALSE(d.hold(&S.s, S.area.data(), 1, in, 0, 2));
  EXPECT_TRUE(d.hold(&S.s, S.area.data(), 0, in, 0, 2));
  d.offer(nullptr, 0);
  EXPECT_FALSE(d.hold(&S.s, S.area.data(), 0, in, 0, 2));
  d.drain();
  EXPECT_EQ(S.values(kPl)[2], 0);  // 1 - 1
}

// Runs the tasks in an order that depends on the thread count: the threads' first tasks, then
// their second ones, and so on (as threads that take turns would), each turn last to first.
void dealt(int tasks, int threads, SimulationDeferral::Task task, void* argument) {
  for (int turn = 0; turn * threads < tasks; ++turn)
    for (int t = std::min(tasks, (turn + 1) * threads) - 1; t >= turn * threads; --t)
      task(argument, t, t % threads);
}

TEST(SimulationPhase2, ManyInstrumentsSumInTheirOrderForAnyThreads) {
  // Nineteen instruments (more than are read side by side at once) with values of very
  // different sizes, so that any other order of the additions into a slot rounds differently;
  // missing values here and there, and some instruments over fewer states. Added together in
  // one call, or held and drained with 1, 3 or 8 threads taking the ranges in turn, every
  // layout (every replication produced, replications dealt out in turn, replications that
  // wrap) holds the bits of adding the instruments one by one in file order.
  constexpr int kInstruments = 19;
  const int n = 70, states = n * 2 * 2;
  const double base_record[5] = {100, 0, 5, 0, 0};
  std::vector<Records> records(kInstruments);
  for (int i = 0; i < kInstruments; ++i)
    for (int st = 0; st < states; ++st) {
      const double size = i % 4 == 1 ? 1e15 : i % 4 == 3 ? 1e-3 : 1.0;
      const double k = (st + 0.37 * i) * size;
      records[i].add((st * 7 + i) % 151 == 0 ? M : 90 + 0.013 * k + 0.1 * i,
                     st % 5 == 1 ? -2.5 + 0.01 * k : 0.7 * k, 0.03 * k - 1, st % 211 == 3 ? M : k,
                     (i == 6 && st == 40) ? M : 0.001 * k);
    }
  auto instrument = [&](int i) {
    return SimPricedStates{records[i].d.data(), 5,           1,
                           i % 2 ? 4 : -1,      base_record, 99.5 + i * (i % 4 == 1 ? 1e14 : 1.0)};
  };
  // The local states an instrument adds: most all, some fewer.
  auto last_of = [&](int i) { return i % 5 == 2 ? states - 41 : states - 1; };
  struct Layout {
    const char* name;
    int stride, produced;
  };
  const Layout layouts[] = {{"every replication", 1, n}, {"dealt out", 3, n}, {"wrapping", 1, 50}};
  for (const Layout& l : layouts) {
    auto make = [&] {
      HandLayout h(n, 2, 2, true);
      h.s.replication_stride = l.stride;
      h.s.first_replication = l.stride > 1 ? 1 : 0;
      h.s.produced = l.produced;
      return h;
    };
    HandLayout one_by_one = make(), together = make();
    std::vector<SimPricedStates> ins;
    for (int i = 0; i < kInstruments; ++i) {
      ins.push_back(instrument(i));
      simulation_accumulate(&one_by_one.s, one_by_one.area.data(), ins.back(), 0, last_of(i));
    }
    std::vector<const SimPricedStates*> all;
    for (const SimPricedStates& in : ins) all.push_back(&in);
    // The instruments over all the states in one call, those over fewer after them.
    HandLayout split = make();
    std::vector<const SimPricedStates*> whole, fewer;
    for (int i = 0; i < kInstruments; ++i)
      (last_of(i) == states - 1 ? whole : fewer).push_back(all[i]);
    simulation_accumulate_many(&together.s, together.area.data(), all.data(), kInstruments, 0,
                               states - 1);
    simulation_accumulate_many(&split.s, split.area.data(), whole.data(),
                               static_cast<int>(whole.size()), 0, states - 1);
    simulation_accumulate_many(&split.s, split.area.data(), fewer.data(),
                               static_cast<int>(fewer.size()), 0, states - 41);
    HandLayout reference = make();
    for (const SimPricedStates* in : whole)
      simulation_accumulate(&reference.s, reference.area.data(), *in, 0, states - 1);
    for (const SimPricedStates* in : fewer)
      simulation_accumulate(&reference.s, reference.area.data(), *in, 0, states - 41);
    EXPECT_EQ(std::memcmp(reference.area.data(), split.area.data(), split.area.size()), 0)
        << l.name << ": in two calls";
    // One call over all the states adds the shorter instruments' missing tail states too: it
    // is checked against one by one over the same states.
    HandLayout over_all = make();
    for (const SimPricedStates& in : ins)
      simulation_accumulate(&over_all.s, over_all.area.data(), in, 0, states - 1);
    EXPECT_EQ(std::memcmp(over_all.area.data(), together.area.data(), together.area.size()), 0)
        << l.name << ": in one call";
    if (l.stride > 1 || l.produced < n) continue;  // only such layouts' sums wait
    for (int threads : {1, 3, 8}) {
      HandLayout held = make();
      SimulationDeferral d;
      d.runner = threads > 1 ? &dealt : nullptr;
      d.threads = threads;
      for (int i = 0; i < kInstruments; ++i) {
        d.offer(records[i].d.data(), states);
        ASSERT_TRUE(d.hold(&held.s, held.area.data(), 0, ins[i], 0, last_of(i)));
      }
      d.drain();
      EXPECT_EQ(std::memcmp(one_by_one.area.data(), held.area.data(), held.area.size()), 0)
          << l.name << ": held, " << threads << " threads";
    }
  }
}

TEST(SimulationPhase2, ExposureWithoutAVectorAddsAndExposureOffMakesWeightsMissing) {
  HandLayout L(1, 1, 1, false);
  Records r;
  r.add(10, -4, 3, 0);
  SimPricedStates in{r.d.data(), 5, 1, -1, nullptr, 10};
  simulation_accumulate(&L.s, L.area.data(), in, 0, 0);
  simulation_accumulate(&L.s, L.area.data(), in, 0, 0);
  EXPECT_EQ(L.values(kExposure)[0], -8);  // plain sums, no flooring
  // No base record: an unweighted value variable has no base value.
  EXPECT_TRUE(is_missing(L.values(kPlain)[0]));
  HandLayout N(1, 1, 1, false);
  SimPricedStates off{r.d.data(), 5, -1, -1, nullptr, 10};
  simulation_accumulate(&N.s, N.area.data(), off, 0, 0);
  EXPECT_TRUE(is_missing(N.values(kByExposure)[0]));
  EXPECT_TRUE(is_missing(N.values(kExposure)[0]));
  // A missing base value: nothing is accumulated.
  HandLayout B(1, 1, 1, false);
  SimPricedStates none{r.d.data(), 5, 1, -1, nullptr, M};
  simulation_accumulate(&B.s, B.area.data(), none, 0, 0);
  EXPECT_EQ(B.values(kPl)[0], 0);
}

TEST(SimulationPhase2, StatesReachTheirCaseAndHorizon) {
  // Two cases, two horizons, two replications: state s is case s / 4, replication (s mod 4) / 2
  // and horizon s mod 2.
  HandLayout L(2, 2, 2, false, 1);
  Records r;
  for (int st = 0; st < 8; ++st) r.add(100 + st, 0, 0, 0);
  SimPricedStates in{r.d.data(), 5, -1, -1, nullptr, 100};
  simulation_accumulate(&L.s, L.area.data(), in, 0, 7);
  for (int st = 0; st < 8; ++st) EXPECT_EQ(L.values(kPl, st / 4, st % 2)[(st % 4) / 2], st) << st;
  // A range inside the states adds only those.
  HandLayout P(2, 2, 2, false, 1);
  simulation_accumulate(&P.s, P.area.data(), in, 5, 6);
  EXPECT_EQ(P.values(kPl, 1, 1)[0], 5);
  EXPECT_EQ(P.values(kPl, 1, 0)[1], 6);
  EXPECT_EQ(P.values(kPl, 1, 0)[0], 0);
  // Fewer replications produced than laid out: the replication index wraps after those
  // produced, state s going to replication (s mod (2 x 2)) / 2 of case s / (3 x 2).
  HandLayout W(3, 2, 2, false, 1);
  W.s.produced = 2;
  Records w;
  for (int st = 0; st < 12; ++st) w.add(100 + st, 0, 0, 0);
  SimPricedStates win{w.d.data(), 5, -1, -1, nullptr, 100};
  simulation_accumulate(&W.s, W.area.data(), win, 0, 11);
  double expected[2][2][3] = {};
  for (int st = 0; st < 12; ++st) expected[st / 6][st % 2][(st % 4) / 2] += st;
  for (int c = 0; c < 2; ++c)
    for (int t = 0; t < 2; ++t)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(W.values(kPl, c, t)[k], expected[c][t][k]) << c << " " << t << " " << k;
}

TEST(SimulationPhase2, APartsStatesOfReplicationsDealtInTurn) {
  // Seven replications dealt out to three parts, two cases, one horizon: part 2 holds the
  // states of replications 1 and 4 of each case, in that order.
  HandLayout L(7, 1, 2, false, 1);
  L.s.first_replication = 1;
  L.s.replication_stride = 3;
  Records r;
  for (int st = 0; st < 4; ++st) r.add(100 + 10 * (st + 1), 0, 0, 0);
  SimPricedStates in{r.d.data(), 5, -1, -1, nullptr, 100};
  simulation_accumulate(&L.s, L.area.data(), in, 0, 3);
  const double expected[2][7] = {{0, 10, 0, 0, 20, 0, 0}, {0, 30, 0, 0, 40, 0, 0}};
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 7; ++k) EXPECT_EQ(L.values(kPl, c)[k], expected[c][k]) << c << " " << k;
}

// ---- Roll-up and ratio pass ---------------------------------------------------------------

// Fills an area's replication 0 and 1 of each variable.
void fill(HandLayout& L, Var v, double r0, double r1) {
  L.values(v)[0] = r0;
  L.values(v)[1] = r1;
}

TEST(SimulationRollUp, PlainModeDividesWeightedVariablesAndNetsExposure) {
  HandLayout to(2, 1, 1, true), from(2, 1, 1, true);
  for (int v = 0; v < kVarCount; ++v) fill(to, Var(v), 1, 1);
  fill(from, kPl, 20, -100);  // P/L of the source: b + p = 120 and 0
  fill(from, kExposure, 8, M);
  fill(from, kReturn, 50, 50);
  fill(from, kByValue, 60, 60);
  fill(from, kByExposure, 16, 16);
  fill(from, kPlain, 3, M);
  fill(from, kTypeThree, 4, 4);
  double* tv = simulation_exposure_vector(&to.s, to.area.data(), 0, 0);
  double* fv = simulation_exposure_vector(&from.s, from.area.data(), 0, 0);
  tv[0] = -30, tv[1] = 5;
  fv[0] = 10, fv[1] = M;
  to.values(kTypeThree)[1] = M;  // a missing destination stays missing
  simulation_roll_up(&to.s, to.area.data(), from.area.data(), 0, 1, 100, true, 3);
  EXPECT_EQ(tv[0], -20);
  EXPECT_TRUE(is_missing(tv[1]));
  EXPECT_EQ(to.values(kPl)[0], 21);
  EXPECT_EQ(to.values(kExposure)[0], 0);  // netted: max(-20, 0)
  EXPECT_TRUE(is_missing(to.values(kExposure)[1]));
  EXPECT_EQ(to.values(kReturn)[0], 1 + 0.5);           // 50 / |100|
  EXPECT_EQ(to.values(kByValue)[0], 1 + 60.0 / 120);   // / |b + p|
  EXPECT_TRUE(is_missing(to.values(kByValue)[1]));     // |b + p| = 0
  EXPECT_EQ(to.values(kByExposure)[0], 1 + 2);         // / e
  EXPECT_TRUE(is_missing(to.values(kByExposure)[1]));  // e missing
  EXPECT_EQ(to.values(kPlain)[0], 4);
  EXPECT_TRUE(is_missing(to.values(kPlain)[1]));
  EXPECT_EQ(to.values(kTypeThree)[0], 5);
  EXPECT_TRUE(is_missing(to.values(kTypeThree)[1]));

  // Not netted: the Exposure variable adds the source; weighting bits 0 (a coarser crossing
  // filled with sums, divided by its own value afterwards) add weighted variables and Return
  // plainly.
  HandLayout a(2, 1, 1, true), b(2, 1, 1, true);
  fill(b, kExposure, 8, 2);
  fill(b, kByValue, 60, 60);
  fill(b, kReturn, 50, 50);
  simulation_roll_up(&a.s, a.area.data(), b.area.data(), 0, 1, 100, false, 0);
  EXPECT_EQ(a.values(kExposure)[0], 8);
  EXPECT_EQ(a.values(kByValue)[0], 60);
  EXPECT_EQ(a.values(kReturn)[0], 50);
  // A base value too small to divide by: Return missing.
  HandLayout c(2, 1, 1, true), d(2, 1, 1, true);
  fill(d, kReturn, 5, 5);
  simulation_roll_up(&c.s, c.area.data(), d.area.data(), 0, 1, 1e-17, false, 1);
  EXPECT_TRUE(is_missing(c.values(kReturn)[0]));
}

TEST(SimulationRollUp, RatioAndPlainPartsTouchOnlyTheirVariables) {
  struct Case {
    int mode, initialised;
    double to_value;  // every destination value before
    // Expected after: Return, by value, by exposure, Exposure, P/L, plain.
    double ret, by_value, by_exposure, exposure, pl, plain;
  };
  const Case cases[] = {
      // Mode 1, not initialised: the touched ones start from 0 and add the ratios.
      {1, 0, 7, 0.5, 0.5, 2, 7, 7, 7},
      // Mode 1, initialised: the ratios are added to what is there.
      {1, 1, 7, 7.5, 7.5, 9, 7, 7, 7},
      // Mode 1, initialised and missing: stays missing.
      {1, 1, M, M, M, M, M, M, M},
      // Mode 2: Exposure and exposure-weighted ones add plainly.
      {2, 0, 7, 7, 7, 16, 8, 7, 7},
      {2, 1, 7, 7, 7, 23, 15, 7, 7},
  };
  for (const Case& c : cases) {
    HandLayout to(2, 1, 1, true), from(2, 1, 1, true);
    for (int v = 0; v < kVarCount; ++v) fill(to, Var(v), c.to_value, c.to_value);
    fill(from, kPl, 20, 20);
    fill(from, kExposure, 8, 8);
    fill(from, kReturn, 50, 50);
    fill(from, kByValue, 60, 60);
    fill(from, kByExposure, 16, 16);
    fill(from, kPlain, 3, 3);
    simulation_roll_up(&to.s, to.area.data(), from.area.data(), c.mode, c.initialised, 100, true,
                       3);
    auto check = [&](Var v, double expected, const char* what) {
      double got = to.values(v)[0];
      if (is_missing(expected))
        EXPECT_TRUE(is_missing(got)) << what << " mode " << c.mode;
      else
        EXPECT_DOUBLE_EQ(got, expected) << what << " mode " << c.mode << " init " << c.initialised;
    };
    check(kReturn, c.ret, "Return");
    check(kByValue, c.by_value, "by value");
    check(kByExposure, c.by_exposure, "by exposure");
    check(kExposure, c.exposure, "Exposure");
    check(kPl, c.pl, "P/L");
    check(kPlain, c.plain, "plain");
  }
  // A missing source makes a touched destination missing in modes 1 and 2.
  for (int mode : {1, 2}) {
    HandLayout to(2, 1, 1, true), from(2, 1, 1, true);
    fill(from, kByExposure, M, M);
    fill(from, kExposure, 1, 1);
    simulation_roll_up(&to.s, to.area.data(), from.area.data(), mode, 1, 100, true, 3);
    EXPECT_TRUE(is_missing(to.values(kByExposure)[0])) << mode;
  }
}

TEST(SimulationRatios, DivisorsAndTheirMissingAndNearZeroRules) {
  HandLayout L(2, 1, 1, false);
  fill(L, kPl, 20, -100);
  fill(L, kExposure, 4, -1);
  fill(L, kReturn, 50, 50);
  fill(L, kByValue, 60, 60);
  fill(L, kByExposure, 8, 8);
  fill(L, kPlain, 3, 3);
  ASSERT_EQ(simulation_ratios(&L.s, L.area.data(), 100, 0), 0);
  EXPECT_EQ(L.values(kReturn)[0], 0.5);
  EXPECT_EQ(L.values(kByValue)[0], 0.5);           // 60 / |100 + 20|
  EXPECT_TRUE(is_missing(L.values(kByValue)[1]));  // |100 - 100| = 0
  EXPECT_EQ(L.values(kByExposure)[0], 2);
  EXPECT_TRUE(is_missing(L.values(kByExposure)[1]));  // negative exposure
  EXPECT_EQ(L.values(kPlain)[0], 3);
  EXPECT_EQ(L.values(kPl)[0], 20);
  // fx_only: only the exposure-weighted ones.
  HandLayout F(2, 1, 1, false);
  fill(F, kExposure, 4, 4);
  fill(F, kReturn, 50, 50);
  fill(F, kByExposure, 8, 8);
  ASSERT_EQ(simulation_ratios(&F.s, F.area.data(), 100, 1), 0);
  EXPECT_EQ(F.values(kReturn)[0], 50);
  EXPECT_EQ(F.values(kByExposure)[0], 2);
  // A missing or near-zero base value: Return missing.
  for (double base : {M, 1e-17, -1e-17}) {
    HandLayout R(2, 1, 1, false);
    fill(R, kReturn, 50, 50);
    EXPECT_EQ(simulation_ratios(&R.s, R.area.data(), base, 0), 0) << base;
    EXPECT_TRUE(is_missing(R.values(kReturn)[0])) << base;
  }
  // No P/L block: refused unless fx_only.
  HandLayout N(2, 1, 1, false);
  N.infos[kPl].flags = kOutVarPerInstrument;
  EXPECT_EQ(simulation_ratios(&N.s, N.area.data(), 100, 0), 1);
  EXPECT_EQ(simulation_ratios(&N.s, N.area.data(), 100, 1), 0);
}

// ---- The value date of a horizon ----------------------------------------------------------

TEST(SimulationValueDate, EvaluationDateAndIntervals) {
  ZINTERVAL day{}, hour{};
  ASSERT_EQ(zintstr("DAY", 3, &day), 0);
  ASSERT_EQ(zintstr("HOUR", 4, &hour), 0);
  const double base = 20000;
  struct Case {
    double eval, more;
    const ZINTERVAL* interval;
    int n;
    double expected;
  };
  const Case cases[] = {
      {M, M, &day, 3, 20003},             // no EVALDATE: n intervals after the base date
      {20500, M, &day, 3, 20500},         // EVALDATE given
      {0, M, &day, 3, 0},                 // EVALDATE 0 counts as given
      {-1, M, &day, 3, base},             // negative without MOREDATE: the base date
      {-1, 5.7, &day, 3, 20005},          // negative with MOREDATE: its integer part
      {M, M, &hour, 5, base + 5.0 / 24},  // date-time: in seconds
      {-1, 2, &hour, 5, base + 2.0 / 24},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(simulation_value_date(c.eval, c.more, c.interval, base, c.n), c.expected, 1e-9)
        << c.eval << " " << c.more << " n " << c.n;
}

TEST(SimulationBucketDates, FixedDatesAsTheyAreRelativeOnesFromTheValueDate) {
  ZINTERVAL day[3]{}, month{};
  for (auto& d : day) ASSERT_EQ(zintstr("DAY", 3, &d), 0);
  ASSERT_EQ(zintstr("MONTH", 5, &month), 0);
  const double fixed[3] = {21000, 21100, 21200};
  const double counts[3] = {0, 10, 30};
  CashFlowRun run{};
  run.bucket_count = 3;
  run.fixed_boundaries = fixed;
  double out[3] = {};
  simulation_bucket_dates(&run, 20000, out);
  EXPECT_EQ(std::vector<double>(out, out + 3), std::vector<double>(fixed, fixed + 3));
  run.relative = 1;
  run.intervals = day;
  run.interval_counts = counts;
  simulation_bucket_dates(&run, 20000, out);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{20000, 20010, 20030}));
  ZINTERVAL mixed[3] = {day[0], month, day[2]};
  run.intervals = mixed;
  simulation_bucket_dates(&run, 20000, out);
  EXPECT_EQ(out[1], zintnx3(&month, 20000, 10, "S"));
}

// ---- The run routines ---------------------------------------------------------------------

using namespace sim_test;

TEST_F(SimulationRun, LayoutOfThePartAndItsStates) {
  factor("F1", 10);
  factor("F2", 20);
  structure.aps.area_size = 24;
  exec.market_states = 0;
  ASSERT_EQ(lay_out(5, {1, 3, 6}), 0);
  SimulationLayout* s = sim();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pl, 1);  // neither P/L nor Exposure asked for: P/L
  EXPECT_EQ(s->horizon_count, 3);
  EXPECT_EQ(s->cases, 1);
  EXPECT_EQ(s->data_offset, 24);
  EXPECT_EQ(structure.aps.area_size, 24 + s->case_block);
  EXPECT_EQ(s->case_block, 3 * s->horizon_record);
  EXPECT_EQ(exec.market_states, 1 * 3 * 5);
  EXPECT_EQ(s->stress, 1.0);
  EXPECT_EQ(s->density_points, 32);
  EXPECT_EQ(std::string(s->case_names, 13), "Unconditional");
  EXPECT_EQ(s->interval.code != 0, true);  // WEEKDAY when the analysis gives none
  EXPECT_EQ(std::string(s->interval.name), "WEEKDAY");
  EXPECT_EQ(outputs->datetime_run, 0);
  // A date-time interval gives the run date-time values.
  ASSERT_EQ(zintstr("HOUR", 4, &structure.a.interval), 0);
  structure.aps.simulation = nullptr;
  ASSERT_EQ(lay_out(5, {1}), 0);
  EXPECT_EQ(outputs->datetime_run, 1);
  EXPECT_EQ(sim()->horizon_count, 1);
  EXPECT_EQ(sim()->horizons[0], 1);
}

TEST_F(SimulationRun, RefusedLayouts) {
  EXPECT_EQ(lay_out(5, {1}), 1);  // no risk factors
  EXPECT_EQ(structure.aps.failed, 1);
  structure.aps.failed = 0;
  factor("F1", 10);
  EXPECT_EQ(lay_out(0, {1}), 1);  // no replications
  EXPECT_EQ(structure.aps.failed, 1);
  // A failed structure is left alone.
  EXPECT_EQ(lay_out(5, {1}), 0);
  EXPECT_EQ(sim(), nullptr);
}

TEST_F(SimulationRun, CategoriesGiveOneGeneratorCallPerCaseWithTheirWeights) {
  factor("F1", 10, "RATES");
  factor("F2", 20, "FX");
  factor("F3", 30, "RATES");
  category(0, "RATES");    // conditional
  category(0, "MISSING");  // not known: reported, no case
  category(0, "FX");       // conditional
  category(1, "FX");       // marginal
  EXPECT_EQ(rskvar0(con), 0);
  platform::clear_message_events();
  ASSERT_EQ(lay_out(2, {1, 2}), 0);
  EXPECT_EQ(testing::count_message(598, 2800), 1);
  SimulationLayout* s = sim();
  ASSERT_EQ(s->cases, 4);
  EXPECT_EQ(s->conditional, 2);
  EXPECT_EQ(s->marginal, 1);
  EXPECT_EQ(std::string(s->case_names + 32, 5), "RATES");
  ASSERT_EQ(rsasim1(con, &structure.aps, &test_generator), 0);
  EXPECT_EQ(g_generator_cases, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(g_resolutions, 4);
  const std::vector<std::vector<double>> weights = {
      {1, 1, 1, 1},  // unconditional; the last is _date_
      {1, 0, 1, 1},  // conditional RATES
      {0, 1, 0, 1},  // conditional FX
      {1, 0, 1, 1},  // marginal FX: everything but its members
  };
  EXPECT_EQ(g_weights, weights);
  // Case-pass nodes: one per call.
  int passes = 0;
  for (CasePass* p = s->passes; p; p = p->next) ++passes;
  EXPECT_EQ(passes, 4);
  // 4 cases x 2 replications x 2 horizons, numbered from the run's counter on.
  ASSERT_EQ(g_seen.size(), 16u);
  EXPECT_EQ(s->produced, 2);
  EXPECT_EQ(s->states_per_horizon, 2);
  for (std::size_t k = 0; k < g_seen.size(); ++k) {
    const SeenState& st = g_seen[k];
    EXPECT_EQ(st.state, static_cast<std::int64_t>(k));
    EXPECT_EQ(st.sim_case, static_cast<int>(k / 4));
    EXPECT_EQ(st.replication, static_cast<int>(k % 4) / 2);
    EXPECT_EQ(st.horizon, static_cast<int>(k % 2));
    EXPECT_EQ(st.reference, st.replication == 0 && st.horizon == 0);
    // Changed factors carry base + replication + horizon; the others their base values,
    // restored by the sink after earlier cases moved them.
    const std::vector<double>& w = weights[st.sim_case];
    const double bases[] = {10, 20, 30};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(st.factors[i], bases[i] + (w[i] == 1 ? st.replication + st.horizon : 0))
          << "state " << k << " factor " << i;
  }
  EXPECT_EQ(layout()->run_states, 16);
}

TEST_F(SimulationRun, CaseIdentificationAndCompletionCounts) {
  factor("F1", 10, "RATES");
  category(0, "RATES");
  category(1, "RATES");
  EXPECT_EQ(rskvar0(con), 0);
  ASSERT_EQ(lay_out(3, {2}), 0);
  SimulationLayout* s = sim();
  EXPECT_EQ(s->horizon_count, 1);
  EXPECT_EQ(s->horizons[0], 2);
  EXPECT_STREQ(simulation_mode_text(s, 0), "Unconditional");
  EXPECT_STREQ(simulation_mode_text(s, 1), "Conditional");
  EXPECT_STREQ(simulation_mode_text(s, 2), "Marginal");
  EXPECT_STREQ(simulation_mode_text(s, 3), "**Error**");
  set_output_ids(con, &structure.aps, 2);
  EXPECT_EQ(std::string(outputs->record.simulation_mode, 8), "Marginal");
  EXPECT_EQ(std::string(outputs->record.simulation_category, 5), "RATES");
  ASSERT_EQ(rsasim1(con, &structure.aps, &test_generator), 0);
  // Completion: the counts of each block and the statistics of its valid values.
  std::vector<unsigned char> cell(static_cast<std::size_t>(structure.aps.area_size), 0);
  double* values = simulation_values(s, simulation_block(s, cell.data(), 1, 0, &s->outvars[0]));
  values[0] = 4;
  values[1] = M;
  ASSERT_EQ(rsasim4(con, &structure.aps, cell.data()), 0);
  auto* st = reinterpret_cast<SimulationStatistics*>(
      simulation_block(s, cell.data(), 1, 0, &s->outvars[0]));
  EXPECT_EQ(st->replications, 3);
  EXPECT_EQ(st->valid, 2);
  EXPECT_EQ(st->mean, 2);
  EXPECT_EQ(st->median, 2);
  EXPECT_TRUE(is_missing(st->percentiles[20]));
}

TEST_F(SimulationRun, OutputVariables) {
  factor("F1", 10);
  RSKVAR* x = nullptr;
  ASSERT_EQ(
      testing::define(
          con, {.name = "X", .kind = kKindOutput, .type = kTypeArray, .role = kRoleComputed}, &x),
      0);
  x->dimension = 3;  // a three-element array
  RSKVAR* weighted = nullptr;
  ASSERT_EQ(
      testing::define(con, {.name = "W", .kind = kKindOutput, .role = kRoleComputed}, &weighted),
      0);
  weighted->rollup = 1;
  weighted->slot_state = 2;
  weighted->result_offset = 16;
  struct Case {
    std::vector<const char*> outvars;
    int pl, exposure;
    int set, number;  // the message expected (0: none)
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"EXPOSURE"}, 0, -1, 0, 0, {"Exposure"}},
      {{"EXPOSURE"}, 1, -1, 0, 0, {"P/L", "Exposure"}},
      {{"PL"}, 1, 0, 0, 0, {"P/L"}},
      {{"X_4"}, 1, 0, 598, 2804, {"P/L"}},
      {{"NOSUCH"}, 1, 0, 598, 2801, {"P/L"}},
      {{"W"}, 0, 1, 670, 3400, {"Exposure"}},
      {{"W"}, 1, 0, 0, 0, {"P/L", "W"}},
  };
  for (const Case& c : cases) {
    structure.a.outvars_head = structure.a.outvars_tail = nullptr;
    std::vector<std::unique_ptr<NameListNode>> names;
    for (const char* o : c.outvars) append_outvar(names, o);
    SimulationLayout s{};
    structure.aps.simulation = &s;
    platform::clear_message_events();
    ASSERT_EQ(rsaoutv(con, &structure.aps, &structure.a, c.pl, c.exposure, 0), 0);
    std::vector<std::string> got;
    for (int i = 0; i < s.outvar_count; ++i)
      got.emplace_back(s.outvars[i].name, s.outvars[i].name_length);
    EXPECT_EQ(got, c.names) << c.outvars[0];
    if (c.set) {
      EXPECT_EQ(testing::count_message(c.set, c.number), 1) << c.outvars[0];
    }
    if (c.exposure == -1) {
      EXPECT_EQ(s.exposure, 1);
    }
    structure.aps.simulation = nullptr;
  }
  EXPECT_EQ(structure.a.outvar_weighting & 1, 1);

  // Weighting by exposure: accepted, unless the run nets exposures over its cells (only a
  // post-variable output may then be weighted by exposure).
  weighted->rollup = 2;
  for (int netting : {0, 1}) {
    for (int post : {0, 1}) {
      exec.net_exposure = static_cast<unsigned char>(netting);
      weighted->post_pricing = post;
      auto node = std::make_unique<NameListNode>();
      rskname(con, &node->name, "W", 1);
      structure.a.outvars_head = structure.a.outvars_tail = node.get();
      SimulationLayout s{};
      structure.aps.simulation = &s;
      platform::clear_message_events();
      ASSERT_EQ(rsaoutv(con, &structure.aps, &structure.a, 1, 1, 0), 0);
      const bool refused = netting && !post;
      EXPECT_EQ(s.outvar_count, refused ? 2 : 3) << netting << post;
      EXPECT_EQ(testing::count_message(670, 3401), refused ? 1 : 0) << netting << post;
      structure.aps.simulation = nullptr;
    }
  }
  exec.net_exposure = 0;
  weighted->rollup = 1;
  weighted->post_pricing = 0;

  // The carried variables are saved; a run that re-processes stored results takes them back
  // instead of the definition's list.
  ASSERT_EQ(structure.aps.carried_count, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(structure.aps.carried) + 12, 2), "W ");
  structure.a.outvars_head = structure.a.outvars_tail = nullptr;
  RunOptionsRecord stored{};
  stored.compute = 0;
  exec.run_options = &stored;
  SimulationLayout s{};
  structure.aps.simulation = &s;
  ASSERT_EQ(rsaoutv(con, &structure.aps, &structure.a, 1, 0, 0), 0);
  ASSERT_EQ(s.outvar_count, 2);
  EXPECT_EQ(std::string(s.outvars[1].name, s.outvars[1].name_length), "W");
  structure.aps.simulation = nullptr;
  exec.run_options = nullptr;
}

// What process_simulations hands the action: case, horizon, count, value date, variable.
struct Visit {
  int sim_case, horizon, count;
  double date;
  std::string variable;
  bool operator==(const Visit&) const = default;
};
std::vector<Visit> g_visits;

int record_visit(RSKCON* con, AnalysisProcessing* aps, double*, void*, void*) {
  const SimulationLayout* s = simulation_layout(aps);
  g_visits.push_back({s->current_case, s->current_horizon, s->current_count, con->exec->state_date,
                      std::string(s->current->name, s->current->name_length)});
  return s->current_case == 1 ? 2 : 0;
}

TEST_F(SimulationRun, ResultsAreWalkedCaseByHorizonWithValueDatesAndCounts) {
  factor("F1", 10, "RATES");
  category(1, "RATES");
  EXPECT_EQ(rskvar0(con), 0);
  ASSERT_EQ(zintstr("DAY", 3, &structure.a.interval), 0);
  structure.a.eval_date = M;
  exec.base_date = 20000;
  ASSERT_EQ(lay_out(1, {2, 5}), 0);
  ASSERT_EQ(rsasim1(con, &structure.aps, &test_generator), 0);
  std::int32_t counts[2] = {7, 9};
  sim()->passes->next->horizon_counts = counts;  // the marginal case's generator attached them
  std::vector<unsigned char> cell(static_cast<std::size_t>(structure.aps.area_size), 0);
  g_visits.clear();
  EXPECT_EQ(process_simulations(con, &record_visit, &structure.aps, cell.data(), nullptr, nullptr),
            2);
  const std::vector<Visit> expected = {{0, 0, 0, 20002, "P/L"},
                                       {0, 1, 0, 20005, "P/L"},
                                       {1, 0, 7, 20002, "P/L"},
                                       {1, 1, 9, 20005, "P/L"}};
  EXPECT_EQ(g_visits, expected);
  EXPECT_EQ(sim()->current, nullptr);
}

TEST_F(SimulationRun, BucketRowsTakeTheBucketDatesInTurn) {
  factor("F1", 10);
  ASSERT_EQ(lay_out(1, {1}), 0);
  const double fixed[3] = {21000, 21100, 21200};
  CashFlowRun run{};
  run.bucket_count = 3;
  run.fixed_boundaries = fixed;
  exec.cash_flows = &run;
  con->analysis = &structure.aps;
  get_buck_date(con);
  ASSERT_EQ(sim()->bucket_count, 3);
  RSKVAR cf_bucket{}, other{};
  RSKVAR* saved = con->system_vars[kSysCFBucket];
  con->system_vars[kSysCFBucket] = &cf_bucket;
  OutputRecord row{};
  int active = 0, index = 0;
  std::vector<double> dates;
  for (int k = 0; k < 4; ++k) {
    output_buck_date(con, &cf_bucket, &row, &active, &index);
    EXPECT_EQ(active, 1);
    dates.push_back(row.bucket_date);
  }
  EXPECT_EQ(dates, (std::vector<double>{21000, 21100, 21200, 21000}));
  row.bucket_date = -1;
  output_buck_date(con, &other, &row, &active, &index);
  EXPECT_EQ(active, 0);
  EXPECT_EQ(row.bucket_date, -1);
  con->system_vars[kSysCFBucket] = saved;
  con->analysis = nullptr;
  exec.cash_flows = nullptr;
}

using StoredRows = testing::StateRows;

TEST_F(SimulationRun, StoredStatesReplayThroughTheSinkAsTheyWereGenerated) {
  factor("F1", 10);
  ASSERT_EQ(lay_out(2, {1, 4}), 0);
  // The states of a generating run.
  ASSERT_EQ(rsasim1(con, &structure.aps, &test_generator), 0);
  std::vector<SeenState> generated = g_seen;
  ASSERT_EQ(generated.size(), 4u);
  // The states take run state numbers 0 to 3, which the results utility file hands on as the
  // stored range; the state rows of the last one carry its number, replication and horizon.
  EXPECT_EQ(structure.aps.stored_first, 0);
  EXPECT_EQ(structure.aps.stored_end, 4);
  EXPECT_EQ(outputs->state.index, 3);
  EXPECT_EQ(outputs->state.simulation_case, 0);
  EXPECT_EQ(outputs->state.replication, 1);
  EXPECT_EQ(outputs->state.simulation_time, 1);
  // The same states read back: rows number replications and horizons from 1.
  StoredRows rows;
  for (const SeenState& st : generated)
    rows.rows.push_back({1, 0, double(st.sim_case), st.replication + 1.0, st.horizon + 1.0, M});
  StateRowReader reader{&StoredRows::read, &rows, "WORK", "STATES", nullptr};
  layout()->state_reader = &reader;
  structure.aps.number = 1;
  structure.aps.stored_first = 0;
  structure.aps.stored_end = 4;
  g_seen.clear();
  sim()->produced = 0;
  layout()->run_states = 0;
  ASSERT_EQ(read_sim_states(con, &structure.aps), 0);
  layout()->state_reader = nullptr;
  // The run's numbering goes on after the analysis' replications x cases x horizons.
  EXPECT_EQ(layout()->run_states, 2 * 1 * 2);
  EXPECT_EQ(sim()->states_per_horizon, 2);
  ASSERT_EQ(g_seen.size(), generated.size());
  for (std::size_t k = 0; k < g_seen.size(); ++k) {
    EXPECT_EQ(g_seen[k].sim_case, generated[k].sim_case) << k;
    EXPECT_EQ(g_seen[k].replication, generated[k].replication) << k;
    EXPECT_EQ(g_seen[k].horizon, generated[k].horizon) << k;
    EXPECT_EQ(g_seen[k].reference, generated[k].reference) << k;
  }
  EXPECT_EQ(sim()->produced, 2);
  EXPECT_EQ(sim()->replay, 0);
  // A structure the kernel has not laid out cannot replay.
  testing::Structure other(6, 0, &project);
  other.aps.stored_end = 1;
  StoredRows one{{{0, 0, 0, 1, 1, M}}};
  StateRowReader r1{&StoredRows::read, &one, "WORK", "STATES", nullptr};
  layout()->state_reader = &r1;
  platform::clear_message_events();
  EXPECT_EQ(read_sim_states(con, &other.aps), 1);
  EXPECT_EQ(testing::count_message(598, 2898), 1);
  layout()->state_reader = nullptr;
}

// ---- The simulation options of a definition ------------------------------------------------

TEST_F(SimulationRun, StoredStatesWithoutTheirCaseAreRefusedForASimulationWithCategories) {
  factor("F1", 10, "RATES");
  category(0, "RATES");
  EXPECT_EQ(rskvar0(con), 0);
  ASSERT_EQ(lay_out(2, {1}), 0);
  ASSERT_EQ(sim()->cases, 2);
  // Rows that carry their case replay; the first row without one stops the analysis.
  StoredRows rows;
  rows.rows = {{1, 0, 0, 1, 1, M}, {1, 1, 1, 1, 1, M}, {1, M, M, 2, 1, M}};
  StateRowReader reader{&StoredRows::read, &rows, "WORK", "STATES", nullptr};
  layout()->state_reader = &reader;
  structure.aps.number = 1;
  structure.aps.stored_end = 3;
  platform::clear_message_events();
  EXPECT_EQ(read_sim_states(con, &structure.aps), 1);
  layout()->state_reader = nullptr;
  EXPECT_EQ(testing::count_message(598, 8800), 1);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].sim_case, 1);
}

TEST(SimulationOptions, TheDefineRoutineNormalisesItsEdgeCases) {
  testing::EngineContext engine;
  RSKANL a{};
  rskname(engine.con, &a.name, "SIM", 3);
  struct Case {
    std::vector<int> horizons;
    int draws, seed, error_model, t_df;
    double start;
    std::vector<int> expected_horizons;
    int expected_draws, expected_seed, expected_t_df;
    bool start_missing;
    int m2619, m2621;
  };
  const Case cases[] = {
      {{3, 1, 3, 0}, 500, 77, 2, 7, 20000, {1, 3}, 500, 77, 7, false, 1, 0},
      {{}, 500, 0, 2, 0, 100, {1}, 500, 54321, 15, true, 0, 0},
      {{2}, 200000000, -4, 2, 2, 364, {2}, 100000000, 54321, 3, true, 0, 1},
      {{5, 4}, 10, 9, 1, 7, 365, {4, 5}, 10, 9, 0, false, 0, 0},
      {{1}, 10, 9, -1, 7, M, {1}, 10, 9, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    SimulationArgs s =
        testing::simulation(c.horizons.data(), static_cast<int>(c.horizons.size()), nullptr);
    s.draws = c.draws;
    s.seed = c.seed;
    s.error_model = c.error_model;
    s.t_df = c.t_df;
    s.start_date = c.start;
    platform::clear_message_events();
    ASSERT_EQ(rsasima(engine.con, &a, s), 0);
    EXPECT_EQ(std::vector<int>(a.sim.horizons, a.sim.horizons + a.sim.horizon_count),
              c.expected_horizons);
    EXPECT_EQ(a.sim.largest_horizon, c.expected_horizons.back());
    EXPECT_EQ(a.sim.draws, c.expected_draws);
    EXPECT_EQ(a.sim.seed, c.expected_seed);
    EXPECT_EQ(a.sim.t_df, c.expected_t_df);
    EXPECT_EQ(is_missing(a.sim.start_date), c.start_missing) << c.start;
    EXPECT_EQ(testing::count_message(598, 2619), c.m2619);
    EXPECT_EQ(testing::count_message(598, 2621), c.m2621);
  }
}

}  // namespace
}  // namespace qor
