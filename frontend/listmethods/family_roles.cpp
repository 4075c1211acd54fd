// The variable roles, groups and types of the list-method class: the environment's variables
// filed by role and by group, the data types and roles of each variable kind (optionally those
// allowed with a given role or type), the kind labels, the check of a (kind, role, type)
// combination, the flags of a risk-factor role, whether a data type is dimensioned and the
// risk factor that a rate or volatility role designates. Everything is read from the engine's
// code tables and the variables of the current environment.
#include <algorithm>
#include <cstring>
#include <string>

#include "components/variable_lists.h"
#include "engine/code_tables.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "envstore/list_access.h"
#include "frontend/listmethods/list_methods.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {

namespace {

// Fixed-width engine fields come with a length and trailing blanks. A negative length counts as 0,
// because the cast to size_t would otherwise turn it into a huge size. Leading blanks are kept.
std::string trimmed(const char* text, int length) {
  std::string s(text, static_cast<std::size_t>(std::max(length, 0)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string var_name(const RSKVAR* v) { return trimmed(v->name.text, v->name.length); }

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

// The kVf constants index this table, the role-kind table below and the sublist arrays of the
// callers, so all of them must keep the same order. RFVAR and RFCURVE share the factor roles.
// GROUPS has no role table, hence its 0, which rsovrol skips.
constexpr int kFamilies = kVariableFamilies;
constexpr const char* kFamilyNames[kFamilies] = {"TRANSFIELD", "RFVAR",  "RFCURVE",
                                                 "REFERENCE",  "SYSTEM", "OUTPUT",
                                                 "GROUPS",     "STVAR",  "PROJVAR"};
// The role table each family of the list by role is made from.
constexpr int kFamilyRoleKind[kFamilies] = {kKindInstrument, kKindFactor, kKindFactor,
                                            kKindReference,  kKindSystem, kKindOutput,
                                            0,               kKindState,  kKindProject};

// Makes the family sublists and appends them to list; false after 598/113.
bool make_families(RsoFrame& f, SLIST* list, bool groups, SLIST* (&out)[kFamilies]) {
  // A skipped GROUPS slot is left null, so a caller that passes groups as false must not use that
  // entry. After a failure the slots beyond the failing one are not set at all, which is why both
  // callers return at once.
  for (int i = 0; i < kFamilies; ++i) {
    out[i] = nullptr;
    if (i == kVfGroups && !groups) continue;
    int id = slnewl(f.pool, 0, &out[i]);
    if (id <= 0 || slinsl(list, id, kFamilyNames[i], -1, kSlAppend) != 0) {
      std::string name = rso_name(f);
      xpmlog(598, 113, length_of(name), name.data());
      return false;
    }
  }
  return true;
}

// The sublist of list named key; made and appended when make is set and there is none. Null
// when there is none (or none could be made).
SLIST* role_sublist(SLPOOL* pool, SLIST* list, const std::string& key, bool make, bool* made_failed) {
  // Positions count from 1, so 0 or less means no such item. The list stores a sublist by its id,
  // which slistp turns back into a pointer within the same pool.
  if (int at = item_named(list, key); at > 0) {
    int id = 0;
    return slitml(list, at, &id) == 0 ? slistp(pool, id) : nullptr;
  }
  if (!make) return nullptr;
  SLIST* sub = nullptr;
  int id = slnewl(pool, 0, &sub);
  // made_failed separates a sublist that could not be made from one that simply is not there. Both
  // give null, but rsovrol gives up on the first and only logs the variable on the second.
  if (id <= 0 || slinsl(list, id, key.data(), length_of(key), kSlAppend) != 0) {
    *made_failed = true;
    return nullptr;
  }
  return sub;
}

// The listed entry of a role table with that code; the table's first entry when none has it.
const RoleEntry* listed_role(RSKCON* con, int kind, int code) {
  // The search starts at 1 because entry 0 is the fallback, not a candidate. Codes that lie beyond
  // the listed count also end at entry 0, so the result is never null.
  const CodeTable<RoleEntry>& t = con->codes.roles[kind];
  for (int i = 1; i < t.listed; ++i)
    if (t.entries[i].code == code) return &t.entries[i];
  return &t.entries[0];
}

// A null entry gives an empty key, so a failed role lookup shows up later as a missing sublist
// instead of a null dereference.
std::string keyword_of(const RoleEntry* e) {
  return e ? trimmed(e->keyword, e->keyword_length) : "";
}

std::string cnva_keyword(RSKCON* con, int role) {
  const char* text = nullptr;
  int n = rskcnva(con, role, &text);
  return text ? trimmed(text, n) : "";
}

// The type table and the kind of a kind letter of rsovart; false for any other letter.
struct KindChoice {
  int kind;
  // Classes count from 1. They are separate from the kind codes, so each place that picks a kind
  // must pick the matching class with it.
  int cls;     // data-type class (selector) of the kind
  bool full;   // the table's full count rather than its listed count
};

// The class is 1-based and the array 0-based: class 3, used with risk factors, reads
// data_types[2].
const CodeTable<DataTypeEntry>& type_table(RSKCON* con, int cls) {
  return con->codes.data_types[cls - 1];
}

// Appends one type's sublist (TYPE, FORMAT, LENGTH, MINLEN, MAXLEN, FMTGROUP, VARTYPE) to list,
// named after its label. 0; 1 when the sublist cannot be made; 2 when an item or the append
// failed.
int append_type(RsoFrame& f, SLIST* list, const DataTypeEntry& e) {
  SLIST* sub = nullptr;
  int id = slnewl(f.pool, 0, &sub);
  if (id <= 0) return 1;
  std::string label = trimmed(e.label, e.label_length);
  std::string format = trimmed(e.format, sizeof e.format);
  std::string group = trimmed(e.value_kind, sizeof e.value_kind);
  char letter = e.storage;
  // The chain stops at the first failed insertion, so later items are not tried. The label is both
  // the TYPE value here and the name of the sublist in the parent list.
  bool bad = slinsc(sub, label.data(), length_of(label), "TYPE", -1, kSlAppend) != 0 ||
             slinsc(sub, format.data(), length_of(format), "FORMAT", -1, kSlAppend) != 0 ||
             slinsd(sub, e.default_length, "LENGTH", -1, kSlAppend) != 0 ||
             slinsd(sub, e.min_length, "MINLEN", -1, kSlAppend) != 0 ||
             slinsd(sub, e.max_length, "MAXLEN", -1, kSlAppend) != 0 ||
             slinsc(sub, group.data(), length_of(group), "FMTGROUP", -1, kSlAppend) != 0 ||
             slinsc(sub, &letter, 1, "VARTYPE", -1, kSlAppend) != 0;
  // Until slinsl succeeds the parent does not hold the sublist, so it has to be freed here. Once
  // it is attached, it goes when the parent is cleared with its sublists.
  if (bad || slinsl(list, id, label.data(), length_of(label), kSlAppend) != 0) {
    slfree(f.pool, id, kSlWithSublists);
    return 2;
  }
  return 0;
}

// The types of a kind, those allowed with role when role is not 0. 0; 1 a sublist could not
// be made (internal error given); 2 an addition failed.
int list_types(RsoFrame& f, SLIST* list, const KindChoice& k, int role) {
  const CodeTable<DataTypeEntry>& t = type_table(f.con, k.cls);
  int count = k.full ? t.accepted : t.listed;
  int rc = 0;
  // Entry 0 is left out of the listing; it is the entry that listed_role falls back on in the role
  // tables, and real entries start at 1.
  for (int i = 1; i < count; ++i) {
    const DataTypeEntry& e = t.entries[i];
    // rskckrt answers 0 for an allowed pair, so a nonzero result drops the type. Role 0 means no
    // filter and skips the check.
    if (role != 0 && rskckrt(f.con, k.kind, role, e.code) != 0) continue;
    int r = append_type(f, list, e);
    if (r == 1) {
      xebug("rsovar: get_valid_types: slnewl failed.");
      return 1;
    }
    // A failed addition does not stop the loop. The 2 is kept by the maximum while later types are
    // still added, so the list can be partial when the caller reports the error.
    rc = std::max(rc, r);
  }
  return rc;
}

// The roles of a kind (its role table up to count), those allowed with the type label when it
// is not empty. Sends the status.
int list_roles(RsoFrame& f, SLIST* list, const std::string& type_label, int kind, int cls,
               bool listed, const char* failed) {
  // The list is emptied before the type label is checked, so an undefined type leaves the caller
  // with an empty list and not with old contents.
  slclear(list, kSlWithSublists);
  int type = 0;
  if (!type_label.empty()) {
    type = rskcddd(f.con, cls, type_label.data(), length_of(type_label));
    // 999 is the lookup's answer for an unknown label. It has to be caught here, since type is 0
    // only when no label was given and any other value is used as a filter.
    if (type == 999) return rso_fail(f, 1, "Error: Variable type is undefined.");
  }
  const CodeTable<RoleEntry>& t = f.con->codes.roles[kind];
  int count = listed ? t.listed : t.accepted;
  int rc = 0;
  for (int i = 1; i < count; ++i) {
    const RoleEntry& e = t.entries[i];
    if (type != 0 && rskckrt(f.con, kind, e.code, type) != 0) continue;
    std::string keyword = trimmed(e.keyword, e.keyword_length);
    std::string label = trimmed(e.label, e.label_length);
    // Each item has the role's label as its value and the keyword as its name, the same keyword
    // that rsovrol uses to find role sublists.
    rc = std::max(rc, slinsc(list, label.data(), length_of(label), keyword.data(),
                             length_of(keyword), kSlAppend));
  }
  if (rc != 0) return rso_fail(f, 1, failed);
  return rso_status(f, 0);
}

// The volatility roles and the rate roles whose risk factor they refer to.
struct VolatilityMap {
  // In each pair the volatility code is the rate code plus 100, as in 522 and 422. The search in
  // rsovrov uses the table and not that arithmetic, so a new volatility role needs its own row.
  int volatility, rate;
};
constexpr VolatilityMap kVolatilityRates[] = {
    {511, 411}, {521, 421}, {522, 422}, {523, 423}, {524, 424}, {531, 431},
    {532, 432}, {533, 433}, {534, 434}, {541, 441}, {551, 451}};

}  // namespace

// ---- Lists by role and by group ----

int rsovrol(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  // A result of zero or more ends the call and is handed back as it is. Only a negative one lets
  // the body go on with f filled in; the other methods open the same way.
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  RSKCON* con = f.con;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  SLIST* families[kFamilies];
  if (!make_families(f, list, false, families)) return rso_fail(f, 1, "ERROR: cannot create list.");
  for (int i = 0; i < kFamilies; ++i) {
    if (i == kVfGroups) continue;
    // The role sublists are laid out before any variable is filed. The output, reference, system,
    // state and project branches below rely on this, because they only look a sublist up and do
    // not make one.
    if (create_list_by_roles(con, f.pool, families[i], kFamilyRoleKind[i]) != 0)
      return rso_fail(f, 1, "ERROR: cannot create roles list.");
  }
  bool failed = false, made_failed = false;
  for_each_variable(con, [&](RSKVAR* v) {
    // A return inside the lambda ends the work for one variable, not the walk. Once a sublist
    // could not be made, the remaining visits do nothing.
    if (made_failed) return;
    SLIST* sub = nullptr;
    switch (v->kind) {
      case kKindFactor:
        // The data type decides between the two factor families: arrays go to RFCURVE and all
        // others to RFVAR. A role without a sublist gets one on demand, except 999, which must
        // find an existing one or is reported below.
        sub = role_sublist(f.pool, families[v->data_type == kTypeArray ? kVfRfcurve : kVfRfvar],
                           cnva_keyword(con, v->role), v->role != 999, &made_failed);
        break;
      case kKindInstrument:
        sub = role_sublist(f.pool, families[kVfTransfield], cnva_keyword(con, v->role),
                           v->role != 999, &made_failed);
        break;
      case kKindOutput:
        sub = role_sublist(f.pool, families[kVfOutput], cnva_keyword(con, v->role), false,
                           &made_failed);
        break;
      case kKindReference: {
        if (has_attr(v, kAttrInternal)) return;
        // Reference roles above 700 share one sublist: 701 and 750 are both filed under kRoleVar,
        // while 700 keeps its own role.
        int role = v->role > 700 ? kRoleVar : v->role;
        sub = role_sublist(f.pool, families[kVfReference],
                           keyword_of(get_reference_role(con, role)), false, &made_failed);
        break;
      }
      case kKindSystem:
        sub = role_sublist(f.pool, families[kVfSystem], keyword_of(get_system_role(con, v->role)),
                           false, &made_failed);
        break;
      case kKindState:
        sub = role_sublist(f.pool, families[kVfStvar],
                           keyword_of(listed_role(con, kKindState, v->role)), false,
                           &made_failed);
        break;
      case kKindProject:
        sub = role_sublist(f.pool, families[kVfProjvar],
                           keyword_of(listed_role(con, kKindProject, v->role)), false,
                           &made_failed);
        break;
      // Lag values and parameter matrices have no family in this list, so they are passed over
      // without an error.
      case kKindLagValue:
      case kKindParameterMatrix:
        return;
      default:
        xebug("rsovar: rsovrol: bad var kind=%i for \"%.*s\".", v->kind, v->name.length,
              v->name.text);
        // A bad variable is logged and the walk goes on, so the others are still filed. The flag
        // turns the call into an error only after the walk.
        failed = true;
        return;
    }
    if (made_failed) return;
    if (!sub) {
      xebug("rsovar: rsovrol: bad slgnl return code for %.*s", v->name.length, v->name.text);
      failed = true;
      return;
    }
    std::string name = var_name(v);
    // The variable name serves as both value and item name, so a caller can read the sublist by
    // position or look a name up in it.
    if (slinsc(sub, name.data(), length_of(name), name.data(), length_of(name), kSlAppend) != 0)
      failed = true;
  });
  if (made_failed) return 1;  // a missing role sublist could not be made: no status
  if (failed) return rso_fail(f, 1, "Error: in creating list.");
  return rso_status(f, 0);
}

int rsovgrl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  SLIST* families[kFamilies];
  // Passing true makes the GROUPS sublist too, which findGroup is handed for every variable along
  // with the variable's own family.
  if (!make_families(f, list, true, families)) return rso_fail(f, 1, "ERROR: cannot create list.");
  bool failed = false;
  for_each_variable(f.con, [&](RSKVAR* v) {
    // The result can be one of two special values instead of an index. Both must be ruled out
    // before it is used on families.
    int family = group_family(v, true);
    if (family == kVfNone) return;
    if (family == kVfBadKind) {
      xebug("rsovgrl: bad var kind=%i for \"%.*s\".", v->kind, v->name.length, v->name.text);
      failed = true;
      return;
    }
    if (findGroup(f.pool, families[family], families[kVfGroups], v) != 0) failed = true;
  });
  if (failed) return rso_fail(f, 1, "Error: in creating list.");
  return rso_status(f, 0);
}

// ---- Types and roles of the kinds ----

int rsovart(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(5).list;
  slclear(list, kSlWithSublists);
  std::string letters = rso_text(f.arg(3));
  // Only the first character counts. An empty argument becomes a blank, which matches no case and
  // ends in the bad-kind answer.
  char letter = letters.empty() ? ' ' : letters[0];
  KindChoice k{};
  // F is not accepted here; the risk-factor types come from rsovarr. R is the one letter that
  // lists the table up to its accepted count instead of its listed count.
  switch (letter) {
    case 'S': k = {kKindSystem, 1, false}; break;
    case 'T': k = {kKindState, 7, false}; break;
    case 'P': k = {kKindProject, 6, false}; break;
    case 'V': k = {kKindInstrument, 2, false}; break;
    case 'O': k = {kKindOutput, 5, false}; break;
    case 'R': k = {kKindReference, 4, true}; break;
    default:
      xebug("rsovar: _get_vartypes_list_: bad kind=\"%c\".", letter);
      return rso_status(f, 1);
  }
  int role = 0;
  std::string role_label = rso_text(f.arg(4));
  if (!role_label.empty()) {
    role = rskcdda(f.con, k.kind, role_label.data(), length_of(role_label));
    // An unknown role label is not an error in this method: the caller gets status 0 and the list
    // cleared above. rsovarr treats the same case as an error.
    if (role == 999) return rso_status(f, 0);
  }
  int rc = list_types(f, list, k, role);
  if (rc == 1) return rso_status(f, 0);
  if (rc != 0)
    return rso_fail(f, 1, "Error: cannot get complete list of instrument variable types .");
  return rso_status(f, 0);
}

int rsovarr(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  // Kind and class are fixed to risk factors, so the filter label is looked up among the factor
  // roles only. Role 0, from an empty label, lists the types unfiltered.
  KindChoice k{kKindFactor, 3, false};
  int role = 0;
  std::string role_label = rso_text(f.arg(3));
  if (!role_label.empty()) {
    role = rskcdda(f.con, k.kind, role_label.data(), length_of(role_label));
    if (role == 999) return rso_fail(f, 1, "Error: Variable role is undefined.");
  }
  int rc = list_types(f, list, k, role);
  if (rc == 1)
    return rso_fail(f, 1, "Error: cannot get complete list of risk factor variable types .");
  if (rc != 0) return rso_fail(f, 1, "Error: cannot get complete list of risk factor types .");
  return rso_status(f, 0);
}

// A kind letter outside V, O, F, R, P and T (S included) lists the system roles, as rsovars.
int rsovara(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // Without the fifth argument the instrument roles are listed.
  char letter = f.arg(5).given ? f.arg(5).ch : 'V';
  // These starting values are the system pair, which the default case leaves in place. Kind
  // selects the role table and cls the table in which the type label is looked up, so the two must
  // change together.
  int kind = kKindSystem, cls = 1;
  bool listed = false;
  switch (letter) {
    case 'V': kind = kKindInstrument; cls = 2; listed = true; break;
    case 'O': kind = kKindOutput; cls = 5; break;
    case 'F': kind = kKindFactor; cls = 3; listed = true; break;
    case 'R': kind = kKindReference; cls = 4; listed = true; break;
    case 'P': kind = kKindProject; cls = 6; break;
    case 'T': kind = kKindState; cls = 7; break;
    default: break;
  }
  return list_roles(f, f.arg(4).list, rso_text(f.arg(3)), kind, cls, listed,
                    "Error: cannot get complete list of instrument variable roles.");
}

int rsovaro(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // Like its neighbours for reference and system roles, this is rsovara with the kind fixed. An
  // empty type label in argument 3 lists the roles unfiltered.
  return list_roles(f, f.arg(4).list, rso_text(f.arg(3)), kKindFactor, 3, true,
                    "Error: cannot get complete list of risk factor variable roles.");
}

int rsovarx(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return list_roles(f, f.arg(4).list, rso_text(f.arg(3)), kKindReference, 4, true,
                    "Error: cannot get complete list of risk factor variable roles.");
}

int rsovars(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // The system table is read up to its accepted count, the same choice that rsovara makes for S,
  // so both give the same roles.
  return list_roles(f, f.arg(4).list, rso_text(f.arg(3)), kKindSystem, 1, false,
                    "Error: cannot get complete list of risk factor variable roles.");
}

int rsovark(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  const CodeTable<CodeEntry>& t = f.con->codes.variable_kinds;
  int failed = 0;
  for (int i = 1; i < t.listed; ++i) {
    std::string label = trimmed(t.entries[i].label, t.entries[i].label_length);
    // The items carry no name and can be read by position only. Return codes are or-ed together,
    // so one failure is remembered while the remaining kinds are still added.
    failed |= slinsc(list, label.data(), length_of(label), nullptr, 0, kSlAppend);
  }
  if (failed) return rso_fail(f, 1, "Error: cannot get complete list of variable kinds.");
  return rso_status(f, 0);
}

// ---- Checks and single answers ----

int rsovrtv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string k = rso_text(f.arg(3)), r = rso_text(f.arg(4)), t = rso_text(f.arg(5));
  // The kind must be settled first: the role is looked up among the roles of that kind and the
  // type in the class derived from it.
  int kind = rskcddk(f.con, k.data(), length_of(k));
  int cls = 0;
  switch (kind) {
    case kKindSystem: case kKindFactor: case kKindInstrument: case kKindReference:
    case kKindOutput: case kKindProject: case kKindState:
      cls = data_type_class(kind);
      break;
    // Kinds outside the seven above, such as lag values, are refused even when the label itself is
    // known, before a class is needed.
    default:
      return rso_fail(f, 1, "Error: %*s is not a valid kind.", length_of(k), k.data());
  }
  int role = rskcdda(f.con, kind, r.data(), length_of(r));
  if (role == 999) return rso_fail(f, 1, "Error: %*s is not a valid role.", length_of(r), r.data());
  int type = rskcddd(f.con, cls, t.data(), length_of(t));
  if (type == 999) return rso_fail(f, 1, "Error: %*s is not a valid type.", length_of(t), t.data());
  // Role and type may each be valid for the kind and still not go together, so the pair is checked
  // last, when both codes are known.
  if (rskckrt(f.con, kind, role, type) != 0)
    return rso_fail(f, 1, "Error: variable role and type not a valid combination.");
  return rso_status(f, 0);
}

int rsovrof(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string label = rso_text(f.arg(3));
  SLIST* list = f.arg(4).list;
  int role = rskcdda(f.con, kKindFactor, label.data(), length_of(label));
  if (role == 999) return rso_fail(f, 1, "Error: risk factor role not valid.");
  int index = 0;
  const RoleEntry* e = rskrole(f.con, role, &index);
  if (!e) return rso_fail(f, 1, "Error: cannot get role flags.");
  // The flags are reduced to 0 or 1 before they are combined. A role flagged for interest and
  // volatility gives IS_IR 1, IS_FX 2, IS_MAT 1 and IS_VOL 1. One flagged for exchange only gives
  // 0, 1, 2 and 0. IS_DIM is 0 for every role.
  int ir = e->flags[kRoleInterest] ? 1 : 0;
  int fx = e->flags[kRoleExchange] ? 1 : 0;
  int vol = e->flags[kRoleVolatility] ? 1 : 0;
  // An insertion into a list it holds cannot fail.
  (void)slinsd(list, ir, "IS_IR", -1, kSlAppend);
  (void)slinsd(list, vol ? 2 : fx, "IS_FX", -1, kSlAppend);
  (void)slinsd(list, ir ? 1 : 2, "IS_MAT", -1, kSlAppend);
  (void)slinsd(list, vol, "IS_VOL", -1, kSlAppend);
  (void)slinsd(list, 0, "IS_DIM", -1, kSlAppend);
  return rso_status(f, 0);
}

int rsovtyf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // The answer is 1 for the quadratic and cash-flow types and 0 for any other valid type. An
  // unknown label is an error and adds no item.
  std::string label = rso_text(f.arg(3));
  int type = rskcddd(f.con, 1234, label.data(), length_of(label));
  if (type == 999)
    return rso_fail(f, 1, "Error: data type \"%*s\" not valid.", length_of(label), label.data());
  // An insertion into a list it holds cannot fail.
  (void)slinsd(f.arg(4).list, type == kTypeQuadratic || type == kTypeCashFlows ? 1 : 0, "IS_DIM",
               -1, kSlAppend);
  return rso_status(f, 0);
}

