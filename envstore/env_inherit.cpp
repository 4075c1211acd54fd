// Inheritance between environments: opening the environments an inherit list names, the
// flattened inherit list of the run context (each environment before the ones it inherits,
// the later names of an INHERIT item first) and its check against circular inheritance.
#include <cstring>
#include <string>

#include "engine/rskcon.h"
#include "envstore/env_internal.h"
#include "envstore/environment.h"
#include "envstore/list_access.h"
#include "host/log.h"
#include "support/runtime.h"

namespace qor {
namespace {

// Opens an environment by name and, as rssenvd and add_inherit call each other, the environments
// its stored INHERIT list names, and theirs in turn. Each record keeps what it inherits directly
// in its own list; build_inherit_list then walks those lists from the current environment into the
// flat list of the run context. Opening therefore has to come before flattening, the order rssenvv
// follows. Circular inheritance is reported while flattening, not while opening. isEnvInherited
// searches the flat list and falls back on the stored names.
InheritNode*& flat_first(RSKCON* con) { return reinterpret_cast<InheritNode*&>(con->inherit_head); }
InheritNode*& flat_last(RSKCON* con) { return reinterpret_cast<InheritNode*&>(con->inherit_tail); }

// One environment of the chain that circular inheritance is reported with.
void print_one(RSKCON* con, const RSKENV* env) {
  xpmlog(598, 3066, shown_directory(con, env).c_str(), two_level_name(env).c_str());
  // The length is passed with the text because store_desc copies the bytes without a terminating
  // NUL.
  if (env->description_length > 0)
    xpmlog(598, 3067, static_cast<int>(env->description_length), env->description);
}

// When A inherits B and B inherits A, the lines read A, B, A. The flat list is printed as far as
// it was built, so branches already finished show up too.
void print_env(RSKCON* con, const RSKENV* offending) {
  print_one(con, con->second_environment ? con->second_environment : con->environment);
  for (InheritNode* n = flat_first(con) ? flat_first(con)->next : nullptr; n; n = n->next)
    print_one(con, n->env);
  print_one(con, offending);
}

// Fails when env is the environment being opened or already follows the first node.
int check_circular_inheritance(RSKCON* con, const RSKENV* env) {
  bool circular = env == (env_copy_on(con) ? con->second_environment : con->environment);
  for (InheritNode* n = flat_first(con) ? flat_first(con)->next : nullptr; n && !circular;
       n = n->next)
    circular = n->env == env;
  if (!circular) return 0;
  xpmlog(598, 3056, two_level_name(env).c_str());
  print_env(con, env);
  return 1;
}

// Appends the environments env inherits, the last of its list first, each followed by its
// own.
int append_inherited(RSKCON* con, const RSKENV* env) {
  // The check precedes both the append and the descent, which is what ends the recursion on a
  // cycle. If A inherits B and C, and C inherits D, the list becomes A, C, D, B.
  for (InheritNode* n = env->inherit_last; n; n = n->previous) {
    if (check_circular_inheritance(con, n->env) != 0) return 1;
    if (append_inherit_node(con, &flat_first(con), &flat_last(con), n->env) != 0) return 1;
    if (append_inherited(con, n->env) != 0) return 1;
  }
  return 0;
}

}  // namespace

int rssenvd(RSKCON* con, const NameHead* name, RSKENV** out) {
  *out = nullptr;
  LocatedEnv located;
  // A failed lookup has already released its INHERIT list, so there is nothing to drop here.
  if (locate_env_read(con, name, &located) != 0) return 1;
  // An open environment is shared rather than opened twice; only the list that the lookup read
  // again has to go.
  if (RSKENV* open = rssenvs(con, located.libref, located.catalog, located.catalog_length)) {
    drop_located(&located);
    *out = open;
    return 0;
  }
  NameHead description{0, static_cast<std::uint16_t>(located.description_length),
                       located.description};
  NameHead output{0, static_cast<std::uint16_t>(located.output_path_length), located.output_path};
  // The stored default marker is turned into null, so that env_output_path derives the path from
  // the catalog's present directory.
  bool default_path =
      std::string(located.output_path, located.output_path_length) == kDefaultOutpath;
  RSKENV* env = nullptr;
  int rc = rssenvi(con, &env, located.directory, located.directory_length, located.libref,
                   located.catalog, located.catalog_length, &description,
                   default_path ? nullptr : &output);
  if (rc == 0) {
    env->security = located.security;
    // Unless no_register is set, rssenvi has entered env in the table by now, so a cycle of
    // INHERIT lists meets the open record above and the recursion ends.
    rc = located.inherit ? add_inherit(con, env, located.inherit) : 0;
  }
  drop_located(&located);
  *out = env;
  return rc;
}

int add_inherit(RSKCON* con, RSKENV* env, const SLIST* names) {
  if (!names) return 0;
  int count = slnitm(names);
  // Counts the names listed, including those skipped below, so it can exceed the number of nodes.
  env->inherit_names = count;
  for (int i = 1; i <= count; ++i) {
    ListText text{};
    if (rsoitmc(names, i, nullptr, &text, "") != 0) continue;
    std::string name(text.text, static_cast<std::size_t>(text.length));
    NameHead head{0, static_cast<std::uint16_t>(name.size()), name.data()};
    RSKENV* inherited = nullptr;
    if (rssenvd(con, &head, &inherited) != 0 || !inherited) {
      xpmlog(598, 3050, static_cast<int>(name.size()), name.data());
      continue;
    }
    // One count for each node: rssenvf takes it back and refuses to release a record while it is
    // above zero.
    ++inherited->inherit_count;
    if (append_inherit_node(con, &env->inherit_first, &env->inherit_last, inherited) != 0) return 1;
  }
  return 0;
}

int build_inherit_list(RSKCON* con) {
  free_inherit_nodes(con, &flat_first(con), &flat_last(con));
  RSKENV* current = con->environment;
  if (!current) return 0;
  if (append_inherit_node(con, &flat_first(con), &flat_last(con), current) != 0) return 1;
  return append_inherited(con, current);
}

int isEnvInherited(RSKCON* con, const RSKENV* env, const char* name, int length) {
  for (InheritNode* n = flat_first(con); n; n = n->next)
    if (env && n->env == env) return 1;
  // The stored entry holds direct names only, but also those that add_inherit could not open.
  if (!name || !con->environment) return 0;
  SLIST* list = nullptr;
  if (rsseopg(con, con->environment, "INHERIT", &list, 0) != 0 || !list) return 0;
  int found = 0;
  int id = 0;
  if (slgnl(list, "INHERIT", -1, &id) == 0)
    if (const SLIST* names = slistp(nullptr, id))
      for (int i = 1; i <= slnitm(names) && !found; ++i) {
        char text[64];
        int n = 0;
        // Lengths must agree before the texts are compared, so ABC does not match ABCD.
        found = slitmc(names, i, text, sizeof text, &n) == 0 && n == length &&
                wzbcup(text, name, length) == 0;
      }
  sldel(list, kSlWithSublists);
  return found;
}

int rssenvv(RSKCON* con, int inherit_list) {
  if (!con->environment) return 1;
  int rc = add_inherit(con, con->environment, slistp(nullptr, inherit_list));
  // The flat list is rebuilt even after a failed add, so that it covers what was added; either
  // failure gives 1.
  return build_inherit_list(con) != 0 ? 1 : rc;
}

}  // namespace qor
