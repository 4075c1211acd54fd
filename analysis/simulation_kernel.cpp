// The run routines of the simulation kernel: phase 0 lays the simulation data out, phase 1
// drives the kind's generator case by case through the state sink, phase 2 hands the priced
// states of an instrument to the accumulation, phase 3 and the ratio pass hand cells to the
// roll-up arithmetic, and completion walks the variable blocks with the case, horizon and
// value date of each set.
#include "analysis/simulation_kernel.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis/deterministic_states.h"
#include "analysis/post_methods.h"
#include "analysis/simulation_outputs.h"
#include "analysis/simulation_statistics.h"
#include "records/change_masks.h"
#include "engine/analysis_kinds.h"
#include "engine/categories.h"
#include "engine/market_state_buffer.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "results/output_datasets.h"
#include "host/exit.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/output_datasets.h"
#include "working/cashflows.h"
#include "records/execution_block.h"
#include "working/processing_structure.h"
#include "results/aggregation.h"
#include "records/run_options.h"
#include "working/working_memory.h"

namespace qor {
namespace {

constexpr int kNoNodeExit = 1016;
constexpr char kUnconditional[] = "Unconditional";

const OptionRecord& run_option(RSKCON* con) {
  const RSKOPT* o = con->exec && con->exec->options ? con->exec->options : con->options;
  return o->records[1];
}

bool output_requested(RSKCON* con, int kind) {
  OutputRunState* s = output_run_state(con);
  RSKOUTD* d = s ? output_descriptor(s, kind) : nullptr;
  return d && d->requested;
}

RSKOUTD* open_output(RSKCON* con, int kind) {
  OutputRunState* s = output_run_state(con);
  RSKOUTD* d = s ? output_descriptor(s, kind) : nullptr;
  return d && d->open ? d : nullptr;
}

void* allocate(RSKCON* con, std::size_t bytes, const char* label) {
  return run_allocate(con, bytes > 0 ? bytes : 8, kMemAnalysisResults, label);
}

void put_number(RSKCON* con, int slot, double value) {
  RSKVAR* v = con->system_vars[slot];
  if (v && v->value) std::memcpy(v->value, &value, sizeof value);
}

void put_text(RSKCON* con, int slot, const char* text, int length) {
  RSKVAR* v = con->system_vars[slot];
  if (!v || !v->value || v->storage_size <= 0) return;
  auto* cell = static_cast<char*>(v->value);
  std::memset(cell, ' ', static_cast<std::size_t>(v->storage_size));
  std::memcpy(cell, text, static_cast<std::size_t>(std::min(length, v->storage_size)));
}

// The categories of an analysis that the environment knows and that have members, in list
// order: conditional ones first.
struct AcceptedCategory {
  RiskFactorCategory* category;
  int conditional;  // 1 conditional, 0 marginal
};

int accepted_categories(RSKCON* con, const RSKANL* a, AcceptedCategory* out, bool report) {
  int count = 0;
  for (int kind = 0; kind < 2; ++kind)
    for (NameListNode* n = a->categories_head[kind]; n; n = n->next) {
      NameHead name{0, static_cast<std::uint16_t>(n->name.length), n->name.text};
      RiskFactorCategory* c = rskcat(con, &name);
      if (!c || c->member_count <= 0) {
        if (report) xpmlog(598, 2800, n->name.length, n->name.text, a->name.length, a->name.text);
        continue;
      }
      if (out) out[count] = {c, kind == 0 ? 1 : 0};
      ++count;
    }
  return count;
}

bool same_name(const RSKNAME& a, const RSKNAME& b) {
  return a.length == b.length && strncasecmp(a.text, b.text, a.length) == 0;
}


// The weights of a case: 1.0 everywhere for case 0; for a category, the members get the
// category's weight and the other factors the opposite one; _date_ always 1.0.
void set_case_weights(SimulationLayout* s, const AcceptedCategory* c) {
  const double member = c ? (c->conditional ? 1.0 : 0.0) : 1.0;
  const double other = c ? 1.0 - member : 1.0;
  for (int i = 0; i < s->factor_count; ++i) {
    bool in = false;
    if (c)
      for (VariableListNode* n = c->category->members_head; n && !in; n = n->next)
        in = n->var && category_member_covers(n->var, s->factors[i]);
    s->weights[i] = in ? member : other;
  }
  s->weights[s->factor_count] = 1.0;
}

// The run's resolution with the analysis' own action area in force.
int resolve_for_analysis(RSKCON* con, AnalysisProcessing* aps) {
  RSKEXEC* x = con->exec;
  ActiveActions* saved = x->active_actions;
  if (aps->actions) x->active_actions = aps->actions;
  int rc = rskrsvx(con, 0, 0);
  x->active_actions = saved;
  return rc;
}

// The run's completion of a state: the market state with the analysis' actions in force,
// then the two change masks.
int complete_run_state(RSKCON* con, AnalysisProcessing* aps, std::int64_t, int replication,
                       int horizon, bool reference) {
  RSKEXEC* x = con->exec;
  const std::int64_t sim_case = aps->simulation ? aps->simulation->current_case : 0;
  ActiveActions* saved = x->active_actions;
  if (aps->actions) x->active_actions = aps->actions;
  int rc = rskmktu(con, reference ? 0 : 1);
  if (rc < 0) rc = 0;
  if (aps->uncond_masks)
    rc = std::max(rc, set_uncond_changemask(con, aps, sim_case, replication, horizon));
  if (aps->rep_masks)
    rc = std::max(rc, set_rep_changemask(con, aps, sim_case, replication, horizon));
  x->active_actions = saved;
  return rc;
}

int resolve_case(RSKCON* con, AnalysisProcessing* aps) {
  const SimulationLayout* s = simulation_layout(aps);
  int rc = s->resolve ? s->resolve(con, aps) : 0;
  if (rc == 0) return 0;
  output_internal_error(con, "rsasim1: bad rc=%i from rskrsvx.", rc);
  con->exec->failure = 1;
  return 1;
}

CasePass* append_pass(RSKCON* con, SimulationLayout* s) {
  auto* node =
      static_cast<CasePass*>(allocate(con, sizeof(CasePass), "simulation kernel work vector"));
  if (!node) {
    xpmlog(598, 500);
    xexit(kNoNodeExit);
  }
  if (s->passes_tail)
    s->passes_tail->next = node;
  else
    s->passes = node;
  s->passes_tail = node;
  return node;
}

// Writes the market-state output row of a generator call that produced states, when the run
// writes all its states and the output is open.
void flush_market_states(RSKCON* con, std::int64_t produced) {
  if (produced <= 0 || !run_option(con).allstates) return;
  // a lost row drops its data set at the close
  if (RSKOUTD* d = open_output(con, kOutMktstate)) (void)rskput(con, d);
}

// Runs the generator for one case; the states it produced are counted.
int run_generator(RSKCON* con, AnalysisProcessing* aps, SimulationGenerator generator, int sim_case,
                  std::int64_t* produced) {
  AnalysisRunLayout* layout = con->exec->layout;
  const std::int64_t before = layout ? layout->run_states : 0;
  int rc = generator(con, aps, &rsasimx, sim_case);
  *produced = (layout ? layout->run_states : 0) - before;
  flush_market_states(con, *produced);
  return rc;
}

// Allocation and copies of the case names: case 0 "Unconditional", then the categories.
bool name_cases(RSKCON* con, SimulationLayout* s, const AcceptedCategory* accepted, int count) {
  s->case_names = static_cast<char*>(
      allocate(con, 32 * static_cast<std::size_t>(count + 1), "simulation kernel work vector"));
  if (!s->case_names) return false;
  std::memset(s->case_names, ' ', 32 * static_cast<std::size_t>(count + 1));
  std::memcpy(s->case_names, kUnconditional, sizeof kUnconditional - 1);
  for (int i = 0; i < count; ++i) {
    const RSKNAME& n = accepted[i].category->name;
    std::memcpy(s->case_names + 32 * (i + 1), n.text, std::min<std::size_t>(n.length, 32));
  }
  return true;
}

// The horizons of the layout: the definition's list, or a single horizon equal to the largest
// given when fewer than two were given.
bool lay_out_horizons(RSKCON* con, SimulationLayout* s, const RSKANL* a) {
  const std::vector<int> horizons =
      simulation_horizons(a->sim.horizons, a->sim.horizon_count, a->sim.largest_horizon);
  s->horizon_count = static_cast<std::int32_t>(horizons.size());
  s->horizons = static_cast<std::int32_t*>(
      allocate(con, 4 * static_cast<std::size_t>(s->horizon_count), "simulation horizons list"));
  if (!s->horizons) return false;
  std::copy(horizons.begin(), horizons.end(), s->horizons);
  return true;
}

// The replications this run part owns.
void set_replication_range(RSKCON* con, SimulationLayout* s) {
  RunOptionsRecord* r = run_options_record(con);
  const std::int64_t n = s->replications;
  if (!r || r->analysis_parts <= 1 || r->analysis_part < 1) {
    s->first_replication = 0;
    s->end_replication = n;
    return;
  }
  const std::int64_t p = r->analysis_part, parts = r->analysis_parts;
  s->first_replication = (p - 1) * n / parts;
  s->end_replication = p * n / parts;
}

// Whether the run is split into analysis parts that own contiguous ranges of the analysis'
// replications (the Monte Carlo kinds). Their states keep the numbers they have in the whole
// run: each part passes over the numbers of the replications of the other parts.
bool contiguous_parts(RSKCON* con, const AnalysisProcessing* aps) {
  RunOptionsRecord* r = run_options_record(con);
  return r && r->analysis_parts > 1 && is_montecarlo_based_simulation(aps->analysis);
}

// A phase reached for an analysis the kernel has not laid out: an internal error.
int no_layout(RSKCON* con, const char* routine) {
  output_internal_error(con, "%s: the analysis has no simulation layout.", routine);
  return 1;
}

}  // namespace

bool category_member_covers(const RSKVAR* m, const RSKVAR* f) {
  if (m == f) return true;
  if (m->data_type != kTypeArray) return false;
  for (NameListNode* e = m->elements_head; e; e = e->next)
    if (same_name(e->name, f->name)) return true;
  return false;
}

SimulationLayout* simulation_layout(const AnalysisProcessing* aps) {
  return aps ? aps->simulation : nullptr;
}

double simulation_weight(const AnalysisProcessing* aps, int i) {
  const SimulationLayout* s = simulation_layout(aps);
  if (!s || !s->weights || i < 0 || i > s->factor_count) return 1.0;
  return s->weights[i];
}

int rsasim0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl, int nreps) {
  if (aps->failed) return 0;
  if (nreps < 1) {
    mark_failed(aps);
    return 1;
  }
  if (nreps > kMaxReplications) {
    output_internal_error(con, "rsasim0: nreps=%i is above %i.", nreps, kMaxReplications);
    nreps = kMaxReplications;
  }
  if (aps->run_factors.count <= 0) {
    output_internal_error(con, "rsasim0: no risk factors.");
    mark_failed(aps);
    return 1;
  }
  RSKEXEC* x = con->exec;
  auto* s = static_cast<SimulationLayout*>(
      allocate(con, sizeof(SimulationLayout), "simulation kernel work vector"));
  if (!s) return 1;
  aps->simulation = s;
  s->complete = &complete_run_state;
  s->resolve = &resolve_for_analysis;
  s->replications = nreps;
  // Switches: P/L unless only Exposure was asked for; Return needs P/L.
  s->pl = anl->sim.pl;
  s->exposure = anl->sim.exposure;
  s->ret = anl->sim.ret;
  if (s->pl == 0 && s->exposure == 0) s->pl = 1;
  if (s->ret) s->pl = 1;
  if (rsaoutv(con, aps, anl, s->pl, s->exposure, s->ret) != 0) return 1;
  if (s->exposure < 0) s->exposure = 0;
  if (s->exposure) x->exposure = 1;
  s->stress = is_missing(anl->sim.stress) || !(anl->sim.stress > 0) ? 1.0 : anl->sim.stress;
  const OptionRecord& o = run_option(con);
  s->density_points = o.ndensity < 1 ? 32 : std::max(o.ndensity, 8);
  // Cases.
  const int categories = accepted_categories(con, anl, nullptr, false);
  std::vector<AcceptedCategory> accepted(static_cast<std::size_t>(categories) + 1);
  accepted_categories(con, anl, accepted.data(), true);
  for (int i = 0; i < categories; ++i) (accepted[i].conditional ? s->conditional : s->marginal)++;
  s->cases = 1 + categories;
  if (!name_cases(con, s, accepted.data(), categories)) return 1;
  // One change mask per case against the unconditional base and one against the
  // replication's reference state; pricing reads them by case.
  const std::size_t mask = static_cast<std::size_t>(s->cases) *
                           static_cast<std::size_t>(std::max(x->change_flag_bytes, 1));
  for (auto& m : s->case_masks) {
    m = static_cast<unsigned char*>(allocate(con, mask, "simulation kernel work vector"));
    if (!m) return 1;
  }
  if (x->change_flag_bytes > 0) {
    aps->uncond_masks = s->case_masks[0];
    aps->rep_masks = s->case_masks[1];
  }
  s->has_categories = s->cases > 1 ? 1 : 0;
  // Rows of a simulation with categories carry their case's mode and category.
  if (s->has_categories)
    if (OutputRunState* out = output_run_state(con)) out->classification = 1;
  // Risk factors and their weights.
  s->factor_count = aps->run_factors.count;
  s->factors = static_cast<RSKVAR**>(
      allocate(con, sizeof(RSKVAR*) * static_cast<std::size_t>(s->factor_count),
               "simulation kernel work vector"));
  s->weights = static_cast<double*>(allocate(con, 8 * static_cast<std::size_t>(s->factor_count + 1),
                                             "simulation kernel work vector"));
  s->base_values = static_cast<double*>(allocate(con, 8 * static_cast<std::size_t>(s->factor_count),
                                                 "simulation kernel work vector"));
  if (!s->factors || !s->weights || !s->base_values) return 1;
  int i = 0;
  for (VariableListNode* n = aps->run_factors.head; n && i < s->factor_count; n = n->next, ++i) {
    s->factors[i] = n->var;
    s->base_values[i] = factor_value(n->var);
  }
  set_case_weights(s, nullptr);
  // Horizons and the blocks.
  if (!lay_out_horizons(con, s, anl)) return 1;
  const bool density = o.simdens || output_requested(con, kOutSimdens);
  const bool importance = o.simrfim || output_requested(con, kOutSimrfim);
  simulation_block_layout(s, density, importance, s->exposure != 0, aps->area_size);
  if (allocate_rf_records(con, aps, importance) != 0) return 1;
  aps->area_size += static_cast<std::int32_t>(simulation_data_size(s));
  aps->horizons = s->horizon_count;
  aps->replications = s->replications;
  aps->cases = s->cases;
  set_replication_range(con, s);
  aps->first_replication = s->first_replication;
  aps->end_replication = s->end_replication;
  // No replication of a marginal case has been met among states read back yet.
  aps->first_kind2_replication = -1;
  // States this analysis adds to the run.
  RunOptionsRecord* r = run_options_record(con);
  const std::int64_t per = r && r->analysis_parts > 1 ? nreps / r->analysis_parts + 1 : nreps;
  x->market_states += static_cast<std::int32_t>(s->cases * s->horizon_count * per);
  s->sort_work = static_cast<double*>(
      allocate(con, 32 * static_cast<std::size_t>(nreps), "simulation work vector"));
  s->density_work = static_cast<double*>(
      allocate(con, 16 * static_cast<std::size_t>(s->density_points), "simulation work vector"));
  if (!s->sort_work || !s->density_work) return 1;
  s->interval = anl->interval;
  if (s->interval.code == 0) (void)zintstr("WEEKDAY", 7, &s->interval);  // a known interval name
  // Horizons of a date-time interval give the run date-time values.
  if (s->interval.code >= 2 && s->interval.code <= 24)
    if (OutputRunState* out = output_run_state(con)) out->datetime_run = 1;
  return 0;
}

