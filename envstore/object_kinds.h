// Object kinds of an environment: the catalog entry type that holds the saved list of each kind
// (RSKCATENTRIES: 41 rows by kind, in ascending order of the type), and per kind its list name,
// the catalogue table that registers its objects, its display name and the get, set and free
// routines through which the object store converts between engine records and object lists.
#pragma once

#include "engine/environment_routines.h"
#include "host/lists.h"
#include "records/object_kinds.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

// The entry types, 8 characters blank padded and a NUL, by kind.
extern const char RSKCATENTRIES[kObjectKinds][9];

// Get: appends OBJTYPE, NAME and the kind's items of an engine record to list; 0 or 1.
using ObjectListGet = int (*)(RSKCON* con, void* record, SLIST* list, SLPOOL* pool,
                              const char* caller);
// Set: defines the object of list in the engine (owner: its object record) and puts the
// engine record in *result; 0 or 1.
using ObjectListSet = int (*)(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                              void** result, RSKOBJF* owner);
// Free: clears an engine record of the kind and returns it to its free list.
using ObjectFree = void (*)(RSKCON* con, void* record);

// A kind's set service that defines the object itself and hands back its object record, and
// its get service on the kind's record type: their object-store forms.
using DefiningSet = int (*)(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                            RSKOBJF** out, RSKOBJF* existing);
template <DefiningSet Set>
[[nodiscard]] int defining_list_set(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                                    void** result, RSKOBJF* owner);
template <class T, int (*Get)(RSKCON*, T*, SLIST*, SLPOOL*, const char*)>
[[nodiscard]] int typed_list_get(RSKCON* con, void* record, SLIST* list, SLPOOL* pool,
                                 const char* caller) {
  return Get(con, static_cast<T*>(record), list, pool, caller);
}

struct ObjectKind {
  const char* list_name;  // OBJTYPE of the object list; null for kinds without one
  int table;              // catalogue position, -1 when objects of the kind are not registered
  int display;            // message of set 598 naming the kind, 0 when none
  ObjectListGet get;
  ObjectListSet set;
  ObjectFree free;
};

// The catalogue position that holds objects of a kind, or -1 for a kind without a table.
int object_table_of_kind(int kind);

// The entry type of a kind into type (8 bytes, not terminated): 0, or 1 with eight blanks for a
// kind outside 0..40.
[[nodiscard]] int rssobex(int kind, char* type);
// The kind of an entry type (8 characters, any case), or -1 when unknown.
int rssobfx(const char* type);

}  // namespace qor

#include "records/object_record.h"

template <qor::DefiningSet Set>
int qor::defining_list_set(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                           void** result, RSKOBJF* owner) {
  *result = nullptr;
  RSKOBJF* object = nullptr;
  int rc = Set(con, list, pool, caller, &object, owner);
  if (object) *result = object->record;
  return rc;
}
