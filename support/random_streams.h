// Random streams as the analyses use them: creation with their own memory pool, seeding (seed 0
// takes the clock; every seed is published in SYSRANDOM), and the routines that report through the
// host: the binomial underflow line and the exhausted Sobol counter. The variates themselves are in
// support/numeric/random.h.
#pragma once
#include <cstdint>

#include "host/pool.h"
#include "support/numeric/random.h"

namespace qor {

// A new stream seeded with seed, in single mode; null when memory is short.
ZRNDSTREAM* zrndalo(std::uint32_t seed);
// Destroys the stream's pool and with it the stream; null is allowed.
void zrndfre(ZRNDSTREAM* stream);
// Seeds the stream: seed 0 takes a seed in 1 .. 1e9 from the clock; the seed is published in
// SYSRANDOM.
void zrndmti(std::uint32_t seed, ZRNDSTREAM* stream);
// The seed that seed 0 takes at host datetime t (seconds).
std::uint32_t clock_seed(double t);

// A Binomial(n, p) variate; the first underflow of a stream writes an error line, and every
// underflowing draw gives the missing value.
double zrndbin(double n, double p, ZRNDSTREAM* stream);

// The next Sobol point: 0, or 1 (with an internal error) after 2^30 - 1 points.
[[nodiscard]] int zsobol(double* point, ZSOBOLGEN* gen);

// A Wishart generator from the pool with its own stream seeded with seed; null when memory is
// short. The caller releases the stream with zrndfre.
ZWISHGEN* zwishin(int dimension, double df, std::uint32_t seed, QORPOOL* pool);

}  // namespace qor
