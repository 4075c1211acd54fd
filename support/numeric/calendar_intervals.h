// Calendar intervals: the interval record, its parser and the services that work on it
// (counting and advancing, display formats, seasonality, inference from three values).
// Dates are days from 1 January 1960, datetimes and times of day are seconds. They call no
// host service, so the platform (the language's INTCK and INTNX) uses them as the engine does.
#pragma once
#include <cstdint>

namespace qor {

// Base interval codes, stored in records and compared by every interval service.
constexpr std::uint8_t kIntObs = 1;
constexpr std::uint8_t kIntSecond = 10;
constexpr std::uint8_t kIntMinute = 15;
constexpr std::uint8_t kIntHour = 20;
constexpr std::uint8_t kIntDay = 25;
constexpr std::uint8_t kIntWeekday = 27;
constexpr std::uint8_t kIntWeek = 30;
constexpr std::uint8_t kIntTenday = 35;
constexpr std::uint8_t kIntSemimonth = 40;
constexpr std::uint8_t kIntMonth = 45;
constexpr std::uint8_t kIntQtr = 50;
constexpr std::uint8_t kIntSemiyear = 55;
constexpr std::uint8_t kIntYear = 60;

// Dates the interval services accept (1 January 1582 to the last day they can represent).
constexpr int kIntMinDate = -138061;
constexpr int kIntMaxDate = 6589335;

// A calendar interval. Plain data in caller storage: zintstr fills it, nothing is freed.
struct ZINTERVAL {
  char kind;                  // 'o' observations, 's' seconds, 'd' days, 'u' undetermined
  std::uint8_t code;          // base interval code; 0 means no interval
  std::int32_t mult;          // multiplier, at least 1
  std::int32_t shift;         // written shift minus 1 (0 when none was written)
  std::uint8_t workdays;      // WEEKDAY: working days in a week
  std::uint8_t weekend[7];    // WEEKDAY: 1 marks a weekend day, Sunday first
  char name[22];              // the name as given, NUL-terminated
  std::int16_t namelen;
};

// The seasonal cycle of an interval and the identifier format of its values.
struct ZSEASON {
  ZINTERVAL season;           // the seasonal interval (multiplier 1, no shift)
  std::int32_t nseasons;      // intervals in one season; 0 when none was found
  std::int16_t idwidth;
  std::int16_t idnamelen;
  char idname[12];            // format name, not terminated (at most 9 characters)
};

// Parses an interval name (length < 0: NUL-terminated). 0, or 1 (multiplier), 2 (shift),
// 101 (length), 102 (bad character or weekend), 103 (unknown name), 1001 (null argument).
[[nodiscard]] int zintstr(const char* text, int length, ZINTERVAL* rec);

// Interval boundaries crossed from a to b; missing when it cannot be given.
double zintck2(const ZINTERVAL* rec, double a, double b);
// Start of the interval n intervals after the one containing x; missing when it cannot be given.
double zintnx2(const ZINTERVAL* rec, double x, double n);
// zintnx2 aligned within the target interval: *align is 'B', 'M', 'E' or 'S' (others: 'B').
double zintnx3(const ZINTERVAL* rec, double x, double n, const char* align);

// Display formats: the name (at most 8 characters, not terminated), its length, the width
// and the minimum width. Default format; format of one value; of a span; of one interval.
void zintfmt(const ZINTERVAL* rec, char* name, std::int16_t* namelen, std::int16_t* width,
             std::int16_t* minwidth);
void zintfmm(const ZINTERVAL* rec, double value, char* name, std::int16_t* namelen,
             std::int16_t* width, std::int16_t* minwidth);
void zintfmp(const ZINTERVAL* rec, double first, double last, char* name, std::int16_t* namelen,
             std::int16_t* width, std::int16_t* minwidth);
void zintfmd(const ZINTERVAL* rec, char* name, std::int16_t* namelen, std::int16_t* width,
             std::int16_t* minwidth);

// Seasonal interval of rec and the number of intervals in one season: 0 found, 1 none,
// 2 null record or no interval. `reference` is a value of the series, used when the count
// has to be measured.
[[nodiscard]] int zintsea(const ZINTERVAL* rec, double reference, ZINTERVAL* season,
                          std::int32_t* nseasons);

// Interval of three successive values: 0 found, 1 none fits (kind 'u'), 2 a value is missing,
// 3 a step below 1 or a value out of range. `sea` may be null.
[[nodiscard]] int zintget(double a, double b, double c, ZINTERVAL* rec, ZSEASON* sea);

namespace intervals {
// Stores the default format of rec as the identifier format of sea (name cut to 9 characters).
void set_identifier_format(const ZINTERVAL* rec, ZSEASON* sea);

// Receives the internal errors of the interval services (a record whose base code none of
// them knows) as a format with the host's print directives and its arguments. The host
// installs its internal-error routine; until then the reports are dropped. Either way the
// routine that met the record answers the missing value.
using FaultReporter = void (*)(const char* fmt, ...);
void set_fault_reporter(FaultReporter reporter);
}  // namespace intervals

}  // namespace qor
