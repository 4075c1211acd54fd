// Cash flows of a priced state: yield, present values, duration and convexity, buckets,
// conversion along a registered curve, legs, the base case, and the CASHFLOW rows that
// workers buffer and the calling task writes in state order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "results/output_datasets.h"
#include "engine/instrument_types.h"
#include "engine/rskvar.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "working/cashflows.h"
#include "records/execution_block.h"
#include "support/numeric/calendar_intervals.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

constexpr double kDate = 20000.0;  // the state's date
constexpr double kYear = 365.25;
const double M = missing_value();

// Storage of one work record: flow vectors, work vectors, legs and boundaries.
struct WorkStorage {
  static constexpr int kCapacity = 8;
  double count = 0, fill = 0;
  std::vector<double> dates, amounts, bucket_dates, second, interest, fourth;
  std::vector<double> times, pv, converted, converted_second, boundaries;
  double leg_count = 0;
  std::vector<double> leg_dates, leg_amounts, leg_third, saved_dates, saved_amounts, saved_third;
  CashFlowLeg leg{};

  WorkStorage()
      : dates(kCapacity, M), amounts(kCapacity, M), bucket_dates(kCapacity, M),
        second(kCapacity, M), interest(kCapacity, 0.0), fourth(kCapacity, M),
        times(kCapacity), pv(kCapacity), converted(kCapacity), converted_second(kCapacity),
        boundaries(kCapacity), leg_dates(kCapacity, M), leg_amounts(kCapacity, M),
        leg_third(kCapacity, M), saved_dates(kCapacity), saved_amounts(kCapacity),
        saved_third(kCapacity) {}

  // The work record over this storage; optional vectors only when asked for.
  void bind(CashFlowWork* w, bool optional) {
    w->capacity = kCapacity;
    w->times = times.data();
    w->present_values = pv.data();
    w->converted = converted.data();
    w->converted_second = converted_second.data();
    w->boundaries = boundaries.data();
    CashFlowVectors& f = w->instrument;
    f = CashFlowVectors{};
    f.capacity = kCapacity;
    f.count = &count;
    f.dates = dates.data();
    f.amounts = amounts.data();
    f.fill = &fill;
    if (optional) {
      f.bucket_dates = bucket_dates.data();
      f.second_amounts = second.data();
      f.interest = interest.data();
      f.fourth = fourth.data();
    }
    leg = CashFlowLeg{&leg_count,          leg_dates.data(),     leg_amounts.data(),
                      leg_third.data(),    kCapacity,            0,
                      0,                   saved_dates.data(),   saved_amounts.data(),
                      saved_third.data()};
    w->legs = &leg;
  }
  void flows(std::vector<std::pair<double, double>> list) {
    count = static_cast<double>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      dates[i] = list[i].first;
      amounts[i] = list[i].second;
    }
  }
};

std::vector<CashFlowRow>* g_written = nullptr;
int capture_row(RSKCON*, RSKOUTD*, const CashFlowRow& row) {
  g_written->push_back(row);
  return 0;
}

// A run with cash flows: the calling task's work record and two workers'.
class CashFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    con->exec = &exec;
    exec.cash_flows = &run;
    exec.macaulay = 1;
    exec.base_date = kDate - 30;
    exec.setup.position.quantity = 1.0;
    exec.current_area = state_area.data();
    exec.base_area = state_area.data();
    run.work = work;
    run.work_count = 3;
    run.leg_count = 0;
    run.split_weight = M;
    run.writer = &capture_row;
    run.type_name = "BOND";
    run.type_name_length = 4;
    for (int i = 0; i < 3; ++i) storage[i].bind(&work[i], true);
    descriptor.open = 1;
    g_written = &written;
    platform::clear_message_events();
  }
  void TearDown() override {
    g_written = nullptr;
    con->exec = nullptr;
  }

  struct Result {
    int rc;
    double scale, duration, convexity, income;
  };
  // Processes the calling task's instrument flows at price p in state `state`.
  Result price(double p, std::int64_t state = 0, int fx = 0, double rate = 1.0,
               ThreadControlBlock* worker = nullptr, RSKOUTD* out = nullptr) {
    Result r{0, M, M, M, M};
    r.rc = process_cashflow(con, worker, kDate, &p, &r.scale, &r.duration, &r.convexity,
                            &r.income, 0, nullptr, nullptr, state, fx, &rate, 0, out);
    return r;
  }

  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKEXEC exec{};
  CashFlowRun run{};
  CashFlowWork work[3]{};
  WorkStorage storage[3];
  std::vector<unsigned char> state_area = std::vector<unsigned char>(256);
  RSKOUTD descriptor{};
  std::vector<CashFlowRow> written;
};

