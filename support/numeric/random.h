// Random numbers of the numerical library: the Mersenne-twister stream with its variates, the small
// multiplicative generator, L'Ecuyer's combined generator, the Sobol and Faure low-discrepancy
// sequences and Bartlett factors of Wishart matrices. Nothing here calls a host service; creating a
// stream, seeding it and the reports live in support/random_streams.h.
#pragma once
#include <cstdint>

#include "host/pool.h"

namespace qor {

// ---- Mersenne-twister stream (random_streams.cpp) --------------------------------------

constexpr int kMtWords = 624;

// The generator: state words, index of the next word (624: regenerate first), and the twist table
// indexed by the low bit during regeneration.
struct ZRNDMT {
  std::uint32_t mt[kMtWords];
  int mti;
  std::uint32_t mag01[2];
};

// Each distribution block caches the set-up of its last parameters; ready is 0 until the first
// set-up, so a cleared block never passes for a set-up one.
struct ZRNDBETA {
  int ready;
  int method;  // 0 unusable shapes, 1 switching, 2 a shape of 1, 3 BC, 4 BB
  double a, b;
  double c[8];
};

struct ZRNDGAMMA {
  int ready;
  double a;
  double n, f;  // integer and fractional part of a
  double c[3];  // A, B, C of GB (a > 1) or D of the two-branch rejection (a <= 1)
};

struct ZRNDBINOM {
  int ready;
  int method;  // 0 inversion, 1 normal approximation
  double n, p;
  double mean, sd;  // normal approximation
  double f0, r, g;  // inversion
  std::int16_t underflow_noted;
};

struct ZRNDPOIS {
  int ready;
  int method;  // 0 inversion from 0, 1 walk from the mode, 2 normal approximation
  double mean;
  double cap;    // 1 - 2^-53
  double emean;  // e^-mean
  double efrac;  // e^-(mean - m)
  double cdfm;   // P(X <= m) for Poisson(m)
  double pm;     // P(X = m) for Poisson(m)
  double m;      // trunc(mean)
};

struct ZRNDNORM {
  int cached;
  double value;
  double work[2];
};

// A random stream. Single mode: count 1, buffer null. Batch mode: count n and the caller's array of
// n doubles, which zrndmt and zrndnor fill.
struct ZRNDSTREAM {
  ZRNDMT gen;
  ZRNDBETA beta;
  ZRNDGAMMA gamma;
  ZRNDBINOM binom;
  ZRNDPOIS pois;
  ZRNDNORM norm;
  int count;
  double* buffer;
  QORPOOL* pool;
};

// Fills the generator state from a seed by the 69069 rule; the next draw regenerates.
void seed_mersenne_twister(ZRNDSTREAM* stream, std::uint32_t seed);

// The next tempered 32-bit word of the generator (0 included).
std::uint32_t mersenne_twister_word(ZRNDMT* gen);

// A uniform variate in (0, 1); in batch mode fills the buffer and returns 0 (1 with a null buffer,
// nothing drawn).
double zrndmt(ZRNDSTREAM* stream);

// A standard normal variate; in batch mode fills the buffer and returns 0.
double zrndnor(ZRNDSTREAM* stream);

// Variates on streams in single mode.
double zrndgam(double a, ZRNDSTREAM* stream);
double zrndbet(double a, double b, ZRNDSTREAM* stream);
double zrndpoi(double mean, ZRNDSTREAM* stream);
double zrndcau(ZRNDSTREAM* stream);
// A draw from the table of n probabilities: its category from 1 (n + 1 past the table).
int zrndtbl(int n, const double* probabilities, ZRNDSTREAM* stream);

// A Binomial(n, p) variate; the missing value when the inversion's start probability underflows
// (zrndbin in support/random_streams.h also reports that once per stream).
double binomial_variate(double n, double p, ZRNDSTREAM* stream);

// The multiplicative congruential generator 397204094 x mod 2^31 - 1 on the caller's state.
double zranuni(std::int32_t* state);

// A Binomial(n, p) variate on zranuni uniforms from seed, for the bootstrap's resampling; work
// caches the set-up of its last n and p (a cleared block is not set up).
double ranbin(std::int32_t* seed, double n, double p, ZRNDBINOM* work);

// ---- L'Ecuyer's combined generator with a shuffle table (combined_generator.cpp) -------

constexpr int kRanuTable = 50;

struct ZRANUSTATE {
  std::int32_t seed;
  std::int32_t pending;  // initialisation pending
  std::int32_t size;     // table size
  std::int32_t table[kRanuTable];
  std::int32_t x1, x2;  // the two generators' values
  std::int32_t last;    // the last output value
};

void zranui(ZRANUSTATE* state, std::int32_t seed);
// n uniforms in (0, 1) into out. 0, or 1 when the seed is outside 1 .. 2147483398 at first use.
[[nodiscard]] int zranu(ZRANUSTATE* state, int n, double* out);

// ---- Low-discrepancy sequences (quasi_random.cpp) --------------------------------------

constexpr int kSobolMaxDim = 4000;
constexpr int kSobolBits = 30;

// A primitive polynomial over GF(2) of degree s: x^s + (interior coefficients in a, x^(s-1) in the
// highest used bit) + 1; the third word is always 0.
struct SobolPolynomial {
  std::uint32_t s;
  std::uint32_t a;
  std::uint32_t zero;
};

// The 4000 polynomials: every primitive polynomial of degrees 1 to 15 and the first 334 of degree
// 16, by degree and then by increasing a. Built once, on first use.
const SobolPolynomial* sobol_polynomials();

struct ZSOBOLGEN {
  int dimensions;
  double scale;
  std::uint32_t counter;
  std::uint32_t state[kSobolMaxDim];
  std::uint32_t* rows[kSobolBits];
  std::uint32_t direction[kSobolBits][kSobolMaxDim];
};

// A Sobol generator from the pool; null for a null pool or when memory is short.
ZSOBOLGEN* zsoboli(int dimensions, QORPOOL* pool);
// The next point (min(dimensions, 4000) coordinates); 1 when the counter is exhausted (zsobol in
// support/random_streams.h also reports that as an internal error).
[[nodiscard]] int sobol_next(double* point, ZSOBOLGEN* gen);

struct ZFAUREGEN {
  int digits;
  int dimensions;
  std::uint32_t* work;
  std::uint32_t* counter;
  std::uint32_t* binomials;
  double* powers;
  double skip;
  int base;
};

ZFAUREGEN* zfaurei(int dimensions, QORPOOL* pool);
[[nodiscard]] int zfaure(double* point, ZFAUREGEN* gen);
// 1 when n is prime, else 0 (a value).
int IsPrime(int n);

// ---- Wishart draws (wishart.cpp) -------------------------------------------------------

struct ZWISHGEN {
  ZRNDSTREAM* stream;
  std::uint32_t seed;
  double* work;  // packed lower triangle, dim(dim+1)/2
  int dim;
  double df;
};

// One Bartlett factor into the packed lower triangle out (element (i, j) at zisub(i, j)).
void zwishr2(double* out, ZWISHGEN* gen);

}  // namespace qor
