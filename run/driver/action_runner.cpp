// The action runner and base-case pricing. Everything here runs on the calling task with
// program copy 0: the group runners switch their actions on, run the program once in the base
// case and leave copy 0 with no action switched on; rskexpr prices the current instrument in
// the base case and post-processes and writes its price.
#include "run/driver/action_runner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "records/actions.h"
#include "compiler/method_session.h"
#include "records/program_blocks.h"
#include "compiler/resolution.h"
#include "records/rskcmp.h"
#include "engine/code_tables.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/output_datasets.h"
#include "records/execution_block.h"
#include "working/cashflows.h"
#include "run/pricing/price_processing.h"

namespace qor {
namespace {

constexpr int kCodePrice = 3;
constexpr int kFailureReports = 10;

bool failed(RSKCON* con) { return !con || !con->exec || con->exec->failure != 0; }

RSKCLS* first_type_of(RSKCON* con) {
  return con->instrument_block ? static_cast<RSKCLS*>(con->instrument_block->types_head)
                               : nullptr;
}

// The action code of an action: project 8, transformation 5, else by its method's kind.
int action_code(const RSKACT* a) {
  if (a->origin == kOriginProject) return 8;
  if (a->origin == kOriginTransformationSet) return 5;
  if (a->type == kActionTypeDeltaGamma) return kCodePrice;
  if (a->type == kActionTypeLinear) return 5;
  const auto* m = static_cast<const RSKTRN*>(a->object);
  if (!m) return 1;
  switch (m->kind) {
    case kMethodInput: return 2;
    case kMethodPrice: return 3;
    case kMethodTrans: return 5;
    case kMethodProject: return 8;
    default: return 1;
  }
}

// Runs copy 0 once in the base case with what is switched on, then switches everything off.
int run_base_case(RSKCON* con) {
  int rc = rskrcmp(con, nullptr, 0);
  rskmact(con, nullptr, kBlockMain, 0, 0);
  return rc;
}

int run_list(RSKCON* con, const ActionList& list, int block) {
  for (RSKACT* a = list.head; a; a = a->next) rskmact(con, a, block, 1, 0);
  return run_base_case(con);
}

void report_failed_action(RSKCON* con, const RSKACT* action) {
  const NameHead* name = action_method_name(action);
  xpmlog(598, 3404, name ? name->length : 0, name ? name->text : "");
  rskactp(con, action, 1, 0);
}

double* value_cell(RSKCON* con, int slot) {
  RSKVAR* v = con->system_vars[slot];
  return v && v->value ? static_cast<double*>(v->value) : nullptr;
}

// A system variable's slot in the base record when the run gives it one, else its value cell.
double* base_slot(RSKCON* con, int slot) {
  RSKVAR* v = con->system_vars[slot];
  if (v && v->slot_state == 2 && v->result_cells[0]) return v->result_cells[0];
  return value_cell(con, slot);
}

// The instrument variables are laid out on 4-byte boundaries: their doubles are copied, not
// read or stored through a double pointer.
void set_value(RSKCON* con, int slot, double value) {
  if (double* cell = value_cell(con, slot)) std::memcpy(cell, &value, sizeof value);
}

double get_value(RSKCON* con, int slot) {
  double value = missing_value();
  if (double* cell = value_cell(con, slot)) std::memcpy(&value, cell, sizeof value);
  return value;
}

// Runs one action in copy 0 in the base case; a failure is reported and, for a PRICE action,
// makes the instrument's base price and exposure missing.
void run_single(RSKCON* con, RSKACT* action, int block) {
  rskmact(con, action, block, 1, 0);
  int rc = rskrcmp(con, nullptr, 0);
  rskmact(con, action, block, 0, 0);
  if (rc == 0) return;
  report_failed_action(con, action);
  if (action_code(action) == kCodePrice) {
    RSKEXEC* x = con->exec;
    x->base_pricing.stored_base_price = missing_value();
    x->setup.base_exposure = missing_value();
  }
}

// Copy 0 would run nothing for the block: the action has no code for it and no block is on.
// Such a run leaves everything as it was, so it is not made: most types have no steps before
// and after their pricing, and the pass asks for both for every instrument.
bool runs_nothing(RSKCON* con, const RSKACT* action, int block) {
  const RSKCMP* c = con->compiler;
  if (!c) return true;
  const std::int32_t label = block >= 0 && block < 5 ? action->labels[block] : 0;
  if (label > 0 && label <= c->block_count) return false;
  const CMPPGM* program = rskcmpg(con, 0);
  return program && program->runtime.active_list && program->runtime.active_count <= 0;
}

// An output the run writes: open, or requested and opened when the results are written (the
// analyses' outputs are opened after the pricing).
bool output_wanted(RSKCON* con, int kind) {
  OutputRunState* s = output_run_state(con);
  RSKOUTD* d = s ? output_descriptor(s, kind) : nullptr;
  return d && (d->open || d->requested);
}

// The cash-flow hook of the base case; also stores the duration measures.
int base_cash_flows(RSKCON* con, RSKCLS* type, double unit_price, int fx_flag, double* fx) {
  RSKEXEC* x = con->exec;
  if (!x->income && !x->bucket_mode) return 0;
  double target = 0;
  int count_source = 0;
  // The count the methods set in the calling task's program copy, when they name one.
  const double* count_cell = instrument_flow_count(con, nullptr);
  if (!count_cell) count_cell = value_cell(con, kSysCashflow);
  if (type->cash_flows && count_cell && !is_missing(*count_cell))
    target = static_cast<double>(static_cast<long long>(*count_cell));
  // Without flows of the type's own, the flows read into the Cash_Flows buffer (as the priced
  // states take them); the buffer's capacity (cf_count) stays as it is.
  if (target == 0 && x->cf_copies[0]) {
    std::int32_t words = 0;
    std::memcpy(&words, x->cf_copies[0], sizeof words);
    target = words;
    count_source = 1;
  }
  if (target <= 0) return 0;
  if (x->base_pricing.fx_registration && !x->base_pricing.fx_registered)
    xpmlog(670, 3616, x->setup.file_name_length, x->setup.file_name ? x->setup.file_name : "");
  double scale = 1.0, duration = 0.0, convexity = 0.0;
  OutputRunState* s = output_run_state(con);
  RSKOUTD* cashflow = s ? output_descriptor(s, kOutCashflow) : nullptr;
  double price = unit_price;
  // The measures go to the base record's slots, which the analyses read (the bucket slots
  // cleared first: the buckets accumulate); a measure without a slot to its value cell.
  const CashFlowRun* run = x->cash_flows;
  const int buckets = run ? run->bucket_count : 0;
  // Buckets only into slots of a bucket's width (a value cell holds one double).
  auto bucket_slot = [&](int slot) -> double* {
    RSKVAR* v = con->system_vars[slot];
    if (!v || v->slot_state != 2 || !v->result_cells[0] || v->storage_size < 8 * buckets)
      return nullptr;
    std::fill(v->result_cells[0], v->result_cells[0] + buckets, 0.0);
    return v->result_cells[0];
  };
  double* amounts = x->bucket_mode & 1 ? bucket_slot(kSysCFBucket) : nullptr;
  double* cumulative = x->bucket_mode & 2 ? bucket_slot(kSysCumBucket) : nullptr;
  int rc = process_cashflow(con, nullptr, x->base_date_value, &price, &scale, &duration,
                            &convexity, base_slot(con, kSysIntIncome), buckets, amounts,
                            cumulative, -1, fx_flag, fx, count_source, cashflow);
  // The cell is a result slot or an instrument variable on a 4-byte boundary: copied in.
  auto store = [&](int slot, double v) {
    if (double* cell = base_slot(con, slot)) std::memcpy(cell, &v, sizeof v);
  };
  store(kSysMacaulayDur, duration);
  store(kSysMacaulayCnvx, convexity);
  bool no_scale = is_missing(scale) || scale < 1.1102230246251565e-16;
  store(kSysModifiedDur, no_scale || is_missing(duration) ? missing_value() : duration * scale);
  store(kSysModifiedCnvx,
        no_scale || is_missing(convexity) ? missing_value() : convexity * scale * scale);
  return rc;
}

// Post-processes count derivatives at values as status-1 prices of record length 1.
void process_derivatives(RSKCON* con, double* values, int count, int fx_flag, const double* fx) {
  if (!values || count <= 0) return;
  std::vector<unsigned char> status(static_cast<std::size_t>(count), kStatusPriced);
  process_prices(con, count, values, nullptr, nullptr, 0, 1, 0, fx_flag, fx, 0, status.data(),
                 nullptr, -1);
}

}  // namespace

// The working state of a base pricing starts from the previous state (copy 1), with every
// derivative not set.
void reset_working_state(RSKCON* con) {
  RSKEXEC* x = con->exec;
  const double not_set = missing_value(kMissingUnderscore);
  if (x->pdv0 && x->pdv1 && x->xpdvsize > 0)
    std::memcpy(x->pdv0, x->pdv1, static_cast<std::size_t>(x->xpdvsize));
  if (x->pair_area)
    for (int i = 0; i < x->pair_slots; ++i) x->pair_area[i] = not_set;
  for (VariableListNode* n = con->lists.arrays.head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v) continue;
    int count = static_cast<int>(v->dimension);
    for (int i = 0; i < count; ++i) {
      if (v->first_derivatives) v->first_derivatives[i] = not_set;
      if (v->second_derivatives) v->second_derivatives[i] = not_set;
      // A curve of factors keeps each point's derivatives in its element's own fields too
      // (what a method reads of the point): they start not set for each instrument as well,
      // or a method that adds to them would add to the last instrument's.
      const VariableListNode* e =
          !v->array_flag && v->element_vector ? v->element_vector[i] : nullptr;
      if (e && e->var) e->var->first_derivative = e->var->second_derivative = not_set;
    }
  }
}

