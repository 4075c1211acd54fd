// The shared steps of the deterministic analysis kinds' state generation and per-instrument
// work: shifts, factor cells, storing states, the run part and the stored prices.
#include "analysis/deterministic_states.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/dataset_columns.h"
#include "engine/market_state_buffer.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/missing.h"
#include "host/text.h"
#include "records/execution_block.h"
#include "working/processing_structure.h"
#include "working/working_memory.h"
#include "records/run_options.h"
#include "results/output_datasets.h"

namespace qor {
namespace {

constexpr double kDefaultEpsilon = 1e-4;
constexpr double kDefaultLower = 1e-6;

double usable_or(double v, double fallback) {
  return is_missing(v) || v == 0 || v > 1 ? fallback : v;
}

}  // namespace

ShiftParameters shift_parameters(double epsilon, double hlwbnd) {
  return {usable_or(epsilon, kDefaultEpsilon), usable_or(hlwbnd, kDefaultLower)};
}

ShiftParameters shift_parameters(RSKCON* con) {
  const RSKOPT* o = con->exec && con->exec->options ? con->exec->options : con->options;
  if (!o) return shift_parameters(missing_value(), missing_value());
  return shift_parameters(o->records[1].epsilon, o->records[1].hlwbnd);
}

double factor_shift(double x, const ShiftParameters& p) {
  double h = std::fabs(x * p.epsilon);
  return h < p.lower ? p.lower : h;
}

double* factor_cell(RSKVAR* v) {
  if (!v) return nullptr;
  if (v->value) return static_cast<double*>(v->value);
  return v->value_cell;
}

double factor_value(RSKVAR* v) {
  double* c = factor_cell(v);
  return c ? *c : missing_value();
}

void mark_changed(RSKVAR* v, bool changed) {
  if (v) v->shift = changed ? 1.0 : 0.0;
}

int store_analysis_state(RSKCON* con) {
  RSKEXEC* x = con->exec;
  // The state's row of the kept states (STATES_V) carries its number in the run's numbering.
  OutputRunState* out = output_run_state(con);
  if (out) out->state.index = run_state_number(con);
  if (rskmktu(con, 0) != 0) return 1;
  if (note_stored_state(con, run_state_number(con), out ? out->state.name : nullptr,
                        out ? out->state.name2 : nullptr) != 0)
    return 1;
  ++x->header_template.item;
  if (x->layout) ++x->layout->run_states;
  return 0;
}

void write_analysis_record(RSKCON* con, const AnalysisProcessing* aps, const RSKVAR* first,
                           const RSKVAR* second) {
  OutputRunState* s = output_run_state(con);
  // The states that follow move these factors: their rows (STATES_V) carry the names, which
  // join them to this record in the STATES view and tell a run reading them back which they are.
  if (s) {
    put_text(s->state.name, 32, first ? first->name.text : nullptr, first ? first->name.length : 0);
    put_text(s->state.name2, 32, second ? second->name.text : nullptr,
             second ? second->name.length : 0);
  }
  RSKOUTD* d = s ? output_descriptor(s, kOutStatesA) : nullptr;
  if (!d || !d->open || !aps || !aps->analysis) return;
  OutputStateRecord& st = s->analysis_state;
  st = OutputStateRecord{};
  st.index = run_state_number(con);
  const RSKNAME& a = aps->analysis->name;
  put_text(st.analysis_name, 32, a.text, a.length);
  st.analysis_number = aps->number;
  st.type_message = aps->label_message;
  // The part of the states the record joins in the STATES view: the one their rows carry, in
  // a run part as in the run done whole, so that a part's kept states read back as its own.
  st.part = s->state.part;
  put_text(st.name, 32, first ? first->name.text : nullptr, first ? first->name.length : 0);
  put_text(st.name2, 32, second ? second->name.text : nullptr, second ? second->name.length : 0);
  st.replication = st.simulation_case = st.simulation_time = -1;
  (void)rskput(con, d);  // a lost row drops its data set at the close
}

void skip_state_numbers(RSKCON* con, int count) {
  RSKEXEC* x = con->exec;
  if (count <= 0) return;
  x->header_template.item += count;
  if (x->layout) x->layout->run_states += count;
}

int note_stored_state(RSKCON* con, std::int64_t state, const char* name, const char* name2) {
  AnalysisRunLayout* layout = con && con->exec ? con->exec->layout : nullptr;
  if (!layout || state < 0 || state >= INT32_MAX / kStateNamesEntry) return 0;
  if (state >= layout->state_names_room) {
    // The table doubles: the old block stays in the run's pool until the run ends.
    std::int64_t room = std::max<std::int64_t>(64, layout->state_names_room);
    while (room <= state) room *= 2;
    auto* grown = static_cast<unsigned char*>(
        run_allocate(con, static_cast<std::size_t>(room) * kStateNamesEntry,
                     kMemAnalysisResults, "stored state names"));
    if (!grown) return 1;
    if (layout->state_names)
      std::memcpy(grown, layout->state_names,
                  static_cast<std::size_t>(layout->state_names_room) * kStateNamesEntry);
    layout->state_names = grown;
    layout->state_names_room = static_cast<std::int32_t>(room);
  }
  unsigned char* e = layout->state_names + state * kStateNamesEntry;
  e[0] = 1;
  char* names = reinterpret_cast<char*>(e + 1);
  std::memset(names, ' ', 64);
  if (name) std::memcpy(names, name, 32);
  if (name2) std::memcpy(names + 32, name2, 32);
  return 0;
}

const char* stored_state_names(RSKCON* con, std::int64_t state) {
  AnalysisRunLayout* layout = con && con->exec ? con->exec->layout : nullptr;
  if (!layout || !layout->state_names || state < 0 || state >= layout->state_names_room)
    return nullptr;
  const unsigned char* e = layout->state_names + state * kStateNamesEntry;
  return e[0] ? reinterpret_cast<const char*>(e + 1) : nullptr;
}

void restore_base_state(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (x->pdv0 && x->pdv1 && x->xpdvsize > 0)
    std::memcpy(x->pdv0, x->pdv1, static_cast<std::size_t>(x->xpdvsize));
}

std::int32_t run_state_number(RSKCON* con) {
  return con->exec && con->exec->layout ? con->exec->layout->run_states : 0;
}

AnalysisPart analysis_part(RSKCON* con) {
  RunOptionsRecord* r = run_options_record(con);
  if (!r || r->analysis_parts <= 1 || r->analysis_part < 1) return {1, 1};
  return {r->analysis_part, r->analysis_parts};
}

double instrument_state_value(RSKCON* con, const AnalysisProcessing* aps, int k) {
  RSKEXEC* x = con->exec;
  std::int64_t slot = static_cast<std::int64_t>(aps->first_slot) + k;
  if (!x->first_state_record || k < 0 || k >= aps->slot_count || slot >= x->priced_states)
    return missing_value();
  return x->first_state_record[slot * x->record_doubles];
}

void add_or_missing(double& sum, double value) {
  if (is_missing(sum)) return;
  sum = is_missing(value) ? missing_value() : sum + value;
}

}  // namespace qor

namespace qor {

void put_factor_names(char* name, char* label, const RSKVAR* v) {
  put_text(name, 32, v ? v->name.text : nullptr, v ? v->name.length : 0);
  const auto& d = v ? v->properties.description : NameHead{};
  put_text(label, 256, v ? d.text : nullptr,
           v ? character_cut(d.text, d.length, kLabelColumnWidth) : 0);
}

}  // namespace qor
