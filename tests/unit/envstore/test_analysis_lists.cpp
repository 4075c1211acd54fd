// Analysis lists: every analysis kind built through its define service is stored in an
// environment and read back in another process, whose list of it equals the stored one; the
// defaults of the readers; lists that are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "records/analysis_define.h"
#include "engine/symbol_table.h"
#include "envstore/analysis_lists.h"
#include "envstore/object_catalog.h"
#include "host/missing.h"
#include "platform/library/librefs.h"
#include "tests/unit/analysis/analysis_args.h"
#include "tests/unit/envstore/list_dump.h"
#include "tests/unit/envstore/second_process.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// The variable does two jobs: its presence tells the process that it is the reading one, and its
// value is the directory of the library to read.
constexpr char kChildVariable[] = "QOR_ANALYSIS_LISTS_REOPEN";
// Must stay equal to the suite and test name of the TEST below, joined by a dot, because that is
// the test the second process is asked to run.
constexpr char kTestName[] = "AnalysisLists.EveryKindIsStoredAndReadBackInAnotherProcess";

// Turns an analysis into text, since the two processes share no memory and can compare only what
// is written down.
std::string list_text(RSKCON* con, RSKANL* a) {
  Lists lists;
  SLIST* list = lists.make();
  EXPECT_EQ(rssanlg(con, a, list, lists.pool, ""), 0) << str(a->name);
  return list_line(list);
}

// Makes an empty analysis under the name and gives back its record, which the define services then
// fill. It is null if no object was made.
RSKANL* define(RSKCON* con, const std::string& name, RSKOBJF** object = nullptr) {
  NameHead n = head(name);
  RSKOBJF* o = nullptr;
  EXPECT_EQ(rskanld(con, &o, &n, nullptr, nullptr), 0);
  if (object) *object = o;
  return o ? static_cast<RSKANL*>(o->record) : nullptr;
}

