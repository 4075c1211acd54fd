// Market data readers: locating the source of a kind of data, opening its data set, finding
// the special columns and the risk-factor columns, binding them, and the reads of current
// values, time series by date, standard deviations, covariance and correlation matrices and
// market states.
#include "engine/market_data_readers.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/analysis_kinds.h"
#include "engine/audit.h"
#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/higher_routines.h"
#include "engine/market_data_registry.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/variables.h"
#include "host/dataset.h"
#include "host/dates.h"
#include "host/formats.h"
#include "host/log.h"
#include "host/missing.h"
#include "engine/working_allocation.h"
#include "records/execution_block.h"
#include "support/interval_of_column.h"
#include "support/numeric/linalg.h"
#include "support/runtime.h"

namespace qor {
namespace {

// Both message limits are compared with a counter's value before it goes up, so 10 lets the
// messages with counts 0 to 9 through. The counters lie in the run's execution block and are
// shared by its readers.
constexpr int kMaxErrorReports = 10;
constexpr int kMaxGapReports = 5;
// Counted per reader, since open_dataset sets nbinderr back to zero; binding faults beyond the
// fortieth still fail the open but are no longer logged.
constexpr int kMaxBindReports = 40;
// Variances within this distance of zero, on either side, are stored as exactly 0; one further
// below zero makes the matrix unusable.
constexpr double kTinyVariance = 1.491668147e-154;

// ---- Small helpers -------------------------------------------------------------------------

int fail(RSKMDS* mds, int rc) {
  // The mark stays until the reader is opened again, and the read routines refuse a marked reader
  // with 99. The code is handed back so that a caller can report, mark and return in one
  // statement.
  mds->failed = 1;
  return rc;
}

// Needs a located source: inputds is null until get_input_ds has succeeded.
const RSKNAME& source_name(const RSKMDS* mds) { return mds->inputds->name; }

// Puts the source on its first row (kXoPointRewind) or back on the row just read
// (kXoPointBack). 0, else 99 after 598/9751: reading on would take the wrong rows.
int position(RSKMDS* mds, int operation) {
  int rc = xopnt(mds->dsid, operation, nullptr);
  if (rc == 0) return 0;
  xprrlog(rc);
  xpmlog(598, 9751, static_cast<int>(mds->memlen), mds->memname, source_name(mds).length,
         source_name(mds).text);
  return fail(mds, kMdsFault);
}

// Time-of-day intervals (SECOND, MINUTE, HOUR) carry datetimes, read as days.
bool time_of_day(const ZINTERVAL& interval) { return interval.code >= 2 && interval.code <= 24; }

// Seconds become days for time-of-day intervals, so 129600 gives 1.5; a missing value and the
// dates of other intervals pass unchanged.
double scaled(const RSKMDS* mds, double value) {
  return time_of_day(mds->interval) && !std::isnan(value) ? value / 86400 : value;
}

// True when the first n characters of a blank-padded field equal prefix, case ignored.
bool begins_with(const char* field, const char* prefix, int n) {
  // Both sides are cut to n characters, so a longer text with the same beginning matches too:
  // STDDEV counts as STD. The field must hold at least n characters.
  return wzstcmn(field, n, prefix, n) == 0;
}

// A value in the DATE9. format, or DATETIME19. for a reader of a time-of-day interval (whose
// dates were read as days).
std::string date_text(const RSKMDS* mds, double value) {
  bool datetime = time_of_day(mds->interval);
  XFRINFO info{};
  int width = datetime ? 19 : 9;
  if (!xfrname(datetime ? "DATETIME" : "DATE", 0, kXfNumericFormat, 0, &info)) return "?";
  char field[32];
  // The reader holds datetimes as days while the DATETIME format counts seconds, so the value is
  // multiplied back by 86400. A missing value skips this and is formatted as it is.
  xpfs(datetime && !std::isnan(value) ? value * 86400 : value, info.value, width, field);
  std::string text(field, static_cast<std::size_t>(width));
  // A field of nothing but blanks has no first non-blank character; it is then returned whole
  // instead of being cut at an invalid position.
  return text.substr(
      text.find_first_not_of(' ') == std::string::npos ? 0 : text.find_first_not_of(' '));
}

std::string now_text() {
  XFRINFO info{};
  char field[32];
  if (!xfrname("DATETIME", 0, kXfNumericFormat, 0, &info)) return "";
  xpfs(wzdttme(), info.value, 19, field);
  return std::string(field, 19);
}

CodeText market_type_label(RSKCON* con, int type) {
  const char* text = nullptr;
  // A type without a label leaves text null; the result is then an empty text of length 0, which
  // the callers can pass straight on to a message.
  int length = rskcsmd(con, type, &text);
  return {text ? length : 0, text ? text : ""};
}

// ---- Locating the source -------------------------------------------------------------------

// The source of that name when it serves type (and, with base set, has that interval base)
// and its data set is found; its member and library then go into the reader.
bool get_input_ds(RSKCON* con, RSKMDS* mds, const NameHead* name, int type, int base) {
  auto* ids = static_cast<RSKIDS*>(higher.rssofiq(con, rskids(con, name), kAccessRead));
  if (!ids || ids->type != type) return false;
  // A base of 0 accepts any interval, including a source that has none.
  if (base != 0 && ids->interval.code != base) return false;
  char libref[8];
  MEMBERNAME member{};
  char path[kPathRoom] = {};
  // A data set that cannot be resolved is logged but counts as no match, so the caller goes on to
  // its next candidate.
  if (rskpthg(con, &ids->dataset, "DATASET ", 1, libref, &member, path, 0) != 0) {
    xpmlog(598, 2410, static_cast<int>(std::strlen(path)), path, ids->name.length, ids->name.text);
    return false;
  }
  // The reader is written only after the last test has passed, so a rejected candidate leaves no
  // trace of its names in it.
  std::memcpy(mds->libref, libref, sizeof mds->libref);
  std::memcpy(mds->memname, member.text, sizeof mds->memname);
  mds->memlen = member.len;
  rskpnam(con, &mds->fullname, path, -1);
  mds->inputds = ids;
  return true;
}

void report_absence(RSKCON* con, const RSKMDS* mds, int type, int base) {
  CodeText label = market_type_label(con, type);
  const RSKANL* owner = mds->owner;
  // Four messages for the four cases: with or without an interval that was asked for, and with or
  // without an analysis to name. The interval named is the reader's, because base is taken from
  // it.
  if (base && owner)
    xpmlog(598, 2427, label.length, label.text, mds->interval.name, owner->name.length,
           owner->name.text);
  else if (base)
    xpmlog(598, 2425, label.length, label.text, mds->interval.name);
  else if (owner)
    xpmlog(598, 2428, label.length, label.text, owner->name.length, owner->name.text);
  else
    xpmlog(598, 2424, label.length, label.text);
}

// Tries the names of the list in order and then, with search_all, every market data source of
// the environment after reporting the absence (types 2 and 4, and quiet searches, report none).
bool locate_input_ds(RSKCON* con, RSKMDS* mds, int type, NameListNode* names, int base,
                     bool search_all, bool quiet = false) {
  // The first source that fits wins, so the order of the names decides between several usable
  // ones.
  for (NameListNode* n = names; n; n = n->next)
    if (get_input_ds(con, mds, &n->name, type, base)) return true;
  if (!search_all) return false;
  // The report comes before the wider search, so it can appear in the log even when the catalogue
  // then supplies a source.
  if (!quiet && type != kMdDataFeed && type != kMdVolatility) report_absence(con, mds, type, base);
  for (RSKSYM* s = catalogue_table(con, kCatMarketSources)->head; s; s = s->list) {
    // The name is only a view of the symbol's text; nothing is copied.
    NameHead name{0, static_cast<std::uint16_t>(s->length), s->name};
    if (get_input_ds(con, mds, &name, type, base)) return true;
  }
  return false;
}

// The owner's interval against the source's: an owner without one takes the source's. 0, or
// 4 after 598/2426.
int check_interval(RSKMDS* mds) {
  RSKANL* owner = mds->owner;
  if (!owner) return 0;
  const ZINTERVAL& own = owner->interval;
  const ZINTERVAL& source = mds->inputds->interval;
  // This changes the analysis itself, not just the reader: from here on it has an interval, and a
  // later source of the same analysis is compared with it.
  if (own.code == 0) {
    owner->interval = source;
    return 0;
  }
  // Code and multiplier must both agree, so a source counted in single months does not match an
  // owner counted in steps of three months.
  if (own.code == source.code && own.mult == source.mult) return 0;
  const RSKNAME& name = source_name(mds);
  // A source without an interval gets its own message but is refused just like one with a
  // different interval.
  if (source.code == 0)
    xpmlog(598, 2429, name.length, name.text, owner->name.length, owner->name.text, own.name,
           own.name, name.length, name.text);
  else
    xpmlog(598, 2426, owner->name.length, owner->name.text, own.name, name.length, name.text,
           source.name);
  return 4;
}

// ---- Opening and columns -------------------------------------------------------------------

int open_dataset(RSKMDS* mds) {
  mds->nbinderr = 0;
  XOOPENREQ request;
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.libref, mds->libref, sizeof request.libref);
  std::memcpy(request.member, mds->memname, sizeof request.member);
  request.member_length = mds->memlen;
  std::memset(request.memtype, ' ', sizeof request.memtype);
  int t = mds->opentype;
  bool rewound =
      t == kOpenSeriesByDate || t == kOpenSeriesForward || t == kOpenStates || t == kOpenParameters;
  request.mode = rewound ? 0x4000001u : 0x3000001u;
  request.reserved = -1;
  request.flag = 1;
  XODS* handle = nullptr;
  int rc = xoopen(&handle, &request);
  // A zero status without a handle is treated as a failed open as well, so the reader is marked
  // open only when dsid can be used.
  if (rc != 0 || !handle) {
    xprrlog(rc);
    const RSKIDS* ids = mds->inputds;
    xpmlog(598, 2411, ids->dataset.length, ids->dataset.text, ids->name.length, ids->name.text);
    return fail(mds, kMdsFault);
  }
  mds->dsid = handle;
  mds->isopen = 1;
  mds->eof = 0;
  return 0;
}

// Reports a missing, non-numeric or non-character special column with its message.
int column_fault(RSKMDS* mds, int number, const char* column, int rc) {
  xpmlog(598, number, static_cast<int>(std::strlen(column)), column, static_cast<int>(mds->memlen),
         mds->memname, source_name(mds).length, source_name(mds).text);
  return fail(mds, rc);
}

// A special column found (column above 0) or not: its number goes into slot when its type is
// the one wanted (else 598/2413 or 598/2414 and 99). An absent column gives absent, after
// 598/2412 when report is set.
int take_special(RSKMDS* mds, const char* name, int column, int type, int wanted, int* slot,
                 bool report, int absent) {
  // A wanted but absent column is logged and fails the reader; for an optional one the code absent
  // is returned quietly and the reader stays usable.
  if (!column) return report ? column_fault(mds, 2412, name, absent) : absent;
  // A column of the wrong type is a fault even when the column is optional, because its value
  // could not be bound to the destination.
  if (type != wanted) return column_fault(mds, wanted == kXoNumeric ? 2413 : 2414, name, kMdsFault);
  *slot = column;
  return 0;
}

int find_special(RSKMDS* mds, const char* name, int wanted, int* slot, bool report, int absent) {
  int type = 0;
  int column = find_column(mds->dsid, name, static_cast<int>(std::strlen(name)), &type);
  return take_special(mds, name, column, type, wanted, slot, report, absent);
}

// DATE, or else the column named as the system date variable.
int find_date_var(RSKCON* con, RSKMDS* mds, bool required) {
  int type = 0;
  const char* name = "DATE";
  int column = find_column(mds->dsid, name, 4, &type);
  if (!column) {
    // The system date variable may carry another name in this run; its current name is looked up
    // first, and _date_ is used when the run has no such variable.
    const RSKVAR* date = con->system_vars[kSysDate];
    column = date ? find_column(mds->dsid, date->name.text, date->name.length, &type)
                  : find_column(mds->dsid, "_date_", 6, &type);
    // Messages then speak of _date_, even when the column was found under the system variable's
    // own name.
    if (column) name = "_date_";
  }
  return take_special(mds, name, column, type, kXoNumeric, &mds->datevar, required, 2);
}

int find_horizon_var(RSKMDS* mds) {
  return find_special(mds, "_HORIZON_", kXoNumeric, &mds->horvar, false, 2);
}

// Without _TYPE_ the rows of a matrix or standard-deviation source cannot be told apart, so its
// absence gives 99, whereas a missing row-name column gives 2. Both mark the reader as failed.
int find_type_var(RSKMDS* mds) {
  return find_special(mds, "_TYPE_", kXoCharacter, &mds->typevar, true, kMdsFault);
}

// The row-name column of a matrix: the source's ROWNAME, _NAME_ when it names none.
int find_name_var(RSKMDS* mds) {
  const RSKIDS* s = mds->inputds;
  // The stored name may be padded with blanks; these are trimmed below, and a name that was all
  // blanks falls back to _NAME_.
  std::string name = s && s->name_column_length > 0
                         ? std::string(s->name_column, static_cast<std::size_t>(s->name_column_length))
                         : std::string("_NAME_");
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) name = "_NAME_";
  return find_special(mds, name.c_str(), kXoCharacter, &mds->namevar, true, 2);
}

