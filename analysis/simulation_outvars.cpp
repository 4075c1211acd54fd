// The output-variable table of a simulation: the built-in P/L, Return, Exposure and Cash
// entries, then the OUTVARS of the definition (variables, array elements written NAME_i, whole
// arrays), each with its run-wide information record and the weighting bits it sets.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/simulation_kernel.h"
#include "engine/analysis_kinds.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "results/output_datasets.h"
#include "working/processing_structure.h"
#include "records/run_options.h"
#include "working/working_memory.h"

namespace qor {
namespace {

constexpr int kTableStep = 16;

bool named(const char* text, int length, const char* word) {
  return static_cast<int>(std::strlen(word)) == length && strncasecmp(text, word, length) == 0;
}

// Whether the run carries the variable in the instrument value vector (a result slot).
bool carried(const RSKVAR* v) { return v && v->slot_state == 2 && v->result_offset >= 0; }

// Room for one more entry, the table grown in place (copied into a larger block) when full.
SimOutVar* next_entry(RSKCON* con, SimulationLayout* s) {
  if (s->outvar_count >= s->outvar_room) {
    const int room = s->outvar_room + kTableStep;
    auto* table = static_cast<SimOutVar*>(
        run_allocate(con, sizeof(SimOutVar) * static_cast<std::size_t>(room), kMemAnalysisResults,
                     "simulation kernel work vector"));
    if (!table) return nullptr;
    if (s->outvars)
      std::memcpy(table, s->outvars, sizeof(SimOutVar) * static_cast<std::size_t>(s->outvar_count));
    s->outvars = table;
    s->outvar_room = room;
  }
  SimOutVar* e = &s->outvars[s->outvar_count];
  std::memset(e, 0, sizeof *e);
  return e;
}

void set_name(SimOutVar* e, const char* text, int length) {
  e->name_length = static_cast<std::int16_t>(std::min(length, 32));
  std::memset(e->name, ' ', sizeof e->name);
  std::memcpy(e->name, text, static_cast<std::size_t>(e->name_length));
}

// Appends an entry on a variable; false when memory ran out.
bool add_entry(RSKCON* con, SimulationLayout* s, const char* name, int length, RSKVAR* v,
               int element, int label_message, unsigned char flags) {
  SimOutVar* e = next_entry(con, s);
  if (!e) return false;
  set_name(e, name, length);
  e->value_offset = element > 0 ? element - 1 : 0;
  if (getOutVarInfo(con, e, v, e->value_offset, label_message) == kOutVarInfoNoMemory)
    return false;
  e->info->flags |= flags;
  e->weighting = v ? v->rollup : 0;
  e->type_code = v ? v->comptype : 0;
  e->post_kind = v ? v->post_pricing : 0;
  e->record_index = carried(v) ? v->result_offset / 8 + e->value_offset : -1;
  ++s->outvar_count;
  return true;
}

// The array and element of a name written NAME_i, or null.
RSKVAR* element_reference(RSKCON* con, const RSKNAME& n, int* element) {
  if (n.length <= 2) return nullptr;
  int at = n.length - 1;
  while (at > 0 && std::isdigit(static_cast<unsigned char>(n.text[at]))) --at;
  if (at <= 0 || at == n.length - 1 || n.text[at] != '_') return nullptr;
  *element = std::atoi(std::string(n.text + at + 1, n.text + n.length).c_str());
  NameHead head{0, static_cast<std::uint16_t>(at), const_cast<char*>(n.text)};
  return rskvar(con, &head);
}

// Weighting checks of an accepted variable; false when it is refused.
bool weighting_allowed(RSKCON* con, SimulationLayout* s, RSKANL* a, const RSKVAR* v) {
  RSKEXEC* x = con->exec;
  if (v->rollup == 1) {
    if (!s->pl && a->kind != 13) {
      xpmlog(670, 3400, v->name.length, v->name.text, a->name.length, a->name.text);
      return false;
    }
    if (x) x->weighting_bits |= 1u;
    a->outvar_weighting |= 1;
    return true;
  }
  if (v->rollup == 2) {
    if (!s->exposure) {
      xpmlog(670, 3400, v->name.length, v->name.text, a->name.length, a->name.text);
      return false;
    }
    // A run that nets exposures over a cell has no exposure of the single instrument to weight
    // by: only post-variable outputs, computed on the cell, may be weighted by exposure.
    if (x && x->net_exposure && v->post_pricing != 1) {
      xpmlog(670, 3401, v->name.length, v->name.text, a->name.length, a->name.text);
      return false;
    }
    if (x) x->weighting_bits |= 2u;
    a->outvar_weighting |= 2;
    return true;
  }
  return true;
}

// The saved carried-variable records of an analysis (the results utility file keeps them):
// 44 bytes each, a link word, then a name record of capacity, length, address word and 32
// characters.
constexpr int kCarriedEntry = 44;
constexpr int kCarriedLength = 6;
constexpr int kCarriedText = 12;

// Records a carried variable in the analysis' saved list.
void save_carried(RSKCON* con, AnalysisProcessing* aps, const RSKVAR* v) {
  const std::size_t count = static_cast<std::size_t>(aps->carried_count);
  auto* list = static_cast<unsigned char*>(run_allocate(
      con, kCarriedEntry * (count + 1), kMemAnalysisResults, "simulation kernel work vector"));
  if (!list) return;
  if (aps->carried) std::memcpy(list, aps->carried, kCarriedEntry * count);
  unsigned char* e = list + kCarriedEntry * count;
  const std::uint16_t capacity = 32,
                      length = static_cast<std::uint16_t>(std::min<int>(v->name.length, 32));
  std::memcpy(e + 4, &capacity, 2);
  std::memcpy(e + kCarriedLength, &length, 2);
  std::memset(e + kCarriedText, ' ', 32);
  std::memcpy(e + kCarriedText, v->name.text, length);
  aps->carried = list;
  aps->carried_count = static_cast<std::int32_t>(count + 1);
}

// The name of saved entry i.
RSKNAME carried_name(RSKCON* con, const AnalysisProcessing* aps, int i) {
  const unsigned char* e = aps->carried + static_cast<std::ptrdiff_t>(i) * kCarriedEntry;
  std::uint16_t length = 0;
  std::memcpy(&length, e + kCarriedLength, 2);
  RSKNAME n{};
  rskname(con, &n, reinterpret_cast<const char*>(e + kCarriedText), std::min<int>(length, 32));
  return n;
}

// One OUTVARS entry; false only when memory ran out.
// In a run that re-processes stored results (saved false) the variables were checked and saved
// when the results were made.
bool add_outvar(RSKCON* con, AnalysisProcessing* aps, RSKANL* a, const RSKNAME& n, bool cash,
                bool save) {
  SimulationLayout* s = simulation_layout(aps);
  NameHead head{0, static_cast<std::uint16_t>(n.length), const_cast<char*>(n.text)};
  RSKVAR* v = rskvar(con, &head);
  int element = 0;
  if (!v) v = element_reference(con, n, &element);
  if (!v) {
    const bool silent = named(n.text, n.length, "PL") || named(n.text, n.length, "EXPOSURE") ||
                        (s->ret && named(n.text, n.length, "RETURN")) ||
                        (cash && named(n.text, n.length, "CASH"));
    if (!silent) xpmlog(598, 2801, n.length, n.text, a->name.length, a->name.text);
    return true;
  }
  if (element > 0) {
    if (v->data_type != kTypeArray) {
      xpmlog(598, 2803, n.length, n.text, a->name.length, a->name.text);
      return true;
    }
    if (element < 1 || element > static_cast<int>(v->dimension)) {
      xpmlog(598, 2804, n.length, n.text, a->name.length, a->name.text, element, v->name.length,
             v->name.text, static_cast<int>(v->dimension));
      return true;
    }
  }
  // A cash-flow measure the run computes, and a computed variable of the run's instruments, get
  // their slots when the pricing results vector is laid out, after the analyses' layouts. The
  // computed variable is marked in every run that prices: the slot an earlier run of the
  // session gave it is laid out again only when it is marked.
  const bool computed = save && computed_slot(con, v);
  if (save && !computed && !carried(v) && !cash_flow_slot(con, v) && v->post_pricing == 0) {
    xpmlog(598, 2802, v->name.length, v->name.text, a->name.length, a->name.text);
    return true;
  }
  if (!weighting_allowed(con, s, a, v)) return true;
  if (save) save_carried(con, aps, v);
  v->used = 1;
  v->outv_used = 1;
  if (element > 0) return add_entry(con, s, n.text, n.length, v, element, 0, kOutVarPerInstrument);
  if (v->data_type == kTypeArray) {
    for (int i = 1; i <= static_cast<int>(v->dimension); ++i) {
      char name[48];
      int length = std::snprintf(name, sizeof name, "%.*s_%i", v->name.length, v->name.text, i);
      if (!add_entry(con, s, name, std::min(length, 32), v, i, 0, kOutVarPerInstrument))
        return false;
    }
    return true;
  }
  return add_entry(con, s, v->name.text, v->name.length, v, 0, 0, kOutVarPerInstrument);
}

}  // namespace

int getOutVarInfo(RSKCON* con, SimOutVar* entry, RSKVAR* variable, int offset, int label_message) {
  AnalysisRunLayout* layout = con->exec ? con->exec->layout : nullptr;
  SimOutVarInfo** head = layout ? &layout->simulation_outvars : nullptr;
  if (head)
    for (SimOutVarInfo* i = *head; i; i = i->next)
      if (i->name_length == entry->name_length &&
          strncasecmp(i->name, entry->name, static_cast<std::size_t>(i->name_length)) == 0) {
        entry->info = i;
        return kOutVarInfoFound;
      }
  auto* info = static_cast<SimOutVarInfo*>(run_allocate(
      con, sizeof(SimOutVarInfo), kMemAnalysisResults, "simulation kernel work vector"));
  if (!info) return kOutVarInfoNoMemory;
  info->name_length = entry->name_length;
  std::memcpy(info->name, entry->name, sizeof info->name);
  info->variable = variable;
  info->value_offset = offset;
  std::memset(info->label_text, ' ', sizeof info->label_text);
  int length = 0;
  if (label_message > 0) {
    char text[257];
    length = std::max(wkread(598, label_message, text, sizeof text), 0);
    std::memcpy(info->label_text, text, static_cast<std::size_t>(length));
  } else if (variable && variable->properties.description.length > 0) {
    const NameHead& d = variable->properties.description;
    length = std::min<int>(d.length, 256);
    std::memcpy(info->label_text, d.text, static_cast<std::size_t>(length));
    info->flags |= kOutVarLabelFromVariable;
  } else if (variable) {
    length = variable->name.length;
    std::memcpy(info->label_text, variable->name.text, static_cast<std::size_t>(length));
    info->flags |= kOutVarLabelFromVariable;
  }
  info->label_length = static_cast<std::int16_t>(length);
  info->label = info->label_text;
  info->at_risk = missing_value();
  if (head) {
    info->next = *head;
    *head = info;
  }
  entry->info = info;
  return kOutVarInfoMade;
}

int rsaoutv(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl, int pl, int exp, int ret) {
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s) return 1;
  if (exp == -1) {
    exp = 0;
    for (NameListNode* n = anl->outvars_head; n; n = n->next)
      if (named(n->name.text, n->name.length, "EXPOSURE")) exp = 1;
  }
  s->pl = pl;
  s->exposure = exp;
  s->ret = ret;
  if (exp && x) x->exposure = 1;
  s->outvar_count = 0;
  bool ok = true;
  RSKVAR* value = con->system_vars[kSysValue];
  if (pl || anl->kind == 13) {
    ok = ok && add_entry(con, s, "P/L", 3, value, 0, 5229, kOutVarPl | kOutVarPerInstrument);
    if (ok) s->outvars[s->outvar_count - 1].record_index = 0;
  }
  if (ok && ret) {
    ok =
        add_entry(con, s, "Return", 6, con->system_vars[kSysReturn], 0, 5353, kOutVarPerInstrument);
    if (ok) {
      SimOutVar& e = s->outvars[s->outvar_count - 1];
      e.is_return = 1;
      e.record_index = 0;
      e.weighting = 0;
      if (x) x->weighting_bits |= 1u;
      anl->outvar_weighting |= 1;
    }
  }
  if (ok && exp) {
    ok = add_entry(con, s, "Exposure", 8, con->system_vars[kSysExposure], 0, 5109,
                   kOutVarExposure | kOutVarPerInstrument);
    if (ok) s->outvars[s->outvar_count - 1].record_index = 1;
  }
  RSKVAR* cash = con->system_vars[kSysCash];
  const bool cash_carried = carried(cash);
  if (ok && cash_carried) {
    ok = add_entry(con, s, "Cash", 4, cash, 0, 5433, kOutVarPerInstrument);
    cash->used = 1;
  }
  // A run that re-processes stored results takes the variables the results were made with.
  RunOptionsRecord* r = run_options_record(con);
  if (r && !r->compute && aps->carried && aps->carried_count > 0) {
    for (int i = 0, n = aps->carried_count; ok && i < n; ++i)
      ok = add_outvar(con, aps, anl, carried_name(con, aps, i), cash_carried, false);
  } else {
    aps->carried = nullptr;
    aps->carried_count = 0;
    for (NameListNode* n = anl->outvars_head; ok && n; n = n->next)
      ok = add_outvar(con, aps, anl, n->name, cash_carried, true);
  }
  if (!ok) {
    con->out_of_memory = 1;
    return 1;
  }
  return 0;
}

