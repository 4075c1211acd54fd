// Projects as object lists: OBJTYPE "PROJECT", NAME, the names the project runs with, its
// outputs, cash-flow settings and its option record (an options list), written from the
// project record and read back item by item through the engine's project setter.
#pragma once

#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKPRJ;
struct RSKOBJF;

// Appends the project list of a record; 0, or 1 at the first failure.
[[nodiscard]] int rssprjg(RSKCON* con, RSKPRJ* project, SLIST* list, SLPOOL* pool,
                          const char* caller);
// Defines the project of list in the current environment; 0, 1, or the code of applying its
// options.
[[nodiscard]] int rssprjs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** out,
                          RSKOBJF* existing);

}  // namespace qor
