// Models and model specifications of the environment: the two tables of the run context
// (models: object kind 4, member type MODPARMS; specifications: kind 6, MODSPEC) listed,
// registered, looked up and grouped by the interval of their estimates, the catalog operations
// on a model's members, and the launchers that run the model editor on a model.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "components/model_lists.h"
#include "components/risk_bodies.h"
#include "components/variable_lists.h"
#include "engine/environment_routines.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/symbol_table.h"
#include "envstore/list_access.h"
#include "envstore/model_routines.h"
#include "envstore/package_lists.h"
#include "frontend/edit_parm.h"
#include "frontend/editors/model_edit.h"
#include "frontend/listmethods/editor_launch.h"
#include "frontend/listmethods/model_methods.h"
#include "frontend/listmethods/stored_families.h"
#include "host/editors.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"
#include "records/object_record.h"

namespace qor {

namespace {

constexpr int kModelKind = 4;
constexpr int kSpecKind = 6;
constexpr int kNameRoom = 32;

// The kind character: preset "M", upper-cased; "M" selects the models, any other the
// specifications.
bool models_selected(const RSOARG& arg) {
  char c = arg.given ? arg.ch : 'M';
  return std::toupper(static_cast<unsigned char>(c)) == 'M';
}
int kind_of(bool models) { return models ? kModelKind : kSpecKind; }
const char* member_type_of(bool models) { return models ? kModparmsType : kModspecType; }

RSKTBL* table_of(RSKCON* con, bool models) {
  return catalogue_table(con, models ? kCatModels : kCatModelSpecs);
}

RSKOBJF* find_model(RSKCON* con, const std::string& name, bool models) {
  Counted key(name);
  return static_cast<RSKOBJF*>(rsksym(con, table_of(con, models), &key));
}

std::string cut(std::string s, std::size_t room) {
  if (s.size() > room) s.resize(room);
  return s;
}

std::string object_name(const RSKOBJF* object) {
  return std::string(object->name.text, static_cast<std::size_t>(object->name.length));
}

std::string description_of(const RSKOBJF* object) {
  const NameHead& d = object->properties.description;
  return d.text && d.length > 0 ? std::string(d.text, d.length) : std::string();
}

EditName edit_name(const std::string& text) {
  EditName n{};
  set_edit_name(&n, text.data(), static_cast<int>(std::min<std::size_t>(text.size(), kNameRoom)));
  return n;
}

int not_found(RsoFrame& f, const std::string& name) {
  return rso_fail(f, 1, "Model %*s cannot be found. ", static_cast<int>(name.size()),
                  name.data());
}

// The name argument (trailing blanks removed); empty when absent.
std::string name_arg(RsoFrame& f, int n) { return rso_text(f.arg(n), true); }

// The calling object's task identifier: the number its instance id ends with (an object of
// the object layer is "<prefix><number>"); 1 for an object without one, since the editor reads
// any nonzero value as "a model of the environment".
long task_id(const RsoFrame& f) {
  const std::string id = f.call && f.call->call ? f.call->call->instance : std::string();
  std::size_t digits = id.find_last_not_of("0123456789");
  std::string number = id.substr(digits == std::string::npos ? 0 : digits + 1);
  long task = 0;
  for (char c : number.substr(0, 9)) task = task * 10 + (c - '0');
  return task > 0 ? task : 1;
}

// The environment argument list of the model editor in the call's pool: TASK_ID (the calling
// object's), LIBNAME and ENVNAME of the current environment. Null after 598/113.
SLIST* environment_list(RsoFrame& f, int* id) {
  SLIST* list = nullptr;
  *id = slnewl(f.pool, 0, &list);
  std::string method = rso_name(f);
  const RSKENV* env = f.con->environment;
  std::string lib = env ? rso_trimmed(env->libref, 8) : std::string();
  std::string name = env ? rso_trimmed(env->catalog, env->catalog_length) : std::string();
  if (*id <= 0 || slinsi(list, task_id(f), "TASK_ID", -1, kSlAppend) != 0 ||
      slinsc(list, lib.data(), static_cast<int>(lib.size()), "LIBNAME", -1, kSlAppend) != 0 ||
      slinsc(list, name.data(), static_cast<int>(name.size()), "ENVNAME", -1, kSlAppend) != 0) {
    if (*id > 0) slfree(f.pool, *id, kSlWithSublists);
    xpmlog(598, 113, static_cast<int>(method.size()), method.data());
    return nullptr;
  }
  return list;
}

// Runs the model editor on a model of the environment env in the mode, a window mode over the
// screen of the request (the screen script of argument script_arg); with register_saved the
// models the editor saved are registered afterwards. Sends the editor's result as status.
int launch(RsoFrame& f, const RSKENV* env, const std::string& name, bool models, char mode,
           int script_arg, bool register_saved) {
  RsoEditorScreen screen(f, script_arg, rso_window_mode(mode));
  if (screen.refused()) return 0;
  int id = 0;
  SLIST* arguments = environment_list(f, &id);
  if (!arguments) return rso_status(f, 1);
  EditName catalog = rso_env_catalog(env);
  std::string lib = env ? rso_trimmed(env->libref, 8) : std::string();
  std::string entry = cut(name, kNameRoom);
  FMCOM fm{};
  int rc = call_cmpedit(f.con, &fm, lib.c_str(), &catalog, entry.data(),
                        static_cast<int>(entry.size()), member_type_of(models), kind_of(models),
                        mode, arguments);
  // The editor window takes the three items over and reports the models it saved in their
  // place; a list that still holds them reports nothing (the editor did not start).
  // A saved model the run context cannot register fails the call.
  if (register_saved && slsrchn(arguments, "TASK_ID", -1) <= 0 &&
      add_models(f.con, arguments, kind_of(models)) != 0 && rc == 0)
    rc = 1;
  slfree(f.pool, id, kSlWithSublists);
  return rso_status(f, rc);
}

// The launchers with a model name: edit (E), fit (F), view (B); argument 5 is the screen script.
int launch_named(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, char mode,
                 bool register_saved) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = name_arg(f, 3);
  if (name.empty()) return rso_absent(f, 115, "model name", 0);
  bool models = models_selected(f.arg(4));
  RSKOBJF* model = find_model(f.con, name, models);
  if (!model) return not_found(f, name);
  return launch(f, model->env, object_name(model), models, mode, 5, register_saved);
}

// One level of a dotted name, upper-cased.
std::vector<std::string> levels_of(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t b = 0;
  for (;;) {
    std::size_t e = text.find('.', b);
    std::string part = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
    for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    parts.push_back(part);
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return parts;
}

// The library whose catalog of that name the search path reaches first: the current
// environment's when it is that catalog. Empty when none holds it.
std::string library_of_catalog(RSKCON* con, const std::string& catalog) {
  const RSKENV* env = con->environment;
  if (env) {
    std::string current = rso_trimmed(env->catalog, env->catalog_length);
    for (char& c : current) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (current == catalog) return rso_trimmed(env->libref, 8);
  }
  char libref[9] = {};
  Counted file(catalog);
  if (rskpthg(con, &file, "CATALOG ", 1, libref, nullptr, nullptr, 0) != 0) return {};
  return rso_trimmed(libref, 8);
}

// Where a model's members are: library, catalog and entry.
struct Place {
  std::string lib;
  EditName catalog;
  EditName entry;
};
Place place_of(const RSKENV* env, const std::string& entry) {
  return Place{env ? rso_trimmed(env->libref, 8) : std::string(), rso_env_catalog(env),
               edit_name(entry)};
}

// rsomdrn renames a model's members in its catalog, rsomddp copies them into the current
// environment (replacing a model of the new name there). Then the old name leaves the table of
// the kind character (rename) and the new name is registered, with the model's description
// when copied.
int renamed_or_copied(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, bool copy) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = name_arg(f, 3);
  std::string to = cut(name_arg(f, 4), kNameRoom);
  if (to.empty()) return rso_absent(f, 115, "new model name");
  bool models = models_selected(f.arg(5));
  RSKOBJF* model = find_model(f.con, name, models);
  if (!model) return not_found(f, name);
  Place from = place_of(model->env, object_name(model));
  Place target = place_of(copy ? f.con->environment : model->env, to);
  int rc = copy ? mdledup(1, from.lib.c_str(), &from.catalog, &from.entry, target.lib.c_str(),
                          &target.catalog, &target.entry)
                : mdlernm(from.lib.c_str(), &from.catalog, &from.entry, &target.entry);
  if (rc != 0)
    return rso_fail(f, 1, copy ? "ERROR: Fail to duplicate model %*s."
                               : "ERROR: Fail to rename model %*s.",
                    static_cast<int>(name.size()), name.data());
  std::string description = copy ? description_of(model) : std::string();
  if (!copy) {
    Counted old_key(object_name(model));
    // A name not in the run context has nothing to take out.
    (void)delete_from_table(f.con, &old_key, kind_of(models));
  }
  Counted key(to), text(description);
  RSKOBJF* made = nullptr;
  // Not registered (after its message): the list method fails, though the entry has its name.
  return rso_status(f, rssofid(f.con, &made, &key, &text, kind_of(models)) != 0 ? 1 : 0);
}

}  // namespace

