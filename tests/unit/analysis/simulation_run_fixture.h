// The run fixture of the simulation kernel's tests: a simulation analysis laid out in a run
// context with factors of their own value cells, categories, and a test generator that sets
// each factor of weight 1.0 to base + replication + horizon and hands each state to the sink.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "analysis/simulation_kernel.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/run/analysis_run_context.h"

namespace qor::sim_test {

using testing::VarSpec;

// What the test completer saw of each state.
struct SeenState {
  int sim_case, replication, horizon;
  std::int64_t state;
  bool reference;
  std::vector<double> factors;
};
inline std::vector<SeenState> g_seen;
inline std::vector<int> g_generator_cases;
inline std::vector<std::vector<double>> g_weights;
inline int g_resolutions = 0;

inline int test_complete(RSKCON*, AnalysisProcessing* aps, std::int64_t state, int replication,
                  int horizon, bool reference) {
  const SimulationLayout* s = simulation_layout(aps);
  SeenState seen{s->current_case, replication, horizon, state, reference, {}};
  for (int i = 0; i < s->factor_count; ++i)
    seen.factors.push_back(*static_cast<double*>(s->factors[i]->value));
  g_seen.push_back(seen);
  return 0;
}

inline int test_resolve(RSKCON*, AnalysisProcessing*) {
  ++g_resolutions;
  return 0;
}

// Sets each factor of weight 1.0 to base + replication + horizon and hands each state on.
inline int test_generator(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case) {
  const SimulationLayout* s = simulation_layout(aps);
  g_generator_cases.push_back(sim_case);
  g_weights.emplace_back(s->weights, s->weights + s->factor_count + 1);
  int worst = 0;
  for (int r = 0; r < s->replications; ++r)
    for (int h = 0; h < s->horizon_count; ++h) {
      for (int i = 0; i < s->factor_count; ++i)
        if (simulation_weight(aps, i) == 1.0)
          *static_cast<double*>(s->factors[i]->value) = s->base_values[i] + r + h;
      worst = std::max(worst, sink(con, aps, sim_case, r, h));
    }
  return worst;
}

class SimulationRun : public testing::AnalysisRun {
 protected:
  void SetUp() override {
    AnalysisRun::SetUp();
    g_seen.clear();
    g_generator_cases.clear();
    g_weights.clear();
    g_resolutions = 0;
    ASSERT_NE(analysis_layout(con), nullptr);
  }
  // A factor of the analysis with its own value cell.
  RSKVAR* factor(const char* name, double base, const char* category = nullptr) {
    RSKVAR* v = nullptr;
    EXPECT_EQ(testing::define(con, {.name = name}, &v), 0);
    cells.push_back(std::make_unique<double>(base));
    v->value = cells.back().get();
    if (category) {
      NameHead c = testing::text_name(category);
      EXPECT_EQ(rskvarb(con, v, &c), 0);
    }
    auto node = std::make_unique<VariableListNode>();
    node->var = v;
    if (structure.aps.run_factors.tail)
      structure.aps.run_factors.tail->next = node.get();
    else
      structure.aps.run_factors.head = node.get();
    structure.aps.run_factors.tail = node.get();
    ++structure.aps.run_factors.count;
    list_nodes.push_back(std::move(node));
    return v;
  }
  void category(int kind, const char* name) {
    auto node = std::make_unique<NameListNode>();
    rskname(con, &node->name, name, static_cast<int>(std::strlen(name)));
    RSKANL& a = structure.a;
    if (a.categories_tail[kind])
      a.categories_tail[kind]->next = node.get();
    else
      a.categories_head[kind] = node.get();
    a.categories_tail[kind] = node.get();
    ++a.category_counts[kind];
    nodes.push_back(std::move(node));
  }
  // Lays the analysis out with n replications and the horizons; the test hooks in place.
  int lay_out(int n, std::vector<int> horizons) {
    horizon_list = horizons;
    structure.a.sim.horizons = horizon_list.data();
    structure.a.sim.horizon_count = static_cast<int>(horizon_list.size());
    structure.a.sim.largest_horizon = horizon_list.empty() ? 1 : horizon_list.back();
    rskname(con, &structure.a.name, "SIM", 3);
    int rc = rsasim0(con, &structure.aps, &structure.a, n);
    if (SimulationLayout* s = simulation_layout(&structure.aps)) {
      s->complete = &test_complete;
      s->resolve = &test_resolve;
    }
    return rc;
  }
  SimulationLayout* sim() { return simulation_layout(&structure.aps); }
  // Appends an output-variable name to the analysis' list; `names` keeps the node alive.
  void append_outvar(std::vector<std::unique_ptr<NameListNode>>& names, const char* name) {
    auto node = std::make_unique<NameListNode>();
    rskname(con, &node->name, name, static_cast<int>(std::strlen(name)));
    if (structure.a.outvars_tail)
      structure.a.outvars_tail->next = node.get();
    else
      structure.a.outvars_head = node.get();
    structure.a.outvars_tail = node.get();
    names.push_back(std::move(node));
  }

  testing::Structure structure{6};
  std::vector<std::unique_ptr<double>> cells;
  std::vector<std::unique_ptr<VariableListNode>> list_nodes;
  std::vector<int> horizon_list;
};

}  // namespace qor::sim_test
