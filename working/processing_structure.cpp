// The processing structures of a run's analyses and the result-layout phase: building the
// structures in the order of the project's analysis list, enabling each kind's outputs,
// laying out the result cell (head, statistics blocks, the analyses' parts, base-case
// output-variable slots) and allocating what the later phases fill.
#include "working/processing_structure.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "records/analysis_define.h"
#include "records/analysis_record.h"
#include "engine/higher_routines.h"
#include "engine/options.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "credit/mitigation_run.h"
#include "support/hash_table.h"
#include "envstore/object_catalog.h"
#include "records/execution_block.h"
#include "records/object_record.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/pool.h"
#include "results/output_datasets.h"
#include "records/run_options.h"
#include "working/working_memory.h"

namespace qor {

namespace {

const OptionRecord& run_option(const RSKCON* con) { return con->options->records[1]; }

// The structure's run factor list: the one its layout built, or the one it was given.
VariableListNode* first_factor(const AnalysisProcessing* aps) {
  return aps->run_factors.head ? aps->run_factors.head : aps->factors;
}

// Rounds a cell size up to the next multiple of 4.
std::int32_t align4(std::int64_t size) { return static_cast<std::int32_t>((size + 3) & ~3LL); }

// The descriptor of an output kind in the run's output state; null without one.
RSKOUTD* descriptor_of(RSKCON* con, int kind) {
  OutputRunState* s = con->exec ? con->exec->output_state : nullptr;
  return s ? output_descriptor(s, kind) : nullptr;
}

void enable(RSKCON* con, int kind) {
  if (RSKOUTD* d = descriptor_of(con, kind)) d->requested = 1;
}

// Enables an output kind and one of its column groups.
void enable_columns(RSKCON* con, int kind, unsigned char OutputRequests::*group) {
  if (RSKOUTD* d = descriptor_of(con, kind)) {
    d->requested = 1;
    d->requests.*group = 1;
  }
}

// An output kind that an engine output option turns on.
struct OptionalOutput {
  unsigned char OptionRecord::*option;
  int kind;
};

// The outputs of the simulation kinds (and of cash-flow modes 4 to 7) and of optimisation: the
// run's simulation flag, the value column groups of the given kinds (when the definition asks
// for P/L or not for exposure), with exposure its exposure groups, then the optional outputs
// whose options are on.
void simulated_outputs(RSKCON* con, AnalysisRunLayout* layout, const RSKANL* a,
                       std::initializer_list<int> grouped, bool exposure_groups,
                       std::initializer_list<OptionalOutput> optional) {
  layout->simulation = 1;
  if (OutputRunState* s = con->exec->output_state) s->simulation = 1;
  for (int kind : grouped) {
    if (RSKOUTD* d = descriptor_of(con, kind)) {
      if (a->sim.pl || !a->sim.exposure) d->requests.pl = 1;
      if (exposure_groups && a->sim.exposure) d->requests.exposure = 1;
    }
  }
  const OptionRecord& o = run_option(con);
  for (const OptionalOutput& e : optional)
    if (o.*e.option) enable(con, e.kind);
}

void simulation_outputs(RSKCON* con, AnalysisRunLayout* layout, const RSKANL* a) {
  using R = OptionRecord;
  // SUMMARY takes the at-risk values of case 0's first horizon: VaR of P/L, the exposure's
  // at-risk value of Exposure.
  if (a->sim.pl || !a->sim.exposure) enable_columns(con, kOutSummary, &OutputRequests::var);
  if (a->sim.exposure) enable_columns(con, kOutSummary, &OutputRequests::xar);
  simulated_outputs(con, layout, a, {kOutSummary, kOutSimstat, kOutSimdens, kOutSimvalue}, true,
                    {{&R::simstats, kOutSimstat},
                     {&R::out214, kOutSummary},
                     {&R::simdens, kOutSimdens},
                     {&R::simrfim, kOutSimrfim},
                     {&R::simrfstats, kOutSimrfs},
                     {&R::simstates, kOutSimstate},
                     {&R::simvalues, kOutSimvalue},
                     {&R::shocks, kOutShocks},
                     {&R::modcov, kOutModcov}});
}

void optimisation_outputs(RSKCON* con, AnalysisRunLayout* layout, const RSKANL* a) {
  using R = OptionRecord;
  simulated_outputs(con, layout, a, {kOutSummary, kOutSimvalue}, false,
                    {{&R::out214, kOutSummary},
                     {&R::simrfim, kOutSimrfim},
                     {&R::simrfstats, kOutSimrfs},
                     {&R::simstates, kOutSimstate},
                     {&R::simvalues, kOutSimvalue},
                     {&R::shocks, kOutShocks},
                     {&R::modcov, kOutModcov},
                     {&R::optsummary, kOutOptsum},
                     {&R::optvalues, kOutOptvalue}});
}

int name_length(const RSKNAME& n) { return n.length; }

// Takes one zeroed base-case output-variable record, 16 at a time from the run's pool.
BaseOutputVariable* take_outvar(RSKCON* con, AnalysisRunLayout* layout) {
  if (layout->outvar_spare_count == 0) {
    auto* block = static_cast<BaseOutputVariable*>(
        run_allocate(con, sizeof(BaseOutputVariable) * kBaseOutputBlock, kMemAnalysisResults,
                     "base case output var work"));
    if (!block) return nullptr;
    layout->outvar_spare = block;
    layout->outvar_spare_count = kBaseOutputBlock;
  }
  --layout->outvar_spare_count;
  return layout->outvar_spare++;
}

// Records one base-case output variable unless its name is already in the table; 0 or 1.
int record_outvar(RSKCON* con, AnalysisRunLayout* layout, RSKVAR* var, const char* name,
                  int length, int element_offset, const char* label, int label_length) {
  length = std::min(length, 32);
  NameHead key{32, static_cast<std::uint16_t>(length), const_cast<char*>(name)};
  if (rsksym(con, &layout->outvar_table, &key)) return 0;
  BaseOutputVariable* r = take_outvar(con, layout);
  if (!r) return 1;
  r->name_length = static_cast<std::int16_t>(length);
  std::memcpy(r->name, name, static_cast<std::size_t>(length));
  r->variable = var;
  r->element_offset = element_offset;
  label_length = std::clamp(label_length, 0, 256);
  std::memset(r->label_text, ' ', sizeof r->label_text);
  if (label_length > 0) std::memcpy(r->label_text, label, static_cast<std::size_t>(label_length));
  r->label = r->label_text;
  r->label_length = static_cast<std::int16_t>(label_length);
  NameHead stored{32, static_cast<std::uint16_t>(length), r->name};
  if (rsksymd(con, &layout->outvar_table, &stored, r) == 2) return 1;
  if (layout->outvars_tail)
    layout->outvars_tail->next = r;
  else
    layout->outvars_head = r;
  layout->outvars_tail = r;
  ++layout->outvar_count;
  layout->outvar_name_max = std::max(layout->outvar_name_max, length);
  layout->outvar_label_max = std::max(layout->outvar_label_max, label_length);
  return 0;
}

// The text of a label message (598/n) with its arguments. The catalogue's texts use the host's
// print directives (%*s is a counted name, not NUL-terminated), so the host formats them.
int label_message(char* out, int room, int number, ...) {
  char format[512];
  if (wkread(598, number, format, sizeof format) < 0) return 0;
  std::va_list ap;
  va_start(ap, number);
  int n = xvpsstr(out, room, format, ap);
  va_end(ap);
  return std::clamp(n, 0, room - 1);
}

// Both failure flags of a run: the run context's out-of-memory flag and the block's failure.
void set_failure_flags(RSKCON* con) {
  con->out_of_memory = 1;
  con->exec->failure = 1;
}

void report_short(RSKCON* con, std::size_t size, const char* label) {
  xpmlog(598, 2797, static_cast<long>(size), label);
  set_failure_flags(con);
}

void* kernel_allocate(RSKCON* con, std::size_t size) {
  ProjectPoolObject* pool = con->exec->kernel_pool;
  return pool && size ? pool->allocate(pool, size, kPoolCleared) : nullptr;
}

// Counterparties are scored, and mitigations applied, in every market state of the run: a run
// that takes its values from earlier parts still needs those states for them.
bool credit_needs_states(RSKCON* con) {
  if (con->counterparty && con->counterparty_marker == 55) return true;
  mitcon* m = mitigation_container(con);
  return m && m->types && get_num_items(m->types) > 0;
}

// Decides the run options record's compute switch and what follows from it.
void decide_compute(RSKCON* con, RSKPRJ* project, RunOptionsRecord* r) {
  if (!r) return;
  RSKOUTD* simrfim = descriptor_of(con, kOutSimrfim);
  r->compute = (r->mode == kRunComplete && simrfim && simrfim->requested) ||
               (r->mode == kRunToStates && r->read_states) || r->portfolio_file_count > 0 ||
               project->post_var_methods.head || project->post_price_methods.head ||
               (r->earlier_values_count > 0 && credit_needs_states(con));
  if (r->compute && !r->read_states) r->results_not_read = 1;
  if (r->read_states && !r->compute) {
    xpmlog(670, 1196);
    r->read_states = 0;
    std::memset(r->state_library, ' ', sizeof r->state_library);
  }
}

// The run computes its market states into the buffer: the compute switch, or always when the
// run has no run options record.
bool computes_states(RSKCON* con) {
  RunOptionsRecord* r = run_options_record(con);
  return !r || r->compute;
}

}  // namespace

AnalysisRunLayout* analysis_layout(RSKCON* con) {
  if (!con || !con->exec) return nullptr;
  if (!con->exec->layout)
    con->exec->layout = static_cast<AnalysisRunLayout*>(run_allocate(
        con, sizeof(AnalysisRunLayout), kMemAnalysisResults, "analysis processing structures"));
  return con->exec->layout;
}

RunOptionsRecord* run_options_record(RSKCON* con) {
  return con && con->exec ? static_cast<RunOptionsRecord*>(con->exec->run_options) : nullptr;
}

int find_analysis_output(RSKCON* con, AnalysisProcessing* aps) {
  AnalysisRunLayout* layout = con->exec->layout;
  const RSKANL* a = aps->analysis;
  const OptionRecord& o = run_option(con);
  switch (a->kind) {
    case 1:
      enable(con, kOutSummary);
      return 0;
    case 2: {
      enable(con, kOutSens);
      if (o.senstrans) enable(con, kOutSens2);
      if (a->cross_gamma) enable_columns(con, kOutSens, &OutputRequests::cross_gammas);
      int prefix = std::max(name_length(a->insttype), name_length(a->instid));
      if (prefix > 0) {
        layout->sens_row_identity = 1;
        layout->widest_identifier = std::max(layout->widest_identifier, prefix + 6);
        // The rows' names (DG_1, DG_2, ... or the analysis' own) go to InstID and InstType.
        enable_columns(con, kOutSens, &OutputRequests::row_identities);
      }
      return 0;
    }
    case 3:
      enable(con, kOutPlcurve);
      return 0;
    case 4:
      enable(con, kOutPlsurf);
      return 0;
    case 5:
      enable(con, kOutScen);
      return 0;
    case 6:
    case 7:
    case 8:
    case 9:
    case 15:
      simulation_outputs(con, layout, a);
      return 0;
    case 10:
      enable_columns(con, kOutSummary, &OutputRequests::var);
      enable(con, kOutDvar);
      return 0;
    case 12:
      enable_columns(con, kOutSummary, &OutputRequests::position_equivalents);
      return 0;
    case 13:
      // Asked-for gaps give the asset/liability gap rows (written when the project also
      // classifies by asset/liability type).
      if (a->bucket_type >= 1 && a->bucket_type <= 3) enable(con, kOutAlgaps);
      switch (a->cf_mode) {
        case 1:
          enable(con, kOutScen);
          return 0;
        case 2:
          output_internal_error(con, "Effective duration not implemented yet");
          return 1;
        case 3:
          enable(con, kOutPartialdur);
          return 0;
        case 4:
        case 5:
        case 6:
        case 7:
          simulation_outputs(con, layout, a);
          return 0;
        default:
          enable(con, kOutSummary);
          return 0;
      }
    case 14:
      enable_columns(con, kOutSummary, &OutputRequests::exposure);
      return 0;
    case 17:
      optimisation_outputs(con, layout, a);
      return 0;
    default:
      // The structure is built and fails in the layout phase.
      output_internal_error(con, "rskrun0: find_analysis_output: bad type %i", a->kind);
      return 0;
  }
}

int rskruna(RSKCON* con, RSKPRJ* project) {
  AnalysisRunLayout* layout = analysis_layout(con);
  if (!layout || !project) return 1;
  // The factor classes are this run's alone: a factor that an earlier run's analyses used
  // gets no columns in this run's results unless this run's analyses use it too.
  for (RSKVAR* v = con->variables_head; v; v = v->next) v->run_mark = v->factor_classes = 0;
  const OptionRecord& o = run_option(con);
  if (o.mktrates) enable(con, kOutMktrates);
  if (o.combined) enable(con, kOutCombine);
  if (o.out214) enable(con, kOutSummary);

  // Count the names; a cash-flow analysis has its base resolved before anything is built, an
  // optimisation its simulation.
  int count = 0;
  for (NameListNode* n = project->analyses.head; n; n = n->next) {
    ++count;
    RSKOBJF* object = higher.rskanl(con, &n->name);
    auto* a = object ? static_cast<RSKANL*>(rssofiq(con, object, kAccessRead)) : nullptr;
    if (a && (a->kind == 13 || a->kind == 17)) {
      AnalysisProcessing probe{};
      probe.analysis = a;
      probe.project = project;
      if (higher.resolve_kind_base(con, &probe) != 0) return 1;
    }
  }
  if (count > 0) {
    std::size_t size = sizeof(AnalysisProcessing) * static_cast<std::size_t>(count);
    layout->records = static_cast<AnalysisProcessing*>(
        run_allocate(con, size, kMemAnalysisResults, "analysis processing structures"));
    if (!layout->records) {
      con->exec->failure = 1;
      return 1;
    }
  }
  enable(con, kOutSummary);

  int worst = 0;
  for (NameListNode* n = project->analyses.head; n; n = n->next) {
    RSKOBJF* object = higher.rskanl(con, &n->name);
    auto* a = object ? static_cast<RSKANL*>(rssofiq(con, object, kAccessRead)) : nullptr;
    if (!a) {
      xpmlog(598, 1305, n->name.length, n->name.text, project->name.length, project->name.text);
      worst = std::max(worst, 1);
      continue;
    }
    layout->widest_analysis_name = std::max<int>(layout->widest_analysis_name, a->name.length);
    AnalysisProcessing* aps = &layout->records[layout->count];
    *aps = AnalysisProcessing{};
    aps->analysis = a;
    aps->project = project;
    int rc = find_analysis_output(con, aps);
    if (rc != 0) {
      xpmlog(598, 2739, a->name.length, a->name.text, project->name.length, project->name.text);
      *aps = AnalysisProcessing{};
      worst = std::max(worst, rc);
      continue;
    }
    aps->number = ++layout->count;
    if (layout->tail)
      layout->tail->next = aps;
    else
      layout->head = aps;
    layout->tail = aps;
  }
  con->exec->analyses = layout->head;
  con->exec->analysis_count = layout->count;
  return worst;
}

void flag_risk_factors(RSKCON*, AnalysisProcessing* aps, int factor_class) {
  for (VariableListNode* f = first_factor(aps); f; f = f->next) {
    RSKVAR* v = f->var;
    if (!v) continue;
    if (factor_class == 3 && !(v->kind == kKindFactor && v->in_states)) continue;
    v->factor_classes = static_cast<std::uint16_t>(v->factor_classes | (1u << factor_class));
  }
  auto** outvars = static_cast<RSKVAR**>(aps->outvars);
  for (int i = 0; outvars && i < aps->outvar_count; ++i)
    if (outvars[i]) outvars[i]->pricing_output = 1;
}

int define_outvar0(RSKCON* con) {
  AnalysisRunLayout* layout = con->exec->layout;
  RSKVAR* cash = con->system_vars[kSysCash];
  if (cash && cash->role == kRoleComputed && !cash->evaluation &&
      record_outvar(con, layout, cash, "Cash", 4, 0, nullptr, 0) != 0)
    return 1;
  auto record = [&](RSKVAR* v) {
    con->exec->weighting_bits |= is_exposure_type_variable(con, v) ? 2u : 1u;
    const NameHead& label = v->properties.description;
    if (v->data_type == kTypeArray) {
      int elements = static_cast<int>(v->dimension);
      for (int e = 1; e <= elements; ++e) {
        char name[64];
        int length = std::snprintf(name, sizeof name, "%.*s_%d", v->name.length, v->name.text, e);
        char text[512];
        int text_length =
            label.length == 0
                ? label_message(text, sizeof text, 5501, v->name.length, v->name.text, e)
                : label_message(text, sizeof text, 5502, v->name.length, v->name.text, e,
                                static_cast<int>(label.length), label.text);
        if (record_outvar(con, layout, v, name, length, 8 * (e - 1), text, text_length) != 0)
          return 1;
      }
    } else if (!v->evaluation) {
      if (record_outvar(con, layout, v, v->name.text, v->name.length, 0, label.text,
                        label.length) != 0)
        return 1;
    }
    return 0;
  };
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    if (v == cash || v->role != kRoleComputed) continue;
    if (!(v->output_mark || v->evaluation) || v->drop || v->run_mark) continue;
    if (record(v) != 0) return 1;
  }
  // The cash-flow measures a cash-flow analysis asked for (system variables, not in the
  // environment's list).
  for (SystemVariable which : {kSysMacaulayDur, kSysMacaulayCnvx, kSysModifiedDur,
                               kSysModifiedCnvx, kSysIntIncome, kSysCFBucket, kSysCumBucket}) {
    RSKVAR* v = con->system_vars[which];
    if (v && v->role == kRoleComputed && v->output_mark && record(v) != 0) return 1;
  }
  return 0;
}

