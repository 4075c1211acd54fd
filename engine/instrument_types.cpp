// Instrument types: definition (with the access checks of the current and inherited
// environments), declarations, defaults and actions, the build that derives members, system
// variable slots, record length, currencies and action targets, clearing, deletion and
// printing.
#include "engine/instrument_types.h"

#include <algorithm>
#include <cstring>

#include "engine/audit.h"
#include "engine/context_blocks.h"
#include "engine/environment_routines.h"
#include "engine/free_list.h"
#include "engine/higher_routines.h"
#include "engine/linked_list.h"
#include "engine/methods.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "engine/value_nodes.h"
#include "engine/variables.h"
#include "host/dates.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kTypeRefill = 10;
constexpr int kNameRefill = 100;
constexpr int kMemberRefill = 1000;
constexpr int kTypeTableSize = 40;
// These are the value_type codes of rskdflt. The data set reader passes them as plain 1 and 2, so
// the numbers must not change.
constexpr int kValueNumericRequest = 1, kValueCharacterRequest = 2;
// The mode tells rsssec which use is checked: 1 for defining a type in the current environment, 2
// for redefining one that belongs to it, 3 for redefining one from another environment, 4 for
// reading.
constexpr int kSecurityMode1 = 1, kSecurityMode2 = 2, kSecurityMode3 = 3, kSecurityMode4 = 4;

RSKTBL* types_table(RSKCON* con) { return catalogue_table(con, kCatInstrumentTypes); }

InstrumentBlock* block_of(RSKCON* con) { return con->instrument_block; }

// The kind's display name into buf; its length.
int kind_name(char* buf, int room) {
  // The clamp keeps the length between 0 and one less than the buffer, 0 to 47 for the 48-byte
  // buffers used here, whatever the lookup returns.
  int n = higher.rssobds(kObjInstrumentType, buf);
  return std::clamp(n, 0, room - 1);
}

// The owner field is padded with blanks, and a user name longer than the field is cut to fit.
void take_owner_from_user(RSKCON* con, RSKCLS* t) {
  RSKSEC& s = t->properties.security;
  int n = std::clamp(con->user_name_length, 0, static_cast<int>(sizeof s.owner));
  std::memset(s.owner, ' ', sizeof s.owner);
  std::memcpy(s.owner, con->user_name, n);
  s.owner_length = n;
}

// The system-variable slot of the type that a variable fills, or null.
RSKVAR** system_slot(RSKCON* con, RSKCLS* t, RSKVAR* v) {
  struct Slot {
    SystemVariable sys;
    RSKVAR* RSKCLS::*field;
  };
  static const Slot kSlots[] = {
      {kSysHolding, &RSKCLS::holding},
      {kSysShortPosition, &RSKCLS::short_position},
      {kSysCounterpartyID, &RSKCLS::counterparty_id},
      {kSysNettingSetID, &RSKCLS::netting_set_id},
      {kSysCollateral, &RSKCLS::collateral},
      {kSysMaturityDate, &RSKCLS::maturity_date},
      {kSysCurrency, &RSKCLS::currency},
      {kSysALtype, &RSKCLS::al_type},
      {kSysALPosition, &RSKCLS::al_position},
  };
  // The variable is recognised by its address in con->system_vars and not by its name. The result
  // is the address of the slot, so that addvar can fill it.
  for (const Slot& s : kSlots)
    if (con->system_vars[s.sys] == v) return &(t->*s.field);
  return nullptr;
}

// rskclsc leaves these slots alone, so a rebuild must empty them here, or a slot would go on
// pointing to a variable that is no longer a member.
void clear_system_slots(RSKCLS* t) {
  t->holding = t->short_position = t->counterparty_id = t->netting_set_id = nullptr;
  t->collateral = t->maturity_date = t->currency = t->al_type = t->al_position = nullptr;
}

