// A run context for the market data tests: risk factors with their value, standard-deviation
// and matrix-row cells, an execution block with a working pool, a library MD of its own for
// the generated data sets, and market data sources defined over them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "engine/market_data_readers.h"
#include "engine/market_data_registry.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/run_lists.h"
#include "engine/system_variables.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor::testing {

// Days from 1 January 1960 of a few weekdays of January 2024 (the 1st is a Monday).
constexpr double kJan1 = 23376;
inline double jan(int day) { return kJan1 + day - 1; }

class MarketDataTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    con->project_pool = xmpoolc(65536, 65536, 2);
    con->exec = &exec;
  }
  void TearDown() override {
    con->exec = nullptr;
    xmpoold(con->project_pool);
    con->project_pool = nullptr;
  }

  // Defines numeric risk factors and builds the run's lists; each factor gets its cells.
  void factors(const std::vector<const char*>& names) {
    ASSERT_EQ(rskvar1(con), 0);
    for (const char* n : names) ASSERT_EQ(define(con, {.name = n}), 0) << n;
    ASSERT_EQ(rskvar0(con), 0);
    for (VariableListNode* node = con->lists.risk_factors.head; node; node = node->next) {
      cells.push_back({missing_value(), missing_value(), missing_value()});
      node->var->value_cell = &cells.back()[0];
      node->var->std_cell = &cells.back()[1];
      node->var->row_cell = &cells.back()[2];
    }
  }
  RSKVAR* var(const char* name) { return find_var(con, name); }

  // Defines market data source name over data set MD.<member>; interval null for none.
  RSKIDS* source(const char* name, int type, const char* member, const char* interval = nullptr,
                 const char* name_column = nullptr) {
    ZINTERVAL rec{};
    if (interval) {
      EXPECT_EQ(zintstr(interval, -1, &rec), 0);
    }
    std::string ds = std::string("MD.") + member;
    NameHead n = text(name), d = text(ds.c_str());
    NameHead c = text(name_column ? name_column : "");
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(
        rskidsd(con, &entry, &n, nullptr, type, interval ? &rec : nullptr, &d, &c, nullptr, 0, 0),
        0);
    return entry ? static_cast<RSKIDS*>(entry->record) : nullptr;
  }
  RSKIDS* source_record(const char* name) {
    NameHead n = text(name);
    RSKOBJF* entry = rskids(con, &n);
    return entry ? static_cast<RSKIDS*>(entry->record) : nullptr;
  }
  // Adds a source name to the run's list.
  void run_list(const char* name) {
    ASSERT_EQ(rsklsta(con, &exec.sources_head, &exec.sources_tail, name, -1), 0);
  }
  // A name list of one name, owned by the test.
  NameListNode* names(const char* name) {
    lists.emplace_back();
    rskname(con, &lists.back().name, name, -1);
    return &lists.back();
  }
  int write(const std::string& member, const std::vector<TestColumn>& cols,
            const std::vector<TestRow>& rows) {
    return write_test_dataset("MD", member, cols, rows);
  }
  static ZINTERVAL interval(const char* name) {
    ZINTERVAL rec{};
    EXPECT_EQ(zintstr(name, -1, &rec), 0);
    return rec;
  }

  TempLibrary library{"MD"};
  RSKEXEC exec{};
  std::deque<std::vector<double>> cells;
  std::deque<NameListNode> lists;
};

}  // namespace qor::testing
