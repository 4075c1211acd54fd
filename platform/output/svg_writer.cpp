// The chart writer. Coordinates are printed with two decimals, numbers of the data in their
// shortest round-trip form, so the same data always gives the same bytes.
#include "platform/output/svg_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/output/html_pages.h"

namespace qor::platform::output {
namespace {

constexpr double kWidth = 640, kHeight = 400;
constexpr double kLeft = 80, kRight = 20, kTop = 40, kBottom = 60, kLegendWidth = 150;
const char* const kColours[] = {"#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad",
                                "#d35400", "#16a085", "#7f8c8d", "#b7950b"};

std::string fixed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

struct Range {
  double low = 0, high = 0;
};

// The range of the values, widened so that a single value or a bar's base is inside it.
Range value_range(const Chart& c, bool x, bool include_zero) {
  Range r;
  bool any = false;
  for (const auto& s : c.series)
    for (const auto& p : s.points) {
      double v = x ? p.x : p.y;
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      if (!any) r.low = r.high = v;
      r.low = std::min(r.low, v);
      r.high = std::max(r.high, v);
      any = true;
    }
  if (include_zero) {
    r.low = std::min(r.low, 0.0);
    r.high = std::max(r.high, 0.0);
  }
  if (r.high == r.low) {
    double pad = r.low == 0 ? 1 : std::fabs(r.low) * 0.1;
    r.low -= pad;
    r.high += pad;
  }
  return r;
}

// The smallest distance between two distinct x values (the width a bar may take).
double smallest_gap(const Chart& c) {
  std::vector<double> xs;
  for (const auto& s : c.series)
    for (const auto& p : s.points)
      if (std::isfinite(p.x) && std::isfinite(p.y)) xs.push_back(p.x);
  std::sort(xs.begin(), xs.end());
  double gap = 0;
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (xs[i] > xs[i - 1] && (gap == 0 || xs[i] - xs[i - 1] < gap)) gap = xs[i] - xs[i - 1];
  return gap;
}

struct Frame {
  double x0, x1, y0, y1;      // plot area in pixels
  Range xr, yr;               // data ranges at the plot edges
  double px(double x) const { return x0 + (x - xr.low) / (xr.high - xr.low) * (x1 - x0); }
  double py(double y) const { return y1 - (y - yr.low) / (yr.high - yr.low) * (y1 - y0); }
};

std::string mark_data(const std::string& series, const ChartPoint& p) {
  return " data-x=\"" + number_text(p.x) + "\" data-y=\"" + number_text(p.y) +
         "\" data-series=\"" + escape_markup(series) + "\"";
}

void write_axes(std::string& out, const Chart& c, const Frame& f, const std::vector<double>& xt,
                const std::vector<double>& yt) {
  out += "<g class=\"axes\" stroke=\"#000\" fill=\"none\">";
  out += "<line x1=\"" + fixed(f.x0) + "\" y1=\"" + fixed(f.y1) + "\" x2=\"" + fixed(f.x1) +
         "\" y2=\"" + fixed(f.y1) + "\"/>";
  out += "<line x1=\"" + fixed(f.x0) + "\" y1=\"" + fixed(f.y0) + "\" x2=\"" + fixed(f.x0) +
         "\" y2=\"" + fixed(f.y1) + "\"/></g>\n";
  out += "<g class=\"ticks\" font-size=\"11\" fill=\"#000\">";
  for (double t : xt) {
    std::string label = c.x_text ? c.x_text(t) : number_text(t);
    out += "<text x=\"" + fixed(f.px(t)) + "\" y=\"" + fixed(f.y1 + 16) +
           "\" text-anchor=\"middle\">" + escape_markup(label) + "</text>";
  }
  for (double t : yt)
    out += "<text x=\"" + fixed(f.x0 - 6) + "\" y=\"" + fixed(f.py(t) + 4) +
           "\" text-anchor=\"end\">" + escape_markup(number_text(t)) + "</text>";
  out += "</g>\n";
  out += "<text class=\"x-label\" x=\"" + fixed((f.x0 + f.x1) / 2) + "\" y=\"" +
         fixed(kHeight - 16) + "\" text-anchor=\"middle\" font-size=\"12\">" +
         escape_markup(c.x_label) + "</text>\n";
  out += "<text class=\"y-label\" x=\"16\" y=\"" + fixed((f.y0 + f.y1) / 2) +
         "\" text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 16 " +
         fixed((f.y0 + f.y1) / 2) + ")\">" + escape_markup(c.y_label) + "</text>\n";
}

void write_series(std::string& out, const Chart& c, const Frame& f, std::size_t index,
                  double bar_width) {
  const ChartSeries& s = c.series[index];
  const char* colour = kColours[index % (sizeof kColours / sizeof kColours[0])];
  std::vector<ChartPoint> pts;
  for (const auto& p : s.points)
    if (std::isfinite(p.x) && std::isfinite(p.y)) pts.push_back(p);
  out += "<g class=\"series\" data-series=\"" + escape_markup(s.name) + "\">";
  if (c.kind == TemplateKind::Bars) {
    double base = f.py(std::clamp(0.0, f.yr.low, f.yr.high));
    for (const auto& p : pts) {
      double y = f.py(p.y), top = std::min(y, base), h = std::fabs(base - y);
      out += "<rect x=\"" + fixed(f.px(p.x) - bar_width / 2) + "\" y=\"" + fixed(top) +
             "\" width=\"" + fixed(bar_width) + "\" height=\"" + fixed(h) + "\" fill=\"" +
             colour + "\"" + mark_data(s.name, p) + "/>";
    }
  } else {
    std::string points;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      if (c.kind == TemplateKind::Steps && i > 0)
        points += fixed(f.px(pts[i].x)) + "," + fixed(f.py(pts[i - 1].y)) + " ";
      points += fixed(f.px(pts[i].x)) + "," + fixed(f.py(pts[i].y)) + " ";
    }
    if (!points.empty()) points.pop_back();
    out += "<polyline fill=\"none\" stroke=\"" + std::string(colour) +
           "\" stroke-width=\"2\" points=\"" + points + "\"/>";
    for (const auto& p : pts)
      out += "<circle cx=\"" + fixed(f.px(p.x)) + "\" cy=\"" + fixed(f.py(p.y)) +
             "\" r=\"3\" fill=\"" + colour + "\"" + mark_data(s.name, p) + "/>";
  }
  out += "</g>\n";
}

void write_legend(std::string& out, const Chart& c, double x) {
  out += "<g class=\"legend\" font-size=\"11\">";
  for (std::size_t i = 0; i < c.series.size(); ++i) {
    double y = kTop + 10 + 18 * static_cast<double>(i);
    const char* colour = kColours[i % (sizeof kColours / sizeof kColours[0])];
    out += "<rect x=\"" + fixed(x) + "\" y=\"" + fixed(y - 9) +
           "\" width=\"10\" height=\"10\" fill=\"" + colour + "\"/><text x=\"" +
           fixed(x + 16) + "\" y=\"" + fixed(y) + "\">" + escape_markup(c.series[i].name) +
           "</text>";
  }
  out += "</g>\n";
}

}  // namespace

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : valid_utf8(text)) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        out += static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F ? ' ' : ch;
    }
  }
  return out;
}

