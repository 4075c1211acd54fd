// The analysis statements: those that move named risk factors (SCENARIO, SENSITIVITY, PLCURVE,
// PLSURFACE), the simulation and exposure family, and the rules they share: perturbation types,
// factor grids, evaluation dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/analysis_define.h"
#include "records/analysis_record.h"
#include "engine/rskcon.h"
#include "records/object_record.h"
#include "host/missing.h"
#include "statements/analysis_common.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/statements/statement_test.h"

namespace qor {
namespace {

using platform::clear_message_events;

// Fixture that declares three plain factors, r1 to r3, and one interest-rate factor, ir1, before
// each test. A name outside these four, such as nosuch or x1, is therefore an unknown factor to
// the statements under test.
class FactorAnalysisTest : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    for (const char* name : {"r1", "r2", "r3"})
      ASSERT_EQ(testing::define(con, {.name = name, .kind = kKindFactor}), 0) << name;
    // The IR role sets ir1 apart from r1 to r3. The cash flow test depends on it: PARTIALDUR
    // stores ir1 but fails on r1.
    ASSERT_EQ(testing::define(con, {.name = "ir1", .kind = kKindFactor, .role = kRoleIr,
                                    .currency = "USD", .maturity = 1}),
              0);
    con->var_rebuild_pending = 1;  // as a declaration leaves it: the next statement rebuilds
  }
  // The stored analysis of a name, or null.
  RSKANL* analysis(const char* name) {
    NameHead n = testing::text(name);
    RSKOBJF* object = rskanl(con, &n);
    return object ? static_cast<RSKANL*>(object->record) : nullptr;
  }
  // Walks the links from the head, so a comparison with the result checks the order of the stored
  // factors as well as their names.
  std::vector<std::string> factors(const RSKANL* a) {
    std::vector<std::string> names;
    for (const AnalysisFactor* f = a->factors_head; f; f = f->link)
      names.emplace_back(f->name.text, f->name.length);
    return names;
  }
  // Clears the earlier events first, so that a later has_message sees what this one statement
  // issued and nothing left by the one before.
  int run_one(const std::string& text) {
    clear_message_events();
    return run(text);
  }
};

TEST_F(FactorAnalysisTest, ScenarioChangesTakeTheDefaultTypeAndUnknownFactorsAreWarnedAbout) {
  // ABS written after 0.01 overrides TYPE=REL for r1 alone; nosuch carries no type of its own and
  // takes the relative default. The unknown name draws 1071, yet the statement returns 0 and the
  // factor is stored.
  EXPECT_EQ(run_one("scenario sc type=rel changes=(r1 0.01 abs, nosuch 5) "
                    "evaldate=basedate;"),
            0);
  EXPECT_TRUE(has_message(670, 1071));
  RSKANL* a = analysis("sc");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(factors(a), (std::vector<std::string>{"r1", "nosuch"}));
  EXPECT_EQ(a->factors_head->type, kPerturbAbsolute);
  EXPECT_EQ(a->factors_head->link->type, kPerturbRelative);
  // BASEDATE stores no date: eval_date stays missing, and more_date too, since no offset was
  // written.
  EXPECT_TRUE(is_missing(a->eval_date));
  EXPECT_TRUE(is_missing(a->more_date));

  EXPECT_EQ(run_one("scenario s2 changes=(r2 1) evaldate='02jan2020'd;"), 0);
  a = analysis("s2");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->factors_head->type, kPerturbAbsolute);  // no TYPE: absolute
  // Dates count days from 1 January 1960. 1 January 2020 is day 21915, so the 2nd is 21916.
  EXPECT_EQ(a->eval_date, 21916);
}

TEST_F(FactorAnalysisTest, SensitivityLeavesUnknownFactorsOut) {
  // x1 and x2 are undeclared and are dropped with 1153, while r1 between them is kept. Unlike
  // SCENARIO, which stores unknown names, the list ends up with one entry; the result is still 0.
  EXPECT_EQ(run_one("sensitivity se variables=(x1 r1 x2) theta numericder insttype=bond;"), 0);
  RSKANL* a = analysis("se");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(factors(a), std::vector<std::string>{"r1"});
  EXPECT_EQ(a->theta, 1);
  EXPECT_EQ(a->vega, 0);
  EXPECT_EQ(a->numeric_derivatives, 1);
  EXPECT_TRUE(has_message(670, 1153));
  EXPECT_FALSE(has_message(670, 1089));
}

