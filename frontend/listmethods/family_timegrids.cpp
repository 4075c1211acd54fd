// Time grids, portfolio statistics sets and position filters: their family rows and methods,
// the labels of the time units and statistic types, and the check of a stored filter's WHERE
// text.
#include <string>

#include "components/risk_bodies.h"
#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/filters.h"
#include "engine/rskcon.h"
#include "engine/statistics_sets.h"
#include "engine/symbol_table.h"
#include "engine/time_grids.h"
#include "envstore/list_access.h"
#include "frontend/listmethods/stored_families.h"
#include "records/object_kinds.h"
#include "records/properties.h"

namespace qor {

namespace {

// Connects time grids, portfolio statistics sets and position filters to the shared list-method
// bodies. Each of the three has one constant family row with its object kind, category, lookup
// routine, message texts and template, and five entry points that only hand that row to a shared
// body through rso_run. Three more entry points work on their own after rso_enter: two fill a list
// with the labels of a code table held in the run context, and one checks a stored filter. The
// rows are built once and not altered here, so nothing else is kept between calls.
constexpr int kFilterKind = 10;  // entry type RISK11
constexpr const char* kNewGrid = "Error in creating a new time grid.";
constexpr const char* kNewStats = "Error in creating a new portfolio stats.";
constexpr const char* kNewList = "Error in creating list.";

// The item count is written again as the 2 that ends the row in timegrid_family, so adding an item
// here means raising that number too.
const RsoTemplateItem kGridTemplate[] = {
    {"NAME", 'C', kNewGrid},
    {"GRID", 'L', kNewGrid},
};

// Matched by the closing 3 in statistics_family; the two numbers must change together.
const RsoTemplateItem kStatsTemplate[] = {
    {"NAME", 'C', kNewStats},
    {"DESC", 'C', kNewStats},
    {"STATISTICS", 'L', kNewStats},
};

const RsoTemplateItem kFilterTemplate[] = {
    {"NAME", 'C', kNewList},
    {"DESC", 'C', kNewList},
    {"FILTER", 'C', kNewList},
};

}  // namespace

// Variables that name a time grid resolve it again when they are next rebuilt: store and
// delete mark them changed.
const RsoStoredFamily& timegrid_family() {
  // A function-local static is built on the first call, exactly once even with several threads, so
  // the reference stays valid for later callers. The initialisers go by position and many are
  // plain strings: two messages swapped by mistake would still compile.
  static const RsoStoredFamily family{
      {kObjTimeGrid, kCatTimeGrids, &rsktgd, false, "time grid", nullptr,
       "Time grid %*s cannot be found. Unsuccessful delete attempt.",
       "ERROR: fail to delete time grid %*s.",
       "ERROR: One or more existing time grid objects are not in the list.",
       "ERROR: cannot get info for time grid %*s.", "Time grid name not defined.",
       "Error in setting time grid %*s.", kNewGrid},
      "ERROR: cannot find time grid %*s.",
      nullptr,
      false,
      true,
      {false, true, kNewGrid, kGridTemplate, 2},
  };
  return family;
}

const RsoStoredFamily& statistics_family() {
  static const RsoStoredFamily family{
      {kObjStatisticsSet, kCatStatisticsSets, &rsktsg, false, "portfolio stats", nullptr,
       "Portfolio statistics %*s cannot be found.", "ERROR: fail to delete portfolio stats %*s.",
       "ERROR: One or more existing stats are not in the returned list.",
       "ERROR: cannot get info for portfolio stats %*s.", "Portfolio statistics name not defined.",
       "Error in setting portfolio stats %*s.", kNewStats},
      "ERROR: cannot find portfolio stats %*s.",
      nullptr,
      false,
      false,
      {true, false, kNewStats, kStatsTemplate, 3},
  };
  return family;
}

// A filter is loaded (after a read-access check) before its list is built.
const RsoStoredFamily& filter_family() {
  // Of the three rows, only this one has true in fourth place and a text where the others have a
  // null before their flags. A row copied for a new kind needs those two places looked at again.
  static const RsoStoredFamily family{
      {kFilterKind, kCatFilters, &rskwhr, true, "position filter", nullptr,
       "Can't find position filter %*s.", "ERROR: fail to delete position filter %*s.",
       "ERROR: One or more existing filters are not in the returned list.",
       "Error in creating list for position filter %*s.", "Error in input.",
       "Error in setting position filter %*s.", kNewList},
      "Can't find position filter %*s.",
      "filter list",
      false,
      false,
      {false, false, kNewList, kFilterTemplate, 3},
  };
  return family;
}

// ---- The rows' methods ----

int rsotgdn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  // The shared body is a template argument and the row an ordinary parameter, so every entry point
  // keeps the plain RsoEntry signature that the slot table holds.
  return rso_run<rso_stored_template>(c, o, m, timegrid_family());
}
int rsotgdl(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_all_names>(c, o, m, timegrid_family());
}
int rsotgdg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_get>(c, o, m, timegrid_family());
}
int rsotgds(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_store_list>(c, o, m, timegrid_family());
}
int rsotgdf(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_delete>(c, o, m, timegrid_family());
}
int rsotsgn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_template>(c, o, m, statistics_family());
}
int rsotsgl(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_all_names>(c, o, m, statistics_family());
}
int rsotsgg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_get>(c, o, m, statistics_family());
}
int rsotsgs(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_store_list>(c, o, m, statistics_family());
}
int rsotsgf(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_delete>(c, o, m, statistics_family());
}
int rsowhrn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_template>(c, o, m, filter_family());
}
int rsowhrl(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_all_names>(c, o, m, filter_family());
}
int rsowhrg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_get>(c, o, m, filter_family());
}
int rsowhrs(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  // Filters store through a different body from grids and statistics sets, which both use
  // rso_stored_store_list.
  return rso_run<rso_stored_store_after_integer>(c, o, m, filter_family());
}
int rsowhrf(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_delete>(c, o, m, filter_family());
}

