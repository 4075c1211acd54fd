// The run summary listing of a project run: with option GENERIC on (every time printed as the
// missing value) against a committed listing, and with it off the line of state and vector
// sizes and the times themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "records/execution_block.h"
#include "run/driver/run_driver.h"
#include "tests/unit/run/analysis_run_context.h"

namespace qor {
namespace {

using testing::count_message;

class RunSummary : public testing::AnalysisRun {
 protected:
  void SetUp() override {
    AnalysisRun::SetUp();
    exec.run.project = &project;
    rskname(con, &exec.run_name, "NIGHTLY", 7);
    std::memcpy(con->user_name, "analyst", 7);
    con->user_name_length = 7;
    exec.run.start_datetime = 2019000000.0;
    exec.market_states = 11;
    exec.run.instruments_handled = 5;
    exec.instruments_size = 512;
    exec.pdvsize = 96;
    rskname(con, &bond.name, "BOND", 4);
    rskname(con, &swap.name, "IRSWAP", 6);
    rskname(con, &unused.name, "FUTURE", 6);
    timings[0] = {&bond, 3, 2, 1, 0, 1.5};
    timings[1] = {&unused, 0, 0, 0, 0, 0.0};
    timings[2] = {&swap, 2, 1, 0, 1, 0.5};
    exec.timings = timings;
    exec.type_count = 3;
    AnalysisRunLayout* l = testing::AnalysisRun::layout();
    if (!l) l = analysis_layout(con);
    rskname(con, &mtm.a.name, "Values", 6);
    mtm.aps.number = 1;
    mtm.aps.run_factors.count = 2;
    mtm.aps.state_count = 1;
    rskname(con, &sens.a.name, "Deltas", 6);
    sens.aps.number = 2;
    sens.aps.run_factors.count = 2;
    sens.aps.state_count = 10;
    mtm.aps.next = &sens.aps;
    l->head = &mtm.aps;
    l->tail = &sens.aps;
    l->count = 2;
    for (int i = 0; i < kPhaseTimes; ++i) times[i] = 1.25 * (i + 1);
  }

  RSKCLS bond{}, swap{}, unused{};
  TypeTiming timings[3]{};
  testing::Structure mtm{1}, sens{2};
  double times[kPhaseTimes]{};
};

TEST_F(RunSummary, GenericListing) {
  set_generic(1);
  std::string listing = testing::capture_listing([&] { print_summary(con, times); });
  testing::compare_golden("run_summary.lst", listing, "run");
  EXPECT_EQ(count_message(598, 2839), 0);
  EXPECT_EQ(count_message(598, 2833), 2);  // the type without instruments is left out
}

TEST_F(RunSummary, TimesAndSizesWithGenericOff) {
  set_generic(0);
  std::string listing = testing::capture_listing([&] { print_summary(con, times); });
  EXPECT_EQ(count_message(598, 2839), 1);
  EXPECT_NE(listing.find("512 bytes"), std::string::npos) << listing;
  EXPECT_NE(listing.find("2.000"), std::string::npos) << listing;  // 2 seconds of pricing
  EXPECT_NE(listing.find("75.0"), std::string::npos) << listing;   // BOND's share
}

}  // namespace
}  // namespace qor
