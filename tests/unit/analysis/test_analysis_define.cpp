// Analysis definition records: the free list of records taken twenty at a time, redefinition
// and freeing, the lookup by name, the replacement order of P/L curve and surface factors, a
// scenario factor given twice, and the lists a cash-flow analysis copies from its base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/analysis_define.h"
#include "analysis/analysis_factors.h"
#include "analysis/cash_flow_resolution.h"
#include "analysis/mark_to_market.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "modules/vectors/vector381.h"
#include "host/missing.h"
#include "run/driver/phase_dispatch.h"
#include "envstore/object_catalog.h"
#include "records/object_record.h"
#include "tests/unit/analysis/analysis_args.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

using testing::EngineContext;
using testing::lit;

// A run context whose analyses live on object entries of the test's own.
struct DefineContext {
  // The member order matters: con is initialised from engine, so engine has to stay declared above
  // it.
  EngineContext engine;
  RSKCON* con = engine.con;
  std::vector<RSKOBJF> objects = std::vector<RSKOBJF>(32);
  // Passes the entry of the given slot to rskanld, so no lookup in an environment takes place.
  // Calling it twice with one slot is how the tests redefine an analysis. The result is the record
  // hanging on the entry, or null when the service gave no entry back.
  RSKANL* define(int slot, const char* name) {
    NameHead n = lit(name);
    RSKOBJF* out = nullptr;
    EXPECT_EQ(rskanld(con, &out, &n, nullptr, &objects[slot]), 0);
    EXPECT_EQ(out, &objects[slot]);
    return out ? static_cast<RSKANL*>(out->record) : nullptr;
  }
  // Counts the free records without taking one. The first pointer of a free record is its link to
  // the next, which is why each is read as a void** whatever the record held before.
  int free_records() const {
    int n = 0;
    for (void* r = con->free->analyses; r; r = *static_cast<void**>(r)) ++n;
    return n;
  }
};

// Builds the string from the stored length, so nothing here depends on a terminating zero.
std::string name_of(const RSKNAME& n) { return std::string(n.text, n.length); }

// The factor list as "name:active" entries, in list order.
std::vector<std::string> factors(const RSKANL* a) {
  // Follows link from the head, so a wrong insertion point or a lost entry shows up as a different
  // vector. The active flag is part of each string because a replaced factor stays in the list
  // with flag 0.
  std::vector<std::string> out;
  for (const AnalysisFactor* f = a->factors_head; f; f = f->link)
    out.push_back(name_of(f->name) + ":" + std::to_string(f->active));
  return out;
}

TEST(AnalysisDefine, RecordsComeTwentyToABlockInAddressOrder) {
  DefineContext c;
  std::vector<RSKANL*> records;
  // Slots 0 to 19 take exactly one block, so the next definition has to fetch another.
  for (int i = 0; i < 20; ++i) records.push_back(c.define(i, ("A" + std::to_string(i)).c_str()));
  // Pointer arithmetic in whole records: each definition must get the neighbour directly above the
  // previous one, which means a new block is threaded onto the free list from its lowest address
  // up.
  for (int i = 1; i < 20; ++i) EXPECT_EQ(records[i], records[i - 1] + 1) << i;
  EXPECT_EQ(c.free_records(), 0);
  RSKANL* twenty_first = c.define(20, "A20");
  ASSERT_NE(twenty_first, nullptr);
  // The second block may lie below or above the first in memory, so the check accepts either side
  // and rules out just the range of the first twenty.
  EXPECT_TRUE(twenty_first < records[0] || twenty_first > records[19]);
  EXPECT_EQ(c.free_records(), 19);  // the rest of the new block
  // The new block is handed out in address order too: its second record follows its first.
  EXPECT_EQ(c.define(21, "A21"), twenty_first + 1);
}

