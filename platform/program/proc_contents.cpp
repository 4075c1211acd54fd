// PROC CONTENTS: the description of a data set in the listing: name, member type, counts,
// label, creation and modification times (hidden under option GENERIC), then the variables
// in alphabetic order with their position, type, length, format, informat and label.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/log.h"
#include "host/options.h"
#include "platform/data/formats.h"
#include "platform/program/driver.h"
#include "platform/program/proc_data_input.h"

namespace qor::platform {
namespace {

std::string pad(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string time_text(double datetime) {
  int generic = 0;
  xoptbgt("GENERIC", &generic);
  if (generic) return "(generic)";
  data::FormatRef f;
  data::resolve_format("DATETIME", 18, 0, false, false, &f);
  std::string s = data::format_number(f, datetime);
  return s.substr(s.find_first_not_of(' '));
}

void write_header(XODS* h, const std::string& lib, const std::string& mem) {
  std::int64_t nobs = 0;
  int nvars = 0;
  double created = 0, modified = 0;
  char label[kXoLabelMax + 1] = {0};
  char memtype[9] = {0};
  xoinfo(h, kXoInfoObservations, &nobs);
  xoinfo(h, kXoInfoNumVars, &nvars);
  xoinfo(h, kXoInfoCreated, &created);
  xoinfo(h, kXoInfoModified, &modified);
  xoinfo(h, kXoInfoLabel, label);
  xoinfo(h, kXoInfoMemtype, memtype);
  std::string type = memtype;
  type.erase(type.find_last_not_of(' ') + 1);
  auto row = [](const std::string& a, const std::string& b, const std::string& c,
                const std::string& d) {
    std::string line = pad(a, 18) + pad(b, 34) + pad(c, 16) + d;
    line.erase(line.find_last_not_of(' ') + 1);
    xpsout("%s", line.c_str());
  };
  xpsout("The CONTENTS Procedure");
  xpsout("");
  row("Data Set Name", lib + "." + mem, "Observations", nobs < 0 ? "." : std::to_string(nobs));
  row("Member Type", type, "Variables", std::to_string(nvars));
  row("Created", type == "VIEW" ? "." : time_text(created), "Label", label);
  row("Last Modified", type == "VIEW" ? "." : time_text(modified), "", "");
  xpsout("");
}

void write_variables(XODS* h) {
  int nvars = 0;
  xvallvr(h, &nvars);
  std::vector<XVDESC> vars(static_cast<std::size_t>(nvars));
  for (int i = 0; i < nvars; ++i) xvname(h, i + 1, &vars[static_cast<std::size_t>(i)]);
  std::sort(vars.begin(), vars.end(), [](const XVDESC& a, const XVDESC& b) {
    std::string x = upper(a.name), y = upper(b.name);
    return x != y ? x < y : a.number < b.number;
  });
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"#", "Variable", "Type", "Len", "Format", "Informat", "Label"});
  for (const XVDESC& d : vars)
    rows.push_back({std::to_string(d.number), d.name, d.type == kXoNumeric ? "Num" : "Char",
                    std::to_string(d.length),
                    format_attribute_text(d.format, d.format_width, d.format_decimals),
                    format_attribute_text(d.informat, d.informat_width, d.informat_decimals),
                    d.label});
  std::vector<std::size_t> widths(7, 0);
  for (const auto& r : rows)
    for (std::size_t c = 0; c < r.size(); ++c) widths[c] = std::max(widths[c], r[c].size());
  xpsout("Alphabetic List of Variables and Attributes");
  xpsout("");
  for (const auto& r : rows) {
    std::string line;
    for (std::size_t c = 0; c < r.size(); ++c) {
      bool right = c == 0 || c == 3;
      std::string cell = r[c];
      if (cell.size() < widths[c])
        cell = right ? std::string(widths[c] - cell.size(), ' ') + cell
                     : cell + std::string(widths[c] - cell.size(), ' ');
      line += (c ? "    " : "") + cell;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    xpsout("%s", line.c_str());
  }
  xpsout("");
}

int run_contents(const Step& step) {
  std::string data;
  int rc = 0;
  for (const StatementWord& w : statement_words(step.statements[0].text, 2)) {
    if (w.name == "DATA" && w.has_value) data = w.value;
    else {
      xpmlog(203, 52, w.name.c_str(), "CONTENTS");
      rc = 1;
    }
  }
  for (std::size_t i = 1; i < step.statements.size(); ++i) {
    xpmlog(203, 53, first_word(step.statements[i].text).c_str(), "CONTENTS");
    rc = 1;
  }
  if (rc == 0 && data.empty()) {
    xpmlog(203, 56, "CONTENTS");
    rc = 1;
  }
  if (rc != 0) return rc;
  XODS* h = nullptr;
  std::string lib, mem;
  if (open_procedure_input("CONTENTS", data, &h, &lib, &mem) != 0) return 1;
  write_header(h, lib, mem);
  write_variables(h);
  xoclose(h, 0);
  return 0;
}

struct Registration {
  Registration() { register_procedure("CONTENTS", run_contents); }
} registration;

}  // namespace
}  // namespace qor::platform
