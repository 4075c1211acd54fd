// Calendars: the definition reads the rows of every holiday data set once and keeps them as
// rules (absolute dates, weekend days, yearly rules), then marks the holidays of a span of 100
// years in a bit set. A business-day question inside the span is one bit test; outside it the
// rules are evaluated for the year of the date asked about, so every year of the host's date
// range has its weekends and holidays.
#include "engine/calendars.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/dataset_columns.h"
#include "engine/object_define.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "host/dates.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/options.h"

namespace qor {
namespace {

constexpr int kRecordRefill = 2;

// ---- Dates ---------------------------------------------------------------------------------

// The host date of year/month/day; missing when they name no date.
double host_date(double year, double month, double day) {
  return zdatjul(zjulymd(year, month, day));
}

// Year, month and day of a host date; false for a missing date or one outside the range.
bool split_date(double date, double* year, double* month, double* day) {
  return zymdjul(zjuldat(date), year, month, day) == 0;
}

// Weekday of a whole host date: 0 Sunday .. 6 Saturday (1 January 1960 is a Friday).
int weekday_of(double day) {
  long long w = (static_cast<long long>(day) + 5) % 7;
  return static_cast<int>(w < 0 ? w + 7 : w);
}

// A value of a holiday row as the diagnostic lines show it: truncated, -1 when it is missing
// or beyond the integers.
int shown(double value) {
  return std::isfinite(value) && std::fabs(value) < 2e9 ? static_cast<int>(value) : -1;
}

// ---- Rules ---------------------------------------------------------------------------------

// The day a relative or Monday rule marks in one year: from MONTH/1 (relative) or MONTH/DAY
// (Monday rule) forward to the first day of the weekday, then a week at a time up to the NTH
// occurrence, stopping at the last one inside MONTH. Missing when the start is no date.
double rule_date(const CalendarRule& rule, double year) {
  double start = host_date(year, rule.month, rule.kind == kRuleRelative ? 1 : rule.day);
  if (std::isnan(start)) return start;
  double date = start + (rule.weekday - weekday_of(start) + 7) % 7;
  // i and NTH compare as numbers: a fractional or missing NTH never matches.
  for (double i = 1; i != rule.nth; ++i) {
    double y, m, d;
    if (!split_date(date + 7, &y, &m, &d) || m != rule.month) break;
    date += 7;
  }
  return date;
}

// Whether a yearly rule marks the day (year y, month m, day of month t).
bool rule_marks(const CalendarRule& rule, double day, double y, double m, double t) {
  switch (rule.kind) {
    case kRulePeriodic:
      return rule.month == m && rule.day == t;
    case kRuleRelative:
      return rule.month == m && rule_date(rule, y) == day;
    case kRuleMonday:
      // The first occurrence may lie in the month after MONTH, December's in the next year.
      if ((rule.month == m || rule.month == m - 1) && rule_date(rule, y) == day) return true;
      return m == 1 && rule.month == 12 && rule_date(rule, y - 1) == day;
    default:
      return false;
  }
}

// ---- Reading holiday data sets -------------------------------------------------------------

// The rules of a calendar while its data sets are read.
struct RuleSet {
  std::uint8_t weekend = 0;
  std::vector<double> absolute;
  std::vector<CalendarRule> rules;
};

enum Column { kType, kAbsdate, kMonth, kDay, kNth, kDaofwk, kColumns };

// Checks of the columns a rule uses, in this order; the failed check's line goes to the
// listing when the debug flag is set. False when the row is to be skipped.
bool valid_row(RSKCON* con, int kind, const double* row) {
  bool nth = kind == kRuleRelative || kind == kRuleMonday;
  bool weekday = nth || kind == kRuleWeekend;
  bool month = nth;
  bool day = kind == kRuleMonday;
  const char* line = nullptr;
  double value = 0;
  if (nth && row[kNth] <= 0) {
    line = "rskcal: invalid day instance number (%d)";
    value = row[kNth];
  } else if (weekday && !(row[kDaofwk] >= 0 && row[kDaofwk] <= 6 &&
                          row[kDaofwk] == std::floor(row[kDaofwk]))) {
    // A missing or fractional weekday names no weekday.
    line = "rskcal: invalid day of week (%d)";
    value = row[kDaofwk];
  } else if (month && (row[kMonth] < 1 || row[kMonth] > 12)) {
    line = "rskcal: invalid month number (%d)";
    value = row[kMonth];
  } else if (day && (row[kDay] < 1 || row[kDay] > 31)) {
    line = "rskcal: invalid day number (%d)";
    value = row[kDay];
  }
  if (line && con->debug) xpsout(line, shown(value));
  return !line;
}

// Records one row as a rule. False for an unknown rule kind, which ends the data set.
bool apply_row(RSKCON* con, const double* row, RuleSet* set) {
  int kind = shown(row[kType]);
  if (kind < kRuleAbsolute || kind > kRuleWeekend) {
    if (con->debug) xpsout("rskcal: unknown calculation type %d", kind);
    return false;
  }
  if (!valid_row(con, kind, row)) return true;
  switch (kind) {
    case kRuleAbsolute: {
      double day = std::floor(row[kAbsdate]);
      if (day >= kFirstHostDate && day <= kLastHostDate) set->absolute.push_back(day);
      break;
    }
    case kRuleWeekend:
      set->weekend |= static_cast<std::uint8_t>(1u << static_cast<int>(row[kDaofwk]));
      break;
    default:
      set->rules.push_back(CalendarRule{kind, kind == kRulePeriodic ? 0 : shown(row[kDaofwk]),
                                        row[kMonth], row[kDay], row[kNth]});
  }
  return true;
}

// Reads the rules of one holiday data set into the set; false when the data set cannot be
// found, opened or bound (reported by the routines that found out).
bool applyHolidayRules(RSKCON* con, const NameHead* dataset, RuleSet* set) {
  char libref[8];
  MEMBERNAME member{};
  char path[kPathRoom] = {};
  if (rskpthg(con, dataset, "DATASET ", 1, libref, &member, path, 1) != 0) return false;
  NameHead name{0, static_cast<std::uint16_t>(member.len), member.text};
  static const char* const kNames[kColumns] = {"TYPE", "ABSDATE", "MONTH", "DAY", "NTH", "DAOFWK"};
  double row[kColumns];
  InputColumn columns[kColumns];
  for (int c = 0; c < kColumns; ++c) columns[c] = {kNames[c], kXoNumeric, &row[c], 8, true};
  XODS* handle = nullptr;
  XVSEL* selection = nullptr;
  if (open_input(libref, &name, columns, kColumns, &handle, &selection) != 0) return false;
  while (read_row(handle, selection) == 0)
    if (!apply_row(con, row, set)) break;
  xvgett(selection);
  (void)xoclose(handle, 0);  // only read: nothing to keep
  return true;
}

// Moves the rules into one block of the calendar; false when memory runs out.
bool store_rules(RSKCON* con, RSKCAL* calendar, RuleSet* set) {
  std::sort(set->absolute.begin(), set->absolute.end());
  set->absolute.erase(std::unique(set->absolute.begin(), set->absolute.end()), set->absolute.end());
  calendar->weekend = set->weekend;
  std::size_t dates = set->absolute.size() * sizeof(double);
  std::size_t size = dates + set->rules.size() * sizeof(CalendarRule);
  if (size == 0) return true;
  QORPOOL* pool = con->env_pool;  // where the record itself lies
  auto* block =
      pool ? static_cast<unsigned char*>(pool->allocate(pool, size, kPoolPlain)) : nullptr;
  if (!block) {
    report_alloc_failure(con, size, "calendar rules");
    return false;
  }
  calendar->block_pool = pool;
  calendar->block_size = size;
  calendar->absolute = reinterpret_cast<double*>(block);
  calendar->rules = reinterpret_cast<CalendarRule*>(block + dates);
  calendar->absolute_count = static_cast<std::int32_t>(set->absolute.size());
  calendar->rule_count = static_cast<std::int32_t>(set->rules.size());
  if (dates) std::memcpy(block, set->absolute.data(), dates);
  if (!set->rules.empty())
    std::memcpy(block + dates, set->rules.data(), set->rules.size() * sizeof(CalendarRule));
  return true;
}

// Whether the rules make a whole host date a holiday.
bool holiday_by_rules(const RSKCAL* calendar, double day) {
  if ((calendar->weekend >> weekday_of(day)) & 1) return true;
  if (std::binary_search(calendar->absolute, calendar->absolute + calendar->absolute_count, day))
    return true;
  double y, m, t;
  if (calendar->rule_count == 0 || !split_date(day, &y, &m, &t)) return false;
  for (int i = 0; i < calendar->rule_count; ++i)
    if (rule_marks(calendar->rules[i], day, y, m, t)) return true;
  return false;
}

// The span of the bit set, 100 years from the year cut-off (1970 when the option cannot be
// read), and its holidays.
void mark_span(RSKCAL* calendar) {
  long base = 0;
  if (xoptigt("YEARCUTOFF", &base) != 0) base = 1970;
  calendar->first_date = host_date(static_cast<double>(base), 1, 1);
  calendar->end_date = host_date(static_cast<double>(base + 100), 1, 1);
  if (std::isnan(calendar->first_date)) calendar->first_date = kFirstHostDate;
  if (std::isnan(calendar->end_date)) calendar->end_date = kLastHostDate + 1;
  std::memset(calendar->day_bits, 0, sizeof calendar->day_bits);
  int days = static_cast<int>(calendar->end_date - calendar->first_date);
  for (int i = 0; i < days && i < kCalendarBitBytes * 8; ++i)
    if (holiday_by_rules(calendar, calendar->first_date + i))
      calendar->day_bits[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
}

}  // namespace

// ---- The object ----------------------------------------------------------------------------

RSKOBJF* rskcal(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatCalendars), name));
}

