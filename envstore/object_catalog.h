// The object catalog of the open environments: registering a definition (rssofid), storing
// an object as its object list (rssofis), reading, finding and loading it (rssofil, rssofiq),
// deleting it (rssofif), loading the objects of environments (rssoflo, rssofli), and reading,
// writing and deleting catalog entries (rssoflr, rssoflw, rssoflf).
#pragma once

#include "engine/environment_routines.h"
#include "engine/names.h"
#include "records/object_record.h"
#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKENV;
struct XLHANDLE;

// Saves the object into the current environment's catalog: list as given, or built by the
// kind's get routine, with PROPERTIES, SECURITIES and VERSION. 0, or 1 after a message.
[[nodiscard]] int rssofis(RSKCON* con, RSKOBJF* object, SLIST* list);
// Reads the object's saved list into list; 0, or 1 after 598/3104.
[[nodiscard]] int rssofil(RSKCON* con, RSKOBJF* object, SLIST* list);
// Deletes an object of the current environment: its engine record, catalog entry and record.
// 0, or 1 after a message (an inherited object, no write access, a failed deletion).

// Drops an object of the current environment that a refused definition made and that was
// never stored: its engine record, its name and its record go; the catalog is not touched.
void rssofdx(RSKCON* con, RSKOBJF* object);

// Registers the objects of one environment's catalog; 0, or 1 when it cannot be listed.
[[nodiscard]] int rssoflo(RSKCON* con, RSKENV* env);
// Registers the objects of every environment of the flattened inherit list (the current one
// last) and rebuilds what depends on them; the sum of the failures (0 when all succeed).
[[nodiscard]] int rssofli(RSKCON* con);
// Registers one object (a record of the table that holds the name is re-bound); 0 or 1.
[[nodiscard]] int add_objf(RSKCON* con, int table, const NameHead* entry, const NameHead* name,
                           RSKENV* env, int is_current, const NameHead* description, int kind,
                           RSKOBJF** out);

// Reads entry.type of an open catalog into list (emptied first); 0, or 1.
[[nodiscard]] int rssoflr(SLPOOL* pool, XLHANDLE* library, SLIST* list, const char* entry,
                          int length, const char* type, int flag);
// Writes list as entry.type of an open catalog with a description (null: the existing one);
// 0, or 1 (the stored entry is then unchanged).
[[nodiscard]] int rssoflw(SLPOOL* pool, XLHANDLE* library, const SLIST* list, const char* entry,
                          int length, const char* type, const char* description);
// Deletes entry.type of catalog libref.catalog; 0 (also when the entry does not exist), or 1
// when the catalog cannot be opened or the entry cannot be deleted.
[[nodiscard]] int rssoflf(const char* libref, const char* catalog, int catalog_length,
                          const char* entry, int length, const char* type);
// Deletes the model of an object record (all its members); mdledel's result.
[[nodiscard]] int delete_model(RSKCON* con, RSKOBJF* object);

// The right to delete an object of a kind: write access to its environment and then to the
// object's security block (entry: the object's catalog entry). 1 granted, 0 denied after
// 598/3802. Deleting an instrument type checks it in the same way before its entry goes.
[[nodiscard]] int check_delete_access(RSKCON* con, RSKSEC* security, RSKENV* env,
                                      const NameHead* entry, const NameHead* name, int kind);

}  // namespace qor