VariableListNode* factor_list(RSKCON* con, VariableListNode* vars) {
  return vars ? vars : con->lists.risk_factors.head;
}

// Matches the risk factors to the data set's numeric columns of their names.
void find_risk_factors(RSKCON* con, RSKMDS* mds, VariableListNode* vars) {
  // The whole run list is cleared, not just vars, so that a factor left out of vars does not keep
  // the column number of a reader opened earlier. Column numbers therefore describe the latest
  // reader opened.
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
    n->var->column = 0;
    n->var->found = 0;
  }
  int count = 0;
  for (VariableListNode* n = factor_list(con, vars); n; n = n->next) {
    RSKVAR* v = n->var;
    int type = 0;
    int column = find_column(mds->dsid, v->name.text, v->name.length, &type);
    // A character column with the factor's name counts as absent; the factor is then neither bound
    // nor flagged.
    v->column = type == kXoNumeric ? column : 0;
    if (!v->column) continue;
    v->found = 1;
    // These flags are set here and not cleared, so they add up over the sources opened: a factor
    // found in one source keeps its mark when the next one lacks it.
    if (mds->opentype == kOpenCurrent) v->defined = v->has_data = 1;
    if (mds->opentype == kOpenStd) v->volatility_data = 1;
    if (mds->opentype == kOpenSeriesForward) v->series_data = 1;
    ++count;
  }
  // The count is per list entry, and get_risk_factors walks the same list, which is how the two
  // come to the same number.
  mds->n = count;
}

