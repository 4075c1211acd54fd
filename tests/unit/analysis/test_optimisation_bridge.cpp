// The nonlinear optimiser's bridge module (qornlobr) loaded through wiloadv and viidb2g and
// driven with the optimisation's callbacks: problem kind 2 (least standard deviation with a
// return floor, a bound and a linear constraint) against scipy's SLSQP
// (tests/reference/optimisation_lp.py), the same without a gradient (COBYLA), kind 1 with its
// nonlinear constraint, and the unit values of the callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/optimisation_callbacks.h"
#include "analysis/portfolio_statistics.h"
#include "host/missing.h"
#include "host/nlo_bridge.h"
#include "tests/unit/analysis/optimisation_reference.h"

namespace qor {
namespace {

struct Fixture {
  OptimisationReference ref;
  std::vector<unsigned char> flags;
  std::vector<double> expected, cov, work;
  OptimisationPair pair;
  // Budget (equality), return floor (kind 2), cap: −x3 − x4 >= −0.7.
  std::vector<double> matrix = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, -1, -1};
  std::vector<double> rhs = {1, 0, -0.7};
  double lower[4] = {0, 0, 0, 0}, upper[4] = {0.6, 1, 1, 1};
  std::vector<double> x = std::vector<double>(5, 0.0);
  NloProblem problem;
  NloBridge bridge;

  ~Fixture() {
    if (bridge.routines) bridge.routines->term(&bridge);
  }

  Fixture() {
    int states = ref.states();
    flags.assign(static_cast<std::size_t>(states), 0);
    expected.resize(4);
    pair = {4, states, flags.data(), ref.returns.data(), nullptr, 0};
    EXPECT_EQ(getexpret(&pair, expected.data(), 3, "OPT", 0, 0), 0);
    cov.resize(10);
    work.resize(static_cast<std::size_t>(states));
    getcovmat(pair, cov.data(), work.data());
    for (int k = 0; k < 4; ++k) matrix[static_cast<std::size_t>(4 + k)] = expected[static_cast<std::size_t>(k)];
    problem.n = 4;
    problem.cov = cov.data();
    problem.expected = expected.data();
    problem.pair = &pair;
    problem.work = work.data();
    problem.rows = 3;
    problem.matrix = matrix.data();
    problem.rhs = rhs.data();
  }

