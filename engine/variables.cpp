// Defining variables: the reserved-name and cash-flow-name refusals, the definition built in
// a scratch record and copied over the variable only when every check passed; lookups,
// current values, reference pairs and categories, marking a rate as used, clearing, deleting.
#include "engine/variables.h"

#include <cstring>
#include <initializer_list>

#include "engine/arrays.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/environment_routines.h"
#include "engine/higher_routines.h"
#include "engine/instrument_types.h"
#include "engine/linked_list.h"
#include "engine/rskcon.h"
#include "engine/time_grids.h"
#include "host/log.h"
#include "host/missing.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kVariableRefill = 100;
constexpr int kNameNodeRefill = 1000;

// Called by the routines that alter definitions; both flags are set together.
void changed(RSKCON* con) {
  con->env_changed = 1;
  con->vardefs_changed = 1;
}

bool given(const NameHead& t) { return t.text && t.length > 0; }

int cut(int length, int room) { return length < room ? length : room; }

// Value length and sizes by data type (L of 0 or less asks for the default).
void size_by_type(RSKVAR* s, int kind, int length) {
  const int type = s->data_type;
  // The length falls between low and 8, with 8 as the default: for a number of low 3, a length of
  // 2 gives 3 and 12 gives 8. Storage does not depend on that length; it comes from the storage
  // type.
  auto numeric = [&](int low) {
    int l = length > 0 ? length : 8;
    if (l > 8) l = 8;
    s->value_length = static_cast<std::int16_t>(l < low ? low : l);
    s->storage_size = s->second_size = rsksize(&s->storage_type);
  };
  switch (type) {
    case kTypeNum:
    case kTypePtr:
    case 5:
    case 6:
      numeric(3);
      break;
    case kTypeDatetime:
      numeric(6);
      break;
    case kTypeDate:
      numeric(4);
      break;
    case kTypeChar: {
      int l = length > 0 ? length : 32;
      s->value_length = static_cast<std::int16_t>(l);
      RSKSTYPE pointer{kStorePointer, 0};
      // Reserves one byte more than the text length, aligned for a pointer, and 8 bytes on top.
      s->storage_size = s->second_size = rskalgn(l + 1, &pointer) + 8;
      break;
    }
    case kTypeCurcode:
      s->value_length = 3;
      s->storage_size = s->second_size = 16;
      break;
    case kTypeArray:
      s->value_length = static_cast<std::int16_t>(length);
      // Only instrument and output arrays get their size here; for other kinds it stays at the
      // scratch record's zero. With the default of 8 elements an output array takes 64 bytes and
      // an instrument array 72, the extra 8 being the header that rskvali zeroes.
      if (kind == kKindInstrument || kind == kKindOutput) {
        int n = length > 0 ? length : 8;
        s->storage_size = s->second_size = 8 * n + (kind == kKindInstrument ? 8 : 0);
        s->dimension = n;
        s->array_flag = 1;
      }
      break;
    case kTypeQuadratic:
    case kTypeCashFlows: {
      // A length of 1 or less asks for the default, 8 or 100. Only the dimension and length are
      // set here; the byte count of such a value comes from value_parts_layout.
      int l = length > 1 ? length : type == kTypeQuadratic ? 8 : 100;
      s->dimension = l;
      s->value_length = static_cast<std::int16_t>(l);
      break;
    }
    case kTypeRfWeights:
      s->value_length = static_cast<std::int16_t>(length);
      break;
    case kTypeNameRef:
    case kTypeIrRef:
    case kTypeFxRef:
      s->value_length = 0;
      s->storage_size = rsksize(&s->storage_type);
      s->second_size = 0;
      break;
    default:
      s->value_length = 1;
      s->storage_size = s->second_size = rsksize(&s->storage_type);
  }
}