// Binds a special column; 0, or 99 after 598/2416.
int bind_special(RSKMDS* mds, int column, const char* name, void* dest, int length) {
  // Column numbers start at 1; 0 means the column was not found, and it is then left out of the
  // selection without an error.
  if (column <= 0) return 0;
  int rc = xvgetd(mds->vsel, column, 0, dest, length);
  if (rc == 0) return 0;
  xprrlog(rc);
  return column_fault(mds, 2416, name, kMdsFault);
}

// Picks the cell by the plan's code: 1 the current value, 2 the matrix row, 3 the standard
// deviation. An unknown code is logged as an internal error and falls back to the value cell.
double* factor_cell(RSKVAR* v, int pdvflag) {
  switch (pdvflag) {
    case 1:
      return v->value_cell;
    case 2:
      return v->row_cell;
    case 3:
      return v->std_cell;
    default:
      xebug("rskmds: get_risk_factors: pdvflag=%i", pdvflag);
      return v->value_cell;
  }
}

// Binds the special columns and the found risk factors' columns to their cells.
int get_risk_factors(RSKCON* con, RSKMDS* mds, int pdvflag, VariableListNode* vars) {
  // With no matching factor no array is made and factors stays null; the special columns are still
  // bound.
  if (mds->n > 0) {
    std::size_t size = sizeof(RSKVAR*) * mds->n;
    mds->factors = static_cast<RSKVAR**>(working_allocate(con, size));
    if (!mds->factors) {
      xpmlog(598, 2797, static_cast<long>(size), "market data set variables list");
      con->out_of_memory = 1;
      return fail(mds, kMdsFault);
    }
  }
  // The selection is created for an exact number of columns. Three factors in a covariance source
  // with _TYPE_ and _NAME_ need 5 entries.
  int specials = (mds->datevar > 0) + (mds->horvar > 0) + (mds->typevar > 0) + (mds->namevar > 0);
  int rc = xvgeti(mds->dsid, mds->n + specials, &mds->vsel);
  if (rc != 0) {
    xprrlog(rc);
    xpmlog(598, 2415, static_cast<int>(mds->memlen), mds->memname, source_name(mds).length,
           source_name(mds).text);
    // Cleared so that rskmdsc does not try to release a selection that was not made.
    mds->vsel = nullptr;
    return fail(mds, kMdsFault);
  }
  // The destinations lie inside the reader itself, so the reader must stay at the same address,
  // neither moved nor copied elsewhere for use, from the open until it is closed.
  if (bind_special(mds, mds->datevar, "DATE", &mds->obsdate, 8) ||
      bind_special(mds, mds->horvar, "_HORIZON_", &mds->obshorizon, 8) ||
      bind_special(mds, mds->typevar, "_TYPE_", mds->typetext, 32) ||
      bind_special(mds, mds->namevar, "_NAME_", mds->nametext, 32))
    return kMdsFault;
  int count = 0;
  int result = 0;
  for (VariableListNode* node = factor_list(con, vars); node; node = node->next) {
    RSKVAR* v = node->var;
    if (v->column <= 0) continue;
    // Keeps the write below within the array, which was sized from the count of find_risk_factors.
    if (count >= mds->n) {
      xebug("rskmds: get_risk_factors: n=%i > mds->n=%i.", count + 1, mds->n);
      return fail(mds, kMdsFault);
    }
    mds->factors[count++] = v;
    rc = xvgetd(mds->vsel, v->column, 0, factor_cell(v, pdvflag), 8);
    // A failed binding does not stop the loop, so one open can report several bad columns; the 99
    // is returned after the last factor.
    if (rc == 0) continue;
    if (mds->nbinderr++ < kMaxBindReports) {
      xprrlog(rc);
      xpmlog(598, 2416, v->name.length, v->name.text, static_cast<int>(mds->memlen), mds->memname,
             source_name(mds).length, source_name(mds).text);
    }
    result = fail(mds, kMdsFault);
  }
  if (result) return result;
  // The selection is completed only after the last column has been bound; reads through xyvget
  // rely on that.
  if ((rc = xvsele(mds->dsid)) != 0 || (rc = xvgete(mds->vsel)) != 0) {
    xprrlog(rc);
    xpmlog(598, 2415, static_cast<int>(mds->memlen), mds->memname, source_name(mds).length,
           source_name(mds).text);
    return fail(mds, kMdsFault);
  }
  if (count != mds->n) {
    xebug("rskmds: get_risk_factors: n=%i != mds->n=%i.", count, mds->n);
    return fail(mds, kMdsFault);
  }
  return 0;
}

