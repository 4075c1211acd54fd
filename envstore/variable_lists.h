// Variables as named lists (VARIABLE) and their saved form in the environment catalog: batches
// of at most 100 variables in the RISK13 entries _VARLISTnnnnnnnn, written all at once in one
// catalog transaction and loaded entry by entry while an environment opens.
#pragma once

#include "engine/names.h"
#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKENV;
struct RSKOBJF;
struct RSKVAR;

// Appends the VARIABLE items of var to list (sublists made in pool); caller names the service
// in the list-access messages. 0, or 1 at the first item that cannot be added.
[[nodiscard]] int rssvarg(RSKCON* con, RSKVAR* var, SLIST* list, SLPOOL* pool, const char* caller);
// Defines (or replaces) the variable described by list, for the environment of owner (the
// current environment when owner is null); the record goes to *result when result is given.
// 0, or 1 after a message.
[[nodiscard]] int rssvars(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKVAR** result, RSKOBJF* owner);
// Replaces the PROPERTIES sublist of list by var's properties (written when they have been
// set). 1 without a current environment or when the sublist cannot be made, else 0.
[[nodiscard]] int rssvara(RSKCON* con, RSKVAR* var, SLIST* list);
// Loads the variable-list entry entry.RISK13 of env (name: the object name for messages);
// variables that cannot be defined are reported and skipped. 0, or 1 when the entry cannot
// be read.
[[nodiscard]] int rssvarl(RSKCON* con, const NameHead* name, const NameHead* entry, RSKENV* env);
// Saves env's own variables when they changed since the last save: the new entries are
// written and the old ones deleted in one catalog transaction, so a failed save leaves the
// stored variables as they were. 0, or 1 after a message (the changed flag then stays set).
[[nodiscard]] int rssvarx(RSKCON* con, RSKENV* env);

// True for one of the system variables that the engine defines in every environment as it
// opens. They are never saved with the environment's own variables.
bool is_engine_variable(const RSKCON* con, const RSKVAR* var);

// The entry name of a variable-list number: "_VARLIST" and eight digits.
void varlist_entry_name(int number, char out[17]);

}  // namespace qor
