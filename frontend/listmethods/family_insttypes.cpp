// The instrument-type methods of the list-method class: one type or all of them as object
// lists, define-save-prepare, delete and print, the new-type template and the name lists
// (types, children of a type, types that use a variable), and the variable lists of the type
// editor: the variables a type may hold, classification variables, a type's numeric and
// character variables, one variable's description and the distinct values of a variable in
// portfolio files.
#include <algorithm>
#include <cstring>
#include <string>

#include "components/portfolio_lists.h"
#include "components/risk_bodies.h"
#include "components/variable_lists.h"
#include "engine/code_tables.h"
#include "engine/context_blocks.h"
#include "engine/environment_routines.h"
#include "engine/instrument_types.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "engine/variables.h"
#include "envstore/instrument_type_lists.h"
#include "envstore/list_access.h"
#include "envstore/object_catalog.h"
#include "frontend/listmethods/list_methods.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"
#include "engine/file_naming.h"

namespace qor {

namespace {

// The number counts as VAR only for a variable of kind kKindInstrument, so rsoclcv tests the kind
// together with the role.
constexpr int kInstrumentVarRole = 201;  // VAR among the instrument roles

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

// Takes counted text, which need not end in a null character. A negative length is treated as
// zero, and only trailing blanks go: "AB  " with length 4 gives "AB", while leading and inner
// blanks stay.
std::string trimmed(const char* text, int length) {
  std::string s(text, static_cast<std::size_t>(std::max(length, 0)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string name_of(const NameHead& n) { return trimmed(n.text, n.length); }

// The lengths must agree before any character is compared, so "BOND" never matches "BONDS".
// Neither side is trimmed here, so a trailing blank counts as a difference.
bool same_ignoring_case(const NameHead& a, const std::string& b) {
  return a.length == b.size() && zcomstr(a.text, b.data(), a.length) == 0;
}

// Appends the name as the value of an item that has no item name, so the list keeps the order of
// the calls. A nonzero result means failure, and the callers have to collect it.
int insert_name(SLIST* list, const std::string& name) {
  return slinsc(list, name.data(), length_of(name), nullptr, 0, kSlAppend);
}

RSKCLS* find_type(RSKCON* con, const std::string& name) {
  Counted key(name);
  return rskcls(con, &key);
}

// The 40 + length characters of an 80-character buffer holding the name twice: in its first
// 40 characters and again from character 41.
std::string doubled_name(const std::string& name) {
  // For "ABC" the result is ABC, 37 blanks and ABC again, 43 characters in all. Both halves are
  // cut at 40, so a longer name still fits the 80 characters.
  std::string text = name.substr(0, 40);
  text.resize(40, ' ');
  return text + name.substr(0, 40);
}

// The type named by argument 3 of the delete and print methods. An absent or empty name is
// reported with 598/115 and answered status 0 (*rc 1); a type that cannot be found with the
// not-found text and status 1 (*rc 0). Null in both cases.
RSKCLS* named_type(RsoFrame& f, const char* not_found, int* rc) {
  // On success *rc is left alone and only the pointer counts. On null the status has already been
  // sent, so the caller must return *rc at once and send nothing more.
  std::string name = rso_text(f.arg(3));
  if (name.empty()) {
    std::string caller = rso_name(f);
    // The 10 is the length of "class name", passed ahead of the text; change the two together.
    xpmlog(598, 115, 10, "class name", length_of(caller), caller.data());
    rso_status(f, 0);
    *rc = 1;
    return nullptr;
  }
  RSKCLS* type = find_type(f.con, name);
  if (!type) *rc = rso_fail(f, 1, not_found, length_of(name), name.data());
  return type;
}

}  // namespace

// ---- Types as object lists ----

// Defines the types of an all-types list in the engine only: nothing is saved, no type is
// prepared and no flag changes (the engine's definition marks the types for rebuilding).
int rsoclbd(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  // A result of zero or more ends the method here with that value; only a negative one lets the
  // body run with the frame filled in. Each list method in this file opens this way.
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  std::string caller = rso_name(f);
  // The object type is checked before anything is read from the list, so a list of another kind
  // defines no type at all. Only the status is sent here, whereas the failures further down also
  // send a text.
  if (rsoltyp(list, "TRANSACTION_TYPES", caller.c_str()) != 0) {
    rso_status(f, 1);
    return 1;
  }
  SLIST* types = nullptr;
  if (rsogetl(list, "TYPES_LIST", -1, &types, caller.c_str()) != 0 || !types)
    return rso_fail(f, 1, "ERROR: cannot get instrument types list.");
  // List items are numbered from 1. The loop stops at the first type that fails, and the types
  // defined before it are not taken back: if item 3 of 5 fails, items 1 and 2 stay defined and 4
  // and 5 are not tried.
  for (int i = 1, n = slnitm(types); i <= n; ++i) {
    SLIST* one = nullptr;
    if (rsoitml(types, i, f.pool, &one, caller.c_str()) != 0 || !one ||
        rssclss(f.con, one, f.pool, caller.c_str(), nullptr, nullptr) != 0)
      return rso_fail(f, 1, "ERROR: Instrument types not set.");
  }
  return rso_status(f, 0);
}

// Every type, in definition order, whatever the caller's access rights.
int rsoclbg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  // The items below are appended, so a list used for an earlier answer has to be emptied first, or
  // the old items would stay in front of the new ones.
  slclear(list, kSlWithSublists);
  std::string caller = rso_name(f);
  if (slinsc(list, "TRANSACTION_TYPES", -1, "OBJTYPE", -1, kSlAppend) != 0 ||
      slinsc(list, "*NULL*", -1, "NAME", -1, kSlAppend) != 0 ||
      slinsc(list, "*NULL*", -1, "DESC", -1, kSlAppend) != 0)
    return rso_fail(f, 1, "Error: cannot get instrument types.");
  SLIST* types = nullptr;
  int types_id = slnewl(f.pool, 0, &types);
  if (types_id <= 0) return rso_fail(f, 1, "Error: cannot create instrument types list.");
  // The still empty sublist is attached first and then filled through the types pointer. A failure
  // in the loop therefore leaves the caller's list with the types gathered so far, along with
  // status 1.
  if (slinsl(list, types_id, "TYPES_LIST", -1, kSlAppend) != 0)
    return rso_fail(f, 1, "Error: cannot insert into the instrument types list.");
  for (auto* t = static_cast<RSKCLS*>(f.con->instrument_block->types_head); t; t = t->next) {
    SLIST* one = nullptr;
    int id = slnewl(f.pool, 0, &one);
    if (id <= 0) return rso_fail(f, 1, "Error: cannot create a instrument type list.");
    // Each type's list is filled before it is attached, so a type that cannot be described does
    // not leave a half-filled item in TYPES_LIST.
    if (rssclsg(f.con, t, one, f.pool, caller.c_str()) != 0 ||
        slinsl(types, id, nullptr, 0, kSlAppend) != 0)
      return rso_fail(f, 1, "Error: cannot get instrument types list.");
  }
  return rso_status(f, 0);
}

int rsoclbf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // No result is taken from rskclbf, so status 0 follows in every case. Unlike rsoclsf, this
  // method itself makes no call to remove catalog entries.
  rskclbf(f.con);
  return rso_status(f, 0);
}

int rsoclbp(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  rskclbp(f.con, 0);
  return rso_status(f, 0);
}

// Defines the type, saves it as its catalog entry and prepares it; a type that cannot be
// prepared stays defined and saved, with the failure flag set.
int rsoclsd(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  std::string caller = rso_name(f);
  if (rsoltyp(list, "TRANSACTION_TYPE", caller.c_str()) != 0) {
    rso_status(f, 1);
    return 1;
  }
  RSKCON* con = f.con;
  RSKCLS* type = nullptr;
  // The type pointer is needed by both the save and the prepare step, so a zero result without a
  // type is treated as a failure too.
  if (rssclss(con, list, f.pool, caller.c_str(), &type, nullptr) != 0 || !type)
    return rso_fail(f, 1, "Error in setting instrument type.");
  // Saving comes before preparing, which is why a type with unresolved variables still has its
  // entry. If saving itself fails, the method ends with the type already defined and neither
  // rebuild flag changed.
  if (rssclsa(con, type, list) != 0) return rso_fail(f, 1, "ERROR: fail to save instrument type.");
  if (rskclsi(con, type) != 0) {
    con->type_rebuild_failed = 1;
    // %*s takes a length and then a pointer, and the length has to be an int, hence the cast. The
    // same pair is passed wherever a message here names a type or variable.
    return rso_fail(f, 1, "ERROR: cannot resolve variables and defaults for %*s.",
                    static_cast<int>(type->name.length), type->name.text);
  }
  // Reached only when all three steps succeeded. After a failed preparation type_rebuild_failed is
  // set instead and this flag keeps its value.
  con->type_rebuild_pending = 1;
  return rso_status(f, 0);
}

int rsoclsg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3));
  SLIST* list = f.arg(4).list;
  // The list is emptied before the lookup, so a caller that names an unknown type gets an empty
  // list with status 1 and not the previous type's items.
  slclear(list, kSlWithSublists);
  RSKCLS* type = find_type(f.con, name);
  if (!type)
    return rso_fail(f, 1, "Error: Instrument type %*s cannot be found.", length_of(name),
                    name.data());
  if (rssclsg(f.con, type, list, f.pool, rso_name(f).c_str()) != 0)
    return rso_fail(f, 1, "Error: Cannot get instrument type %*s.", length_of(name), name.data());
  return rso_status(f, 0);
}