  // Loads the bridge, registers the callbacks of the problem kind and runs; the run result.
  int solve(int kind, double value, bool gradient = true, int technique = 0) {
    void* module = wiloadv("qornlobr", 3, 1, 0, 1);
    EXPECT_NE(module, nullptr);
    NloEntry entry = viidb2g(module);
    EXPECT_NE(entry, nullptr);
    if (!entry) return -99;
    if (!bridge.routines) {
      EXPECT_EQ(entry(&bridge), 0);
    }
    bridge.routines->reset(&bridge);
    bridge.module = module;
    NloRoutines* r = bridge.routines;
    NloOptions* o = bridge.options;
    problem.value = value;
    if (kind == 2) {
      r->objective = optobj_std;
      r->gradient = gradient ? optgrad_std : nullptr;
      r->hessian = opthess_std;
      rhs[1] = value;
      o->linear_rows = 3;
    } else {
      r->objective = optobj_ret;
      r->gradient = optgrad_ret;
      r->constraint = optcon_std;
      r->jacobian = optjac_std;
      o->nonlinear_count = 1;
      problem.rows = 2;
      matrix[4] = matrix[5] = matrix[6] = matrix[7] = 0;
      matrix[8] = matrix[9] = 0;
      matrix[10] = matrix[11] = -1;
      rhs[1] = -0.7;
      o->linear_rows = 2;
    }
    r->lincon = pass_lincon;
    o->equality_rows = 1;
    o->n = 4;
    o->x0 = x.data();
    o->lower = lower;
    o->upper = upper;
    o->comm = &problem;
    o->technique = technique ? technique : default_technique(kind, 4);
    EXPECT_EQ(r->initialise(&bridge), 0);
    for (double& v : x) v = 0;
    return r->run(&bridge);
  }
};

TEST(OptimisationBridge, LeastStandardDeviationAgreesWithSlsqp) {
  Fixture f;
  ASSERT_EQ(f.ref.qp.size(), 2u);
  for (const auto& q : f.ref.qp) {
    ASSERT_GE(f.solve(2, q[0]), 0);
    EXPECT_STREQ(f.bridge.monitor->technique_used, "SLSQP");
    double sd = std::sqrt(f.bridge.monitor->f);
    EXPECT_NEAR(sd, q[1], 1e-6 * q[1]) << q[0];
    EXPECT_NEAR(getret(4, f.x.data(), f.expected.data()), q[2], 1e-6 * q[2]);
    // The optimum is unique (positive definite covariance): the weights agree.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(f.x[static_cast<std::size_t>(k)], q[static_cast<std::size_t>(3 + k)], 1e-5);
    EXPECT_NEAR(getstd(4, f.cov.data(), f.x.data()), sd, 1e-12);
  }
  // Without the gradient the bridge falls back to COBYLA and still finds the optimum.
  const auto& q = f.ref.qp[0];
  ASSERT_GE(f.solve(2, q[0], false), 0);
  EXPECT_STREQ(f.bridge.monitor->technique_used, "COBYLA");
  EXPECT_NEAR(std::sqrt(f.bridge.monitor->f), q[1], 1e-4 * q[1]);
}

// Kind 1: the largest return with a standard deviation of at most that of the first reference
// point meets that point's return (the frontier read the other way round): with QUANEW through
// SLSQP, and with the default technique of four cells (NMSIMP) through COBYLA.
TEST(OptimisationBridge, LargestReturnUnderAStandardDeviationCap) {
  Fixture f;
  const auto& q = f.ref.qp[0];
  ASSERT_GE(f.solve(1, q[1] * (1 + 1e-9), true, kNloQuanew), 0);
  EXPECT_STREQ(f.bridge.monitor->technique_used, "SLSQP");
  EXPECT_NEAR(-f.bridge.monitor->f, q[2], 1e-5 * q[2]);
  EXPECT_LE(getstd(4, f.cov.data(), f.x.data()), q[1] * (1 + 1e-6));
  ASSERT_GE(f.solve(1, q[1] * (1 + 1e-9)), 0);
  EXPECT_STREQ(f.bridge.monitor->technique_used, "COBYLA");
  EXPECT_NEAR(-f.bridge.monitor->f, q[2], 1e-4 * q[2]);
}

TEST(OptimisationBridge, CallbackValues) {
  Fixture f;
  NloMonitor m;
  double x[] = {0.25, 0.25, 0.25, 0.25};
  double g[4], c[1], j[4], h[16];
  m.x = x;
  m.gradient = g;
  m.constraints = c;
  m.jacobian = j;
  m.hessian = h;
  NloOptions o;
  o.comm = &f.problem;
  NloBridge b;
  b.monitor = &m;
  b.options = &o;
  f.problem.value = 0.02;
  optobj_ret(&b);
  EXPECT_DOUBLE_EQ(m.f, -getret(4, x, f.expected.data()));
  optgrad_ret(&b);
  EXPECT_EQ(g[2], -f.expected[2]);
  opthess_std(&b);
  double sd = getstd(4, f.cov.data(), x);
  EXPECT_NEAR(m.f, sd * sd, 1e-15);
  EXPECT_DOUBLE_EQ(h[1 * 4 + 0], 2 * f.cov[1]);
  EXPECT_DOUBLE_EQ(h[0 * 4 + 1], 2 * f.cov[1]);
  h[1] = 0;
  opthess_std(&b);  // the Hessian is set on the first call only
  EXPECT_EQ(h[1], 0);
  EXPECT_EQ(m.objective_evaluations, 4);
  EXPECT_EQ(m.gradient_evaluations, 3);
  EXPECT_EQ(m.hessian_evaluations, 2);
  optjac_std(&b);
  EXPECT_NEAR(c[0], 0.02 * 0.02 - sd * sd, 1e-15);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(j[i], -g[i], 1e-15);  // −2Cx and 2Cx
  f.problem.alpha = 0.05;
  optobj_var(&b);
  double q = getvar(f.pair, x, 0.05, 1, f.work.data());
  EXPECT_DOUBLE_EQ(m.f, -q);
  optcon_var(&b);
  EXPECT_DOUBLE_EQ(c[0], 0.02 + q);
  double row[4], rhs = 0;
  pass_lincon(&b, 2, row, &rhs);
  EXPECT_EQ(row[3], -1);
  EXPECT_EQ(rhs, -0.7);
}

}  // namespace
}  // namespace qor
