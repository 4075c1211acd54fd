// The variable methods of the Risk component: one variable's list, the template of a new one,
// defining, replacing and deleting variables, reserved names, the valid kind, role and type
// combinations, the variable kinds, and the variables listed flat, by group and by role.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "components/variable_lists.h"
#include "engine/code_tables.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_lists.h"
#include "engine/symbol_table.h"
#include "engine/variables.h"
#include "envstore/variable_lists.h"
#include "host/dates.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/object_record.h"
#include "support/runtime.h"

namespace qor {

namespace {

// Built from the counted length, so the text needs no terminator.
std::string name_of(const RSKVAR* v) { return std::string(v->name.text, v->name.length); }

// The first letter of a flag, upper-cased; fallback when the flag is empty or begins with a
// blank.
char flag_letter(const std::string& flag, char fallback) {
  // Only the first character is looked at: "factor" gives F, while " F" gives the fallback because
  // it begins with a blank.
  if (flag.empty() || flag[0] == ' ') return fallback;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char may hold.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(flag[0])));
}

// The instrument types that declare the variable among their own, comma-separated; empty when
// none does.
std::string types_naming(RSKCON* con, const RSKVAR* v) {
  // Both sides of the comparison go through this, so names match whatever their case or
  // surrounding blanks.
  auto upper = [](const char* text, int length) {
    std::string u = rsk_trimmed(text, length);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  };
  const std::string wanted = upper(v->name.text, v->name.length);
  std::string names;
  // Without an instrument block there are no types to search, and the result is empty.
  void* head = con->instrument_block ? con->instrument_block->types_head : nullptr;
  for (auto* t = static_cast<RSKCLS*>(head); t; t = t->next)
    for (NameListNode* d = t->declared_head; d; d = d->next)
      if (upper(d->name.text, d->name.length) == wanted) {
        // The separator is added only before the second and later names: types BOND and SWAP give
        // "BOND, SWAP".
        names += (names.empty() ? "" : ", ") + rsk_trimmed(t->name.text, t->name.length);
        // One match is enough, so a type appears once even if it declares the name twice.
        break;
      }
  return names;
}

// Sets the three pending flags on the context. set_variable and delete_variable call it only after
// their change has succeeded; a refused definition is undone without it.
void raise_rebuilds(RSKCON* con) {
  con->var_rebuild_pending = 1;
  con->type_rebuild_pending = 1;
  con->method_rebuild_pending = 1;
}

// ---- One variable ----

const std::string* get_variable(rskdox_state* s, CLSCALL* c, int* length) {
  // initMethod comes first in each method: it borrows the format entries, frees the previous
  // call's lists and makes the empty s->request that the answer is built in. rsk_answer gives the
  // entries back.
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKVAR* v = rskvar(s->con, &name);
  // request_id can be passed below in every case, because rsk_answer replaces it with 0 once
  // rsk_fail has set the status.
  if (!v)
    rsk_fail(s, "ERROR: Variable %*s cannot be found.", static_cast<int>(name.length), name.text);
  else if (rssvarg(s->con, v, s->request, rsk_list_pool(s), "GetVariable") != 0)
    rsk_fail(s, "Error: Cannot get variable list %*s.", static_cast<int>(name.length), name.text);
  return rsk_answer(s, s->request_id, length);
}

const std::string* new_variable(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  // The template is appended to the request list that initMethod has just made, so the answer
  // holds nothing else.
  int rc = append_variable_template(s->request);
  if (rc != 0) rsk_fail(s, "Error in creating an empty variable list.");
  return rsk_answer(s, s->request_id, length);
}

