// The printout of the data-type and role tables against its committed listing
// (QOR_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <string>

#include "engine/code_tables.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

TEST(CodeTablePrintout, MatchesTheCommittedListing) {
  testing::EngineContext ctx;
  std::string out = testing::capture_listing([&] { rskcdpt(ctx.con); });
  out += testing::capture_listing([&] { rskcdpr(ctx.con); });
  testing::compare_golden("code_tables.lst", out);
  EXPECT_EQ(testing::count_message(598, 41), 1);
  EXPECT_EQ(testing::count_message(598, 33), 1);
}

TEST(CodeTablePrintout, DebugShowsTheRateFlagsOfRoles) {
  testing::EngineContext ctx;
  ctx.con->debug = 1;
  std::string out = testing::capture_listing([&] { rskcdpr(ctx.con); });
  testing::compare_golden("code_tables_debug.lst", out);
}

}  // namespace
}  // namespace qor
