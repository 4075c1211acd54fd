// The post-variable and post-price methods of a simulation's cells: the program names bound
// once per analysis, the values of a replication bound before each run of the compiled
// program and its outputs stored back into the replication slots, and the cumulative cash
// flow of each horizon that the post-variable methods read as _CUMCF_.
#include "analysis/post_methods.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/simulation_kernel.h"
#include "analysis/simulation_outputs.h"
#include "compiler/resolution.h"
#include "working/cashflows.h"
#include "working/processing_structure.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "working/working_memory.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/actions.h"
#include "records/execution_block.h"
#include "records/output_statistics.h"
#include "records/program_blocks.h"
#include "records/rskcmp.h"
#include "results/output_datasets.h"

namespace qor {
namespace {

// Runs the post-variable and post-price programs of a simulated cell, once for each case, produced
// replication and horizon. postvar_run and postprice_sim_run share the same path: init_postvar
// resolves the program's variable addresses, set_crossclass_postvar sets the cell's base values,
// and each_state then binds, runs and stores state by state. The addresses are kept in the
// layout's PostBindings and reused for later cells, while the base values are set again for each
// cell. Data passes through the program's own variables, so inputs must be written and old outputs
// cleared before every run.
double m() { return missing_value(); }
bool miss(double v) { return is_missing(v); }

// A suffix's position here is its index in PostVarEntry::at, which the set_vars functions address
// through the kPost constants, so both orders must agree.
constexpr const char* kSuffixes[kPostSuffixes] = {".MtM", ".VaR",  ".VaR_l", ".VaR_u", ".mean",
                                                  ".std", ".min",  ".max",   ".median", ".value"};

// A name the program lookup did not resolve has a null address, and writing to it is simply
// skipped.
void put(double* at, double v) {
  if (at) *at = v;
}

void* allocate(RSKCON* con, std::size_t bytes, const char* label) {
  return run_allocate(con, bytes > 0 ? bytes : 8, kMemAnalysisResults, label);
}

bool is_pl(const SimOutVar& v) { return v.info && (v.info->flags & kOutVarPl); }
bool is_exposure(const SimOutVar& v) { return v.info && (v.info->flags & kOutVarExposure); }

// The cell's head before an analysis' part (null when the part is handed alone).
const ResultCellHead* head_of(const AnalysisProcessing* aps, unsigned char* area) {
  // The area pointer lies area_offset bytes into the cell, so stepping back by that amount reaches
  // the head. A smaller offset leaves no room for one.
  return aps->area_offset >= kCellHeadSize
             ? reinterpret_cast<const ResultCellHead*>(area - aps->area_offset)
             : nullptr;
}

double* replication_values(const SimulationLayout* s, unsigned char* area, int c, int h,
                           const SimOutVar* v) {
  return simulation_values(s, simulation_block(s, area, c, h, v));
}

// The output-variable index of the first entry with a flag; -1 when none.
int flagged(const SimulationLayout* s, unsigned char flag) {
  for (int j = 0; j < s->outvar_count; ++j)
    if (s->outvars[j].info && (s->outvars[j].info->flags & flag)) return j;
  return -1;
}

// The program address of a post output: an array element through lookup_array, a scalar
// through lookup_sym.
double* output_address(RSKCON* con, const SimOutVar& v) {
  void* at = nullptr;
  RSKVAR* var = v.info ? v.info->variable : nullptr;
  if (var && var->data_type == kTypeArray) {
    char text[64];
    // Array elements are numbered from 1 in the program, so value_offset 0 becomes name[1].
    int n = std::snprintf(text, sizeof text, "%.*s[%d]", var->name.length, var->name.text,
                          v.value_offset + 1);
    NameHead element{0, static_cast<std::uint16_t>(n), text};
    lookup_array(con, &element, &at);
  } else if (var) {
    lookup_sym(con, var->name.text, var->name.length, nullptr, &at);
  }
  return static_cast<double*>(at);
}

double* bound(RSKCON* con, const char* name) {
  void* at = nullptr;
  lookup_sym(con, name, static_cast<int>(std::strlen(name)), nullptr, &at);
  return static_cast<double*>(at);
}

// Whether the run has actions of a kind to run ('V' post-variable, 'R' post-price); a runner
// given by a test stands for them.
bool has_actions(RSKCON* con, const SimulationLayout* s, char kind) {
  return s->post_runner || has_post_methods(con, kind);
}

int run_methods(RSKCON* con, SimulationLayout* s, char kind) {
  RSKEXEC* x = con->exec;
  const char state = x ? x->run_state : 0;
  if (x) x->run_state = kind;  // what the run-time built-ins of the methods see
  int rc = s->post_runner ? s->post_runner(con, kind) : run_post_program(con, kind);
  // The previous run state is put back even after a failure, because each_state carries on with
  // the next state.
  if (x) x->run_state = state;
  return rc;
}

void report_failure(RSKCON* con, int number, int rc) {
  RSKEXEC* x = con->exec;
  const RSKNAME* n = x ? &x->run_name : nullptr;
  xpmlog(670, number, n ? n->length : 0, n ? n->text : "", rc);
}

// Walks every case, produced replication and horizon with the value date set: binds, runs
// the methods of a kind (a failing state is reported, 670/3623 or 670/3624, and the walk goes
// on) and stores; the largest code.
template <class Bind, class Store>
int each_state(RSKCON* con, AnalysisProcessing* aps, SimulationLayout* s, char kind, Bind&& bind,
               Store&& store) {
  int worst = 0;
  // Only replications that were actually produced are visited, and never more than the slots hold.
  const int produced = std::min(s->produced, s->replications);
  for (int c = 0; c < s->cases; ++c) {
    set_output_ids(con, aps, c);
    for (int r = 0; r < produced; ++r)
      for (int h = 0; h < s->horizon_count; ++h) {
        // The value date must move before bind runs, since the binders read the resulting
        // state_date.
        rskincValDate(con, aps, s->horizons[h]);
        bind(c, r, h);
        const int rc = run_methods(con, s, kind);
        if (rc != 0) {
          report_failure(con, kind == 'V' ? 3623 : 3624, rc);
          worst = std::max(worst, rc);
        }
        // Storing also happens after a failed run. The outputs were set to missing beforehand, so
        // whatever the program did not assign is stored as missing.
        store(c, r, h);
      }
  }
  return worst;
}

// The replication value of a post output from the value its program set: less the cell's
// base value for a value-like type when the cell has one. The base case runs no post method,
// so a post output's cell slot holds none (missing): its replications keep the program's
// values, which its statistics are taken over.
double post_output_value(RSKCON* con, const ResultCellHead* head, const SimOutVar& v,
                         double pv) {
  // This is the counterpart of postvar_value, which adds the base for the same type codes. A
  // program value of 105 with a base of 100 is stored as 5.
  if (miss(pv) || v.type_code >= 3) return pv;
  const double base = cell_base_value(con, head, &v);
  return miss(base) ? pv : pv - base;
}

// Kind 1 or 2 clears just the outputs of that method kind, and a negative kind clears both.
// Clearing before each run keeps one replication's result from appearing in the next. Ordinary
// variables have post_kind 0 and no output address here.
void set_outputs_missing(const SimulationLayout* s, PostBindings* b, int kind) {
  for (int j = 0; j < s->outvar_count; ++j)
    if (s->outvars[j].post_kind == kind || (kind < 0 && s->outvars[j].post_kind != 0))
      put(b->outputs[j], m());
}

// The post-price table of OUTV_ELEM: one entry per ordinary variable.
OutputStatisticsTable* price_table(RSKCON* con, const SimulationLayout* s, PostBindings* b) {
  // The table is built once per set of bindings. Its entries run parallel to b->entries, so
  // set_vars_postprc can write both with the same index.
  if (b->price_table) return b->price_table;
  auto* t = static_cast<OutputStatisticsTable*>(
      allocate(con, sizeof(OutputStatisticsTable), "postprice outvars"));
  auto* e = static_cast<OutputElementStatistics*>(allocate(
      con, sizeof(OutputElementStatistics) * static_cast<std::size_t>(std::max(b->count, 1)),
      "postprice outvars"));
  if (!t || !e) return nullptr;
  t->entries = e;
  t->count = b->count;
  for (int i = 0; i < b->count; ++i) {
    const SimOutVar& v = s->outvars[b->entries[i].outvar];
    // Names longer than the field are cut, and the length is stored because no terminator is
    // written.
    e[i].length = std::min<int>(v.name_length, static_cast<int>(sizeof e[i].name));
    std::memcpy(e[i].name, v.name, static_cast<std::size_t>(e[i].length));
    for (double& d : e[i].values) d = m();
  }
  b->price_table = t;
  return t;
}

// The pointer to member lets the post-variable and post-price lists share this loop. Without a run
// resolution there is nothing to mark.
void mark_actions(RSKCON* con, ActionList RunResolution::*list, int on) {
  RunResolution* r = run_resolution(con);
  if (!r) return;
  for (RSKACT* a = (r->*list).head; a; a = a->next) rskmact(con, a, kBlockMain, on, 0);
  if (!on) rskmact(con, nullptr, kBlockMain, 0, 0);
}

}  // namespace

bool has_post_methods(RSKCON* con, char kind) {
  RunResolution* r = run_resolution(con);
  if (!r) return false;
  return (kind == 'V' ? r->post_var.head : r->post_price.head) != nullptr;
}

void mark_postprc(RSKCON* con, int on) { mark_actions(con, &RunResolution::post_price, on); }
void mark_postvar(RSKCON* con, int on) { mark_actions(con, &RunResolution::post_var, on); }

// The actions are marked only around the rskrcmp call and unmarked even when it fails, so they do
// not stay active for other runs. On failure a positive program result takes precedence over the
// call's own code: rc 1 with result 8 returns 8, while rc 1 with result 0 returns 1.
int run_post_program(RSKCON* con, char kind) {
  void (*mark)(RSKCON*, int) = kind == 'R' ? &mark_postprc : &mark_postvar;
  mark(con, 1);
  int result = 0;
  int rc = rskrcmp(con, nullptr, 0, &result);
  mark(con, 0);
  if (rc == 0) return 0;
  return result > 0 ? result : rc;
}

const char* post_prefix(const SimOutVar* v, int* length) {
  const char* name = v->name;
  *length = v->name_length;
  if (v->info && (v->info->flags & kOutVarPl)) name = "_VALUE_";
  // This test comes last, so a return variable is bound under _RETURN_ even if it also carries the
  // profit-and-loss flag.
  if (v->is_return) name = "_RETURN_";
  if (name != v->name) *length = static_cast<int>(std::strlen(name));
  return name;
}

void lookup_syms(RSKCON* con, const char* prefix, int length, PostVarEntry* entry) {
  entry->name = prefix;
  entry->length = length;
  for (int k = 0; k < kPostSuffixes; ++k) {
    // The address starts as null for each suffix, so one that is not found does not inherit the
    // previous suffix's address.
    void* at = nullptr;
    lookup_sym(con, prefix, length, kSuffixes[k], &at);
    entry->at[k] = static_cast<double*>(at);
  }
}

// The name lookups happen on the first call for a layout; later calls only reset the post outputs
// to missing. The bindings are attached to the layout at the very end, so a failed allocation
// leaves it unbound and a later call starts over.
PostBindings* init_postvar(RSKCON* con, AnalysisProcessing* aps) {
  SimulationLayout* s = simulation_layout(aps);
  if (!s) return nullptr;
  if (!s->post_bindings) {
    int ordinary = 0;
    for (int j = 0; j < s->outvar_count; ++j) ordinary += s->outvars[j].post_kind == 0;
    auto* b = static_cast<PostBindings*>(allocate(con, sizeof(PostBindings), "postvar outvars"));
    auto* entries = static_cast<PostVarEntry*>(allocate(
        con, sizeof(PostVarEntry) * static_cast<std::size_t>(std::max(ordinary, 1)),
        "outvs in postvar"));
    auto* outputs = static_cast<double**>(allocate(
        con, sizeof(double*) * static_cast<std::size_t>(std::max(s->outvar_count, 1)),
        "postvar outvars"));
    if (!b || !entries || !outputs) return nullptr;
    b->entries = entries;
    b->outputs = outputs;
    for (int j = 0; j < s->outvar_count; ++j) {
      const SimOutVar& v = s->outvars[j];
      if (v.post_kind != 0) {
        outputs[j] = output_address(con, v);
        continue;
      }
      PostVarEntry& e = entries[b->count++];
      int length = 0;
      const char* prefix = post_prefix(&v, &length);
      lookup_syms(con, prefix, length, &e);
      // Post outputs get no entry, so entry and variable numbers drift apart. For variables A,
      // post output, B the entries 0 and 1 refer to variables 0 and 2, and this field keeps the
      // link.
      e.outvar = j;
      e.base = m();
    }
    b->horizon = bound(con, "_HORIZON_");
    b->date = bound(con, "_DATE_");
    b->cumcf = bound(con, "_CUMCF_");
    s->post_bindings = b;
  }
  set_outputs_missing(s, s->post_bindings, -1);
  return s->post_bindings;
}

// The base value is found by comparing names without regard to case, then read at the variable's
// byte offset from the cell head. A missing head, layout or name gives a missing value, which
// callers treat as no base.
double cell_base_value(RSKCON* con, const ResultCellHead* head, const SimOutVar* v) {
  AnalysisRunLayout* layout = con->exec ? con->exec->layout : nullptr;
  if (!head || !layout) return m();
  for (BaseOutputVariable* o = layout->outvars_head; o; o = o->next)
    if (o->name_length == v->name_length &&
        strncasecmp(o->name, v->name, static_cast<std::size_t>(v->name_length)) == 0) {
      double base;
      std::memcpy(&base, reinterpret_cast<const unsigned char*>(head) + o->slot_offset, 8);
      return base;
    }
  return m();
}

// The bases belong to one cell, so this must run after init_postvar and before the walk over its
// states. They are bound as the .MtM values and also used to turn stored replications into full
// values.
void set_crossclass_postvar(RSKCON* con, AnalysisProcessing* aps, const ResultCellHead* head) {
  SimulationLayout* s = simulation_layout(aps);
  PostBindings* b = s ? s->post_bindings : nullptr;
  if (!b) return;
  for (int i = 0; i < b->count; ++i) {
    PostVarEntry& e = b->entries[i];
    const SimOutVar& v = s->outvars[e.outvar];
    if (is_pl(v)) {
      e.base = head ? head->value_total : m();
    } else if (is_exposure(v)) {
      const double x = head ? head->exposure_total : m();
      // Negative exposure counts as zero. Missing is passed through first, so that the floor is
      // not applied to it.
      e.base = miss(x) ? x : std::max(x, 0.0);
    } else if (v.is_return) {
      // Returns are already relative figures, so their base is zero and not a cell total.
      e.base = 0;
    } else {
      e.base = cell_base_value(con, head, &v);
    }
  }
}

// With dates {0, 10, 20} and v = 15, separate amounts {0, 100, 50} give 100 plus half of 50, or
// 125. In cumulative mode the amounts are running totals, so {0, 100, 150} gives 15/20 of 150, or
// 112.5, measured from the first date.
double cumulative_cash_flow(bool cumulative, double v, const double* d, const double* amount,
                            int n) {
  // The first bucket interval that holds v strictly inside it.
  int inside = -1;
  // A v equal to a bucket date is not inside an interval; the sum or the exact match handles it.
  // Intervals whose end amount is missing are passed over.
  for (int i = 0; i + 1 < n && inside < 0; ++i)
    if (d[i] < v && v < d[i + 1] && !miss(amount[i + 1])) inside = i;
  if (!cumulative) {
    double sum = 0;
    for (int i = 0; i < n; ++i)
      if (!miss(amount[i]) && d[i] <= v) sum += amount[i];
    if (inside >= 0) sum += (v - d[inside]) / (d[inside + 1] - d[inside]) * amount[inside + 1];
    return sum;
  }
  for (int i = 0; i < n; ++i)
    if (d[i] == v) {
      if (!miss(amount[i])) return amount[i];
      break;
    }
  if (inside >= 0) return (v - d[0]) / (d[inside + 1] - d[0]) * amount[inside + 1];
  // In cumulative mode a v before the first or after the last date has no value, whereas the other
  // mode returns the plain sum of the amounts reached, which is 0 before the first date.
  return m();
}

// Fills one cumulative cash flow per horizon for postvar_run to bind. Bucket modes outside 1 to 3
// are no error: nothing is computed and the methods see a missing _CUMCF_. A cell without a head
// yields no amounts and ends in the bucket error below.
int set_cumcf_postvar(RSKCON* con, AnalysisProcessing* aps, const ResultCellHead* head) {
  RSKEXEC* x = con->exec;
  SimulationLayout* s = simulation_layout(aps);
  if (!x || !s) return 0;
  const int mode = x->bucket_mode;
  if (mode < 1 || mode > 3) return 0;
  // Mode 2 reads the bucket variable with running totals, the other two modes the one with
  // separate amounts. The same distinction is passed to cumulative_cash_flow below.
  RSKVAR* bucket = con->system_vars[mode == 2 ? kSysCumBucket : kSysCFBucket];
  AnalysisRunLayout* layout = x->layout;
  const int n = x->cash_flows ? x->cash_flows->bucket_count : 0;
  // The bucket amounts of the cell: the base-case slots of the bucket variable's elements.
  double amounts[64];
  int found = 0;
  for (BaseOutputVariable* o = layout ? layout->outvars_head : nullptr; o && head; o = o->next)
    if (bucket && o->variable == bucket && found < 64) {
      std::memcpy(&amounts[found++], reinterpret_cast<const unsigned char*>(head) + o->slot_offset,
                  8);
    }
  if (!bucket || found == 0 || n <= 0) {
    output_internal_error(con, "Cannot find bucket variables in the project.");
    return 1;
  }
  // The vector is allocated once per layout and overwritten for each cell, so its contents are
  // valid only for the cell being processed.
  if (!s->cumulative_cash)
    s->cumulative_cash = static_cast<double*>(
        allocate(con, 8 * static_cast<std::size_t>(s->horizon_count), "postvar cumcf vector"));
  if (!s->cumulative_cash) {
    output_internal_error(con, "Work memory for cumcf has not been assigned.");
    return 1;
  }
  double dates[64];
  const int count = std::min({n, found, 64});
  for (int h = 0; h < s->horizon_count; ++h) {
    rskincValDate(con, aps, s->horizons[h]);
    const double v = x->state_date;
    // Bucket dates are derived again for every horizon because the state date moves with it.
    simulation_bucket_dates(x->cash_flows, v, dates);
    s->cumulative_cash[h] = cumulative_cash_flow(mode == 2, v, dates, amounts, count);
  }
  return 0;
}

// Replications are stored as differences from the base, so 5 with a base of 100 is shown to the
// program as 105. Exposures, returns, variables with weighting 1 and missing replications are
// passed on as stored. In the remaining cases a missing base makes the result missing, even for
// type codes that do not add it.
double postvar_value(const SimOutVar& v, double rep, double base) {
  if (is_exposure(v) || v.weighting == 1 || v.is_return || miss(rep)) return rep;
  return miss(base) ? m() : v.type_code < 3 ? rep + base : rep;
}

void set_vars_postvar(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int c, int r,
                      int h, double horizon, double date, double cumcf) {
  (void)con;
  SimulationLayout* s = simulation_layout(aps);
  PostBindings* b = s ? s->post_bindings : nullptr;
  if (!b) return;
  for (int i = 0; i < b->count; ++i) {
    const PostVarEntry& e = b->entries[i];
    const SimOutVar& v = s->outvars[e.outvar];
    double* block = simulation_block(s, area, c, h, &v);
    // The block begins with its statistics, which are read as they stand, so they must have been
    // computed before the methods run.
    const auto* st = reinterpret_cast<const SimulationStatistics*>(block);
    const double rep = simulation_values(s, block)[r];
    put(e.at[kPostVar], st->var);
    put(e.at[kPostVarL], st->lower);
    put(e.at[kPostVarU], st->upper);
    put(e.at[kPostMean], st->mean);
    put(e.at[kPostStd], st->std);
    put(e.at[kPostMin], st->min);
    put(e.at[kPostMax], st->max);
    put(e.at[kPostMedian], st->median);
    put(e.at[kPostMtm], e.base);
    put(e.at[kPostValue], postvar_value(v, rep, e.base));
  }
  put(b->cumcf, cumcf);
  put(b->date, date);
  put(b->horizon, horizon);
}

void save_vars_postvar(RSKCON* con, AnalysisProcessing* aps, const ResultCellHead* head,
                       unsigned char* area, int c, int r, int h) {
  SimulationLayout* s = simulation_layout(aps);
  PostBindings* b = s ? s->post_bindings : nullptr;
  if (!b) return;
  for (int j = 0; j < s->outvar_count; ++j) {
    const SimOutVar& v = s->outvars[j];
    if (v.post_kind != 1) continue;
    double& slot = replication_values(s, area, c, h, &v)[r];
    // An output without a program address stores missing, so the slot does not keep an older
    // value.
    if (!b->outputs[j]) {
      slot = m();
      continue;
    }
    slot = post_output_value(con, head, v, *b->outputs[j]);
  }
}

// Clears the input variables after the walk so that the last replication's values do not linger in
// the program. The addresses themselves stay bound for the next cell.
void finish_postvar(RSKCON*, AnalysisProcessing* aps) {
  SimulationLayout* s = simulation_layout(aps);
  PostBindings* b = s ? s->post_bindings : nullptr;
  if (!b) return;
  for (int i = 0; i < b->count; ++i)
    for (double* at : b->entries[i].at) put(at, m());
  put(b->horizon, m());
  put(b->date, m());
  put(b->cumcf, m());
}

int postvar_run(RSKCON* con, AnalysisProcessing* aps, unsigned char* area) {
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s || !x || !has_actions(con, s, 'V')) return 0;
  PostBindings* b = init_postvar(con, aps);
  if (!b) return 0;
  const ResultCellHead* head = head_of(aps, area);
  set_crossclass_postvar(con, aps, head);
  if (s->horizon_count > 0 && set_cumcf_postvar(con, aps, head) != 0) return 1;
  // The vector can exist without belonging to the current mode, so both are checked before its
  // values are used.
  const bool cumulative = x->bucket_mode >= 1 && x->bucket_mode <= 3 && s->cumulative_cash;
  // OUTV_ELEM reads the statistics table: one that cannot be made (memory short, said by
  // run_allocate) fails the cell, as the methods would read nothing.
  int table = 0;
  // The binder writes the inputs, refreshes the statistics table and then clears the post-variable
  // outputs. Failures of the table are collected in the captured variable, because the walk itself
  // tracks only the codes of the methods.
  const int worst = each_state(con, aps, s, 'V', [&](int c, int r, int h) {
    set_vars_postvar(con, aps, area, c, r, h, s->horizons[h], x->state_date,
                     cumulative ? s->cumulative_cash[h] : m());
    // OUTV_ELEM reads the statistics of this case and horizon and this replication's value.
    table = std::max(table, simulation_outv_statistics(con, aps, area, c, h, r));
    set_outputs_missing(s, b, 1);
  }, [&](int c, int r, int h) { save_vars_postvar(con, aps, head, area, c, r, h); });
  // What the cell's completion left for later readers: case 0, first horizon, no value.
  table = std::max(table, simulation_outv_statistics(con, aps, area, 0, 0));
  return std::max(worst, table);
}

