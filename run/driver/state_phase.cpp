// The state phase of a project run: the outputs of the states, the base case, each usable
// analysis' states (generated or read back) with its first state, state count and slot range,
// and the worker slices of the stored states.
#include "run/driver/state_phase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/deterministic_states.h"
#include "analysis/mark_to_market.h"
#include "analysis/simulation_kernel.h"
#include "analysis/simulation_outputs.h"
#include "engine/market_state_buffer.h"
#include "engine/options.h"
#include "working/processing_structure.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/analysis_record.h"
#include "records/change_masks.h"
#include "records/execution_block.h"
#include "records/rskcmp.h"
#include "records/run_options.h"
#include "results/generated_views.h"
#include "results/output_datasets.h"
#include "run/driver/output_phase.h"
#include "run/driver/phase_dispatch.h"
#include "run/pricing/market_rates.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {

namespace {

const OptionRecord& run_option(const RSKCON* con) { return con->options->records[1]; }

OutputRunState* outputs(RSKCON* con) { return con->exec->output_state; }

RSKOUTD* open_descriptor(RSKCON* con, int kind) {
  OutputRunState* s = outputs(con);
  RSKOUTD* d = s ? output_descriptor(s, kind) : nullptr;
  return d && d->open ? d : nullptr;
}

bool requested(RSKCON* con, int kind) {
  OutputRunState* s = outputs(con);
  RSKOUTD* d = s ? output_descriptor(s, kind) : nullptr;
  return d && d->requested;
}

// Where the run's states come from.
struct StateSource {
  bool computes;  // the run computes its market states
  bool reads;     // from a market-state data set
};

StateSource state_source(RSKCON* con) {
  RunOptionsRecord* r = run_options_record(con);
  return {!r || r->compute, r && r->read_states};
}

// The run is one part of a run split by analyses.
bool in_analysis_parts(RSKCON* con) {
  const RunOptionsRecord* r = run_options_record(con);
  return r && r->analysis_parts > 1;
}

// Defines the output data sets of the phase; false when one could not be defined.
bool define_state_outputs(RSKCON* con, bool states_on, StateSource source) {
  RSKOUT* output = run_result_output(con->exec);
  if (!output) return true;  // the run writes no output data sets
  RunOptionsRecord* r = run_options_record(con);
  const OptionRecord& o = run_option(con);
  bool first_analysis_part = !r || r->analysis_part <= 1;
  bool first_portfolio_part = !r || r->portfolio_part <= 1;
  int mode = r ? r->mode : kRunComplete;
  bool own = source.computes && !source.reads;
  std::vector<int> kinds;
  if (states_on) kinds.insert(kinds.end(), {kOutStatesA, kOutStatesV, kOutStates});
  if (own && requested(con, kOutMktrates) && first_analysis_part && first_portfolio_part)
    kinds.push_back(kOutMktrates);
  if (own && o.allstates && first_portfolio_part) kinds.push_back(kOutMktstate);
  if (requested(con, kOutSimstate) && (own || mode == kRunComplete)) kinds.push_back(kOutSimstate);
  if (own && requested(con, kOutSimrfs)) kinds.push_back(kOutSimrfs);
  if (own && requested(con, kOutShocks)) kinds.push_back(kOutShocks);
  bool defined = true;
  for (int kind : kinds) {
    RSKOUTD* d = nullptr;
    if (rskputd(con, &d, output, kind) != 0) defined = false;
  }
  return defined;
}

// The evaluation date of an analysis' states.
double evaluation_date(RSKCON* con, const AnalysisProcessing* aps, StateSource source) {
  RSKEXEC* x = con->exec;
  const RSKANL* a = aps->analysis;
  double base = x->base_date;
  switch (a->kind) {
    case 2:
    case 3:
    case 4:
    case 5:
      return is_missing(a->eval_date) ? base : a->eval_date;
    case 13: {
      if (a->cf_mode == 0) return x->state_date;
      if (a->cf_mode > 3 || is_missing(a->eval_date)) return base;
      if (a->eval_date >= 0) return a->eval_date;
      // A negative date asks for a date relative to the base date.
      if (is_missing(a->more_date)) return base;
      if (a->interval.code >= 2 && a->interval.code <= 24) {
        double seconds = std::floor(base * 1.000000000000001 * 86400);
        return zintnx2(&a->interval, seconds, a->more_date) / 86400;
      }
      return zintnx2(&a->interval, base, a->more_date);
    }
    default:
      if (source.reads && x->date_cell) return *x->date_cell;
      return base;
  }
}

void set_identity(RSKCON* con, AnalysisProcessing* aps) {
  RSKEXEC* x = con->exec;
  x->header_template.analysis = aps->analysis;
  x->header_template.analysis_number = static_cast<std::int16_t>(aps->number);
  x->header_template.second_value = static_cast<std::int16_t>(aps->number);
  if (OutputRunState* s = outputs(con)) {
    s->state.analysis_number = aps->number;
    // The draws written while the states are made (SHOCKS) carry the analysis' name too.
    std::memset(s->state.analysis_name, ' ', sizeof s->state.analysis_name);
    // An unnamed analysis has no text to copy (its text pointer may be null).
    const std::size_t n =
        std::min<std::size_t>(aps->analysis->name.length, sizeof s->state.analysis_name);
    if (n > 0) std::memcpy(s->state.analysis_name, aps->analysis->name.text, n);
    s->state.type_message = aps->label_message;
    // The base case's name is not the analysis' states': each names the factors it moves. Its
    // states are of the first part until a simulation's sink gives them their case.
    std::memset(s->state.name, ' ', sizeof s->state.name);
    std::memset(s->state.name2, ' ', sizeof s->state.name2);
    s->state.part = 0;
    // A state of an analysis is no simulation state until a simulation's sink says so.
    s->state.replication = s->state.simulation_case = s->state.simulation_time = -1;
  }
}

// The numeric state-identity variables become missing, the character ones blank.
void reset_simulation_identity(RSKCON* con) {
  for (int slot :
       {kSysSimulationCase, kSysSimulationTime, kSysSimulationHorizon, kSysSimulationReplication}) {
    RSKVAR* v = con->system_vars[slot];
    if (v && v->value) {
      double m = missing_value();
      std::memcpy(v->value, &m, sizeof m);
    }
  }
  for (int slot : {kSysSimulationMode, kSysSimulationCategory, kSysSimulationInterval}) {
    RSKVAR* v = con->system_vars[slot];
    if (v && v->value && v->storage_size > 0)
      std::memset(v->value, ' ', static_cast<std::size_t>(v->storage_size));
  }
}

void report_failed(const AnalysisProcessing* aps, int number) {
  const RSKNAME& a = aps->analysis->name;
  const RSKNAME& p = aps->project->name;
  xpmlog(598, number, a.length, a.text, p.length, p.text);
}

// Reads count rows (the structure's stored range when count is negative), checking each row's
// analysis number; each row is then handed to take. 0, or 1 at the end of the data set or on
// a wrong row.
template <class Take>
int read_rows(RSKCON* con, AnalysisProcessing* aps, Take&& take, std::int64_t count = -1) {
  AnalysisRunLayout* layout = con->exec->layout;
  StateRowReader* reader = layout ? layout->state_reader : nullptr;
  if (count < 0) count = aps->stored_end - aps->stored_first;
  for (std::int64_t n = 0; n < count; ++n) {
    if (!reader || !reader->next) return 1;
    StateRow row{};
    if (reader->next(con, reader->source, &row) != 0) return 1;
    if (is_missing(row.analysis_number)) {
      std::string library = reader->library ? reader->library : "";
      std::string member = reader->member ? reader->member : "";
      if (reader->view && *reader->view) member += std::string(" (view ") + reader->view + ")";
      xpmlog(598, 2852, static_cast<int>(library.size()), library.c_str(),
             static_cast<int>(member.size()), member.c_str());
      return 1;
    }
    if (static_cast<std::int16_t>(std::lround(row.analysis_number)) != aps->number) return 1;
    int rc = take(row);
    if (rc != 0) return rc;
  }
  return 0;
}

// A stored name of 32 characters into a header name (pointing at the reader's field).
void stored_name(RSKNAME* to, char* field) {
  to->capacity = 32;
  to->text = to->buffer;
  std::memcpy(to->buffer, field, 32);
  int n = 32;
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) --n;
  to->length = static_cast<std::uint16_t>(n);
}