TEST_F(CashFlows, OneFlowAtOneYearGivesYieldDurationAndConvexity) {
  storage[0].flows({{kDate + kYear, 105.0}});
  Result r = price(100.0, 0, 0, 1.0, nullptr, &descriptor);
  EXPECT_EQ(r.rc, 0);
  EXPECT_NEAR(r.scale, 1.0 / 1.05, 1e-12);
  EXPECT_NEAR(r.duration, 1.0, 1e-10);
  EXPECT_NEAR(r.convexity, 1.0, 1e-10);
  EXPECT_EQ(r.income, 0.0);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NEAR(written[0].yield, 0.05, 1e-12);
  EXPECT_NEAR(written[0].present_value, 100.0, 1e-9);
  EXPECT_EQ(written[0].flow, 1.0);
  EXPECT_EQ(written[0].state_number, 1.0);
  // The instrument's vectors are reset for the next instrument, the work area cleared.
  EXPECT_EQ(storage[0].count, 0.0);
  EXPECT_TRUE(is_missing(storage[0].dates[0]));
  EXPECT_TRUE(is_missing(storage[0].amounts[0]));
  EXPECT_EQ(storage[0].pv[0], 0.0);
}

// Convexity sums t^2 PV: for two flows the running-sum form would differ.
TEST_F(CashFlows, ConvexitySumsSquaredTimesPresentValue) {
  storage[0].flows({{kDate + kYear, 5.0}, {kDate + 2 * kYear, 105.0}});
  Result r = price(100.0);
  EXPECT_NEAR(r.scale, 1.0 / 1.05, 1e-9);
  // At the solver's discount factor; the running-sum form would add 2 pv1 / 100 (about 0.095).
  double v = r.scale, pv1 = 5.0 * v, pv2 = 105.0 * v * v;
  EXPECT_NEAR(r.duration, (pv1 + 2 * pv2) / 100.0, 1e-12);
  EXPECT_NEAR(r.convexity, (pv1 + 4 * pv2) / 100.0, 1e-12);
}

TEST_F(CashFlows, PriceAndYieldEdges) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> flows;
    double price;
    bool measures;
    double scale, duration, first_pv;  // expected; M for missing
  } cases[] = {
      {"flow on the state date: out of the yield, undiscounted",
       {{kDate, 5.0}, {kDate + kYear, 105.0}}, 105.0, true, 1.0 / 1.05, 100.0 / 105.0, 5.0},
      {"tiny price: no duration", {{kDate + kYear, 105.0}}, 1e-17, true, M, M, M},
      // (the sums stay 0 without a yield, so the measures are 0)
      {"negative yield: missing, and so are the present values",
       {{kDate + kYear, 90.0}}, 100.0, true, M, 0.0, M},
      {"missing price: no yield", {{kDate + kYear, 105.0}}, M, true, M, M, M},
      {"only past flows: yield 0", {{kDate - 10, 7.0}}, 100.0, true, 1.0, 0.0, 7.0},
      {"measures not wanted", {{kDate + kYear, 105.0}}, 100.0, false, 1.0 / 1.05, M, 100.0},
  };
  for (const auto& c : cases) {
    written.clear();
    exec.macaulay = c.measures;
    storage[0].flows(c.flows);
    Result r = price(c.price, 0, 0, 1.0, nullptr, &descriptor);
    EXPECT_EQ(r.rc, 0) << c.what;
    auto same = [](double got, double want) {
      return is_missing(want) ? is_missing(got) : std::fabs(got - want) < 1e-9;
    };
    if (c.price == 1e-17) {
      // The yield is absurd but the price too small to divide by.
      EXPECT_TRUE(is_missing(r.duration)) << c.what;
      EXPECT_TRUE(is_missing(r.convexity)) << c.what;
      continue;
    }
    EXPECT_TRUE(same(r.scale, c.scale)) << c.what << " scale " << r.scale;
    EXPECT_TRUE(same(r.duration, c.duration)) << c.what << " duration " << r.duration;
    ASSERT_FALSE(written.empty()) << c.what;
    EXPECT_TRUE(same(written[0].present_value, c.first_pv)) << c.what;
  }
}