// Removes the type's catalog entry and then frees it. When the entry cannot be removed the
// type is kept (it would come back at the next open while this instance had lost it) and
// status 1 is sent.
int rsoclsf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  int rc = 0;
  RSKCLS* type =
      named_type(f, "Instrument type %*s cannot be found. Unsuccessful delete attempt.", &rc);
  if (!type) return rc;
  RSKCON* con = f.con;
  std::string name = rso_text(f.arg(3));
  // This test must stay ahead of the catalog call, so that the entry of an inherited type is never
  // touched from here.
  if (type->origin == kOriginInherited)
    return rso_fail(f, 1, "Instrument type %*s is inherited. Cannot delete it", length_of(name),
                    name.data());
  // The entry is looked for in the environment the type belongs to, and in the current one only
  // when the type records none. With neither, there is no entry to remove and the type is just
  // freed.
  const RSKENV* env = type->env ? type->env : con->environment;
  // The entry name is the type's own stored name; the caller's text is used only in the messages.
  // The entry type is a field of 8 characters, so "RISK1" carries three trailing blanks.
  if (env && rssoflf(env->libref, env->catalog, env->catalog_length, type->name.text,
                     type->name.length, "RISK1   ") != 0)
    return rso_fail(f, 1, "ERROR: fail to delete instrument type %*s.", length_of(name),
                    name.data());
  // The type must not be read after this call. The messages above use the copy in name.
  rskclsf(con, type);
  con->type_rebuild_pending = 1;
  return rso_status(f, 0);
}

