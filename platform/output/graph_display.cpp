// The graph displays of the result graphs: the frame entries QORHELP.RSKGRAF.BYDSPPLC (profit and
// loss curve), BYDSPPLS (surface), BYDSPPDF (density with its statistics and risk-factor
// importance) and BYDSPSIM (simulation statistics over time), and the BY-group selector BYTABCC.
// A display reads the graph's information list whose id its argument list carries (BYNAV) and
// draws the current BY group from the documented DISPLAY items only, as an SVG file
// <GRAPHDIR>/<libref>_<member>/g<group>.svg, and rewrites index.html beside it with every group
// drawn so far under its BY line. It draws again whenever the owner reports that the graph moved
// (fmtskr). The entries also run without a screen, so that a server or `qor graph` draws them.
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

const char* const kColours[] = {"#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad",
                                "#d35400", "#16a085", "#7f8c8d", "#b7950b"};
const char* colour(std::size_t i) { return kColours[i % (sizeof kColours / sizeof kColours[0])]; }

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
  return trim(std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, 1023))));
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

// The number of the current BY group: the position in BYGRPINFO of the group whose values are
// those of BYGROUP (1 when the graph has no BY variables).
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

// The current group's BY values as NAME=VALUE pairs separated by "|".
std::string by_values(const SLIST* info) {
  const SLIST* by = sub(info, "BYGROUP");
  std::string out;
  for (int k = 1, n = slnitm(by); k <= n; ++k)
    out += (k > 1 ? "|" : "") + item_name(by, k) + "=" + text_of(sub_at(by, k), "VALUE");
  return out;
}

// ---- Texts of values ----

std::string short_number(double v) {
  if (!std::isfinite(v)) return ".";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", std::fabs(v) < 1e-12 ? 0.0 : v);
  return buf;
}

// A value formatted with a format text such as DATE9. or COMMA12.2; a short number when the text
// names no numeric format.
std::string format_value(double v, const std::string& format) {
  char name[33] = {};
  int width = 0, decimals = 0;
  if (format.empty() || !std::isfinite(v) ||
      zspltfm(format.c_str(), static_cast<int>(format.size()), name, &width, &decimals) != 0)
    return short_number(v);
  XFRINFO info{};
  int code = name[0] ? xfrname(name, 0, kXfNumericFormat, 0, &info) : 0;
  if (code == 0) return short_number(v);
  if (width == kXfUnset || width <= 0) width = info.default_width > 0 ? info.default_width : 12;
  if (decimals == kXfUnset) decimals = 0;
  std::string field(static_cast<std::size_t>(width), ' ');
  if (xpfs(v, code + decimals, width, field.data()) != 0) return short_number(v);
  return trim(field);
}

using TickText = std::function<std::string(double)>;

TickText ticks_with(const SLIST* formats, const std::string& variable) {
  std::string format = text_of(formats, variable.c_str());
  if (format.empty()) return &short_number;
  return [format](double v) { return format_value(v, format); };
}

std::string fixed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string values_text(const std::vector<double>& values) {
  std::string s;
  for (double v : values) s += (s.empty() ? "" : " ") + number_text(v);
  return s;
}

// ---- Drawing ----

struct Box {
  double x0, y0, x1, y1;
};

struct Scale {
  double low = 0, high = 1;
  std::vector<double> ticks;
  double at(double v, double p0, double p1) const {
    return p0 + (v - low) / (high - low) * (p1 - p0);
  }
};

Scale scale_of(const std::vector<double>& values) {
  Scale s;
  bool any = false;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    if (!any) s.low = s.high = v;
    s.low = std::min(s.low, v);
    s.high = std::max(s.high, v);
    any = true;
  }
  if (!any) s.low = 0, s.high = 1;
  if (s.high == s.low) {
    double pad = s.low == 0 ? 1 : std::fabs(s.low) * 0.1;
    s.low -= pad;
    s.high += pad;
  }
  s.ticks = nice_ticks(s.low, s.high, 5);
  if (!s.ticks.empty()) {
    s.low = std::min(s.low, s.ticks.front());
    s.high = std::max(s.high, s.ticks.back());
  }
  return s;
}