TEST(AnalysisDefine, RedefinitionReusesTheRecordAndFreeingPutsItBack) {
  DefineContext c;
  // The simulation needs an interval, and this one is parsed from its name before the definition
  // is built.
  ZINTERVAL month{};
  EXPECT_EQ(zintstr("MONTH", -1, &month), 0);
  static const int kHorizons[] = {5};
  RSKANL* a = c.define(0, "Sim");
  ASSERT_EQ(rsacsma(c.con, a, testing::simulation(kHorizons, 1, &month), 1), 0);
  NameHead out = lit("Value"), cat = lit("Desk"), x = lit("RateX");
  // The last argument of rsasimb picks the list: 2 adds to the output variables, while 0 and 1 add
  // to the category list of that index. This test fills list 0, so that the redefinition below has
  // an entry to give back in each kind of list.
  ASSERT_EQ(rsasimb(c.con, a, &out, 2), 0);
  ASSERT_EQ(rsasimb(c.con, a, &cat, 0), 0);
  ASSERT_EQ(rsafaca(c.con, a, &x), 0);
  // Taken before the redefinition. An equal count afterwards shows that no second record was drawn
  // and that the first was not put on the free list either.
  const int before = c.free_records();
  // The same slot with another spelling. The record keeps its address, its lists and options are
  // emptied, and the name takes the new spelling.
  RSKANL* again = c.define(0, "sim");
  EXPECT_EQ(again, a);
  EXPECT_EQ(c.free_records(), before);
  // Kind 0 is the state of a fresh definition; a define service such as rsacsma has to be called
  // again to give it a kind.
  EXPECT_EQ(a->kind, 0);
  EXPECT_EQ(name_of(a->name), "sim");
  EXPECT_EQ(a->factors_head, nullptr);
  EXPECT_EQ(a->factor_count, 0);
  EXPECT_EQ(a->outvars_head, nullptr);
  EXPECT_EQ(a->categories_head[0], nullptr);
  EXPECT_EQ(a->sim.draws, 0);
  // The entries went back to their free lists: the next ones reuse them.
  void* factor_anchor = c.con->free->analysis_factors;
  // The head of the factor free list is noted before the next factor is added. Without the
  // assertion, a null head would make the comparison below say nothing about reuse.
  ASSERT_NE(factor_anchor, nullptr);
  ASSERT_EQ(rsafaca(c.con, a, &x), 0);
  EXPECT_EQ(static_cast<void*>(a->factors_head), factor_anchor);

  // Freeing empties the lists of the record and puts it at the head of the free list, ahead of the
  // records of the block that were not yet handed out.
  rskanlf(c.con, a);
  EXPECT_EQ(c.con->free->analyses, static_cast<void*>(a));
  EXPECT_EQ(a->factors_head, nullptr);
  c.objects[1] = {};
  // Last in, first out: a definition on a different entry receives the record just freed, not the
  // next unused one.
  EXPECT_EQ(c.define(1, "Next"), a);
}

TEST(AnalysisDefine, TheNameIsFoundWithoutRegardToCaseAndThroughTheVector) {
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  // Needed because the definition below passes no object entry, so rskanld has to place the
  // analysis among the objects of an environment, where rskanl can find it again.
  EngineContext::bare_environment(con);
  NameHead name = lit("Shift"), lower = lit("shift"), other = lit("Other");
  RSKOBJF* entry = nullptr;
  // With a null last argument the service supplies the entry itself and returns it through the
  // second argument.
  ASSERT_EQ(rskanld(con, &entry, &name, nullptr, nullptr), 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->record, nullptr);
  EXPECT_EQ(rskanl(con, &lower), entry);
  // The same lookup reached through the slot of the engine vector must give the identical entry.
  EXPECT_EQ(rskatbl.rskanl(con, &lower), entry);
  EXPECT_EQ(rskanl(con, &other), nullptr);
  // The define routines of this family sit in their slots too.
  EXPECT_EQ(rskatbl.rsamtma, &rsamtma);
  // The slots are compared by address, which proves that each holds its own routine without having
  // to call it.
  EXPECT_EQ(rskatbl.rsacexa, &rsacexa);
  EXPECT_EQ(rskatbl.rsafaca, &rsafaca);
  EXPECT_EQ(rskatbl.rsafacg, &rsafacg);
  EXPECT_EQ(rskatbl.rsafacp, &rsafacp);
  EXPECT_EQ(rskatbl.rsafacs, &rsafacs);
}

