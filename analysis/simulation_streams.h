// The random streams of the Monte Carlo state generators: one block that hides which generator
// the analysis' GENERATOR option names (Faure, Sobol, L'Ecuyer, twister, and the antithetic
// forms of the last two) and hands out vectors of scaled standard normal draws, each written to
// the SHOCKS output when that output is open.
#pragma once
#include <cstdint>

#include "host/pool.h"
#include "support/numeric/random.h"

namespace qor {

struct RSKCON;

// Generator kinds of the GENERATOR option.
enum RandomStreamKind : int {
  kStreamFaure = 1,
  kStreamSobol = 2,
  kStreamLecuyer = 3,
  kStreamAntitheticLecuyer = 4,
  kStreamTwister = 5,
  kStreamAntitheticTwister = 6,
};

// A random stream, owned by the caller. The quasi-random generators and the antithetic buffer
// live in the pool given when the stream is opened; the twister stream is released by rsaranf.
struct RSARAN {
  std::int32_t kind;
  std::int32_t draws;  // draws handed out so far
  ZRANUSTATE lecuyer;
  ZRNDSTREAM* twister;
  void* quasi;         // ZFAUREGEN or ZSOBOLGEN
  double* point;       // the last quasi-random point (dimension doubles)
  double* antithetic;  // the uniforms of the last odd draw (kinds 4 and 6)
  std::int32_t antithetic_bytes;
  std::int32_t dimension;
};

// Clears the block and opens a stream of the kind with the dimension and seed. 0, or 1 for an
// unknown kind or a quasi-random generator that cannot be made (internal errors). A missing
// antithetic buffer gives 0 with the out-of-memory flag set (598/2797); such a stream refuses
// to draw. A twister stream that cannot be made ends the step (exit code 1016).
[[nodiscard]] int rsarani(RSKCON* con, int kind, int dimension, int seed, RSARAN* block,
                          QORPOOL* pool);

// Fills out[0..n-1] with standard normal draws times scale. 0, or 1 (nothing written) for an
// unknown kind, an antithetic stream without its buffer, a request larger than a quasi-random
// point or an antithetic buffer, or a batch of a twister stream whose n is not its dimension.
[[nodiscard]] int rsaranv(RSKCON* con, double* out, int n, RSARAN* block, double scale);

// Releases what the block owns outside its pool.
void rsaranf(RSARAN* block);

}  // namespace qor
