// Pricing execution over fixture states: prices are the same bit for bit for any number of
// workers, simulation states take over the prices of case 0 or of their draw 0, skipped
// states get their status and source, failed program runs give missing prices and only the
// first 10 failures of a run are reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <thread>
#include <vector>

#include "records/analysis_record.h"
#include "engine/rskcon.h"
#include "host/missing.h"
#include "host/threads.h"
#include "platform/kernel/log_sink.h"
#include "results/output_datasets.h"
#include "working/cashflows.h"
#include "records/execution_block.h"
#include "run/pricing/price_processing.h"
#include "run/portfolio/portfolio_access.h"
#include "run/pricing/pricing_execution.h"
#include "working/processing_structure.h"
#include "run/driver/state_phase.h"
#include "tests/unit/run/pricing_buffers.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

constexpr int kArea = 64;      // bytes of a state block
constexpr int kMaskAt = 36;    // the state's change mask after the header
constexpr int kFactorAt = 40;  // two risk factors of the state
constexpr std::uint32_t kDependency = 0x1;

// A state's price from its two risk factors: a call-like value with exp and log, sensitive to
// the order of floating-point operations.
int price_from_factors(RSKCON*, ThreadControlBlock* block, std::int64_t) {
  double spot = 0, vol = 0;
  std::memcpy(&spot, block->states.cursor + kFactorAt, 8);
  std::memcpy(&vol, block->states.cursor + kFactorAt + 8, 8);
  double d = (std::log(spot / 100.0) + 0.5 * vol * vol) / vol;
  double value = spot * std::erfc(-d / std::sqrt(2.0)) / 2 -
                 100.0 * std::erfc(-(d - vol) / std::sqrt(2.0)) / 2;
  std::memcpy(block->results.cursor, &value, 8);
  return 0;
}

// The price of a state is 100 + its number.
int price_by_number(RSKCON*, ThreadControlBlock* block, std::int64_t state) {
  double value = 100.0 + static_cast<double>(state);
  std::memcpy(block->results.cursor, &value, 8);
  return 0;
}

// Every third state stores a value and then fails.
int fail_every_third(RSKCON* con, ThreadControlBlock* block, std::int64_t state) {
  price_by_number(con, block, state);
  return state % 3 == 0 ? 2 : 0;
}

struct Analysis {
  RSKANL record{};
  AnalysisProcessing aps{};
};

class PricingExecution : public ::testing::Test, protected testing::PricingBuffers {
 protected:
  // Passes of more than one worker run on the platform's thread kernel.
  void SetUp() override {
    saved_kernel = Exported_QXHandle;
    Exported_QXHandle = qxkernel();
  }
  void TearDown() override {
    set_state_runner(nullptr);
    Exported_QXHandle = saved_kernel;
  }

  // n states of fixture blocks, each depending on the instrument unless cleared.
  void lay_out(int n, int workers) {
    x = RSKEXEC{};
    con.exec = &x;
    con.processors = workers;
    lay_out_buffers(x, n, workers, kArea, kMaskAt);
    masks.assign(8, 0);
    std::memcpy(masks.data(), &kDependency, 4);
    x.change_masks = masks.data();
    x.mask_words = 1;
    x.mask_bytes = x.change_flag_bytes = 4;
    x.base_pricing.base_case_value = 7.5;
    x.layout = &layout;
    for (int s = 0; s < n; ++s) {
      set_mask(s, kDependency);
      const std::int64_t number = s;
      std::memcpy(&states[static_cast<std::size_t>(s) * kArea + 8], &number, 8);
      double spot = 80.0 + 0.037 * s, vol = 0.1 + 0.0003 * s;
      std::memcpy(&states[static_cast<std::size_t>(s) * kArea + kFactorAt], &spot, 8);
      std::memcpy(&states[static_cast<std::size_t>(s) * kArea + kFactorAt + 8], &vol, 8);
    }
    ASSERT_EQ(assign_threads(&con), 0);
  }
  void set_mask(int state, std::uint32_t mask) { set_state_mask(state, kArea, kMaskAt, mask); }
  void add(Analysis& a, int kind, int first, int count, int draws = 0, int horizons = 0) {
    a.record.kind = kind;
    a.record.sim.draws = draws;
    a.aps.analysis = &a.record;
    a.aps.horizons = horizons;
    a.aps.first_state = first;
    a.aps.state_count = count;
    if (layout.tail)
      layout.tail->next = &a.aps;
    else
      layout.head = &a.aps;
    layout.tail = &a.aps;
  }
  std::vector<double> values(int n) const {
    std::vector<double> out;
    for (int s = 0; s < n; ++s) out.push_back(value(s));
    return out;
  }

