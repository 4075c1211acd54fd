// The run's view of the variables, rebuilt by rskvar0: every list emptied, the exchange
// rates, categories and reference maps dropped, then each variable installed into the list of
// its kind (rskvari) with its risk-factor processing (categories, maps, lag grid, FX pair,
// volatility link), and finally the arrays built.
#include "engine/run_lists.h"

#include <cstring>
#include <initializer_list>

#include "engine/arrays.h"
#include "engine/categories.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/environment_routines.h"
#include "engine/higher_routines.h"
#include "engine/linked_list.h"
#include "engine/reference_maps.h"
#include "engine/rskcon.h"
#include "engine/time_grids.h"
#include "engine/variables.h"
#include "host/log.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kListNodeRefill = 1000;

int larger(int a, int b) { return a > b ? a : b; }

// The whole chain goes back to the free list that new_node takes from, and the reset drops head,
// tail and count together. Without it the list would still reach nodes that are handed out again.
void give_list(RSKCON* con, VariableList& list) {
  give_free_list(&con->free->variable_list_nodes, list.head, list.tail);
  list = VariableList{};
}

// Needs the free lists, the instrument block, the market block and the catalogue to exist. Only
// nodes go back: the variables stay in the catalogue, with the attributes an earlier rebuild set
// on them.
void initialize_lists(RSKCON* con) {
  RunVariableLists& l = con->lists;
  for (VariableList* list :
       {&l.system, &l.instruments, &l.references, &l.projects, &l.risk_factors, &l.arrays, &l.lags})
    give_list(con, *list);
  // These four stand beside the lists, not inside them, so give_list does not reset them.
  l.instrument_count = l.output_count = l.factor_count = l.state_count = 0;
  // The name tables point at the nodes just returned.
  rsktblc(con, &con->instrument_block->variables, 0);
  rsktblc(con, &con->market->risk_factors, 0);
  RSKTBL* categories = catalogue_table(con, kCatCategories);
  // Category members use nodes of the same free list, so they are returned here, before rskvar0
  // calls rskcatf. install_categories adds the members again.
  for (RSKSYM* s = categories->head; s; s = s->list) {
    auto* c = static_cast<RiskFactorCategory*>(s->value);
    give_free_list(&con->free->variable_list_nodes, c->members_head, c->members_tail);
    c->members_head = c->members_tail = nullptr;
    c->member_count = 0;
  }
}

VariableListNode* new_node(RSKCON* con, RSKVAR* v) {
  auto* node =
      take_context_record<VariableListNode>(con, &con->free->variable_list_nodes, con->env_pool,
                                            kListNodeRefill, "add elements to a list");
  if (node) node->var = v;
  return node;
}

// Appends a node of the variable to the list; the node, or null when memory ran out.
VariableListNode* append(RSKCON* con, VariableList& list, RSKVAR* v) {
  VariableListNode* node = new_node(con, v);
  if (!node) return nullptr;
  append_node(list.head, list.tail, node);
  ++list.count;
  return node;
}

NameHead name_of(const RSKVAR* v) { return NameHead{0, v->name.length, v->name.text}; }

// Enters the node, not the variable, as the value under the variable's name. Only a result of 2
// from rsksymd counts as failure.
int enter(RSKCON* con, RSKTBL* table, RSKVAR* v, VariableListNode* node) {
  NameHead n = name_of(v);
  return rsksymd(con, table, &n, node) == 2 ? 1 : 0;
}

// A system variable is always listed, but can be found by name in the instrument table only when
// it has kAttrInstrumentTable.
int add_system_var(RSKCON* con, RSKVAR* v) {
  VariableListNode* node = append(con, con->lists.system, v);
  if (!node) return 1;
  return has_attr(v, kAttrInstrumentTable) ? enter(con, &con->instrument_block->variables, v, node)
                                           : 0;
}

// State variables share the list and the name table with the factors, but return before any
// category, map, grid or currency work.
int add_risk_factor_var(RSKCON* con, RSKVAR* v) {
  RunVariableLists& l = con->lists;
  VariableListNode* node = append(con, l.risk_factors, v);
  if (!node || enter(con, &con->market->risk_factors, v, node) != 0) return 1;
  set_attr(v, kAttrListed);
  if (v->kind == kKindState) {
    set_attr(v, kAttrStateDependent);
    set_attr(v, kAttrPerState);
    ++l.state_count;
    return 0;
  }
  ++l.factor_count;
  // An array factor gets a second node, on the arrays list, which rskvar0 walks at the end to
  // build the arrays.
  if (v->data_type == kTypeArray && !append(con, l.arrays, v)) return 1;
  return process_risk_factor_var(con, v);
}

int add_instrument_var(RSKCON* con, RSKVAR* v) {
  VariableListNode* node = append(con, con->lists.instruments, v);
  if (!node || enter(con, &con->instrument_block->variables, v, node) != 0) return 1;
  set_attr(v, kAttrListed);
  set_attr(v, kAttrRunListed);
  // Outputs and instruments share one list and are told apart only by these two counters.
  ++(v->kind == kKindOutput ? con->lists.output_count : con->lists.instrument_count);
  return 0;
}

