// The chart writer. Coordinates are printed with two decimals, numbers of the data in their
// shortest round-trip form, so the same data always gives the same bytes.
#include "platform/output/svg_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/output/html_pages.h"

namespace qor::platform::output {
namespace {

constexpr double kWidth = 640, kHeight = 400, kRight = 36, kBottom = 56, kLegendWidth = 150;
constexpr std::size_t kRowEntriesMax = 6;

std::string mark_data(const std::string& series, const ChartPoint& p) {
  return " data-x=\"" + number_text(p.x) + "\" data-y=\"" + number_text(p.y) + "\" data-series=\"" +
         escape_markup(series) + "\"";
}

std::vector<ChartPoint> finite_points(const ChartSeries& s) {
  std::vector<ChartPoint> pts;
  pts.reserve(s.points.size());
  for (const auto& p : s.points)
    if (std::isfinite(p.x) && std::isfinite(p.y)) pts.push_back(p);
  return pts;
}

// The distinct x values of all series, ascending.
std::vector<double> distinct_x(const std::vector<std::vector<ChartPoint>>& points) {
  std::vector<double> xs;
  for (const auto& pts : points)
    for (const auto& p : pts) xs.push_back(p.x);
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  return xs;
}

// The smallest distance between two distinct x values (the room of one group of bars).
double smallest_gap(const std::vector<double>& xs) {
  double gap = 0;
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (gap == 0 || xs[i] - xs[i - 1] < gap) gap = xs[i] - xs[i - 1];
  return gap;
}

// Where the bars of a chart stand: the middle of each x value's group in pixels (through
// position), and the group's width.
struct BarLayout {
  std::vector<double> categories;  // non-empty: the x axis is a category axis over these
  double group = 12;
  double position(double x, const Axis& xa, const PlotBox& b) const {
    if (categories.empty()) return xa.at(x, b.x0, b.x1);
    auto it = std::lower_bound(categories.begin(), categories.end(), x);
    return xa.at(static_cast<double>(it - categories.begin()), b.x0, b.x1);
  }
};

// Bars: the bars of one x value stand side by side, one per series, inside the group; where
// that would make them thinner than kThinnest pixels, they stand one in front of the other,
// each later series narrower, so that every bar stays visible.
constexpr double kThinnest = 5;
void write_bars(std::string& out, const Chart& c, const std::vector<ChartPoint>& pts,
                const PlotBox& b, const Axis& xa, const Axis& ya, std::size_t index,
                const BarLayout& layout) {
  const ChartSeries& s = c.series[index];
  std::string colour = series_style(index).colour;
  double base = ya.at(std::clamp(0.0, ya.low, ya.high), b.y1, b.y0);
  double n = static_cast<double>(c.series.size()), k = static_cast<double>(index);
  bool side_by_side = layout.group / n >= kThinnest;
  double width = side_by_side ? layout.group / n : layout.group * (1 - 0.6 * k / n);
  for (const auto& p : pts) {
    double y = ya.at(p.y, b.y1, b.y0), top = std::min(y, base), h = std::fabs(base - y);
    double mid = layout.position(p.x, xa, b);
    double left = side_by_side ? mid - layout.group / 2 + width * k : mid - width / 2;
    double gap = side_by_side && n > 1 ? std::min(1.0, width * 0.1) : 0;
    out += "<rect class=\"bar\" x=\"" + pixel_text(left + gap / 2) + "\" y=\"" + pixel_text(top) +
           "\" width=\"" + pixel_text(width - gap) + "\" height=\"" + pixel_text(h) + "\" fill=\"" +
           colour + "\"" + mark_data(s.name, p) + "/>";
  }
}

// A line (or step line) through the series' points: with at most kMarkedPointsMax points each
// point gets its marker; a longer series is drawn as a simplified line without markers, the
// line telling how many points it stands for.
void write_line(std::string& out, const Chart& c, std::vector<ChartPoint> pts, const PlotBox& b,
                const Axis& xa, const Axis& ya, std::size_t index) {
  const ChartSeries& s = c.series[index];
  SeriesStyle style = series_style(index);
  if (c.kind == TemplateKind::Steps)
    std::stable_sort(pts.begin(), pts.end(),
                     [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
  std::vector<double> vx, vy;  // the vertices in pixels
  vx.reserve(2 * pts.size());
  vy.reserve(2 * pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (c.kind == TemplateKind::Steps && i > 0) {
      vx.push_back(xa.at(pts[i].x, b.x0, b.x1));
      vy.push_back(vy.back());
    }
    vx.push_back(xa.at(pts[i].x, b.x0, b.x1));
    vy.push_back(ya.at(pts[i].y, b.y1, b.y0));
  }
  bool marked = pts.size() <= kMarkedPointsMax;
  if (pts.size() > 1) {
    std::string points;
    for (std::size_t i : drawn_points(vx, vy, marked))
      points += (points.empty() ? "" : " ") + pixel_text(vx[i]) + "," + pixel_text(vy[i]);
    out += "<polyline class=\"line\" points=\"" + points + "\" fill=\"none\" stroke=\"" +
           style.colour + "\" stroke-width=\"2\"" +
           (style.dash.empty() ? std::string() : " stroke-dasharray=\"" + style.dash + "\"") +
           " data-series=\"" + escape_markup(s.name) + "\" data-points=\"" +
           std::to_string(pts.size()) + "\"/>";
  }
  if (!marked) return;
  for (const auto& p : pts)
    out += svg_marker(style, xa.at(p.x, b.x0, b.x1), ya.at(p.y, b.y1, b.y0), mark_data(s.name, p));
}

// The opening of a chart's SVG: the element, its title and the title text.
std::string chart_head(const Chart& chart, bool standalone) {
  std::string out;
  if (standalone) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"qor-chart\" width=\"640\" "
      "height=\"400\" viewBox=\"0 0 640 400\" font-family=\"" +
      std::string(kChartFont) + "\">\n" + kChartStyle;
  out += "<title>" + escape_markup(chart.title) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  out += svg_text(kWidth / 2, 22, "title", chart.title, "middle", 14, kWidth - 24) + "\n";
  return out;
}

// A surface: the points of every vertical value (a row) in the order of their horizontal
// values; between two neighbouring rows, a cell joins the k-th and (k+1)-th points of both,
// filled with the colour of the mean of its corners' values on a scale from the smallest to the
// largest value, which the colour bar at the right shows. Every point is marked in its own
// colour. Cells and points carry their data values.
constexpr double kScaleRoom = 110;
std::string svg_surface(const Chart& chart, bool standalone) {
  std::map<double, std::vector<ChartPoint>> rows;
  std::vector<double> xs, ys, zs;
  for (const auto& s : chart.series)
    for (const auto& p : s.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      rows[p.y].push_back(p);
      xs.push_back(p.x);
      ys.push_back(p.y);
      if (std::isfinite(p.z)) zs.push_back(p.z);
    }
  std::string out = chart_head(chart, standalone);
  if (xs.empty()) {
    out += svg_empty_notice(kWidth / 2, kHeight / 2, kWidth - 80);
    return out + "</svg>\n";
  }
  for (auto& [y, pts] : rows)
    std::stable_sort(pts.begin(), pts.end(),
                     [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
  std::vector<std::string> title = wrap_text(chart.title, 14, kWidth - 24);
  double top = 22 + 17 * static_cast<double>(title.size() - 1);
  PlotBox b{0, top + 24, kWidth - kRight - kScaleRoom, kHeight - kBottom};
  Axis ya = chart.y_dates ? date_axis(ys, b.y1 - b.y0) : number_axis(ys, b.y1 - b.y0, false);
  b.x0 = std::max(60.0, axis_room(ya));
  Axis xa = number_axis(xs, b.x1 - b.x0, true);
  Axis za = number_axis(zs, b.y1 - b.y0, false);
  auto colour = [&](double z) {
    if (!std::isfinite(z)) return diverging_colour(NAN);
    return diverging_colour(za.high > za.low ? 2 * (z - za.low) / (za.high - za.low) - 1 : 0);
  };
  auto px = [&](const ChartPoint& p) { return xa.at(p.x, b.x0, b.x1); };
  auto py = [&](const ChartPoint& p) { return ya.at(p.y, b.y1, b.y0); };
  std::string cells;
  int cell_count = 0;
  for (auto r = rows.begin(); r != rows.end() && std::next(r) != rows.end(); ++r) {
    const auto& lower = r->second;
    const auto& upper = std::next(r)->second;
    const std::size_t n = std::min(lower.size(), upper.size());
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const ChartPoint* corners[] = {&lower[k], &lower[k + 1], &upper[k + 1], &upper[k]};
      double sum = 0;
      int valued = 0;
      std::string points;
      for (const ChartPoint* c : corners) {
        points += (points.empty() ? "" : " ") + pixel_text(px(*c)) + "," + pixel_text(py(*c));
        if (std::isfinite(c->z)) sum += c->z, ++valued;
      }
      const double mean = valued == 4 ? sum / 4 : NAN;
      cells += "<polygon class=\"cell\" points=\"" + points + "\" fill=\"" + colour(mean) +
               "\" stroke=\"#fff\" stroke-width=\"0.5\" data-y0=\"" + number_text(r->first) +
               "\" data-y1=\"" + number_text(std::next(r)->first) + "\" data-z=\"" +
               number_text(mean) + "\"/>";
      ++cell_count;
    }
  }
  out += "<g class=\"surface\" data-cells=\"" + std::to_string(cell_count) + "\" data-rows=\"" +
         std::to_string(rows.size()) + "\">" + cells + "</g>\n";
  out += svg_axes(b, xa, ya, chart.x_label, chart.y_label);
  out += "<g class=\"points\">";
  for (const auto& [y, pts] : rows)
    for (const auto& p : pts)
      out += "<circle class=\"point\" cx=\"" + pixel_text(px(p)) + "\" cy=\"" +
             pixel_text(py(p)) + "\" r=\"3\" fill=\"" + colour(p.z) +
             "\" stroke=\"#333\" stroke-width=\"0.75\" data-x=\"" + number_text(p.x) +
             "\" data-y=\"" + number_text(p.y) + "\" data-z=\"" + number_text(p.z) + "\"/>";
  out += "</g>\n";
  // The colour bar: the scale from the smallest to the largest value, its ticks and title.
  out += "<g class=\"colour-scale\" data-low=\"" + number_text(za.low) + "\" data-high=\"" +
         number_text(za.high) + "\">" +
         svg_colour_bar(b.x1 + 24, 14, b.y0, b.y1, za, chart.z_label) + "</g>\n";
  return out + "</svg>\n";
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

std::string svg_colour_bar(double x, double width, double top, double bottom, const Axis& scale,
                           std::string_view title) {
  std::string out;
  const int steps = 40;
  for (int i = 0; i < steps; ++i) {
    double t = -1 + (2.0 * i + 1) / steps;
    out += "<rect x=\"" + pixel_text(x) + "\" y=\"" +
           pixel_text(bottom - (i + 1) * (bottom - top) / steps) + "\" width=\"" +
           pixel_text(width) + "\" height=\"" + pixel_text((bottom - top) / steps + 0.5) +
           "\" fill=\"" + diverging_colour(t) + "\"/>";
  }
  double widest = 0;
  for (std::size_t i = 0; i < scale.ticks.size(); ++i) {
    double y = scale.at(scale.ticks[i], bottom, top);
    out += "<line x1=\"" + pixel_text(x + width) + "\" y1=\"" + pixel_text(y) + "\" x2=\"" +
           pixel_text(x + width + 4) + "\" y2=\"" + pixel_text(y) + "\" stroke=\"#333\"/>" +
           svg_text(x + width + 7, y + 4, "tick", scale.texts[i], "start", 11, 0,
                    "data-value=\"" + number_text(scale.ticks[i]) + "\"");
    widest = std::max(widest, text_width(scale.texts[i], 11));
  }
  const double tx = x + width + 7 + widest + 18, ty = (top + bottom) / 2;
  return out + svg_text(tx, ty, "scale-title", title, "middle", 12, bottom - top,
                        "transform=\"rotate(-90 " + pixel_text(tx) + " " + pixel_text(ty) + ")\"");
}

std::string svg_chart(const Chart& chart, bool standalone) {
  if (chart.kind == TemplateKind::Surface) return svg_surface(chart, standalone);
  bool bars = chart.kind == TemplateKind::Bars;
  std::vector<std::vector<ChartPoint>> points;
  for (const auto& s : chart.series) points.push_back(finite_points(s));
  std::vector<LegendEntry> entries;
  if (chart.legend || chart.series.size() > 1) {
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
      SeriesStyle style = series_style(i);
      bool marked = points[i].size() <= kMarkedPointsMax;
      entries.push_back({chart.series[i].name, style.colour,
                         bars     ? LegendEntry::Box
                         : marked ? LegendEntry::Point
                                  : LegendEntry::Line,
                         style.dash, style.marker});
    }
  }
  // A few short entries stand in one row under the title, leaving the plot the whole width;
  // more take a column at the right.
  bool row = !entries.empty() && entries.size() <= kRowEntriesMax &&
             legend_row_width(entries) <= kWidth - 2 * kRight;
  double right = kWidth - kRight - (!entries.empty() && !row ? kLegendWidth : 0);
  std::vector<std::string> title = wrap_text(chart.title, 14, kWidth - 24);
  double top = 22 + 17 * static_cast<double>(title.size() - 1);
  std::vector<double> xs, ys;
  std::size_t total = 0;
  for (const auto& pts : points) total += pts.size();
  xs.reserve(total);
  ys.reserve(total);
  for (const auto& pts : points)
    for (const auto& p : pts) xs.push_back(p.x), ys.push_back(p.y);
  std::string out = chart_head(chart, standalone);
  if (xs.empty()) {
    // Nothing to draw: no axes over a made-up range, the notice instead.
    out += svg_empty_notice(kWidth / 2, kHeight / 2, kWidth - 80);
    return out + "</svg>\n";
  }
  PlotBox b{0, top + (row ? 44 : 24), right, kHeight - kBottom};
  Axis ya = number_axis(ys, b.y1 - b.y0, false, bars);
  double widest = 0;
  for (const auto& t : ya.texts) widest = std::max(widest, text_width(t, 11));
  b.x0 = std::max(60.0, 7 + widest + 8 + 12 + 10);
  BarLayout layout;
  Axis xa;
  std::vector<double> categories = distinct_x(points);
  if (bars && categories.size() >= 3) {
    // Three values or more stand evenly apart as categories, each with a group of bars as wide
    // as the plot allows, whatever the distance between the values.
    layout.categories = categories;
    xa = category_axis(categories, b.x1 - b.x0, chart.x_dates);
    layout.group = 0.8 * (b.x1 - b.x0) / static_cast<double>(categories.size());
  } else if (bars) {
    // One or two values on a number or date axis, half the distance between them (or a tenth
    // of the plot) to spare at both ends, so that the outer bars stay inside the plot.
    double gap = smallest_gap(categories);
    double lo = categories.front(), hi = categories.back();
    double pad = gap > 0 ? gap / 2 : hi > lo ? (hi - lo) / 10 : 1;
    xs.push_back(lo - pad);
    xs.push_back(hi + pad);
    xa = chart.x_dates ? date_axis(xs, b.x1 - b.x0) : number_axis(xs, b.x1 - b.x0, true);
    layout.group = gap > 0 ? 0.8 * gap / (xa.high - xa.low) * (b.x1 - b.x0) : 0.2 * (b.x1 - b.x0);
  } else {
    xa = chart.x_dates ? date_axis(xs, b.x1 - b.x0) : number_axis(xs, b.x1 - b.x0, true);
  }
  out += svg_axes(b, xa, ya, chart.x_label, chart.y_label, false, layout.categories);
  if (bars && ya.low < 0 && ya.high > 0) {
    // The zero line the bars grow from, where the axis does not start at zero.
    std::string y0 = pixel_text(ya.at(0, b.y1, b.y0));
    out += "<line class=\"baseline\" x1=\"" + pixel_text(b.x0) + "\" y1=\"" + y0 + "\" x2=\"" +
           pixel_text(b.x1) + "\" y2=\"" + y0 + "\" stroke=\"#333\" stroke-width=\"1\"/>\n";
  }
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    out += "<g class=\"series\" data-series=\"" + escape_markup(chart.series[i].name) + "\">";
    if (bars)
      write_bars(out, chart, points[i], b, xa, ya, i, layout);
    else
      write_line(out, chart, std::move(points[i]), b, xa, ya, i);
    out += "</g>\n";
  }
  if (row)
    out += svg_legend_row((kWidth - legend_row_width(entries)) / 2, top + 12, entries);
  else if (!entries.empty())
    out += svg_legend(right + 16, b.y0, kLegendWidth - 16, entries);
  out += "</svg>\n";
  return out;
}

}  // namespace qor::platform::output
