// Instrument set-up: position fields, reference keys and targets, message families.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "host/missing.h"
#include "run/pricing/instrument_dependencies.h"
#include "../engine/engine_context.h"

namespace qor {
namespace {

using testing::count_message;

// The bound is inclusive on both sides: exactly kHoldingBound is kept as the quantity, while the
// next representable double beyond it is refused. A refused holding, like a missing value or NaN,
// leaves quantity 0 and missing 1.
TEST(InstrumentPositionTest, HoldingBoundsAndSigns) {
  struct Case {
    double holding;
    double quantity;
    int missing;
  } cases[] = {
      {kHoldingBound, kHoldingBound, 0},
      {-kHoldingBound, -kHoldingBound, 0},
      {std::nextafter(kHoldingBound, HUGE_VAL), 0.0, 1},
      {std::nextafter(-kHoldingBound, -HUGE_VAL), 0.0, 1},
      {missing_value(), 0.0, 1},
      {std::numeric_limits<double>::quiet_NaN(), 0.0, 1},
      {12.5, 12.5, 0},
  };
  for (const auto& c : cases) {
    InstrumentPosition p;
    reset_position(&p);
    set_holding(&p, c.holding);
    EXPECT_EQ(p.quantity, c.quantity) << c.holding;
    EXPECT_EQ(p.missing, c.missing) << c.holding;
  }
  // The sign is truncated toward zero, not rounded: -0.6 gives 0, -1.7 gives -1 and 2.9 gives 2.
  // 1e30 does not fit an int and ends at 2147483647.
  struct SignCase {
    double value;
    int sign;
  } signs[] = {{-0.6, 0}, {-1.7, -1}, {2.9, 2}, {0.4, 0}, {1e30, 2147483647}};
  for (const auto& c : signs) {
    InstrumentPosition p;
    reset_position(&p);
    set_al_position(&p, c.value);
    EXPECT_EQ(p.sign, c.sign) << c.value;
  }
  InstrumentPosition p;
  reset_position(&p);
  // A missing value here ends with sign 1, unlike a small one such as 0.4, which gives 0. A
  // collateral of 3.0 becomes the flag 1, not 3.
  set_al_position(&p, missing_value());
  set_short_position(&p, missing_value());
  set_collateral(&p, 3.0);
  EXPECT_EQ(p.sign, 1);
  EXPECT_EQ(p.short_flag, 0);
  EXPECT_EQ(p.collateral, 1);
  EXPECT_EQ(p.rate_offset, -1);
  EXPECT_EQ(std::memcmp(p.currency, "   ", 3), 0);
}

TEST(ReferenceKeyTest, BuildsTrimmedKeys) {
  char key[kReferenceKeyMax + 1];
  EXPECT_EQ(reference_key("ABC   ", 6, nullptr, 0, key), 3);
  EXPECT_STREQ(key, "ABC");
  // The trailing blank is dropped before joining, so the length is 3 + 1 + 3 = 7.
  EXPECT_EQ(reference_key("USD ", 4, "EUR", 3, key), 7);
  EXPECT_STREQ(key, "USD:EUR");
  // A blank in first position leaves an empty key, even though text follows it.
  EXPECT_EQ(reference_key(" X", 2, nullptr, 0, key), 0);
  // The embedded NUL ends the first part despite the length of 3. A non-null second part adds the
  // separator even when empty, giving "A:", whereas nullptr adds none.
  EXPECT_EQ(reference_key("A\0B", 3, "", 0, key), 2);
  EXPECT_STREQ(key, "A:");
}

class ReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::clear_message_events(); }
  // The query holds raw pointers into first_ and second_, so a later call to this helper
  // overwrites the text an earlier query points to. Use each query before building the next.
  ReferenceQuery query(const std::string& first, const std::string* second = nullptr) {
    first_ = first;
    ReferenceQuery q{};
    q.reference_name = "Curve";
    q.type_name = "BOND";
    q.inst_id = "B1";
    q.variable_name = "CurveRef";
    q.has_variables = true;
    q.has_table = true;
    q.first = first_.data();
    q.first_length = static_cast<int>(first_.size());
    if (second) {
      second_ = *second;
      q.second = second_.data();
      q.second_length = static_cast<int>(second_.size());
    }
    // Counting calls lets a test tell a key refused before the lookup from one looked up and not
    // found.
    q.lookup = [this](const char* key, int length) -> RSKVAR* {
      ++lookups;
      return std::string(key, length) == known ? found : nullptr;
    };
    return q;
  }
  SetupCounters counters{};
  std::string first_, second_, known = "USD.ZERO";
  // Made-up addresses that serve only for pointer comparison and must not be dereferenced.
  RSKVAR* found = reinterpret_cast<RSKVAR*>(0x1000);
  RSKVAR* one = reinterpret_cast<RSKVAR*>(0x2000);
  int lookups = 0;
};

