// The name lists of the Risk component that fill a client's choice lists: projects, analyses
// (all or the simulation kinds) and one analysis's definition, risk factors, random-number
// generators, error models, the candidate variables of cross-classifications, and the labels
// of the analysis types.
#include <string>

#include "components/object_lists.h"
#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "components/variable_lists.h"
#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "envstore/analysis_lists.h"
#include "host/lists.h"
#include "records/analysis_define.h"
#include "records/analysis_record.h"
#include "records/object_record.h"
#include "support/runtime.h"

namespace qor {

namespace {

const std::string* projects_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (add_object_names(s->con, kCatProjects, s->request) != 0)
    rsk_fail(s, "%1zOne or more existing projects are not in the returned list.");
  return rsk_answer(s, s->request_id, length);
}

// The simulation kinds: covariance, model, historical, user-state simulation and potential
// exposure.
bool simulation_kind(int kind) {
  return kind == 6 || kind == 7 || kind == 8 || kind == 9 || kind == 15;
}

// typeCode 0 lists every analysis, 1 the simulation kinds; any other code lists none.
const std::string* analysis_list(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  long type_code = c->args.empty() ? 0 : c->args[0].integer;
  if (type_code == 0 || type_code == 1) {
    for (RSKSYM* sym = catalogue_table(s->con, kCatAnalyses)->head; sym; sym = sym->list) {
      auto* object = static_cast<RSKOBJF*>(sym->value);
      if (!object) continue;
      if (type_code == 1) {
        auto* a = static_cast<RSKANL*>(rssofiq(s->con, object, 0));
        if (!a || !simulation_kind(a->kind)) continue;
      }
      if (slinsc(s->request, object->name.text, object->name.length, nullptr, 0, kSlAppend) != 0) {
        rsk_fail(s, "%1zError: cannot get complete list of analysis.");
        break;
      }
    }
  }
  return rsk_answer(s, s->request_id, length);
}

const std::string* risk_factor_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  int failed = 0;
  for_each_variable(s->con, [&](RSKVAR* v) {
    if (v->kind != kKindFactor || v->data_type == kTypeArray) return;
    std::string name(v->name.text, v->name.length);
    std::string value = rsk_strip(name.substr(0, 50));
    failed |= slinsc(s->request, value.data(), static_cast<int>(value.size()), name.data(),
                     static_cast<int>(name.size()), kSlAppend);
  });
  if (failed) rsk_fail(s, "%1zError: cannot get complete list of risk factors.");
  return rsk_answer(s, s->request_id, length);
}

const std::string* analysis_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKOBJF* object = rskanl(s->con, &name);
  auto* a = object ? static_cast<RSKANL*>(rssofiq(s->con, object, 0)) : nullptr;
  if (!a || rssanlg(s->con, a, s->request, rsk_list_pool(s), "GetAnalysisInfo") != 0)
    rsk_fail(s, "%1zError: cannot find analysis %*s.", static_cast<int>(name.length), name.text);
  return rsk_answer(s, s->request_id, length);
}

// The names of a code table from its second entry to its last listed one; false when an
// insert failed (the walk goes on).
template <class E>
bool add_table_names(const CodeTable<E>& table, SLIST* list) {
  bool ok = true;
  for (int i = 1; i < table.listed; ++i) {
    std::string name = rsk_trimmed(table.entries[i].keyword, table.entries[i].keyword_length);
    if (slinsc(list, name.data(), static_cast<int>(name.size()), nullptr, 0, kSlAppend) != 0)
      ok = false;
  }
  return ok;
}

const std::string* generators(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (!add_table_names(s->con->codes.generators, s->request))
    rsk_fail(s, "%1zError: cannot get complete list of generators.");
  return rsk_answer(s, s->request_id, length);
}

const std::string* error_models(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (!add_table_names(s->con->codes.error_models, s->request))
    rsk_fail(s, "%1zError: cannot get complete list of error models.");
  return rsk_answer(s, s->request_id, length);
}

// Candidates: class variables and instrument variables of role VAR. The value is the name
// padded to 40 columns and the name again, or with a flag beginning with "n" the name alone.
const std::string* cross_class_vars(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  const std::string& flag = c->args[0].text;
  bool name_only = !flag.empty() && (flag[0] == 'n' || flag[0] == 'N');
  int failed = 0;
  for_each_variable(s->con, [&](RSKVAR* v) {
    if (!has_attr(v, kAttrClass) && !(v->kind == kKindInstrument && v->role == 201)) return;
    std::string name(v->name.text, v->name.length);
    std::string value = name;
    if (!name_only) {
      value.resize(40, ' ');
      value += name;
    }
    failed |= slinsc(s->request, value.data(), static_cast<int>(value.size()), name.data(),
                     static_cast<int>(name.size()), kSlAppend);
  });
  if (failed) rsk_fail(s, "%1zError in creating variables list.");
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

const std::string* rskdox_GetAnalysisType(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  const CodeTable<CodeEntry>& table = s->con->codes.analysis_types;
  for (int i = 1; i < table.listed; ++i) {
    std::string label = rsk_trimmed(table.entries[i].label, table.entries[i].label_length);
    if (slinsc(s->request, label.data(), static_cast<int>(label.size()), nullptr, 0, kSlAppend) !=
        0) {
      rsk_fail(s, "Error: cannot get complete list of analysis types.");
      break;
    }
  }
  // The list answers whatever the status.
  return rsk_answer_with(s, s->request_id, length);
}

RskBody risk_name_list_body(int slot) {
  switch (slot) {
    case 54:
      return &projects_list;
    case 55:
      return &analysis_list;
    case 56:
      return &risk_factor_list;
    case 60:
      return &analysis_info;
    case 61:
      return &generators;
    case 62:
      return &error_models;
    case 65:
      return &cross_class_vars;
    default:
      return nullptr;
  }
}

}  // namespace qor
