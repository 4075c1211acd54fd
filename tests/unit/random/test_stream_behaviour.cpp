// Behaviour of random streams: reproducibility from a seed, seed 0 and SYSRANDOM, the normal cache
// in single and batch mode, the choice of method by parameters, the one-time binomial underflow
// line, unusable beta shapes, and Wishart factors drawn in their documented order.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "random_fixtures.h"
#include "support/local_symbols.h"
#include "support/numeric/linalg.h"
#include "support/numeric/random.h"
#include "support/random_streams.h"

namespace {

using random_test::make_pool;
using random_test::make_stream;

using Draw = std::function<double(qor::ZRNDSTREAM*)>;

// Pins down what a stream does beyond giving the right distribution: what a seed fixes, what
// single and batch mode leave behind, and which method the parameters select. The usual device is
// a twin, a second stream from the same seed that is driven by plain draws or an equivalent
// formula, so that equal sequences also show equal use of the stream. Method choices and caches
// are read from the stream's own blocks, and the underflow test writes into one. Kind pairs a
// label with a draw for the reproducibility test, which runs all of them on the same stream.
struct Kind {
  const char* name;
  Draw draw;
};

// Sums to 0.9, so a uniform above that gives index 4, one past the table.
const double kTable[] = {0.25, 0.25, 0.4};

// The parameters fall on different sides of the method switches: 50 and 5000 trials for the
// binomial, and means 2.5, 20.5 and 150 for the Poisson. A routine that gains another branch needs
// another entry here to stay covered.
std::vector<Kind> kinds() {
  return {
      {"uniform", [](auto* s) { return qor::zrndmt(s); }},
      {"normal", [](auto* s) { return qor::zrndnor(s); }},
      {"gamma 0.4", [](auto* s) { return qor::zrndgam(0.4, s); }},
      {"gamma 3.2", [](auto* s) { return qor::zrndgam(3.2, s); }},
      {"beta 0.5 0.5", [](auto* s) { return qor::zrndbet(0.5, 0.5, s); }},
      {"beta 0.5 4", [](auto* s) { return qor::zrndbet(0.5, 4.0, s); }},
      {"beta 3 5", [](auto* s) { return qor::zrndbet(3.0, 5.0, s); }},
      {"binomial inversion", [](auto* s) { return qor::zrndbin(50, 0.3, s); }},
      {"binomial normal", [](auto* s) { return qor::zrndbin(5000, 0.3, s); }},
      {"poisson 2.5", [](auto* s) { return qor::zrndpoi(2.5, s); }},
      {"poisson 20.5", [](auto* s) { return qor::zrndpoi(20.5, s); }},
      {"poisson 150", [](auto* s) { return qor::zrndpoi(150, s); }},
      {"cauchy", [](auto* s) { return qor::zrndcau(s); }},
      {"table", [](auto* s) { return static_cast<double>(qor::zrndtbl(3, kTable, s)); }},
  };
}

// Both streams run in lockstep, so a kind that used a different number of uniforms on one side
// would upset the draws after it. Seed 0 cannot be used here, because it takes its seed from the
// clock.
TEST(StreamReproducibility, SameSeedGivesSameSequenceOfEveryKind) {
  auto all = kinds();
  for (std::uint32_t seed : {1u, 4357u, 4294967295u}) {
    auto a = make_stream(seed);
    auto b = make_stream(seed);
    ASSERT_TRUE(a && b);
    // Each kind in turn, so that every block's cached set-up is exercised between kinds.
    for (int round = 0; round < 200; ++round)
      for (auto& k : all) ASSERT_EQ(k.draw(a.get()), k.draw(b.get())) << k.name << " " << seed;
  }
}

TEST(StreamReproducibility, DifferentSeedsGiveDifferentSequences) {
  auto a = make_stream(1);
  auto b = make_stream(2);
  int equal = 0;
  for (int i = 0; i < 100; ++i) equal += qor::zrndmt(a.get()) == qor::zrndmt(b.get());
  EXPECT_EQ(equal, 0);
}

// Count 1 with a null buffer is single mode, the state that the batch tests put a stream back
// into.
TEST(StreamReproducibility, NewStreamIsInSingleMode) {
  auto s = make_stream(7);
  EXPECT_EQ(s->count, 1);
  EXPECT_EQ(s->buffer, nullptr);
  EXPECT_NE(s->pool, nullptr);
  qor::zrndfre(nullptr);  // allowed
}

// Creating a stream overwrites the symbol, so it holds the latest seed. A double represents every
// 32-bit value exactly, which allows the equality check.
TEST(Seeding, EverySeedIsPublishedInSysrandom) {
  for (std::uint32_t seed : {1u, 4357u, 4294967295u}) {
    auto s = make_stream(seed);
    double published = 0;
    ASSERT_TRUE(qor::local_symbols::get_number("SYSRANDOM", &published));
    EXPECT_EQ(published, static_cast<double>(seed));
  }
}

// The published value is read before another stream can replace it. Given back as an ordinary
// seed, it replays the clock-seeded stream, which makes a run started with 0 repeatable.
TEST(Seeding, SeedZeroTakesThePublishedClockSeed) {
  auto s = make_stream(0);
  double published = 0;
  ASSERT_TRUE(qor::local_symbols::get_number("SYSRANDOM", &published));
  EXPECT_GE(published, 1.0);
  EXPECT_LE(published, 1e9);
  auto again = make_stream(static_cast<std::uint32_t>(published));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(qor::zrndmt(s.get()), qor::zrndmt(again.get()));

  // Reseeding an existing stream starts it afresh.
  qor::zrndmti(static_cast<std::uint32_t>(published), s.get());
  auto third = make_stream(static_cast<std::uint32_t>(published));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(qor::zrndmt(s.get()), qor::zrndmt(third.get()));
}

TEST(Seeding, ClockSeedIsTheFractionOfThousandsOfSeconds) {
  struct Case {
    double t;
    std::uint32_t seed;
  };
  // Only the position within the current 1000 seconds counts: 3750 / 1000 leaves 0.75, which times
  // 1e9 plus 1 gives 750000001. At 2e9 nothing is left and the seed is 1; the added 1 keeps the
  // result off 0, which would ask for the clock again.
  const Case cases[] = {
      {0.0, 1}, {250.0, 250000001}, {3750.0, 750000001}, {2e9, 1}, {1125.0, 125000001}};
  for (const auto& c : cases) EXPECT_EQ(qor::clock_seed(c.t), c.seed) << c.t;
  // The sweep covers five periods of 1000 seconds, so it passes the wrap-around several times.
  for (double t = 1.7e9; t < 1.7e9 + 5000; t += 0.37) {
    std::uint32_t s = qor::clock_seed(t);
    ASSERT_GE(s, 1u);
    ASSERT_LE(s, 1000000000u);
  }
}

// The pair a fresh stream's polar method accepts first, from the same stream's uniforms.
void first_polar_pair(std::uint32_t seed, double* z1, double* z2) {
  auto u = make_stream(seed);
  for (;;) {
    // Separate statements fix the order: v1 takes the first uniform and v2 the second.
    double v1 = 2.0 * qor::zrndmt(u.get()) - 1.0;
    double v2 = 2.0 * qor::zrndmt(u.get()) - 1.0;
    double s = v1 * v1 + v2 * v2;
    // Points outside the unit circle are rejected, and s = 0 would need the logarithm of zero.
    if (s < 1.0 && s > 0.0) {
      // Results are compared for exact equality, so this arithmetic has to round just as the
      // routine's does.
      double f = std::sqrt(-2.0 * std::log(s) / s);
      *z1 = v1 * f;
      *z2 = v2 * f;
      return;
    }
  }
}

// One accepted pair serves two calls: the first returns z1 and leaves z2 in the stream with cached
// set to 1, and the second hands it out and clears the flag.
TEST(Normals, SingleModeReturnsBothVariatesOfOnePair) {
  for (std::uint32_t seed : {3u, 99u, 4357u}) {
    double z1, z2;
    first_polar_pair(seed, &z1, &z2);
    auto s = make_stream(seed);
    EXPECT_EQ(qor::zrndnor(s.get()), z1);
    EXPECT_EQ(s->norm.cached, 1);
    EXPECT_EQ(qor::zrndnor(s.get()), z2);
    EXPECT_EQ(s->norm.cached, 0);
  }
}

// Batches of any size, with or without a cached variate, give the single-mode sequence.
TEST(Normals, BatchesContinueTheSingleModeSequence) {
  struct Case {
    int singles_before;  // odd: a variate is cached when the batch starts
    int count;
    int cached_after;
  };
  // An odd total of singles and batch leaves one variate over: 1 + 6 = 7 takes four pairs and
  // caches the eighth value, while 3 + 999 = 1002 uses up 501 pairs. The 0 + 1 case shows that a
  // buffer selects batch mode even at count 1.
  const Case cases[] = {{0, 5, 1}, {1, 5, 0}, {0, 6, 0},   {1, 6, 1},
                        {0, 1, 1}, {1, 1, 0}, {3, 999, 0}, {2, 2, 0}};
  for (const auto& c : cases) {
    auto single = make_stream(4357);
    auto batch = make_stream(4357);
    std::vector<double> expected;
    for (int i = 0; i < c.singles_before + c.count + 3; ++i)
      expected.push_back(qor::zrndnor(single.get()));
    std::vector<double> got;
    for (int i = 0; i < c.singles_before; ++i) got.push_back(qor::zrndnor(batch.get()));
    // The filler 7.0 would show up in the comparison if the batch left a place unwritten.
    std::vector<double> buffer(c.count, 7.0);
    batch->count = c.count;
    batch->buffer = buffer.data();
    EXPECT_EQ(qor::zrndnor(batch.get()), 0.0);
    EXPECT_EQ(batch->norm.cached, c.cached_after) << c.singles_before << "+" << c.count;
    got.insert(got.end(), buffer.begin(), buffer.end());
    batch->count = 1;
    batch->buffer = nullptr;
    // Further singles show that a variate left in the cache comes out first, before a new pair is
    // drawn.
    for (int i = 0; i < 3; ++i) got.push_back(qor::zrndnor(batch.get()));
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i], expected[i]) << c.singles_before << "+" << c.count << " at " << i;
  }
}

