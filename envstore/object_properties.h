// The properties of every environment object (description and modification date-time) in its
// property record, and their PROPERTIES sublist in the object's saved list.
#pragma once

#include "engine/environment_routines.h"
#include "records/properties.h"
#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKENV;

// States of a property record.
constexpr unsigned char kPropertiesSet = 1;     // set without a source record
constexpr unsigned char kPropertiesLoaded = 2;  // read from a saved list (or stamped)

// Appends DESC and MODIFIED to list; the sum of the two results (0 when both were added).
[[nodiscard]] int rssptyg(RSKCON* con, const PropertyRecord* properties, SLIST* list);
// Reads the PROPERTIES sublist of list into the record (state 2); nothing when the record is
// already in state 2. 0.
int rssptya(RSKCON* con, PropertyRecord* properties, const SLIST* list);
// Rewrites the PROPERTIES sublist and the security items of the object's saved entry in env's
// catalog from the record (its description and time, and its security block), keeping the
// entry's description; sets the environment-changed flag. 0, or 1.
[[nodiscard]] int rssptys(RSKCON* con, RSKENV* env, const NameHead* name, int kind,
                          PropertyRecord* properties);

}  // namespace qor
