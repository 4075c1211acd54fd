// Finding a run's actions: the entries of transformation sets (nested up to 30 levels), the
// input and pricing actions of instrument types with the flags their references give to
// variables (price argument, used for pricing, lags needed, change-mask bits), the reference
// variables of a type, and the project, post-var and post-price methods.
#include <algorithm>
#include <cstring>

#include "compiler/resolution.h"
#include "engine/environment_routines.h"
#include "records/rskcmp.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/linked_list.h"
#include "engine/methods.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "engine/transformation_sets.h"
#include "engine/variables.h"
#include "records/env_record.h"
#include "credit/counterparty_scoring.h"
#include "host/compiler.h"
#include "host/log.h"
#include "engine/working_allocation.h"
#include "records/execution_block.h"

namespace qor {

namespace {

constexpr int kEngineSet = 598;
constexpr int kRoleCurrencyPair = 441;  // a reference that needs one of its two selectors

// Null means either that the name has no entry or that the entry's object could not be had for
// reading. Callers treat both as a missing method.
RSKTRN* find_method(RSKCON* con, const NameHead* name) {
  RSKOBJF* entry = rsktrn(con, name);
  return entry ? static_cast<RSKTRN*>(rssofiq(con, entry, kAccessRead)) : nullptr;
}

void append(ActionList* list, RSKACT* a) {
  append_node(list->head, list->tail, a);
  ++list->count;
}

// An action from take_action must end up either in one of the run's lists or back here on the free
// list, otherwise the run loses the record.
void give_back(RSKCON* con, RSKACT* a) { give_free_record(&run_resolution(con)->free_actions, a); }

const RSKNAME* set_name(const RSKPRS* set) { return &set->name; }

// ---- Transformation sets ------------------------------------------------------------------

int resolve_prs(RSKCON* con, const NameHead* name, const RSKPRS* parent, int depth);

// A method entry: a general transformation, resolved once per run.
int resolve_method_entry(RSKCON* con, const RSKPRS* set, const TransformationElement* e,
                         RSKACT* a) {
  a->type = kActionTypeMethod;
  RSKTRN* m = find_method(con, &e->name);
  if (!m) {
    xpmlog(kEngineSet, 1222, set->name.length, set->name.text, e->name.length, e->name.text);
    return 1;
  }
  // The mark is set before rskrsvt runs, so a second entry naming the same method stops here even
  // when the first resolution failed. The caller then gives the spare action back instead of
  // listing the method twice.
  if (m->resolution_mark) return kAlreadyResolved;
  m->resolution_mark = 1;
  a->object = m;
  rskname(con, &a->method_name, m->name.text, m->name.length);
  int rc = rskrsvt(con, m);
  // Only methods of kind kMethodTrans pass their lag needs on. Such a variable is also flagged as
  // a price argument and as used for pricing, although no pricing method may mention it.
  if (rc == 0 && m->kind == kMethodTrans)
    for (RSKREF* r = m->parse.head; r; r = r->next)
      if (r->var && r->referenced && r->access_code == kAccessLags) {
        r->var->res_flags |= kLagsNeeded;
        r->var->price_arg = r->var->used_price = 1;
      }
  return rc;
}

// A parameter-matrix entry: a linear transformation, prepared once per run.
int resolve_matrix_entry(RSKCON* con, const TransformationElement* e, RSKACT* a) {
  a->type = kActionTypeLinear;
  RSKOBJF* entry = rskpmx(con, &e->name);
  auto* p = entry ? static_cast<RSKPMX*>(rssofiq(con, entry, kAccessRead)) : nullptr;
  if (!p) {
    xpmlog(kEngineSet, 1282, e->name.length, e->name.text);
    return 1;
  }
  // Unlike a method's mark, prepared is set only after rskpmxi succeeds, so a matrix that failed
  // is tried again at its next entry.
  if (p->prepared) return kAlreadyResolved;
  a->object = p;
  rskname(con, &a->method_name, p->name.text, p->name.length);
  if (rskpmxi(con, p) != 0) return 1;
  p->prepared = 1;
  return 0;
}

int resolve_entry(RSKCON* con, const RSKPRS* set, const TransformationElement* e, int depth) {
  if (e->kind == kElementSet) {
    // The sets that the caller names are at depth 0, so a set entry found inside a set at depth
    // kMaxSetDepth is refused. This also ends sets that contain each other. The code 10 is not
    // reported here: it rises through the maxima to rskrsv2, which logs it with the outermost
    // name.
    if (depth == kMaxSetDepth) return 10;
    return resolve_prs(con, &e->name, set, depth + 1);
  }
  if (e->kind != kElementMethod && e->kind != kElementMatrix) {
    xpmlog(kEngineSet, 1223, set->name.length, set->name.text, e->name.length, e->name.text);
    return 1;
  }
  RSKACT* a = take_action(con);
  if (!a) return 1;
  a->origin = kOriginTransformationSet;
  int rc = e->kind == kElementMethod ? resolve_method_entry(con, set, e, a)
                                     : resolve_matrix_entry(con, e, a);
  // On success the list takes over the action. Any other code, including kAlreadyResolved, sends
  // the record back to the free list.
  if (rc == 0)
    append(&run_resolution(con)->transformations, a);
  else
    give_back(con, a);
  return rc;
}

int resolve_prs(RSKCON* con, const NameHead* name, const RSKPRS* parent, int depth) {
  RSKOBJF* entry = rskprs(con, name);
  auto* set = entry ? static_cast<RSKPRS*>(rssofiq(con, entry, kAccessRead)) : nullptr;
  if (!set) {
    // The parent only chooses the message: with one, the log names the set that holds the bad
    // entry; without one, the name came straight from the caller.
    if (parent)
      xpmlog(kEngineSet, 1221, set_name(parent)->length, set_name(parent)->text, name->length,
             name->text);
    else
      xpmlog(kEngineSet, 1225, name->length, name->text);
    return 9;
  }
  int result = 0;
  // A failing entry does not stop the walk, so one run reports the errors of all entries. The
  // highest code wins, which lets 10 for too deep nesting outrank 9 for a missing set and 1 for
  // other failures.
  for (const TransformationElement* e = set->head; e; e = e->next)
    result = std::max(result, resolve_entry(con, set, e, depth));
  return result;
}

// ---- Instrument types -------------------------------------------------------------------

bool declared(const RSKCLS* type, const RSKVAR* var) {
  for (const NameListNode* n = type->declared_head; n; n = n->next)
    if (same_name(n->name.text, n->name.length, var->name.text, var->name.length)) return true;
  return false;
}

// Asks the type's own symbol table, whereas declared() scans the list of names the type was
// declared with. The name head borrows the variable's text without a copy.
bool type_member(RSKCON* con, RSKCLS* type, const RSKVAR* var) {
  NameHead name{0, var->name.length, var->name.text};
  return rsksym(con, &type->variables, &name) != nullptr;
}

// One part of a reference's selector text: the instrument variable it names, checked.
int selector(RSKCON* con, RSKCLS* type, const char* text, int length, RSKVAR** out) {
  // The text may be a piece of a longer dotted name and need not end in a null, so only the
  // counted length delimits it.
  NameHead name{0, static_cast<std::uint16_t>(length), const_cast<char*>(text)};
  RSKVAR* v = rskvc(con, type, &name);
  if (!v) {
    xpmlog(kEngineSet, 1073, length, text, type->name.length, type->name.text);
    return 1;
  }
  if (v->data_type != kTypeChar && v->data_type != kTypeCurcode) {
    xpmlog(kEngineSet, 1067, length, text, type->name.length, type->name.text);
    return 1;
  }
  // The pricing method may never mention the selector itself, so it is flagged here as used for
  // pricing.
  v->used_price = 1;
  *out = v;
  return 0;
}

// Registers a reference variable of the type's pricing method in its reference table.
int add_reference(RSKCON* con, RSKCLS* type, RSKREF* ref) {
  // A full name already in the table counts as success and adds nothing, so a method may use the
  // same reference many times.
  for (const TypeReference* t = type->references; t; t = t->next)
    if (same_name(t->ref->full.text, t->ref->full.length, ref->full.text, ref->full.length))
      return 0;
  RSKVAR* var = ref->var;
  // The selector text: the instrument part of the name, else the variable's defaults.
  const char* text = ref->instrument.text;
  int length = text ? ref->instrument.length : 0;
  const char* parts[2] = {};
  int lengths[2] = {};
  int count = 0;
  // Splits at dots into at most two parts. "A.B" gives A and B; ".B" gives an empty first part and
  // B, and the empty one can still take its default. "A.B.C" enters a third round with count 2 and
  // is refused.
  while (length > 0 && count < 3) {
    const char* dot = static_cast<const char*>(std::memchr(text, '.', length));
    int n = dot ? static_cast<int>(dot - text) : length;
    if (count == 2) {
      xpmlog(kEngineSet, 1065, var->name.length, var->name.text, type->name.length,
             type->name.text);
      return 1;
    }
    parts[count] = text;
    lengths[count++] = n;
    text += dot ? n + 1 : n;
    length -= dot ? n + 1 : n;
  }
  const RSKNAME* defaults[2] = {&var->ref_name1, &var->ref_name2};
  // Defaults go in by position and only where the reference left a part empty, so an explicit
  // selector takes precedence over ref_name1 or ref_name2.
  for (int i = 0; i < 2; ++i)
    if (lengths[i] == 0 && defaults[i]->length) {
      parts[i] = defaults[i]->text;
      lengths[i] = defaults[i]->length;
    }
  // A currency pair is content with either selector. Other roles need the first one, and a second
  // alone does not help them.
  if (lengths[0] == 0 && (var->role != kRoleCurrencyPair || lengths[1] == 0)) {
    xpmlog(kEngineSet, var->role == kRoleCurrencyPair ? 1068 : 1066, var->name.length,
           var->name.text, type->name.length, type->name.text);
    return 1;
  }
  if (var->role == kRoleCurrencyPair && ref->access_code == kAccessVol) {
    xpmlog(kEngineSet, 1074, var->name.length, var->name.text, type->name.length, type->name.text);
    return 1;
  }
  RSKVAR* selected[2] = {};
  bool by_counterparty = false;
  for (int i = 0; i < 2; ++i) {
    if (!lengths[i]) continue;
    NameHead part{0, static_cast<std::uint16_t>(lengths[i]), const_cast<char*>(parts[i])};
    // An instrument variable hides a counterparty variable of the same name. When neither exists,
    // cpty is null and selector() below reports the unknown name.
    RSKVAR* cpty = rskvc(con, type, &part) ? nullptr : cpty_selector_var(con, parts[i], lengths[i]);
    if (cpty && cpty->data_type != kTypeChar && cpty->data_type != kTypeCurcode) {
      xpmlog(kEngineSet, 1067, lengths[i], parts[i], type->name.length, type->name.text);
      return 1;
    }
    if (cpty) {
      // One counterparty selector is enough to send the whole reference to add_cpty_ref, even if
      // the other selector is an instrument variable.
      selected[i] = cpty;
      by_counterparty = true;
    } else if (selector(con, type, parts[i], lengths[i], &selected[i]) != 0) {
      return 1;
    }
  }
  // A target selected by counterparty values changes with the instrument's counterparty: the
  // counterparty step binds it (load_cpty_ref_vars), not the type's own references.
  if (ref->symbol && (ref->symbol->flags[0] & kSymLag)) var->res_flags |= kLagsNeeded;
  if (by_counterparty) return add_cpty_ref(con, ref, var, selected[0], selected[1]);
  auto* node = static_cast<TypeReference*>(working_allocate(con, sizeof(TypeReference)));
  if (!node) {
    report_alloc_failure(con, sizeof(TypeReference), "instrument reference table");
    return 1;
  }
  *node = TypeReference{type->references, var, selected[0], selected[1], ref, nullptr, nullptr};
  // New nodes go in at the head, so the table runs in the reverse order of the method's
  // references.
  type->references = node;
  return 0;
}

// Whether a priced variable's bit belongs in a pricing action's mask.
bool mask_variable(RSKCON* con, const RSKVAR* v) {
  return v->kind == kKindFactor || v->kind == kKindState || v == con->system_vars[kSysBaseCase] ||
         (v->kind == kKindSystem && v->in_states);
}

// The flags one reference of a pricing method gives its variable; 0, or 1 when a check failed.
int price_reference(RSKCON* con, RSKCLS* type, RSKREF* r, bool prepare, unsigned char* mask,
                    int bytes) {
  RSKVAR* v = r->var;
  // A variable that is not read gets no further checks. If the method assigns a computed variable
  // it becomes a price argument, but is not flagged as used for pricing. kRoleCptyComputed
  // variables go on as if they were read.
  if (!r->referenced && v->role != kRoleCptyComputed) {
    if (r->assigned && v->role == kRoleComputed) v->price_arg = 1;
    return 0;
  }
  v->price_arg = v->used_price = 1;
  int rc = 0;
  // Only the preparing pass builds the reference table and checks membership. Later passes renew
  // flags and mask bits alone.
  if (prepare && v->kind == kKindReference) rc = add_reference(con, type, r);
  if (prepare && v->kind == kKindInstrument && v->role != kRoleComputed &&
      !type_member(con, type, v)) {
    xpmlog(kEngineSet, 1069, v->name.length, v->name.text, type->name.length, type->name.text);
    rc = 1;
  }
  if (r->access_code == kAccessLags) v->res_flags |= kLagsNeeded;
  // Bits count from the high end of each byte: change_bit 10 falls in byte 1 with 0x80 >> 2 =
  // 0x20. A negative change_bit means no bit, and bits past the caller's buffer are dropped.
  if (mask && mask_variable(con, v) && v->change_bit >= 0 && v->change_bit / 8 < bytes)
    mask[v->change_bit / 8] =
        static_cast<unsigned char>(mask[v->change_bit / 8] | (0x80u >> (v->change_bit % 8)));
  return rc;
}

// The pricing action of a type whose pricing slot is set: a method or the quadratic valuation.
int resolve_price(RSKCON* con, RSKCLS* type, bool prepare, unsigned char* mask, int bytes) {
  RSKACT* a = &type->price_action;
  const TypeAction& slot = type->price;
  // The slot decides the pricing mode, afresh each run: the slot may have changed since.
  a->type = same_name(slot.method.text, slot.method.length, kDeltaGamma,
                      static_cast<int>(std::strlen(kDeltaGamma)))
                ? kActionTypeDeltaGamma
                : kActionTypeMethod;
  type->pricing_mode = a->type;
  if (a->type == kActionTypeDeltaGamma) {
    // The quadratic valuation has no method. Its object is a variable, which is why code that
    // casts the object must look at the action's type first.
    a->object = con->system_vars[kSysQuadValue];
    if (prepare) type->pricing_state = 1;
    return 0;
  }
  if (a->type != kActionTypeMethod) {
    xebug("rskrsv3: bad action type %i for %*s", a->type, type->name.length, type->name.text);
    return 1;
  }
  RSKTRN* m = find_method(con, &slot.method);
  if (!m) {
    xpmlog(kEngineSet, 1201, type->name.length, type->name.text, slot.method.length,
           slot.method.text);
    return 1;
  }
  a->object = m;
  rskname(con, &a->method_name, m->name.text, m->name.length);
  // This return comes before pricing_state is set, so a method that fails to resolve leaves the
  // type unprepared and the next call prepares it again.
  if (int rc = rskrsvt(con, m)) return rc;
  int rc = 0;
  if (m->kind == kMethodPrice || m->kind == kMethodScore)
    for (RSKREF* r = m->parse.head; r; r = r->next)
      if (r->var) rc = std::max(rc, price_reference(con, type, r, prepare, mask, bytes));
  if (prepare) type->pricing_state = 1;
  return rc;
}

// ---- Project, post-var and post-price methods -------------------------------------------

enum class MethodList { kProject, kPostVar, kPostPrice };

int resolve_method_list(RSKCON* con, const NameListNode* names, MethodList which) {
  RunResolution* r = run_resolution(con);
  if (!r) return 1;
  if (RSKVAR* date = con->system_vars[kSysDate]) date->defined = 1;
  ActionList* list = which == MethodList::kProject   ? &r->projects
                     : which == MethodList::kPostVar ? &r->post_var
                                                     : &r->post_price;
  release_actions(r, list);
  // Clearing the marks of all listed names first makes a mark seen in the second loop mean
  // "earlier in this list", whatever other resolutions left behind. Missing names are passed over
  // here and reported below.
  for (const NameListNode* n = names; n; n = n->next)
    if (RSKTRN* m = find_method(con, &n->name)) m->resolution_mark = 0;
  int result = 0;
  for (const NameListNode* n = names; n; n = n->next) {
    RSKACT* a = take_action(con);
    if (!a) return 1;
    a->origin = which == MethodList::kProject ? kOriginProject : kOriginPostMethod;
    a->type = kActionTypeMethod;
    RSKTRN* m = find_method(con, &n->name);
    if (!m) {
      const char* env = con->environment ? con->environment->catalog : "";
      xpmlog(kEngineSet, 1126, con->environment ? 32 : 0, env, n->name.length, n->name.text);
      give_back(con, a);
      result = std::max(result, 1);
      continue;
    }
    a->object = m;
    rskname(con, &a->method_name, m->name.text, m->name.length);
    // A project method is listed once however often it is named, a post method each time: P, Q, P
    // gives two project actions but three post-var actions.
    if (which != MethodList::kProject || !m->resolution_mark)
      append(list, a);
    else
      give_back(con, a);
    m->resolution_mark = 1;
    // The action is already in the list at this point, so a method that fails to resolve stays
    // there. Callers must go by the returned code and not by the list's contents.
    int rc = rskrsvt(con, m);
    result = std::max(result, rc);
    if (rc != 0 || which == MethodList::kProject) continue;
    // This number is matched with the output variable's post_pricing, so a post-var method flags
    // only outputs of stage 1 and a post-price method only those of stage 2.
    const int post = which == MethodList::kPostVar ? 1 : 2;
    for (RSKREF* ref = m->parse.head; ref; ref = ref->next) {
      RSKVAR* v = ref->var;
      if (!v) continue;
      if (ref->referenced && v->kind == kKindFactor) {
        v->price_arg = v->used_price = 1;
        if (ref->access_code == kAccessLags) v->res_flags |= kLagsNeeded;
        (post == 1 ? r->post_var_uses_factors : r->post_price_uses_factors) = 1;
      } else if (v->kind == kKindOutput && v->post_pricing == post) {
        v->price_arg = v->used_price = 1;
      }
    }
  }
  return result;
}

}  // namespace

int rskrsv1(RSKCON* con, RSKCLS* type) {
  int result = 0;
  for (int i = 0; i < type->input_count && i < kMaxInputActions; ++i) {
    const TypeAction& slot = type->inputs[i];
    if (!slot.set) continue;
    RSKACT* a = &type->input_actions[i];
    // A type of 0 means the record was not yet filled in and stands for a method. Any other type
    // than a method is refused.
    if (a->type == 0) a->type = kActionTypeMethod;
    if (a->type != kActionTypeMethod) {
      xebug("rskrsv1: Bad action type for input action %*s", slot.method.length, slot.method.text);
      result = 1;
      continue;
    }
    RSKTRN* m = find_method(con, &slot.method);
    if (!m) {
      const char* keyword = "";
      int length = rskcnac(con, slot.code ? slot.code : kActionInput, &keyword);
      xpmlog(kEngineSet, 1150, length > 0 ? length : 0, keyword ? keyword : "", slot.method.length,
             slot.method.text, type->name.length, type->name.text);
      result = 1;
      continue;
    }
    a->object = m;
    rskname(con, &a->method_name, m->name.text, m->name.length);
    result = rskrsvt(con, m);
    // The walk ends at the first reference that fails. Input methods may not read lags, and an
    // instrument variable they touch must be among the type's declared names.
    for (RSKREF* r = m->parse.head; result == 0 && r; r = r->next) {
      if (r->access_class == kClassLag) {
        xpmlog(kEngineSet, 1963, m->name.length, m->name.text, r->full.length, r->full.text);
        result = 1;
      } else if (r->var && r->var->kind == kKindInstrument && !declared(type, r->var)) {
        xpslog(
            "%1z%*s is used in input method %*s but is not declared as a variable for the "
            "%*s Instrument.",
            r->var->name.length, r->var->name.text, m->name.length, m->name.text, type->name.length,
            type->name.text);
        result = 1;
      }
    }
  }
  return result;
}

int rskrsv2(RSKCON* con, const NameListNode* names) {
  RunResolution* r = run_resolution(con);
  if (!r) return 1;
  // The actions of an earlier resolution are released first, so the list holds only what the
  // present names lead to.
  release_actions(r, &r->transformations);
  if (RSKVAR* date = con->system_vars[kSysDate]) date->defined = 1;
  int result = 0;
  for (const NameListNode* n = names; n; n = n->next) {
    NameHead name{0, n->name.length, n->name.text};
    int rc = resolve_prs(con, &name, nullptr, 0);
    if (rc == 10) xpmlog(kEngineSet, 1226, name.length, name.text, kMaxSetDepth);
    result = std::max(result, rc);
  }
  return result;
}

// Without an instrument block there is nothing to price and the answer is 0. Types not in use are
// skipped, so their missing or faulty pricing methods raise no error.
int rskrsv3(RSKCON* con) {
  int result = 0;
  if (!con->instrument_block) return 0;
  for (auto* t = static_cast<RSKCLS*>(con->instrument_block->types_head); t; t = t->next) {
    if (!t->in_use) continue;
    int rc;
    if (!t->price.set) {
      xpmlog(kEngineSet, 1210, t->name.length, t->name.text);
      rc = 1;
    } else if (t->pricing_state >= 2) {
      rc = 1;
    } else {
      rc = resolve_price(con, t, t->pricing_state == 0, nullptr, 0);
    }
    result = std::max(result, rc);
  }
  return result;
}

// Resolves a single type whether or not it is in use, and answers 1 without a message when it has
// no pricing method.
int rskrsv4(RSKCON* con, RSKCLS* type) {
  if (!type->price.set) return 1;
  return resolve_price(con, type, type->pricing_state == 0, nullptr, 0);
}

int rskrsv5(RSKCON* con, RSKCLS* type) {
  if (type->pricing_state != 0) return type->pricing_state == 1 ? 0 : 1;
  // The state moves to 1 before the checks, and fail() turns it to 2. A repeated call after a
  // failed check thus answers 1 at once without logging again.
  type->pricing_state = 1;
  if (!type->price.set) {
    xpmlog(kEngineSet, 1211, type->name.length, type->name.text);
    return 1;
  }
  const TypeAction& slot = type->price;
  // The quadratic valuation has no references to register, so the type counts as prepared.
  if (same_name(slot.method.text, slot.method.length, kDeltaGamma,
                static_cast<int>(std::strlen(kDeltaGamma))))
    return 0;
  auto fail = [&](int rc) {
    xpmlog(kEngineSet, 1212, type->name.length, type->name.text);
    type->pricing_state = 2;
    return rc;
  };
  RSKTRN* m = find_method(con, &slot.method);
  if (!m) {
    xpmlog(kEngineSet, 1201, type->name.length, type->name.text, slot.method.length,
           slot.method.text);
    return fail(1);
  }
  if (int rc = rskrsvt(con, m)) return fail(rc);
  for (RSKREF* r = m->parse.head; r; r = r->next) {
    RSKVAR* v = r->var;
    if (!v) continue;
    if (v->kind == kKindReference && add_reference(con, type, r) != 0) return fail(1);
    if (v->kind == kKindInstrument && v->role != kRoleComputed && !type_member(con, type, v))
      xpmlog(kEngineSet, 1069, v->name.length, v->name.text, type->name.length, type->name.text);
  }
  return 0;
}

// A pricing method that does not exist yet is no error here: the answer is 0 and the state stays
// 0, so a later call can still prepare the type. All other cases go to rskrsv5 with its messages.
int prepare_if_defined(RSKCON* con, RSKCLS* type) {
  if (type->pricing_state != 0 || !type->price.set) return rskrsv5(con, type);
  const TypeAction& slot = type->price;
  if (!same_name(slot.method.text, slot.method.length, kDeltaGamma,
                 static_cast<int>(std::strlen(kDeltaGamma))) &&
      !find_method(con, &slot.method))
    return 0;
  return rskrsv5(con, type);
}

// Runs with prepare off, so it neither adds references nor changes pricing_state. The mask is
// cleared before the slot is checked, and is therefore all zero when the type has no pricing
// method.
int rskrsvm(RSKCON* con, RSKCLS* type, unsigned char* mask, int bytes) {
  if (mask && bytes > 0) std::memset(mask, 0, bytes);
  if (!type->price.set) return 1;
  int rc = resolve_price(con, type, false, mask, bytes);
  // An instrument sees its counterparty's scores of each state: what a scoring method reads
  // changes the instrument's price as much as what its own method reads.
  cptycon* c = scoring_container(con);
  // Without a scoring container the loop does not run, and types whose action has no method object
  // are skipped. The bits are added to those of the type's own method in the same mask.
  for (hash_item* it = c ? enumerate_table(c->types) : nullptr; it; it = it->next) {
    auto* t = static_cast<cptytype*>(it->value);
    auto* m = t && t->action ? static_cast<RSKTRN*>(t->action->object) : nullptr;
    for (RSKREF* r = m ? m->parse.head : nullptr; r; r = r->next)
      if (r->var) rc = std::max(rc, price_reference(con, type, r, false, mask, bytes));
  }
  return rc;
}

int rskrsv6(RSKCON* con, const NameListNode* names) {
  return resolve_method_list(con, names, MethodList::kProject);
}
int rskrsv7(RSKCON* con, const NameListNode* names) {
  return resolve_method_list(con, names, MethodList::kPostVar);
}
int rskrsv8(RSKCON* con, const NameListNode* names) {
  return resolve_method_list(con, names, MethodList::kPostPrice);
}

}  // namespace qor