// 1 stands for numeric, 2 for character and 3 for pointer types; arrays, references and the
// remaining types give 0.
int type_class(int type) {
  switch (type) {
    case kTypeNum:
    case kTypeDate:
    case kTypeDatetime:
    case 5:
    case 6:
      return 1;
    case kTypeChar:
    case kTypeBasis:
    case kTypeInterval:
    case kTypeCurcode:
      return 2;
    case kTypePtr:
      return 3;
    default:
      return 0;
  }
}

void set_format(RSKCON* con, RSKVAR* s, const RSKVARDEF* def, int* errors) {
  // Works on a copy, so the default format for dates and datetimes does not show up in the
  // caller's request.
  NameHead format = def->format;
  if (!given(format) && s->data_type == kTypeDate)
    format = NameHead{0, 6, const_cast<char*>("DATE9.")};
  if (!given(format) && s->data_type == kTypeDatetime)
    format = NameHead{0, 11, const_cast<char*>("DATETIME17.")};
  if (!given(format)) {
    s->format_precision = 99;
    std::memset(s->format_base, ' ', sizeof s->format_base);
    return;
  }
  rskname(con, &s->format, format.text, format.length);
  // A format that cannot be loaded counts as a refusal, and its fields are cleared because
  // load_fmt may already have stored a width.
  if (load_fmt(con, s, format.text, format.length) != 0) {
    xpmlog(598, 1611, static_cast<int>(format.length), format.text, s->name.length, s->name.text);
    s->format.length = 0;
    s->format_width = s->format_decimals = 0;
    std::memset(s->format_base, ' ', sizeof s->format_base);
    ++*errors;
  }
}

// Kind-type, kind-role and kind-role-type validity.
int check_codes(RSKCON* con, const RSKVAR* s) {
  CodeText k = kind_label(con, s->kind), t = type_label(con, s->data_type),
           r = role_label(con, s->role);
  int errors = 0;
  if (rskckt(con, s->kind, s->data_type) != 0) {
    xpmlog(598, 1056, k.length, k.text, s->name.length, s->name.text, t.length, t.text, k.length,
           k.text);
    errors = 1;
  }
  if (rskckr(con, s->kind, s->role) != 0) {
    xpmlog(598, 1057, k.length, k.text, s->name.length, s->name.text, r.length, r.text, k.length,
           k.text);
    errors = 1;
  }
  // The combination is tested only when both pairs passed, so one wrong code does not produce a
  // second message. Roles above 700 are exempt from this test.
  if (errors == 0 && s->role <= 700 && rskckrt(con, s->kind, s->role, s->data_type) != 0) {
    xpmlog(598, 1058, k.length, k.text, s->name.length, s->name.text, r.length, r.text, t.length,
           t.text, k.length, k.text);
    errors = 1;
  }
  return errors;
}

int apply_kind_rules(RSKCON* con, RSKVAR* s, const RSKVARDEF* def) {
  switch (s->kind) {
    case kKindSystem:
      return check_system_var(con, s);
    case kKindFactor:
      return check_risk_factor_var(con, s);
    case kKindInstrument:
    case kKindOutput:
      s->rollup = def->rollup;
      s->comptype = def->comptype;
      // A rollup forces both flags on, overriding what the request asked for.
      if (s->rollup) s->no_fx = s->no_holding = 1;
      return check_instrument_var(con, s);
    case kKindReference:
      return check_reference_var(con, s);
    case kKindCounterparty:
      return check_cpty_var(con, s);
    default:
      return 0;
  }
}

