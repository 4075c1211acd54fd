// Time grids and statistics sets: definition through the environment stand-in, elements in
// ascending order of years, the element vector, redefinition, clearing and printing.
#include <gtest/gtest.h>

#include <string>

#include "engine/statistics_sets.h"
#include "engine/time_grids.h"
#include "host/missing.h"
#include "records/object_kinds.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

NameHead text(const char* s) {
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(s)), const_cast<char*>(s)};
}

TEST(TimeGrid, UnitsConvertToYears) {
  struct Case {
    double value;
    int unit;
    double years;
  } cases[] = {{365.25, kUnitDay, 1}, {2, kUnitWeek, 14 / 365.25},       {6, kUnitMonth, 0.5},
               {3, kUnitYear, 3},     {36, kUnitHour, 36 / 365.25 / 24}, {7, 99, 7},
               {-12, kUnitMonth, -1}};
  for (const auto& c : cases) {
    TimeGridElement e{};
    EXPECT_DOUBLE_EQ(rsktime(&e, c.value, c.unit), c.years) << c.value << " " << c.unit;
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.unit, c.unit);
    EXPECT_DOUBLE_EQ(e.years, c.years);
  }
  EXPECT_DOUBLE_EQ(rsktime(nullptr, 24, kUnitMonth), 2);
}

class TimeGrids : public ::testing::Test {
 protected:
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKTGD* define(const char* name) {
    NameHead n = text(name);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rsktgdd(con, &entry, &n, nullptr, nullptr), 0);
    return entry ? static_cast<RSKTGD*>(entry->record) : nullptr;
  }
};

TEST_F(TimeGrids, ElementsAscendAndTheVectorIsInYears) {
  RSKTGD* grid = define("Lags");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(rsktgda(con, grid, 1, kUnitYear), 0);
  ASSERT_EQ(rsktgda(con, grid, 6, kUnitMonth), 0);
  ASSERT_EQ(rsktgda(con, grid, 1, kUnitDay), 0);
  ASSERT_EQ(rsktgde(con, grid), 0);
  ASSERT_EQ(grid->count, 3);
  const double expected[] = {0, 1 / 365.25, 0.5, 1};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(grid->vector[i], expected[i]) << i;
  EXPECT_EQ(grid->head->unit, kUnitDay);
  EXPECT_EQ(grid->tail->unit, kUnitYear);
  // Equal times keep the order of addition, wherever they go.
  EXPECT_EQ(rsktgda(con, grid, 12, kUnitMonth), 0);
  EXPECT_EQ(rsktgda(con, grid, 182.625, kUnitDay), 0);
  std::vector<int> units;
  for (TimeGridElement* e = grid->head; e; e = e->next) units.push_back(e->unit);
  EXPECT_EQ(units, (std::vector<int>{kUnitDay, kUnitMonth, kUnitDay, kUnitYear, kUnitMonth}));
  EXPECT_EQ(grid->vector_count, 4);  // adding after the build leaves the vector alone
  NameHead n = text("LAGS");
  EXPECT_EQ(rsktgd(con, &n)->record, grid);
}

TEST_F(TimeGrids, ANegativeValueIsReportedAndKept) {
  RSKTGD* grid = define("g");
  EXPECT_EQ(rsktgda(con, grid, -2, kUnitDay), 0);
  EXPECT_EQ(testing::count_message(598, 1190), 1);
  EXPECT_EQ(grid->count, 1);
}

TEST_F(TimeGrids, RedefiningClearsTheGridAndRecyclesItsElements) {
  RSKTGD* grid = define("curve");
  EXPECT_EQ(rsktgda(con, grid, 1, kUnitYear), 0);
  EXPECT_EQ(rsktgda(con, grid, 2, kUnitYear), 0);
  EXPECT_EQ(rsktgde(con, grid), 0);
  TimeGridElement* first = grid->head;
  EXPECT_EQ(define("CURVE"), grid);
  EXPECT_EQ(grid->count, 0);
  EXPECT_EQ(grid->vector, nullptr);
  EXPECT_EQ(con->free->time_grid_elements, first);
  EXPECT_EQ(std::string(grid->name.text, grid->name.length), "CURVE");
  NameHead n = text("curve");
  RSKOBJF* entry = rsktgd(con, &n);
  rsktgdf(con, grid);
  EXPECT_EQ(con->free->time_grids, grid);
  EXPECT_EQ(entry->kind, kObjTimeGrid);
}

TEST_F(TimeGrids, PrintingPutsTheElementsOnOneLine) {
  RSKTGD* grid = define("Short");
  EXPECT_EQ(rsktgda(con, grid, 1, kUnitWeek), 0);
  EXPECT_EQ(rsktgda(con, grid, 3, kUnitMonth), 0);
  std::string out = testing::capture_listing([&] { rsktgdp(con, grid); });
  EXPECT_EQ(testing::count_message(598, 2266), 1);
  EXPECT_EQ(testing::count_message(598, 2267), 1);
  auto week = out.find("Week");
  auto month = out.find("Month");
  ASSERT_NE(week, std::string::npos);
  ASSERT_NE(month, std::string::npos);
  EXPECT_EQ(out.find('\n', week), out.find('\n', month));
}

class StatisticsSets : public TimeGrids {};

TEST_F(StatisticsSets, EntriesKeepTheirOrderAndPrint) {
  NameHead name = text("Stats");
  RSKOBJF* entry = nullptr;
  ASSERT_EQ(rsktsgd(con, &entry, &name, nullptr, nullptr), 0);
  auto* set = static_cast<RSKTSG*>(entry->record);
  struct Case {
    int statistic;
    const char* variable;
    const char* result;
  } entries[] = {{1, "Holding", "TotalHolding"}, {6, "Holding", "MaxHolding"}, {77, "x", "y"}};
  for (const auto& e : entries) {
    NameHead v = text(e.variable), r = text(e.result);
    ASSERT_EQ(rsktsga(con, set, e.statistic, &v, &r), 0);
  }
  EXPECT_EQ(set->count, 3);
  EXPECT_EQ(set->head->statistic, 1);
  EXPECT_EQ(set->tail->statistic, 77);
  std::string out = testing::capture_listing([&] { rsktsgp(con, set); });
  EXPECT_EQ(testing::count_message(598, 2282), 3);
  EXPECT_LT(out.find("TotalHolding"), out.find("MaxHolding"));
  EXPECT_NE(out.find("*unknown*"), std::string::npos);
  StatisticEntry* first = set->head;
  ASSERT_EQ(rsktsgd(con, &entry, &name, nullptr, nullptr), 0);
  EXPECT_EQ(entry->record, set);
  EXPECT_EQ(set->count, 0);
  EXPECT_EQ(con->free->statistics_elements, first);
  NameHead upper = text("STATS");
  EXPECT_EQ(rsktsg(con, &upper), entry);
  rsktsgf(con, set);
  EXPECT_EQ(con->free->statistics_sets, set);
}

}  // namespace
}  // namespace qor
