// The column families of the output data sets: the class variables of the run's aggregation,
// the instrument and output variables of the environment (with element columns of arrays),
// the project's statistics, the risk factors of the market block, the factors of an analysis,
// the simulation's output variables with their at-risk companions, and the cash-flow items.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/analysis_run_layout.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/text.h"
#include "records/execution_block.h"
#include "results/aggregation.h"
#include "results/output_column_definition.h"
#include "results/read_values.h"

namespace qor::output_columns {
namespace {

constexpr int kNum = kXoNumeric;
constexpr int kChar = kXoCharacter;

std::string text_of(const char* text, int length) {
  if (!text || length <= 0) return {};
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == 0)) --length;
  return std::string(text, length);
}

std::string variable_name(const RSKVAR* v) { return text_of(v->name.text, v->name.length); }

std::string variable_label(const RSKVAR* v) {
  std::string label = text_of(v->properties.description.text, v->properties.description.length);
  cut_to_characters(&label, 256);
  return label;
}

// A column of the variable's name, label and format; type, length and value to be set.
Column variable_column(const RSKVAR* v) {
  Column c;
  c.name = variable_name(v);
  if (c.name.size() > 32) c.name.resize(32);
  c.type = v->type_class == 2 ? kChar : kNum;
  c.length = c.type == kChar ? v->value_length : 8;
  c.label = variable_label(v);
  std::string format = text_of(v->format_base, sizeof v->format_base);
  std::snprintf(c.format, sizeof c.format, "%s", format.c_str());
  c.width = format.empty() ? 0 : v->format_width;
  c.decimals = format.empty() ? 0 : v->format_decimals;
  c.role = 0;
  c.value = v->value;
  return c;
}

bool scalar(const RSKVAR* v) { return v->type_class == 1 || v->type_class == 2; }

bool computed_output(const RSKVAR* v) {
  return v->kind == kKindOutput && v->role == kRoleComputed;
}

// Element columns of an array variable: name_i, bound to element i. Computed outputs and the
// variables of roles 301 to 700 keep element 1 in their first value slot, all others in the
// second.
void add_inst_array(Definition& def, const RSKVAR* v) {
  if (!v->value) return;
  int n = static_cast<int>(v->dimension);
  double* base = static_cast<double*>(v->value);
  if (!(computed_output(v) || (v->role >= 301 && v->role <= 700))) ++base;
  std::string name = variable_name(v);
  std::string label = message_text(5501);
  for (int i = 1; i <= n; ++i) {
    char column[64], text[400];
    std::snprintf(column, 33, "%s_%i", name.c_str(), i);
    xpsstr(text, sizeof text, label.c_str(), static_cast<int>(name.size()), name.c_str(), i);
    add_numeric(def, column, text, kFmtNumeric, base + i - 1);
  }
}

bool instrument_identity_name(const std::string& name) {
  for (const char* n : {"InstType", "InstID", "InstNumber", "InstSource"})
    if (strcasecmp(name.c_str(), n) == 0) return true;
  return false;
}

// A variable that each instrument of the run carries: a member of an instrument type that the
// run's portfolio holds. The types' in-use marks belong to the run (its resolution clears them).
bool carried_by_run_type(RSKCON* con, const RSKVAR* v) {
  if (!con->instrument_block) return false;
  for (auto* t = static_cast<const RSKCLS*>(con->instrument_block->types_head); t; t = t->next) {
    if (!t->in_use) continue;
    for (const VariableListNode* n = t->members_head; n; n = n->next)
      if (n->var == v) return true;
  }
  return false;
}

// Whether the run uses the variable, so that its outputs carry it. A computed output is used
// when an analysis or a method of the run asks for it (its used mark). An instrument variable,
// or a system variable that describes the instrument (Holding, Currency ...), is used when the
// run's instrument types carry it, a pricing or other action of the run reads it (the
// resolver's marks of this run), or it classifies the run's cells.
bool used_by_run(const Definition& def, const RSKVAR* v) {
  if (v->used || has_attr(v, kAttrUsed)) return true;
  if (computed_output(v)) return false;
  if (v->kind != kKindInstrument && !(v->kind == kKindSystem && v->role == kRoleInstInfo))
    return false;
  if (v->used_price || v->res_read) return true;
  std::string name = variable_name(v);
  return carried_by_run_type(def.con, v) ||
         is_class_variable(def, name.data(), static_cast<int>(name.size()));
}

bool factor_selected(const OutputFactor& f, int mode) {
  return mode == 1 || ((f.selection >> mode) & 1u) != 0;
}

}  // namespace

