// Phase 3 of a project run: the post-price binding tables are set up, and each result cell is
// normalised by its weights, handed to the post-price methods and rolled into the coarser
// cells of the cross-classification (by the aggregation, which calls back here per cell).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/instrument_statistics.h"
#include "analysis/post_methods.h"
#include "analysis/scenario.h"
#include "records/actions.h"
#include "records/program_blocks.h"
#include "compiler/resolution.h"
#include "records/rskcmp.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/system_variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/aggregation.h"
#include "run/driver/cell_phases.h"
#include "run/driver/phase_dispatch.h"
#include "working/processing_structure.h"
#include "working/working_memory.h"

namespace qor {

namespace {

constexpr double kTiny = 1.110223024625157e-16;  // 2^-53: the smallest usable divisor
constexpr double kLargest = 1.7976931348623157e308;

// Cells are laid out at 4-byte offsets, so their doubles are read and written bytewise.
double get(const unsigned char* at) {
  double v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
void put(unsigned char* at, double v) { std::memcpy(at, &v, sizeof v); }

ResultCellHead load_head(const unsigned char* cell) {
  ResultCellHead h;
  std::memcpy(&h, cell, sizeof h);
  return h;
}
void store_head(unsigned char* cell, const ResultCellHead& h) { std::memcpy(cell, &h, sizeof h); }

AnalysisRunLayout* run_layout(RSKCON* con) { return con->exec ? con->exec->layout : nullptr; }

// The weighting class (1 by value, 2 by exposure, else plain) and the evaluation code (0
// accumulated, 1 computed by post-var methods, 2 by post-price methods) of a slot's variable.
int weighting_class(const BaseOutputVariable* b) { return b->variable ? b->variable->rollup : 0; }
int evaluation_code(const BaseOutputVariable* b) {
  return b->variable ? b->variable->post_pricing : 0;
}

// The exposure total as a weight: 0 when negative, missing when missing.
double exposure_weight(double exposure) {
  if (is_missing(exposure)) return exposure;
  return exposure < 0 ? 0.0 : exposure;
}

// to + from under the head's rule: a missing target stays, a missing source makes it missing.
double add_kept(double to, double from) {
  if (is_missing(to)) return to;
  return is_missing(from) ? missing_value() : to + from;
}

// Whether exposures net inside the cell being rolled into (signed exposures add as they are).
bool signed_exposures(RSKCON* con) {
  AnalysisRunLayout* layout = run_layout(con);
  if (layout && layout->aggregation && layout->aggregation->run)
    return layout->aggregation->run->netting_present != 0;
  return con->exec->net_exposure != 0;
}

// Rolls one output-variable slot in a roll-up mode.
double roll_slot(double to, double from, int cls, int code, int mode, int initialised,
                 bool weighted, double from_value_total, double w) {
  auto by_value = [&](double t) {
    if (is_missing(from_value_total) || std::fabs(from_value_total) <= kTiny)
      return missing_value();
    return t + from / std::fabs(from_value_total);
  };
  auto by_exposure = [&](double t) {
    if (is_missing(w) || w <= kTiny) return missing_value();
    return t + from / w;
  };
  switch (mode) {
    case 1:
      if (cls == 1) return by_value(initialised ? to : 0.0);
      if (cls == 2) return by_exposure(initialised ? to : 0.0);
      return to;
    case 2:
      // Variables computed by the post-price methods have no exposure roll-up mark in this
      // build: only the exposure-weighted class takes part.
      (void)code;
      if (cls == 2) return (initialised ? to : 0.0) + from;
      return to;
    default:
      // Weighted slots hold sums weighted by value or exposure, which add up as they are; only
      // while the aggregation combines the asset and liability sides of a cell does each
      // side's weighted mean go into the sum. The fill pass gives every target as not
      // initialised, so the normal mode accumulates without restarting.
      if (!weighted) return to + from;
      if (cls == 1) return by_value(to);
      if (cls == 2) return by_exposure(to);
      return to + from;
  }
}

// The analysis kinds that have post-price work of their own.
bool has_post_price_work(const RSKANL* a) {
  switch (a->kind) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 17:
      return true;
    case 13:
      return a->cf_mode != 0 && a->cf_mode != 3;
    default:
      return false;
  }
}

// The length of a text without its trailing blanks.
int trimmed(const char* text, int length) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  return length;
}
bool label_is(const BaseOutputVariable* b, const char* word) {
  int n = b->label ? trimmed(b->label, b->label_length) : 0;
  return n == static_cast<int>(std::strlen(word)) && std::memcmp(b->label, word, n) == 0;
}

// Binds a value into every address of a slot.
void bind_value(PostBinding* slot, double value) {
  slot->value = value;
  for (double* at : {slot->plain, slot->value_member, slot->mtm_member})
    if (at) *at = value;
}

// Binds a plain program variable by name and gives it a value.
void bind_named(RSKCON* con, PostMethodTable& t, const char* name, double value) {
  if (t.slot_count >= t.slot_room) return;
  PostBinding* slot = &t.slots[t.slot_count++];
  lookup_syms_pp(con, name, static_cast<int>(std::strlen(name)), slot);
  bind_value(slot, value);
}

// The program address of a variable the methods compute: the variable itself, or for an
// array element the element.
double* output_address(RSKCON* con, const BaseOutputVariable* b) {
  void* at = nullptr;
  if (b->variable && b->variable->data_type == kTypeArray) {
    char text[64];
    int n = std::snprintf(text, sizeof text, "%.*s[%d]", b->variable->name.length,
                          b->variable->name.text, b->element_offset / 8 + 1);
    NameHead element{0, static_cast<std::uint16_t>(n), text};
    lookup_array(con, &element, &at);
    return static_cast<double*>(at);
  }
  lookup_sym(con, b->name, b->name_length, nullptr, &at);
  return static_cast<double*>(at);
}

}  // namespace

