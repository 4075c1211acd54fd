// The environment methods of the list-method class: create, open, save, save as and delete
// environments, the two-level and name lists of the inherit tree, the write and change checks,
// and reading, setting and viewing an environment's information.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "components/env_lists.h"
#include "components/risk_bodies.h"
#include "engine/file_naming.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/symbol_table.h"
#include "envstore/access_rights.h"
#include "envstore/env_delete.h"
#include "envstore/env_save.h"
#include "envstore/environment.h"
#include "envstore/list_access.h"
#include "frontend/listmethods/list_methods.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"
#include "records/object_record.h"
#include "components/environment_aside.h"

namespace qor {

namespace {

constexpr int kEntryKind = 11;  // object kind of the environment's information entry
constexpr int kEntryNameRoom = 84;

void put_text(SLIST* list, const char* name, const std::string& value) {
  // An insertion into a list it holds cannot fail.
  (void)slinsc(list, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend);
}

std::string description_of(const RSKENV* env) {
  return std::string(env->description,
                     static_cast<std::size_t>(std::clamp<int>(env->description_length, 0, 256)));
}

std::string libname_of(const RSKENV* env) {
  return rsk_strip(std::string(env->libref, sizeof env->libref));
}

std::string twolevel_of(const RSKENV* env) {
  if (!env->key) return "";
  return std::string(env->key, static_cast<std::size_t>(std::max<int>(env->key_length, 0)));
}

// The text item of a list, or empty when the list or the item is absent.
std::string item(const SLIST* list, const char* name) {
  return list ? rsk_text_item(list, name) : "";
}

int inherit_of(const SLIST* list) {
  int id = 0;
  if (!list || slgnl(list, "INHERIT", -1, &id) != 0) return 0;
  return id;
}

// Before another environment becomes current the frame drops its saved profile; the run
// context keeps no compiled model object to release.
void leave_current(RsoFrame& f, bool profile) {
  if (profile) afsend(f.call, "_DELETE_ZMPT_PROFILE_", 21);
}

}  // namespace

int get_env_info(RSKCON* con, SLPOOL* pool, SLIST* list, int inherit) {
  return environment_info(con, pool, list, inherit, nullptr);
}

// The current environment's item names the hold environment when there is one: the work copy
// stands for it.
int add_twolevel(RSKCON* con, const RSKENV* env, SLIST* list) {
  for (const InheritNode* n = env->inherit_first; n; n = n->next)
    if (n->env && add_twolevel(con, n->env, list) != 0) return 1;
  bool current = env == con->environment;
  std::string name =
      twolevel_of(current && con->second_environment ? con->second_environment : env);
  const char* item_name = current ? "CURRENT_ENV" : "INHERIT_ENV";
  return rsoinsc(list, name.data(), static_cast<int>(name.size()), item_name, -1, "add_twolevel");
}

// New environment: NAME, DESC, INHERIT and OUTPATH of the list.
int rsoenvn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  const SLIST* list = f.arg(3).list;
  Counted name(rsk_strip(item(list, "NAME")));
  if (name.length == 0) return rso_fail(f, 1, "ERROR: no environment is given");
  leave_current(f, true);
  Counted description(item(list, "DESC"));
  Counted output_path(rsk_strip(item(list, "OUTPATH")));
  if (rssenvl(f.con, &name, &description, nullptr, 0, nullptr, 0, inherit_of(list), 1,
              output_path.length ? &output_path : nullptr) != 0)
    return rso_fail(f, 1, "ERROR: fail to open the new environment %*s.",
                    static_cast<int>(name.length), name.text);
  return rso_status(f, 0);
}

// Open: a nonzero integer switches repository registration off and leaves the profile alone.
int rsoenvo(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  bool quiet = f.arg(4).given && f.arg(4).integer != 0;
  if (quiet) f.con->outputs_registered = 0;
  leave_current(f, !quiet);
  Counted name(rso_text(f.arg(3), true));
  if (rssenvl(f.con, &name, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr) != 0)
    return rso_fail(f, 1, "ERROR: fail to open the environment %*s.",
                    static_cast<int>(name.length), name.text);
  return rso_status(f, 0);
}

int rsoensa(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  afsend(f.call, "_SAVE_ZMPT_PROFILE_", 19);
  Counted name(rsk_strip(rso_text(f.arg(3))));
  if (name.length == 0) {
    if (rssenva(f.con) != 0) return rso_fail(f, 1, "ERROR: fail to save the environment");
  } else if (rssensa(f.con, &name, nullptr) != 0) {
    return rso_fail(f, 1, "ERROR: fail to save the environment as %*s.",
                    static_cast<int>(name.length), name.text);
  }
  return rso_status(f, 0);
}