// Runs in three stages: save the present variable as a list, try the new definition, and on
// refusal put the old state back. Both outcomes answer without a list; only status and message
// tell them apart.
const std::string* set_variable(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  RSKCON* con = s->con;
  std::string given = rsk_text_item(s->request, "NAME");
  // The name is checked as given, before stripping, so surrounding blanks count towards its length
  // here.
  if (!rsk_name_fits(s, given)) return rsk_answer(s, 0, length);
  Counted name(rsk_strip(given));
  // A variable that is replaced is kept as its list, to define it again when the new
  // definition is refused.
  RSKVAR* old = rskvar(con, &name);
  // Filled before rssvars runs, since afterwards the former definition may no longer be there to
  // read. The list belongs to the call, so no path below has to free it.
  SLIST* before = nullptr;
  bool kept = old && rsk_slnewl(s, &before, rsk_list_pool(s), 0) > 0 &&
              rssvarg(con, old, before, rsk_list_pool(s), "SetVariable") == 0;
  // The environment and origin are copied out of the old variable now, while the pointer is
  // certain to be valid. They are used only when it has to be defined again.
  RSKOBJF owner{};
  std::int32_t origin = 0;
  if (old) {
    owner.env = old->env;
    origin = old->origin;
  }
  con->definition_time = wzdttme();
  RSKVAR* v = nullptr;
  const char* refused = nullptr;
  // The value before the definition is compared with the one after it, so an error raised inside
  // rssvars refuses the definition even when it returns 0 and delivers a variable.
  const long errors = xperrors();
  // The order matters: v is saved by rssvara only once it is known to be set, and rskvar0 resolves
  // dependencies only after the save. The first stage that fails names the refusal and the later
  // ones are not run.
  if (rssvars(con, s->request, rsk_list_pool(s), "SetVariable", &v, nullptr) != 0 || !v ||
      xperrors() != errors)
    refused = "Error in setting variable.";
  else if (rssvara(con, v, s->request) != 0)
    refused = "ERROR: fail to save variable.";
  else if (rskvar0(con) != 0)
    refused = "ERROR: Unable to resolve dependency.";
  // The rebuild flags are raised on this path alone.
  if (!refused) {
    raise_rebuilds(con);
    return rsk_answer(s, 0, length);
  }
  rsk_fail(s, "%s", refused);
  // A refused definition leaves the session as it was: no new variable, the replaced one as
  // it stood.
  if (!old) {
    // There was no variable of this name before, so whatever the refused attempt left under it is
    // removed. It is looked up again by name because v may be null.
    if (RSKVAR* made = rskvar(con, &name)) rskvarf(con, made);
  } else if (kept) {
    // The saved list goes through rssvars as a definition of its own, this time with owner, which
    // carries the old environment. The origin is not part of that call and is set afterwards.
    RSKVAR* again = nullptr;
    if (rssvars(con, before, rsk_list_pool(s), "SetVariable", &again, &owner) == 0 && again)
      again->origin = origin;
  }
  // The refusal is answered already; the rebuild of the restored state reports its own failures.
  (void)rskvar0(con);
  return rsk_answer(s, 0, length);
}

const std::string* delete_variable(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  const int n = static_cast<int>(name.length);
  RSKVAR* v = rskvar(s->con, &name);
  // The refusals are tested in order: unknown, reserved, inherited. v->origin is read only after v
  // is known not to be null.
  if (!v)
    rsk_fail(s, "Variable %*s cannot be found. Unsuccessful delete attempt.", n, name.text);
  else if (rsksym(s->con, &s->con->reserved_names, &name))
    rsk_fail(s, "Variable %*s is a special variable. It cannot be deleted.", n, name.text);
  else if (v->origin == kOriginInherited)
    rsk_fail(s, "Variable %*s is inherited. Cannot delete it", n, name.text);
  else {
    // Deleted as asked; the types that still name it are told in the answer, and every later
    // run that rebuilds them names the missing variable again.
    const std::string users = types_naming(s->con, v);
    // The name and the list of users are copied before rskvarf, because v must not be read once
    // the variable is deleted.
    const std::string deleted = name_of(v);
    rskvarf(s->con, v);
    raise_rebuilds(s->con);
    // rsk_note_message sets a message but not the status, so the deletion still answers as a
    // success.
    if (!users.empty())
      rsk_note_message(s, kSlxmlMessageSet, kRiskDeletedInUse, {deleted, users});
  }
  return rsk_answer(s, 0, length);
}

const std::string* check_reserve_variable(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  // An empty name counts as not reserved and is not looked up. The answer is a single unnamed
  // item, 1 for reserved and 0 for not, with the same result in words as the message.
  bool reserved = name.length > 0 && rsksym(s->con, &s->con->reserved_names, &name);
  rsk_note(s, reserved ? "Variable found." : "Variable not found.");
  // An insertion into a list it holds cannot fail.
  (void)slinsd(s->request, reserved ? 1 : 0, nullptr, 0, kSlAppend);
  return rsk_answer(s, s->request_id, length);
}

