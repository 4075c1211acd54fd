// Actions (the methods of an environment, object kind 24, saved as GENTRANS lists) through the
// list methods: their family row (template, names, get, store, delete), the names of one kind or
// grouped by kind, the method types, and the edit method that runs the action editor on a code
// list over the screen of the request.
#include "frontend/listmethods/action_methods.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "components/method_kinds.h"
#include "components/risk_bodies.h"
#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "frontend/edit_parm.h"
#include "frontend/listmethods/editor_launch.h"
#include "frontend/listmethods/stored_families.h"
#include "host/editors.h"
#include "host/frame_manager.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"
#include "records/object_kinds.h"
#include "records/object_record.h"
#include "records/properties.h"

namespace qor {

namespace {

constexpr int kActionKind = 24;     // entry type RISK24
constexpr int kObjectNameRoom = 256;  // the editor block's object name
constexpr int kShownNameRoom = 32;    // what a refusal shows of a name that does not fit
constexpr const char* kNewAction = "%1zFailed to create new action object.";
constexpr const char* kNotListed = "%1zOne or more objects are not in the list.";

const RsoTemplateItem kActionTemplate[] = {
    {"NAME", 'C', kNewAction},
    {"DESC", 'C', kNewAction},
    {"KIND", 'C', kNewAction, "N"},
    {"BUFLEN", 'N', kNewAction},
    {"TRN", 'L', "%1zFail to create a empty list for action object."},
};

// The kinds in the order of the grouped list; any letter not named here files under UNKNOWN.
struct KindGroup {
  const char* name;
  char letter;
};
constexpr KindGroup kGroups[] = {
    {"UNKNOWN", 0},
    {"INPUT", kMethodInput},
    {"TRANS", kMethodTrans},
    {"PRICE", kMethodPrice},
    {"PROJECT", kMethodProject},
    {"POSTVAR", kMethodPostVar},
    {"POSTPRICE", kMethodPostPrice},
};
constexpr int kGroupCount = sizeof kGroups / sizeof kGroups[0];

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

}  // namespace

// A get answers the list built from a loaded action's record, else its saved list; the
// template appends behind what the list holds, and a sublist that cannot be made ends the
// method without a status.
const RsoStoredFamily& action_family() {
  static const RsoStoredFamily family{
      {kActionKind, kCatMethods, &rsktrn, false, "action", nullptr,
       "%1zAction %*s cannot be found. Failed delete attempt.", "ERROR: Cannot delete Action %*s.",
       kNotListed, "ERROR: cannot get info for trn %*s.", "%1zAction name not defined.",
       "%1zFailed to set Action %*s.", kNewAction},
      "%1zCannot find trn %*s.",
      nullptr,
      false,
      false,
      {false, true, kNewAction, kActionTemplate, 5},
  };
  return family;
}

namespace {

// Store: once the list is a GENTRANS list with a NAME, the methods are marked changed whether
// or not the action could be defined and saved.
int store_action(RsoFrame& f, const RsoStoredFamily& fam) {
  SLIST* list = f.arg(3).list;
  int rc = rso_family_store(f, fam.base, list);
  char name[2] = {};
  int length = 0;
  if (rc == 0 && slgnc(list, "NAME", -1, name, sizeof name, &length) == 0 && length > 0)
    f.con->method_rebuild_pending = 1;
  return rc;
}

// Delete: a found action marks the methods changed; a deletion that the environment store
// refuses or cannot complete sends status 1 and the action stays.
int delete_action(RsoFrame& f, const RsoStoredFamily& fam) {
  Counted key(rso_text(f.arg(3)));
  if (fam.base.find(f.con, &key)) f.con->method_rebuild_pending = 1;
  return rso_stored_delete(f, fam);
}

// The names of the actions of one kind, or all of them in the sublists of their kinds. An
// action that the user may not read is left out.
int names_by_kind(RsoFrame& f, const RsoStoredFamily&) {
  SLIST* list = f.arg(3).list;
  std::string type = rso_text(f.arg(4), true);
  slclear(list, kSlWithSublists);
  SLIST* groups[kGroupCount] = {};
  if (type.empty()) {
    for (int i = 0; i < kGroupCount; ++i) {
      int id = slnewl(f.pool, 0, &groups[i]);
      if (id <= 0) {
        static const char kRoutine[] = "_GET_GEN_TRANSORM_BY_TYPE_";
        xpmlog(598, 113, static_cast<int>(sizeof kRoutine - 1), kRoutine);
        return rso_status(f, 1);
      }
      if (slinsl(list, id, kGroups[i].name, -1, kSlAppend) != 0) return rso_status(f, 1);
    }
  }
  char chosen = type.empty() ? 0 : method_kind_of_text(type);
  bool failed = false;
  for (RSKSYM* sym = catalogue_table(f.con, kCatMethods)->head; sym; sym = sym->list) {
    auto* object = static_cast<RSKOBJF*>(sym->value);
    auto* action = object ? static_cast<RSKTRN*>(rssofiq(f.con, object, kAccessRead)) : nullptr;
    if (!action) continue;
    SLIST* into = nullptr;
    if (type.empty()) {
      into = groups[0];
      for (int i = 1; i < kGroupCount; ++i)
        if (action->kind == kGroups[i].letter) into = groups[i];
    } else if (action->kind == chosen) {
      into = list;
    }
    if (into && slinsc(into, object->name.text, object->name.length, nullptr, 0, kSlAppend) != 0)
      failed = true;
  }
  if (failed) return rso_fail(f, 1, kNotListed);
  return rso_status(f, 0);
}

// The method types after the table's first entry, named by keyword and valued with their
// labels; the kind character (preset A) may leave some out.
int method_types(RsoFrame& f, const RsoStoredFamily&) {
  SLIST* list = f.arg(3).list;
  char kind = f.arg(4).given && f.arg(4).ch != ' ' && f.arg(4).ch != 0 ? f.arg(4).ch : 'A';
  slclear(list, kSlWithSublists);
  const CodeTable<CodeEntry>& table = f.con->codes.actions;
  int failures = 0;
  for (int i = 1; i < table.listed; ++i) {
    const CodeEntry& e = table.entries[i];
    if (!method_type_listed(kind, e.code)) continue;
    std::string keyword = rso_trimmed(e.keyword, e.keyword_length);
    std::string label = rso_trimmed(e.label, e.label_length);
    if (slinsc(list, label.data(), length_of(label), keyword.data(), length_of(keyword),
               kSlAppend) != 0)
      ++failures;
  }
  if (failures) return rso_fail(f, 1, "Error: cannot get complete list of method types.");
  return rso_status(f, 0);
}

// The edit method: the action editor on the code list, in mode E for a named action and in
// mode N for the first free name "Method<n>", in the current environment's catalog. The editor
// runs over the screen of the request (argument 5: a screen script), else the server's screen;
// without any the method is refused before any editor starts. The editor's result is the
// status and its message line the message.
int edit_action(RsoFrame& f, const RsoStoredFamily&) {
  std::string name = rso_text(f.arg(3), true);
  SLIST* code = f.arg(4).list;
  if (length_of(name) > kObjectNameRoom)
    return rso_fail(f, 1, "ERROR: action name %*s is too long.", kShownNameRoom, name.data());
  RsoEditorScreen screen(f, 5, true);
  if (screen.refused()) return 0;
  RSKCON* con = f.con;
  const RSKENV* env = con->environment;
  // With every "Method<n>" taken the new action opens without a name; the save dialog asks one.
  EDITPARM block;
  (void)fill_rsotrne_parm(  // with every name taken the action opens without a name
      &block, name.data(), length_of(name), env ? env->libref : "", env ? 8 : 0,
      env ? env->catalog : "", env ? env->catalog_length : 0, [con](const char* n, int length) {
        Counted key(std::string(n, static_cast<std::size_t>(length)));
        return rsktrn(con, &key) != nullptr;
      });
  const QOREDITORS* editors = rso_editors();
  if (!editors) return rso_status(f, 1);
  FMCOM* fm = fmcomgt();
  std::fill(std::begin(fm->message), std::end(fm->message), '\0');
  int result = editors->actedp(&block, fm, con, code);
  std::string line = rso_trimmed(fm->message, static_cast<int>(std::strlen(fm->message)));
  if (line.empty()) return rso_status(f, result);
  return rso_fail(f, result, "%s", line.c_str());
}

}  // namespace

// ---- The methods ----

int rsotrnn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_template>(c, o, m, action_family());
}
int rsotrnl(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_all_names>(c, o, m, action_family());
}
int rsotrng(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_get>(c, o, m, action_family());
}
int rsotrns(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<store_action>(c, o, m, action_family());
}
int rsotrnf(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<delete_action>(c, o, m, action_family());
}
int rsotrny(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<names_by_kind>(c, o, m, action_family());
}
int rsotrnt(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<method_types>(c, o, m, action_family());
}
int rsotrne(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<edit_action>(c, o, m, action_family());
}

}  // namespace qor
