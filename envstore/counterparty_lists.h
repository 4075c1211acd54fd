// The counterparty and mitigation configurations as object lists (OBJTYPE and VALUE, the
// container's XML document) and the currency display selection kept as the CURRENCY entry
// of an environment's information entries.
#pragma once

#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

// Appends OBJTYPE and VALUE (the document of the run context's container); 0, or 1 when an
// item cannot be added.
[[nodiscard]] int rsscptyg(RSKCON* con, SLIST* list, SLPOOL* pool);
[[nodiscard]] int rssmitg(RSKCON* con, SLIST* list, SLPOOL* pool);
// Rebuilds the run context's container from VALUE and makes it object's engine record: 0; 1
// after 598/3194 when the document cannot be read (the container keeps what the reader had
// built); 2 when the list has no VALUE.
[[nodiscard]] int rsscptys(RSKCON* con, SLIST* list, SLPOOL* pool, RSKOBJF* object);
[[nodiscard]] int rssmits(RSKCON* con, SLIST* list, SLPOOL* pool, RSKOBJF* object);

// Stores which currencies are shown in the current environment; 0 or 1.
[[nodiscard]] int rsscuds(RSKCON* con);
// Restores the selection of the first open environment that holds one: 0, 1 when an entry
// cannot be read, else the number of stored currencies that could not be shown.
[[nodiscard]] int rsscudr(RSKCON* con);

// The object-store forms of the two list pairs.
[[nodiscard]] int counterparty_list_get(RSKCON* con, void* record, SLIST* list, SLPOOL* pool,
                                        const char* caller);
[[nodiscard]] int counterparty_list_set(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                                        void** result, RSKOBJF* owner);
[[nodiscard]] int mitigation_list_get(RSKCON* con, void* record, SLIST* list, SLPOOL* pool,
                                      const char* caller);
[[nodiscard]] int mitigation_list_set(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                                      void** result, RSKOBJF* owner);

}  // namespace qor