// ---- Shared by the model and compiled-subroutine launchers ----

std::string rso_two_level(const RSKENV* env) {
  if (!env) return {};
  return rso_trimmed(env->libref, 8) + "." + rso_trimmed(env->catalog, env->catalog_length);
}

EditName rso_env_catalog(const RSKENV* env) {
  return edit_name(env ? rso_trimmed(env->catalog, env->catalog_length) : std::string());
}

int call_cmpedit(RSKCON* con, FMCOM* fm, const char* library, const EditName* catalog,
                 const char* entry, int entry_len, const char* member_type, int kind, char mode,
                 SLIST* arguments, EDITPARM* saved) {
  EDITPARM block;
  std::memcpy(fm->identity, "MDLEDIT ", 8);
  fill_cmpedit_parm(&block, mode, library, -1, catalog->text,
                    std::clamp<int>(catalog->length, 0, kNameRoom), entry,
                    std::clamp(entry_len, 0, kNameRoom), member_type, 8);
  const QOREDITORS* table = rso_editors();
  if (!table) return 1;
  int rc = kind == 0 ? table->cmpedp(&block, fm, arguments, nullptr)
                     : table->mdledp(&block, fm, nullptr, arguments, con);
  if (saved) *saved = block;
  return rc;
}

int add_models(RSKCON* con, SLIST* list, int kind) {
  int result = 0;
  for (int i = 1, n = slnitm(list); i <= n; ++i) {
    char name[kNameRoom + 1] = {};
    int length = std::clamp(slitmn(list, i, name, sizeof name), 0, kNameRoom);
    ListText value{};
    if (rsoitmc(list, i, nullptr, &value, "add_models") != 0) {
      result = 1;
      continue;
    }
    Counted key(rso_trimmed(name, length));
    Counted description(std::string(value.text ? value.text : "",
                                    static_cast<std::size_t>(std::max(value.length, 0))));
    RSKOBJF* made = nullptr;
    if (int rc = rssofid(con, &made, &key, &description, kind); rc != 0) result = rc;
  }
  return result;
}