// Builds the definition into the zeroed scratch record; the number of refusals.
int build_definition(RSKCON* con, RSKVAR* s, RSKVARDEF* def) {
  int errors = 0;
  rskname(con, &s->name, def->name.text, def->name.length);
  s->name_hash = rskhash(s->name.text, s->name.length, 0);
  s->data_type = def->data_type;
  rskcdst(def->data_type, &s->storage_type);
  // An unknown data type is counted but does not stop the work, so the format and currency
  // problems of the same request are reported in one go.
  if (s->storage_type.code == 0) {
    xpmlog(598, 22, def->data_type, s->name.length, s->name.text);
    errors = 1;
  }
  // The computed role moves the variable to the output kind. This also changes the caller's
  // request, and it must come before size_by_type, whose array sizes depend on the kind.
  if (def->role == kRoleComputed) def->kind = kKindOutput;
  size_by_type(s, def->kind, def->length);
  s->kind = def->kind;
  s->role = def->role;
  if (const RoleEntry* r = rskrole(con, def->role, nullptr)) {
    if (r->flags[kRoleVolatility]) set_attr(s, kAttrVolatility);
    if (r->flags[kRoleMaturity]) set_attr(s, kAttrMaturity);
    if (r->flags[kRoleExchange]) set_attr(s, kAttrFx);
    if (r->flags[kRoleInterest]) set_attr(s, kAttrIr);
  }
  // Without a group the role's label serves as one; either is cut to 32 characters.
  if (given(def->group)) {
    s->group_length = static_cast<std::int16_t>(cut(def->group.length, 32));
    std::memcpy(s->group, def->group.text, s->group_length);
  } else {
    CodeText r = role_label(con, def->role);
    s->group_length = static_cast<std::int16_t>(cut(r.length, 32));
    std::memcpy(s->group, r.text, s->group_length);
  }
  s->drop = def->drop != 0;
  // Only positive values switch these flags on; a negative one counts as no.
  s->no_fx = def->no_fx > 0;
  s->no_holding = def->no_holding > 0;
  s->no_short = def->no_short > 0;
  s->post_pricing = def->post_pricing;
  set_format(con, s, def, &errors);
  s->type_class = static_cast<std::int16_t>(type_class(s->data_type));
  errors += get_currency(con, &def->currency, s, s->currency, &s->currency_entry);
  errors += get_currency(con, &def->from_currency, s, s->from_currency, &s->from_currency_entry);
  s->maturity = def->maturity;
  s->maturity_unit = def->maturity_unit;
  // A missing maturity stays missing in years, so that the risk factor rules can tell it from 0.
  s->maturity_years = is_missing(def->maturity)
                          ? missing_value()
                          : rsktime(nullptr, def->maturity, def->maturity_unit);
  if (given(def->ref_name1))
    rskname(con, &s->ref_name1, def->ref_name1.text, def->ref_name1.length);
  if (given(def->ref_name2))
    rskname(con, &s->ref_name2, def->ref_name2.text, def->ref_name2.length);
  s->scale = def->scale;
  // Refusals found so far end the build here; the code checks and the rules of the kind run only
  // on a record whose basic parts are right.
  if (errors) return errors;
  if (given(def->lag_grid)) {
    if (s->kind == kKindFactor) {
      rskname(con, &s->lag_grid_name, def->lag_grid.text, def->lag_grid.length);
      set_attr(s, kAttrLagged);
    } else {
      // Not counted as a refusal: the grid is left out and the definition continues.
      xebug("rskvard: lag time grid but %*s is not a risk factor.", s->name.length, s->name.text);
    }
  }
  errors += check_codes(con, s);
  s->measurement = def->measurement;
  // A risk factor without a level gets 1, which the listing shows as "Ratio".
  if (s->kind == kKindFactor && s->measurement == 0) s->measurement = 1;
  // Runs last because the rules read the currencies, maturity and reference names set above.
  errors += apply_kind_rules(con, s, def);
  return errors;
}

// Each name points into a buffer of its own record. After the scratch record is copied these
// pointers still lead to the scratch, which ends with define_variable, so they must be set again.
void rebind_names(RSKVAR* v) {
  for (RSKNAME* n : {&v->name, &v->lag_grid_name, &v->format, &v->ref_name1, &v->ref_name2})
    n->text = n->buffer;
}