// A kind without a type table of its own here looks its type up in the table the engine's
// variable definition uses for that kind; a label naming no kind (999) has none, and the type
// 999 found makes rskckrt refuse the combination.
const std::string* valid_roletype_pair(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  RSKCON* con = s->con;
  const std::string& k = c->args[0].text;
  const std::string& r = c->args[1].text;
  const std::string& t = c->args[2].text;
  // The kind must be decoded first, because both the role and the type are looked up in tables
  // chosen by it. rskckrt then judges the three codes together.
  int kind = rskcddk(con, k.data(), static_cast<int>(k.size()));
  int role = rskcdda(con, kind, r.data(), static_cast<int>(r.size()));
  int type = rskcddd(con, data_type_class(kind), t.data(), static_cast<int>(t.size()));
  if (rskckrt(con, kind, role, type) != 0)
    rsk_fail(s, "Error: variable role and type not a valid combination.");
  // The (empty) request list answers in both cases.
  return rsk_answer_with(s, s->request_id, length);
}

const std::string* varkinds_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  const CodeTable<CodeEntry>& table = s->con->codes.variable_kinds;
  // Entry 0 is left out and listed is an exclusive bound: with listed at 5, entries 1 to 4 are
  // appended.
  for (int i = 1; i < table.listed; ++i) {
    const CodeEntry& e = table.entries[i];
    std::string label = rsk_trimmed(e.label, e.label_length);
    if (slinsc(s->request, label.data(), static_cast<int>(label.size()), nullptr, 0, kSlAppend) !=
        0) {
      // The loop stops at the first failed insertion, and the status set here keeps the partial
      // list out of the answer.
      rsk_fail(s, "Error: cannot get complete list of variable kinds.");
      break;
    }
  }
  return rsk_answer(s, s->request_id, length);
}

// ---- Flat lists ----

const std::string* all_variables(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  // A missing, empty or blank flag becomes A, which filters nothing. The same holds for a letter
  // not tested in the walk below.
  char kind = c->args.size() > 0 ? flag_letter(c->args[0].text, 'A') : 'A';
  char data = c->args.size() > 1 ? flag_letter(c->args[1].text, 'A') : 'A';
  bool failed = false, no_list = false;
  for_each_variable(s->con, [&](RSKVAR* v) {
    // The walk is not stopped from in here, so after a failed list creation each remaining
    // variable returns at once.
    if (no_list) return;
    // F takes factors but leaves out those of array type; V goes by the instrument table attribute
    // and not by the kind, unlike V in kind_selects.
    if (kind == 'F' && (v->kind != kKindFactor || v->data_type == kTypeArray)) return;
    if (kind == 'V' && !has_attr(v, kAttrInstrumentTable)) return;
    if (data == 'N' && v->storage_type.code != kStoreDouble) return;
    if (data == 'C' && v->storage_type.code != kStoreChar) return;
    SLIST* list = nullptr;
    int id = rsk_slnewl(s, &list, rsk_list_pool(s), 0);
    if (id <= 0) {
      xpmlog(598, 113, 19, "_GET_ALL_VARIABLES_");
      no_list = true;
      return;
    }
    // A failure on one variable is remembered and the walk goes on; the call as a whole then fails
    // after it.
    if (rssvarg(s->con, v, list, rsk_list_pool(s), "GetAllVariables") != 0 ||
        slinsl(s->request, id, nullptr, 0, kSlAppend) != 0)
      failed = true;
  });
  if (no_list) {
    // This path returns without building an answer, and so without the uninitMethod that
    // rsk_answer_with calls. It must be called here, or the format entries would stay lent.
    uninitMethod(s);
    return nullptr;
  }
  if (failed) rsk_fail(s, "Error: in creating list.");
  return rsk_answer(s, s->request_id, length);
}

// Whether GetVariablesList's kind letter selects the variable.
bool kind_selects(char kind, char data, const RSKVAR* v) {
  switch (kind) {
    case 'A':
      return true;
    case 'F':
      return v->kind == kKindFactor && v->data_type != kTypeArray;
    case 'R':
      // Reference variables with the base map attribute are left out whatever the data flag is.
      // For the rest, A keeps arrays and F keeps numbers, while another letter passes here and may
      // still be tested by the caller.
      if (v->kind != kKindReference || has_attr(v, kAttrBaseMap)) return false;
      if (data == 'A') return v->data_type == kTypeArray;
      if (data == 'F') return v->data_type == kTypeNum;
      return true;
    case 'S':
      return v->kind == kKindSystem;
    case 'O':
      return v->kind == kKindOutput;
    case 'V':
      return v->kind == kKindInstrument;
    case 'W':
      // Selects what S and V select together.
      return v->kind == kKindSystem || v->kind == kKindInstrument;
    default:
      // An unknown letter selects nothing. This includes the blank that an empty flag becomes, so
      // the answer is then an empty list and not an error.
      return false;
  }
}

