// Phase 4 of a project run: each cell's counts and totals become its summary (mean, standard
// deviation, extremes), the post-var methods run on it, and every analysis completes its part;
// also the summary that the output rows carry.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/instrument_statistics.h"
#include "analysis/portfolio_optimisation.h"
#include "records/analysis_record.h"
#include "records/program_blocks.h"
#include "engine/options.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"
#include "run/driver/cell_phases.h"
#include "run/driver/output_phase.h"
#include "run/driver/phase_dispatch.h"
#include "working/processing_structure.h"
#include "working/working_memory.h"

namespace qor {

// Turns the raw sums collected in each result cell into final statistics. rskrun4 first defines
// one output data set if it was requested, then finish_analysis sets up the post-var tables and
// sends the single cell, or each cell of the crossings, through complete_analysis. That routine
// rewrites the cell head in place, so the order matters: statistics first, then the post-var
// methods, the summary copy and the analyses' own completion. The optimisation analyses are solved
// last, once the cells have been visited. The phase state shared by these routines carries the
// post-var switch and the latest summary.
CellSummary cell_summary(const unsigned char* cell) {
  ResultCellHead h;
  std::memcpy(&h, cell, sizeof h);
  CellSummary s;
  s.instruments = h.instruments;
  s.missing = h.missing;
  s.non_missing = static_cast<double>(h.instruments) - h.missing;
  s.value_total = h.value_total;
  s.exposure_total = h.exposure_total;
  s.positive_exposure_total = h.positive_exposure_total;
  s.mitigation_deduction = h.mitigation_deduction;
  s.positive_value_total = h.positive_value_total;
  s.negative_value_total = h.negative_value_total;
  // The head has no separate fields for the mean and deviation: rsastd overwrites the sum and the
  // sum of squares with them. Read before completion, these two would still be raw sums.
  s.mean = h.value_sum;
  s.standard_deviation = h.value_sum_of_squares;
  s.minimum = h.minimum_value;
  s.maximum = h.maximum_value;
  return s;
}

void copy_cell_summary(const CellSummary& s, OutputRecord* r) {
  r->ninst = s.instruments;
  r->nmissing = s.missing;
  r->inst_n = s.non_missing;
  r->mtm = s.value_total;
  r->exposure = s.exposure_total;
  r->exp_no_net = s.positive_exposure_total;
  r->collateral = s.mitigation_deduction;
  r->positive_mtm = s.positive_value_total;
  r->negative_mtm = s.negative_value_total;
  r->inst_mean = s.mean;
  r->inst_std = s.standard_deviation;
  r->inst_min = s.minimum;
  r->inst_max = s.maximum;
}

namespace {

AnalysisRunLayout* run_layout(RSKCON* con) { return con->exec ? con->exec->layout : nullptr; }

// Sets up the post-var tables (and the cumulative cash-flow vectors the methods read); 0, or
// 1 after 598/2797.
int prepare_postvar(RSKCON* con, CellPhaseState* s, AnalysisRunLayout* layout) {
  RSKPRJ* project = cell_phase_project(con);
  s->post_var = project && project->post_var_methods.head && layout->outvars_head ? 1 : 0;
  if (!s->post_var) return 0;
  int inputs = 0, outputs = 0;
  // An entry without a variable counts as an input.
  for (BaseOutputVariable* b = layout->outvars_head; b; b = b->next)
    (b->variable && b->variable->post_pricing == 1 ? outputs : inputs) += 1;
  if (allocate_post_table(con, s->var, inputs, outputs, "outvs in postvar head",
                          "postvar outvars") != 0)
    return 1;
  if (con->exec->run.cash_flow_flag && layout->count > 0) {
    s->cumulative_count = layout->count;
    s->cumulative_cash_flows = static_cast<double**>(
        run_allocate(con, sizeof(double*) * static_cast<std::size_t>(layout->count),
                     kMemAnalysisResults, "postvar cumcf vector"));
    if (!s->cumulative_cash_flows) return 1;
    int i = 0;
    for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next, ++i) {
      // The index advances for skipped analyses too, so a vector's slot is always its analysis'
      // position in the list.
      if (aps->failed || aps->horizons <= 0) continue;
      s->cumulative_cash_flows[i] = static_cast<double*>(
          run_allocate(con, sizeof(double) * static_cast<std::size_t>(aps->horizons),
                       kMemAnalysisResults, "postvar cumcf vector"));
      if (!s->cumulative_cash_flows[i]) return 1;
    }
  }
  rskrcmp_state(con, 'V');
  return 0;
}

// The solver visit of the optimisation analyses: the cells of the first crossing become the
// decision variables and every frontier point is solved; a failure fails the analysis. The
// last code.
int optimise(RSKCON* con, AnalysisRunLayout* layout) {
  int last = 0;
  for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
    if (aps->failed || aps->analysis->kind != 17) continue;
    last = optimise_analysis(con, aps);
    if (last != 0) fail_analysis(aps);
  }
  return last;
}

}  // namespace

