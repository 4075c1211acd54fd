// The model fit: a VAR(1) with an exogenous regressor fitted by PROC QMODEL against the
// committed statsmodels values, the fit again through modfsl on the stored list, and a table
// of single-equation fits and refusals against numpy's values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "host/lists.h"
#include "host/missing.h"
#include "host/model_services.h"
#include "platform/kernel/log_sink.h"
#include "platform/lists/list_store.h"
#include "platform/models/model_entry.h"
#include "platform/program/driver.h"
#include "platform/program/member_rows.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/models/model_programs.h"

namespace qor::platform::models {
namespace {

using qor::testing::TempLibrary;

// Returns the rows below the header as unparsed text cells. There is no quoting, so each comma
// splits, and an empty cell at the end of a line is dropped. A file that cannot be opened yields
// no rows instead of an error, which is why callers check sizes before they index.
std::vector<std::vector<std::string>> read_csv(const std::string& name) {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/models/" + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, ',')) cells.push_back(c);
    rows.push_back(cells);
  }
  return rows;
}

// The tolerance is relative: with want = 2 and the default rel, a gap of 2e-10 passes. The floor
// of 1e-300 keeps the limit above zero when want is 0, so got must then be practically 0 too. A
// NaN in got fails, since it compares false.
void expect_close(double got, double want, const std::string& what, double rel = 1e-10) {
  EXPECT_LE(std::fabs(got - want), rel * std::max(1e-300, std::fabs(want))) << what << ": " << got
                                                                          << " vs " << want;
}

// Owns the pool behind the lists it makes. The pointers from make() are borrowed and end with this
// object, so it must outlive their use.
struct Lists {
  std::unique_ptr<SLPOOL, void (*)(SLPOOL*)> pool{slpool_new(8), slpool_free};
  SLIST* make() {
    SLIST* l = nullptr;
    slnewl(pool.get(), 0, &l);
    return l;
  }
};

// The fitted model of an entry, read and checked.
FittedModel fitted(const std::string& entry, Lists& lists) {
  // The checks here are EXPECT and not ASSERT, because ASSERT needs a function that returns void.
  // After a failure the caller still receives a model, perhaps an empty one.
  EntryName name;
  EXPECT_TRUE(parse_entry_name(entry, "MODPARMS", &name));
  SLIST* l = lists.make();
  EXPECT_TRUE(read_parms_member(name, l));
  FittedModel f;
  EXPECT_EQ(read_results(l, &f), 0) << entry;
  return f;
}


TEST(ModelFit, VarAgainstStatsmodelsAndRefitThroughModfsl) {
  TempLibrary lib("MLIB");
  ASSERT_EQ(run_program_text(kVarProgram), 0);
  Lists lists;
  FittedModel f = fitted("MLIB.MODS.VAR1", lists);
  EXPECT_EQ(f.nobs, 59);
  std::map<std::string, ParmEstimate> by_name;
  // Estimates are keyed by parameter name, so the reference rows may come in another order than
  // the fitted ones.
  for (const auto& p : f.parms) by_name[p.parameter] = p;
  auto est = read_csv("var_estimates.csv");
  ASSERT_EQ(est.size(), 8u);
  for (const auto& r : est) {
    // This must come before the lookups below: operator[] would insert an empty estimate for an
    // unknown name and hide which one was absent.
    ASSERT_TRUE(by_name.count(r[1])) << r[1];
    EXPECT_EQ(by_name[r[1]].equation, r[0]);
    expect_close(by_name[r[1]].estimate, std::stod(r[2]), "estimate " + r[1]);
    expect_close(by_name[r[1]].stderr_, std::stod(r[3]), "stderr " + r[1]);
  }
  auto sig = read_csv("var_sigma.csv");
  ASSERT_EQ(f.sigma.size(), sig.size());
  // Sigma is compared by position, so the reference rows must follow the order of the stored
  // vector.
  for (std::size_t i = 0; i < sig.size(); ++i) expect_close(f.sigma[i], std::stod(sig[i][2]), "sigma");
  std::map<std::string, double> cov;
  // Each equation keeps its covariance as a packed lower triangle, row by row, and at walks it in
  // step with the loops: the pair a = 2, b = 1 is element 4.
  for (const auto& e : f.equations)
    for (std::size_t a = 0, at = 0; a < e.names.size(); ++a)
      for (std::size_t b = 0; b <= a; ++b, ++at) {
        // Both orders of the pair are stored so that a reference row can name the two parameters
        // either way round.
        cov[e.names[a] + "," + e.names[b]] = e.cov[at];
        cov[e.names[b] + "," + e.names[a]] = e.cov[at];
      }
  for (const auto& r : read_csv("var_parmcov.csv"))
    expect_close(cov[r[1] + "," + r[2]], std::stod(r[3]), "cov " + r[1] + "," + r[2]);

  // modfsl on the stored list gives the same results, bit for bit.
  EntryName name;
  ASSERT_TRUE(parse_entry_name("MLIB.MODS.VAR1", "MODPARMS", &name));
  // A fresh read from the catalog, so that the fit below starts from what was stored and f stays
  // untouched for the comparison.
  SLIST* again = lists.make();
  ASSERT_TRUE(read_parms_member(name, again));
  char line[kModelMessageLine];
  ASSERT_EQ(modfsl(again, line, nullptr, 0, 192), 0);
  FittedModel g;
  ASSERT_EQ(read_results(again, &g), 0);
  ASSERT_EQ(g.parms.size(), f.parms.size());
  for (std::size_t i = 0; i < f.parms.size(); ++i) {
    // Comparing bit patterns is stricter than ==: 0.0 and -0.0 would differ here.
    EXPECT_EQ(double_bits(g.parms[i].estimate), double_bits(f.parms[i].estimate));
    EXPECT_EQ(double_bits(g.parms[i].stderr_), double_bits(f.parms[i].stderr_));
  }
  EXPECT_EQ(g.sigma, f.sigma);
  EXPECT_EQ(g.first, f.first);
  EXPECT_EQ(g.last, f.last);
}

// Single-equation fits over the numpy series (y = 1 + 2x + shock, x = 1 ... 20).

TEST(ModelFit, FitTable) {
  TempLibrary lib("MLIB");
  ASSERT_EQ(run_program_text(kOlsData), 0);
  std::map<std::string, double> ref;
  for (const auto& r : read_csv("ols_results.csv")) ref[r[0]] = std::stod(r[1]);
  struct Case {
    const char* what;
    const char* statements;  // between the PROC statement and FIT
    int message;             // 0: the fit succeeds; else the refusing message of set 235
  };
  // Unit weights, tests and bounds that already hold leave the estimates alone, so these cases
  // share the plain reference values. The slope lies near 2, which satisfies 0 <= b <= 3 but
  // breaks b >= 3.
  const Case cases[] = {
      {"ordinary least squares", "", 0},
      {"unit weights", "weight w;", 0},
      {"restricted", "restrict a + b = 2.5;", 0},
      {"test and estimate", "test 'joint' a = 1, b = 2; estimate 'a3b' a + 3 * b;", 0},
      {"bounds hold", "bounds 0 <= b <= 3, a > -5;", 0},
      {"bounds broken", "bounds b >= 3;", 323},
      {"bounds not simple", "bounds a + b >= 3;", 318},
      {"restriction not linear", "restrict a * b = 1;", 318},
      {"instrumental variables", "instruments z;", 306},
  };
  for (const Case& c : cases) {
    clear_message_events();
    std::string program = std::string("proc qmodel outmodel=mlib.mods.ols1 data=mlib.ols;") +
                          " endogenous y; exogenous x; parms a b; y = a + b * x; " +
                          c.statements + " fit; run;";
    int rc = run_program_text(program);
    if (c.message) {
      // A refusal has to show twice, as a failing return code and as the logged message. There is
      // no fit to read afterwards, so the case ends here.
      EXPECT_NE(rc, 0) << c.what;
      EXPECT_TRUE(has_event(kMessageSet, c.message)) << c.what;
      continue;
    }
    ASSERT_EQ(rc, 0) << c.what;
    Lists lists;
    // The successful cases all write this same entry, so it has to be read before the next case
    // runs.
    FittedModel f = fitted("MLIB.MODS.OLS1", lists);
    ASSERT_EQ(f.parms.size(), 2u) << c.what;
    // Only the restriction moves the estimates, so it alone selects the reference keys that start
    // with r.
    bool restricted = std::string(c.what) == "restricted";
    expect_close(f.parms[0].estimate, ref[restricted ? "ra" : "a"], std::string(c.what) + " a", 1e-9);
    expect_close(f.parms[1].estimate, ref[restricted ? "rb" : "b"], std::string(c.what) + " b", 1e-9);
    expect_close(f.parms[0].stderr_, ref[restricted ? "rse_a" : "se_a"], std::string(c.what) + " se a", 1e-9);
    expect_close(f.parms[1].stderr_, ref[restricted ? "rse_b" : "se_b"], std::string(c.what) + " se b", 1e-9);
    if (std::string(c.what) == "test and estimate") {
      ASSERT_EQ(f.tests.size(), 1u);
      EXPECT_EQ(f.tests[0].name, "joint");
      EXPECT_EQ(f.tests[0].a, 2);
      expect_close(f.tests[0].b, ref["wald"], "wald", 1e-9);
      // The p-values get looser limits, 1e-7 here and 1e-6 below, because a tail probability
      // magnifies small relative errors in its statistic.
      expect_close(f.tests[0].c, ref["wald_p"], "wald p", 1e-7);
      ASSERT_EQ(f.estimates.size(), 1u);
      EXPECT_EQ(f.estimates[0].name, "a3b");
      expect_close(f.estimates[0].a, ref["estimate"], "estimate", 1e-9);
      expect_close(f.estimates[0].b, ref["estimate_se"], "estimate se", 1e-9);
      expect_close(f.estimates[0].d, ref["estimate_p"], "estimate p", 1e-6);
    }
  }
  // The residuals went to <entry>_<catalog> in the model's library: the ID and y.
  MemberRows rows;
  XOOPENREQ req = open_request("MLIB", "OLS1_MODS", "        ", kXoModeInput);
  XODS* h = nullptr;
  ASSERT_EQ(xoopen(&h, &req), 0);
  ASSERT_EQ(read_member_rows(h, &rows), 0);
  (void)xoclose(h, 0);
  // One residual row per observation, for x = 1 to 20.
  EXPECT_EQ(rows.count, 20);
  EXPECT_GE(column_index(rows, "Y"), 0);
  EXPECT_GE(column_index(rows, "_OBS_"), 0);
}

TEST(ModelFit, SystemsThatCannotBeFitted) {
  TempLibrary lib("MLIB");
  ASSERT_EQ(run_program_text(kOlsData), 0);
  struct Case {
    const char* what;
    const char* body;
    int message;
  };
  // Each body fails for its own reason: y and x stand on each other's right-hand side, x2 adds no
  // independent column, b sits inside exp, and nothere is not a known variable.
  const Case cases[] = {
      {"simultaneous", "endogenous y x; parms a b c d; y = a + b * x; x = c + d * y;", 311},
      {"rank deficient", "endogenous y; parms a b c; y = a + b * x + c * x2;", 317},
      {"not linear", "endogenous y; parms a b; y = a + exp(b * x);", 309},
      {"unknown variable", "endogenous y; parms a b; y = a + b * nothere;", 315},
  };
  for (const Case& c : cases) {
    clear_message_events();
    std::string program = std::string("proc qmodel outmodel=mlib.mods.bad data=mlib.ols; ") +
                          c.body + " fit; run;";
    EXPECT_NE(run_program_text(program), 0) << c.what;
    EXPECT_TRUE(has_event(kMessageSet, c.message)) << c.what;
  }
  // The rank-deficient design names the parameter that cannot be estimated.
  clear_message_events();
  EXPECT_NE(run_program_text("proc qmodel outmodel=mlib.mods.bad data=mlib.ols; endogenous y;"
                             " parms a b c; y = a + b * x + c * x2; fit; run;"),
            0);
  bool named = false;
  // The last event numbered 317 decides the result. The argument is compared in upper case
  // although the program writes c.
  for (const auto& e : message_events())
    if (e.set == kMessageSet && e.number == 317) named = e.args.size() == 2 && e.args[1] == "C";
  EXPECT_TRUE(named);
}

// A damaged or truncated results list is refused with its message; the catalog stays readable.
TEST(ModelFit, ReaderRefusesDamagedResults) {
  TempLibrary lib("MLIB");
  ASSERT_EQ(run_program_text(kOlsData), 0);
  ASSERT_EQ(run_program_text("proc qmodel outmodel=mlib.mods.ols1 data=mlib.ols; endogenous y;"
                             " parms a b; y = a + b * x; fit; run;"),
            0);
  EntryName name;
  ASSERT_TRUE(parse_entry_name("MLIB.MODS.OLS1", "MODPARMS", &name));
  struct Case {
    const char* what;
    void (*damage)(SLIST* results);
    int message;
  };
  // The version has its own message, 301, while missing or short content gives 302. The intact
  // case shows that the steps around the damage cause no refusal themselves.
  const Case cases[] = {
      {"intact", [](SLIST*) {}, 0},
      {"other version", [](SLIST* r) { slsnd(r, "VERSION", -1, 2); }, 301},
      {"no sigma", [](SLIST* r) { slditm(r, slsrchn(r, "SIGMA", -1)); }, 302},
      {"truncated covariance",
       [](SLIST* r) {
         SLIST* row = slistp(nullptr, [&] { int id = 0; slitml(sublist(r, "PARMCOV"), 1, &id); return id; }());
         SLIST* cov = sublist(row, "COV");
         // Removes the last item only, which leaves the covariance one value short while the list
         // itself is still present.
         slditm(cov, slnitm(cov));
       },
       302},
      {"estimate missing", [](SLIST* r) {
         // Damages the second row, so a reader that checked just the first estimate would not
         // pass.
         SLIST* row = slistp(nullptr, [&] { int id = 0; slitml(sublist(r, "PARMEST"), 2, &id); return id; }());
         slditm(row, slsrchn(row, "ESTIMATE", -1));
       }, 302},
      {"unfitted", [](SLIST* r) { slclear(r, kSlWithSublists); }, 302},
  };
  for (const Case& c : cases) {
    Lists lists;
    SLIST* l = lists.make();
    // The damage touches only this copy in memory and is never written back, so each case starts
    // again from the intact entry.
    ASSERT_TRUE(read_parms_member(name, l)) << c.what;
    int id = 0;
    ASSERT_EQ(slitml(l, 1, &id), 0);
    c.damage(sublist(slistp(nullptr, id), "RESULTS"));
    FittedModel f;
    // read_results returns the message number itself, with 0 for success.
    EXPECT_EQ(read_results(l, &f), c.message) << c.what;
  }
  // A list without RESULTS is not fitted.
  Lists lists;
  SLIST* l = lists.make();
  ASSERT_TRUE(read_parms_member(name, l));
  int id = 0;
  slitml(l, 1, &id);
  SLIST* modspec = slistp(nullptr, id);
  // Deleting the item differs from emptying it: an empty RESULTS list gives 302 above, an absent
  // one gives 300.
  slditm(modspec, slsrchn(modspec, "RESULTS", -1));
  FittedModel f;
  EXPECT_EQ(read_results(l, &f), 300);
}

}  // namespace
}  // namespace qor::platform::models
