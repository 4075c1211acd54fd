// The state table of the kept prices (ALLPRICE_A and ALLPRICE_S): every state of every usable
// analysis, numbered as the run numbers it, from the analyses' state ranges, a deterministic
// state with the factors it moves. A run part lists the states of a simulation of the other
// parts too, and the deterministic states it stored, so that the merged records of a split
// run name every state the merged values hold.
#include "run/driver/price_state_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis/deterministic_states.h"
#include "analysis/simulation_kernel.h"
#include "engine/analysis_kinds.h"
#include "working/processing_structure.h"
#include "engine/rskcon.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "results/generated_views.h"
#include "results/generated_views_records.h"
#include "results/output_datasets.h"

namespace qor {

namespace {

void put_name(char* field, const RSKNAME& name) {
  std::memset(field, ' ', 32);
  if (name.text) std::memcpy(field, name.text, std::min<std::size_t>(name.length, 32));
}

// The analysis of a state and its identity in the run, without the case, replication and
// horizon.
PriceStateEntry analysis_entry(const AnalysisProcessing* aps, std::int64_t state, double date) {
  PriceStateEntry e{};
  OutputStateRecord& r = e.record;
  r.index = static_cast<std::int32_t>(state);
  put_name(r.analysis_name, aps->analysis->name);
  r.analysis_number = aps->number;
  r.type_message = aps->label_message;
  r.part = 0;
  std::memset(r.name, ' ', sizeof r.name);
  std::memset(r.name2, ' ', sizeof r.name2);
  r.replication = r.simulation_case = r.simulation_time = -1;
  e.date = date;
  return e;
}

// The date of the states of a kind whose states have a date of their own (sensitivities,
// curves, surfaces, scenarios): its evaluation date, else the base date.
bool own_state_date(const RSKANL* a, double base, double* date) {
  const bool own = a->kind >= 2 && a->kind <= 5;
  if (own) *date = is_missing(a->eval_date) ? base : a->eval_date;
  return own;
}

// The states of a simulation: case by case, replication by replication, horizon by horizon,
// each horizon on its value date (the base date where a horizon has none).
void simulation_states(const AnalysisProcessing* aps, const SimulationLayout* s, double base,
                       std::vector<PriceStateEntry>* out) {
  const std::int64_t h = std::max(s->horizon_count, 1);
  const std::int64_t per_case = std::max<std::int64_t>(s->replications, 1) * h;
  const RSKANL* a = aps->analysis;
  std::vector<double> dates(static_cast<std::size_t>(h));
  double own = base;
  const bool own_date = own_state_date(a, base, &own);
  for (std::int64_t t = 0; t < h; ++t) {
    double& d = dates[static_cast<std::size_t>(t)];
    d = own_date ? own
                 : simulation_value_date(a->eval_date, a->more_date, &s->interval, base,
                                         s->horizons ? s->horizons[t] : 1);
    if (is_missing(d)) d = base;
  }
  for (std::int64_t i = 0; i < aps->state_count; ++i) {
    const std::int64_t t = i % h;
    PriceStateEntry e = analysis_entry(aps, aps->first_state + i, dates[static_cast<std::size_t>(t)]);
    e.category = static_cast<std::int32_t>(i / per_case);
    e.record.simulation_case = e.category;
    // The case is the state's part of the analysis: the analysis record of each category
    // joins the states of its own case only, one row per instrument and state.
    e.record.part = e.category;
    e.record.replication = static_cast<std::int32_t>((i % per_case) / h);
    e.record.simulation_time = static_cast<std::int32_t>(t);
    out->push_back(e);
  }
}

}  // namespace

int write_price_state_records(RSKCON* con) {
  RSKEXEC* x = con ? con->exec : nullptr;
  AnalysisRunLayout* layout = x ? x->layout : nullptr;
  OutputRunState* out = output_run_state(con);
  if (!layout || !out) return 0;
  std::vector<PriceStateEntry> states;
  std::vector<CategorizedAnalysis> analyses;
  const double base = x->base_date;
  // The records carry the factors of the states where they have the Name columns, no more:
  // records that differ in names they do not show would repeat the rows of the view.
  const int name_level = name_columns(out);
  const bool split = analysis_part(con).parts > 1;
  for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
    const RSKANL* a = aps->analysis;
    const SimulationLayout* s = simulation_layout(aps);
    CategorizedAnalysis c{};
    c.kind = a->kind;
    c.cashflow_tool = a->cf_mode;
    if (s && s->cases > 1 && s->case_names) {
      c.conditional = s->conditional;
      c.marginal = s->marginal;
      c.category_names = reinterpret_cast<const char(*)[32]>(s->case_names + 32);
    }
    analyses.push_back(c);
    if (aps->failed || aps->state_count <= 0) continue;
    if (s) {
      simulation_states(aps, s, base, &states);
      continue;
    }
    double date = base;
    own_state_date(a, base, &date);
    for (std::int64_t i = 0; i < aps->state_count; ++i) {
      const std::int64_t state = aps->first_state + i;
      const char* names = stored_state_names(con, state);
      // A part of a run split by analyses lists the states it stored, which it knows by their
      // factors; the parts' lists merge into every state of the run.
      if (!names && split) continue;
      PriceStateEntry e = analysis_entry(aps, state, date);
      if (names && name_level >= kViewName) std::memcpy(e.record.name, names, 32);
      if (names && name_level == kViewNameAndName2) std::memcpy(e.record.name2, names + 32, 32);
      states.push_back(e);
    }
  }
  PriceStateTable table{};
  table.states = states.data();
  table.count = static_cast<std::int32_t>(states.size());
  // The base case: state number 0 in the records, without an analysis.
  table.initial = OutputStateRecord{};
  table.initial.index = -1;
  std::memset(table.initial.analysis_name, ' ', sizeof table.initial.analysis_name);
  std::memset(table.initial.name, ' ', sizeof table.initial.name);
  std::memset(table.initial.name2, ' ', sizeof table.initial.name2);
  table.initial.replication = table.initial.simulation_case = table.initial.simulation_time = -1;
  table.initial_date = base;
  table.analyses = analyses.data();
  table.analysis_count = static_cast<std::int32_t>(analyses.size());
  return create_values_a_s(con, table);
}

}  // namespace qor
