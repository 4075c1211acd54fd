// Phase 5 of a project run: defines the analysis output data sets, then writes every completed
// cell (the whole portfolio's, or each cell of the cross-classification crossing by crossing)
// as one "Analysis Summary" row and the rows each analysis kind writes into each open output.
#include "run/driver/output_phase.h"

#include <algorithm>
#include <cstring>

#include "analysis/instrument_statistics.h"
#include "engine/analysis_kinds.h"
#include "engine/output_routines.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "analysis/cash_flow.h"
#include "analysis/simulation_kernel.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/aggregation.h"
#include "results/hcub_output.h"
#include "results/generated_views.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "run/driver/cell_phases.h"
#include "records/execution_block.h"
#include "run/driver/phase_dispatch.h"
#include "working/processing_structure.h"
#include "records/run_options.h"
#include "run/driver/run_setup.h"
#include "working/working_memory.h"

namespace qor {
namespace {

// The outputs the phase writes after the summary row, in the order it writes them.
constexpr int kWrittenAfterSummary[] = {
    kOutSens,    kOutSens2,   kOutPartialdur, kOutPlcurve, kOutPlsurf,   kOutScen,  kOutDvar,
    kOutSimstat, kOutSimdens, kOutSimvalue,   kOutCombine, kOutOptvalue, kOutOptsum};

// The outputs whose cube writer gets the crossing marks.
constexpr int kCubeMarked[] = {kOutCombine, kOutSummary,  kOutSens,   kOutSens2,   kOutPartialdur,
                               kOutPlcurve, kOutPlsurf,   kOutScen,   kOutDvar,    kOutSimstat,
                               kOutSimdens, kOutSimvalue, kOutOptsum, kOutOptvalue};

constexpr char kSummaryName[] = "Analysis Summary";
constexpr int kSummaryTypeMessage = 5600;

void put_name(char* field, int room, const char* text, int length) {
  std::memset(field, ' ', static_cast<std::size_t>(room));
  std::memcpy(field, text, static_cast<std::size_t>(std::clamp(length, 0, room)));
}

// A descriptor of the run that is open and whose definition succeeded.
RSKOUTD* writable(RSKCON* con, OutputRunState* s, int kind) {
  RSKOUTD* d = output_descriptor(s, kind);
  if (!d || !d->open) return nullptr;
  OutputPhaseFields* f = con->exec->output_phase;
  if (f && f->definition_failed[d - s->descriptors]) return nullptr;
  return d;
}

bool enabled(OutputRunState* s, int kind) {
  RSKOUTD* d = output_descriptor(s, kind);
  return d && d->requested;
}

// Makes the analysis the one the rows name.
void make_current(RSKCON* con, OutputRunState* s, OutputPhaseFields* f, AnalysisProcessing* aps) {
  con->analysis = aps;
  OutputAnalysisInfo& a = f->current;
  a = OutputAnalysisInfo{};
  const RSKNAME& name = aps->analysis->name;
  put_name(a.name, sizeof a.name, name.text, name.length);
  a.number = aps->number;
  a.result_message = aps->label_message;
  a.simulation = is_simulation(aps->analysis) ? 1 : 0;
  s->current_analysis = &a;
}

void no_current(RSKCON* con, OutputRunState* s) {
  con->analysis = nullptr;
  s->current_analysis = nullptr;
}

// The kind's output routine for the descriptor's kind: 0 when the kind writes nothing there,
// "analysis kind not available" when the routine is not built yet.
int kind_output(RSKCON* con, AnalysisProcessing* aps, unsigned char* part, RSKOUTD* d) {
  const KindPhases* k = kind_phases(aps->analysis->kind);
  if (!k) return 0;
  for (const OutputStep& o : k->outputs) {
    if (o.output_kind == 0) break;
    if (o.output_kind != -1 && o.output_kind != d->kind) continue;
    if (!o.step.routine) return kind_not_available(con, aps, o.step.name);
    return o.step.routine(con, aps, part, d);
  }
  return 0;
}

void report_failed(AnalysisProcessing* aps) {
  const RSKNAME& a = aps->analysis->name;
  const RSKNAME* p = aps->project ? &aps->project->name : nullptr;
  xpmlog(598, 2739, a.length, a.text, p ? p->length : 0, p ? p->text : "");
}

// The summary row of a cell: the analyses' summary values gathered into the record, the cell
// summary and the base-case output variables' cell slots, written once.
int output_summary_row(RSKCON* con, OutputRunState* s, OutputPhaseFields* f, RSKOUTD* d,
                       unsigned char* cell) {
  RSKEXEC* x = con->exec;
  s->record = s->initial;
  // Instrument variables' columns read the variables' current values in place.
  d->summary_mode = 1;
  if (x->results && x->record_size > 0) {
    auto* record = reinterpret_cast<double*>(x->results);
    std::fill(record, record + x->record_size / 8, missing_value());
  }
  clear_simulation_at_risk(con);
  int rc = output_datafile(con, cell, d);
  copy_cell_summary(cell_summary(cell), &s->record);
  if (AnalysisRunLayout* layout = x->layout)
    for (BaseOutputVariable* o = layout->outvars_head; o; o = o->next) {
      if (!o->variable || !o->variable->value) continue;
      double slot;
      std::memcpy(&slot, cell + o->slot_offset, sizeof slot);
      std::memcpy(static_cast<unsigned char*>(o->variable->value) + o->element_offset, &slot,
                  sizeof slot);
    }
  d->summary_mode = 0;
  d->summary_row = 1;
  d->result_number = 1;
  OutputAnalysisInfo& summary = f->current;
  summary = OutputAnalysisInfo{};
  put_name(summary.name, sizeof summary.name, kSummaryName, sizeof kSummaryName - 1);
  summary.result_message = kSummaryTypeMessage;
  s->current_analysis = &summary;
  (void)rskput(con, d);  // a lost row drops its data set at the close
  s->current_analysis = nullptr;
  return rc;
}

// The per-cell routine of the aggregation's visit: a failing cell does not stop the visit,
// its code is kept for the phase.
int visit_cell(RSKCON* con, unsigned char* cell) {
  int rc = output_results(con, cell);
  OutputPhaseFields* f = con->exec->output_phase;
  if (f) f->visit_code = std::max(f->visit_code, rc);
  return 0;
}

}  // namespace

RSKOUT* run_result_output(RSKEXEC* x) {
  if (RSKOUT* o = x->run.outputs[kRoleResult - 1]) return o;
  return static_cast<RSKOUT*>(x->output);
}

OutputPhaseFields* output_phase_fields(RSKCON* con) {
  if (!con || !con->exec) return nullptr;
  RSKEXEC* x = con->exec;
  if (!x->output_phase)
    x->output_phase = static_cast<OutputPhaseFields*>(
        run_allocate(con, sizeof(OutputPhaseFields), kMemAnalysisResults, "output phase fields"));
  return x->output_phase;
}

double output_state_date(RSKCON* con, const AnalysisProcessing* aps) {
  RSKEXEC* x = con->exec;
  const RSKANL* a = aps->analysis;
  bool own_date =
      (a->kind >= 2 && a->kind <= 5) || (a->kind == 13 && a->cf_mode >= 1 && a->cf_mode <= 3);
  // The kinds with a date of their own value at it, or at the base date, whether their states
  // were generated or read back.
  if (own_date) return is_missing(a->eval_date) ? x->base_date : a->eval_date;
  RunOptionsRecord* r = run_options_record(con);
  RSKVAR* date = con->system_vars[kSysDate];
  // States read back leave the run's date at the base date; pricing may have left the date
  // of no state in it, and then the base date stands, as in the run that stored the states.
  if (r && r->read_states && date && date->value) {
    const double stored = *static_cast<double*>(date->value);
    if (!is_missing(stored)) return stored;
  }
  return x->base_date;
}

namespace {

// The analysis table of describe_output_analyses; false when there is no room for it.
bool describe_analyses(RSKCON* con, OutputRunState* s, const AnalysisRunLayout* layout) {
  int count = 0;
  for (const AnalysisProcessing* aps = layout->head; aps; aps = aps->next) ++count;
  s->analysis_count = 0;
  s->analyses = nullptr;
  if (count == 0) return true;
  auto* table = static_cast<OutputAnalysisInfo*>(
      run_allocate(con, sizeof(OutputAnalysisInfo) * static_cast<std::size_t>(count),
                   kMemAnalysisResults, "output analysis table"));
  if (!table) return false;
  int i = 0;
  for (const AnalysisProcessing* aps = layout->head; aps; aps = aps->next, ++i) {
    const RSKANL* a = aps->analysis;
    OutputAnalysisInfo& info = table[i];
    info = OutputAnalysisInfo{};
    put_name(info.name, sizeof info.name, a->name.text, a->name.length);
    info.number = aps->number;
    info.result_message = aps->label_message;
    info.simulation = is_simulation(a) ? 1 : 0;
    if (!info.simulation) continue;
    // The cases of the categories (conditional and marginal), the horizons or replications
    // a row's time counts up to, and the longest output variable, the default ones included
    // (P/L, Return, Exposure), size the ResultName column.
    info.categories = a->category_counts[0] + a->category_counts[1];
    info.replications = std::max({a->sim.draws, a->sim.horizon_count, 1});
    info.longest_output_variable = 8;
    for (const NameListNode* v = a->outvars_head; v; v = v->next)
      info.longest_output_variable = std::max<std::int32_t>(info.longest_output_variable, v->name.length);
  }
  s->analyses = table;
  s->analysis_count = count;
  return true;
}

}  // namespace

int describe_output_analyses(RSKCON* con) {
  OutputRunState* s = output_run_state(con);
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!s || !x || !x->layout) return 0;
  return describe_analyses(con, s, x->layout) ? 0 : 1;
}

