// The yield-curve display QORHELP.RSKGRAF.YLDCURVE: it draws every curve of BONDS in the
// RSKGYLD list it is given as one SVG path of YIELD against MATURITY in the curve's colour, with
// the curve's label and axis labels, into the graph directory (an SVG file and the page
// index.html). A scripted run takes its edits from `task YLDCURVE EDIT=curve,point,ITEM=value`
// lines and its end from `answer YLDCURVE RC=...`: with RC 0 every changed curve gets EDITED "Y"
// and its changed points (LOGMATUR recomputed); otherwise nothing changes and RC_MSG says why.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/lists.h"
#include "host/log.h"
#include "host/message_format.h"
#include "host/options.h"
#include "platform/output/output_state.h"
#include "platform/output/svg_writer.h"
#include "platform/screen/form.h"
#include "platform/screen/screen.h"

namespace qor::platform::output {
namespace {

constexpr int kMsgSet = 598;
constexpr int kMsgWritten = 9300, kMsgCannotWrite = 9301, kMsgNoList = 9302;
constexpr int kMsgBadEdit = 9401, kMsgCancelled = 9402, kMsgEditsRefused = 9403;
constexpr const char* kEntry = "QORHELP.RSKGRAF.YLDCURVE.FRAME";
constexpr double kWidth = 720, kHeight = 420, kLeft = 60, kLegend = 190, kBottom = 56;

SLIST* sub(const SLIST* list, const char* name) {
  int id = 0;
  return list && slgnl(list, name, -1, &id) == 0 && id ? slistp(nullptr, id) : nullptr;
}
SLIST* sub_at(const SLIST* list, int p) {
  int id = 0;
  return list && slitml(list, p, &id) == 0 && id ? slistp(nullptr, id) : nullptr;
}
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}
std::string text_of(const SLIST* list, const char* name) {
  char buf[300];
  int n = 0;
  if (!list || slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return {};
  return trim(buf);
}
std::string name_at(const SLIST* list, int p) {
  char buf[64];
  int n = slitmn(list, p, buf, sizeof buf);
  return n > 0 ? trim(std::string(buf, static_cast<std::size_t>(n))) : std::string();
}
double number_of(const SLIST* list, const char* name) {
  double v = std::numeric_limits<double>::quiet_NaN();
  if (list) (void)slgnd(list, name, -1, &v, v);  // absent, the default stands
  return v;
}
std::string point_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The text of a message of the set without its level, as RC_MSG carries it.
std::string message_text(int number) {
  char buf[256];
  int n = xpmtext(buf, sizeof buf, kMsgSet, number);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string graph_root() {
  char buf[1024] = {};
  if (xoptcgt("GRAPHDIR", buf, sizeof buf) != 0 || !buf[0]) return "graphs";
  return trim(buf);
}

// The point a curve's COORDS names: by name, else by its position (from 1).
SLIST* point_of(const SLIST* coords, const std::string& which) {
  for (int p = 1, n = slnitm(coords); p <= n; ++p)
    if (name_at(coords, p) == trim(which)) return sub_at(coords, p);
  char* end = nullptr;
  long p = std::strtol(which.c_str(), &end, 10);
  return end && *end == '\0' && p >= 1 && p <= slnitm(coords) ? sub_at(coords, static_cast<int>(p))
                                                              : nullptr;
}

struct Edit {
  std::string curve, point, item;
  double value = 0;
};

// EDIT=curve,point,ITEM=value with ITEM YIELD or MATURITY; false when malformed.
bool parse_edit(const std::string& text, Edit* e) {
  std::size_t c1 = text.find(','), c2 = c1 == std::string::npos ? c1 : text.find(',', c1 + 1);
  std::size_t eq = c2 == std::string::npos ? c2 : text.find('=', c2 + 1);
  if (eq == std::string::npos) return false;
  e->curve = trim(text.substr(0, c1));
  e->point = trim(text.substr(c1 + 1, c2 - c1 - 1));
  e->item = screen::upper(trim(text.substr(c2 + 1, eq - c2 - 1)));
  std::string v = trim(text.substr(eq + 1));
  char* end = nullptr;
  e->value = std::strtod(v.c_str(), &end);
  return !v.empty() && end && *end == '\0' && (e->item == "YIELD" || e->item == "MATURITY");
}

// Applies one edit to the curves; false (with a message) when the curve or point is unknown.
bool apply(SLIST* bonds, const Edit& e, std::set<std::string>* changed) {
  SLIST* curve = nullptr;
  for (int p = 1, n = slnitm(bonds); p <= n && !curve; ++p)
    if (screen::upper(name_at(bonds, p)) == screen::upper(e.curve)) curve = sub_at(bonds, p);
  SLIST* point = curve ? point_of(sub(curve, "COORDS"), e.point) : nullptr;
  if (!point) {
    xpmlog(kMsgSet, kMsgBadEdit, (e.curve + "," + e.point).c_str());
    return false;
  }
  if (slsnd(point, e.item.c_str(), -1, e.value) != 0) return false;
  double maturity = number_of(point, "MATURITY");
  double log_maturity = maturity > 0 ? std::log(maturity) : std::nan("");
  if (maturity > 0) slsnd(point, "LOGMATUR", -1, log_maturity);
  changed->insert(screen::upper(e.curve));
  return true;
}

// The unit a label names in parentheses at its end ("days" of "Term (days)"); empty when it
// names none.
std::string unit_of(const std::string& label) {
  std::size_t open = label.rfind('(');
  if (label.empty() || label.back() != ')' || open == std::string::npos) return {};
  return trim(label.substr(open + 1, label.size() - open - 2));
}

// The VARLIST entry of a curve: the one of the same name; null when there is none.
const SLIST* entry_of(const SLIST* master, const std::string& curve) {
  const SLIST* varlist = sub(master, "VARLIST");
  for (int p = 1, n = slnitm(varlist); p <= n; ++p)
    if (name_at(varlist, p) == curve) return sub_at(varlist, p);
  return nullptr;
}

// The label of a curve's yields as its data give it (a data set's YIELDLABEL, a bond list's
// YLDLABEL).
std::string yield_label(const SLIST* entry) {
  std::string label = text_of(entry, "YIELDLABEL");
  return label.empty() ? text_of(entry, "YLDLABEL") : label;
}

// The axis titles of the chart, from the data of the first curve: the maturity axis carries the
// maturities' own label (ATTR's XLABEL when they have none), the yield axis ATTR's YLABEL with
// the unit the yields' label names. No unit is added that the data do not state: maturities
// may be days and yields fractions.
std::pair<std::string, std::string> axis_titles(const SLIST* master) {
  const SLIST* bonds = sub(master, "BONDS");
  const SLIST* attr = sub(sub_at(bonds, 1), "ATTR");
  const SLIST* entry = entry_of(master, name_at(bonds, 1));
  std::string x = text_of(entry, "MATLABEL");
  if (x.empty()) x = text_of(attr, "XLABEL");
  if (x.empty()) x = "Maturity";
  std::string y = text_of(attr, "YLABEL");
  if (y.empty()) y = "Yield";
  std::string unit = unit_of(yield_label(entry));
  if (!unit.empty() && unit_of(y).empty()) y += " (" + unit + ")";
  return {x, y};
}

// What the legend adds to a curve's label for the points its data set had outside 0 to 100
// (the reader leaves them out and counts them as OUTSIDE); the curve drawn or without a point.
std::string left_out(const SLIST* entry, bool drawn) {
  const double outside = number_of(entry, "OUTSIDE");
  if (!(outside > 0)) return drawn ? "" : " (no data)";
  const std::string n = number_text(outside) + (outside == 1 ? " point" : " points");
  return drawn ? " (" + n + " outside 0 to 100 left out)"
               : " (no data: " + n + " outside 0 to 100)";
}

// The points of one curve that have a maturity and a yield.
struct CurvePoints {
  std::vector<double> x, y;
};
CurvePoints points_of(const SLIST* curve) {
  CurvePoints c;
  const SLIST* coords = sub(curve, "COORDS");
  for (int p = 1, m = slnitm(coords); p <= m; ++p) {
    double x = number_of(sub_at(coords, p), "MATURITY"), y = number_of(sub_at(coords, p), "YIELD");
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    c.x.push_back(x);
    c.y.push_back(y);
  }
  return c;
}

// One curve: a group of class "series" with its line (data-points the count of its points) in
// the style of its position and, while the points are few, their maturity,yield pairs as
// data-values and a marker at each; a long curve is a line simplified to what can be seen.
std::string curve_marks(const std::string& name, const std::string& named_colour,
                        const SeriesStyle& style, const CurvePoints& c, const PlotBox& b,
                        const Axis& xa, const Axis& ya) {
  bool marked = c.x.size() <= kMarkedPointsMax;
  std::vector<double> px, py;
  std::string values;
  for (std::size_t i = 0; i < c.x.size(); ++i) {
    px.push_back(xa.at(c.x[i], b.x0, b.x1));
    py.push_back(ya.at(c.y[i], b.y1, b.y0));
    if (marked)
      values += (values.empty() ? "" : " ") + number_text(c.x[i]) + "," + number_text(c.y[i]);
  }
  std::string d = path_data(px, py, drawn_points(px, py, marked));
  std::string out = "<g class=\"series\" data-series=\"" + escape_markup(name) + "\">";
  out += "<path class=\"curve\" data-curve=\"" + escape_markup(name) + "\" data-points=\"" +
         std::to_string(c.x.size()) + "\"" +
         (marked ? " data-values=\"" + values + "\"" : std::string()) + " data-colour=\"" +
         escape_markup(named_colour) + "\" fill=\"none\" stroke=\"" + style.colour +
         "\" stroke-width=\"2\"" +
         (style.dash.empty() ? std::string() : " stroke-dasharray=\"" + style.dash + "\"") +
         " d=\"" + d + "\"/>";
  if (marked)
    for (std::size_t i = 0; i < px.size(); ++i)
      out += svg_marker(
          style, px[i], py[i],
          "data-x=\"" + number_text(c.x[i]) + "\" data-y=\"" + number_text(c.y[i]) + "\"");
  return out + "</g>\n";
}

// The curves as one chart: axes with ticks and their titles (axis_titles), each curve a line
// in the style of its position (the colour the curve names stays as data-colour) with markers
// where its points are few, and a legend of the curves' labels, wrapped to its width. A curve
// without a point is named in the legend as having no data, and the points a curve's data set
// had outside 0 to 100 are named there too; when no curve has a point the chart shows the empty
// notice instead of axes.
std::string draw(const SLIST* master) {
  const SLIST* bonds = sub(master, "BONDS");
  std::vector<CurvePoints> curves;
  std::vector<double> xs, ys;
  for (int c = 1, n = slnitm(bonds); c <= n; ++c) {
    curves.push_back(points_of(sub_at(bonds, c)));
    xs.insert(xs.end(), curves.back().x.begin(), curves.back().x.end());
    ys.insert(ys.end(), curves.back().y.begin(), curves.back().y.end());
  }
  const auto [xlabel, ylabel] = axis_titles(master);
  std::string title = text_of(master, "LABEL");
  PlotBox b{0, 50, kWidth - kLegend - 16, kHeight - kBottom};
  Axis ya = number_axis(ys, b.y1 - b.y0, false);
  b.x0 = std::max(kLeft, axis_room(ya));
  Axis xa = number_axis(xs, b.x1 - b.x0, true);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"yieldcurves\" width=\"" +
                    pixel_text(kWidth) + "\" height=\"" + pixel_text(kHeight) +
                    "\" viewBox=\"0 0 " + pixel_text(kWidth) + " " + pixel_text(kHeight) +
                    "\" font-family=\"" + kChartFont + "\">\n" + kChartStyle + "<title>" +
                    escape_markup(title) +
                    "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  out += svg_text(kWidth / 2, 24, "title", title, "middle", 14, kWidth - 24) + "\n";
  if (xs.empty())
    out += svg_empty_notice((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, b.x1 - b.x0);
  else
    out += svg_axes(b, xa, ya, xlabel, ylabel);
  std::vector<LegendEntry> legend;
  for (int c = 1, n = slnitm(bonds); c <= n; ++c) {
    const SLIST* attr = sub(sub_at(bonds, c), "ATTR");
    const CurvePoints& points = curves[static_cast<std::size_t>(c - 1)];
    SeriesStyle style = series_style(static_cast<std::size_t>(c - 1));
    std::string named = text_of(attr, "COLOR");
    std::transform(named.begin(), named.end(), named.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    std::string label = text_of(attr, "LABEL");
    if (label.empty()) label = name_at(bonds, c);
    label += left_out(entry_of(master, name_at(bonds, c)), !points.x.empty());
    if (!points.x.empty()) out += curve_marks(name_at(bonds, c), named, style, points, b, xa, ya);
    // A long curve is drawn without markers, and so is its legend entry.
    bool marked = points.x.size() <= kMarkedPointsMax;
    legend.push_back({label, style.colour, marked ? LegendEntry::Point : LegendEntry::Line,
                      style.dash, style.marker});
  }
  // The curves of the data set that kept no point (the reader makes no curve of them) are named
  // in the legend all the same.
  const SLIST* varlist = sub(master, "VARLIST");
  for (int p = 1, n = slnitm(varlist); p <= n; ++p) {
    const std::string name = name_at(varlist, p);
    if (slsrchn(bonds, name.c_str(), -1) > 0) continue;
    const SLIST* entry = sub_at(varlist, p);
    std::string label = yield_label(entry);
    if (label.empty()) label = text_of(entry, "YIELDNAME");
    if (label.empty()) label = name;
    SeriesStyle style = series_style(legend.size());
    legend.push_back({label + left_out(entry, false), style.colour, LegendEntry::Point,
                      style.dash, style.marker});
  }
  out += svg_legend(kWidth - kLegend, b.y0, kLegend - 8, legend);
  return out + "</svg>\n";
}

bool write(const SLIST* master, long owner) {
  std::string dir =
      (std::filesystem::path(graph_root()) / ("YLDCURVE_" + std::to_string(owner))).string();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string svg = draw(master);
  std::string title = text_of(master, "LABEL");
  std::string file = (std::filesystem::path(dir) / "curves.svg").string();
  std::string index = (std::filesystem::path(dir) / "index.html").string();
  if (ec || !write_file_atomically(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + svg)) {
    xpmlog(kMsgSet, kMsgCannotWrite, file.c_str());
    return false;
  }
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" +
      escape_markup(title) + "</title>\n</head>\n<body>\n<h1>" + escape_markup(title) +
      "</h1>\n<section class=\"yield\">\n" + svg + "</section>\n</body>\n</html>\n";
  if (!write_file_atomically(index, page)) {
    xpmlog(kMsgSet, kMsgCannotWrite, index.c_str());
    return false;
  }
  xpmlog(kMsgSet, kMsgWritten, file.c_str());
  return true;
}

// A run of the display: the edits go into a copy of BONDS, which replaces BONDS when the run
// ends with RC 0, so that a cancelled run or a refused edit leaves every curve as it was.
struct Session {
  SLIST* master = nullptr;
  SLIST* copy = nullptr;
  std::set<std::string> changed;
  bool bad = false;

  explicit Session(SLIST* m) : master(m) {
    int id = slcopy(nullptr, sub(master, "BONDS"), 0);
    copy = id ? slistp(nullptr, id) : nullptr;
    bad = copy == nullptr;
  }
  ~Session() {
    if (copy) sldel(copy, kSlWithSublists);
  }
  bool edit(const std::string& text) {
    Edit e;
    bool ok = copy && parse_edit(text, &e) && apply(copy, e, &changed);
    if (!ok && !parse_edit(text, &e)) xpmlog(kMsgSet, kMsgBadEdit, text.c_str());
    return ok;
  }
  // Ends the run with rc: the changed curves marked EDITED "Y" and put in place of BONDS, or
  // RC_MSG set. The RC the entry answers.
  int end(int rc, SLIST* args, long owner) {
    std::string why;
    if (rc == 0 && !bad) {
      for (int c = 1, n = slnitm(copy); c <= n; ++c) {
        if (!changed.count(screen::upper(name_at(copy, c)))) continue;
        SLIST* attr = sub(sub_at(copy, c), "ATTR");
        // An insertion into a list it holds cannot fail.
        if (slsnc(attr, "EDITED", -1, "Y", 1) != 0)
          (void)slinsc(attr, "Y", 1, "EDITED", -1, kSlAppend);
      }
      SLIST* bonds = sub(master, "BONDS");
      slclear(bonds, kSlWithSublists);
      for (int c = 1, n = slnitm(copy); c <= n; ++c) {
        int id = 0;
        slitml(copy, c, &id);
        char name[64];
        int len = slitmn(copy, c, name, sizeof name);
        // An insertion into a list it holds cannot fail.
        (void)slinsl(bonds, id, name, len, kSlAppend);
      }
      sldel(copy, 0);
      copy = nullptr;
    } else if (rc == 0) {
      rc = -1;
      why = message_text(kMsgEditsRefused);
    } else {
      why = message_text(kMsgCancelled);
    }
    if (!why.empty()) {
      int p = slsrchn(args, "RC_MSG", -1);
      if (p > 0)
        slsitmc(args, p, why.data(), static_cast<int>(why.size()));
      else
        // An insertion into a list it holds cannot fail.
        (void)slinsc(args, why.data(), static_cast<int>(why.size()), "RC_MSG", -1, kSlAppend);
    }
    if (!write(master, owner) && rc == 0) rc = 1;
    return rc;
  }
};

SLIST* master_of(const std::string& entry, SLIST* args, long* owner) {
  long list_id = 0;
  // Absent, the default stands.
  (void)slgni(args, "RSKGYLD", -1, &list_id, 0);
  (void)slgni(args, "RSKGOBJ", -1, owner, 0);
  SLIST* master = list_id > 0 ? slistp(nullptr, static_cast<int>(list_id)) : nullptr;
  if (!master) xpmlog(kMsgSet, kMsgNoList, screen::entry_part(entry).c_str());
  return master;
}

// The scripted display: the edits queued for it, then its answer.
int run(screen::Screen& scr, const std::string& entry, SLIST* args) {
  long owner = 0;
  SLIST* master = master_of(entry, args, &owner);
  if (!master) return -1;
  Session session(master);
  for (screen::Command c; scr.next_command(&c);) {
    if (c.code != screen::kTaskChange || c.word != "YLDCURVE") {
      scr.unread_command(std::move(c));
      break;
    }
    for (const auto& [item, value] : c.change.items)
      if (item != "EDIT" || !session.edit(value)) session.bad = true;
  }
  return session.end(scr.run_dialog(entry, args), args, owner);
}

// At a terminal the window lists the curves and their points as they stand; a person types an
// edit (curve,point,YIELD=value or MATURITY=value) and chooses Change, as often as wanted, then
// End (RC 0) or Cancel.
constexpr int kChange = 2;
int run_terminal(screen::Screen& scr, const std::string& entry, SLIST* args) {
  long owner = 0;
  SLIST* master = master_of(entry, args, &owner);
  if (!master) return -1;
  Session session(master);
  if (!session.copy) return session.end(-1, args, owner);
  if (slsnd(args, "YLDWORK", -1, slid(session.copy)) != 0)
    // An insertion into a list it holds cannot fail.
    (void)slinsd(args, slid(session.copy), "YLDWORK", -1, kSlAppend);
  int rc;
  while ((rc = scr.run_dialog(entry, args)) == kChange) {
    std::string text = text_of(args, "EDIT");
    if (!text.empty()) session.edit(text);
    slsnc(args, "EDIT", -1, "", 0);
  }
  slditm(args, slsrchn(args, "YLDWORK", -1));
  return session.end(rc, args, owner);
}

// The window's form: one row per point of every curve, the edit field and the buttons.
bool yield_form(const SLIST* args, screen::FormLayout* out) {
  double work = 0;
  if (!args || slgnd(args, "YLDWORK", -1, &work, 0) != 0 || work <= 0) return false;
  const SLIST* bonds = slistp(nullptr, static_cast<int>(work));
  out->title = "Yield curves";
  screen::Field table;
  table.label = "Curve, point: maturity yield";
  for (int c = 1, n = slnitm(bonds); c <= n; ++c) {
    const SLIST* coords = sub(sub_at(bonds, c), "COORDS");
    for (int p = 1, m = slnitm(coords); p <= m; ++p) {
      const SLIST* point = sub_at(coords, p);
      table.rows.push_back({name_at(bonds, c) + "," + name_at(coords, p) + ": " +
                                point_text(number_of(point, "MATURITY")) + " " +
                                point_text(number_of(point, "YIELD")),
                            ""});
    }
  }
  table.kind = screen::FieldKind::Table;
  out->fields.push_back(table);
  screen::Field edit;
  edit.item = "EDIT";
  edit.label = "Edit (curve,point,YIELD=value):";
  edit.width = 40;
  out->fields.push_back(edit);
  out->buttons = {"Change", "End", "Cancel"};
  out->button_rc = {kChange, 0, -1};
  return true;
}

const bool registered = [] {
  screen::DialogEntry e;
  e.name = kEntry;
  e.scripted = &run;
  e.terminal = &run_terminal;
  screen::register_dialog(e);
  screen::register_form("YLDCURVE", &yield_form);
  return true;
}();

}  // namespace
}  // namespace qor::platform::output
