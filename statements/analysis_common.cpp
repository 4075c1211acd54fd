// Routines that the analysis statements share, and the time units that other definition
// statements use too.
#include "statements/analysis_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "records/analysis_define.h"
#include "engine/rskcon.h"
#include "records/object_record.h"
#include "host/log.h"
#include "host/missing.h"
#include "statements/definition_slots.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {

// Codes 1, 2, 3 and 5 pass through unchanged; everything else, 4 and unknown codes alike, becomes
// 4, so 0 and 7 both give years and a caller never gets an error back.
int get_time_unit(int code) {
  switch (code) {
    case 1:  // days
    case 2:  // weeks
    case 3:  // months
    case 5:  // hours
      return code;
    default:
      return 4;  // years
  }
}

}  // namespace qor

namespace qor {

namespace {
constexpr int kLongestSubDayInterval = 24;  // interval type codes 2 to 24 are shorter than a day

}  // namespace

// The access request goes into the run context before rskanld is called, so it is already in place
// when the analysis is defined.
RSKOBJF* get_analysis(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, true);
  NameHead name = stmt::object_name(s), description = stmt::object_description(s);
  RSKOBJF* object = nullptr;
  // A null object counts as a failure even when the result is 0, so callers need to test only the
  // returned pointer.
  if (rskanld(con, &object, &name, &description, nullptr) != 0 || !object) {
    xpmlog(670, 1089, "analysis", name.length, name.text);
    return nullptr;
  }
  return object;
}

RSKANL* start_analysis(RSKCON* con, RSKSTMT* s, RSKOBJF** object, const char* handler) {
  *object = get_analysis(con, s);
  // The message has already been written by get_analysis, so nothing more is reported here.
  if (!*object) return nullptr;
  auto* a = static_cast<RSKANL*>((*object)->record);
  if (!a) xebug("rspstmt: %s: anal ptr is NULL.", handler);
  return a;
}

// BASEDATE is stored here as a missing eval_date, whereas set_evaldate_b stores it as -1; code
// that reads the date must know which of the two filled the record.
void set_evaldate_a(const RSKSTMT* s, RSKANL* a, int date_slot, int mode_slot) {
  a->more_date = missing_value();
  if (static_cast<int>(stmt::number_value(s, mode_slot)) == 1) {
    a->eval_date = missing_value();
    return;
  }
  a->eval_date = stmt::number_value(s, date_slot);
}

void set_evaldate_b(const RSKSTMT* s, RSKANL* a, int date_slot, int datetime_slot,
                    int offset_slot, int mode_slot, int interval_code) {
  // Mode 1 stores -1 with a missing more_date, and mode 2 stores -1 with the offset in more_date.
  // An offset of 10 gives -1 and 10; a missing offset gives -1 and 0, which still differs from
  // plain BASEDATE.
  double mode = stmt::number_value(s, mode_slot);
  if (!is_missing(mode) && static_cast<int>(mode) == 1) {
    a->eval_date = -1;
    a->more_date = missing_value();
    return;
  }
  if (!is_missing(mode) && static_cast<int>(mode) == 2) {
    double offset = stmt::number_value(s, offset_slot);
    a->eval_date = -1;
    a->more_date = is_missing(offset) ? 0 : offset;
    return;
  }
  a->more_date = missing_value();
  double date = stmt::number_value(s, date_slot);
  double datetime = stmt::number_value(s, datetime_slot);
  // Code 0, meaning no interval, falls outside the range, so a given date then wins over a
  // date-time.
  bool sub_day = interval_code >= 2 && interval_code <= kLongestSubDayInterval;
  // Date-times count seconds and eval_date counts days, so 129600 becomes 1.5 and the time of day
  // survives as the fraction. When both values are missing, the other branch stores a missing
  // date.
  if (!is_missing(datetime) && (is_missing(date) || sub_day))
    a->eval_date = datetime / 86400.0;
  else
    a->eval_date = date;
}

