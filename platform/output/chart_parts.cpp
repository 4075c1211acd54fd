// The chart pieces: ticks, their texts, date axes, colours, text layout, axes and legends.
#include "platform/output/chart_parts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/output/html_pages.h"
#include "platform/output/svg_writer.h"

namespace qor::platform::output {
namespace {

// Blue, vermillion, bluish green, reddish purple, orange, sky blue, black, grey.
const char* const kPalette[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                "#E69F00", "#56B4E9", "#000000", "#7F7F7F"};

// Indexed by month number minus one, so date_label reads kMonths[m - 1].
constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// Pixel sizes shared by the fitting code and the drawing code: the axes choose their ticks from
// text widths at kTickFont, and svg_axes and the legends draw at the same size, so a change here
// moves both together.
constexpr double kTickFont = 11, kTitleFont = 12;

// The number of decimals that writes step exactly (at most 12).
int decimals_of(double step) {
  step = std::fabs(step);
  // Zero, NaN and infinite steps get no decimals; the negated comparison is what catches NaN.
  if (!(step > 0) || !std::isfinite(step)) return 0;
  for (int d = 0; d < 12; ++d) {
    double scaled = step * std::pow(10.0, d);
    // The tolerance is relative, because a step such as 0.1 has no exact binary form. For 0.25 the
    // scaled values are 0.25, 2.5 and 25, and the last is the first whole one, so the result is 2.
    if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * scaled) return d;
  }
  return 12;
}

// The texts of ticks in fixed point with that many decimals, "," between thousands when
// separators is set; a zero is never written with a minus sign.
std::vector<std::string> fixed_texts(const std::vector<double>& ticks, int decimals,
                                     bool separators) {
  std::vector<std::string> out;
  for (double t : ticks) {
    if (!std::isfinite(t)) {
      out.emplace_back(".");
      continue;
    }
    // Room for the longest double in fixed point: 309 digits before the point, a sign, the point
    // and the at most 12 decimals that decimals_of returns.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, t);
    std::string text = buf;
    // A small negative value can round to "-0.00"; the minus goes when nothing but zeros and the
    // point follows it.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    if (separators) {
      std::size_t begin = text[0] == '-' ? 1 : 0, end = text.find('.');
      if (end == std::string::npos) end = text.size();
      // Works from the point leftwards, so an inserted comma does not shift the places still to be
      // visited. "-1234567.5" becomes "-1234,567.5" and then "-1,234,567.5"; begin skips the sign,
      // so no comma lands right after it.
      for (std::size_t at = end; at > begin + 3; at -= 3) text.insert(at - 3, ",");
    }
    out.push_back(text);
  }
  return out;
}

// The decimal exponent and mantissa of v != 0 with the mantissa rounded to decimals (so that
// 9.99 at one decimal becomes 1.0 times the next power).
std::pair<int, double> exponent_parts(double v, int decimals) {
  // v must be finite and not zero, since the logarithm of zero has no value that fits an int. Both
  // callers pass over such ticks before they get here.
  int e = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  double scale = std::pow(10.0, decimals);
  double m = std::round(v / std::pow(10.0, e) * scale) / scale;
  // Rounding can carry the mantissa out of its range: 9.99 at one decimal gives 10.0 with e = 0,
  // which turns into 1.0 with e = 1. The next line corrects the opposite case, where the logarithm
  // came out one power too high.
  if (std::fabs(m) >= 10) m = std::round(m / 10 * scale) / scale, ++e;
  if (std::fabs(m) < 1) m = std::round(m * 10 * scale) / scale, --e;
  return {e, m};
}

// The texts of ticks in exponent form, every mantissa with that many decimals; zero is "0".
std::vector<std::string> exponent_texts(const std::vector<double>& ticks, int decimals) {
  std::vector<std::string> out;
  for (double t : ticks) {
    if (!std::isfinite(t)) {
      out.emplace_back(".");
      continue;
    }
    if (t == 0) {
      out.emplace_back("0");
      continue;
    }
    auto [e, m] = exponent_parts(t, decimals);
    char buf[64];
    // Writes the exponent without a plus sign or leading zeros, which keeps the text short:
    // 1500000 at one decimal is "1.5e6".
    std::snprintf(buf, sizeof buf, "%.*fe%d", decimals, m, e);
    out.emplace_back(buf);
  }
  return out;
}

// The fewest mantissa decimals (at most 6) that write every tick to within a millionth of the
// step in exponent form.
int exponent_decimals(const std::vector<double>& ticks, double step) {
  int most = 0;
  for (double t : ticks) {
    if (!std::isfinite(t) || t == 0) continue;
    // The error allowed is tied to the step, since neighbouring ticks differ by that much; without
    // a step it is tied to the tick itself. With step 250000 the tick 1250000 may be off by 0.25,
    // so 1.3e6 is refused and 1.25e6 accepted, which takes two decimals.
    double close = std::fabs(step) > 0 ? std::fabs(step) * 1e-6 : std::fabs(t) * 1e-9;
    int d = 0;
    for (; d < 6; ++d) {
      auto [e, m] = exponent_parts(t, d);
      if (std::fabs(m * std::pow(10.0, e) - t) <= close) break;
    }
    // The neediest tick decides for the whole axis, so that all mantissas have the same number of
    // decimals.
    most = std::max(most, d);
  }
  return most;
}

// The limit of 10 characters, sign and separators included, is what makes tick_texts give up one
// form of writing and try the next.
bool all_fit(const std::vector<std::string>& texts) {
  return std::all_of(texts.begin(), texts.end(),
                     [](const std::string& t) { return t.size() <= 10; });
}