int rsovrov(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* in = f.arg(3).list;
  SLIST* out = f.arg(4).list;
  // A null input list and an absent item both give an empty string, which the search below takes
  // as no condition. The length is capped at the buffer size so that trimmed cannot read past it.
  auto text_item = [&](const char* name) {
    char buf[256];
    int n = 0;
    if (!in || slgnc(in, name, -1, buf, sizeof buf, &n) != 0) return std::string();
    return trimmed(buf, std::min<int>(n, sizeof buf));
  };
  std::string role_label = text_item("ROLE");
  std::string currency = text_item("CURRENCY");
  std::string from = text_item("FROMCUR");
  // A negative maturity means no condition. Zero is a real one, since the test below is for 0 or
  // more.
  double maturity = -1;
  if (in) (void)slgnd(in, "MATURITY", -1, &maturity, -1);  // absent, the default stands
  int role = rskcdda(f.con, kKindFactor, role_label.data(), length_of(role_label));
  if (role == 999) return rso_fail(f, 1, "Error: risk factor role not valid.");
  // Stays 0 for a factor role that is not in the volatility table. The search then does not run,
  // and RFNAME is returned empty with status 0.
  int rate = 0;
  for (const VolatilityMap& m : kVolatilityRates)
    if (m.volatility == role) rate = m.rate;
  // The engine's currency codes are three characters without a terminator, so the given text is
  // blank-padded or cut to three before the compare: "EU" is compared as "EU " and "EURO" as
  // "EUR".
  auto same_code = [](const std::string& given, const char code[3]) {
    char padded[3] = {' ', ' ', ' '};
    std::memcpy(padded, given.data(), std::min<std::size_t>(given.size(), 3));
    return std::memcmp(padded, code, 3) == 0;
  };
  std::string found;
  // The first match in list order wins. For role 522 that is the first risk factor with role 422
  // that meets the given currencies and maturity.
  for (VariableListNode* n = f.con->lists.risk_factors.head; rate != 0 && n; n = n->next) {
    const RSKVAR* v = n->var;
    if (!v || v->kind != kKindFactor || v->role != rate) continue;
    if (!currency.empty() && !same_code(currency, v->currency)) continue;
    if (!from.empty() && !same_code(from, v->from_currency)) continue;
    // Once a maturity is asked for, a variable whose maturity is missing cannot match. The compare
    // is exact, with no tolerance.
    if (maturity >= 0 && (is_missing(v->maturity) || v->maturity != maturity)) continue;
    found = var_name(v);
    break;
  }
  // An insertion into a list it holds cannot fail.
  (void)slinsc(out, found.data(), length_of(found), "RFNAME", -1, kSlAppend);
  return rso_status(f, 0);
}

}  // namespace qor