void post_process_derivatives(RSKCON* con, int fx_flag, const double* fx) {
  RSKEXEC* x = con && con->exec ? con->exec : nullptr;
  // The analyses that read an instrument's own derivatives: the sensitivities (SENS) and the
  // delta-normal value at risk (DVAR), which take them as they take the instrument's value.
  if (!x || !x->pair_area || x->pair_slots <= 0 ||
      !(output_wanted(con, kOutSens) || output_wanted(con, kOutDvar)))
    return;
  // Derivatives have no exposure and no ERRORS row of their own.
  const std::int32_t exposure_slot = x->exposure;
  x->exposure = 0;
  OutputRunState* s = output_run_state(con);
  RSKOUTD* errors = s ? output_descriptor(s, kOutErrors) : nullptr;
  const std::int32_t errors_open = errors ? errors->open : 0;
  if (errors) errors->open = 0;
  process_derivatives(con, x->pair_area, x->pair_slots, fx_flag, fx);
  for (VariableListNode* n = con->lists.arrays.head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v || is_missing(v->dimension) || v->dimension < 1) continue;
    const int count = static_cast<int>(v->dimension);
    double* orders[2] = {v->first_derivatives, v->second_derivatives};
    for (int order = 0; order < 2; ++order) {
      double* d = orders[order];
      if (!d) continue;
      process_derivatives(con, d, count, fx_flag, fx);
      for (int i = 0; i < count && v->element_vector; ++i) {
        VariableListNode* e = v->element_vector[i];
        double* slot = e && e->var ? e->var->pair_cells[order] : nullptr;
        if (slot && !is_missing(d[i])) *slot = d[i];
      }
    }
  }
  x->exposure = exposure_slot;
  if (errors) errors->open = errors_open;
  if (x->pdv0 && x->pdv1 && x->pair_offset >= 0 && x->pair_bytes > 0)
    std::memcpy(x->pdv1 + x->pair_offset, x->pdv0 + x->pair_offset,
                static_cast<std::size_t>(x->pair_bytes));
}