std::string text_at(double x, double y, const std::string& cls, const std::string& text,
                    const char* anchor = "middle", int size = 11) {
  return "<text class=\"" + cls + "\" x=\"" + fixed(x) + "\" y=\"" + fixed(y) +
         "\" text-anchor=\"" + anchor + "\" font-size=\"" + std::to_string(size) + "\">" +
         escape_markup(text) + "</text>";
}

// The horizontal axis under the box and the vertical axis at its left (or right) edge, each with
// its tick labels and its label.
void axes(std::string& out, const Box& b, const Scale& xs, const Scale& ys, const TickText& xt,
          const TickText& yt, const std::string& x_label, const std::string& y_label,
          bool y_right = false) {
  out += "<g class=\"axis x-axis\" stroke=\"#000\"><line x1=\"" + fixed(b.x0) + "\" y1=\"" +
         fixed(b.y1) + "\" x2=\"" + fixed(b.x1) + "\" y2=\"" + fixed(b.y1) + "\"/>";
  for (double t : xs.ticks)
    out += text_at(xs.at(t, b.x0, b.x1), b.y1 + 16, "tick", xt(t));
  out += text_at((b.x0 + b.x1) / 2, b.y1 + 34, "axis-label", x_label, "middle", 12) + "</g>\n";
  double ax = y_right ? b.x1 : b.x0;
  out += std::string("<g class=\"axis y-axis") + (y_right ? " y2-axis" : "") +
         "\" stroke=\"#000\"><line x1=\"" + fixed(ax) + "\" y1=\"" + fixed(b.y0) + "\" x2=\"" +
         fixed(ax) + "\" y2=\"" + fixed(b.y1) + "\"/>";
  for (double t : ys.ticks)
    out += text_at(ax + (y_right ? 6 : -6), ys.at(t, b.y1, b.y0) + 4, "tick", yt(t),
                   y_right ? "start" : "end");
  double lx = y_right ? b.x1 + 60 : b.x0 - 60, ly = (b.y0 + b.y1) / 2;
  out += "<text class=\"axis-label\" x=\"" + fixed(lx) + "\" y=\"" + fixed(ly) +
         "\" text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 " + fixed(lx) + " " +
         fixed(ly) + ")\">" + escape_markup(y_label) + "</text></g>\n";
}

// A line through the finite points, with the values it shows as data-x and data-y.
void path(std::string& out, const char* cls, const std::string& series, const Box& b,
          const Scale& xs, const Scale& ys, const std::vector<double>& x,
          const std::vector<double>& y, const char* stroke, const char* dash = nullptr) {
  std::vector<double> px, py;
  std::string d;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
    d += (d.empty() ? "M" : " L") + fixed(xs.at(x[i], b.x0, b.x1)) + " " +
         fixed(ys.at(y[i], b.y1, b.y0));
    px.push_back(x[i]);
    py.push_back(y[i]);
  }
  if (d.empty()) return;
  out += std::string("<path class=\"") + cls + "\" d=\"" + d + "\" fill=\"none\" stroke=\"" +
         stroke + "\" stroke-width=\"2\"" +
         (dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : std::string()) +
         " data-series=\"" + escape_markup(series) + "\" data-x=\"" + values_text(px) +
         "\" data-y=\"" + values_text(py) + "\"/>\n";
}

struct View {
  std::string frame, libref, member, byline;
  int group = 1;
  long tab = 1;
  const SLIST* info = nullptr;
  const SLIST* display = nullptr;
  std::string item(const char* name) const { return text_of(display, name); }
};