int allocate_results_cell(RSKCON* con, RSKPRJ* project) {
  AnalysisRunLayout* layout = con->exec->layout;
  auto size = static_cast<std::size_t>(layout->cell_size);
  auto* cell = static_cast<unsigned char*>(kernel_allocate(con, size));
  if (!cell) {
    report_short(con, size, "results collection structures");
    return 99;
  }
  con->exec->memory[kMemResultCells] += static_cast<std::int32_t>(size);
  if (project->cross_class.length == 0) layout->cell = cell;
  return 0;
}

int allocate_pricing(RSKCON* con, RSKPRJ*) {
  RSKEXEC* x = con->exec;
  auto states = static_cast<std::size_t>(std::max(x->market_states, 1));
  x->action_codes = static_cast<std::int32_t*>(
      run_allocate(con, 4 * states, kMemPricing, "pricing results vector"));
  x->status_bytes =
      static_cast<unsigned char*>(run_allocate(con, states, kMemPricing, "pricing results vector"));
  if (!x->action_codes || !x->status_bytes) {
    x->failure = 1;
    return 99;
  }
  if (x->priced_states < x->market_states) x->priced_states = x->market_states;
  return rskmem3(con);
}

int allocate_buffer(RSKCON* con, RSKPRJ* project) {
  RSKEXEC* x = con->exec;
  std::int64_t states = std::max<std::int64_t>(x->market_states, 1);
  // The size of one stored state: the market state vector (the state areas are bound to it
  // when the base case is computed, after this allocation).
  std::int64_t vector = x->area_size > 0 ? x->area_size : x->xpdvsize;
  std::int64_t size = vector * states;
  const RSKNAME& p = project->name;
  auto fail = [&] {
    set_failure_flags(con);
    x->state_vectors = nullptr;
    x->state_count = 0;
    return 1;
  };
  if (size > 2147483647) {
    xpmlog(598, 2002, static_cast<long>(vector), static_cast<long>(states), p.length, p.text);
    return fail();
  }
  double megabytes = static_cast<double>(size) / 1048576.0;
  long limit = run_option(con).counter321;
  if (limit > 0 && limit < size && !generic_output()) {
    xpmlog(598, 2003, megabytes, static_cast<long>(states), p.length, p.text,
           static_cast<long>(vector), limit / 1024, static_cast<long>(size / 1024));
    return fail();
  }
  auto* buffer = static_cast<unsigned char*>(
      kernel_allocate(con, static_cast<std::size_t>(std::max<std::int64_t>(size, 8))));
  if (!buffer) {
    xpmlog(598, 2004, megabytes, static_cast<long>(states), p.length, p.text);
    return fail();
  }
  x->memory[kMemMarketStates] += static_cast<std::int32_t>(size);
  x->state_vectors = buffer;
  x->state_count = states;
  x->states_kept = 1;  // every completed state is stored into the buffer from now on
  return 0;
}

