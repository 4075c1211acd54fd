// The graph displays of the result graphs: the frame entries QORHELP.RSKGRAF.BYDSPPLC (profit and
// loss curve), BYDSPPLS (surface), BYDSPPDF (density with its statistics and risk-factor
// importance) and BYDSPSIM (simulation statistics over time), and the BY-group selector BYTABCC.
// A display reads the graph's information list whose id its argument list carries (BYNAV) and
// draws the current BY group from the documented DISPLAY items (curves and surfaces also title
// their factor axes with the labels of their risk factors, read from the data set shown), as an
// SVG file <GRAPHDIR>/<libref>_<member>/g<group>.svg, and rewrites index.html beside it with
// every group drawn so far under its BY line, a group without data marked as such. It draws
// again whenever the owner reports that the graph moved (fmtskr). The entries also run without
// a screen, so that a server or `qor graph` draws them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/formats.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/options.h"
#include "platform/output/html_pages.h"
#include "platform/output/output_state.h"
#include "platform/output/svg_writer.h"
#include "platform/screen/screen.h"

namespace qor::platform::output {
namespace {

using screen::Screen;

constexpr int kMsgSet = 598;
constexpr int kMsgWritten = 9300, kMsgCannotWrite = 9301, kMsgNoList = 9302;

// ---- Reading the information list ----

std::string trim(std::string s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string text_of(const SLIST* l, const char* name) {
  char buf[1024];
  int n = 0;
  if (!l || slgnc(l, name, -1, buf, sizeof buf, &n) != 0) return {};
  return trim(buf);
}

double number_of(const SLIST* l, const char* name) {
  double v = NAN;
  if (!l || slgnd(l, name, -1, &v, NAN) != 0) return NAN;
  return v;
}

const SLIST* sub(const SLIST* l, const char* name) {
  int id = 0;
  if (!l || slgnl(l, name, -1, &id) != 0 || id <= 0) return nullptr;
  return slistp(nullptr, id);
}

const SLIST* sub_at(const SLIST* l, int position) {
  int id = 0;
  if (!l || slitml(l, position, &id) != 0 || id <= 0) return nullptr;
  return slistp(nullptr, id);
}

std::string item_name(const SLIST* l, int position) {
  SLITEM it{};
  if (!l || slitem(l, position, &it) != 0 || !it.name) return {};
  return trim(std::string(it.name, static_cast<std::size_t>(std::max(it.name_len, 0))));
}

// The rows of a coordinate list (each a sublist of named values).
std::vector<const SLIST*> rows_of(const SLIST* l) {
  std::vector<const SLIST*> rows;
  for (int i = 1, n = slnitm(l); i <= n; ++i)
    if (const SLIST* r = sub_at(l, i)) rows.push_back(r);
  return rows;
}

// The text of a list's item at position, without its blanks.
std::string text_at(const SLIST* l, int position) {
  char buf[256];
  int n = 0;
  if (!l || slitmc(l, position, buf, sizeof buf, &n) != 0) return {};
  return trim(std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, 255))));
}

// Whether two variable names are the same name (names ignore case).
bool same_name(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

// Whether a class variable's value is its total: "+" for a character variable, the missing
// value ("." or the special missing "._", "_" as a key) for a numeric one, blank for either.
bool total_value(const std::string& value) {
  return value.empty() || value == "+" || value == "." || value == "_" || value == "._";
}

// Whether "." is a value of its own of a BY variable rather than its total: when some cells
// have a missing value of it, the graph holds the total as "_" (graphs/by_navigator.cpp).
bool dot_is_a_value(const SLIST* info, const std::string& variable) {
  const SLIST* values = sub(sub(sub(info, "BYINFO"), variable.c_str()), "VALUES");
  for (int i = 1, n = slnitm(values); i <= n; ++i) {
    std::string v = text_at(values, i);
    if (v == "_" || v == "._") return true;
  }
  return false;
}

// Whether the group at position group of BYGRPINFO is the grand total: every class variable
// (CCVARS) stands on its total in it. A graph without BY variables has one group, all of its
// data, which is its total too.
bool grand_total(const SLIST* info, int group) {
  const SLIST* groups = sub(info, "BYGRPINFO");
  if (slnitm(groups) <= 0) return true;
  const SLIST* values = sub_at(groups, group);
  const SLIST* classes = sub(info, "CCVARS");
  int seen = 0;
  for (int k = 1, n = slnitm(values); k <= n; ++k) {
    std::string name = item_name(values, k);
    bool cls = false;
    for (int c = 1, m = slnitm(classes); c <= m && !cls; ++c)
      cls = same_name(item_name(classes, c), name);
    if (!cls) continue;
    std::string value = text_at(values, k);
    if (!total_value(value) || (value == "." && dot_is_a_value(info, name))) return false;
    ++seen;
  }
  return seen > 0;
}

// The current group's BY values as NAME=VALUE pairs separated by "|".
std::string by_values(const SLIST* info) {
  const SLIST* by = sub(info, "BYGROUP");
  std::string out;
  for (int k = 1, n = slnitm(by); k <= n; ++k)
    out += (k > 1 ? "|" : "") + item_name(by, k) + "=" + text_of(sub_at(by, k), "VALUE");
  return out;
}

// ---- Drawing ----

// The format of a variable: from the graph's FORMATS, else from its description in DISPVARS.
std::string format_of(const SLIST* info, const SLIST* formats, const std::string& variable) {
  std::string f = text_of(formats, variable.c_str());
  return f.empty() ? text_of(sub(sub(info, "DISPVARS"), variable.c_str()), "FORMAT") : f;
}

// A horizontal axis over the values: dates when the variable's format is a date format.
Axis x_axis_of(const std::vector<double>& values, const std::string& format, double pixels) {
  return is_date_format(format) ? date_axis(values, pixels) : number_axis(values, pixels, true);
}

// A catalogue text of this system (598/number).
std::string message(int number) {
  char buf[300];
  int n = wkread(kMsgSet, number, buf, sizeof buf);
  return n > 0 ? trim(std::string(buf, static_cast<std::size_t>(std::min(n, 299)))) : std::string();
}

// The unit a title ends with, "(USD)" or "(thousands of USD)"; empty without one.
std::string unit_of(const std::string& title) {
  if (title.empty() || title.back() != ')') return {};
  std::size_t open = title.rfind('(');
  return open == std::string::npos ? std::string() : title.substr(open);
}

// A label with its unit replaced by the unit of the scaled values (a label without a unit gets
// it appended).
std::string with_unit(const std::string& label, const std::string& unit) {
  if (unit.empty()) return label;
  std::string base = label;
  if (!base.empty() && base.back() == ')' && base.rfind(" (") != std::string::npos)
    base.erase(base.rfind(" ("));
  return base + " " + unit;
}

// How a line is drawn: its class, the series (variable) it shows, the statistic it stands for
// (empty for none; its colour is then the statistic's in every chart), its style and width,
// and whether its points get markers.
struct LineStyle {
  const char* cls = "line";
  std::string series;
  std::string statistic;
  SeriesStyle style;
  const char* width = "2";
  bool markers = false;
};

// A line through the finite points. A line of many points is drawn without markers and through
// the points that keep its shape within half a pixel; data-points says how many points it stands
// for, data-x and data-y carry the values of the points drawn. A line of few points keeps every
// point, each with a marker when asked (so that a single point shows).
void path(std::string& out, const LineStyle& line, const PlotBox& b, const Axis& xs, const Axis& ys,
          const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> px, py, vx, vy;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
    px.push_back(xs.at(x[i], b.x0, b.x1));
    py.push_back(ys.at(y[i], b.y1, b.y0));
    vx.push_back(x[i]);
    vy.push_back(y[i]);
  }
  if (px.empty()) return;
  bool many = px.size() > kMarkedPointsMax;
  std::vector<std::size_t> kept = drawn_points(px, py, !many);
  std::string statistic = line.statistic.empty()
                              ? std::string()
                              : " data-statistic=\"" + escape_markup(line.statistic) + "\"";
  std::string series = " data-series=\"" + escape_markup(line.series) + "\"";
  std::string d = path_data(px, py, kept), dots, xt, yt;
  for (std::size_t i : kept) {
    xt += (xt.empty() ? "" : " ") + number_text(vx[i]);
    yt += (yt.empty() ? "" : " ") + number_text(vy[i]);
    if (line.markers && !many)
      dots += svg_marker(line.style, px[i], py[i],
                         "data-x=\"" + number_text(vx[i]) + "\" data-y=\"" + number_text(vy[i]) +
                             "\"" + series + statistic);
  }
  out +=
      std::string("<path class=\"") + line.cls + "\" d=\"" + d + "\" fill=\"none\" stroke=\"" +
      line.style.colour + "\" stroke-width=\"" + line.width + "\"" +
      (line.style.dash.empty() ? std::string() : " stroke-dasharray=\"" + line.style.dash + "\"") +
      series + statistic + " data-points=\"" + std::to_string(px.size()) + "\" data-x=\"" + xt +
      "\" data-y=\"" + yt + "\"/>\n" + (dots.empty() ? "" : dots + "\n");
}

