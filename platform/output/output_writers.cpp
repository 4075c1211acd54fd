// The destinations of the output manager: the listing (tables as text columns, one line per
// graph) and the HTML page (titles, tables, graphs inline as SVG), and the graph files.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "host/formats.h"
#include "host/generic.h"
#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/objects.h"
#include "platform/kernel/log_sink.h"
#include "platform/output/output_manager.h"
#include "platform/output/output_state.h"
#include "platform/output/svg_writer.h"

namespace qor::platform::output {
namespace {

constexpr int kOutputSet = 425;

const char kPageTitle[] = "QOR output";

// The copy of the listing for the page: lines collected by the listing's tap under a lock of
// their own, taken by the manager under its lock.
struct ListingCopy {
  std::mutex mu;
  bool on = false;
  std::vector<std::string> lines;
};
ListingCopy& listing_copy() {
  static ListingCopy* c = new ListingCopy;  // the tap may run while statics are destroyed
  return *c;
}
thread_local int t_listing_as_table = 0;

void copy_listing_line(const std::string& line) {
  if (t_listing_as_table > 0) return;
  ListingCopy& c = listing_copy();
  std::lock_guard lk(c.mu);
  if (c.on) c.lines.push_back(line);
}

void copy_listing(bool on) {
  static const bool tapped = [] {
    platform::set_listing_tap(&copy_listing_line);
    return true;
  }();
  (void)tapped;
  ListingCopy& c = listing_copy();
  std::lock_guard lk(c.mu);
  c.on = on;
  c.lines.clear();
}

// The listing lines collected since the last call, without leading and trailing blank lines.
std::vector<std::string> take_listing_lines() {
  ListingCopy& c = listing_copy();
  std::vector<std::string> lines;
  {
    std::lock_guard lk(c.mu);
    lines.swap(c.lines);
  }
  auto blank = [](const std::string& l) { return l.find_first_not_of(' ') == std::string::npos; };
  while (!lines.empty() && blank(lines.back())) lines.pop_back();
  std::size_t first = 0;
  while (first < lines.size() && blank(lines[first])) ++first;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  return lines;
}

// Starts a section of the page under heading.
void section(ManagerState& m, const std::string& heading) {
  auto n = static_cast<int>(m.html.sections.size()) + 1;
  m.html.sections.push_back({"s" + std::to_string(n), heading, {}, n, false});
  m.html.procedure.clear();
  m.html.section_graphs = m.html.section_empty_graphs = 0;
}

// Markup into the page's last section (the first one starts untitled).
void page(ManagerState& m, const std::string& text) {
  if (!m.html.out) return;
  if (m.html.sections.empty()) section(m, "Output");
  m.html.sections.back().body += text;
}

// The listing text collected so far, as preformatted text of the page; a step that has no
// section of its own yet gets one.
void page_listing_text(ManagerState& m) {
  std::vector<std::string> lines = take_listing_lines();
  if (lines.empty() || !m.html.out) return;
  if (!m.html.step.empty() && m.html.sections.size() == m.html.step_sections) {
    section(m, m.html.step == "DATA" ? "The DATA Step" : "The " + m.html.step + " Procedure");
    m.html.procedure = m.html.step;  // the step's tables under the same heading join its text
  }
  std::string text;
  for (const std::string& l : lines) text += escape_markup(l.empty() ? " " : l) + "\n";
  page(m, "<pre class=\"listing\">" + text + "</pre>\n");
}

// The sections that hold something, numbered again from 1: a step that wrote nothing (only
// its title) leaves no section.
std::vector<PageGroup> written_sections(std::vector<PageGroup> sections) {
  std::vector<PageGroup> out;
  for (PageGroup& g : sections) {
    if (g.body.empty() && !g.empty) continue;
    g.number = static_cast<int>(out.size()) + 1;
    g.id = "s" + std::to_string(g.number);
    out.push_back(std::move(g));
  }
  return out;
}

std::string empty_notice() {
  return std::string("<p class=\"empty-group\">") + kEmptyGroupNotice + "</p>\n";
}

std::string temp_beside(const std::string& path) {
  return path + ".tmp" + std::to_string(static_cast<long>(::getpid()));
}

// Where graph files go: the destination's graph directory, else the WORK library.
std::string graph_directory(const ManagerState& m) {
  if (m.html.out) return m.html.graphs_dir;
  XHLINFO info{};
  if (xhlinf2("WORK", &info) == 0 && info.path)
    return std::string(info.path, info.path_len >= 0 ? info.path_len : std::strlen(info.path));
  return ".";
}

std::string pad(const std::string& s, std::size_t width, bool right) {
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

std::string heading(const Column& c) { return c.label.empty() ? c.name : c.label; }

void list_table(const Table& t) {
  ListingAsTable as_table;
  const DataObject& d = *t.data;
  std::vector<std::size_t> widths;
  for (const Column& c : d.columns) widths.push_back(heading(c).size());
  for (const auto& row : d.rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].text.size());
  auto line = [&](auto cell_text) {
    std::string out;
    for (std::size_t i = 0; i < d.columns.size(); ++i) {
      if (i) out += "  ";
      out += pad(cell_text(i), widths[i], d.columns[i].numeric());
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    xpsout("%s", out.c_str());
  };
  xpsout("");
  line([&](std::size_t i) { return heading(d.columns[i]); });
  for (const auto& row : d.rows) line([&](std::size_t i) { return row[i].text; });
}

// A sortable HTML table: numeric columns right-aligned, their cells carrying their values.
std::string html_table(const std::string& attributes, const std::string& caption,
                       const std::vector<std::string>& headings, const std::vector<bool>& numeric,
                       const std::vector<std::vector<std::string>>& cells,
                       const std::vector<std::vector<double>>& values,
                       const std::vector<std::string>& names = {}) {
  // A table wider than the window scrolls in a box of its own; the page keeps its width.
  std::string out =
      "<div class=\"table-scroll\">\n<table class=\"kpw sortable\"" + attributes + ">\n";
  if (!caption.empty()) out += "<caption>" + escape_markup(caption) + "</caption>\n";
  out += "<thead><tr>";
  for (std::size_t i = 0; i < headings.size(); ++i)
    out += std::string("<th") +
           (i < names.size() ? " data-column=\"" + escape_markup(names[i]) + "\"" : "") +
           (i < numeric.size() && numeric[i] ? " class=\"num\"" : "") + ">" +
           escape_markup(headings[i]) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (std::size_t r = 0; r < cells.size(); ++r) {
    out += "<tr>";
    for (std::size_t i = 0; i < cells[r].size(); ++i) {
      if (i < numeric.size() && numeric[i]) {
        out += "<td class=\"num\"";
        if (r < values.size() && i < values[r].size() && !is_missing(values[r][i]))
          out += " data-value=\"" + number_text(values[r][i]) + "\"";
        out += ">";
      } else {
        out += "<td>";
      }
      out += escape_markup(cells[r][i]) + "</td>";
    }
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n</div>\n";
}

void page_table(ManagerState& m, const Table& t) {
  const DataObject& d = *t.data;
  std::vector<std::string> headings;
  std::vector<bool> numeric;
  for (const Column& c : d.columns) {
    headings.push_back(heading(c));
    numeric.push_back(c.numeric());
  }
  std::vector<std::vector<std::string>> cells;
  std::vector<std::vector<double>> values;
  std::vector<std::string> names;
  for (const Column& c : d.columns) names.push_back(c.name);
  for (const auto& row : d.rows) {
    cells.emplace_back();
    values.emplace_back();
    for (const Cell& c : row) {
      cells.back().push_back(c.text);
      values.back().push_back(c.number);
    }
  }
  page(m, html_table(" data-template=\"" + escape_markup(t.layout->name) + "\" data-object=\"" +
                         escape_markup(d.name) + "\"",
                     t.caption, headings, numeric, cells, values, names));
  if (d.rows.empty()) page(m, empty_notice());
}

// The chart of a graph template over a data object's rows; false when a column is missing.
bool build_chart(const Template& layout, const DataObject& d, Chart* chart,
                 std::string* missing) {
  int xc = d.column_of(layout.x_column), yc = d.column_of(layout.y_column);
  if (xc < 0 || yc < 0) {
    *missing = xc < 0 ? layout.x_column : layout.y_column;
    return false;
  }
  const Column& x = d.columns[xc];
  const Column& y = d.columns[yc];
  chart->kind = layout.kind;
  chart->x_label = heading(x);
  chart->y_label = heading(y);
  chart->x_dates = x.numeric() && is_date_format(x.format_name);
  chart->y_dates = y.numeric() && is_date_format(y.format_name);
  int sc = layout.series_column ? d.column_of(layout.series_column) : -1;
  int zc = -1;
  if (layout.colour_column) {
    zc = d.column_of(layout.colour_column);
    if (zc < 0) {
      *missing = layout.colour_column;
      return false;
    }
    chart->z_label = heading(d.columns[zc]);
  }
  for (const auto& row : d.rows) {
    std::string series = sc >= 0 ? row[sc].text : y.name;
    auto it = std::find_if(chart->series.begin(), chart->series.end(),
                           [&](const ChartSeries& s) { return s.name == series; });
    if (it == chart->series.end()) {
      chart->series.push_back({series, {}});
      it = chart->series.end() - 1;
    }
    it->points.push_back({row[xc].number, row[yc].number});
    if (zc >= 0) it->points.back().z = row[zc].number;
  }
  // A line per value of the series column names its values in a legend where there is more
  // than one; the other kinds always name theirs.
  chart->legend = sc >= 0 && (layout.kind != TemplateKind::Line || chart->series.size() > 1);
  return true;
}

}  // namespace

bool Column::numeric() const { return type == kpw::kNumericColumn; }

int DataObject::column_of(const std::string& wanted) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == wanted) return static_cast<int>(i);
  return -1;
}

bool write_file_atomically(const std::string& path, const std::string& text) {
  std::string temp = temp_beside(path);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

void write_title(ManagerState& m, const std::string& title, int level) {
  int h = std::clamp(level, 1, 6);
  if (!m.html.out) return;
  page_listing_text(m);
  // A first-level title starts a section of the page: an entry of its table of contents.
  if (h == 1) {
    section(m, title);
    return;
  }
  page(m, "<h" + std::to_string(h) + " class=\"title\">" + escape_markup(title) + "</h" +
              std::to_string(h) + ">\n");
}

void page_section(ManagerState& m, const PageGroup& group, const std::string& body) {
  if (!m.html.out) return;
  page_listing_text(m);
  section(m, group.heading);
  PageGroup& g = m.html.sections.back();
  g.body = body;
  g.empty = group.empty;
  g.total = group.total;
}

void write_table(ManagerState& m, Table& t) {
  if (t.written || !t.shown || !t.data) return;
  t.written = true;
  list_table(t);
  page_listing_text(m);
  page_table(m, t);
}

int write_graph(ManagerState& m, const std::string& name, const std::string& label,
                const Template& layout, const DataObject& data, const std::string& title) {
  Chart chart;
  chart.title = title;
  std::string missing;
  if (!build_chart(layout, data, &chart, &missing)) {
    xpmlog(kOutputSet, 5, name.c_str(), missing.c_str(), data.name.c_str());
    return kpw::kStatusBadArguments;
  }
  int n = ++m.graph_numbers[name];
  std::string file =
      (std::filesystem::path(graph_directory(m)) / (name + std::to_string(n) + ".svg")).string();
  if (!write_file_atomically(file, svg_chart(chart, true))) {
    xpmlog(kOutputSet, 2, path_text(file).c_str(), std::strerror(errno));
    return kpw::kStatusWriteFailed;
  }
  {
    ListingAsTable as_table;  // the page shows the graph itself
    xpmout(kOutputSet, 10, (name + std::to_string(n)).c_str(), label.c_str(),
           path_text(file).c_str());
  }
  page_listing_text(m);
  // A graph without data is not drawn on the page: its notice stands there instead.
  bool empty = std::all_of(chart.series.begin(), chart.series.end(),
                           [](const ChartSeries& s) { return s.points.empty(); });
  page(m, "<figure class=\"graph\" data-graph=\"" + escape_markup(name) + "\">\n" +
              (empty ? empty_notice() : svg_chart(chart, false)) + "<figcaption>" +
              escape_markup(label) + "</figcaption>\n</figure>\n");
  // A section whose graphs all show the empty-group notice (no point, or every value missing)
  // is listed as a group without data; its tables and graphs stay as they are.
  bool drawn = std::any_of(chart.series.begin(), chart.series.end(), [](const ChartSeries& s) {
    return std::any_of(s.points.begin(), s.points.end(), [](const ChartPoint& p) {
      return std::isfinite(p.x) && std::isfinite(p.y);
    });
  });
  if (m.html.out) {
    ++m.html.section_graphs;
    if (!drawn) ++m.html.section_empty_graphs;
    PageGroup& g = m.html.sections.back();
    g.empty = m.html.section_graphs == m.html.section_empty_graphs;
    g.keep_body = true;
  }
  return 0;
}

int open_html(const std::string& file, const std::string& graphs_dir) {
  ManagerState& m = manager_state();
  std::lock_guard lk(m.mu);
  if (m.html.out && close_html() != 0) return 1;
  HtmlDestination d;
  d.file = file;
  d.temp = temp_beside(file);
  std::filesystem::path parent = std::filesystem::path(file).parent_path();
  d.graphs_dir = !graphs_dir.empty() ? graphs_dir : parent.empty() ? "." : parent.string();
  std::error_code ec;
  if (!std::filesystem::is_directory(d.graphs_dir, ec)) {
    xpmlog(kOutputSet, 6, path_text(d.graphs_dir).c_str());
    return 1;
  }
  d.out = std::fopen(d.temp.c_str(), "wb");
  if (!d.out) {
    xpmlog(kOutputSet, 1, path_text(file).c_str(), std::strerror(errno));
    return 1;
  }
  m.html = d;
  m.graph_numbers.clear();
  copy_listing(true);
  return 0;
}

int close_html() {
  ManagerState& m = manager_state();
  std::lock_guard lk(m.mu);
  if (!m.html.out) {
    xpmlog(kOutputSet, 7);
    return 1;
  }
  page_listing_text(m);
  copy_listing(false);
  HtmlDestination d = m.html;
  m.html = HtmlDestination{};
  std::string text = group_page(kPageTitle, written_sections(std::move(d.sections)));
  bool ok = std::fwrite(text.data(), 1, text.size(), d.out) == text.size();
  ok = ok && std::fflush(d.out) == 0 && !std::ferror(d.out);
  int err = errno;
  ok = std::fclose(d.out) == 0 && ok;
  if (ok && std::rename(d.temp.c_str(), d.file.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    std::remove(d.temp.c_str());
    xpmlog(kOutputSet, 1, path_text(d.file).c_str(), std::strerror(err ? err : EIO));
    return 1;
  }
  xpmlog(kOutputSet, 3, path_text(d.file).c_str());
  return 0;
}

void page_listing_table(const ListingTable& t) {
  ManagerState& m = manager_state();
  std::lock_guard lk(m.mu);
  if (!m.html.out) return;
  page_listing_text(m);
  std::string heading = "The " + t.procedure + " Procedure";
  if (!t.byline.empty()) heading += ": " + t.byline;
  if (m.html.sections.empty() || m.html.procedure != t.procedure ||
      m.html.sections.back().heading != heading) {
    section(m, heading);
    m.html.procedure = t.procedure;
  }
  page(m, html_table("", t.caption, t.headings, t.numeric, t.cells, t.values));
  if (t.cells.empty()) page(m, empty_notice());
}

ListingAsTable::ListingAsTable() { ++t_listing_as_table; }
ListingAsTable::~ListingAsTable() { --t_listing_as_table; }

void begin_step(const std::string& name) {
  ManagerState& m = manager_state();
  std::lock_guard lk(m.mu);
  if (!m.html.out || m.html.step_depth++ > 0) return;  // a step run by a step is part of it
  page_listing_text(m);  // what was written between the steps stays where it was
  m.html.step = name;
  m.html.procedure.clear();  // a step's tables start a section of its own
  m.html.step_sections = m.html.sections.size();
}

void end_step() {
  ManagerState& m = manager_state();
  std::lock_guard lk(m.mu);
  if (!m.html.out || m.html.step_depth == 0 || --m.html.step_depth > 0) return;
  page_listing_text(m);
  m.html.step.clear();
}

bool html_is_open() {
  ManagerState& m = manager_state();
  std::lock_guard lk(m.mu);
  return m.html.out != nullptr;
}

std::string write_chart_file(const std::string& name, const Chart& chart) {
  ManagerState& m = manager_state();
  std::lock_guard lk(m.mu);
  int n = ++m.graph_numbers[name];
  std::string file =
      (std::filesystem::path(graph_directory(m)) / (name + std::to_string(n) + ".svg")).string();
  if (!write_file_atomically(file, svg_chart(chart, true))) {
    xpmlog(kOutputSet, 2, path_text(file).c_str(), std::strerror(errno));
    return {};
  }
  return file;
}

}  // namespace qor::platform::output