int lay_out_parts(RSKCON* con, PartBuilder build) {
  AnalysisRunLayout* layout = con->exec->layout;
  int worst = 0;
  layout->failed_layouts = 0;
  for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
    aps->area_offset = layout->cell_size;
    aps->area_size = 0;
    for (RSKVAR* v = con->variables_head; v; v = v->next) v->analysis_factor = 0;
    if (!aps->failed) {
      con->analysis = aps;
      int rc = build(con, aps);
      con->analysis = nullptr;
      if (rc != 0) mark_failed(aps);
      worst = std::max(worst, rc);
      if (aps->run_factors.head) aps->factors = aps->run_factors.head;
    }
    layout->cell_size = align4(static_cast<std::int64_t>(layout->cell_size) + aps->area_size);
    if (aps->failed) {
      ++layout->failed_layouts;
      continue;
    }
    for (VariableListNode* f = aps->factors; f; f = f->next) {
      if (!f->var) continue;
      f->var->run_factor = 1;
      layout->widest_factor_name = std::max<int>(layout->widest_factor_name, f->var->name.length);
      layout->widest_factor_label = std::max<int>(layout->widest_factor_label,
                                                  f->var->properties.description.length);
    }
  }

  return worst;
}

void lay_out_slots(AnalysisRunLayout* layout) {
  for (BaseOutputVariable* v = layout->outvars_head; v; v = v->next) {
    v->slot_offset = layout->cell_size;
    layout->cell_size = align4(static_cast<std::int64_t>(layout->cell_size) + 8);
  }
}

