// INTCK and INTNX: the language's argument conventions (interval name, method and alignment
// words) over the interval services, which do all the calendar arithmetic. A result the
// services cannot give (value out of range, interval kind not fitting the value) is invalid.
#include "platform/language/intervals.h"

#include <cmath>
#include <string>

#include "host/missing.h"
#include "support/numeric/calendar_intervals.h"

namespace qor::platform::language {
namespace {

bool parse_interval(const FnArg& arg, ZINTERVAL& rec) {
  std::string name = fn_upper_text(arg);
  return zintstr(name.c_str(), static_cast<int>(name.size()), &rec) == 0;
}

// INTCK's method: DISCRETE (also blank) or CONTINUOUS, each with its short forms.
bool parse_method(const FnArg& arg, bool& continuous) {
  std::string m = fn_upper_text(arg);
  continuous = m == "C" || m == "CONT" || m == "CONTINUOUS";
  return continuous || m.empty() || m == "D" || m == "DISC" || m == "DISCRETE";
}

// INTNX's alignment as the services' letter.
bool parse_alignment(const FnArg& arg, char& align) {
  static const struct {
    const char* word;
    char letter;
  } kWords[] = {{"B", 'B'},   {"BEGINNING", 'B'}, {"M", 'M'},    {"MIDDLE", 'M'}, {"E", 'E'},
                {"END", 'E'}, {"S", 'S'},         {"SAME", 'S'}, {"SAMEDAY", 'S'}};
  std::string a = fn_upper_text(arg);
  for (const auto& w : kWords)
    if (a == w.word) {
      align = w.letter;
      return true;
    }
  return false;
}

// The value at x's position in the interval n intervals on. Intervals of fixed width
// (observations, times, DAY, DTDAY) move x by n widths, so a datetime keeps its time of day;
// the others take the services' same-position rule (a working day maps to a working day, a
// month keeps the day of the month, capped at the month's end).
double same_position(const ZINTERVAL& rec, double x, double n) {
  if (rec.code >= kIntWeek || rec.code == kIntWeekday) return zintnx3(&rec, x, n, "S");
  double start = zintnx2(&rec, x, 0);
  double target = zintnx2(&rec, x, n);
  if (is_missing(start) || is_missing(target)) return missing_value();
  return std::floor(x + 1e-12) + (target - start);
}

// Whole intervals from a to b: the boundary count, less one when b falls short of the same
// position in the last interval counted (never more than one apart).
double continuous_count(const ZINTERVAL& rec, double a, double b) {
  double n = zintck2(&rec, a, b);
  if (is_missing(n) || n == 0) return n;
  double reached = same_position(rec, a, n);
  if (is_missing(reached)) return reached;
  double end = std::floor(b);
  if (n > 0 && reached > end) return n - 1;
  if (n < 0 && reached < end) return n + 1;
  return n;
}

}  // namespace

void f_intck(FnCall& c) {
  if (fn_any_missing(c, 1)) return;
  ZINTERVAL rec;
  bool continuous = false;
  if (!parse_interval(c.args[0], rec) || (c.n > 3 && !parse_method(c.args[3], continuous)))
    return fn_invalid(c);
  double count =
      continuous ? continuous_count(rec, c.arg(1), c.arg(2)) : zintck2(&rec, c.arg(1), c.arg(2));
  if (is_missing(count)) return fn_invalid(c);
  c.num = count;
}

void f_intnx(FnCall& c) {
  if (fn_any_missing(c, 1)) return;
  ZINTERVAL rec;
  char align = 'B';
  if (!parse_interval(c.args[0], rec) || (c.n > 3 && !parse_alignment(c.args[3], align)))
    return fn_invalid(c);
  double x = c.arg(1), n = std::trunc(c.arg(2));
  double value = align == 'S' ? same_position(rec, x, n) : zintnx3(&rec, x, n, &align);
  if (is_missing(value)) return fn_invalid(c);
  c.num = value;
}

}  // namespace qor::platform::language
