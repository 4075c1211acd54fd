// Instrument types as TRANSACTION_TYPE lists, each saved as its own RISK1 entry named by the
// type and described by its name, and loaded from it while an environment opens.
#pragma once

#include "engine/environment_routines.h"
#include "engine/names.h"
#include "host/lists.h"

namespace qor {

struct RSKCLS;
struct RSKCON;
struct RSKENV;
struct RSKOBJF;

// Appends the TRANSACTION_TYPE items of type to list; 0, or 1 when an item cannot be added.
[[nodiscard]] int rssclsg(RSKCON* con, RSKCLS* type, SLIST* list, SLPOOL* pool, const char* caller);
// Defines the type of list for env (the current environment when null) with its variables,
// defaults and methods; the record goes to *result when given. 0, or 1 after a message: the
// first method that cannot be attached fails the service, though the type stays defined. A
// method's kind is its sublist's action keyword (its DESC label when the name is none); a method
// of no kind a type takes fails the service with 598/3093.
[[nodiscard]] int rssclss(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKCLS** result, RSKENV* env);
// The instrument types' list pair as the object store calls it: get writes the type's
// TRANSACTION_TYPE items, set defines the type in the owner's environment (the current one
// without an owner) and gives its record. 0, or 1.
[[nodiscard]] int instrument_type_list_get(RSKCON* con, void* record, SLIST* list, SLPOOL* pool,
                                           const char* caller);
[[nodiscard]] int instrument_type_list_set(RSKCON* con, SLIST* list, SLPOOL* pool,
                                           const char* caller, void** result, RSKOBJF* owner);
// A type's whole definition as its entry stores it: the TRANSACTION_TYPE items, PROPERTIES and
// the security items, appended to list; 0 or 1.
[[nodiscard]] int instrument_type_snapshot(RSKCON* con, RSKCLS* type, SLIST* list, SLPOOL* pool);
// Defines the type of such a list for env (rssclss), with its properties and protection; the
// record goes to *result when given (null when none was made). 0, or 1 as rssclss.
[[nodiscard]] int instrument_type_restore(RSKCON* con, SLIST* list, SLPOOL* pool, RSKENV* env,
                                          RSKCLS** result);
// Loads the RISK1 entry of env named entry (name: the type for messages); 0 or 1.
[[nodiscard]] int rssclsl(RSKCON* con, const NameHead* name, const NameHead* entry, RSKENV* env);

}  // namespace qor
