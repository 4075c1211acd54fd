// Instrument data sources as TDATA lists: OBJTYPE, NAME, FORMAT (the format's name), CLASSNAME
// (the instrument type), MEMNAME (the data set) and VARIABLES, one unnamed sublist per column
// mapping with NAME (the variable) and VARNAME (the column), in mapping order.
#pragma once

#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKDAT;
struct RSKOBJF;

// The name of a data set format code ("*unknown*" for a code without one), its length.
int rssdtgs(RSKCON* con, int code, const char** name);
// The code of a format name of length bytes (compared exactly); 1 when no format has it.
int rssdtgt(RSKCON* con, const char* name, int length);

// Appends the TDATA items of source; 0, or 1 at the first item that cannot be added (a list
// that cannot be made is reported with 598/113 naming caller).
[[nodiscard]] int rssdatg(RSKCON* con, RSKDAT* source, SLIST* list, SLPOOL* pool,
                          const char* caller);
// Defines (existing: reuses) the source of list and adds its mappings; the object record goes
// to *out. 0, or 1 when an item is missing, the source cannot be defined or a mapping is
// refused (598/3191; the other mappings are still added).
[[nodiscard]] int rssdats(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** out,
                          RSKOBJF* existing);

}  // namespace qor
