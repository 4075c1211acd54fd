// Quantiles of 10^6 values under every definition (one sort, then positions)
// beside selection with std::nth_element per quantile; a kernel density on 1024
// grid points by binning and the Fourier transform beside the direct sum of the
// kernel over every value and grid point. After the runs a table gives the time of each of
// ours over its counterpart (ours / theirs, lower is better).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_util.h"
#include "support/numeric/kernel_density.h"
#include "support/numeric/quantiles.h"

namespace {

// The seed is fixed, so both sides of a comparison work on identical data.
std::vector<double> values(int n) {
  std::uint64_t s = 12345;
  std::vector<double> x(n);
  for (auto &v : x) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits become a fraction; adding a half keeps u above 0 when they are all zero,
    // where the logarithm would be infinite. For example, u = 0.75 gives log 3, about 1.0986.
    double u = (static_cast<double>(s >> 11) + 0.5) * 0x1p-53;
    v = std::log(u / (1 - u)); // logistic values
  }
  return x;
}

const double kPercentiles[] = {0.001, 0.01, 0.05, 0.25, 0.5,
                               0.75,  0.95, 0.99, 0.999};

void QuantilesSortedAllDefinitions(benchmark::State &state) {
  auto data = values(1000000);
  for (auto _ : state) {
    // Sorting changes x, so each iteration starts from a fresh copy; the nth_element side pays for
    // the same copy.
    auto x = data;
    std::sort(x.begin(), x.end());
    double total = 0;
    for (int def = 1; def <= 5; ++def)
      for (double p : kPercentiles) {
        double lo, up;
        // lo and up are used as zero-based positions in the sorted values and w as the weight of
        // the upper one: values 2 and 4 with w = 0.25 give 2.5.
        double w =
            qor::zunifct(def, static_cast<double>(x.size()), p, &lo, &up);
        total += (1 - w) * x[static_cast<size_t>(lo)] +
                 w * x[static_cast<size_t>(up)];
      }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(QuantilesSortedAllDefinitions)->Unit(benchmark::kMillisecond);

void QuantilesNthElementAllDefinitions(benchmark::State &state) {
  auto data = values(1000000);
  for (auto _ : state) {
    auto x = data;
    double total = 0;
    for (int def = 1; def <= 5; ++def)
      for (double p : kPercentiles) {
        double lo, up;
        double w =
            qor::zunifct(def, static_cast<double>(x.size()), p, &lo, &up);
        auto l = static_cast<size_t>(lo), u = static_cast<size_t>(up);
        // x stays partly reordered from one quantile to the next, which is harmless because
        // selection accepts any order.
        std::nth_element(x.begin(), x.begin() + l, x.end());
        double xl = x[l];
        // Everything after l is now no smaller than x[l], so the least of that tail is the next
        // value in order. This relies on up being either lo or lo + 1.
        double xu = u == l ? xl : *std::min_element(x.begin() + l + 1, x.end());
        total += (1 - w) * xl + w * xu;
      }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(QuantilesNthElementAllDefinitions)->Unit(benchmark::kMillisecond);

constexpr int kGrid = 1024;
// Kept small for the direct sum, which evaluates 20000 * 1024 = 20,480,000 exponentials per
// iteration.
constexpr int kValues = 20000;

void KernelDensityTransform(benchmark::State &state) {
  auto x = values(kValues);
  std::vector<double> y(kGrid), d(kGrid);
  for (auto _ : state) {
    // Fills y, which zkerfit then turns into d, so the order matters and both calls need the same
    // range and grid size.
    qor::zkerset(x.data(), nullptr, nullptr, kValues, -20.0, 20.0, nullptr,
                 y.data(), kGrid);
    qor::zkerfit(1, 0.2, -20.0, 20.0, y.data(), d.data(), kGrid);
    benchmark::DoNotOptimize(d.data());
  }
}
BENCHMARK(KernelDensityTransform)->Unit(benchmark::kMicrosecond);

void KernelDensityDirectSum(benchmark::State &state) {
  auto x = values(kValues);
  std::vector<double> d(kGrid);
  // The bandwidth and range must match the transform's arguments. The step is 40 / 1024 =
  // 0.0390625, so the last point is 19.9609375, one step short of 20.
  const double h = 0.2, delta = 40.0 / kGrid,
               norm = 1 / (h * std::sqrt(2 * M_PI) * kValues);
  for (auto _ : state) {
    for (int j = 0; j < kGrid; ++j) {
      double g = -20.0 + j * delta, s = 0;
      for (double v : x) {
        double u = (g - v) / h;
        s += std::exp(-0.5 * u * u);
      }
      d[j] = s * norm;
    }
    benchmark::DoNotOptimize(d.data());
  }
}
BENCHMARK(KernelDensityDirectSum)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  // The names must equal the registered functions' names, or the pair prints as not run. Times are
  // kept in each benchmark's own unit, so both sides of a pair need the same Unit.
  return qor::bench::run_with_ratios(
      argc, argv, "Time of ours over the plain alternative",
      {{"QuantilesSortedAllDefinitions", "QuantilesNthElementAllDefinitions"},
       {"KernelDensityTransform", "KernelDensityDirectSum"}});
}