std::string svg_head(const View& v, double width, double height) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"qor-graph\" width=\"" +
                    fixed(width) + "\" height=\"" + fixed(height) + "\" viewBox=\"0 0 " +
                    fixed(width) + " " + fixed(height) + "\" font-family=\"sans-serif\"" +
                    " data-frame=\"" + escape_markup(v.frame) + "\" data-group=\"" +
                    std::to_string(v.group) + "\" data-tab=\"" + std::to_string(v.tab) +
                    "\" data-scale=\"" + number_text(number_of(v.display, "SCALE")) +
                    "\" data-by=\"" + escape_markup(by_values(v.info)) + "\">\n";
  out += "<title>" + escape_markup(v.item("TITLE1")) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  out += text_at(width / 2, 22, "title1", v.item("TITLE1"), "middle", 15) + "\n";
  out += text_at(width / 2, 40, "title2", v.item("TITLE2"), "middle", 12) + "\n";
  out += text_at(width / 2, 56, "byline", v.byline, "middle", 12) + "\n";
  return out;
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

std::string label_or(const SLIST* labels, const std::string& name) {
  std::string l = text_of(labels, name.c_str());
  return l.empty() ? name : l;
}

// PLC: the curve of SCALED against the first coordinate.
std::string draw_curve(const View& v) {
  const SLIST* coords = sub(v.display, "COORDS");
  const SLIST* datalist = sub(v.display, "DATALIST");
  const SLIST* formats = sub(datalist, "FORMATS");
  const SLIST* labels = sub(datalist, "LABELS");
  auto rows = rows_of(coords);
  std::string xvar = first_variable(rows);
  std::string yvar = rows.empty() ? std::string() : item_name(rows.front(), 2);
  std::vector<double> x = column(rows, xvar), y = column(rows, "SCALED");
  Box b{100, 80, 600, 380};
  Scale xs = scale_of(x), ys = scale_of(y);
  std::string out = svg_head(v, 660, 440);
  axes(out, b, xs, ys, ticks_with(formats, xvar), &short_number, label_or(labels, xvar),
       label_or(labels, yvar));
  path(out, "curve", yvar, b, xs, ys, x, y, colour(0));
  return out + "</svg>\n";
}

// A colour from blue (0) to red (1).
std::string heat(double t) {
  t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.5;
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(40 + 200 * t),
                static_cast<int>(90 + 60 * (1 - std::fabs(2 * t - 1))),
                static_cast<int>(240 - 200 * t));
  return buf;
}

// PLS: NXVALS x NZVALS cells coloured by SCALED, with the colour scale beside them.
std::string draw_surface(const View& v) {
  const SLIST* coords = sub(v.display, "COORDS");
  const SLIST* datalist = sub(v.display, "DATALIST");
  const SLIST* formats = sub(datalist, "FORMATS");
  const SLIST* labels = sub(datalist, "LABELS");
  auto rows = rows_of(coords);
  long nx = 0, nz = 0;
  slgni(v.display, "NXVALS", -1, &nx, 0);
  slgni(v.display, "NZVALS", -1, &nz, 0);
  std::string xvar = first_variable(rows);
  std::string zvar = rows.empty() ? std::string() : item_name(rows.front(), 2);
  std::vector<double> scaled = column(rows, "SCALED");
  Scale cs = scale_of(scaled);
  Box b{100, 80, 560, 380};
  std::string out = svg_head(v, 700, 440);
  out += "<g class=\"axis x-axis\">" +
         text_at((b.x0 + b.x1) / 2, b.y1 + 34, "axis-label", label_or(labels, xvar), "middle", 12) +
         "</g>\n<g class=\"axis y-axis\">" +
         text_at(b.x0 - 60, (b.y0 + b.y1) / 2, "axis-label", label_or(labels, zvar), "middle", 12) +
         "</g>\n";
  if (nx > 0 && nz > 0 && static_cast<long>(rows.size()) >= nx * nz) {
    double w = (b.x1 - b.x0) / static_cast<double>(nx), h = (b.y1 - b.y0) / static_cast<double>(nz);
    TickText xt = ticks_with(formats, xvar), zt = ticks_with(formats, zvar);
    out += "<g class=\"cells\">";
    for (long ix = 0; ix < nx; ++ix)
      for (long iz = 0; iz < nz; ++iz) {
        const SLIST* r = rows[static_cast<std::size_t>(ix * nz + iz)];
        double s = number_of(r, "SCALED");
        out += "<rect class=\"cell\" x=\"" + fixed(b.x0 + static_cast<double>(ix) * w) +
               "\" y=\"" + fixed(b.y1 - static_cast<double>(iz + 1) * h) + "\" width=\"" +
               fixed(w) + "\" height=\"" + fixed(h) + "\" fill=\"" +
               (std::isfinite(s) ? heat((s - cs.low) / (cs.high - cs.low)) : "#ddd") +
               "\" data-x=\"" + number_text(number_of(r, xvar.c_str())) + "\" data-z=\"" +
               number_text(number_of(r, zvar.c_str())) + "\" data-y=\"" + number_text(s) +
               "\"/>";
      }
    out += "</g>\n<g class=\"ticks\">";
    for (long ix = 0; ix < nx; ++ix)
      out += text_at(b.x0 + (static_cast<double>(ix) + 0.5) * w, b.y1 + 16, "tick",
                     xt(number_of(rows[static_cast<std::size_t>(ix * nz)], xvar.c_str())));
    for (long iz = 0; iz < nz; ++iz)
      out += text_at(b.x0 - 6, b.y1 - (static_cast<double>(iz) + 0.5) * h + 4, "tick",
                     zt(number_of(rows[static_cast<std::size_t>(iz)], zvar.c_str())), "end");
    out += "</g>\n";
  }
  // The colour scale: its steps from the smallest to the largest value.
  out += "<g class=\"colour-scale\">";
  for (int i = 0; i < 10; ++i)
    out += "<rect x=\"600\" y=\"" + fixed(b.y1 - (i + 1) * (b.y1 - b.y0) / 10) +
           "\" width=\"20\" height=\"" + fixed((b.y1 - b.y0) / 10) + "\" fill=\"" +
           heat((i + 0.5) / 10) + "\"/>";
  out += text_at(626, b.y1, "tick", short_number(cs.low), "start") +
         text_at(626, b.y0 + 8, "tick", short_number(cs.high), "start") + "</g>\n";
  return out + "</svg>\n";
}