// The style of a statistic's line: its colour, solid for the estimate and dashed for the
// confidence limits (alike in every chart), with the marker given.
SeriesStyle statistic_style(const std::string& statistic, int marker = 0) {
  bool bound = statistic == "VaR lower" || statistic == "VaR upper";
  return SeriesStyle{statistic_colour(statistic), bound ? "4 3" : "", marker};
}

// A line of that class and series showing a statistic, in the statistic's colour.
LineStyle statistic_line(const char* cls, const std::string& series, const char* statistic,
                         const char* dash) {
  LineStyle line;
  line.cls = cls;
  line.series = series;
  line.statistic = statistic;
  line.style = SeriesStyle{statistic_colour(statistic), dash, 0};
  return line;
}

// The legend entry of a line drawn in that style.
LegendEntry legend_entry(const std::string& text, const SeriesStyle& style, bool markers) {
  LegendEntry e;
  e.text = text;
  e.colour = style.colour;
  e.mark = markers              ? LegendEntry::Point
           : style.dash.empty() ? LegendEntry::Line
                                : LegendEntry::Dashed;
  e.dash = style.dash;
  e.marker = style.marker;
  return e;
}

// The notice of a plot (or a whole group) without data, centred in the box: no axes are drawn.
std::string empty_notice(const PlotBox& b) {
  return svg_empty_notice((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, b.x1 - b.x0);
}

bool any_finite(const std::vector<double>& values) {
  return std::any_of(values.begin(), values.end(), [](double d) { return std::isfinite(d); });
}

struct View {
  std::string frame, libref, member, byline;
  int group = 1;
  long tab = 1;
  const SLIST* info = nullptr;
  const SLIST* display = nullptr;
  // The labels of the risk factors the graph shows, by name.
  const std::map<std::string, std::string>* factor_labels = nullptr;
  // Set by the drawing: the group has nothing to show (every amount missing).
  bool empty = false;
  std::string item(const char* name) const { return text_of(display, name); }
};

// A display's SVG: the titles and BY line centred and wrapped to the width, and the body below
// them, moved down (and the picture made taller) by the lines the wrapping adds.
std::string framed(const View& v, double width, double height, const std::string& body) {
  double room = width - 24;
  std::size_t n1 = wrap_text(v.item("TITLE1"), 15, room).size();
  std::size_t n2 = wrap_text(v.item("TITLE2"), 12, room).size();
  std::size_t n3 = wrap_text(v.byline, 12, room).size();
  double y2 = 40 + 18 * static_cast<double>(n1 - 1);
  double y3 = y2 + 16 + 14.4 * static_cast<double>(n2 - 1);
  double extra = y3 - 56 + 14.4 * static_cast<double>(n3 - 1);
  height += extra;
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"qor-graph\" width=\"" +
                    pixel_text(width) + "\" height=\"" + pixel_text(height) + "\" viewBox=\"0 0 " +
                    pixel_text(width) + " " + pixel_text(height) + "\" font-family=\"" +
                    kChartFont + "\" data-frame=\"" + escape_markup(v.frame) + "\" data-group=\"" +
                    std::to_string(v.group) + "\" data-tab=\"" + std::to_string(v.tab) +
                    "\" data-scale=\"" + number_text(number_of(v.display, "SCALE")) +
                    "\" data-by=\"" + escape_markup(by_values(v.info)) + "\">\n" + kChartStyle;
  out += "<title>" + escape_markup(v.item("TITLE1")) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  out += svg_text(width / 2, 22, "title1", v.item("TITLE1"), "middle", 15, room) + "\n";
  out += svg_text(width / 2, y2, "title2", v.item("TITLE2"), "middle", 12, room) + "\n";
  out += svg_text(width / 2, y3, "byline", v.byline, "middle", 12, room) + "\n";
  if (extra > 0)
    return out + "<g transform=\"translate(0 " + pixel_text(extra) + ")\">\n" + body +
           "</g>\n</svg>\n";
  return out + body + "</svg>\n";
}

std::vector<double> column(const std::vector<const SLIST*>& rows, const std::string& name) {
  std::vector<double> values;
  for (const SLIST* r : rows) values.push_back(number_of(r, name.c_str()));
  return values;
}

// The name of a coordinate row's first item: the X variable.
std::string first_variable(const std::vector<const SLIST*>& rows) {
  return rows.empty() ? std::string() : item_name(rows.front(), 1);
}

// The label of a variable: from LABELS, else from its description in DISPVARS, else its name.
std::string label_or(const SLIST* info, const SLIST* labels, const std::string& name) {
  for (int i = 1, n = slnitm(labels); i <= n; ++i) {
    std::string item = item_name(labels, i);
    if (same_name(item, name)) {
      char buf[300];
      int len = 0;
      if (slitmc(labels, i, buf, sizeof buf, &len) == 0 && len > 0)
        return trim(std::string(buf, static_cast<std::size_t>(std::min(len, 299))));
    }
  }
  std::string described = text_of(sub(sub(info, "DISPVARS"), name.c_str()), "LABEL");
  return described.empty() ? name : described;
}

// The label of the scaled amount: the variable's label with the unit of the title.
std::string amount_label(const View& v, const SLIST* labels, const std::string& variable) {
  return with_unit(label_or(v.info, labels, variable), unit_of(v.item("TITLE1")));
}

// The text that names a risk factor: its label in the data, else its name.
std::string factor_text(const View& v, const std::string& name) {
  if (v.factor_labels) {
    auto it = v.factor_labels->find(name);
    if (it != v.factor_labels->end() && !it->second.empty()) return it->second;
  }
  return name;
}

// The title of a factor axis: the label of the risk factor the group shows (the factor named
// by its BY variable NAME or NAME2, labelled in the data set), else the factor's name; the
// variable's own label when the group names no factor.
std::string factor_title(const View& v, const char* by_variable, const std::string& fallback) {
  std::string name = text_of(sub(sub(v.info, "BYGROUP"), by_variable), "VALUE");
  return name.empty() ? fallback : factor_text(v, name);
}

// PLC: the curve of SCALED against the first coordinate, with a marker at each point while the
// points are few; a group whose amounts are all missing shows the empty-group notice instead.
std::string draw_curve(View& v) {
  const SLIST* coords = sub(v.display, "COORDS");
  const SLIST* datalist = sub(v.display, "DATALIST");
  const SLIST* formats = sub(datalist, "FORMATS");
  const SLIST* labels = sub(datalist, "LABELS");
  auto rows = rows_of(coords);
  std::string xvar = first_variable(rows);
  std::string yvar = rows.empty() ? std::string() : item_name(rows.front(), 2);
  std::vector<double> x = column(rows, xvar), y = column(rows, "SCALED");
  PlotBox b{0, 80, 620, 380};
  if (!any_finite(y)) {
    v.empty = true;
    b.x0 = 90;
    return framed(v, 660, 440, empty_notice(b));
  }
  Axis ys = number_axis(y, b.y1 - b.y0, false);
  b.x0 = std::max(90.0, axis_room(ys));
  Axis xs = x_axis_of(x, format_of(v.info, formats, xvar), b.x1 - b.x0);
  std::string out = svg_axes(b, xs, ys, factor_title(v, "NAME", label_or(v.info, labels, xvar)),
                             amount_label(v, labels, yvar));
  LineStyle line;
  line.cls = "curve";
  line.series = yvar;
  line.style = series_style(0);
  line.markers = true;
  path(out, line, b, xs, ys, x, y);
  return framed(v, 660, 440, out);
}

// The distinct finite values, in ascending order.
std::vector<double> distinct(std::vector<double> values) {
  values.erase(
      std::remove_if(values.begin(), values.end(), [](double d) { return !std::isfinite(d); }),
      values.end());
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// The edges of the cells of a grid over the distinct values: halfway between neighbours, and
// half a gap beyond the first and the last (one value: a cell of 10 % of it, or of 1, around it).
std::vector<double> cell_edges(const std::vector<double>& values) {
  std::vector<double> edges;
  if (values.empty()) return edges;
  if (values.size() == 1) {
    double half = values[0] == 0 ? 0.5 : std::fabs(values[0]) * 0.05;
    return {values[0] - half, values[0] + half};
  }
  edges.push_back(values[0] - (values[1] - values[0]) / 2);
  for (std::size_t i = 1; i < values.size(); ++i) edges.push_back((values[i - 1] + values[i]) / 2);
  edges.push_back(values.back() + (values.back() - values[values.size() - 2]) / 2);
  return edges;
}

// A surface of more cells than this draws them as bands of one colour step each, so that a large
// grid (60 by 40 points already) stays a small file that draws at once, on a page of many; the
// steps of the colour scale on each side of 0.
constexpr std::size_t kCellsDrawnAlone = 1000;
constexpr int kColourSteps = 50;

// PLS: a cell per X and Z value coloured by SCALED on a scale centred at zero, each cell at the
// place of its own two values (a value missing from the grid leaves its cells out, and moves no
// other cell), with a titled colour bar; a large grid in bands of equal colour.
std::string draw_surface(View& v) {
  const SLIST* coords = sub(v.display, "COORDS");
  const SLIST* datalist = sub(v.display, "DATALIST");
  const SLIST* labels = sub(datalist, "LABELS");
  auto rows = rows_of(coords);
  std::string xvar = first_variable(rows);
  std::string zvar = rows.empty() ? std::string() : item_name(rows.front(), 2);
  std::string yvar = rows.empty() ? std::string() : item_name(rows.front(), 3);
  std::vector<double> xv = column(rows, xvar), zv = column(rows, zvar);
  std::vector<double> scaled = column(rows, "SCALED");
  if (!any_finite(scaled)) {
    v.empty = true;
    return framed(v, 760, 440, empty_notice(PlotBox{90, 80, 560, 380}));
  }
  std::vector<double> xd = distinct(xv), zd = distinct(zv);
  std::vector<double> xe = cell_edges(xd), ze = cell_edges(zd);
  double largest = 0;
  for (double s : scaled)
    if (std::isfinite(s)) largest = std::max(largest, std::fabs(s));
  Axis cs = number_axis({-largest, largest}, 300, false);
  double bound = std::max(std::fabs(cs.low), std::fabs(cs.high));
  PlotBox b{0, 80, 560, 380};
  Axis zs = ze.empty() ? Axis{} : span_axis(ze.front(), ze.back(), b.y1 - b.y0, false);
  b.x0 = std::max(90.0, axis_room(zs));
  Axis xs = xe.empty() ? Axis{} : span_axis(xe.front(), xe.back(), b.x1 - b.x0, true);
  std::string out;
  if (!xd.empty() && !zd.empty()) {
    // A grid of many cells is drawn as one shape per colour step of the scale (the colour bar's
    // steps, finer), its values listed once on the group: X-major over the distinct X and Z
    // values, "." where a cell is missing. Cell edges lie on whole pixels, so that neighbouring
    // cells meet without a seam.
    bool banded = xd.size() * zd.size() > kCellsDrawnAlone;
    std::map<long, std::string> bands;
    std::vector<double> grid(banded ? xd.size() * zd.size() : 0, NAN);
    std::string cells;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!std::isfinite(xv[i]) || !std::isfinite(zv[i])) continue;
      auto ix =
          static_cast<std::size_t>(std::lower_bound(xd.begin(), xd.end(), xv[i]) - xd.begin());
      auto iz =
          static_cast<std::size_t>(std::lower_bound(zd.begin(), zd.end(), zv[i]) - zd.begin());
      double left = xs.at(xe[ix], b.x0, b.x1), right = xs.at(xe[ix + 1], b.x0, b.x1);
      double top = zs.at(ze[iz + 1], b.y1, b.y0), bottom = zs.at(ze[iz], b.y1, b.y0);
      double s = scaled[i];
      double t = !std::isfinite(s) ? NAN : bound > 0 ? s / bound : 0;
      if (banded) {
        long step = std::isfinite(t) ? std::lround(t * kColourSteps) : kColourSteps + 1;
        bands[step] += "M" + pixel_text(left) + " " + pixel_text(top) + "H" + pixel_text(right) +
                       "V" + pixel_text(bottom) + "H" + pixel_text(left) + "z";
        grid[ix * zd.size() + iz] = s;
        continue;
      }
      cells += "<rect class=\"cell\" x=\"" + pixel_text(left) + "\" y=\"" + pixel_text(top) +
               "\" width=\"" + pixel_text(right - left) + "\" height=\"" +
               pixel_text(bottom - top) + "\" fill=\"" + diverging_colour(t) + "\" data-x=\"" +
               number_text(xv[i]) + "\" data-z=\"" + number_text(zv[i]) + "\" data-y=\"" +
               number_text(s) + "\"/>";
    }
    if (banded) {
      auto list = [](const std::vector<double>& values) {
        std::string text;
        for (double d : values) text += (text.empty() ? "" : " ") + number_text(d);
        return text;
      };
      out += "<g class=\"cells\" shape-rendering=\"crispEdges\" data-cells=\"" +
             std::to_string(grid.size()) + "\" data-x=\"" + list(xd) + "\" data-z=\"" + list(zd) +
             "\" data-y=\"" + list(grid) + "\">";
      for (const auto& [step, d] : bands)
        out +=
            "<path class=\"cell-band\" d=\"" + d + "\" fill=\"" +
            diverging_colour(step > kColourSteps ? NAN : static_cast<double>(step) / kColourSteps) +
            "\"/>";
    } else {
      out += "<g class=\"cells\" shape-rendering=\"crispEdges\">" + cells;
    }
    out += "</g>\n";
  }
  out += svg_axes(b, xs, zs, factor_title(v, "NAME", label_or(v.info, labels, xvar)),
                  factor_title(v, "NAME2", label_or(v.info, labels, zvar)));
  // The colour bar: the scale from -bound to bound, its ticks and its title with the unit.
  out += "<g class=\"colour-scale\">" +
         svg_colour_bar(600, 16, b.y0, b.y1, cs, amount_label(v, labels, yvar)) + "</g>\n";
  return framed(v, 760, 440, out);
}