int open_analysis_output(RSKCON* con) {
  RSKEXEC* x = con->exec;
  OutputRunState* s = output_run_state(con);
  OutputPhaseFields* f = output_phase_fields(con);
  RSKOUT* output = run_result_output(x);
  if (!s || !f) return 1;
  if (!output) return 0;  // the run writes no output data sets
  if (x->layout) {
    f->current_cell = x->layout->cell;
    if (!describe_analyses(con, s, x->layout)) return 1;
  }
  struct Definition {
    int kind;
    bool when;
  };
  const Definition order[] = {
      {kOutCombine, enabled(s, kOutCombine)},
      {kOutSummary, enabled(s, kOutSummary)},
      {kOutAlgaps, enabled(s, kOutAlgaps) && x->bucket_mode != 0 && x->run_setup &&
                       x->run_setup->asset_liability},
      {kOutSens, enabled(s, kOutSens)},
      {kOutSens2, enabled(s, kOutSens2)},
      {kOutPartialdur, enabled(s, kOutPartialdur)},
      {kOutPlcurve, enabled(s, kOutPlcurve)},
      {kOutPlsurf, enabled(s, kOutPlsurf)},
      {kOutScen, enabled(s, kOutScen)},
      {kOutDvar, enabled(s, kOutDvar)},
      {kOutSimstat, enabled(s, kOutSimstat)},
      {kOutSimdens, enabled(s, kOutSimdens)},
      {kOutSimvalue, enabled(s, kOutSimvalue)},
      {kOutSimreps, enabled(s, kOutSimvalue) && enabled(s, kOutSimstate)},
      {kOutOptsum, enabled(s, kOutOptsum)},
      {kOutOptvalue, enabled(s, kOutOptvalue)},
      {kOutOptreslt, enabled(s, kOutOptvalue) && enabled(s, kOutOptsum)},
  };
  int worst = 0;
  for (const Definition& def : order) {
    if (!def.when) continue;
    RSKOUTD* d = nullptr;
    int rc = rskputd(con, &d, output, def.kind);
    if (rc != 0) {
      worst = std::max(worst, rc);
      if (RSKOUTD* own = output_descriptor(s, def.kind))
        f->definition_failed[own - s->descriptors] = 1;
    }
    if (x->failure) return worst;
  }
  return worst;
}