RSKPRJ* cell_phase_project(RSKCON* con) {
  if (con->exec->run.project) return con->exec->run.project;
  AnalysisRunLayout* layout = run_layout(con);
  return layout && layout->head ? layout->head->project : nullptr;
}

void fail_analysis(AnalysisProcessing* aps) {
  mark_failed(aps);
  const RSKNAME& a = aps->analysis->name;
  const RSKNAME* p = aps->project ? &aps->project->name : nullptr;
  xpmlog(598, 2739, a.length, a.text, p ? p->length : 0, p ? p->text : "");
}

int allocate_post_table(RSKCON* con, PostMethodTable& t, int inputs, int outputs, const char* label,
                        const char* vector_label) {
  t.slot_room = inputs + 5;
  t.slots = static_cast<PostBinding*>(
      run_allocate(con, sizeof(PostBinding) * t.slot_room, kMemAnalysisResults, label));
  t.outputs = static_cast<BaseOutputVariable**>(run_allocate(
      con, sizeof(BaseOutputVariable*) * (outputs + 1), kMemAnalysisResults, vector_label));
  t.output_addresses = static_cast<double**>(
      run_allocate(con, sizeof(double*) * (outputs + 1), kMemAnalysisResults, vector_label));
  return t.slots && t.outputs && t.output_addresses ? 0 : 1;
}

CellPhaseState* cell_phase_state(RSKCON* con) {
  if (!con || !con->exec) return nullptr;
  RSKEXEC* x = con->exec;
  if (!x->cell_phases)
    x->cell_phases = static_cast<CellPhaseState*>(run_allocate(
        con, sizeof(CellPhaseState), kMemAnalysisResults, "roll-up and completion phases"));
  return x->cell_phases;
}

void lookup_syms_pp(RSKCON* con, const char* name, int length, PostBinding* slot) {
  slot->name = name;
  slot->name_length = length;
  void* at = nullptr;
  lookup_sym(con, name, length, nullptr, &at);
  slot->plain = static_cast<double*>(at);
  lookup_sym(con, name, length, ".MtM", &at);
  slot->mtm_member = static_cast<double*>(at);
  lookup_sym(con, name, length, ".value", &at);
  slot->value_member = static_cast<double*>(at);
}

// ---- Rolling a cell into another ----

