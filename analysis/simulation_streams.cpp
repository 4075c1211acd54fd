// The random streams of the Monte Carlo state generators: opening a stream of a generator kind,
// drawing scaled standard normal vectors (antithetic pairs for kinds 4 and 6) through the
// normal quantile of uniforms, and writing each draw to the SHOCKS output when it is open.
#include "analysis/simulation_streams.h"

#include <cstring>

#include "engine/rskcon.h"
#include "results/output_datasets.h"
#include "host/exit.h"
#include "host/log.h"
#include "results/output_datasets.h"
#include "support/numeric/distributions.h"
#include "support/random_streams.h"

namespace qor {
namespace {

constexpr int kNoStreamExit = 1016;

void* take(QORPOOL* pool, std::size_t bytes) {
  return pool ? pool->allocate(pool, bytes, kPoolCleared) : nullptr;
}

bool antithetic(int kind) {
  return kind == kStreamAntitheticLecuyer || kind == kStreamAntitheticTwister;
}

// The antithetic buffer of dimension doubles; a failure is reported and leaves the stream
// without one (it then refuses to draw).
void open_antithetic(RSKCON* con, RSARAN* b, int dimension, QORPOOL* pool, const char* label) {
  std::size_t bytes = 8 * static_cast<std::size_t>(dimension > 0 ? dimension : 1);
  b->antithetic = static_cast<double*>(take(pool, bytes));
  if (!b->antithetic) {
    xpmlog(598, 2797, static_cast<long>(bytes), label);
    if (con) con->out_of_memory = 1;
    b->antithetic_bytes = 0;
    return;
  }
  b->antithetic_bytes = static_cast<std::int32_t>(bytes);
}

// n uniforms of the twister stream: one value for n = 1, else a batch of the stream's
// dimension (which the caller checked equals n).
void twister_uniforms(RSARAN* b, double* out, int n) {
  ZRNDSTREAM* s = b->twister;
  if (n == 1) {
    s->count = 1;
    s->buffer = nullptr;
    out[0] = zrndmt(s);
    return;
  }
  s->count = b->dimension;
  s->buffer = out;
  zrndmt(s);
  s->count = 1;
  s->buffer = nullptr;
}

// Fresh uniforms of the stream's source; 0, or 1 when the source refuses.
int fresh_uniforms(RSARAN* b, double* out, int n) {
  switch (b->kind) {
    case kStreamLecuyer:
    case kStreamAntitheticLecuyer:
      return zranu(&b->lecuyer, n, out);
    case kStreamTwister:
    case kStreamAntitheticTwister:
      twister_uniforms(b, out, n);
      return 0;
    default:
      return 1;
  }
}

// Whether n can be drawn from the stream; reports an internal error when not.
bool accepts(RSKCON* con, const RSARAN* b, int n) {
  if (n < 1) return false;
  const bool quasi = b->kind == kStreamFaure || b->kind == kStreamSobol;
  if (quasi && n > b->dimension) {
    output_internal_error(con, "rsaranv: %i draws asked of a point of dimension %i.", n,
                          b->dimension);
    return false;
  }
  const bool twister = b->kind == kStreamTwister || b->kind == kStreamAntitheticTwister;
  if (twister && n != 1 && n != b->dimension) {
    output_internal_error(con, "rsaranv: %i draws asked of a twister of dimension %i.", n,
                          b->dimension);
    return false;
  }
  if (!antithetic(b->kind)) return true;
  if (!b->antithetic) return false;  // its buffer could not be had: reported at opening
  if (8 * static_cast<std::int64_t>(n) > b->antithetic_bytes) {
    output_internal_error(con, "rsaranv: %i draws asked of an antithetic stream of dimension %i.",
                          n, b->dimension);
    return false;
  }
  return true;
}

void write_shocks(RSKCON* con, const double* out, int n) {
  OutputRunState* s = con ? output_run_state(con) : nullptr;
  RSKOUTD* d = s ? output_descriptor(s, kOutShocks) : nullptr;
  if (!d || !d->open) return;
  for (int i = 0; i < n; ++i) {
    s->record.i = i + 1;
    s->record.z = out[i];
    (void)rskput(con, d);  // a lost row drops its data set at the close
  }
}

}  // namespace

int rsarani(RSKCON* con, int kind, int dimension, int seed, RSARAN* block, QORPOOL* pool) {
  std::memset(block, 0, sizeof *block);
  block->kind = kind;
  block->dimension = dimension;
  switch (kind) {
    case kStreamFaure:
    case kStreamSobol: {
      block->quasi = kind == kStreamFaure ? static_cast<void*>(zfaurei(dimension, pool))
                                          : static_cast<void*>(zsoboli(dimension, pool));
      block->point = static_cast<double*>(
          take(pool, 8 * static_cast<std::size_t>(dimension > 0 ? dimension : 1)));
      if (!block->quasi || !block->point) {
        output_internal_error(
            con, kind == kStreamFaure ? "rsarani: bad zfaurei." : "rsarani: bad zsoboli.");
        return 1;
      }
      return 0;
    }
    case kStreamLecuyer:
    case kStreamAntitheticLecuyer:
      zranui(&block->lecuyer, seed);
      if (kind == kStreamAntitheticLecuyer)
        open_antithetic(con, block, dimension, pool, "L'Ecuyer random number generator");
      return 0;
    case kStreamTwister:
    case kStreamAntitheticTwister:
      block->twister = zrndalo(static_cast<std::uint32_t>(seed));
      if (!block->twister) {
        xpmlog(598, 500);
        xexit(kNoStreamExit);
      }
      if (kind == kStreamAntitheticTwister)
        open_antithetic(con, block, dimension, pool, "Twister random number generator");
      return 0;
    default:
      output_internal_error(con, "rsarani: Unknown generator kind %i", kind);
      return 1;
  }
}

int rsaranv(RSKCON* con, double* out, int n, RSARAN* block, double scale) {
  if (block->kind < kStreamFaure || block->kind > kStreamAntitheticTwister) {
    output_internal_error(con, "rsaranv: Unknown random number kind %i", block->kind);
    return 1;
  }
  if (!accepts(con, block, n)) return 1;
  ++block->draws;
  int rc = 0;
  switch (block->kind) {
    case kStreamFaure:
      rc = zfaure(block->point, static_cast<ZFAUREGEN*>(block->quasi));
      if (rc == 0) std::memcpy(out, block->point, 8 * static_cast<std::size_t>(n));
      break;
    case kStreamSobol:
      rc = zsobol(block->point, static_cast<ZSOBOLGEN*>(block->quasi));
      if (rc == 0) std::memcpy(out, block->point, 8 * static_cast<std::size_t>(n));
      break;
    case kStreamAntitheticLecuyer:
    case kStreamAntitheticTwister:
      if (block->draws % 2 == 0) {
        for (int i = 0; i < n; ++i) out[i] = 1.0 - block->antithetic[i];
      } else {
        rc = fresh_uniforms(block, out, n);
        if (rc == 0) std::memcpy(block->antithetic, out, 8 * static_cast<std::size_t>(n));
      }
      break;
    default:
      rc = fresh_uniforms(block, out, n);
      break;
  }
  if (rc != 0) return 1;
  for (int i = 0; i < n; ++i) out[i] = zprobit(out[i]) * scale;
  write_shocks(con, out, n);
  return 0;
}

void rsaranf(RSARAN* block) {
  if (block->twister) zrndfre(block->twister);
  block->twister = nullptr;
}

}  // namespace qor
