// Rolling an instrument into the result cells after its pricing: the cell head and the
// base-case output-variable slots, the analyses' per-instrument work, the class variables an
// instrument type lacks and the instrument's rows of the base-case outputs.
#include "run/driver/pricing_phase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "analysis/instrument_statistics.h"
#include "analysis/simulation_kernel.h"
#include "engine/output_routines.h"
#include "records/analysis_record.h"
#include "records/actions.h"
#include "engine/cross_classes.h"
#include "engine/instrument_types.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "credit/counterparty_scoring.h"
#include "credit/mitigation_pass.h"
#include "credit/mitigation_run.h"
#include "credit/scoring_pass.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/aggregation.h"
#include "results/generated_views.h"
#include "results/output_datasets.h"
#include "results/read_values.h"
#include "run/driver/action_runner.h"
#include "working/cashflows.h"
#include "records/execution_block.h"
#include "run/pricing/instrument_dependencies.h"
#include "run/pricing/method_faults.h"
#include "run/driver/mitigation_pass.h"
#include "run/driver/phase_dispatch.h"
#include "run/driver/pricing_phase_parts.h"
#include "run/driver/run_driver.h"
#include "run/portfolio/portfolio_access.h"
#include "run/pricing/price_statement.h"
#include "run/pricing/pricing_execution.h"
#include "run/pricing/pricing_workers.h"
#include "working/processing_structure.h"
#include "records/rskcmp.h"
#include "records/run_options.h"
#include "working/working_memory.h"