// Horizontal bars of values by name (risk-factor importance), largest first, each labelled with
// its text, with a value axis under them; a bar band of 22 pixels per name.
double bars(std::string& out, double top, const std::vector<std::string>& names,
            const std::vector<std::string>& texts, const std::vector<double>& values) {
  if (names.empty()) return top;
  std::vector<std::size_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto value = [&](std::size_t i) {
    return i < values.size() && std::isfinite(values[i]) ? values[i] : -INFINITY;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return value(a) > value(b); });
  double widest = 0;
  for (const auto& t : texts) widest = std::max(widest, text_width(t, 11));
  PlotBox b{std::clamp(widest + 16, 120.0, 320.0), top, 560,
            top + 22 * static_cast<double>(names.size())};
  Axis xs = number_axis(values, b.x1 - b.x0, true, true);
  out += "<g class=\"importance\">";
  out += svg_axes(b, xs, Axis{0, 1, 0, false, {}, {}}, message(7340), "");
  double h = 22, base = xs.at(0, b.x0, b.x1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::size_t i = order[k];
    double v = i < values.size() ? values[i] : NAN;
    double end = std::isfinite(v) ? xs.at(v, b.x0, b.x1) : base;
    double y = b.y0 + static_cast<double>(k) * h;
    out += "<rect class=\"bar\" x=\"" + pixel_text(std::min(base, end)) + "\" y=\"" +
           pixel_text(y + h * 0.15) + "\" width=\"" +
           pixel_text(std::max(std::fabs(end - base), 0.5)) + "\" height=\"" + pixel_text(h * 0.7) +
           "\" fill=\"" + series_colour(0) + "\" data-name=\"" + escape_markup(names[i]) +
           "\" data-value=\"" + number_text(v) + "\"/>" +
           svg_text(b.x0 - 6, y + h / 2 + 4, "bar-label", texts[i], "end", 11);
  }
  out += "</g>\n";
  return b.y1 + 50;
}

