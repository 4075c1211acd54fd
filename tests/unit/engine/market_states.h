// A run laid out for the market-state tests: risk factors (lagged ones over their lag time
// grids) with their cells at buffer offsets in a current-state area and a base-case area that
// start with the state header, a market-state buffer, the change-flag sets and an execution
// block with a working pool, as the run lays them out.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "engine/lag_values.h"
#include "engine/market_state_buffer.h"
#include "engine/time_grids.h"
#include "tests/unit/engine/market_data.h"

namespace qor::testing {

class MarketStateTest : public MarketDataTest {
 protected:
  void TearDown() override {
    for (RSKVAR* v = con->variables_head; v; v = v->next) v->value = v->copy = nullptr;
    MarketDataTest::TearDown();
  }

  // A time grid of points in years (or in the unit given with each).
  RSKTGD* grid(const char* name, const std::vector<std::pair<double, int>>& points) {
    NameHead n = text(name);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rsktgdd(con, &entry, &n, nullptr, nullptr), 0);
    auto* g = entry ? static_cast<RSKTGD*>(entry->record) : nullptr;
    for (auto [value, unit] : points) EXPECT_EQ(rsktgda(con, g, value, unit), 0);
    return g;
  }
  RSKTGD* grid_in_years(const char* name, const std::vector<double>& years) {
    std::vector<std::pair<double, int>> points;
    for (double y : years) points.emplace_back(y, kUnitYear);
    return grid(name, points);
  }

  // Defines the variables (then the elements of arrays: array name, element name) and builds
  // the run's lists; lagged factors are marked as used.
  void build(const std::vector<VarSpec>& specs,
             const std::vector<std::pair<const char*, const char*>>& elements = {}) {
    ASSERT_EQ(rskvar1(con), 0);
    for (const VarSpec& s : specs) ASSERT_EQ(define(con, s), 0) << s.name;
    for (auto [array, element] : elements) {
      NameHead e = text(element);
      ASSERT_EQ(rskarya(con, var(array), &e), 0) << element;
    }
    ASSERT_EQ(rskvar0(con), 0);
    for (VariableListNode* n = con->lists.lags.head; n; n = n->next) {
      set_attr(n->var, kAttrUsed);
      ASSERT_EQ(rsktgde(con, n->var->lag_grid), 0);
    }
  }

  // Lays out every risk factor (and array) in the areas, carried in market states with the
  // next change bit, with a buffer of states blocks.
  void lay_out(int states) {
    std::int64_t offset = sizeof(MarketStateHeader);
    int bit = 0;
    std::vector<std::pair<RSKVAR*, std::int64_t>> at;
    auto place = [&](RSKVAR* v) {
      int n = v->data_type == kTypeArray ? v->points
              : has_attr(v, kAttrLagged) ? static_cast<int>(v->dimension)
                                         : 1;
      at.emplace_back(v, offset);
      v->buffer_offset = static_cast<std::int32_t>(offset);
      v->change_bit = bit++;
      v->in_states = 1;
      offset += 8 * (n > 0 ? n : 1);
    };
    for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) place(n->var);
    for (VariableListNode* n = con->lists.arrays.head; n; n = n->next)
      if (n->var->buffer_offset == 0) place(n->var);
    rate_offset = offset;
    offset += 8 * kRateSlots;
    exec.area_size = offset;
    current.assign(offset / 8, 0.0);
    base.assign(offset / 8, 0.0);
    buffer.assign(states * offset / 8, 0.0);
    saved.assign(at.size(), 0.0);
    for (std::size_t i = 0; i < at.size(); ++i) {
      RSKVAR* v = at[i].first;
      v->value = reinterpret_cast<unsigned char*>(current.data()) + at[i].second;
      v->copy = reinterpret_cast<unsigned char*>(base.data()) + at[i].second;
      v->value_cell = static_cast<double*>(v->value);
      v->cells[2] = &saved[i];
    }
    exec.current_area = reinterpret_cast<unsigned char*>(current.data());
    exec.base_area = reinterpret_cast<unsigned char*>(base.data());
    exec.header = reinterpret_cast<MarketStateHeader*>(exec.current_area);
    exec.state_vectors = reinterpret_cast<unsigned char*>(buffer.data());
    exec.state_count = states;
    exec.check_value = kCheck;
    exec.states_kept = 1;
    exec.change_flag_bytes = (bit + kRateSlots + 7) / 8;
    flags.assign(2 * exec.change_flag_bytes, 0);
    saved_flags.assign(exec.change_flag_bytes, 0);
    exec.change_flags = flags.data();
    exec.saved_change_flags = saved_flags.data();
    next_bit = bit;
    if (RSKVAR* date = con->system_vars[kSysDate]) exec.date_cell = cell(date);
    // The system variables that the lag and change-flag rules read get a cell of their own.
    for (SystemVariable s : {kSysSimulationTime, kSysBaseCase, kSysSimulationReplication,
                             kSysSimulationHorizon, kSysSimulationCase}) {
      RSKVAR* v = con->system_vars[s];
      if (!v || v->value) continue;
      system_cells.push_back(0);
      v->value = &system_cells.back();
      v->change_bit = -1;
    }
  }

  // Puts an exchange-rate entry in the run's rate list with its value cell and change bit.
  void use_rate(RSKFX* e) {
    ASSERT_LT(rate_count, kRateSlots);
    e->block_offset = static_cast<std::int32_t>(rate_offset + 8 * rate_count);
    e->value_cell = reinterpret_cast<double*>(exec.current_area + e->block_offset);
    e->change_bit = next_bit + rate_count;
    ++rate_count;
    e->run_link = nullptr;
    RSKFX** tail = &exec.rates_head;
    while (*tail) tail = &(*tail)->run_link;
    *tail = e;
  }

  static double* cell(RSKVAR* v) { return static_cast<double*>(v->value); }
  static double* base_cell(RSKVAR* v) { return static_cast<double*>(v->copy); }
  double* cur(const char* name) { return cell(var(name)); }
  double* hist(const char* name) { return base_cell(var(name)); }
  const unsigned char* block(int state) { return exec.state_vectors + state * exec.area_size; }
  double in_block(int state, const char* name, int point = 0) {
    double x;
    std::memcpy(&x, block(state) + var(name)->buffer_offset + 8 * point, sizeof x);
    return x;
  }
  const MarketStateHeader& header_of(int state) {
    return *reinterpret_cast<const MarketStateHeader*>(block(state));
  }
  bool flagged(RSKVAR* v) { return change_bit(current_change_set(con), v->change_bit); }
  bool flagged(const char* name) { return flagged(var(name)); }

  static constexpr std::int64_t kCheck = 0x5241444121;
  static constexpr int kRateSlots = 48;
  std::vector<double> current, base, buffer, saved;
  std::vector<unsigned char> flags, saved_flags;
  std::deque<double> system_cells;
  std::int64_t rate_offset = 0;
  int rate_count = 0;
  int next_bit = 0;
};

}  // namespace qor::testing
