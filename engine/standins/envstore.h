// The environment store as the engine reaches it, and stand-ins for the store's services that
// later work builds: saving an environment and its end moves (environment save, backup and
// end moves), the option lists (environment option and trace lists), the variable-list
// loader (variable lists), the instrument-type loader and save (instrument type lists), the
// method display texts (method lists), the report registry (report lists), the output check,
// the currency display, and each kind's list get/set pair (the kinds' object lists). Also weak
// stand-ins of two run-context services that the run-context start-up builds (rskaltb, rsk0);
// its definitions replace these.
#pragma once

#include "envstore/access_rights.h"
#include "envstore/environment.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "envstore/object_properties.h"

namespace qor {

struct RSKCON;
struct RSKCLS;
struct OptionRecord;

// Saves the current environment. The stand-in copies a work copy's catalog over its hold
// environment's and records both times; 0, or 1 when the copy fails.
int rssenva(RSKCON* con);
// The end moves of an environment. The stand-in has no files to move; 0.
int rssenvx(RSKCON* con);
// Applies a saved option list to an option record. The stand-in leaves the record; 0.
int rssopts(RSKCON* con, SLIST* list, OptionRecord* record);
// Loads the environment's trace options. The stand-in loads none; 0.
int rssoptr(RSKCON* con);
// Loads one variable-list entry (name, entry) of env. The stand-in loads none; 0.
int rssvarl(RSKCON* con, const NameHead* name, const NameHead* entry, RSKENV* env);
// Loads one instrument-type entry (name, entry) of env. The stand-in loads none; 0.
int rssclsl(RSKCON* con, const NameHead* name, const NameHead* entry, RSKENV* env);
// Rebuilds the report registry of the open environments. The stand-in has none; 0.
int rssrptl(RSKCON* con);
// The registered report of that name in the report registry, or null.
void* rssrpt(RSKCON* con, const NameHead* name);
// The display text of a variable role or access code of the method language into buf; its
// length.
int rsstrnt(int code, char* buf, int room);
// Saves an instrument type into the current environment's catalog, which the caller holds open
// (RSKENV::library); 0, or 1 when it cannot be written.
int rssclsa(RSKCON* con, RSKCLS* type, int flags);
// Checks the outputs of the opened environment. The stand-in checks none; 0.
int rssoutv(RSKCON* con);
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

// Creates the run context's tables: flag 2 the catalogue and reserved-name tables, flag 4 the
// instrument-variable and market-variable tables; the number of tables that failed.
int rskaltb(RSKCON* con, int flags);
// The deferred variable build; 0 or its failure.
int rsk0(RSKCON* con);

}  // namespace qor