int rsasim1(RSKCON* con, AnalysisProcessing* aps, SimulationGenerator generator) {
  SimulationLayout* s = simulation_layout(aps);
  if (!s || !generator) return 0;
  RunOptionsRecord* r = run_options_record(con);
  if (r && !r->compute) return 0;
  append_pass(con, s);
  // The factors' base values: the layout ran before the base case was computed, so they are
  // taken from the base state now (the factors a case does not move return to them).
  for (int i = 0; i < s->factor_count; ++i) s->base_values[i] = factor_value(s->factors[i]);
  // The analysis' record of the STATES view, and the range its states take in the run's
  // numbering (and so in the market-state data set a later run reads them back from).
  write_analysis_record(con, aps, nullptr, nullptr);
  AnalysisRunLayout* layout = con->exec->layout;
  s->first_state = layout ? layout->run_states : 0;
  const std::int64_t first_slot = con->exec->states_completed;
  set_case_weights(s, nullptr);
  if (resolve_case(con, aps) != 0) return 1;
  s->current_case = s->current_replication = s->current_horizon = 0;
  put_text(con, kSysSimulationInterval, s->interval.name, s->interval.namelen);
  std::int64_t produced = 0;
  int worst = run_generator(con, aps, generator, 0, &produced);
  s->states_per_horizon = static_cast<std::int32_t>(produced / std::max(s->horizon_count, 1));
  if (s->has_categories) {
    const int count = s->cases - 1;
    std::vector<AcceptedCategory> accepted(static_cast<std::size_t>(count) + 1);
    accepted_categories(con, aps->analysis, accepted.data(), false);
    for (int c = 0; c < count; ++c) {
      set_case_weights(s, &accepted[c]);
      if (resolve_case(con, aps) != 0) return 1;
      append_pass(con, s);
      worst = std::max(worst, run_generator(con, aps, generator, c + 1, &produced));
    }
  }
  s->end_state = layout ? layout->run_states : s->first_state;
  aps->stored_first = s->first_state;
  aps->stored_end = s->end_state;
  if (layout && contiguous_parts(con, aps)) {
    // The part's states are numbered as in the whole run; the numbering goes on after every
    // state of the analysis, and the part stores its own share only.
    const std::int64_t all = static_cast<std::int64_t>(std::max(s->cases, 1)) *
                             std::max(s->horizon_count, 1) * s->replications;
    layout->run_states = static_cast<std::int32_t>(s->first_state + all);
    s->end_state = layout->run_states;
    aps->stored_first = first_slot;
    aps->stored_end = con->exec->states_completed;
  }
  return std::max(worst, rsasimf(con, aps));
}

