// What an instrument in flight keeps of its variables: the spans that differ from the template
// found with the widest vector compare the processor has against the portable eight-byte scan,
// over an area the size of the real runs' (1,752 bytes, a few words of an instrument's own
// values). Before the timings, both keep the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "run/pricing/instrument_values.h"

namespace {

using qor::InstrumentValues;

constexpr std::size_t kArea = 1752;

struct Areas {
  std::vector<unsigned char> base, current;
  Areas() : base(kArea), current(kArea) {
    for (std::size_t i = 0; i < kArea; ++i) base[i] = static_cast<unsigned char>(i * 37 + 11);
    current = base;
    // The identifier, the type, a class value and three numbers.
    for (std::size_t at : {40u, 48u, 320u, 904u, 912u, 1600u}) current[at] ^= 0x5A;
  }
};

std::vector<unsigned char> written_back(const Areas& a, InstrumentValues::Scan scan) {
  InstrumentValues kept;
  kept.keep(a.current.data(), a.base.data(), kArea, scan);
  std::vector<unsigned char> out(kArea, 0);
  kept.write_into(out.data());
  return out;
}

void BM_Keep(benchmark::State& state) {
  const auto scan = static_cast<InstrumentValues::Scan>(state.range(0));
  static const Areas areas;
  if (written_back(areas, InstrumentValues::Scan::kWidest) !=
          written_back(areas, InstrumentValues::Scan::kPortable) ||
      written_back(areas, scan) != areas.current)
    return state.SkipWithError("the scans kept different bytes");
  InstrumentValues kept;
  for (auto _ : state) {
    kept.keep(areas.current.data(), areas.base.data(), kArea, scan);
    benchmark::DoNotOptimize(kept);
  }
}

}  // namespace

BENCHMARK(BM_Keep)
    ->Arg(static_cast<int>(InstrumentValues::Scan::kWidest))
    ->Arg(static_cast<int>(InstrumentValues::Scan::kPortable));

BENCHMARK_MAIN();
