// The UNITTEST statement's self-tests: the hash table, data set and counterparty tests run,
// each adds one record, and the summary of NOTE lines reports them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/library.h"
#include "credit/self_tests.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// Gives each test its own engine context and empty directory. The fixture does not assign TLIB
// itself: a test that needs the library calls assign_tlib first.
class SelfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps the path apart for parallel processes and for tests within
    // one process.
    dir = std::filesystem::temp_directory_path() /
          ("qor_selftest_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  // TLIB is released before its directory is deleted, and the result is ignored because a test may
  // never have assigned it.
  void TearDown() override {
    (void)xhldas2("TLIB");  // cleanup
    // With an error_code, remove_all reports a failed deletion here instead of throwing out of the
    // teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void assign_tlib() {
    std::string p = dir.string();
    // A failed ASSERT leaves only this helper; the calling test records the failure and carries
    // on.
    ASSERT_EQ(xhlasn2("TLIB", p.data(), static_cast<int>(p.size()), nullptr), 0);
  }
  testing::EngineContext ctx;
  std::filesystem::path dir;
};

TEST_F(SelfTest, EveryTestPassesWithTheTestLibrary) {
  assign_tlib();
  std::string log = testing::capture_log([&] { EXPECT_EQ(unittest_stmt(ctx.con), 0); });
  for (const char* want :
       {"NOTE:  UNIT TEST RESULTS FOR RADA\n", "NOTE:  TOTAL TESTS: 8\n",
        "NOTE:  TOTAL FAILURES: 0\n", "NOTE:  TOTAL TEST_MINOR FAILURES: 0\n",
        "NOTE:  TOTAL SERIOUS FAILURES: 0\n", "NOTE:  INDIVIDUAL TESTS\n",
        "NOTE:  TEST NAME HASHTABLESIZE 1\n", "NOTE:  TEST HASHTABLESIZE 1000000 WAS A SUCCESS\n",
        "NOTE:  TEST DATASETTEST WAS A SUCCESS\n", "NOTE:  TEST COUNTERPARTYTEST WAS A SUCCESS\n",
        "NOTE:   No Errors!\n"})
    EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
  // The newline matters: the summary's "FAILURES: 0" lines do not match, only a line ending in
  // FAILURE does.
  EXPECT_EQ(log.find("FAILURE\n"), std::string::npos) << log;
  const std::string closing =
      "NOTE:  TEST COUNTERPARTYTEST WAS A SUCCESS\nNOTE:   No Errors!\n"
      "NOTE:  =====================\n";
  // Checked first because the unsigned subtraction below would wrap on a shorter log.
  ASSERT_GE(log.size(), closing.size());
  EXPECT_EQ(log.substr(log.size() - closing.size()), closing);
}

TEST_F(SelfTest, WithoutTheTestLibraryOnlyTheDataSetTestFails) {
  unit_tests* list = new_unit_tests(ctx.con);
  ASSERT_NE(list, nullptr);
  // The call returns 0 although its test fails; the failure shows only in the record added to the
  // list.
  EXPECT_EQ(test_dataset(ctx.con, list), 0);
  EXPECT_EQ(test_cpty(ctx.con, list), 0);
  ASSERT_EQ(list->total, 2);
  EXPECT_EQ(list->failures, 1);
  EXPECT_EQ(list->serious_failures, 1);
  EXPECT_EQ(list->first->result, kTestSeriousFailure);
  EXPECT_STREQ(list->first->notes, "Error opening dataset");
  EXPECT_EQ(list->last->result, kTestSuccess);
  EXPECT_STREQ(list->last->notes, "No Errors!");
}

TEST_F(SelfTest, TheListCountsEachKindOfResult) {
  unit_tests* list = new_unit_tests(ctx.con);
  struct Case {
    // A null mark leaves the result that new_unit_test set, which counts as no failure.
    void (*mark)(unit_test*);
  } cases[] = {{nullptr}, {&MINOR_FAILURE}, {&SERIOUS_FAILURE}, {&MINOR_FAILURE}};
  for (const auto& c : cases) {
    unit_test* t = new_unit_test(ctx.con, "T");
    if (c.mark) c.mark(t);
    add_unit_test(list, t);
  }
  EXPECT_EQ(list->total, 4);
  // Two minor and one serious make 3; the unmarked record raises only the total.
  EXPECT_EQ(list->failures, 3);
  EXPECT_EQ(list->minor_failures, 2);
  EXPECT_EQ(list->serious_failures, 1);
  unit_test* odd = new_unit_test(ctx.con, "ODD");
  // A result of 7 moves the total from 4 to 5 but no failure count.
  odd->result = 7;
  add_unit_test(list, odd);
  EXPECT_EQ(list->total, 5);
  EXPECT_EQ(list->failures, 3);
}

}  // namespace
}  // namespace qor