// Horizontal bars of values by name (risk-factor importance).
void bars(std::string& out, const Box& b, const std::vector<std::string>& names,
          const std::vector<double>& values) {
  if (names.empty()) return;
  Scale xs = scale_of(values);
  xs.low = std::min(xs.low, 0.0);
  double h = (b.y1 - b.y0) / static_cast<double>(names.size());
  double base = xs.at(0, b.x0, b.x1);
  out += "<g class=\"importance\">";
  for (std::size_t i = 0; i < names.size(); ++i) {
    double v = i < values.size() ? values[i] : NAN;
    double end = std::isfinite(v) ? xs.at(v, b.x0, b.x1) : base;
    double y = b.y0 + static_cast<double>(i) * h;
    out += "<rect class=\"bar\" x=\"" + fixed(std::min(base, end)) + "\" y=\"" + fixed(y + h * 0.1) +
           "\" width=\"" + fixed(std::max(std::fabs(end - base), 0.5)) + "\" height=\"" +
           fixed(h * 0.8) + "\" fill=\"" + colour(i) + "\" data-name=\"" + escape_markup(names[i]) +
           "\" data-value=\"" + number_text(v) + "\"/>" +
           text_at(b.x0 - 6, y + h / 2 + 4, "bar-label", names[i], "end");
  }
  out += "</g>\n";
}

// The statistics table: one line per row of STATS.
void stats_table(std::string& out, double x, double y, const SLIST* stats) {
  out += "<g class=\"stats\" font-size=\"11\">";
  int line = 0;
  for (const SLIST* r : rows_of(stats)) {
    std::string statistic = text_of(r, "STATISTIC"), text = text_of(r, "TEXT");
    double yy = y + 16 * line++;
    out += "<text class=\"statistic\" x=\"" + fixed(x) + "\" y=\"" + fixed(yy) +
           "\" data-statistic=\"" + escape_markup(statistic) + "\" data-estimate=\"" +
           number_text(number_of(r, "ESTIMATE")) + "\">" + escape_markup(statistic) +
           "</text>" + text_at(x + 230, yy, "estimate", text, "end");
  }
  out += "</g>\n";
}