// A currency variable needs two of these nodes, one for the member list and one for the currency
// list, since a node is linked into one list only.
VariableListNode* new_member(RSKCON* con, RSKVAR* v) {
  auto* node = take_context_record<VariableListNode>(
      con, &con->free->variable_list_nodes, con->env_pool, kMemberRefill, "add elements to a list");
  if (node) node->var = v;
  return node;
}

// Replacing the method drops the old target and check state, so the slot has no target until
// check_action has looked the method up.
void set_slot(RSKCON* con, TypeAction* slot, const char* name, int length, int code) {
  rskname(con, &slot->method, name, length);
  slot->code = code;
  slot->check_state = kActionUnchecked;
  slot->target = nullptr;
  slot->set = 1;
}

// Adds one variable to the member list of the target type; 0 or 1.
int addvar(RSKCON* con, RSKCLS* target, const NameHead* name) {
  RSKVAR* v = rskvar(con, name);
  if (!v) {
    // The guard is still set while base types are being added, so a variable missing from a base
    // gives no message for the derived type, though the code is still 1. The type's own
    // declarations are added with the guard cleared and are reported.
    if (!target->guard)
      xpmlog(598, 1050, static_cast<int>(name->length), name->text, target->name.length,
             target->name.text);
    return 1;
  }
  if (!has_attr(v, kAttrInstrumentTable)) {
    xpmlog(598, 1051, static_cast<int>(name->length), name->text, target->name.length,
           target->name.text);
    return 1;
  }
  // A variable declared again (by the type and one of its base types) is one member: a
  // second node would lay it out twice in the instrument record.
  if (rsksym(con, &target->variables, &v->name)) return 0;
  VariableListNode* node = new_member(con, v);
  if (!node) return 1;
  // A result of 2 means the name could not be entered. The node is not linked anywhere yet and
  // goes straight back to the free list.
  if (rsksymd(con, &target->variables, &v->name, node) == 2) {
    give_free_record(&con->free->variable_list_nodes, node);
    return 1;
  }
  // rskclsc lowers this count again for each member it releases, so the count must rise only
  // together with a node that gets linked.
  ++v->type_use_count;
  if (RSKVAR** slot = system_slot(con, target, v)) *slot = v;
  // A quadratic type gets the built-in price action in place of any declared one. It is set again
  // with every member, so its target ends as the last variable added.
  if (target->quadratic) {
    set_slot(con, &target->price, kDeltaGamma, static_cast<int>(std::strlen(kDeltaGamma)),
             kActionPrice);
    target->price.check_state = kActionBuiltin;
    target->price.target = v;
  }
  append_node(target->members_head, target->members_tail, node);
  ++target->members_count;
  // The length so far is first aligned for the variable's storage type, then grows by its size. If
  // alignment brings 9 to 16, an 8-byte variable makes the length 24. The order of members
  // therefore affects the record length.
  target->record_length = rskalgn(target->record_length, &v->storage_type) + v->storage_size;
  if (v->data_type == kTypeCurcode) {
    VariableListNode* cur = new_member(con, v);
    if (!cur) return 1;
    append_node(target->currencies_head, target->currencies_tail, cur);
    ++target->currencies_count;
  }
  return 0;
}

// Builds the member list of target from source and, first, its base types; the largest code.
int get_varlist(RSKCON* con, RSKCLS* target, RSKCLS* source) {
  // A set guard means the chain of bases has come back to a type still being visited. With A based
  // on B and B based on A, building A visits A, B and A again, where this test ends the recursion
  // with message 1060.
  if (source->guard) {
    xpmlog(598, 1060, source->name.length, source->name.text, target->name.length,
           target->name.text);
    return 1;
  }
  source->guard = 1;
  int result = 0;
  // The base is looked up by name at every build, so it may be defined after the types that use
  // it. One that is not found gives message 1061 but does not raise the result.
  if (source->base_name.length) {
    auto* base = static_cast<RSKCLS*>(rsksym(con, types_table(con), &source->base_name));
    if (base) {
      source->base = base;
      result = get_varlist(con, target, base);
    } else {
      xpmlog(598, 1061, source->name.length, source->name.text, source->base_name.length,
             source->base_name.text, source->base_name.length, source->base_name.text,
             target->name.length, target->name.text);
    }
  }
  // The guard must be cleared before the loop, because addvar reads it to decide whether a missing
  // variable is reported. Base members are already in place, so they come first in the record.
  source->guard = 0;
  for (NameListNode* d = source->declared_head; d; d = d->next)
    result = std::max(result, addvar(con, target, &d->name));
  return result;
}

