// Instrument data sources with their column mappings, portfolio sources, market data sources
// with their defaults, and models.
#include <gtest/gtest.h>

#include <string>

#include "engine/data_sources.h"
#include "engine/instrument_types.h"
#include "engine/market_data_registry.h"
#include "engine/models.h"
#include "engine/rskcon.h"
#include "engine/run_lists.h"
#include "engine/system_variables.h"
#include "engine/variables.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::define;
using testing::text;

// Shared fixture for the source and model tests. SetUp supplies a small set of variables that
// mapping checks can accept or refuse: Notional and Coupon as instrument variables, EUR_1Y with
// the default kind, Curve as an array and Regime as a state variable. The helpers then build an
// instrument type, a data source and its mappings on the same context.
class Sources : public testing::EnvironmentTest {
 protected:
  // Messages are cleared as the last step, because the tests count messages by number and one left
  // over from the set-up would be added to their counts.
  void SetUp() override {
    EnvironmentTest::SetUp();
    ASSERT_EQ(rskvar1(con), 0);
    ASSERT_EQ(define(con, {.name = "Notional", .kind = kKindInstrument, .role = 201}), 0);
    ASSERT_EQ(define(con, {.name = "Coupon", .kind = kKindInstrument, .role = 201}), 0);
    ASSERT_EQ(define(con, {.name = "EUR_1Y"}), 0);
    ASSERT_EQ(define(con, {.name = "Curve", .type = kTypeArray}), 0);
    ASSERT_EQ(define(con, {.name = "Regime", .kind = kKindState, .role = 241}), 0);
    platform::clear_message_events();
  }
  // An instrument type Bond with the member Notional, entered as its table holds it.
  void bond_type() {
    // The type is built by hand from the environment pool and entered in the catalogue table
    // directly, so these tests do not depend on a definition routine for instrument types. The
    // helper returns void because ASSERT_EQ leaves the function with a plain return.
    auto* type = static_cast<RSKCLS*>(con->env_pool->allocate(con->env_pool, sizeof(RSKCLS), 1));
    rskname(con, &type->name, "Bond", -1);
    ASSERT_EQ(rsktbla(con, &type->variables, 53, nullptr, con->current_pool, &con->free->symbols,
                      kTableListed),
              0);
    member.var = testing::find_var(con, "Notional");
    NameHead n = text("Notional"), t = text("Bond");
    ASSERT_EQ(rsksymd(con, &type->variables, &n, &member), 0);
    ASSERT_EQ(rsksymd(con, catalogue_table(con, kCatInstrumentTypes), &t, type), 0);
  }
  // Defines a source with no existing record to redefine (the last argument is null). An omitted
  // type or data set goes in as an empty name, not as a null pointer. The result is null when no
  // entry was made, after a failure that does not stop the test.
  RSKDAT* data_source(const char* name, int format, const char* type = "",
                      const char* dataset = "") {
    NameHead n = text(name), t = text(type), d = text(dataset);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rskdatd(con, &entry, &n, nullptr, format, &t, &d, nullptr), 0);
    return entry ? static_cast<RSKDAT*>(entry->record) : nullptr;
  }
  // Passes on the result of rskdata: 0 when the mapping is stored, 1 when it is refused.
  int map(RSKDAT* source, const char* variable, const char* column) {
    NameHead v = text(variable), c = text(column);
    return rskdata(con, source, &v, &c);
  }
  // A field and not a local of bond_type, because its address is handed to the type's variable
  // table and has to stay valid until the test ends.
  VariableListNode member{};
};