TEST(AnalysisDefine, ACurveFactorGivenAgainFollowsTheOneItReplaces) {
  DefineContext c;
  RSKANL* a = c.define(0, "Curve");
  // Makes the record a P/L curve before any factor is given to it.
  EXPECT_EQ(rsaplca(c.con, a), 0);
  NameHead x = lit("RateX"), y = lit("RateY"), lower_x = lit("ratex");
  // The numbers after the name are the lower bound, the upper bound, the number of points and the
  // type. Type 0 means none was given, and it is stored as 2.
  ASSERT_EQ(rsafacg(c.con, a, &x, -1, 1, 3, 0), 0);
  ASSERT_EQ(rsafacg(c.con, a, &y, -1, 1, 3, 3), 0);
  // Matches RateX without regard to case. The old entry stays in place with active 0 and the new
  // one is linked directly behind it, ahead of RateY, so the position of the factor in the order
  // is kept.
  ASSERT_EQ(rsafacg(c.con, a, &lower_x, -2, 2, 5, 3), 0);
  EXPECT_EQ(factors(a), (std::vector<std::string>{"RateX:0", "ratex:1", "RateY:1"}));
  // The count covers the replaced entries as well: RateX, ratex and RateY make 3 although two of
  // them are active.
  EXPECT_EQ(a->factor_count, 3);
  // The second entry is the replacement; it carries its own bounds, points and type and inherits
  // none from the entry before it.
  const AnalysisFactor* replacement = a->factors_head->link;
  EXPECT_EQ(replacement->lower, -2);
  EXPECT_EQ(replacement->upper, 2);
  EXPECT_EQ(replacement->points, 5);
  EXPECT_EQ(replacement->type, 3);
  EXPECT_EQ(a->factors_head->type, 2);  // no type: absolute
  // Replacing the tail moves the tail.
  ASSERT_EQ(rsafacg(c.con, a, &y, 0, 4, 9, 0), 0);
  // The old RateY was the last entry, so its replacement is linked behind it and becomes the last.
  EXPECT_EQ(factors(a), (std::vector<std::string>{"RateX:0", "ratex:1", "RateY:0", "RateY:1"}));
  EXPECT_EQ(name_of(a->factors_tail->name), "RateY");
  // Nine points identify the new entry; the replaced RateY has three and the same name, so the
  // name alone would not tell them apart.
  EXPECT_EQ(a->factors_tail->points, 9);
  EXPECT_EQ(a->factor_count, 4);
}