// Defines one analysis of every kind through the define services.
std::vector<std::string> define_every_kind(RSKCON* con) {
  static ZINTERVAL month{};
  EXPECT_EQ(zintstr("MONTH", -1, &month), 0);
  // Out of order and with 5 twice. The simulations take the first 4, 3, 2 or 1 of these numbers,
  // so the first two stand for 10 and 1.
  const int horizons[] = {10, 1, 5, 5};
  NameHead x = lit("RateX"), y = lit("RateY"), z = lit("FxZ"), w = lit("FxW");
  NameHead cat = lit("Rates"), base_name = lit("Cov"), out = lit("Value"), pnl = lit("PL");

  EXPECT_EQ(rsamtma(con, define(con, "Mtm")), 0);
  EXPECT_EQ(rsacexa(con, define(con, "Curexp")), 0);
  RSKANL* sens = define(con, "Sens");
  NameHead type = lit("Bond"), id = lit("B_");
  EXPECT_EQ(rsadela(con, sens, 1, 0, 1, 0, &type, &id), 0);
  EXPECT_EQ(rsafaca(con, sens, &x), 0);
  sens->eval_date = 21500;
  RSKANL* curve = define(con, "Curve");
  EXPECT_EQ(rsaplca(con, curve), 0);
  EXPECT_EQ(rsafacg(con, curve, &x, -0.01, 0.01, 11, 2), 0);
  EXPECT_EQ(rsafacg(con, curve, &x, -0.02, 0.02, 5, 3), 0);
  EXPECT_EQ(rsasimb(con, curve, &out, 2), 0);
  RSKANL* surface = define(con, "Surface");
  EXPECT_EQ(rsaplsa(con, surface), 0);
  EXPECT_EQ(rsafacs(con, surface, &x, -1, 1, 3, 2, &y, -2, 2, 5, 3), 0);
  EXPECT_EQ(rsafacs(con, surface, &z, 0, 1, 2, 1, &w, 0, 3, 4, 4), 0);
  RSKANL* scen = define(con, "Scen");
  EXPECT_EQ(rsascna(con, scen, 3), 0);
  EXPECT_EQ(rsafacp(con, scen, &x, 0.01, 0), 0);
  EXPECT_EQ(rsafacp(con, scen, &y, 5, 1), 0);
  RSKANL* cov = define(con, "Cov");
  EXPECT_EQ(rsacsma(con, cov, simulation(horizons, 4, &month), 0), 0);
  EXPECT_EQ(rsasimb(con, cov, &cat, 0), 0);
  EXPECT_EQ(rsasimb(con, cov, &cat, 1), 0);
  EXPECT_EQ(rsasimb(con, cov, &pnl, 2), 0);
  NameHead covdata = lit("/data/cov.qor7bdat");
  EXPECT_EQ(rsamsma(con, define(con, "Mcs"), simulation(horizons, 4, &month), 1, &covdata), 0);
  RSKANL* pot = define(con, "Potexp");
  EXPECT_EQ(rsamsma(con, pot, simulation(horizons, 2, nullptr), 1, &covdata), 0);
  // The record is filled by the same service as Mcs, and the kind is changed afterwards, so the
  // two share their layout and differ in how they are stored and read.
  pot->kind = 15;
  EXPECT_EQ(rsahsma(con, define(con, "Hist"), simulation(horizons, 3, &month), 0), 0);
  EXPECT_EQ(rsassma(con, define(con, "User"), simulation(horizons, 1, nullptr), 2), 0);
  RSKANL* dnorm = define(con, "Dnorm");
  NameHead source = lit("RiskMetrics");
  EXPECT_EQ(rsadvra(con, dnorm, &source, &month), 0);
  // The horizons are put in by hand here: 8 bytes are room for two ints of 4 bytes, and
  // horizon_count must say 2 to match.
  dnorm->sim.horizons = static_cast<int*>(con->env_pool->allocate(con->env_pool, 8, kPoolPlain));
  dnorm->sim.horizons[0] = 1, dnorm->sim.horizons[1] = 10, dnorm->sim.horizon_count = 2;
  EXPECT_EQ(rsasimb(con, dnorm, &cat, 0), 0);
  NameHead bench = lit("zero5y");
  EXPECT_EQ(rsapeqa(con, define(con, "Poseq"), &bench, 5), 0);
  RSKANL* cash = define(con, "Cash");
  NameHead partial = lit("PARTIALDUR");
  EXPECT_EQ(rsacfla(con, cash, 3, 2, 2, &partial, 21000, 30), 0);
  EXPECT_EQ(rsafaca(con, cash, &x), 0);
  RSKANL* base = define(con, "CashOnCov");
  // Refers to the analysis Cov by name and passes missing values for the last two arguments, so
  // missing numbers have to survive storing as well.
  EXPECT_EQ(rsacfla(con, base, 99, 1, 1, &base_name, missing_value(), missing_value()), 0);
  NameHead sim = lit("Cov"), lincon = lit("LIN"), bounds = lit("BND");
  const double values[] = {1, 2, 3};
  // Running totals, not counts: the first constraint has the value 1, the second the values 2 and
  // 3, and the last total equals the number of values, 3.
  const int totals[] = {1, 3};
  OptimisationArgs o{&sim, 3, 1, 2, horizons, 3, values, 2, totals, &lincon, &bounds, 2};
  EXPECT_EQ(rsaporta(con, define(con, "Opt"), o), 0);
  // These names must match the ones defined above, and their number the 16 that reopen expects; a
  // new kind needs a change in all three places.
  return {"Mtm",    "Curexp", "Sens", "Curve", "Surface", "Scen",      "Cov", "Mcs",
          "Potexp", "Hist",   "User", "Dnorm", "Poseq",   "Cash", "CashOnCov", "Opt"};
}

std::string expected_file(const std::string& directory) { return directory + "/analyses.txt"; }

RSKOBJF* find(RSKCON* con, const std::string& name) {
  NameHead n = head(name);
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatAnalyses), &n));
}

