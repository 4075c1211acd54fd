// Instrument types as TRANSACTION_TYPE lists and their RISK1 entries.
#include "envstore/instrument_type_lists.h"

#include <cstring>
#include <string>

#include "engine/code_tables.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/value_nodes.h"
#include "envstore/access_rights.h"
#include "envstore/env_internal.h"
#include "records/env_record.h"
#include "envstore/list_access.h"
#include "engine/list_pool.h"
#include "envstore/object_catalog.h"
#include "envstore/object_internal.h"
#include "envstore/object_properties.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

constexpr char kEntryType[] = "RISK1   ";
// The kinds of a default as the instrument types take them.
constexpr int kValueNumericRequest = 1, kValueCharacterRequest = 2;

NameHead head_of(const ListText& t) {
  return NameHead{0, static_cast<std::uint16_t>(t.length > 0xFFFF ? 0xFFFF : t.length),
                  const_cast<char*>(t.text)};
}

// A text compared as if padded with blanks.
bool padded_equal(const ListText& t, const char* word) {
  int n = static_cast<int>(std::strlen(word));
  if (t.length < n || std::memcmp(t.text, word, n) != 0) return false;
  for (int i = n; i < t.length; ++i)
    if (t.text[i] != ' ') return false;
  return true;
}

// The ACTIONS sublist of one defined method slot; a slot whose keyword or label is empty, or
// that cannot be written, is left out.
void put_action(RSKCON* con, SLIST* actions, SLPOOL* pool, const TypeAction& slot, int code,
                const char* caller) {
  const char *keyword = nullptr, *label = nullptr;
  int keyword_length = rskcnac(con, code, &keyword);
  int label_length = rskcsac(con, code, &label);
  if (keyword_length <= 0 || label_length <= 0) return;
  std::string name(keyword, keyword_length);
  SLIST* method = new_named_sublist(actions, pool, name.c_str(), caller);
  if (!method) return;
  if (rsoinsc(method, label, label_length, "DESC", -1, caller) == 0)
    // An insertion into a list it holds cannot fail.
    (void)rsoinsc(method, slot.method.text, slot.method.length, "FUNCTION", -1, caller);
}

// Adds what a type's entry stores beside its TRANSACTION_TYPE items: PROPERTIES (once they were
// set) and the security items; 0 or 1.
int complete_entry_list(RSKCON* con, RSKCLS* t, SLIST* list, SLPOOL* pool) {
  int failed = 0;
  if (t->properties.stamp != kStampNone) {
    SLIST* properties = properties_sublist(list, pool);
    if (!properties) xpmlog(598, 113, 11, "SAVE_OBJECT");
    failed |= !properties || rssptyg(con, &t->properties, properties) != 0;
  }
  failed |= rsssecg(&t->properties.security, list, pool);
  return failed;
}

// The kind of the method at position of an ACTIONS list: the sublist's name is its action
// keyword (INPUT, PRICE, ...), as rssclsg writes it; a sublist not named by a keyword is taken by
// its DESC label. The description a client gives a method never decides its kind when the name
// does. 0 when neither names a kind.
int action_kind(RSKCON* con, const SLIST* actions, int position, const ListText& desc) {
  SLITEM item{};
  if (slitem(actions, position, &item) == 0 && item.name && item.name_len > 0)
    if (int code = rskcdac(con, item.name, item.name_len); code > 1) return code;
  int code = rskcdad(con, desc.text, desc.length);
  return code > 1 ? code : 0;
}

}  // namespace