// Needs three arguments, as args 0 to 2 are indexed directly: kind, data and role. Of the role
// only COMPUTED, in upper or lower case, has an effect; other texts do not narrow the list.
const std::string* variables_list(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  // The flags' first letters are upper-cased in place: the client gets them back so.
  for (int i = 0; i < 2; ++i)
    if (!c->args[i].text.empty())
      c->args[i].text[0] =
          static_cast<char>(std::toupper(static_cast<unsigned char>(c->args[i].text[0])));
  // The fallback is a blank here, not A as in all_variables, so the kind has to be given for
  // anything to be listed.
  char kind = flag_letter(c->args[0].text, ' ');
  char data = flag_letter(c->args[1].text, ' ');
  std::string role = c->args[2].text;
  for (char& ch : role) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  bool computed_only = role == "COMPUTED";
  bool failed = false;
  for_each_variable(s->con, [&](RSKVAR* v) {
    // After a failed insertion the remaining variables are passed over, which also keeps failed
    // from being overwritten by a later success.
    if (failed) return;
    if (computed_only && v->role != kRoleComputed) return;
    if (!kind_selects(kind, data, v)) return;
    if (data == 'N' && v->storage_type.code != kStoreDouble) return;
    if (data == 'C' && v->storage_type.code != kStoreChar) return;
    // This exclusion applies only to the pair V and A; V with another data letter keeps input
    // variables.
    if (kind == 'V' && data == 'A' && v->role == kRoleInputVar) return;
    std::string name = name_of(v);
    // The item's value is the stripped name cut to 40 characters, while the item's own name is the
    // full, unstripped one.
    std::string value = rsk_strip(name).substr(0, 40);
    failed = slinsc(s->request, value.data(), static_cast<int>(value.size()), name.data(),
                    static_cast<int>(name.size()), kSlAppend) != 0;
  });
  if (failed) rsk_fail(s, "%1zError: in creating list.");
  return rsk_answer(s, s->request_id, length);
}

const std::string* trans_vars_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (list_type_variables(s->con, s->request) != 0)
    rsk_fail(s, "Error in creating variables list.");
  return rsk_answer(s, s->request_id, length);
}

// ---- Families ----

// The family lists, in the order they are appended to the answer.
enum Family {
  // The values index both the lists arrays and kFamilyNames, which have nine places. A new family
  // needs a place in both, and in the order arrays of the methods that should answer it.
  kTransfield,
  kRfvar,
  kRfcurve,
  kReference,
  kSystem,
  kOutput,
  kGroups,
  kStvar,
  kProjvar
};
// variables_by_groups uses the result of group_family directly as an index into lists, so the two
// enumerations must keep the same numbering. The assertion checks the first, the groups and the
// last value.
static_assert(int{kTransfield} == int{kVfTransfield} && int{kGroups} == int{kVfGroups} &&
              int{kProjvar} == int{kVfProjvar});
constexpr const char* kFamilyNames[] = {"TRANSFIELD", "RFVAR",  "RFCURVE", "REFERENCE", "SYSTEM",
                                        "OUTPUT",     "GROUPS", "STVAR",   "PROJVAR"};

// Makes the named per-call lists and appends them to the request; false when one cannot be
// made or appended.
template <std::size_t N>
bool make_families(rskdox_state* s, const int (&order)[N], SLIST* (&lists)[9]) {
  // Families left out of order keep a null place in lists, as kGroups does in variables_by_roles.
  // On failure the families already appended stay in the request, and both callers answer with id
  // 0.
  for (int f : order) {
    if (rsk_slnewl(s, &lists[f], rsk_list_pool(s), 0) <= 0) return false;
    if (slinsl(s->request, slid(lists[f]), kFamilyNames[f], -1, kSlAppend) != 0) return false;
  }
  return true;
}