TEST_F(Sources, AnInstrumentTypeOnlyForSimpleSources) {
  bond_type();
  RSKDAT* sparse = data_source("Rows", kFormatSparse, "Bond");
  EXPECT_EQ(testing::count_message(598, 1018), 1);
  // The type is dropped, not the source: the definition still returns 0 and keeps its sparse
  // format, but Bond does not reach the record.
  EXPECT_EQ(sparse->type_name.length, 0);
  EXPECT_EQ(sparse->format, kFormatSparse);
  // The data set defaults to the source's name and is not found: a warning.
  EXPECT_EQ(std::string(sparse->dataset.text, sparse->dataset.length), "Rows");
  EXPECT_EQ(testing::count_message(598, 1015), 1);
  platform::clear_message_events();
  RSKDAT* simple = data_source("Bonds", kFormatSimple, "Bond", "WORK.BONDS");
  EXPECT_EQ(std::string(simple->type_name.text, simple->type_name.length), "Bond");
  EXPECT_EQ(testing::count_message(598, 1018), 0);
  // An unknown type on a simple source has its own message, 1010, apart from 1018 for a type on
  // the wrong format.
  data_source("Other", kFormatSimple, "NoSuchType");
  EXPECT_EQ(testing::count_message(598, 1010), 1);
  // While an environment is loaded nothing is checked.
  platform::clear_message_events();
  con->loading = 1;
  // A cash flow source with a type would raise 1018 in the normal state, as the sparse one did;
  // with the flag set the type name is kept as given. The flag is reset right after the call so
  // that the later steps run with checks again.
  RSKDAT* loaded = data_source("Loaded", kFormatCashFlow, "Bond");
  con->loading = 0;
  EXPECT_EQ(std::string(loaded->type_name.text, loaded->type_name.length), "Bond");
  EXPECT_EQ(testing::count_message(598, 1018), 0);
}