TEST_F(FactorAnalysisTest, CurvesThatFailAreReportedAndTheRestIsStored) {
  // A repeated MIN is reported and the last one used; an unknown factor fails the statement
  // while the good curve is stored.
  EXPECT_EQ(run_one("plcurve pc curves=(r1 min=-1 min=-2 max=1 n=5 rel, nosuch min=0 max=1 n=3);"),
            1);
  EXPECT_TRUE(has_message(670, 1155));
  EXPECT_TRUE(has_message(670, 1038));
  EXPECT_TRUE(has_message(670, 1037));
  // A result of 1 does not mean that nothing was stored: the curve of r1 must be found even though
  // nosuch failed the statement.
  RSKANL* a = analysis("pc");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(factors(a), std::vector<std::string>{"r1"});
  // MIN was written as -1 and then -2, so the second value is the one expected here.
  EXPECT_EQ(a->factors_head->lower, -2);
  EXPECT_EQ(a->factors_head->upper, 1);
  EXPECT_EQ(a->factors_head->points, 5);
  EXPECT_EQ(a->factors_head->type, kPerturbRelative);

  // A grid without MAX is reported and defines no curve.
  EXPECT_EQ(run_one("plcurve p2 curves=(r1 min=0 n=3);"), 1);
  // 1160 is also what check_gridopt issues, next to 1159, when both bounds are missing; here MIN
  // is given and MAX alone is absent.
  EXPECT_TRUE(has_message(670, 1160));
}

TEST_F(FactorAnalysisTest, SurfacesPairFactorsButNeverAFactorWithItself) {
  // The factor before the star is paired with each one in the list after it. r1 with r1 is dropped
  // with 1041, r1 with r2 is kept, and the statement still succeeds.
  EXPECT_EQ(run_one("plsurface ps r1 (min=-1 max=1 n=5) * (r1 (min=0 max=1 n=3), "
                    "r2 (min=0 max=2 n=3 std));"),
            0);
  EXPECT_TRUE(has_message(670, 1041));
  RSKANL* a = analysis("ps");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(factors(a).size(), 2u);  // the surface of r1 and r2: both factors
}

TEST_F(FactorAnalysisTest, SimulationsTakeTheirKindFromTheMethod) {
  // NDRAW is capped rather than refused: 200000000 becomes 100000000 with message 1165, and the
  // result stays 0. With no METHOD written the kind is 7.
  EXPECT_EQ(run_one("simulation mc ndraw=200000000 horizon=(5 1);"), 0);
  EXPECT_TRUE(has_message(670, 1165));
  RSKANL* a = analysis("mc");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, 7);
  EXPECT_EQ(a->sim.draws, 100000000);
  EXPECT_EQ(a->sim.generator, 5);  // absent: the twister
  EXPECT_EQ(a->sim.pl, 1);         // neither PL nor EXPOSURE written: PL

  EXPECT_EQ(run_one("potexp pe kind=(pl);"), 0);
  a = analysis("pe");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, 15);
  // KIND names PL alone, but a POTEXP analysis has its exposure flag set all the same.
  EXPECT_EQ(a->sim.exposure, 1);

  // The rows run in order in one context that already holds mc from the first statement of this
  // test, which the OPTIMIZATION row refers to by name.
  const struct {
    const char* text;
    int kind;
  } kKinds[] = {{"simulation c method=covariance;", 6},
                {"simulation h method=historical;", 8},
                {"simulation u method=scenarios;", 9},
                {"curexposure ce;", 14},
                {"poseq pq benchname=r1 benchtim=2;", 12},
                {"deltanormal dn data=nosuch interval=month;", 10},
                {"optimization op simulation=mc obj=return subjectto=(std=(0.1));", 17}};
  for (const auto& c : kKinds) {
    EXPECT_EQ(run_one(c.text), 0) << c.text;
    // Cuts the second word out of the statement: the text after the first blank, up to the next
    // blank or semicolon. "curexposure ce;" gives "ce;" and then "ce".
    std::string name(c.text + std::string(c.text).find(' ') + 1);
    name = name.substr(0, name.find_first_of(" ;"));
    RSKANL* defined = analysis(name.c_str());
    ASSERT_NE(defined, nullptr) << c.text;
    EXPECT_EQ(defined->kind, c.kind) << c.text;
  }
  // The grammar has no MTM form: the handler serves a node with the analysis name first.
  RSKSTMT* node = parse("curexposure m1;");
  ASSERT_NE(node, nullptr);
  // The node was parsed as CUREXPOSURE, which gives kind 14 through its own handler. Passing it
  // straight to the MTM handler must give kind 1, so the handler and not the node's wording sets
  // the kind.
  EXPECT_EQ(mtmanalysis_stmt(con, node), 0);
  ASSERT_NE(analysis("m1"), nullptr);
  EXPECT_EQ(analysis("m1")->kind, 1);
}