TEST(Normals, BatchWithoutBufferDrawsNothing) {
  auto s = make_stream(11);
  auto twin = make_stream(11);
  s->count = 4;
  // The result 1.0 reports the missing buffer; the twin then shows that the failed request did not
  // advance the stream.
  EXPECT_EQ(qor::zrndnor(s.get()), 1.0);
  s->count = 1;
  EXPECT_EQ(qor::zrndnor(s.get()), qor::zrndnor(twin.get()));
}

TEST(MethodChoice, BinomialByTrialsAndProbability) {
  struct Case {
    double n, p;
    int method;
    double f0;  // start probability of the inversion
  };
  // Method 0 is the inversion and 1 the normal method. Up to 300 trials, or with a small expected
  // count such as 1000 * 0.001 = 1, the inversion is used. Above p = 0.5 it works on 1 - p, so f0
  // is the probability of no failures. It is written 1 - (1 - p), not p, because the rounding must
  // match for the exact comparison.
  const Case cases[] = {
      {10000, 0.3, 1, 0},
      {300, 0.3, 0, std::exp(300 * std::log(1 - 0.3))},
      {1000, 0.001, 0, std::exp(1000 * std::log(1 - 0.001))},
      {1100, 0.99999, 0, std::exp(1100 * std::log(1 - (1 - 0.99999)))},
      {250, 0.95, 0, std::exp(250 * std::log(1 - (1 - 0.95)))},
      {301, 0.5, 1, 0},
  };
  for (const auto& c : cases) {
    auto s = make_stream(5);
    double x = qor::zrndbin(c.n, c.p, s.get());
    EXPECT_EQ(s->binom.method, c.method) << c.n << " " << c.p;
    if (c.method == 0) {
      EXPECT_EQ(s->binom.f0, c.f0) << c.n << " " << c.p;
    }
    EXPECT_GE(x, 0.0);
    EXPECT_LE(x, c.n);
    EXPECT_EQ(x, std::trunc(x));
  }
  // Inversion on 1 - p counts failures: nearly all trials succeed.
  auto s = make_stream(6);
  // About 1100 * 0.00001 = 0.011 failures are expected per draw, and the bound allows four.
  for (int i = 0; i < 200; ++i) EXPECT_GE(qor::zrndbin(1100, 0.99999, s.get()), 1096.0);
}

