// Post-processing of prices: the position factors (quantity, short flag, sign), the bounds of a
// sound program value, exposures of negative and collateral prices, exchange-rate conversion
// and the per-slot flags of the extra result slots; skipped states take the base values.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "engine/rskcon.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "run/pricing/price_lanes.h"
#include "run/pricing/price_processing.h"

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

// Raw program values that exercise every rule of a priced state: signs, zeros of both signs,
// plain and special missing values, NaNs that are no missing value, and the bounds.
std::vector<double> raw_values() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {3.5,  -4,         0.0,          -0.0,           missing_value(), missing_value('A'),
          nan,  -nan,       kPriceBound, -kPriceBound,    2e23,            -2e23,
          1e-300, -1e-300,  7.25,         -1.934281310e23, 12,             -0.5,
          1e22, 0.125,      -3};
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(PriceProcessing, RunsOfPricedStatesGiveTheBitsOfOneStateAtATime) {
  // Records of value, exposure and unadjusted slot (or of value and exposure alone); the runs
  // are broken by a skipped state. Each state alone with an exchange rate of exactly 1 takes
  // the general rules, whose bits a run without a rate must give.
  const std::vector<double> raws = raw_values();
  const int n = static_cast<int>(raws.size());
  exec.base_pricing.base_case_value = 5;
  double base_record[3] = {};
  exec.results = reinterpret_cast<unsigned char*>(base_record);
  struct Case {
    Position p;
    bool keep_negative, exposure_slot, unadjusted_slot;
    int doubles;  // per record
  } cases[] = {
      {{1, 0, 1}, false, true, false, 3},   {{10, 1, 1}, false, true, true, 3},
      {{2, 1, -1}, true, true, false, 3},   {{0.5, 0, -1}, true, true, true, 3},
      {{3, 0, 1}, false, false, false, 3},  {{-2, 0, 1}, false, false, true, 3},
      {{missing_value(), 0, 1}, false, true, false, 3},
      {{1, 0, 1}, false, true, false, 2},   {{10, 1, 1}, false, true, false, 2},
      {{2, 1, -1}, true, true, false, 2},   {{-0.5, 0, -1}, false, true, false, 2},
      {{4, 0, 1}, true, false, false, 1},   {{-0.0, 0, 1}, false, true, false, 2},
      {{0.0, 1, 1}, true, true, false, 2},  {{-0.0, 0, 1}, false, true, false, 3},
  };
  for (const Case& c : cases) {
    position(c.p);
    exec.base_pricing.keep_negative_exposure = c.keep_negative;
    exec.exposure = c.exposure_slot;
    const int d = c.doubles;
    for (int skipped : {-1, 0, 8, n - 1}) {
      std::vector<double> run(static_cast<std::size_t>(d * n), -1), alone = run;
      std::vector<unsigned char> status(static_cast<std::size_t>(n), kStatusPriced);
      if (skipped >= 0) status[static_cast<std::size_t>(skipped)] = kStatusBase;
      for (int i = 0; i < n; ++i) run[d * i] = alone[d * i] = raws[static_cast<std::size_t>(i)];
      double* e = c.exposure_slot ? run.data() + 1 : nullptr;
      double* u = c.unadjusted_slot ? run.data() + 2 : nullptr;
      process_prices(&con, n, run.data(), e, nullptr, 0, d, 0, 0, nullptr, 0, status.data(), u);
      const double one = 1.0;
      for (int i = 0; i < n; ++i) {
        double* r = alone.data() + d * i;
        process_prices(&con, 1, r, c.exposure_slot ? r + 1 : nullptr, nullptr, 0, d, 0, 1, &one,
                       0, &status[static_cast<std::size_t>(i)],
                       c.unadjusted_slot ? r + 2 : nullptr, i);
      }
      for (int k = 0; k < d * n; ++k)
        EXPECT_TRUE(same_bits(run[static_cast<std::size_t>(k)], alone[static_cast<std::size_t>(k)]))
            << "quantity " << c.p.quantity << ", " << d << " doubles, skipped " << skipped
            << ", slot " << k << ": "
            << run[static_cast<std::size_t>(k)] << " against "
            << alone[static_cast<std::size_t>(k)];
      // Taken while the instrument is current and used by a worker after another instrument
      // became current, the plain processing gives the same bits to the priced rows.
      exec.record_doubles = d;
      exec.keep_unadjusted = c.unadjusted_slot;
      exec.setup.position.rate_offset = 0;  // a rate to convert by: never plain
      EXPECT_FALSE(plain_processing(&con).plain);
      exec.setup.position.rate_offset = -1;
      const PlainProcessing pp = plain_processing(&con);
      const int extra = d - (c.exposure_slot ? 2 : 1) - (c.unadjusted_slot ? 1 : 0);
      EXPECT_EQ(pp.plain, extra <= 0 && !is_missing(c.p.quantity)) << c.p.quantity << ", " << d;
      if (!pp.plain) continue;
      std::vector<double> worker(static_cast<std::size_t>(d * n), -1);
      for (int i = 0; i < n; ++i) worker[d * i] = raws[static_cast<std::size_t>(i)];
      position({7, 1, -1});
      process_plain_rows(pp, worker.data(), status.data(), n);
      position(c.p);
      for (int i = 0; i < n; ++i)
        for (int k = d * i; k < d * i + d && i != skipped; ++k)
          EXPECT_TRUE(same_bits(worker[static_cast<std::size_t>(k)],
                                run[static_cast<std::size_t>(k)]))
              << "worker: quantity " << c.p.quantity << ", " << d << " doubles, slot " << k;
    }
  }
}