int delete_from_table(RSKCON* con, const NameHead* name, int kind) {
  if (kind != kModelKind && kind != kSpecKind) return 1;
  RSKTBL* table = table_of(con, kind == kModelKind);
  auto* object = static_cast<RSKOBJF*>(rsksym(con, table, name));
  if (!object) return 1;
  return remove_package(con, object);
}

// ---- The methods ----

int rsomodl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  bool failed = false;
  for (RSKSYM* sym = table_of(f.con, models_selected(f.arg(4)))->head; sym; sym = sym->list) {
    const auto* model = static_cast<const RSKOBJF*>(sym->value);
    if (!model) continue;
    std::string name = object_name(model);
    std::string value = label_column_text(name, description_of(model));
    failed |= slinsc(list, value.data(), static_cast<int>(value.size()), name.data(),
                     static_cast<int>(name.size()), kSlAppend) != 0;
  }
  if (failed) return rso_fail(f, 1, "Error: in creating list.");
  return rso_status(f, 0);
}

// Registers the name in the run context only: nothing is written to the catalog.
int rsomoda(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = name_arg(f, 3);
  if (name.empty()) return rso_absent(f, 115, "model name", 0);
  Counted key(cut(name, kNameRoom));
  Counted description(rso_text(f.arg(4), true));
  RSKOBJF* made = nullptr;
  int rc = rssofid(f.con, &made, &key, &description, kind_of(models_selected(f.arg(5))));
  return rso_status(f, rc != 0 ? 1 : 0);
}