// The unit a title names in parentheses at its end ("millions of USD" of "Simulated profit and
// loss (millions of USD)"); empty when it names none.
std::string title_unit(const std::string& title) {
  std::size_t open = title.rfind('(');
  if (title.empty() || title.back() != ')' || open == std::string::npos) return {};
  return title.substr(open + 1, title.size() - open - 2);
}

// The statistics table: a row per row of STATS, the estimate right-aligned in a table 230 wide
// and the statistic's name wrapped to the room the estimates leave, under a caption that names
// the unit of its amounts (the scale of the chart's amount axis, in which the extraction writes
// them) when there is one; the height it takes.
double stats_table(std::string& out, double x, double y, const SLIST* stats,
                   const std::string& unit) {
  auto rows = rows_of(stats);
  double widest = 0;
  for (const SLIST* r : rows) widest = std::max(widest, text_width(text_of(r, "TEXT"), 11));
  double room = std::max(80.0, 230 - widest - 12);
  out += "<g class=\"stats\">";
  double yy = y;
  if (!unit.empty() && !rows.empty()) {
    out += svg_text(x, yy, "stats-caption", "Amounts in " + unit, "start", 11, 230);
    yy += 16 + 13.2 * static_cast<double>(wrap_text("Amounts in " + unit, 11, 230).size() - 1);
  }
  for (const SLIST* r : rows) {
    std::string statistic = text_of(r, "STATISTIC"), text = text_of(r, "TEXT");
    out += svg_text(x, yy, "statistic", statistic, "start", 11, room,
                    "data-statistic=\"" + escape_markup(statistic) + "\" data-estimate=\"" +
                        number_text(number_of(r, "ESTIMATE")) + "\"") +
           svg_text(x + 230, yy, "estimate", text, "end", 11);
    yy += 16 + 13.2 * static_cast<double>(wrap_text(statistic, 11, room).size() - 1);
  }
  out += "</g>\n";
  return yy - y;
}

