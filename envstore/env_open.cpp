// Opening and creating environments: ending the current one, the inherit request, the work
// copy in WORK when option ENVCOPY is on, loading the objects of the new environment and its
// inherited ones, and the temporary environment that stands in after a failure.
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "engine/audit.h"
#include "engine/environment_routines.h"
#include "engine/list_pool.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/run_lists.h"
#include "engine/system_variables.h"
#include "envstore/access_rights.h"
#include "envstore/env_files.h"
#include "envstore/env_internal.h"
#include "envstore/env_transfer.h"
#include "envstore/environment.h"
#include "envstore/object_catalog.h"
#include "host/dates.h"
#include "host/generic.h"
#include "host/library.h"
#include "host/log.h"
#include "records/object_kinds.h"
#include "records/rskcmp.h"
#include "support/runtime.h"

namespace qor {
namespace fs = std::filesystem;
namespace {

constexpr int kMerge = 1, kReplace = 2;

// The inherit request of an open or create: names to merge into, or to replace, the stored
// inherit list.
struct InheritRequest {
  SLIST* list = nullptr;
  int kind = 0;
  bool owned = false;
};

NameHead head_of(const char* text, int length) {
  return NameHead{0, static_cast<std::uint16_t>(length), const_cast<char*>(text)};
}

// Appends the NUL-separated names of a text; true when it held one.
bool append_names(SLIST* list, const char* names, int length) {
  bool any = false;
  for (int at = 0; names && at < length;) {
    int n = 0;
    while (at + n < length && names[at + n] != '\0') ++n;
    if (n > 0) any |= slinsc(list, names + at, n, nullptr, 0, kSlAppend) == 0;
    at += n + 1;
  }
  return any;
}

// The flags that the system variables' definition changes, kept around it.
void define_system_variables(RSKCON* con) {
  unsigned char changed = con->env_changed, variables = con->vardefs_changed;
  rskvar1(con);
  con->env_changed = changed;
  con->vardefs_changed = variables;
}

// Inserts every requested name that the stored list lacks at the position it has in the
// request.
void merge_list(SLIST* stored, const SLIST* requested) {
  for (int i = 1; i <= slnitm(requested); ++i) {
    char name[kPathRoom];
    int n = 0;
    if (slitmc(requested, i, name, sizeof name, &n) != 0 || n <= 0) continue;
    if (slsrchc(stored, name, n, 0, 1, 1) > 0) continue;
    int at = i <= slnitm(stored) + 1 ? i : kSlAppend;
    (void)slinsc(stored, name, n, nullptr, 0, at);  // an insertion into a list it holds cannot fail
  }
}

// The name of a work copy in WORK: "_", the catalog name in lower case and the first free
// number (a name of more than 32 characters loses its last ones to the number).
bool mirror_env_name(const RSKENV* env, const std::string& work, std::string* out) {
  std::string base = "_";
  for (int i = 0; i < env->catalog_length && i < 31 && env->catalog[i] != ' '; ++i)
    base.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(env->catalog[i]))));
  for (int n = 0; n < 100; ++n) {
    std::string suffix = std::to_string(n);
    std::string name = base + suffix;
    if (name.size() > 32) name = base.substr(0, 32 - suffix.size()) + suffix;
    int length = static_cast<int>(name.size());
    std::string file = work + "/" + name;
    if (xdfxst2("WORK    ", name.data(), length, "CATALOG ") != 0 &&
        xdfxst2("WORK    ", name.data(), length, "DATA    ") != 0 &&
        zfexist(file.data(), static_cast<int>(file.size())) != 0) {
      *out = name;
      return true;
    }
  }
  xebug("Fail to find a name for backup environment.");
  return false;
}

// A record for a new work copy of hold in WORK, with hold's description and the security.
RSKENV* work_copy_record(RSKCON* con, RSKENV* hold, const RSKSEC& security) {
  std::string work, name;
  if (!work_directory(con, &work) || !mirror_env_name(hold, work, &name)) return nullptr;
  NameHead description = head_of(hold->description, hold->description_length);
  RSKENV* copy = nullptr;
  if (rssenvi(con, &copy, work.data(), static_cast<int>(work.size()), "WORK    ", name.data(),
              static_cast<int>(name.size()), &description, nullptr) != 0)
    return nullptr;
  copy->security = security;
  return copy;
}