TEST(AnalysisDefine, ASurfacePairGivenAgainKeepsItsFirstOrientation) {
  struct Case {
    const char* what;
    bool reversed;
    std::vector<std::string> order;
  } cases[] = {
      {"same order", false, {"X:0", "Y:0", "X:1", "Y:1", "P:1", "Q:1"}},
      {"reversed", true, {"X:0", "Y:0", "X:1", "Y:1", "P:1", "Q:1"}},
  };
  // Both cases expect the same list. Each builds its own context, so no factors of the first case
  // reach the second.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DefineContext c;
    RSKANL* a = c.define(0, "Surface");
    EXPECT_EQ(rsaplsa(c.con, a), 0);
    NameHead x = lit("X"), y = lit("Y"), p = lit("P"), q = lit("Q");
    ASSERT_EQ(rsafacs(c.con, a, &x, -1, 1, 3, 0, &y, -2, 2, 5, 0), 0);
    // A second pair behind the first puts the replacement in the middle of the list, where the
    // links on both sides have to be right and the tail must not move.
    ASSERT_EQ(rsafacs(c.con, a, &p, 0, 1, 2, 0, &q, 0, 1, 2, 0), 0);
    // The reversed call names Y first. The new entries must still come out as X then Y, as in the
    // pair they replace, with the numbers travelling along with their names.
    if (k.reversed)
      ASSERT_EQ(rsafacs(c.con, a, &y, -20, 20, 7, 3, &x, -10, 10, 6, 1), 0);
    else
      ASSERT_EQ(rsafacs(c.con, a, &x, -10, 10, 6, 1, &y, -20, 20, 7, 3), 0);
    EXPECT_EQ(factors(a), k.order);
    // Three pairs of two: the inactive X and Y, their replacements, and P with Q.
    EXPECT_EQ(a->factor_count, 6);
    // Each name keeps the settings given for it.
    const AnalysisFactor* new_x = a->factors_head->link->link;
    // X was given -10 to 10 in 6 points of type 1 in both calls, so an upper bound of 20 here
    // would mean that only the names had been swapped.
    EXPECT_EQ(new_x->upper, 10);
    EXPECT_EQ(new_x->points, 6);
    EXPECT_EQ(new_x->type, 1);
    EXPECT_EQ(new_x->link->upper, 20);
    EXPECT_EQ(new_x->link->type, 3);
    // The replacement went in ahead of P and Q, so Q is still the last entry.
    EXPECT_EQ(name_of(a->factors_tail->name), "Q");
  }
}

TEST(AnalysisDefine, ASurfacePairReplacedAtTheTailMovesTheTail) {
  DefineContext c;
  RSKANL* a = c.define(0, "Surface");
  EXPECT_EQ(rsaplsa(c.con, a), 0);
  NameHead x = lit("X"), y = lit("Y");
  ASSERT_EQ(rsafacs(c.con, a, &x, -1, 1, 3, 0, &y, -2, 2, 5, 0), 0);
  // The same pair reversed, this time with nothing behind it in the list.
  ASSERT_EQ(rsafacs(c.con, a, &y, -1, 1, 3, 0, &x, -2, 2, 5, 0), 0);
  EXPECT_EQ(factors(a), (std::vector<std::string>{"X:0", "Y:0", "X:1", "Y:1"}));
  // The fourth entry, the new Y, has to be the tail. A tail left on the old Y would make the next
  // append overwrite its link and drop the new pair.
  EXPECT_EQ(a->factors_tail, a->factors_head->link->link->link);
  EXPECT_EQ(a->factors_tail->link, nullptr);
}

