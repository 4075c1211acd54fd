// The levels of an output's cube dimensions (results/cube_levels.h): a cube needs every level
// of each dimension column before it is defined, so the run's stored results are walked once
// without writing, every row's dimension values added to their columns' value sets.
#include "results/cube_levels.h"

#include <algorithm>

#include "engine/analysis_run_layout.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "engine/run_routines.h"
#include "records/execution_block.h"
#include "results/aggregation.h"
#include "results/hcub_output.h"
#include "results/output_columns.h"
#include "support/value_sets.h"

namespace qor {
namespace {

// The dimensions being filled: the visit of the aggregation's cells hands only the run
// context and a cell to its routine.
struct LevelPass {
  RSKOUTD* descriptor = nullptr;
  std::vector<std::pair<CubeDimensionColumn, ZVALSET*>> columns;
  int code = 0;
};
LevelPass* g_pass = nullptr;
std::int32_t g_result_number = 0;

// One row of the stored results: its result name, then each dimension's value into its
// levels; the _Total_ level is the total word of the initial record.
int add_level(RSKCON* con, RSKOUTD* d) {
  OutputRunState* s = output_run_state(con);
  if (!g_pass || !s) return 0;
  // The result number a row gets when it is written: the analysis' place among the run's
  // analyses that did not fail (the summary row's is 1).
  std::int32_t number = 1;
  if (con->analysis && con->exec && con->exec->layout) {
    number = 0;
    for (AnalysisProcessing* a = con->exec->layout->head; a; a = a->next) {
      if (!a->failed) ++number;
      if (a == con->analysis) break;
    }
  }
  d->result_number = number;
  rskputr(con, d);
  for (auto& [column, levels] : g_pass->columns) {
    const OutputRecord& record = column.name == "_Total_" ? s->initial : s->record;
    const auto* value = reinterpret_cast<const unsigned char*>(&record) + column.field;
    int rc = zvadd(levels, value);
    if (rc > kZvPresent) return rc;
  }
  return 0;
}

// Each cell numbers its results from the descriptor's start.
int visit_cell(RSKCON* con, unsigned char* cell) {
  g_pass->descriptor->result_number = g_result_number;
  return higher.analyses_levels(con, cell, g_pass->descriptor, &add_level);
}

}  // namespace

int get_levels(RSKCON* con, RSKOUTD* d, HcubOutput* h) {
  OutputRunState* s = output_run_state(con);
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!s || !h || !d) return 1;
  LevelPass pass;
  pass.descriptor = d;
  for (const CubeDimensionColumn& c : cube_dimension_columns(con, d)) {
    ZVALSET* levels = nullptr;
    int rc = zvinit(&levels, h->pool, c.character ? kZvCharacter : kZvNumeric, c.width,
                    c.character ? 0 : kZvDefaultFormat);
    if (rc != 0) return rc;
    pass.columns.push_back({c, levels});
  }
  if (pass.columns.empty()) return 0;
  // _Total_ has the one level of the initial record whatever the analyses write.
  for (auto& [column, levels] : pass.columns)
    if (column.name == "_Total_") {
      int rc = zvadd(levels, reinterpret_cast<const unsigned char*>(&s->initial) + column.field);
      if (rc > kZvPresent) return rc;
    }
  // The walk fills the output record and names the analysis being re-run: both go back to
  // what they were.
  OutputRecord saved = s->record;
  AnalysisProcessing* analysis = con->analysis;
  std::int32_t result_number = d->result_number;
  g_pass = &pass;
  g_result_number = result_number;
  AnalysisRunLayout* layout = x ? x->layout : nullptr;
  RSKGRP* aggregation = layout ? layout->aggregation : nullptr;
  int rc = 0;
  if (aggregation)
    rc = rskgrp1(con, aggregation, &visit_cell, nullptr, nullptr, 1);
  else if (layout && layout->cell)
    rc = visit_cell(con, layout->cell);
  g_pass = nullptr;
  s->record = saved;
  con->analysis = analysis;
  d->result_number = result_number;
  if (rc != 0) return rc;
  for (const auto& [column, levels] : pass.columns)
    h->dimension_levels.push_back({column.name, levels});
  return 0;
}

}  // namespace qor
