// What the object catalog's files share: the kind's table (made on first use), the display
// name of a kind in messages, the catalog entry of an object and the return of a record.
#pragma once
#include <string>

#include "engine/names.h"

namespace qor {

struct RSKCON;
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

}  // namespace qor