TEST(AnalysisDefine, AScenarioFactorGivenAgainKeepsItsFirstAmountAndIsReported) {
  DefineContext c;
  RSKANL* a = c.define(0, "Shift");
  EXPECT_EQ(rsascna(c.con, a, 3), 0);
  NameHead x = lit("RateX"), again = lit("RATEX");
  // Type 0 asks for the default type of the analysis, which rsascna has just set to 3.
  ASSERT_EQ(rsafacp(c.con, a, &x, 0.01, 0), 0);
  // Forgets the messages so far, so the count below belongs to the repeated factor alone.
  platform::clear_message_events();
  // Returns 0 in spite of the duplicate: the repetition is reported by a message and the new
  // amount 0.5 and type 2 are dropped.
  ASSERT_EQ(rsafacp(c.con, a, &again, 0.5, 2), 0);
  EXPECT_EQ(testing::count_message(598, 1351), 1);
  EXPECT_EQ(a->factor_count, 1);
  // The amount of a scenario factor is kept in the upper field.
  EXPECT_EQ(a->factors_head->upper, 0.01);
  EXPECT_EQ(a->factors_head->type, 3);  // the analysis' default type
  // A named factor given twice is not an error either, and is not added.
  NameHead y = lit("RateY");
  RSKANL* s = c.define(1, "Sens");
  EXPECT_EQ(rsadela(c.con, s, 0, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(rsafaca(c.con, s, &y), 0);
  // Here the duplicate shows in the return value, -1, where rsafacp above returned 0.
  EXPECT_EQ(rsafaca(c.con, s, &y), -1);
  EXPECT_EQ(s->factor_count, 1);
}

TEST(AnalysisDefine, ACashFlowAnalysisCopiesItsBaseListsAtEveryResolution) {
  DefineContext c;
  RSKANL* base = c.define(0, "Scen");
  EXPECT_EQ(rsascna(c.con, base, 1), 0);
  NameHead x = lit("RateX"), y = lit("RateY"), out = lit("Value"), cat = lit("Desk");
  ASSERT_EQ(rsafacp(c.con, base, &x, 0.01, 3), 0);
  ASSERT_EQ(rsasimb(c.con, base, &out, 2), 0);
  ASSERT_EQ(rsasimb(c.con, base, &cat, 1), 0);
  RSKANL* cf = c.define(1, "Cash");
  NameHead base_name = lit("Scen");
  ASSERT_EQ(rsacfla(c.con, cf, 1, 0, 0, &base_name, 21000, 30), 0);

  // The last argument says whether the categories are copied along with the factors and output
  // variables.
  ASSERT_EQ(copy_base_lists(c.con, cf, base, true), 0);
  EXPECT_EQ(factors(cf), factors(base));
  // Equal contents in separate entries. Shared entries would be released twice, once with each
  // analysis.
  EXPECT_NE(cf->factors_head, base->factors_head);
  EXPECT_EQ(cf->factors_head->upper, 0.01);
  EXPECT_EQ(cf->factors_head->type, 3);
  EXPECT_EQ(cf->factor_count, 1);
  EXPECT_EQ(cf->outvar_count, 1);
  EXPECT_NE(cf->outvars_head, base->outvars_head);
  EXPECT_EQ(cf->category_counts[1], 1);

  // The base changes; the next resolution sees it, and no entry of the first copy remains.
  ASSERT_EQ(rsafacp(c.con, base, &y, 2, 1), 0);
  // The copy replaces the earlier lists instead of adding to them: appending would give three
  // factors, RateX twice and RateY once.
  ASSERT_EQ(copy_base_lists(c.con, cf, base, false), 0);
  EXPECT_EQ(factors(cf), (std::vector<std::string>{"RateX:0", "RateY:0"}));
  EXPECT_EQ(cf->factor_count, 2);
  // Still one output variable after two copies, for the same reason.
  EXPECT_EQ(cf->outvar_count, 1);
  EXPECT_EQ(cf->category_counts[1], 1);  // kept when categories are not copied

  // Clearing the cash-flow analysis leaves the base whole.
  c.define(1, "Cash");
  EXPECT_EQ(factors(base), (std::vector<std::string>{"RateX:0", "RateY:0"}));
  EXPECT_EQ(name_of(base->outvars_head->name), "Value");
  EXPECT_EQ(base->factor_count, 2);
}

// Analyses defined in a bare environment, found by name as a run finds them.
class CashFlowResolution : public testing::EnvironmentTest {
 protected:
  // Passes no object entry, so the analysis is stored under its name in the environment and
  // resolve_base_analysis can look it up there.
  RSKANL* define(const char* name) {
    NameHead n = lit(name);
    RSKOBJF* out = nullptr;
    EXPECT_EQ(rskanld(con, &out, &n, nullptr, nullptr), 0);
    return out ? static_cast<RSKANL*>(out->record) : nullptr;
  }
  // Defines a cash-flow analysis on the named base. The loading flag is up only around rsacfla and
  // is lowered again, so that what follows runs as it would outside loading.
  RSKANL* cash_flow(const char* name, int mode, const char* base, double eval_date) {
    RSKANL* a = define(name);
    NameHead b = lit(base);
    con->loading = 1;  // the base may be defined after it
    EXPECT_EQ(rsacfla(con, a, mode, 0, 0, &b, eval_date, missing_value()), 0);
    con->loading = 0;
    return a;
  }
};

TEST_F(CashFlowResolution, AScenarioBaseGivesItsTypeDatesAndCurrentFactors) {
  // The evaluation date is missing on purpose: the one expected further down can come from the
  // base alone. The base itself is defined after this call.
  RSKANL* cf = cash_flow("Cash", kCashBaseNamed, "Scen", missing_value());
  RSKANL* base = define("Scen");
  EXPECT_EQ(rsascna(con, base, 3), 0);
  base->eval_date = 21000;
  base->more_date = 21010;
  NameHead x = lit("RateX"), y = lit("RateY");
  ASSERT_EQ(rsafacp(con, base, &x, 0.01, 0), 0);
  ASSERT_EQ(resolve_base_analysis(con, cf), 0);
  // Resolution replaces kCashBaseNamed by the mode that fits the kind of the base.
  EXPECT_EQ(cf->cf_mode, kCashScenario);
  EXPECT_EQ(cf->underlying_kind, kCashScenario);
  // The default perturbation type given to rsascna for the base.
  EXPECT_EQ(cf->base_default_type, 3);
  EXPECT_EQ(cf->eval_date, 21000);
  EXPECT_EQ(cf->more_date, 21010);
  EXPECT_EQ(factors(cf), (std::vector<std::string>{"RateX:0"}));
  // The base changes between runs: the next resolution sees it.
  ASSERT_EQ(rsafacp(con, base, &y, 1, 0), 0);
  // By now cf_mode is kCashScenario and no longer kCashBaseNamed, yet the base must be found and
  // copied again, or the factor added since would be missed.
  ASSERT_EQ(resolve_base_analysis(con, cf), 0);
  EXPECT_EQ(factors(cf), (std::vector<std::string>{"RateX:0", "RateY:0"}));
  EXPECT_EQ(cf->factor_count, 2);
}

TEST_F(CashFlowResolution, ASimulationBaseGivesItsOptionsAndCategories) {
  ZINTERVAL week{};
  EXPECT_EQ(zintstr("WEEK", -1, &week), 0);
  static const int kHorizons[] = {1, 5};
  RSKANL* base = define("Mcs");
  NameHead cov = lit("WORK.COV"), cat = lit("Desk");
  // The 1 after the simulation arguments is the pivot option, checked on the copy below.
  ASSERT_EQ(rsamsma(con, base, testing::simulation(kHorizons, 2, &week), 1, &cov), 0);
  ASSERT_EQ(rsasimb(con, base, &cat, 0), 0);
  // The base is named in another case than it was defined with, which the lookup by name has to
  // bridge.
  RSKANL* cf = cash_flow("Cash", kCashBaseNamed, "mcs", 22000);
  ASSERT_EQ(resolve_base_analysis(con, cf), 0);
  EXPECT_EQ(cf->cf_mode, kCashModel);
  EXPECT_EQ(cf->underlying_kind, kCashModel);
  // The draws come from the shared simulation arguments of the tests, so the value proves that the
  // options of the base were taken over.
  EXPECT_EQ(cf->sim.draws, 500);
  EXPECT_EQ(cf->sim.horizon_count, 2);
  EXPECT_EQ(cf->pivot, 1);
  EXPECT_EQ(std::string(cf->interval.name, cf->interval.namelen), "WEEK");
  EXPECT_EQ(name_of(cf->sim.inputds), "MKT.COVS");
  // The data set name is equal but its text lies elsewhere: the cash-flow analysis has storage of
  // its own for it.
  EXPECT_NE(cf->sim.inputds.text, base->sim.inputds.text);
  EXPECT_EQ(std::string(cf->sim.covdata.text, cf->sim.covdata.length), "WORK.COV");
  // A simulation base hands over its categories too, as entries separate from those of the base.
  EXPECT_EQ(cf->category_counts[0], 1);
  EXPECT_NE(cf->categories_head[0], base->categories_head[0]);
  EXPECT_EQ(cf->eval_date, 22000);  // its own date stays
}

TEST_F(CashFlowResolution, BasesThatCannotServeAreRefused) {
  // A sensitivity analysis exists under this name but is of a kind that cannot serve as a base.
  RSKANL* sens = define("Sens");
  EXPECT_EQ(rsadela(con, sens, 0, 0, 0, 0, nullptr, nullptr), 0);
  struct Case {
    const char* base;
    int message;
  } cases[] = {{"Sens", 3529}, {"Nowhere", 3528}, {"", 3527}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    // Each pass defines Cash anew, so the outcome of one refusal does not carry into the next.
    RSKANL* cf = cash_flow("Cash", kCashBaseNamed, c.base, 21000);
    platform::clear_message_events();
    EXPECT_EQ(resolve_base_analysis(con, cf), 1);
    EXPECT_EQ(testing::count_message(670, c.message), 1);
    // A refusal leaves the mode as it was defined instead of half resolved.
    EXPECT_EQ(cf->cf_mode, kCashBaseNamed);
  }
  // The modes without a base need nothing; the underlying kind follows them.
  RSKANL* partial = cash_flow("Part", kCashPartialDurations, "", 21000);
  EXPECT_EQ(resolve_base_analysis(con, partial), 0);
  EXPECT_EQ(partial->underlying_kind, kCashPartialDurations);
}

TEST(MarkToMarket, CurrentExposureLaysOutItsCellAndTurnsOnTheExposureSlot) {
  EngineContext ctx;
  // Zeroed, so the exposure flag starts at 0 and the 1 seen below was set by the layout.
  RSKEXEC exec{};
  ctx.con->exec = &exec;
  RSKANL a{};
  EXPECT_EQ(rsacexa(ctx.con, &a), 0);
  AnalysisProcessing aps{};
  aps.analysis = &a;
  // The run's phase dispatch leads a current exposure analysis to its layout.
  const KindPhases* k = kind_phases(a.kind);
  ASSERT_NE(k, nullptr);
  // Checked before the call, so a wrong row in the dispatch table stops the test instead of
  // running another routine on these structures.
  ASSERT_EQ(k->layout.routine, &rsacex0);
  EXPECT_EQ(k->layout.routine(ctx.con, &aps, &a), 0);
  EXPECT_EQ(aps.label_message, 5614);
  EXPECT_EQ(aps.area_size, 24);
  EXPECT_EQ(aps.failed, 0);
  // The layout also raises this flag in the execution block, which is why con->exec had to be set
  // first.
  EXPECT_EQ(exec.exposure, 1);
  EXPECT_EQ(kind_phases(13)->resolve.routine, &rsacflg);
  // The block is a local that is destroyed before ctx, so the pointer must not outlive it.
  ctx.con->exec = nullptr;
}

TEST(MarkToMarket, TheBaseStateKindsNeedNoStates) {
  RSKANL a{};
  // With cf_mode still 0, the kinds 1, 13 and 14 need no states and the other fifteen do.
  for (int kind = 0; kind <= 17; ++kind) {
    a.kind = kind;
    EXPECT_EQ(analysis_without_states(&a), kind == 1 || kind == 14 || kind == 13) << kind;
  }
  a.kind = 13;
  a.cf_mode = 1;  // a cash-flow analysis over the states of its base
  // The answer for kind 13 depends on cf_mode as well as on the kind: 0 gave true in the loop, 1
  // gives false.
  EXPECT_FALSE(analysis_without_states(&a));
  // A null analysis is accepted and counts as one that needs states.
  EXPECT_FALSE(analysis_without_states(nullptr));
}

}  // namespace
}  // namespace qor
