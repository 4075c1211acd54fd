// Low-discrepancy sequences: Sobol points by the Gray-code step over direction numbers built from
// primitive polynomials over GF(2), and Faure points by the radical inverse in a prime base with
// Pascal-matrix scrambling between coordinates.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "support/numeric/random.h"

namespace qor {
namespace {

// Blocks come from the caller's pool through its allocate and free words.
void* pool_take(QORPOOL* pool, std::size_t size, int flags) {
  return pool->allocate(pool, size, flags);
}

void pool_give_back(QORPOOL* pool, void* block, std::size_t size) {
  if (block) pool->free(pool, block, size, 0);
}

// ---- Primitive polynomials over GF(2) --------------------------------------------------

// Product of two polynomials of degree below s, reduced modulo poly (degree s, s <= 16).
std::uint32_t mulmod(std::uint32_t x, std::uint32_t y, std::uint32_t poly, int s) {
  std::uint32_t r = 0;
  for (int i = 0; i < s; ++i)
    if (y >> i & 1u) r ^= x << i;
  for (int i = std::max(2 * s - 2, s); i >= s; --i)
    if (r >> i & 1u) r ^= poly << (i - s);
  return r;
}

// x^e modulo poly.
std::uint32_t powmod_x(std::uint64_t e, std::uint32_t poly, int s) {
  std::uint32_t result = 1, base = mulmod(2u, 1u, poly, s);
  while (e) {
    if (e & 1u) result = mulmod(result, base, poly, s);
    base = mulmod(base, base, poly, s);
    e >>= 1;
  }
  return result;
}

// True when x has order 2^s - 1 modulo poly, i.e. poly is primitive: x^(2^s - 1) is 1 and x^((2^s -
// 1)/q) is not, for every prime factor q.
bool is_primitive(std::uint32_t poly, int s) {
  std::uint64_t order = (1ull << s) - 1;
  if (powmod_x(order, poly, s) != 1u) return false;
  std::uint64_t rest = order;
  for (std::uint64_t q = 2; rest > 1; ++q) {
    if (q * q > rest) q = rest;
    if (rest % q) continue;
    if (powmod_x(order / q, poly, s) == 1u) return false;
    while (rest % q == 0) rest /= q;
  }
  return true;
}

std::array<SobolPolynomial, kSobolMaxDim> build_polynomials() {
  std::array<SobolPolynomial, kSobolMaxDim> table{};
  int count = 0;
  for (int s = 1; count < kSobolMaxDim; ++s) {
    for (std::uint32_t a = 0; a < (1u << (s - 1)) && count < kSobolMaxDim; ++a) {
      std::uint32_t poly = (1u << s) | (a << 1) | 1u;
      if (is_primitive(poly, s)) table[count++] = {static_cast<std::uint32_t>(s), a, 0};
    }
  }
  return table;
}

// Initial direction numbers of the first six dimensions, by row.
constexpr std::uint32_t kIvs[6][6] = {
    {1, 1, 1, 1, 1, 1},     {3, 1, 3, 3, 1, 1}, {5, 7, 7, 3, 3, 5},
    {15, 11, 5, 15, 13, 9}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
};

// The initial value of row j of a dimension: 1, or floor(j/2) + 1 when the bit chosen by the row is
// set in the polynomial's words. Direction numbers must be odd, or the dimension loses its
// stratification (two rows can coincide); an even value is therefore made odd.
std::uint32_t initial_value(const SobolPolynomial& poly, int j) {
  std::uint32_t word = j / 8 == 0 ? poly.a : poly.zero;
  if (!(word >> (7 - j % 8) & 1u)) return 1;
  return (static_cast<std::uint32_t>(j / 2) + 1) | 1u;
}

void fill_directions(ZSOBOLGEN* gen) {
  const SobolPolynomial* polys = sobol_polynomials();
  for (int d = 0; d < kSobolMaxDim; ++d) {
    int s = static_cast<int>(polys[d].s);
    std::uint32_t a = polys[d].a;
    for (int j = 0; j < s && j < kSobolBits; ++j) {
      std::uint32_t m = (d < 6 && j < 6) ? kIvs[j][d] : initial_value(polys[d], j);
      gen->direction[j][d] = m << (kSobolBits - 1 - j);
    }
    for (int j = s; j < kSobolBits; ++j) {
      std::uint32_t v = gen->direction[j - s][d];
      v ^= v >> s;
      for (int k = s - 1; k >= 1; --k)
        if (a >> (s - 1 - k) & 1u) v ^= gen->direction[j - k][d];
      gen->direction[j][d] = v;
    }
  }
}

// ---- Faure ----------------------------------------------------------------------------

// Packed index of binom(i, j), j <= i < m: row j holds binom(j, j) ... binom(m - 1, j).
inline int binomial_index(int i, int j, int m) { return j * m - j * (j - 1) / 2 + (i - j); }

}  // namespace

const SobolPolynomial* sobol_polynomials() {
  static const std::array<SobolPolynomial, kSobolMaxDim> table = build_polynomials();
  return table.data();
}

ZSOBOLGEN* zsoboli(int dimensions, QORPOOL* pool) {
  if (!pool) return nullptr;
  auto* gen = static_cast<ZSOBOLGEN*>(pool_take(pool, sizeof(ZSOBOLGEN), kPoolPlain));
  if (!gen) return nullptr;
  gen->dimensions = dimensions;
  gen->scale = 0x1p-30;
  gen->counter = 0;
  std::memset(gen->state, 0, sizeof gen->state);
  for (int j = 0; j < kSobolBits; ++j) gen->rows[j] = gen->direction[j];
  fill_directions(gen);
  return gen;
}

int sobol_next(double* point, ZSOBOLGEN* gen) {
  int c = std::countr_one(gen->counter);
  if (c >= kSobolBits) return 1;
  int dims = std::clamp(gen->dimensions, 0, kSobolMaxDim);
  const std::uint32_t* v = gen->rows[c];
  for (int d = 0; d < dims; ++d) {
    gen->state[d] ^= v[d];
    point[d] = gen->state[d] * gen->scale;
  }
  ++gen->counter;
  return 0;
}

int IsPrime(int n) {
  if (n % 2 == 0) return n == 2 ? 1 : 0;
  if (n < 9) return 1;
  for (int d = 3; static_cast<long long>(d) * d <= n; d += 2)
    if (n % d == 0) return 0;
  return 1;
}

ZFAUREGEN* zfaurei(int dimensions, QORPOOL* pool) {
  if (!pool) return nullptr;
  int base = std::max(dimensions, 2);
  while (!IsPrime(base)) ++base;
  int m = static_cast<int>(std::trunc(45.0 / std::log(static_cast<double>(base)) - 1.0));
  if (m < 1) m = 1;
  std::size_t nbinom = static_cast<std::size_t>(m) * (m + 1) / 2;
  auto* gen = static_cast<ZFAUREGEN*>(pool_take(pool, sizeof(ZFAUREGEN), kPoolCleared));
  if (!gen) return nullptr;
  gen->work = static_cast<std::uint32_t*>(pool_take(pool, m * sizeof(std::uint32_t), kPoolCleared));
  gen->counter =
      static_cast<std::uint32_t*>(pool_take(pool, m * sizeof(std::uint32_t), kPoolCleared));
  gen->binomials =
      static_cast<std::uint32_t*>(pool_take(pool, nbinom * sizeof(std::uint32_t), kPoolCleared));
  gen->powers = static_cast<double*>(pool_take(pool, m * sizeof(double), kPoolCleared));
  if (!gen->work || !gen->counter || !gen->binomials || !gen->powers) {
    pool_give_back(pool, gen->work, m * sizeof(std::uint32_t));
    pool_give_back(pool, gen->counter, m * sizeof(std::uint32_t));
    pool_give_back(pool, gen->binomials, nbinom * sizeof(std::uint32_t));
    pool_give_back(pool, gen->powers, m * sizeof(double));
    pool_give_back(pool, gen, sizeof(ZFAUREGEN));
    return nullptr;
  }
  gen->digits = m;
  gen->dimensions = dimensions;
  gen->base = base;

  // Pascal's triangle in unsigned 32-bit arithmetic.
  for (int j = 0; j < m; ++j) {
    for (int i = j; i < m; ++i) {
      std::uint32_t v = 1;
      if (j > 0 && i > j)
        v = gen->binomials[binomial_index(i - 1, j - 1, m)] +
            gen->binomials[binomial_index(i - 1, j, m)];
      gen->binomials[binomial_index(i, j, m)] = v;
    }
  }
  double p = 1.0;
  for (int i = 0; i < m; ++i) {
    p /= base;
    gen->powers[i] = p;
  }

  // The counter starts at the skip, b^4 - 2 (2^32 - 3 for bases of 256 and more).
  std::uint64_t skip =
      base < 256 ? static_cast<std::uint64_t>(base) * base * base * base - 2 : 4294967293ull;
  gen->skip = static_cast<double>(skip);
  for (int i = 0; i < m; ++i) {
    gen->counter[i] = static_cast<std::uint32_t>(skip % base);
    skip /= base;
  }
  return gen;
}

int zfaure(double* point, ZFAUREGEN* gen) {
  const int m = gen->digits;
  const std::uint32_t b = static_cast<std::uint32_t>(gen->base);
  for (int i = 0; i < m; ++i) {
    if (++gen->counter[i] < b) break;
    gen->counter[i] = 0;
  }
  // Digits above the counter's highest nonzero digit stay zero through every transform.
  int top = m;
  while (top > 0 && gen->counter[top - 1] == 0) --top;
  std::uint32_t* w = gen->work;
  std::memcpy(w, gen->counter, m * sizeof(std::uint32_t));
  for (int k = 0; k < gen->dimensions; ++k) {
    double x = 0.0;
    for (int j = 0; j < top; ++j) x += w[j] * gen->powers[j];
    point[k] = x;
    for (int j = 0; j < top; ++j) {
      std::uint32_t sum = 0;
      for (int i = j; i < top; ++i) sum += gen->binomials[binomial_index(i, j, m)] * w[i];
      w[j] = sum % b;
    }
  }
  return 0;
}

}  // namespace qor