// Checks one action slot; 0, or 1 for a method of the wrong kind or a bad action code.
int check_action(RSKCON* con, RSKCLS* t, TypeAction* slot, bool report) {
  // An unset slot has nothing to check, and the built-in price has a variable as its target, which
  // a method lookup must not replace.
  if (!slot->set || slot->check_state == kActionBuiltin) return 0;
  slot->check_state = kActionChecked;
  RSKOBJF* entry = rsktrn(con, &slot->method);
  auto* m = static_cast<RSKTRN*>(higher.rssofiq(con, entry, 0));
  // A method that is not found counts as no error and the result stays 0. The message appears only
  // on request and not while an environment is loading.
  if (!m) {
    if (report && !con->loading)
      xpmlog(598, 1202, slot->method.length, slot->method.text, t->name.length, t->name.text);
    return 0;
  }
  slot->target = m;
  if (slot->code == kActionInput) {
    if (m->kind == kMethodInput) return 0;
    const char* keyword = nullptr;
    int n = rskcnac(con, slot->code, &keyword);
    xpmlog(598, 1218, n, keyword, t->name.length, t->name.text, m->name.length, m->name.text);
    return 1;
  }
  if (slot->code == kActionPrice) {
    if (m->kind == kMethodPrice) return 0;
    xpmlog(598, 1216, t->name.length, t->name.text, m->name.length, m->name.text);
    return 1;
  }
  xebug("rskcls: bad action code %i for %*s.", slot->code, t->name.length, t->name.text);
  return 1;
}

void print_action(RSKCON* con, const TypeAction* slot) {
  if (!slot->set) return;
  const char* keyword = nullptr;
  int n = rskcnac(con, slot->code, &keyword);
  xpsout(" ");
  xpmout(598, 2014, n, keyword, slot->method.length, slot->method.text);
}

void unlink_type(RSKCON* con, RSKCLS* t) {
  InstrumentBlock* b = block_of(con);
  // The count drops only if the type really was in the list. Derived types keep their base_name,
  // so the next build looks the name up again.
  if (unlink_node(b->types_head, b->types_tail, t)) --b->types_count;
  // No other type keeps the deleted one as its base.
  for (auto* at = static_cast<RSKCLS*>(b->types_head); at; at = at->next)
    if (at->base == t) at->base = nullptr;
}

bool may_read(RSKCON* con, RSKCLS* t) {
  return higher.rsssec(con, &t->properties.security, kAccessRead, t->env, t->name.text, t->name.length,
                kObjInstrumentType, kSecurityMode4) != 0;
}

}  // namespace

// Null has two meanings: an unknown name, which gives no message here, and a type the user may not
// read, which gives message 3804. The build code goes through rsksym directly and so skips this
// access check.
RSKCLS* rskcls(RSKCON* con, const NameHead* name) {
  auto* t = static_cast<RSKCLS*>(rsksym(con, types_table(con), name));
  if (!t || may_read(con, t)) return t;
  char kind[48];
  int n = kind_name(kind, sizeof kind);
  xpmlog(598, 3804, "read", n, kind, t->name.length, t->name.text);
  return nullptr;
}