// The directory of env's output path, without a trailing '/'.
std::string output_folder(const RSKENV* env) {
  std::string folder = text_of(&env->output_path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Links (or, across file systems, copies) the members of the portfolio files that copy's
// catalog names in hold's output folder into copy's output folder, where the session's reads
// look first. Saves and READs put new members in place by renaming new files over the old
// names, so the linked files stay those of the version opened. 0, or 1 after 598/3275.
int pin_portfolio_files(RSKCON* con, RSKENV* copy, RSKENV* hold) {
  std::string from = output_folder(hold), to = output_folder(copy);
  WrittenFiles files;
  if (from.empty() || to.empty() ||
      !written_files(con, copy->libref, copy->catalog, copy->catalog_length, from, &files))
    return 0;  // a catalog that lists nothing pins nothing
  std::error_code ec;
  for (const std::string& file : files.files) {
    if (!fs::is_regular_file(file, ec)) continue;
    fs::path target = fs::path(to) / fs::path(file).filename();
    fs::create_directories(to, ec);
    fs::remove(target, ec);  // a link of an earlier try
    ec = link_or_copy(file, target.string());
    if (ec) {
      xpmlog(598, 3275, two_level_name(hold).c_str(), ec.message().c_str());
      return 1;
    }
  }
  return 0;
}

// The catalog (with its data set, index and residual data sets) copied into the work copy and
// the members of its portfolio files linked beside it, the catalog recorded as the one opened.
int copy_files(RSKCON* con, RSKENV* copy, RSKENV* hold) {
  record_catalog(hold);
  if (copy_env(con, copy, hold) != 0 || copy_resid_ds(con, copy, hold, 0) != 0) return 1;
  return pin_portfolio_files(con, copy, hold);
}

// Takes the version of hold that a session through a work copy works on: its catalog and the
// portfolio files that catalog names, of one save. A save (or a READ without a work copy) puts
// its files in place after writing its intent record and the catalog last, so a copy taken
// while no record was there, after which the catalog is still the one recorded, holds no file
// of a later save. Such a copy is tried a few times; then the copy is taken under the
// environment's lock and the shared lock of the portfolio folder, which those writers hold
// while they put files in place. 0, or 1.
int copy_version(RSKCON* con, RSKENV* copy, RSKENV* hold) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (!save_committing(hold->file)) {
      if (copy_files(con, copy, hold) != 0) return 1;
      if (!save_committing(hold->file) && !catalog_replaced(hold)) return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (attempt + 1)));
  }
  EnvLock lock(directory_of(hold), trimmed(hold->catalog, hold->catalog_length));
  PortfolioLock members(output_folder(hold), false);
  return copy_files(con, copy, hold);
}

// Deletes the files of the current environment when this context made them: the work copy
// of a hold environment, or the temporary environment; never a real environment.
void delete_work_files(RSKCON* con) {
  RSKENV* current = con->environment;
  if (!current || !is_work_environment(con, current)) return;
  if (!con->second_environment && !con->env_state.temporary) return;
  // What cannot be deleted is reported (598/3076, 598/3077) and lies in WORK, which goes at the
  // end of the session.
  (void)rssenvz(con, current->file, current->directory_length, current->catalog,
                current->catalog_length, &current->output_path, 0, 1);
}

// Ends the current environment before another is opened; 0, or 1 when the state cannot be
// cleared. A save under AUTOSAVE that fails (or is refused) keeps the environment current with
// its changes, and the other is not opened (598/3085).
int end_current(RSKCON* con) {
  if (autosave_on(con) && con->environment && con->second_environment) {
    if (rssenva(con) != 0) {
      xpmlog(598, 3085, two_level_name(con->second_environment).c_str());
      return 1;
    }
    // The list of environments to offer: a library that cannot be listed is left out of it.
    if (con->mode == 1) (void)rssenla(con);
  }
  // Files that cannot be moved into the hold environment (598/9755) keep it current, as a
  // failed save does.
  if (rssenvx(con) != 0) return 1;
  if (!con->environment) return 0;
  if (env_copy_on(con)) delete_work_files(con);
  return clear_symbols(con);
}

// Releases the open record of a located environment, which is then taken afresh.
void release_open(RSKCON* con, const LocatedEnv& located) {
  if (RSKENV* open = rssenvs(con, located.libref, located.catalog, located.catalog_length))
    (void)rssenvf(con, open);  // a record still inherited stays open
}