// The list is singly linked, so the predecessor is found by walking from the head until v is
// reached; v is expected to be on the list. When v was the tail, the predecessor, or null, takes
// over.
void unlink_variable(RSKCON* con, RSKVAR* v) {
  RSKVAR* prev = nullptr;
  for (RSKVAR* p = con->variables_head; p && p != v; p = p->next) prev = p;
  if (prev)
    prev->next = v->next;
  else if (con->variables_head == v)
    con->variables_head = v->next;
  else
    return;
  if (con->variables_tail == v) con->variables_tail = prev;
  --con->variables_count;
}

// Splices a whole list onto the free list without walking it: the tail's link takes the old free
// head and the anchor takes the list's head. The link must be the first member of the node, since
// it is written at the node's address. An empty list leaves the anchor alone.
void give_node_list(void** anchor, void*& head, void*& tail) {
  if (head) {
    std::memcpy(tail, anchor, sizeof(void*));
    *anchor = head;
  }
  head = tail = nullptr;
}

}  // namespace

// Maturity and scale start as missing because 0 is a meaningful value for the checks; the other
// fields start at zero.
RSKVARDEF empty_request() {
  RSKVARDEF def{};
  def.maturity = missing_value();
  def.scale = missing_value();
  return def;
}

RSKVAR* new_variable(RSKCON* con, const NameHead* name) {
  auto* v = take_context_record<RSKVAR>(con, &con->free->variables, con->env_pool, kVariableRefill,
                                        "add elements to a list");
  if (!v) return nullptr;
  // The name is entered in the table before the record joins the list, so a failure has just the
  // record to give back.
  if (rsksymd(con, catalogue_table(con, kCatVariables), name, v) == 2) {
    give_free_record(&con->free->variables, v);
    return nullptr;
  }
  rskname(con, &v->name, name->text, name->length);
  append_node(con->variables_head, con->variables_tail, v);
  ++con->variables_count;
  return v;
}

RSKVAR* rskvar(RSKCON* con, const NameHead* name) {
  return static_cast<RSKVAR*>(rsksym(con, catalogue_table(con, kCatVariables), name));
}

// The type's table holds list nodes rather than variables, hence the extra step; a null type or an
// unknown name gives null.
RSKVAR* rskvc(RSKCON* con, RSKCLS* type, const NameHead* name) {
  if (!type) return nullptr;
  auto* member = static_cast<VariableListNode*>(rsksym(con, &type->variables, name));
  return member ? member->var : nullptr;
}

VariableListNode* rskvf(RSKCON* con, const NameHead* name) {
  auto* node = static_cast<VariableListNode*>(rsksym(con, &con->market->risk_factors, name));
  // A variable of the state kind is reported as not found even when its name is in the table.
  return node && node->var && node->var->kind != kKindState ? node : nullptr;
}

int rskvard(RSKCON* con, RSKVAR** out, RSKVARDEF* def) {
  // Reserved names are refused only for ordinary definitions; an import or a load may define them.
  if (rsksym(con, &con->reserved_names, &def->name) && !con->import[0] && !con->loading) {
    xpmlog(598, 1610, static_cast<int>(def->name.length), def->name.text);
    if (out) *out = nullptr;
    return 1;
  }
  // Trailing blanks are dropped first, and the prefix is compared without regard to case, so
  // "_CashFlow_x" is refused. Unlike the reserved names, this check has no exception for loading.
  int length = def->name.text ? wzstrip(def->name.text, def->name.length) : 0;
  if (length >= 10 && wzbcup(def->name.text, "_cashflow_", 10) == 0) {
    xpmlog(670, 3525, length, def->name.text);
    if (out) *out = nullptr;
    return 1;
  }
  return define_variable(con, out, def);
}