int add_reference_var(RSKCON* con, RSKVAR* v) {
  VariableList& list = con->lists.references;
  if (!append(con, list, v)) return 1;
  // With three references, one of them internal, the list has three nodes and a count of 2, so
  // walk it by its nodes and not by its count.
  if (has_attr(v, kAttrInternal)) --list.count;  // the count leaves internal maps out
  return process_reference_var(con, v);
}

int add_project_var(RSKCON* con, RSKVAR* v) {
  for (VarBit b : {kAttrComputed, kAttrStateDependent, kAttrProject, kAttrPerState, kAttrRunListed})
    set_attr(v, b);
  return append(con, con->lists.projects, v) ? 0 : 1;
}

// Counterparty and mitigation variables are on no list; their names get a node of their own.
int add_attribute_var(RSKCON* con, RSKVAR* v) {
  VariableListNode* node = new_node(con, v);
  if (!node || enter(con, &con->instrument_block->variables, v, node) != 0) return 1;
  for (VarBit b : {kAttrListed, kAttrAttribute, kAttrPerState}) set_attr(v, b);
  if (v->kind == kKindCounterparty) {
    set_attr(v, kAttrCounterparty);
    if (v->role == kRoleCptyComputed) set_attr(v, kAttrComputedCounterparty);
  } else {
    set_attr(v, kAttrRunListed);
    if (v->role == kRoleMitComputed) set_attr(v, kAttrComputedAttribute);
  }
  return 0;
}

// Resolves reference names 1 and 2 into their variables; 1 for an unknown name.
int resolve_references(RSKCON* con, RSKVAR* v) {
  int result = 0;
  struct Ref {
    RSKNAME* name;
    RSKVAR** var;
  } refs[] = {{&v->ref_name1, &v->ref_var1}, {&v->ref_name2, &v->ref_var2}};
  for (const Ref& r : refs) {
    // An empty name leaves its variable pointer as it is. The ref_var1 that link_volatility sets
    // on a factor without a first reference name therefore survives when that factor is installed
    // later.
    if (!r.name->length) continue;
    NameHead n{0, r.name->length, r.name->text};
    *r.var = rskvar(con, &n);
    if (!*r.var) {
      xpmlog(598, 1631, v->name.length, v->name.text, r.name->length, r.name->text);
      // The loop goes on, so that two unknown names are both logged.
      result = 1;
    }
  }
  return result;
}

int install_categories(RSKCON* con, RSKVAR* v) {
  for (NameListNode* c = v->categories_head; c; c = c->next) {
    NameHead n{0, c->name.length, c->name.text};
    RiskFactorCategory* category = rskcat(con, &n);
    // A category that is not found is created on first use; later variables naming it then join
    // the same one.
    if (!category && rskcatd(con, &n, &category) != 0) {
      xpmlog(598, 1626, c->name.length, c->name.text, v->name.length, v->name.text);
      return 1;
    }
    if (rskcata(con, category, v) != 0) return 1;
  }
  return 0;
}

int install_lag_grid(RSKCON* con, RSKVAR* v) {
  NameHead n{0, v->lag_grid_name.length, v->lag_grid_name.text};
  auto* grid = static_cast<RSKTGD*>(higher.rssofiq(con, rsktgd(con, &n), kAccessRead));
  if (!grid) {
    xpmlog(598, 1633, n.length, n.text, v->name.length, v->name.text, n.length, n.text);
    return 1;
  }
  v->lag_grid = grid;
  // One element more than the grid has points, at 8 bytes each: a count of 4 gives dimension 5 and
  // storage size 40.
  v->dimension = grid->count + 1;
  v->storage_size = 8 * grid->count + 8;
  return append(con, con->lists.lags, v) ? 0 : 1;
}

int link_volatility(RSKCON* con, RSKVAR* v) {
  const int n = v->name.length;
  const bool array = v->data_type == kTypeArray;
  if (v->data_type != kTypeNum && !array) {
    xpmlog(598, 1627, n, v->name.text);
    return 1;
  }
  // Without a first reference name there is nothing to link, except for kRoleVolatilityRole, which
  // must name a factor and so goes on to the lookup.
  if (v->role != kRoleVolatilityRole && !v->ref_name1.length) return 0;
  NameHead ref{0, v->ref_name1.length, v->ref_name1.text};
  RSKVAR* f = rskvar(con, &ref);
  // The order matters: the null test comes before any field of f is read, and only the first
  // mismatch is reported. Both sides must be numeric or both arrays.
  int message = !f                                                       ? 1628
                : f->kind != kKindFactor                                 ? 1632
                : f->data_type != kTypeNum && f->data_type != kTypeArray ? 1629
                : (f->data_type == kTypeArray) != array                  ? 1630
                                                                         : 0;
  if (message) {
    xpmlog(598, message, n, v->name.text, ref.length, ref.text);
    return 1;
  }
  // The link runs from the factor back to its volatility; the volatility's own ref_var1 is set
  // afterwards by resolve_references. If two volatilities name one factor, the one installed last
  // stays.
  f->ref_var1 = v;
  return 0;
}

}  // namespace