// The kind of a stored case for the current analysis: 0 unconditional, 1 conditional,
// 2 marginal (missing without a case).
double case_kind(RSKCON* con, double sim_case) {
  if (is_missing(sim_case)) return missing_value();
  const SimulationLayout* s = simulation_layout(con->analysis);
  if (sim_case < 1) return 0;
  return s && sim_case > s->conditional ? 2 : 1;
}

// The next row of the market-state data set a run reads its states from: the market-state
// reader fills the risk factors and the row's identity, which becomes the header of the state
// read back (its number, case, replication and horizon, the factors it moves) and the state's
// date. 0, or 1 at the end of the data or on a failed read.
int next_stored_row(RSKCON* con, void*, StateRow* row) {
  if (rskgdsr_ms(con) != 0) return 1;
  RSKEXEC* x = con->exec;
  MarketStateReader* ms = x->state_reader;
  row->analysis_number = ms->analysis_number;
  row->case_number = ms->simulation_case;
  row->case_kind = case_kind(con, ms->simulation_case);
  row->replication = ms->simulation_replication;
  row->horizon = ms->simulation_time;
  row->date = ms->date;
  StoredStateHeader& h = x->stored;
  h.state = ms->state_number;
  h.item = missing_value();
  h.simulation[0] = ms->simulation_case;
  h.simulation[1] = ms->simulation_replication;
  h.simulation[2] = ms->simulation_time;
  stored_name(&h.names[0], ms->name);
  stored_name(&h.names[1], ms->name2);
  x->stored_analysis = is_missing(ms->analysis_number)
                           ? std::int16_t{0}
                           : static_cast<std::int16_t>(std::lround(ms->analysis_number));
  if (x->date_cell && !is_missing(ms->date)) *x->date_cell = ms->date;
  return 0;
}

}  // namespace

