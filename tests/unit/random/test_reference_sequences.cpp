// The generators against independent implementations: the Mersenne twister against numpy's, the
// combined and multiplicative generators against exact integer recurrences, the primitive
// polynomials and Faure points against the reference script's own computation, and the Sobol and
// Faure cases worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "random_fixtures.h"
#include "support/numeric/random.h"
#include "support/random_streams.h"

namespace {

using random_test::make_pool;
using random_test::make_stream;
using random_test::read_reference;

// Compares the generators value by value with sequences computed elsewhere or worked out by hand.
// Reference rows are grouped by seed or dimension in a map, a generator is started from the same
// key, and outputs are matched in order, so one draw too many or too few upsets what follows.
// Integer states and the uniforms made from them must agree exactly, while Faure coordinates get a
// small tolerance. This function builds such a map for the Mersenne twister, from seed to output
// words.
std::map<std::uint32_t, std::vector<std::uint32_t>> reference_words() {
  std::map<std::uint32_t, std::vector<std::uint32_t>> words;
  for (auto& r : read_reference("random_mt19937.csv"))
    words[std::stoul(r[0])].push_back(static_cast<std::uint32_t>(std::stoul(r[2])));
  return words;
}

TEST(MersenneTwister, UniformsAreTheReferenceWordsOverTwoRegenerations) {
  auto words = reference_words();
  ASSERT_EQ(words.size(), 3u);
  // The twister's state holds 624 words, so 1300 outputs cross the regenerations at 624 and 1248.
  ASSERT_EQ(words[4357].size(), 1300u);
  EXPECT_EQ(words[4357][0],
            3510405877u);  // the published first output for seed 4357
  for (auto& [seed, expected] : words) {
    auto s = make_stream(seed);
    ASSERT_TRUE(s);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Moving on without a draw keeps both sides in step, since the stream's next value comes
      // from the word after the zero.
      if (expected[i] == 0) continue;  // a zero word is skipped by the stream
      double u = qor::zrndmt(s.get());
      ASSERT_GT(u, 0.0);
      ASSERT_LT(u, 1.0);
      // Scaling by 2^32 is exact in a double, so 0.5 gives back the word 2147483648.
      ASSERT_EQ(static_cast<std::uint32_t>(u * 0x1p32), expected[i]) << seed << " word " << i;
    }
  }
}

// A batch writes count uniforms to the buffer and returns 0.0 in place of a value. Words are
// compared by index with no step for zeros, so the test relies on the first 1001 words of this
// seed being nonzero.
TEST(MersenneTwister, BatchUniformsEqualSingleDraws) {
  auto words = reference_words();
  auto s = make_stream(4357);
  std::vector<double> buffer(1000);
  s->count = 1000;
  s->buffer = buffer.data();
  EXPECT_EQ(qor::zrndmt(s.get()), 0.0);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(static_cast<std::uint32_t>(buffer[i] * 0x1p32), words[4357][i]) << i;
  // Count and buffer are both put back to return to single mode; getting word 1000 next shows that
  // the batch drew exactly 1000.
  s->count = 1;
  s->buffer = nullptr;
  EXPECT_EQ(static_cast<std::uint32_t>(qor::zrndmt(s.get()) * 0x1p32), words[4357][1000]);
}

TEST(MersenneTwister, BatchRequestsWithoutRoomDrawNothing) {
  struct Case {
    int count;
    bool with_buffer;
    double result;
  };
  // A missing buffer is reported as 1.0, while a count of zero or less with a buffer is an empty
  // request and returns 0.0.
  const Case cases[] = {{5, false, 1.0}, {0, true, 0.0}, {-3, true, 0.0}};
  auto words = reference_words();
  for (const auto& c : cases) {
    auto s = make_stream(4357);
    double buffer[8] = {};
    s->count = c.count;
    s->buffer = c.with_buffer ? buffer : nullptr;
    EXPECT_EQ(qor::zrndmt(s.get()), c.result) << c.count;
    s->count = 1;
    s->buffer = nullptr;
    EXPECT_EQ(static_cast<std::uint32_t>(qor::zrndmt(s.get()) * 0x1p32), words[4357][0])
        << "nothing was drawn for count " << c.count;
  }
}