InheritRequest inherit_request(RSKCON* con, const char* names_inherit, int inherit_length,
                               const char* names_add, int add_length, int inherit_list) {
  InheritRequest request;
  if (inherit_list) {
    request.list = slistp(nullptr, inherit_list);
    request.kind = request.list ? kReplace : 0;
    return request;
  }
  request.list = new_work_list(con, "INHERIT_LIST");
  request.owned = request.list != nullptr;
  if (!request.list) return request;
  if (append_names(request.list, names_add, add_length)) request.kind = kMerge;
  if (append_names(request.list, names_inherit, inherit_length)) request.kind = kReplace;
  return request;
}

int rssenvo(RSKCON* con, const NameHead* name, const NameHead* given_description,
            const InheritRequest& request, const NameHead* given_output) {
  LocatedEnv located;
  if (locate_env_read(con, name, &located) != 0) return 1;
  release_open(con, located);
  bool rewrite = false;
  NameHead description = head_of(located.description, located.description_length);
  if (given_description && given_description->length > 0) {
    description = *given_description;
    rewrite = true;
  }
  std::string output(located.output_path, static_cast<std::size_t>(located.output_path_length));
  if (given_output && given_output->length > 0) {
    output = text_of(given_output);
    rewrite = true;
  }
  if (output == kDefaultOutpath) output.clear();
  NameHead output_head = head_of(output.data(), static_cast<int>(output.size()));
  RSKENV* env = nullptr;
  if (rssenvi(con, &env, located.directory, located.directory_length, located.libref,
              located.catalog, located.catalog_length, &description, &output_head) != 0) {
    drop_located(&located);
    return 1;
  }
  const RSKSEC& session = con->default_security;
  if (session.seccode & kSecCodesSet) {
    bool owner = located.security.owner_length == con->user_name_length &&
                 con->user_name_length > 0 &&
                 wzbcup(located.security.owner, con->user_name, con->user_name_length) == 0;
    if (owner || rsssec(con, &located.security, kAccessWrite, nullptr, "INHERIT", 7,
                        kObjEnvironmentInfo, kSecCheckBlock)) {
      located.security.seccode = session.seccode;
      located.security.check_cache = 0;
      rewrite = true;
    }
  }
  env->security = located.security;
  if (!con->env_state.compile && load_options(con, env) != 0) {
    drop_located(&located);
    return 1;
  }
  // An environment whose last save could not be finished is read-only: it is opened through a
  // work copy, and its saves are refused while the recovery record is there.
  if (env_copy_on(con) || located.read_only) {
    con->second_environment = env;
    RSKENV* copy = work_copy_record(con, env, env->security);
    if (!copy || copy_version(con, copy, env) != 0) {
      // Clean-up of a failed copy: what cannot be deleted is reported and lies in WORK.
      if (copy)
        (void)rssenvz(con, copy->file, copy->directory_length, copy->catalog, copy->catalog_length,
                      nullptr, 0, 0);
      drop_located(&located);
      return 1;
    }
    record_catalog(copy);
    con->environment = copy;
  } else {
    record_catalog(env);
    record_saver_note(env);
    con->environment = env;
    con->second_environment = nullptr;
  }
  SLIST* inherit = located.inherit;
  if (request.kind == kMerge) {
    if (inherit)
      merge_list(inherit, request.list);
    else
      inherit = request.list;
    rewrite = true;
  } else if (request.kind == kReplace) {
    inherit = request.list;
    rewrite = true;
  }
  int result = add_inherit(con, con->environment, inherit);
  if (result == 0 && rewrite)
    result = save_inherit(con, con->environment, &description, inherit,
                          output.empty() ? nullptr : &output_head);
  drop_located(&located);
  return result;
}

int rssenvn(RSKCON* con, const NameHead* name, const NameHead* description,
            const InheritRequest& request, const NameHead* given_output) {
  LocatedEnv located;
  if (locate_env_write(con, name, &located) != 0) return 1;
  release_open(con, located);
  std::string output = text_of(given_output);
  if (output == kDefaultOutpath) output.clear();
  NameHead output_head = head_of(output.data(), static_cast<int>(output.size()));
  RSKENV* env = nullptr;
  if (rssenvi(con, &env, located.directory, located.directory_length, located.libref,
              located.catalog, located.catalog_length, description, &output_head) != 0)
    return 1;
  if (rssenvz(con, located.directory, located.directory_length, located.catalog,
              located.catalog_length, nullptr, 1, 0) != 0)
    xpmlog(598, 3078, two_level_name(env).c_str());
  env->security = con->default_security;
  record_catalog(env);  // none, unless its old files could not be deleted
  if (env_copy_on(con)) {
    con->second_environment = env;
    RSKENV* copy = work_copy_record(con, env, con->default_security);
    if (!copy) return 1;
    copy->recorded_time = 0;
    con->environment = copy;
  } else {
    record_saver_note(env);
    con->environment = env;
    con->second_environment = nullptr;
  }
  if (add_inherit(con, con->environment, request.list) != 0) return 1;
  NameHead shown = description ? *description : NameHead{};
  return save_inherit(con, con->environment, &shown, request.list,
                      output.empty() ? nullptr : &output_head);
}

