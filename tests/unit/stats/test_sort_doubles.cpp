// The simulation statistics' sort gives, bit for bit, the order std::sort gives: random
// values of both signs and wide range, many ties, values that share their high bytes (digits
// the radix passes skip), infinities, the smallest and largest doubles, short vectors, and
// vectors with a negative zero or a NaN (the comparison sort's own order then).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "support/numeric/sort_doubles.h"

namespace {

using Values = std::vector<double>;

bool same_bits(const Values& a, const Values& b) {
  // memcmp takes no null pointer, not even for no bytes: empty vectors compare directly.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), 8 * a.size()) == 0);
}

// Sorts a copy both ways and compares the bit patterns; the room behind the values is left
// alone.
void expect_as_std_sort(const Values& x, const char* what) {
  Values want = x;
  std::sort(want.begin(), want.end());
  Values got = x;
  Values scratch(x.size() + 1, 42.0);
  qor::sort_doubles(got.data(), static_cast<std::int64_t>(got.size()), scratch.data());
  const bool has_nan = std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); });
  if (has_nan) {
    EXPECT_TRUE(std::is_permutation(got.begin(), got.end(), want.begin(), [](double a, double b) {
      return std::memcmp(&a, &b, 8) == 0;
    })) << what;
  } else {
    EXPECT_TRUE(same_bits(got, want)) << what << " n=" << x.size();
  }
  EXPECT_EQ(scratch.back(), 42.0) << what;
  Values plain = x;  // no scratch: the comparison sort
  qor::sort_doubles(plain.data(), static_cast<std::int64_t>(plain.size()), nullptr);
  if (!has_nan) {
    EXPECT_TRUE(same_bits(plain, want)) << what;
  }
}

TEST(SortDoubles, GivesTheOrderOfTheComparisonSort) {
  std::mt19937_64 g(7);
  std::normal_distribution<double> normal;
  std::uniform_int_distribution<int> small(-20, 20);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (std::size_t n : {0u, 1u, 2u, 255u, 256u, 1000u, 10007u}) {
    Values spread(n), ties(n), close(n), extremes(n);
    for (std::size_t i = 0; i < n; ++i) {
      spread[i] = normal(g) * std::exp(8 * normal(g));
      ties[i] = small(g) * 0.25;
      close[i] = 100.0 + static_cast<double>(i % 97) * 1e-12;  // the high bytes are shared
      extremes[i] = i % 5 == 0   ? kInf
                    : i % 5 == 1 ? -kInf
                    : i % 5 == 2 ? std::numeric_limits<double>::denorm_min()
                    : i % 5 == 3 ? -std::numeric_limits<double>::max()
                                 : normal(g);
    }
    expect_as_std_sort(spread, "spread");
    expect_as_std_sort(ties, "ties");
    expect_as_std_sort(close, "close");
    expect_as_std_sort(extremes, "extremes");
    Values sorted = spread, reversed = spread;
    std::sort(sorted.begin(), sorted.end());
    std::sort(reversed.rbegin(), reversed.rend());
    expect_as_std_sort(sorted, "sorted");
    expect_as_std_sort(reversed, "reversed");
    if (n > 10) {
      // A negative zero among zeros and a NaN late in the vector: the keys made so far are
      // undone before the comparison sort runs.
      Values zeros = ties;
      zeros[n / 3] = -0.0;
      expect_as_std_sort(zeros, "negative zero");
      Values nan = spread;
      nan[n - 2] = std::numeric_limits<double>::quiet_NaN();
      expect_as_std_sort(nan, "NaN");
    }
  }
}

}  // namespace