int rsoclsp(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  int rc = 0;
  RSKCLS* type =
      named_type(f, "Instrument type %*s cannot be found. Unsuccessful print attempt.", &rc);
  if (!type) return rc;
  rskclsp(f.con, type);
  return rso_status(f, 0);
}

int rsoclsn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  std::string caller = rso_name(f);
  // Builds an empty type whose OBJTYPE is the one rsoclsd checks for, so the list can be filled in
  // and handed to that method. The chain stops at the first failed insert, and the loop below then
  // adds nothing.
  bool failed = rsoinsc(list, "TRANSACTION_TYPE", -1, "OBJTYPE", -1, caller.c_str()) != 0 ||
                rsoinsc(list, "", 0, "NAME", -1, caller.c_str()) != 0 ||
                rsoinsc(list, "", 0, "SUPER", -1, caller.c_str()) != 0 ||
                rsoinsc(list, "", 0, "DESC", -1, caller.c_str()) != 0;
  for (const char* sub : {"VARIABLES", "ACTIONS"}) {
    if (failed) break;
    int id = slnewl(f.pool, 0);
    if (id <= 0) {
      xpmlog(598, 113, length_of(caller), caller.data());
      failed = true;
    } else {
      failed = rsoinsl(list, id, sub, -1, caller.c_str()) != 0;
    }
  }
  if (failed) return rso_fail(f, 1, "Error in creating a new function call.");
  return rso_status(f, 0);
}

// ---- Name lists ----