// The steps stop at the first failure. The lag grid is skipped while con->import is not empty, and
// the result of process_fx_rate is passed on unchanged, so it can be 99.
int process_risk_factor_var(RSKCON* con, RSKVAR* v) {
  if (v->category_count && install_categories(con, v) != 0) return 1;
  if (addRiskFactorToMaps(con, v) != 0) return 1;
  if (has_attr(v, kAttrLagged) && !con->import[0] && install_lag_grid(con, v) != 0) return 1;
  if (is_fx_rate(v->role)) {
    if (int rc = process_fx_rate(con, v)) return rc;
  }
  if (is_volatility(v->role) && link_volatility(con, v) != 0) return 1;
  return 0;
}

int process_fx_rate(RSKCON* con, RSKVAR* v) {
  RSKCUR* first = v->currency_entry;
  RSKCUR* second = v->from_currency_entry;
  if (!first || !second) {
    xpmlog(598, 2302, v->name.length, v->name.text, 3, v->currency, 3, v->from_currency);
    return 1;
  }
  RSKFX* fx = *fx_cell(con, first, second);
  if (!fx && rskfxa(con, first, second, &fx) != 0) return 1;
  if (!fx) {
    xebug("rskvar: null f");
    return 99;
  }
  if (v->role == kRoleFxSpot) {
    // The first rate counts as the pair's spot only in state kFxDefined.
    RSKVAR* spot = fx->state == kFxDefined ? fx->rates[0] : nullptr;
    // The first spot of a pair takes it, and a later one replaces it only if marked selected. With
    // A installed before B, an unselected B leaves A in place; a selected B takes over and A loses
    // its mark. The pair is counted once either way.
    if (!spot || spot == v || v->selected) {
      if (spot && spot != v) spot->selected = 0;
      if (!spot) ++con->market->currencies.fx_spot_count;
      // The whole chain is cleared, so that no rate or inversion flag of an earlier chain is
      // combined with the new spot.
      for (int i = 0; i < kFxChainMax; ++i) {
        fx->rates[i] = nullptr;
        fx->inverted[i] = 0;
      }
      fx->rates[0] = v;
      fx->state = kFxDefined;
      v->selected = 1;
    }
  }
  // Reached by every rate with a valid pair, including a spot that was not chosen: it still marks
  // both currencies and points at the shared entry.
  first->in_use = 1;
  second->in_use = 1;
  v->fx = fx;
  return 0;
}

// References are resolved even when the installation failed, so one call can report both problems.
// A kind not named here goes on no list.
int rskvari(RSKCON* con, RSKVAR* v) {
  int result = 0;
  switch (v->kind) {
    case kKindSystem:
      result = add_system_var(con, v);
      break;
    case kKindFactor:
    case kKindState:
      result = add_risk_factor_var(con, v);
      break;
    case kKindInstrument:
    case kKindOutput:
      result = add_instrument_var(con, v);
      break;
    case kKindParameterMatrix:
      result = addRiskFactorToMaps(con, v);
      break;
    case kKindReference:
      result = add_reference_var(con, v);
      break;
    case kKindProject:
      result = add_project_var(con, v);
      break;
    case kKindCounterparty:
    case kKindMitigation:
      result = add_attribute_var(con, v);
      break;
    default:
      break;
  }
  return larger(result, resolve_references(con, v));
}

int rskvar0(RSKCON* con) {
  if (con->reference_pool) clearRefTables(con);
  initialize_lists(con);
  drop_fx_entries(con);
  rskcatf(con);
  // A failure here ends the rebuild with the lists already emptied and no variable installed.
  if (int rc = initRefMaps(con)) return rc;
  int result = 0;
  RSKTBL* table = catalogue_table(con, kCatVariables);
  // The first pass installs everything but the references, the second the references, which so
  // find the other variables already in the lists and tables whatever the catalogue's order.
  for (int pass = 0; pass < 2; ++pass) {
    for (RSKSYM* s = table->head; s; s = s->list) {
      auto* v = static_cast<RSKVAR*>(s->value);
      // A second name of a variable (Mitigant for Collateral) does not install it again.
      if (!v || wzstcmn(s->name, s->length, v->name.text, v->name.length) != 0) continue;
      // A failing variable does not stop the others, so one rebuild logs the errors of all. The
      // largest code wins: results of 1, 99 and 0 give 99.
      if ((v->kind == kKindReference) == (pass == 1)) result = larger(result, rskvari(con, v));
    }
  }
  for (VariableListNode* a = con->lists.arrays.head; a; a = a->next)
    result = larger(result, rskaryb(con, a->var));
  return result;
}

}  // namespace qor