int publish_output_factors(RSKCON* con) {
  OutputRunState* s = output_run_state(con);
  if (!s) return 0;
  int count = con->lists.risk_factors.count;
  if (count <= 0) return 0;
  auto* factors = static_cast<OutputFactor*>(run_allocate(
      con, sizeof(OutputFactor) * static_cast<std::size_t>(count), kMemAnalysisResults,
      "output risk factors"));
  if (!factors) return 1;
  int n = 0;
  for (VariableListNode* f = con->lists.risk_factors.head; f && n < count; f = f->next)
    if (f->var) factors[n++] = {f->var, f->var->factor_classes};
  s->factors = factors;
  s->factor_count = n;
  RSKVAR* date = con->system_vars[kSysDate];
  s->date_factor = date && (date->factor_classes & (1u << 2)) ? 1 : 0;
  return 0;
}

int rskrun0(RSKCON* con, RSKPRJ* project) {
  AnalysisRunLayout* layout = analysis_layout(con);
  if (!layout || !project) return 1;
  RSKEXEC* x = con->exec;
  if (higher.rsasta0(con, project) != 0) return 1;
  if (rsktbla(con, &layout->outvar_table, kBaseOutputNames, nullptr, x->host_pool,
              &layout->outvar_free, 1) != 0)
    return 1;
  layout->cell_head_size = kCellHeadSize;
  layout->cell_size = kCellHeadSize + kStatisticBlockSize * layout->statistics;

  RunOptionsRecord* r = run_options_record(con);
  decide_compute(con, project, r);
  if (r && (r->read_states || r->earlier_values_count > 0 || r->earlier_aggregations_count > 0)) {
    int rc = higher.rskresr(con, 1);
    if (rc != 0) return rc;
  }

  int worst = lay_out_parts(con, higher.build_result);
  worst = std::max(worst, publish_output_factors(con));

  // The base-case output variables are laid out in every run: a part that keeps its
  // aggregations and a run that merges them carry them in their cells too, since the merged
  // cash-flow measures (durations, convexities, bucket amounts, gaps) are formed from them.
  if (int rc = define_outvar0(con); rc > 0) return rc;
  if (project->analyses.head && layout->failed_layouts == layout->count) {
    xpmlog(598, 2810, layout->failed_layouts, project->name.length, project->name.text);
    return 1;
  }
  lay_out_slots(layout);

  worst = std::max(worst, allocate_results_cell(con, project));
  worst = std::max(worst, allocate_pricing(con, project));
  if (worst == 0) higher.place_outvar_slots(con);
  if (computes_states(con)) worst = std::max(worst, allocate_buffer(con, project));
  return worst;
}

}  // namespace qor