// The date column of a time series checked against the reader's interval: 0, or 4 after
// 598/2420.
int check_date_column(RSKMDS* mds) {
  // A reader without an interval has nothing to compare the dates with, so the column is accepted
  // as it is.
  if (mds->interval.code == 0) return 0;
  if (zintdcp(mds->dsid, mds->datevar, &mds->interval, nullptr) < 2) return 0;
  xpmlog(598, 2420, static_cast<int>(mds->memlen), mds->memname, source_name(mds).length,
         source_name(mds).text, mds->interval.name);
  return fail(mds, 4);
}

// ---- Opening by open type ------------------------------------------------------------------

int no_columns(RSKCON*, RSKMDS*) { return 0; }

int series_columns(RSKCON* con, RSKMDS* mds) {
  // The date column must be found first, because the check that follows reads its number from the
  // reader.
  if (int rc = find_date_var(con, mds, true)) return rc;
  return check_date_column(mds);
}

int std_columns(RSKCON*, RSKMDS* mds) { return find_type_var(mds); }

int matrix_columns(RSKCON*, RSKMDS* mds) {
  // The source's settings for factoring the matrix travel with the reader, so whoever uses the
  // matrix need not look up the source.
  mds->cholesky_tolerance = mds->inputds->cholesky_tolerance;
  mds->psd_verified = mds->inputds->psd_verified;
  if (int rc = find_type_var(mds)) return rc;
  return find_name_var(mds);
}

// DATE and _HORIZON_ are optional; only a column of the wrong type fails.
int state_columns(RSKCON* con, RSKMDS* mds) {
  // An absent column returns 2, which is swallowed here; only 99, a wrong type, reaches the
  // caller. After a bad DATE column _HORIZON_ is not looked up.
  return find_date_var(con, mds, false) == kMdsFault || find_horizon_var(mds) == kMdsFault
             ? kMdsFault
             : 0;
}

// What an open type reads: the source types looked for in order, whether the run's list is
// used (with the interval filter and the search of all sources), whether the owner's interval
// is checked, the columns it needs and the cell its risk factors are bound to (0: none bound).
struct OpenPlan {
  // The second type is tried when the first finds nothing; 0 means there is no second one.
  int types[2];
  bool run_list, filter, search, check;
  int (*columns)(RSKCON*, RSKMDS*);
  int pdvflag;
};

// Indexed directly by the open type, so the rows must stay in the order of those codes. A first
// type of 0 marks a code that cannot be opened here, and a cell code of 0 means the data set is
// opened without binding columns.
constexpr OpenPlan kPlans[] = {
    {{0, 0}, false, false, false, false, no_columns, 0},
    {{kMdCurrent, 0}, true, false, true, false, no_columns, 1},
    {{kMdTimeSeries, 0}, true, true, true, true, series_columns, 1},
    {{kMdTimeSeries, 0}, true, true, true, true, series_columns, 1},
    {{0, 0}, false, false, false, false, no_columns, 0},
    {{kMdVolatility, 0}, true, true, true, true, std_columns, 3},
    {{kMdCovariance, 0}, true, true, false, true, matrix_columns, 2},
    {{kMdScenarios, kMdChanges}, true, true, true, true, state_columns, 1},
    {{kMdLinTrans, 0}, false, false, false, false, no_columns, 0},
    {{kMdParameters, 0}, false, false, false, false, no_columns, 0},
    {{kMdCorrelation, 0}, true, true, false, true, matrix_columns, 2},
};