int rskexaw(RSKCON* con, int block) {
  if (failed(con)) return 1;
  RunResolution* r = run_resolution(con);
  if (!r) return 1;
  MethodSession* session = con->compiler ? con->compiler->methods : nullptr;
  char previous = session ? session->phase : 0;
  if (session) session->phase = 'J';
  int rc = run_list(con, r->projects, block);
  if (session) session->phase = previous;
  return rc;
}

int rskexay(RSKCON* con, int block) {
  if (failed(con)) return 1;
  RunResolution* r = run_resolution(con);
  if (!r) return 1;
  return run_list(con, r->transformations, block);
}

int rskexax(RSKCON* con, int block) {
  if (failed(con)) return 1;
  for (RSKCLS* t = first_type_of(con); t; t = t->next)
    for (int i = 0; i < t->input_count && i < kMaxInputActions; ++i)
      if (t->inputs[i].set) rskmact(con, &t->input_actions[i], block, 1, 0);
  return run_base_case(con);
}

int rskexaz(RSKCON* con, int block) {
  if (failed(con)) return 1;
  int rc = 0;
  for (RSKCLS* t = first_type_of(con); t; t = t->next)
    if (t->in_use && t->price.set) rc = std::max(rc, rskexab(con, t, block));
  return rc;
}