// An existing type is emptied and filled again in the same record, so pointers to it stay valid. A
// new one is entered in the symbol table and the type list. Members are not derived here but at
// the next build.
int rskclsd(RSKCON* con, RSKCLS** out, const NameHead* name, const NameHead* base_name,
            const NameHead* description, int cash_flows, int quadratic, RSKENV* env) {
  *out = nullptr;
  if (!con->environment && higher.rssenvt(con) != 0) return 1;
  RSKENV* current = con->environment;
  char kind[48];
  int kind_length = kind_name(kind, sizeof kind);
  // Access is not checked while an environment is loading. The checks on an existing type further
  // down are skipped in the same way.
  if (!con->loading && !higher.rsssec(con, &current->security, kAccessWrite, current, name->text,
                               name->length, kObjInstrumentType, kSecurityMode1)) {
    xpmlog(598, 3801, static_cast<int>(name->length), name->text);
    return 1;
  }
  // The record is taken before it is known whether the type exists. If it does, the record goes
  // back to the free list and the existing one is used.
  auto* t = take_context_record<RSKCLS>(con, &con->free->instrument_types, con->env_pool,
                                        kTypeRefill, "add elements to a list");
  if (!t) return 1;
  std::memset(t->name.buffer, ' ', sizeof t->name.buffer);
  rskname(con, &t->name, name->text, name->length);
  InstrumentBlock* b = block_of(con);
  b->longest_type_name = std::max<std::int32_t>(b->longest_type_name, t->name.length);
  if (auto* old = static_cast<RSKCLS*>(rsksym(con, types_table(con), name))) {
    give_free_record(&con->free->instrument_types, t);
    t = old;
    bool take_over = false;
    if (!con->loading) {
      if (t->env == current) {
        if (!higher.rsssec(con, &t->properties.security, kAccessWrite, t->env, t->name.text,
                    t->name.length, kObjInstrumentType, kSecurityMode2)) {
          xpmlog(598, 3802, kind_length, kind, t->name.length, t->name.text);
          return 1;
        }
      } else {
        if (!higher.rsssec(con, &t->properties.security, kAccessWrite, t->env, t->name.text,
                    t->name.length, kObjInstrumentType, kSecurityMode3)) {
          const RSKENV* from = t->env ? t->env : current;
          xpmlog(598, 3803, static_cast<int>(from->catalog_length), from->catalog, kind_length,
                 kind, t->name.length, t->name.text, t->name.length, t->name.text, kind_length,
                 kind, t->name.length, t->name.text);
        }
        take_over = true;
      }
    }
    // Clearing empties the property record; the type keeps its security record, and a type
    // taken over from an inherited environment belongs to the current user.
    RSKSEC security = t->properties.security;
    // Clearing also releases the old declarations, defaults, actions and description, so nothing
    // of the earlier definition remains in the new one.
    rskclsc(con, t, 0);
    t->properties.security = security;
    if (take_over) take_owner_from_user(con, t);
    t->env = env;
    // Only a type that came from an inherited environment and now belongs to the current one
    // becomes redefined. Other origins are kept.
    if (t->origin == kOriginInherited && env == current) t->origin = kOriginRedefined;
    rskname(con, &t->name, name->text, name->length);
  } else {
    // Either step can fail, so the undo removes the symbol before the record is given back.
    // Otherwise the table would still lead to a record on the free list.
    if (rsksymd(con, types_table(con), &t->name, t) == 2 ||
        rsktbla(con, &t->variables, kTypeTableSize, nullptr, con->env_pool, &con->free->symbols,
                0) != 0) {
      rsksymf(con, types_table(con), &t->name);
      give_free_record(&con->free->instrument_types, t);
      return 1;
    }
    append_node(b->types_head, b->types_tail, t);
    ++b->types_count;
    t->object_kind = kObjInstrumentType;
    t->env = env;
    t->origin = env == current ? kOriginCurrent : kOriginInherited;
    if (!con->loading) take_owner_from_user(con, t);
  }
  t->properties.stamp = kStampNone;
  PropertyStamp stamp{kStampDefined, wzdttme()};
  // On failure the type remains in the table and the list, while the caller gets code 1 and a null
  // pointer.
  if (higher.rssptyd(con, &t->properties, description, &stamp) != 0) return 1;
  rskname(con, &t->base_name, base_name ? base_name->text : nullptr,
          base_name && base_name->text ? base_name->length : 0);
  // Null here may only mean that the base is not defined yet. get_varlist looks for it again at
  // the build.
  t->base = t->base_name.length ? static_cast<RSKCLS*>(rsksym(con, types_table(con), &t->base_name))
                                : nullptr;
  t->cash_flows = cash_flows ? 1 : 0;
  t->quadratic = quadratic ? 1 : 0;
  *out = t;
  // A changed type may give its warnings once more. The loaded mark on the next line keeps rskclsi
  // from warning about a missing currency in a type that came in with an environment.
  t->warned = 0;
  t->loaded = con->loading;
  con->env_changed = 1;
  con->type_rebuild_pending = 1;
  if (!con->loading && con->audit) {
    const RSKSEC& s = t->properties.security;
    rskadtp(con, 598, 3905, con->user_name_length, con->user_name, s.group_length, s.group,
            wzdttme(), kind_length, kind, t->name.length, t->name.text);
  }
  return 0;
}

