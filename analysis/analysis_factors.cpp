// The run's risk-factor lists of the analyses: built from the named factors, from the used
// risk factors of the run or in market-data order, the note on named factors that no
// instrument uses, and the factors attached from stored results.
#include "analysis/analysis_factors.h"

#include <string>

#include "engine/free_list.h"
#include "engine/linked_list.h"
#include "engine/names.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "host/log.h"
#include "support/runtime.h"
#include "records/execution_block.h"
#include "records/run_options.h"

namespace qor {
namespace {

constexpr int kRunFactorRefill = 100;
constexpr const char* kListLabel = "add elements to a list";
constexpr int kNoteListed = 1, kNoteFound = 2;

// A copy of the run's entry of a variable, unlinked, from the run's entries of this run.
VariableListNode* copy_entry(RSKCON* con, const VariableListNode* entry) {
  auto* n = take_context_record<VariableListNode>(con, &con->free->run_factors, con->project_pool,
                                                  kRunFactorRefill, kListLabel);
  if (!n) return nullptr;
  *n = *entry;
  n->next = nullptr;
  return n;
}

void append(VariableList* list, VariableListNode* n) {
  append_node(list->head, list->tail, n);
  ++list->count;
}

// A variable counts as used when an instrument of the run depends on it: its used flag, or
// the mark the dependency resolution of the run's methods sets on what pricing reads. An
// array counts when one of its elements does.
bool depended_on(const RSKVAR* v) { return v->used != 0 || v->used_price != 0; }

bool is_used(const RSKVAR* v) {
  if (v->data_type != kTypeArray) return depended_on(v);
  for (int i = 0; v->element_vector && i < v->points; ++i)
    if (v->element_vector[i] && v->element_vector[i]->var &&
        depended_on(v->element_vector[i]->var))
      return true;
  return false;
}

bool qualifies(const RSKVAR* v, int selection) {
  if (!depended_on(v)) return false;
  switch (selection) {
    case kFactorsUsed:
      return true;
    case kFactorsModelCode:
      return v->model_code == 1 || v->model_code == 3;
    default:
      return v->market_data != 0;
  }
}

// The project whose run lays the analysis out, named in the messages.
const RSKNAME* project_name(RSKCON* con, const AnalysisProcessing* aps) {
  if (aps->project) return &aps->project->name;
  return con->exec ? &con->exec->project_name : nullptr;
}

struct Counted {
  int length;
  const char* text;
};
Counted counted(const RSKNAME* n) {
  return n && n->text ? Counted{n->length, n->text} : Counted{0, ""};
}

// The message on an analysis that keeps no factor at all.
void no_factor(RSKCON* con, AnalysisProcessing* aps) {
  Counted a = counted(&aps->analysis->name), p = counted(project_name(con, aps));
  xpmlog(598, 2613, a.length, a.text, p.length, p.text);
  aps->failed = 1;
}

// Places n by its market-data position: after the last entry, counting from the head, whose
// position is not above its own, so that equal positions keep their order of arrival.
void insert_by_position(VariableList* list, VariableListNode* n) {
  const std::int32_t position = n->var->market_data_position;
  if (!list->head || list->tail->var->market_data_position <= position) {
    append(list, n);
    return;
  }
  if (position < list->head->var->market_data_position) {
    n->next = list->head;
    list->head = n;
    ++list->count;
    return;
  }
  VariableListNode* at = list->head;
  while (at->next && at->next->var->market_data_position <= position) at = at->next;
  n->next = at->next;
  at->next = n;
  ++list->count;
}

// Shared walk of rsafacb and rsafacd over the run's risk factors.
int collect(RSKCON* con, AnalysisProcessing* aps, int selection, bool by_position) {
  VariableList* list = &aps->run_factors;
  release_run_factors(con, list);
  std::int64_t position = -1;
  for (VariableListNode* e = con->lists.risk_factors.head; e; e = e->next) {
    const RSKVAR* v = e->var;
    if (!v || !qualifies(v, selection)) continue;
    ++position;
    if (v->data_type == kTypeArray || v->kind == kKindState) continue;
    VariableListNode* n = copy_entry(con, e);
    if (!n) return 1;
    n->work[kRunFactorPositionWord] = position;
    if (by_position)
      insert_by_position(list, n);
    else
      append(list, n);
  }
  if (list->count == 0) no_factor(con, aps);
  return 0;
}

}  // namespace

void release_run_factors(RSKCON* con, VariableList* list) {
  if (list->head && con->free) give_free_list(&con->free->run_factors, list->head, list->tail);
  list->head = list->tail = nullptr;
  list->count = 0;
}

int rsafacx(RSKCON* con, AnalysisProcessing* aps, const AnalysisFactor* first, int count) {
  VariableList* list = &aps->run_factors;
  release_run_factors(con, list);
  int result = 0, appended = 0, unused = 0, to_note = 0;
  const AnalysisFactor* f = first;
  for (int i = 0; f && i < count; ++i, f = f->link) {
    NameHead name{0, f->name.length, f->name.text};
    VariableListNode* entry = rskvf(con, &name);
    if (!entry) {
      xpmlog(598, 1350, static_cast<int>(f->name.length), f->name.text);
      result = 1;
      continue;
    }
    VariableListNode* n = copy_entry(con, entry);
    if (!n) return 1;
    append(list, n);
    ++appended;
    if (is_used(entry->var)) continue;
    ++unused;
    if (entry->var->unused_note == 0) {
      entry->var->unused_note = kNoteFound;
      ++to_note;
    }
  }
  if (to_note > 0) warn_not_used(con, aps, to_note);
  if (appended > 0 && unused == appended && !(con->exec && con->exec->full_state)) {
    Counted a = counted(&aps->analysis->name), p = counted(project_name(con, aps));
    xpmlog(598, 2612, appended, a.length, a.text, p.length, p.text);
    aps->failed = 1;
  }
  return result;
}

int rsafacb(RSKCON* con, AnalysisProcessing* aps, int selection) {
  const auto* options =
      con->exec ? static_cast<const RunOptionsRecord*>(con->exec->run_options) : nullptr;
  if (options && !options->results_not_read) return 0;
  return collect(con, aps, selection, false);
}

int rsafacd(RSKCON* con, AnalysisProcessing* aps, int selection) {
  return collect(con, aps, selection == kFactorsUsed ? kFactorsUsed : kFactorsMarketData, true);
}

void warn_not_used(RSKCON* con, AnalysisProcessing* aps, int count) {
  Counted a = counted(&aps->analysis->name), p = counted(project_name(con, aps));
  xpmlog(598, 2611, a.length, a.text, count, p.length, p.text);
  std::string names;
  for (VariableListNode* n = aps->run_factors.head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (v->unused_note == kNoteListed || is_used(v)) continue;
    names.append(" ").append(v->name.text, v->name.length);
    v->unused_note = kNoteListed;
  }
  xpmlog(598, 2610, count, names.c_str());
}

int rsaface(RSKCON* con, AnalysisProcessing* aps, const NameHead* name, std::int64_t position) {
  VariableList* list = &aps->run_factors;
  for (VariableListNode* n = list->head; n; n = n->next)
    if (n->var && n->var->name.length == name->length &&
        wzbcup(n->var->name.text, name->text, name->length) == 0)
      return kFactorListed;
  auto* n = take_context_record<VariableListNode>(con, &con->free->read_back_factors,
                                                  con->env_pool, kRunFactorRefill, kListLabel);
  if (!n) return kFactorFailed;
  RSKVAR* v = rskvar(con, name);
  if (!v) {
    give_free_record(&con->free->read_back_factors, n);
    return kFactorFailed;
  }
  n->var = v;
  n->work[kRunFactorPositionWord] = position;
  append(list, n);
  rskname(con, &v->name, name->text, name->length);
  return kFactorAppended;
}

}  // namespace qor