int rssclsg(RSKCON* con, RSKCLS* t, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* record = t->cash_flows ? "CASHFLOWS" : t->quadratic ? "QUADRATIC" : "NONE";
  if (rsoinsc(list, "TRANSACTION_TYPE", -1, "OBJTYPE", -1, caller) ||
      rsoinsc(list, t->name.text, t->name.length, "NAME", -1, caller) ||
      rsoinsc(list, t->base_name.text, t->base_name.length, "SUPER", -1, caller) ||
      rsoinsc(list, record, -1, "VALRECORD", -1, caller))
    return 1;
  // VALRECORD holds one of the two flags; both travel beside it.
  if (rsoinsd(list, t->cash_flows ? 1 : 0, "CASHFLOWS", -1, caller) ||
      rsoinsd(list, t->quadratic ? 1 : 0, "QUADRATIC", -1, caller))
    return 1;
  SLIST* variables = new_named_sublist(list, pool, "VARIABLES", caller);
  if (!variables) return 1;
  for (NameListNode* d = t->declared_head; d; d = d->next)
    if (SLIST* v = new_named_sublist(variables, pool,
                                     std::string(d->name.text, d->name.length).c_str(), caller))
      // An insertion into a list it holds cannot fail.
      (void)rsoinsc(v, d->name.text, d->name.length, "NAME", -1, caller);
  SLIST* defaults = new_named_sublist(list, pool, "DEFAULTS", caller);
  if (!defaults) return 1;
  for (RSKVAL* d = t->defaults_head; d; d = d->link) {
    SLIST* v = new_named_sublist(defaults, pool, std::string(d->name.text, d->name.length).c_str(),
                                 caller);
    if (!v) continue;
    int storage = d->var ? d->var->storage_type.code : 0;
    if (storage == kStoreDouble || (!d->var && d->value_type == kValueNumeric))
      // An insertion into a list it holds cannot fail.
      (void)rsoinsd(v, d->number, "DEFAULT_N", -1, caller);
    else if (storage == kStoreChar || storage == kStoreCurString ||
             (!d->var && d->value_type == kValueCharacter))
      // An insertion into a list it holds cannot fail.
      (void)rsoinsc(v, d->text.text, d->text.length, "DEFAULT_C", -1, caller);
    (void)rsoinsc(v, d->name.text, d->name.length, "NAME", -1, caller);
  }
  SLIST* actions = new_named_sublist(list, pool, "ACTIONS", caller);
  if (!actions) return 1;
  for (int i = 0; i < t->input_count && i < kMaxInputActions; ++i)
    if (t->inputs[i].set) put_action(con, actions, pool, t->inputs[i], kActionInput, caller);
  if (t->price.set) put_action(con, actions, pool, t->price, kActionPrice, caller);
  if (t->transaction.set)
    put_action(con, actions, pool, t->transaction, kActionTransaction, caller);
  return 0;
}

int rssclss(RSKCON* con, SLIST* list, SLPOOL*, const char* caller, RSKCLS** result, RSKENV* env) {
  ListText name{}, super{}, record{};
  if (rsogetc(list, "NAME", -1, &name, caller) || rsogetc(list, "SUPER", -1, &super, caller) ||
      rsogetc(list, "VALRECORD", -1, &record, caller))
    return 1;
  int cash_flows = padded_equal(record, "CASHFLOWS");
  int quadratic = padded_equal(record, "QUADRATIC");
  // Both flags, when written beside VALRECORD, take over from it.
  double flag = 0;
  if (slgnd(list, "CASHFLOWS", -1, &flag, missing_value()) == 0 && !is_missing(flag))
    cash_flows = flag != 0;
  if (slgnd(list, "QUADRATIC", -1, &flag, missing_value()) == 0 && !is_missing(flag))
    quadratic = flag != 0;
  NameHead n = head_of(name), base = head_of(super);
  RSKCLS* t = nullptr;
  if (rskclsd(con, &t, &n, &base, nullptr, cash_flows, quadratic, env ? env : con->environment) !=
          0 ||
      !t)
    return 1;
  if (result) *result = t;

  SLIST* variables = nullptr;
  if (rsogetl(list, "VARIABLES", -1, &variables, caller) != 0) return 1;
  for (int i = 1; i <= slnitm(variables); ++i) {
    SLIST* v = nullptr;
    if (rsoitml(variables, i, nullptr, &v, caller) != 0) break;
    ListText var{};
    if (rsogetc(v, "NAME", -1, &var, caller) != 0) continue;
    NameHead vn = head_of(var);
    // Only memory can refuse a declared variable (reported): the type is not read without it.
    if (rskclsv(con, t, &vn) != 0) return 1;
  }
  SLIST* defaults = nullptr;
  if (rsogetl(list, "DEFAULTS", -1, &defaults, caller) == 0)
    for (int i = 1; i <= slnitm(defaults); ++i) {
      SLIST* d = nullptr;
      if (rsoitml(defaults, i, nullptr, &d, caller) != 0) break;
      ListText var{};
      if (rsogetc(d, "NAME", -1, &var, caller) != 0) continue;
      NameHead vn = head_of(var);
      double number = 0;
      char text[kValueTextMax + 1];
      int length = 0;
      // Only memory can refuse a default (reported): the type is not read without it.
      if (slgnd(d, "DEFAULT_N", -1, &number, 0) == 0) {
        if (rskdflt(con, t, &vn, number, nullptr, 0, kValueNumericRequest) != 0) return 1;
      } else if (slgnc(d, "DEFAULT_C", -1, text, sizeof text, &length) == 0) {
        if (rskdflt(con, t, &vn, 0, text, length > kValueTextMax ? kValueTextMax : length,
                    kValueCharacterRequest) != 0)
          return 1;
      } else
        xebug("rssclss: missing DEFAULT_x item for \"%*s\".", static_cast<int>(vn.length), vn.text);
    }
  SLIST* actions = nullptr;
  if (rsogetl(list, "ACTIONS", -1, &actions, caller) != 0) return 1;
  // The first method that cannot be read or attached decides the result.
  int failed = 0;
  for (int i = 1; i <= slnitm(actions); ++i) {
    SLIST* a = nullptr;
    if (rsoitml(actions, i, nullptr, &a, caller) != 0) return 1;
    ListText desc{}, function{};
    if (rsogetc(a, "DESC", -1, &desc, caller) != 0 ||
        rsogetc(a, "FUNCTION", -1, &function, caller) != 0) {
      failed = 1;
      continue;
    }
    int length = function.length;
    while (length > 0 && function.text[length - 1] == ' ') --length;
    if (length == 0) continue;
    int code = action_kind(con, actions, i, desc);
    if (code != kActionInput && code != kActionPrice && code != kActionTransaction) {
      SLITEM item{};
      slitem(actions, i, &item);
      xpmlog(598, 3093, item.name_len, item.name ? item.name : "", desc.length, desc.text,
             t->name.length, t->name.text);
      failed = 1;
      continue;
    }
    NameHead method{0, static_cast<std::uint16_t>(length), const_cast<char*>(function.text)};
    if (rskactd(con, t, code, &method) != 0) failed = 1;
  }
  return failed;
}