// PDF: the density of SCALED with the distribution function on a second axis, the limits AR,
// AR_L and AR_U as vertical lines, the statistics table beside and the importance bars below.
std::string draw_density(const View& v) {
  auto rows = rows_of(sub(v.display, "COORDS"));
  const SLIST* limits = sub(v.display, "LIMITS");
  std::vector<double> x = column(rows, "SCALED");
  std::string density = rows.empty() ? "PDF" : item_name(rows.front(), 3);
  std::string cdf = rows.empty() ? "CDF" : item_name(rows.front(), 4);
  std::vector<double> y = column(rows, density), y2 = column(rows, cdf);
  const char* names[] = {"AR", "AR_L", "AR_U"};
  std::vector<double> xall = x;
  for (const char* n : names) xall.push_back(number_of(limits, n));
  Box b{100, 80, 560, 380};
  Scale xs = scale_of(xall), ys = scale_of(y), ys2 = scale_of({0.0, 1.0});
  std::string out = svg_head(v, 900, 740);
  out += text_at(450, 72, "title3", v.item("TITLE3"), "middle", 11) + "\n";
  axes(out, b, xs, ys, &short_number, &short_number, v.item("XLABEL1"), v.item("YLABEL"));
  axes(out, b, scale_of({}), ys2, [](double) { return std::string(); }, &short_number, "",
       v.item("YLABEL2"), true);
  path(out, "density", density, b, xs, ys, x, y, colour(0));
  path(out, "cdf", cdf, b, xs, ys2, x, y2, colour(1), "6 3");
  out += "<g class=\"limits\">";
  for (std::size_t i = 0; i < 3; ++i) {
    double l = number_of(limits, names[i]);
    if (!std::isfinite(l)) continue;
    double px = xs.at(l, b.x0, b.x1);
    out += std::string("<line class=\"limit\" x1=\"") + fixed(px) + "\" y1=\"" + fixed(b.y0) +
           "\" x2=\"" + fixed(px) + "\" y2=\"" + fixed(b.y1) + "\" stroke=\"" + colour(i + 2) +
           "\" stroke-width=\"" + (i == 0 ? "2" : "1") + "\" data-name=\"" + names[i] +
           "\" data-x=\"" + number_text(l) + "\"/>";
  }
  out += "</g>\n";
  stats_table(out, 630, 100, sub(v.display, "STATS"));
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
  bars(out, Box{220, 460, 560, 700}, factors, importance);
  return out + "</svg>\n";
}

// SIM: the scaled statistics over SIMULATIONTIME or _DATE_, and below them the sensitivity lines
// of each risk factor (NAME) from HLIST.
std::string draw_simulation(const View& v) {
  auto rows = rows_of(sub(v.display, "COORDS"));
  const SLIST* formats = sub(sub(v.display, "DATALIST"), "FORMATS");
  std::vector<double> dates = column(rows, "_DATE_");
  bool by_date = std::any_of(dates.begin(), dates.end(), [](double d) { return std::isfinite(d); });
  std::string xvar = by_date ? "_DATE_" : "SIMULATIONTIME";
  std::vector<double> x = by_date ? dates : column(rows, xvar);
  std::vector<std::string> scaled;
  for (const char* n : {"VAR", "VAR_L", "VAR_U"})
    if (!rows.empty() && slsrchn(rows.front(), n, -1) > 0) scaled.emplace_back(n);
  std::vector<double> all;
  for (const auto& n : scaled) {
    auto c = column(rows, n);
    all.insert(all.end(), c.begin(), c.end());
  }
  Box b{100, 80, 600, 340};
  Scale xs = scale_of(x), ys = scale_of(all);
  TickText xt = ticks_with(formats, xvar);
  if (by_date && text_of(formats, "_DATE_").empty())
    xt = [](double d) { return format_value(d, "DATE9."); };
  std::string out = svg_head(v, 660, 720);
  out += text_at(330, 72, "title3", v.item("TITLE3"), "middle", 11) + "\n";
  axes(out, b, xs, ys, xt, &short_number, v.item("XLABEL1"), v.item("XLABEL2"));
  for (std::size_t i = 0; i < scaled.size(); ++i)
    path(out, "line", scaled[i], b, xs, ys, x, column(rows, scaled[i]), colour(i),
         i == 0 ? nullptr : "6 3");
  // Sensitivities: one line per risk factor.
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
  if (!order.empty()) {
    Box h{100, 430, 600, 650};
    Scale hxs = scale_of(hx), hys = scale_of(hy);
    axes(out, h, hxs, hys, xt, &short_number, v.item("XLABEL1"), "RI");
    for (std::size_t i = 0; i < order.size(); ++i)
      path(out, "sensitivity", order[i], h, hxs, hys, lines[order[i]].first,
           lines[order[i]].second, colour(i));
  }
  return out + "</svg>\n";
}