int rskcald(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            int count, const NameHead* names, RSKOBJF* existing) {
  *out = nullptr;
  RSKOBJF* entry = nullptr;
  if (define_object<RSKCAL>(con, &entry, name, description, existing, kObjCalendar,
                            &con->free->calendars, kRecordRefill, &rskcalc) != 0)
    return 1;
  auto* calendar = static_cast<RSKCAL*>(entry->record);
  int refused = 0;
  for (int i = kCalendarDatasetsMax; i < count; ++i, ++refused)
    xpmlog(598, 2355, name->length, name->text, kCalendarDatasetsMax, names[i].length,
           names[i].text);
  calendar->dataset_count = std::clamp(count, 0, kCalendarDatasetsMax);
  for (int i = 0; i < calendar->dataset_count; ++i)
    rskpnam(con, &calendar->datasets[i], names[i].text, names[i].length);
  RuleSet set;
  for (int i = 0; i < calendar->dataset_count; ++i) {
    const RSKPNAME& dataset = calendar->datasets[i];
    if (!applyHolidayRules(con, &dataset, &set))
      xpmlog(598, 2356, dataset.length, dataset.text, name->length, name->text);
  }
  if (!store_rules(con, calendar, &set)) return 1;
  mark_span(calendar);
  *out = entry;
  return refused ? 1 : 0;
}

