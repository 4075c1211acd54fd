// The chart pieces: ticks, their texts, date axes, colours, text layout, axes and legends.
#include "platform/output/chart_parts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/output/svg_writer.h"

namespace qor::platform::output {
namespace {

// Blue, vermillion, bluish green, reddish purple, orange, sky blue, black, grey.
const char* const kPalette[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                "#E69F00", "#56B4E9", "#000000", "#7F7F7F"};

constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr double kTickFont = 11, kTitleFont = 12;

// The number of decimals that writes step exactly (at most 12).
int decimals_of(double step) {
  step = std::fabs(step);
  if (!(step > 0) || !std::isfinite(step)) return 0;
  for (int d = 0; d < 12; ++d) {
    double scaled = step * std::pow(10.0, d);
    if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * scaled) return d;
  }
  return 12;
}

std::string scientific(double value, double step) {
  if (value == 0) return "0";
  int e = static_cast<int>(std::floor(std::log10(std::fabs(value)) + 1e-12));
  int d = std::min(decimals_of(step / std::pow(10.0, e)), 6);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*fe%d", d, value / std::pow(10.0, e), e);
  return buf;
}

// Days from 1 January 1960 as a civil date, and back.
std::chrono::year_month_day civil(double day) {
  using namespace std::chrono;
  return year_month_day{sys_days{days{static_cast<long>(std::floor(day)) - 3653}}};
}
double day_number(std::chrono::year_month_day d) {
  return static_cast<double>(std::chrono::sys_days{d}.time_since_epoch().count() + 3653);
}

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
    double offset = count == 7 || count == 14 ? 3 : 0;  // weeks start on Mondays
    double first = std::floor((low - offset) / count) * count + offset;
    for (double t = first; ticks.empty() || ticks.back() < high; t += count) ticks.push_back(t);
    return ticks;
  }
  auto d = civil(low);
  long months = kind == 1 ? static_cast<long>(static_cast<int>(d.year())) * 12 +
                                static_cast<long>(static_cast<unsigned>(d.month())) - 1
                          : static_cast<long>(static_cast<int>(d.year())) * 12;
  long unit = kind == 1 ? count : 12L * count;
  long m = static_cast<long>(std::floor(static_cast<double>(months) / unit)) * unit;
  for (; ticks.empty() || ticks.back() < high; m += unit) {
    long y = m >= 0 ? m / 12 : (m - 11) / 12;
    auto mm = static_cast<unsigned>(m - y * 12 + 1);
    ticks.push_back(day_number(year{static_cast<int>(y)} / month{mm} / day{1}));
    if (ticks.size() > 1000) break;
  }
  return ticks;
}

double char_width(unsigned char c) {
  if (c >= '0' && c <= '9') return 0.64;
  if (c >= 'A' && c <= 'Z') return c == 'I' ? 0.3 : (c == 'M' || c == 'W') ? 0.99 : 0.75;
  if (c >= 'a' && c <= 'z')
    return c == 'i' || c == 'l' || c == 'j' ? 0.28 : (c == 'm' || c == 'w') ? 0.98 : 0.62;
  if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' || c == '\'') return 0.32;
  if (c == '(' || c == ')' || c == '-' || c == '/' || c == '|') return 0.4;
  return 0.8;
}

}  // namespace

const char* series_colour(std::size_t index) {
  return kPalette[index % (sizeof kPalette / sizeof kPalette[0])];
}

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
  double first = std::ceil(low / step - 1e-9);
  for (double k = first; k * step <= high + step * 1e-9 && ticks.size() < 1000; ++k)
    ticks.push_back(k == 0 ? 0.0 : k * step);
  return ticks;
}

