// The stored-results pass of the cube levels: the analyses' kinds re-run the rows of their
// stored results into the caller's action.
#include "run/driver/level_pass.h"

#include <algorithm>

#include "analysis/cash_flow.h"
#include "analysis/delta_gamma.h"
#include "analysis/delta_normal.h"
#include "analysis/pl_curve.h"
#include "analysis/scenario.h"
#include "analysis/simulation_outputs.h"
#include "engine/dataset_columns.h"
#include "working/processing_structure.h"
#include "engine/rskcon.h"
#include "records/execution_block.h"
#include "results/output_datasets.h"

namespace qor {
namespace {

// Replays the stored results of a run as output rows, handing them to an action supplied by the
// caller. analyses_levels walks the analyses that have not failed, prepares the run's shared
// output record for each, and lets analysis_levels choose the replay routine by analysis kind and
// descriptor kind. The action receives only the connection and the descriptor, so the record must
// be filled before it is called. A summary descriptor gets one more row after the loop.
constexpr int kSummaryTypeMessage = 5600;
constexpr char kSummaryName[] = "Analysis Summary";

bool kind_is(const RSKOUTD* d, std::initializer_list<int> kinds) {
  return std::find(kinds.begin(), kinds.end(), d->kind) != kinds.end();
}

// The re-processing of one analysis' stored results.
int analysis_levels(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d,
                    RowWriter action) {
  // A kind that has no rows for this descriptor returns 0, so the caller can offer every analysis
  // to any descriptor.
  switch (aps->analysis->kind) {
    case 1:
    case 14:
      return 0;
    case 2:
      return kind_is(d, {kOutCombine, kOutSens, kOutSens2}) ? rsadel9(con, aps, area, action, d)
                                                            : 0;
    case 3:
      return kind_is(d, {kOutCombine, kOutPlcurve}) ? rsaplc5(con, aps, area, action, d) : 0;
    case 4:
      return kind_is(d, {kOutCombine, kOutPlsurf}) ? rsapls5(con, aps, area, action, d) : 0;
    case 6:
    case 7:
    case 8:
    case 9:
    case 15:
    case 17:
      return kind_is(d, {kOutCombine, kOutSimstat}) ? rsasiml(con, aps, area, action, d) : 0;
    case 12:
      if (!kind_is(d, {kOutCombine, kOutSummary})) return 0;
      // The analyses share the COMBINE descriptor, so this single row takes the next result
      // number.
      if (d->kind == kOutCombine) ++d->result_number;
      return action(con, d);
    case 5:
      return kind_is(d, {kOutCombine, kOutScen}) ? rsascn5(con, aps, area, action, d) : 0;
    case 10:
      return kind_is(d, {kOutCombine, kOutSummary, kOutDvar}) ? rsadvr5(con, aps, area, action, d)
                                                               : 0;
    case 13:
      // The descriptor kind is not tested here but left to rsacfll.
      return rsacfll(con, aps, area, action, d);
    default:
      output_internal_error(con, "rskputd: process_analysis: unknown type %i", aps->analysis->kind);
      return 1;
  }
}

}  // namespace

int analyses_levels(RSKCON* con, unsigned char* cell, RSKOUTD* d, RowWriter action) {
  AnalysisRunLayout* layout = con && con->exec ? con->exec->layout : nullptr;
  OutputRunState* s = output_run_state(con);
  if (!layout || !s || !d || !action || !cell) return 0;
  OutputRecord& r = s->record;
  int worst = 0;
  for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
    if (aps->failed) continue;
    // Starting from the initial image keeps one analysis' values out of the next one's rows; the
    // name, part and type must therefore be set after it.
    r = s->initial;
    r.analysis_part = 0;
    const RSKNAME& name = aps->analysis->name;
    put_text(r.analysis_name, 32, name.text, std::min<int>(name.length, 32));
    set_analysis_type(con, &r, aps->label_message);
    con->analysis = aps;
    worst = std::max(worst, analysis_levels(con, aps, cell + aps->area_offset, d, action));
    // Cleared so that the summary row below is not tied to the last analysis.
    con->analysis = nullptr;
  }
  if (d->kind == kOutSummary) {
    r = s->initial;
    put_text(r.analysis_name, 32, kSummaryName, sizeof kSummaryName - 1);
    set_analysis_type(con, &r, kSummaryTypeMessage);
    // The same number that output_summary_row gives the row when it is really written.
    r.result_number = 1;
    worst = std::max(worst, action(con, d));
  }
  return worst;
}

}  // namespace qor