int instrument_type_list_get(RSKCON* con, void* record, SLIST* list, SLPOOL* pool,
                             const char* caller) {
  return record ? rssclsg(con, static_cast<RSKCLS*>(record), list, pool, caller) : 1;
}

int instrument_type_list_set(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                             void** result, RSKOBJF* owner) {
  RSKCLS* type = nullptr;
  int rc = rssclss(con, list, pool, caller, &type, owner ? owner->env : nullptr);
  if (result) *result = type;
  return rc;
}

int rssclsl(RSKCON* con, const NameHead* name, const NameHead* entry, RSKENV* env) {
  SLIST* list = read_env_entry(con, env, entry, kEntryType, "LOAD_CLASS", 3090, name);
  if (!list) return 1;
  RSKCLS* t = nullptr;
  int rc = instrument_type_restore(con, list, env_list_pool(con), env, &t);
  if (rc != 0) xpmlog(598, 3091, static_cast<int>(name->length), name->text);
  sldel(list, kSlWithSublists);
  return rc;
}

int instrument_type_restore(RSKCON* con, SLIST* list, SLPOOL* pool, RSKENV* env,
                            RSKCLS** result) {
  RSKCLS* t = nullptr;
  int rc = rssclss(con, list, pool, "", &t, env);
  // A type that was defined keeps its properties and, above all, its protection.
  if (t) {
    t->properties.stamp = kPropertiesSet;
    rssptya(con, &t->properties, list);
    rsssecr(&t->properties.security, list);
  }
  if (result) *result = t;
  return rc;
}

int instrument_type_snapshot(RSKCON* con, RSKCLS* t, SLIST* list, SLPOOL* pool) {
  if (rssclsg(con, t, list, pool, "") != 0) return 1;
  return complete_entry_list(con, t, list, pool);
}

int rssclsa(RSKCON* con, RSKCLS* t, SLIST* given) {
  RSKENV* env = con->environment;
  if (!env || !t) return 1;
  SLPOOL* pool = env_list_pool(con);
  if (!pool) return 1;
  SLIST* list = given;
  if (!list) {
    list = new_work_list(con, "SAVE_CLASS");
    if (!list) return 1;
    if (rssclsg(con, t, list, pool, "") != 0) {
      sldel(list, kSlWithSublists);
      return 1;
    }
  }
  int failed = complete_entry_list(con, t, list, pool);
  std::string name(t->name.text, t->name.length);
  if (!failed)
    failed = env->library
                 ? rssoflw(pool, env->library, list, name.c_str(), -1, kEntryType, name.c_str())
                 : (slofile('W', two_level_name(env).c_str(), name.c_str(), kEntryType, slid(list),
                            const_cast<char*>(name.c_str())) == 0
                        ? 0
                        : 1);
  if (!given) sldel(list, kSlWithSublists);
  if (failed) {
    xpmlog(598, 3092, static_cast<int>(name.size()), name.data());
    return 1;
  }
  con->env_changed = 1;
  if (t->env != env) {
    t->env = env;
    t->origin = kOriginRedefined;
  }
  return 0;
}

}  // namespace qor