void set_vars_postprc(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int c, int r,
                      int h, double horizon, double base, double* position, double* exposure) {
  SimulationLayout* s = simulation_layout(aps);
  PostBindings* b = s ? s->post_bindings : nullptr;
  if (!b) return;
  const int pl = flagged(s, kOutVarPl);
  const int ex = flagged(s, kOutVarExposure);
  // The profit-and-loss replication is a change in value, so the position is that change plus the
  // cell's base: -50 on 1000 gives 950. Position and exposure are handed back because
  // save_vars_postprc scales the outputs with them.
  const double p = pl >= 0 ? replication_values(s, area, c, h, &s->outvars[pl])[r] : m();
  *position = miss(p) || miss(base) ? m() : p + base;
  *exposure = ex >= 0 ? replication_values(s, area, c, h, &s->outvars[ex])[r] : m();
  OutputStatisticsTable* table = b->price_table;
  for (int i = 0; i < b->count; ++i) {
    const PostVarEntry& e = b->entries[i];
    const SimOutVar& v = s->outvars[e.outvar];
    const double rep = replication_values(s, area, c, h, &v)[r];
    double value = m();
    if (!miss(rep)) {
      // The order of these cases matters: exposures and type codes from 3 up are taken raw before
      // any scaling is considered. Ordinary values get their base added in the last case.
      if (is_exposure(v) || v.type_code >= 3) {
        value = rep;
      } else if (v.is_return) {
        // Stored returns are amounts here and become ratios by dividing by the size of the base. A
        // base close to zero gives missing instead of a huge ratio.
        value = miss(base) || std::fabs(base) <= kTinyDivisor ? m() : rep / std::fabs(base);
      } else if (v.weighting == 1) {
        // In per-unit mode the amount is divided by the size of the position, so 20 on a position
        // of -200 is shown as 0.1. save_vars_postprc multiplies the program's result back.
        value = !b->per_unit     ? rep
                : miss(*position) || std::fabs(*position) <= kTinyDivisor
                    ? m()
                    : rep / std::fabs(*position);
      } else if (v.weighting == 2) {
        value = !b->per_unit ? rep
                : miss(*exposure) || std::fabs(*exposure) <= kTinyDivisor ? m()
                                                                         : rep / *exposure;
      } else {
        value = miss(e.base) ? m() : rep + e.base;
      }
    }
    put(e.at[kPostValue], value);
    put(e.at[kPostMtm], e.base);
    // The same value and base also go into the statistics table, whose entry i describes the same
    // variable as binding i.
    if (table && i < table->count) {
      table->entries[i].values[kStatValue] = value;
      table->entries[i].values[kStatMtm] = e.base;
    }
  }
  put(b->date, con->exec ? con->exec->state_date : m());
  put(b->horizon, horizon);
}