int open_by_type(RSKCON* con, RSKMDS* mds, NameListNode* names, VariableListNode* vars,
                 bool quiet) {
  int t = mds->opentype;
  // The range test has to come first, since it guards the table access in the same condition.
  if (t < 1 || t > 10 || kPlans[t].types[0] == 0) {
    xebug("rskmdso: invalid opentype %i", t);
    return kMdsBadOpenType;
  }
  const OpenPlan& plan = kPlans[t];
  // A name list given by the caller is tried alone, without interval filter; otherwise the
  // run's list, filtered by the reader's interval where the open type asks for it.
  bool own = names == nullptr && plan.run_list;
  // Without an execution block the list is empty, and the source can then come only from the
  // search of the environment, where the plan allows it.
  NameListNode* list = own && con->exec ? con->exec->sources_head : names;
  // The matrix plans have search off: a covariance or correlation source must be named, and one
  // that merely exists in the environment is not picked up.
  bool search = own && plan.search;
  int base = own && plan.filter ? mds->interval.code : 0;
  if (t == kOpenCurrent && locate_input_ds(con, mds, kMdDataFeed, list, 0, search)) {
    xebug("rskmdso: open_data_feed not implemented yet.");
    return fail(mds, kMdsFault);
  }
  // The first type runs through the list and the whole environment before the second is tried, so
  // a Scenarios source anywhere in the environment with a fitting interval is preferred to a
  // Changes source named in the run's list.
  if (!locate_input_ds(con, mds, plan.types[0], list, base, search, quiet) &&
      !(plan.types[1] && locate_input_ds(con, mds, plan.types[1], list, base, search, quiet)))
    return kMdsNoSource;
  // Done before the data set is opened, so a mismatch leaves nothing to close.
  if (plan.check && check_interval(mds)) return kMdsIntervalMismatch;
  if (int rc = open_dataset(mds)) return rc;
  if (!plan.pdvflag) return 0;
  // The special columns come first because the selection is sized from them. A failure from here
  // on leaves the data set open until rskmdsc is called.
  if (int rc = plan.columns(con, mds)) return rc;
  find_risk_factors(con, mds, vars);
  return get_risk_factors(con, mds, plan.pdvflag, vars);
}

// ---- Reading -------------------------------------------------------------------------------

// Reads the next observation: 0, 1 at the end of the data (eof set), or the host status.
int read_next(RSKMDS* mds) {
  // This moves to the next row but leaves the bound cells alone, so a caller can inspect a row and
  // skip it without disturbing the values loaded earlier.
  int rc = xoget(mds->dsid);
  if (rc == kXoEndOfData) {
    mds->eof = 1;
    return kMdsEnd;
  }
  return rc;
}

// Reads the next observation into the bound cells: 0, 1 at the end, or 99 after logging a
// fault (with the internal error fault when it is given).
int read_into_cells(RSKMDS* mds, const char* fault) {
  // At the end of the data or on a fault the cells keep the values of the row loaded before; the
  // row reaches them only through the xyvget below.
  int rc = read_next(mds);
  if (rc == kMdsEnd) return kMdsEnd;
  if (rc != 0) {
    xprrlog(rc);
    if (fault) xebug("%s", fault);
    return fail(mds, kMdsFault);
  }
  (void)xyvget(mds->vsel, 0);  // a made selection cannot fail
  return 0;
}

int refuse_series(RSKMDS* mds, const char* routine) {
  // A closed or failed reader is refused without a message, as the cause was logged when it arose;
  // only a wrong open type is reported here.
  if (!mds->isopen || mds->failed) return kMdsFault;
  int t = mds->opentype;
  if (t != kOpenSeriesByDate && t != kOpenSeriesForward && t != kOpenStates) {
    xebug("%s: invalid opentype %i", routine, t);
    return kMdsFault;
  }
  return 0;
}

// Returns the count before this report. Without an execution block it is 0 each time, so the
// limits then do not apply.
int error_reports(RSKCON* con) { return con->exec ? con->exec->error_reports++ : 0; }
int gap_reports(RSKCON* con) { return con->exec ? con->exec->gap_reports++ : 0; }

// The new date against the previous one: 0 accepted, 3 a gap, 5 missing or not increasing.
int check_date(RSKCON* con, RSKMDS* mds) {
  if (!mds->datevar) return 0;
  if (std::isnan(mds->obsdate)) {
    xpmlog(598, 2421, static_cast<int>(mds->memlen), mds->memname, source_name(mds).length,
           source_name(mds).text);
    return fail(mds, kMdsBadDate);
  }
  // The first row after positioning has no predecessor, so there is nothing to compare it with.
  if (std::isnan(mds->prevdate)) return 0;
  // Equal dates are refused too: two rows with the same date fail the reader at the second one.
  if (mds->prevdate >= mds->obsdate) {
    xpmlog(598, 2422, static_cast<int>(mds->memlen), mds->memname, source_name(mds).length,
           source_name(mds).text, date_text(mds, mds->obsdate).c_str(),
           date_text(mds, mds->prevdate).c_str());
    return fail(mds, kMdsBadDate);
  }
  const ZINTERVAL& interval = mds->interval;
  if (interval.code == 0) return 0;
  double from = mds->prevdate, to = mds->obsdate;
  if (time_of_day(interval)) {
    // Turning seconds into days and back can end just below a whole second, and rounding down
    // would lose that second. The factor lifts the product slightly first, by about two
    // microseconds at two billion seconds.
    from = std::floor(1.000000000000001 * from * 86400);
    to = std::floor(1.000000000000001 * to * 86400);
  }
  double crossed = zintck2(&interval, from, to);
  // A missing or enormous count becomes 0, which keeps the conversion to int in range; as 0 is not
  // 1, the step is then treated as a gap.
  int count = std::isnan(crossed) || std::fabs(crossed) > 1e9 ? 0 : static_cast<int>(crossed);
  // Exactly one interval boundary between the rows is the normal step. Two dates in the same month
  // give 0 in a monthly series and count as a gap, just like a skipped month with 2.
  if (count == 1) return 0;
  bool days = interval.code == kIntDay || interval.code == kIntWeekday || interval.code == 28;
  // Daily data may pass over weekends and holidays: Friday to Monday is 3 days and Friday to
  // Tuesday 4, both accepted, while 5 is a gap.
  if (days && count >= 1 && count <= 4) return 0;
  // The open type is tested first, so other kinds of reader do not use up the run's allowance of
  // gap messages.
  if (mds->opentype == kOpenSeriesForward && gap_reports(con) < kMaxGapReports)
    xpmlog(598, 2423, date_text(mds, mds->obsdate).c_str(), count, interval.name,
           date_text(mds, mds->prevdate).c_str());
  // A gap does not fail the reader: the row has been read and the caller decides whether to go on.
  return kMdsGap;
}

