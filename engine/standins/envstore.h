// The environment store as the engine reaches it, and stand-ins for the store's services that
// later work builds: saving an environment and its end moves (environment save, backup and
// end moves), the method display texts (method lists), the currency display, each kind's list
// get/set pair (the kinds' object lists), the search paths of the user profile and the
// repository registration of cube outputs (metadata registration). The run context's table creation and variable rebuild that the store calls
// are declared with the run context's start-up (engine/run_context_startup.h).
#pragma once

#include "engine/run_context_startup.h"
#include "envstore/access_rights.h"
#include "envstore/environment.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "envstore/object_properties.h"
#include "envstore/option_lists.h"
#include "envstore/output_lists.h"
#include "envstore/report_registry.h"
#include "envstore/instrument_type_lists.h"
#include "envstore/variable_lists.h"

namespace qor {

struct RSKCON;
struct RSKCLS;
struct OptionRecord;

// Saves the current environment. The stand-in copies a work copy's catalog over its hold
// environment's and records both times; 0, or 1 when the copy fails.
int rssenva(RSKCON* con);
// The end moves of an environment. The stand-in has no files to move; 0.
int rssenvx(RSKCON* con);
// The display text of a variable role or access code of the method language into buf; its
// length.
int rsstrnt(int code, char* buf, int room);
// Restores the currency display selection. The stand-in keeps the current one; 0.
int rsscudr(RSKCON* con);

// The list pair of a kind whose own pair is not built yet. Get writes OBJTYPE and NAME of the
// object whose engine record it is; set reads NAME and gives the owner's engine record, or
// defines an empty one for the kinds whose define routine takes no more than a name (portfolio
// sources, filters, time grids, statistics sets, projects, cross-classifications,
// transformation sets); 0 or 1.
int standin_list_get(RSKCON* con, void* record, SLIST* list, SLPOOL* pool, const char* caller);
int standin_list_set(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, void** result,
                     RSKOBJF* owner);
// The free routine of a kind whose own is not built yet: the record stays in the environment
// pool until the environment state is cleared.
void standin_free_record(RSKCON* con, void* record);

// Loads the search paths kept in the user's profile into the search path. The stand-in keeps
// no profile; 0.
int rsspthl(RSKCON* con);
// The repository registration of an output's cubes. No metadata repository exists here:
// rssrmbx says whether the library holds the cube registry data sets CNTAINER and MRRGSTRY
// (1) or not (0); registering and removing a registration change nothing; 0.
int rssrmbx(RSKCON* con, const char* libref);
int rssrmbr(RSKCON* con, RSKOUT* output);
int rssrmbd(RSKCON* con, RSKOUT* output);

}  // namespace qor