// The names of the value-at-risk lines.
std::vector<std::string> limit_names(const View& v) {
  return {v.item("DISTTYPE") == "XAR" ? message(7341) : message(7337), message(7338),
          message(7339)};
}

// PDF: the density of SCALED with the distribution function on a second axis, the limits AR,
// AR_L and AR_U as vertical lines (each line in its statistic's colour), a legend and the
// statistics table beside, and the importance bars below. Without densities the plot is the
// empty-group notice; the table stays, and the bars when there are importances.
std::string draw_density(View& v) {
  auto rows = rows_of(sub(v.display, "COORDS"));
  const SLIST* limits = sub(v.display, "LIMITS");
  std::vector<double> x = column(rows, "SCALED");
  std::string density = rows.empty() ? "PDF" : item_name(rows.front(), 3);
  std::string cdf = rows.empty() ? "CDF" : item_name(rows.front(), 4);
  std::vector<double> y = column(rows, density), y2 = column(rows, cdf);
  const char* names[] = {"AR", "AR_L", "AR_U"};
  const char* statistics[] = {"VaR", "VaR lower", "VaR upper"};
  std::vector<double> xall = x;
  for (const char* n : names) xall.push_back(number_of(limits, n));
  bool drawn = false;
  for (std::size_t i = 0; i < x.size() && !drawn; ++i)
    drawn = std::isfinite(x[i]) && std::isfinite(y[i]);
  PlotBox b{0, 90, 560, 380};
  Axis ys = number_axis(y, b.y1 - b.y0, false, true),
       ys2 = number_axis({0.0, 1.0}, b.y1 - b.y0, false);
  b.x0 = std::max(90.0, axis_room(ys));
  Axis xs = number_axis(xall, b.x1 - b.x0, true);
  std::vector<std::string> factors;
  std::vector<double> importance;
  const SLIST* vlist = sub(v.display, "VLIST");
  const SLIST* hlist = sub(v.display, "HLIST");
  for (int i = 1, n = slnitm(vlist); i <= n; ++i) {
    char buf[64];
    int len = 0;
    double value = NAN;
    if (slitmc(vlist, i, buf, sizeof buf, &len) != 0) continue;
    slitmd(hlist, i, &value);
    factors.push_back(trim(std::string(buf, static_cast<std::size_t>(std::clamp(len, 0, 63)))));
    importance.push_back(value);
  }
  std::string body;
  body += svg_text(450, 72, "title3", v.item("TITLE3"), "middle", 11) + "\n";
  std::vector<LegendEntry> legend;
  if (drawn) {
    body += svg_axes(b, xs, ys, v.item("XLABEL1"), v.item("YLABEL"));
    body += svg_axes(b, Axis{xs.low, xs.high, 0, false, {}, {}}, ys2, "", v.item("YLABEL2"), true);
    LineStyle d = statistic_line("density", density, "density", "");
    path(body, d, b, xs, ys, x, y);
    LineStyle c = statistic_line("cdf", cdf, "distribution", "6 3");
    path(body, c, b, xs, ys2, x, y2);
    legend.push_back(
        legend_entry(v.item("YLABEL").empty() ? density : v.item("YLABEL"), d.style, false));
    legend.push_back(
        legend_entry(v.item("YLABEL2").empty() ? cdf : v.item("YLABEL2"), c.style, false));
    std::vector<std::string> limit_text = limit_names(v);
    body += "<g class=\"limits\">";
    for (std::size_t i = 0; i < 3; ++i) {
      double l = number_of(limits, names[i]);
      if (!std::isfinite(l)) continue;
      double px = xs.at(l, b.x0, b.x1);
      SeriesStyle style = statistic_style(statistics[i]);
      body += std::string("<line class=\"limit\" x1=\"") + pixel_text(px) + "\" y1=\"" +
              pixel_text(b.y0) + "\" x2=\"" + pixel_text(px) + "\" y2=\"" + pixel_text(b.y1) +
              "\" stroke=\"" + style.colour + "\" stroke-width=\"" + (i == 0 ? "2" : "1.5") + "\"" +
              (style.dash.empty() ? std::string() : " stroke-dasharray=\"" + style.dash + "\"") +
              " data-name=\"" + names[i] + "\" data-statistic=\"" + statistics[i] + "\" data-x=\"" +
              number_text(l) + "\"/>";
      legend.push_back(legend_entry(limit_text[i], style, false));
    }
    body += "</g>\n";
  } else {
    body += empty_notice(PlotBox{90, b.y0, b.x1, b.y1});
  }
  v.empty = !drawn && !any_finite(importance);
  double table =
      stats_table(body, 650, 100, sub(v.display, "STATS"), title_unit(v.item("XLABEL1")));
  double legend_height = 0;
  if (!legend.empty()) body += svg_legend(650, 100 + table + 16, 230, legend, &legend_height);
  double below = std::max(b.y1 + 60, 100 + table + 16 + legend_height + 20);
  std::vector<std::string> texts;
  for (const auto& f : factors) texts.push_back(factor_text(v, f));
  double height =
      any_finite(importance) ? bars(body, below, factors, texts, importance) + 10 : below;
  return framed(v, 900, std::max(height, 460.0), body);
}