int output_analysis(RSKCON* con, RSKOUTD* d, AnalysisProcessing* aps, unsigned char* cell) {
  RSKEXEC* x = con->exec;
  OutputRunState* s = output_run_state(con);
  if (!s) return 0;
  if (!d->summary_mode) s->record = s->initial;
  const RSKNAME& name = aps->analysis->name;
  put_name(s->record.analysis_name, sizeof s->record.analysis_name, name.text, name.length);
  ++d->result_number;
  s->state.index = -1;
  double date = output_state_date(con, aps);
  x->state_date = date;
  s->valuation_date = date;
  copy_cell_summary(cell_summary(cell), &s->record);
  unsigned char* part = cell + aps->area_offset;
  int rc;
  switch (aps->analysis->kind) {
    case 6:
    case 7:
    case 8:
    case 9:
    case 15:
      rc = output_simulation(con, aps, part, d);
      break;
    case 17:
      rc = output_optimization(con, aps, part, d);
      break;
    default:
      if (!kind_phases(aps->analysis->kind)) {
        output_internal_error(con, "rskrun5: output_analysis: unknown type %i.",
                              aps->analysis->kind);
        rc = 1;
      } else {
        rc = kind_output(con, aps, part, d);
      }
  }
  if (rc != 0) {
    mark_failed(aps);
    report_failed(aps);
  }
  return rc;
}