std::string tick_text(double value, double step) {
  if (!std::isfinite(value)) return ".";
  if (std::fabs(value) < std::fabs(step) * 1e-9) value = 0;
  double magnitude = std::max(std::fabs(value), std::fabs(step));
  if (magnitude >= 1e10 || (value != 0 && std::fabs(step) < 1e-9)) return scientific(value, step);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals_of(step), value);
  std::string text = buf;
  if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
  return text.size() > 10 ? scientific(value, step) : text;
}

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
    double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  Axis a;
  int most = std::clamp(static_cast<int>(pixels / (horizontal ? 90 : 50)), 2, 10);
  for (int target = most; target >= 2; --target) {
    double step = nice_step(hi - lo, target);
    if (!(step > 0)) break;
    double first = std::floor(lo / step + 1e-9), last = std::ceil(hi / step - 1e-9);
    a = Axis{};
    a.step = step;
    a.low = first * step;
    a.high = last * step;
    for (double k = first; k <= last + 0.5 && a.ticks.size() < 100; ++k) {
      a.ticks.push_back(k == 0 ? 0.0 : k * step);
      a.texts.push_back(tick_text(a.ticks.back(), step));
    }
    double room = pixels / std::max<double>(1, static_cast<double>(a.ticks.size()) - 1), need = 0;
    for (const auto& t : a.texts)
      need = std::max(need, horizontal ? text_width(t, kTickFont) + 10 : kTickFont * 1.3);
    if (need <= room) break;
  }
  return a;
}

Axis span_axis(double low, double high, double pixels, bool horizontal) {
  Axis a;
  a.low = low;
  a.high = high > low ? high : low + 1;
  int most = std::clamp(static_cast<int>(pixels / (horizontal ? 90 : 50)), 2, 10);
  for (int target = most; target >= 2; --target) {
    a.step = nice_step(a.high - a.low, target);
    a.ticks = nice_ticks(a.low, a.high, target);
    a.texts.clear();
    double need = 0;
    for (double t : a.ticks) {
      a.texts.push_back(tick_text(t, a.step));
      need =
          std::max(need, horizontal ? text_width(a.texts.back(), kTickFont) + 10 : kTickFont * 1.3);
    }
    double room =
        (a.ticks.size() > 1 ? a.at(a.ticks[1], 0, pixels) - a.at(a.ticks[0], 0, pixels) : pixels);
    if (need <= room || a.ticks.size() <= 3) break;
  }
  return a;
}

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
    a.step = s.kind == 0 ? s.count : s.kind == 1 ? 30.44 * s.count : 365.25 * s.count;
    if (need <= room) break;
  }
  a.low = a.ticks.front();
  a.high = a.ticks.back();
  return a;
}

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

double text_width(std::string_view text, double font_size) {
  double w = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) w += char_width(c);
  return w * font_size;
}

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
        if (text_width(word.substr(0, next), font_size) > width && cut > 0) break;
        cut = next;
        k = next;
      }
      lines.push_back(word.substr(0, cut));
      word.erase(0, cut);
    }
    line = word;
  }
  flush();
  if (lines.empty()) lines.emplace_back();
  return lines;
}

double axis_room(const Axis& y) {
  double widest = 0;
  for (const auto& t : y.texts) widest = std::max(widest, text_width(t, kTickFont));
  return 7 + widest + 8 + kTitleFont * 1.2 + 6;
}

std::vector<std::string> value_texts(const std::vector<double>& values) {
  int d = 0;
  for (double v : values)
    if (std::isfinite(v) && v != 0) d = std::max(d, std::min(decimals_of(v), 6));
  std::vector<std::string> out;
  for (double v : values) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    out.push_back(std::isfinite(v) ? buf : ".");
  }
  return out;
}

std::string pixel_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
  return buf;
}