// ---- The files ----

struct Drawn {
  std::string byline, svg;
};
struct DisplayState {
  std::string dir, title;
  std::map<int, Drawn> groups;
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

std::string index_page(const DisplayState& s) {
  std::vector<PageGroup> groups;
  for (const auto& [number, g] : s.groups)
    groups.push_back({"g" + std::to_string(number), g.byline.empty() ? "Totals" : g.byline, g.svg,
                      number, g.svg.empty()});
  return group_page(s.title, groups);
}

std::string frame_of(const std::string& entry) {
  std::string e = screen::entry_part(entry);
  return e.size() > 5 ? e.substr(5) : e;  // BYDSPPLC -> PLC
}

// Draws the current group of the graph whose information list the argument list names.
int draw(Screen& scr, const std::string& entry, SLIST* args) {
  long list_id = 0, tab = 1;
  slgni(args, "BYNAV", -1, &list_id, 0);
  slgni(args, "TABNO", -1, &tab, 1);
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
  v.byline = text_of(v.display, "BYLINE");
  v.group = current_group(info);
  v.tab = tab;
  std::string svg = v.frame == "PLS"   ? draw_surface(v)
                    : v.frame == "PDF" ? draw_density(v)
                    : v.frame == "SIM" ? draw_simulation(v)
                                       : draw_curve(v);
  std::string label = text_of(info, "DSLABEL");
  std::lock_guard lk(displays().mu);
  DisplayState& s = displays().by_args[args];
  s.dir = (std::filesystem::path(graph_root()) / (safe_part(v.libref) + "_" + safe_part(v.member)))
              .string();
  s.title = label.empty() ? v.libref + "." + v.member : label;
  s.groups[v.group] = Drawn{v.byline, slnitm(sub(v.display, "COORDS")) > 0 ? svg : std::string()};
  std::error_code ec;
  std::filesystem::create_directories(s.dir, ec);
  std::string file = (std::filesystem::path(s.dir) / ("g" + std::to_string(v.group) + ".svg")).string();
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

// The selector: in a scripted run it lists each BY variable's values; the actions it would send
// come from the script or the client.
int show_selector(Screen& scr, const std::string& entry, SLIST* args) {
  long list_id = 0;
  slgni(args, "BYNAV", -1, &list_id, 0);
  const SLIST* info = list_id > 0 ? slistp(nullptr, static_cast<int>(list_id)) : nullptr;
  if (!info) {
    xpmlog(kMsgSet, kMsgNoList, screen::entry_part(entry).c_str());
    return 1;
  }
  const SLIST* byinfo = sub(info, "BYINFO");
  std::vector<std::string> lines;
  for (int k = 1, n = slnitm(byinfo); k <= n; ++k) {
    std::string line = item_name(byinfo, k) + ":";
    const SLIST* values = sub(sub_at(byinfo, k), "VALUES");
    for (int i = 1, m = slnitm(values); i <= m; ++i) {
      char buf[256];
      int len = 0;
      if (slitmc(values, i, buf, sizeof buf, &len) == 0)
        line += " " + trim(std::string(buf, static_cast<std::size_t>(std::clamp(len, 0, 255))));
    }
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
}  // namespace qor::platform::output
