// Object properties as the list methods set them (slots 181 and 182): the type keywords of
// environment objects and the setting of an object's description, modification time and access
// rights.
#pragma once

#include "frontend/listmethods/list_methods.h"

namespace qor {

struct PropertyRecord;
struct RSKCLS;
struct RSKOBJF;
struct RSKVAR;

// The object kind of a type keyword (cut or padded to 8 characters, case ignored); 0 after the
// log line "Unknown type" for a keyword outside the table.
int get_objtype(const char* text, int length);
// DESC of list (absent: empty) as the description, stamped with the current date and time; 0,
// so it is not nodiscard.
int set_properties(RSKCON* con, PropertyRecord* properties, const SLIST* list);
// Sets the properties and stores them in the object's catalog entry; 0 when every step
// succeeded. Instrument types and catalogue objects also take the access flags of list.
[[nodiscard]] int set_var_property(RSKCON* con, RSKVAR* variable, const SLIST* list);
[[nodiscard]] int set_cls_property(RSKCON* con, RSKCLS* type, const SLIST* list);
[[nodiscard]] int set_objf_property(RSKCON* con, RSKOBJF* object, const SLIST* list);

[[nodiscard]] int rsoptyg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoptys(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

}  // namespace qor