int read_current(RSKMDS* mds) {
  int type = mds->inputds->type;
  if (type == kMdDataFeed) {
    xebug("rskmdsr: data feed support not implemented yet.");
    return fail(mds, kMdsFault);
  }
  // Current values come from a Current source; market states from Scenarios or Changes.
  bool fits = mds->opentype == kOpenStates ? type == kMdScenarios || type == kMdChanges
                                           : type == kMdCurrent;
  if (!fits) {
    xebug("rskmdsr: bad inputds.type %i", type);
    return fail(mds, kMdsFault);
  }
  return read_into_cells(mds, nullptr);
}

void reset_std_vector(RSKCON* con) {
  RSKEXEC* exec = con->exec;
  // The whole vector goes back to its template before a read, so no standard deviation of an
  // earlier read remains in it.
  if (exec && exec->stds && exec->template_values && exec->vector_length > 0)
    std::memcpy(exec->stds, exec->template_values, sizeof(double) * exec->vector_length);
}

int read_std(RSKMDS* mds) {
  // Starting from the first row makes a repeated read find the same row again; the first STD row
  // in the data set is the one taken.
  if (int rc = position(mds, kXoPointRewind)) return rc;
  mds->eof = 0;
  for (;;) {
    int rc = read_next(mds);
    if (rc == kMdsEnd) return kMdsEnd;
    if (rc != 0) {
      xprrlog(rc);
      xebug("rskmds: read_std: i/o error.");
      return fail(mds, kMdsFault);
    }
    // Only the STD row reaches the standard-deviation cells.
    if (mds->typevar > 0) {
      // The type is fetched directly from the row, before anything is loaded, so rows of other
      // types leave the factors' cells untouched.
      char type[32];
      if (xvget1c(mds->dsid, mds->typevar, type, sizeof type) != 0 || !begins_with(type, "STD", 3))
        continue;
    }
    (void)xyvget(mds->vsel, 0);  // a made selection cannot fail
    return 0;
  }
}

// Stores one row of the matrix at packed positions; 0, or 1 after a negative variance.
int store_matrix_row(RSKMDS* mds, const RSKVAR* row_var, int i) {
  for (int k = 0; k < mds->n; ++k) {
    const RSKVAR* w = mds->factors[k];
    int j = w->covariance_index;
    // A negative index means the factor has no place in the matrix, so its column is skipped.
    if (j < 0) continue;
    double value = *w->row_cell;
    // A missing entry leaves the matrix position at whatever value it held before the read.
    if (std::isnan(value)) continue;
    // Only the diagonal is checked: -0.01 is refused, while -1e-200 and 1e-200 are both stored as
    // 0. Off-diagonal entries may be negative.
    if (j == i) {
      if (value < -kTinyVariance) {
        xpmlog(598, 2432, row_var->name.length, row_var->name.text, source_name(mds).length,
               source_name(mds).text);
        return fail(mds, 1);
      }
      if (value < kTinyVariance) value = 0;
    }
    mds->covmat[zisub(i, j)] = value;
  }
  return 0;
}

// In a correlation source the standard deviations arrive in a row of their own, through the same
// row cells as the matrix rows, and go into stdvec at the factors' matrix positions. Missing ones
// leave the entry unchanged.
void store_std_row(RSKMDS* mds) {
  for (int k = 0; k < mds->n; ++k) {
    const RSKVAR* w = mds->factors[k];
    int j = w->covariance_index;
    if (j >= 0 && !std::isnan(*w->row_cell)) mds->stdvec[j] = *w->row_cell;
  }
}

int read_covariance(RSKCON* con, RSKMDS* mds) {
  bool correlation = mds->opentype == kOpenCorrelation;
  int expected = 0;
  for (int k = 0; k < mds->n; ++k) {
    // The flag changes its meaning here: opening set it for a factor with a column, and from now
    // on it says that the factor's row has been stored.
    mds->factors[k]->found = 0;
    expected += mds->factors[k]->covariance_index != kOutsideMatrix;
  }
  // Opening clears the reader, so the caller must attach covmat, and stdvec for correlations,
  // between the open and this read.
  if (!mds->covmat || mds->n < 1 || (correlation && !mds->stdvec)) {
    xebug("rskmdsr: no covariance matrix allocated.");
    return fail(mds, kMdsFault);
  }
  if (int rc = position(mds, kXoPointRewind)) return rc;
  mds->eof = 0;
  const char* row_type = correlation ? "CORR" : "COV";
  int row_type_length = correlation ? 4 : 3;
  int taken = 0;
  bool std_seen = false;
  // Reading stops as soon as enough rows are stored. With three factors a covariance read ends
  // after the third usable row; a correlation read goes on until it has met an STD row as well.
  while (taken < mds->n || (correlation && !std_seen)) {
    std::memset(mds->nametext, ' ', sizeof mds->nametext);
    int rc = read_next(mds);
    if (rc == kMdsEnd) break;
    if (rc != 0) {
      xprrlog(rc);
      xebug("rskmds: read_covariance: I/O error.");
      return fail(mds, 1);
    }
    (void)xyvget(mds->vsel, 0);  // a made selection cannot fail
    if (correlation && begins_with(mds->typetext, "STD", 3)) {
      std_seen = true;
      store_std_row(mds);
      continue;
    }
    if (!begins_with(mds->typetext, row_type, row_type_length)) continue;
    // Trailing blanks are not part of the name, so the length is taken without them; the name head
    // points into the reader's own buffer and is valid until the next row.
    NameHead name{0, static_cast<std::uint16_t>(wzstrip(mds->nametext, sizeof mds->nametext)),
                  mds->nametext};
    VariableListNode* node = rskvf(con, &name);
    RSKVAR* v = node ? node->var : nullptr;
    // Rows for unknown names, for factors outside the matrix and for a factor already stored are
    // skipped, so the first row of a repeated name counts.
    if (!v || v->found || v->covariance_index < 0) continue;
    if (store_matrix_row(mds, v, v->covariance_index)) return 1;
    v->found = 1;
    ++taken;
  }
  // Too few rows give a message but not a failure: the result is still 0, and the absent rows keep
  // the values the caller had put into the matrix.
  if (taken < expected)
    xpmlog(598, 2431, taken, expected, static_cast<int>(mds->memlen), mds->memname,
           source_name(mds).length, source_name(mds).text);
  if (correlation && !std_seen)
    xpmlog(598, 2433, static_cast<int>(mds->memlen), mds->memname, source_name(mds).length,
           source_name(mds).text);
  return 0;
}

}  // namespace

