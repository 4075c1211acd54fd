// List-method helpers that need no component state: the inheritance tree of an environment
// and the names of an environment and everything it inherits.
#pragma once
#include <string>

namespace qor {

struct RSKCON;
struct RSKENV;
struct SLIST;
struct SLPOOL;

// The environment's name (blank-stripped) and the directory of its catalog.
std::string env_name(const RSKENV* env);
std::string env_path(const RSKENV* env);

// Appends to parent an unnamed node for env (TEXT: the name padded to 8, " in ", the path;
// CHILDREN: a node for each environment env inherits, in order). 0, or 1 when a list cannot be
// made ("ERROR in creating sublists." logged, no node added).
[[nodiscard]] int add_inherit_env(SLPOOL* pool, SLIST* parent, const RSKENV* env);
// Appends env's ancestors (depth first, in inherit order) and then env itself to list, each
// as a text item named by the environment with its path as value; named (when given) stands
// for env itself, as the hold environment stands for its work copy. 0, or 1 on an insert
// failure.
[[nodiscard]] int add_envname(RSKCON* con, const RSKENV* env, SLIST* list, const RSKENV* named = nullptr);

// The information of the current environment (and the hold environment it is a copy of) into
// list: NAME, DESC, PATH, LIBNAME, OUTPATH, RISKCONTEXT when risk_context is given, TEMPNAME,
// TEMPPATH, TEMPOUTPATH, INHERIT (a copy of the entry's names, unless inherit is nonzero),
// COMPLETE (the inheritance tree) and the access items. Sublists are made in pool. 0, or 1
// when there is no current environment or a list cannot be made.
[[nodiscard]] int environment_info(RSKCON* con, SLPOOL* pool, SLIST* list, int inherit,
                     const char* risk_context);

}  // namespace qor