std::string svg_text(double x, double y, std::string_view cls, std::string_view text,
                     const char* anchor, double size, double max_width, std::string_view extra) {
  std::string out = "<text class=\"" + std::string(cls) + "\" x=\"" + pixel_text(x) + "\" y=\"" +
                    pixel_text(y) + "\" text-anchor=\"" + anchor + "\" font-size=\"" +
                    number_text(size) + "\" fill=\"#222\" stroke=\"none\"" +
                    (extra.empty() ? std::string() : " " + std::string(extra)) + ">";
  std::vector<std::string> lines;
  if (max_width > 0) lines = wrap_text(text, size, max_width);
  if (lines.size() <= 1) return out + escape_markup(text) + "</text>";
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += "<tspan x=\"" + pixel_text(x) + "\" dy=\"" + (i ? "1.2em" : "0") + "\">" +
           escape_markup(lines[i]) + "</tspan>";
  return out + "</text>";
}

std::string svg_axes(const PlotBox& b, const Axis& x, const Axis& y, std::string_view x_title,
                     std::string_view y_title, bool y_right) {
  std::string out = "<g class=\"axis x-axis\"><line x1=\"" + pixel_text(b.x0) + "\" y1=\"" +
                    pixel_text(b.y1) + "\" x2=\"" + pixel_text(b.x1) + "\" y2=\"" +
                    pixel_text(b.y1) + "\" stroke=\"#333\"/>";
  for (std::size_t i = 0; i < x.ticks.size(); ++i) {
    double px = x.at(x.ticks[i], b.x0, b.x1);
    out += "<line class=\"tick-mark\" x1=\"" + pixel_text(px) + "\" y1=\"" + pixel_text(b.y1) +
           "\" x2=\"" + pixel_text(px) + "\" y2=\"" + pixel_text(b.y1 + 4) + "\" stroke=\"#333\"/>";
    out += svg_text(px, b.y1 + 18, "tick", x.texts[i], "middle", kTickFont, 0,
                    "data-value=\"" + number_text(x.ticks[i]) + "\"");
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
    std::size_t lines = wrap_text(y_title, kTitleFont, height).size();
    double off = 7 + widest + 8 + kTitleFont * 1.2 * static_cast<double>(lines - 1);
    double lx = y_right ? ax + off + kTitleFont : std::max(ax - off, kTitleFont + 2.0);
    double ly = (b.y0 + b.y1) / 2;
    out += svg_text(lx, ly, "axis-label", y_title, "middle", kTitleFont, height,
                    "transform=\"rotate(-90 " + pixel_text(lx) + " " + pixel_text(ly) + ")\"");
  }
  return out + "</g>\n";
}

std::string svg_legend(double x, double y, double width, const std::vector<LegendEntry>& entries,
                       double* height) {
  std::string out = "<g class=\"legend\">";
  double yy = y;
  for (const LegendEntry& e : entries) {
    double mid = yy + 6;
    switch (e.mark) {
      case LegendEntry::Box:
        out += "<rect x=\"" + pixel_text(x) + "\" y=\"" + pixel_text(mid - 5) +
               "\" width=\"12\" height=\"10\" fill=\"" + e.colour + "\"/>";
        break;
      case LegendEntry::Point:
        out += "<circle cx=\"" + pixel_text(x + 9) + "\" cy=\"" + pixel_text(mid) +
               "\" r=\"3.5\" fill=\"" + e.colour + "\"/>";
        [[fallthrough]];
      default:
        out += "<line x1=\"" + pixel_text(x) + "\" y1=\"" + pixel_text(mid) + "\" x2=\"" +
               pixel_text(x + 18) + "\" y2=\"" + pixel_text(mid) + "\" stroke=\"" + e.colour +
               "\" stroke-width=\"2\"" +
               (e.mark == LegendEntry::Dashed ? " stroke-dasharray=\"5 3\"" : "") + "/>";
    }
    std::size_t lines = wrap_text(e.text, kTickFont, width - 24).size();
    out += svg_text(x + 24, mid + 4, "legend-text", e.text, "start", kTickFont, width - 24);
    yy += kTickFont * 1.2 * static_cast<double>(lines) + 6;
  }
  if (height) *height = yy - y;
  return out + "</g>\n";
}

}  // namespace qor::platform::output