  QXKERNEL* saved_kernel = nullptr;
  RSKCON con{};
  RSKEXEC x{};
  AnalysisRunLayout layout{};
  std::vector<unsigned char> masks;
};

bool same(double a, double b) { return is_missing(a) ? is_missing(b) : a == b; }

TEST_F(PricingExecution, PricesAreTheSameBitForBitForAnyNumberOfWorkers) {
  const int n = 1000;
  const int all = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  std::vector<std::vector<double>> results;
  for (int workers : {1, 2, all}) {
    Analysis covariance;
    layout = {};
    lay_out(n, workers);
    add(covariance, 4, 0, n);
    set_state_runner(&price_from_factors);
    ASSERT_EQ(rskexec(&con), 0) << workers;
    EXPECT_EQ(x.workers_in_use, workers);
    int priced = 0;
    for (int w = 0; w < workers; ++w) priced += blocks[static_cast<std::size_t>(w + 1)].priced;
    EXPECT_EQ(priced, n);
    results.push_back(values(n));
  }
  for (std::size_t r = 1; r < results.size(); ++r)
    EXPECT_EQ(std::memcmp(results[0].data(), results[r].data(), sizeof(double) * n), 0) << r;
  EXPECT_GT(results[0][0], 0.0);
}

TEST_F(PricingExecution, SkippedStatesTakeThePriceOfTheirSource) {
  // A Monte Carlo simulation of 3 cases x 3 draws x 2 horizons (states 0-17), a delta-gamma
  // analysis (18-20), a covariance analysis (21-22) and a state no analysis owns (23).
  const int n = 24;
  Analysis sim, dg, cov;
  std::vector<unsigned char> uncond(12, 0), rep(12, 0);
  for (int workers : {1, 3}) {
    layout = {};
    lay_out(n, workers);
    add(sim, 7, 0, 18, 3, 2);
    add(dg, 2, 18, 3);
    add(cov, 4, 21, 2);
    // Case 1's unconditional change misses the instrument; case 2's replication change too.
    std::memcpy(&uncond[8], &kDependency, 4);
    sim.aps.uncond_masks = uncond.data();
    sim.aps.rep_masks = rep.data();
    for (int s : {19, 20, 22, 23}) set_mask(s, 0);
    set_state_runner(&price_by_number);
    ASSERT_EQ(rskexec(&con), 0);

    const double m = missing_value();
    struct Case {
      int state;
      std::int32_t code;
      unsigned char status;
      double value;
    } cases[] = {
        {0, 0, 1, 100},  {5, 0, 1, 105},  // case 0 is priced
        {6, 1, 3, 100},  {9, 1, 3, 103},  {11, 1, 3, 105},  // case 1 takes case 0's price
        {12, 0, 1, 112}, {13, 0, 1, 113},                    // draw 0 of case 2 is priced
        {14, 2, 4, 112}, {15, 2, 4, 113}, {17, 2, 4, 113},  // its draws 1 and 2 take draw 0's
        {18, 0, 1, 118}, {19, 1, 2, 118}, {20, 1, 2, 118},  // delta-gamma: its first state
        {21, 0, 1, 121}, {22, 1, 2, 7.5},                    // the instrument's base value
        {23, 1, 3, m},                                       // no analysis: missing
    };
    for (const Case& c : cases) {
      EXPECT_EQ(codes[static_cast<std::size_t>(c.state)], c.code) << c.state;
      EXPECT_EQ(statuses[static_cast<std::size_t>(c.state)], c.status) << c.state;
      EXPECT_TRUE(same(value(c.state), c.value)) << c.state << " got " << value(c.state);
    }
  }
}

TEST_F(PricingExecution, SimulationStateNumbering) {
  Analysis sim;
  add(sim, 7, 10, 18, 3, 2);
  const AnalysisProcessing* a = &sim.aps;
  EXPECT_EQ(get_case_from_num(a, 10 + 13), 2);
  EXPECT_EQ(get_draw_from_num(a, 2, 10 + 13), 0);
  EXPECT_EQ(get_hor_from_num(a, 2, 0, 10 + 13), 1);
  EXPECT_EQ(get_case_from_num(a, 9), -1);
  EXPECT_EQ(get_uncondstate_from_num(a, 1, 2), 10 + 5 + 2);
  EXPECT_EQ(get_condstate_from_num(a, 2, 1), 10 + 13 + 2);
  EXPECT_EQ(get_uncondstate_from_num(a, -1, 0), 0);
  sim.record.sim.draws = 0;
  EXPECT_EQ(get_case_from_num(a, 12), -1);
}

