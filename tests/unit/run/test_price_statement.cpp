// The PRICE statement over a small book: every instrument priced once per current-values row in
// that row's state, one INSTVALS observation per pricing; an empty current-values source gives
// one pricing; failed pricings are counted and reported; GETRATES writes one MKTRATES row.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/missing.h"
#include "run/pricing/market_rates.h"
#include "run/pricing/price_statement.h"
#include "tests/unit/run/price_fixture.h"

namespace qor {
namespace {

using testing::text;

const std::vector<std::string> kSpotMinusStrike = {"_Value_ = Spot - Strike;"};

class PriceStatement : public testing::PricedBook {
 protected:
  int price() {
    NameHead book = text("Book");
    platform::clear_message_events();
    return rskmtm(con, &book, nullptr, nullptr, nullptr, &source_node, 23376, nullptr, nullptr,
                  nullptr, kLibref);
  }
};

TEST_F(PriceStatement, EachCurrentValuesRowPricesEveryInstrumentInThatRowsState) {
  declare(kSpotMinusStrike);
  write_book({90, 100});
  market({110, 120, 130});
  EXPECT_EQ(price(), 0);
  // Instrument by instrument, row by row. The first instrument's first pricing sees the first
  // row's spot, not the last row's.
  EXPECT_EQ(column("INSTVALS", "Value"), (std::vector<double>{20, 30, 40, 10, 20, 30}));
  EXPECT_EQ(messages(598, 2799), 0);
  EXPECT_EQ(messages(598, 2774) + messages(598, 2775) + messages(598, 2767), 0);
}

TEST_F(PriceStatement, OneRowPricesEachInstrumentOnce) {
  declare(kSpotMinusStrike);
  write_book({90, 100, 105});
  market({120});
  EXPECT_EQ(price(), 0);
  EXPECT_EQ(column("INSTVALS", "Value"), (std::vector<double>{30, 20, 15}));
}

TEST_F(PriceStatement, AnEmptyCurrentValuesSourcePricesOnceAfterANote) {
  declare({"_Value_ = Strike * 2;"});
  write_book({90, 100});
  market({});
  EXPECT_EQ(price(), 0);
  EXPECT_EQ(messages(598, 2799), 1);
  EXPECT_EQ(column("INSTVALS", "Value"), (std::vector<double>{180, 200}));
}

TEST_F(PriceStatement, AMethodWithLocalsAndFunctionsPricesAsItsClosedForm) {
  declare({"vol = 0.2;", "t = 0.5;",
           "d1 = (log(Spot / Strike) + (Rate + vol**2 / 2) * t) / (vol * sqrt(t));",
           "d2 = d1 - vol * sqrt(t);",
           "_Value_ = Spot * probnorm(d1) - Strike * exp(-Rate * t) * probnorm(d2);"});
  write_book({95, 105});
  market({100});
  EXPECT_EQ(price(), 0);
  auto call = [](double s, double k, double r, double v, double t) {
    auto n = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    double d1 = (std::log(s / k) + (r + v * v / 2) * t) / (v * std::sqrt(t));
    return s * n(d1) - k * std::exp(-r * t) * n(d1 - v * std::sqrt(t));
  };
  std::vector<double> values = column("INSTVALS", "Value");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NEAR(values[0], call(100, 95, 0.05, 0.2, 0.5), 1e-9);
  EXPECT_NEAR(values[1], call(100, 105, 0.05, 0.2, 0.5), 1e-9);
}

TEST_F(PriceStatement, AMethodWithALoopPricesAsItsClosedForm) {
  // A bond of face value 100 with a coupon of 5 a year; Strike holds the years to maturity.
  declare({"pv = 100 * exp(-Rate * Strike);", "do t = 1 to Strike;",
           "pv = pv + 5 * exp(-Rate * t);", "end;", "_Value_ = pv;"});
  write_book({3, 10});
  market({100});
  EXPECT_EQ(price(), 0);
  auto bond = [](int years) {
    double pv = 100 * std::exp(-0.05 * years);
    for (int t = 1; t <= years; ++t) pv += 5 * std::exp(-0.05 * t);
    return pv;
  };
  std::vector<double> values = column("INSTVALS", "Value");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NEAR(values[0], bond(3), 1e-9);
  EXPECT_NEAR(values[1], bond(10), 1e-9);
}

TEST_F(PriceStatement, FailedPricingsAreCountedAndReported) {
  const double m = missing_value();
  struct Case {
    std::vector<double> strikes;
    std::vector<double> spots;
    int result;
    int message;  // 598/n reported once
  } cases[] = {
      {{90, m, 100}, {120}, 0, 2774},           // one of three failed
      {{m, m}, {120}, -1, 2775},                // every pricing failed
      {{90, m}, {110, 120}, 0, 2767},           // one instrument fails in both rows
      {{}, {}, -1, 2775},                       // nothing to price, no rows
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    declare(kSpotMinusStrike);
    write_book(c.strikes);
    market(c.spots);
    EXPECT_EQ(price(), c.result) << c.message;
    EXPECT_EQ(messages(598, c.message), 1) << c.message;
  }
}

TEST_F(PriceStatement, AnUnknownReportingCurrencyFails) {
  declare(kSpotMinusStrike);
  write_book({90});
  market({120});
  NameHead book = text("Book");
  platform::clear_message_events();
  EXPECT_EQ(rskmtm(con, &book, nullptr, nullptr, nullptr, &source_node, 23376, "xyz", nullptr,
                   nullptr, kLibref),
            1);
  EXPECT_EQ(messages(598, 1268), 1);
  EXPECT_EQ(messages(598, 1261), 1);
}

TEST_F(PriceStatement, GetratesWritesOneObservationOfTheBaseCaseRates) {
  declare(kSpotMinusStrike);
  market({110, 120});
  platform::clear_message_events();
  EXPECT_EQ(rskrate(con, nullptr, nullptr, &source_node, 23376, nullptr, nullptr, kLibref), 0);
  // One observation: the base date and the rates the current values set for it.
  EXPECT_EQ(column("MKTRATES", "BaseDate"), (std::vector<double>{23376}));
  EXPECT_EQ(column("MKTRATES", "Spot"), (std::vector<double>{110}));
  EXPECT_EQ(column("MKTRATES", "Rate"), (std::vector<double>{0.05}));
}

TEST_F(PriceStatement, GetratesWithoutADateTakesTheFirstOfJanuary2000UnderNodate) {
  declare(kSpotMinusStrike);
  market({110});
  con->no_date = 1;
  EXPECT_EQ(rskrate(con, nullptr, nullptr, &source_node, missing_value(), nullptr, nullptr,
                    kLibref),
            0);
  EXPECT_EQ(column("MKTRATES", "BaseDate"), (std::vector<double>{14610}));
}

TEST_F(PriceStatement, GetratesWithoutCurrentValuesFails) {
  declare(kSpotMinusStrike);
  NameListNode none{};
  rskname(con, &none.name, "NoSuch", 6);
  platform::clear_message_events();
  EXPECT_NE(rskrate(con, nullptr, nullptr, &none, 23376, nullptr, nullptr, kLibref), 0);
  EXPECT_EQ(messages(598, 2405), 1);
  EXPECT_EQ(messages(598, 1256), 1);
  EXPECT_EQ(messages(598, 1260), 1);
}

}  // namespace
}  // namespace qor