void place_outvar_slots(RSKCON* con) {
  const AnalysisRunLayout* layout = con && con->exec ? con->exec->layout : nullptr;
  for (const AnalysisProcessing* aps = layout ? layout->head : nullptr; aps; aps = aps->next) {
    SimulationLayout* s = simulation_layout(aps);
    for (int i = 0; s && s->outvars && i < s->outvar_count; ++i) {
      SimOutVar& e = s->outvars[i];
      const RSKVAR* v = e.info ? e.info->variable : nullptr;
      if (v) e.record_index = carried(v) ? v->result_offset / 8 + e.value_offset : -1;
    }
  }
}

namespace {

bool same_name(const char* a, int a_length, const char* b, int b_length) {
  return a_length == b_length && strncasecmp(a, b, static_cast<std::size_t>(a_length)) == 0;
}

// The information records of the output variables that the run's simulations compute per
// state, in the order the analyses name them: P/L and Exposure have columns of their own.
std::vector<SimOutVarInfo*> simulated_infos(const AnalysisRunLayout* layout) {
  std::vector<SimOutVarInfo*> infos;
  for (const AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
    const SimulationLayout* s = simulation_layout(aps);
    if (!s || aps->failed || !is_simulation(aps->analysis)) continue;
    for (int i = 0; s->outvars && i < s->outvar_count; ++i) {
      SimOutVarInfo* info = s->outvars[i].info;
      if (!info || (info->flags & (kOutVarPl | kOutVarExposure))) continue;
      if (std::find(infos.begin(), infos.end(), info) == infos.end()) infos.push_back(info);
    }
  }
  return infos;
}

void name_entry(OutputSimulationEntry* e, const char* name, int length, const char* label,
                int label_length) {
  e->name_length = std::clamp(length, 0, 32);
  std::memset(e->name, ' ', sizeof e->name);
  std::memcpy(e->name, name, static_cast<std::size_t>(e->name_length));
  e->label_length = label ? std::clamp(label_length, 0, 256) : 0;
  std::memset(e->label, ' ', sizeof e->label);
  if (e->label_length > 0) std::memcpy(e->label, label, static_cast<std::size_t>(e->label_length));
}

}  // namespace