bool accepts_no_states(const AnalysisProcessing* aps) {
  // A kind that values the portfolio in the base state only: having no states of its own is
  // its normal case, not a failure.
  return analysis_without_states(aps->analysis);
}

int generate_states(RSKCON* con, AnalysisProcessing* aps) {
  RSKEXEC* x = con->exec;
  if (x->pdv0 && x->pdv1 && x->pdvsize > 0)
    std::memcpy(x->pdv0, x->pdv1, static_cast<std::size_t>(x->pdvsize));
  rskrsvz(con);
  x->header_template = MarketStateHeader{};
  set_identity(con, aps);
  x->header_template.item = 0;
  x->header_template.simulation1 = -1;
  x->header_template.simulation2 = -1;
  x->header_template.simulation3 = -1;
  reset_simulation_identity(con);
  int rc = generate_kind_states(con, aps);
  x->memory[kMemStateGeneration] = std::max<std::int32_t>(x->memory[kMemStateGeneration],
                                                          static_cast<std::int32_t>(rskmcmp(con)));
  return rc;
}

int read_states(RSKCON* con, AnalysisProcessing* aps) {
  set_identity(con, aps);
  return read_kind_states(con, aps);
}

int read_nonsim_states(RSKCON* con, AnalysisProcessing* aps) {
  // A deterministic analysis stored every state of its range: its rows are read whole, so that
  // the analyses after it find their own rows next. A part of a run split by analyses stored
  // only the rows of its stored range.
  const std::int64_t stored = aps->stored_end - aps->stored_first;
  // Each row read back is a state of this run, under its stored number and factor names.
  auto take = [&](const StateRow&) {
    if (rskmktu(con, 0) != 0) return 1;
    const MarketStateReader* ms = con->exec->state_reader;
    if (!ms || is_missing(ms->state_number) || ms->state_number < 1) return 0;
    return note_stored_state(con, std::llround(ms->state_number) - 1, ms->name, ms->name2);
  };
  int rc = read_rows(
      con, aps, take,
      in_analysis_parts(con) ? stored : std::max<std::int64_t>(stored, aps->state_count));
  if (rc == 0 && con->exec->layout)
    con->exec->layout->run_states = aps->first_state + aps->state_count;
  return rc;
}