// Returns 0, the number of refusals, or 1 when a new record cannot be had; *out is written only on
// success. The reserved-name checks of rskvard are not made here. The change flags are set before
// the checks, so a refused definition sets them too.
int define_variable(RSKCON* con, RSKVAR** out, RSKVARDEF* def) {
  changed(con);
  RSKVAR s{};
  int errors = build_definition(con, &s, def);
  // The variable has not been touched yet, so a refused redefinition leaves the old one in force.
  if (errors) return errors;
  RSKTBL* table = catalogue_table(con, kCatVariables);
  auto* v = static_cast<RSKVAR*>(rsksym(con, table, &def->name));
  if (v) {
    if (!con->loading) {
      CodeText ok = kind_label(con, v->kind), ot = type_label(con, v->data_type),
               orl = role_label(con, v->role), nk = kind_label(con, s.kind),
               nt = type_label(con, s.data_type), nr = role_label(con, s.role);
      xpmlog(598, 1606, s.name.length, s.name.text, ok.length, ok.text, ot.length, ot.text,
             orl.length, orl.text, nk.length, nk.text, nt.length, nt.text, nr.length, nr.text);
    }
    s.object_kind = v->object_kind;
    // An inherited variable defined again in the current environment becomes redefined; in other
    // cases the old origin is kept.
    s.origin = v->origin == kOriginInherited && def->env == con->environment ? kOriginRedefined
                                                                             : v->origin;
    // Must come before the record is overwritten: the old lists, array data and description are
    // reachable only through v.
    rskvafc(con, v);
  } else {
    v = new_variable(con, &def->name);
    if (!v) return 1;
    s.object_kind = kVariableObjectKind;
    s.origin = def->env == con->environment ? kOriginCurrent : kOriginInherited;
  }
  s.env = def->env;
  // Keeps the variable in its place on the list, since the copy replaces the whole record. The
  // record's address does not change, so pointers to the variable held elsewhere stay good.
  s.next = v->next;
  *v = s;
  // Needed straight after the copy and before v's names are used.
  rebind_names(v);
  v->properties.stamp = kStampNone;
  PropertyStamp stamp{kStampDefined, con->definition_time};
  higher.rssptyd(con, &v->properties, &def->label, &stamp);
  if (out) *out = v;
  return 0;
}

// A null text or a length of 0 or less leaves the value blank; a negative length is not measured
// here as it is in rskvalc. A text longer than the variable is cut.
int rskvarc(RSKCON*, RSKVAR* v, const char* text, int length) {
  if (!v->value || v->value_length <= 0) return 0;
  auto* value = static_cast<char*>(v->value);
  std::memset(value, ' ', v->value_length);
  if (text && length > 0) std::memcpy(value, text, cut(length, v->value_length));
  return 0;
}

void rskvarn(RSKCON*, RSKVAR* v, double number) {
  if (v->value) std::memcpy(v->value, &number, sizeof number);
}

int rskvara(RSKCON* con, RSKVAR* v, const NameHead* referenced, const NameHead* key) {
  if (v->kind != kKindFactor) {
    CodeText k = kind_label(con, v->kind);
    xpmlog(598, 1670, static_cast<int>(referenced->length), referenced->text,
           static_cast<int>(key->length), key->text, v->name.length, v->name.text, k.length,
           k.text);
    return 1;
  }
  // One pair takes two nodes, the referenced name and then the key, while pair_count rises by one.
  // print_names relies on this order when it reads them back two at a time.
  if (append_name_node(con, &v->pairs_head, &v->pairs_tail, referenced->text, referenced->length,
                       kNameNodeRefill) != 0 ||
      append_name_node(con, &v->pairs_head, &v->pairs_tail, key->text, key->length,
                       kNameNodeRefill) != 0)
    return 1;
  ++v->pair_count;
  changed(con);
  return 0;
}

int rskvarb(RSKCON* con, RSKVAR* v, const NameHead* category) {
  if (v->kind != kKindFactor) {
    CodeText k = kind_label(con, v->kind);
    xpmlog(598, 1675, static_cast<int>(category->length), category->text, v->name.length,
           v->name.text, k.length, k.text);
    return 1;
  }
  if (append_name_node(con, &v->categories_head, &v->categories_tail, category->text,
                       category->length, kNameNodeRefill) != 0)
    return 1;
  ++v->category_count;
  changed(con);
  return 0;
}

