// PROC TRANSPOSE DATA= OUT= PREFIX= NAME=; BY ... [NOTSORTED]; ID var; VAR vars; — each VAR
// variable of a BY group becomes one observation whose columns are the group's observations,
// named by the ID values (with PREFIX=) or PREFIX1, PREFIX2 ... (COL1 ... without a prefix).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "platform/data/dataset_handle.h"
#include "platform/data/formats.h"
#include "platform/data/sort.h"
#include "platform/library/librefs.h"
#include "platform/program/driver.h"
#include "platform/program/proc_options.h"
#include "platform/sql/sql_engine.h"

namespace qor::platform {
namespace {

// ID values may differ only in case, so names are folded with this before they are compared. The
// cast to unsigned char is needed because toupper is undefined for negative char values.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// What the step's statements asked for, filled by parse_request. An empty id means columns are
// numbered, and an empty vars means the numeric columns are chosen later. The order of by matters,
// since run_transpose pairs its entries by index with the column positions it finds.
struct Request {
  DataSetSpec in, out;
  bool have_out = false;
  std::string prefix, name_column = "_NAME_";
  std::vector<std::pair<std::string, bool>> by;
  bool notsorted = false;
  std::string id;
  std::vector<std::string> vars;
};

// Statement 0 is the PROC statement with its options, and the rest are handled by their first
// word. Returns 1 at the first error, so the request may then be half filled and must not be used.
int parse_request(const Step& step, Request* r) {
  bool have_in = false;
  for (const ProcOption& o : proc_options(step.statements[0].text, 2)) {
    if (!o.has_value) {
      xpmlog(203, 52, o.name.c_str(), "TRANSPOSE");
      return 1;
    }
    if (o.name == "DATA" || o.name == "OUT") {
      if (parse_data_set_spec(o.value, o.name == "DATA" ? &r->in : &r->out, o.name == "OUT"))
        return 1;
      (o.name == "DATA" ? have_in : r->have_out) = true;
    } else if (o.name == "PREFIX" || o.name == "NAME") {
      std::string v = o.value;
      // A prefix gets one character less than a full name, leaving room for at least one character
      // of the number or ID value. The check is made on the upper-case form, but the text is kept
      // as written.
      if (!is_valid_name(upper(v), o.name == "PREFIX" ? 31 : 32)) {
        xpmlog(203, 55, v.c_str());
        return 1;
      }
      (o.name == "PREFIX" ? r->prefix : r->name_column) = v;
    } else {
      xpmlog(203, 52, o.name.c_str(), "TRANSPOSE");
      return 1;
    }
  }
  if (!have_in) {
    xpmlog(203, 56, "TRANSPOSE");
    return 1;
  }
  for (std::size_t i = 1; i < step.statements.size(); ++i) {
    const std::string& text = step.statements[i].text;
    std::string kw = first_word(text);
    if (kw == "BY") {
      if (parse_by_statement("TRANSPOSE", text, &r->by, &r->notsorted)) return 1;
    } else if (kw == "ID") {
      std::vector<std::string> names = statement_names(text, 1);
      if (names.size() != 1) {
        xpmlog(203, 53, kw.c_str(), "TRANSPOSE");
        return 1;
      }
      r->id = names[0];
    } else if (kw == "VAR") {
      // Several VAR statements add up in order, whereas a later ID statement replaces an earlier
      // one.
      for (const std::string& n : statement_names(text, 1)) r->vars.push_back(n);
    } else {
      xpmlog(203, 53, kw.c_str(), "TRANSPOSE");
      return 1;
    }
  }
  return 0;
}

// A column name made of an ID value: letters, digits and '_' kept, others become '_', a
// leading digit gets '_' before it when there is no prefix; at most 32 characters.
std::string id_column_name(const std::string& prefix, const std::string& value) {
  // With no prefix, the value "12.5" becomes "12_5" and then "_12_5"; with prefix "Q" it is
  // "Q12_5". A blank value without a prefix gives "_". The cut comes last, so long values that
  // agree in their first 32 characters give the same name.
  std::string n = prefix;
  for (char c : value) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  if (n.empty()) n = "_";
  if (std::isdigit(static_cast<unsigned char>(n[0]))) n = "_" + n;
  return n.substr(0, 32);
}

// The ID value as text without outer blanks. A numeric value goes through the column's own format,
// so the format decides the column name; without a usable format the default one is taken.
std::string id_text(const data::Column& c, const unsigned char* row) {
  if (c.type == kXoCharacter) {
    std::string s(reinterpret_cast<const char*>(row + c.offset), static_cast<std::size_t>(c.length));
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return s;
  }
  double v;
  // Copied rather than cast, because a column's offset in the row need not be aligned for a
  // double.
  std::memcpy(&v, row + c.offset, 8);
  data::FormatRef f;
  if (c.format.empty() || !data::resolve_format(c.format, c.format_width, c.format_decimals,
                                                false, false, &f))
    f = data::default_format(false, 8);
  std::string s = data::format_number(f, v);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

// Columns are resolved first, then rows are split into BY groups, value columns are named over all
// groups, and only then are output rows built. The output is written by the last statement, so an
// earlier error leaves no partial data set.
int run_transpose(const Step& step) {
  Request req;
  if (parse_request(step, &req)) return 1;
  MemberRows data;
  if (read_spec_rows("TRANSPOSE", req.in, &data)) return 1;
  xpmlog(203, 54, static_cast<long>(data.count), req.in.libref.c_str(), req.in.member.c_str());
  // Logs the missing variable itself, so callers only have to return 1.
  auto find = [&](const std::string& name, int* at) {
    *at = column_index(data, name);
    if (*at >= 0) return true;
    xpmlog(73, 30, name.c_str(), req.in.libref.c_str(), req.in.member.c_str());
    return false;
  };
  std::vector<int> by_at, var_at;
  for (const auto& b : req.by) {
    int at;
    if (!find(b.first, &at)) return 1;
    by_at.push_back(at);
  }
  int id_at = -1;
  if (!req.id.empty() && !find(req.id, &id_at)) return 1;
  // Without a VAR statement, the numeric columns other than the BY and ID variables are
  // transposed, in data set order. Character variables must be named in VAR.
  if (req.vars.empty()) {
    for (std::size_t i = 0; i < data.columns.size(); ++i) {
      int k = static_cast<int>(i);
      if (data.columns[i].type == kXoNumeric && k != id_at &&
          std::find(by_at.begin(), by_at.end(), k) == by_at.end())
        var_at.push_back(k);
    }
  } else {
    for (const std::string& v : req.vars) {
      int at;
      if (!find(v, &at)) return 1;
      var_at.push_back(at);
    }
  }
  // Each value column receives values from every transposed variable, so they must all share one
  // type; the first one sets it.
  bool character = !var_at.empty() && data.columns[static_cast<std::size_t>(var_at[0])].type ==
                                          kXoCharacter;
  int value_length = 8;
  bool any_label = false;
  std::size_t longest_name = 8;
  for (int v : var_at) {
    const data::Column& c = data.columns[static_cast<std::size_t>(v)];
    if ((c.type == kXoCharacter) != character) {
      xpmlog(73, 37, c.name.c_str());
      return 1;
    }
    if (character) value_length = std::max(value_length, c.length);
    any_label = any_label || !c.label.empty();
    longest_name = std::max(longest_name, c.name.size());
  }

  // BY groups: runs of equal BY values, in order unless NOTSORTED.
  std::vector<data::SortKey> by_keys;
  for (std::size_t k = 0; k < by_at.size(); ++k) {
    const data::Column& c = data.columns[static_cast<std::size_t>(by_at[k])];
    by_keys.push_back({c.offset, c.length, c.type == kXoNumeric, req.by[k].second});
  }
  auto same_group = [&](std::int64_t a, std::int64_t b) {
    return data::compare_rows(by_keys, data.row(a), data.row(b)) == 0;
  };
  auto in_order = [&](std::int64_t a, std::int64_t b) {
    return data::compare_rows(by_keys, data.row(a), data.row(b)) <= 0;
  };
  std::vector<std::pair<std::int64_t, std::int64_t>> groups;  // [first, end)
  // Each row is compared only with the one before. BY values A A B give [0,2) and [2,3). With
  // NOTSORTED, A B A gives three groups; without it, a row out of order ends the step.
  for (std::int64_t i = 0; i < data.count; ++i) {
    if (i > 0 && same_group(i - 1, i)) {
      groups.back().second = i + 1;
      continue;
    }
    if (i > 0 && !req.notsorted && !in_order(i - 1, i)) {
      xpmlog(73, 33, req.in.libref.c_str(), req.in.member.c_str());
      return 1;
    }
    groups.push_back({i, i + 1});
  }

  // The value columns: names in order of first appearance over all groups.
  std::vector<std::string> value_names;
  // Each entry is an index into value_names. Groups with IDs A B and B C give the names A B C and
  // the slots {0,1} and {1,2}.
  std::vector<std::vector<int>> slot(groups.size());  // per group, per observation
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::vector<std::string> seen;
    for (std::int64_t i = groups[g].first; i < groups[g].second; ++i) {
      std::string name =
          id_at >= 0
              ? id_column_name(req.prefix, id_text(data.columns[static_cast<std::size_t>(id_at)],
                                                   data.row(i)))
              : (req.prefix.empty() ? "COL" : req.prefix) +
                    std::to_string(i - groups[g].first + 1);
      // A name may recur in another group, where it shares the column, but not within one group,
      // where two values would claim the same cell.
      if (std::find(seen.begin(), seen.end(), upper(name)) != seen.end()) {
        xpmlog(73, 36, static_cast<long>(i + 1), req.in.libref.c_str(), req.in.member.c_str());
        return 1;
      }
      seen.push_back(upper(name));
      auto it = std::find_if(value_names.begin(), value_names.end(),
                             [&](const std::string& v) { return upper(v) == upper(name); });
      if (it == value_names.end()) {
        value_names.push_back(name);
        // The insertion may have moved the vector's storage, so the old iterator can't be used.
        it = value_names.end() - 1;
      }
      slot[g].push_back(static_cast<int>(it - value_names.begin()));
    }
  }

  // The column order is BY variables, name, optional label, then values. The row loop below finds
  // columns by these positions, so both must change together.
  MemberRows out;
  for (int at : by_at) out.columns.push_back(data.columns[static_cast<std::size_t>(at)]);
  data::Column name_col;
  name_col.name = req.name_column;
  name_col.type = kXoCharacter;
  name_col.length = static_cast<int>(longest_name);
  name_col.label = "NAME OF FORMER VARIABLE";
  out.columns.push_back(name_col);
  if (any_label) {
    data::Column label_col;
    label_col.name = "_LABEL_";
    label_col.type = kXoCharacter;
    label_col.length = 40;
    label_col.label = "LABEL OF FORMER VARIABLE";
    for (int v : var_at)
      label_col.length = std::max<int>(label_col.length,
                                       static_cast<int>(data.columns[static_cast<std::size_t>(v)].label.size()));
    out.columns.push_back(label_col);
  }
  std::size_t first_value = out.columns.size();
  for (const std::string& n : value_names) {
    data::Column c;
    c.name = n;
    c.type = character ? kXoCharacter : kXoNumeric;
    c.length = character ? value_length : 8;
    // Numbered names can still grow too long: a 31-character prefix with observation 10 makes 33
    // characters.
    if (!is_valid_name(upper(n), 32)) {
      xpmlog(203, 55, n.c_str());
      return 1;
    }
    out.columns.push_back(c);
  }
  out.row_length = data::layout_columns(&out.columns);
  // One row per group and variable, so 2 groups and 3 variables give 6 rows.
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (int v : var_at) {
      const data::Column& src = data.columns[static_cast<std::size_t>(v)];
      std::vector<unsigned char> row(static_cast<std::size_t>(out.row_length));
      // Cells whose column name doesn't occur in this group keep what is set here, as does the
      // rest of a text column after a shorter value.
      data::clear_row(out.columns, row.data());
      for (std::size_t k = 0; k < by_at.size(); ++k) {
        const data::Column& bc = data.columns[static_cast<std::size_t>(by_at[k])];
        // The group's first row can stand for all, since its rows have equal BY values.
        std::memcpy(row.data() + out.columns[k].offset, data.row(groups[g].first) + bc.offset,
                    static_cast<std::size_t>(bc.length));
      }
      auto put_text = [&](const data::Column& c, const std::string& s) {
        std::memcpy(row.data() + c.offset, s.data(),
                    std::min<std::size_t>(s.size(), static_cast<std::size_t>(c.length)));
      };
      put_text(out.columns[by_at.size()], src.name);
      if (any_label) put_text(out.columns[by_at.size() + 1], src.label);
      for (std::int64_t i = groups[g].first; i < groups[g].second; ++i) {
        const data::Column& dst =
            out.columns[first_value + static_cast<std::size_t>(slot[g][static_cast<std::size_t>(i - groups[g].first)])];
        // A character variable may be shorter than the column, which has the longest variable's
        // length.
        std::memcpy(row.data() + dst.offset, data.row(i) + src.offset,
                    static_cast<std::size_t>(std::min(src.length, dst.length)));
      }
      out.rows.insert(out.rows.end(), row.begin(), row.end());
      ++out.count;
    }
  }
  if (!req.have_out) {
    // The next free WORK.DATAn, as the host names an unnamed output.
    for (int n = 1;; ++n) {
      req.out.libref = "WORK";
      req.out.member = "DATA" + std::to_string(n);
      if (sql::member_type({req.out.libref, req.out.member}).empty()) break;
    }
  }
  return write_spec_rows(req.out, &out);
}

// Constructing this static object enters the procedure in the driver's table during program
// start-up.
struct Registration {
  Registration() { register_procedure("TRANSPOSE", run_transpose); }
} registration;

}  // namespace
}  // namespace qor::platform
