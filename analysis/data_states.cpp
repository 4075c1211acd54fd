// The shared pieces of the data-driven simulation kinds: system variables, the counters of
// adjusted states and the state range of phase 1.
#include "analysis/data_states.h"

#include <cstring>

#include "analysis/cash_flow_resolution.h"
#include "analysis/deterministic_states.h"
#include "engine/lag_values.h"
#include "engine/market_data_readers.h"
#include "working/processing_structure.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "working/working_memory.h"
#include "host/exit.h"
#include "host/log.h"
#include "records/execution_block.h"

namespace qor {

namespace {
constexpr int kNoMemoryExit = 1016;
}

void* take_kind_work(RSKCON* con, AnalysisProcessing* aps, std::size_t size, int label) {
  aps->label_message = label;
  void* work = run_allocate(con, size, kMemAnalysisResults, "simulation work vector");
  aps->work = static_cast<unsigned char*>(work);
  aps->work_length = 0;
  return work;
}

namespace {

// The kind whose work area an analysis keeps: its own, or for a cash-flow analysis over a
// historical or user-state simulation that simulation's (its layout is the simulation's).
int work_kind(const RSKANL* a) {
  // An optimisation keeps the work of its simulation.
  if (a->kind == 17) return a->sub_kind == 3 ? 8 : a->sub_kind == 4 ? 9 : a->kind;
  if (a->kind != 13) return a->kind;  // cash flow
  if (a->cf_mode == kCashHistorical) return 8;
  if (a->cf_mode == kCashUserStates) return 9;
  return a->kind;
}

}  // namespace

void* kind_work(const AnalysisProcessing* aps, int kind) {
  return aps && aps->analysis && work_kind(aps->analysis) == kind && aps->work_length == 0
             ? aps->work
                                                                                    : nullptr;
}

NameListNode* inputds_names(const RSKANL* anl, NameListNode* node) {
  if (anl->sim.inputds.length == 0) return nullptr;
  *node = NameListNode{};
  node->name = anl->sim.inputds;
  node->name.text = node->name.buffer;
  return node;
}

void flag_source_factors(const RSKMDS& reader) {
  for (int i = 0; i < reader.n; ++i) {
    reader.factors[i]->market_data = 1;
    reader.factors[i]->market_data_position = i;
  }
}

void set_simulation_number(RSKCON* con, int slot, double value) {
  RSKVAR* v = con->system_vars[slot];
  if (v && v->value) std::memcpy(v->value, &value, sizeof value);
}

std::int32_t* case_adjustment_counts(RSKCON* con, SimulationLayout* s) {
  const std::size_t n = static_cast<std::size_t>(s->horizon_count > 0 ? s->horizon_count : 1);
  auto* counts = static_cast<std::int32_t*>(
      run_allocate(con, 4 * n, kMemAnalysisResults, "simulation work vector"));
  if (!counts) {
    xpmlog(598, 500);
    xexit(kNoMemoryExit);
    return nullptr;
  }
  if (s->passes_tail) s->passes_tail->horizon_counts = counts;
  return counts;
}

int run_data_generator(RSKCON* con, AnalysisProcessing* aps, SimulationGenerator generator,
                       void (*close)(RSKCON* con, AnalysisProcessing* aps)) {
  SimulationLayout* s = simulation_layout(aps);
  if (rsklagh(con, aps) != 0) {
    close(con, aps);
    return 1;
  }
  const AnalysisPart part = analysis_part(con);
  s->first_replication = part.part - 1;
  s->replication_stride = part.parts;
  aps->first_replication = s->first_replication;
  s->first_state = run_state_number(con);
  int rc = rsasim1(con, aps, generator);
  s->end_state = run_state_number(con);
  rsklagc(con);
  close(con, aps);
  return rc;
}

}  // namespace qor
