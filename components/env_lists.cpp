// The inheritance tree and the name list of an environment, as the list methods answer them.
#include "components/env_lists.h"

#include <algorithm>
#include <cstring>

#include "components/environment_aside.h"
#include "components/risk_bodies.h"
#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/search_path.h"
#include "engine/rskcon.h"
#include "envstore/access_rights.h"
#include "envstore/environment.h"
#include "records/env_record.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

std::string env_name(const RSKENV* env) {
  // The stored length is held within the array, so a negative or oversized one cannot make the
  // copy read outside catalog.
  int n = std::clamp<int>(env->catalog_length, 0, static_cast<int>(sizeof env->catalog));
  std::string name(env->catalog, static_cast<std::size_t>(n));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::string env_path(const RSKENV* env) {
  if (!env->file) return "";
  std::string path(env->file, static_cast<std::size_t>(env->directory_length));
  // One trailing slash goes, but the root stays: "/data/" becomes "/data", while "/" is kept.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Each node is linked into its parent before the environments it inherits are visited. When a
// deeper call fails, the part already built therefore hangs from the caller's list, and
// environment_info releases it by freeing that list with its sublists.
int add_inherit_env(SLPOOL* pool, SLIST* parent, const RSKENV* env) {
  SLIST* node = nullptr;
  SLIST* children = nullptr;
  int node_id = slnewl(pool, 0, &node);
  int children_id = node_id > 0 ? slnewl(pool, 0, &children) : 0;
  if (node_id <= 0 || children_id <= 0) {
    // The second list is tried only after the first was made, so the node is the one list that can
    // be left over here.
    if (node_id > 0) slfree(pool, node_id, kSlWithSublists);
    xpslog("ERROR in creating sublists.");
    return 1;
  }
  std::string text = env_name(env);
  // The name "BASE" gets four blanks, so " in " starts at the same column for names of up to 8
  // characters; a longer name is not cut.
  if (text.size() < 8) text.resize(8, ' ');
  text += " in " + env_path(env);
  // An insertion into a list it holds cannot fail.
  (void)slinsc(node, text.data(), static_cast<int>(text.size()), "TEXT", 4, kSlAppend);
  (void)slinsl(node, children_id, "CHILDREN", 8, kSlAppend);
  (void)slinsl(parent, node_id, nullptr, 0, kSlAppend);
  // A subtree that cannot be made fails the whole tree rather than leave it cut short.
  for (const InheritNode* n = env->inherit_first; n; n = n->next)
    if (n->env && add_inherit_env(pool, children, n->env) != 0) return 1;
  return 0;
}

int add_envname(RSKCON* con, const RSKENV* env, SLIST* list, const RSKENV* named) {
  for (const InheritNode* n = env->inherit_first; n; n = n->next)
    if (n->env && add_envname(con, n->env, list) != 0) return 1;
  if (!named) named = env;
  std::string name = env_name(named);
  std::string path = env_path(named);
  return slinsc(list, path.data(), static_cast<int>(path.size()), name.data(),
                static_cast<int>(name.size()), kSlAppend) != 0
             ? 1
             : 0;
}

namespace {

constexpr int kEntryKind = 11;  // object kind of the environment's information entry

void put_text(SLIST* list, const char* name, const std::string& value) {
  // An insertion into a list it holds cannot fail.
  (void)slinsc(list, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend);
}

std::string description_of(const RSKENV* env) {
  return std::string(env->description,
                     static_cast<std::size_t>(std::clamp<int>(env->description_length, 0, 256)));
}

std::string output_path_of(const RSKENV* env) {
  int n = std::clamp<int>(env->output_path.length, 0, 1024);
  const char* text = env->output_path.text ? env->output_path.text : env->output_path.buffer;
  return std::string(text, static_cast<std::size_t>(n));
}

std::string libname_of(const RSKENV* env) {
  std::string s(env->libref, sizeof env->libref);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  // Trailing blanks and NULs are gone by now, so a libref of nothing else gives an empty text.
  std::size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

int new_info_sublist(SLPOOL* pool, SLIST** list) {
  int id = slnewl(pool, 0, list);
  if (id <= 0) {
    xpmlog(598, 113, 12, "get_env_info");
    return 0;
  }
  return id;
}

}  // namespace

int environment_info(RSKCON* con, SLPOOL* pool, SLIST* list, int inherit,
                     const char* risk_context) {
  RSKENV* cur = con->environment;
  if (!cur) return 1;
  // The plain items describe the hold environment when there is one, the TEMP items the current
  // record. Without a hold environment both sets show the same record.
  const RSKENV* shown = con->second_environment ? con->second_environment : cur;
  put_text(list, "NAME", env_name(shown));
  put_text(list, "DESC", description_of(shown));
  put_text(list, "PATH", env_path(shown));
  put_text(list, "LIBNAME", libname_of(shown));
  put_text(list, "OUTPATH", output_path_of(shown));
  if (risk_context) put_text(list, "RISKCONTEXT", risk_context);
  put_text(list, "TEMPNAME", env_name(cur));
  put_text(list, "TEMPPATH", env_path(cur));
  put_text(list, "TEMPOUTPATH", output_path_of(cur));
  if (inherit == 0) {
    // The entry INHERIT holds the item INHERIT, the list of inherited names: a copy of it goes
    // into the answer and the entry's list is freed at once.
    SLIST* copy = nullptr;
    int id = new_info_sublist(pool, &copy);
    if (id <= 0) return 1;
    SLIST* entry = nullptr;
    int names = 0;
    // When the entry cannot be opened or holds no names, the copy stays empty and INHERIT is still
    // added to the answer.
    if (rsseopg(con, cur, "INHERIT", &entry, 0) == 0 && entry &&
        slgnl(entry, "INHERIT", 7, &names) == 0 && names > 0)
      slcopy(pool, slistp(nullptr, names), id);
    // This has to follow slcopy, because the names list is freed along with the entry. The entry
    // is freed in the connection's list pool, not in the pool of the answer.
    if (entry) slfree(static_cast<SLPOOL*>(con->list_pool), slid(entry), kSlWithSublists);
    // An insertion into a list it holds cannot fail.
    (void)slinsl(list, id, "INHERIT", 7, kSlAppend);
  }
  SLIST* complete = nullptr;
  int complete_id = new_info_sublist(pool, &complete);
  if (complete_id <= 0) return 1;
  for (const InheritNode* n = cur->inherit_first; n; n = n->next)
    if (n->env && add_inherit_env(pool, complete, n->env) != 0) {
      // The tree is not yet part of list, so the caller could not free it. Items inserted earlier
      // stay in list when 1 is returned.
      slfree(pool, complete_id, kSlWithSublists);
      return 1;
    }
  // An insertion into a list it holds cannot fail.
  (void)slinsl(list, complete_id, "COMPLETE", 8, kSlAppend);
  rssseca(con, &cur->security, cur, "INHERIT", 7, kEntryKind, kSecCheckEnvironment, list);
  return 0;
}

int view_environment(RSKCON* con, const SLIST* request, SLPOOL* pool, SLIST* result,
                     bool clear_result, const char* risk_context, std::string* path_out) {
  std::string given = rsk_strip(rsk_text_item(request, "NAME"));
  if (given.empty()) {
    const RSKENV* named = con->second_environment ? con->second_environment : con->environment;
    if (!named) return kViewNoEnvironment;
    given = env_name(named);
  }
  char name[32];
  std::memset(name, ' ', sizeof name);
  // A name over 32 characters is cut to 32, and the length handed to rssenvi is cut the same way.
  std::memcpy(name, given.data(), std::min(given.size(), sizeof name));
  std::string path = rsk_strip(rsk_text_item(request, "PATH"));
  if (path.empty()) path = ".";
  // Set before the library and open steps, so the caller has the directory when those fail too. It
  // is the path as requested, or ".", not the full path worked out below.
  if (path_out) *path_out = path;
  // The directory under its full path, so that a directory already assigned keeps its
  // library reference and the record shows the path an open environment would show.
  char full[kPathRoom];
  int full_length = 0;
  char libref[8];
  const char* directory = nullptr;
  int directory_length = 0, newly = 0;
  if (zfulpth(path.data(), static_cast<int>(path.size()), full, sizeof full, &full_length) != 0 ||
      zlibnam(full, full_length, libref, &directory, &directory_length, &newly, nullptr) != 0)
    return kViewNoLibrary;
  if (newly) (void)rskpths(con, libref);  // unrecorded: stays assigned, loses nothing
  Counted description(rsk_text_item(request, "DESC"));
  Counted output_path(rsk_strip(rsk_text_item(request, "OUTPATH")));
  int inherit = 0;
  // The list id doubles as a flag: rssenvv gets it as the inherit list, and a nonzero value makes
  // environment_info leave out the INHERIT item.
  if (!request || slgnl(request, "INHERIT", -1, &inherit) != 0) inherit = 0;

  // EnvironmentAside has no destructor, so once begin has run, control must reach aside.end. The
  // steps in between test rc instead of returning early.
  EnvironmentAside aside(con);
  RSKENV* temporary = nullptr;
  int rc = aside.begin();
  if (rc == 0)
    rc = rssenvi(con, &temporary, directory, directory_length, libref, name,
                 static_cast<int>(std::min(given.size(), sizeof name)), &description,
                 output_path.length ? &output_path : nullptr);
  if (rc == 0) {
    // With the hold slot empty, environment_info takes the temporary record for both its plain and
    // its TEMP items.
    con->environment = temporary;
    con->second_environment = nullptr;
    rc = rssenvv(con, inherit);
  }
  if (rc == 0) {
    // Clearing waits until the described environment is open, so a failure before this point
    // leaves the earlier content of result in place.
    if (clear_result) slclear(result, kSlWithSublists);
    rc = environment_info(con, pool, result, inherit, risk_context);
  }
  aside.end(temporary);
  return rc == 0 ? 0 : kViewFailed;
}

}  // namespace qor