int read_sim_states(RSKCON* con, AnalysisProcessing* aps) {
  std::int64_t entry_slots = con->exec->states_completed;
  bool kind2_seen = false;
  std::int64_t case0_rows = 0;
  int rc = read_rows(con, aps, [&](const StateRow& row) {
    if (!kind2_seen && row.case_kind == 2) {
      kind2_seen = true;
      int horizons = std::max(aps->horizons, 1);
      aps->first_kind2_replication =
          static_cast<std::int32_t>((con->exec->states_completed - entry_slots) / horizons);
    }
    if (RSKVAR* time = con->system_vars[kSysSimulationTime]; time && time->value)
      std::memcpy(time->value, &row.horizon, sizeof row.horizon);
    // The kernel's sink replays the state: the row numbers replications and horizons from 1.
    SimulationLayout* s = simulation_layout(aps);
    if (!s) return kind_not_available(con, aps, "rsasimx");
    // A row without its case cannot say which case of a simulation with categories it is.
    if (s->cases > 1 && is_missing(row.case_number)) {
      const RSKNAME& a = aps->analysis->name;
      xpmlog(598, 8800, a.length, a.text);
      return 1;
    }
    auto index = [](double v) { return is_missing(v) ? 0 : static_cast<int>(v); };
    // The state is priced at its horizon's value date: the date the row carries, else (states
    // kept without one) the date the horizon has in the run that generated it.
    const int horizon = index(row.horizon) - 1;
    RSKEXEC* x = con->exec;
    if (is_missing(row.date) && horizon >= 0 && horizon < s->horizon_count) {
      rskincValDate(con, aps, s->horizons[horizon]);
      if (x->date_cell) *x->date_cell = x->state_date;
    }
    s->replay = 1;
    int rc = rsasimx(con, aps, index(row.case_number), index(row.replication) - 1, horizon);
    s->replay = 0;
    if (index(row.case_number) == 0) ++case0_rows;
    return rc;
  });
  SimulationLayout* s = simulation_layout(aps);
  if (rc != 0 || !s) return rc;
  // The risk-factor statistics of the states read, with the market state as it stands kept
  // around them.
  RSKEXEC* x = con->exec;
  const int horizons = std::max(s->horizon_count, 1);
  s->states_per_horizon = static_cast<std::int32_t>(case0_rows / horizons);
  std::vector<unsigned char> saved;
  if (x->pdv0 && x->xpdvsize > 0) saved.assign(x->pdv0, x->pdv0 + x->xpdvsize);
  rc = rsasimf(con, aps);
  if (!saved.empty()) std::memcpy(x->pdv0, saved.data(), saved.size());
  // A part of a run split by analyses read its own share of the states: the stored part gave
  // the replications and the count of states of the whole analysis, after which the run's
  // numbering goes on.
  if (in_analysis_parts(con)) {
    if (aps->replications > 0) s->replications = aps->replications;
    if (AnalysisRunLayout* layout = x->layout)
      layout->run_states = static_cast<std::int32_t>(aps->first_state + aps->state_count);
    return rc;
  }
  // A historical simulation or one of user-supplied states has as many replications as its
  // data gave the stored run (its layout only estimated them): the replications read back
  // are the case's, so that each state is taken into its own case's statistics.
  const int kind = aps->analysis->kind;
  if ((kind == 8 || kind == 9) && s->produced > 0) {
    s->replications = s->produced;
    aps->replications = s->replications;
  }
  const std::int64_t per_horizon =
      (kind == 8 || kind == 9) && aps->states_read == 0 ? s->states_per_horizon : s->replications;
  if (AnalysisRunLayout* layout = x->layout)
    layout->run_states = static_cast<std::int32_t>(per_horizon * std::max(s->cases, 1) * horizons +
                                                   aps->first_state);
  return rc;
}

