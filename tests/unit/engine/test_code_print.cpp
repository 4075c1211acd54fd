// The printout of the data-type and role tables against its committed listing
// (QOR_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/code_tables.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

void compare_golden(const std::string& name, const std::string& actual) {
  std::string path = std::string(QOR_SOURCE_DIR) + "/tests/unit/engine/golden/" + name;
  const char* update = std::getenv("QOR_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(path) << actual;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str());
}

TEST(CodeTablePrintout, MatchesTheCommittedListing) {
  testing::EngineContext ctx;
  std::string out = testing::capture_listing([&] { rskcdpt(ctx.con); });
  out += testing::capture_listing([&] { rskcdpr(ctx.con); });
  compare_golden("code_tables.lst", out);
  EXPECT_EQ(testing::count_message(598, 41), 1);
  EXPECT_EQ(testing::count_message(598, 33), 1);
}

TEST(CodeTablePrintout, DebugShowsTheRateFlagsOfRoles) {
  testing::EngineContext ctx;
  ctx.con->debug = 1;
  std::string out = testing::capture_listing([&] { rskcdpr(ctx.con); });
  compare_golden("code_tables_debug.lst", out);
}

}  // namespace
}  // namespace qor