void roll_up_head(RSKCON* con, unsigned char* to, const unsigned char* from, int mode,
                  int initialised) {
  RSKEXEC* x = con->exec;
  ResultCellHead t = load_head(to);
  const ResultCellHead f = load_head(from);
  x->base_value = f.value_total;
  if (mode == 0) {
    for (auto field : {&ResultCellHead::value_total, &ResultCellHead::positive_exposure_total,
                       &ResultCellHead::mitigation_deduction, &ResultCellHead::positive_value_total,
                       &ResultCellHead::negative_value_total, &ResultCellHead::value_sum,
                       &ResultCellHead::value_sum_of_squares})
      t.*field = add_kept(t.*field, f.*field);
    if (is_missing(f.exposure_total)) {
      t.exposure_total = missing_value();
      t.positive_exposure_total = missing_value();
    } else if (!is_missing(t.exposure_total)) {
      t.exposure_total +=
          signed_exposures(con) ? f.exposure_total : std::max(f.exposure_total, 0.0);
    }
    if (t.instruments - t.missing <= 0) {
      t.minimum_value = kLargest;
      t.maximum_value = -kLargest;
    }
    if (f.instruments - f.missing > 0) {
      if (f.minimum_value < t.minimum_value) t.minimum_value = f.minimum_value;
      if (f.maximum_value > t.maximum_value) t.maximum_value = f.maximum_value;
    }
    t.instruments += f.instruments;
    t.missing += f.missing;
  } else if (mode == 2) {
    if (!initialised) t.exposure_total = 0;
    if (!is_missing(t.exposure_total))
      t.exposure_total = is_missing(f.exposure_total)
                             ? missing_value()
                             : t.exposure_total + std::max(f.exposure_total, 0.0);
  }
  store_head(to, t);

  AnalysisRunLayout* layout = run_layout(con);
  if (!layout) return;
  double w = mode == 2 ? t.exposure_total : f.exposure_total;
  if (!is_missing(w) && w < 0) w = 0;
  // The aggregation's value-weighting word: set while it rolls cells into a crossing without
  // the asset/liability variable.
  bool weighted = aggregation_value_weighting(layout->aggregation) != 0;
  for (BaseOutputVariable* b = layout->outvars_head; b; b = b->next) {
    unsigned char* at = to + b->slot_offset;
    double tv = get(at);
    if (is_missing(tv)) continue;
    double fv = get(from + b->slot_offset);
    if (is_missing(fv)) {
      put(at, missing_value());
      continue;
    }
    put(at, roll_slot(tv, fv, weighting_class(b), evaluation_code(b), mode, initialised, weighted,
                      f.value_total, w));
  }
}

int roll_up_analysis(RSKCON* con, unsigned char* to, unsigned char* from, int mode,
                     int initialised) {
  roll_up_head(con, to, from, mode, initialised);
  if (mode == 0) rsasta3(con, to, from);
  return analyses_roll_up(con, to, from, mode, initialised);
}

// ---- Value weighting of a cell ----

void process_vw_head(RSKCON* con, unsigned char* cell, int flag) {
  RSKEXEC* x = con->exec;
  const ResultCellHead h = load_head(cell);
  x->base_value = h.value_total;
  AnalysisRunLayout* layout = run_layout(con);
  if (!layout || !layout->outvars_head) return;
  const double w = exposure_weight(h.exposure_total);
  RSKPRJ* project = cell_phase_project(con);
  const bool netting = project && project->netting;
  auto divided = [](double v, double d) {
    return is_missing(d) || d <= kTiny ? missing_value() : v / d;
  };
  for (BaseOutputVariable* b = layout->outvars_head; b; b = b->next) {
    unsigned char* at = cell + b->slot_offset;
    double v = get(at);
    int cls = weighting_class(b);
    if (is_missing(v) || evaluation_code(b) == 1 || (flag && cls != 2)) continue;
    if (cls == 1) {
      double total = h.value_total;
      if (is_missing(total))
        v = missing_value();
      else if (total < -kTiny)
        v /= -total;
      else if (total > kTiny)
        v /= total;
      else
        v = missing_value();
    } else if (cls == 2) {
      v = divided(v, netting ? w : h.positive_exposure_total);
    } else {
      continue;
    }
    put(at, v);
  }
}

int process_vw(RSKCON* con, unsigned char* cell, int flag) {
  process_vw_head(con, cell, flag);
  return analyses_weight(con, cell, flag);
}

// ---- Post-price methods ----