const std::string* variables_by_groups(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  SLIST* lists[9] = {};
  const int order[] = {kTransfield, kRfvar,  kRfcurve, kReference, kSystem,
                       kOutput,     kGroups, kStvar,   kProjvar};
  if (!make_families(s, order, lists)) {
    rsk_fail(s, "%1zError: cannot create list.");
    return rsk_answer(s, 0, length);
  }
  bool failed = false;
  for_each_variable(s->con, [&](RSKVAR* v) {
    int family = group_family(v, false);
    // A variable without a family is passed over and is not an error.
    if (family == kVfNone) return;
    // This must be tested before family is used as an index, since the code for a bad kind stands
    // for no list.
    if (family == kVfBadKind) {
      rsk_note(s, "rsovgrl: bad var kind=%i for \"%*s\".", v->kind,
               static_cast<int>(v->name.length), v->name.text);
      failed = true;
      return;
    }
    // findGroup receives the variable's family list and the GROUPS list together. A failure is
    // remembered, and the remaining variables are still placed.
    if (findGroup(rsk_list_pool(s), lists[family], lists[kGroups], v) != 0) failed = true;
  });
  if (failed) rsk_fail(s, "%1zError: in creating list.");
  return rsk_answer(s, s->request_id, length);
}

// The sublist of list named key (blank-stripped); made and appended when make is set and
// there is none. Null when there is none and none could be made.
SLIST* role_sublist(rskdox_state* s, SLIST* list, const std::string& key, bool make) {
  // An existing item is returned as it is, whatever make says. Null comes back if the item is not
  // a list or its id is no longer in the pool.
  if (int at = item_named(list, key); at > 0) {
    int id = 0;
    return slitml(list, at, &id) == 0 ? slistp(rsk_list_pool(s), id) : nullptr;
  }
  if (!make) return nullptr;
  SLIST* sublist = nullptr;
  // Made with slnewl and not rsk_slnewl, so the call does not record it. Once linked it is freed
  // along with its parent, which is recorded; if linking fails it has to be freed here, or nothing
  // would free it.
  int id = slnewl(rsk_list_pool(s), 0, &sublist);
  if (id <= 0) return nullptr;
  if (slinsl(list, id, key.data(), static_cast<int>(key.size()), kSlAppend) != 0) {
    slfree(rsk_list_pool(s), id, kSlWithSublists);
    return nullptr;
  }
  return sublist;
}

// The keyword of a role in the role table of the variable's own kind; rskcnva's search, which
// leaves out the project and state tables, only for a role the kind's table does not hold.
std::string role_keyword(RSKCON* con, int kind, int role) {
  // The range test protects the index into codes.roles, as a variable's kind is used here
  // unchecked.
  if (kind >= 0 && kind < 13) {
    const CodeTable<RoleEntry>& table = con->codes.roles[kind];
    // Entry 0 is not compared and accepted is an exclusive bound: with accepted at 4, entries 1 to
    // 3 are searched. A table without entries falls through to rskcnva.
    for (int i = 1; table.entries && i < table.accepted; ++i)
      if (table.entries[i].code == role)
        return rsk_trimmed(table.entries[i].keyword, table.entries[i].keyword_length);
  }
  const char* text = nullptr;
  int n = rskcnva(con, role, &text);
  // When neither search finds the role the keyword is empty.
  return text ? rsk_trimmed(text, n) : "";
}

std::string entry_keyword(const RoleEntry* e) {
  // Null, for a role its table does not hold, becomes an empty keyword, so role_sublist can be
  // called without a test.
  return e ? rsk_trimmed(e->keyword, e->keyword_length) : "";
}