TEST_F(PricingExecution, FailedRunsGiveMissingPricesAndOnlyTenReports) {
  const int n = 900;
  for (int workers : {1, 4}) {
    Analysis cov;
    layout = {};
    lay_out(n, workers);
    add(cov, 4, 0, n);
    set_state_runner(&fail_every_third);
    platform::clear_message_events();
    ASSERT_EQ(rskexec(&con), 0);
    int reports = 0;
    for (const auto& e : platform::message_events()) reports += e.set == 598 && e.number == 3404;
    EXPECT_EQ(reports, 10) << workers;
    EXPECT_EQ(x.base_pricing.program_failures, n / 3);
    for (int s = 0; s < n; ++s) {
      EXPECT_EQ(statuses[static_cast<std::size_t>(s)], kStatusPriced);
      if (s % 3 == 0)
        EXPECT_TRUE(is_missing(value(s))) << s;
      else
        EXPECT_EQ(value(s), 100.0 + s);
    }
    // The next instrument's failures are not reported any more.
    platform::clear_message_events();
    ASSERT_EQ(rskexec(&con), 0);
    EXPECT_TRUE(platform::message_events().empty());
  }
}

std::vector<CashFlowRow>* g_rows = nullptr;
int capture_row(RSKCON*, RSKOUTD*, const CashFlowRow& row) {
  g_rows->push_back(row);
  return 0;
}

TEST_F(PricingExecution, TakenOverStatesWriteTheBaseFlowsInStateOrder) {
  const int n = 800;
  std::vector<std::vector<double>> rows_seen;
  for (int workers : {1, 4}) {
    Analysis cov;
    layout = {};
    lay_out(n, workers);
    add(cov, 4, 0, n);
    for (int s = 1; s < n; s += 2) set_mask(s, 0);  // odd states take the base price
    // Two saved base flows; the instrument has cash flows.
    std::vector<std::vector<double>> saved(8, std::vector<double>(2, 1.0));
    CashFlowRun run{};
    CashFlowSaved& b = run.saved;
    double** areas[8] = {&b.dates,  &b.amounts,        &b.bucket_dates, &b.second_amounts,
                         &b.fourth, &b.present_values, &b.converted,    &b.converted_second};
    for (int i = 0; i < 8; ++i) *areas[i] = saved[static_cast<std::size_t>(i)].data();
    b.count = 2;
    b.rate = 1.0;
    std::vector<CashFlowWork> work(static_cast<std::size_t>(workers + 1));
    run.work = work.data();
    run.work_count = workers + 1;
    std::vector<CashFlowRow> written;
    g_rows = &written;
    run.writer = &capture_row;
    x.cash_flows = &run;
    x.cf_count = 2;
    unsigned char buffer[8] = {};
    x.cf_copies[0] = buffer;
    auto outputs = std::make_unique<OutputRunState>();
    output_descriptor(outputs.get(), kOutCashflow)->open = 1;
    x.output_state = outputs.get();
    set_state_runner(&price_by_number);
    ASSERT_EQ(rskexec(&con), 0);
    std::vector<double> seen;
    for (const CashFlowRow& r : written) seen.push_back(r.state_number);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(n));  // two rows per odd state
    EXPECT_EQ(seen.front(), 2.0);
    EXPECT_EQ(seen.back(), static_cast<double>(n));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    rows_seen.push_back(seen);
    x.output_state = nullptr;
    x.cash_flows = nullptr;
    g_rows = nullptr;
  }
  EXPECT_EQ(rows_seen[0], rows_seen[1]);
}

