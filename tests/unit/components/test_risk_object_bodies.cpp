// The Risk method bodies that a client cannot reach yet or whose effect lies inside the run
// context: getFxForCurpair (a command of SetCatalogEntryInfo) on the pairs of an environment
// made by a qor program, and the variable rebuild that a new time grid leaves pending.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_context_startup.h"
#include "engine/symbol_table.h"
#include "engine/time_grids.h"
#include "host/lists.h"
#include "host/slist_documents.h"
#include "tests/unit/components/risk_state_fixture.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// Checks what two Risk bodies do to a small environment of five currency variables, one fx curve
// and one curve on a one-year grid. The pair tests build a request document from two codes, hand
// it straight to getFxForCurpair, and read status, message and result lists from the shared state,
// so each result must be read before the next call. The grid test uses numbered calls and watches
// the run context, where a new grid only raises a flag until rskpre0 runs.
constexpr const char* kSetup = R"(libname envlib '.';
proc rada;
  environment new=envlib.fx;
  setoptions noenvcopy;
  timegrid gbase (1 year);
  declare rfvars=(eurusd num fx currency=USD fromcur=EUR,
                  eurusd2 num fx currency=USD fromcur=EUR,
                  usdspot num fx_spot currency=USD fromcur=EUR,
                  gbpjpy num fx currency=JPY fromcur=GBP,
                  chfusd num fx currency=USD fromcur=CHF);
  array fxcurve fx elements=eurusd eurusd2 currency=USD fromcur=EUR;
  array fwd ir timegrid=gbase currency=EUR;
  environment save;
run;
)";

struct RiskBodies : RiskStateFixture {
  void SetUp() override { start("qor_riskbodies", kSetup, "FX"); }

  std::string text(const char* name) const { return rsk_text_item(s->request, name); }
  // A failed lookup gives an empty vector, so an absent sublist and an empty one look alike here;
  // the item order checked in the pair test tells them apart.
  std::vector<std::string> names_in(const char* name) const {
    std::vector<std::string> out;
    int id = 0;
    if (slgnl(s->request, name, -1, &id) != 0) return out;
    SLIST* list = slistp(nullptr, id);
    for (int i = 1; i <= slnitm(list); ++i) {
      char buf[64];
      int n = 0;
      slitmc(list, i, buf, sizeof buf, &n);
      out.emplace_back(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // The list lives in the state's list pool only until its XML text is made, then goes back with
  // its sublists; the text is held by the document, so it outlasts the list.
  std::string pair_request(const std::string& first, const std::string& second) {
    SLXMLDOC doc;
    SLIST* list = nullptr;
    int id = slnewl(rsk_list_pool(s), 0, &list);
    EXPECT_EQ(slinsc(list, first.data(), static_cast<int>(first.size()), "ARG[0]", -1, kSlAppend),
              0);
    EXPECT_EQ(slinsc(list, second.data(), static_cast<int>(second.size()), "ARG[1]", -1, kSlAppend),
              0);
    EXPECT_EQ(createXMLrequest(doc, id), 0);
    slfree(rsk_list_pool(s), id, kSlWithSublists);
    return doc.text;
  }
  Result fx_for(const std::string& first, const std::string& second) {
    int length = 0;
    // Called without a method number; the outcome is in s->status, and a null answer is turned
    // into an empty text.
    const std::string* answer = getFxForCurpair(s, CLSARG{kClsText, pair_request(first, second)},
                                                &length);
    return {s->status, answer ? *answer : ""};
  }
};

TEST_F(RiskBodies, CurrencyPairItemsNameTheSpotRatesAndCurves) {
  struct Case {
    const char* first;
    const char* second;
    const char* spot;
    std::vector<std::string> variables;
    std::vector<std::string> curves;
  };
  // The first code is matched with fromcur and the second with currency, so EUR, USD finds eurusd,
  // eurusd2 and usdspot.
  const Case cases[] = {
      {"EUR", "USD", "usdspot", {"eurusd", "eurusd2"}, {"fxcurve"}},
      {"eur", "usd", "usdspot", {"eurusd", "eurusd2"}, {"fxcurve"}},
      {"GBP", "JPY", "", {"gbpjpy"}, {}},  // a pair without spot variable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.second);
    ASSERT_EQ(fx_for(c.first, c.second).status, 0) << message();
    // The codes are looked up without regard to case, but the argument is echoed as typed: "eur"
    // stays "eur".
    EXPECT_EQ(text("ARG[0]"), c.first);
    EXPECT_EQ(text("FX_SPOT"), c.spot);
    // chfusd also has currency USD; its absence shows that both sides of the pair must match.
    EXPECT_EQ(names_in("FX_VARIABLES"), c.variables);
    EXPECT_EQ(names_in("FX_CURVES"), c.curves);
    char name[16];
    std::vector<std::string> order;
    // The exact order shows that the results follow the two arguments, that empty results still
    // get their item, and that nothing is left from the previous case.
    for (int i = 1; i <= slnitm(s->request); ++i)
      if (slitmn(s->request, i, name, sizeof name) >= 0) order.emplace_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"ARG[0]", "ARG[1]", "FX_SPOT", "FX_VARIABLES",
                                               "FX_CURVES"}));
  }
}

