// Kernel density on a grid: grid sizes, linear binning at the edges of the
// grid, the real transform against a direct Fourier sum, smoothing against a
// direct kernel sum, and the reflection at bounds of the variable.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "host/missing.h"
#include "support/numeric/kernel_density.h"
#include "tests/unit/stats/stats_fixtures.h"

namespace {

// Tests the stages of a kernel density estimate one by one and then together. zkerset bins the
// values on a grid and leaves the transform of the binned density in y, zkerfit smooths that
// transform into a density, and zkermod folds the density at the variable's bounds. They must run
// in that order, with the same grid size and limits. The transform pair zkerft and zkerfti is
// checked by itself, and zkerfti also serves to turn the output of zkerset back into binned
// masses.
constexpr double kPi = 3.14159265358979323846;

// Gives the smallest k with 2^k at least m, which is the exact logarithm for the powers of two
// used here: 8 gives 3. The transforms take this value next to the length.
int log2_of(int m) {
  int k = 0;
  while ((1 << k) < m)
    ++k;
  return k;
}

TEST(KernelDensityGrid, OnlyPowersOfTwoFromEight) {
  struct Case {
    int m, rc;
  } cases[] = {{0, 1}, {4, 1}, {8, 0}, {12, 1}, {16, 0}, {1024, 0}, {-8, 1}};
  for (auto &c : cases) {
    // The buffers hold at least one element, so sizes 0 and -8 still pass usable pointers.
    std::vector<double> y(c.m > 0 ? c.m : 1), grid(y.size());
    double x = 0.5;
    EXPECT_EQ(qor::zkerset(&x, nullptr, nullptr, 1, 0.0, 1.0, grid.data(),
                           y.data(), c.m),
              c.rc)
        << c.m;
  }
  // The fitting step checks the grid size by itself and refuses 12 as well.
  std::vector<double> t(12), d(12);
  EXPECT_EQ(qor::zkerfit(1, 0.1, 0, 1, t.data(), d.data(), 12), 1);
}

// Binned masses on the grid 0, 1, ..., 7 (lo 0, hi 8, spacing 1), recovered
// from the transform.
struct Binned {
  int rc;
  std::vector<double> mass;
};

// Bins x, undoes the transform and scales by the number of values. A refused input returns early
// with an empty mass vector, so callers must look at rc before indexing it.
Binned bin(std::vector<double> x) {
  std::vector<double> y(8), grid(8);
  Binned b{qor::zkerset(x.data(), nullptr, nullptr, static_cast<int>(x.size()),
                        0.0, 8.0, grid.data(), y.data(), 8),
           {}};
  if (b.rc != 0)
    return b;
  qor::zkerfti(y.data(), 8, 3);
  // The binned density times delta T: the mass on each point (delta is 1).
  for (double v : y)
    b.mass.push_back(v * static_cast<double>(x.size()));
  for (int j = 0; j < 8; ++j)
    EXPECT_EQ(grid[j], j);
  return b;
}

TEST(KernelDensityBinning, EdgesOfTheGrid) {
  const double miss = qor::missing_value();
  struct Case {
    const char *name;
    std::vector<double> x;
    int rc;
    // The value 2.25 lies a quarter of the way from point 2 to point 3 and gives them 0.75 and
    // 0.25. In the rows with a dropped value the density at point 1 is 1/2, and times two values
    // that is 1; had the dropped value not been counted, the mass would come out as 2.
    std::vector<double> mass;
  } cases[] = {
      {"value at lo lands on point 0", {0.0}, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"interior value split linearly",
       {2.25},
       0,
       {0, 0, 0.75, 0.25, 0, 0, 0, 0}},
      {"value in the last cell adds nothing but counts",
       {7.5, 1.0},
       0,
       {0, 1, 0, 0, 0, 0, 0, 0}},
      {"value at hi adds nothing but counts",
       {8.0, 1.0},
       0,
       {0, 1, 0, 0, 0, 0, 0, 0}},
      {"value just below one cell beyond hi",
       {8.999, 1.0},
       0,
       {0, 1, 0, 0, 0, 0, 0, 0}},
      {"value one cell beyond hi refused", {9.0}, 2, {}},
      {"value half a cell below lo refused", {-0.5}, 2, {}},
      {"value just below lo refused", {-1e-12}, 2, {}},
      {"missing value refused", {1.0, miss}, 2, {}},
  };
  for (auto &c : cases) {
    auto b = bin(c.x);
    EXPECT_EQ(b.rc, c.rc) << c.name;
    // Refused input has no masses, and indexing the empty vectors below would read out of bounds.
    if (b.rc != 0 || c.rc != 0)
      continue;
    for (int j = 0; j < 8; ++j)
      EXPECT_NEAR(b.mass[j], c.mass[j], 1e-14) << c.name << " " << j;
  }
}

TEST(KernelDensityBinning, WeightsAndFrequencies) {
  // A value's mass is its weight times its frequency, but the divisor sums the frequencies alone.
  // The result therefore adds up to 5 / 4 here, not to 1.
  double x[] = {1.0, 3.5}, w[] = {2.0, 1.0}, f[] = {1.0, 3.0};
  std::vector<double> y(8);
  ASSERT_EQ(qor::zkerset(x, w, f, 2, 0.0, 8.0, nullptr, y.data(), 8), 0);
  qor::zkerfti(y.data(), 8, 3);
  // T = 4 frequencies; masses 2 at point 1 and 3 split over points 3 and 4.
  double want[] = {0, 0.5, 0, 0.375, 0.375, 0, 0, 0};
  for (int j = 0; j < 8; ++j)
    EXPECT_NEAR(y[j], want[j], 1e-15) << j;
}

TEST(KernelDensityTransform, PackedCoefficientsOfADirectSum) {
  for (int m : {4, 8, 16, 64, 256}) {
    stats_test::Stream s(m);
    std::vector<double> y(m);
    for (auto &v : y)
      v = s.uniform() - 0.3;
    // The transform overwrites its input, so a copy is kept for the direct sum and for the round
    // trip.
    auto original = y;
    qor::zkerft(y.data(), m, log2_of(m));
    // Real parts fill y[0] to y[m/2] and the imaginary parts follow. For m = 8 the real parts 0 to
    // 4 are in y[0] to y[4] and the imaginary parts 1 to 3 in y[5] to y[7].
    for (int j = 0; j <= m / 2; ++j) {
      double re = 0, im = 0;
      for (int t = 0; t < m; ++t) {
        re += original[t] * std::cos(2 * kPi * j * t / m) / m;
        im -= original[t] * std::sin(2 * kPi * j * t / m) / m;
      }
      EXPECT_NEAR(y[j], re, 1e-14) << m << " re " << j;
      // For real input the imaginary parts at 0 and m/2 are zero, so they have no slot; y[m/2]
      // holds a real part.
      if (j > 0 && j < m / 2) {
        EXPECT_NEAR(y[m / 2 + j], im, 1e-14) << m << " im " << j;
      }
    }
    // The factor 1/m belongs to the forward transform, so the inverse returns the input without
    // further scaling.
    qor::zkerfti(y.data(), m, log2_of(m));
    for (int t = 0; t < m; ++t)
      EXPECT_NEAR(y[t], original[t], 1e-14) << m << " " << t;
  }
}

TEST(KernelDensityFit, PointMassGivesASymmetricBell) {
  const int m = 64;
  std::vector<double> x(10, 32.0), y(m),
      d(m); // all at grid point 32 of 0 .. 63
  ASSERT_EQ(qor::zkerset(x.data(), nullptr, nullptr, 10, 0.0, 64.0, nullptr,
                         y.data(), m),
            0);
  ASSERT_EQ(qor::zkerfit(1, 3.0, 0.0, 64.0, y.data(), d.data(), m), 0);
  for (int k = 1; k < 20; ++k)
    EXPECT_NEAR(d[32 - k], d[32 + k], 1e-15) << k;
  EXPECT_NEAR(std::accumulate(d.begin(), d.end(), 0.0), 1.0,
              1e-9); // 1 / delta, delta = 1
  // With the whole mass on one point, the density is the normal curve itself; its peak for
  // bandwidth 3 is 1 / (3 * sqrt(2 pi)), about 0.133.
  EXPECT_NEAR(d[32], 1 / (3.0 * std::sqrt(2 * kPi)), 1e-9);
}

TEST(KernelDensityFit, UnknownKernelGivesTheMeanOfTheBinnedDensity) {
  const int m = 16;
  double x[] = {1.0, 2.5, 7.0};
  std::vector<double> y(m), d(m);
  ASSERT_EQ(
      qor::zkerset(x, nullptr, nullptr, 3, 0.0, 16.0, nullptr, y.data(), m), 0);
  // Kernel 4 is not reported as an error. The density comes out flat: a total mass of 1 over 16
  // points of spacing 1 gives 1/16 everywhere.
  ASSERT_EQ(qor::zkerfit(4, 1.0, 0.0, 16.0, y.data(), d.data(), m), 0);
  for (int j = 0; j < m; ++j)
    EXPECT_NEAR(d[j], 1.0 / 16, 1e-15) << j;
}

// The data of tests/reference/stats.py, cases 1 and 2.
void density_data(int which, std::vector<double> &x, std::vector<double> &f) {
  // The seed and the order of the draws fix the data, and the reference densities belong to
  // exactly these values. Changing either one invalidates the table.
  stats_test::Stream s(77 + which);
  x.clear();
  f.clear();
  if (which == 1) {
    for (int i = 0; i < 400; ++i) {
      double v = s.uniform();
      v += s.uniform();
      v += s.uniform();
      v += s.uniform();
      x.push_back(v - 2);
      f.push_back(1);
    }
  } else {
    for (int i = 0; i < 300; ++i) {
      double u = s.uniform();
      x.push_back(3 * (u * u) - 1);
      // Frequencies repeat 1, 2, 3, so the 300 values count as 600 observations.
      f.push_back(1 + i % 3);
    }
  }
}

// Interior grid points against a direct kernel sum over the unbinned data.
// Linear binning on a grid of spacing 1/128 moves each value by at most half a
// cell; with bandwidths of 0.2 and more the density differs by less than 0.05%
// of its peak.
TEST(KernelDensityFit, InteriorPointsMatchADirectKernelSum) {
  const int m = 1024;
  const double lo = -4, hi = 4, delta = (hi - lo) / m;
  auto rows = stats_test::read_reference("density.csv");
  ASSERT_FALSE(rows.empty());
  int which = 0, kernel = 0;
  double h = 0, peak = 0;
  std::vector<double> x, f, y(m), d(m);
  for (auto &r : rows) {
    // The density is computed again when the data set, kernel or bandwidth changes from the row
    // before; the other rows just read further points from d. The starting zeros force a fit on
    // the first row.
    if (r[0] != which || r[1] != kernel || r[2] != h) {
      which = static_cast<int>(r[0]);
      kernel = static_cast<int>(r[1]);
      h = r[2];
      density_data(which, x, f);
      ASSERT_EQ(qor::zkerset(x.data(), nullptr, f.data(),
                             static_cast<int>(x.size()), lo, hi, nullptr,
                             y.data(), m),
                0);
      ASSERT_EQ(qor::zkerfit(kernel, h, lo, hi, y.data(), d.data(), m), 0);
      peak = *std::max_element(d.begin(), d.end());
    }
    // Rounding guards against a quotient that falls just below a whole number, which a plain cast
    // would turn into the point before. For x = 0 the index is 4 * 128 = 512.
    int j = static_cast<int>(std::lround((r[3] - lo) / delta));
    EXPECT_NEAR(d[j], r[4], 5e-4 * peak)
        << which << " kernel " << kernel << " x " << r[3];
  }
}

// A density on the grid 0 .. 63 (spacing 1) from values spread over it.
std::vector<double> smooth_density(int m) {
  std::vector<double> x;
  // The values run from 20 to 20 + 0.37 * 49 = 38.13. The reflection test passes these two
  // extremes to zkermod, so they must change together.
  for (int i = 0; i < 50; ++i)
    x.push_back(20 + 0.37 * i);
  std::vector<double> y(m), d(m);
  qor::zkerset(x.data(), nullptr, nullptr, 50, 0.0, m, nullptr, y.data(), m);
  qor::zkerfit(1, 2.0, 0.0, m, y.data(), d.data(), m);
  return d;
}

TEST(KernelDensityReflection, FoldsTheDensityBeyondABound) {
  const int m = 64;
  const double miss = qor::missing_value();
  std::vector<double> grid(m);
  for (int j = 0; j < m; ++j)
    grid[j] = j;
  auto base = smooth_density(m);
  struct Case {
    const char *name;
    double lower, upper;
    int rc;
  } cases[] = {
      {"no bounds", miss, miss, 0},
      {"lower bound on a grid point", 22, miss, 0},
      {"lower bound between grid points", 22.25, miss, 0},
      {"lower bound past the middle of a cell", 22.75, miss, 0},
      {"upper bound on a grid point", miss, 40, 0},
      {"upper bound between grid points", miss, 39.25, 0},
      {"upper bound past the middle of a cell", miss, 39.75, 0},
      {"bounds so close that the reflections overlap", 30, 32, 1},
  };
  auto value_at =
      [&](double pos) { // linear interpolation of the unreflected density
        int i = static_cast<int>(std::floor(pos));
        // Positions outside the grid count as zero density, which also keeps base[i + 1] within
        // the vector.
        if (i < 0 || i + 1 >= m)
          return 0.0;
        return base[i] + (pos - i) * (base[i + 1] - base[i]);
      };
  for (auto &c : cases) {
    auto d = base;
    // The kernel, bandwidth and data range must be the ones smooth_density used, because they
    // determine how far the density reaches. The density is changed in place, so every case works
    // on a fresh copy.
    EXPECT_EQ(qor::zkermod(1, 2.0, 20.0, 38.13, c.lower, c.upper, grid.data(),
                           d.data(), m),
              c.rc)
        << c.name;
    // Without bounds, or when the reflections overlap, the density must come back unchanged to the
    // last bit.
    if (c.rc != 0 || (qor::is_missing(c.lower) && qor::is_missing(c.upper))) {
      EXPECT_EQ(d, base) << c.name;
      continue;
    }
    for (int j = 0; j < m; ++j) {
      double want = base[j];
      // Cases that get this far have exactly one bound. For a lower bound, points below it become
      // 0 and the others gain the density at their mirror image, as long as that lies no more than
      // three bandwidths below the smallest value. With bound 22.25, point 30 mirrors to 14.5 and
      // is added to, while point 31 mirrors to 13.5 and stays.
      if (!qor::is_missing(c.lower)) {
        if (j < c.lower)
          want = 0;
        else if (2 * c.lower - j >= 20 - 6)
          want += value_at(2 * c.lower - j);
      } else if (j > c.upper) {
        want = 0;
      } else if (std::floor(2 * c.upper - j) <= 45) { // trunc(38.13 + 6) + 1
        // The upper cut-off works on whole grid cells: with bound 39.25, point 33 mirrors to 45.5,
        // whose cell 45 still counts, and point 32 mirrors to 46.5, which does not.
        want += value_at(2 * c.upper - j);
      }
      EXPECT_NEAR(d[j], want, 1e-15) << c.name << " " << j;
    }
  }
}

} // namespace