int prepare_postprc(RSKCON* con) {
  CellPhaseState* s = cell_phase_state(con);
  AnalysisRunLayout* layout = run_layout(con);
  if (!s || !layout) return 1;
  RSKPRJ* project = cell_phase_project(con);
  s->post_price = project && project->post_price_methods.head ? 1 : 0;
  if (!s->post_price) return 0;
  int inputs = 0, outputs = 0;
  for (BaseOutputVariable* b = layout->outvars_head; b; b = b->next)
    (evaluation_code(b) == 2 ? outputs : inputs) += 1;
  if (allocate_post_table(con, s->price, inputs, outputs, "outvs in postprice",
                          "postprice outvars") != 0)
    return 1;
  rskrcmp_state(con, 'R');
  for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
    if (aps->failed || !has_post_price_work(aps->analysis)) continue;
    auto** entries = static_cast<RSKVAR**>(aps->outvars);
    int per_instrument = 0, computed = 0;
    for (int i = 0; entries && i < aps->outvar_count; ++i) {
      if (!entries[i]) continue;
      if (entries[i]->evaluation) ++per_instrument;
      if (entries[i]->post_pricing == 2) ++computed;
    }
    int slots = aps->outvar_count - per_instrument;
    aps->post_slots =
        run_allocate(con, sizeof(PostBinding) * static_cast<std::size_t>(std::max(slots, 1)),
                     kMemAnalysisResults, "outvs in postprice");
    aps->post_vector = static_cast<void**>(
        run_allocate(con, sizeof(void*) * static_cast<std::size_t>(computed + 1),
                     kMemAnalysisResults, "postprice outvars"));
    if (!aps->post_slots || !aps->post_vector) return 1;
    aps->post_count = slots;
    aps->post_exposure_count = computed;
  }
  return 0;
}

int init_postprice(RSKCON* con, AnalysisProcessing* aps) {
  CellPhaseState* s = cell_phase_state(con);
  if (!s) return 1;
  if (s->bound_analysis == aps) return 0;
  auto** entries = static_cast<RSKVAR**>(aps->outvars);
  auto* slots = static_cast<PostBinding*>(aps->post_slots);
  int n = 0, k = 0;
  for (int i = 0; entries && slots && i < aps->outvar_count; ++i) {
    RSKVAR* v = entries[i];
    if (!v) continue;
    if (!v->evaluation && n < aps->post_count) {
      const char* name = v == con->system_vars[kSysValue]    ? "_VALUE_"
                         : v == con->system_vars[kSysReturn] ? "_RETURN_"
                                                             : v->name.text;
      int length = name == v->name.text ? v->name.length : static_cast<int>(std::strlen(name));
      lookup_syms_pp(con, name, length, &slots[n++]);
    }
    if (v->post_pricing == 2 && k < aps->post_exposure_count) {
      void* at = nullptr;
      lookup_sym(con, v->name.text, v->name.length, nullptr, &at);
      if (at) *static_cast<double*>(at) = missing_value();
      aps->post_vector[k++] = at;
    }
  }
  s->bound_analysis = aps;
  return 0;
}

