// Shared by the statistics tests: the deterministic samples that
// tests/reference/stats.py also builds, and a reader for its CSV files.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/linalg/linalg_fixtures.h"

namespace stats_test {

// The 64-bit linear congruential stream of the reference script; uniforms in
// (0, 1).
class Stream {
public:
  explicit Stream(std::uint64_t seed)
      : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  double uniform() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(state_ >> 11) + 0.5) * 0x1p-53;
  }

private:
  std::uint64_t state_;
};

// Values with ties: ((i * 7919) mod 1009) / 8 for i < n, sorted.
inline std::vector<double> sample(int n) {
  std::vector<double> x;
  for (long i = 0; i < n; ++i)
    x.push_back(static_cast<double>((i * 7919) % 1009) / 8.0);
  std::sort(x.begin(), x.end());
  return x;
}

// Symmetric Pareto values of tail index alpha, sorted ascending.
inline std::vector<double> pareto(double alpha, int n) {
  Stream s(static_cast<std::uint64_t>(alpha * 1000) + n);
  std::vector<double> x;
  for (int i = 0; i < n; ++i) {
    double u = s.uniform();
    double v = std::pow(2 * std::min(u, 1 - u), -1 / alpha);
    x.push_back(u < 0.5 ? -v : v);
  }
  std::sort(x.begin(), x.end());
  return x;
}

// Rows of a reference CSV file in tests/reference/stats (header skipped), each
// as numbers.
inline std::vector<std::vector<double>>
read_reference(const std::string &name) {
  return linalg_test::read_reference("stats/" + name);
}

} // namespace stats_test