TEST(MethodChoice, PoissonByMean) {
  struct Case {
    double mean;
    int method;
  };
  // A fractional mean below 8 takes method 0, a whole one or a mean from 8 up takes method 1, and
  // from 85 up it is method 2. Hence 3.5 and 3.0 differ although they are close together.
  const Case cases[] = {{3.5, 0}, {3.0, 1}, {84.9, 1}, {85.0, 2}, {8.0, 1}, {7.99, 0}, {0.0, 1}};
  for (const auto& c : cases) {
    auto s = make_stream(5);
    double x = qor::zrndpoi(c.mean, s.get());
    EXPECT_EQ(s->pois.method, c.method) << c.mean;
    EXPECT_GE(x, 0.0);
    if (c.mean == 0.0) {
      EXPECT_EQ(x, 0.0);
    }
  }
}

TEST(MethodChoice, DegenerateBinomialsNeedNoDraw) {
  auto s = make_stream(8);
  EXPECT_EQ(qor::zrndbin(0, 0.0, s.get()),
            0.0);  // a cleared block is not a set-up
  EXPECT_EQ(qor::zrndbin(25, 0.0, s.get()), 0.0);
  EXPECT_EQ(qor::zrndbin(25, 1.0, s.get()), 25.0);
}

TEST(DiscreteTable, IndexOfTheFirstCumulativeSumAtLeastTheUniform) {
  struct Case {
    std::vector<double> p;
  };
  const Case cases[] = {{{0.2, 0.3, 0.5}}, {{0.1, 0.2}}, {{}}, {{1.0}}, {{0.0, 0.5, 0.0}}};
  for (const auto& c : cases) {
    auto s = make_stream(31);
    auto twin = make_stream(31);
    int n = static_cast<int>(c.p.size());
    for (int i = 0; i < 300; ++i) {
      double u = qor::zrndmt(twin.get());
      // With {0.1, 0.2} the sums are 0.1 and 0.3: a uniform of 0.25 gives 2 and 0.5 gives 3, one
      // past the table. Summing in table order keeps the rounding of the sums equal to the
      // routine's.
      int expected = n < 1 ? 1 : n + 1;
      double sum = 0;
      for (int k = 0; k < n; ++k) {
        sum += c.p[k];
        if (u <= sum) {
          expected = k + 1;
          break;
        }
      }
      ASSERT_EQ(qor::zrndtbl(n, c.p.data(), s.get()), expected) << n << " draw " << i;
    }
  }
}