// True when no two different ticks got the same text.
bool tells_apart(const std::vector<double>& ticks, const std::vector<std::string>& texts) {
  // Compares every pair, so the cost grows with the square of the number of ticks. Equal ticks may
  // share a text. Both lists must have the same length.
  for (std::size_t i = 0; i < ticks.size(); ++i)
    for (std::size_t j = i + 1; j < ticks.size(); ++j)
      if (texts[i] == texts[j] && ticks[i] != ticks[j]) return false;
  return true;
}

// Days from 1 January 1960 as a civil date, and back.
std::chrono::year_month_day civil(double day) {
  using namespace std::chrono;
  // 3653 is the number of days from 1 January 1960 to 1 January 1970, the zero of sys_days: ten
  // years of 365 days and three leap days. Rounding down drops a time of day and sends -0.5 to 31
  // December 1959, not to 1 January 1960.
  return year_month_day{sys_days{days{static_cast<long>(std::floor(day)) - 3653}}};
}
// Adds back the 3653 days that civil takes off, so a whole day number survives the trip through
// both.
double day_number(std::chrono::year_month_day d) {
  return static_cast<double>(std::chrono::sys_days{d}.time_since_epoch().count() + 3653);
}

// The granularity numbers equal the kinds of date_ticks, so date_axis passes a step's kind
// straight on. Day 0 is "01JAN1960", "JAN1960" or "1960".
std::string date_label(double day, int granularity) {  // 0 days, 1 months, 2 years
  auto d = civil(day);
  char buf[32];
  int y = static_cast<int>(d.year());
  unsigned m = static_cast<unsigned>(d.month()), dd = static_cast<unsigned>(d.day());
  if (granularity == 2)
    std::snprintf(buf, sizeof buf, "%d", y);
  else if (granularity == 1)
    std::snprintf(buf, sizeof buf, "%s%d", kMonths[m - 1], y);
  else
    std::snprintf(buf, sizeof buf, "%02u%s%d", dd, kMonths[m - 1], y);
  return buf;
}

// The ticks of one date step: kind 0 a number of days, 1 of months, 2 of years.
std::vector<double> date_ticks(double low, double high, int kind, int count) {
  std::vector<double> ticks;
  using namespace std::chrono;
  if (kind == 0) {
    // Day 0 was a Friday, so day 3 is the first Monday. With count 7 and low 9 the first tick is
    // floor(6 / 7) * 7 + 3 = 3, the Monday before.
    double offset = count == 7 || count == 14 ? 3 : 0;  // weeks start on Mondays
    double first = std::floor((low - offset) / count) * count + offset;
    // Goes on until a tick reaches high, so the ticks enclose the whole range and the list has at
    // least one entry. date_axis relies on this when it takes the axis ends from the first and
    // last tick.
    for (double t = first; ticks.empty() || ticks.back() < high; t += count) ticks.push_back(t);
    return ticks;
  }
  auto d = civil(low);
  // Months are counted from January of year 0, which turns calendar steps into plain arithmetic.
  // For year steps the month is left out, so each tick falls on 1 January.
  long months = kind == 1 ? static_cast<long>(static_cast<int>(d.year())) * 12 +
                                static_cast<long>(static_cast<unsigned>(d.month())) - 1
                          : static_cast<long>(static_cast<int>(d.year())) * 12;
  long unit = kind == 1 ? count : 12L * count;
  // Rounds down to a multiple of the unit, so ticks sit on round calendar places whatever the data
  // start with: three-month steps begin in January, April, July or October, and five-year steps
  // from 1963 begin in 1960.
  long m = static_cast<long>(std::floor(static_cast<double>(months) / unit)) * unit;
  for (; ticks.empty() || ticks.back() < high; m += unit) {
    // Integer division cuts towards zero, so negative month counts need the shift by 11 to round
    // down. For m = -1 this gives year -1 and month 12, where plain division would give year 0 and
    // month 0.
    long y = m >= 0 ? m / 12 : (m - 11) / 12;
    auto mm = static_cast<unsigned>(m - y * 12 + 1);
    ticks.push_back(day_number(year{static_cast<int>(y)} / month{mm} / day{1}));
    if (ticks.size() > 1000) break;
  }
  return ticks;
}

// Estimated widths as fractions of the font size; no font is measured. Tick spacing, line wrapping
// and legend widths all rest on these numbers. Whatever is not listed, the first byte of a longer
// UTF-8 character included, counts 0.8.
double char_width(unsigned char c) {
  if (c >= '0' && c <= '9') return 0.64;
  if (c >= 'A' && c <= 'Z') return c == 'I' ? 0.3 : (c == 'M' || c == 'W') ? 0.99 : 0.75;
  if (c >= 'a' && c <= 'z')
    return c == 'i' || c == 'l' || c == 'j' ? 0.28 : (c == 'm' || c == 'w') ? 0.98 : 0.62;
  if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' || c == '\'') return 0.32;
  if (c == '(' || c == ')' || c == '-' || c == '/' || c == '|') return 0.4;
  return 0.8;
}

// Must equal the number of shapes in the switch of marker_element, where shape 0 is the default
// branch; series_style takes its marker numbers modulo this as well.
constexpr int kMarkerKinds = 6;