// The reading half. It opens the stored environment with nothing left over from the writer, brings
// each record in through rssofiq and compares its text with the line the writer left.
void reopen(const std::string& directory) {
  // Library assignments belong to a process, so the name the writer used has to be assigned again
  // here.
  ASSERT_EQ(platform::assign_libref("ANLIB", directory), 0);
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "ANLIB.E", 0), 0);
  std::ifstream in(expected_file(directory));
  std::string name, text;
  int seen = 0;
  // Reads up to the tab for the name and then to the end of the line for the text, so a name may
  // hold no tab and a text no line break.
  while (std::getline(in, name, '\t') && std::getline(in, text)) {
    RSKOBJF* object = find(con, name);
    ASSERT_NE(object, nullptr) << name;
    auto* a = static_cast<RSKANL*>(rssofiq(con, object, 4));
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(list_text(con, a), text) << name;
    ++seen;
  }
  // If the file were missing or empty the loop would not run at all and every check in it would be
  // passed over; the count catches that.
  EXPECT_EQ(seen, 16);
}

TEST(AnalysisLists, EveryKindIsStoredAndReadBackInAnotherProcess) {
  // The same test runs in both processes. This branch must come before anything is created, or the
  // second process would build its own library and start a third.
  if (const char* directory = std::getenv(kChildVariable)) {
    reopen(directory);
    return;
  }
  TempLibrary lib("ANLIB");
  {
    // The context and the output file live only in this inner block. Both are closed before the
    // second process starts, so the file's buffered text is on disk by then.
    StoreContext s;
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "ANLIB.E", 1), 0);
    std::ofstream out(expected_file(lib.dir()));
    for (const std::string& name : define_every_kind(con)) {
      RSKOBJF* object = find(con, name);
      ASSERT_NE(object, nullptr) << name;
      // Stores the object first and then writes the text from the record still in memory, so the
      // second process compares the stored form with the original.
      ASSERT_EQ(rssofis(con, object, nullptr), 0) << name;
      out << name << '\t' << list_text(con, static_cast<RSKANL*>(object->record)) << '\n';
    }
  }
  std::string output;
  EXPECT_EQ(run_test_again(kTestName, kChildVariable, lib.dir(), lib.dir(), &output), 0)
      << output;
}