namespace qor {

using namespace pricing_phase_parts;

namespace {

// Messages about missing class variables and missing base values stop after these.
constexpr int kClassReports = 10;
constexpr int kMissingValueReports = 50;

}  // namespace

// ---- Rolling an instrument in ----

int get_range(RSKCON* con, AnalysisProcessing* aps, int* first, int* last) {
  *first = *last = -1;
  if (aps->state_count <= 0) return 0;
  const std::int64_t f = aps->first_state, c = aps->state_count;
  AnalysisRunLayout* layout = con->exec ? con->exec->layout : nullptr;
  const std::int64_t run_states = layout ? layout->run_states : 0;
  if (f + c - 1 < 0 || f >= run_states) return 1;
  *first = 0;
  *last = static_cast<int>(c - 1);
  return 0;
}

namespace {

// An analysis that has no states of its own and needs none: mark-to-market, current exposure,
// a cash-flow analysis of mode 0, or any analysis of a pass that reads values back.
bool needs_no_states(const AnalysisProcessing* aps, bool reading) {
  const RSKANL* a = aps->analysis;
  return reading || a->kind == 1 || a->kind == 14 || (a->kind == 13 && a->cf_mode == 0);
}

// The cell head: counts, totals, extremes; false when the base value is missing.
bool add_to_head(ResultCellHead* h, double value, double exposure, bool mitigant) {
  ++h->instruments;
  if (is_missing(value)) {
    ++h->missing;
    return false;
  }
  auto add = [](double& field, double v) {
    if (!is_missing(field)) field += v;
  };
  add(h->value_total, value);
  add(value >= 0 ? h->positive_value_total : h->negative_value_total, value);
  add(h->value_sum, value);
  add(h->value_sum_of_squares, value * value);
  if (h->instruments - h->missing == 1) {
    h->minimum_value = h->maximum_value = value;
  } else {
    if (value < h->minimum_value) h->minimum_value = value;
    if (value > h->maximum_value) h->maximum_value = value;
  }
  if (!is_missing(exposure)) {
    add(h->exposure_total, exposure);
    add(h->positive_exposure_total, std::max(exposure, 0.0));
    if (mitigant) add(h->mitigation_deduction, -exposure);
  }
  return true;
}

// The base-case output-variable slots of the cell.
// An instrument without a value of a base-case output variable makes the total of that variable
// in its cells missing: said once for each instrument type and variable, naming the first
// instrument.
void report_missing_outvar(RSKCON* con, const RSKVAR* v) {
  RSKEXEC* x = con->exec;
  PricingPass* p = x->pricing;
  const RSKCLS* type = x->current_type;
  if (!p || !type) return;
  for (std::int32_t i = 0; i < p->missing_outvar_count; ++i)
    if (p->missing_outvars[2 * i] == type && p->missing_outvars[2 * i + 1] == v) return;
  void* block = p->missing_outvars;
  std::int32_t bytes = p->missing_outvar_capacity * 2 * static_cast<std::int32_t>(sizeof(void*));
  const std::int32_t need =
      (p->missing_outvar_count + 1) * 2 * static_cast<std::int32_t>(sizeof(void*));
  if (!grow(con, &block, &bytes, need, "missing output variables")) return;
  p->missing_outvars = static_cast<const void**>(block);
  p->missing_outvar_capacity = bytes / (2 * static_cast<std::int32_t>(sizeof(void*)));
  p->missing_outvars[2 * p->missing_outvar_count] = type;
  p->missing_outvars[2 * p->missing_outvar_count + 1] = v;
  ++p->missing_outvar_count;
  const char* id = nullptr;
  const int n = current_instrument_id(con, &id);
  xpmlog(670, 3675, v->name.length, v->name.text, type->name.length, type->name.text, n, id,
         v->name.length, v->name.text);
}

void add_to_slots(RSKCON* con, unsigned char* cell, double value, double exposure) {
  RSKEXEC* x = con->exec;
  AnalysisRunLayout* layout = x->layout;
  RSKVAR* ret = con->system_vars[kSysReturn];
  for (BaseOutputVariable* o = layout ? layout->outvars_head : nullptr; o; o = o->next) {
    RSKVAR* v = o->variable;
    if (!v) continue;
    const bool is_return = v == ret;
    if (v->slot_state != 2 && !is_return) continue;
    double slot = 0;
    std::memcpy(&slot, cell + o->slot_offset, 8);
    if (is_missing(slot)) continue;
    double xv = 0;
    if (!is_return) {
      const unsigned char* at =
          v->result_cells[0] ? reinterpret_cast<const unsigned char*>(v->result_cells[0])
                             : x->results + v->result_offset;
      std::memcpy(&xv, at + o->element_offset, 8);
    }
    if (v->post_pricing != 0 || is_missing(xv)) {
      if (v->post_pricing == 0) report_missing_outvar(con, v);
      slot = missing_value();
    } else if (is_return) {
      slot = 0;
    } else if (v->rollup == 1) {
      slot = is_missing(value) ? missing_value() : slot + std::fabs(value) * xv;
    } else if (v->rollup == 2) {
      slot = is_missing(exposure) ? missing_value() : slot + xv * exposure;
    } else {
      slot += xv;
    }
    std::memcpy(cell + o->slot_offset, &slot, 8);
  }
}

}  // namespace

int perform_analysis(RSKCON* con, void* type, unsigned char* cell) {
  (void)type;
  if (run_part_mode(con) < kRunToAggregations) return 0;
  RSKEXEC* x = con->exec;
  PricingPass* p = x->pricing;
  if (p && p->mitigant) p->exposure_sign = 1;
  double value = x->base_pricing.stored_base_price;
  const double exposure = x->setup.base_exposure;
  RSKVAR* cash = con->system_vars[kSysCash];
  if (cash && cash->role == kRoleComputed && cash->slot_state == 2 && x->results &&
      !is_missing(value)) {
    double c = 0;
    std::memcpy(&c, x->results + cash->result_offset, 8);
    if (!is_missing(c)) value += c;
  }
  auto* head = reinterpret_cast<ResultCellHead*>(cell);
  if (add_to_head(head, value, exposure, p && p->mitigant)) add_to_slots(con, cell, value, exposure);
  // The INSTVALS output copy belongs to later work of the run.
  int worst = 0;
  if (!is_missing(value)) {
    rsasta2(con, cell);
    AnalysisRunLayout* layout = x->layout;
    const bool reading = p && p->values_read;
    for (AnalysisProcessing* aps = layout ? layout->head : nullptr; aps; aps = aps->next) {
      if (aps->failed) continue;
      con->analysis = aps;
      int rc = 0;
      if (aps->state_count <= 0 && !needs_no_states(aps, reading)) {
        const RSKNAME& n = aps->analysis->name;
        output_internal_error(con, "rskrun2: perform_analysis: nstates=%i for %*s.",
                              aps->state_count, n.length, n.text);
        mark_failed(aps);
        rc = 1;
      } else {
        int first = -1, last = -1;
        if (get_range(con, aps, &first, &last) == 0)
          rc = analysis_per_instrument(con, aps, cell, first, last);
      }
      con->analysis = nullptr;
      worst = std::max(worst, rc);
    }
  } else if (p && !p->missing_noted && p->errors < kMissingValueReports + 1) {
    p->missing_noted = 1;  // once for the instrument, whatever its cells
    const char* id = nullptr;
    int n = current_instrument_id(con, &id);
    xpmlog(598, 2733, n, id);
    if (p->errors == kMissingValueReports) xpmlog(598, 2734);
  }
  return worst;
}

namespace {

bool reported_type(const PricingPass* p, const RSKCLS* type) {
  for (int i = 0; p && i < p->reported_count; ++i)
    if (p->reported[i] == type) return true;
  return false;
}

void mark_reported(RSKCON* con, PricingPass* p, RSKCLS* type) {
  if (!p || reported_type(p, type)) return;
  void* block = p->reported;
  std::int32_t bytes = p->reported_capacity * static_cast<std::int32_t>(sizeof(RSKCLS*));
  const std::int32_t need = (p->reported_count + 1) * static_cast<std::int32_t>(sizeof(RSKCLS*));
  if (!grow(con, &block, &bytes, need, "reported instrument types")) return;
  p->reported = static_cast<RSKCLS**>(block);
  p->reported_capacity = bytes / static_cast<std::int32_t>(sizeof(RSKCLS*));
  p->reported[p->reported_count++] = type;
}

// The character class variables of the cross-classification that the instrument's type lacks:
// each counts an error; while the count is at most ten it is reported, the tenth with the
// note that further ones are not. A type that lacks none is listed too, so that its later
// instruments skip the look-ups.
void report_missing_class_variables(RSKCON* con, RSKCLS* type, std::int32_t* errors) {
  RSKEXEC* x = con->exec;
  PricingPass* p = x->pricing;
  RSKCCS* ccs = x->cross_class;
  if (!ccs || !type || reported_type(p, type)) return;
  bool lacks = false;
  for (HierarchyNode* h = ccs->head; h; h = h->next)
    for (ClassVariableNode* c = h->head; c; c = c->next) {
      RSKVAR* v = rskvar(con, &c->name);
      if (!v || v->type_class != 2) continue;
      if (rsksym(con, &type->variables, &c->name)) continue;
      lacks = true;
      ++*errors;
      if (*errors < kClassReports + 1) {
        xpmlog(598, 1165, type->name.length, type->name.text, c->name.length, c->name.text);
        mark_reported(con, p, type);
      }
      if (*errors == kClassReports) xpmlog(598, 1166);
    }
  if (!lacks) mark_reported(con, p, type);
}

// The instrument's rows of the base-case outputs.
void write_instrument_rows(RSKCON* con) {
  RSKEXEC* x = con->exec;
  OutputRunState* s = output_run_state(con);
  if (!s) return;
  const double* record0 = base_record(x);
  RSKOUTD* prices = output_descriptor(s, kOutAllpriceP);
  if (con->options && con->options->records[1].allprice && prices && prices->open && record0 &&
      !is_missing(record0[0]))
    (void)rskput(con, prices);  // a lost row drops its data set at the close
  RSKOUTD* instvals = output_descriptor(s, kOutInstvals);
  if (instvals && instvals->open) {
    fill_instrument_values(x, s->instrument);
    (void)rskput(con, instvals);  // a lost row drops its data set at the close
  }
}

}  // namespace

int run_analysis(RSKCON* con, RSKCLS* type, std::int32_t* errors) {
  RSKEXEC* x = con->exec;
  if (failed(con)) return 1;
  PricingPass* p = x->pricing;
  if (p) p->exposure_sign = 0;
  int rc = 0;
  AnalysisRunLayout* layout = x->layout;
  RSKGRP* aggregation = layout ? layout->aggregation : nullptr;
  if (x->cross_class) {
    report_missing_class_variables(con, type, errors);
    std::int32_t number = 0;
    if (aggregation) rc = rskgrp0(con, aggregation, &perform_analysis, type, &number);
    if (p) p->cell_number = number;
  } else if (layout && layout->cell) {
    rc = perform_analysis(con, type, layout->cell);
    if (aggregation && aggregation->run) aggregation->run->whole_seen = 1;
  }
  if (!(p && p->values_read)) write_instrument_rows(con);
  return rc;
}

}  // namespace qor