// Only the name is recorded. Whether the variable exists, may be used in an instrument and is
// already a member is decided by addvar at the build.
int rskclsv(RSKCON* con, RSKCLS* t, const NameHead* name) {
  if (append_name_node(con, &t->declared_head, &t->declared_tail, name->text, name->length,
                       kNameRefill) != 0)
    return 1;
  ++t->declared_count;
  t->warned = 0;
  con->type_rebuild_pending = 1;
  return 0;
}

int rskdflt(RSKCON* con, RSKCLS* t, const NameHead* name, double number, const char* text,
            int length, int value_type) {
  RSKVAL* node = nullptr;
  int rc;
  if (value_type == kValueNumericRequest) {
    rc = rskvaln(con, &node, nullptr, number);
  } else if (value_type == kValueCharacterRequest) {
    rc = rskvalc(con, &node, nullptr, text, length);
  } else {
    xebug("rskdflt: invalid type code %i for %*s", value_type, static_cast<int>(name->length),
          name->text);
    return 1;
  }
  // A code of 0 without a node is turned into 1, so the caller sees a failure in that case too.
  if (rc != 0 || !node) return rc ? rc : 1;
  rskname(con, &node->name, name->text, name->length);
  node->link = nullptr;
  // Defaults are chained through link in the order given, which is also the order in which they
  // are printed and written out. Their variables are looked up later, in rskclsi.
  if (t->defaults_tail)
    t->defaults_tail->link = node;
  else
    t->defaults_head = node;
  t->defaults_tail = node;
  ++t->defaults_count;
  return 0;
}

int rskactd(RSKCON* con, RSKCLS* t, int code, const NameHead* method) {
  TypeAction* slot = nullptr;
  if (code == kActionInput) {
    // Input methods add up to kMaxInputActions, whereas a second price or transaction method
    // replaces the first.
    if (t->input_count >= kMaxInputActions) {
      xpmlog(598, 1214, kMaxInputActions, t->name.length, t->name.text, kMaxInputActions);
      return 1;
    }
    slot = &t->inputs[t->input_count++];
  } else if (code == kActionPrice) {
    slot = &t->price;
  } else if (code == kActionTransaction) {
    slot = &t->transaction;
  } else {
    xebug("rskactd: bad action code %i for %*s.", code, t->name.length, t->name.text);
    return 1;
  }
  set_slot(con, slot, method->text, method->length, code);
  // The result is ignored because rskclsi repeats the check. With reporting off, a method that is
  // not found stays silent, but one of the wrong kind still gives its message.
  check_action(con, t, slot, false);
  t->warned = 0;
  con->type_rebuild_pending = 1;
  return 0;
}

