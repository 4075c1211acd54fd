// Output objects as object lists (OUTPUT): the writer and reader of the list, the libref of an
// output's directory, the check of the outputs of an opened environment and the removal of
// the repository registrations of outputs in the WORK library at termination.
#pragma once

#include "engine/environment_routines.h"
#include "host/lists.h"
#include "results/output_objects.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

// Appends OBJTYPE .. LIBNAME, DATASET, HCUB and (when the output has cube entries) CUBE; 0, or
// 1 when an item cannot be added.
[[nodiscard]] int rssoutg(RSKCON* con, RSKOUT* output, SLIST* list, SLPOOL* pool,
                          const char* caller);
// Defines the output of the list (owner: its object record, or null) and puts its object
// record in *out. Texts longer than their fields are refused with 598/1426 before anything is
// defined. 0, or 1.
[[nodiscard]] int rssouts(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** out,
                          RSKOBJF* owner);
// Gives the output's directory a libref: the one in use, the saved one when it is free or
// names that directory, else one found or made for it. 0, or 1.
[[nodiscard]] int rssoutl(RSKCON* con, RSKOBJF* object);
// Checks every output of the opened environment: one that cannot be loaded is dropped, one
// whose directory cannot be found is marked unusable (598/1418). 0.
int rssoutv(RSKCON* con);
// True when the output's directory is the WORK library's directory or lies below it.
bool output_in_work(const RSKCON* con, const RSKOUT* output);

}  // namespace qor