// A DETAILS list of a simulation kind with the given extra items.
struct AnalysisList {
  // Has to stay the first member: members are initialised in the order of declaration, and the
  // next two call lists.make().
  Lists lists;
  SLIST* list = lists.make();
  SLIST* details = lists.make();
  AnalysisList(const std::string& name, const std::string& type) {
    EXPECT_EQ(slinsc(list, "ANALYSIS", -1, "OBJTYPE", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(list, name.data(), static_cast<int>(name.size()), "NAME", -1, kSlAppend), 0);
    // The sublist is linked by its id, so items that a test adds to details later are still seen
    // when the list is read.
    EXPECT_EQ(slinsl(list, slid(details), "DETAILS", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(list, type.data(), static_cast<int>(type.size()), "TYPE", -1, kSlAppend), 0);
  }
  // The values go in without names, in the given order. The sublist is returned so that a caller
  // can append more to it after it is linked.
  SLIST* numbers(const char* name, std::initializer_list<double> values) {
    SLIST* sub = lists.make();
    for (double v : values) EXPECT_EQ(slinsd(sub, v, nullptr, 0, kSlAppend), 0);
    EXPECT_EQ(slinsl(details, slid(sub), name, -1, kSlAppend), 0);
    return sub;
  }
  // The record is returned whatever the result code is, because a refused list can still leave an
  // analysis defined.
  RSKANL* read(RSKCON* con, int expected = 0) {
    RSKOBJF* object = nullptr;
    EXPECT_EQ(rssanls(con, list, lists.pool, "", &object, nullptr), expected);
    return object ? static_cast<RSKANL*>(object->record) : nullptr;
  }
};

TEST(AnalysisLists, ReadersTakeTheirDefaults) {
  TempLibrary lib("ANLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "ANLIB.D", 1), 0);

  // DETAILS is empty here, so every value checked below is the reader's own choice, including the
  // single horizon when HLIST is absent.
  AnalysisList cov("C", "Covariance Simulation");
  RSKANL* a = cov.read(con);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, 6);
  EXPECT_EQ(a->pivot, 1);           // PIVOT absent
  EXPECT_EQ(a->sim.generator, 5);   // GENERATOR absent: Twister
  EXPECT_EQ(a->sim.draws, 100);     // NDRAW absent
  EXPECT_EQ(a->sim.seed, 54321);    // SEED absent
  EXPECT_EQ(a->adjustmis, 1);       // ADJUSTMIS absent
  EXPECT_EQ(a->sim.horizon_count, 1);

  AnalysisList mcs("M", "Monte Carlo Analysis");
  EXPECT_EQ(slinsc(mcs.details, "Nonsense", -1, "ERRMODEL", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(mcs.details, 0, "PIVOT", -1, kSlAppend), 0);
  // Three things happen to this list: the missing value becomes 1, 7.9 is cut to 7, and the result
  // is sorted, so 2, missing, 7.9 ends as 1, 2, 7.
  mcs.numbers("HLIST", {2, missing_value(), 7.9});
  a = mcs.read(con);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, 7);
  EXPECT_EQ(a->pivot, 0);
  EXPECT_EQ(a->sim.error_model, 0);  // an unknown label is -1, which the setter keeps as 0
  EXPECT_EQ(std::vector<int>(a->sim.horizons, a->sim.horizons + a->sim.horizon_count),
            (std::vector<int>{1, 2, 7}));  // the missing horizon reads 0 and is taken as 1

  AnalysisList opt("O", "Optimization");
  EXPECT_EQ(slinsc(opt.details, "M", -1, "SIMULATION", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(opt.details, "es", -1, "OBJECTIVE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(opt.details, "return", -1, "SUBJECTTO", -1, kSlAppend), 0);
  opt.numbers("HLIST", {1, 2, 3});
  opt.numbers("CONSLIST", {4, 5, 6});
  // The list holds the number of values of each constraint, while the record keeps running totals,
  // so 1, 1, 1 becomes 1, 2, 3.
  opt.numbers("NELEMLIST", {1, 1, 1});
  a = opt.read(con);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->opt.objective, 3);
  EXPECT_EQ(a->opt.variable_kind, 1);
  EXPECT_EQ(std::vector<int>(a->opt.element_totals, a->opt.element_totals + 3),
            (std::vector<int>{1, 2, 3}));

  AnalysisList scen("S", "Scenario Analysis");
  scen.lists.make();
  SLIST* factors = scen.lists.make();
  SLIST* f = scen.lists.make();
  EXPECT_EQ(slinsc(f, "RateX", -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(f, 0.5, "VALUE", -1, kSlAppend), 0);
  // Each factor is a sublist under its own name inside FACTORS, which in turn hangs in DETAILS.
  EXPECT_EQ(slinsl(factors, slid(f), "RateX", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(scen.details, slid(factors), "FACTORS", -1, kSlAppend), 0);
  a = scen.read(con);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->default_perturbation, 2);  // DEFAULT_TYPE absent: absolute
}

// A refused list returns 1 and writes exactly one message of the expected number, but the object
// made before the details were read is kept.
TEST(AnalysisLists, RefusedLists) {
  TempLibrary lib("ANLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "ANLIB.R", 1), 0);
  struct Case {
    const char* what;
    const char* type;
    const char* numbers;  // sublist with a text item in it
    int message;
  } cases[] = {
      {"an unknown type", "Value at Risk", nullptr, 3000},
      {"horizons that stop at a text", "Historical Simulation", "HLIST", 3020},
      {"constraint values that stop at a text", "Optimization", "CONSLIST", 3020},
  };
  for (const Case& c : cases) {
    AnalysisList l("Bad", c.type);
    EXPECT_EQ(slinsc(l.details, "RETURN", -1, "OBJECTIVE", -1, kSlAppend), 0);
    if (c.numbers) {
      SLIST* sub = l.numbers(c.numbers, {1, 2});
      // Two good numbers come before the text, so the refusal comes in the middle of the list and
      // not at its start.
      EXPECT_EQ(slinsc(sub, "three", -1, nullptr, 0, kSlAppend), 0);
    }
    // The messages of the previous case would otherwise be counted again, since two cases expect
    // the same number 3020.
    platform::clear_message_events();
    RSKANL* a = l.read(con, 1);
    EXPECT_NE(a, nullptr) << c.what;  // the analysis stays defined
    EXPECT_EQ(count_message(598, c.message), 1) << c.what;
  }
}

}  // namespace
}  // namespace qor