// The number of points of a line whose two values are both finite.
std::size_t finite_points(const std::vector<double>& x, const std::vector<double>& y) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
    n += std::isfinite(x[i]) && std::isfinite(y[i]) ? 1 : 0;
  return n;
}

// SIM: the scaled statistics over _DATE_ (or SIMULATIONTIME when the dates do not vary), each in
// its statistic's colour, and below them, under TITLE3, the sensitivity lines of each risk
// factor (NAME) from HLIST, each in a style of its own; each plot with its legend, and the
// empty-group notice in place of a plot whose values are all missing.

std::string draw_simulation(View& v) {
  auto rows = rows_of(sub(v.display, "COORDS"));
  const SLIST* formats = sub(sub(v.display, "DATALIST"), "FORMATS");
  std::vector<double> dates = column(rows, "_DATE_");
  bool by_date = distinct(dates).size() > 1;
  std::string xvar = by_date ? "_DATE_" : "SIMULATIONTIME";
  std::vector<double> x = by_date ? dates : column(rows, xvar);
  std::vector<std::string> scaled;
  for (const char* n : {"VAR", "VAR_L", "VAR_U"})
    if (!rows.empty() && slsrchn(rows.front(), n, -1) > 0) scaled.emplace_back(n);
  std::vector<double> all;
  bool drawn = false;
  for (const auto& n : scaled) {
    auto c = column(rows, n);
    drawn = drawn || finite_points(x, c) > 0;
    all.insert(all.end(), c.begin(), c.end());
  }
  std::string format =
      by_date ? format_of(v.info, formats, "_DATE_") : format_of(v.info, formats, xvar);
  if (by_date && !is_date_format(format)) format = "DATE9.";
  std::string x_title = by_date ? v.item("XLABEL2") : v.item("XLABEL1");
  std::string unit = unit_of(v.item("TITLE1"));
  std::string y_title =
      with_unit(v.item("DISTTYPE") == "XAR" ? message(7341) : message(7337), unit);
  PlotBox b{0, 90, 600, 340};
  Axis ys = number_axis(all, b.y1 - b.y0, false);
  b.x0 = std::max(90.0, axis_room(ys));
  Axis xs = x_axis_of(x, format, b.x1 - b.x0);
  std::string out;
  if (drawn) {
    out += svg_axes(b, xs, ys, x_title, y_title);
    std::vector<std::string> line_names = limit_names(v);
    std::vector<LegendEntry> legend;
    for (const auto& name : scaled) {
      std::size_t k = name == "VAR" ? 0 : name == "VAR_L" ? 1 : 2;
      const char* statistic = k == 0 ? "VaR" : k == 1 ? "VaR lower" : "VaR upper";
      std::vector<double> y = column(rows, name);
      LineStyle line;
      line.series = name;
      line.statistic = statistic;
      line.style = statistic_style(statistic, static_cast<int>(k));
      line.markers = finite_points(x, y) <= kMarkedPointsMax;
      path(out, line, b, xs, ys, x, y);
      legend.push_back(legend_entry(line_names[k], line.style, line.markers));
    }
    out += svg_legend(620, b.y0, 190, legend);
  } else {
    out += empty_notice(PlotBox{90, b.y0, b.x1, b.y1});
  }
  // Sensitivities: one line per risk factor, each in a style of its own.
  auto hrows = rows_of(sub(v.display, "HLIST"));
  std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> lines;
  std::vector<std::string> order;
  std::vector<double> hx, hy;
  for (const SLIST* r : hrows) {
    std::string name = text_of(r, "NAME");
    double px = number_of(r, by_date ? "_DATE_" : "SIMULATIONTIME"), py = number_of(r, "RI");
    if (!lines.count(name)) order.push_back(name);
    lines[name].first.push_back(px);
    lines[name].second.push_back(py);
    hx.push_back(px);
    hy.push_back(py);
  }
  bool sensitivities = finite_points(hx, hy) > 0;
  v.empty = !drawn && !sensitivities;
  double height = 380;
  if (!order.empty()) {
    PlotBox h{b.x0, 430, 600, 650};
    // TITLE3 names the sensitivities: it heads their plot.
    out += svg_text(410, h.y0 - 16, "title3", v.item("TITLE3"), "middle", 11) + "\n";
    if (sensitivities) {
      Axis hys = number_axis(hy, h.y1 - h.y0, false);
      h.x0 = std::max(h.x0, axis_room(hys));
      Axis hxs = x_axis_of(hx, format, h.x1 - h.x0);
      out += svg_axes(h, hxs, hys, x_title, message(7340));
      std::vector<LegendEntry> factors;
      for (std::size_t i = 0; i < order.size(); ++i) {
        const auto& [fx, fy] = lines[order[i]];
        LineStyle line;
        line.cls = "sensitivity";
        line.series = order[i];
        line.style = series_style(i);
        line.markers = finite_points(fx, fy) <= kMarkedPointsMax;
        path(out, line, h, hxs, hys, fx, fy);
        factors.push_back(legend_entry(factor_text(v, order[i]), line.style, line.markers));
      }
      double lh = 0;
      out += svg_legend(620, h.y0, 190, factors, &lh);
      height = std::max(h.y1 + 60, h.y0 + lh + 20);
    } else {
      out += empty_notice(PlotBox{90, h.y0, h.x1, h.y1});
      height = h.y1 + 20;
    }
  }
  return framed(v, 820, height, out);
}

// ---- The files ----

struct Drawn {
  std::string byline, svg;  // the group's heading (group_heading)
  bool empty = false, total = false;
};
struct DisplayState {
  std::string dir, title;
  std::map<int, Drawn> groups;
  bool labels_read = false;
  std::map<std::string, std::string> factor_labels;
  std::map<std::string, std::string> variable_labels;  // of the data set's variables
};