int get_perturb_type(double value, int default_code) {
  if (is_missing(value)) value = 0;
  // The range is checked before the conversion, so the cast to int below cannot overflow.
  if (value < 0 || value > 32767) {
    xpmlog(670, 1088, value);
    return kPerturbAbsolute;
  }
  // Fractions are cut off, not rounded: 2.9 gives 2, and 0.5 gives 0 and so the default. A 5
  // passes the range check but is reported below and becomes 2.
  int code = static_cast<int>(std::trunc(value));
  if (code == 0) return default_code;
  if (code >= kPerturbValue && code <= kPerturbStd) return code;
  xpmlog(670, 1088, value);
  return kPerturbAbsolute;
}

// Missing is the mark for "not set" that get_gridopt and check_gridopt test, so a grid must be
// cleared before its first setting is stored.
void clear_grid(GridCells* grid) {
  grid->min = grid->max = grid->n = grid->type = missing_value();
}

int get_gridopt(RSKCON*, double code, double value, GridCells* grid, const NameHead* factor,
                const RSKANL* a) {
  // The order of the cells must follow the codes 1 to 4, since code minus 1 is the index.
  double* cells[] = {&grid->min, &grid->max, &grid->n, &grid->type};
  int c = static_cast<int>(std::trunc(code));
  if (c < 1 || c > 4) {
    xebug("risk: get_gridopt: bad code %g for %*s in %*s.", code, factor->length, factor->text,
          a->name.length, a->name.text);
    return 99;
  }
  double* cell = cells[c - 1];
  // The message number follows the code, from 1155 for MIN to 1158 for TYPE.
  if (!is_missing(*cell))
    xpmlog(670, 1154 + c, factor->length, factor->text, a->name.length, a->name.text);
  *cell = value;
  return 0;
}

int check_gridopt(RSKCON*, const GridCells& g, const NameHead* factor, const RSKANL* a) {
  bool missing = false;
  const struct {
    double value;
    int message;
  } kCells[] = {{g.min, 1159}, {g.max, 1160}, {g.n, 1161}};
  // Every missing cell is reported before the return, and the range tests below run only on a
  // complete grid. The type cell is not required.
  for (const auto& cell : kCells) {
    if (!is_missing(cell.value)) continue;
    xpmlog(670, cell.message, factor->length, factor->text, a->name.length, a->name.text);
    missing = true;
  }
  if (missing) return 1;
  int result = 0;
  // Equal bounds fail too: a minimum and maximum of 5 give message 1162.
  if (!(g.max > g.min)) {
    xpmlog(670, 1162, g.min, g.max, factor->length, factor->text, a->name.length, a->name.text);
    result = 1;
  }
  if (g.n < 2 || g.n > 32767) {
    xpmlog(670, 1163, g.n, factor->length, factor->text, a->name.length, a->name.text);
    result = 1;
  }
  return result;
}

int setAnalysisCategories(RSKCON* con, RSKANL* a, const char* names, int length, int flag) {
  int result = 0;
  while (length > 0) {
    // The list is a run of names, each closed by a null byte. The search stops at the bytes that
    // remain, so a last name without its terminator is still read. For "AB" and "C" in 5 bytes, n
    // is 2, then 1, and length goes 5, 2, 0.
    int n = static_cast<int>(strnlen(names, static_cast<std::size_t>(length)));
    NameHead name = stmt::name_of(names, n);
    result = std::max(result, rsasimb(con, a, &name, flag));
    names += n + 1;
    length -= n + 1;
  }
  return result;
}

int set_categories(RSKCON* con, RSKANL* a, const RSKSTMT* s, int slot, int flag) {
  const RSKSLOT* list = stmt::given(s, slot);
  // A slot that was not given, holds another kind of list or has no buffer adds nothing and counts
  // as success.
  if (!list || list->list_kind != kPsListTexts || !list->list.buffer) return 0;
  return setAnalysisCategories(con, a, static_cast<const char*>(list->list.buffer),
                               list->list.used, flag);
}

}  // namespace qor