int rsoclsl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  bool failed = false;
  for (RSKSYM* sym = catalogue_table(f.con, kCatInstrumentTypes)->head; sym; sym = sym->list) {
    const auto* t = static_cast<const RSKCLS*>(sym->value);
    // A symbol without a value is passed over. A failed insert does not end the walk: the
    // remaining names are still added, and the failure is reported once at the end.
    if (t && insert_name(list, name_of(t->name)) != 0) failed = true;
  }
  if (failed) return rso_fail(f, 1, "Error: in creating list.");
  return rso_status(f, 0);
}

int rsoclsc(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3));
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  bool failed = false;
  for (RSKSYM* sym = catalogue_table(f.con, kCatInstrumentTypes)->head; sym; sym = sym->list) {
    const auto* t = static_cast<const RSKCLS*>(sym->value);
    // Only direct children match, because just the immediate base name is compared. If B is based
    // on A and C on B, asking for A lists B but not C. A name that no type is based on gives an
    // empty list and status 0.
    if (t && same_ignoring_case(t->base_name, name) && insert_name(list, name_of(t->name)) != 0)
      failed = true;
  }
  if (failed)
    return rso_fail(f, 1, "Error: Cannot get children of instrument type %*s.", length_of(name),
                    name.data());
  return rso_status(f, 0);
}

int rsoclsv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3));
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  Counted key(name);
  // An unknown variable is an error, so that an empty list with status 0 can only mean that no
  // type declares it.
  if (!rskvar(f.con, &key))
    return rso_fail(f, 1, "Error: Variable %*s cannot be found.", length_of(name), name.data());
  bool failed = false;
  for (RSKSYM* sym = catalogue_table(f.con, kCatInstrumentTypes)->head; sym; sym = sym->list) {
    const auto* t = static_cast<const RSKCLS*>(sym->value);
    if (!t) continue;
    // The search covers the names in the type's declared list, not the members list that rsoclgv
    // reads.
    for (const NameListNode* n = t->declared_head; n; n = n->next)
      if (same_ignoring_case(n->name, name) && insert_name(list, name_of(t->name)) != 0)
        failed = true;
  }
  if (failed)
    return rso_fail(f, 1, "Error: Cannot get full list of instrument type that use %*s.",
                    length_of(name), name.data());
  return rso_status(f, 0);
}

// ---- Variable lists of the type editor ----

int rsoclgv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  // Trailing blanks are removed, so a blank argument counts as no name. That is not an error here:
  // it selects the variables of the whole run context instead of one type's.
  std::string name = rso_text(f.arg(3), true);
  RSKCLS* type = nullptr;
  if (!name.empty() && !(type = find_type(f.con, name)))
    return rso_fail(f, 1, "Error: Instrument type %*s cannot be found.", length_of(name),
                    name.data());
  SLIST* lists[3] = {};
  // The positions are fixed: 0 is NUM, 1 is CHAR and 2 is ALL, and the add calls below rely on
  // them.
  const char* names[3] = {"NUM", "CHAR", "ALL"};
  for (int i = 0; i < 3; ++i) {
    int id = slnewl(f.pool, 0, &lists[i]);
    if (id <= 0 || slinsl(list, id, names[i], -1, kSlAppend) != 0)
      return rso_fail(f, 1, "ERROR: Unable to construct return list.");
  }
  bool failed = false;
  auto add = [&](SLIST* to, const RSKVAR* v) {
    if (insert_name(to, name_of(v->name)) != 0) failed = true;
  };
  if (!type) {
    for (const RSKVAR* v = f.con->variables_head; v; v = v->next) {
      // Without a type, only variables marked for the instrument table count, and one stored as
      // neither double nor character is left out of all three lists. ALL therefore holds exactly
      // what NUM and CHAR hold together.
      if (!has_attr(v, kAttrInstrumentTable)) continue;
      if (v->storage_type.code == kStoreDouble)
        add(lists[0], v);
      else if (v->storage_type.code == kStoreChar)
        add(lists[1], v);
      else
        continue;
      add(lists[2], v);
    }
  } else {
    for (const VariableListNode* n = type->members_head; n; n = n->next) {
      const RSKVAR* v = n->var;
      if (!v) continue;
      // With a type, ALL takes each member before its storage is looked at, and CHAR also takes
      // kStoreCurString. Two doubles, one kStoreCurString and one member of another storage give
      // NUM 2, CHAR 1 and ALL 4.
      add(lists[2], v);
      if (v->storage_type.code == kStoreDouble)
        add(lists[0], v);
      else if (v->storage_type.code == kStoreChar || v->storage_type.code == kStoreCurString)
        add(lists[1], v);
    }
  }
  if (failed)
    return rso_fail(f, 1, "Error: Cannot get variable list for instrument type %*s.",
                    length_of(name), name.data());
  return rso_status(f, 0);
}

