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

constexpr double kWidth = 640, kHeight = 400, kRight = 36, kBottom = 56, kLegendWidth = 150;

std::string mark_data(const std::string& series, const ChartPoint& p) {
  return " data-x=\"" + number_text(p.x) + "\" data-y=\"" + number_text(p.y) + "\" data-series=\"" +
         escape_markup(series) + "\"";
}

std::vector<ChartPoint> finite_points(const ChartSeries& s) {
  std::vector<ChartPoint> pts;
  for (const auto& p : s.points)
    if (std::isfinite(p.x) && std::isfinite(p.y)) pts.push_back(p);
  return pts;
}

// The smallest distance between two distinct x values (the room of one group of bars).
double smallest_gap(const Chart& c) {
  std::vector<double> xs;
  for (const auto& s : c.series)
    for (const auto& p : finite_points(s)) xs.push_back(p.x);
  std::sort(xs.begin(), xs.end());
  double gap = 0;
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (xs[i] > xs[i - 1] && (gap == 0 || xs[i] - xs[i - 1] < gap)) gap = xs[i] - xs[i - 1];
  return gap;
}

void write_series(std::string& out, const Chart& c, const PlotBox& b, const Axis& xa,
                  const Axis& ya, std::size_t index, double slot) {
  const ChartSeries& s = c.series[index];
  const char* colour = series_colour(index);
  std::vector<ChartPoint> pts = finite_points(s);
  auto px = [&](double x) { return xa.at(x, b.x0, b.x1); };
  auto py = [&](double y) { return ya.at(y, b.y1, b.y0); };
  out += "<g class=\"series\" data-series=\"" + escape_markup(s.name) + "\">";
  if (c.kind == TemplateKind::Bars) {
    // The bars of one x value stand side by side, one per series, inside the x value's slot.
    double base = py(std::clamp(0.0, ya.low, ya.high));
    double n = static_cast<double>(c.series.size()), width = slot / n;
    for (const auto& p : pts) {
      double y = py(p.y), top = std::min(y, base), h = std::fabs(base - y);
      double left = px(p.x) - slot / 2 + width * static_cast<double>(index);
      out += "<rect class=\"bar\" x=\"" + pixel_text(left + width * 0.05) + "\" y=\"" +
             pixel_text(top) + "\" width=\"" + pixel_text(width * 0.9) + "\" height=\"" +
             pixel_text(h) + "\" fill=\"" + colour + "\"" + mark_data(s.name, p) + "/>";
    }
  } else {
    if (c.kind == TemplateKind::Steps)
      std::stable_sort(pts.begin(), pts.end(),
                       [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
    std::string points;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      if (c.kind == TemplateKind::Steps && i > 0)
        points += pixel_text(px(pts[i].x)) + "," + pixel_text(py(pts[i - 1].y)) + " ";
      points += pixel_text(px(pts[i].x)) + "," + pixel_text(py(pts[i].y)) + " ";
    }
    if (!points.empty()) points.pop_back();
    if (pts.size() > 1)
      out += "<polyline fill=\"none\" stroke=\"" + std::string(colour) +
             "\" stroke-width=\"2\" points=\"" + points + "\"/>";
    for (const auto& p : pts)
      out += "<circle cx=\"" + pixel_text(px(p.x)) + "\" cy=\"" + pixel_text(py(p.y)) +
             "\" r=\"3.5\" fill=\"" + colour + "\"" + mark_data(s.name, p) + "/>";
  }
  out += "</g>\n";
}

}  // namespace

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : valid_utf8(text)) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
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

std::string svg_chart(const Chart& chart, bool standalone) {
  bool legend = chart.legend || chart.series.size() > 1;
  double right = kWidth - kRight - (legend ? kLegendWidth : 0);
  std::vector<std::string> title = wrap_text(chart.title, 14, kWidth - 24);
  double top = 22 + 17 * static_cast<double>(title.size() - 1);
  std::vector<double> xs, ys;
  for (const auto& s : chart.series)
    for (const auto& p : finite_points(s)) xs.push_back(p.x), ys.push_back(p.y);
  bool bars = chart.kind == TemplateKind::Bars;
  PlotBox b{0, top + 24, right, kHeight - kBottom};
  Axis ya = number_axis(ys, b.y1 - b.y0, false, bars);
  double widest = 0;
  for (const auto& t : ya.texts) widest = std::max(widest, text_width(t, 11));
  b.x0 = std::max(60.0, 7 + widest + 8 + 12 + 10);
  double slot = 12;
  if (bars) {
    // Half the smallest gap of room at both ends, so that the outer bars stay inside the plot.
    double gap = smallest_gap(chart);
    double lo = xs.empty() ? 0 : *std::min_element(xs.begin(), xs.end());
    double hi = xs.empty() ? 1 : *std::max_element(xs.begin(), xs.end());
    double pad = gap > 0 ? gap / 2 : hi > lo ? (hi - lo) / 10 : 1;
    xs.push_back(lo - pad);
    xs.push_back(hi + pad);
  }
  Axis xa = chart.x_dates ? date_axis(xs, b.x1 - b.x0) : number_axis(xs, b.x1 - b.x0, true);
  if (bars) {
    double gap = smallest_gap(chart);
    double span = xa.high - xa.low;
    slot = gap > 0 ? 0.8 * gap / span * (b.x1 - b.x0) : 0.1 * (b.x1 - b.x0);
  }
  std::string out;
  if (standalone) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"qor-chart\" width=\"640\" "
      "height=\"400\" viewBox=\"0 0 640 400\" font-family=\"" +
      std::string(kChartFont) + "\">\n";
  out += "<title>" + escape_markup(chart.title) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  out += svg_text(kWidth / 2, 22, "title", chart.title, "middle", 14, kWidth - 24) + "\n";
  out += svg_axes(b, xa, ya, chart.x_label, chart.y_label);
  for (std::size_t i = 0; i < chart.series.size(); ++i)
    write_series(out, chart, b, xa, ya, i, slot);
  if (legend) {
    std::vector<LegendEntry> entries;
    for (std::size_t i = 0; i < chart.series.size(); ++i)
      entries.push_back(
          {chart.series[i].name, series_colour(i), bars ? LegendEntry::Box : LegendEntry::Point});
    out += svg_legend(right + 16, b.y0, kLegendWidth - 16, entries);
  }
  out += "</svg>\n";
  return out;
}

}  // namespace qor::platform::output
