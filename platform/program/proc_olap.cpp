// PROC OLAP: builds a cube file (docs/cube-format.md) from aggregation tables, or deletes one.
//   PROC OLAP CUBE=name [DELETE] [PATH="dir"] [DRILLTHROUGH_TABLE=lib.mem] [EMPTY_CHAR='x'];
//   METASVR OLAP_SCHEMA="schema";
//   HIERARCHY name LEVELS=( level ... );      DIMENSION name HIERARCHIES=( hierarchy ... );
//   AGGREGATION level ... / TABLE=lib.mem(data set options);
//   MEASURE name AGGR_COLUMN=column STAT=SUM [CAPTION="text"] [FORMAT=format];
// Every table is read and checked before the cube file is begun; the file replaces the old
// cube only when complete, and the cube is then registered in the OLAP schema.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/generic.h"
#include "host/log.h"
#include "host/missing.h"
#include "platform/cube/cube_store.h"
#include "platform/cube/metadata.h"
#include "platform/library/librefs.h"
#include "platform/program/driver.h"
#include "platform/program/member_rows.h"
#include "platform/program/proc_options.h"

namespace qor::platform {
namespace {

namespace fs = std::filesystem;
using cube::quoted_identifier;

// Parsing works on these tokens in place of raw text, so quotes and spacing are already gone; text
// that needs them, such as a table's data set options, has to be cut from the statement itself.
struct Token {
  std::string text;
  // Set for quoted text, so that a quoted "=" or "(" is taken as a value and not as punctuation.
  bool quoted = false;
};

// Words (letters, digits, '_', '.', '$', '-'), quoted texts (quotes removed, a doubled quote
// kept as one) and single punctuation characters.
std::vector<Token> tokens_of(const std::string& s) {
  std::vector<Token> out;
  std::size_t i = 0;
  auto word_char = [](char c) {
    // The cast matters because isalnum is undefined for a negative char. Since '.' counts as a
    // word character, work.sales is one token, while '/' is a token of its own.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' ||
           c == '-';
  };
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '\'' || c == '"') {
      Token t{"", true};
      // Starts after the opening quote. For 'it''s' the first inner quote is followed by another,
      // so one quote is stored and both are passed, giving it's; the last quote has no partner and
      // ends the text. Without a closing quote the token runs to the end of the statement.
      for (++i; i < s.size(); ++i) {
        if (s[i] == c) {
          if (i + 1 < s.size() && s[i + 1] == c) {
            t.text.push_back(c);
            ++i;
            continue;
          }
          ++i;
          break;
        }
        t.text.push_back(s[i]);
      }
      out.push_back(t);
    } else if (word_char(c)) {
      std::size_t j = i;
      while (j < s.size() && word_char(s[j])) ++j;
      out.push_back({s.substr(i, j - i), false});
      i = j;
    } else {
      out.push_back({std::string(1, c), false});
      ++i;
    }
  }
  return out;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// NAME, NAME=value or NAME=( list ) items of a statement from token `at`; false when the
// statement does not have that form.
struct Item {
  std::string name;  // upper case
  std::string value;
  std::vector<std::string> list;
  bool has_value = false, is_list = false;
};
// Checks only the form of the items; which names and kinds of value are allowed is for the callers
// to decide. Items parsed before a failure stay in out, so callers must not use it after false.
bool items_of(const std::vector<Token>& t, std::size_t at, std::vector<Item>* out) {
  while (at < t.size()) {
    if (t[at].quoted) return false;
    Item item;
    item.name = upper(t[at++].text);
    if (at < t.size() && !t[at].quoted && t[at].text == "=") {
      ++at;
      item.has_value = true;
      // NAME= with nothing after it is malformed, and this test also protects the read of t[at]
      // below.
      if (at >= t.size()) return false;
      if (!t[at].quoted && t[at].text == "(") {
        item.is_list = true;
        // A quoted ")" is a list entry and does not close the list. If the tokens run out first,
        // the list was never closed and the statement is refused.
        for (++at; at < t.size() && (t[at].quoted || t[at].text != ")"); ++at)
          item.list.push_back(t[at].text);
        if (at >= t.size()) return false;
        ++at;
      } else {
        // A value is exactly one token. DRILLTHROUGH_TABLE=lib.mem(OBS=5) without quotes therefore
        // leaves "(" as the next item, which parse_proc_statement refuses as an unknown option; in
        // quotes the whole text is one value.
        item.value = t[at++].text;
      }
    }
    out->push_back(std::move(item));
  }
  return true;
}

struct Hierarchy {
  std::string name;
  std::vector<std::string> levels;  // upper case
};
struct Dimension {
  std::string name;
  std::vector<std::string> hierarchies;
};
// One AGGREGATION statement. parse_statement fills all but rows, which read_and_check loads; the
// writing functions then work from memory and do not open the table again.
struct Aggregation {
  // Line of the statement, kept so that read_and_check can name it in messages after parsing is
  // over.
  int line = 0;
  std::vector<std::string> levels;  // upper case
  std::string table;                // as written, with its data set options
  DataSetSpec spec;
  MemberRows rows;
};
// The statistic is checked but nothing here adds values up: the aggregation tables must already
// hold the sums, and their rows are copied one for one into the fact tables.
struct Measure {
  std::string name, column, statistic = "SUM", caption, format;
};

// Everything the step asks for, collected by the two parse functions before build_cube or
// delete_cube runs. Names are held in upper case, so they can be compared directly.
struct Request {
  std::string cube, path, drillthrough, schema;
  bool remove = false, have_schema = false;
  // Tells bind_value that EMPTY_CHAR= was given, whatever its text; without it empty texts become
  // NULL.
  bool have_empty_char = false;
  std::string empty_char;
  std::vector<Hierarchy> hierarchies;
  std::vector<Dimension> dimensions;
  std::vector<Aggregation> aggregations;
  std::vector<Measure> measures;
};

std::string shown_path(const std::string& path) { return path_text(path); }

// Logs the statement's keyword and line, and returns 1 so that a parser can end with "return
// not_understood(st)".
int not_understood(const Statement& st) {
  xpmlog(416, 26, upper(first_word(st.text)).c_str(), st.line);
  return 1;
}

int parse_proc_statement(const Statement& st, Request* r) {
  std::vector<Item> items;
  // Items start at token 2, after PROC and OLAP.
  if (!items_of(tokens_of(st.text), 2, &items)) return not_understood(st);
  for (const Item& i : items) {
    // Each option is matched together with its form, so DELETE=x or PATH=(a b) falls through to
    // the unknown option message. When an option is repeated, the last value stands.
    if (i.name == "CUBE" && i.has_value && !i.is_list) r->cube = upper(i.value);
    else if (i.name == "DELETE" && !i.has_value) r->remove = true;
    else if (i.name == "PATH" && i.has_value && !i.is_list) r->path = i.value;
    else if (i.name == "DRILLTHROUGH_TABLE" && i.has_value && !i.is_list) r->drillthrough = i.value;
    else if (i.name == "EMPTY_CHAR" && i.has_value && !i.is_list) {
      r->empty_char = i.value;
      r->have_empty_char = true;
    } else {
      xpmlog(203, 52, i.name.c_str(), "OLAP");
      return 1;
    }
  }
  // Checked after the loop because the options may come in any order.
  if (!is_valid_name(r->cube, 32)) {
    xpmlog(416, 10);
    return 1;
  }
  return 0;
}

// Handles one statement after the PROC statement and adds its result to the request. Returns 1
// after logging, and run_olap then stops without touching any cube.
int parse_statement(const Statement& st, Request* r) {
  std::vector<Token> t = tokens_of(st.text);
  std::string kw = upper(t.empty() ? "" : t[0].text);
  if (kw == "AGGREGATION") {
    Aggregation a;
    a.line = st.line;
    std::size_t at = 1;
    // The levels are all tokens up to an unquoted slash; without one, at ends at t.size() and the
    // size test below refuses the statement.
    for (; at < t.size() && !(t[at].text == "/" && !t[at].quoted); ++at)
      a.levels.push_back(upper(t[at].text));
    // The table is taken from the raw text because tokens have lost their quotes and spaces, which
    // a WHERE= option needs. In "AGGREGATION YEAR / TABLE=work.a(obs=5)" the first '=' after the
    // slash belongs to TABLE, so a.table becomes "work.a(obs=5)" and the later '=' stays in the
    // options.
    std::size_t slash = st.text.find('/');
    std::string rest = slash == std::string::npos ? "" : st.text.substr(slash + 1);
    std::size_t eq = rest.find('=');
    // With at on the slash, TABLE and at least one more token must follow. The size test comes
    // first, so t[at + 1] is read only when it exists.
    if (at + 2 >= t.size() || upper(t[at + 1].text) != "TABLE" || eq == std::string::npos)
      return not_understood(st);
    a.table = rest.substr(eq + 1);
    if (parse_data_set_spec(a.table, &a.spec)) return 1;
    r->aggregations.push_back(std::move(a));
    return 0;
  }
  std::vector<Item> items;
  // METASVR has no name of its own, so its items begin at token 1; the other statements have an
  // unquoted name at token 1 and items from token 2.
  std::size_t start = kw == "METASVR" ? 1 : 2;
  if (t.size() < start || (start == 2 && (t.size() < 2 || t[1].quoted)) ||
      !items_of(t, start, &items))
    return not_understood(st);
  if (kw == "METASVR") {
    for (const Item& i : items) {
      if (i.name == "OLAP_SCHEMA" && i.has_value && !i.is_list) {
        r->schema = i.value;
        r->have_schema = true;
      } else {
        return not_understood(st);
      }
    }
    if (!r->have_schema || r->schema.empty()) {
      xpmlog(416, 12);
      return 1;
    }
    return 0;
  }
  std::string name = upper(t[1].text);
  if (kw == "HIERARCHY" || kw == "DIMENSION") {
    const char* list_name = kw == "HIERARCHY" ? "LEVELS" : "HIERARCHIES";
    if (items.size() != 1 || items[0].name != list_name || !items[0].is_list ||
        items[0].list.empty())
      return not_understood(st);
    std::vector<std::string> list;
    for (const std::string& x : items[0].list) list.push_back(upper(x));
    if (kw == "HIERARCHY") {
      // A hierarchy's name becomes the name of a view in the cube file, so two hierarchies cannot
      // share one.
      for (const Hierarchy& h : r->hierarchies)
        if (h.name == name) {
          xpmlog(416, 27, "HIERARCHY", name.c_str());
          return 1;
        }
      if (list.size() > 32) {
        xpmlog(416, 13, name.c_str(), static_cast<int>(list.size()), 32);
        return 1;
      }
      r->hierarchies.push_back({name, list});
    } else {
      r->dimensions.push_back({name, list});
    }
    return 0;
  }
  if (kw == "MEASURE") {
    Measure m;
    m.name = name;
    for (const Item& i : items) {
      // Every item of a MEASURE statement needs a single value, so this test comes before the
      // names are looked at.
      if (!i.has_value || i.is_list) return not_understood(st);
      if (i.name == "AGGR_COLUMN") m.column = upper(i.value);
      else if (i.name == "STAT") m.statistic = upper(i.value);
      else if (i.name == "CAPTION") m.caption = i.value;
      else if (i.name == "FORMAT") m.format = upper(i.value);
      else return not_understood(st);
    }
    if (m.column.empty()) {
      xpmlog(416, 31, m.name.c_str());
      return 1;
    }
    if (m.statistic != "SUM") {
      xpmlog(416, 17, m.name.c_str(), m.statistic.c_str());
      return 1;
    }
    // Each measure becomes a column of every fact table, and SQLite refuses a table with two
    // columns of the same name; the clash is reported here, before any file exists.
    for (const Measure& other : r->measures)
      if (other.name == m.name) {
        xpmlog(416, 27, "MEASURE", m.name.c_str());
        return 1;
      }
    r->measures.push_back(std::move(m));
    return 0;
  }
  // Reached only by a statement with a name and well-formed items but an unknown keyword; others
  // have already been refused as not understood.
  xpmlog(203, 53, kw.c_str(), "OLAP");
  return 1;
}

// Reads every aggregation table and checks the levels and measures against them.
int read_and_check(Request* r) {
  if (r->aggregations.empty()) {
    xpmlog(416, 24, r->cube.c_str());
    return 1;
  }
  // Dimensions are checked here and not while parsing, so a DIMENSION statement may stand before
  // the hierarchies it names.
  for (const Dimension& d : r->dimensions)
    for (const std::string& h : d.hierarchies)
      if (std::none_of(r->hierarchies.begin(), r->hierarchies.end(),
                       [&](const Hierarchy& x) { return x.name == h; })) {
        xpmlog(416, 25, d.name.c_str(), h.c_str());
        return 1;
      }
  std::map<std::string, int> level_types;  // 1 numeric, 2 character
  for (Aggregation& a : r->aggregations) {
    // Undeclared levels are found before the table is read, which spares reading a large table for
    // a misspelt name.
    for (const std::string& level : a.levels) {
      bool declared = false;
      for (const Hierarchy& h : r->hierarchies)
        declared = declared || std::find(h.levels.begin(), h.levels.end(), level) != h.levels.end();
      if (!declared) {
        xpmlog(416, 14, a.line, level.c_str());
        return 1;
      }
    }
    if (read_spec_rows("OLAP", a.spec, &a.rows)) return 1;
    for (const std::string& level : a.levels) {
      int c = column_index(a.rows, level);
      if (c < 0) {
        xpmlog(416, 15, a.line, level.c_str(), a.spec.libref.c_str(), a.spec.member.c_str());
        return 1;
      }
      int type = a.rows.columns[static_cast<std::size_t>(c)].type;
      // emplace keeps the first type seen for a level. If YEAR is numeric (1) in the first table
      // and character (2) in the second, the second call adds nothing, it->second is still 1, and
      // the mismatch is an error: a class variable has a single type in the cube.
      auto [it, added] = level_types.emplace(level, type);
      if (!added && it->second != type) {
        xpmlog(416, 28, level.c_str());
        return 1;
      }
    }
    // Every measure must be a numeric column of every aggregation table, not just of one, because
    // all fact tables get the same measure columns.
    for (const Measure& m : r->measures) {
      int c = column_index(a.rows, m.column);
      if (c < 0 || a.rows.columns[static_cast<std::size_t>(c)].type != 1) {
        xpmlog(416, 16, m.name.c_str(), m.column.c_str(), a.spec.libref.c_str(),
               a.spec.member.c_str());
        return 1;
      }
    }
  }
  return 0;
}

// One value of a row into a statement: numbers (missing ones as NULL) and trimmed texts (an
// empty one as the EMPTY_CHAR= text, or NULL without it).
void bind_value(sqlite3_stmt* s, int index, const MemberRows& rows, std::int64_t row, int column,
                const Request& r) {
  const data::Column& c = rows.columns[static_cast<std::size_t>(column)];
  const unsigned char* p = rows.row(row) + c.offset;
  if (c.type == 1) {
    double v;
    // Copied with memcpy because a row is a plain byte buffer and the column's offset need not be
    // aligned for a double.
    std::memcpy(&v, p, sizeof v);
    if (is_missing(v) || std::isnan(v)) sqlite3_bind_null(s, index);
    else sqlite3_bind_double(s, index, v);
    return;
  }
  std::string text = cube::trimmed_right(std::string(reinterpret_cast<const char*>(p), c.length));
  if (!text.empty()) cube::bind_text(s, index, text);
  else if (r.have_empty_char) cube::bind_text(s, index, r.empty_char);
  else sqlite3_bind_null(s, index);
}

// A table of the cube with the given columns (name and SQL type) filled from rows.
bool copy_rows(cube::CubeFile& file, const std::string& table,
               const std::vector<std::pair<std::string, int>>& columns, const MemberRows& rows,
               const Request& r) {
  // Builds the column definitions and the parameter marks side by side. A numeric YEAR and a
  // character REGION give "YEAR" REAL, "REGION" TEXT and the marks "?, ?".
  std::string definition, marks;
  std::vector<int> sources;
  for (const auto& [name, source] : columns) {
    const data::Column& c = rows.columns[static_cast<std::size_t>(source)];
    definition += (definition.empty() ? "" : ", ") + quoted_identifier(name) +
                  (c.type == 1 ? " REAL" : " TEXT");
    marks += marks.empty() ? "?" : ", ?";
    sources.push_back(source);
  }
  if (!file.exec("CREATE TABLE " + quoted_identifier(table) + "(" + definition + ")")) return false;
  sqlite3_stmt* s =
      file.prepare("INSERT INTO " + quoted_identifier(table) + " VALUES (" + marks + ")");
  bool ok = s != nullptr;
  for (std::int64_t i = 0; ok && i < rows.count; ++i) {
    // SQLite numbers parameters from 1, hence k + 1. Each column is bound for every row, with NULL
    // if need be, so no value is left over from the row before.
    for (std::size_t k = 0; k < sources.size(); ++k)
      bind_value(s, static_cast<int>(k + 1), rows, i, sources[k], r);
    ok = cube::step_once(s);
  }
  // Also reached when prepare failed; finalizing a null statement does nothing.
  sqlite3_finalize(s);
  return ok;
}

// Runs one statement whose parameters are all texts, bound in order. Callers write numbers
// straight into the SQL and use NULLIF(?, '') where an empty text should be stored as NULL.
bool exec_bound(cube::CubeFile& file, const std::string& sql,
                std::initializer_list<std::string> texts) {
  sqlite3_stmt* s = file.prepare(sql);
  if (!s) return false;
  int i = 1;
  for (const std::string& t : texts) cube::bind_text(s, i++, t);
  bool ok = cube::step_once(s);
  sqlite3_finalize(s);
  return ok;
}

// The class variables (every level of the hierarchies, in order of first appearance) with
// their levels: the distinct values the aggregation tables hold, sorted.
bool write_levels(cube::CubeFile& file, const Request& r) {
  std::vector<std::string> order;
  // Hierarchies (YEAR QTR) and (YEAR REGION) give YEAR 0, QTR 1 and REGION 2: a shared level keeps
  // its first position and is written once.
  for (const Hierarchy& h : r.hierarchies)
    for (const std::string& l : h.levels)
      if (std::find(order.begin(), order.end(), l) == order.end()) order.push_back(l);
  for (std::size_t position = 0; position < order.size(); ++position) {
    const std::string& level = order[position];
    std::vector<double> numbers;
    std::vector<std::string> texts;
    // These defaults stand when no aggregation table has the level: it is then written as a
    // character variable with no values and a NULL format and label.
    int type = 2;
    const data::Column* attributes = nullptr;
    for (const Aggregation& a : r.aggregations) {
      int c = column_index(a.rows, level);
      if (c < 0) continue;
      const data::Column& col = a.rows.columns[static_cast<std::size_t>(c)];
      // Type, format and label come from the last aggregation table that has the column, while the
      // values are gathered from all of them.
      type = col.type;
      attributes = &col;
      for (std::int64_t i = 0; i < a.rows.count; ++i) {
        const unsigned char* p = a.rows.row(i) + col.offset;
        if (col.type == 1) {
          double v;
          std::memcpy(&v, p, sizeof v);
          // Missing values are not levels. Dropping NaN is also needed for the sort below, since
          // NaN has no place in the order that std::sort requires.
          if (!is_missing(v) && !std::isnan(v)) numbers.push_back(v);
        } else {
          std::string t = cube::trimmed_right(std::string(reinterpret_cast<const char*>(p), col.length));
          if (!t.empty()) texts.push_back(t);
        }
      }
    }
    // unique removes only neighbouring duplicates, so the sort must come first. 2021, 2020, 2021
    // becomes 2020, 2021, which get level numbers 0 and 1.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::size_t count = type == 1 ? numbers.size() : texts.size();
    sqlite3_stmt* s = file.prepare(
        "INSERT INTO class_variable(position, name, type, format, width, decimals, label, "
        "level_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (!s) return false;
    sqlite3_bind_int(s, 1, static_cast<int>(position));
    cube::bind_text(s, 2, level);
    cube::bind_text(s, 3, type == 1 ? "N" : "C");
    // A parameter that is never bound is NULL in SQLite, so a column without a format is stored
    // with a NULL format.
    if (attributes && !attributes->format.empty()) cube::bind_text(s, 4, attributes->format);
    sqlite3_bind_int(s, 5, attributes ? attributes->format_width : 0);
    sqlite3_bind_int(s, 6, attributes ? attributes->format_decimals : 0);
    if (attributes) cube::bind_text(s, 7, attributes->label);
    sqlite3_bind_int64(s, 8, static_cast<sqlite3_int64>(count));
    bool ok = cube::step_once(s);
    sqlite3_finalize(s);
    s = file.prepare(
        "INSERT INTO level(variable, level_number, number_value, text_value) VALUES (?, ?, ?, ?)");
    // If the first insert failed or this prepare did, the loop is skipped, and the finalize below
    // still releases whatever was prepared.
    ok = ok && s;
    for (std::size_t i = 0; ok && i < count; ++i) {
      cube::bind_text(s, 1, level);
      sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(i));
      if (type == 1) {
        char text[32];
        // Numeric levels are stored as a number and as text. Fifteen significant digits hide
        // binary rounding, so 0.30000000000000004 is written as 0.3, and the longest result fits
        // well within 32 characters.
        std::snprintf(text, sizeof text, "%.15g", numbers[i]);
        sqlite3_bind_double(s, 3, numbers[i]);
        cube::bind_text(s, 4, text);
      } else {
        cube::bind_text(s, 4, texts[i]);
      }
      ok = cube::step_once(s);
    }
    sqlite3_finalize(s);
    if (!ok) return false;
  }
  return true;
}

bool write_definitions(cube::CubeFile& file, const Request& r) {
  // Must stay the same as the table name that write_drillthrough creates; the name the user gave
  // is not stored here.
  std::string drill_table = r.drillthrough.empty() ? "" : "drillthrough";
  bool ok = exec_bound(file,
                       "INSERT INTO cube(name, kind, created, drillthrough_table) VALUES (?, "
                       "'OLAP', ?, NULLIF(?, ''))",
                       {r.cube, cube::timestamp_now(), drill_table});
  for (std::size_t i = 0; ok && i < r.measures.size(); ++i) {
    const Measure& m = r.measures[i];
    ok = exec_bound(file,
                    "INSERT INTO measure(position, name, aggr_column, statistic, caption, format) "
                    "VALUES (" + std::to_string(i) + ", ?, ?, ?, ?, NULLIF(?, ''))",
                    {m.name, m.column, m.statistic, m.caption, m.format});
  }
  for (std::size_t i = 0; ok && i < r.hierarchies.size(); ++i) {
    const Hierarchy& h = r.hierarchies[i];
    ok = exec_bound(file,
                    "INSERT INTO hierarchy(position, name, level_count) VALUES (" +
                        std::to_string(i) + ", ?, " + std::to_string(h.levels.size()) + ")",
                    {h.name});
    for (std::size_t k = 0; ok && k < h.levels.size(); ++k)
      ok = exec_bound(file,
                      "INSERT INTO hierarchy_level(hierarchy, level_order, variable) VALUES (?, " +
                          std::to_string(k) + ", ?)",
                      {h.name, h.levels[k]});
  }
  for (const Dimension& d : r.dimensions)
    for (std::size_t k = 0; ok && k < d.hierarchies.size(); ++k)
      ok = exec_bound(file,
                      "INSERT OR REPLACE INTO dimension(name, position, hierarchy) VALUES (?, " +
                          std::to_string(k) + ", ?)",
                      {d.name, d.hierarchies[k]});
  return ok;
}

// The fact table of each aggregation (its level values, then one column per measure), and a
// view named after each hierarchy that reads the aggregation of exactly its levels.
bool write_aggregations(cube::CubeFile& file, const Request& r) {
  for (std::size_t i = 0; i < r.aggregations.size(); ++i) {
    const Aggregation& a = r.aggregations[i];
    // Numbered by position in the request. The view below builds the same name from the same
    // index, so the two must change together.
    std::string fact = "aggregation_" + std::to_string(i);
    std::vector<std::pair<std::string, int>> columns;
    // The level columns come first and the measures after them. A measure is stored under its own
    // name and read from its AGGR_COLUMN= column, so the two names may differ.
    for (const std::string& l : a.levels) columns.emplace_back(l, column_index(a.rows, l));
    for (const Measure& m : r.measures) columns.emplace_back(m.name, column_index(a.rows, m.column));
    if (!copy_rows(file, fact, columns, a.rows, r) ||
        !exec_bound(file,
                    "INSERT INTO aggregation(position, fact_table, source, row_count) VALUES (" +
                        std::to_string(i) + ", ?, ?, " + std::to_string(a.rows.count) + ")",
                    {fact, a.spec.libref + "." + a.spec.member}))
      return false;
    for (std::size_t k = 0; k < a.levels.size(); ++k)
      if (!exec_bound(file,
                      "INSERT INTO aggregation_level(aggregation, level_order, variable) VALUES (" +
                          std::to_string(i) + ", " + std::to_string(k) + ", ?)",
                      {a.levels[k]}))
        return false;
  }
  for (const Hierarchy& h : r.hierarchies) {
    std::vector<std::string> wanted = h.levels;
    // Both lists are sorted so that order does not matter: an aggregation of REGION YEAR serves a
    // hierarchy of YEAR REGION. Extra or absent levels make the lists differ, and the aggregation
    // is passed over.
    std::sort(wanted.begin(), wanted.end());
    for (std::size_t i = 0; i < r.aggregations.size(); ++i) {
      std::vector<std::string> have = r.aggregations[i].levels;
      std::sort(have.begin(), have.end());
      if (have != wanted) continue;
      std::string select;
      // The view lists the levels in the hierarchy's order, whatever order the fact table has.
      for (const std::string& l : h.levels) select += (select.empty() ? "" : ", ") + quoted_identifier(l);
      for (const Measure& m : r.measures) select += ", " + quoted_identifier(m.name);
      if (!file.exec("CREATE VIEW " + quoted_identifier(h.name) + " AS SELECT " + select +
                     " FROM " + quoted_identifier("aggregation_" + std::to_string(i))))
        return false;
      // The first matching aggregation wins, and a second view of the same name could not be
      // created. A hierarchy that no aggregation matches gets no view, and that is not an error.
      break;
    }
  }
  return true;
}

// Copies every column and row of the drill-through table, or does nothing when none was asked for.
// It logs its own failures, so build_cube returns without a second message.
bool write_drillthrough(cube::CubeFile& file, const Request& r) {
  if (r.drillthrough.empty()) return true;
  DataSetSpec spec;
  MemberRows rows;
  if (parse_data_set_spec(r.drillthrough, &spec) || read_spec_rows("OLAP", spec, &rows)) {
    xpmlog(416, 29, r.drillthrough.c_str());
    return false;
  }
  std::vector<std::pair<std::string, int>> columns;
  for (std::size_t c = 0; c < rows.columns.size(); ++c)
    columns.emplace_back(rows.columns[c].name, static_cast<int>(c));
  if (!copy_rows(file, "drillthrough", columns, rows, r)) {
    xpmlog(416, 29, r.drillthrough.c_str());
    return false;
  }
  return true;
}

// The file name is the cube name in lower case: cube SALES with PATH="/data" gives
// /data/sales.qor7bolp.
std::string cube_file_path(const Request& r) {
  std::string name = r.cube;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (fs::path(r.path) / (name + ".qor7bolp")).string();
}

int build_cube(Request& r) {
  std::error_code ec;
  // The directory must already exist, as it is not created here. The error_code form returns false
  // on a failed lookup instead of throwing.
  if (r.path.empty() || !fs::is_directory(r.path, ec)) {
    xpmlog(416, 11, r.cube.c_str());
    return 1;
  }
  if (read_and_check(&r)) return 1;
  std::string path = cube_file_path(r);
  cube::CubeFile file;
  if (!file.create(path)) {
    xpmlog(416, 22, shown_path(path).c_str());
    return 1;
  }
  // The chain stops at the first failure, and commit() comes only after everything is written; the
  // early returns leave the file uncommitted.
  bool ok = write_definitions(file, r) && write_levels(file, r) && write_aggregations(file, r);
  if (ok && !write_drillthrough(file, r)) return 1;
  if (!ok || !file.commit()) {
    xpmlog(416, 22, shown_path(path).c_str());
    return 1;
  }
  xpmlog(416, 18, r.cube.c_str(), static_cast<int>(r.aggregations.size()),
         static_cast<int>(r.measures.size()), shown_path(path).c_str());
  if (!r.have_schema) return 0;
  // Registered as an absolute path so that it does not depend on the directory in which a later
  // program runs. If that cannot be worked out, the path is registered as given.
  std::string absolute = fs::absolute(path, ec).lexically_normal().string();
  if (!cube::register_cube(r.schema, r.cube, ec ? path : absolute)) {
    // By now the cube file is committed and stays in place; only its registration is missing, yet
    // the step still returns 1.
    xpmlog(416, 23, shown_path(cube::schema_registry_path()).c_str());
    return 1;
  }
  xpmlog(416, 19, r.cube.c_str(), r.schema.c_str());
  return 0;
}

// Removes the cube's registration and its file. A cube that is not registered is not an error:
// generated programs delete a cube before they build it.
int delete_cube(const Request& r) {
  if (!r.have_schema) {
    xpmlog(416, 12);
    return 1;
  }
  std::string path;
  // 0 means found, with path filled in; 1 means not registered; anything else means the registry
  // could not be used.
  int found = cube::find_registered_cube(r.schema, r.cube, &path);
  if (found == 1) {
    xpmlog(416, 21, r.cube.c_str(), r.schema.c_str());
    return 0;
  }
  if (found != 0) {
    xpmlog(416, 23, shown_path(cube::schema_registry_path()).c_str());
    return 1;
  }
  std::error_code ec;
  // The file goes before the registration, so if it cannot be removed the cube is still registered
  // and DELETE can be run again. A file that is already gone sets no error, and the registration
  // is then cleared as usual.
  fs::remove(path, ec);
  if (ec) {
    xpmlog(416, 30, shown_path(path).c_str(), r.cube.c_str());
    return 1;
  }
  if (!cube::unregister_cube(r.schema, r.cube)) {
    xpmlog(416, 23, shown_path(cube::schema_registry_path()).c_str());
    return 1;
  }
  xpmlog(416, 20, r.cube.c_str(), r.schema.c_str());
  return 0;
}

// All statements are parsed before anything is done, so an error in the last one leaves files and
// registry unchanged. With DELETE the other statements are still checked, though only the cube
// name and schema are used.
int run_olap(const Step& step) {
  Request r;
  if (parse_proc_statement(step.statements.front(), &r)) return 1;
  for (std::size_t i = 1; i < step.statements.size(); ++i)
    if (parse_statement(step.statements[i], &r)) return 1;
  return r.remove ? delete_cube(r) : build_cube(r);
}

// The constructor of the static object below enters the procedure under its name when the program
// starts, so no other code has to call run_olap directly.
struct Registration {
  Registration() { register_procedure("OLAP", run_olap); }
} registration;

}  // namespace
}  // namespace qor::platform