int rsasimx(RSKCON* con, AnalysisProcessing* aps, int sim_case, int replication, int horizon) {
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s) return no_layout(con, "rsasimx");
  if (!x) return 1;
  set_output_ids(con, aps, sim_case);
  const bool reference = replication == s->first_replication && horizon == 0;
  if (sim_case > 0 && !s->replay)
    for (int i = 0; i < s->factor_count; ++i)
      if (s->weights[i] == 0.0)
        if (double* cell = factor_cell(s->factors[i])) *cell = s->base_values[i];
  s->current_case = sim_case;
  s->current_replication = replication;
  s->current_horizon = horizon;
  if (!s->replay) {
    put_number(con, kSysSimulationCase, sim_case);
    put_number(con, kSysSimulationReplication, replication + 1.0);
    put_number(con, kSysSimulationTime, horizon + 1.0);
    const int h = horizon >= 0 && horizon < s->horizon_count ? s->horizons[horizon] : 0;
    put_number(con, kSysSimulationHorizon, h);
    x->header_template.simulation1 = static_cast<std::int16_t>(sim_case);
    x->header_template.simulation2 = replication;
    x->header_template.simulation3 = static_cast<std::int16_t>(horizon);
  }
  AnalysisRunLayout* layout = x->layout;
  if (layout && contiguous_parts(con, aps))
    layout->run_states = static_cast<std::int32_t>(
        (static_cast<std::int64_t>(sim_case) * s->replications + replication) *
            std::max(s->horizon_count, 1) +
        horizon + s->first_state);
  const std::int64_t state = layout ? layout->run_states : 0;
  if (reference) s->reference_state = state;
  // The rows the completion writes for the state (STATES_V) carry its number and its case,
  // replication and horizon, so that a later run can read the state back.
  if (OutputRunState* out = output_run_state(con)) {
    out->state.index = static_cast<std::int32_t>(state);
    out->state.simulation_case = sim_case;
    out->state.replication = replication;
    out->state.simulation_time = horizon;
  }
  int rc = s->complete ? s->complete(con, aps, state, replication, horizon, reference) : 0;
  if (rc < 0) rc = 0;
  if (s->rf_changes) accumulate_rf_stats(con, aps, sim_case, horizon);
  s->produced = std::max(s->produced, replication + 1);
  ++x->header_template.item;
  if (layout) ++layout->run_states;
  if (RSKOUTD* d = open_output(con, kOutSimstate)) {
    if (OutputRunState* out = output_run_state(con)) {
      out->record.simulation_case = sim_case;
      out->record.simulation_replication = replication + 1.0;
      out->record.simulation_time = horizon + 1.0;
    }
    (void)rskput(con, d);  // a lost row drops its data set at the close
  }
  return rc;
}