// ---- Code tables ----

int rsotgdu(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  // rso_enter answers -1 when the method may go on; 0 or more is already the finished return value
  // and is passed on unchanged.
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // Arguments 1 and 2 carry the status and message back, so argument 3 is the first one read and
  // sits in args[0].
  return rso_code_labels(f, f.con->codes.time_units, f.arg(3).list,
                         "Error: cannot get complete list of time units.");
}

int rsotsgt(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // Differs from rsotgdu only in the table and the failure text.
  return rso_code_labels(f, f.con->codes.statistics, f.arg(3).list,
                         "Error: cannot get complete list of portfolio statistics types.");
}

// ---- The check of a filter ----

// The WHERE text checked is the stored filter's, not a text in the list.
int rsowhrv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  std::string caller = rso_name(f);
  // This path sends status 1 without a text and returns 1, while the rso_fail paths below send
  // status 1 with a text and return 0. The outcome is therefore read from argument 1, not from the
  // return value.
  if (rsoltyp(list, "FILTER", caller.c_str()) != 0) {
    rso_status(f, 1);
    return 1;
  }
  ListText name{};
  // An empty name has to stop here as well as a missing one. The length is cast to an unsigned
  // size further down, where -1 would turn into an enormous count.
  if (rsogetc(list, "NAME", -1, &name, caller.c_str()) != 0 || name.length <= 0)
    return rso_fail(f, 1, "Error in input.");
  Counted key(std::string(name.text, static_cast<std::size_t>(name.length)));
  RSKOBJF* entry = rskwhr(f.con, &key);
  // Finding the entry and opening it for reading are separate steps. A null from either gives the
  // same message, so an unknown filter and one that could not be opened look alike to the caller.
  auto* filter = entry ? static_cast<RSKWHR*>(rssofiq(f.con, entry, kAccessRead)) : nullptr;
  if (!filter)
    return rso_fail(f, 1, "Can't find position filter %*s.", name.length, name.text);
  // The text matches the store failure in filter_family, although this method calls no store
  // routine.
  if (rskwhrv(f.con, filter) != 0)
    return rso_fail(f, 1, "Error in setting position filter %*s.", name.length, name.text);
  return rso_status(f, 0);
}

}  // namespace qor