TEST(Beta, UnusableShapesGiveTheMissingValue) {
  const double nan = std::nan("");
  // Zero, negative and NaN shapes are tried in both positions. Pairs such as {0, 1} and {1, -2}
  // also hold a 1, so the bad shape has to win over the shortcut for a shape of one.
  const double pairs[][2] = {{0, 2}, {-1, 0.5}, {1, 0}, {0, 1}, {1, -2}, {0, 0}, {nan, 2}, {2, -3}};
  auto s = make_stream(9);
  auto twin = make_stream(9);
  for (const auto& p : pairs) {
    double x = qor::zrndbet(p[0], p[1], s.get());
    EXPECT_TRUE(qor::is_missing(x)) << p[0] << " " << p[1];
  }
  EXPECT_EQ(qor::zrndmt(s.get()), qor::zrndmt(twin.get())) << "no uniform was drawn";
}

TEST(Beta, ShapeOfOneIsAPowerOfOneUniform) {
  struct Case {
    double a, b;
    double (*value)(double u, double a, double b);
  };
  // These invert the distribution function: x^a for shapes (a, 1) gives u^(1/a). For (1, b) u
  // stands in for 1 - u, which is just as uniform, so b = 4 and u = 0.0625 give 1 - 0.5 = 0.5.
  const Case cases[] = {
      {1, 1, [](double u, double, double) { return u; }},
      {2.5, 1, [](double u, double a, double) { return std::pow(u, 1 / a); }},
      {0.3, 1, [](double u, double a, double) { return std::pow(u, 1 / a); }},
      {1, 4, [](double u, double, double b) { return 1 - std::pow(u, 1 / b); }},
  };
  for (const auto& c : cases) {
    auto s = make_stream(12);
    auto twin = make_stream(12);
    for (int i = 0; i < 50; ++i)
      EXPECT_EQ(qor::zrndbet(c.a, c.b, s.get()), c.value(qor::zrndmt(twin.get()), c.a, c.b));
  }
}

