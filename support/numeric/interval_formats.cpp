// Display formats for values spaced by an interval: the default format of an interval, the
// format of one value, of a span of time-of-day values and of one interval's length. The
// formats are the host's, referred to by name.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/missing.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {
namespace {

// Names point at string literals, so a Format can be copied freely and owns nothing.
struct Format {
  const char* name;
  int width;
  int minwidth;
};

// Copies the characters without a terminating null, so namelen is the only mark of where the name
// ends. The caller's buffer must hold the longest name used here, 8 characters as in DATETIME.
void put(const Format& f, char* name, std::int16_t* namelen, std::int16_t* width,
         std::int16_t* minwidth) {
  auto len = static_cast<std::int16_t>(std::strlen(f.name));
  std::memcpy(name, f.name, len);
  *namelen = len;
  *width = static_cast<std::int16_t>(f.width);
  *minwidth = static_cast<std::int16_t>(f.minwidth);
}

// Accepts a null record, and that test has to stay first because every later line reads through
// rec.
Format default_format(const ZINTERVAL* rec) {
  if (rec == nullptr || rec->code == 0) return {"D", 9, 7};
  if (rec->kind == 'o' || rec->kind == 'u') return {"F", 6, 4};
  // Kind 'd' values count days; the calendar intervals of kind 's' count seconds and need the DT
  // form of the same format.
  bool date = rec->kind == 'd';
  bool shifted = rec->shift != 0;
  switch (rec->code) {
    case kIntSecond: return {"DATETIME", 16, 16};
    case kIntMinute: return shifted ? Format{"DATETIME", 16, 16} : Format{"DATETIME", 13, 13};
    case kIntHour: return shifted ? Format{"DATETIME", 13, 13} : Format{"DATETIME", 10, 10};
    case kIntDay:
    case kIntWeekday:
    case kIntTenday:
    case kIntSemimonth: return {date ? "DATE" : "DTDATE", 9, 7};
    case kIntWeek: return {date ? "WEEKDATX" : "DTWKDATX", 17, 15};
    case kIntQtr:
      // An unshifted quarter can be shown by year and quarter number. A shift counts months, so
      // the start may fall inside a calendar quarter and the month is shown instead; likewise a
      // YEAR with shift 6 starts in July.
      if (!shifted) return {date ? "YYQC" : "DTYYQC", 6, 4};
      return {date ? "MONYY" : "DTMONYY", 7, 5};
    case kIntYear:
      if (!shifted) return {date ? "YEAR" : "DTYEAR", 4, 2};
      return {date ? "MONYY" : "DTMONYY", 7, 5};
    case kIntMonth:
    case kIntSemiyear: return {date ? "MONYY" : "DTMONYY", 7, 5};
    default: return date ? Format{"DATE", 9, 7} : Format{"DATETIME", 16, 16};
  }
}

// A time-of-day interval: HOUR, MINUTE or SECOND of a real interval record.
bool is_time_interval(const ZINTERVAL* rec) {
  return rec != nullptr && rec->code != 0 && rec->kind != 'o' && rec->kind != 'u' &&
         (rec->code == kIntHour || rec->code == kIntMinute || rec->code == kIntSecond);
}

// DT intervals display datetimes, never times of day.
bool names_datetime(const ZINTERVAL* rec) { return rec->name[0] == 'D' || rec->name[0] == 'd'; }

// Digits less one of a positive count, 0 otherwise.
int digits_less_one(double v) { return v > 0 ? static_cast<int>(std::floor(std::log10(v))) : 0; }

// Sizes the format by the elapsed time between the two values, not by the values themselves. For
// MINUTE with multiplier 1, 0 to 5400 crosses 90 boundaries, so dm is 1, dh is 0 and the result is
// HHMM with width 4. The caller must already have ruled out null records and missing values.
Format span_format(const ZINTERVAL* rec, double first, double last) {
  double unit = rec->code == kIntHour ? 3600 : rec->code == kIntMinute ? 60 : 1;
  double limit = 2 * (86400.0 * rec->mult + rec->shift);
  if (first < 0 || first > limit) return default_format(rec);
  double count = zintck2(rec, first, last);
  double seconds = count * unit * rec->mult;
  // Both are one less than the digit count, and 0 also covers an empty or reversed span, for which
  // no logarithm is taken.
  int dm = digits_less_one(std::floor(seconds / 60));
  int dh = digits_less_one(std::floor(seconds / 3600));
  bool many = count > 1000;
  Format f;
  if (rec->code == kIntHour)
    f = many ? Format{"HOUR", dh, dh} : Format{"HHMM", dh + 3, dh};
  else if (rec->code == kIntMinute)
    f = (many || dh > 1) ? Format{"HHMM", dh + 3, dh + 3} : Format{"HHMM", dm + 3, dm + 3};
  else if (many || dh > 1)
    f = {"TIME", dh + 6, dh + 6};
  else
    f = dm > 1 ? Format{"MMSS", dm + 3, dm + 3} : Format{"MMSS", 5, 5};
  // Only first is checked against the limit, so a distant last can raise the digit counts; both
  // widths are capped alike.
  f.width = std::min(f.width, 20);
  f.minwidth = std::min(f.minwidth, 20);
  return f;
}

// Looks at the multiplier alone. The last bounds, 23 hours, 1439 minutes and 86399 seconds, are
// each one unit short of a day; from a full day on, the switch is left and the default format
// applies. The default label means SECOND, since zintfmd lets only time intervals through.
Format length_format(const ZINTERVAL* rec) {
  int m = rec->mult;
  switch (rec->code) {
    case kIntHour:
      if (m <= 4) return {"HHMM", 10, 8};
      if (m <= 23) return {"HHMM", 11, 8};
      break;
    case kIntMinute:
      if (m <= 15) return {"HHMM", 6, 5};
      if (m <= 60) return {"HHMM", 7, 5};
      if (m <= 1439) return {"HHMM", 7, 6};
      break;
    default:
      if (m <= 5) return {"MMSS", 5, 5};
      if (m <= 15) return {"MMSS", 6, 5};
      if (m <= 86399) return {"TIME", 8, 5};
      break;
  }
  return default_format(rec);
}

}  // namespace

