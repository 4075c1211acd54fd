// What the conversion of environments shares with the import: the object list of a source
// object and the target of the open import.
#pragma once

#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKENV;
struct RSKOBJF;

// The object list of an object of the source: built from its engine record by its kind's own
// list pair, else read as it is saved (with the read right checked). The caller deletes it.
// Null after a message (598/3853 naming the source).
SLIST* source_object_list(RSKCON* con, RSKOBJF* object, const char* source_name);
// The target environment of the open import (null when none is open), and its replacement.
RSKENV* import_target(RSKCON* con);
void set_import_target(RSKCON* con, RSKENV* target);
// Whether a library engine (8 characters) is the version-6 one: "V6" in any case.
inline bool is_v6_engine(const char* engine) {
  return (engine[0] == 'V' || engine[0] == 'v') && engine[1] == '6';
}

}  // namespace qor
