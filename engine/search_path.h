// The search path of a run context: the directories where the engine looks for files, data
// sets and views, the library references it assigned for them, the libraries assigned at
// start-up (WORK, RISKBOOK, RISKSAMP, the private library "_JW_") and the lookups along the path.
#pragma once

#include "engine/names.h"
#include "engine/file_naming.h"

namespace qor {

struct RSKCON;

// One search-path entry. Free entries chain through next on the context's entry free list.
struct RSKPTH {
  RSKPTH* next;
  RSKPNAME directory;
  char libref[8];  // blank when no reference could be assigned
};

// The first entry of the search path (null when it is empty).
RSKPTH* search_path_head(RSKCON* con);

// Adds a directory (length < 0: terminated). append set: skip a directory already on the path
// and add at the end; clear: add at the front. libref (8 characters) or null: one is assigned.
// 0, or 1 (directory missing: 598/1458; no entry could be had).
[[nodiscard]] int rskpthd(RSKCON* con, const char* directory, int length, int append,
                          const char* libref);
// Removes the first entry whose full path is the directory's; 0, or 1 when none matches.
[[nodiscard]] int rskpthr(RSKCON* con, const char* directory, int length);
// Empties the search path; 0.
int rskpthf(RSKCON* con);
// Prints the search path to the listing; 0.
int rskpthp(RSKCON* con);
// Records a library reference that the engine assigned; 0, or 1 when the list cannot grow.
[[nodiscard]] int rskpths(RSKCON* con, const char* libref);
// De-assigns a recorded library reference and blanks its slot; 0.
int rskptlr(RSKCON* con, const char* libref);
// De-assigns every recorded library reference, in list order (termination without KEEPLIB).
void deassign_engine_libraries(RSKCON* con);

// The first entry whose directory holds the file; the full path goes to path (length 0 when
// not found).
RSKPTH* rskpthz(RSKCON* con, const NameHead* file, RSKPNAME* path);
// The first entry whose directory holds the member's file (member_type 8 characters, in-out:
// a view found for "DATA"/"DATASET" sets it to "DATAVIEW"); null when none, and path then
// holds the member's bare file name.
RSKPTH* rskpth(RSKCON* con, const char* member, int length, char* member_type, RSKPNAME* path);
// The full path of a file: as given when it names an existing file, else along the search
// path. 0 found, 1 not found (598/1451, 598/1452, 598/1454 when report is set).
[[nodiscard]] int rskpthy(RSKCON* con, const NameHead* file, RSKPNAME* path, int report);
// Resolves a member to read: 0 found, 1 bad name, 2 not found. The outs are optional: libref
// (8), member and path (kPathRoom bytes, terminated).
[[nodiscard]] int rskpthg(RSKCON* con, const NameHead* file, const char* member_type, int read,
                          char* libref, MEMBERNAME* member, char* path, int report);
// Resolves a member to write (library WORK when the name gives none); zoutfil's result.
[[nodiscard]] int rskpthw(RSKCON* con, const NameHead* name, const char* member_type, char* libref,
                          MEMBERNAME* member, char* path, int report);

// Puts the working directory in front of the search path when it is not on it: plain names
// are always found there. 0, or 1 when it cannot be added.
[[nodiscard]] int keep_working_directory(RSKCON* con);
// Loads the search paths of the user's profile (the environment store's service); its result.
using ProfilePathLoader = int (*)(RSKCON* con);

// Start-up: WORK, "./", SEARCH_PATH, RISKBOOK, RISKSAMP, the profile's paths (when a loader is
// given) and RISKSAMP's path, in this order; the profile loader's result, or 1 when memory ran
// out.
[[nodiscard]] int open_files(RSKCON* con, ProfilePathLoader load_profile_paths);
// Assigns the private library "_JW_" from option variable PWPATH; sets the context's
// private-library flag. 0, or 1 after 598/1292.
[[nodiscard]] int get_pw_lib(RSKCON* con);

// Expands the option-variable references "!NAME" (the name runs to the next '/' or the end)
// of a path into out (room bytes, terminated). 0, or 1 when a variable is unset or the result
// does not fit.
[[nodiscard]] int expand_path(const char* text, int length, char* out, int room, int* out_length);
// Reads an option variable that names a path and expands it into out (kPathRoom bytes,
// terminated); the resolved path is logged (598/1296). 0, 1 when the variable is unset or
// empty, 2 when it cannot be expanded (598/1298).
[[nodiscard]] int resolve_option_variable(const char* variable, char* out, int* out_length);

}  // namespace qor