int rsomodg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = name_arg(f, 3);
  if (name.empty()) return rso_absent(f, 115, "model name", 0);
  RSKOBJF* model = find_model(f.con, name, models_selected(f.arg(5)));
  if (!model) return not_found(f, name);
  SLIST* list = f.arg(4).list;
  if (!list) return rso_absent(f, 117, "model list");
  slclear(list, kSlWithSublists);
  std::string lib = model->env ? rso_trimmed(model->env->libref, 8) : std::string();
  EditName catalog = rso_env_catalog(model->env);
  std::string cat = rso_trimmed(catalog.text, catalog.length);
  std::string member = object_name(model);
  bool failed = slinsc(list, lib.data(), static_cast<int>(lib.size()), "LIBNAME", -1,
                       kSlAppend) != 0 ||
                slinsc(list, cat.data(), static_cast<int>(cat.size()), "CATALOG", -1,
                       kSlAppend) != 0 ||
                slinsc(list, member.data(), static_cast<int>(member.size()), "MEMBER", -1,
                       kSlAppend) != 0;
  if (failed) return rso_fail(f, 1, "Error: in creating list.");
  return rso_status(f, 0);
}

int rsomodi(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  if (models_by_interval(f.con, f.pool, list) != 0)
    return rso_fail(f, 1, "Error: in creating list.");
  return rso_status(f, 0);
}

int rsomode(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  return launch_named(call, object, method, 'E', true);
}

int rsomodu(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  return launch_named(call, object, method, 'F', false);
}

int rsomodv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  return launch_named(call, object, method, 'B', false);
}

// A new model under the first name "model<n>" (specifications: "spec<n>") that neither table
// holds; the names fit an 8-character field. Argument 4 is the screen script.
int rsomodn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  bool models = models_selected(f.arg(3));
  std::string name;
  for (int n = 1; name.empty(); ++n) {
    char field[16] = {};
    int length = std::snprintf(field, sizeof field, models ? "model%i" : "spec%i", n);
    if (length > 8) break;
    std::string candidate(field, static_cast<std::size_t>(length));
    if (!find_model(f.con, candidate, true) && !find_model(f.con, candidate, false))
      name = candidate;
  }
  if (name.empty()) return rso_fail(f, 1, "ERROR: no free model name.");
  return launch(f, f.con->environment, name, models, 'N', 4, true);
}

