// The model workspace: periods solved with given draws equal the VAR recursion, a restored lag
// snapshot repeats a run, a series of zero variance takes no draw, COVDATA and a decay of 0.9
// give the error covariance, and damaged fit results are refused while the catalog stays
// readable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "host/dataset.h"
#include "host/lists.h"
#include "host/missing.h"
#include "host/model_services.h"
#include "host/pool.h"
#include "platform/kernel/log_sink.h"
#include "platform/models/model_entry.h"
#include "platform/program/driver.h"
#include "platform/program/member_rows.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/models/model_programs.h"

namespace qor::platform::models {
namespace {

using qor::testing::TempLibrary;

// A workspace over some models, ended and its pool destroyed at the end of the test.
struct Session {
  MODWS ws{};
  // Created before the constructor body runs, because modmung takes it, and destroyed last, after
  // the workspace that uses it has ended.
  QORPOOL* pool = xmpoolc(16384, 16384, 0);
  MODENGINE* engine = nullptr;
  Session(std::vector<const char*> names, XODS* covdata = nullptr, const char* modcov = nullptr,
          int error_setting = 0, double lambda = 1.0) {
    EXPECT_EQ(modinit(&ws), 0);
    int count = static_cast<int>(names.size());
    // A null engine is a valid outcome that the refusal tests look for, so it is not reported
    // here. Tests that need a model must check engine before they use the workspace.
    engine = modmung(names.data(), &count, "DATE", "WORK.ZRSKFINL", covdata, modcov, pool,
                     nullptr, error_setting, lambda, &ws);
    if (engine) {
      EXPECT_EQ(modlist(&ws), 0);
      EXPECT_EQ(simnsu(&ws), 0);
    }
  }
  ~Session() {
    // The condition is on impl and not on engine, so a workspace whose models were refused is
    // ended as well.
    if (ws.impl) {
      modsime(&ws);
      modend(&ws);
    }
    xmpoold(pool);
  }
  // Returns the cell itself, looked up on each call, so assigning to the result sets the model's
  // value and a rebound cell is followed. An unknown name records a failure and yields a dummy,
  // which keeps the reference valid.
  double& var(const char* name) {
    for (int i = 0; i < ws.nvars; ++i)
      if (std::strcmp(ws.vars[i].name, name) == 0) return *ws.vars[i].cell;
    ADD_FAILURE() << name;
    static double none;
    return none;
  }
  // Errors e = L z of the draws z (lower triangle of the engine's factor).
  void set_errors(const std::vector<double>& z) {
    // The factor is packed by rows, row i starting at i(i + 1)/2. For two series the errors are
    // L[0] z0 and L[1] z0 + L[2] z1. z needs at least n values, and zero draws give zero errors.
    for (int i = 0; i < engine->n; ++i) {
      double s = 0;
      for (int j = 0; j <= i; ++j) s += engine->factor[i * (i + 1) / 2 + j] * z[static_cast<std::size_t>(j)];
      ws.errors[i] = s;
    }
  }
};

std::map<std::string, double> estimates(const char* entry) {
  EntryName name;
  EXPECT_TRUE(parse_entry_name(entry, "MODPARMS", &name));
  std::unique_ptr<SLPOOL, void (*)(SLPOOL*)> pool(slpool_new(4), slpool_free);
  SLIST* l = nullptr;
  slnewl(pool.get(), 0, &l);
  EXPECT_TRUE(read_parms_member(name, l));
  FittedModel f;
  EXPECT_EQ(read_results(l, &f), 0);
  std::map<std::string, double> out;
  // Names and values are copied out, so the result stays usable after the pool is freed on return.
  for (const auto& p : f.parms) out[p.parameter] = p.estimate;
  return out;
}

// Takes the number after the last comma of each line, in file order. The caller compares them by
// position with a 2 x 2 matrix listed row by row.
std::vector<double> decay_reference() {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/models/var_decay_cov.csv");
  std::string line;
  std::getline(in, line);
  std::vector<double> v;
  while (std::getline(in, line)) v.push_back(std::stod(line.substr(line.rfind(',') + 1)));
  return v;
}

TEST(ModelWorkspace, PeriodsFollowTheRecursionAndSnapshotsRepeat) {
  TempLibrary lib("MLIB");
  ASSERT_EQ(run_program_text(kVarProgram), 0);
  auto b = estimates("MLIB.MODS.VAR1");
  Session s({"MLIB.MODS.VAR1.MODPARMS"});
  ASSERT_NE(s.engine, nullptr);
  EXPECT_EQ(s.engine->n, 2);
  EXPECT_EQ(s.engine->m, 2);
  EXPECT_EQ(s.engine->index_map, nullptr);
  ASSERT_EQ(s.ws.nblocks, 1);
  EXPECT_EQ(s.ws.blocks[0].q, 2);
  EXPECT_EQ(s.ws.blocks[0].k, 8);
  // History: one period with the values in place steps the lags.
  s.var("Y1") = 0.25;
  s.var("Y2") = -0.5;
  // Moves the values just set into the lags, so the first solved period reads 0.25 and -0.5 as its
  // previous values.
  ASSERT_EQ(modlagu(&s.ws), 0);
  // Taken after the history step and before the first solve, so restoring it returns to exactly
  // the start of pass 0.
  long snap = modlgsv(&s.ws);
  ASSERT_NE(snap, 0);
  const double xs[3] = {1.0, -2.0, 3.0};
  const std::vector<std::vector<double>> draws = {{0.3, -1.2}, {1.5, 0.4}, {-0.7, 0.9}};
  std::vector<double> first;
  // Pass 0 is checked against the recursion and remembered; pass 1 starts from the restored lags
  // and must reproduce Y1 to the last bit.
  for (int pass = 0; pass < 2; ++pass) {
    double y1 = 0.25, y2 = -0.5;
    for (int t = 0; t < 3; ++t) {
      s.var("X") = xs[t];
      s.set_errors(draws[static_cast<std::size_t>(t)]);
      // modsolv steps the lags itself: no lag call stands between the periods, yet the next period
      // is expected to read this one's results.
      ASSERT_EQ(modsolv(&s.ws, 0), 0);
      const double* L = s.engine->factor;
      double z0 = draws[static_cast<std::size_t>(t)][0], z1 = draws[static_cast<std::size_t>(t)][1];
      // In the first period this is C1 + 0.25 A11 - 0.5 A12 + B1 + 0.3 L[0].
      double n1 = b["C1"] + b["A11"] * y1 + b["A12"] * y2 + b["B1"] * xs[t] + L[0] * z0;
      double n2 = b["C2"] + b["A21"] * y1 + b["A22"] * y2 + b["B2"] * xs[t] + L[1] * z0 + L[2] * z1;
      // Assigned only after both new values exist, since the second equation needs the old y1.
      y1 = n1;
      y2 = n2;
      EXPECT_NEAR(s.var("Y1"), y1, 1e-12) << t;
      EXPECT_NEAR(s.var("Y2"), y2, 1e-12) << t;
      if (pass == 0) first.push_back(s.var("Y1"));
      if (pass == 1) {
        EXPECT_EQ(double_bits(s.var("Y1")), double_bits(first[static_cast<std::size_t>(t)]));
      }
    }
    // Runs after the second pass too, and the rebinding check below relies on that: it expects
    // lags of 0.25 and -0.5 again.
    ASSERT_EQ(modlgrs(&s.ws, snap), 0);
  }
  EXPECT_NE(modlgrs(&s.ws, snap + 99), 0);
  // A cell rebound to the caller's storage is read and written in place.
  double mine = 0;
  // Only the current value moves to the caller's variable. The lagged one stays in the workspace,
  // so the solve still reads 0.25 although mine starts at 0.
  for (int i = 0; i < s.ws.nvars; ++i)
    if (std::strcmp(s.ws.vars[i].name, "Y1") == 0) s.ws.vars[i].cell = &mine;
  s.var("X") = 0;
  s.set_errors({0, 0});
  ASSERT_EQ(modsolv(&s.ws, 0), 0);
  EXPECT_NEAR(mine, b["C1"] + b["A11"] * 0.25 + b["A12"] * -0.5, 1e-12);
}

// The compiler services of the workspace program: a run does not step the lags until the lag
// step; a saved lag state restored repeats the run; the dependency query sees lagged reads; a
// workspace without models fails its check.
TEST(ModelWorkspace, WorkspaceProgramServices) {
  TempLibrary lib("MLIB");
  ASSERT_EQ(run_program_text(kVarProgram), 0);
  auto b = estimates("MLIB.MODS.VAR1");
  Session s({"MLIB.MODS.VAR1.MODPARMS"});
  ASSERT_NE(s.engine, nullptr);
  ASSERT_EQ(cmpchck(&s.ws), 0);
  int y1 = -1, x = -1;
  for (int i = 0; i < s.ws.nvars; ++i) {
    if (std::strcmp(s.ws.vars[i].name, "Y1") == 0) y1 = i;
    if (std::strcmp(s.ws.vars[i].name, "X") == 0) x = i;
  }
  ASSERT_GE(y1, 0);
  ASSERT_GE(x, 0);
  struct Dep {
    int var, through_lag, expected;
  };
  // Y1 is read through a lag and X only in the current period, so the same variable can answer
  // differently by the second argument. Index 99 is outside the table and answers 0 instead of
  // failing.
  for (const Dep& d : {Dep{y1, 1, 1}, Dep{x, 1, 0}, Dep{x, 0, 1}, Dep{99, 0, 0}})
    EXPECT_EQ(cmpcdep(&s.ws, d.var, d.through_lag), d.expected) << d.var << ' ' << d.through_lag;

  s.var("Y1") = 0.25;
  s.var("Y2") = -0.5;
  ASSERT_EQ(cmpexlg(&s.ws), 0);
  long snap = cmplgsv(0, &s.ws);
  ASSERT_NE(snap, 0);
  s.var("X") = 1.0;
  s.set_errors({0, 0});
  // With X at 1 and zero errors, the exogenous term is just B1 and no draw enters.
  const double expected = b["C1"] + b["A11"] * 0.25 + b["A12"] * -0.5 + b["B1"];
  // Two runs without a lag step read the same lags.
  for (int run = 0; run < 2; ++run) {
    // Unlike modsolv, cmprun leaves the lags alone. If it stepped them, the second run would read
    // the first run's Y1 as its lag and miss the expected value.
    ASSERT_EQ(cmprun(&s.ws), 0);
    EXPECT_NEAR(s.var("Y1"), expected, 1e-12) << run;
  }
  ASSERT_EQ(cmpexl1(&s.ws), 0);
  ASSERT_EQ(cmprun(&s.ws), 0);
  EXPECT_GT(std::fabs(s.var("Y1") - expected), 1e-9) << "the lag step moved the lags";
  ASSERT_EQ(cmplgrs(snap, &s.ws), 0);
  ASSERT_EQ(cmprun(&s.ws), 0);
  EXPECT_NEAR(s.var("Y1"), expected, 1e-12);
  EXPECT_NE(cmplgrs(snap + 99, &s.ws), 0);

  clear_message_events();
  // Four print routines account for five messages, so at least one of them logs more than one.
  for (auto print : {cmppprg, cmppdep, cmppsts, cmppsbt}) EXPECT_EQ(print(&s.ws), 0);
  for (int m : {380, 381, 382, 383, 384}) EXPECT_TRUE(has_event(kMessageSet, m)) << m;

  // No modmung call follows modinit, so this workspace has no model. The failed check leaves its
  // error set, a run is refused as well, and modend is still called to end it.
  MODWS empty{};
  ASSERT_EQ(modinit(&empty), 0);
  clear_message_events();
  EXPECT_NE(cmpchck(&empty), 0);
  EXPECT_TRUE(has_event(kMessageSet, 385));
  EXPECT_NE(empty.error, 0);
  EXPECT_NE(cmprun(&empty), 0);
  modend(&empty);
}

// The variable lists of the workspace program: modlist's dependent and exogenous lists with
// their lag depths, copies, appends once and removals; in a history run an observation's
// values of the endogenous variables stay and only a missing one is computed.
TEST(ModelWorkspace, VariableListsAndHistoryRuns) {
  TempLibrary lib("MLIB");
  ASSERT_EQ(run_program_text(kVarProgram), 0);
  auto b = estimates("MLIB.MODS.VAR1");
  Session s({"MLIB.MODS.VAR1.MODPARMS"});
  ASSERT_NE(s.engine, nullptr);
  // Writes a list as name:lag pairs in list order, so comparing two results also compares their
  // order.
  auto names = [](const CMPLIST* l) {
    std::string out;
    for (int i = 0; i < l->count; ++i) out += std::string(l->items[i]->name) + ":" + std::to_string(l->items[i]->lag) + " ";
    return out;
  };
  ASSERT_NE(s.ws.dependent, nullptr);
  EXPECT_EQ(names(s.ws.dependent), "Y1:1 Y2:1 ");
  EXPECT_EQ(names(s.ws.exogenous), "X:0 ");
  CMPLIST all{}, copy{};
  ASSERT_EQ(cmplsta(&s.ws, &all, 1), 0);
  for (int i = 0; i < s.ws.nvars; ++i) ASSERT_EQ(cmplstx(&s.ws, &all, &s.ws.vars[i]), 0);
  // A second append of the same variable succeeds but adds nothing, so the count stays at Y1, Y2
  // and X.
  ASSERT_EQ(cmplstx(&s.ws, &all, &s.ws.vars[0]), 0);
  EXPECT_EQ(all.count, 3);
  ASSERT_EQ(cmplstc(&s.ws, &copy, &all), 0);
  // Removal takes out the members of another list: without X the copy matches the dependent list,
  // and removing that list as well empties it.
  ASSERT_EQ(cmplstd(&copy, s.ws.exogenous), 0);
  EXPECT_EQ(names(&copy), names(s.ws.dependent));
  ASSERT_EQ(cmplstd(&copy, s.ws.dependent), 0);
  EXPECT_EQ(copy.count, 0);
  EXPECT_NE(cmplst(&s.ws, nullptr, &s.ws.vars[0]), 0);

  s.var("Y1") = 0.25;
  s.var("Y2") = -0.5;
  // The lags have to be stepped before the observed values go in, or the run would read 7.0 and a
  // missing value as its lags.
  ASSERT_EQ(cmpexlg(&s.ws), 0);
  s.ws.history = 1;
  s.var("X") = 1.0;
  s.var("Y1") = 7.0;
  s.var("Y2") = missing_value();
  s.set_errors({0, 0});
  ASSERT_EQ(cmprun(&s.ws), 0);
  EXPECT_EQ(s.var("Y1"), 7.0);
  // Y2 is computed from the lagged 0.25, not from the observed 7.0, because its equation reads Y1
  // only through the lag.
  EXPECT_NEAR(s.var("Y2"), b["C2"] + b["A21"] * 0.25 + b["A22"] * -0.5 + b["B2"], 1e-12);
  s.ws.history = 0;
  // Outside a history run Y1 is solved again and the 7.0 is overwritten. The lags are unchanged,
  // as cmprun does not step them.
  ASSERT_EQ(cmprun(&s.ws), 0);
  EXPECT_NEAR(s.var("Y1"), b["C1"] + b["A11"] * 0.25 + b["A12"] * -0.5 + b["B1"], 1e-12);
}

TEST(ModelWorkspace, ZeroVarianceSeriesTakesNoDraw) {
  TempLibrary lib("MLIB");
  ASSERT_EQ(run_program_text(kOlsData), 0);
  ASSERT_EQ(run_program_text("proc qmodel outmodel=mlib.mods.two data=mlib.ols; endogenous y ye;"
                             " parms a b c d; y = a + b * x; ye = c + d * x; fit; run;"),
            0);
  Session s({"MLIB.MODS.TWO.MODPARMS"});
  ASSERT_NE(s.engine, nullptr);
  EXPECT_EQ(s.engine->n, 2);
  EXPECT_EQ(s.engine->m, 1);
  // Row 1, column 1 of the packed factor is element 1 * 2 / 2 + 1 = 2. The comparison is exact, so
  // a tiny rounding residue would fail.
  EXPECT_EQ(s.engine->factor[2], 0.0);  // the diagonal of the exact series
}

TEST(ModelWorkspace, CovarianceFromCovdataOrDecay) {
  TempLibrary lib("MLIB");
  ASSERT_EQ(run_program_text(kVarProgram), 0);
  ASSERT_EQ(run_program_text(R"(
data mlib.cov;
  length _name_ $ 8;
  _name_ = 'Y1'; y1 = 0.04; y2 = 0.01; output;
  _name_ = 'Y2'; y1 = 0.01; y2 = 0.09; output;
run;
data mlib.badcov;
  length _name_ $ 8;
  _name_ = 'Y1'; y1 = 0.04; y2 = 0.01; output;
  _name_ = 'Q'; y1 = 0.01; y2 = 0.09; output;
run;
)"),
            0);
  auto open = [](const char* mem) {
    XOOPENREQ req = open_request("MLIB", mem, "        ", kXoModeInput);
    XODS* h = nullptr;
    EXPECT_EQ(xoopen(&h, &req), 0);
    return h;
  };
  auto covariance = [](const MODENGINE* e) {
    const double* L = e->factor;
    // Multiplies the packed factor by its transpose, for two series only. For COV the factor is
    // 0.2, 0.05 and the root of 0.0875, and the last element comes back as 0.0025 + 0.0875 = 0.09.
    return std::vector<double>{L[0] * L[0], L[0] * L[1], L[1] * L[0], L[1] * L[1] + L[2] * L[2]};
  };
  {
    XODS* h = open("COV");
    // The covariance is taken in while the session is built, so the data set can be closed
    // straight afterwards. The caller opened it and closes it.
    Session s({"MLIB.MODS.VAR1.MODPARMS"}, h, "MLIB.MODCOV");
    (void)xoclose(h, 0);
    ASSERT_NE(s.engine, nullptr);
    std::vector<double> want = {0.04, 0.01, 0.01, 0.09};
    auto got = covariance(s.engine);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], 1e-15);
    // MODCOV receives the covariance used: _NAME_ and one column per series.
    XODS* m = open("MODCOV");
    MemberRows rows;
    ASSERT_EQ(read_member_rows(m, &rows), 0);
    (void)xoclose(m, 0);
    ASSERT_EQ(rows.count, 2);
    double v;
    // Row 1 is the second row, counted from 0. The value is copied out of the raw row bytes, which
    // need not be aligned for a double.
    std::memcpy(&v, rows.row(1) + rows.columns[static_cast<std::size_t>(column_index(rows, "Y2"))].offset, 8);
    EXPECT_EQ(v, 0.09);
  }
  {
    clear_message_events();
    XODS* h = open("BADCOV");
    // The second row is named Q, which matches neither series, so the covariance is refused and no
    // engine is made.
    Session s({"MLIB.MODS.VAR1.MODPARMS"}, h);
    (void)xoclose(h, 0);
    EXPECT_EQ(s.engine, nullptr);
    EXPECT_TRUE(has_event(kMessageSet, 372));
  }
  {
    Session s({"MLIB.MODS.VAR1.MODPARMS"}, nullptr, nullptr, 0, 0.9);
    ASSERT_NE(s.engine, nullptr);
    auto want = decay_reference();
    auto got = covariance(s.engine);
    ASSERT_EQ(want.size(), 4u);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)],
                  1e-10 * std::fabs(want[static_cast<std::size_t>(i)]));
  }
  {
    // Empirical errors: each equation's record maps into its residuals' range.
    Session s({"MLIB.MODS.VAR1.MODPARMS"}, nullptr, nullptr, 5);
    ASSERT_NE(s.engine, nullptr);
    const MODDIST* d = s.ws.blocks[0].dist;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[0].count, 59);
    EXPECT_EQ(d[0].inverse(0.0, &d[0]), d[0].sorted[0]);
    // The ends of the probability range map to the smallest and largest of the 59 sorted
    // residuals, at index 0 and 58.
    EXPECT_EQ(d[0].inverse(1.0, &d[0]), d[0].sorted[58]);
    // The same model with a setting of 100 is refused, as it has only 59 residuals; the setting of
    // 5 above was met.
    Session too_few({"MLIB.MODS.VAR1.MODPARMS"}, nullptr, nullptr, 100);
    EXPECT_EQ(too_few.engine, nullptr);
  }
}

