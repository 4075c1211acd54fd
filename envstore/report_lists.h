// Batch reports (RISKREPORT) and web reports (RISKWEBREP) as object lists: their writers and
// readers.
#pragma once

#include "host/lists.h"
#include "results/generated_views.h"
#include "results/reports.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

// Appends OBJTYPE, NAME, FILENAME, TYPE and SAMPOUT; 0, or 1 when an item cannot be added.
[[nodiscard]] int rssrepg(RSKCON* con, RSKREP* report, SLIST* list, SLPOOL* pool,
                          const char* caller);
// Defines the batch report of the list and puts its object record in *out; 0, or 1.
[[nodiscard]] int rssreps(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** out,
                          RSKOBJF* owner);
// Appends OBJTYPE .. BOOKMARK and ADDRLIST (one ADDRESS a line); 0, or 1 when an item cannot
// be added (0 without addresses when ADDRLIST itself cannot be made).
[[nodiscard]] int rsswebg(RSKCON* con, RSKWEB* report, SLIST* list, SLPOOL* pool,
                          const char* caller);
// Defines the web report of the list over texts copied into the context's memory pool and
// puts its object record in *out; 0, or 1 (598/500 when the pool has no room).
[[nodiscard]] int rsswebs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** out,
                          RSKOBJF* owner);

}  // namespace qor