TEST_F(RiskBodies, CurrencyPairFailuresNameTheFirstArgument) {
  struct Case {
    const char* first;
    const char* second;
    const char* message;
  };
  // Codes are checked before the pair, the first code before the second: XXX, YYY reports XXX,
  // while EUR, JPY passes both code checks and fails as a pair.
  const Case cases[] = {
      {"USD", "EUR", "ERROR: Cannot find currency pair: USD."},  // the pair taken the other way
      {"EUR", "JPY", "ERROR: Cannot find currency pair: EUR."},  // two known codes, no entry
      {"XXX", "EUR", "ERROR: Cannot find currency code: XXX."},
      {"EUR", "YYY", "ERROR: Cannot find currency code: YYY."},
      {"XXX", "YYY", "ERROR: Cannot find currency code: XXX."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.second);
    EXPECT_EQ(fx_for(c.first, c.second).status, 1);
    EXPECT_EQ(message(), c.message);
  }
  int length = 0;
  getFxForCurpair(s, CLSARG{kClsText, "not xml"}, &length);
  EXPECT_EQ(message(), "Invalid inputXML");
}

TEST_F(RiskBodies, ANewTimeGridIsTakenByItsVariablesAtTheNextEngineStep) {
  RSKCON* con = s->con;
  // Brings the variables up to date, so that the grid read below is the one from the setup
  // program.
  ASSERT_EQ(rskpre0(con), 0);
  NameHead fwd{0, 3, const_cast<char*>("fwd")};
  auto* array = static_cast<RSKVAR*>(rsksym(con, catalogue_table(con, kCatVariables), &fwd));
  ASSERT_NE(array, nullptr);
  ASSERT_NE(array->lag_grid, nullptr);
  EXPECT_EQ(array->lag_grid->count, 1);

  const char* grid = R"(<?xml version="1.0" encoding="UTF-8" ?>
<L xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="slist.xsd">
<S n="OBJTYPE">TIMEGRID</S><S n="NAME">gbase</S><L n="GRID">
<L><N n="NUMBER">3</N><S n="UNIT">Month</S></L>
<L><N n="NUMBER">1</N><S n="UNIT">Year</S></L>
<L><N n="NUMBER">5</N><S n="UNIT">Year</S></L></L></L>)";
  // The document reuses the name gbase, so the one-point grid becomes one of three points: 3
  // months, 1 year and 5 years.
  ASSERT_EQ(call(145, {grid}).status, 0) << message();
  EXPECT_EQ(con->var_rebuild_pending, 1);
  ASSERT_EQ(rskpre0(con), 0);
  EXPECT_EQ(con->var_rebuild_pending, 0);
  // The pointer taken before the rebuild is used again, so the rebuild has to update the variable
  // in place.
  ASSERT_NE(array->lag_grid, nullptr);
  EXPECT_EQ(array->lag_grid->count, 3);

  con->var_rebuild_pending = 0;
  ASSERT_EQ(call(146, {"NOSUCH"}).status, 1);
  EXPECT_EQ(con->var_rebuild_pending, 0);  // nothing deleted, nothing to rebuild
}

}  // namespace
}  // namespace qor
