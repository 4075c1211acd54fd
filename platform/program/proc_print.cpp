// PROC PRINT: the observations of a data set as a table in the listing, with the variables
// of VAR (all by default), one table per BY group, labels as headings with LABEL, and the
// observation numbers unless NOOBS. Tables wider than LINESIZE are split into panels.
#include <algorithm>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/log.h"
#include "host/options.h"
#include "platform/data/dataset_handle.h"
#include "platform/data/formats.h"
#include "platform/program/driver.h"
#include "platform/program/proc_data_input.h"

namespace qor::platform {
namespace {

constexpr int kGap = 3;  // blanks between columns

struct PrintColumn {
  int number = 0;  // 1-based variable number
  std::string heading;
  bool character = false;
  data::FormatRef format;
};

struct ByVariable {
  int number = 0;
  bool descending = false;
  std::string name;
  bool character = false;
  data::FormatRef format;
};

struct PrintRequest {
  std::string data;
  bool label = false;
  bool noobs = false;
  std::vector<std::string> var_names;
  std::vector<std::pair<std::string, bool>> by_names;  // name, descending
};

int parse_request(const Step& step, PrintRequest* r) {
  int rc = 0;
  for (const StatementWord& w : statement_words(step.statements[0].text, 2)) {
    if (w.name == "DATA" && w.has_value) r->data = w.value;
    else if (w.name == "LABEL" && !w.has_value) r->label = true;
    else if (w.name == "NOOBS" && !w.has_value) r->noobs = true;
    else {
      xpmlog(203, 52, w.name.c_str(), "PRINT");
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
  if (rc == 0 && r->data.empty()) {
    xpmlog(203, 56, "PRINT");
    rc = 1;
  }
  return rc;
}

data::FormatRef variable_format(const XVDESC& d) {
  data::FormatRef f;
  bool character = d.type == kXoCharacter;
  if ((d.format_length > 0 || d.format_width > 0) &&
      data::resolve_format(d.format, d.format_width, d.format_decimals, character, false, &f))
    return f;
  return data::default_format(character, d.length);
}

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

std::string cell_text(XODS* h, int number, bool character, const data::FormatRef& f) {
  if (character) {
    std::vector<char> buf(static_cast<std::size_t>(std::max(f.width, 1)));
    xvget1c(h, number, buf.data(), static_cast<int>(buf.size()));
    std::string s = data::format_text(f, std::string(buf.data(), buf.size()));
    std::size_t b = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(0, b + 1);
  }
  double v = 0;
  xvget1f(h, number, &v);
  return trim(data::format_number(f, v));
}

std::string pad(const std::string& s, std::size_t width, bool right) {
  if (s.size() >= width) return s;
  std::string fill(width - s.size(), ' ');
  return right ? fill + s : s + fill;
}

// Writes one table: header line, blank line, the rows; split into panels by line size.
void write_table(const std::vector<PrintColumn>& cols, const std::vector<std::int64_t>& obs,
                 const std::vector<std::vector<std::string>>& cells, bool show_obs) {
  long linesize = 132;
  xoptigt("LINESIZE", &linesize);
  std::size_t obs_width = 3;
  for (std::int64_t n : obs) obs_width = std::max(obs_width, std::to_string(n).size());
  std::vector<std::size_t> widths(cols.size());
  for (std::size_t c = 0; c < cols.size(); ++c) {
    widths[c] = cols[c].heading.size();
    for (const auto& row : cells) widths[c] = std::max(widths[c], row[c].size());
  }
  std::size_t start = 0;
  do {
    std::size_t used = show_obs ? obs_width : 0, end = start;
    while (end < cols.size()) {
      std::size_t add = (used > 0 ? kGap : 0) + widths[end];
      if (end > start && used + add > static_cast<std::size_t>(linesize)) break;
      used += add;
      ++end;
    }
    auto line_of = [&](const std::string& obs_text, auto&& text_of) {
      std::string line = show_obs ? pad(obs_text, obs_width, true) : "";
      for (std::size_t c = start; c < end; ++c) {
        if (!line.empty() || c > start) line += std::string(kGap, ' ');
        line += pad(text_of(c), widths[c], !cols[c].character);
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

std::string by_line_text(XODS* h, const std::vector<ByVariable>& by) {
  std::string text;
  for (const ByVariable& b : by) {
    if (!text.empty()) text += ' ';
    text += b.name + "=" + trim(cell_text(h, b.number, b.character, b.format));
  }
  return text;
}

void write_by_line(const std::string& text) {
  std::string dashes(std::max<std::size_t>(8, (72 - std::min<std::size_t>(72, text.size())) / 2),
                     '-');
  xpsout("%s %s %s", dashes.c_str(), text.c_str(), dashes.c_str());
  xpsout("");
}

int print_data_set(XODS* h, const PrintRequest& req, const std::string& lib,
                   const std::string& mem) {
  int nvars = 0;
  xvallvr(h, &nvars);
  if (nvars == 0) {
    // A member without variables is valid and has nothing to show.
    xpmlog(203, 57, lib.c_str(), mem.c_str());
    return 0;
  }
  auto find = [&](const std::string& name, int* number) {
    if (xvfind(h, name.c_str(), static_cast<int>(name.size()), number, 0) == 0) return true;
    xpmlog(203, 51, name.c_str(), lib.c_str(), mem.c_str());
    return false;
  };
  std::vector<ByVariable> by;
  for (const auto& [name, descending] : req.by_names) {
    ByVariable b;
    if (!find(name, &b.number)) return 1;
    XVDESC d;
    xvname(h, b.number, &d);
    b.name = d.name;
    b.descending = descending;
    b.character = d.type == kXoCharacter;
    b.format = variable_format(d);
    by.push_back(b);
  }
  std::vector<int> numbers;
  if (req.var_names.empty()) {
    for (int i = 1; i <= nvars; ++i)
      if (std::none_of(by.begin(), by.end(), [&](const ByVariable& b) { return b.number == i; }))
        numbers.push_back(i);
  } else {
    for (const std::string& name : req.var_names) {
      int n = 0;
      if (!find(name, &n)) return 1;
      numbers.push_back(n);
    }
  }
  std::vector<PrintColumn> cols;
  for (int n : numbers) {
    XVDESC d;
    xvname(h, n, &d);
    PrintColumn c;
    c.number = n;
    c.heading = req.label && d.label_length > 0 ? d.label : d.name;
    c.character = d.type == kXoCharacter;
    c.format = variable_format(d);
    cols.push_back(c);
  }

  std::int64_t read = 0;
  std::vector<std::int64_t> obs;
  std::vector<std::vector<std::string>> cells;
  auto take_row = [&] {
    std::int64_t rid = 0;
    xopnt(h, kXoPointNote, &rid);
    obs.push_back(rid + 1);
    std::vector<std::string> row;
    for (const PrintColumn& c : cols) row.push_back(cell_text(h, c.number, c.character, c.format));
    cells.push_back(std::move(row));
    ++read;
  };
  int rc = 0;
  if (by.empty()) {
    while ((rc = xoget(h)) == 0) take_row();
    if (rc != kXoEndOfData) {
      data::report_status(rc);
      return 1;
    }
    if (!cells.empty()) write_table(cols, obs, cells, !req.noobs);
  } else {
    if (ybyinit(h) != 0) return 1;
    for (const ByVariable& b : by) ybydef(h, b.number, b.descending ? 1 : 0);
    int group;
    while ((group = xbynext(h)) > 0) {
      obs.clear();
      cells.clear();
      std::string by_text;
      while ((rc = xybyget(h)) == 0) {
        if (cells.empty()) by_text = by_line_text(h, by);
        take_row();
      }
      if (rc != kXoEndOfData) return 1;  // unsorted data: xybyget reported it
      write_by_line(by_text);
      write_table(cols, obs, cells, !req.noobs);
    }
    if (group < 0) {
      if (group != kXoNotSorted) data::report_status(group);
      return 1;
    }
  }
  xpmlog(203, 54, static_cast<long>(read), lib.c_str(), mem.c_str());
  return 0;
}

int run_print(const Step& step) {
  PrintRequest req;
  if (parse_request(step, &req) != 0) return 1;
  XODS* h = nullptr;
  std::string lib, mem;
  if (open_procedure_input("PRINT", req.data, &h, &lib, &mem) != 0) return 1;
  int rc = print_data_set(h, req, lib, mem);
  xoclose(h, 0);
  return rc;
}

struct Registration {
  Registration() { register_procedure("PRINT", run_print); }
} registration;

}  // namespace
}  // namespace qor::platform
