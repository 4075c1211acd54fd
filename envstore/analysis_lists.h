// Analyses as object lists: OBJTYPE "ANALYSIS", NAME, DETAILS (the items of the analysis
// kind) and TYPE (the kind's label), written from a definition record and read back through
// the kinds' define services.
#pragma once

#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKANL;
struct RSKOBJF;

// Appends the analysis list of a record to list; 0, or 1 after a failure.
[[nodiscard]] int rssanlg(RSKCON* con, RSKANL* a, SLIST* list, SLPOOL* pool, const char* caller);
// Defines the analysis of list in the current environment (with existing when given; its
// object record goes to *out when out is given); 0, or the failing step's code.
[[nodiscard]] int rssanls(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** out,
                          RSKOBJF* existing);

}  // namespace qor