int rsomodf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = name_arg(f, 3);
  RSKOBJF* model = find_model(f.con, name, models_selected(f.arg(4)));
  if (!model) return not_found(f, name);
  Place at = place_of(model->env, object_name(model));
  if (mdledel(at.lib.c_str(), &at.catalog, &at.entry) != 0)
    return rso_fail(f, 1, "ERROR: Fail to delete model %*s.", static_cast<int>(name.size()),
                    name.data());
  Counted key(object_name(model));
  // The name is of one of the two kinds: the other finds nothing to take out.
  (void)delete_from_table(f.con, &key, kSpecKind);
  (void)delete_from_table(f.con, &key, kModelKind);
  return rso_status(f, 0);
}

int rsomdrn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  return renamed_or_copied(call, object, method, false);
}

int rsomddp(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  return renamed_or_copied(call, object, method, true);
}

// The fitted results of a model (the models table only) in the results viewer.
int rsomods(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = name_arg(f, 3);
  if (name.empty()) return rso_absent(f, 115, "model name", 0);
  RSKOBJF* model = find_model(f.con, name, true);
  if (!model) return not_found(f, name);
  // The viewer is a window over the screen of the request (argument 4: a screen script).
  RsoEditorScreen screen(f, 4, true);
  if (screen.refused()) return 0;
  Place at = place_of(model->env, object_name(model));
  FMCOM fm{};
  const QOREDITORS* table = rso_editors();
  if (!table || table->mdledrs(&fm, at.lib.c_str(), &at.catalog, &at.entry, 0) != 0)
    return rso_fail(f, 1, "Parameter of model %*s cannot be displayed. ",
                    static_cast<int>(name.size()), name.data());
  return rso_status(f, 0);
}

// The four levels of a catalog entry name: LIB.CAT.ENTRY.TYPE as given; LIB.CAT.ENTRY with
// type MODPARMS; CAT.ENTRY with the library of that catalog along the search path; ENTRY in
// the current environment's catalog. An entry that does not exist is not found.
int rsomopr(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string given = rso_text(f.arg(3), true);
  SLIST* list = f.arg(4).list;
  std::vector<std::string> parts = levels_of(given);
  std::string lib, cat, entry, type = "MODPARMS";
  const RSKENV* env = f.con->environment;
  switch (parts.size()) {
    case 4:
      type = parts[3];
      [[fallthrough]];
    case 3:
      lib = parts[0], cat = parts[1], entry = parts[2];
      break;
    case 2:
      cat = parts[0], entry = parts[1];
      lib = library_of_catalog(f.con, cat);
      break;
    case 1:
      entry = parts[0];
      if (env) {
        lib = rso_trimmed(env->libref, 8);
        cat = rso_trimmed(env->catalog, env->catalog_length);
        for (char& c : cat) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      break;
  }
  bool found = false;
  if (!lib.empty() && lib.size() <= 8 && !cat.empty() && cat.size() <= kNameRoom &&
      !entry.empty() && entry.size() <= kNameRoom && !type.empty() && type.size() <= 8) {
    XLHANDLE* handle = nullptr;
    std::string padded = type + std::string(8 - type.size(), ' ');
    if (xlopen(lib.c_str(), cat.c_str(), static_cast<int>(cat.size()), kXlInput, &handle) == 0) {
      found = xlmfind(handle, entry.c_str(), static_cast<int>(entry.size()), padded.c_str()) == 0;
      xlclose(handle);
    }
  }
  if (!found)
    return rso_fail(f, 1, "Entry %*s cannot be found. ", static_cast<int>(given.size()),
                    given.data());
  bool failed = false;
  auto put = [&](const std::string& value, const char* item) {
    failed |= slinsc(list, value.data(), static_cast<int>(value.size()), item, -1, kSlAppend) != 0;
  };
  put(lib, "LIBNAME");
  put(cat, "CATNAME");
  put(entry, "MEMNAME");
  put(type, "TYPENAME");
  put(entry, "DISPLAY");
  if (failed) return rso_fail(f, 1, "Error: in creating list.");
  return rso_status(f, 0);
}

}  // namespace qor