// Works in place: sum becomes the mean and squares the standard deviation; 1 means the deviation
// is missing. For the values 1, 2, 3 the inputs are n 3, sum 6, squares 14: the mean is 2, the
// spread 14 - 12 = 2, and the deviation 1 with divisor n - 1 or about 0.816 with n.
int rsastd(RSKCON* con, double n, double* sum, double* squares) {
  if (n < 1 || is_missing(*sum)) {
    *sum = missing_value();
    *squares = missing_value();
    return 1;
  }
  // The sum of one value is already its mean, so only the deviation is given up.
  if (n == 1) {
    *squares = missing_value();
    return 1;
  }
  double mean = *sum / n;
  *sum = mean;
  if (is_missing(*squares)) return 1;
  double spread = *squares - n * mean * mean;
  // The spread is a difference of two nearly equal numbers, so rounding can leave it tiny or
  // negative for equal values. Below this relative limit it counts as 0, which also keeps a
  // negative number out of the square root.
  if (spread < n * 1.110223024625157e-14 * mean * mean) {
    *squares = 0;
    return 0;
  }
  int vardef = con && con->options ? con->options->records[1].vardef : 1;
  double divisor = vardef == 2 ? n - 1 : n;
  double deviation = std::sqrt(spread / divisor);
  *squares = deviation;
  // A mean this small beside the deviation is rounding left over from cancelling values: with a
  // deviation of 1000, anything up to about 1.1e-10 becomes 0.
  if (std::fabs(mean) <= deviation * 1.110223024625157e-13) *sum = 0;
  return 0;
}

int postvar_head(RSKCON* con, unsigned char* cell) {
  CellPhaseState* s = cell_phase_state(con);
  return s ? run_post_head(con, cell, s->var, 'V') : 1;
}

// Must run once for each cell: a second call would take the mean for a sum and divide it by n
// again.
int complete_analysis(RSKCON* con, unsigned char* cell) {
  CellPhaseState* s = cell_phase_state(con);
  if (!s) return 1;
  OutputRunState* out = output_run_state(con);
  if (out) {
    out->state.index = 0;
    out->state.replication = out->state.simulation_case = out->state.simulation_time = 0;
  }
  ResultCellHead h;
  std::memcpy(&h, cell, sizeof h);
  const double n = static_cast<double>(h.instruments) - h.missing;
  (void)rsastd(con, n, &h.value_sum, &h.value_sum_of_squares);  // what it cannot have is missing
  // The roll-in sets the extremes at the first value that is not missing, so without one they hold
  // nothing usable.
  if (n < 1) {
    h.minimum_value = missing_value();
    h.maximum_value = missing_value();
  }
  // Exposures of 50 and -80 net to -30, which becomes 0 here; the total without netting stays 50.
  if (!is_missing(h.exposure_total) && h.exposure_total < 0) h.exposure_total = 0;
  // The head was changed in a local copy. It has to be back in the cell before the post-var
  // methods and cell_summary are handed that cell.
  std::memcpy(cell, &h, sizeof h);
  int worst = s->post_var ? postvar_head(con, cell) : 0;
  s->summary = cell_summary(cell);
  if (out) copy_cell_summary(s->summary, &out->record);
  rsasta4(con, cell);
  // The analyses complete even after a post-var failure; the larger code is returned.
  return std::max(worst, analyses_complete(con, cell));
}

int finish_analysis(RSKCON* con) {
  AnalysisRunLayout* layout = run_layout(con);
  if (!layout) return 0;  // a run without result cells has nothing to complete
  CellPhaseState* s = cell_phase_state(con);
  if (!s) return 1;
  // Needed before the first cell, because complete_analysis reads the post-var switch set here.
  if (prepare_postvar(con, s, layout) != 0) return 1;
  // Without crossings there is one cell at most, and the solver, which takes its decision
  // variables from the cells of a crossing, is not called.
  if (!con->exec->cross_class || !layout->aggregation)
    return layout->cell ? complete_analysis(con, layout->cell) : 0;
  int rc = rskgrp1(con, layout->aggregation, &complete_analysis, nullptr, nullptr, 1);
  // Runs after the visit so that it finds completed cells, and runs whatever code the visit gave.
  // Its own failure code takes precedence.
  int solver = optimise(con, layout);
  return solver != 0 ? solver : rc;
}

int rskrun4(RSKCON* con) {
  OutputRunState* out = output_run_state(con);
  RSKOUTD* simrfim = out ? output_descriptor(out, kOutSimrfim) : nullptr;
  if (simrfim && simrfim->requested && run_result_output(con->exec)) {
    // The table built here sizes the ResultName column, so it must exist before rskputd defines
    // the data set.
    if (describe_output_analyses(con) != 0) return 1;
    RSKOUTD* defined = nullptr;
    int rc = rskputd(con, &defined, run_result_output(con->exec), kOutSimrfim);
    if (rc != 0) return rc;
  }
  return finish_analysis(con);
}

}  // namespace qor
