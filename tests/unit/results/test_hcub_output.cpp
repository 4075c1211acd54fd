// The cube table of an output data set: the single table "RESULTS" of an output without an
// aggregation, written row by row and read back with SQLite (a missing measure stored as
// NULL); the refusals (no class variable, a duplicate column, a value outside its levels);
// and the hierarchy names of crossings ("ALL", joined names, shortened names).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/missing.h"
#include "host/pool.h"
#include "platform/kernel/log_sink.h"
#include "platform/library/librefs.h"
#include "results/hcub_output.h"
#include "support/value_sets.h"

namespace qor {
namespace {

struct HcubFixture : ::testing::Test {
  std::filesystem::path dir;
  QORPOOL* pool = nullptr;
  ZVALSET* regions = nullptr;
  char region[4];
  double value = 0;
  HcubOutput* h = nullptr;

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("qor_hcub_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(platform::assign_libref("CUBES", dir.string()), 0);
    pool = xmpoolc(8192, 8192, 2);
    ASSERT_EQ(zvinit(&regions, pool, kZvCharacter, 4, 0), 0);
    for (const char* r : {"US  ", "EU  "}) ASSERT_EQ(zvadd(regions, r), 0);
    ASSERT_EQ(rskhcbo(nullptr, &h, nullptr, "CUBES   ", "RESULTS", 7, "Results", 7, "CUBES   ",
                      "RESULTS", 7),
              0);
    platform::clear_message_events();
  }
  void TearDown() override {
    if (h) (void)rskhcbc(nullptr, h, 1);  // clean-up after a test that left its cube open
    xmpoold(pool);
    platform::clear_libref("CUBES");
    std::filesystem::remove_all(dir);
  }
  int add_region() {
    return rskhcbv(nullptr, h, kHcubLeadingClass, "REGION", -1, 2, "Region", -1, region, 1,
                   regions, "$", 4, 0);
  }
  int add_value() {
    return rskhcbv(nullptr, h, kHcubAnalysis, "VALUE", -1, 1, "Value", -1, &value, 2, nullptr,
                   "BEST", 12, 0);
  }
  int write(const char* r, double v) {
    std::memcpy(region, r, 4);
    value = v;
    return rskhcbw(nullptr, h);
  }
};

std::vector<std::vector<std::string>> query(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::vector<std::string>> rows;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        row.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
      rows.push_back(row);
    }
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

TEST_F(HcubFixture, AnOutputWithoutAggregationIsOneResultsTableReadBackWithMissingAsNull) {
  ASSERT_EQ(add_region(), 0);
  ASSERT_EQ(add_value(), 0);
  ASSERT_EQ(rskhcbe(nullptr, h), 0);
  EXPECT_EQ(h->defined, 1);
  EXPECT_NE(h->table, nullptr) << "the single table is selected at open";
  EXPECT_EQ(write("US  ", 10.5), 0);
  EXPECT_EQ(write("EU  ", missing_value()), 0);
  EXPECT_EQ(write("XX  ", 1), kHcubLeadingValue) << "a value outside its levels";
  EXPECT_EQ(rskhcbc(nullptr, h), 0);
  h = nullptr;
  std::string file = (dir / "results.qor7bhcb").string();
  EXPECT_EQ(query(file, "select name from hierarchy"),
            (std::vector<std::vector<std::string>>{{"RESULTS"}}));
  EXPECT_EQ(query(file, "select trim(REGION), VALUE from \"RESULTS\" order by 1"),
            (std::vector<std::vector<std::string>>{{"EU", "NULL"}, {"US", "10.5"}}));
  EXPECT_EQ(query(file, "select missing_value from cube"),
            (std::vector<std::vector<std::string>>{{"1.0e-37"}}));
}

TEST_F(HcubFixture, NoClassVariableAndNoAggregationIsRefusedWith88) {
  ASSERT_EQ(add_value(), 0);
  EXPECT_EQ(rskhcbe(nullptr, h), kHcubNoClass);
  EXPECT_EQ(h->defined, 0);
  EXPECT_EQ(rskhcbw(nullptr, h), 0) << "a cube that is not defined takes no rows";
  EXPECT_EQ(rskhcbc(nullptr, h, 1), 0);
  h = nullptr;
  EXPECT_FALSE(std::filesystem::exists(dir / "results.qor7bhcb"));
}

TEST_F(HcubFixture, AColumnNameGivenTwiceIsRefused) {
  ASSERT_EQ(add_value(), 0);
  EXPECT_EQ(add_value(), kHcubDuplicate);
  // Blanks pad the shorter name: "VALUE " is the same column.
  EXPECT_EQ(rskhcbv(nullptr, h, kHcubAnalysis, "VALUE ", -1, 1, nullptr, 0, &value, 3, nullptr,
                    nullptr, 0, 0),
            kHcubDuplicate);
  ASSERT_EQ(add_region(), 0);
  ASSERT_EQ(rskhcbe(nullptr, h), 0);
  EXPECT_EQ(h->analysis.size(), 1u);
}

// The duplicate's message counts against the run's internal errors: the first ten are shown,
// the eleventh gives the note that no more are, and every duplicate is still refused.
TEST_F(HcubFixture, DuplicateMessagesAreShownTenTimesARun) {
  ASSERT_EQ(add_value(), 0);
  platform::reset_internal_error_count();
  platform::clear_message_events();
  int refused = 0;
  for (int i = 0; i < 12; ++i) refused += add_value() == kHcubDuplicate;
  EXPECT_EQ(refused, 12);
  int shown = 0, capped = 0;
  for (const platform::MessageEvent& e : platform::message_events()) {
    if (e.set == 1 && e.number == 9) {
      ++shown;
      EXPECT_NE(e.args.at(0).find("rskhcbv: duplicate name \"VALUE\""), std::string::npos);
    }
    capped += e.set == 1 && e.number == 10;
  }
  EXPECT_EQ(shown, 10);
  EXPECT_EQ(capped, 1);
  platform::reset_internal_error_count();
}

TEST(HcubHierarchyName, NamesOfCrossings) {
  int shortened = 0;
  std::vector<std::string> none, one{"DESK"}, two{"DESK", "REGION"};
  std::vector<std::string> long_names{"COUNTERPARTY_GROUP", "BUSINESS_LINE_NAME"};
  EXPECT_EQ(hcub_hierarchy_name(nullptr, &shortened), "RESULTS");
  EXPECT_EQ(hcub_hierarchy_name(&none, &shortened), "ALL");
  EXPECT_EQ(hcub_hierarchy_name(&one, &shortened), "DESK");
  EXPECT_EQ(hcub_hierarchy_name(&two, &shortened), "DESK/REGION");
  EXPECT_EQ(shortened, 0);
  std::string first = hcub_hierarchy_name(&long_names, &shortened);
  std::string second = hcub_hierarchy_name(&long_names, &shortened);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first, "COUNTERPARTY_GROUP/BUSINESS_...1");
  EXPECT_EQ(second, "COUNTERPARTY_GROUP/BUSINESS_...2");
}

}  // namespace
}  // namespace qor