// Works in two passes: first each family list gets its role sublists, then each variable's name
// goes into the sublist of its role. The sublists must exist first, because for most kinds a
// missing one is an error and is not made on the way.
const std::string* variables_by_roles(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  RSKCON* con = s->con;
  SLIST* lists[9] = {};
  const int order[] = {kTransfield, kRfvar,  kRfcurve, kReference,
                       kSystem,     kOutput, kStvar,   kProjvar};
  if (!make_families(s, order, lists)) {
    rsk_fail(s, "ERROR: cannot create list.");
    return rsk_answer(s, 0, length);
  }
  struct RoleFamily {
    int family, kind;
  };
  // Pairs each family with the kind whose roles it shows. RFVAR and RFCURVE both take the factor
  // roles, since one kind is split between them by data type. GROUPS has no entry, as its list is
  // not made here.
  const RoleFamily role_tables[] = {{kTransfield, kKindInstrument}, {kRfvar, kKindFactor},
                                    {kRfcurve, kKindFactor},        {kReference, kKindReference},
                                    {kSystem, kKindSystem},         {kOutput, kKindOutput},
                                    {kStvar, kKindState},           {kProjvar, kKindProject}};
  for (const RoleFamily& r : role_tables) {
    if (create_list_by_roles(con, rsk_list_pool(s), lists[r.family], r.kind) != 0) {
      rsk_fail(s, "ERROR: cannot create roles list.");
      return rsk_answer(s, 0, length);
    }
  }
  bool failed = false;
  for_each_variable(con, [&](RSKVAR* v) {
    SLIST* sublist = nullptr;
    switch (v->kind) {
      case kKindFactor:
        // Array factors go to RFCURVE and the others to RFVAR. A sublist missing for the role is
        // made, except for role 999, which then ends in the error below.
        sublist = role_sublist(s, lists[v->data_type == kTypeArray ? kRfcurve : kRfvar],
                               role_keyword(con, v->kind, v->role), v->role != 999);
        break;
      case kKindInstrument:
        sublist = role_sublist(s, lists[kTransfield], role_keyword(con, v->kind, v->role),
                               v->role != 999);
        break;
      case kKindOutput:
        sublist = role_sublist(s, lists[kOutput], role_keyword(con, v->kind, v->role), false);
        break;
      case kKindReference: {
        // Internal reference variables are left out of the answer without counting as a failure.
        if (has_attr(v, kAttrInternal)) return;
        // Roles above 700 are gathered under kRoleVar: 701 is looked up as kRoleVar, while 700
        // keeps its own code.
        int role = v->role > 700 ? kRoleVar : v->role;
        sublist =
            role_sublist(s, lists[kReference], entry_keyword(get_reference_role(con, role)), false);
        break;
      }
      case kKindSystem:
        sublist =
            role_sublist(s, lists[kSystem], entry_keyword(get_system_role(con, v->role)), false);
        break;
      case kKindProject:
        sublist = role_sublist(s, lists[kProjvar], role_keyword(con, v->kind, v->role), false);
        break;
      case kKindState:
        sublist = role_sublist(s, lists[kStvar], role_keyword(con, v->kind, v->role), false);
        break;
      case kKindLagValue:
      case kKindParameterMatrix:
        // These two kinds have no family here and are passed over; only kinds unknown to the
        // switch reach the default and fail the call.
        return;
      default:
        xebug("rsovar: rsovrol: bad var kind=%i for \"%.*s\".", v->kind,
              static_cast<int>(v->name.length), v->name.text);
        failed = true;
        return;
    }
    // The walk continues after this, so the log names each variable that found no sublist, while
    // the answer as a whole fails.
    if (!sublist) {
      xebug("rsovar: rsovrol: bad slgnl return code for %.*s", static_cast<int>(v->name.length),
            v->name.text);
      failed = true;
      return;
    }
    std::string name = rsk_strip(name_of(v));
    // The stripped name serves as both the value and the name of the item, without the cut to 40
    // characters made in variables_list.
    if (slinsc(sublist, name.data(), static_cast<int>(name.size()), name.data(),
               static_cast<int>(name.size()), kSlAppend) != 0)
      failed = true;
  });
  if (failed) rsk_fail(s, "ERROR: cannot create list.");
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

RskBody risk_variable_body(int slot) {
  // The slot numbers must match those the caller uses for its methods; a wrong one would run
  // another method's body on the arguments. Slots not listed give null.
  switch (slot) {
    case 18:
      return &check_reserve_variable;
    case 57:
      return &variables_by_groups;
    case 58:
      return &variables_list;
    case 79:
      return &variables_by_roles;
    case 81:
      return &trans_vars_list;
    case 131:
      return &get_variable;
    case 132:
      return &new_variable;
    case 133:
      return &set_variable;
    case 134:
      return &delete_variable;
    case 135:
      return &valid_roletype_pair;
    case 136:
      return &varkinds_list;
    case 137:
      return &all_variables;
    default:
      return nullptr;
  }
}

}  // namespace qor
