// Eigenvalues and eigenvectors of symmetric matrices of order 50, 200 and 800
// and a Cholesky factorisation of order 800, beside LAPACK (dsyevd, dpotrf)
// when it is available; after the run a table gives the time of each routine
// over LAPACK's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/numeric/linalg.h"

#ifdef QOR_HAVE_LAPACKE
#include <lapacke.h>
#endif

namespace {

// A symmetric matrix with elements uniform in [-0.5, 0.5), shifted by shift on
// the diagonal; packed lower triangle by rows.
std::vector<double> packed_matrix(int n, double shift) {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(n) + 1;
  std::vector<double> a;
  a.reserve(static_cast<size_t>(n) * (n + 1) / 2);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      a.push_back(static_cast<double>(state >> 11) * 0x1p-53 - 0.5 + (i == j ? shift : 0.0));
    }
  return a;
}

[[maybe_unused]] std::vector<double> full_matrix(const std::vector<double> &packed, int n) {
  std::vector<double> f(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j)
      f[static_cast<size_t>(i) * n + j] = f[static_cast<size_t>(j) * n + i] =
          packed[qor::zisub(i, j)];
  return f;
}

void BM_zeigen2(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  auto a0 = packed_matrix(n, 0.0);
  std::vector<double> a, w(n), z(static_cast<size_t>(n) * n), work(9 * n);
  for (auto _ : state) {
    a = a0;
    int rc = qor::zeigen2(n, a.data(), w.data(), n, z.data(), work.data());
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_zeigen2)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_zchol(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  auto a0 = packed_matrix(n, n);
  std::vector<double> a;
  for (auto _ : state) {
    a = a0;
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(qor::zchol(i, a.data(), 0.0));
  }
}
BENCHMARK(BM_zchol)->Arg(800)->Unit(benchmark::kMillisecond);

#ifdef QOR_HAVE_LAPACKE
void BM_dsyevd(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  auto f0 = full_matrix(packed_matrix(n, 0.0), n);
  std::vector<double> f, w(n);
  for (auto _ : state) {
    f = f0;
    int rc = LAPACKE_dsyevd(LAPACK_COL_MAJOR, 'V', 'L', n, f.data(), n, w.data());
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_dsyevd)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_dpotrf(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  auto f0 = full_matrix(packed_matrix(n, n), n);
  std::vector<double> f;
  for (auto _ : state) {
    f = f0;
    int rc = LAPACKE_dpotrf(LAPACK_COL_MAJOR, 'L', n, f.data(), n);
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_dpotrf)->Arg(800)->Unit(benchmark::kMillisecond);
#endif

// Console output as usual, with the time per iteration of every run kept for
// the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (auto &r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const struct {
    const char *ours, *lapack;
  } pairs[] = {{"BM_zeigen2/50", "BM_dsyevd/50"},
               {"BM_zeigen2/200", "BM_dsyevd/200"},
               {"BM_zeigen2/800", "BM_dsyevd/800"},
               {"BM_zchol/800", "BM_dpotrf/800"}};
  std::printf("\nTime over LAPACK (ours / LAPACK):\n");
  for (auto &p : pairs) {
    auto o = reporter.times.find(p.ours), l = reporter.times.find(p.lapack);
    if (o == reporter.times.end() || l == reporter.times.end() || l->second <= 0.0) {
      std::printf("  %-16s not measured\n", p.ours);
      continue;
    }
    std::printf("  %-16s %8.2f\n", p.ours, o->second / l->second);
  }
  benchmark::Shutdown();
  return 0;
}