TEST_F(FactorAnalysisTest, AHistoricalSimulationThatEndsBeforeItStartsIsNotDefined) {
  EXPECT_EQ(run_one("simulation h method=historical start='02jan2020'd end='01jan2020'd;"), 1);
  EXPECT_TRUE(has_message(670, 1043));
  // Equal dates are accepted, so the check refuses an end strictly before the start and still
  // allows a single day.
  EXPECT_EQ(run_one("simulation h2 method=historical start='02jan2020'd end='02jan2020'd;"), 0);
}

TEST_F(FactorAnalysisTest, CashFlowAnalysesCheckTheirFactorsAndTheirBase) {
  // An unknown factor in PARTIALDUR (cf1) is left out with 3521 and the statement succeeds. A
  // known factor without the IR role (cf2) and an unknown analysis (cf3) both fail, each with its
  // own message followed by 1089 as the common one.
  const struct {
    const char* text;
    int result;
    std::vector<int> messages;
  } kCases[] = {
      {"cashflow cf1 analysis=partialdur(nosuch ir1) evaldate=basedate;", 0, {3521}},
      {"cashflow cf2 analysis=partialdur(r1);", 1, {3523, 1089}},
      {"cashflow cf3 analysis=nosuch;", 1, {3528, 1089}},
      {"cashflow cf4 duration=mod btype=all;", 0, {}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(run_one(c.text), c.result) << c.text;
    for (int m : c.messages) EXPECT_TRUE(has_message(670, m)) << c.text << " " << m;
  }
  RSKANL* a = analysis("cf1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, 13);
  EXPECT_EQ(factors(a), std::vector<std::string>{"ir1"});
  EXPECT_TRUE(is_missing(a->eval_date));
}

TEST_F(StatementTest, TheLastNonlinearOptionsStatementIsKept) {
  // Both statements are parsed in one go and linked through next, so each can be run by hand and
  // its node address compared afterwards.
  RSKSTMT* first = parse("nloptions tech=quanew; nloptions maxiter=5;");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(rspstmt(con, first), 0);
  EXPECT_EQ(rspstmt(con, first->next), 0);
  // The context keeps a pointer to the parsed node itself, not a copy, so the node has to live as
  // long as the options are in use.
  EXPECT_EQ(con->nonlinear_options, first->next);
}

// Each NLOPTIONS item is acted on by the optimiser or refused by name (670/3640) with its
// statement, which leaves the settings of the statement before it in place.
TEST_F(StatementTest, NonlinearOptionsTheOptimiserDoesNotUseAreRefused) {
  // Each item here is one the optimiser accepts. The statement must pass without any message, and
  // its node then serves as the settings that the refused statements below may not displace.
  RSKSTMT* kept = parse("nloptions tech=quanew maxiter=50 maxfunc=80 fconv=1e-9 gconv=1e-8 "
                        "xconv=1e-7;");
  ASSERT_NE(kept, nullptr);
  platform::clear_message_events();
  ASSERT_EQ(rspstmt(con, kept), 0);
  EXPECT_TRUE(platform::message_events().empty());
  ASSERT_EQ(con->nonlinear_options, kept);
  // The names are in the order they are reported, which need not be the order written: ABSGCONV
  // comes before FCONV though FCONV is written first. For MAXITER and FCONV it is the second value
  // alone that is refused, and LCEPS is reported under its full name LCEPSILON.
  const struct {
    const char* text;
    std::vector<std::string> refused;
  } cases[] = {
      {"nloptions update=bfgs;", {"UPDATE"}},
      {"nloptions version=2 smethod=3 instep=1;", {"VERSION", "SMETHOD", "INSTEP"}},
      {"nloptions maxiter=100 40;", {"MAXITER (second value)"}},
      {"nloptions fconv=1e-8 3 absgconv=1e-6 2;", {"ABSGCONV", "FCONV (second value)"}},
      {"nloptions dampstep=2;", {"DAMPSTEP"}},
      {"nloptions dampstep inhessian=4 diahes;", {"DAMPSTEP", "INHESSIAN", "DIAHES"}},
      {"nloptions noprint pall phistory nomiss;", {"NOPRINT", "PALL", "PHISTORY", "NOMISS"}},
      {"nloptions maxtime=60 random=7 socket=fname;", {"MAXTIME", "RANDOM", "SOCKET"}},
      {"nloptions lceps=1e-8 lcdeact=0.5 covfuzz=1e-4;",
       {"LCEPSILON", "LCDEACT", "COVFUZZ"}},
  };
  for (const auto& c : cases) {
    RSKSTMT* s = parse(c.text);
    ASSERT_NE(s, nullptr) << c.text;
    platform::clear_message_events();
    EXPECT_EQ(rspstmt(con, s), 1) << c.text;
    std::vector<std::string> refused;
    for (const auto& e : platform::message_events())
      if (e.set == 670 && e.number == 3640 && !e.args.empty()) refused.push_back(e.args[0]);
    EXPECT_EQ(refused, c.refused) << c.text;
    EXPECT_EQ(con->nonlinear_options, kept) << c.text;
  }
}

TEST(AnalysisRules, PerturbationTypes) {
  // Zero and missing take the default code, and a fraction is cut off, so 4.9 gives 4. Values
  // outside the range do not fall back on the default: -1 and 40000 with default 3 both give 2.
  const struct {
    double value;
    int default_code, type;
  } kCases[] = {{0, 2, 2}, {0, 3, 3}, {missing_value(), 1, 1}, {1, 2, 1}, {4.9, 2, 4},
                {7, 2, 2},  {-1, 3, 2}, {40000, 3, 2}};
  for (const auto& c : kCases)
    EXPECT_EQ(get_perturb_type(c.value, c.default_code), c.type) << c.value;
}

TEST_F(StatementTest, GridChecksReportWhatIsWrong) {
  RSKANL a{};
  char name[] = "an";
  a.name.text = name;
  a.name.length = 2;
  NameHead factor = testing::text("f");
  const double m = missing_value();
  // The cells run lower bound, upper bound, number of points; the fourth is missing throughout and
  // draws no message. Equal bounds (1 and 1) give 1162, and both 1 point and 40000 points give
  // 1163, so the count has a limit at each end.
  const struct {
    GridCells grid;
    int result;
    std::vector<int> messages;
  } kCases[] = {
      {{0, 1, 5, m}, 0, {}},
      {{m, m, 5, m}, 1, {1159, 1160}},
      {{1, 1, 5, m}, 1, {1162}},
      {{0, 1, 1, m}, 1, {1163}},
      {{0, 1, 40000, m}, 1, {1163}},
  };
  for (const auto& c : kCases) {
    clear_message_events();
    EXPECT_EQ(check_gridopt(con, c.grid, &factor, &a), c.result);
    for (int n : c.messages) EXPECT_TRUE(has_message(670, n)) << n;
    if (c.messages.empty()) {
      EXPECT_TRUE(platform::message_events().empty());
    }
  }
  GridCells grid;
  clear_grid(&grid);
  // With 9 as its second argument get_gridopt answers 99, a result distinct from the 0 and 1 that
  // check_gridopt returns above.
  EXPECT_EQ(get_gridopt(con, 9, 1, &grid, &factor, &a), 99);
}

TEST_F(StatementTest, EvaluationDatesOfTheSimulationForm) {
  // SIMULATION slots: 28 mode, 29 date, 30 date-time, 31 offset.
  const struct {
    const char* evaldate;
    // In this form the base date is stored as -1, not as missing, and its offset goes to
    // more_date. A date-time becomes a day with a fraction: noon on day 21916 is 21916 + 12/24 =
    // 21916.5.
    double eval, more;
  } kCases[] = {
      {"basedate", -1, missing_value()},
      {"(basedate + 3)", -1, 3},
      {"'02jan2020'd", 21916, missing_value()},
      {"'02jan2020:12:00:00'dt", 21916.5, missing_value()},
  };
  for (const auto& c : kCases) {
    RSKSTMT* s = parse(std::string("simulation sim evaldate=") + c.evaldate + ";");
    ASSERT_NE(s, nullptr) << c.evaldate;
    RSKANL a{};
    // The slot numbers are passed as date, date-time, offset and then mode, so 28 comes last
    // although it is the lowest. Swapping them would still compile, since all are plain integers.
    set_evaldate_b(s, &a, 29, 30, 31, 28, 0);
    EXPECT_EQ(a.eval_date, c.eval) << c.evaldate;
    if (is_missing(c.more))
      EXPECT_TRUE(is_missing(a.more_date)) << c.evaldate;
    else
      EXPECT_EQ(a.more_date, c.more) << c.evaldate;
  }
}

}  // namespace
}  // namespace qor