TEST(CombinedGenerator, ValuesEqualExactRecurrences) {
  std::map<std::int32_t, std::vector<std::vector<std::string>>> rows;
  for (auto& r : read_reference("random_lecuyer.csv")) rows[std::stoi(r[0])].push_back(r);
  ASSERT_EQ(rows.size(), 3u);
  for (auto& [seed, expected] : rows) {
    // One value per call ...
    qor::ZRANUSTATE st;
    qor::zranui(&st, seed);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      double u = 0;
      ASSERT_EQ(qor::zranu(&st, 1, &u), 0);
      ASSERT_EQ(st.last, std::stol(expected[i][2])) << seed << " value " << i;
      ASSERT_EQ(u, std::stod(expected[i][3])) << seed << " value " << i;
    }
    // ... and all at once give the same values.
    qor::zranui(&st, seed);
    std::vector<double> all(expected.size());
    ASSERT_EQ(qor::zranu(&st, static_cast<int>(all.size()), all.data()), 0);
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], std::stod(expected[i][3]));
  }
}

TEST(CombinedGenerator, SeedsOutsideTheRangeAreRefusedAtFirstUse) {
  struct Case {
    std::int32_t seed;
    int result;
  };
  // Accepted seeds run from 1 to 2147483398, and both ends are tried with their neighbours. The
  // refusal arrives as result 1 from zranu, with the output and the pending flag left as they
  // were.
  const Case cases[] = {{0, 1}, {-5, 1}, {2147483399, 1}, {2147483647, 1}, {1, 0}, {2147483398, 0}};
  for (const auto& c : cases) {
    qor::ZRANUSTATE st;
    qor::zranui(&st, c.seed);
    double u[4] = {-1, -1, -1, -1};
    EXPECT_EQ(qor::zranu(&st, 4, u), c.result) << c.seed;
    if (c.result) {
      EXPECT_EQ(st.pending, 1) << "nothing changes";
      EXPECT_EQ(u[0], -1.0);
    } else {
      for (double v : u) {
        EXPECT_GT(v, 0.0);
        EXPECT_LT(v, 1.0);
      }
    }
  }
}

TEST(CombinedGenerator, ZeroCountOnlyInitialises) {
  qor::ZRANUSTATE a, b;
  qor::zranui(&a, 12345);
  qor::zranui(&b, 12345);
  // A null output is fine because nothing is written. The call still uses up the pending set-up,
  // and the values that follow must equal those of b, whose set-up happens in its first real
  // request.
  EXPECT_EQ(qor::zranu(&a, 0, nullptr), 0);
  EXPECT_EQ(a.pending, 0);
  EXPECT_EQ(a.size, 50);
  double ua[3], ub[3];
  EXPECT_EQ(qor::zranu(&a, 3, ua), 0);
  EXPECT_EQ(qor::zranu(&b, 3, ub), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ua[i], ub[i]);
}

TEST(MultiplicativeGenerator, ValuesEqualExactRecurrence) {
  std::map<std::int32_t, std::vector<std::vector<std::string>>> rows;
  for (auto& r : read_reference("random_zranuni.csv")) rows[std::stoi(r[0])].push_back(r);
  ASSERT_EQ(rows.size(), 3u);
  for (auto& [seed, expected] : rows) {
    std::int32_t state = seed;
    for (auto& r : expected) {
      double u = qor::zranuni(&state);
      ASSERT_EQ(state, std::stol(r[2])) << seed;
      ASSERT_EQ(u, std::stod(r[3])) << seed;
    }
  }
  // Zero is a fixed point of a multiplicative recurrence: the state cannot leave it, so the value
  // stays 0.0.
  std::int32_t zero = 0;
  EXPECT_EQ(qor::zranuni(&zero), 0.0);
  EXPECT_EQ(zero, 0);
}

TEST(SobolPolynomials, TableEqualsTheRegeneratedReference) {
  auto rows = read_reference("random_polynomials.csv");
  ASSERT_EQ(rows.size(), 4000u);
  const qor::SobolPolynomial* p = qor::sobol_polynomials();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(p[i].s, std::stoul(rows[i][1])) << i;
    ASSERT_EQ(p[i].a, std::stoul(rows[i][2])) << i;
    ASSERT_EQ(p[i].zero, 0u) << i;
  }
  // The bits of a are the inner coefficients, without the leading and constant terms, which are 1
  // in each polynomial: x^3 + x + 1 has 01 = 1 and x^3 + x^2 + 1 has 10 = 2. The twelve entries
  // are all the primitive polynomials of degrees 1 to 5, and being written out here they do not
  // depend on the reference file.
  const std::uint32_t first[][2] = {{1, 0}, {2, 1}, {3, 1}, {3, 2},  {4, 1},  {4, 4},
                                    {5, 2}, {5, 4}, {5, 7}, {5, 11}, {5, 13}, {5, 14}};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(p[i].s, first[i][0]) << i;
    EXPECT_EQ(p[i].a, first[i][1]) << i;
  }
  EXPECT_EQ(p[3998].s, 16u);
  EXPECT_EQ(p[3998].a, 5478u);
  EXPECT_EQ(p[3999].s, 16u);
  EXPECT_EQ(p[3999].a, 5484u);
  int degree16 = 0;
  for (int i = 0; i < 4000; ++i) degree16 += p[i].s == 16;
  // Degrees 1 to 15 have 3666 primitive polynomials in total, which leaves 4000 - 3666 = 334
  // places for degree 16.
  EXPECT_EQ(degree16, 334);
}

