// What the object catalog's files share: the kind's table (made on first use), the display
// name of a kind in messages, the catalog entry of an object and the return of a record.
#pragma once
#include <string>

#include "engine/names.h"
#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKENV;
struct RSKOBJF;
struct RSKTBL;

// The catalogue table at a position, created when start-up left it out; null when it cannot be.
RSKTBL* object_table(RSKCON* con, int position);
// The display name of a kind ("object" for a kind without one), without a message.
std::string kind_display(int kind);
// The name of the catalog entry that holds an object.
const NameHead* entry_of(const RSKOBJF* object);
// Frees an object record's property text and returns it to the free list.
void free_object(RSKCON* con, RSKOBJF* object);
// The PROPERTIES sublist of a list, emptied, or made in pool and appended; null after a
// message when it cannot be.
SLIST* properties_sublist(SLIST* list, SLPOOL* pool);
// Reads entry.type of env's catalog into a new work list (named list_name in messages): through
// the catalog the environment holds open, else by the environment's two-level name. The list,
// or null after message 598/failure_message naming name when the entry cannot be read.
SLIST* read_env_entry(RSKCON* con, RSKENV* env, const NameHead* entry, const char* type,
                      const char* list_name, int failure_message, const NameHead* name);
// A sublist made in pool and appended to list under name; null after a message.
SLIST* new_named_sublist(SLIST* list, SLPOOL* pool, const char* name, const char* caller);

}  // namespace qor