TEST_F(PriceProcessing, EveryVectorUnitsLanesGiveTheBitsOfTheGeneralRules) {
  // The lanes of each unit this processor has, called directly (process_prices picks the
  // widest), against each record alone through the general rules (a rate of exactly 1).
  struct Unit {
    const char* name;
    PriceLanes lanes;
    bool present;
    int width;  // records at a time
  } units[] = {
#if defined(__x86_64__)
      {"AVX2", kPriceLanesAvx2, kPriceLanesAvx2 && __builtin_cpu_supports("avx2"), 4},
      {"AVX-512", kPriceLanesAvx512, kPriceLanesAvx512 && __builtin_cpu_supports("avx512f"), 8},
#endif
      {"none", nullptr, false, 1},
  };
  const std::vector<double> raws = raw_values();
  const int n = static_cast<int>(raws.size());
  for (const Unit& unit : units) {
    if (!unit.present) continue;
    for (Position p : {Position{1, 0, 1}, Position{-2.5, 1, 1}, Position{-0.0, 1, -1}})
      for (bool keep_negative : {false, true}) {
        position(p);
        exec.base_pricing.keep_negative_exposure = keep_negative;
        std::vector<double> lanes(static_cast<std::size_t>(2 * n), -1), alone = lanes;
        for (int i = 0; i < n; ++i)
          lanes[2 * i] = alone[2 * i] = raws[static_cast<std::size_t>(i)];
        const int done = unit.lanes(lanes.data(), n, p.quantity,
                                    (p.short_flag != 0) != (p.sign < 0), keep_negative,
                                    missing_value());
        EXPECT_EQ(done, n / unit.width * unit.width) << unit.name;
        const double one = 1.0;
        const unsigned char status = kStatusPriced;
        for (int i = 0; i < done; ++i)
          process_prices(&con, 1, alone.data() + 2 * i, alone.data() + 2 * i + 1, nullptr, 0, 2,
                         0, 1, &one, 0, &status, nullptr);
        for (int k = 0; k < 2 * n; ++k)
          EXPECT_TRUE(
              same_bits(lanes[static_cast<std::size_t>(k)], alone[static_cast<std::size_t>(k)]))
              << unit.name << ", quantity " << p.quantity << ", slot " << k;
      }
  }
}

TEST_F(PriceProcessing, RunsWithARateCollateralOrExtraSlotsKeepTheirRules) {
  // Twelve priced states of raw value 4 (record: value, exposure, one extra slot of 1).
  const int n = 12;
  position({2, 0, 1});
  std::vector<unsigned char> plain_flag(1, 0);
  for (auto& flags : exec.post_flags) flags = plain_flag.data();
  struct Case {
    const char* name;
    int collateral, fx, extra;
    double value, exposure, extra_value;
  } cases[] = {
      {"rate", 0, 1, 0, 12, 12, 1},        // converted at 1.5
      {"collateral", 1, 0, 0, 0, -8, 1},   // valued at zero, exposure the negated price
      {"extra slot", 0, 0, 1, 8, 8, 2},    // the extra slot scaled as well
  };
  for (const Case& c : cases) {
    exec.setup.position.collateral = c.collateral;
    std::vector<double> records;
    for (int i = 0; i < n; ++i) records.insert(records.end(), {4, missing_value(), 1});
    std::vector<unsigned char> status(n, kStatusPriced);
    const double rate = 1.5;
    process_prices(&con, n, records.data(), records.data() + 1,
                   c.extra ? records.data() + 2 : nullptr, c.extra, 3, 0, c.fx, &rate, 0,
                   status.data(), nullptr);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(records[3 * i], c.value) << c.name << " " << i;
      EXPECT_EQ(records[3 * i + 1], c.exposure) << c.name << " " << i;
      EXPECT_EQ(records[3 * i + 2], c.extra_value) << c.name << " " << i;
    }
  }
}

TEST(StatusSpans, SpansOfPricedAndUnpricedStatesEndAtTheFirstOtherByte) {
  // Spans measured by words must end where a byte-by-byte scan ends, for any start, length and
  // neighbouring byte values (0, 2, 0x81 and 0xFF around priced bytes of value 1).
  const unsigned char patterns[][24] = {
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      {2, 3, 4, 0x81, 0xFF, 0, 2, 1, 1, 0, 1, 0x80, 0xFE, 1, 1, 1, 4, 4, 1, 2, 1, 1, 1, 3},
      {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1},
      {1, 1, 1, 1, 1, 1, 1, 1, 0x81, 1, 1, 1, 1, 1, 1, 1, 1, 0xFF, 1, 1, 1, 1, 1, 1},
  };
  std::vector<std::vector<unsigned char>> statuses;
  for (const auto& pattern : patterns) statuses.emplace_back(pattern, pattern + 24);
  // Long priced spans (scanned many bytes at a time) ended by one other byte anywhere.
  for (int at : {0, 7, 31, 32, 33, 40, 63, 64, 70, 79})
    for (unsigned char other : {0, 2, 0x81, 0xFF}) {
      statuses.emplace_back(80, kStatusPriced);
      statuses.back()[static_cast<std::size_t>(at)] = other;
    }
  for (const auto& status : statuses) {
    const auto length = static_cast<std::int64_t>(status.size());
    for (std::int64_t n = 0; n <= length; ++n)
      for (std::int64_t from = 0; from < n; ++from)
        for (bool priced : {true, false}) {
          std::int64_t j = from;
          while (j < n && (status[static_cast<std::size_t>(j)] == kStatusPriced) == priced) ++j;
          ASSERT_EQ(status_span(status.data(), from, n, priced), j - from)
              << "from " << from << " of " << n << (priced ? ", priced" : ", unpriced");
        }
  }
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