bool is_class_variable(const Definition& def, const char* name, int length) {
  const RSKGRP* g = def.state->aggregation;
  for (const AggregationClassNode* n = g ? g->class_variables : nullptr; n; n = n->next) {
    if (!n->variable) continue;
    std::string own = variable_name(n->variable);
    if (static_cast<int>(own.size()) == length && strncasecmp(own.data(), name, length) == 0)
      return true;
  }
  return false;
}

void add_class_vars(Definition& def) {
  const RSKGRP* g = def.state->aggregation;
  for (const AggregationClassNode* n = g ? g->class_variables : nullptr; n; n = n->next) {
    const RSKVAR* v = n->variable;
    if (!v || !scalar(v)) continue;
    Column c = variable_column(v);
    if (c.type == kChar) c.length = n->width;
    // A class value is a level, not an amount: one without a format of its own shows as the
    // number it is (tier=1), not in the fixed decimals numeric columns get (tier=1.000).
    if (c.type == kNum && !c.format[0]) {
      std::snprintf(c.format, sizeof c.format, "BEST");
      c.width = 12;
      c.decimals = 0;
    }
    c.value = n->value;
    c.role = 2;
    add_variable(def, c);
  }
}

void add_inst_vars(Definition& def) {
  const RSKOUTD* d = def.d;
  bool identity_left_out = d->kind == kOutValues || d->kind == kOutAllpriceP ||
                           d->kind == kOutAllpriceV || d->kind == kOutAllpriceA ||
                           d->kind == kOutAllpriceS;
  for (RSKVAR* v = def.con->variables_head; v; v = v->next) {
    if (v->kind != kKindSystem && v->kind != kKindInstrument && v->kind != kKindOutput) continue;
    bool wanted = computed_output(v) ? d->output_variable_columns : d->instrument_columns;
    if (!wanted || !v->value || !used_by_run(def, v)) continue;
    std::string name = variable_name(v);
    if (identity_left_out && instrument_identity_name(name)) continue;
    if (v->data_type == kTypeArray) {
      if (def.con->options->records[1].instarrays || computed_output(v)) add_inst_array(def, v);
      continue;
    }
    if (v->array_flag || !scalar(v)) continue;
    add_variable(def, variable_column(v));
  }
}

// ALLPRICE_V's columns of the cash-flow measures that the pricing records hold, bound to the
// record being written: a run merged from these values reads each state's measures back.
void add_value_row_measures(Definition& def) {
  RSKEXEC* x = def.con->exec;
  for (const PriceOutputEntry& e : value_row_measures(def.con)) {
    Column c = variable_column(e.variable);
    c.name.assign(e.name, static_cast<std::size_t>(e.name_length));
    c.type = kNum;
    c.length = 8;
    if (e.element > 0) {
      char text[400];
      std::string name = variable_name(e.variable);
      xpsstr(text, sizeof text, message_text(5501).c_str(), static_cast<int>(name.size()),
             name.c_str(), e.element);
      c.label = text;
    }
    c.value = x->results + e.offset;
    add_variable(def, c);
  }
}

void add_inst_stat_vars(Definition& def) {
  const OutputRunState* s = def.state;
  for (int i = 0; i < s->statistic_count; ++i) {
    const OutputStatisticColumn& st = s->statistic_list[i];
    int name_length = st.name_length > 32 ? 32 : st.name_length;
    char label[300];
    xpsstr(label, sizeof label, "%*s of %*s", st.kind_length, st.kind_name, st.name_length,
           st.name);
    add_numeric(def, std::string(st.name, name_length), label, kFmtNumeric, st.value);
  }
}

void add_date_factor(Definition& def) {
  RSKVAR* date = def.con->system_vars[kSysDate];
  if (!def.state->date_factor || !date || !date->value) return;
  add_numeric(def, variable_name(date), message_text(5286), kFmtNumeric,
              static_cast<double*>(date->value));
}

void add_risk_factor_vars(Definition& def) {
  const OutputRunState* s = def.state;
  RSKOUTD* d = def.d;
  int mode = d->risk_factor_mode;
  bool states_v = d->kind == kOutStatesV;
  for (int i = 0; i < s->factor_count; ++i) {
    const OutputFactor& f = s->factors[i];
    RSKVAR* v = f.variable;
    if (!v || (v->kind != kKindFactor && v->kind != kKindState) || !factor_selected(f, mode))
      continue;
    // STATES_V carries the state's date in its own column.
    if (states_v && v == def.con->system_vars[kSysDate]) continue;
    if (v->data_type == kTypeArray || v->array_flag) {
      if (states_v && s->array_factors && v->dimension > 1) add_inst_array(def, v);
      continue;
    }
    std::string name = variable_name(v);
    if (v->type_class == 3 || v->data_type == kTypePtr) {
      xpmlog(598, 2851, static_cast<int>(name.size()), name.c_str(),
             d->kind == kOutStates || d->kind == kOutStatesV ? "view" : "set", d->name_length,
             d->name);
      continue;
    }
    if (!scalar(v) || !v->value) continue;
    Column c = variable_column(v);
    if ((mode == 2 || mode == 4) && d->kind != kOutSens) {
      std::string label = variable_label(v);
      c.label = "Delta wrt " + (label.empty() ? name : label);
      cut_to_characters(&c.label, 256);
    }
    c.role = mode == 3 ? 4 : 0;
    add_variable(def, c);
  }
}