void rskcalc(RSKCON*, RSKCAL* calendar) {
  if (!calendar) return;
  if (calendar->block_pool && calendar->block_size)
    calendar->block_pool->free(calendar->block_pool, calendar->absolute, calendar->block_size, 0);
  RSKNAME name = calendar->name;
  RSKCAL* link = calendar->link;
  std::memset(static_cast<void*>(calendar), 0, sizeof *calendar);
  calendar->link = link;
  calendar->name = name;
  calendar->name.text = calendar->name.buffer;
}

void rskcalf(RSKCON* con, RSKCAL* calendar) {
  if (!calendar) return;
  rskcalc(con, calendar);
  std::memset(static_cast<void*>(calendar), 0, sizeof *calendar);
  give_free_record(&con->free->calendars, calendar);
}

void rskcalp(RSKCON*, RSKCAL* calendar) {
  PrintLine line;
  line.add_message(598, 2351, calendar->name.length, calendar->name.text);
  for (int i = 0; i < calendar->dataset_count; ++i)
    if (const RSKPNAME& d = calendar->datasets[i]; d.length)
      line.add_message(598, 2354, d.length, d.text);
  line.flush();
}

// ---- Business days -------------------------------------------------------------------------

int rskcabd(RSKCAL* calendar, double date) {
  if (!calendar || !(date >= kFirstHostDate && date < kLastHostDate + 1)) return 1;
  if (date >= calendar->first_date && date < calendar->end_date) {
    auto i = static_cast<unsigned>(date - calendar->first_date);
    return !((calendar->day_bits[i / 8] << (i % 8)) & 0x80);
  }
  return !holiday_by_rules(calendar, std::floor(date));
}

double rskcanb(RSKCAL* calendar, double date) {
  do {
    date += 1;
  } while (!rskcabd(calendar, date));
  return date;
}

double rskcapb(RSKCAL* calendar, double date) {
  do {
    date -= 1;
  } while (!rskcabd(calendar, date));
  return date;
}

double rskcaad(RSKCAL* calendar, double date, int n) {
  for (int i = 0; i < n; ++i) date = rskcanb(calendar, date);
  for (int i = 0; i > n; --i) date = rskcapb(calendar, date);
  return date;
}

double rskcaam(double date, int months) {
  double y, m, t;
  if (!split_date(date, &y, &m, &t)) return missing_value();
  long year = static_cast<long>(y), month = static_cast<long>(m), day = static_cast<long>(t);
  int last = lastDay(y, static_cast<int>(month));
  if (months > 0) {
    year += months / 12;
    month += months % 12;
    if (month > 12) ++year, month -= 12;
  } else if (months < 0) {
    long back = -static_cast<long>(months);
    year -= back / 12;
    month -= back % 12;
    if (month < 1) --year, month += 12;
  }
  int new_last = lastDay(static_cast<double>(year), static_cast<int>(month));
  if (day == last || day > new_last) day = new_last;
  return host_date(static_cast<double>(year), static_cast<double>(month), static_cast<double>(day));
}

int isLeapYear(double year) {
  if (!std::isfinite(year)) return 0;
  long long y = static_cast<long long>(year);
  return y % 4 == 0 && (y % 400 == 0 || y % 100 != 0);
}

int lastDay(double year, int month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return isLeapYear(year) ? 29 : 28;
    default:
      return 31;
  }
}

}  // namespace qor
