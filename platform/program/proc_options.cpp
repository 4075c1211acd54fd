// PROC statement options and data set options for the data set procedures.
#include "platform/program/proc_options.h"

#include <cctype>
#include <cstring>

#include "host/log.h"
#include "platform/library/librefs.h"
#include "platform/program/proc_data_input.h"
#include "platform/sql/sql_engine.h"

namespace qor::platform {
namespace {

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

struct Lexer {
  const std::string& s;
  std::size_t i = 0;
  void skip() {
    while (i < s.size() && space(s[i])) ++i;
  }
  // A word, a quoted string, or one other character.
  std::string item() {
    skip();
    if (i >= s.size()) return "";
    std::size_t j = i;
    if (s[j] == '\'' || s[j] == '"') {
      char q = s[j++];
      while (j < s.size() && s[j] != q) ++j;
      if (j < s.size()) ++j;
    } else if (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '.' ||
               s[j] == '$' || s[j] == '-') {
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' ||
                              s[j] == '.' || s[j] == '$' || s[j] == '-'))
        ++j;
    } else {
      ++j;
    }
    std::string w = s.substr(i, j - i);
    i = j;
    return w;
  }
  bool next_is(char c) {
    skip();
    return i < s.size() && s[i] == c;
  }
  // A balanced parenthesised group starting at '(' (returned without its parentheses).
  std::string group() {
    skip();
    int depth = 0;
    std::size_t start = i;
    for (; i < s.size(); ++i) {
      if (s[i] == '(') ++depth;
      else if (s[i] == ')' && --depth == 0) {
        ++i;
        return s.substr(start + 1, i - start - 2);
      }
    }
    return s.substr(start + 1);
  }
};

}  // namespace

std::vector<ProcOption> proc_options(const std::string& text, int skip) {
  Lexer lx{text};
  for (int k = 0; k < skip; ++k) lx.item();
  std::vector<ProcOption> out;
  for (;;) {
    std::string w = lx.item();
    if (w.empty()) break;
    ProcOption o;
    o.name = upper(w);
    if (lx.next_is('(')) {
      o.name += "(" + lx.group() + ")";  // a member with its options: name(MEMTYPE=VIEW)
    } else if (lx.next_is('=')) {
      lx.item();
      o.has_value = true;
      o.value = lx.item();
      if (lx.next_is('(')) o.value += "(" + lx.group() + ")";
    }
    out.push_back(std::move(o));
  }
  return out;
}

std::vector<std::string> statement_names(const std::string& text, int skip) {
  std::vector<std::string> out;
  for (const StatementWord& w : statement_words(text, skip)) out.push_back(w.name);
  return out;
}

int parse_by_statement(const std::string& proc, const std::string& text,
             std::vector<std::pair<std::string, bool>>* out, bool* notsorted) {
  bool descending = false;
  for (const std::string& w : statement_names(text, 1)) {
    if (w == "DESCENDING") {
      descending = true;
      continue;
    }
    if (w == "NOTSORTED" && notsorted) {
      *notsorted = true;
      continue;
    }
    out->emplace_back(w, descending);
    descending = false;
  }
  if (descending || out->empty()) {
    xpmlog(73, 32, proc.c_str());
    return 1;
  }
  return 0;
}

int parse_data_set_spec(const std::string& value, DataSetSpec* out) {
  std::size_t paren = value.find('(');
  std::string name = value.substr(0, paren);
  while (!name.empty() && space(name.back())) name.pop_back();
  sql::TableRef t;
  std::size_t used = 0;
  if (!sql::parse_member_name(name, "WORK", &t, &used) || used != name.size()) {
    xpmlog(203, 55, value.c_str());
    return 1;
  }
  out->libref = t.libref;
  out->member = t.member;
  if (paren == std::string::npos) return 0;
  Lexer lx{value, paren};
  std::string options = lx.group();
  Lexer ol{options};
  std::string key = upper(ol.item());
  while (!key.empty()) {
    if (!ol.next_is('=')) {
      xpmlog(73, 38, key.c_str());
      return 1;
    }
    ol.item();
    if (key == "WHERE") {
      if (!ol.next_is('(')) {
        xpmlog(73, 38, key.c_str());
        return 1;
      }
      out->where = ol.group();
      key = upper(ol.item());
      continue;
    }
    if (key != "KEEP" && key != "DROP") {
      xpmlog(73, 35, key.c_str());
      return 1;
    }
    auto& list = key == "KEEP" ? out->keep : out->drop;
    key.clear();
    for (std::string w = ol.item(); !w.empty(); w = ol.item()) {
      if (ol.next_is('=')) {
        key = upper(w);
        break;
      }
      if (!is_valid_name(upper(w), 32)) {
        xpmlog(203, 55, w.c_str());
        return 1;
      }
      list.push_back(upper(w));
    }
  }
  return 0;
}

int read_spec_rows(const std::string& proc, const DataSetSpec& ds_spec, MemberRows* out) {
  if (!ds_spec.where.empty()) {
    // The names were validated as names; the expression goes through the SQL translator,
    // which quotes every identifier it passes on.
    sql::Result r;
    std::string query = "select * from " + ds_spec.libref + "." + ds_spec.member + " where " + ds_spec.where;
    if (sql::run_query(query, "WORK", &r)) {
      xpmlog(73, 34, ds_spec.libref.c_str(), ds_spec.member.c_str());
      return 1;
    }
    out->label.clear();
    out->columns = r.columns;
    out->row_length = r.row_length;
    out->count = r.count;
    out->rows = std::move(r.rows);
  } else {
    XODS* h = nullptr;
    std::string lib, mem;
    if (open_procedure_input(proc, ds_spec.libref + "." + ds_spec.member, &h, &lib, &mem)) return 1;
    int rc = read_member_rows(h, out);
    xoclose(h, 0);
    if (rc) return 1;
  }
  std::vector<std::string> unknown;
  select_columns(out, ds_spec.keep, ds_spec.drop, &unknown);
  for (const std::string& n : unknown)
    xpmlog(73, 39, n.c_str(), ds_spec.libref.c_str(), ds_spec.member.c_str());
  return 0;
}

int write_spec_rows(const DataSetSpec& ds_spec, MemberRows* data) {
  std::vector<std::string> unknown;
  select_columns(data, ds_spec.keep, ds_spec.drop, &unknown);
  for (const std::string& n : unknown)
    xpmlog(73, 39, n.c_str(), ds_spec.libref.c_str(), ds_spec.member.c_str());
  return write_member_rows(ds_spec.libref, ds_spec.member, *data, true);
}

}  // namespace qor::platform