TEST_F(CashFlows, BadCountIsReportedWithinItsLimit) {
  for (int i = 0; i < 45; ++i) {
    storage[0].count = i % 2 ? M : -2.0;
    EXPECT_EQ(price(100.0).rc, 1);
  }
  int reported = 0, limit = 0;
  for (const auto& e : platform::message_events()) {
    reported += e.set == 670 && e.number == 3556;
    limit += e.set == 670 && e.number == 3560;
  }
  EXPECT_EQ(reported, 40);
  EXPECT_EQ(limit, 1);
  storage[0].count = 0;
  EXPECT_EQ(price(100.0).rc, 0);
}

// Without a name of its own the message names the run's current instrument type.
TEST_F(CashFlows, BadCountNamesTheCurrentType) {
  RSKCLS type{};
  std::memcpy(type.name.buffer, "SWAP", 4);
  type.name.text = type.name.buffer;
  type.name.length = 4;
  exec.current_type = &type;
  run.type_name = nullptr;
  storage[0].count = M;
  EXPECT_EQ(price(100.0).rc, 1);
  exec.current_type = nullptr;
  std::string text;
  for (const auto& e : platform::message_events())
    if (e.set == 670 && e.number == 3556) text = e.text;
  EXPECT_NE(text.find("type SWAP is"), std::string::npos) << text;
}

TEST_F(CashFlows, BucketsSplitFlowsBetweenBoundaries) {
  exec.bucket_mode = 3;
  std::vector<double> b{kDate, kDate + 100, kDate + 200, kDate + 300};
  run.bucket_count = 4;
  run.fixed_boundaries = b.data();
  struct Case {
    const char* what;
    double weight;
    std::vector<double> buckets, cum;
  } cases[] = {
      // flows: 10 before b0, 20 on b1, 40 at b1+50, 80 at b2+75, 160 after the last boundary;
      // pro rata the nearer boundary takes the larger share (on b1 wholly into bucket 1)
      {"linear", M, {10, 20 + 20, 20 + 20, 60}, {10, 50, 90, 150}},
      {"fixed weight 0.25", 0.25, {10 + 15, 5 + 30, 10 + 60, 20}, {25, 60, 130, 150}},
  };
  for (const auto& c : cases) {
    run.split_weight = c.weight;
    storage[0].flows({{kDate - 5, 10.0},
                      {kDate + 100, 20.0},
                      {kDate + 150, 40.0},
                      {kDate + 275, 80.0},
                      {kDate + 400, 160.0}});
    std::vector<double> cf(4, 0.0), cum(4, 0.0);
    double p = 300.0, scale, duration, convexity, income, rate = 1.0;
    ASSERT_EQ(process_cashflow(con, nullptr, kDate, &p, &scale, &duration, &convexity, &income,
                               4, cf.data(), cum.data(), 0, 0, &rate, 0, nullptr),
              0)
        << c.what;
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(cf[k], c.buckets[k], 1e-9) << c.what << " bucket " << k;
      EXPECT_NEAR(cum[k], c.cum[k], 1e-9) << c.what << " cumulative " << k;
    }
  }
}

// Relative buckets start at each state's date and advance by their intervals; the base case
// keeps the fixed boundaries.
TEST_F(CashFlows, RelativeBucketsFollowTheStateDate) {
  exec.bucket_mode = 1;
  ZINTERVAL month[3]{};
  for (auto& m : month) ASSERT_EQ(zintstr("MONTH", -1, &m), 0);
  double counts[3] = {0, 1, 2};
  std::vector<double> fixed{kDate, kDate + 1000, kDate + 2000};
  run.bucket_count = 3;
  run.fixed_boundaries = fixed.data();
  run.relative = 1;
  run.intervals = month;
  run.interval_counts = counts;
  double two_months = zintnx3(&month[2], kDate, 2, "S");
  ASSERT_GT(two_months, kDate + 50);
  for (std::int64_t state : {std::int64_t{4}, std::int64_t{-1}}) {
    storage[0].flows({{two_months, 8.0}});
    std::vector<double> cf(3, 0.0);
    double p = 8.0, scale, d, c, i, rate = 1.0;
    ASSERT_EQ(process_cashflow(con, nullptr, kDate, &p, &scale, &d, &c, &i, 3, cf.data(),
                               nullptr, state, 0, &rate, 0, nullptr),
              0);
    if (state >= 0) {
      EXPECT_EQ(cf, (std::vector<double>{0, 0, 8})) << "on boundary 2: wholly to it";
    } else {
      double later = (two_months - kDate) / 1000;  // the share of the later boundary
      EXPECT_NEAR(cf[0], 8 * (1 - later), 1e-12);
      EXPECT_NEAR(cf[1], 8 * later, 1e-12);
    }
  }
}

