// Environments: open, create, open-or-create with inheritance, the temporary environment
// WORK.TEMP___, the work copy of an environment in WORK, releasing records, the entries of
// type RISK12 (INHERIT, OPTIONS, CURRENCY, SAMPLE), the list of available environments, the
// last-used profile entry, the change test and the printed description.
#pragma once

#include "engine/environment_routines.h"
#include "engine/names.h"
#include "records/env_record.h"
#include "host/lists.h"

namespace qor {

struct RSKCON;

// The output path that stands for the environment's default output path.
constexpr char kDefaultOutpath[] = "_default_outpath_";

// A record for the catalog of a directory (length < 0: terminated), libref (8) and catalog
// name, with a description (null: none) and an output path (null or empty: the default),
// entered in the environment-name table unless the no-register flag is set; 0, or 1.
[[nodiscard]] int rssenvi(RSKCON* con, RSKENV** out, const char* directory, int directory_length,
                          const char* libref, const char* catalog, int catalog_length,
                          const NameHead* description, const NameHead* output_path);
// Opens an environment for reading (an open record of its key is reused) with the
// environments it inherits; 0, or 1 after a message.
[[nodiscard]] int rssenvd(RSKCON* con, const NameHead* name, RSKENV** out);

// Opens (create 0) or creates (create 1) an environment and makes it current, ending the
// current one first. names_inherit and names_add hold names separated by NULs (total lengths);
// the first replaces the stored inherit list, the second merges into it; an inherit list id
// replaces it as a whole. 0 when opened and loaded; else the failure is reported and the
// temporary environment is current.
[[nodiscard]] int rssenvl(RSKCON* con, const NameHead* name, const NameHead* description,
                          const char* names_inherit, int inherit_length, const char* names_add,
                          int add_length, int inherit_list, int create,
                          const NameHead* output_path);
// Opens an environment for procedure COMPILE (ENVCOPY off, only the kinds it compiles).
[[nodiscard]] int rssenvy(RSKCON* con, const NameHead* name);

// The open record of libref.catalog (rssenvs), or of a catalog directory and name (rssenv).
RSKENV* rssenvs(RSKCON* con, const char* libref, const char* catalog, int catalog_length);
// 0 when a name given through an interface (an environment, a library member) is a name; 1
// after 598/3086 (what: the kind of name shown, for example "environment") when it holds
// "..", '/', a backslash or a control character: only librefs and the search path name
// directories.
[[nodiscard]] int check_plain_name(const NameHead* name, const char* what);
RSKENV* rssenv(RSKCON* con, const char* directory, int directory_length, const char* catalog,
               int catalog_length);
// Releases a record and those it inherits; 0, or 1 while other environments inherit it.
[[nodiscard]] int rssenvf(RSKCON* con, RSKENV* env);
// Adds the environments of an inherit list to the current environment and rebuilds the
// flattened inherit list; 0 or 1.
[[nodiscard]] int rssenvv(RSKCON* con, int inherit_list);
// Applies a changed description and inherit list to the current environment: the state is
// rebuilt, the INHERIT item rewritten and the objects reloaded. The result of the reload, or 1.
[[nodiscard]] int rssenve(RSKCON* con, const NameHead* description, const NameHead* output_path,
                          int inherit_list);

// Reads entry name of type RISK12 into a new list (*list, null when it has no items); 0, 1
// when it cannot be read, -1 when the entry CURRENCY does not exist.
[[nodiscard]] int rsseopg(RSKCON* con, RSKENV* env, const char* name, SLIST** list, int flag);
// Writes list as entry name of type RISK12 with a description (null: none); 0, or 1 after
// 598/3060. Writing into the current environment marks it changed.
[[nodiscard]] int rsseops(RSKCON* con, RSKENV* env, SLIST* list, const char* name,
                          const NameHead* description);

// Sample marker of a catalog: mode -1 asks (1 marked, 0 not), 1 sets, 0 removes (0, or -1
// on failure). library: an open handle of the catalog, or null.
[[nodiscard]] int rssensm(RSKCON* con, const char* libref, const char* catalog, int catalog_length,
                          XLHANDLE* library, int mode);
// Change test: which 0 the current environment (changed since opened or saved, or marked
// changed), else the hold environment (saved by someone else meanwhile). 1 changed, 0 not.
int rssench(RSKCON* con, int which);
// Prints the open environments, their access rights when asked, the configurations and the
// environment options; 0.
int rssenvp(RSKCON* con, int print_security);

// Loads the counterparty (mitigation) configuration of the inherited environments and then
// of the current one; 0, or 1 after a message when one of them cannot be rebuilt.
[[nodiscard]] int cpty_load_env_tree(RSKCON* con);
[[nodiscard]] int mit_load_env_tree(RSKCON* con);

// 1 when env is one of the flattened inherit list's environments or name (length) is one of
// the names of the current environment's INHERIT item; else 0.
int isEnvInherited(RSKCON* con, const RSKENV* env, const char* name, int length);

}  // namespace qor
