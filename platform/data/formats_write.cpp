// Output formats: numbers as fixed, best, grouped, scientific and zero-padded texts, dates,
// times and datetimes, and character formats. Each writer returns its text without the
// padding to the width; a text longer than the width is shown as asterisks by the caller.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/text.h"
#include "platform/data/formats_impl.h"
#include "support/numeric/civil_dates.h"

namespace qor::platform::data {
namespace {

constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// fmt must hold one %.* conversion of a double. The buffer has room for the largest double in
// fixed notation, 309 digits before the point, and for decimals after it.
std::string printf_text(const char* fmt, int precision, double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, fmt, precision, v);
  return buf;
}

// "1.5E+07" -> "1.5E7", "2E-05" -> "2E-5".
std::string compact_exponent(std::string s) {
  std::size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
  std::string sign;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    if (exponent[0] == '-') sign = "-";
    exponent.erase(0, 1);
  }
  // For an exponent of zeros only, the search returns npos and everything is erased; the next line
  // then puts a single 0 back, so 1E+00 becomes 1E0.
  exponent.erase(0, exponent.find_first_not_of('0'));
  if (exponent.empty()) exponent = "0";
  return mantissa + "E" + sign + exponent;
}

// Rounds half away from zero at d decimals (printf rounds ties to even); a tiny relative
// allowance makes decimal ties such as 2.675 round up as written.
double rounded(double v, int d) {
  double scale = std::pow(10.0, d);
  double scaled = v * scale;
  // Near 1e15 the allowance below comes to almost a whole unit (1e15 * 8.9e-16 is 0.89) and could
  // change digits, so larger values pass unrounded, as do those whose scaling overflowed.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15) return v;
  // With d = 2, 1.005 scales to 100.49999999999999; the factor lifts it just above 100.5, so it
  // rounds to 101 and gives 1.01.
  double r = std::round(scaled * (1 + 4 * 2.220446049250313e-16));
  return r / scale;
}

// One asterisk more than the width, so the length of the result marks it as not fitting.
std::string too_wide(int w) { return std::string(static_cast<std::size_t>(w) + 1, '*'); }

// Groups the integer digits of a fixed text with commas.
std::string group_thousands(const std::string& fixed) {
  std::size_t start = fixed[0] == '-' ? 1 : 0;
  std::size_t dot = fixed.find('.');
  std::size_t end = dot == std::string::npos ? fixed.size() : dot;
  std::string digits = fixed.substr(start, end - start), grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes wherever a multiple of three digits is still to come: 1234567 gets one before
    // the 2 and one before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return fixed.substr(0, start) + grouped + fixed.substr(end);
}

struct Civil {
  std::int64_t year;
  int month, day;
};

// The limit on days is tested before the cast to an integer, and floor puts -0.5 into day -1
// rather than day 0. The year test keeps four() to four digits.
bool civil_of(double days, Civil* c) {
  if (!std::isfinite(days) || std::fabs(days) > 3e6) return false;  // years ~ -6000..10000
  civil_from_days(static_cast<std::int64_t>(std::floor(days)), &c->year, &c->month, &c->day);
  return c->year >= 0 && c->year <= 9999;
}

std::string two(long v) {
  char b[8];
  // The second modulo keeps negative values within 0 to 99: 2024 gives 24 and -1 gives 99.
  std::snprintf(b, sizeof b, "%02ld", ((v % 100) + 100) % 100);
  return b;
}

std::string four(long v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04ld", v);
  return b;
}