// A point marker of that class: 0 circle, 1 square, 2 triangle, 3 diamond, 4 cross, 5 triangle
// pointing down (other numbers wrap around).
std::string marker_element(std::string_view cls, std::string_view colour, int marker, double x,
                           double y, std::string_view attributes) {
  auto at = [&](double dx, double dy) { return pixel_text(x + dx) + "," + pixel_text(y + dy); };
  std::string head = "class=\"" + std::string(cls) + "\"";
  std::string paint = " fill=\"" + std::string(colour) + "\"";
  std::string tail;
  // The attributes are copied as they stand, with a space put in front if they lack one, so that
  // they do not run into the paint attribute before them.
  if (!attributes.empty()) tail = (attributes[0] == ' ' ? "" : " ") + std::string(attributes);
  // The remainder of a negative number is negative in C++, so the count is added before a second
  // remainder: -1 becomes 5, and not a value outside the shapes.
  switch (((marker % kMarkerKinds) + kMarkerKinds) % kMarkerKinds) {
    case 1:
      return "<rect " + head + " x=\"" + pixel_text(x - 3.2) + "\" y=\"" + pixel_text(y - 3.2) +
             "\" width=\"6.4\" height=\"6.4\"" + paint + tail + "/>";
    case 2:
      return "<path " + head + " d=\"M" + at(0, -4.5) + "L" + at(3.9, 2.25) + "L" + at(-3.9, 2.25) +
             "Z\"" + paint + tail + "/>";
    case 3:
      return "<path " + head + " d=\"M" + at(0, -4.5) + "L" + at(4.5, 0) + "L" + at(0, 4.5) + "L" +
             at(-4.5, 0) + "Z\"" + paint + tail + "/>";
    case 4:
      // The cross consists of two open lines without any area, so a fill alone would show nothing;
      // it is the one shape that needs a stroke.
      return "<path " + head + " d=\"M" + at(-3.5, -3.5) + "L" + at(3.5, 3.5) + "M" +
             at(-3.5, 3.5) + "L" + at(3.5, -3.5) + "\"" + paint + " stroke=\"" +
             std::string(colour) + "\" stroke-width=\"2\"" + tail + "/>";
    case 5:
      return "<path " + head + " d=\"M" + at(0, 4.5) + "L" + at(3.9, -2.25) + "L" +
             at(-3.9, -2.25) + "Z\"" + paint + tail + "/>";
    default:
      return "<circle " + head + " cx=\"" + pixel_text(x) + "\" cy=\"" + pixel_text(y) +
             "\" r=\"3.5\"" + paint + tail + "/>";
  }
}

// The squared distance of point p from the segment a-b.
double segment_distance2(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  // t is the place on the segment nearest to p, held between its two ends. A segment of no length
  // has no direction, so t stays 0 and the distance is that from a.
  double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0;
  double ex = ax + t * dx - px, ey = ay + t * dy - py;
  return ex * ex + ey * ey;
}

// The points [begin, end) keep when each segment between kept points is split at the point
// farthest from it until none is farther than tolerance: the line through them and the whole
// one stay within tolerance of each other.
std::vector<std::size_t> farthest_points(const std::vector<double>& px,
                                         const std::vector<double>& py, std::size_t begin,
                                         std::size_t end, double tolerance) {
  std::vector<char> keep(end - begin, 0);
  // The range must hold at least one point. Its two ends are kept whatever the tolerance, so
  // neighbouring stretches of a line still meet their gaps at the right place.
  keep.front() = keep.back() = 1;
  // A list of segments still to be examined, both ends included, stands in for recursion, so a
  // long line cannot exhaust the call stack.
  std::vector<std::pair<std::size_t, std::size_t>> open{{begin, end - 1}};
  double limit = tolerance * tolerance;
  while (!open.empty()) {
    auto [a, b] = open.back();
    open.pop_back();
    // Starting from the squared tolerance means only a point strictly beyond it can be chosen.
    // With (0,0), (1,0), (2,5), (3,0) and tolerance 1, the third point is 5 away and splits the
    // line; the second is then 0.93 from its new segment and is dropped.
    double farthest = limit;
    std::size_t at = 0;
    for (std::size_t k = a + 1; k < b; ++k) {
      double d = segment_distance2(px[k], py[k], px[a], py[a], px[b], py[b]);
      if (d > farthest) farthest = d, at = k;
    }
    // Index 0 can mean "none found" because k starts at a + 1 and so is at least 1.
    if (at == 0) continue;
    keep[at - begin] = 1;
    open.emplace_back(a, at);
    open.emplace_back(at, b);
  }
  std::vector<std::size_t> kept;
  for (std::size_t k = begin; k < end; ++k)
    if (keep[k - begin]) kept.push_back(k);
  return kept;
}

// The points [begin, end) keep when each run of consecutive points inside one column of
// tolerance width keeps its first, lowest, highest and last point: inside a column the line
// through them covers the heights the whole line covers there, so the two lie within a column's
// width of each other. At most four points per column a dense line crosses.
std::vector<std::size_t> column_extremes(const std::vector<double>& px,
                                         const std::vector<double>& py, std::size_t begin,
                                         std::size_t end, double tolerance) {
  std::vector<std::size_t> kept;
  // Without a positive width there are no columns to sort points into and the division below would
  // fail, so every point stays.
  if (!(tolerance > 0)) {
    for (std::size_t k = begin; k < end; ++k) kept.push_back(k);
    return kept;
  }
  for (std::size_t first = begin; first < end;) {
    double column = std::floor(px[first] / tolerance);
    std::size_t last = first, low = first, high = first;
    // Only neighbours in the list are joined: a line that comes back to a column later starts a
    // new run there, which keeps the order of drawing.
    while (last + 1 < end && std::floor(px[last + 1] / tolerance) == column) {
      ++last;
      if (py[last] < py[low]) low = last;
      if (py[last] > py[high]) high = last;
    }
    // The lowest and highest points go in by position, not by height, so the indices rise. Heights
    // 3, 9, 4, 1, 5 in one column keep positions 0, 1, 3 and 4. Where one point plays several
    // parts, the comparison with the last kept index lets it in once.
    std::size_t run[] = {first, std::min(low, high), std::max(low, high), last};
    for (std::size_t k : run)
      if (kept.empty() || kept.back() < k) kept.push_back(k);
    first = last + 1;
  }
  return kept;
}

}  // namespace