void zintfmt(const ZINTERVAL* rec, char* name, std::int16_t* namelen, std::int16_t* width,
             std::int16_t* minwidth) {
  put(default_format(rec), name, namelen, width, minwidth);
}

void zintfmm(const ZINTERVAL* rec, double value, char* name, std::int16_t* namelen,
             std::int16_t* width, std::int16_t* minwidth) {
  Format f = default_format(rec);
  // With HOUR, multiplier 1 and no shift, 86400 still gets TIME while 86401 keeps the datetime
  // default.
  if (is_time_interval(rec) && !is_missing(value) && value >= 0 &&
      value <= 86400.0 * rec->mult + rec->shift)
    f = {"TIME", rec->shift != 0 ? 13 : 10, 8};
  put(f, name, namelen, width, minwidth);
}

void zintfmp(const ZINTERVAL* rec, double first, double last, char* name, std::int16_t* namelen,
             std::int16_t* width, std::int16_t* minwidth) {
  Format f = default_format(rec);
  // is_time_interval must be tested before names_datetime, which reads the name without a null
  // check.
  if (is_time_interval(rec) && !is_missing(first) && !is_missing(last) && !names_datetime(rec))
    f = span_format(rec, first, last);
  put(f, name, namelen, width, minwidth);
}

void zintfmd(const ZINTERVAL* rec, char* name, std::int16_t* namelen, std::int16_t* width,
             std::int16_t* minwidth) {
  Format f = default_format(rec);
  if (is_time_interval(rec) && !names_datetime(rec)) f = length_format(rec);
  put(f, name, namelen, width, minwidth);
}

namespace intervals {

// Needs a non-null sea; zintget calls it only when the caller passed one. The minimum width is
// dropped.
void set_identifier_format(const ZINTERVAL* rec, ZSEASON* sea) {
  char name[16];
  std::int16_t len = 0, width = 0, minwidth = 0;
  zintfmt(rec, name, &len, &width, &minwidth);
  while (len > 0 && name[len - 1] == ' ') --len;
  // Bounds the copy into idname, which gets no terminator here; zintget has zeroed the structure
  // beforehand.
  len = std::min<std::int16_t>(len, 9);
  std::memcpy(sea->idname, name, len);
  sea->idnamelen = len;
  sea->idwidth = width;
}

}  // namespace intervals
}  // namespace qor