int publish_simulation_entries(RSKCON* con) {
  OutputRunState* out = output_run_state(con);
  AnalysisRunLayout* layout = con && con->exec ? con->exec->layout : nullptr;
  if (!out || !layout) return 0;
  out->simulation_entries = nullptr;
  out->simulation_entry_count = 0;
  out->state_outputs = 0;
  std::vector<SimOutVarInfo*> infos = simulated_infos(layout);
  const std::size_t room = static_cast<std::size_t>(layout->outvar_count) + infos.size();
  if (room == 0) return 0;
  auto* entries = static_cast<OutputSimulationEntry*>(run_allocate(
      con, sizeof(OutputSimulationEntry) * room, kMemAnalysisResults, "output variable columns"));
  if (!entries) {
    con->out_of_memory = 1;
    return 1;
  }
  std::vector<bool> taken(infos.size(), false);
  int n = 0;
  auto attach = [&](OutputSimulationEntry* e) {
    for (std::size_t i = 0; i < infos.size(); ++i)
      if (!taken[i] && same_name(infos[i]->name, infos[i]->name_length, e->name, e->name_length)) {
        taken[i] = true;
        e->state_dependent = 1;
        e->at_risk = &infos[i]->at_risk;
        out->state_outputs = 1;
        return;
      }
  };
  // The base-case output variables: the summary row carries each cell's total of them.
  for (const BaseOutputVariable* o = layout->outvars_head; o; o = o->next) {
    OutputSimulationEntry* e = &entries[n++];
    *e = OutputSimulationEntry{};
    name_entry(e, o->name, o->name_length, o->label, o->label_length);
    e->variable = o->variable;
    e->offset = o->element_offset / 8;
    e->summary = 1;
    attach(e);
  }
  // What the simulations compute per state beyond them: SIMVALUE carries their values.
  for (std::size_t i = 0; i < infos.size(); ++i) {
    if (taken[i]) continue;
    const SimOutVarInfo* info = infos[i];
    OutputSimulationEntry* e = &entries[n++];
    *e = OutputSimulationEntry{};
    name_entry(e, info->name, info->name_length, info->label, info->label_length);
    e->variable = info->variable;
    e->offset = info->value_offset;
    e->state_dependent = 1;
    e->at_risk = &infos[i]->at_risk;
    out->state_outputs = 1;
  }
  out->simulation_entries = entries;
  out->simulation_entry_count = n;
  return 0;
}

void clear_simulation_at_risk(RSKCON* con) {
  AnalysisRunLayout* layout = con && con->exec ? con->exec->layout : nullptr;
  for (SimOutVarInfo* i = layout ? layout->simulation_outvars : nullptr; i; i = i->next)
    i->at_risk = missing_value();
}

}  // namespace qor