// Wraps around after the eight colours, so index 8 is blue again. The text has static storage and
// is not to be freed.
const char* series_colour(std::size_t index) {
  return kPalette[index % (sizeof kPalette / sizeof kPalette[0])];
}

// For index 10 the round is 1, which gives the third colour, the dashes "6 3" and the square
// marker. The dashes come round after eight rounds and the markers after six, so the pair repeats
// after 24.
SeriesStyle series_style(std::size_t index) {
  // Each round of the eight colours takes the next dashes and the next marker; the dashes alone
  // tell the first eight rounds apart, dashes and markers together the first forty.
  static const char* const kDashes[] = {"",     "6 3", "2 2",     "8 3 2 3",
                                        "12 4", "1 3", "4 2 1 2", "10 2 2 2 2 2"};
  std::size_t colours = sizeof kPalette / sizeof kPalette[0];
  std::size_t round = index / colours;
  return {series_colour(index), kDashes[round % (sizeof kDashes / sizeof kDashes[0])],
          static_cast<int>(round % kMarkerKinds)};
}

std::string svg_marker(const SeriesStyle& style, double x, double y, std::string_view attributes) {
  return marker_element("point", style.colour, style.marker, x, y, attributes);
}

// The name must match exactly, capitals included; any other name gets the grey at the end.
const char* statistic_colour(std::string_view statistic) {
  struct Colour {
    std::string_view statistic;
    const char* colour;
  };
  // Apart from each other and from the first series colour (blue) that curves of other data
  // take: the value at risk stands out in vermillion, its bounds beside it.
  static const Colour kColours[] = {{"VaR", "#D55E00"},         {"VaR lower", "#CC79A7"},
                                    {"VaR upper", "#E69F00"},   {"limit", "#000000"},
                                    {"mean", "#56B4E9"},        {"density", "#0072B2"},
                                    {"distribution", "#009E73"}};
  for (const Colour& c : kColours)
    if (c.statistic == statistic) return c.colour;
  return "#7F7F7F";
}

std::vector<std::size_t> drawn_points(const std::vector<double>& px, const std::vector<double>& py,
                                      bool all) {
  // The reduced list comes from simplified with its default tolerance; the full one covers the
  // shorter of the two lists. Both are rising indices into px and py, which is what path_data
  // takes.
  if (!all) return simplified(px, py);
  std::vector<std::size_t> every(std::min(px.size(), py.size()));
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
  return every;
}

// The first index opens the path with a move and the others add lines to it. Coordinates are not
// checked here, so the indices must lie inside both lists and name finite points; simplified does
// return the indices of non-finite ones.
std::string path_data(const std::vector<double>& px, const std::vector<double>& py,
                      const std::vector<std::size_t>& indices) {
  std::string d;
  for (std::size_t i : indices)
    d += (d.empty() ? "M" : " L") + pixel_text(px[i]) + " " + pixel_text(py[i]);
  return d;
}

std::vector<std::size_t> simplified(const std::vector<double>& px, const std::vector<double>& py,
                                    double tolerance) {
  std::size_t n = std::min(px.size(), py.size());
  std::vector<std::size_t> kept;
  // Turns a negative or NaN tolerance into 0; then only points lying exactly on the line between
  // kept ones can be left out.
  if (!(tolerance > 0)) tolerance = 0;
  for (std::size_t i = 0; i < n;) {
    if (!std::isfinite(px[i]) || !std::isfinite(py[i])) {
      // A point with a missing coordinate is kept by itself, so the result still shows where the
      // line is broken, and the two sides are simplified apart.
      kept.push_back(i++);
      continue;
    }
    std::size_t end = i;
    while (end < n && std::isfinite(px[end]) && std::isfinite(py[end])) ++end;
    // Both ways stay within the tolerance, so the shorter result can be taken for each stretch.
    // The distance way does well on smooth curves, the column way on dense noise, where nearly
    // every point is far from the segments; a tie goes to the distance way.
    std::vector<std::size_t> by_distance = farthest_points(px, py, i, end, tolerance);
    std::vector<std::size_t> by_column = column_extremes(px, py, i, end, tolerance);
    const auto& fewer = by_column.size() < by_distance.size() ? by_column : by_distance;
    kept.insert(kept.end(), fewer.begin(), fewer.end());
    i = end;
  }
  return kept;
}

// t runs from -1 (blue) over 0 (near white) to 1 (vermillion) and is clamped to that range; NaN
// and infinities give a neutral grey. Each channel is blended separately: t = 0.5 lies halfway
// between f7f7f7 and d55e00 and gives "#e6ab7c".
std::string diverging_colour(double t) {
  if (!std::isfinite(t)) return "#bdbdbd";
  t = std::clamp(t, -1.0, 1.0);
  // From #2166ac (blue) through #f7f7f7 to #b2182b would be red-blue; blue to vermillion
  // stays apart for red-green deficiencies.
  const double low[3] = {0x21, 0x66, 0xac}, mid[3] = {0xf7, 0xf7, 0xf7},
               high[3] = {0xd5, 0x5e, 0x00};
  const double* end = t < 0 ? low : high;
  double a = std::fabs(t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x",
                static_cast<int>(std::lround(mid[0] + (end[0] - mid[0]) * a)),
                static_cast<int>(std::lround(mid[1] + (end[1] - mid[1]) * a)),
                static_cast<int>(std::lround(mid[2] + (end[2] - mid[2]) * a)));
  return buf;
}