struct Displays {
  std::mutex mu;
  std::map<const SLIST*, DisplayState> by_args;
};
Displays& displays() {
  static Displays d;
  return d;
}

std::string safe_part(const std::string& s) {
  std::string out;
  for (char c : s) out += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
  return out.empty() ? std::string("_") : out;
}

std::string graph_root() {
  char buf[1024] = {};
  if (xoptcgt("GRAPHDIR", buf, sizeof buf) != 0 || !buf[0]) return "graphs";
  return trim(buf);
}

// The text of a blank-padded field of a data set's observation, without its blanks.
std::string field_text(XODS* h, int number, int length) {
  std::vector<char> buf(static_cast<std::size_t>(std::max(length, 1)) + 1, ' ');
  if (xvget1c(h, number, buf.data(), length) != 0) return {};
  return trim(std::string(buf.data(), static_cast<std::size_t>(length)));
}

// A data set of the graph's library opened for reading; null when it cannot be.
XODS* open_for_reading(const std::string& libref, const std::string& member) {
  XOOPENREQ req{};
  std::memcpy(req.libref, "        ", 8);
  std::memcpy(req.libref, libref.data(), std::min<std::size_t>(libref.size(), 8));
  std::memset(req.member, ' ', sizeof req.member);
  std::memcpy(req.member, member.data(), std::min(member.size(), sizeof req.member));
  req.member_length = static_cast<int>(std::min(member.size(), sizeof req.member));
  std::memcpy(req.memtype, "DATA    ", 8);
  req.mode = kXoModeInput;
  XODS* h = nullptr;
  return xoopen(&h, &req) == 0 ? h : nullptr;
}

// The labels of the risk factors of a result data set (a P/L curve or surface, or the risk-factor
// importances SIMRFIM) by factor name: NAME with LABEL and NAME2 with LABEL2 of its observations
// (a label left blank is not kept). Nothing when the data set cannot be read or has no such
// columns.
std::map<std::string, std::string> read_factor_labels(const std::string& libref,
                                                      const std::string& member) {
  std::map<std::string, std::string> labels;
  XODS* h = open_for_reading(libref, member);
  if (!h) return labels;
  struct Pair {
    int name = 0, label = 0, name_length = 0, label_length = 0;
  };
  std::vector<Pair> pairs;
  for (auto [n, l] : {std::pair{"NAME", "LABEL"}, std::pair{"NAME2", "LABEL2"}}) {
    Pair p;
    XVDESC dn{}, dl{};
    if (xvfind(h, n, static_cast<int>(std::strlen(n)), &p.name, 0) != 0 ||
        xvfind(h, l, static_cast<int>(std::strlen(l)), &p.label, 0) != 0 ||
        xvname(h, p.name, &dn) != 0 || xvname(h, p.label, &dl) != 0 || dn.type != kXoCharacter ||
        dl.type != kXoCharacter)
      continue;
    p.name_length = dn.length;
    p.label_length = dl.length;
    pairs.push_back(p);
  }
  while (!pairs.empty() && xoget(h) == 0) {
    for (const Pair& p : pairs) {
      std::string name = field_text(h, p.name, p.name_length);
      if (name.empty() || labels.count(name)) continue;
      std::string label = field_text(h, p.label, p.label_length);
      if (!label.empty()) labels[name] = label;
    }
  }
  (void)xoclose(h, 0);  // only read: nothing to keep
  return labels;
}

// The titles of a data set's variables by upper-case name: the label, else the name as the data
// set writes it; nothing when the data set cannot be read.
std::map<std::string, std::string> read_variable_labels(const std::string& libref,
                                                        const std::string& member) {
  std::map<std::string, std::string> labels;
  XODS* h = open_for_reading(libref, member);
  if (!h) return labels;
  for (int i = 1;; ++i) {
    XVDESC d{};
    if (xvname(h, i, &d) != 0) break;
    std::string name(d.name, static_cast<std::size_t>(std::max(d.name_length, 0)));
    std::string label = trim(std::string(d.label, static_cast<std::size_t>(std::max(
                                                       d.label_length, 0))));
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    labels[upper] = label.empty() ? name : label;
  }
  (void)xoclose(h, 0);  // only read: nothing to keep
  return labels;
}

// The group's heading, on the pages and above its plot: "label=value" of each BY variable not
// on its total (the variable's title in the data set: its label, else its name; a blank value
// "(blank)"), joined by ", ", as the gap graphs name their groups; empty when every variable is
// on its total.
std::string group_heading(const SLIST* info, const std::map<std::string, std::string>& labels) {
  const SLIST* by = sub(info, "BYGROUP");
  std::string heading;
  for (int k = 1, n = slnitm(by); k <= n; ++k) {
    const std::string name = item_name(by, k), value = text_of(sub_at(by, k), "VALUE");
    const bool numeric = text_of(sub(sub(info, "BYINFO"), name.c_str()), "TYPE") == "N";
    const bool total = numeric ? value != "" && total_value(value) &&
                                     !(value == "." && dot_is_a_value(info, name))
                               : value == "+";
    if (total) continue;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto label = labels.find(upper);
    heading += (heading.empty() ? "" : ", ") + (label == labels.end() ? name : label->second) +
               "=" + (value.empty() ? std::string("(blank)") : value);
  }
  return heading;
}

// A drawn group as the pages list it: under its heading, the grand total as "Totals".
PageGroup page_group(int number, const Drawn& g) {
  return {"g" + std::to_string(number), g.byline, g.svg, number, g.empty, g.total};
}

std::string index_page(const DisplayState& s) {
  std::vector<PageGroup> groups;
  for (const auto& [number, g] : s.groups) groups.push_back(page_group(number, g));
  return group_page(s.title, groups);
}

std::string frame_of(const std::string& entry) {
  std::string e = screen::entry_part(entry);
  return e.size() > 5 ? e.substr(5) : e;  // BYDSPPLC -> PLC
}