int rsasim2(RSKCON* con, AnalysisProcessing* aps, unsigned char* cell, int first, int last) {
  const SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s) return no_layout(con, "rsasim2");
  if (!x || !x->first_state_record || is_missing(x->base_value)) return 0;
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(aps->slot_count) - 1);
  if (static_cast<std::int64_t>(aps->first_slot) + last >= x->priced_states)
    last = static_cast<int>(x->priced_states - aps->first_slot - 1);
  SimPricedStates in{};
  in.record_doubles = std::max(x->record_doubles, 1);
  in.records =
      x->first_state_record + static_cast<std::int64_t>(aps->first_slot) * in.record_doubles;
  in.exposure_index = x->exposure ? 1 : -1;
  in.cash_index = -1;
  for (int j = 0; j < s->outvar_count; ++j)
    if (s->outvars[j].info && s->outvars[j].info->variable &&
        s->outvars[j].info->variable == con->system_vars[kSysCash])
      in.cash_index = s->outvars[j].record_index;
  // The instrument's base-case record holds the base values of its output variables.
  in.base_record = reinterpret_cast<const double*>(x->results);
  in.base_value = x->base_value;
  // While a block's instruments are rolled in the sums wait (their own earlier ones first).
  if (SimulationDeferral* d = x->simulation_deferral) {
    if (d->hold(s, cell, aps->first_slot, in, first, last)) return 0;
    d->drain();
  }
  simulation_accumulate(s, cell, in, first, last);
  return 0;
}

