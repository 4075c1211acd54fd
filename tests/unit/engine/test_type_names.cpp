// Type-names vectors: growth, cutting, case-insensitive search and reading by code.
#include <gtest/gtest.h>

#include <string>

#include "engine/type_names.h"
#include "tests/unit/containers/counting_pool.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

TEST(TypeNames, GrowsToTenThenDoublesAndKeepsEntries) {
  testing::EngineContext ctx;
  testing::CountingPool pool;
  ctx.con->current_pool = pool.pool();
  TypeNamesVector vec;
  rskgtyi(ctx.con, &vec, 4);
  int code = 0;
  ASSERT_EQ(rskgtya(ctx.con, &vec, "R0", -1, &code), 0);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(vec.capacity, 10);
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(rskgtya(ctx.con, &vec, ("R" + std::to_string(i)).c_str(), -1, &code), 0);
  EXPECT_EQ(vec.capacity, 10);
  ASSERT_EQ(rskgtya(ctx.con, &vec, "R10", -1, &code), 0);
  EXPECT_EQ(code, 11);
  EXPECT_EQ(vec.capacity, 20);
  EXPECT_EQ(pool.live.size(), 1u);  // the old entries went back to the pool
  EXPECT_EQ(pool.bad_frees, 0);
  NameHead out{};
  ASSERT_EQ(rskgtyg(ctx.con, &vec, 3, &out), 0);
  EXPECT_EQ(std::string(out.text, out.length), "R2");
}

TEST(TypeNames, LongNamesAreCutAndFoundByTheirFullName) {
  testing::EngineContext ctx;
  TypeNamesVector vec;
  rskgtyi(ctx.con, &vec, 6);
  int code;
  EXPECT_EQ(rskgtya(ctx.con, &vec, "graph", -1, &code), 0);
  EXPECT_EQ(rskgtya(ctx.con, &vec, "BARCHART", -1, &code), 0);
  EXPECT_EQ(rskgtys(ctx.con, &vec, "barchart_long", -1), 2);
  EXPECT_EQ(rskgtys(ctx.con, &vec, "BARCHA", 6), 2);
  EXPECT_EQ(rskgtys(ctx.con, &vec, "GRAPH", -1), 1);
  EXPECT_EQ(rskgtys(ctx.con, &vec, "GRAP", -1), 0);
  NameHead out{};
  EXPECT_EQ(rskgtyg(ctx.con, &vec, 0, &out), 1);
  EXPECT_EQ(rskgtyg(ctx.con, &vec, 3, &out), 1);
  rskgtyc(ctx.con, &vec);
  EXPECT_EQ(vec.count, 0);
  EXPECT_EQ(rskgtys(ctx.con, &vec, "GRAPH", -1), 0);
  EXPECT_EQ(rskgtya(ctx.con, &vec, "PIE", -1, &code), 0);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(vec.capacity, 10);  // the memory is kept
}

}  // namespace
}  // namespace qor