// Clock text h:mm:ss[.fff] of seconds (non-negative), hours zero-padded to pad digits.
std::string clock_text(double secs, int w, int d, bool pad_hours) {
  if (!std::isfinite(secs)) return too_wide(w);
  bool negative = secs < 0;
  secs = std::fabs(secs);
  double scale = std::pow(10.0, d);
  // Rounding comes before the split so that a carry runs through: 3599.999 with d = 2 becomes
  // 3600, one full hour, and not 59 minutes and 60 seconds.
  double rounded = std::floor(secs * scale + 0.5) / scale;
  long whole = static_cast<long>(std::floor(rounded));
  double frac = rounded - static_cast<double>(whole);
  long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
  char buf[96];
  std::snprintf(buf, sizeof buf, pad_hours ? "%s%02ld:%02ld:%02ld" : "%s%ld:%02ld:%02ld",
                negative ? "-" : "", h, m, s);
  std::string t = buf;
  // The decimals appear whole or not at all: 10:30:15 with d = 2 needs a width of 11.
  if (d > 0 && static_cast<int>(t.size()) + 1 + d <= w) {
    std::string f = printf_text("%.*f", d, frac);
    t += f.substr(f.find('.'));
  }
  // At width 5, 10:30:15 becomes 10:30. A text that is still too long is returned as it is and
  // counts as not fitting.
  if (static_cast<int>(t.size()) > w) t = t.substr(0, t.size() - 3);  // drop seconds
  return t;
}

}  // namespace

std::string write_best(double v, int w, int) {
  // Whole numbers are tried in full first, so that they show an exponent only when the width
  // forces one.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::string s = printf_text("%.*f", 0, v);
    if (s == "-0") s = "0";
    if (static_cast<int>(s.size()) <= w) return s;
  }
  // Gives up one significant digit at a time until the text fits: 123456789 at width 6 fails with
  // 6, 5 and 4 digits and fits with 3, as 1.23E8.
  for (int p = std::min(w, 16); p >= 1; --p) {
    std::string s = compact_exponent(printf_text("%.*G", p, v));
    if (static_cast<int>(s.size()) <= w) return s;
  }
  return too_wide(w);
}

std::string write_fixed(double v, int w, int d) {
  std::string s = printf_text("%.*f", d, rounded(v, d));
  if (static_cast<int>(s.size()) <= w) return s;
  // Gives up decimals before giving up the value: 12345.678 at width 6 with d = 2 would need 8
  // characters and comes out as 12346.
  return write_best(v, w, 0);
}

std::string write_d(double v, int w, int d) { return write_fixed(v, w, d); }

std::string write_comma(double v, int w, int d) {
  std::string s = group_thousands(printf_text("%.*f", d, rounded(v, d)));
  if (static_cast<int>(s.size()) <= w) return s;
  // Drops the commas first: 1234567 at width 8 with d = 0 shows as 1234567.
  return write_fixed(v, w, d);
}

std::string write_dollar(double v, int w, int d) {
  // Formats the absolute value so that the minus sign can go before the dollar sign: -1234.5 with
  // d = 2 gives -$1,234.50.
  std::string s = group_thousands(printf_text("%.*f", d, rounded(std::fabs(v), d)));
  s = (v < 0 ? "-$" : "$") + s;
  if (static_cast<int>(s.size()) <= w) return s;
  return write_fixed(v, w, d);
}

std::string write_percent(double v, int w, int d) {
  std::string s = printf_text("%.*f", d, rounded(v * 100.0, d)) + "%";
  if (static_cast<int>(s.size()) <= w) return s;
  // No plainer form is tried, because 12.5 without its percent sign would read as a hundred times
  // 0.125.
  return too_wide(w);
}

std::string write_e(double v, int w, int) {
  // Seven characters go to the sign, the first digit, the point and an exponent such as E+04; a
  // three-digit exponent costs a decimal when the width is full.
  for (int p = std::max(0, w - 7); p >= 0; --p) {
    std::string s = printf_text("%.*E", p, v);
    if (static_cast<int>(s.size()) <= w) return s;
  }
  return too_wide(w);
}

std::string write_z(double v, int w, int d) {
  char buf[400];
  // The zeros go between sign and digits: -5 at width 5 with d = 0 gives -0005. A number too long
  // for w is not cut to it.
  std::snprintf(buf, sizeof buf, "%0*.*f", w, d, rounded(v, d));
  return buf;
}