// Everything derived is thrown away and made again from the declarations, so the build can be
// repeated at will. The steps depend on each other: members first, then the defaults and the
// currency test that rely on them.
int rskclsi(RSKCON* con, RSKCLS* t) {
  rskclsc(con, t, 1);
  clear_system_slots(t);
  int result = std::max(get_varlist(con, t, t), 0);
  for (RSKVAL* d = t->defaults_head; d; d = d->link) {
    // A default has to name a member of this type, so this lookup must follow get_varlist. A
    // failed lookup leaves var null, which rskclsp prints as not found.
    d->var = rskvc(con, t, &d->name);
    if (!d->var) {
      xpmlog(598, 1082, d->name.length, d->name.text, t->name.length, t->name.text);
      result = std::max(result, 1);
    }
  }
  // The INSTRUMENT statement checks its type and the rebuild after the statements that define
  // types checks every type again: a type's warnings are given once until it changes.
  const bool report = !t->warned;
  for (int i = 0; i < t->input_count; ++i)
    result = std::max(result, check_action(con, t, &t->inputs[i], report));
  result = std::max(result, check_action(con, t, &t->price, report));
  if (t->transaction.set)
    result = std::max(result, check_action(con, t, &t->transaction, report));
  // The currency slot was filled by addvar if the currency system variable is a member, inherited
  // or declared. Types with cash flows are excused from having one.
  if (report && !con->loading && !t->loaded && !t->currency && !t->cash_flows)
    xpmlog(598, 1602, t->name.length, t->name.text);
  t->warned = 1;
  return result;
}

// The types can be built in any order, since get_varlist reads the declarations of a base and not
// its finished member list.
int rskclbi(RSKCON* con) {
  int result = 0;
  for (RSKSYM* s = types_table(con)->head; s; s = s->list)
    if (s->value) result = std::max(result, rskclsi(con, static_cast<RSKCLS*>(s->value)));
  // The pending mark is cleared even when a type failed, so the failure is kept in
  // type_rebuild_failed instead of causing another rebuild.
  con->type_rebuild_pending = 0;
  con->type_rebuild_failed = result != 0;
  return result;
}

// With keep_declarations set, only what a build derives is released, as rskclsi needs. Without it
// the type is emptied completely, for a new definition or for deletion.
void rskclsc(RSKCON* con, RSKCLS* t, int keep_declarations) {
  // The use counts must be lowered while the member list still exists, because the next step hands
  // its nodes to the free list.
  for (VariableListNode* m = t->members_head; m; m = m->next)
    if (m->var && m->var->type_use_count > 0) --m->var->type_use_count;
  give_free_list(&con->free->variable_list_nodes, t->members_head, t->members_tail);
  give_free_list(&con->free->variable_list_nodes, t->currencies_head, t->currencies_tail);
  t->members_head = t->members_tail = nullptr;
  t->currencies_head = t->currencies_tail = nullptr;
  t->members_count = t->currencies_count = 0;
  t->record_length = 0;
  if (t->variables.buckets) rsktblc(con, &t->variables, 0);
  // The built-in price was put there by addvar and goes away with the members, so a type that is
  // no longer quadratic does not keep it. A price method set through rskactd survives a rebuild.
  if (t->price.check_state == kActionBuiltin) t->price = TypeAction{};
  if (keep_declarations) return;
  rsklstf(con, &t->declared_head, &t->declared_tail);
  t->declared_count = 0;
  for (RSKVAL* d = t->defaults_head; d;) {
    // The link is read before rskvalf releases the node that holds it.
    RSKVAL* next = d->link;
    rskvalf(con, d);
    d = next;
  }
  t->defaults_head = t->defaults_tail = nullptr;
  t->defaults_count = 0;
  for (TypeAction& a : t->inputs) a = TypeAction{};
  t->input_count = 0;
  t->price = TypeAction{};
  t->transaction = TypeAction{};
  NameHead& d = t->properties.description;
  // The text is returned to the pool only when it has a capacity, which is also the size given
  // back. The record is reset afterwards, since that wipes the pointer.
  if (d.text && d.capacity && con->env_pool)
    con->env_pool->free(con->env_pool, d.text, d.capacity, 0);
  t->properties = PropertyRecord{};
}