int rsasim3(RSKCON* con, AnalysisProcessing* aps, unsigned char* to, unsigned char* from, int mode,
            int initialised) {
  const SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s) return no_layout(con, "rsasim3");
  if (!x) return 0;
  // The sums add up as they are while the aggregation fills a coarser crossing; only the
  // asset/liability collapse adds each side's ratios.
  const std::uint32_t weighting = static_cast<std::uint32_t>(
      aggregation_value_weighting(x->layout ? x->layout->aggregation : nullptr));
  simulation_roll_up(s, to, from, mode, initialised, x->base_value, x->net_exposure != 0,
                     weighting);
  return 0;
}

int sim_process_vw(RSKCON* con, AnalysisProcessing* aps, unsigned char* cell, int fx_only) {
  const SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s) return no_layout(con, "sim_process_vw");
  if (!x) return 0;
  if (simulation_ratios(s, cell, x->base_value, fx_only) == 0) return 0;
  const RSKNAME& n = aps->analysis->name;
  output_internal_error(con, "sim_process_vw: Cannot find value addr for %*s.", n.length, n.text);
  return 1;
}

const char* simulation_mode_text(const SimulationLayout* s, int sim_case) {
  if (sim_case == 0) return "Unconditional";
  if (!s || sim_case < 0) return "**Error**";
  if (sim_case <= s->conditional) return "Conditional";
  if (sim_case <= s->conditional + s->marginal) return "Marginal";
  return "**Error**";
}

