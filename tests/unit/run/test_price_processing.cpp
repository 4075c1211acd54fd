// Post-processing of prices: the position factors (quantity, short flag, sign), the bounds of a
// sound program value, exposures of negative and collateral prices, exchange-rate conversion
// and the per-slot flags of the extra result slots; skipped states take the base values.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rskcon.h"
#include "host/missing.h"
#include "run/execution_block.h"
#include "run/price_processing.h"

namespace qor {
namespace {

struct Position {
  double quantity = 1;
  int short_flag = 0;
  int sign = 1;
  int collateral = 0;
};

class PriceProcessing : public ::testing::Test {
 protected:
  void SetUp() override {
    con.exec = &exec;
    exec.exposure = 1;
  }
  void position(const Position& p) {
    exec.setup.position.quantity = p.quantity;
    exec.setup.position.short_flag = p.short_flag;
    exec.setup.position.sign = p.sign;
    exec.setup.position.collateral = p.collateral;
  }
  // One priced state: value and exposure after post-processing.
  std::pair<double, double> priced(double raw, double exposure = missing_value(), int fx = 0,
                                   double rate = 1.0) {
    double v = raw, e = exposure;
    unsigned char status = kStatusPriced;
    process_prices(&con, 1, &v, &e, nullptr, 0, 1, 0, fx, &rate, 0, &status, nullptr);
    return {v, e};
  }
  RSKCON con{};
  RSKEXEC exec{};
};

bool same(double a, double b) { return is_missing(a) ? is_missing(b) : a == b; }

TEST_F(PriceProcessing, PricesScaleByThePositionAndConvertByTheRate) {
  const double m = missing_value();
  struct Case {
    Position p;
    double raw;
    int fx;
    double rate;
    bool keep_negative;
    double value, exposure;
  } cases[] = {
      {{10, 1, 1}, 3.5, 0, 1, false, -35, 0},      // short: negated, exposure not negative
      {{10, 1, -1}, 3.5, 0, 1, false, 35, 35},     // short and negative sign: two flips
      {{2, 0, 1}, -4, 0, 1, true, -8, -8},         // negative exposures kept
      {{2, 0, 1}, 4, 1, 1.5, false, 12, 12},       // converted
      {{2, 0, 1}, 4, 1, m, false, m, m},           // a missing rate gives a missing price
      {{1, 0, 1}, 2e23, 0, 1, false, m, m},        // beyond the bound
      {{1, 0, 1}, 1.934281311e23, 0, 1, false, m, m},  // the bound itself
      {{1, 0, 1}, -1.934281311e23, 0, 1, true, -1.934281311e23, -1.934281311e23},
      {{1, 0, 1}, m, 0, 1, false, m, m},
  };
  for (const Case& c : cases) {
    position(c.p);
    exec.base_pricing.keep_negative_exposure = c.keep_negative;
    auto [v, e] = priced(c.raw, m, c.fx, c.rate);
    EXPECT_TRUE(same(v, c.value)) << c.raw << " got " << v;
    EXPECT_TRUE(same(e, c.exposure)) << c.raw << " got " << e;
  }
}

TEST_F(PriceProcessing, CollateralIsValuedAtZeroWithItsNegatedExposure) {
  position({1, 0, 1, 1});
  auto [v, e] = priced(50);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(e, -50.0);
  // A negative current exposure stands when the collateral price is zero.
  auto [v0, e0] = priced(0, -7);
  EXPECT_EQ(v0, 0.0);
  EXPECT_EQ(e0, -7.0);
}

TEST_F(PriceProcessing, ExtraSlotsFollowTheirFlags) {
  position({10, 1, 1});
  // Slot 0 plain, 1 not scaled, 2 not negated, 3 always missing, 4 not converted.
  std::vector<unsigned char> flags[4] = {{0, 0, 0, 0, 1}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0},
                                         {0, 0, 0, 1, 0}};
  for (int k = 0; k < 4; ++k) exec.post_flags[k] = flags[k].data();
  double record[7] = {2, missing_value(), 1, 1, 1, 1, 1};
  double rate = 2;
  unsigned char status = kStatusPriced;
  process_prices(&con, 1, record, record + 1, record + 2, 5, 7, 0, 1, &rate, 0, &status,
                 nullptr);
  EXPECT_EQ(record[0], -40);
  EXPECT_EQ(record[2], -20);
  EXPECT_EQ(record[3], -2);
  EXPECT_EQ(record[4], 20);
  EXPECT_TRUE(is_missing(record[5]));
  EXPECT_EQ(record[6], -10);
}

TEST_F(PriceProcessing, SkippedStatesTakeTheBaseValues) {
  position({3, 0, 1});
  exec.base_pricing.base_case_value = -12;
  double base_record[3] = {0, 0, 0};
  exec.results = reinterpret_cast<unsigned char*>(base_record);
  double record[2] = {99, 99};
  unsigned char status = kStatusBase;
  process_prices(&con, 1, record, record + 1, nullptr, 0, 2, 0, 0, nullptr, 0, &status, nullptr);
  EXPECT_EQ(record[0], -12);
  EXPECT_EQ(record[1], 0.0);  // negative exposure not kept
}

TEST_F(PriceProcessing, AnInvalidStatusSetsTheFailureFlag) {
  double record[2] = {1, 1};
  unsigned char status = 9;
  process_prices(&con, 1, record, record + 1, nullptr, 0, 2, 0, 0, nullptr, 0, &status, nullptr);
  EXPECT_EQ(exec.failure, 1);
  EXPECT_EQ(exec.base_pricing.invalid_statuses, 1);
}

}  // namespace
}  // namespace qor
