// The SVG line chart of one long series (10^3 to 10^5 points), smooth and noisy: the time to
// draw it and the size of the file (counter "bytes"), and the simplification of the line alone
// (counter "kept", the points it keeps). Long lines are drawn simplified and without markers, so
// that the file stays small and a browser opens it at once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/output/chart_parts.h"
#include "platform/output/svg_writer.h"

namespace {

using qor::platform::output::Chart;
using qor::platform::output::ChartSeries;

// A series of n points: a slow wave, with noise as large as the wave when noisy.
ChartSeries series(std::int64_t n, bool noisy) {
  ChartSeries s{"PL", {}};
  std::uint32_t seed = 12345;
  for (std::int64_t i = 0; i < n; ++i) {
    double x = static_cast<double>(i) / static_cast<double>(n);
    seed = seed * 1103515245u + 12345u;
    double noise = noisy ? static_cast<double>((seed >> 8) % 10000) / 10000.0 - 0.5 : 0;
    s.points.push_back({x, 1e-8 * (std::sin(x * 7) + noise)});
  }
  return s;
}

void BM_LineChart(benchmark::State& state) {
  Chart c;
  c.title = "P/L";
  c.series = {series(state.range(0), state.range(1) != 0)};
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string svg = qor::platform::output::svg_chart(c, true);
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LineChart)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"points", "noisy"})
    ->Unit(benchmark::kMillisecond);

void BM_Simplified(benchmark::State& state) {
  ChartSeries s = series(state.range(0), state.range(1) != 0);
  std::vector<double> px, py;
  for (const auto& p : s.points) px.push_back(60 + 540 * p.x), py.push_back(200 - 1.5e10 * p.y);
  std::size_t kept = 0;
  for (auto _ : state) {
    kept = qor::platform::output::simplified(px, py).size();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_Simplified)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->ArgNames({"points", "noisy"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