void set_output_ids(RSKCON* con, AnalysisProcessing* aps, int sim_case) {
  const SimulationLayout* s = simulation_layout(aps);
  const char* mode = simulation_mode_text(s, sim_case);
  put_text(con, kSysSimulationMode, mode, static_cast<int>(std::strlen(mode)));
  const char* category =
      sim_case > 0 && s && sim_case < s->cases ? s->case_names + 32 * sim_case : "";
  const int length = sim_case > 0 && s && sim_case < s->cases ? 32 : 0;
  put_text(con, kSysSimulationCategory, category, length);
  if (OutputRunState* out = output_run_state(con)) {
    out->record.simulation_case = sim_case;
    std::memset(out->record.simulation_mode, ' ', sizeof out->record.simulation_mode);
    std::memcpy(out->record.simulation_mode, mode, std::strlen(mode));
    std::memset(out->record.simulation_category, ' ', sizeof out->record.simulation_category);
    if (length) std::memcpy(out->record.simulation_category, category, 32);
  }
}

void rskincValDate(RSKCON* con, AnalysisProcessing* aps, int n) {
  RSKEXEC* x = con->exec;
  const SimulationLayout* s = simulation_layout(aps);
  if (!x || !aps) return;
  const RSKANL* a = aps->analysis;
  const ZINTERVAL* interval = s ? &s->interval : &a->interval;
  x->state_date = simulation_value_date(a->eval_date, a->more_date, interval, x->base_date, n);
}