// W = A e^v overflows only for v near 709.78 - ln A; a large first shape must not turn ordinary
// draws into exactly 1 (or the swapped pair into exactly 0).
TEST(Beta, LargeShapeBesideASmallOneStaysInsideTheInterval) {
  auto s = make_stream(21);
  int ones = 0, zeros = 0;
  for (int i = 0; i < 20000; ++i) {
    ones += qor::zrndbet(200.0, 0.5, s.get()) == 1.0;
    zeros += qor::zrndbet(0.5, 200.0, s.get()) == 0.0;
  }
  // With a second shape of 0.5 the density grows without bound towards 1, so a rare draw may round
  // to exactly 1; hence a small allowance and not zero.
  EXPECT_LE(ones, 2);
  EXPECT_LE(zeros, 2);
}

TEST(Cauchy, EveryDrawIsFinite) {
  auto s = make_stream(14);
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(std::isfinite(qor::zrndcau(s.get())));
}

// The log lines that action writes, and the number of them that are errors.
std::string log_of(const std::function<void()>& action, int* errors) {
  std::FILE* f = std::tmpfile();
  qor::platform::set_log_stream(f);
  qor::platform::reset_error_line_count();
  action();
  *errors = qor::platform::error_line_count();
  // The log goes back to stderr before the file is closed, so it never points at a closed stream.
  qor::platform::set_log_stream(stderr);
  // Reading after writing on the same FILE needs a repositioning call in between.
  std::rewind(f);
  std::string text;
  // An int keeps EOF distinct from every byte value.
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

// A start probability below the inversion's floor cannot arise from n <= 300 or from a small
// n p; the set-up of such a pair is placed in the block as the cache would hold it.
TEST(BinomialUnderflow, LineIsWrittenOncePerStreamAndDrawsAreMissing) {
  int errors = 0;
  std::string text = log_of(
      [] {
        for (int stream_number = 0; stream_number < 2; ++stream_number) {
          auto s = make_stream(17);
          qor::zrndbin(40, 0.2, s.get());
          // The draw before this fills the cache for 40 and 0.2. The calls below must repeat that
          // very pair, since other parameters would compute a new f0 and lose the planted value.
          s->binom.f0 = 1e-310;
          for (int i = 0; i < 3; ++i) EXPECT_TRUE(qor::is_missing(qor::zrndbin(40, 0.2, s.get())));
          EXPECT_EQ(s->binom.underflow_noted, 1);
        }
      },
      &errors);
  // Each stream makes three failing draws, but its underflow_noted flag lets only the first write
  // a line; a new stream starts with the flag clear.
  EXPECT_EQ(errors, 2) << "one line per stream";
  const std::string line =
      "The RANBIN function has underflowed. Try multiple smaller values for the number of trials "
      "and add the variates.";
  std::size_t first = text.find(line);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find(line, first + 1), std::string::npos) << text;
}

