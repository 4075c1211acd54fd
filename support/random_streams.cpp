// Creation and seeding of random streams and the routines whose failures are reported through the
// host: seeds are published in the session symbol SYSRANDOM so that a run can be repeated.
#include "support/random_streams.h"

#include <cmath>
#include <cstring>

#include "host/dates.h"
#include "host/log.h"
#include "host/missing.h"
#include "support/local_symbols.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr std::size_t kStreamPoolInitial = 2828;
constexpr std::size_t kStreamPoolIncrement = 1024;
constexpr int kStreamPoolFlags = 6;

// Publishes the seed in SYSRANDOM. The session symbol table is not there yet; the local table
// stands in for it.
void publish_sysrandom(std::uint32_t seed) {
  local_symbols::set_number("SYSRANDOM", static_cast<double>(seed));
}

}  // namespace

std::uint32_t clock_seed(double t) {
  t *= 0.001;
  double seed = std::floor((t - std::floor(t)) * 1e9) + 1.0;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(seed));
}

void zrndmti(std::uint32_t seed, ZRNDSTREAM* stream) {
  if (seed == 0) seed = clock_seed(wzdttme());
  publish_sysrandom(seed);
  seed_mersenne_twister(stream, seed);
}

ZRNDSTREAM* zrndalo(std::uint32_t seed) {
  QORPOOL* pool = xmpoolc(kStreamPoolInitial, kStreamPoolIncrement, kStreamPoolFlags);
  if (!pool) return nullptr;
  auto* stream = static_cast<ZRNDSTREAM*>(vmalcp_handler(pool, sizeof(ZRNDSTREAM), kPoolCleared));
  if (!stream) {
    xmpoold(pool);
    return nullptr;
  }
  stream->pool = pool;
  zrndmti(seed, stream);
  stream->count = 1;
  stream->buffer = nullptr;
  return stream;
}

void zrndfre(ZRNDSTREAM* stream) {
  if (stream) xmpoold(stream->pool);
}

double zrndbin(double n, double p, ZRNDSTREAM* stream) {
  double x = binomial_variate(n, p, stream);
  if (is_missing(x) && !stream->binom.underflow_noted) {
    stream->binom.underflow_noted = 1;
    xpslog(
        "%1zThe RANBIN function has underflowed. Try multiple smaller values for the number of "
        "trials and add the variates.");
  }
  return x;
}

int zsobol(double* point, ZSOBOLGEN* gen) {
  if (sobol_next(point, gen) == 0) return 0;
  xebug("zsobol: MAXBIT too small");
  return 1;
}

ZWISHGEN* zwishin(int dimension, double df, std::uint32_t seed, QORPOOL* pool) {
  if (!pool) return nullptr;
  auto* gen = static_cast<ZWISHGEN*>(vmalcp_handler(pool, sizeof(ZWISHGEN), kPoolCleared));
  if (!gen) return nullptr;
  std::size_t packed = static_cast<std::size_t>(dimension) * (dimension + 1) / 2;
  gen->work = static_cast<double*>(vmalcp_handler(pool, packed * sizeof(double), kPoolCleared));
  gen->stream = gen->work ? zrndalo(seed) : nullptr;
  if (!gen->stream) {
    if (gen->work) vmfree_handler(pool, gen->work, packed * sizeof(double), 0);
    vmfree_handler(pool, gen, sizeof(ZWISHGEN), 0);
    return nullptr;
  }
  gen->seed = seed;
  gen->dim = dimension;
  gen->df = df;
  return gen;
}

}  // namespace qor