int output_simulation(RSKCON* con, AnalysisProcessing* aps, unsigned char* part, RSKOUTD* d) {
  switch (d->kind) {
    case kOutCombine:
    case kOutSimstat:
    case kOutSummary:
    case kOutSimdens:
    case kOutSimvalue:
      return kind_output(con, aps, part, d);
    default:
      return 0;
  }
}

int output_optimization(RSKCON* con, AnalysisProcessing* aps, unsigned char* part, RSKOUTD* d) {
  switch (d->kind) {
    case kOutSimvalue:
    case kOutOptsum:
    case kOutOptvalue:
    case kOutSummary:
      return kind_output(con, aps, part, d);
    default:
      return 0;
  }
}

int output_datafile(RSKCON* con, unsigned char* cell, RSKOUTD* d) {
  RSKEXEC* x = con->exec;
  OutputRunState* s = output_run_state(con);
  OutputPhaseFields* f = output_phase_fields(con);
  if (!s || !f || !x->layout) return 0;
  s->state.replication = s->state.simulation_case = s->state.simulation_time = -1;
  d->summary_row = 0;
  d->result_number = 0;
  const double valuation_date = s->valuation_date;
  const double state_date = x->state_date;
  int worst = 0;
  for (AnalysisProcessing* aps = x->layout->head; aps; aps = aps->next) {
    if (aps->failed) continue;
    make_current(con, s, f, aps);
    worst = std::max(worst, output_analysis(con, d, aps, cell));
  }
  no_current(con, s);
  s->valuation_date = valuation_date;
  x->state_date = state_date;
  return worst;
}

int output_results(RSKCON* con, unsigned char* cell) {
  RSKEXEC* x = con->exec;
  OutputRunState* s = output_run_state(con);
  OutputPhaseFields* f = output_phase_fields(con);
  if (!s || !f || !cell) return 0;
  ++f->cells;
  int worst = 0;
  if (x->layout && x->layout->statistics > 0) worst = std::max(worst, rsasta5(con, cell));
  f->current_cell = cell;
  // The rows of a cell carry its class values.
  if (x->layout && x->layout->aggregation) restore_class_values(x->layout->aggregation);
  if (RSKOUTD* summary = writable(con, s, kOutSummary))
    worst = std::max(worst, output_summary_row(con, s, f, summary, cell));
  for (int kind : kWrittenAfterSummary)
    if (RSKOUTD* d = writable(con, s, kind)) worst = std::max(worst, output_datafile(con, cell, d));
  if (RSKOUTD* gaps = writable(con, s, kOutAlgaps))
    worst = std::max(worst, output_simplegap(con, cell, gaps));
  return worst;
}

int hcub_mark_call(RSKCON* con, RSKOUTD* d, int pass) {
  auto* h = static_cast<HcubOutput*>(d->cube_handle);
  return pass == 1 ? rskhcb1(con, h) : rskhcb2(con, h);
}

int hcub_mark(RSKCON* con, int pass) {
  OutputRunState* s = output_run_state(con);
  int worst = 0;
  for (int kind : kCubeMarked) {
    RSKOUTD* d = output_descriptor(s, kind);
    if (d && d->open && d->cube_handle) worst = std::max(worst, hcub_mark_call(con, d, pass));
  }
  return worst;
}

int hcub_mark1(RSKCON* con) { return hcub_mark(con, 1); }
int hcub_mark2(RSKCON* con) { return hcub_mark(con, 2); }

int rskrun5(RSKCON* con) {
  if (!con || !con->exec) return 1;
  RSKEXEC* x = con->exec;
  OutputPhaseFields* f = output_phase_fields(con);
  if (!f) return 1;
  f->cells = 0;
  f->visit_code = 0;
  int rc = open_analysis_output(con);
  AnalysisRunLayout* layout = x->layout;
  if (!layout) return rc;
  if (RSKGRP* aggregation = layout->aggregation) {
    if (aggregation->run) aggregation->run->visited = 0;
    int visit = rskgrp1(con, aggregation, &visit_cell, &hcub_mark1, &hcub_mark2, 1);
    rc = std::max({rc, visit, f->visit_code});
  } else {
    rc = std::max(rc, output_results(con, layout->cell));
  }
  return rc;
}

}  // namespace qor