TEST(ModelWorkspace, DamagedResultsRefusedCatalogStaysReadable) {
  TempLibrary lib("MLIB");
  ASSERT_EQ(run_program_text(kVarProgram), 0);
  EntryName good;
  ASSERT_TRUE(parse_entry_name("MLIB.MODS.VAR1", "MODPARMS", &good));
  struct Case {
    const char* what;
    const char* item;  // the results item removed
    int message;
  };
  const Case cases[] = {{"no sigma", "SIGMA", 302}, {"no results", nullptr, 300}};
  for (const Case& c : cases) {
    std::unique_ptr<SLPOOL, void (*)(SLPOOL*)> pool(slpool_new(4), slpool_free);
    SLIST* l = nullptr;
    slnewl(pool.get(), 0, &l);
    ASSERT_TRUE(read_parms_member(good, l));
    int id = 0;
    slitml(l, 1, &id);
    SLIST* modspec = slistp(nullptr, id);
    // A null item removes RESULTS itself from the model, while a named one is removed from inside
    // RESULTS. The two give different messages, 300 and 302.
    SLIST* target = c.item ? sublist(modspec, "RESULTS") : modspec;
    slditm(target, slsrchn(target, c.item ? c.item : "RESULTS", -1));
    EntryName bad = good, source = good;
    bad.entry = "BAD";
    source.entry = "BAD";
    source.type = "SOURCE";
    // The damage has to be stored, because modmung takes entry names and reads the catalog. Both
    // members go under BAD, which leaves VAR1 intact for the check at the end of the loop.
    ASSERT_EQ(write_members(source, {"y1 = 1;"}, bad, l, ""), 0);
    clear_message_events();
    Session s({"MLIB.MODS.BAD.MODPARMS"});
    EXPECT_EQ(s.engine, nullptr) << c.what;
    EXPECT_TRUE(has_event(kMessageSet, c.message)) << c.what;
    Session ok({"MLIB.MODS.VAR1.MODPARMS"});
    EXPECT_NE(ok.engine, nullptr) << c.what;
  }
}

}  // namespace
}  // namespace qor::platform::models