void output_horizon_date(RSKCON* con, AnalysisProcessing* aps, int n) {
  rskincValDate(con, aps, n);
  if (OutputRunState* out = output_run_state(con); out && con->exec)
    out->valuation_date = con->exec->state_date;
}

void get_buck_date(RSKCON* con) {
  RSKEXEC* x = con->exec;
  SimulationLayout* s = simulation_layout(con->analysis);
  if (!x || !s || !x->cash_flows || x->cash_flows->bucket_count <= 0) return;
  const int n = x->cash_flows->bucket_count;
  if (s->bucket_count != n) {
    s->bucket_dates = static_cast<double*>(
        allocate(con, 8 * static_cast<std::size_t>(n), "simulation kernel work vector"));
    s->bucket_count = s->bucket_dates ? n : 0;
    if (!s->bucket_dates) return;
  }
  simulation_bucket_dates(x->cash_flows, x->state_date, s->bucket_dates);
}

void output_buck_date(RSKCON* con, RSKVAR* variable, OutputRecord* row, int* active, int* index) {
  SimulationLayout* s = simulation_layout(con->analysis);
  const bool bucket = variable && (variable == con->system_vars[kSysCFBucket] ||
                                   variable == con->system_vars[kSysCumBucket]);
  *active = bucket && s && s->bucket_count > 0 ? 1 : 0;
  if (!*active) return;
  if (*index < 0 || *index >= s->bucket_count) *index = 0;
  if (row) row->bucket_date = s->bucket_dates[*index];
  *index = (*index + 1) % s->bucket_count;
}

