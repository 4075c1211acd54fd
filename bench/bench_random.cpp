// 10^8 uniform and 10^8 normal draws from a random stream, one at a time and in batches, beside
// std::mt19937 with std::uniform_real_distribution and std::normal_distribution; after the runs
// the ratios stream time / standard library time (ours / theirs) are printed. (The standard
// uniform distribution takes two 32-bit words per double, the stream one.)
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/bench_util.h"
#include "support/numeric/random.h"
#include "support/random_streams.h"

namespace {

constexpr long kDraws = 100000000;
// 100,000,000 is not a multiple of 4096, so the batch loop makes 24,415 calls and the last one
// starts with 256 draws still to go.
constexpr int kBatch = 4096;

// The routine is a template argument, so each instantiation calls a function fixed at compile time
// rather than a pointer loaded at run time.
template <double (*Routine)(qor::ZRNDSTREAM*)>
void stream_single(benchmark::State& state) {
  qor::ZRNDSTREAM* s = qor::zrndalo(4357);
  for (auto _ : state) {
    double sum = 0;
    for (long i = 0; i < kDraws; ++i) sum += Routine(s);
    // Uses the sum, so that the compiler cannot drop the loop of draws.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
  qor::zrndfre(s);
}

template <double (*Routine)(qor::ZRNDSTREAM*)>
void stream_batch(benchmark::State& state) {
  qor::ZRNDSTREAM* s = qor::zrndalo(4357);
  std::vector<double> buffer(kBatch);
  // With count and buffer set, one call of Routine delivers its draws in the buffer and the loop
  // ignores the return value. The buffer is declared outside the timed loop, so its allocation is
  // not measured, and it outlives the stream, which is freed below.
  s->count = kBatch;
  s->buffer = buffer.data();
  for (auto _ : state) {
    double sum = 0;
    for (long done = 0; done < kDraws; done += kBatch) {
      Routine(s);
      // Reads just the two ends of the batch, so that adding up 4096 values does not count as
      // drawing time.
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
  // Generator and distribution live across iterations, so seeding stays outside the timing and any
  // value the distribution holds back is used by the next draw.
  Distribution dist;
  for (auto _ : state) {
    double sum = 0;
    for (long i = 0; i < kDraws; ++i) sum += dist(gen);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}

// One iteration already makes about 10^8 draws, hence the fixed count of 1.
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

}  // namespace

int main(int argc, char** argv) {
  // Each pair is the measured benchmark, then its baseline. The strings repeat those given to Name
  // above, so renaming a benchmark means changing both places.
  return qor::bench::run_with_ratios(
      argc, argv, "Time relative to std::mt19937 with the standard distribution",
      {{"uniform/stream_single", "uniform/std"},
       {"uniform/stream_batch", "uniform/std"},
       {"normal/stream_single", "normal/std"},
       {"normal/stream_batch", "normal/std"}});
}
