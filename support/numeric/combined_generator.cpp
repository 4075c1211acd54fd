// L'Ecuyer's combination of two multiplicative congruential generators with a Bays-Durham shuffle
// table. The state is caller storage; steps use Schrage's method, so no product overflows 32 bits.
#include <cstring>

#include "support/numeric/random.h"

namespace qor {
namespace {

// Fills an array with uniform doubles strictly between 0 and 1. zranui only records the seed and
// marks the state pending; the first zranu call checks the seed and fills the shuffle table, and
// later calls carry on the same stream from the caller's state.
constexpr std::int32_t kM1 = 2147483563, kA1 = 40014, kQ1 = 53668, kR1 = 12211;
constexpr std::int32_t kM2 = 2147483399, kA2 = 40692, kQ2 = 52774, kR2 = 3791;
// Rounded up so that last, which is at most kM1 - 1, divided by this stays below kRanuTable.
constexpr std::int32_t kNdiv = (kM1 - 1) / kRanuTable + 1;
constexpr double kScale = 4.656613057391769e-10;  // 1 / m1
constexpr int kWarmUp = 10;

inline std::int32_t schrage(std::int32_t x, std::int32_t a, std::int32_t q, std::int32_t r,
                            std::int32_t m) {
  std::int32_t k = x / q;
  x = a * (x - k * q) - r * k;
  return x < 0 ? x + m : x;
}

}  // namespace

void zranui(ZRANUSTATE* state, std::int32_t seed) {
  std::memset(state, 0, sizeof *state);
  state->seed = seed;
  state->pending = 1;
  state->size = kRanuTable;
}

int zranu(ZRANUSTATE* st, int n, double* out) {
  if (st->pending) {
    // A rejected seed leaves pending set and out unwritten.
    if (st->seed < 1 || st->seed > kM2 - 1) return 1;
    st->x1 = st->x2 = st->seed;
    for (int k = 0; k < kRanuTable + kWarmUp; ++k) {
      st->x1 = schrage(st->x1, kA1, kQ1, kR1, kM1);
      if (k >= kWarmUp) st->table[k - kWarmUp] = st->x1;
    }
    st->last = st->table[0];
    st->pending = 0;
  }
  for (int i = 0; i < n; ++i) {
    st->x1 = schrage(st->x1, kA1, kQ1, kR1, kM1);
    st->x2 = schrage(st->x2, kA2, kQ2, kR2, kM2);
    int j = st->last / kNdiv;
    std::int32_t v = st->table[j] - st->x2;
    // The difference can be as low as 2 - kM2; adding kM1 - 1 brings it back into 1 to kM1 - 1.
    if (v < 1) v += kM1 - 1;
    st->table[j] = st->x1;
    st->last = v;
    out[i] = v * kScale;
  }
  return 0;
}

}  // namespace qor
