// Ordering a run's transformation actions: the reader and writer lists of the variables they
// use, the check of variables read but never defined, the depth-first walk that numbers
// producers before their consumers and fills the dependency matrix, its closure and the
// loop-back check; and the used marking that a model simulation asks for.
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/resolution.h"
#include "compiler/writer_lists.h"
#include "engine/context_blocks.h"
#include "engine/data_sources.h"
#include "engine/environment_routines.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "engine/working_allocation.h"
#include "records/execution_block.h"
#include "records/properties.h"

namespace qor {

namespace {

// Turns the references of the actions into an execution order. rskrsvd first puts the actions on
// the reader and writer lists of their variables, because the variable check and the walk both
// need complete lists. rskrsvl then seeds the used marks, walks from consumers back to writers,
// and hands matrix and numbering to the closure. The fields resolved, input_free, sequence and
// used carry state between these steps. rskrsvs is a separate entry that follows writer lists
// already built and sets used marks without touching the matrix.
constexpr int kEngineSet = 598;

template <class F>
void for_each_element(RSKVAR* var, F&& f) {
  for (int i = 0, n = array_element_count(var); i < n; ++i)
    if (RSKVAR* e = array_element(var, i)) f(e);
}

DependencyNode* first_node(void* head) { return static_cast<DependencyNode*>(head); }

// The input and output variables of a linear transformation.
template <class F>
void matrix_inputs(const RSKACT* a, F&& f) {
  for (int i = 0, n = linear_variable_count(a, false); i < n; ++i)
    if (RSKVAR* v = linear_variable(a, false, i)) f(v);
}
template <class F>
void matrix_outputs(const RSKACT* a, F&& f) {
  for (int i = 0, n = linear_variable_count(a, true); i < n; ++i)
    if (RSKVAR* v = linear_variable(a, true, i)) f(v);
}

// ---- Dependency collection --------------------------------------------------------------

int read_variable(RSKCON* con, RSKVAR* var, RSKACT* a) {
  var->res_read = 1;
  // Registering the reader on the elements as well lets a writer of a single element find a reader
  // of the whole array. A failure does not stop the recursion; the largest code is returned.
  int rc = add_reader(con, var, a);
  for_each_element(var, [&](RSKVAR* e) { rc = std::max(rc, read_variable(con, e, a)); });
  return rc;
}

void mark_written_input_free(RSKVAR* var) {
  var->written_input_free = 1;
  for_each_element(var, [](RSKVAR* e) { e->written_input_free = 1; });
}

int get_dependencies(RSKCON* con, RSKACT* a) {
  a->resolved = 0;
  a->input_free = 0;
  switch (a->type) {
    case kActionTypeDeltaGamma:
      return 0;
    case kActionTypeMethod: {
      bool reads_market = false;
      for (RSKREF* r = action_references(a); r; r = r->next) {
        if (!r->var) continue;
        if (r->referenced) {
          if (read_variable(con, r->var, a) != 0) return 1;
          reads_market = reads_market || market_reference(r);
        }
        if (r->assigned && add_writer(con, r->var, a, r->write_slot) != 0) return 1;
      }
      // No market read means nothing has to run first: the value 2 makes first_pass number this
      // action ahead of the walk. A method whose reads are all non-market references still lands
      // here, although it was added to the reader lists.
      if (!reads_market) {
        a->input_free = 2;
        for (RSKREF* r = action_references(a); r; r = r->next)
          if (r->var && r->assigned) mark_written_input_free(r->var);
      }
      return 0;
    }
    case kActionTypeLinear: {
      int rc = 0;
      matrix_inputs(a, [&](RSKVAR* v) { rc = std::max(rc, read_variable(con, v, a)); });
      matrix_outputs(a, [&](RSKVAR* v) {
        v->written_input_free = 1;
        if (rc == 0) rc = add_writer(con, v, a, 0);
      });
      return rc;
    }
    default:
      xebug("rskrsvd: get_dependencies: bad action type %i.", a->type);
      return 99;
  }
}

// ---- Variable check -----------------------------------------------------------------------

const NameHead* action_name(const RSKACT* a) { return action_method_name(a); }

// A risk factor that a method prices with and that nothing defines: its value was to come from
// the run's current market data. Names the first such source of the run, its data set and the
// column the factor is read from (its mapping, else its own name); false when the run has no
// current market data source, so the general message stands.
bool report_missing_factor(RSKCON* con, const RSKVAR* v) {
  if (v->kind != kKindFactor || !con->exec) return false;
  for (const NameListNode* n = con->exec->sources_head; n; n = n->next) {
    auto* ids = static_cast<RSKIDS*>(rssofiq(con, rskids(con, &n->name), kAccessRead));
    if (!ids || ids->type != kMdCurrent) continue;
    const char* column = v->name.text;
    int column_length = v->name.length;
    for (const ColumnMapping* m = ids->mappings_head; m; m = m->next)
      if (m->variable.length == v->name.length &&
          strncasecmp(m->variable.text, v->name.text, v->name.length) == 0) {
        column = m->column;
        column_length = m->column_length;
        break;
      }
    xpmlog(kEngineSet, 9509, v->name.length, v->name.text, ids->dataset.length, ids->dataset.text,
           ids->name.length, ids->name.text, column_length, column);
    return true;
  }
  return false;
}

void check_variables(RSKCON* con, int check_pricing) {
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    if (v->kind == kKindFactor && v->data_type == kTypeArray && array_element_count(v) > 0) {
      bool all = true;
      // The array's own flag is overwritten: with three elements of which two are defined, it
      // becomes false. The count test above keeps an empty array from passing as defined, since
      // all starts true.
      for_each_element(v, [&](RSKVAR* e) { all = all && e->defined; });
      v->defined = all;
    }
    if (v->defined || !(v->res_read || (check_pricing && v->used_price))) continue;
    if (v->kind == kKindProject || v->kind == kKindState || v->kind == kKindCounterparty ||
        v->kind == kKindMitigation)
      continue;
    // Priced but with no reader on its list, so there are no method names to print. An undefined
    // system date is passed over in silence, and the general message appears when
    // report_missing_factor found no source to name.
    if (!v->readers_head && v->used_price) {
      if (v != con->system_vars[kSysDate] && !report_missing_factor(con, v))
        xpmlog(kEngineSet, 1249, v->name.length, v->name.text);
      continue;
    }
    xpmlog(kEngineSet, 1251, v->name.length, v->name.text);
    std::string line;
    char piece[300];
    for (DependencyNode* n = first_node(v->readers_head); n; n = n->next) {
      const NameHead* name = action_name(n->action);
      xpsstr(piece, sizeof piece, line.empty() ? "%*s" : ", %*s", name ? name->length : 0,
             name ? name->text : "");
      line += piece;
    }
    if (!line.empty()) xpslog("%s", line.c_str());
  }
}

// ---- Ordering walk ------------------------------------------------------------------------

struct Walk {
  RSKCON* con;
  DependencyMatrix* m;
};

// Marks an action used; the market variables it reads become used for pricing.
void mark_used(void* context, RSKACT* a) {
  (void)context;
  a->used = 1;
  if (a->type == kActionTypeLinear) {
    matrix_inputs(a, [](RSKVAR* v) { v->used_price = 1; });
    return;
  }
  for (RSKREF* r = action_references(a); r; r = r->next) {
    if (!r->referenced || !market_reference(r)) continue;
    r->var->used_price = 1;
    for_each_element(r->var, [](RSKVAR* e) { e->used_price = 1; });
  }
}

// Whether a written variable feeds pricing (an array through any element, which then marks
// the array itself).
bool feeds_pricing(RSKVAR* v) {
  if (v->used_price) return true;
  bool any = false;
  for_each_element(v, [&](RSKVAR* e) { any = any || e->used_price; });
  if (any) v->used_price = 1;
  return any;
}

bool writes_priced_variable(RSKACT* a) {
  bool priced = false;
  if (a->type == kActionTypeLinear) {
    matrix_outputs(a, [&](RSKVAR* v) { priced = priced || v->used_price; });
    return priced;
  }
  // The loop runs on after a hit because feeds_pricing also marks arrays whose elements are
  // priced; stopping early would leave later arrays unmarked.
  for (RSKREF* r = action_references(a); r; r = r->next)
    if (r->var && r->assigned && feeds_pricing(r->var)) priced = true;
  return priced;
}

void number(DependencyMatrix* m, RSKACT* a) {
  // Sequence 0 means not numbered yet, so a second call changes nothing and actions numbered in
  // first_pass keep their places when visit reaches them.
  if (a->sequence == 0) a->sequence = static_cast<std::int16_t>(++m->numbered);
}

// Whether reader action r reads `var` through a market reference of the same kind and code as
// the writing reference w (or through an array that holds var as an element).
bool really_reads(const RSKACT* r, const RSKVAR* var, const RSKREF* w) {
  // Linear actions are handled through their matrix variables rather than references, so being on
  // the reader list is enough.
  if (r->type == kActionTypeLinear) return true;
  for (const RSKREF* rr = action_references(r); rr; rr = rr->next) {
    if (!rr->referenced || !market_reference(rr)) continue;
    if (rr->var == var && rr->access_class == w->access_class && rr->access_code == w->access_code)
      return true;
    if (var->data_type != kTypeArray)
      for (int i = 0, n = array_element_count(rr->var); i < n; ++i)
        if (array_element(rr->var, i) == var) return true;
  }
  return false;
}

void visit(Walk& w, RSKACT* a);

void visit_writers(Walk& w, RSKVAR* var) {
  for (DependencyNode* n = first_node(var->writers_head); n; n = n->next) visit(w, n->action);
}

// Every reader of var (other than a) that passes the filter depends on a.
template <class F>
void depend_on(Walk& w, RSKVAR* var, RSKACT* a, F&& reads) {
  // Leaving out a itself means a method that updates its own variable is not a loop-back; the
  // closure can set a diagonal bit only through a second action.
  for (DependencyNode* n = first_node(var->readers_head); n; n = n->next)
    if (n->action != a && reads(n->action)) rsksdep(w.m, n->action, a, mark_used, w.con);
}

void visit(Walk& w, RSKACT* a) {
  if (a->resolved) return;
  // Set before recursing so that a cycle ends. If A reads X and writes Y while B reads Y and
  // writes X, visit(A) reaches B, the call back to A returns at once, and with nothing numbered
  // earlier B gets 1 and A gets 2. The bits (A, B) and (B, A) remain, from which the closure
  // derives the diagonal bits.
  a->resolved = 1;
  auto any = [](const RSKACT*) { return true; };
  if (a->type == kActionTypeLinear) {
    matrix_inputs(a, [&](RSKVAR* v) { visit_writers(w, v); });
    matrix_outputs(a, [&](RSKVAR* v) { depend_on(w, v, a, any); });
  } else {
    for (RSKREF* r = action_references(a); r; r = r->next) {
      if (!market_reference(r)) continue;
      RSKVAR* v = r->var;
      if (r->referenced) {
        visit_writers(w, v);
        for_each_element(v, [&](RSKVAR* e) { visit_writers(w, e); });
      }
      if (r->assigned) {
        depend_on(w, v, a, [&](const RSKACT* reader) { return really_reads(reader, v, r); });
        // Writing the whole array supplies its elements, so their readers depend on a without the
        // class and code test used above.
        for_each_element(v, [&](RSKVAR* e) { depend_on(w, e, a, any); });
      }
    }
  }
  // Numbering comes after the recursion, which gives the producers just visited lower numbers than
  // a, except within a cycle.
  number(w.m, a);
}

void first_pass(RunResolution* r) {
  std::uint32_t index = 0;
  for (RSKACT* a = r->transformations.head; a; a = a->next) {
    a->matrix_index = index++;
    a->sequence = 0;
    a->dependency_flags = 0;
    if (a->input_free == 2) {
      number(&r->matrix, a);
    } else {
      a->resolved = 0;
      a->input_free = 0;
    }
    a->used = 0;
    // A producer earlier in the list may be passed before its output is marked as priced; rsksdep
    // marks it later, when a used reader is tied to it.
    if (writes_priced_variable(a)) mark_used(nullptr, a);
  }
}

int rskrsvl(RSKCON* con, RunResolution* r) {
  r->matrix = DependencyMatrix{};
  r->state_list = r->base_list = ActiveActions{};
  first_pass(r);
  const std::int32_t n = r->transformations.count;
  unsigned char* bits = nullptr;
  if (n > 0) {
    const std::size_t bytes = dependency_matrix_bytes(n);
    bits = static_cast<unsigned char*>(working_allocate(con, bytes));
    if (!bits) {
      report_alloc_failure(con, bytes, "dependency resolution matrix");
      return 1;
    }
  }
  // dependency_matrix_init clears the count, yet first_pass has already given out numbers. With
  // three input-free actions holding 1 to 3, restoring 3 makes the walk continue at 4; starting
  // over would give two actions the same slot in ordered.
  const std::int32_t numbered_first = r->matrix.numbered;
  dependency_matrix_init(&r->matrix, bits, n);
  r->matrix.numbered = numbered_first;
  Walk w{con, &r->matrix};
  for (RSKACT* a = r->transformations.head; a; a = a->next) visit(w, a);

  std::vector<RSKACT*> by_index;
  // Same list and order as in first_pass, so position i holds the action whose matrix_index is i,
  // as the closure requires.
  for (RSKACT* a = r->transformations.head; a; a = a->next) by_index.push_back(a);
  if (r->matrix.numbered > 0) {
    const std::size_t bytes = sizeof(RSKACT*) * r->matrix.numbered;
    auto** ordered = static_cast<RSKACT**>(working_allocate(con, bytes));
    if (!ordered) {
      report_alloc_failure(con, bytes, "ordered transformation list");
      return 1;
    }
    for (RSKACT* a : by_index)
      if (a->sequence > 0) ordered[a->sequence - 1] = a;
    r->matrix.ordered = ordered;
  }
  dependency_closure(&r->matrix, by_index.data(), mark_used, con);
  // Both lists share one ordered array, and they are filled in before the loop-back test, so they
  // are set even when a loop-back makes this return 1.
  r->state_list = r->base_list = ActiveActions{r->matrix.numbered, r->matrix.ordered, nullptr};
  if (con->exec && !con->exec->active_actions) con->exec->active_actions = &r->state_list;
  if (RSKACT* loop = first_loopback(r->matrix)) {
    (void)check_loopbacks(r->matrix);  // it reports the loop-back; the failure follows
    rskactp(con, loop, 1, 1);
    return 1;
  }
  if (con->static_trace.order) print_ordered(con, *r);
  return 0;
}

// ---- Model simulation ---------------------------------------------------------------------

int follow(RSKACT* a);

int follow_first_writer(RSKVAR* var) {
  DependencyNode* n = first_node(var->writers_head);
  // A writer already marked used ends the descent, which also stops cycles, because follow sets
  // the mark before it looks at inputs. Further writers on the list are not followed.
  if (!n || n->action->used) return 0;
  return follow(n->action);
}

int follow(RSKACT* a) {
  a->used = 1;
  int rc = 0;
  if (a->type == kActionTypeLinear) {
    matrix_inputs(a, [&](RSKVAR* v) { rc = std::max(rc, follow_first_writer(v)); });
    return rc;
  }
  if (a->type != kActionTypeMethod) {
    xebug("rskrsvs: bad action type.");
    return 1;
  }
  for (RSKREF* r = action_references(a); r; r = r->next) {
    if (!r->referenced || !market_reference(r)) continue;
    rc = std::max(rc, follow_first_writer(r->var));
    for_each_element(r->var, [&](RSKVAR* e) { rc = std::max(rc, follow_first_writer(e)); });
  }
  return rc;
}

}  // namespace

int rskrsvd(RSKCON* con, int check_pricing) {
  RunResolution* r = run_resolution(con);
  if (!r) return 1;
  // Element marks must be in place before first_pass, where an action that writes just one element
  // is tested against that element's own used_price.
  for (VariableListNode* n = con->lists.arrays.head; n; n = n->next)
    if (n->var->used_price) for_each_element(n->var, [](RSKVAR* e) { e->used_price = 1; });
  // The lists must cover the whole run before the check below, or a variable's message would omit
  // later readers.
  for (RSKACT* a = r->transformations.head; a; a = a->next)
    if (int rc = get_dependencies(con, a)) return rc;
  check_variables(con, check_pricing);
  if (con->static_trace.rfs) print_factors(con);
  if (con->static_trace.deps) print_dependencies(con);
  return rskrsvl(con, r);
}

int rskrsvs(RSKCON*, RSKVAR* var) {
  // Needs the writer lists that get_dependencies builds; a null variable counts as nothing to
  // follow.
  if (!var) return 0;
  return follow_first_writer(var);
}

}  // namespace qor