int rskexab(RSKCON* con, RSKCLS* type, int block) {
  if (failed(con)) return 1;
  if (type && !runs_nothing(con, &type->price_action, block))
    run_single(con, &type->price_action, block);
  return 0;
}

int rskexac(RSKCON* con, RSKACT* action) {
  if (failed(con)) return 1;
  if (action) run_single(con, action, kBlockMain);
  return 0;
}

int write_base_observations(RSKCON* con) {
  RSKEXEC* x = con ? con->exec : nullptr;
  OutputRunState* s = con ? output_run_state(con) : nullptr;
  if (!x || !s || !x->base_pricing.observations_held) return 0;
  BaseCaseFields& b = x->base_pricing;
  b.observations_held = 0;
  double value = b.held_value, exposure = b.held_exposure, raw = b.held_raw, fx = b.held_fx;
  const int fx_flag = b.held_fx_flag;
  const unsigned char status = kStatusPriced;
  // Written later than the base pricing: the rows see the base case as it was when they were
  // taken.
  const bool later = !b.base_case_mode;
  double now[5] = {b.stored_base_price, b.base_case_value, b.base_exposure2,
                   x->setup.base_exposure, x->setup.base_unit_price};
  const double date_now = x->date_value;
  auto put = [&](const double* v) {
    b.stored_base_price = v[0];
    b.base_case_value = v[1];
    b.base_exposure2 = v[2];
    x->setup.base_exposure = v[3];
    x->setup.base_unit_price = v[4];
  };
  if (later) {
    put(b.held_before);
    b.base_case_mode = 1;
    set_value(con, kSysBaseCase, 1.0);
  }
  int rc = 0;
  // The ERRORS row of a missing base value is written once, whichever price outputs are
  // open (none, one or both).
  if (RSKOUTD* e = output_descriptor(s, kOutErrors); e && e->open && is_missing(value))
    rc = std::max(rc, output_prices(con, 1, &value, &exposure, &raw, 1, -1, fx_flag, &fx, 0,
                                    &status, nullptr));
  for (int kind : {kOutValues, kOutAllpriceV})
    if (RSKOUTD* d = output_descriptor(s, kind); d && d->open)
      rc = std::max(rc, output_prices(con, 1, &value, &exposure, &raw, 1, -1, fx_flag, &fx, 0,
                                      &status, d, false));
  if (later) {
    put(now);
    b.base_case_mode = 0;
    set_value(con, kSysBaseCase, 0.0);
    x->date_value = date_now;
  }
  return rc;
}

