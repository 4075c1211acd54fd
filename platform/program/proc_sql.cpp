// PROC SQL: SELECT to the listing, CREATE TABLE (AS query, or with column definitions),
// CREATE VIEW (a view member of kind "SQL", run when it is read), INSERT INTO ... VALUES or
// query, DROP TABLE/VIEW. Queries run on SQLite through platform/sql. After a failing
// statement the rest of the step is not run.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"
#include "platform/data/dataset_handle.h"
#include "platform/data/formats.h"
#include "platform/data/views.h"
#include "platform/language/lexer.h"
#include "platform/library/librefs.h"
#include "platform/output/output_manager.h"
#include "platform/program/driver.h"
#include "platform/program/member_rows.h"
#include "platform/program/proc_data_input.h"
#include "platform/sql/sql_engine.h"

namespace qor::platform {
namespace {

using sql::TableRef;

// Runs the statements of an SQL step in order and stops at the first that fails. run_sql reads the
// options and run_statement picks a handler by the first word, using a Cursor that moves over the
// leading words. What the cursor has not consumed is the query, and sql::run_query returns its
// whole result in memory. That result is then listed, written as a new member or added row by row
// to an existing one. CREATE VIEW only translates its query as a check and stores the text.
// Handlers return 0 on success and 1 on failure.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A cursor over a statement's text for its leading words.
struct Cursor {
  // Both members are references, so the Statement must outlive the cursor.
  const std::string& text;
  const Statement& statement;
  std::size_t pos = 0;
  // Where the text from the cursor on starts in the program.
  sql::Place place() {
    // Blanks are skipped first so that the place is that of the character where rest() begins;
    // callers take both for the same query.
    skip_space();
    sql::Place p;
    language::Lexer(text, statement.line, statement.column).position(pos, p.line, p.column);
    return p;
  }
  void skip_space() {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  }
  // The next word in upper case, without moving past it. Empty when the next character is not a
  // letter, digit or underscore, or at the end of the text.
  std::string peek_word() {
    skip_space();
    std::size_t j = pos;
    while (j < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
      ++j;
    return upper(text.substr(pos, j - pos));
  }
  std::string word() {
    std::string w = peek_word();
    // Upper-casing works byte by byte and keeps the length, so the size of the result is also the
    // length in the text.
    pos += w.size();
    return w;
  }
  // On failure the cursor stays at the name, so callers can pass rest() to bad_name to show the
  // offending text.
  bool member(TableRef* t) {
    skip_space();
    std::size_t used = 0;
    if (!sql::parse_member_name(text.substr(pos), "WORK", t, &used)) return false;
    pos += used;
    return true;
  }
  // Only tests the next character after blanks; the caller steps over it. False at the end of the
  // text.
  bool at(char c) {
    skip_space();
    return pos < text.size() && text[pos] == c;
  }
  std::string rest() {
    skip_space();
    return text.substr(pos);
  }
};

// Always returns 1, so that a caller can log and fail in one return statement.
int bad_name(const std::string& text) {
  xpmlog(73, 20, text.c_str());
  return 1;
}

// ---- the listing of a query ----

data::FormatRef column_format(const data::Column& c) {
  data::FormatRef f;
  bool character = c.type == kXoCharacter;
  // A width without a format name is enough to count as the column's own format. One that does not
  // resolve falls back to the default for the type and length.
  if ((!c.format.empty() || c.format_width > 0) &&
      data::resolve_format(c.format, c.format_width, c.format_decimals, character, false, &f))
    return f;
  return data::default_format(character, c.length);
}

std::string trimmed(std::string s) {
  // For an all-blank string find_first_not_of gives npos and everything is erased. In the next
  // line npos + 1 wraps to 0, which is a valid position in the empty string.
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Column titles (labels, else names) over a rule, then the formatted rows; numbers
// right-aligned, characters left-aligned, two blanks between columns.
void list_result(const sql::Result& r) {
  output::ListingAsTable as_table;
  std::size_t n = r.columns.size();
  std::vector<data::FormatRef> formats(n);
  std::vector<std::string> titles(n);
  std::vector<std::size_t> widths(n);
  for (std::size_t i = 0; i < n; ++i) {
    formats[i] = column_format(r.columns[i]);
    titles[i] = r.columns[i].label.empty() ? r.columns[i].name : r.columns[i].label;
    // Widths start at the title and grow with the cells, so no line can be written until all rows
    // are formatted.
    widths[i] = titles[i].size();
  }
  std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(r.count));
  std::vector<std::vector<double>> values(static_cast<std::size_t>(r.count));
  for (std::int64_t k = 0; k < r.count; ++k) {
    const unsigned char* row = r.rows.data() + k * r.row_length;
    for (std::size_t i = 0; i < n; ++i) {
      const data::Column& c = r.columns[i];
      std::string s;
      // Stays 0 for character columns, which keeps values in step with cells.
      double v = 0;
      if (c.type == kXoNumeric) {
        std::memcpy(&v, row + c.offset, 8);
        s = trimmed(data::format_number(formats[i], v));
      } else {
        s = data::format_text(formats[i],
                              std::string(reinterpret_cast<const char*>(row + c.offset),
                                          static_cast<std::size_t>(c.length)));
        // Only trailing blanks go, so leading blanks of a character value are still shown. An
        // all-blank value becomes empty.
        s.erase(s.find_last_not_of(' ') + 1);
      }
      widths[i] = std::max(widths[i], s.size());
      cells[static_cast<std::size_t>(k)].push_back(std::move(s));
      values[static_cast<std::size_t>(k)].push_back(v);
    }
  }
  // Builds one line from a function that gives the text of column i; titles and rows share it and
  // so line up.
  auto line = [&](auto&& text_of) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      std::string s = text_of(i);
      std::string fill(widths[i] - std::min(widths[i], s.size()), ' ');
      out += "  ";
      out += r.columns[i].type == kXoNumeric ? fill + s : s + fill;
    }
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
  };
  std::size_t total = 0;
  for (std::size_t w : widths) total += w + 2;
  xpsout("%s", line([&](std::size_t i) { return titles[i]; }).c_str());
  // total counts two blanks for each column, and the pair before the first is written by the
  // format string. Widths 5 and 8 give a total of 17 and a rule of 15, which is 5 + 2 + 8.
  xpsout("  %s", std::string(total - 2, '-').c_str());
  for (const auto& row : cells) xpsout("%s", line([&](std::size_t i) { return row[i]; }).c_str());
  xpsout("");
  if (!output::html_is_open()) return;
  output::ListingTable page;
  page.procedure = "SQL";
  page.headings = titles;
  for (const data::Column& c : r.columns) page.numeric.push_back(c.type == kXoNumeric);
  // The cells are moved away here, so this has to come after the listing lines are written.
  page.cells = std::move(cells);
  page.values = std::move(values);
  output::page_listing_table(page);
}

// ---- statements ----

int select_statement(Cursor& c, bool print) {
  sql::Result r;
  sql::Place place = c.place();
  if (sql::run_query(c.rest(), "WORK", &r, place)) return 1;
  // An empty result is logged, with or without NOPRINT, and counts as success; no headings are
  // listed.
  if (r.count == 0) {
    xpmlog(73, 18);
    return 0;
  }
  if (print) list_result(r);
  return 0;
}

// A member of the other type under the same name would hide or be hidden by the new one.
int check_replaceable(const TableRef& t, const char* wanted) {
  std::string have = sql::member_type(t);
  // An empty type means that no such member exists. One of the wanted type passes, as it may be
  // replaced.
  if (!have.empty() && have != wanted) {
    xpmlog(73, 19, t.libref.c_str(), t.member.c_str(), have.c_str());
    return 1;
  }
  return 0;
}

int write_result(const TableRef& t, const sql::Result& r) {
  MemberRows d;
  d.columns = r.columns;
  d.row_length = r.row_length;
  d.count = r.count;
  d.rows = r.rows;
  if (write_member_rows(t.libref, t.member, d, false)) return 1;
  xpmlog(73, 5, t.libref.c_str(), t.member.c_str(), static_cast<long>(r.count),
         static_cast<int>(r.columns.size()));
  return 0;
}

// Takes the text between the outer parentheses and writes a member with columns and no rows.
// Nothing is written until every definition has been accepted.
int create_table_from_defs(const TableRef& t, const std::string& defs_text) {
  std::vector<sql::ColumnDef> defs;
  std::string error;
  if (!sql::parse_column_defs(defs_text, &defs, &error)) {
    xpmlog(73, 1, error.c_str());
    return 1;
  }
  MemberRows d;
  for (const sql::ColumnDef& def : defs) {
    data::Column c;
    c.name = def.name;
    c.type = def.character ? kXoCharacter : kXoNumeric;
    c.length = def.character ? def.length : 8;
    c.label = def.label;
    // Format and informat go through the same steps: each tuple pairs the source text with the
    // three fields of c that receive its parts. An empty text leaves those fields as they are.
    for (auto [text, name, width, decimals] :
         {std::tuple{&def.format, &c.format, &c.format_width, &c.format_decimals},
          std::tuple{&def.informat, &c.informat, &c.informat_width, &c.informat_decimals}}) {
      if (text->empty()) continue;
      data::FormatRef f;
      // Comparing the pointers tells which of the two is at hand. The lookup only confirms that
      // the name is known for this type; the parts come from split_format.
      bool ok = text == &def.format ? data::find_format(*text, def.character, &f)
                                    : data::find_informat(*text, def.character, &f);
      if (!ok || !data::split_format(*text, name, width, decimals)) {
        xpmlog(73, 11, text->c_str(), def.name.c_str());
        return 1;
      }
      *width = std::max(*width, 0);
      *decimals = std::max(*decimals, 0);
    }
    d.columns.push_back(c);
  }
  // Works on the complete list, so it must follow the last push_back.
  d.row_length = data::layout_columns(&d.columns);
  if (write_member_rows(t.libref, t.member, d, false)) return 1;
  xpmlog(73, 5, t.libref.c_str(), t.member.c_str(), 0L, static_cast<int>(d.columns.size()));
  return 0;
}

int create_statement(Cursor& c) {
  std::string kind = c.word();
  if (kind != "TABLE" && kind != "VIEW") {
    xpmlog(73, 10, ("CREATE " + kind).c_str());
    return 1;
  }
  TableRef t;
  if (!c.member(&t)) return bad_name(c.rest());
  // Checked before the query runs, so a name conflict costs no query.
  if (check_replaceable(t, kind == "TABLE" ? "DATA" : "VIEW")) return 1;
  if (kind == "TABLE" && c.at('(')) {
    std::string defs = c.rest();
    if (defs.back() != ')') return bad_name(defs);
    // Drops the outer parentheses: "(a num, b num)" becomes "a num, b num". The test above made
    // sure that the last character is the closing one.
    return create_table_from_defs(t, defs.substr(1, defs.size() - 2));
  }
  if (c.word() != "AS") {
    xpmlog(73, 1, "CREATE TABLE and CREATE VIEW need AS and a query");
    return 1;
  }
  sql::Place place = c.place();
  std::string query = c.rest();
  if (kind == "TABLE") {
    sql::Result r;
    // The result is complete in memory before the member is written, so the query may read the
    // very table it replaces.
    if (sql::run_query(query, "WORK", &r, place)) return 1;
    return write_result(t, r);
  }
  // A view's one-level names belong to the view's own library. The query is checked now
  // against the members that exist; it runs whenever the view is read.
  sql::Query q;
  std::string error;
  std::size_t at = 0;
  if (!sql::translate_query(query, t.libref, &q, &error, &at)) {
    sql::report_translation_error(query, place, at, error);
    return 1;
  }
  for (const TableRef& ref : q.tables)
    if (ref == t) {
      // A view that names itself as a source would have to be read in order to be read, so it is
      // refused before anything is written.
      xpmlog(73, 12, 0);
      return 1;
    }
  std::string path;
  if (member_path(t.libref, t.member, "qor7bvew", &path) != 0) return bad_name(t.member);
  // The library is stored along with the query, because one-level names in it were resolved
  // against t.libref rather than WORK.
  if (int rc = data::write_view_member(path, "SQL", sql::view_definition(t.libref, query), "")) {
    data::report_status(rc);
    return 1;
  }
  xpmlog(73, 6, t.libref.c_str(), t.member.c_str());
  return 0;
}

// Moves one result value into the storage of a target column; false on a type mismatch.
bool convert_value(const data::Column& from, const unsigned char* src, const data::Column& to,
                   unsigned char* dest) {
  if (from.type == to.type) {
    if (to.type == kXoNumeric) std::memcpy(dest, src, 8);
    else {
      // Characters are cut or padded to the target: from length 10 to 4 the first 4 bytes are
      // kept, from 3 to 8 the 3 bytes are followed by 5 blanks.
      std::size_t n = static_cast<std::size_t>(std::min(from.length, to.length));
      std::memcpy(dest, src, n);
      std::memset(dest + n, ' ', static_cast<std::size_t>(to.length) - n);
    }
    return true;
  }
  if (from.type == kXoNumeric) {  // a missing number (NULL) goes into a character column
    double v;
    std::memcpy(&v, src, 8);
    // Only a missing number can become text, as blanks; a real number is a mismatch, and so is any
    // character value for a numeric column.
    if (!is_missing(v)) return false;
    std::memset(dest, ' ', static_cast<std::size_t>(to.length));
    return true;
  }
  return false;
}

int insert_statement(Cursor& c) {
  if (c.word() != "INTO") {
    xpmlog(73, 10, "INSERT");
    return 1;
  }
  TableRef t;
  if (!c.member(&t)) return bad_name(c.rest());
  // Stays empty when the statement has no column list; the values then go to all columns in their
  // stored order.
  std::vector<std::string> names;
  if (c.at('(')) {
    std::size_t close = c.text.find(')', c.pos);
    if (close == std::string::npos) return bad_name(c.rest());
    std::string list = c.text.substr(c.pos + 1, close - c.pos - 1);
    c.pos = close + 1;
    std::size_t start = 0;
    // The test is <= so that the text after a trailing comma is looked at too: "A," gives A and
    // then an empty name, which also goes to the name check. For "A,B" start ends at 4, past the
    // size of 3.
    while (start <= list.size()) {
      std::size_t comma = std::min(list.find(',', start), list.size());
      std::string n = upper(trimmed(list.substr(start, comma - start)));
      if (!is_valid_name(n, kXoNameMax)) return bad_name(n);
      names.push_back(n);
      start = comma + 1;
    }
  }
  sql::Result r;
  sql::Place place = c.place();
  // Run before the table is opened for update, so an INSERT that selects from its own target works
  // on the rows it had before.
  if (sql::run_query(c.rest(), "WORK", &r, place)) return 1;

  XODS* h = nullptr;
  XOOPENREQ req = open_request(t.libref, t.member, "DATA    ", kXoModeUpdate);
  if (int rc = xoopen(&h, &req)) {
    data::report_status(rc);
    xpmlog(73, 2, t.libref.c_str(), t.member.c_str());
    return 1;
  }
  std::vector<data::Column> cols = h->header().columns;
  // target column of each result column
  std::vector<int> target;
  if (names.empty()) {
    for (std::size_t i = 0; i < cols.size(); ++i) target.push_back(static_cast<int>(i));
  } else {
    for (const std::string& n : names) {
      auto it = std::find_if(cols.begin(), cols.end(),
                             [&](const data::Column& col) { return upper(col.name) == n; });
      if (it == cols.end()) {
        xpmlog(73, 16, n.c_str(), t.libref.c_str(), t.member.c_str());
        (void)xoclose(h, 0);  // only read: nothing to keep
        return 1;
      }
      target.push_back(static_cast<int>(it - cols.begin()));
    }
  }
  // Values are matched by position alone, so the counts must agree before any row is added.
  if (target.size() != r.columns.size()) {
    xpmlog(73, 13, static_cast<int>(r.columns.size()), static_cast<int>(target.size()),
           t.libref.c_str(), t.member.c_str());
    (void)xoclose(h, 0);  // only read: nothing to keep
    return 1;
  }
  // One row buffer serves all rows. The put list is given addresses inside it, so it must not be
  // resized after this.
  std::vector<unsigned char> buffer(static_cast<std::size_t>(h->header().row_length));
  XVPUT* list = nullptr;
  int rc = xvputi(h, static_cast<int>(cols.size()), &list);
  // Every column of the table is described, not only the named ones. rc carries the first failure
  // past the remaining steps to the check after the loops.
  for (std::size_t i = 0; rc == 0 && i < cols.size(); ++i) {
    XVDESC d;
    rc = xvnamei(&d, cols[i].name.c_str(), static_cast<int>(cols[i].name.size()), cols[i].type,
                 cols[i].length);
    if (rc == 0) rc = xvputd(list, &d, buffer.data() + cols[i].offset);
  }
  if (rc == 0) rc = xvpute(list);
  for (std::int64_t k = 0; rc == 0 && k < r.count; ++k) {
    // Clears what the previous row left in the buffer, so columns outside the list do not repeat
    // old values.
    data::clear_row(cols, buffer.data());
    const unsigned char* row = r.rows.data() + k * r.row_length;
    for (std::size_t i = 0; i < target.size(); ++i) {
      const data::Column& to = cols[static_cast<std::size_t>(target[i])];
      if (!convert_value(r.columns[i], row + r.columns[i].offset, to, buffer.data() + to.offset)) {
        xpmlog(73, 14, to.name.c_str(), t.libref.c_str(), t.member.c_str());
        (void)xoclose(h, 0);  // only read: nothing to keep
        return 1;
      }
    }
    rc = xyvput(list, kXyvputAdd);
  }
  if (rc != 0) {
    data::report_status(rc);
    (void)xoclose(h, 0);  // only read: nothing to keep
    return 1;
  }
  xpmlog(73, 7, static_cast<long>(r.count), t.libref.c_str(), t.member.c_str());
  // Closing can fail too, and then the statement fails with it.
  return xoclose(h, 0) == 0 ? 0 : 1;
}

int drop_statement(Cursor& c) {
  std::string kind = c.word();
  if (kind != "TABLE" && kind != "VIEW") {
    xpmlog(73, 10, ("DROP " + kind).c_str());
    return 1;
  }
  // Member types are passed padded with blanks to eight characters.
  const char* memtype = kind == "TABLE" ? "DATA    " : "VIEW    ";
  for (;;) {
    TableRef t;
    if (!c.member(&t)) return bad_name(c.rest());
    // A member that cannot be deleted is logged and the loop goes on with the next name; this
    // alone does not make the statement fail.
    if (xddel2(t.libref.c_str(), t.member.c_str(), static_cast<int>(t.member.size()), memtype) ==
        0)
      xpmlog(73, 8, kind == "TABLE" ? "Table" : "View", t.libref.c_str(), t.member.c_str());
    else
      xpmlog(73, 9, kind == "TABLE" ? "Table" : "View", t.libref.c_str(), t.member.c_str());
    if (!c.at(',')) break;
    ++c.pos;
  }
  // After the last name nothing may follow, so a missing comma between two names is reported here.
  if (!c.rest().empty()) return bad_name(c.rest());
  return 0;
}

int run_statement(const Statement& st, bool print) {
  Cursor c{st.text, st};
  // Only peeked at, because SELECT is itself part of the query and must still be in rest(). For
  // the other statements the word is consumed below.
  std::string w = c.peek_word();
  if (w == "SELECT") return select_statement(c, print);
  c.word();
  if (w == "CREATE") return create_statement(c);
  if (w == "INSERT") return insert_statement(c);
  if (w == "DROP") return drop_statement(c);
  xpmlog(73, 10, w.c_str());
  return 1;
}

int run_sql(const Step& step) {
  // When both PRINT and NOPRINT are given, the later one counts.
  bool print = true;
  int rc = 0;
  for (const StatementWord& w : statement_words(step.statements[0].text, 2)) {
    if (w.name == "NOPRINT" && !w.has_value) print = false;
    else if (w.name == "PRINT" && !w.has_value) print = true;
    else {
      xpmlog(203, 52, w.name.c_str(), "SQL");
      rc = 1;
    }
  }
  // All unknown options are logged first, and then no statement is run.
  if (rc) return rc;
  for (std::size_t i = 1; i < step.statements.size(); ++i) {
    if (run_statement(step.statements[i], print) != 0) {
      // Logged only when statements are left that will now be skipped, with the line of the one
      // that failed.
      if (i + 1 < step.statements.size()) xpmlog(73, 15, step.statements[i].line);
      return 1;
    }
  }
  return 0;
}

// Registers the procedure from a static object's constructor, before main runs or the code is
// otherwise first used.
struct Registration {
  Registration() { register_procedure("SQL", run_sql); }
} registration;

}  // namespace
}  // namespace qor::platform
