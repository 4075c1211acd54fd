// Printing analysis definitions: the listing of a definition of each family as its define
// services build it (kind line, options of the kind, categories, the closing factor line), and
// the kinds that print only an internal error or no options at all.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "records/analysis_define.h"
#include "modules/vectors/vector381.h"
#include "records/object_record.h"
#include "host/formats.h"
#include "host/missing.h"
#include "tests/unit/analysis/analysis_args.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

using testing::EngineContext;
using testing::lit;
using testing::simulation;

// A run context with the date formats that start-up looks up, and analyses defined on objects
// of its own (no environment is needed to print).
struct PrintContext {
  // engine must stay ahead of con, which is initialised from it.
  EngineContext engine;
  RSKCON* con = engine.con;
  RSKOBJF objects[8] = {};
  int used = 0;
  // The widths fit the texts in the listings: 04OCT2014 has 9 characters and 04OCT2014:00:00:00
  // has 18.
  PrintContext() {
    XFRINFO info{};
    con->date_format = {xfrname("DATE", 4, kXfNumericFormat, 0, &info), 9};
    // Cleared so that the second lookup starts without anything left by the first.
    info = {};
    con->datetime_format = {xfrname("DATETIME", 8, kXfNumericFormat, 0, &info), 18};
  }
  // Takes the next of the eight entries on each call, so a context serves at most eight
  // definitions.
  RSKANL* define(const char* name) {
    NameHead n = lit(name);
    RSKOBJF* out = nullptr;
    EXPECT_EQ(rskanld(con, &out, &n, nullptr, &objects[used++]), 0);
    return out ? static_cast<RSKANL*>(out->record) : nullptr;
  }
};

struct Case {
  const char* what;
  // Builds the definition through the define services in the context it is handed, so the listing
  // covers what those services stored as well as how it is printed.
  std::function<RSKANL*(PrintContext&)> build;
  // The complete expected text, compared character by character, so indentation and line ends
  // count.
  const char* listing;
};