int rskexpr(RSKCON* con) {
  if (failed(con)) return 1;
  RSKEXEC* x = con->exec;
  BaseCaseFields& b = x->base_pricing;
  RSKCLS* type = x->current_type;
  if (!type || !type->price.set) {
    if (++b.program_failures <= kFailureReports)
      xebug("rskexpr: no pricing action for %*s", type ? type->name.length : 0,
            type ? type->name.text : "");
    x->failure = 1;
    return 1;
  }
  b.base_case_value = b.further_base = missing_value();
  if (x->current_timing) ++x->current_timing->instruments;
  if (x->setup.position.missing) {
    b.stored_base_price = x->setup.base_exposure = b.base_exposure2 = missing_value();
    if (x->current_timing) ++x->current_timing->failed;
    return 0;
  }
  if (b.base_pricings == 0 || output_wanted(con, kOutSens) || output_wanted(con, kOutDvar) ||
      output_wanted(con, kOutPartialdur))
    reset_working_state(con);
  OutputRunState* s = output_run_state(con);
  if (s) s->state.index = -1;
  double base_date = get_value(con, kSysBaseDate);
  if (is_missing(base_date)) base_date = x->base_date;
  x->base_date_value = x->date_value = base_date;
  if (x->date_address) *x->date_address = base_date;
  set_value(con, kSysDate, base_date);
  set_value(con, kSysBaseCase, 1.0);
  b.base_case_mode = 1;

  RSKACT* action = &type->price_action;
  rskmact(con, action, kBlockMain, 1, 0);
  int rc = rskrcmp(con, nullptr, 0);
  rskmact(con, action, kBlockMain, 0, 0);
  double unit = missing_value();
  if (rc == 0) {
    unit = get_value(con, kSysValue);
  } else {
    if (++b.program_failures <= kFailureReports) report_failed_action(con, action);
  }
  ++b.base_pricings;
  // The run summary counts an instrument without a base value as failed, as the run does.
  if (TypeTiming* t = x->current_timing) ++(rc == 0 && !is_missing(unit) ? t->priced : t->failed);

  double* rate = x->setup.position.rate_value;
  const int fx_flag = rate ? 1 : 0;
  double fx = fx_flag ? *rate : 1.0;
  b.base_fx_rate = fx;
  int result = base_cash_flows(con, type, unit, fx_flag, &fx);

  // The base price: one status-1 state with local value and exposure, the extra slots of
  // record 0.
  double value = unit, exposure = missing_value();
  const unsigned char status = kStatusPriced;
  auto* record0 = reinterpret_cast<double*>(x->results);
  int extras = x->record_doubles - 1 - (x->exposure ? 1 : 0) - (x->keep_unadjusted ? 1 : 0);
  if (extras < 0 || !record0) extras = 0;
  double* extra = record0 ? record0 + (x->exposure ? 2 : 1) : nullptr;
  process_prices(con, 1, &value, &exposure, extras > 0 ? extra : nullptr, extras, 1, 0, fx_flag,
                 &fx, 0, &status, nullptr, -1);
  if (x->exposure && record0) {
    record0[0] = value;
    record0[1] = exposure;
  }
  if (!b.no_price_observations && s) {
    b.held_value = value;
    b.held_exposure = exposure;
    b.held_raw = unit;
    b.held_fx = fx;
    b.held_fx_flag = fx_flag;
    b.held_before[0] = b.stored_base_price;
    b.held_before[1] = b.base_case_value;
    b.held_before[2] = b.base_exposure2;
    b.held_before[3] = x->setup.base_exposure;
    b.held_before[4] = x->setup.base_unit_price;
    b.observations_held = 1;
    // its rows go through rskput: a lost row drops its data set at the close
    if (!b.hold_observations) (void)write_base_observations(con);
  }
  b.stored_base_price = b.base_case_value = value;
  x->setup.base_exposure = b.base_exposure2 = exposure;
  x->setup.base_unit_price = unit;
  post_process_derivatives(con, fx_flag, &fx);
  set_value(con, kSysBaseCase, 0.0);
  b.base_case_mode = 0;
  return result;
}

void bind_value_row(RSKCON* con) {
  RSKVAR* value = con ? con->system_vars[kSysValue] : nullptr;
  if (!value || !value->value) return;
  auto* base = static_cast<unsigned char*>(value->value);
  value->buffer_offset = 0;
  for (VariableListNode* n = con->lists.instruments.head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v || !v->value) continue;
    std::ptrdiff_t offset = static_cast<unsigned char*>(v->value) - base;
    if (offset > 0 && offset < INT32_MAX) v->buffer_offset = static_cast<std::int32_t>(offset);
  }
}

void print_action(RSKCON* con, const RSKACT* action) {
  if (!con || !action) return;
  const char* keyword = "";
  int length = rskcnac(con, action_code(action), &keyword);
  xpsout("            Action to execute: %*s ", length > 0 ? length : 0, keyword ? keyword : "");
  const NameHead* name = action_method_name(action);
  int name_length = name ? name->length : 0;
  const char* text = name ? name->text : "";
  switch (action->type) {
    case kActionTypeMethod: break;
    case kActionTypeDeltaGamma: xpmout(598, 3358, name_length, text); break;
    case kActionTypeLinear: xpmout(598, 3360, name_length, text); break;
    default: xpmout(598, 6750); break;
  }
}

}  // namespace qor