// Binds a cell into the head's program variables, runs the methods of a kind and stores the
// variables they compute back into the cell; 0, or the failing run's code after 670/3624.
int run_post_head(RSKCON* con, unsigned char* cell, PostMethodTable& t, char kind) {
  CellPhaseState* s = cell_phase_state(con);
  AnalysisRunLayout* layout = run_layout(con);
  if (!s || !layout || !t.slots) return 0;
  RSKEXEC* x = con->exec;
  const ResultCellHead h = load_head(cell);
  const double exposure = exposure_weight(h.exposure_total);
  const int computed = kind == 'R' ? 2 : 1;
  auto normalised = [&](double v, int cls) {
    if (s->normalise != 1 || is_missing(v)) return v;
    if (cls == 1) {
      if (is_missing(h.value_total) || std::fabs(h.value_total) <= kTiny) return missing_value();
      return v / std::fabs(h.value_total);
    }
    if (cls == 2) {
      if (is_missing(h.exposure_total) || h.exposure_total <= kTiny) return missing_value();
      return v / h.exposure_total;
    }
    return v;
  };
  auto weighted_back = [&](double v, int cls) {
    if (s->normalise != 1 || (cls != 1 && cls != 2)) return v;
    double factor = cls == 1 ? h.value_total : h.exposure_total;
    return is_missing(v) || is_missing(factor) ? missing_value() : v * factor;
  };

  t.slot_count = 0;
  bind_named(con, t, "_VALUE_", h.value_total);
  bind_named(con, t, "EXPOSURE", exposure);
  t.output_count = 0;
  for (BaseOutputVariable* b = layout->outvars_head; b; b = b->next) {
    if (evaluation_code(b) == computed) {
      t.outputs[t.output_count] = b;
      double* at = output_address(con, b);
      if (at) *at = missing_value();
      t.output_addresses[t.output_count++] = at;
      continue;
    }
    if (label_is(b, "P/L") || label_is(b, "Exposure")) continue;
    if (same_name(b->name, b->name_length, "RETURN", 6)) {
      bind_named(con, t, "_RETURN_", 0.0);
      continue;
    }
    if (t.slot_count >= t.slot_room) continue;
    PostBinding* slot = &t.slots[t.slot_count++];
    lookup_syms_pp(con, b->name, b->name_length, slot);
    bind_value(slot, normalised(get(cell + b->slot_offset), weighting_class(b)));
  }
  t.outputs[t.output_count] = nullptr;
  t.output_addresses[t.output_count] = nullptr;
  bind_named(con, t, "_HORIZON_", 0.0);
  bind_named(con, t, "_DATE_", x->base_date);
  if (kind == 'V' && s->cumulative_cash_flows) bind_named(con, t, "_CUMCF_", missing_value());

  const char state = x->run_state;
  x->run_state = kind;  // what the run-time built-ins of the methods see
  int rc = run_post_program(con, kind);
  x->run_state = state;
  if (rc != 0) {
    xpmlog(670, 3624, x->run_name.length, x->run_name.text, rc);
  } else {
    for (int i = 0; i < t.output_count; ++i) {
      const BaseOutputVariable* b = t.outputs[i];
      double* at = t.output_addresses[i];
      double v = at ? *at : missing_value();
      put(cell + b->slot_offset, weighted_back(v, weighting_class(b)));
    }
  }
  for (int i = 0; i < t.slot_count; ++i) bind_value(&t.slots[i], missing_value());
  for (int i = 0; i < t.output_count; ++i)
    if (t.output_addresses[i]) *t.output_addresses[i] = missing_value();
  return rc;
}

int postprice_head(RSKCON* con, unsigned char* cell) {
  CellPhaseState* s = cell_phase_state(con);
  return s ? run_post_head(con, cell, s->price, 'R') : 1;
}

int postprice_run(RSKCON* con, unsigned char* cell) {
  AnalysisRunLayout* layout = run_layout(con);
  if (!layout) return 0;
  if (RSKGRP* g = layout->aggregation) restore_class_values(g);
  int rc = postprice_head(con, cell);
  if (rc != 0) return rc;
  int worst = 0;
  for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
    if (aps->failed || !has_post_price_work(aps->analysis)) continue;
    unsigned char* area = cell + aps->area_offset;
    const RSKANL* a = aps->analysis;
    PostBindings* b = init_postvar(con, aps);
    if (!b) continue;  // no analysis-level outputs to compute
    if (CellPhaseState* s = cell_phase_state(con)) b->per_unit = s->normalise;
    con->analysis = aps;
    int code = a->kind == 5 || (a->kind == 13 && a->cf_mode == 1)
                   ? postprice_scn_run(con, aps, area)
                   : postprice_sim_run(con, aps, area);
    con->analysis = nullptr;
    worst = std::max(worst, code);
  }
  return worst;
}

// ---- Phase 3 ----

int rskrun3(RSKCON* con) {
  AnalysisRunLayout* layout = run_layout(con);
  if (!layout) return 0;  // a run without result cells has nothing to roll up
  CellPhaseState* s = cell_phase_state(con);
  if (!s || prepare_postprc(con) != 0) return 1;
  RSKEXEC* x = con->exec;
  if (!x->cross_class || !layout->aggregation) {
    int worst = 0;
    if (!layout->cell) return 0;
    if (x->weighting_bits) worst = process_vw(con, layout->cell, 0);
    if (s->post_price) worst = std::max(worst, postprice_run(con, layout->cell));
    return worst;
  }
  // The aggregation weighs the cells of a crossing by the run's weighting bits (bit 1: the
  // exposure-weighted variables get their own pass).
  if (AggregationRun* run = layout->aggregation->run)
    run->value_weighting = static_cast<std::int32_t>(x->weighting_bits);
  return rskgrps(con, layout->aggregation, &roll_up_analysis, &process_vw,
                 s->post_price ? &postprice_run : nullptr);
}

}  // namespace qor
