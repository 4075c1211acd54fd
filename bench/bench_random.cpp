// 10^8 uniform and 10^8 normal draws from a random stream, one at a time and in batches, beside
// std::mt19937 with std::uniform_real_distribution and std::normal_distribution; after the runs the
// ratios stream time / standard library time are printed. (The standard uniform distribution takes
// two 32-bit words per double, the stream one.)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/numeric/random.h"
#include "support/random_streams.h"

namespace {

constexpr long kDraws = 100000000;
constexpr int kBatch = 4096;

template <double (*Routine)(qor::ZRNDSTREAM*)>
void stream_single(benchmark::State& state) {
  qor::ZRNDSTREAM* s = qor::zrndalo(4357);
  for (auto _ : state) {
    double sum = 0;
    for (long i = 0; i < kDraws; ++i) sum += Routine(s);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
  qor::zrndfre(s);
}

template <double (*Routine)(qor::ZRNDSTREAM*)>
void stream_batch(benchmark::State& state) {
  qor::ZRNDSTREAM* s = qor::zrndalo(4357);
  std::vector<double> buffer(kBatch);
  s->count = kBatch;
  s->buffer = buffer.data();
  for (auto _ : state) {
    double sum = 0;
    for (long done = 0; done < kDraws; done += kBatch) {
      Routine(s);
      sum += buffer[0] + buffer[kBatch - 1];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
  qor::zrndfre(s);
}

template <class Distribution>
void standard_library(benchmark::State& state) {
  std::mt19937 gen(4357);
  Distribution dist;
  for (auto _ : state) {
    double sum = 0;
    for (long i = 0; i < kDraws; ++i) sum += dist(gen);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}

BENCHMARK(stream_single<qor::zrndmt>)
    ->Name("uniform/stream_single")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(stream_batch<qor::zrndmt>)
    ->Name("uniform/stream_batch")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(standard_library<std::uniform_real_distribution<double>>)
    ->Name("uniform/std")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(stream_single<qor::zrndnor>)
    ->Name("normal/stream_single")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(stream_batch<qor::zrndnor>)
    ->Name("normal/stream_batch")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(standard_library<std::normal_distribution<double>>)
    ->Name("normal/std")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Keeps the real time of every run so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) seconds_[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratios() const {
    std::printf("\nTime relative to std::mt19937 with the standard distribution:\n");
    for (const char* kind : {"uniform", "normal"})
      for (const char* mode : {"stream_single", "stream_batch"}) {
        auto a = seconds_.find(std::string(kind) + "/" + mode);
        auto b = seconds_.find(std::string(kind) + "/std");
        if (a != seconds_.end() && b != seconds_.end() && b->second > 0)
          std::printf("  %-8s %-14s %.3f\n", kind, mode, a->second / b->second);
      }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
