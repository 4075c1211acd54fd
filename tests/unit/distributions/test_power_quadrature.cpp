// Power with status and the trapezoidal quadrature: their documented cases and failures.
#include <gtest/gtest.h>

#include <cmath>

#include "host/missing.h"
#include "support/numeric/distributions.h"

namespace qor {
namespace {

// Checks a power function that reports a status, then an integrator that calls back into the test.
// An integration is described by a ZHRDYSCTL block holding the range mode, centre, first step,
// tolerance and callback; zhrdys reads it, updates it and writes the integral through a pointer.
// The userdata pointer carries test state to the callback, whose nonzero return ends the run with
// a failure.
TEST(PowerWithStatus, DocumentedCases) {
  struct Case {
    double x, y;
    // In these cases 1 is overflow, 2 a negative base with an unusable exponent, and 3 a zero base
    // with an exponent of zero or less. The exponent 3e9 is integral but beyond 32 bits, and still
    // gives 2.
    int status;
    double want;  // ignored when the status is nonzero
  } cases[] = {
      {0, 2, 0, 0},        {0, 0, 3, 0},         {0, -1, 3, 0},      {5, 1, 0, 5},
      {5, 0, 0, 1},        {1e200, 1, 0, 1e200}, {-2, 3, 0, -8},     {-2, 2, 0, 4},
      {-1, 5, 0, -1},      {-8, 0.5, 2, 0},      {2, -3, 0, 0.125},  {10, 400, 1, 0},
      {1e200, 2, 1, 0},    {10, -400, 0, 0},     {1e200, -2, 0, 0},  {-2, 3e9, 2, 0},
      {2, 0.5, 0, std::sqrt(2.0)}, {-3, -2, 0, 1.0 / 9}, {1.5, 100.5, 0, std::pow(1.5, 100.5)},
  };
  for (const auto& c : cases) {
    // Preset to a value no case expects, so a status left unwritten is noticed.
    std::int32_t st = -7;
    double r = zpower(c.x, c.y, &st);
    EXPECT_EQ(st, c.status) << c.x << " ^ " << c.y;
    if (c.status == 0)
      EXPECT_EQ(r, c.want) << c.x << " ^ " << c.y;
    else
      EXPECT_TRUE(is_missing(r)) << c.x << " ^ " << c.y;
  }
}

TEST(PowerWithStatus, UnderflowIsPlainZero) {
  std::int32_t st;
  double r = zpower(-10, -401, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(r, 0);
  // The odd exponent would make the result -0.0, which compares equal to 0; only the sign bit
  // tells them apart.
  EXPECT_FALSE(std::signbit(r));
}

double normal_density(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2 * M_PI); }

// Reached through userdata as a raw pointer, so it must outlive the zhrdys call. The plain
// function pointer accepts only lambdas without captures.
struct Integrand {
  int calls = 0;
  double (*f)(double) = nullptr;
};

std::int32_t call(double x, void* u, double* v) {
  auto* in = static_cast<Integrand*>(u);
  ++in->calls;
  *v = in->f(x);
  return 0;
}

// Fields not set here stay zero, including both range ends and the log scaling; callers change
// them afterwards.
ZHRDYSCTL control(int mode, double centre, Integrand* in) {
  ZHRDYSCTL c{};
  c.mode = mode;
  c.centre = centre;
  c.step0 = 1;
  c.eps = 1e-12;
  c.maxlevel = 20;
  c.userdata = in;
  c.integrand = call;
  return c;
}

TEST(Quadrature, IntegralsOverTheThreeKindsOfRange) {
  struct Case {
    // Mode 1 covers the whole line, 2 runs from lower to infinity, and 3 covers lower to upper.
    // For x squared over 2 to 5 that is (125 - 8) / 3 = 39.
    int mode;
    double lower, upper, centre;
    double (*f)(double);
    double want;
  } cases[] = {
      {1, 0, 0, 0, normal_density, 1.0},
      {3, 0, 1, 0.5, [](double) { return 1.0; }, 1.0},
      {3, 2, 5, 3, [](double x) { return x * x; }, 39.0},
      {2, 0, 0, 1, [](double x) { return std::exp(-x); }, 1.0},
      {2, 1, 0, 3, [](double x) { return 1 / (x * x); }, 1.0},
      {2, 0, 0, 0.5, [](double x) { return 1 / std::sqrt(x) * std::exp(-x); }, std::sqrt(M_PI)},
  };
  for (const auto& k : cases) {
    Integrand in;
    in.f = k.f;
    ZHRDYSCTL c = control(k.mode, k.centre, &in);
    c.lower = k.lower, c.upper = k.upper;
    double r = 0;
    ASSERT_EQ(zhrdys(&c, &r), 0) << "mode " << k.mode << " want " << k.want;
    EXPECT_NEAR(r, k.want, 1e-10 * k.want) << "mode " << k.mode;
  }
}

TEST(Quadrature, NormalDensityConvergesAfterOneHalving) {
  Integrand in;
  in.f = normal_density;
  ZHRDYSCTL c = control(1, 0, &in);
  double r;
  ASSERT_EQ(zhrdys(&c, &r), 0);
  // One halving is the least possible, since convergence is judged between two step sizes; the
  // failure case with maxlevel 0 relies on the same rule.
  EXPECT_EQ(c.level, 1);
  EXPECT_NEAR(r, 1.0, 1e-12);
}

TEST(Quadrature, HalfLineWithCentreAtOrBelowTheEndStartsFromStep0) {
  Integrand in;
  in.f = [](double x) { return std::exp(-x); };
  ZHRDYSCTL c = control(2, -3, &in);
  double r;
  ASSERT_EQ(zhrdys(&c, &r), 0);
  // The centre -3 lies outside the half line starting at 0, and the replacement is written back
  // into the block.
  EXPECT_EQ(c.centre, c.step0);
  EXPECT_NEAR(r, 1.0, 1e-10);
}

TEST(Quadrature, Failures) {
  struct Case {
    const char* what;
    int mode, maxlevel;
    double (*f)(double);
  } cases[] = {
      {"integrand zero at the centre", 1, 20, [](double) { return 0.0; }},
      {"no halving allowed", 1, 0, normal_density},
      {"unknown mode", 4, 20, normal_density},
      {"sum beyond the largest magnitude", 1, 20, [](double x) { return std::exp(x * x); }},
  };
  for (const auto& k : cases) {
    Integrand in;
    in.f = k.f;
    ZHRDYSCTL c = control(k.mode, 0, &in);
    c.maxlevel = k.maxlevel;
    // A sentinel: a failed integration must leave the output untouched.
    double r = -5;
    EXPECT_EQ(zhrdys(&c, &r), 1) << k.what;
    EXPECT_EQ(r, -5) << k.what;
  }
}

TEST(Quadrature, IntegrandFailureStopsTheIntegration) {
  ZHRDYSCTL c{};
  c.mode = 1, c.step0 = 1, c.eps = 1e-12, c.maxlevel = 20;
  c.integrand = [](double x, void*, double* v) -> std::int32_t {
    *v = std::exp(-x * x);
    // The value is written even when failing, so the returned status alone has to stop the run.
    return x > 2 ? 1 : 0;
  };
  double r;
  EXPECT_EQ(zhrdys(&c, &r), 1);
}

// Scaled mode: exp(-x^2/2 - 2000) integrates to sqrt(2 pi) e^-2000, far below any double; the
// integrand hands over the mantissa with its exponent relative to the running one.
TEST(Quadrature, ScaledModeKeepsTheExponentApart) {
  ZHRDYSCTL c{};
  c.mode = 1, c.step0 = 1, c.eps = 1e-13, c.maxlevel = 20;
  c.logscale = 1, c.logbase = std::exp(1.0), c.curexp = -2000;
  // The block is its own userdata, letting the callback read the running exponent.
  c.userdata = &c;
  c.integrand = [](double x, void* u, double* v) -> std::int32_t {
    auto* k = static_cast<ZHRDYSCTL*>(u);
    // Declares the exponent the mantissa is relative to. With curexp at -2000, the value at x = 0
    // is exp(0) = 1 instead of an underflowed zero.
    k->valexp = k->curexp;
    *v = std::exp(-0.5 * x * x - 2000 - k->curexp);
    return 0;
  };
  double r;
  ASSERT_EQ(zhrdys(&c, &r), 0);
  // The true log is the mantissa's log plus the final curexp, which is read after the call because
  // the integrator may have moved it.
  EXPECT_NEAR(std::log(r) + c.curexp, 0.5 * std::log(2 * M_PI) - 2000, 1e-12);
}

}  // namespace
}  // namespace qor