void save_vars_postprc(RSKCON* con, AnalysisProcessing* aps, const ResultCellHead* head,
                       unsigned char* area, int c, int r, int h, double position,
                       double exposure) {
  SimulationLayout* s = simulation_layout(aps);
  PostBindings* b = s ? s->post_bindings : nullptr;
  if (!b) return;
  for (int j = 0; j < s->outvar_count; ++j) {
    const SimOutVar& v = s->outvars[j];
    if (v.post_kind != 2) continue;
    double& slot = replication_values(s, area, c, h, &v)[r];
    if (!b->outputs[j]) {
      slot = m();
      continue;
    }
    const double pv = *b->outputs[j];
    // Undoes the per-unit scaling of set_vars_postprc, so the slots hold amounts again: 0.1 on a
    // position of -200 is stored as 20. Outputs that were not scaled go through the base
    // subtraction instead.
    if (v.weighting == 1 && b->per_unit) {
      slot = miss(pv) || miss(position) ? m() : pv * std::fabs(position);
    } else if (v.weighting == 2 && b->per_unit) {
      slot = miss(pv) || miss(exposure) ? m() : pv * exposure;
    } else {
      slot = post_output_value(con, head, v, pv);
    }
  }
}

int postprice_sim_run(RSKCON* con, AnalysisProcessing* aps, unsigned char* area) {
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s || !x || !has_actions(con, s, 'R')) return 0;
  PostBindings* b = init_postvar(con, aps);
  if (!b) return 0;
  const ResultCellHead* head = head_of(aps, area);
  set_crossclass_postvar(con, aps, head);
  const double base = head ? head->value_total : m();
  // The table is visible through the execution block only during the walk; the earlier pointer is
  // put back afterwards.
  OutputStatisticsTable* kept = x->post_price_values;
  x->post_price_values = price_table(con, s, b);
  // These two carry figures from the binder to the storing step of the same state and are
  // overwritten for each new one.
  double position = m(), exposure = m();
  const int worst = each_state(con, aps, s, 'R', [&](int c, int r, int h) {
    set_vars_postprc(con, aps, area, c, r, h, s->horizons[h], base, &position, &exposure);
    set_outputs_missing(s, b, 2);
  }, [&](int c, int r, int h) {
    save_vars_postprc(con, aps, head, area, c, r, h, position, exposure);
  });
  x->post_price_values = kept;
  // The program variables are cleared only after the walk, since each run reads them.
  finish_postvar(con, aps);
  return worst;
}

}  // namespace qor