// Draws the current group of the graph whose information list the argument list names.
int draw(Screen& scr, const std::string& entry, SLIST* args) {
  long list_id = 0, tab = 1;
  // Absent, the default stands.
  (void)slgni(args, "BYNAV", -1, &list_id, 0);
  (void)slgni(args, "TABNO", -1, &tab, 1);
  const SLIST* info = list_id > 0 ? slistp(nullptr, static_cast<int>(list_id)) : nullptr;
  if (!info) {
    xpmlog(kMsgSet, kMsgNoList, screen::entry_part(entry).c_str());
    return 1;
  }
  View v;
  v.frame = frame_of(entry);
  v.info = info;
  v.display = sub(info, "DISPLAY");
  v.libref = text_of(info, "LIBNAME");
  v.member = text_of(info, "MEMNAME");
  v.group = current_group(info);
  const bool total = grand_total(info, v.group);
  v.tab = tab;
  std::string label = text_of(info, "DSLABEL");
  std::lock_guard lk(displays().mu);
  DisplayState& s = displays().by_args[args];
  if (!s.labels_read) {
    // Curves and surfaces label their factors themselves; the simulation displays find theirs
    // beside the importances, in SIMRFIM of the same library.
    bool pl = v.frame == "PLC" || v.frame == "PLS";
    s.factor_labels = read_factor_labels(v.libref, pl ? v.member : std::string("SIMRFIM"));
    s.variable_labels = read_variable_labels(v.libref, v.member);
    s.labels_read = true;
  }
  const std::string byline = group_heading(info, s.variable_labels);
  v.byline = group_title(PageGroup{"", byline, "", v.group, false, total});
  v.factor_labels = &s.factor_labels;
  std::string svg = v.frame == "PLS"   ? draw_surface(v)
                    : v.frame == "PDF" ? draw_density(v)
                    : v.frame == "SIM" ? draw_simulation(v)
                                       : draw_curve(v);
  s.dir = (std::filesystem::path(graph_root()) / (safe_part(v.libref) + "_" + safe_part(v.member)))
              .string();
  s.title = label.empty() ? v.libref + "." + v.member : label;
  s.groups[v.group] = Drawn{byline, svg, v.empty, total};
  std::error_code ec;
  std::filesystem::create_directories(s.dir, ec);
  std::string file =
      (std::filesystem::path(s.dir) / ("g" + std::to_string(v.group) + ".svg")).string();
  std::string index = (std::filesystem::path(s.dir) / "index.html").string();
  if (ec || !write_file_atomically(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + svg)) {
    xpmlog(kMsgSet, kMsgCannotWrite, file.c_str());
    return 1;
  }
  if (!write_file_atomically(index, index_page(s))) {
    xpmlog(kMsgSet, kMsgCannotWrite, index.c_str());
    return 1;
  }
  xpmlog(kMsgSet, kMsgWritten, file.c_str());
  if (std::strcmp(scr.kind(), "terminal") == 0) scr.set_message(index);
  return 0;
}

// The selector: in a scripted run it lists each BY variable's values; at a terminal it is a list
// of the BY groups, each with its number (the number a BYGROUP action takes) and its values, the
// group the graph stands on marked with "*". The actions it would send come from the script or
// the client.
int show_selector(Screen& scr, const std::string& entry, SLIST* args) {
  long list_id = 0;
  (void)slgni(args, "BYNAV", -1, &list_id, 0);  // absent, the default stands
  const SLIST* info = list_id > 0 ? slistp(nullptr, static_cast<int>(list_id)) : nullptr;
  if (!info) {
    xpmlog(kMsgSet, kMsgNoList, screen::entry_part(entry).c_str());
    return 1;
  }
  std::vector<std::string> lines;
  if (std::strcmp(scr.kind(), "terminal") == 0) {
    const SLIST* groups = sub(info, "BYGRPINFO");
    const SLIST* current = sub(info, "BYGROUP");
    for (int k = 1, n = slnitm(groups); k <= n; ++k) {
      const SLIST* g = sub_at(groups, k);
      std::string line, here;
      bool on = current && slnitm(current) > 0;
      for (int i = 1, m = slnitm(g); i <= m; ++i) {
        std::string name = item_name(g, i), value = text_at(g, i);
        line += (i > 1 ? " " : "") + name + "=" + value;
        on = on && text_of(sub(current, name.c_str()), "VALUE") == value;
      }
      lines.push_back((on ? "* " : "  ") + std::to_string(k) + ". " + line);
    }
    scr.show(entry, lines);
    return 0;
  }
  const SLIST* byinfo = sub(info, "BYINFO");
  for (int k = 1, n = slnitm(byinfo); k <= n; ++k) {
    std::string line = item_name(byinfo, k) + ":";
    const SLIST* values = sub(sub_at(byinfo, k), "VALUES");
    for (int i = 1, m = slnitm(values); i <= m; ++i) line += " " + text_at(values, i);
    lines.push_back(line);
  }
  scr.show(entry, lines);
  return 0;
}

const bool registered = [] {
  for (const char* name : {"BYDSPPLC", "BYDSPPLS", "BYDSPPDF", "BYDSPSIM", "BYTABCC"}) {
    screen::DialogEntry e;
    e.name = std::string("QORHELP.RSKGRAF.") + name + ".FRAME";
    bool selector = std::strcmp(name, "BYTABCC") == 0;
    e.scripted = selector ? &show_selector : &draw;
    e.terminal = e.scripted;
    e.unattended = true;
    std::string full = e.name;
    screen::register_dialog(e);
    if (!selector) screen::register_task_change(full, &draw);
  }
  return true;
}();

}  // namespace

std::vector<PageGroup> take_drawn_groups(const std::string& libref, const std::string& member) {
  const std::string dir =
      (std::filesystem::path(graph_root()) / (safe_part(libref) + "_" + safe_part(member)))
          .string();
  std::vector<PageGroup> out;
  std::lock_guard lk(displays().mu);
  auto& all = displays().by_args;
  for (auto it = all.begin(); it != all.end();) {
    if (it->second.dir != dir) {
      ++it;
      continue;
    }
    for (const auto& [number, g] : it->second.groups) out.push_back(page_group(number, g));
    it = all.erase(it);
  }
  return out;
}

int current_group(const SLIST* info) {
  const SLIST* by = sub(info, "BYGROUP");
  const SLIST* groups = sub(info, "BYGRPINFO");
  int nby = std::max(slnitm(by), 0);
  if (nby == 0 || !groups) return 1;
  for (int g = 1, n = slnitm(groups); g <= n; ++g) {
    const SLIST* values = sub_at(groups, g);
    bool same = values != nullptr;
    for (int k = 1; k <= nby && same; ++k) {
      std::string name = item_name(by, k);
      same = text_of(values, name.c_str()) == text_of(sub_at(by, k), "VALUE");
    }
    if (same) return g;
  }
  return 1;
}

}  // namespace qor::platform::output