// The symbol is removed by the type's own name, and the list is repaired through its links, so the
// record can go to the free list only as the last step.
void rskclsf(RSKCON* con, RSKCLS* t) {
  rskclsc(con, t, 0);
  rsksymf(con, types_table(con), &t->name);
  if (t->variables.buckets) rsktblf(con, &t->variables);
  unlink_type(con, t);
  con->env_changed = 1;
  // Types based on the deleted one still hold its variables as members until the next rebuild.
  con->type_rebuild_pending = 1;
  give_free_record(&con->free->instrument_types, t);
}

// Members, record length and currencies are results of the last build, so a type declared but not
// yet built prints without them.
void rskclsp(RSKCON* con, RSKCLS* t) {
  xpmout(598, 2010, t->name.length, t->name.text, t->base_name.length, t->base_name.text);
  xpmout(598, 2011, t->members_count, t->record_length);
  int number = 0;
  for (VariableListNode* m = t->members_head; m; m = m->next) {
    RSKVAR* v = m->var;
    CodeText type = type_label(con, v->data_type);
    const char* storage = nullptr;
    int storage_length = rskcsst(con, v->storage_type.code, v->storage_type.flags, &storage);
    CodeText role = role_label(con, v->role);
    xpmout(598, 2012, ++number, v->name.length, v->name.text, type.length, type.text,
           storage_length, storage, v->storage_size, role.length, role.text, v->format.length,
           v->format.text);
  }
  if (t->currencies_count) {
    PrintLine line;
    line.add_message(598, 2017, t->currencies_count);
    for (VariableListNode* c = t->currencies_head; c; c = c->next)
      line.add(" %*s", c->var->name.length, c->var->name.text);
    line.flush();
  }
  if (t->cash_flows)
    xpmout(598, 2013, "Cash Flows");
  else if (t->quadratic)
    xpmout(598, 2013, "Quadratic");
  for (int i = 0; i < t->input_count; ++i) print_action(con, &t->inputs[i]);
  print_action(con, &t->price);
  print_action(con, &t->transaction);
  if (t->defaults_count) {
    xpmout(598, 2016, t->defaults_count);
    int k = 0;
    // The number k runs over found and missing defaults alike, so it matches the position in the
    // list.
    for (RSKVAL* d = t->defaults_head; d; d = d->link) {
      PrintLine line;
      if (d->var) {
        line.add("          %2i. %m%*s = ", ++k, d->name.length, d->name.text);
        add_value_text(line, d);
      } else {
        line.add("          %2i. %mVariable Not Found: \"%*s\"", ++k, d->name.length, d->name.text);
      }
      line.flush();
    }
  }
  xpsout(" ");
}

void rskclbp(RSKCON* con, int show_security) {
  InstrumentBlock* b = block_of(con);
  if (b->types_count == 0) {
    xpmout(598, 16);
    return;
  }
  xpmout(598, 15, b->types_count);
  char kind[48];
  int kind_length = kind_name(kind, sizeof kind);
  for (RSKSYM* s = types_table(con)->head; s; s = s->list) {
    auto* t = static_cast<RSKCLS*>(s->value);
    if (!t) continue;
    if (show_security) {
      xpmout(598, 3800, kind_length, kind, t->name.length, t->name.text);
      higher.rssseca(con, &t->properties.security, t->env, t->name.text, t->name.length,
              kObjInstrumentType, 4, nullptr);
    }
    // Types the user may not read are left out without a message, although the count printed above
    // includes them.
    if (may_read(con, t)) rskclsp(con, t);
  }
}

void rskclbf(RSKCON*) { xebug("rskclbf not done yet."); }

}  // namespace qor