TEST(Sobol, FirstPointsInTwoDimensions) {
  auto pool = make_pool();
  qor::ZSOBOLGEN* gen = qor::zsoboli(2, pool.get());
  ASSERT_NE(gen, nullptr);
  // The origin is left out, so the sequence opens at (0.5, 0.5). Sums of powers of two are exact
  // in a double, hence no tolerance.
  const double expected[][2] = {{0.5, 0.5}, {0.25, 0.75}, {0.75, 0.25}, {0.375, 0.625}};
  for (const auto& e : expected) {
    double point[2];
    ASSERT_EQ(qor::zsobol(point, gen), 0);
    EXPECT_EQ(point[0], e[0]);
    EXPECT_EQ(point[1], e[1]);
  }
  EXPECT_EQ(gen->counter, 4u);
  EXPECT_EQ(qor::zsoboli(2, nullptr), nullptr);
}

// Every dimension is a (0, k, 1)-net: with the origin, the first 2^k - 1 points put exactly one
// point into each interval of width 2^-k.
TEST(Sobol, EveryDimensionStratifiesItsFirstPoints) {
  constexpr int kPoints = 1023;
  auto pool = make_pool();
  qor::ZSOBOLGEN* gen = qor::zsoboli(qor::kSobolMaxDim, pool.get());
  ASSERT_NE(gen, nullptr);
  std::vector<double> point(qor::kSobolMaxDim);
  std::vector<std::vector<char>> hit(qor::kSobolMaxDim, std::vector<char>(kPoints + 1, 0));
  for (int i = 0; i < kPoints; ++i) {
    ASSERT_EQ(qor::zsobol(point.data(), gen), 0);
    // Truncation picks the cell of width 1/1024: 0.5 lands in cell 512.
    for (int d = 0; d < qor::kSobolMaxDim; ++d) hit[d][static_cast<int>(point[d] * 1024)]++;
  }
  int bad_dimensions = 0;
  for (int d = 0; d < qor::kSobolMaxDim; ++d) {
    // Cell 0 belongs to the omitted origin, so it must stay empty while the other 1023 hold one
    // point each.
    bool ok = hit[d][0] == 0;
    for (int b = 1; b <= kPoints; ++b) ok = ok && hit[d][b] == 1;
    if (!ok && ++bad_dimensions <= 5) ADD_FAILURE() << "dimension " << d << " repeats cells";
  }
  EXPECT_EQ(bad_dimensions, 0);
}

// Set-up accepts more dimensions than can be filled; the surplus coordinates keep whatever the
// caller had there, here -1.0.
TEST(Sobol, OnlyTheFirst4000CoordinatesAreFilled) {
  auto pool = make_pool();
  qor::ZSOBOLGEN* gen = qor::zsoboli(5000, pool.get());
  ASSERT_NE(gen, nullptr);
  std::vector<double> point(5000, -1.0);
  ASSERT_EQ(qor::zsobol(point.data(), gen), 0);
  EXPECT_EQ(point[0], 0.5);
  EXPECT_EQ(point[3999], 0.5);
  EXPECT_EQ(point[4000], -1.0);
  EXPECT_EQ(point[4999], -1.0);
}

TEST(Sobol, ExhaustedCounterIsAnInternalError) {
  auto pool = make_pool();
  qor::ZSOBOLGEN* gen = qor::zsoboli(3, pool.get());
  ASSERT_NE(gen, nullptr);
  gen->counter = (1u << 30) - 1;  // 30 trailing ones: no row left
  double point[3] = {-1, -1, -1};
  EXPECT_EQ(qor::zsobol(point, gen), 1);
  EXPECT_EQ(point[0], -1.0);
  EXPECT_EQ(gen->counter, (1u << 30) - 1);
  gen->counter = (1u << 30) - 2;
  EXPECT_EQ(qor::zsobol(point, gen), 0);
}