TEST_F(CashFlows, SecondAmountsBucketAtTheirBucketDates) {
  exec.bucket_mode = 1;
  std::vector<double> b{kDate, kDate + 100, kDate + 200};
  run.bucket_count = 3;
  run.fixed_boundaries = b.data();
  run.bucket_second = 1;
  storage[0].flows({{kDate + 50, 1.0}, {kDate + 150, 2.0}, {kDate + 180, 4.0}});
  storage[0].bucket_dates[0] = kDate + 200;  // the second amount moves to b2
  storage[0].second[0] = 10.0;
  storage[0].second[1] = 20.0;  // no bucket date: filled with the flow date
  storage[0].fill = 1.0;        // third: no second amount, the converted amount in its place
  std::vector<double> cf(3, 0.0);
  double p = 7.0, scale, d, cx, inc, rate = 1.0;
  ASSERT_EQ(process_cashflow(con, nullptr, kDate, &p, &scale, &d, &cx, &inc, 3, cf.data(),
                             nullptr, 0, 0, &rate, 0, &descriptor),
            0);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[1].bucket_date, kDate + 150) << "a missing bucket date is filled in place";
  // 10 on b2 (wholly into bucket 2), 20 split half and half, 4 at b1 + 80 split 0.2 / 0.8
  // (the nearer boundary b2 takes the larger share).
  EXPECT_NEAR(cf[0], 0.0, 1e-12);
  EXPECT_NEAR(cf[1], 10.0 + 4.0 * 0.2, 1e-9);
  EXPECT_NEAR(cf[2], 10.0 + 10.0 + 4.0 * 0.8, 1e-9);
}

TEST_F(CashFlows, ConversionAlongRegisteredCurveWithLegs) {
  // The calling task's registered curve: two rates in its state block, at 0.5 and 2 years.
  double rates[2] = {1.1, 1.4};
  std::memcpy(state_area.data() + 128, rates, sizeof rates);
  double curve_times[2] = {0.5, 2.0};
  RSKVAR curve{};
  curve.points = 2;
  curve.maturities = curve_times;
  curve.buffer_offset = 128;  // behind the state header
  ThreadControlBlock main_block{};
  main_block.ordinal = -1;
  main_block.states.cursor = state_area.data();
  main_block.registered_fx = &curve;
  exec.main_block = &main_block;
  run.leg_count = 1;
  WorkStorage& s = storage[0];
  s.flows({{kDate + 0.25 * kYear, 100.0},
           {kDate + 1.25 * kYear, 100.0},
           {kDate + 3 * kYear, 100.0},
           {kDate - 1, 100.0},
           {M, 100.0}});
  for (int i = 0; i < 5; ++i) s.interest[i] = 1.0;
  s.leg_count = 6;
  for (int i = 0; i < 6; ++i) {
    s.leg_dates[i] = kDate + (i + 1) * 0.5 * kYear;
    s.leg_amounts[i] = 10.0;
    s.leg_third[i] = i;
  }
  exec.setup.position.quantity = 2.0;
  Result r = price(M, 3, 1, 2.0, nullptr, &descriptor);
  ASSERT_EQ(r.rc, 0);
  double expected_rates[5] = {1.1, 1.25, 1.4, 2.0, 2.0};
  double income = 0;
  for (double x : expected_rates) income += x;
  EXPECT_NEAR(r.income, income, 1e-12);
  ASSERT_EQ(written.size(), 6u) << "rows: the larger of the flows and the leg's count";
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(written[i].converted, 100.0 * expected_rates[i] * 2.0, 1e-9) << i;
  // Leg flows at 0.5, 1, 1.5, 2, 2.5 and 3 years: curve rates 1.1, 1.2, 1.3, 1.4, 1.4, 1.4.
  double leg_rates[6] = {1.1, 1.2, 1.3, 1.4, 1.4, 1.4};
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(written[i].legs.size(), 3u);
    EXPECT_NEAR(written[i].legs[1], 10.0 * leg_rates[i] * 2.0, 1e-9) << i;
    EXPECT_EQ(written[i].legs[2], i);
  }
  EXPECT_TRUE(is_missing(written[5].amount));
  EXPECT_EQ(written[5].flow, 6.0);
}

TEST_F(CashFlows, WithoutRegistrationAmountsStayAndIncomeSums) {
  run.leg_count = 1;
  WorkStorage& s = storage[0];
  s.flows({{kDate + kYear, 50.0}, {kDate + 2 * kYear, 60.0}});
  s.interest[0] = 3.0;
  s.interest[1] = 4.0;
  s.leg_count = M;  // missing leg count: no leg flows
  Result r = price(M, 0, 0, 2.0, nullptr, &descriptor);
  EXPECT_EQ(r.income, 7.0);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].converted, 50.0);
  EXPECT_EQ(written[1].converted, 60.0);

  written.clear();
  s.flows({{kDate + kYear, 50.0}});
  s.interest[0] = M;
  EXPECT_TRUE(is_missing(price(M).income));
}

