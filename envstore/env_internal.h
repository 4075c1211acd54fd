// What the environment services share among themselves: the located environment of a name,
// the INHERIT entry, inherit lists, the state of the run context and the texts of messages.
#pragma once
#include <string>

#include "engine/names.h"
#include "records/properties.h"
#include "records/env_record.h"
#include "host/lists.h"
#include "engine/file_naming.h"

namespace qor {

struct RSKCON;

// An environment found by its name, with what its INHERIT entry holds.
struct LocatedEnv {
  char libref[8];
  char catalog[32];  // blank padded
  int catalog_length;
  char directory[kPathRoom];  // the library's full path, without a trailing '/'
  int directory_length;
  char description[257];
  int description_length;
  SLIST* inherit;  // the stored INHERIT sublist, the caller's to delete; null when none
  char output_path[kPathRoom];
  int output_path_length;
  RSKSEC security;
  bool read_only;  // a save of it could not be finished: it is opened through a work copy
};

// Resolves a name for reading along the search path and reads its INHERIT entry: 0, or 1
// after 598/3053 ("find"), 598/3804 or when the entry is missing.
[[nodiscard]] int locate_env_read(RSKCON* con, const NameHead* name, LocatedEnv* out);
// Resolves a name for writing (WORK when it names no library); 0, or 1 after 598/3053
// ("create") or 598/3083 (engine not V9).
[[nodiscard]] int locate_env_write(RSKCON* con, const NameHead* name, LocatedEnv* out);
// check_plain_name for the environment name given to an open, create, save-as, copy or
// delete (LIBREF.MEMBER or MEMBER).
[[nodiscard]] int check_env_name(const NameHead* name);
// Deletes the stored inherit list of a located environment.
void drop_located(LocatedEnv* located);

// Writes the INHERIT entry of env: the inherit list (when given), the output path as given
// (when given), the counterparty id length and the rights; 0, or 1 after 598/3060.
[[nodiscard]] int save_inherit(RSKCON* con, RSKENV* env, const NameHead* description,
                               SLIST* inherit, const NameHead* output_path);
// Replaces (or, with no list, deletes) the INHERIT item of env's INHERIT entry; 0 or 1.
[[nodiscard]] int update_inherit(RSKCON* con, RSKENV* env, const NameHead* description,
                                 SLIST* inherit);
// Loads the environment's OPTIONS entry over the session's option values; 0, or 1.
[[nodiscard]] int load_options(RSKCON* con, RSKENV* env);

// Adds the environments named by the list to env's inherit list; 0, or 1 when memory ran out
// (names that cannot be opened are reported with 598/3050 and skipped).
[[nodiscard]] int add_inherit(RSKCON* con, RSKENV* env, const SLIST* names);
// Builds the flattened inherit list of the run context; 0, or 1 after 598/3056.
[[nodiscard]] int build_inherit_list(RSKCON* con);
// Clears the run context's environment state (records, objects, variables, tables); 0, or 1
// (with the exit request 1012 when the environment pool cannot be re-created).
[[nodiscard]] int clear_symbols(RSKCON* con);
// Sets env's output path from the given one, or the default; a refused one gives 598/3044.
void env_output_path(RSKCON* con, RSKENV* env, const NameHead* given);
// Rebuilds env's record in the pool from a copy (for the state rebuild); null on failure.
RSKENV* create_env_from_backup(RSKCON* con, const RSKENV* copy, const NameHead* description);

// The effective environment options.
bool env_copy_on(const RSKCON* con);
bool autosave_on(const RSKCON* con);
// The WORK library's directory; false when WORK is not assigned.
bool work_directory(RSKCON* con, std::string* directory);
// A physical path as messages show it: hidden while the run context hides paths, else in
// the form of option GENERIC.
std::string shown_path(const RSKCON* con, const char* path, int length);
// The directory part of env's catalog file, as messages show it.
std::string shown_directory(const RSKCON* con, const RSKENV* env);
// A counted text as a std::string, and a blank-padded field without its trailing blanks.
std::string text_of(const NameHead* name);
std::string trimmed(const char* field, int length);
// The two-level name libref.catalog of env, for the list files of its catalog.
std::string two_level_name(const RSKENV* env);
// True when env is WORK.TEMP___ or a work copy that lies in the WORK library.
bool is_work_environment(RSKCON* con, const RSKENV* env);

}  // namespace qor