int assign_threads(RSKCON* con) {
  RSKEXEC* x = con->exec;
  std::int64_t slots = x->states_completed;
  int limit = std::max(x->worker_count, 1);
  int workers = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(limit, slots)));
  x->workers_in_use = workers;
  x->threaded = con->processors > 0 ? 1 : 0;
  x->per_worker = x->threaded;
  if (ThreadControlBlock* main = x->main_block) {
    main->ordinal = -1;
    main->slice_states = 1;
    main->slice_first = 0;
    main->states = {x->pdv0, x->pdv0, 0};
    auto* first_record = reinterpret_cast<unsigned char*>(x->first_state_record);
    main->results = {first_record, first_record, 0};
    auto* codes = reinterpret_cast<unsigned char*>(x->action_codes);
    main->actions = {codes, codes, 0};
    main->statuses = {x->status_bytes, x->status_bytes, 0};
    unsigned char* pairs = x->pdv0 ? x->pdv0 + x->pair_offset : nullptr;
    main->pairs = {pairs, pairs, 0};
  }
  if (slots <= 0 || !x->worker_blocks) return 0;
  std::int64_t share = slots / workers, extra = slots % workers, first = 0;
  std::int64_t vector = x->area_size;
  std::int64_t record = static_cast<std::int64_t>(x->record_doubles) * 8;
  auto at = [](void* base, std::int64_t offset) {
    return base ? static_cast<unsigned char*>(base) + offset : nullptr;
  };
  for (int w = 0; w < workers; ++w) {
    ThreadControlBlock& b = x->worker_blocks[w];
    std::int64_t count = share + (w < extra ? 1 : 0);
    b.ordinal = w;
    b.slice_states = static_cast<std::int32_t>(count);
    b.slice_first = static_cast<std::int32_t>(first);
    unsigned char* state = at(x->state_vectors, first * vector);
    b.states = {state, state, vector};
    unsigned char* result = at(x->first_state_record, first * record);
    b.results = {result, result, record};
    unsigned char* codes = at(x->action_codes, 4 * first);
    b.actions = {codes, codes, 1};
    unsigned char* status = at(x->status_bytes, first);
    b.statuses = {status, status, 1};
    first += count;
  }
  return 0;
}

int analysis_states(RSKCON* con, RSKPRJ* project) {
  RSKEXEC* x = con->exec;
  AnalysisRunLayout* layout = analysis_layout(con);
  if (!layout || !project) return 1;
  const OptionRecord& o = run_option(con);
  StateSource source = state_source(con);
  OutputRunState* out = outputs(con);
  int worst = 0;
  if (source.computes) {
    for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
      if (aps->failed) continue;
      con->analysis = aps;
      if (out && open_descriptor(con, kOutMktstate)) {
        out->record = out->initial;
        std::memset(out->record.analysis_name, ' ', sizeof out->record.analysis_name);
        std::memcpy(out->record.analysis_name, aps->analysis->name.text,
                    std::min<std::size_t>(aps->analysis->name.length, 32));
      }
      double date = evaluation_date(con, aps, source);
      x->state_date = date;
      if (!source.reads && con->system_vars[kSysDate] && x->date_cell) *x->date_cell = date;
      aps->first_state = layout->run_states;
      aps->first_slot = static_cast<std::int32_t>(x->states_completed);
      int rc = source.reads ? read_states(con, aps) : generate_states(con, aps);
      if (rc != 0) {
        mark_failed(aps);
        report_failed(aps, 2739);
        worst = std::max(worst, 1);
        continue;
      }
      aps->state_count = layout->run_states - aps->first_state;
      aps->slot_count = static_cast<std::int32_t>(x->states_completed) - aps->first_slot;
      // A part of a run split by analyses numbers every state of the whole run but stores its
      // own share: its stored range is its slots, so that a run reading the part's states back
      // reads the part's rows of each analysis and no more.
      if (!source.reads && in_analysis_parts(con)) {
        aps->stored_first = aps->first_slot;
        aps->stored_end = x->states_completed;
      }
      if (aps->slot_count == 0 && aps->state_count == 0 && !accepts_no_states(aps)) {
        mark_failed(aps);
        report_failed(aps, 2811);
        worst = std::max(worst, 1);
      }
    }
  } else {
    // A run that reads the prices of an earlier run back finds the prices of each state in
    // the record of its number: an analysis' states are the slots from its first state on.
    for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
      aps->first_slot = aps->first_state;
      aps->slot_count = aps->state_count;
    }
  }
  con->analysis = nullptr;
  assign_threads(con);

  if (o.runsummary)
    xpmlog(598, 2814, static_cast<long>(x->states_completed + 1), layout->count,
           project->name.length, project->name.text);
  if (!generic_output()) {
    xpmlog(598, 7812, static_cast<long>(x->area_size));
    if (x->threaded)
      xpmlog(598, 2817, static_cast<long>(layout->run_states + 1), x->workers_in_use);
  }
  return worst;
}

