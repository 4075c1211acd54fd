// The roll-in of the mitigation pass: instruments that pricing did not file (a zero position,
// no price method) are passed over, and an instrument without a position ends the pass with
// 598/331.
#include <gtest/gtest.h>

#include <vector>

#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "records/credit_config.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "run/driver/mitigation_pass.h"
#include "run/driver/pricing_phase.h"
#include "run/portfolio/portfolio_access.h"
#include "platform/kernel/log_sink.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

using testing::count_message;

// The service lambdas capture nothing, so they reach the fixture's type and the read count through
// these globals.
RSKCLS* g_type = nullptr;
int g_reads = 0;

class MitigationPass : public testing::EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    exec.pricing = &pass;
    con->exec = &exec;
    con->mitigation = &config;
    PricingPassServices services{};
    services.rewind = [](RSKCON*, RSKTRA*) { return 0; };
    services.read_instrument = [](RSKCON*, RSKTRA*, RSKCLS** type) {
      // The first read delivers the one instrument and each later read reports the end, so the
      // count must go back to 0 before every pass.
      if (g_reads++ > 0) return kPfEnd;
      *type = g_type;
      return 0;
    };
    services.complete_instrument = [](RSKCON*) { return 0; };
    set_pricing_pass_services(&services);
    g_reads = 0;
    g_type = &type;
  }
  void TearDown() override {
    set_pricing_pass_services(nullptr);
    con->mitigation = nullptr;
    con->exec = nullptr;
  }
  RSKEXEC exec{};
  PricingPass pass{};
  mitcon config{};
  RSKCLS type{};
  RSKTRA handle{};
};

// An instrument counts as filed when its quantity is not zero and its type has a price method. The
// first two cases each break one condition and pass quietly; the third meets both, yet no position
// was filed for it.
TEST_F(MitigationPass, UnfiledInstrumentsArePassedOverAndAMissingPositionEndsThePass) {
  struct Case {
    const char* what;
    double quantity;
    bool priced;
    int result, missing;
  };
  const Case cases[] = {
      {"a zero position was not filed", 0, true, 0, 0},
      {"a type without a price method was not filed", 5, false, 0, 0},
      {"a priced instrument without a position", 5, true, 1, 1},
  };
  for (const Case& c : cases) {
    g_reads = 0;
    // Cleared for each case, so that the message count below belongs to this case alone.
    platform::clear_message_events();
    exec.setup.position.quantity = c.quantity;
    type.price.set = c.priced ? 1 : 0;
    PortfolioEntry entry{};
    std::int32_t errors = 0;
    EXPECT_EQ(run_mit_methods(con, &entry, &handle, nullptr, 2, "pf", &errors), c.result)
        << c.what;
    EXPECT_EQ(count_message(598, 331), c.missing) << c.what;
    // The missing position is reported by the return value and the message; the error count stays
    // 0 even then.
    EXPECT_EQ(errors, 0) << c.what;
    EXPECT_EQ(pass.mitigant, 0) << c.what;
  }
}

}  // namespace
}  // namespace qor