TEST(AnalysisPrint, EachFamilyPrintsItsOptionsAndFactors) {
  // Deliberately out of order. The model simulation prints them as 1, 5 and 10 with 10 as the
  // largest, so they are sorted on the way from definition to listing.
  static const int kHorizons[] = {10, 1, 5};
  const Case cases[] = {
      {"mark-to-market: its own label, nothing more",
       [](PrintContext& p) {
         RSKANL* a = p.define("Mtm");
         EXPECT_EQ(rsamtma(p.con, a), 0);
         return a;
       },
       "Analysis Mtm\n"
       "    Type: Mark-to-Market Analysis\n"},
      {"delta-gamma: flags, names, then the count and both factors on one line",
       [](PrintContext& p) {
         RSKANL* a = p.define("Sens");
         NameHead type = lit("Bond"), id = lit("B_"), x = lit("RateX"), y = lit("RateY");
         // The second flag is the only zero of the four, and vega is the only option the listing
         // shows as NO.
         EXPECT_EQ(rsadela(p.con, a, 1, 0, 1, 1, &type, &id), 0);
         EXPECT_EQ(rsafaca(p.con, a, &x), 0);
         EXPECT_EQ(rsafaca(p.con, a, &y), 0);
         return a;
       },
       "Analysis Sens\n"
       "    Type: Sensitivity Analysis\n"
       "    Sensitivity options:\n"
       "        Cross gammas: YES\n"
       "        Theta: YES\n"
       "        Vega: NO\n"
       "        Instrument type: Bond\n"
       "        Instrument identifier prefix: B_\n"
       "    Risk factors: 2\n"
       " RateX RateY\n"},
      {"scenario: the default type before the factors, no closing factor line",
       [](PrintContext& p) {
         RSKANL* a = p.define("Scen");
         NameHead x = lit("RateX"), y = lit("FxY");
         // The default type 3 prints as Relative and also fills in for the type 0 of RateX; FxY
         // brings its own type 1, which prints as Value.
         EXPECT_EQ(rsascna(p.con, a, 3), 0);
         EXPECT_EQ(rsafacp(p.con, a, &x, 0.01, 0), 0);
         EXPECT_EQ(rsafacp(p.con, a, &y, 5, 1), 0);
         return a;
       },
       "Analysis Scen\n"
       "    Type: Scenario Analysis\n"
       "    Default perturbation type: Relative\n"
       "    Number of scenario factors: 2\n"
       "        RateX: 0.01 (Relative)\n"
       "        FxY: 5 (Value)\n"},
      {"P/L surface of three factors: one pair",
       [](PrintContext& p) {
         RSKANL* a = p.define("Surface");
         NameHead x = lit("RateX"), y = lit("RateY"), z = lit("FxZ");
         EXPECT_EQ(rsaplsa(p.con, a), 0);
         // The types 2 and 3 print as Absolute and Relative.
         EXPECT_EQ(rsafacs(p.con, a, &x, -1, 1, 3, 2, &y, -2, 2, 5, 3), 0);
         // A third, single factor leaves an incomplete pair: three factors make one pair, and FxZ
         // does not appear in the listing.
         EXPECT_EQ(rsafaca(p.con, a, &z), 0);
         return a;
       },
       "Analysis Surface\n"
       "    Type: Profit/Loss Surface\n"
       "    Number of factor pairs: 1\n"
       "      Pair 1:\n"
       "        RateX from -1 to 1 in 3 points (Absolute)\n"
       "        RateY from -2 to 2 in 5 points (Relative)\n"},
      {"model simulation: every option in order, horizons, categories",
       [](PrintContext& p) {
         static ZINTERVAL month{};
         EXPECT_EQ(zintstr("MONTH", -1, &month), 0);
         RSKANL* a = p.define("Mcs");
         NameHead cov = lit("WORK.COV"), out = lit("Value"), cat = lit("Rates");
         // The pivot flag and the covariance data set are given beside the shared simulation
         // arguments and print near the end of the options.
         EXPECT_EQ(rsamsma(p.con, a, simulation(kHorizons, 3, &month), 1, &cov), 0);
         EXPECT_EQ(rsasimb(p.con, a, &out, 2), 0);
         // List 1 prints as the marginal categories. Nothing was added to list 0, and the listing
         // has no line for it.
         EXPECT_EQ(rsasimb(p.con, a, &cat, 1), 0);
         return a;
       },
       "Analysis Mcs\n"
       "    Type: Monte Carlo Simulation\n"
       "    Simulation options:\n"
       "        Profit/loss: YES\n"
       "        Exposure: NO\n"
       "        Output variables: 1\n"
       "            1. Value\n"
       "        Draws: 500\n"
       "        Largest horizon: 10\n"
       "        Number of horizons: 3\n"
       "              1.    1 periods ahead.\n"
       "              2.    5 periods ahead.\n"
       "              3.   10 periods ahead.\n"
       "        Start date: 04OCT2014\n"
       "        End date: 30JUN2017\n"
       "        Interval: MONTH\n"
       "        Input data set: MKT.COVS\n"
       "        Random number generator: Sobol\n"
       "        Seed: 77\n"
       "        Stress: 1.5\n"
       "        Error model: Empirical\n"
       "        Degrees of freedom: 7\n"
       "        Shocked covariances: YES\n"
       "        Wishart scale: 4\n"
       "        Shocked parameters: YES\n"
       "        Parameter stress: 0.5\n"
       "        Decay: 0.94\n"
       "        Covariance data set: WORK.COV\n"
       "        Pivot: YES\n"
       "        Marginal categories: 1\n"
       "            1. Rates\n"},
      {"historical simulation over hours: datetimes, no generator, overlap",
       [](PrintContext& p) {
         // An interval of hours makes the start and end print as datetimes, where the monthly case
         // above prints the same days as dates.
         static ZINTERVAL hour{};
         EXPECT_EQ(zintstr("HOUR", -1, &hour), 0);
         RSKANL* a = p.define("Hist");
         // A count of 1 takes just the first horizon, 10. The generator, seed and error model do
         // not print for this kind although the shared arguments are the same as for the model
         // simulation; the last argument prints as the overlap option.
         EXPECT_EQ(rsahsma(p.con, a, simulation(kHorizons, 1, &hour), 1), 0);
         return a;
       },
       "Analysis Hist\n"
       "    Type: Historical Simulation\n"
       "    Simulation options:\n"
       "        Profit/loss: YES\n"
       "        Exposure: NO\n"
       "        Draws: 500\n"
       "        Largest horizon: 10\n"
       "        Number of horizons: 1\n"
       "              1.   10 periods ahead.\n"
       "        Start date: 04OCT2014:00:00:00\n"
       "        End date: 30JUN2017:00:00:00\n"
       "        Interval: HOUR\n"
       "        Input data set: MKT.COVS\n"
       "        Stress: 1.5\n"
       "        Overlap: YES\n"},
      {"cash flow of partial durations: its factors twice",
       [](PrintContext& p) {
         RSKANL* a = p.define("Cash");
         NameHead name = lit("PARTIALDUR"), x = lit("RateX");
         // Mode 3 prints as Partial Duration. Neither the name passed here nor the two numbers at
         // the end of the call appear in the listing.
         EXPECT_EQ(rsacfla(p.con, a, 3, 3, 2, &name, 21000, 30), 0);
         // The one factor shows up among the options and again in the closing factor line.
         EXPECT_EQ(rsafaca(p.con, a, &x), 0);
         return a;
       },
       "Analysis Cash\n"
       "    Type: Cash Flow Analysis\n"
       "    Cash flow options:\n"
       "        Mode: Partial Duration\n"
       "        Partial duration factors: 1\n"
       "            RateX\n"
       "        Duration: Modified\n"
       "        Gaps: Simple and Cumulative\n"
       "    Risk factors: 1\n"
       " RateX\n"},
      {"optimisation: horizons, constraint groups and their values, None for no bounds",
       [](PrintContext& p) {
         RSKANL* a = p.define("Opt");
         NameHead sim = lit("Cov"), lincon = lit("LIN");
         const int horizons[] = {1, 5};
         const double values[] = {1, 2.5, 3};
         // Running totals, not group sizes: group 1 ends after 1 value and holds 1, group 2 ends
         // after 3 and holds 2.5 and 3.
         const int totals[] = {1, 3};
         // The null pointer near the end is the bounds data set, which the listing shows as None.
         OptimisationArgs o{&sim, 3, 2, 2, horizons, 3, values, 2, totals, &lincon, nullptr, 2};
         // As while an environment loads: the simulation is looked up before a run.
         p.con->loading = 1;
         // This first attempt is turned down with 1; the same record is then defined again with
         // another constraint, and the listing shows the accepted one.
         EXPECT_EQ(rsaporta(p.con, a, o), 1);  // ES subject to STD is no problem ...
         o.constraint = 1;
         EXPECT_EQ(rsaporta(p.con, a, o), 0);  // ... subject to Return is
         p.con->loading = 0;
         return a;
       },
       "Analysis Opt\n"
       "    Type: Optimization\n"
       "    Optimization options:\n"
       "        Simulation: Cov\n"
       "        Number of horizons: 2\n"
       "              1.    1 periods ahead.\n"
       "              2.    5 periods ahead.\n"
       "        Objective: Expected Shortfall\n"
       "        Constraint: Return\n"
       "        Constraint group 1: 1 values\n"
       "            1\n"
       "        Constraint group 2: 2 values\n"
       "            2.5\n"
       "            3\n"
       "        Linear constraints data set: LIN\n"
       "        Bounds data set: None\n"},
      {"a fresh definition of kind 0", [](PrintContext& p) { return p.define("Fresh"); },
       "Analysis Fresh\n"
       "    Type: *unknown*\n"
       "*No further info for this analysis type*\n"},
      {"a pvbp kind, which has no options",
       [](PrintContext& p) {
         RSKANL* a = p.define("Pvbp");
         // The kind is set directly on a fresh record, since the label is chosen by kind alone. A
         // kind with a label but no options ends after its type line, without the remark that kind
         // 0 gets.
         a->kind = 11;
         return a;
       },
       "Analysis Pvbp\n"
       "    Type: Price Value of a Basis Point\n"},
      {"a risk-metrics kind, which has no options",
       [](PrintContext& p) {
         RSKANL* a = p.define("Rm");
         a->kind = 16;
         return a;
       },
       "Analysis Rm\n"
       "    Type: Risk Metrics\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new context for each case, so entries, records and the loading flag start afresh.
    PrintContext p;
    RSKANL* a = c.build(p);
    // Stops before the printer is handed a null record if the build failed.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(testing::capture_listing([&] { rskanlp(p.con, a); }), c.listing);
  }
}

TEST(AnalysisPrint, PositionEquivalentsPrintTheirBenchmarkTimeAndFactorWithoutAnError) {
  PrintContext p;
  RSKANL* a = p.define("Poseq");
  NameHead bench = lit("zero5y");
  // The benchmark is stored as the one factor of the analysis, and the 5 is its time.
  ASSERT_EQ(rsapeqa(p.con, a, &bench, 5), 0);
  // Declared outside the lambda because the two captures are nested: the inner one fills this
  // string while the outer one returns the log of the same print call.
  std::string listing;
  std::string log =
      testing::capture_log([&] { listing = testing::capture_listing([&] { rskanlp(p.con, a); }); });
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  // The name was given as zero5y and prints in upper case, so this define service folds it, unlike
  // the factor names in the cases above.
  EXPECT_EQ(listing,
            "Analysis Poseq\n"
            "    Type: Position Equivalents\n"
            "    Position equivalent options:\n"
            "        Benchmark time: 5\n"
            "    Risk factors: 1\n"
            " ZERO5Y\n");
}

TEST(AnalysisPrint, TheEngineVectorLeadsToThePrinter) {
  PrintContext p;
  RSKANL* a = p.define("Curexp");
  EXPECT_EQ(rsacexa(p.con, a), 0);
  // Calls the printer through its slot in the engine vector. The listing is the whole output for
  // this kind: a label and no options.
  EXPECT_EQ(testing::capture_listing([&] { rskatbl.rskanlp(p.con, a); }),
            "Analysis Curexp\n"
            "    Type: Current Exposure\n");
}

}  // namespace
}  // namespace qor