int rskrun1(RSKCON* con, RSKPRJ* project) {
  RSKEXEC* x = con->exec;
  AnalysisRunLayout* layout = analysis_layout(con);
  if (!layout || !project) return 1;
  con->analysis = nullptr;
  RunOptionsRecord* r = run_options_record(con);
  const OptionRecord& o = run_option(con);
  bool states_on = o.states;
  if (r && r->mode == kRunToStates) states_on = true;
  if (r && r->state_pieces > 1) states_on = false;
  StateSource source = state_source(con);

  if (!define_state_outputs(con, states_on, source)) return 100;

  OutputRunState* out = outputs(con);
  if (out) out->record = out->initial;
  if (source.reads) x->state_date = x->base_date;
  if (con->system_vars[kSysDate] && x->date_cell) *x->date_cell = x->state_date;

  // States read back come through the run's market-state reader, the base-case row first.
  StateRowReader stored{};
  std::string stored_library, stored_member;
  AnalysisRunLayout* layout_for_reading = source.reads ? layout : nullptr;
  if (layout_for_reading && x->state_reader && x->state_reader->reader.open) {
    MarketStateReader* ms = x->state_reader;
    stored_library = trimmed_field(ms->reader.libref, sizeof ms->reader.libref);
    stored_member =
        std::string(ms->reader.member,
                    static_cast<std::size_t>(std::clamp<int>(ms->reader.member_length, 0, 32)));
    stored = {&next_stored_row, nullptr, stored_library.c_str(), stored_member.c_str(), nullptr};
    // Without its base-case row the stored states would be read one row out of step.
    if (rskgdsr_ms(con) != 0) {
      xpmlog(598, 9780, static_cast<int>(stored_library.size()), stored_library.c_str(),
             static_cast<int>(stored_member.size()), stored_member.c_str());
      return 100;
    }
    layout_for_reading->state_reader = &stored;
  }
  if (rskratx(con) != 0) {
    xpmlog(598, 1322, project->name.length, project->name.text);
    if (layout_for_reading) layout_for_reading->state_reader = nullptr;
    return 100;
  }
  for (int kind : {kOutMktrates, kOutMktstate})
    // a lost row drops its data set at the close
    if (RSKOUTD* d = open_descriptor(con, kind)) (void)rskput(con, d);
  // The base case's record carries the base state's identity (its name too), which joins it
  // to the base state's row in the STATES view.
  if (states_on && out) out->analysis_state = out->state;
  if (states_on)
    for (int kind : {kOutStatesV, kOutStatesA})
      // a lost row drops its data set at the close
      if (RSKOUTD* d = open_descriptor(con, kind)) (void)rskput(con, d);
  if (out) out->record.analysis_number = 1;

  // Every state the analyses complete from here on is written to the state values of the
  // STATES view, so that a later run can read the states back.
  x->outputs[0] = states_on ? open_descriptor(con, kOutStatesV) : nullptr;
  x->outputs[1] = nullptr;
  x->states_read_back = source.reads ? 1 : 0;
  int rc = analysis_states(con, project);
  x->states_read_back = 0;
  // The states read back set the date to each state's own: the base case's is the run's again.
  if (source.reads) {
    x->state_date = x->base_date;
    if (x->date_cell) *x->date_cell = x->state_date;
  }
  if (layout_for_reading) layout_for_reading->state_reader = nullptr;
  x->outputs[0] = x->outputs[1] = nullptr;
  return rc;
}

}  // namespace qor
