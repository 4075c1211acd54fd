// The math kernels of the virtual machine against correctly rounded values (the table written
// by tests/reference/vector_math.py): exp and log within 1 ulp, sqrt exact, the normal
// distribution function close; and the array forms give the one-lane bits for every element.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "support/numeric/vector_math.h"
#include "tests/unit/distributions/reference_csv.h"

namespace {

using namespace qor::vmath;

// Distance in units in the last place between two finite doubles of the same sign (or zero).
std::int64_t ulps(double a, double b) {
  auto key = [](double v) {
    std::int64_t i = std::bit_cast<std::int64_t>(v);
    return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
  };
  std::int64_t d = key(a) - key(b);
  return d < 0 ? -d : d;
}

struct Kernel {
  int code;
  const char* name;
  double (*lane)(double);
  void (*array)(double*, const double*, int);
  std::int64_t max_ulps;  // -1: compared with a relative tolerance instead
};

// Runs body once for each build of the array forms that this processor runs.
template <class Body>
void for_each_array_isa(Body body) {
  for (ArrayIsa isa : {ArrayIsa::Baseline, ArrayIsa::Avx2, ArrayIsa::Avx512}) {
    if (!use_array_isa(isa)) continue;
    SCOPED_TRACE(static_cast<int>(isa));
    body();
  }
  use_widest_array_isa();
}

const Kernel kKernels[] = {
    {1, "exp", exp_lane, exp_array, 1},
    {2, "log", log_lane, log_array, 1},
    {3, "sqrt", sqrt_lane, sqrt_array, 0},
    {4, "normal cdf", normal_cdf_lane, normal_cdf_array, -1},
};

TEST(VectorMath, KernelsMatchCorrectlyRoundedReference) {
  auto rows = qor::testing::read_reference("vector_math.csv");
  ASSERT_GT(rows.size(), 2000u);
  for (const Kernel& k : kKernels) {
    std::vector<double> xs, want;
    for (const auto& r : rows)
      if (static_cast<int>(r[0]) == k.code) xs.push_back(r[1]), want.push_back(r[2]);
    ASSERT_FALSE(xs.empty()) << k.name;
    std::vector<double> got(xs.size());
    for_each_array_isa([&] {
      k.array(got.data(), xs.data(), static_cast<int>(xs.size()));
      for (std::size_t i = 0; i < xs.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(k.lane(xs[i])), std::bit_cast<std::uint64_t>(got[i]))
            << k.name << " lane and array differ at " << xs[i];
    });
    std::int64_t worst = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      double one = k.lane(xs[i]);
      if (k.max_ulps < 0) {
        // Phi's relative condition number grows like x^2 in the lower tail: the rounding of
        // x / sqrt(2) alone moves the result by about x^2 units of 1e-16.
        double rel = 5e-16 * std::max(4.0, xs[i] * xs[i]);
        EXPECT_TRUE(qor::testing::close_rel(one, want[i], rel, 1e-300))
            << k.name << "(" << xs[i] << ") = " << one << ", want " << want[i];
        // About 1/2 the result is well conditioned: within 2 ulps.
        if (std::fabs(xs[i]) <= 0.66) {
          EXPECT_LE(ulps(one, want[i]), 2) << k.name << "(" << std::hexfloat << xs[i] << ")";
        }
        continue;
      }
      worst = std::max(worst, ulps(one, want[i]));
      EXPECT_LE(ulps(one, want[i]), k.max_ulps)
          << k.name << "(" << std::hexfloat << xs[i] << ") = " << one << ", want " << want[i];
    }
    RecordProperty(std::string(k.name) + "_worst_ulps", static_cast<int>(worst));
  }
}

// Arguments outside the kernels' ranges: what the batch mode computes before it treats the
// faulting lanes, identical in both forms, and the ends of exp's range.
TEST(VectorMath, EdgesAgreeBetweenLaneAndArray) {
  const double inf = HUGE_VAL, nan = std::nan("");
  // A not-a-number keeps its sign and payload through every form (missing values are NaNs
  // with payloads); the large negative arguments of exp and the small negative ones of log
  // give meaningless integer bits inside the kernels, which must wrap, not overflow.
  const double minus_nan = std::bit_cast<double>(0xfff8000000000000ull);
  const double payload_nan = std::bit_cast<double>(0xfff8000000000d2eull);
  std::vector<double> xs = {0.0,   -0.0,   709.79, 710.0,  -745.2,     -1000.0,     inf,
                            -inf,  nan,    1e-310, 5e-324, -1.0,       38.0,        -38.0,
                            1e300, -1e300, 3.9,    4.1,    minus_nan,  payload_nan, -0.5,
                            -5e13, -7e15,  -1e16,  -5e-324};
  for_each_array_isa([&] {
    for (const Kernel& k : kKernels) {
      std::vector<double> got(xs.size());
      k.array(got.data(), xs.data(), static_cast<int>(xs.size()));
      for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(k.lane(xs[i])),
                  std::bit_cast<std::uint64_t>(got[i]))
            << k.name << " at " << xs[i];
    }
  });
  EXPECT_EQ(exp_lane(710.0), inf);
  EXPECT_EQ(exp_lane(-746.0), 0.0);
  EXPECT_EQ(exp_lane(-inf), 0.0);
  EXPECT_TRUE(std::isnan(exp_lane(nan)));
  EXPECT_EQ(log_lane(1.0), 0.0);
  EXPECT_EQ(log_lane(inf), inf);
  EXPECT_EQ(log_lane(0.0), -inf);
  EXPECT_TRUE(std::isnan(log_lane(-1.0)));
  EXPECT_TRUE(std::isnan(log_lane(nan)));
  EXPECT_EQ(normal_cdf_lane(0.0), 0.5);
  EXPECT_EQ(normal_cdf_lane(-40.0), 0.0);
  EXPECT_EQ(normal_cdf_lane(40.0), 1.0);
}

// A dense sweep of each kernel's arguments, in an order that mixes the ranges within every
// vector (the one-lane forms choose their ranges with branches and blends, the vectors with
// masks): every element gets the one-lane bits.
TEST(VectorMath, LaneAndArrayAgreeOverSweeps) {
  struct Sweep {
    const Kernel* kernel;
    double lo, hi;
    bool log_scale;  // lo and hi are exponents of two
  };
  const Sweep sweeps[] = {
      {&kKernels[0], -760.0, 720.0, false}, {&kKernels[0], -1.0, 1.0, false},
      {&kKernels[1], -1074.0, 1023.0, true}, {&kKernels[1], 0.5, 2.0, false},
      {&kKernels[3], -40.0, 40.0, false},    {&kKernels[3], -6.0, 6.0, false},
  };
  constexpr int kCount = 20011;  // not a multiple of the vector width: the tail runs one lane
  for (const Sweep& sw : sweeps) {
    std::vector<double> xs(kCount);
    for (int i = 0; i < kCount; ++i) {
      double f = static_cast<double>((i * 7919L) % kCount) / (kCount - 1);
      double v = sw.lo + (sw.hi - sw.lo) * f;
      xs[i] = sw.log_scale ? std::ldexp(1.0 + f, static_cast<int>(v)) : v;
    }
    std::vector<double> got(xs.size());
    for_each_array_isa([&] {
      sw.kernel->array(got.data(), xs.data(), kCount);
      for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(sw.kernel->lane(xs[i])),
                  std::bit_cast<std::uint64_t>(got[i]))
            << sw.kernel->name << " at " << std::hexfloat << xs[i];
    });
  }
}

}  // namespace