TEST_F(Sources, MappingsAndTheirVariableChecks) {
  bond_type();
  RSKDAT* source = data_source("Bonds", kFormatSimple, "Bond");
  // A message of 0 means that no message number is checked for the case. Coupon is a defined
  // instrument variable but no member of Bond, so it gets the same 1011 as EUR_1Y; an undefined
  // name gets 1016 and _Value_ gets 1017.
  struct Case {
    const char* variable;
    int rc;
    int message;
  } cases[] = {
      {"Notional", 0, 0},  {"InstID", 0, 0},  // always accepted, though not a member of the type
      {"Coupon", 1, 1011}, {"NoSuch", 1, 1016}, {"_Value_", 1, 1017}, {"EUR_1Y", 1, 1011},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    // Clearing in each round makes the count of 1 belong to the current variable; 1011 is expected
    // for two of the cases.
    platform::clear_message_events();
    EXPECT_EQ(map(source, c.variable, "COL"), c.rc);
    if (c.message) {
      EXPECT_EQ(testing::count_message(598, c.message), 1);
    }
  }
  // Of the six attempts Notional and InstID were stored. Both use the column COL, so one column
  // may feed several variables.
  EXPECT_EQ(source->mapping_count, 2);
  // A source without a type takes any method-visible variable that is not an array.
  RSKDAT* plain = data_source("Plain", kFormatSimple);
  // The same variable was refused with 1011 by the source of type Bond; without a type there is no
  // member list to check against.
  EXPECT_EQ(map(plain, "Coupon", "CPN"), 0);
  EXPECT_EQ(map(plain, "Curve", "C"), 1);
  EXPECT_EQ(testing::count_message(598, 1019), 1);
  // While an environment is imported, mappings are stored unchecked.
  con->import[0] = 1;
  EXPECT_EQ(map(plain, "NoSuch", "X"), 0);
  con->import[0] = 0;
  // Removing is by the exact name.
  NameHead lower = text("coupon"), exact = text("Coupon");
  EXPECT_EQ(rskdatr(con, plain, &lower), 1);
  EXPECT_EQ(rskdatr(con, plain, &exact), 0);
  // The source held Coupon and NoSuch, so one mapping is left. Coupon was the first node, and
  // after its removal head and tail must both point to the remaining one.
  EXPECT_EQ(plain->mapping_count, 1);
  EXPECT_EQ(plain->mappings_head, plain->mappings_tail);
  std::string listing = testing::capture_listing([&] { rskdatp(con, source); });
  EXPECT_NE(listing.find("Instrument data source Bonds"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Instrument type: Bond"), std::string::npos);
  EXPECT_NE(listing.find("1. COL -> Notional"), std::string::npos);
  EXPECT_NE(listing.find("2. COL -> InstID"), std::string::npos);
  // Redefining empties the mappings; the nodes go back to the shared free list.
  NameHead name = text("Bonds");
  RSKOBJF* entry = nullptr;
  // Passing the current record, found by rskdat, as the last argument redefines it in place: the
  // entry keeps the same record, so pointers held elsewhere still reach the source.
  ASSERT_EQ(
      rskdatd(con, &entry, &name, nullptr, kFormatSimple, nullptr, nullptr, rskdat(con, &name)), 0);
  EXPECT_EQ(entry->record, source);
  EXPECT_EQ(source->mapping_count, 0);
  EXPECT_EQ(source->mappings_head, nullptr);
  EXPECT_NE(con->free->source_elements, nullptr);
}

TEST_F(Sources, PortfolioSourcesListTheirDataSources) {
  NameHead name = text("Book");
  RSKOBJF* entry = nullptr;
  ASSERT_EQ(rskposd(con, &entry, &name, nullptr, nullptr), 0);
  auto* book = static_cast<RSKPOS*>(entry->record);
  NameHead first = text("Bonds"), second = text("Swaps");
  // The source is listed by name before a data source Bonds exists; the name is not resolved when
  // it is added.
  ASSERT_EQ(rskpdsd(con, book, &first), 0);
  // The record is reused here too, which is why the test goes on with the old book pointer.
  ASSERT_EQ(rskposd(con, &entry, &name, nullptr, rskpos(con, &name)), 0);  // redefined: empty
  EXPECT_EQ(book->source_count, 0);
  ASSERT_EQ(rskpdsd(con, book, &first), 0);
  ASSERT_EQ(rskpdsd(con, book, &second), 0);
  std::string listing = testing::capture_listing([&] { rskposp(con, book); });
  EXPECT_NE(listing.find("2 instrument data sources in portfolio source Book"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("  2. Swaps"), std::string::npos);
  NameHead absent = text("bonds");
  EXPECT_EQ(rskpdsr(con, book, &absent), 1);
  EXPECT_EQ(rskpdsr(con, book, &second), 0);
  // Swaps was the last node, so its removal must move the tail back to Bonds; otherwise the next
  // addition would be linked to a freed node.
  EXPECT_EQ(book->sources_tail, book->sources_head);
  // The data sources that exist are printed; names that are not defined are skipped.
  data_source("Bonds", kFormatSimple);
  ASSERT_EQ(rskpdsd(con, book, &second), 0);
  // rskposp above numbers the listed names, while rskpdsp looks the sources up and prints their
  // definitions. Swaps is back in the list but has no definition, so it does not appear.
  listing = testing::capture_listing([&] { rskpdsp(con, book); });
  EXPECT_NE(listing.find("Instrument data source Bonds"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Swaps"), std::string::npos);
}

class MarketSources : public Sources {
 protected:
  // A null name_column reaches rskidsd as a null pointer and "" as an empty name, so a test can
  // try both ways of leaving the column out.
  RSKIDS* market(const char* name, int type, const char* name_column = nullptr, double psd = 0) {
    NameHead n = text(name), c = text(name_column ? name_column : "");
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rskidsd(con, &entry, &n, nullptr, type, nullptr, nullptr, name_column ? &c : nullptr,
                      nullptr, psd, 1e-8),
              0);
    return entry ? static_cast<RSKIDS*>(entry->record) : nullptr;
  }
};

TEST_F(MarketSources, DefaultsOfIntervalAndNameColumn) {
  // Time series, covariance and correlation sources get the interval WEEKDAY; current and
  // parameter sources get none. A column left out by null or by an empty name becomes _NAME_.
  struct Case {
    int type;
    const char* name_column;
    const char* interval;  // "" for none
    const char* column;
  } cases[] = {
      {kMdTimeSeries, nullptr, "WEEKDAY", "_NAME_"},
      {kMdCovariance, "", "WEEKDAY", "_NAME_"},
      {kMdCorrelation, "RF", "WEEKDAY", "RF"},
      {kMdCurrent, nullptr, "", "_NAME_"},
      {kMdParameters, "Row", "", "Row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    RSKIDS* s = market("Src", c.type, c.name_column);
    EXPECT_STREQ(s->interval.name, c.interval);
    EXPECT_EQ(std::string(s->name_column, s->name_column_length), c.column);
    EXPECT_EQ(std::string(s->dataset.text, s->dataset.length), "Src");
  }
  // Messages are not cleared inside the loop, so the five definitions of Src add up to five
  // warnings.
  EXPECT_EQ(testing::count_message(598, 2410), 5);  // WORK.SRC does not exist
  // The number given ends up as 0 or 1 in the record: 0.9 is not rounded up and gives 0, 1.9 gives
  // 1.
  EXPECT_EQ(market("Psd", kMdCovariance, nullptr, 0.9)->psd_verified, 0);
  EXPECT_EQ(market("Psd", kMdCovariance, nullptr, 1.9)->psd_verified, 1);
}

TEST_F(MarketSources, MappingsTakeRiskFactorsOnly) {
  EXPECT_EQ(rskvar0(con), 1);  // the array without elements is reported; the factors are listed
  RSKIDS* s = market("Hist", kMdTimeSeries);
  NameHead factor = text("EUR_1Y"), state = text("Regime"), column = text("EUR1Y");
  EXPECT_EQ(rskidsa(con, s, &factor, &column), 0);
  // Regime is defined, but as a state variable, so it is refused with 2402 and the count stays at
  // the one mapping of EUR_1Y.
  EXPECT_EQ(rskidsa(con, s, &state, &column), 1);
  EXPECT_EQ(testing::count_message(598, 2402), 1);
  EXPECT_EQ(s->mapping_count, 1);
  std::string listing = testing::capture_listing([&] { rskidsp(con, s); });
  EXPECT_NE(listing.find("Type: Time Series"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Interval: WEEKDAY"), std::string::npos);
  EXPECT_NE(listing.find("1. EUR1Y -> EUR_1Y"), std::string::npos);
  // The freed record becomes the head of the context's free list, ready for reuse, so s may be
  // compared afterwards but no longer used as a source.
  rskidsf(con, s);
  EXPECT_EQ(con->free->market_sources, s);
}

TEST_F(Sources, ModelsOfTwoKindsAndTheirTakeOver) {
  NameHead fitted = text("Fitted"), spec = text("Spec");
  RSKMOD* parameters = nullptr;
  RSKMOD* specification = nullptr;
  // The name is given once with length -1, which leaves the length to the routine, and once with
  // its length 5; both forms end up as the same name.
  ASSERT_EQ(rskmodd(con, "Garch", -1, 7, &fitted, &parameters), 0);
  ASSERT_EQ(rskmodd(con, "Garch", 5, kModelSpecification, &spec, &specification), 0);
  EXPECT_NE(parameters, specification);
  NameHead garch = text("GARCH");
  // Parameter sets and specifications are looked up separately, so one name can stand for both,
  // and the lookup ignores case.
  EXPECT_EQ(rskmod(con, &garch), parameters);
  EXPECT_EQ(rskmsp(con, &garch), specification);
  EXPECT_EQ(parameters->level, kLevelCurrent);
  // An inherited model redefined here is taken over with its new description.
  parameters->level = kLevelInherited;
  // Level and environment are set by hand to imitate a model that came from another environment,
  // without having to load one.
  parameters->env = nullptr;
  NameHead refit = text("Refitted");
  RSKMOD* again = nullptr;
  ASSERT_EQ(rskmodd(con, "garch", -1, 7, &refit, &again), 0);
  EXPECT_EQ(again, parameters);
  // The existing record is reused and marked as rebound, not as current, which keeps it apart from
  // a model first defined here.
  EXPECT_EQ(again->level, kLevelRebound);
  EXPECT_EQ(again->env, con->environment);
  EXPECT_EQ(std::string(again->properties.description.text, again->properties.description.length),
            "Refitted");
  // Each model's catalog entry goes to the model printer; these entries were never written,
  // so the printer names them as missing.
  std::string log;
  // One run of the printers fills both texts: the log capture sits inside the listing capture.
  std::string listing = testing::capture_listing([&] {
    log = testing::capture_log([&] {
      rskmodp(con, 7);
      rskmodp(con, kModelSpecification);
    });
  });
  EXPECT_NE(listing.find("Model parameter sets (1):"), std::string::npos) << listing;
  // The model was redefined as garch, yet it is listed with the spelling of its first definition
  // and the new description.
  EXPECT_NE(listing.find("Garch: Refitted"), std::string::npos);
  EXPECT_NE(log.find("WORK.TEMP___.GARCH.MODPARMS"), std::string::npos) << log;
  EXPECT_NE(log.find("WORK.TEMP___.GARCH.MODSPEC"), std::string::npos) << log;
  // A context without models shows the other branch of the printer, a sentence in place of a
  // heading with a count.
  testing::EngineContext fresh;
  listing = testing::capture_listing([&] { rskmodp(fresh.con, kModelSpecification); });
  EXPECT_NE(listing.find("No model specifications are defined."), std::string::npos) << listing;
}

}  // namespace
}  // namespace qor