void add_risk_factor_vars1(Definition& def) {
  const OutputRunState* s = def.state;
  for (int i = 0; i < s->analysis_factor_count; ++i) {
    const RSKVAR* v = s->analysis_factors[i];
    if (!v || !scalar(v) || !v->value) continue;
    add_variable(def, variable_column(v));
  }
}

void add_sim_dep_vars(Definition& def, bool all_summary, bool at_risk, int state_dependent) {
  const OutputRunState* s = def.state;
  for (int i = 0; i < s->simulation_entry_count; ++i) {
    const OutputSimulationEntry& e = s->simulation_entries[i];
    const RSKVAR* v = e.variable;
    if (e.excluded || !v || !v->value) continue;
    bool taken = (all_summary && e.summary) || (state_dependent == 1 && e.state_dependent) ||
                 (state_dependent == 2 && !e.state_dependent);
    if (!taken || v->data_type == kTypeArray || v->array_flag) continue;
    std::string name(e.name, e.name_length > 32 ? 32 : e.name_length);
    if (strcasecmp(name.c_str(), "Return") == 0) continue;
    Column c = variable_column(v);
    c.name = name;
    c.type = kNum;
    c.length = 8;
    c.label = std::string(e.label, e.label_length > 256 ? 256 : e.label_length);
    c.value = static_cast<double*>(v->value) + e.offset;
    add_variable(def, c);
    if (at_risk && e.state_dependent && e.at_risk) {
      char label[400];
      const char* own = e.label_length > 0 ? e.label : e.name;
      int own_length = e.label_length > 0 ? e.label_length : e.name_length;
      xpsstr(label, sizeof label, message_text(5351).c_str(), own_length, own);
      add_numeric(def, ("aR_" + name).substr(0, 32), label, kFmtValue, e.at_risk);
    }
  }
}

void add_cf_items(Definition& def) {
  OutputRunState* s = def.state;
  OutputCashFlowFields& f = s->cash_flow;
  Column number;
  number.name = "CFNumber";
  number.type = kNum;
  number.length = 8;
  number.label = message_text(5431);
  std::snprintf(number.format, sizeof number.format, "F");
  number.width = 8;
  number.decimals = 0;
  number.role = 0;
  number.value = &f.number;
  add_variable(def, number);
  struct Item { const char* name; int fmt; int label; double* value; };
  const Item items[] = {
      {"Mat_Date", kFmtDate, 5356, &f.mat_date},
      {"Ret_MatAmt", kFmtValue, 5357, &f.ret_mat_amount},
      {"Disc_Amount", kFmtValue, 5358, &f.disc_amount},
      {"Mat_Amount", kFmtValue, 5359, &f.mat_amount},
      {"Rep_Date", kFmtDate, 5375, &f.rep_date},
      {"Ret_RepAmt", kFmtValue, 5376, &f.ret_rep_amount},
      {"Rep_Amount", kFmtValue, 5379, &f.rep_amount},
      {"CFNote", kFmtCfNote, 5377, &f.note},
      {"_Yield_", kFmtValue, 5355, &f.yield},
  };
  for (const Item& item : items)
    add_numeric(def, item.name, message_text(item.label), item.fmt, item.value);
  for (int i = 0; i < s->leg_count; ++i) {
    const OutputCashFlowLeg& leg = s->legs[i];
    int n = leg.name_length > 32 ? 32 : leg.name_length;
    struct Part { const char* suffix; const char* label; int fmt; double* value; };
    // The leg's name and the part are joined by an underscore: a data set column name holds
    // no period.
    const Part parts[] = {
        {"_Date", "Cash Flow Maturity Date (Leg = %*s)", kFmtDate, leg.date},
        {"_Amt", "Cash Flow Amount (Leg = %*s)", kFmtValue, leg.amount},
        {"_Note", "Cash Flow Notes (Leg = %*s)", kFmtCfNote, leg.note},
    };
    for (const Part& p : parts) {
      if (!p.value) continue;
      char label[300];
      xpsstr(label, sizeof label, p.label, n, leg.name);
      add_numeric(def, (std::string(leg.name, n) + p.suffix).substr(0, 32), label, p.fmt,
                  p.value);
    }
  }
}

}  // namespace qor::output_columns