std::string number_text(double value) {
  if (std::isnan(value)) return ".";
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::vector<double> nice_ticks(double low, double high, int target_count) {
  std::vector<double> ticks;
  if (!(high > low) || target_count < 1) return ticks;
  double raw = (high - low) / target_count;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double norm = raw / magnitude;
  double step = (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * magnitude;
  double first = std::ceil(low / step - 1e-9) * step;
  for (int i = 0; first + i * step <= high + step * 1e-9 && i < 100; ++i) {
    double t = first + i * step;
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  }
  return ticks;
}

std::string svg_chart(const Chart& chart, bool standalone) {
  Frame f;
  double right = kWidth - kRight - (chart.legend ? kLegendWidth : 0);
  f.x0 = kLeft;
  f.x1 = right;
  f.y0 = kTop;
  f.y1 = kHeight - kBottom;
  f.xr = value_range(chart, true, false);
  f.yr = value_range(chart, false, chart.kind == TemplateKind::Bars);
  double gap = smallest_gap(chart);
  double bar_width = 12;
  if (chart.kind == TemplateKind::Bars) {
    // Half a gap of room at both ends, so that the outer bars stay inside the plot.
    double pad = gap > 0 ? gap / 2 : (f.xr.high - f.xr.low) / 10;
    f.xr.low -= pad;
    f.xr.high += pad;
    if (gap > 0) bar_width = std::max(1.0, 0.8 * gap / (f.xr.high - f.xr.low) * (f.x1 - f.x0));
  }
  std::vector<double> yt = nice_ticks(f.yr.low, f.yr.high, 5);
  if (!yt.empty()) {
    f.yr.low = std::min(f.yr.low, yt.front());
    f.yr.high = std::max(f.yr.high, yt.back());
  }
  std::vector<double> xt = nice_ticks(f.xr.low, f.xr.high, 5);
  std::string out;
  if (standalone) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"400\" "
         "viewBox=\"0 0 640 400\" font-family=\"sans-serif\">\n";
  out += "<title>" + escape_markup(chart.title) + "</title>\n";
  out += "<text class=\"title\" x=\"320\" y=\"22\" text-anchor=\"middle\" font-size=\"14\">" +
         escape_markup(chart.title) + "</text>\n";
  write_axes(out, chart, f, xt, yt);
  for (std::size_t i = 0; i < chart.series.size(); ++i) write_series(out, chart, f, i, bar_width);
  if (chart.legend) write_legend(out, chart, right + 12);
  out += "</svg>\n";
  return out;
}

}  // namespace qor::platform::output
