// The run's resolution state and the pieces every resolution step shares: action records and
// reader, writer and written-variable nodes from their free lists, market references, array
// elements, and the reset (rskrsv0) and once-per-run translation (rskrsvt) of methods.
#include <cstring>

#include "compiler/resolution.h"
#include "engine/environment_routines.h"
#include "records/rskcmp.h"
#include "compiler/writer_lists.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/linked_list.h"
#include "engine/methods.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "host/log.h"

namespace qor {

namespace {

constexpr int kEngineSet = 598;
constexpr int kNodeRefill = 50;
constexpr int kTraceOption = 10;  // compiler option: trace method execution

// The anchor names the free list to draw from: the resolution state's own lists for actions and
// written-variable nodes, the context's list for dependency nodes. A record must be given back to
// the list it came from, and callers must test for null.
template <class T>
T* take_node(RSKCON* con, void** anchor) {
  return take_context_record<T>(con, anchor, con->env_pool, kNodeRefill, "add elements to a list");
}

// Hands the whole chain back at once by its two ends, then clears both, so that the variable keeps
// no pointer to nodes that another variable may take next.
void give_dependency_nodes(RSKCON* con, void** head, void** tail) {
  if (*head)
    give_free_list(&con->free->dependency_nodes, static_cast<DependencyNode*>(*head),
                   static_cast<DependencyNode*>(*tail));
  *head = *tail = nullptr;
}

// A catalogue symbol holds the object's entry, not the method itself; rssofiq turns the entry into
// the method, and the caller skips a null result.
RSKTRN* method_of(RSKCON* con, RSKSYM* s) {
  return static_cast<RSKTRN*>(rssofiq(con, static_cast<RSKOBJF*>(s->value), kAccessRead));
}

// Step 4 of the reset: the methods named in EXECLST are traced; QUAD_VALUE traces the
// quadratic valuation.
void trace_listed_methods(RSKCON* con, RunResolution* r) {
  r->quad_trace = 0;
  const char* p = con->run_trace.exec_names;
  const char* end = p ? p + con->run_trace.exec_length : nullptr;
  // The names stand one after another, separated by a zero byte. With "AB", zero, "CD" the length
  // is 5: the first step moves on by 3 to "CD", the next passes the end. strnlen keeps a last name
  // without a terminator inside the text, and an empty name is skipped.
  while (p && p < end) {
    int length = static_cast<int>(strnlen(p, end - p));
    if (length > 0) {
      NameHead name{0, static_cast<std::uint16_t>(length), const_cast<char*>(p)};
      RSKOBJF* entry = rsktrn(con, &name);
      auto* m = entry ? static_cast<RSKTRN*>(rssofiq(con, entry, kAccessRead)) : nullptr;
      // A method is looked for first, so QUAD_VALUE switches on the quadratic trace only when no
      // method of that name can be read. Any other unknown name is reported, and the loop goes on.
      if (m)
        m->trace = 1;
      else if (same_name(p, length, "QUAD_VALUE", 10))
        r->quad_trace = 1;
      else
        xpmlog(kEngineSet, 3128, length, p);
    }
    p += length + 1;
  }
}

// Takes one variable back to its state before resolution. has_data, kind and role are only read
// here; the marks and the dependency lists are what a run builds up.
void reset_variable(RSKCON* con, RSKVAR* v) {
  v->res_read = v->res_required = v->used_price = v->price_arg = 0;
  v->written_input_free = v->written_by_set = v->res_traced = 0;
  // Only the lag bit is dropped; the other bits of res_flags outlive the reset.
  v->res_flags = static_cast<unsigned char>(v->res_flags & ~kLagsNeeded);
  v->check_bits = 0;
  v->shift = 0;
  // A computed output is used when an analysis of this run asks for it: the mark an earlier
  // run of the session gave it would lay out its columns in a run that never computes it.
  if (v->kind == kKindOutput && v->role == kRoleComputed) v->used = 0;
  give_dependency_nodes(con, &v->writers_head, &v->writers_tail);
  give_dependency_nodes(con, &v->readers_head, &v->readers_tail);
  // res_constant must be settled before the next statement, which counts a constant variable as
  // defined. market_reference reads it too, and so relies on this reset having run.
  v->res_constant = v->kind == kKindParameterMatrix || v->role == kRoleControl;
  v->defined = v->has_data || v->kind == kKindInstrument || v->kind == kKindReference ||
               v->kind == kKindSystem || v->kind == kKindOutput || v->res_constant;
}

// Walks the same zero-separated form of list as trace_listed_methods. The inner loop does not stop
// at a match, so every variable of that name is marked; a name that matches none is passed over
// without a message.
void trace_listed_variables(RSKCON* con) {
  const char* p = con->run_trace.var_names;
  const char* end = p ? p + con->run_trace.var_length : nullptr;
  while (p && p < end) {
    int length = static_cast<int>(strnlen(p, end - p));
    for (RSKVAR* v = con->variables_head; length > 0 && v; v = v->next)
      if (same_name(v->name.text, v->name.length, p, length)) v->res_traced = 1;
    p += length + 1;
  }
}

}  // namespace

// Without a market block the answer is null and nothing is reported. The block comes cleared from
// the permanent pool, so its action lists and free lists start out empty, and later calls return
// the same block.
RunResolution* run_resolution(RSKCON* con) {
  if (!con->market) return nullptr;
  if (!con->market->resolution) {
    QORPOOL* pool = con->permanent_pool;
    void* block = pool ? pool->allocate(pool, sizeof(RunResolution), kPoolCleared) : nullptr;
    if (!block) {
      report_alloc_failure(con, sizeof(RunResolution), "dependency resolution");
      return nullptr;
    }
    con->market->resolution = static_cast<RunResolution*>(block);
  }
  return con->market->resolution;
}

bool market_reference(const RSKREF* ref) {
  if (!ref->var || ref->access_class == kClassLag || ref->access_class == kClassMatrix)
    return false;
  // Asking for a dimension, a maturity or a volatility slot does not read a market value, so such
  // codes do not count, just as lag and matrix references do not.
  const int code = ref->access_code;
  return code != kAccessDim && code != kAccessMat && code != kAccessSvol && !ref->var->res_constant;
}

// Answers 0 for null, for other types and for a point count of zero or less, so callers can loop
// over the result without checks of their own.
int array_element_count(const RSKVAR* var) {
  if (!var || var->data_type != kTypeArray || var->array_flag || !var->element_vector) return 0;
  return var->points > 0 ? var->points : 0;
}

// The index must lie below array_element_count; nothing is checked here. A null answer means that
// the position holds no variable, and callers skip it.
RSKVAR* array_element(const RSKVAR* var, int i) {
  const VariableListNode* node = var->element_vector[i];
  return node ? node->var : nullptr;
}

RSKREF* action_references(const RSKACT* action) {
  if (action->type != kActionTypeMethod || !action->object) return nullptr;
  return static_cast<const RSKTRN*>(action->object)->parse.head;
}

// A linear transformation's matrix holds one row per input and one column per output (the
// values row by row are M(input, output); MEAN and STD, one per column, belong to the
// outputs), as _LINTRANS applies it.
int linear_variable_count(const RSKACT* action, bool outputs) {
  const auto* p =
      action->type == kActionTypeLinear ? static_cast<const RSKPMX*>(action->object) : nullptr;
  // A matrix without the vector of variables for the asked side counts as 0, which keeps loops
  // away from linear_variable, where neither the action's type nor the vector is tested.
  if (!p || !(outputs ? p->colvars : p->rowvars)) return 0;
  return outputs ? p->cols.count : p->rows.count;
}

RSKVAR* linear_variable(const RSKACT* action, bool outputs, int i) {
  const auto* p = static_cast<const RSKPMX*>(action->object);
  const VariableListNode* node = (outputs ? p->colvars : p->rowvars)[i];
  return node ? node->var : nullptr;
}

// The written-variable nodes hang from the actions, so they go back first. The actions themselves
// follow in one piece after the loop, which still needs their next words.
void release_actions(RunResolution* r, ActionList* list) {
  for (RSKACT* a = list->head; a; a = a->next) {
    auto* head = static_cast<WrittenNode*>(a->written_head);
    if (head) give_free_list(&r->free_written, head, static_cast<WrittenNode*>(a->written_tail));
    a->written_head = a->written_tail = nullptr;
  }
  if (list->head) give_free_list(&r->free_actions, list->head, list->tail);
  *list = ActionList{};
}

// The index is set explicitly to the mark for "not in the dependency matrix", so that a new action
// does not depend on what a cleared field would mean.
RSKACT* take_action(RSKCON* con) {
  RunResolution* r = run_resolution(con);
  if (!r) return nullptr;
  auto* a = take_node<RSKACT>(con, &r->free_actions);
  if (a) a->matrix_index = kNoMatrixIndex;
  return a;
}

// The scan makes the call repeatable: an action that reads the same variable three times still
// gets one node. New readers go to the end, so the list keeps the order of registration.
int add_reader(RSKCON* con, RSKVAR* var, RSKACT* action) {
  for (auto* n = static_cast<DependencyNode*>(var->readers_head); n; n = n->next)
    if (n->action == action) return 0;
  auto* node = take_node<DependencyNode>(con, &con->free->dependency_nodes);
  if (!node) return 1;
  node->action = action;
  append_node(var->readers_head, var->readers_tail, node);
  return 0;
}

// Registers the writer for the variable and then, by recursion, for the elements of an array. The
// node is taken beforehand, so register_writer has one at hand and the failure it reports can be
// treated as a conflict.
int add_writer(RSKCON* con, RSKVAR* var, RSKACT* action, int slot) {
  RunResolution* r = run_resolution(con);
  auto* fresh = take_node<DependencyNode>(con, &con->free->dependency_nodes);
  if (!r || !fresh) return 1;
  // Looked up before the registration so that, on a conflict, both the refused action and the one
  // already holding the slot can be printed.
  DependencyNode* holder = slot_writer(var, slot);
  bool used = false;
  if (register_writer(var, action, slot, fresh, &used) != 0) {
    give_free_record(&con->free->dependency_nodes, fresh);
    rskactp(con, action, 1, 0);
    if (holder) rskactp(con, holder->action, 1, 0);
    return 1;
  }
  // A node that was not needed goes straight back. Only a newly linked writer adds the variable to
  // the action's written list, which keeps repeats out of it.
  if (!used) {
    give_free_record(&con->free->dependency_nodes, fresh);
  } else {
    auto* w = take_node<WrittenNode>(con, &r->free_written);
    if (!w) return 1;
    w->var = var;
    append_node(action->written_head, action->written_tail, w);
    if (action->origin == kOriginTransformationSet) var->written_by_set = 1;
  }
  int rc = 0;
  // For an array of 3 elements the action is entered for the array in the given slot, then for
  // each element in slot 0. The first failure ends the loop and is passed up; missing elements are
  // skipped.
  for (int i = 0, n = array_element_count(var); i < n && rc == 0; ++i)
    if (RSKVAR* e = array_element(var, i)) rc = add_writer(con, e, action, 0);
  return rc;
}

// Must run before the other resolution steps, since they build on emptied lists and cleared marks.
// The action lists go first, then types, methods, matrices and variables; the trace marks of
// variables come after their reset.
int rskrsv0(RSKCON* con) {
  RunResolution* r = run_resolution(con);
  if (!r) return 1;
  release_actions(r, &r->transformations);
  release_actions(r, &r->projects);
  release_actions(r, &r->post_var);
  release_actions(r, &r->post_price);
  r->matrix = DependencyMatrix{};
  r->state_list = r->base_list = ActiveActions{};
  r->post_var_uses_factors = r->post_price_uses_factors = 0;

  if (con->instrument_block)
    for (auto* t = static_cast<RSKCLS*>(con->instrument_block->types_head); t; t = t->next) {
      t->in_use = 0;
      // These actions are part of the type record and belong to no free list, so they are emptied
      // in place by dropping their object.
      for (RSKACT& a : t->input_actions) a.object = nullptr;
      t->price_action.object = nullptr;
      t->output_record = nullptr;
      // The reference table lives in the working pool of the run before.
      t->references = nullptr;
      t->pricing_state = 0;
    }

  const int exec = con->run_trace.exec;
  for (RSKSYM* s = catalogue_table(con, kCatMethods)->head; s; s = s->list)
    if (RSKTRN* m = method_of(con, s)) {
      // Clearing translation and parsed is what lets rskrsvt translate the method anew in this
      // run.
      m->parsed = m->translation = m->resolution_mark = 0;
      if (exec == 1) m->trace = 1;
    }
  for (RSKSYM* s = catalogue_table(con, kCatParameterMatrices)->head; s; s = s->list)
    if (auto* p = static_cast<RSKPMX*>(rssofiq(con, static_cast<RSKOBJF*>(s->value), kAccessRead)))
      p->prepared = 0;
  // An exec value of 1 traces every method and makes the name list irrelevant; the list counts
  // only when exec is 0.
  const bool listed = exec == 0 && con->run_trace.exec_names && con->run_trace.exec_length > 0;
  if (listed) trace_listed_methods(con, r);
  // A known option of the session.
  if (con->compiler) (void)rskocmp(con->compiler, kTraceOption, exec == 1 || listed ? 1 : 0);

  for (RSKVAR* v = con->variables_head; v; v = v->next) reset_variable(con, v);
  // Has to follow the loop above, because reset_variable clears res_traced.
  trace_listed_variables(con);
  auto& t = con->run_trace;
  // No range (0 to 0) or a reversed one, such as 5 to 3, becomes iterations 0 to 9. A range like 2
  // to 2 is kept.
  if ((t.iter_from == 0 && t.iter_to == 0) || t.iter_to < t.iter_from) {
    t.iter_from = 0;
    t.iter_to = 9;
  }
  // The date counts as defined even without data. This comes after the variable loop because
  // reset_variable works out the mark afresh.
  if (RSKVAR* date = con->system_vars[kSysDate]) date->defined = 1;
  return 0;
}

// translation holds 0 for not tried, 1 for done and 2 for failed. It becomes 1 before the
// translator starts, so a call for the same method in the meantime answers 0 at once. After a
// failure, later calls answer 1 without repeating the message.
int rskrsvt(RSKCON* con, RSKTRN* method) {
  if (method->translation != 0) return method->translation == 1 ? 0 : 1;
  method->translation = 1;
  if (method->parsed) return 0;
  int rc = rsktrns(con, method, 2);
  if (rc != 0) {
    method->translation = 2;
    xpmlog(kEngineSet, 3133, method->name.length, method->name.text);
  }
  return rc;
}

}  // namespace qor