// Returns the step of 1, 2, 2.5, 5 or 10 times a power of ten nearest to span / target_count, or 0
// when there is no usable span, which callers test for. The count is a wish only: a span of 14
// with target 10 has a raw step of 1.4, gets step 1 and so 14 intervals.
double nice_step(double span, int target_count) {
  if (!(span > 0) || !std::isfinite(span) || target_count < 1) return 0;
  double raw = span / target_count;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double norm = raw / magnitude, best = 1;
  for (double nice : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (std::fabs(std::log(nice / norm)) < std::fabs(std::log(best / norm))) best = nice;
  return best * magnitude;
}

std::vector<double> nice_ticks(double low, double high, int target_count) {
  std::vector<double> ticks;
  double step = high > low ? nice_step(high - low, target_count) : 0;
  if (!(step > 0)) return ticks;
  // The small allowance keeps a tick that rounding has pushed just outside an end. From 0.3 to 2.1
  // with target 4 the step is 0.5, k starts at 1 and the ticks are 0.5, 1, 1.5 and 2, all inside
  // the range.
  double first = std::ceil(low / step - 1e-9);
  // Each tick is a multiple and not a running sum, so rounding errors do not pile up. Writing 0.0
  // for k == 0 avoids a negative zero, which std::ceil can return.
  for (double k = first; k * step <= high + step * 1e-9 && ticks.size() < 1000; ++k)
    ticks.push_back(k == 0 ? 0.0 : k * step);
  return ticks;
}

// Picks one form for all ticks together, so an axis does not mix forms. Fixed point comes first;
// 0, 50000000 and 100000000 are too long with separators and become "0", "5e7" and "1e8".
std::vector<std::string> tick_texts(const std::vector<double>& ticks, double step) {
  std::vector<double> values = ticks;
  // A value that is tiny beside the step is a zero spoilt by rounding; left alone, the exponent
  // form would write it as something like "1e-17".
  for (double& v : values)
    if (std::fabs(v) < std::fabs(step) * 1e-9) v = 0;
  int decimals = decimals_of(step);
  std::vector<std::string> plain = fixed_texts(values, decimals, false);
  bool thousands = false;
  for (const auto& t : plain) {
    // Digits before the point, without the sign. One tick with four or more gives separators to
    // the whole axis.
    std::size_t digits = t.find('.') == std::string::npos ? t.size() : t.find('.');
    if (!t.empty() && t[0] == '-') --digits;
    thousands = thousands || (t != "." && digits >= 4);
  }
  std::vector<std::string> fixed = thousands ? fixed_texts(values, decimals, true) : plain;
  if (all_fit(fixed)) return fixed;
  // Exponent form for the whole axis, with fewer mantissa digits only where that still tells
  // the ticks apart; where nothing in 10 characters does, the exact fixed form stays.
  for (int d = exponent_decimals(values, step); d >= 0; --d) {
    std::vector<std::string> texts = exponent_texts(values, d);
    // Fewer decimals cannot separate what more did not, so the search ends here. 123456789 and
    // 123456790 both read 1.234568e8, and the plain digits, nine characters long, are used
    // instead.
    if (!tells_apart(values, texts)) break;
    if (all_fit(texts)) return texts;
  }
  // Where the separators alone make a text too long, the plain digits.
  if (all_fit(plain)) return plain;
  return fixed;
}

// The form is chosen from this one value, so the text can differ from the one the same value gets
// among the ticks of an axis.
std::string tick_text(double value, double step) { return tick_texts({value}, step).front(); }

// The ends are widened to whole steps, so the first and last ticks are the ends of the axis.
// Values from 3 to 47 on 600 horizontal pixels give target 6, step 10 and an axis from 0 to 50.
// Non-finite values are ignored, and without any finite one the axis runs from 0 to 1.
Axis number_axis(const std::vector<double>& values, double pixels, bool horizontal,
                 bool include_zero) {
  double lo = 0, hi = 0;
  bool any = false;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  if (!any) lo = 0, hi = 1;
  if (include_zero) lo = std::min(lo, 0.0), hi = std::max(hi, 0.0);
  if (hi == lo) {
    // A single value needs some width around it, or there would be no step: 50 becomes 45 to 55,
    // and 0 becomes -1 to 1.
    double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  Axis a;
  int most = std::clamp(static_cast<int>(pixels / (horizontal ? 90 : 50)), 2, 10);
  // Tries fewer and fewer ticks until the widest text fits between two of them. If none fits, the
  // last attempt stays, so the texts may be crowded but the axis still has ticks.
  for (int target = most; target >= 2; --target) {
    double step = nice_step(hi - lo, target);
    if (!(step > 0)) break;
    // The allowance keeps rounding from adding an empty step: 0.3 / 0.1 comes out just under 3 and
    // would otherwise round down to 2.
    double first = std::floor(lo / step + 1e-9), last = std::ceil(hi / step - 1e-9);
    a = Axis{};
    a.step = step;
    a.low = first * step;
    a.high = last * step;
    for (double k = first; k <= last + 0.5 && a.ticks.size() < 100; ++k)
      a.ticks.push_back(k == 0 ? 0.0 : k * step);
    a.texts = tick_texts(a.ticks, step);
    double room = pixels / std::max<double>(1, static_cast<double>(a.ticks.size()) - 1), need = 0;
    for (const auto& t : a.texts)
      need = std::max(need, horizontal ? text_width(t, kTickFont) + 10 : kTickFont * 1.3);
    if (need <= room) break;
  }
  return a;
}

// Unlike number_axis this leaves the ends where they are given and puts ticks only inside them. A
// range that is empty or reversed becomes one unit wide from low.
Axis span_axis(double low, double high, double pixels, bool horizontal) {
  Axis a;
  a.low = low;
  a.high = high > low ? high : low + 1;
  int most = std::clamp(static_cast<int>(pixels / (horizontal ? 90 : 50)), 2, 10);
  for (int target = most; target >= 2; --target) {
    a.step = nice_step(a.high - a.low, target);
    a.ticks = nice_ticks(a.low, a.high, target);
    a.texts = tick_texts(a.ticks, a.step);
    double need = 0;
    for (const auto& t : a.texts)
      need = std::max(need, horizontal ? text_width(t, kTickFont) + 10 : kTickFont * 1.3);
    // The first tick need not be at the end of the axis, so the room is measured between two
    // neighbouring ticks; a lone tick has the whole length. Three ticks or fewer are accepted even
    // when tight.
    double room =
        (a.ticks.size() > 1 ? a.at(a.ticks[1], 0, pixels) - a.at(a.ticks[0], 0, pixels) : pixels);
    if (need <= room || a.ticks.size() <= 3) break;
  }
  return a;
}

// Categories stand at positions 0 to n - 1, and the axis reaches half a slot beyond each end. The
// ticks hold positions, not values; svg_axes finds the values through its x_values argument.
Axis category_axis(const std::vector<double>& values, double pixels, bool dates) {
  Axis a;
  std::size_t n = values.size();
  a.low = -0.5;
  a.high = n > 0 ? static_cast<double>(n) - 0.5 : 0.5;
  std::vector<std::string> texts;
  if (dates) {
    bool months = true, years = true;
    for (double v : values) {
      auto d = civil(v);
      // The texts drop the day only if every date is a whole first of the month, and the month too
      // only if every one is 1 January, so no shortened text hides a difference.
      months = months && static_cast<unsigned>(d.day()) == 1 && v == std::floor(v);
      years = years && months && static_cast<unsigned>(d.month()) == 1;
    }
    for (double v : values)
      texts.push_back(std::isfinite(v) ? date_label(v, years ? 2 : months ? 1 : 0) : ".");
  } else {
    texts = value_texts(values);
  }
  double widest = 0;
  for (const auto& t : texts) widest = std::max(widest, text_width(t, kTickFont) + 10);
  double slot = n > 0 ? pixels / static_cast<double>(n) : pixels;
  // Labels each stride-th category, wide enough apart for the widest text. With 40 categories on
  // 400 pixels a slot is 10 wide, and a text needing 45 gives stride 5. The categories between
  // keep their places without a tick.
  std::size_t stride =
      slot > 0 ? static_cast<std::size_t>(std::max(1.0, std::ceil(widest / slot))) : 1;
  a.step = static_cast<double>(stride);
  for (std::size_t i = 0; i < n; i += stride) {
    a.ticks.push_back(static_cast<double>(i));
    a.texts.push_back(texts[i]);
  }
  return a;
}

// Tries the steps from single days to 500 years and takes the first whose texts fit. The year 1960
// on 600 pixels ends at every second month: seven ticks 100 pixels apart, where monthly ones would
// leave 50.
Axis date_axis(const std::vector<double>& days, double pixels) {
  double lo = 0, hi = 0;
  bool any = false;
  for (double v : days) {
    if (!std::isfinite(v)) continue;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  if (!any) return number_axis(days, pixels, true);
  lo = std::floor(lo);
  hi = std::ceil(hi);
  // At least two days, so that a single date does not sit on an axis without width.
  if (hi - lo < 2) {
    double mid = std::floor((lo + hi) / 2);
    lo = mid - 1;
    hi = mid + 1;
  }
  struct Step {
    int kind, count;
  };
  static const Step kSteps[] = {{0, 1},  {0, 2},  {0, 7},   {0, 14},  {1, 1},  {1, 2},
                                {1, 3},  {1, 6},  {2, 1},   {2, 2},   {2, 5},  {2, 10},
                                {2, 20}, {2, 50}, {2, 100}, {2, 200}, {2, 500}};
  Axis a;
  a.dates = true;
  for (const Step& s : kSteps) {
    std::vector<double> ticks = date_ticks(lo, hi, s.kind, s.count);
    // A step with this many ticks could not be read anyway, so its texts are not even built.
    if (ticks.size() > 200) continue;
    std::vector<std::string> texts;
    double need = 0;
    for (double t : ticks) {
      texts.push_back(date_label(t, s.kind));
      need = std::max(need, text_width(texts.back(), kTickFont) + 10);
    }
    double room = pixels / std::max<double>(1, static_cast<double>(ticks.size()) - 1);
    a.ticks = ticks;
    a.texts = texts;
    // Months and years vary in length, so the step is their average in days; the exact places are
    // in the ticks.
    a.step = s.kind == 0 ? s.count : s.kind == 1 ? 30.44 * s.count : 365.25 * s.count;
    if (need <= room) break;
  }
  // date_ticks encloses the data, so the axis takes its ends from the outer ticks, and both ends
  // carry a text.
  a.low = a.ticks.front();
  a.high = a.ticks.back();
  return a;
}

// Only the name counts, in any case and without the width: "date9." is cut at the 9 and compared
// as "DATE". The whole name must match, so a longer name that merely begins with one of these is
// refused.
bool is_date_format(std::string_view format) {
  std::string f;
  for (char c : format) {
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') break;
    f += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  for (const char* d : {"DATE",     "DDMMYY", "MMDDYY",  "YYMMDD",  "MONYY",  "YYMON",  "WEEKDATE",
                        "WORDDATE", "YEAR",   "YYQ",     "EURDFDD", "NLDATE", "JULIAN", "DAY",
                        "MONTH",    "QTR",    "DOWNAME", "MONNAME", "YYMM",   "MMYY"})
    if (f == d) return true;
  return false;
}

// Skips the continuation bytes of UTF-8, so a character counts once, at its first byte. "MAY" at
// size 11 is (0.99 + 0.75 + 0.75) * 11 = 27.39 pixels.
double text_width(std::string_view text, double font_size) {
  double w = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) w += char_width(c);
  return w * font_size;
}

// Fills each line with as many words as fit; runs of spaces count as one. The result has at least
// one line, empty for empty text, so callers can multiply the line count by a height.
std::vector<std::string> wrap_text(std::string_view text, double font_size, double width) {
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&] {
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find(' ', i);
    std::string word(text.substr(i, j == std::string_view::npos ? text.npos : j - i));
    i = j == std::string_view::npos ? text.size() : j + 1;
    if (word.empty()) continue;
    std::string joined = line.empty() ? word : line + " " + word;
    if (text_width(joined, font_size) <= width) {
      line = joined;
      continue;
    }
    flush();
    // A word wider than the line is cut into pieces that fit (never inside a UTF-8 character).
    while (text_width(word, font_size) > width && word.size() > 1) {
      std::size_t cut = 0, k = 0;
      while (k < word.size()) {
        std::size_t next = k + 1;
        while (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80)
          ++next;
        // A piece takes at least one whole character even if that is wider than the line; without
        // the test of cut nothing would be removed and the outer loop would not end.
        if (text_width(word.substr(0, next), font_size) > width && cut > 0) break;
        cut = next;
        k = next;
      }
      lines.push_back(word.substr(0, cut));
      word.erase(0, cut);
    }
    // The rest of a cut word opens the next line, and following words may still join it.
    line = word;
  }
  flush();
  if (lines.empty()) lines.emplace_back();
  return lines;
}

double axis_room(const Axis& y) {
  double widest = 0;
  for (const auto& t : y.texts) widest = std::max(widest, text_width(t, kTickFont));
  // The gaps of 7 and 8 are the ones svg_axes puts before and after the tick texts; then come one
  // line of title and a margin of 6. The two functions have to change together.
  return 7 + widest + 8 + kTitleFont * 1.2 + 6;
}

std::vector<std::string> value_texts(const std::vector<double>& values) {
  int d = 0;
  for (double v : values)
    if (std::isfinite(v) && v != 0) d = std::max(d, decimals_of(v));
  // The value needing the most decimals sets an artificial step for tick_texts: 1, 2.5 and 3.25
  // need two, so the step is 0.01 and the texts are "1.00", "2.50" and "3.25".
  return tick_texts(values, std::pow(10.0, -d));
}

// A coordinate as a screen shows it: to a tenth of a pixel, without a trailing ".0".
std::string pixel_text(double v) {
  char buf[32];
  double r = std::round(v * 10) / 10;
  // Values that round to zero are written as plain 0, so that "-0.0" does not appear: 12.34 gives
  // "12.3", 12.04 gives "12" and -0.04 gives "0".
  int n = std::snprintf(buf, sizeof buf, "%.1f", std::fabs(r) < 0.05 ? 0.0 : r);
  if (n >= 2 && buf[n - 1] == '0' && buf[n - 2] == '.') n -= 2;
  return std::string(buf, static_cast<std::size_t>(std::max(n, 0)));
}

std::string svg_text(double x, double y, std::string_view cls, std::string_view text,
                     const char* anchor, double size, double max_width, std::string_view extra) {
  std::string out = "<text class=\"" + std::string(cls) + "\" x=\"" + pixel_text(x) + "\" y=\"" +
                    pixel_text(y) + "\" text-anchor=\"" + anchor + "\" font-size=\"" +
                    number_text(size) + "\"" +
                    (extra.empty() ? std::string() : " " + std::string(extra)) + ">";
  std::vector<std::string> lines;
  if (max_width > 0) lines = wrap_text(text, size, max_width);
  // Without a positive max_width, or if all fits on one line, the text is written directly. Only
  // the text is escaped; cls, anchor and extra go in as they stand.
  if (lines.size() <= 1) return out + escape_markup(text) + "</text>";
  // Every line repeats x, or it would start where the one before ended. The 1.2em between lines
  // agrees with the factor 1.2 that svg_legend and svg_axes use to work out heights.
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += "<tspan x=\"" + pixel_text(x) + "\" dy=\"" + (i ? "1.2em" : "0") + "\">" +
           escape_markup(lines[i]) + "</tspan>";
  return out + "</text>";
}

std::string svg_empty_notice(double x, double y, double width) {
  return svg_text(x, y, "empty-notice", kEmptyGroupNotice, "middle", kTitleFont, width) + "\n";
}

std::string svg_axes(const PlotBox& b, const Axis& x, const Axis& y, std::string_view x_title,
                     std::string_view y_title, bool y_right, const std::vector<double>& x_values) {
  std::string out = "<g class=\"axis x-axis\"><line x1=\"" + pixel_text(b.x0) + "\" y1=\"" +
                    pixel_text(b.y1) + "\" x2=\"" + pixel_text(b.x1) + "\" y2=\"" +
                    pixel_text(b.y1) + "\" stroke=\"#333\"/>";
  for (std::size_t i = 0; i < x.ticks.size(); ++i) {
    double px = x.at(x.ticks[i], b.x0, b.x1);
    out += "<line class=\"tick-mark\" x1=\"" + pixel_text(px) + "\" y1=\"" + pixel_text(b.y1) +
           "\" x2=\"" + pixel_text(px) + "\" y2=\"" + pixel_text(b.y1 + 4) + "\" stroke=\"#333\"/>";
    // With x_values the tick is a category position, and data-value carries the value found there;
    // the index is held inside the list. Without them the tick is the value itself.
    std::size_t at = static_cast<std::size_t>(std::max(0.0, x.ticks[i]));
    double value = x_values.empty() ? x.ticks[i] : x_values[std::min(at, x_values.size() - 1)];
    out += svg_text(px, b.y1 + 18, "tick", x.texts[i], "middle", kTickFont, 0,
                    "data-value=\"" + number_text(value) + "\"");
  }
  if (!x_title.empty())
    out += svg_text((b.x0 + b.x1) / 2, b.y1 + 38, "axis-label", x_title, "middle", kTitleFont,
                    b.x1 - b.x0);
  out += "</g>\n";
  double ax = y_right ? b.x1 : b.x0, widest = 0;
  out += std::string("<g class=\"axis y-axis") + (y_right ? " y2-axis" : "") + "\"><line x1=\"" +
         pixel_text(ax) + "\" y1=\"" + pixel_text(b.y0) + "\" x2=\"" + pixel_text(ax) + "\" y2=\"" +
         pixel_text(b.y1) + "\" stroke=\"#333\"/>";
  for (std::size_t i = 0; i < y.ticks.size(); ++i) {
    // SVG's y grows downwards, so the low end of the axis maps to the bottom edge y1 and the high
    // end to y0.
    double py = y.at(y.ticks[i], b.y1, b.y0);
    out += "<line class=\"tick-mark\" x1=\"" + pixel_text(ax) + "\" y1=\"" + pixel_text(py) +
           "\" x2=\"" + pixel_text(ax + (y_right ? 4 : -4)) + "\" y2=\"" + pixel_text(py) +
           "\" stroke=\"#333\"/>";
    out += svg_text(ax + (y_right ? 7 : -7), py + 4, "tick", y.texts[i], y_right ? "start" : "end",
                    kTickFont, 0, "data-value=\"" + number_text(y.ticks[i]) + "\"");
    widest = std::max(widest, text_width(y.texts[i], kTickFont));
  }
  if (!y_title.empty()) {
    double height = b.y1 - b.y0;
    // The title is turned by 90 degrees, so the height of the plot is its line length. It can be
    // placed only after the ticks are drawn, since it has to clear the widest of their texts.
    std::size_t lines = wrap_text(y_title, kTitleFont, height).size();
    double off = 7 + widest + 8 + kTitleFont * 1.2 * static_cast<double>(lines - 1);
    // Turned this way, later lines of the title run to the right, so on a left axis the first line
    // starts further out by the others' height. The lower bound keeps the title from leaving the
    // drawing at the left.
    double lx = y_right ? ax + off + kTitleFont : std::max(ax - off, kTitleFont + 2.0);
    double ly = (b.y0 + b.y1) / 2;
    out += svg_text(lx, ly, "axis-label", y_title, "middle", kTitleFont, height,
                    "transform=\"rotate(-90 " + pixel_text(lx) + " " + pixel_text(ly) + ")\"");
  }
  return out + "</g>\n";
}

namespace {

// The key of a legend entry (its line, marker or box) 18 pixels wide from x, centred on mid.
std::string legend_key(const LegendEntry& e, double x, double mid) {
  if (e.mark == LegendEntry::Box)
    return "<rect x=\"" + pixel_text(x) + "\" y=\"" + pixel_text(mid - 5) +
           "\" width=\"12\" height=\"10\" fill=\"" + e.colour + "\"/>";
  // An entry's own dashes win; a Dashed entry without any gets "5 3", and other marks get a solid
  // line.
  std::string dash = !e.dash.empty() ? e.dash : e.mark == LegendEntry::Dashed ? "5 3" : "";
  std::string out = "<line x1=\"" + pixel_text(x) + "\" y1=\"" + pixel_text(mid) + "\" x2=\"" +
                    pixel_text(x + 18) + "\" y2=\"" + pixel_text(mid) + "\" stroke=\"" + e.colour +
                    "\" stroke-width=\"2\"" +
                    (dash.empty() ? std::string() : " stroke-dasharray=\"" + dash + "\"") + "/>";
  // The marker is drawn after the line and at its middle, so it lies on top, as on a curve with
  // points.
  if (e.mark == LegendEntry::Point)
    out += marker_element("legend-mark", e.colour, e.marker, x + 9, mid, {});
  return out;
}

// The room one entry takes in a legend row: key, gap, text and the space before the next.
double row_entry_width(const LegendEntry& e) { return 24 + text_width(e.text, kTickFont) + 16; }

}  // namespace

// Stacks the entries downwards and wraps each text to what the key's 24 pixels leave of width.
// Reports the height used if height is not null.
std::string svg_legend(double x, double y, double width, const std::vector<LegendEntry>& entries,
                       double* height) {
  std::string out = "<g class=\"legend\">";
  double yy = y;
  for (const LegendEntry& e : entries) {
    double mid = yy + 6;
    out += legend_key(e, x, mid);
    std::size_t lines = wrap_text(e.text, kTickFont, width - 24).size();
    out += svg_text(x + 24, mid + 4, "legend-text", e.text, "start", kTickFont, width - 24);
    yy += kTickFont * 1.2 * static_cast<double>(lines) + 6;
  }
  if (height) *height = yy - y;
  return out + "</g>\n";
}

// The width svg_legend_row will take, for placing the row before it is drawn. The 16 pixels after
// the last entry separate it from nothing and are taken off; an empty list has no width.
double legend_row_width(const std::vector<LegendEntry>& entries) {
  double width = 0;
  for (const LegendEntry& e : entries) width += row_entry_width(e);
  return entries.empty() ? 0 : width - 16;
}

std::string svg_legend_row(double x, double y, const std::vector<LegendEntry>& entries) {
  std::string out = "<g class=\"legend\">";
  double mid = y + 6;
  for (const LegendEntry& e : entries) {
    out += legend_key(e, x, mid);
    out += svg_text(x + 24, mid + 4, "legend-text", e.text, "start", kTickFont);
    // Advances by the same function legend_row_width adds up, so the measured and the drawn row
    // agree. The text offset of 24 above is part of that width too.
    x += row_entry_width(e);
  }
  return out + "</g>\n";
}

}  // namespace qor::platform::output