std::string write_date(double v, int w, int) {
  Civil c;
  if (!civil_of(v, &c)) return too_wide(w);
  std::string dd = two(c.day), mon = kMonths[c.month - 1];
  if (w >= 11) return dd + "-" + mon + "-" + four(c.year);
  if (w >= 9) return dd + mon + four(c.year);
  if (w >= 7) return dd + mon + two(c.year);
  return dd + mon;
}

std::string write_datetime(double v, int w, int d) {
  if (!std::isfinite(v)) return too_wide(w);
  // Floor keeps the clock part non-negative before day 0: v = -1 is day -1 with 86399 seconds,
  // 23:59:59.
  double days = std::floor(v / 86400.0);
  Civil c;
  if (!civil_of(days, &c)) return too_wide(w);
  std::string date = two(c.day) + kMonths[c.month - 1] + (w >= 18 ? four(c.year) : two(c.year));
  if (w < 13) return date;
  // One character is kept for the colon. Width 18 leaves 8 after a nine-character date, enough for
  // hh:mm:ss; width 13 leaves 5 after a seven-character one, so clock_text drops the seconds.
  int room = w - static_cast<int>(date.size()) - 1;
  std::string clock = clock_text(v - days * 86400.0, room, d, true);
  return date + ":" + clock;
}

std::string write_time(double v, int w, int d) { return clock_text(v, w, d, false); }

std::string write_tod(double v, int w, int d) {
  if (!std::isfinite(v)) return too_wide(w);
  // Wraps into one day, where write_time lets hours run on: 90000 gives 01:00:00 here and 25:00:00
  // there, and -3600 gives 23:00:00.
  double secs = std::fmod(v, 86400.0);
  if (secs < 0) secs += 86400.0;
  return clock_text(secs, w, d, true);
}

namespace {

// Dates of three numeric parts in an order ('M' month, 'D' day, 'Y' year), with separator
// sep at widths 8 and more; 6 and 7 without separators; 4 and 5 the first two parts; 2 and 3
// the first part.
std::string numeric_date(double v, int w, const char* order, const char* sep) {
  Civil c;
  if (!civil_of(v, &c)) return too_wide(w);
  auto part = [&](char p, bool long_year) {
    if (p == 'M') return two(c.month);
    if (p == 'D') return two(c.day);
    return long_year ? four(c.year) : two(c.year);
  };
  // Four-digit years need 10 characters with both separators, so widths 8 and 9 show two digits.
  bool long_year = w >= 10;
  if (w >= 8)
    return part(order[0], long_year) + sep + part(order[1], long_year) + sep +
           part(order[2], long_year);
  if (w >= 6) return part(order[0], false) + part(order[1], false) + part(order[2], false);
  if (w >= 4) return part(order[0], false) + part(order[1], false);
  return part(order[0], false);
}

}  // namespace

std::string write_mmddyy(double v, int w, int) { return numeric_date(v, w, "MDY", "/"); }
std::string write_ddmmyy(double v, int w, int) { return numeric_date(v, w, "DMY", "/"); }
std::string write_yymmdd(double v, int w, int) { return numeric_date(v, w, "YMD", "-"); }

std::string write_monyy(double v, int w, int) {
  Civil c;
  if (!civil_of(v, &c)) return too_wide(w);
  return kMonths[c.month - 1] + (w >= 7 ? four(c.year) : two(c.year));
}

std::string write_year(double v, int w, int) {
  Civil c;
  if (!civil_of(v, &c)) return too_wide(w);
  return w >= 4 ? four(c.year) : two(c.year);
}

// A text in $w.: cut to w bytes before a character that would not fit whole, padded with blanks.
std::string write_char(std::string_view s, int w) {
  std::string t(s.substr(
      0, static_cast<std::size_t>(character_cut(s.data(), static_cast<int>(s.size()), w))));
  // Fills up a short text, and also the bytes freed when a character was left out whole, so the
  // result is exactly w bytes.
  t.resize(static_cast<std::size_t>(w), ' ');
  return t;
}

std::string write_upcase(std::string_view s, int w) {
  std::string t = write_char(s, w);
  for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

}  // namespace qor::platform::data