TEST_F(ReferenceTest, KeysOf128AreLookedUpAndLongerOnesRefused) {
  RSKVAR* target = nullptr;
  known = std::string(128, 'K');
  EXPECT_EQ(resolve_reference(&counters, query(known), one, &target), 0);
  EXPECT_EQ(target, found);
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(resolve_reference(&counters, query(std::string(129, 'K')), one, &target), 1);
  // The target found by the previous call must be cleared, not left in place, when a key is
  // refused.
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(count_message(598, 1725), 1);
  // The separator counts: 64 + ":" + 64 is 129 characters.
  std::string half(64, 'H');
  EXPECT_EQ(resolve_reference(&counters, query(half, &half), one, &target), 1);
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(count_message(598, 1725), 2);
}

TEST_F(ReferenceTest, MissingTargetsBindTheConstantOnceReportedAndCounted) {
  RSKVAR* target = nullptr;
  // An optional reference without a target succeeds with nullptr and is not counted:
  // missing_targets below reaches 3 from the loop alone.
  ReferenceQuery optional = query("NONE");
  optional.optional = true;
  EXPECT_EQ(resolve_reference(&counters, optional, one, &target), 0);
  EXPECT_EQ(target, nullptr);
  // Three different keys share a single 1728 message, yet each binding is counted for the closing
  // report.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(resolve_reference(&counters, query("NONE" + std::to_string(i)), one, &target), 0);
    EXPECT_EQ(target, one);
  }
  EXPECT_EQ(count_message(598, 1728), 1);
  EXPECT_EQ(counters.missing_targets, 3);
  report_missing_targets(&counters);
  EXPECT_EQ(count_message(598, 1729), 1);
  SetupCounters clean{};
  report_missing_targets(&clean);
  EXPECT_EQ(count_message(598, 1729), 1);
}

TEST_F(ReferenceTest, StructuralFaultsAreReferenceFamilyMessages) {
  RSKVAR* target = nullptr;
  ReferenceQuery q = query("USD.ZERO");
  q.has_table = false;
  EXPECT_EQ(resolve_reference(&counters, q, one, &target), 1);
  // has_table is still false here, yet the two calls give different messages, so absent variables
  // take precedence over an absent table.
  q.has_variables = false;
  EXPECT_EQ(resolve_reference(&counters, q, one, &target), 1);
  EXPECT_EQ(count_message(598, 1727), 1);
  EXPECT_EQ(count_message(598, 1724), 1);
  EXPECT_EQ(counters.family[kFamilyReferences], 2);
}

TEST(SetupFamilyTest, FortyFirstUnknownCurrencyGivesTheLimitNote) {
  testing::EngineContext ctx;
  SetupCounters counters{};
  platform::clear_message_events();
  for (int i = 0; i < 45; ++i) {
    // The position is fresh each time while the counters are shared, so the message limit builds
    // up across instruments.
    InstrumentPosition p;
    reset_position(&p);
    EXPECT_EQ(instrument_currency(ctx.con, &counters, &p, "qqq", "USD", "BOND", "B1"), 1);
    EXPECT_EQ(p.missing, 1);
    EXPECT_EQ(std::memcmp(p.currency, "   ", 3), 0);
    // This is the 40th failure: it is still named, and the limit note has not come yet.
    if (i == 39) {
      EXPECT_EQ(count_message(598, 1713), 40);
      EXPECT_EQ(count_message(598, 1718), 0);
    }
  }
  EXPECT_EQ(count_message(598, 1713), 40);
  EXPECT_EQ(count_message(598, 1718), 1);
  // Counting goes on past the limit, so the total stays true after the messages stop.
  EXPECT_EQ(counters.family[kFamilyCurrencies], 45);

  InstrumentPosition p;
  reset_position(&p);
  // Lower case is accepted and stored as upper case. The currency equals the reporting one, so no
  // rate is attached and the offset stays -1.
  EXPECT_EQ(instrument_currency(ctx.con, &counters, &p, "usd", "USD", "BOND", "B1"), 0);
  EXPECT_EQ(std::memcmp(p.currency, "USD", 3), 0);
  EXPECT_NE(p.currency_entry, nullptr);
  EXPECT_EQ(p.rate, nullptr);
  EXPECT_EQ(p.rate_offset, -1);
  reset_position(&p);
  // Without a reporting currency the call still succeeds but leaves no currency entry.
  EXPECT_EQ(instrument_currency(ctx.con, &counters, &p, "EUR", nullptr, "BOND", "B1"), 0);
  EXPECT_EQ(p.currency_entry, nullptr);
}

}  // namespace
}  // namespace qor