int process_simulations(RSKCON* con, SimulationAction action, AnalysisProcessing* aps,
                        unsigned char* cell, void* a, void* b) {
  SimulationLayout* s = simulation_layout(aps);
  if (!s || !action) return 0;
  int worst = 0;
  CasePass* pass = s->passes;
  for (int c = 0; c < s->cases; ++c, pass = pass ? pass->next : nullptr) {
    set_output_ids(con, aps, c);
    s->current_case = c;
    for (int h = 0; h < s->horizon_count; ++h) {
      output_horizon_date(con, aps, s->horizons[h]);
      if (aps->analysis->kind == 13 && con->exec->bucket_mode) {
        AnalysisProcessing* current = con->analysis;
        con->analysis = aps;
        get_buck_date(con);
        con->analysis = current;
      }
      s->current_horizon = h;
      s->current_count = pass && pass->horizon_counts ? pass->horizon_counts[h] : 0;
      OutputRunState* out = output_run_state(con);
      if (out) out->record.simulation_time = h + 1.0;
      for (int j = 0; j < s->outvar_count; ++j) {
        s->current = &s->outvars[j];
        if (out) {
          std::memset(out->record.output_variable, ' ', sizeof out->record.output_variable);
          std::memcpy(out->record.output_variable, s->outvars[j].name,
                      std::min<std::size_t>(s->outvars[j].name_length, 32));
        }
        worst = std::max(worst,
                         action(con, aps, simulation_block(s, cell, c, h, &s->outvars[j]), a, b));
      }
    }
  }
  s->current = nullptr;
  return worst;
}

int rsasim4(RSKCON* con, AnalysisProcessing* aps, unsigned char* cell) {
  SimulationLayout* s = simulation_layout(aps);
  if (!s) return no_layout(con, "rsasim4");
  const bool aggregating = con->exec && con->exec->cross_class;
  const RSKNAME& name = aps->analysis->name;
  s->bootstrap = nullptr;
  if (run_option(con).nboot > 0) {
    SimBootstrap* b = s->bootstrap_room;
    if (init_boot_strap(con, aps, &b) == 0)
      s->bootstrap = b;
    else if (!aggregating)
      xpmlog(598, 2683, name.length, name.text);
    if (b) s->bootstrap_room = b;
  }
  // The cell's head sits before the analysis' part (not there when a part is handed alone).
  const void* head = aps->area_offset >= kCellHeadSize ? cell - aps->area_offset : nullptr;
  int pass = 1;
  s->valid_blocks = 0;
  int worst = process_simulations(con, &get_simulation_results, aps, cell, &pass,
                                  const_cast<void*>(head));
  // A cell with priced instruments whose every block lacks a valid value: the analysis
  // produced nothing for it, which fails the run rather than leaving empty statistics.
  const auto* cell_head = static_cast<const ResultCellHead*>(head);
  if (s->valid_blocks == 0 && s->outvar_count > 0 && cell_head &&
      cell_head->instruments > cell_head->missing) {
    if (!s->reported_no_value) {
      s->reported_no_value = 1;
      xpmlog(598, 2688, name.length, name.text,
             static_cast<int>(cell_head->instruments - cell_head->missing));
    }
    worst = std::max(worst, 1);
  }
  // The table OUTV_ELEM reads; one that cannot be made (memory short, said) fails the cell.
  worst = std::max(worst, simulation_outv_statistics(con, aps, cell, 0, 0));
  if (s->rf_importance) {
    const int rc = compute_rf_sensitivity(con, aps, cell);
    if (rc != 0 && !aggregating) xpmlog(598, 2682, name.length, name.text);
    worst = std::max(worst, rc);
  }
  worst = std::max(worst, postvar_run(con, aps, cell));
  pass = 2;
  worst = std::max(worst, process_simulations(con, &get_simulation_results, aps, cell, &pass,
                                              const_cast<void*>(head)));
  if (s->bootstrap) zbootf(&s->bootstrap->control);
  s->bootstrap = nullptr;
  finish_postvar(con, aps);
  ++s->cells_completed;
  return worst;
}

}  // namespace qor
