// Informats: numbers (plain, with commas, dollar signs and percent signs), dates, times,
// datetimes and character texts. The caller has trimmed the text and handled missing values.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/options.h"
#include "platform/data/formats_impl.h"
#include "support/numeric/civil_dates.h"

namespace qor::platform::data {
namespace {

constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Accepts the text only when strtod consumes all of it and the result is finite, so 12abc, inf and
// an overflowing 1e999 fail. *v is written even then.
bool parse_double(const std::string& t, double* v) {
  if (t.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(t.c_str(), &end);
  return end && *end == 0 && std::isfinite(*v);
}

// A two-digit year in the hundred years that start at option YEARCUTOFF.
long full_year(long y, std::size_t digits) {
  // The number of digits decides, not the value: 0085 stays the year 85.
  if (digits > 2) return y;
  long cutoff = 1940;
  (void)xoptigt("YEARCUTOFF", &cutoff);  // built in: always known
  // With a cutoff of 1940 the century is 1900: 40 gives 1940, while 39 gives 1939, which lies
  // before the cutoff and moves to 2039.
  long century = cutoff - cutoff % 100;
  long year = century + y;
  if (year < cutoff) year += 100;
  return year;
}

// The range checks come first, so days_in_month is asked only about a real month in a year from 1
// to 9999.
bool valid_date(long y, int m, int d) {
  if (m < 1 || m > 12 || d < 1 || y < 1 || y > 9999) return false;
  return d <= days_in_month(y, m);
}

// Returns 1 to 12, or 0 when the three letters, taken in upper case, name no month; callers test
// for 0 before using the result.
int month_of(const std::string& name) {
  for (int i = 0; i < 12; ++i)
    if (name.size() == 3 && std::toupper(static_cast<unsigned char>(name[0])) == kMonths[i][0] &&
        std::toupper(static_cast<unsigned char>(name[1])) == kMonths[i][1] &&
        std::toupper(static_cast<unsigned char>(name[2])) == kMonths[i][2])
      return i + 1;
  return 0;
}

// Reads "ddMMMyy[yy]" (separators '-', '/', ' ' or '.' allowed) from t at pos.
bool scan_date_text(const std::string& t, std::size_t* pos, double* days) {
  // Works on a copy of the position and stores it only on success. *pos then stands just after the
  // year, where read_date expects the end and read_datetime may find a clock.
  std::size_t i = *pos;
  auto skip_sep = [&] {
    if (i < t.size() && (t[i] == '-' || t[i] == '/' || t[i] == ' ' || t[i] == '.')) ++i;
  };
  std::size_t s = i;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  // Limits the digits before stoi sees them, since stoi throws on an empty text or a number out of
  // range.
  if (i == s || i - s > 2) return false;
  int day = std::stoi(t.substr(s, i - s));
  skip_sep();
  if (i + 3 > t.size()) return false;
  int month = month_of(t.substr(i, 3));
  if (!month) return false;
  i += 3;
  skip_sep();
  s = i;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  // The whole run of digits counts as the year, so 01JAN20241 is refused rather than read as 2024
  // with a digit left over.
  if (!(i - s == 2 || i - s == 4)) return false;
  long year = full_year(std::stol(t.substr(s, i - s)), i - s);
  if (!valid_date(year, month, day)) return false;
  *days = static_cast<double>(days_from_civil(year, month, day));
  *pos = i;
  return true;
}

// Reads "h[h]:mm[:ss[.fff]]" as seconds.
bool scan_clock(const std::string& t, double* secs) {
  long parts[2] = {0, 0};
  std::size_t i = 0;
  // The sign is taken off first and applied to the total, so -1:30 is -5400 seconds and not -3600
  // + 1800.
  bool negative = !t.empty() && t[0] == '-';
  if (negative) ++i;
  for (int k = 0; k < 2; ++k) {
    std::size_t s = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i == s) return false;
    parts[k] = std::stol(t.substr(s, i - s));
    if (k == 0) {
      if (i >= t.size() || t[i] != ':') return false;
      ++i;
    }
  }
  double seconds = 0;
  if (i < t.size()) {
    if (t[i] != ':') return false;
    if (!parse_double(t.substr(i + 1), &seconds) || seconds < 0 || seconds >= 60) return false;
  }
  // Hours have no upper limit here, so durations pass: 100:00 gives 360000, while 1:60 fails.
  if (parts[1] > 59) return false;
  *secs = (parts[0] * 3600.0 + parts[1] * 60.0 + seconds) * (negative ? -1 : 1);
  return true;
}

// Dates of three numeric parts in an order, with separators or as 6 or 8 digits.
int read_numeric_date(std::string_view text, const char* order, double* v) {
  std::string t(text);
  std::string parts[3];
  int k = 0;
  bool separated = t.find_first_of("/-. ") != std::string::npos;
  if (separated) {
    std::string cur;
    // The added slash closes the last part, so no separate step is needed after the loop.
    for (char c : t + "/") {
      if (c == '/' || c == '-' || c == '.' || c == ' ') {
        // Refuses a fourth part before it would be stored past the array, and an empty part as in
        // 1//24.
        if (k > 2 || cur.empty()) return 1;
        parts[k++] = cur;
        cur.clear();
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        cur += c;
      } else {
        return 1;
      }
    }
    if (k != 3) return 1;
  } else {
    for (char c : t)
      if (!std::isdigit(static_cast<unsigned char>(c))) return 1;
    if (t.size() != 6 && t.size() != 8) return 1;
    std::size_t at = 0;
    for (int p = 0; p < 3; ++p) {
      // With eight digits the year takes four wherever the order puts it: under YMD, 20240315
      // splits into 2024, 03 and 15, and 240315 into 24, 03 and 15.
      std::size_t n = order[p] == 'Y' && t.size() == 8 ? 4 : 2;
      parts[p] = t.substr(at, n);
      at += n;
    }
  }
  long y = 0;
  int m = 0, d = 0;
  for (int p = 0; p < 3; ++p) {
    // At most four digits keeps stol within range for separated parts, which can have any length
    // up to here.
    if (parts[p].size() > 4) return 1;
    long n = std::stol(parts[p]);
    if (order[p] == 'Y') y = full_year(n, parts[p].size());
    else if (order[p] == 'M') m = static_cast<int>(n);
    else d = static_cast<int>(n);
  }
  if (!valid_date(y, m, d)) return 1;
  *v = static_cast<double>(days_from_civil(y, m, d));
  return 0;
}

}  // namespace

int read_plain(std::string_view text, int, int d, double* v) {
  std::string t(text);
  if (!parse_double(t, v)) return 1;
  // A written point or exponent overrides d: 12E1 stays 120 whatever d is.
  if (d > 0 && t.find_first_of(".eE") == std::string::npos) *v /= std::pow(10.0, d);
  return 0;
}

// Strips the marks, lets read_plain read what is left, then applies their meaning: ($1,234) gives
// -1234 and 12.5% gives 0.125, both with d = 0.
int read_comma(std::string_view text, int w, int d, double* v) {
  std::string t;
  bool negative = false, percent = false;
  for (char c : text) {
    if (c == ',' || c == '$' || c == ' ') continue;
    if (c == '(' || c == ')') {
      negative = true;
      continue;
    }
    if (c == '%') {
      percent = true;
      continue;
    }
    t += c;
  }
  if (read_plain(t, w, d, v) != 0) return 1;
  if (negative) *v = -*v;
  if (percent) *v /= 100.0;
  return 0;
}

int read_date(std::string_view text, int, int, double* v) {
  std::string t(text);
  std::size_t pos = 0;
  // Text left over after a good date is an error, so 01JAN2024:10:30 is accepted by read_datetime
  // but not here.
  if (!scan_date_text(t, &pos, v) || pos != t.size()) return 1;
  return 0;
}

int read_datetime(std::string_view text, int, int, double* v) {
  std::string t(text);
  std::size_t pos = 0;
  double days;
  if (!scan_date_text(t, &pos, &days)) return 1;
  // Stays 0 when the text ends after the date, which then means midnight.
  double secs = 0;
  if (pos < t.size()) {
    if (t[pos] != ':' && t[pos] != ' ') return 1;
    if (!scan_clock(t.substr(pos + 1), &secs) || secs < 0) return 1;
  }
  *v = days * 86400.0 + secs;
  return 0;
}

int read_time(std::string_view text, int, int, double* v) {
  return scan_clock(std::string(text), v) ? 0 : 1;
}

int read_mmddyy(std::string_view t, int, int, double* v) { return read_numeric_date(t, "MDY", v); }
int read_ddmmyy(std::string_view t, int, int, double* v) { return read_numeric_date(t, "DMY", v); }
int read_yymmdd(std::string_view t, int, int, double* v) { return read_numeric_date(t, "YMD", v); }

int read_monyy(std::string_view text, int, int, double* v) {
  std::string t(text);
  // These lengths leave two or four characters after the month name; they are checked to be digits
  // before stol, and the result is the first day of the month.
  if (t.size() != 5 && t.size() != 7) return 1;
  int month = month_of(t.substr(0, 3));
  std::string digits = t.substr(3);
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 1;
  if (!month) return 1;
  long year = full_year(std::stol(digits), digits.size());
  *v = static_cast<double>(days_from_civil(year, month, 1));
  return 0;
}

// Leading blanks are dropped and a lone period reads as an empty text; read_dollar_char keeps both
// as they are.
int read_dollar_w(std::string_view text, int, std::string* out) {
  std::size_t i = text.find_first_not_of(' ');
  std::string t = i == std::string_view::npos ? "" : std::string(text.substr(i));
  if (t == ".") t.clear();
  *out = t;
  return 0;
}

int read_dollar_char(std::string_view text, int, std::string* out) {
  *out = std::string(text);
  return 0;
}

int read_upcase(std::string_view text, int w, std::string* out) {
  if (int rc = read_dollar_w(text, w, out); rc != 0) return rc;
  for (auto& c : *out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return 0;
}

}  // namespace qor::platform::data