int find_column(XODS* dsid, const char* name, int length, int* type) {
  *type = 0;
  // An absent column gives 0 quietly, a host error gives 0 after its message; the type is 0 in
  // both cases, so callers need test only the number.
  int number = 0;
  int rc = xvfind(dsid, name, length, &number, 0);
  if (rc == kXoNoSuchVariable) return 0;
  if (rc != 0) {
    xprrlog(rc);
    return 0;
  }
  XVDESC desc;
  if ((rc = xvname(dsid, number, &desc)) != 0) {
    xprrlog(rc);
    return 0;
  }
  *type = desc.type;
  return number;
}

namespace {

int open_reader(RSKCON* con, RSKMDS* mds, int opentype, RSKANL* owner, NameListNode* names,
                const ZINTERVAL* interval, VariableListNode* vars, bool quiet) {
  // Everything the reader held is dropped, handles included, so a reader still in use must be
  // closed with rskmdsc before it is opened again.
  std::memset(static_cast<void*>(mds), 0, sizeof *mds);
  mds->opentype = opentype;
  mds->owner = owner;
  if (interval) mds->interval = *interval;
  // Zero would pass for a real date, so these start as missing; for prevdate that also means there
  // is no earlier row to compare with.
  mds->obsdate = mds->prevdate = mds->obshorizon = missing_value();
  int rc = open_by_type(con, mds, names, vars, quiet);
  if (rc != 0) return rc;
  // The audit entry is written after a complete open only, when the source and its full name are
  // known.
  if (con->audit) {
    CodeText label = market_type_label(con, mds->inputds->type);
    rskadtp(con, 598, 3920, now_text().c_str(), source_name(mds).length, source_name(mds).text,
            label.length, label.text, mds->fullname.length, mds->fullname.text);
  }
  return 0;
}

}  // namespace

int rskmdso(RSKCON* con, RSKMDS* mds, int opentype, RSKANL* owner, NameListNode* names,
            const ZINTERVAL* interval, VariableListNode* vars) {
  return open_reader(con, mds, opentype, owner, names, interval, vars, false);
}

int open_optional_reader(RSKCON* con, RSKMDS* mds, int opentype, RSKANL* owner,
                         NameListNode* names, const ZINTERVAL* interval) {
  // Quiet leaves out just the message about an absent source; faults in opening, in columns or in
  // the interval are logged as usual.
  return open_reader(con, mds, opentype, owner, names, interval, nullptr, true);
}

int rskmdsc(RSKCON*, RSKMDS* mds) {
  // The selection is released before the data set it belongs to is closed. Both pointers are then
  // cleared, so a second call does nothing, and a reader whose open failed halfway can be closed
  // the same way.
  if (mds->vsel) xvgett(mds->vsel);
  if (mds->dsid) (void)xoclose(mds->dsid, 0);  // only read: nothing to keep
  mds->vsel = nullptr;
  mds->dsid = nullptr;
  mds->isopen = 0;
  return 0;
}

int rskmdsr(RSKCON* con, RSKMDS* mds, double date) {
  if (!mds->isopen || mds->failed) return kMdsFault;
  switch (mds->opentype) {
    case kOpenCurrent:
    case kOpenStates:
      return read_current(mds);
    case kOpenSeriesByDate: {
      // rskmds0 stops at the first row on or after the date and clears the previous date, so the
      // read that follows cannot report a gap.
      if (int rc = rskmds0(con, mds, date)) return rc;
      double got = missing_value();
      if (int rc = rskmds1(con, mds, &got)) return rc;
      // The row found may be later than the date asked for: with rows for the 9th and the 12th,
      // asking for the 10th finds the 12th and gives 1. A missing date accepts the first row.
      if (std::isnan(date) || got == date) return 0;
      xebug("rskmdsr: bad date from rskmds1: %s!=%s.", date_text(mds, got).c_str(),
            date_text(mds, date).c_str());
      return 1;
    }
    case kOpenStd: {
      reset_std_vector(con);
      int rc = read_std(mds);
      if (rc == kMdsEnd) xpmlog(598, 1331, source_name(mds).length, source_name(mds).text);
      return rc;
    }
    case kOpenCovariance:
    case kOpenCorrelation:
      return read_covariance(con, mds);
    default:
      xebug("rskmdsr: invalid opentype %i", mds->opentype);
      return 1;
  }
}