// A priced state whose cash-flow count is out of range (here the Cash_Flows buffer's count
// word) is said by 670/3556 and fails the pass, on one worker or four; the prices stand, and
// the pass takes the failures it counted.
TEST_F(PricingExecution, AStateWhoseFlowCountIsBadFailsThePassButKeepsItsPrice) {
  const int n = 64;
  for (int workers : {1, 4}) {
    Analysis cov;
    layout = {};
    lay_out(n, workers);
    add(cov, 4, 0, n);
    CashFlowRun run{};
    std::vector<CashFlowWork> work(static_cast<std::size_t>(workers + 1));
    run.work = work.data();
    run.work_count = workers + 1;
    x.cash_flows = &run;
    x.income = 1;
    x.cf_count = 2;
    unsigned char buffer[8] = {};
    const std::int32_t bad = -1;
    std::memcpy(buffer, &bad, sizeof bad);
    x.cf_copies[0] = buffer;
    set_state_runner(&price_by_number);
    platform::clear_message_events();
    EXPECT_EQ(rskexec(&con), 1) << workers << " workers";
    int said = 0;
    for (const auto& e : platform::message_events()) said += e.set == 670 && e.number == 3556;
    EXPECT_GT(said, 0);
    for (int s = 0; s < n; ++s) EXPECT_EQ(value(s), 100.0 + s) << "state " << s;
    // The pass took the failures it counted: none is left for the next pass.
    EXPECT_EQ(cash_flow_failures_taken(&run), 0) << workers << " workers";
    x.cf_copies[0] = nullptr;
    x.cash_flows = nullptr;
  }
}

TEST_F(PricingExecution, APassCountsItsStatesAndTimeAndNotesItsEntryWhileDebugging) {
  struct Case {
    int debug;
    double presented;
    bool noted;
  } cases[] = {{1, 10, true}, {1, 50, false}, {0, 10, false}};
  for (const Case& c : cases) {
    Analysis cov;
    layout = {};
    lay_out(600, 4);
    add(cov, 4, 0, 600);
    for (int s = 0; s < 600; s += 3) set_mask(s, 0);  // every third state takes the base price
    RSKTRA portfolio{};
    portfolio.presented = c.presented;
    x.run.portfolio = &portfolio;
    con.debug = c.debug;
    set_state_runner(&price_by_number);
    auto totals = [&] {
      std::int64_t priced = 0, skipped = 0;
      for (int w = 0; w < std::max(x.workers_in_use, 1); ++w) {
        priced += x.worker_blocks[w].priced;
        skipped += x.worker_blocks[w].skipped;
      }
      return std::pair{priced, skipped};
    };
    const auto before = totals();
    std::string listing = testing::capture_listing([&] { ASSERT_EQ(rskexec(&con), 0); });
    const auto after = totals();
    EXPECT_EQ(listing.find("Debug note: rskexec entered.") != std::string::npos, c.noted)
        << c.debug << " " << c.presented;
    EXPECT_EQ(after.first - before.first, 400);
    EXPECT_EQ(after.second - before.second, 200);
    EXPECT_GE(x.run.pricing_seconds, 0.0);
    con.debug = 0;
  }
}

TEST_F(PricingExecution, APassWritesOnePriceObservationPerStateToEachOpenOutput) {
  const int n = 600;
  for (int workers : {1, 4}) {
    Analysis cov;
    layout = {};
    lay_out(n, workers);
    add(cov, 4, 0, n);
    for (int s = 0; s < n; s += 5) set_mask(s, 0);  // taken over: observed all the same
    auto outputs = std::make_unique<OutputRunState>();
    RSKOUTD* values = output_descriptor(outputs.get(), kOutValues);
    RSKOUTD* all = output_descriptor(outputs.get(), kOutAllpriceV);
    values->kind = kOutValues;
    all->kind = kOutAllpriceV;
    values->open = all->open = 1;
    x.output_state = outputs.get();
    set_state_runner(&price_by_number);
    ASSERT_EQ(rskexec(&con), 0);
    EXPECT_EQ(values->observations, n) << workers;
    EXPECT_EQ(all->observations, n) << workers;
    // Without price observations the outputs stay as they are.
    x.base_pricing.no_price_observations = 1;
    ASSERT_EQ(rskexec(&con), 0);
    EXPECT_EQ(values->observations, n) << workers;
    x.output_state = nullptr;
  }
}

TEST_F(PricingExecution, AFailedRunStopsNothingButTheFailureFlagDoes) {
  Analysis cov;
  lay_out(4, 1);
  add(cov, 4, 0, 4);
  x.failure = 1;
  EXPECT_EQ(rskexec(&con), 1);
  EXPECT_EQ(rskex0(&con), 1);
  EXPECT_EQ(rskex2(&con), 1);
}

}  // namespace
}  // namespace qor
