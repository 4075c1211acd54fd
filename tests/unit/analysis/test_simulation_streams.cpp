// The random streams of the simulations: each kind's draws are the numerical library's
// uniforms (committed reference sequences) through the normal quantile, antithetic pairs
// mirror each other, a seed repeats its sequence, SHOCKS rows number the elements, and the
// requests a stream cannot serve are refused without writing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/simulation_streams.h"
#include "engine/rskcon.h"
#include "platform/kernel/log_sink.h"
#include "results/output_datasets.h"
#include "records/execution_block.h"
#include "support/numeric/distributions.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/random/random_fixtures.h"

namespace qor {
namespace {

using random_test::make_pool;
using random_test::read_reference;

// The reference uniforms of one seed (or dimension) of a reference file: column col of the
// rows whose first column is key.
std::vector<double> reference_column(const std::string& file, const std::string& key, int col) {
  std::vector<double> out;
  for (const auto& r : read_reference(file))
    if (r[0] == key) out.push_back(std::stod(r[col]));
  return out;
}

// The twister's uniforms: the reference words, zero words skipped, times 2^-32.
std::vector<double> twister_uniforms(const std::string& seed) {
  std::vector<double> out;
  for (double w : reference_column("random_mt19937.csv", seed, 2))
    if (w != 0) out.push_back(w * 0x1p-32);
  return out;
}

struct StreamFixture {
  testing::EngineContext engine;
  random_test::Pool pool = make_pool();
  RSARAN block{};
  ~StreamFixture() { rsaranf(&block); }
};

TEST(SimulationStreams, DrawsAreTheGeneratorsUniformsThroughTheNormalQuantile) {
  struct Case {
    int kind, dimension, seed;
    std::vector<double> uniforms;
    double tolerance;  // the Faure reference is exact to its decimal digits only
  };
  const Case cases[] = {
      {kStreamLecuyer, 5, 1, reference_column("random_lecuyer.csv", "1", 3), 0},
      {kStreamLecuyer, 4, 12345, reference_column("random_lecuyer.csv", "12345", 3), 0},
      {kStreamTwister, 6, 4357, twister_uniforms("4357"), 0},
      {kStreamTwister, 1, 1, twister_uniforms("1"), 0},
      {kStreamFaure, 3, 0, reference_column("random_faure.csv", "3", 4), 1e-12},
      {kStreamFaure, 5, 0, reference_column("random_faure.csv", "5", 4), 1e-12},
      {kStreamSobol, 2, 0, {0.5, 0.5, 0.25, 0.75, 0.75, 0.25, 0.375, 0.625}, 0},
  };
  for (const Case& c : cases) {
    StreamFixture f;
    ASSERT_EQ(rsarani(f.engine.con, c.kind, c.dimension, c.seed, &f.block, f.pool.get()), 0);
    const std::size_t draws = std::min<std::size_t>(c.uniforms.size() / c.dimension, 60);
    ASSERT_GT(draws, 3u) << c.kind;
    std::vector<double> out(c.dimension);
    for (std::size_t d = 0; d < draws; ++d) {
      ASSERT_EQ(rsaranv(f.engine.con, out.data(), c.dimension, &f.block, 2.0), 0);
      for (int i = 0; i < c.dimension; ++i) {
        double expected = 2.0 * zprobit(c.uniforms[d * c.dimension + i]);
        if (c.tolerance == 0)
          ASSERT_EQ(out[i], expected) << "kind " << c.kind << " draw " << d << " element " << i;
        else
          ASSERT_NEAR(out[i], expected, c.tolerance) << "kind " << c.kind << " draw " << d;
      }
    }
    EXPECT_EQ(f.block.draws, static_cast<int>(draws));
  }
}

TEST(SimulationStreams, AntitheticKindsPairEachDrawWithItsMirror) {
  struct Case {
    int kind;
    std::vector<double> uniforms;
  };
  const Case cases[] = {
      {kStreamAntitheticLecuyer, reference_column("random_lecuyer.csv", "1", 3)},
      {kStreamAntitheticTwister, twister_uniforms("4357")},
  };
  constexpr int kDim = 4;
  for (const Case& c : cases) {
    StreamFixture f;
    ASSERT_EQ(rsarani(f.engine.con, c.kind, kDim, c.kind == kStreamAntitheticLecuyer ? 1 : 4357,
                      &f.block, f.pool.get()),
              0);
    double first[kDim], second[kDim];
    for (int pair = 0; pair < 5; ++pair) {
      ASSERT_EQ(rsaranv(f.engine.con, first, kDim, &f.block, 1.5), 0);
      ASSERT_EQ(rsaranv(f.engine.con, second, kDim, &f.block, 1.5), 0);
      for (int i = 0; i < kDim; ++i) {
        // The fresh half draws new uniforms pair after pair: nothing is drawn for the mirror.
        double u = c.uniforms[pair * kDim + i];
        EXPECT_EQ(first[i], 1.5 * zprobit(u)) << c.kind << " pair " << pair;
        EXPECT_EQ(second[i], 1.5 * zprobit(1.0 - u)) << c.kind << " pair " << pair;
        EXPECT_NEAR(first[i] + second[i], 0.0, 1e-9) << c.kind << " pair " << pair;
      }
    }
  }
}

TEST(SimulationStreams, TheSameSeedRepeatsTheSequenceAndAnotherSeedDoesNot) {
  for (int kind :
       {kStreamLecuyer, kStreamAntitheticLecuyer, kStreamTwister, kStreamAntitheticTwister}) {
    auto draw = [kind](int seed) {
      StreamFixture f;
      EXPECT_EQ(rsarani(f.engine.con, kind, 3, seed, &f.block, f.pool.get()), 0);
      std::vector<double> all;
      double v[3];
      for (int d = 0; d < 6; ++d) {
        EXPECT_EQ(rsaranv(f.engine.con, v, 3, &f.block, 1.0), 0);
        all.insert(all.end(), v, v + 3);
      }
      return all;
    };
    EXPECT_EQ(draw(777), draw(777)) << kind;
    EXPECT_NE(draw(777), draw(778)) << kind;
  }
}

TEST(SimulationStreams, ShocksRowsCarryTheElementNumbers) {
  testing::EngineContext engine;
  auto pool = make_pool();
  RSKEXEC exec{};
  OutputRunState outputs{};
  exec.output_state = &outputs;
  engine.con->exec = &exec;
  RSKOUTD* d = output_descriptor(&outputs, kOutShocks);
  ASSERT_NE(d, nullptr);
  // An open descriptor without a data set: the rows go nowhere, the record keeps the last.
  d->open = 1;
  d->kind = kOutShocks;
  RSARAN block{};
  ASSERT_EQ(rsarani(engine.con, kStreamLecuyer, 3, 9, &block, pool.get()), 0);
  double v[3];
  ASSERT_EQ(rsaranv(engine.con, v, 3, &block, 1.0), 0);
  EXPECT_EQ(outputs.record.i, 3);
  EXPECT_EQ(outputs.record.z, v[2]);
  ASSERT_EQ(rsaranv(engine.con, v, 1, &block, 1.0), 0);
  EXPECT_EQ(outputs.record.i, 1);
  EXPECT_EQ(outputs.record.z, v[0]);
  engine.con->exec = nullptr;
}

TEST(SimulationStreams, RequestsAStreamCannotServeAreRefusedWithoutWriting) {
  struct Case {
    int kind, dimension, n;
    bool opens;
    bool internal_error;
  };
  const Case cases[] = {
      {0, 3, 3, false, true},              // kind 0: unknown at opening
      {7, 3, 3, false, true},              // beyond the table
      {kStreamTwister, 4, 2, true, true},  // neither 1 nor the dimension
      {kStreamTwister, 4, 8, true, true},  // longer than the dimension
      {kStreamAntitheticTwister, 4, 3, true, true},
      {kStreamSobol, 2, 3, true, true},              // more than a point holds
      {kStreamAntitheticLecuyer, 2, 3, true, true},  // more than the mirror buffer keeps
  };
  for (const Case& c : cases) {
    StreamFixture f;
    platform::clear_message_events();
    platform::reset_internal_error_count();
    int opened = rsarani(f.engine.con, c.kind, c.dimension, 5, &f.block, f.pool.get());
    std::vector<double> out(c.n + 2, -7.0);
    if (c.opens) {
      ASSERT_EQ(opened, 0) << c.kind;
      platform::clear_message_events();
      EXPECT_EQ(rsaranv(f.engine.con, out.data(), c.n, &f.block, 1.0), 1) << c.kind;
      for (double v : out) EXPECT_EQ(v, -7.0) << "kind " << c.kind << " wrote";
      EXPECT_EQ(f.block.draws, 0);
    } else {
      EXPECT_EQ(opened, 1) << c.kind;
    }
    auto ev = platform::message_events();
    bool reported = !ev.empty() && ev.back().set == 1 && ev.back().number == 9;
    EXPECT_EQ(reported, c.internal_error) << c.kind << " n " << c.n;
  }
  // Kind 0 names itself in the report.
  StreamFixture f;
  platform::clear_message_events();
  platform::reset_internal_error_count();
  EXPECT_EQ(rsarani(f.engine.con, 0, 3, 5, &f.block, f.pool.get()), 1);
  auto ev = platform::message_events();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back().args.at(0), "rsarani: Unknown generator kind 0");
}

TEST(SimulationStreams, AnAntitheticStreamWithoutItsBufferNeverDraws) {
  StreamFixture f;
  ASSERT_EQ(rsarani(f.engine.con, kStreamAntitheticLecuyer, 3, 5, &f.block, f.pool.get()), 0);
  // As after a failed allocation: no buffer, size 0.
  f.block.antithetic = nullptr;
  f.block.antithetic_bytes = 0;
  double out[3] = {-7, -7, -7};
  EXPECT_EQ(rsaranv(f.engine.con, out, 3, &f.block, 1.0), 1);
  EXPECT_EQ(out[0], -7);
  EXPECT_EQ(f.block.draws, 0);
}

}  // namespace
}  // namespace qor