TEST(Wishart, OneDimensionIsTheScaledGammaDraw) {
  auto pool = make_pool();
  qor::ZWISHGEN* gen = qor::zwishin(1, 5.0, 4242, pool.get());
  ASSERT_NE(gen, nullptr);
  auto twin = make_stream(4242);
  for (int i = 0; i < 20; ++i) {
    double out = -1;
    qor::zwishr2(&out, gen);
    // The gamma shape is df / 2 = 2.5; doubled, it is a chi-square value with 5 degrees of
    // freedom.
    EXPECT_EQ(out, std::sqrt(2.0 * qor::zrndgam(2.5, twin.get())) / std::sqrt(5.0));
  }
  // The generator's stream is released by hand, and this has to happen while the pool is still
  // alive.
  qor::zrndfre(gen->stream);
  EXPECT_EQ(qor::zwishin(2, 5.0, 1, nullptr), nullptr);
}

TEST(Wishart, RowsDrawTheDiagonalFirstThenTheNormals) {
  const int dim = 4;
  const double df = 9.5;
  auto pool = make_pool();
  qor::ZWISHGEN* gen = qor::zwishin(dim, df, 77, pool.get());
  ASSERT_NE(gen, nullptr);
  EXPECT_EQ(gen->dim, dim);
  EXPECT_EQ(gen->df, df);
  auto twin = make_stream(77);
  std::vector<double> out(dim * (dim + 1) / 2);
  for (int round = 0; round < 5; ++round) {
    qor::zwishr2(out.data(), gen);
    for (int i = 0; i < dim; ++i) {
      // Row i has shape (df - i) / 2, here 4.75, 4.25, 3.75 and 3.25. The twin has to interleave
      // gammas and normals in the same order, since both consume one stream.
      double d = std::sqrt(2.0 * qor::zrndgam((df - i) / 2.0, twin.get())) / std::sqrt(df);
      ASSERT_EQ(out[qor::zisub(i, i)], d);
      for (int j = 0; j < i; ++j)
        ASSERT_EQ(out[qor::zisub(i, j)], qor::zrndnor(twin.get()) / std::sqrt(df));
    }
  }
  qor::zrndfre(gen->stream);
}

// L L' averages to the identity: its elements have mean delta(i, j) and variance (1 + delta(i, j))
// / df.
TEST(Wishart, FactorProductAveragesToTheIdentity) {
  const int dim = 3, draws = 20000;
  const double df = 8.0;
  auto pool = make_pool();
  qor::ZWISHGEN* gen = qor::zwishin(dim, df, 2024, pool.get());
  double l[6];
  double sum[3][3] = {};
  for (int r = 0; r < draws; ++r) {
    qor::zwishr2(l, gen);
    for (int i = 0; i < dim; ++i)
      for (int j = 0; j <= i; ++j) {
        double w = 0;
        // L is lower triangular, so with j <= i the terms beyond k = j are zero.
        for (int k = 0; k <= j; ++k) w += l[qor::zisub(i, k)] * l[qor::zisub(j, k)];
        sum[i][j] += w;
      }
  }
  for (int i = 0; i < dim; ++i)
    for (int j = 0; j <= i; ++j) {
      // For 20000 draws and df 8 this is about 0.0035 on the diagonal and 0.0025 off it, so the
      // means may stray by about 0.018 and 0.0125.
      double se = std::sqrt((1.0 + (i == j)) / df / draws);
      EXPECT_NEAR(sum[i][j] / draws, i == j ? 1.0 : 0.0, 5 * se) << i << "," << j;
    }
  qor::zrndfre(gen->stream);
}

}  // namespace