// Delete: the service's own code is the status.
int rsoenvc(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  Counted name(rso_text(f.arg(3), true));
  if (int code = rssenvc(f.con, &name); code != 0)
    return rso_fail(f, code, "ERROR: fail to delete environment %*s.",
                    static_cast<int>(name.length), name.text);
  return rso_status(f, 0);
}

int rsoenvl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  if (!f.con->environment || add_twolevel(f.con, f.con->environment, list) != 0)
    return rso_fail(f, 1, "ERROR: fail to retrieve two level list for the environment.");
  char option = f.arg(4).given ? static_cast<char>(std::toupper(
                                     static_cast<unsigned char>(f.arg(4).ch)))
                               : 'A';
  if (option != 'P') return rso_status(f, 0);
  SLIST* packages = nullptr;
  int packages_id = slnewl(f.pool, 0, &packages);
  if (packages_id <= 0) return rso_fail(f, 1, "ERROR in creating sublists.");
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(f.con, kCatRisk32Packages)->head; sym; sym = sym->list) {
    const auto* package = static_cast<const RSKOBJF*>(sym->value);
    if (!package || !package->env) continue;
    const RSKNAME& member = package->entry_name.length ? package->entry_name : package->name;
    std::string entry = twolevel_of(package->env) + "." +
                        std::string(member.text, member.length) + ".RISK32";
    entry.resize(std::min<std::size_t>(entry.size(), kEntryNameRoom));
    if (slinsc(packages, package->name.text, package->name.length, entry.data(),
               static_cast<int>(entry.size()), kSlAppend) != 0)
      ++failed;
  }
  if (slinsl(list, packages_id, "PACKAGES", -1, kSlAppend) != 0) ++failed;
  if (failed) return rso_fail(f, 1, "Error: in creating packages list.");
  return rso_status(f, 0);
}

int rsoenvp(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  if (!f.con->environment ||
      add_envname(f.con, f.con->environment, list, f.con->second_environment) != 0)
    return rso_fail(f, 1, "ERROR: fail to retrieve name list for the environment.");
  return rso_status(f, 0);
}

// Write status: always of the current environment; the name only goes into the message.
int rsoenvw(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3), true);
  if (name.empty() && f.con->environment) name = env_name(f.con->environment);
  if (!f.con->environment || !isCatalogWritable(f.con, f.con->environment))
    return rso_fail(f, 1, "Environment %*s is not writable.", static_cast<int>(name.size()),
                    name.data());
  return rso_status(f, 0);
}

int rsoenvg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  if (get_env_info(f.con, f.pool, f.arg(3).list, 0) != 0)
    return rso_fail(f, 1, "ERROR: fail to get information of the current environment.");
  return rso_status(f, 0);
}

// Set information: a refused access change fails the method and leaves the description,
// output path and inheritance as they were.
int rsoenvs(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  const SLIST* list = f.arg(3).list;
  RSKENV* cur = f.con->environment;
  if (!cur || rsssecs(f.con, &cur->security, cur, "INHERIT ", 8, kEntryKind, 1, list) != 0)
    return rso_fail(f, 1, "ERROR: fail to set the current environment.");
  f.con->default_security.seccode = cur->security.seccode;
  Counted description(item(list, "DESC"));
  Counted output_path(rsk_strip(item(list, "OUTPATH")));
  if (rssenve(f.con, &description, output_path.length ? &output_path : nullptr,
              inherit_of(list)) != 0)
    return rso_fail(f, 1, "ERROR: fail to set the current environment.");
  return rso_status(f, 0);
}

// View: describes an environment that need not be open; everything set aside is restored,
// whether the view succeeds or not.
int rsoenvv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  int rc = view_environment(f.con, f.arg(3).list, f.pool, f.arg(4).list, false, nullptr, nullptr);
  if (rc == kViewNoEnvironment) return rso_status(f, 1);
  if (rc != 0) return rso_fail(f, 1, "ERROR: fail to view the current environment");
  return rso_status(f, 0);
}

int rsoencw(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  if (const RSKENV* cur = f.con->environment) {
    put_text(list, "NAME", env_name(cur));
    put_text(list, "DESC", description_of(cur));
    put_text(list, "PATH", env_path(cur));
    put_text(list, "LIBNAME", libname_of(cur));
  }
  return rso_status(f, 0);
}

// Changed on disk: option B checks the hold environment; AUTOSAVE answers 0 for the current.
int rsoench(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  if (f.arg(3).given && (f.arg(3).ch == 'B' || f.arg(3).ch == 'b'))
    return rso_status(f, rssench(f.con, 1));
  bool autosave = f.con->options && f.con->options->records[1].autosave;
  return rso_status(f, autosave ? 0 : rssench(f.con, 0));
}

}  // namespace qor
