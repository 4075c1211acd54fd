// PROC PRINT: the observations of a data set as a table in the listing, with the variables
// of VAR (all by default), one table per BY group, labels as headings with LABEL, and the
// observation numbers unless NOOBS. Tables wider than LINESIZE are split into panels. DATA=
// takes the data set options; the numbers shown are those of the observations in the data.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/log.h"
#include "host/options.h"
#include "platform/data/dataset_handle.h"
#include "platform/data/formats.h"
#include "platform/output/output_manager.h"
#include "platform/program/driver.h"
#include "platform/program/proc_data_input.h"
#include "platform/program/proc_options.h"

namespace qor::platform {
namespace {

// Prints the rows of one data set as text tables, and as a table on the HTML page when one is
// open. run_print parses the step into a PrintRequest, reads the selected rows into memory and
// passes both to print_rows. That resolves the names to columns, formats the cells and keeps three
// parallel lists per table: observation numbers, cell texts and raw values. write_table takes the
// first two for the listing, and page_table takes all three. With BY the lists are cleared and
// refilled for each group, so the rows must already be in BY order.
constexpr int kGap = 3;  // blanks between columns

// column points into the columns of the MemberRows being printed, so those must outlive this
// struct and must not be resized while it is in use.
struct PrintColumn {
  const data::Column* column = nullptr;
  std::string heading;
  data::FormatRef format;
};

struct ByVariable {
  const data::Column* column = nullptr;
  bool descending = false;
  data::FormatRef format;
};

struct PrintRequest {
  DataSetSpec data;
  bool have_data = false;
  bool label = false;
  bool noobs = false;
  // Left empty when there is no VAR statement, which print_rows takes as all columns except the BY
  // variables.
  std::vector<std::string> var_names;
  std::vector<std::pair<std::string, bool>> by_names;  // name, descending
};

// Returns 0 or 1. An unknown option or statement is logged and the scan goes on, so one run
// reports them all; a bad DATA= value ends it at once.
int parse_request(const Step& step, PrintRequest* r) {
  int rc = 0;
  for (const ProcOption& o : proc_options(step.statements[0].text, 2)) {
    if (o.name == "DATA" && o.has_value) {
      if (parse_data_set_spec(o.value, &r->data)) return 1;
      r->have_data = true;
    } else if (o.name == "LABEL" && !o.has_value) {
      r->label = true;
    } else if (o.name == "NOOBS" && !o.has_value) {
      r->noobs = true;
    } else {
      xpmlog(203, 52, o.name.c_str(), "PRINT");
      rc = 1;
    }
  }
  for (std::size_t i = 1; i < step.statements.size(); ++i) {
    std::string kw = first_word(step.statements[i].text);
    std::vector<StatementWord> words = statement_words(step.statements[i].text, 1);
    if (kw == "VAR") {
      for (const StatementWord& w : words) r->var_names.push_back(w.name);
    } else if (kw == "BY") {
      bool descending = false;
      for (const StatementWord& w : words) {
        if (w.name == "DESCENDING") {
          // Holds for the next name only: BY DESCENDING A B gives A descending and B ascending.
          descending = true;
          continue;
        }
        r->by_names.emplace_back(w.name, descending);
        descending = false;
      }
    } else {
      xpmlog(203, 53, kw.c_str(), "PRINT");
      rc = 1;
    }
  }
  // Reported only when nothing else failed, so a step with a mistyped option gets the message
  // about that option alone.
  if (rc == 0 && !r->have_data) {
    xpmlog(203, 56, "PRINT");
    rc = 1;
  }
  return rc;
}

// The column's own format if it has one that resolves, else the default for its type and length. A
// width without a name also counts as a format.
data::FormatRef column_format(const data::Column& c) {
  data::FormatRef f;
  bool character = c.type == kXoCharacter;
  if ((!c.format.empty() || c.format_width > 0) &&
      data::resolve_format(c.format, c.format_width, c.format_decimals, character, false, &f))
    return f;
  return data::default_format(character, c.length);
}

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  // An all-blank text must leave here, since substr from npos would throw.
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

double number_at(const data::Column& c, const unsigned char* row) {
  double v;
  // Copied bytewise because a column's offset in the row need not be aligned for a double.
  std::memcpy(&v, row + c.offset, 8);
  return v;
}

// Character values lose only their trailing blanks, so leading ones still show as indentation.
// Numbers are trimmed on both sides and aligned later by pad.
std::string cell_text(const data::Column& c, const unsigned char* row, const data::FormatRef& f) {
  if (c.type == kXoCharacter) {
    std::string s = data::format_text(
        f, std::string(reinterpret_cast<const char*>(row + c.offset),
                       static_cast<std::size_t>(c.length)));
    std::size_t b = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(0, b + 1);
  }
  return trim(data::format_number(f, number_at(c, row)));
}

std::string pad(const std::string& s, std::size_t width, bool right) {
  // Longer text is returned uncut; the test also keeps the unsigned subtraction below from
  // wrapping.
  if (s.size() >= width) return s;
  std::string fill(width - s.size(), ' ');
  return right ? fill + s : s + fill;
}

// Writes one table: header line, blank line, the rows; split into panels by line size.
void write_table(const std::vector<PrintColumn>& cols, const std::vector<std::int64_t>& obs,
                 const std::vector<std::vector<std::string>>& cells, bool show_obs) {
  output::ListingAsTable as_table;
  long linesize = 132;
  (void)xoptigt("LINESIZE", &linesize);  // built in: always known
  // The heading "Obs" takes three characters, so the column is never narrower than that.
  std::size_t obs_width = 3;
  for (std::int64_t n : obs) obs_width = std::max(obs_width, std::to_string(n).size());
  std::vector<std::size_t> widths(cols.size());
  for (std::size_t c = 0; c < cols.size(); ++c) {
    // Widths are taken over all rows of the table before any line is written, so a column lines up
    // from the heading down. Each BY group is measured separately.
    widths[c] = cols[c].heading.size();
    for (const auto& row : cells) widths[c] = std::max(widths[c], row[c].size());
  }
  std::size_t start = 0;
  do {
    std::size_t used = show_obs ? obs_width : 0, end = start;
    while (end < cols.size()) {
      // The gap counts only when something stands to the left, be it Obs or an earlier column.
      std::size_t add = (used > 0 ? kGap : 0) + widths[end];
      // The first column of a panel is taken even when it is too wide, so every pass moves on.
      // With LINESIZE 20, Obs 3 wide and two columns of 8, the first brings the line to 14 and the
      // second would make 25, so it starts a new panel.
      if (end > start && used + add > static_cast<std::size_t>(linesize)) break;
      used += add;
      ++end;
    }
    auto line_of = [&](const std::string& obs_text, auto&& text_of) {
      // Obs is repeated at the left of every panel, so that rows can be matched across panels.
      std::string line = show_obs ? pad(obs_text, obs_width, true) : "";
      for (std::size_t c = start; c < end; ++c) {
        if (!line.empty() || c > start) line += std::string(kGap, ' ');
        line += pad(text_of(c), widths[c], cols[c].column->type != kXoCharacter);
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      return line;
    };
    xpsout("%s", line_of("Obs", [&](std::size_t c) { return cols[c].heading; }).c_str());
    xpsout("");
    for (std::size_t r = 0; r < cells.size(); ++r)
      xpsout("%s",
             line_of(std::to_string(obs[r]), [&](std::size_t c) { return cells[r][c]; }).c_str());
    xpsout("");
    start = end;
  } while (start < cols.size());
}

// The same table on the HTML page, when one is open: numbers sort by their values.
void page_table(const std::string& data_set, const std::string& byline,
                const std::vector<PrintColumn>& cols, const std::vector<std::int64_t>& obs,
                const std::vector<std::vector<std::string>>& cells,
                const std::vector<std::vector<double>>& values, bool show_obs) {
  if (!output::html_is_open()) return;
  output::ListingTable t;
  t.procedure = "PRINT";
  t.caption = data_set;
  t.byline = byline;
  if (show_obs) {
    t.headings.push_back("Obs");
    t.numeric.push_back(true);
  }
  for (const PrintColumn& c : cols) {
    t.headings.push_back(c.heading);
    t.numeric.push_back(c.column->type != kXoCharacter);
  }
  for (std::size_t r = 0; r < cells.size(); ++r) {
    std::vector<std::string> row;
    std::vector<double> numbers;
    // The observation number goes into both the texts and the values, which keeps their positions
    // in step with the headings.
    if (show_obs) {
      row.push_back(std::to_string(obs[r]));
      numbers.push_back(static_cast<double>(obs[r]));
    }
    row.insert(row.end(), cells[r].begin(), cells[r].end());
    numbers.insert(numbers.end(), values[r].begin(), values[r].end());
    t.cells.push_back(std::move(row));
    t.values.push_back(std::move(numbers));
  }
  output::page_listing_table(t);
}

// Builds text such as "REGION=East YEAR=2020" from the formatted values; the caller passes the
// first row of the group, which stands for all its rows.
std::string by_line_text(const unsigned char* row, const std::vector<ByVariable>& by) {
  std::string text;
  for (const ByVariable& b : by) {
    if (!text.empty()) text += ' ';
    text += b.column->name + "=" + trim(cell_text(*b.column, row, b.format));
  }
  return text;
}

void write_by_line(const std::string& text) {
  output::ListingAsTable as_table;
  // Fills up to about 72 characters, with at least 8 dashes a side: a text of 20 gets 26 on each
  // side, one of 100 gets 8. The inner min keeps the unsigned subtraction from wrapping.
  std::string dashes(std::max<std::size_t>(8, (72 - std::min<std::size_t>(72, text.size())) / 2),
                     '-');
  xpsout("%s %s %s", dashes.c_str(), text.c_str(), dashes.c_str());
  xpsout("");
}

// <0, 0, >0 as row a sorts before, with or after row b on the BY variables.
int compare_by(const std::vector<ByVariable>& by, const unsigned char* a, const unsigned char* b) {
  for (const ByVariable& v : by) {
    const data::Column& c = *v.column;
    int r = c.type == kXoNumeric
                ? data::compare_numbers(number_at(c, a), number_at(c, b))
                : std::memcmp(a + c.offset, b + c.offset, static_cast<std::size_t>(c.length));
    // Reduced to -1, 0 or 1 so that the sign can be flipped for a descending variable whatever
    // size memcmp returned.
    r = r < 0 ? -1 : r > 0 ? 1 : 0;
    if (r != 0) return v.descending ? -r : r;
  }
  return 0;
}

// numbers[r] is the observation number of row r in the data set, which differs from r + 1 when
// rows were left out. Returns 1 for an unknown name or rows out of BY order.
int print_rows(const MemberRows& d, const std::vector<std::int64_t>& numbers,
               const PrintRequest& req) {
  const std::string& lib = req.data.libref;
  const std::string& mem = req.data.member;
  if (d.columns.empty()) {
    // A member without variables is valid and has nothing to show.
    xpmlog(203, 57, lib.c_str(), mem.c_str());
    return 0;
  }
  auto find = [&](const std::string& name, const data::Column** column) {
    int at = column_index(d, name);
    if (at >= 0) {
      *column = &d.columns[static_cast<std::size_t>(at)];
      return true;
    }
    xpmlog(203, 51, name.c_str(), lib.c_str(), mem.c_str());
    return false;
  };
  std::vector<ByVariable> by;
  for (const auto& [name, descending] : req.by_names) {
    ByVariable b;
    // BY names are resolved before the printed columns, because the default column list leaves
    // them out.
    if (!find(name, &b.column)) return 1;
    b.descending = descending;
    b.format = column_format(*b.column);
    by.push_back(b);
  }
  std::vector<PrintColumn> cols;
  auto add_column = [&](const data::Column& c) {
    PrintColumn p;
    p.column = &c;
    p.heading = req.label && !c.label.empty() ? c.label : c.name;
    p.format = column_format(c);
    cols.push_back(p);
  };
  if (req.var_names.empty()) {
    for (const data::Column& c : d.columns)
      if (std::none_of(by.begin(), by.end(), [&](const ByVariable& b) { return b.column == &c; }))
        add_column(c);
  } else {
    // Columns appear in the order of VAR. A name given twice is printed twice, and a BY variable
    // named here is printed as well.
    for (const std::string& name : req.var_names) {
      const data::Column* c = nullptr;
      if (!find(name, &c)) return 1;
      add_column(*c);
    }
  }

  std::vector<std::int64_t> obs;
  std::vector<std::vector<std::string>> cells;
  std::vector<std::vector<double>> values;
  // Adds one row to obs, cells and values together; the table writers index them by the same row
  // number, so they must stay the same length.
  auto take_row = [&](std::int64_t r) {
    obs.push_back(numbers[static_cast<std::size_t>(r)]);
    std::vector<std::string> row;
    std::vector<double> row_values;
    for (const PrintColumn& c : cols) {
      row.push_back(cell_text(*c.column, d.row(r), c.format));
      // Character columns get 0.0 to hold their place, as values must line up with cells.
      row_values.push_back(c.column->type == kXoCharacter ? 0.0 : number_at(*c.column, d.row(r)));
    }
    cells.push_back(std::move(row));
    values.push_back(std::move(row_values));
  };
  std::string data_set = lib + "." + mem;
  if (by.empty()) {
    for (std::int64_t r = 0; r < d.count; ++r) take_row(r);
    if (!cells.empty()) write_table(cols, obs, cells, !req.noobs);
    page_table(data_set, "", cols, obs, cells, values, !req.noobs);
  } else {
    // One table per BY group; rows out of BY order end the step.
    long groups = 0;
    for (std::int64_t first = 0; first < d.count;) {
      std::int64_t r = first;
      obs.clear();
      cells.clear();
      values.clear();
      // Each row is compared with the first of its group, and the loop stops at the first that
      // differs.
      for (; r < d.count && compare_by(by, d.row(r), d.row(first)) == 0; ++r) take_row(r);
      // That row must sort after the group. For 1, 1, 3, 2 the table for 1 is written, then 2 is
      // found to sort before 3 and the step ends without a table for 3. compare_by has already
      // allowed for DESCENDING.
      if (r < d.count && compare_by(by, d.row(r), d.row(first)) < 0) {
        xpmlog(203, 41, lib.c_str(), mem.c_str(),
               static_cast<long>(numbers[static_cast<std::size_t>(r)]));
        return 1;
      }
      std::string byline = by_line_text(d.row(first), by);
      write_by_line(byline);
      write_table(cols, obs, cells, !req.noobs);
      page_table(data_set, byline, cols, obs, cells, values, !req.noobs);
      ++groups;
      first = r;
    }
    xpmlog(203, 42, lib.c_str(), mem.c_str(), groups);
  }
  xpmlog(203, 54, static_cast<long>(d.count), lib.c_str(), mem.c_str());
  return 0;
}

// data stays alive here for the whole of print_rows, whose column lists point into it.
int run_print(const Step& step) {
  PrintRequest req;
  if (parse_request(step, &req) != 0) return 1;
  MemberRows data;
  std::vector<std::int64_t> numbers;
  if (read_spec_rows("PRINT", req.data, &data, &numbers)) return 1;
  return print_rows(data, numbers, req);
}

// The constructor of the static object below registers the procedure during static initialization,
// so no other code has to call it.
struct Registration {
  Registration() { register_procedure("PRINT", run_print); }
} registration;

}  // namespace
}  // namespace qor::platform