TEST_F(CashFlows, BaseCaseIsSavedAndWrittenForTakenOverStates) {
  std::vector<std::vector<double>> saved(8, std::vector<double>(WorkStorage::kCapacity));
  CashFlowSaved& s = run.saved;
  double** areas[8] = {&s.dates,  &s.amounts,        &s.bucket_dates, &s.second_amounts,
                       &s.fourth, &s.present_values, &s.converted,    &s.converted_second};
  for (int i = 0; i < 8; ++i) *areas[i] = saved[i].data();
  storage[0].flows({{kDate + kYear, 105.0}, {kDate + 2 * kYear, 7.0}});
  storage[0].fourth[1] = 42.0;
  Result r = price(100.0, -1, 0, 1.5, nullptr, &descriptor);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(run.base_count, 2);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].state_number, 0.0) << "the base case is state 0";
  written.clear();
  // A state whose price was taken over writes the saved flows with the base rate.
  ASSERT_EQ(output_baseCF(con, 6, kDate + 1, &descriptor), 0);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].date, kDate + 1);
  EXPECT_EQ(written[1].amount, 7.0);
  EXPECT_EQ(written[1].fourth, 42.0);
  EXPECT_NEAR(written[0].yield, run.saved.yield, 0);
  EXPECT_NEAR(written[0].present_value, run.saved.present_values[0] * 1.5, 1e-9);
}

// Workers buffer their rows; the calling task writes them in state order, so the output is
// the same however the states were shared out.
TEST_F(CashFlows, WorkerRowsAreWrittenInStateOrder) {
  exec.current_area = nullptr;  // state numbers from the states' positions
  auto run_states = [&](std::vector<int> owner_of_state) {
    ThreadControlBlock blocks[2]{};
    blocks[0].ordinal = 0;
    blocks[1].ordinal = 1;
    // States are processed in reverse so that the workers' buffers are out of order.
    for (int s = static_cast<int>(owner_of_state.size()) - 1; s >= 0; --s) {
      int w = owner_of_state[s];
      storage[w + 1].flows({{kDate + kYear, 100.0 + s}, {kDate + 2 * kYear, 5.0}});
      double p = 100.0, scale, d, c, i, rate = 1.0;
      EXPECT_EQ(process_cashflow(con, &blocks[w], kDate, &p, &scale, &d, &c, &i, 0, nullptr,
                                 nullptr, s, 0, &rate, 0, &descriptor),
                0);
    }
    EXPECT_TRUE(written.empty()) << "workers only buffer";
    written.clear();
    EXPECT_EQ(flush_cashflow_rows(con, work, 3, &descriptor, &capture_row), 0);
    std::vector<double> seen;
    for (const auto& row : written) {
      seen.push_back(row.state_number);
      seen.push_back(row.flow);
      seen.push_back(row.amount);
    }
    written.clear();
    return seen;
  };
  auto one = run_states({0, 0, 0, 0, 0});
  auto two = run_states({1, 0, 1, 1, 0});
  ASSERT_EQ(one.size(), 30u);
  EXPECT_EQ(one, two);
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(one[s * 6], s + 1.0);
    EXPECT_EQ(one[s * 6 + 1], 1.0);
    EXPECT_EQ(one[s * 6 + 2], 100.0 + s);
    EXPECT_EQ(one[s * 6 + 4], 2.0);
  }
  for (const auto& w : work) EXPECT_TRUE(w.rows.rows.empty());
}

TEST(CashFlowCurves, RateAndInterpolation) {
  double times[3] = {1.0, 2.0, 4.0}, rates[3] = {0.01, 0.02, 0.04};
  struct Case {
    double t, rate;
  } cases[] = {{0.5, 0.01}, {1.0, 0.01}, {1.5, 0.015}, {3.0, 0.03}, {4.0, 0.04}, {9.0, 0.04}};
  for (const auto& c : cases) EXPECT_NEAR(curve_rate(rates, times, 3, c.t), c.rate, 1e-15) << c.t;
  EXPECT_TRUE(is_missing(interpolate(M, 1.0, 0.0, 1.0, 0.5)));
  EXPECT_DOUBLE_EQ(interpolate(1.0, 3.0, 0.0, 2.0, 0.5), 1.5);
}

}  // namespace
}  // namespace qor