int rskmds0(RSKCON* con, RSKMDS* mds, double date) {
  if (int rc = refuse_series(mds, "rskmds0")) return rc;
  if (int rc = position(mds, kXoPointRewind)) return rc;
  // The data was rewound, so an end reached by an earlier read no longer holds.
  mds->eof = 0;
  // States are read in the order of their rows, so for them the date is ignored and the rewind is
  // enough.
  if (mds->opentype == kOpenStates) return 0;
  mds->obsdate = mds->prevdate = missing_value();
  bool any = std::isnan(date);
  if (!any && !mds->datevar) {
    xpmlog(598, 2421, static_cast<int>(mds->memlen), mds->memname, source_name(mds).length,
           source_name(mds).text);
    return fail(mds, kMdsFault);
  }
  int result = kMdsNone;
  for (;;) {
    int rc = read_next(mds);
    if (rc == kMdsEnd) break;
    if (rc != 0) {
      if (error_reports(con) < kMaxErrorReports) {
        xprrlog(rc);
        xebug("rskmds0: i/o error.");
      }
      return fail(mds, kMdsFault);
    }
    double value = missing_value();
    if (mds->datevar) (void)xvget1f(mds->dsid, mds->datevar, &value);  // numeric, checked at open
    value = scaled(mds, value);
    // Rows without a date are passed over in this search, although reading such a row through
    // rskmds1 fails the reader.
    if (!any && std::isnan(value)) continue;
    if (any || value >= date) {
      // The row was consumed by looking at its date; stepping back makes it the one the next read
      // returns.
      if (int rc = position(mds, kXoPointBack)) return rc;
      result = 0;
      break;
    }
  }
  mds->eof = result != 0;
  // Forgets the dates seen so far, so the next row is accepted as a first row and not compared
  // with one from before the move.
  mds->obsdate = mds->prevdate = missing_value();
  return result;
}

int rskmds1(RSKCON* con, RSKMDS* mds, double* date) {
  mds->obsdate = missing_value();
  if (date) *date = missing_value();
  if (int rc = refuse_series(mds, "rskmds1")) return rc;
  if (int rc = read_into_cells(mds, "rskmds1: i/o error.")) return rc;
  // The bound cell receives the date as stored; it is converted in place, so the check and the
  // caller both see days.
  mds->obsdate = scaled(mds, mds->obsdate);
  int rc = check_date(con, mds);
  // Updated after a gap too, so the next row is measured from this one and a single hole is
  // reported once. With result 3 the date and the values are those of the row read.
  mds->prevdate = mds->obsdate;
  if (date) *date = mds->obsdate;
  return rc;
}

int rskmds7(RSKCON*, RSKMDS* mds) {
  if (int rc = refuse_series(mds, "rskmds7")) return rc;
  // The row will be read a second time; with its date still held as the previous one, the check
  // would refuse it as not increasing.
  mds->prevdate = missing_value();
  mds->eof = 0;
  return position(mds, kXoPointBack);
}

int rskmds2(RSKCON*, RSKMDS* mds, double date, double* found) {
  if (found) *found = missing_value();
  if (!mds->isopen || mds->failed) return kMdsFault;
  if (mds->opentype != kOpenSeriesByDate && mds->opentype != kOpenSeriesForward) {
    xebug("rskmds2: invalid opentype %i", mds->opentype);
    return kMdsFault;
  }
  bool any = std::isnan(date);
  if (!any && !mds->datevar) {
    xpmlog(598, 2421, static_cast<int>(mds->memlen), mds->memname, source_name(mds).length,
           source_name(mds).text);
    return fail(mds, kMdsFault);
  }
  // Searches forward from the current row without rewinding, so successive calls should ask for
  // dates that do not go back; rskmds0 is the one that starts over.
  for (;;) {
    int rc = read_next(mds);
    if (rc == kMdsEnd) return kMdsEnd;
    if (rc != 0) {
      xprrlog(rc);
      xebug("rskmds2: i/o error.");
      return fail(mds, kMdsFault);
    }
    double value = missing_value();
    if (mds->datevar) (void)xvget1f(mds->dsid, mds->datevar, &value);  // numeric, checked at open
    if (!any && (std::isnan(value) || value < date)) continue;
    // Three moves: back to the row just inspected, read it again into the cells, and back once
    // more. The values are then loaded, and the same row is still the next one to be read.
    if ((rc = position(mds, kXoPointBack)) != 0) return rc;
    if ((rc = read_into_cells(mds, nullptr)) != 0) return rc;
    if ((rc = position(mds, kXoPointBack)) != 0) return rc;
    if (found) *found = mds->obsdate;
    return 0;
  }
}

int rskmds3(RSKCON*, RSKMDS* mds, double* date, double* horizon) {
  // The results are set to missing before the first test, so a refused or failed read does not
  // leave the caller with the date of an earlier state.
  mds->obsdate = mds->obshorizon = missing_value();
  if (date) *date = missing_value();
  if (horizon) *horizon = missing_value();
  if (mds->opentype != kOpenStates) {
    xebug("rskmds3: invalid opentype %i", mds->opentype);
    return kMdsFault;
  }
  if (!mds->isopen || mds->failed) return kMdsFault;
  // No order or gap check follows, unlike in rskmds1: states may share a date or go back in time.
  if (int rc = read_into_cells(mds, "rskmds3: i/o error.")) return rc;
  if (date) *date = mds->obsdate;
  if (horizon) *horizon = mds->obshorizon;
  return 0;
}

int rskmdsl(RSKCON* con, NameListNode* names) {
  RSKMDS mds;
  std::memset(static_cast<void*>(&mds), 0, sizeof mds);
  mds.opentype = kOpenCurrent;
  mds.obsdate = mds.prevdate = mds.obshorizon = missing_value();
  NameListNode* list = names ? names : (con->exec ? con->exec->sources_head : nullptr);
  // Sources in the rest of the environment are considered even when the caller gave names, and an
  // absence is not reported.
  if (!locate_input_ds(con, &mds, kMdCurrent, list, 0, true, true)) return kMdsNoSource;
  int rc = open_dataset(&mds);
  // No row is read: matching the columns is enough to mark the factors that have current data.
  if (rc == 0) find_risk_factors(con, &mds, nullptr);
  // Also called after a failed open, where it finds no handle and does nothing but mark the reader
  // closed.
  rskmdsc(con, &mds);
  return rc;
}

}  // namespace qor