// Makes v the spot variable of its currency pair. Roles other than the spot exchange rate end in a
// refusal, though a missing currency or an unknown pair is reported first.
int rskvarm(RSKCON* con, RSKVAR* v) {
  if (v->kind != kKindFactor) {
    xpmlog(598, 1690, v->name.length, v->name.text);
    return 1;
  }
  changed(con);
  CodeText r = role_label(con, v->role);
  if (is_ir_rate(v->role) && !v->currency_entry) {
    xpmlog(598, 1692, v->name.length, v->name.text, r.length, r.text);
    return 1;
  }
  RSKFX* fx = nullptr;
  if (is_fx_rate(v->role)) {
    // The stored codes are three characters without a terminator, so they are copied into zeroed
    // buffers of four.
    char first[4] = {}, second[4] = {};
    std::memcpy(first, v->currency, 3);
    std::memcpy(second, v->from_currency, 3);
    fx = rskfx(con, first, second);
    if (!fx) {
      xpmlog(598, 1693, v->name.length, v->name.text);
      return 1;
    }
  }
  if (v->role != kRoleFxSpot || !fx) {
    xpmlog(598, 1691, v->name.length, v->name.text, r.length, r.text);
    return 1;
  }
  // The pair's spot-variable slot.
  if (v->data_type == kTypeArray) {
    xpmlog(598, 1697, v->name.length, v->name.text, r.length, r.text, 3, v->from_currency, 3,
           v->currency, r.length, r.text);
    return 1;
  }
  // The variable that held the slot loses its mark, so that slot and mark agree; marking the same
  // variable twice changes nothing.
  if (fx->rates[0] && fx->rates[0] != v) fx->rates[0]->selected = 0;
  fx->rates[0] = v;
  v->selected = 1;
  return 0;
}

// Releases what the variable owns but keeps its name, table entry and place on the list, so that
// define_variable can refill the record.
void rskvafc(RSKCON* con, RSKVAR* v) {
  give_node_list(&con->free->dependency_nodes, v->writers_head, v->writers_tail);
  give_node_list(&con->free->dependency_nodes, v->readers_head, v->readers_tail);
  rsklstf(con, &v->pairs_head, &v->pairs_tail);
  v->pair_count = 0;
  rsklstf(con, &v->categories_head, &v->categories_tail);
  v->category_count = 0;
  if (v->data_type == kTypeArray) rskaryc(con, v);
  // A description with capacity 0 is not given to the pool, which needs the allocated size. The
  // properties are zeroed afterwards so that the freed text is not reached again.
  NameHead& d = v->properties.description;
  if (d.text && d.capacity && con->env_pool)
    con->env_pool->free(con->env_pool, d.text, d.capacity, 0);
  std::memset(&v->properties, 0, sizeof v->properties);
}

// The order matters: the table entry is removed by the variable's name and the unlinking reads its
// next pointer, so the record goes to the free list last. There is no check of the environment
// here; rskvarf makes it.
void remove_variable(RSKCON* con, RSKVAR* v) {
  rskvafc(con, v);
  rsksymf(con, catalogue_table(con, kCatVariables), &v->name);
  unlink_variable(con, v);
  give_free_record(&con->free->variables, v);
}

void rskvarf(RSKCON* con, RSKVAR* v) {
  // A variable from an inherited environment is reported and kept; one with no environment
  // recorded may be deleted.
  if (v->env && v->env != con->environment) {
    xebug("rskvarf: %s \"%*s\" %s \"%*s\".", "attempt to delete variable", v->name.length,
          v->name.text, "defined in inherited environment",
          static_cast<int>(v->env->catalog_length), v->env->catalog);
    return;
  }
  changed(con);
  remove_variable(con, v);
}

}  // namespace qor
