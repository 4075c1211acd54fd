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
#include "platform/data/dataset_handle.h"
#include "platform/data/formats.h"
#include "platform/output/output_manager.h"
#include "platform/program/driver.h"
#include "platform/program/proc_data_input.h"
#include "platform/program/proc_options.h"

namespace qor::platform {
namespace {

// Text longer than width is returned whole, so a long value pushes the rest of its line to the
// right instead of being cut.
std::string pad(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Formats the value as DATETIME with width 18 and strips the leading blanks, so the text starts
// right at its column in the listing. Under GENERIC the value is not looked at.
std::string time_text(double datetime) {
  int generic = 0;
  (void)xoptbgt("GENERIC", &generic);  // built in: always known
  if (generic) return "(generic)";
  data::FormatRef f;
  data::resolve_format("DATETIME", 18, 0, false, false, &f);
  std::string s = data::format_number(f, datetime);
  return s.substr(s.find_first_not_of(' '));
}

// What the listing says of the data set: the store's description, with the variables and the
// observation count that the data set options leave.
struct Description {
  // describe fills this first from the open handle, then replaces observations and columns when
  // data set options apply. A negative observation count is listed as ".".
  std::string name, type, label;
  double created = 0, modified = 0;
  std::int64_t observations = 0;
  std::vector<data::Column> columns;
};

// Each row is written to the listing at once and also collected in page, which is handed over as
// one table at the end. The text and the table thus come from the same four values.
void write_header(const Description& d) {
  output::ListingAsTable as_table;
  output::ListingTable page;
  page.procedure = "CONTENTS";
  page.caption = d.name;
  page.headings = {"Attribute", "Value", "Attribute", "Value"};
  page.numeric = {false, false, false, false};
  auto row = [&page](const std::string& a, const std::string& b, const std::string& c,
                     const std::string& e) {
    // With values that fit, the second attribute starts in column 53 (18 + 34 + 1) and its value
    // in column 69.
    std::string line = pad(a, 18) + pad(b, 34) + pad(c, 16) + e;
    // Drops the padding after the last text, as in the Last Modified row, whose second pair is
    // empty. For an all-blank line npos + 1 wraps to 0 and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    xpsout("%s", line.c_str());
    page.cells.push_back({a, b, c, e});
  };
  xpsout("The CONTENTS Procedure");
  xpsout("");
  row("Data Set Name", d.name, "Observations",
      d.observations < 0 ? "." : std::to_string(d.observations));
  row("Member Type", d.type, "Variables", std::to_string(d.columns.size()));
  // A view gets "." for both times, whatever times were read for it.
  row("Created", d.type == "VIEW" ? "." : time_text(d.created), "Label", d.label);
  row("Last Modified", d.type == "VIEW" ? "." : time_text(d.modified), "", "");
  xpsout("");
  output::page_listing_table(page);
}

void write_variables(const std::vector<data::Column>& columns) {
  output::ListingAsTable as_table;
  std::vector<std::size_t> order(columns.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indexes, not columns, so that each variable keeps its position for the "#" column.
  // Weight, Age, Height are listed as Age 2, Height 3, Weight 1. Names equal but for case fall
  // back to position, because std::sort alone does not keep the order of equal items.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    std::string x = upper(columns[a].name), y = upper(columns[b].name);
    return x != y ? x < y : a < b;
  });
  std::vector<std::vector<std::string>> rows;
  // The headings are row 0, so they count towards the widths and are printed by the same loop. The
  // seven entries must stay in step with widths, numeric and values below.
  rows.push_back({"#", "Variable", "Type", "Len", "Format", "Informat", "Label"});
  for (std::size_t i : order) {
    const data::Column& c = columns[i];
    rows.push_back({std::to_string(i + 1), c.name, c.type == kXoNumeric ? "Num" : "Char",
                    std::to_string(c.length),
                    format_attribute_text(c.format, c.format_width, c.format_decimals),
                    format_attribute_text(c.informat, c.informat_width, c.informat_decimals),
                    c.label});
  }
  std::vector<std::size_t> widths(7, 0);
  for (const auto& r : rows)
    for (std::size_t c = 0; c < r.size(); ++c) widths[c] = std::max(widths[c], r[c].size());
  xpsout("Alphabetic List of Variables and Attributes");
  xpsout("");
  for (const auto& r : rows) {
    std::string line;
    for (std::size_t c = 0; c < r.size(); ++c) {
      // Position and length are right-aligned like numbers; the other cells are left-aligned.
      bool right = c == 0 || c == 3;
      std::string cell = r[c];
      if (cell.size() < widths[c])
        cell = right ? std::string(widths[c] - cell.size(), ' ') + cell
                     : cell + std::string(widths[c] - cell.size(), ' ');
      // Four blanks separate the cells, with none before the first.
      line += (c ? "    " : "") + cell;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    xpsout("%s", line.c_str());
  }
  xpsout("");
  // On the HTML page: position and length are numbers, sorted by their values.
  output::ListingTable page;
  page.procedure = "CONTENTS";
  page.caption = "Alphabetic List of Variables and Attributes";
  page.headings = rows.front();
  page.numeric = {true, false, false, true, false, false, false};
  // Starts at 1 because row 0 holds the headings, on which std::stod would throw. Each values
  // entry runs parallel to its cells entry, with 0 in the text columns.
  for (std::size_t r = 1; r < rows.size(); ++r) {
    page.cells.push_back(rows[r]);
    page.values.push_back({std::stod(rows[r][0]), 0, 0, std::stod(rows[r][3]), 0, 0, 0});
  }
  output::page_listing_table(page);
}

// A negative obs and a firstobs of 1 count as not given. OBS=0 does count as an option, so the
// listing then shows what is left after it.
bool has_options(const DataSetSpec& s) {
  return !s.keep.empty() || !s.drop.empty() || !s.rename.empty() || !s.where.empty() ||
         s.obs >= 0 || s.firstobs != 1;
}

// The store's description of the data set; with data set options, the rows they select.
int describe(const DataSetSpec& spec, Description* d) {
  // Takes name, label, type and times from the store in every case. Only when options are present
  // are the rows read as well, to learn which columns and how many observations remain.
  XOOPENREQ req = language::data_set_request(spec, kXoModeInput);
  XODS* h = nullptr;
  if (int rc = xoopen(&h, &req)) {
    data::report_status(rc);
    xpmlog(203, 50, "CONTENTS", spec.libref.c_str(), spec.member.c_str());
    return 1;
  }
  // One byte more than the longest label, and below than the eight-character member type, keeps
  // both terminated by NUL.
  char label[kXoLabelMax + 1] = {0};
  char memtype[9] = {0};
  // Items every open data set answers.
  (void)xoinfo(h, kXoInfoObservations, &d->observations);
  (void)xoinfo(h, kXoInfoCreated, &d->created);
  (void)xoinfo(h, kXoInfoModified, &d->modified);
  (void)xoinfo(h, kXoInfoLabel, label);
  (void)xoinfo(h, kXoInfoMemtype, memtype);
  d->name = spec.libref + "." + spec.member;
  d->label = label;
  d->type = memtype;
  // The type may be padded with blanks; without this trim the comparison with "VIEW" in
  // write_header would fail.
  d->type.erase(d->type.find_last_not_of(' ') + 1);
  // Copied before the close, because the header is reached through the handle.
  d->columns = h->header().columns;
  (void)xoclose(h, 0);  // only read: nothing to keep
  if (!has_options(spec)) return 0;
  MemberRows rows;
  // Works from spec and not from the handle closed above. Its count is the number of rows read, so
  // it also replaces a negative count from the store.
  if (read_spec_rows("CONTENTS", spec, &rows)) return 1;
  d->observations = rows.count;
  d->columns = rows.columns;
  return 0;
}

// Unknown options and extra statements are all reported before the step gives up, so one run shows
// every such mistake. A DATA= value that cannot be parsed ends the step at once. Nothing is listed
// unless all checks pass.
int run_contents(const Step& step) {
  DataSetSpec spec;
  bool have_data = false;
  int rc = 0;
  for (const ProcOption& o : proc_options(step.statements[0].text, 2)) {
    if (o.name == "DATA" && o.has_value) {
      if (parse_data_set_spec(o.value, &spec)) return 1;
      have_data = true;
    } else {
      xpmlog(203, 52, o.name.c_str(), "CONTENTS");
      rc = 1;
    }
  }
  // Statement 0 is the PROC statement itself; any statement after it is rejected.
  for (std::size_t i = 1; i < step.statements.size(); ++i) {
    xpmlog(203, 53, first_word(step.statements[i].text).c_str(), "CONTENTS");
    rc = 1;
  }
  // The missing DATA= is reported only when nothing else was wrong, so it does not add to earlier
  // messages.
  if (rc == 0 && !have_data) {
    xpmlog(203, 56, "CONTENTS");
    rc = 1;
  }
  if (rc != 0) return rc;
  Description d;
  // Runs to its end before any output, so a data set that cannot be opened or read leaves no
  // partial listing.
  if (describe(spec, &d)) return 1;
  write_header(d);
  write_variables(d.columns);
  return 0;
}

// The constructor of the object declared here registers the procedure during static
// initialization, so no other code has to call this file by name.
struct Registration {
  Registration() { register_procedure("CONTENTS", run_contents); }
} registration;

}  // namespace
}  // namespace qor::platform