// rsoclbv: the variables an instrument type may hold (and InstType and InstID), each named by
// its data type's label. rsoclcv: the classification variables and the instrument variables of
// role VAR, named by themselves; mode "n" gives bare names.
int rsoclbv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  bool failed = list_type_variables(f.con, list) != 0;
  if (failed) return rso_fail(f, 1, "Error in creating variables list.");
  return rso_status(f, 0);
}

int rsoclcv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  std::string mode = rso_text(f.arg(4));
  // Only the first letter is tested, in either case, so "n" and "Names" both ask for bare names.
  // An absent or empty mode gives the doubled form.
  bool bare = !mode.empty() && (mode[0] == 'n' || mode[0] == 'N');
  bool failed = false;
  for_each_variable(f.con, [&](RSKVAR* v) {
    // A classification variable is taken whatever its kind; any other must be an instrument
    // variable of role VAR.
    if (!has_attr(v, kAttrClass) && !(v->kind == kKindInstrument && v->role == kInstrumentVarRole))
      return;
    std::string name = name_of(v->name);
    std::string value = bare ? name : doubled_name(name);
    // The item is named by the variable in both modes; the mode changes only the item's value.
    if (slinsc(list, value.data(), length_of(value), name.data(), length_of(name), kSlAppend) != 0)
      failed = true;
  });
  if (failed) return rso_fail(f, 1, "Error in creating variables list.");
  return rso_status(f, 0);
}

int rsoclvd(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string given = rso_text(f.arg(3));
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  RSKNAME name{};
  // The text is turned into an engine name by rskname before the lookup, where rsoclsv uses the
  // given text as it is. The message below still shows the text as given.
  rskname(f.con, &name, given.data(), length_of(given));
  RSKVAR* v = rskvar(f.con, &name);
  if (!v) return rso_fail(f, 1, "Error: Can't find variable %*s.", length_of(given), given.data());
  const char* role = nullptr;
  const char* type = nullptr;
  int role_length = rskcsva(f.con, v->role, &role);
  int type_length = rskcsdt(f.con, v->data_type, &type);
  // The label lengths come back from the two calls above, and trimming by them keeps padding
  // blanks out of the list.
  std::string n = name_of(v->name), r = trimmed(role, role_length), t = trimmed(type, type_length);
  if (slinsc(list, n.data(), length_of(n), "NAME", -1, kSlAppend) != 0 ||
      slinsc(list, r.data(), length_of(r), "ROLE", -1, kSlAppend) != 0 ||
      slinsc(list, t.data(), length_of(t), "TYPE", -1, kSlAppend) != 0)
    return rso_fail(f, 1, "Error in creating variable_info list.");
  return rso_status(f, 0);
}

// An absent file list is reported (598/117, "portfolio file list") and answered status 1.
int rsoclvv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3));
  SLIST* files = f.arg(4).list;
  SLIST* list = f.arg(5).list;
  std::string caller = rso_name(f);
  if (!files) {
    // The 19 is the length of "portfolio file list". This test comes before the result list is
    // cleared, so without a file list the caller's result list is left as it was.
    xpmlog(598, 117, 19, "portfolio file list", length_of(caller), caller.data());
    rso_status(f, 1);
    return 1;
  }
  slclear(list, kSlWithSublists);
  int rc = 0;
  for (int i = 1, n = slnitm(files); i <= n; ++i) {
    ListText file{};
    // A file name that cannot be read marks the call as failed but does not stop it, so the files
    // after it are still read.
    if (rsoitmc(files, i, f.pool, &file, caller.c_str()) != 0) {
      rc = 1;
      continue;
    }
    // The same result list is passed for each file, so the values gather across files. The results
    // are added up and tested after the loop, which means status 1 can come with a list that holds
    // the values of the files that worked.
    rc += get_value(f.con, file.text, file.length, name.data(), length_of(name), list);
  }
  if (rc != 0) return rso_fail(f, 1, "Error in creating values list.");
  return rso_status(f, 0);
}

}  // namespace qor