// The failure of an open or create: the work copy this attempt made is deleted and the
// temporary environment is made current (except while importing).
void fail_open(RSKCON* con, const NameHead* name) {
  xpmlog(598, 3055, static_cast<int>(name ? name->length : 0), name ? name->text : "");
  if (con->second_environment) delete_work_files(con);
  // A temporary environment that cannot be made has asked the step to end (request_step_exit).
  if (!con->import[0]) (void)rssenvt(con);
  con->env_changed = 0;
  con->vardefs_changed = 0;
}

}  // namespace

int rssenvl(RSKCON* con, const NameHead* name, const NameHead* description,
            const char* names_inherit, int inherit_length, const char* names_add, int add_length,
            int inherit_list, int create, const NameHead* output_path) {
  if (!env_list_pool(con)) return 1;
  // PROC COMPILE's OUTLIB= and an import may name a catalog by its path; a user's name may not.
  bool by_name = !con->env_state.compile && !con->import[0];
  if (by_name && check_env_name(name) != 0) return 1;
  if (by_name && end_current(con) != 0) return 1;
  InheritRequest request =
      inherit_request(con, names_inherit, inherit_length, names_add, add_length, inherit_list);
  con->env_changed = 0;
  // Components would attach the run context's metadata repository here; the host offers none
  // yet, so its name is not added to the request.
  int rc = create == 1 ? rssenvn(con, name, description, request, output_path)
                       : rssenvo(con, name, description, request, output_path);
  if (request.owned) sldel(request.list, 0);
  if (rc == 0) {
    define_system_variables(con);
    rc = build_inherit_list(con);
  }
  if (rc != 0) {
    fail_open(con, name);
    return 1;
  }
  rc = rssofli(con);
  // A configuration that cannot be rebuilt is reported; the first failure is the result.
  int counterparty = cpty_load_env_tree(con);
  int mitigation = mit_load_env_tree(con);
  if (rc == 0) rc = counterparty != 0 ? counterparty : mitigation;
  if (con->audit) {
    std::string when = datetime_text(wzdttme());
    rskadtp(con, 598, 3904, con->user_name_length, con->user_name, when.c_str());
  }
  return rc;
}

int rssenvy(RSKCON* con, const NameHead* name) {
  con->env_state.compile = 1;
  if (con->options) con->options->records[1].envcopy = 0;
  return rssenvl(con, name, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr);
}

int rssenvt(RSKCON* con) {
  if (!env_list_pool(con)) return kExitNoListPool;
  std::string work;
  static constexpr char kDescription[] = "Temporary environment";
  NameHead description = head_of(kDescription, sizeof kDescription - 1);
  RSKENV* env = nullptr;
  if (!work_directory(con, &work) ||
      rssenvi(con, &env, work.data(), static_cast<int>(work.size()), "WORK    ", "TEMP___", 7,
              &description, nullptr) != 0) {
    xpmlog(598, 3049);
    request_step_exit(con, kExitNoEnvironment);
    return kExitNoEnvironment;
  }
  env->security = con->default_security;
  // Leftovers of an earlier temporary environment: what cannot be deleted is reported.
  (void)rssenvz(con, work.data(), static_cast<int>(work.size()), "TEMP___", 7, &env->output_path, 0,
                1);
  define_system_variables(con);
  con->env_state.temporary = 1;
  // The lists hold the system variables alone; a step of the rebuild that fails reports itself.
  (void)rskvar0(con);
  con->environment = env;
  con->second_environment = nullptr;
  free_inherit_nodes(con, reinterpret_cast<InheritNode**>(&con->inherit_head),
                     reinterpret_cast<InheritNode**>(&con->inherit_tail));
  SLIST* inherit = new_work_list(con, "INHERIT_LIST");
  if (!inherit) {
    request_step_exit(con, kExitNoEnvironment);
    return kExitNoEnvironment;
  }
  int saved = save_inherit(con, env, &description, inherit, nullptr);
  sldel(inherit, 0);
  if (saved != 0) {
    request_step_exit(con, kExitNoEnvironment);
    return kExitNoEnvironment;
  }
  return 0;
}

}  // namespace qor