TEST(Faure, BaseDigitsAndSkip) {
  struct Case {
    int dimensions, base, digits;
    double skip;
  };
  // The base is the smallest prime not below the dimension, with 2 for dimensions 0 and 1. The
  // skip is base^4 - 2, so base 3 gives 81 - 2 = 79; for 257 the fourth power exceeds 32 bits and
  // the skip is 4294967295 - 2.
  const Case cases[] = {{0, 2, 63, 14},   {1, 2, 63, 14},      {2, 2, 63, 14},
                        {3, 3, 39, 79},   {4, 5, 26, 623},     {5, 5, 26, 623},
                        {7, 7, 22, 2399}, {10, 11, 17, 14639}, {256, 257, 7, 4294967293.0}};
  auto pool = make_pool();
  for (const auto& c : cases) {
    qor::ZFAUREGEN* gen = qor::zfaurei(c.dimensions, pool.get());
    ASSERT_NE(gen, nullptr) << c.dimensions;
    EXPECT_EQ(gen->base, c.base) << c.dimensions;
    EXPECT_EQ(gen->digits, c.digits) << c.dimensions;
    EXPECT_EQ(gen->skip, c.skip) << c.dimensions;
    double value = 0, place = 1;
    // The least significant digit comes first: 14 in base 2 is stored as 0, 1, 1, 1 and then
    // zeros.
    for (int i = 0; i < gen->digits; ++i, place *= c.base) value += gen->counter[i] * place;
    EXPECT_EQ(value, c.skip) << "counter digits of " << c.dimensions;
  }
  EXPECT_EQ(qor::zfaurei(3, nullptr), nullptr);
}

TEST(Faure, PointsEqualExactDigits) {
  std::map<int, std::vector<std::vector<std::string>>> rows;
  for (auto& r : read_reference("random_faure.csv")) rows[std::stoi(r[0])].push_back(r);
  ASSERT_EQ(rows.size(), 5u);
  auto pool = make_pool();
  for (auto& [d, expected] : rows) {
    qor::ZFAUREGEN* gen = qor::zfaurei(d, pool.get());
    ASSERT_NE(gen, nullptr);
    std::vector<double> point(d);
    // Each row is one coordinate and d rows in sequence make a point, so the row count must be a
    // multiple of d for expected[r + k] to stay in range.
    for (std::size_t r = 0; r < expected.size(); r += d) {
      ASSERT_EQ(qor::zfaure(point.data(), gen), 0);
      for (int k = 0; k < d; ++k)
        ASSERT_NEAR(point[k], std::stod(expected[r + k][4]), 1e-15)
            << d << " dimensions, point " << expected[r][2] << ", coordinate " << k;
    }
  }
}

TEST(Faure, FirstPointOfBaseThree) {
  // Counter 80 = 2222 in base 3: radical inverse 0.2222 (base 3); the Pascal matrix sends digits
  // (2,2,2,2) to (2,0,2,2) and then to (0,1,2,2) modulo 3.
  auto pool = make_pool();
  qor::ZFAUREGEN* gen = qor::zfaurei(3, pool.get());
  double point[3];
  EXPECT_EQ(qor::zfaure(point, gen), 0);
  // The first digit weighs 1/3 and the next 1/9, so the three lists below come to 80/81, 62/81 and
  // 17/81.
  auto value = [](std::vector<int> digits) {
    double x = 0, p = 1.0;
    for (int d : digits) x += d * (p /= 3);
    return x;
  };
  EXPECT_NEAR(point[0], value({2, 2, 2, 2}), 1e-15);
  EXPECT_NEAR(point[1], value({2, 0, 2, 2}), 1e-15);
  EXPECT_NEAR(point[2], value({0, 1, 2, 2}), 1e-15);
}

TEST(Faure, PrimeTest) {
  struct Case {
    int n, prime;
  };
  // 1 counts as prime here and 0 does not. Squares such as 121 and 7921 = 89 * 89 have no smaller
  // factor than their root, so a trial division that stopped short of the root would call them
  // prime.
  const Case cases[] = {{1, 1},  {2, 1},  {3, 1},  {4, 0},   {7, 1},    {9, 0},    {11, 1},
                        {25, 0}, {49, 0}, {97, 1}, {121, 0}, {7919, 1}, {7921, 0}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(qor::IsPrime(c.n), c.prime) << c.n;
}

}  // namespace
