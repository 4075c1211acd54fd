// The SQL engine: one in-memory SQLite connection per query with the member tables it
// references, the host's MAX/MIN (missing values ignored) and the missing-value test, the
// columns of OUTER UNION CORR matched by name, and the rows turned into store rows. SQLite's
// faults are reported in the host's words, at the line and column of the name at fault.
#include "platform/sql/sql_engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "host/dataset.h"
#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"
#include "platform/data/formats.h"
#include "platform/data/views.h"
#include "platform/language/lexer.h"
#include "platform/library/librefs.h"
#include "platform/sql/sql_vtab.h"

namespace qor::platform::sql {
namespace {

constexpr int kMaxViewDepth = 16;
thread_local int view_depth = 0;

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Sign of a against b for MAX/MIN: numbers compare as numbers, otherwise as text.
int compare_values(sqlite3_value* a, sqlite3_value* b) {
  if (sqlite3_value_type(a) != SQLITE_TEXT && sqlite3_value_type(b) != SQLITE_TEXT) {
    double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
    return (x > y) - (x < y);
  }
  return std::strcmp(reinterpret_cast<const char*>(sqlite3_value_text(a)),
                     reinterpret_cast<const char*>(sqlite3_value_text(b)));
}

// Scalar MAX/MIN over two or more arguments: missing (NULL) arguments are skipped; NULL when
// all are missing.
void extreme(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool want_max) {
  int best = -1;
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) continue;
    int cmp = best < 0 ? 1 : compare_values(argv[i], argv[best]);
    if (best < 0 || (want_max ? cmp > 0 : cmp < 0)) best = i;
  }
  if (best < 0) sqlite3_result_null(ctx);
  else sqlite3_result_value(ctx, argv[best]);
}

void scalar_max(sqlite3_context* c, int n, sqlite3_value** v) { extreme(c, n, v, true); }
void scalar_min(sqlite3_context* c, int n, sqlite3_value** v) { extreme(c, n, v, false); }

// The summary MAX/MIN of one argument over the rows of a group, missing values skipped; the
// value kept is a copy, as SQLite's values live only for the call.
struct Extreme {
  sqlite3_value* best;
};

void extreme_step(sqlite3_context* ctx, sqlite3_value* v, bool want_max) {
  auto* e = static_cast<Extreme*>(sqlite3_aggregate_context(ctx, sizeof(Extreme)));
  if (!e) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  if (sqlite3_value_type(v) == SQLITE_NULL) return;
  if (e->best) {
    int cmp = compare_values(v, e->best);
    if (want_max ? cmp <= 0 : cmp >= 0) return;
    sqlite3_value_free(e->best);
  }
  e->best = sqlite3_value_dup(v);
  if (!e->best) sqlite3_result_error_nomem(ctx);
}

void summary_max_step(sqlite3_context* c, int, sqlite3_value** v) { extreme_step(c, v[0], true); }
void summary_min_step(sqlite3_context* c, int, sqlite3_value** v) { extreme_step(c, v[0], false); }

void summary_final(sqlite3_context* ctx) {
  auto* e = static_cast<Extreme*>(sqlite3_aggregate_context(ctx, 0));
  if (!e || !e->best) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_value(ctx, e->best);
  sqlite3_value_free(e->best);
  e->best = nullptr;
}

// A missing number is NULL; a missing character value is empty or blank.
void missing_test(sqlite3_context* ctx, int, sqlite3_value** v) {
  bool missing = sqlite3_value_type(v[0]) == SQLITE_NULL;
  if (!missing && sqlite3_value_type(v[0]) == SQLITE_TEXT) {
    const char* s = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
    missing = s[std::strspn(s, " ")] == 0;
  }
  sqlite3_result_int(ctx, missing ? 1 : 0);
}

struct Connection {
  sqlite3* db = nullptr;
  TableCatalog catalog;
  const std::string* text = nullptr;  // the query as the user wrote it
  const std::string* sql = nullptr;   // the statement SQLite was given last
  Place place;
  ~Connection() {
    if (db) sqlite3_close_v2(db);
  }
};

// The program line and column of an offset in the query's text.
void place_of(const Connection& c, std::size_t offset, int* line, int* column) {
  *line = c.place.line;
  *column = c.place.column;
  if (c.text)
    language::Lexer(*c.text, c.place.line, c.place.column).position(offset, *line, *column);
}

// The text after a prefix of an SQLite message, up to a closing suffix; false when the
// message does not start with the prefix.
bool message_part(const std::string& message, const char* prefix, const char* suffix,
                  std::string* part) {
  if (message.rfind(prefix, 0) != 0) return false;
  *part = message.substr(std::char_traits<char>::length(prefix));
  std::size_t end = *suffix ? part->rfind(suffix) : std::string::npos;
  if (end != std::string::npos) part->resize(end);
  return true;
}

// The times a word (any case, not inside a longer name) occurs in text.
std::size_t count_words(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  std::string t = upper(text), w = upper(word);
  for (std::size_t at = t.find(w); !w.empty() && at != std::string::npos; at = t.find(w, at + 1)) {
    auto name_char = [&](std::size_t k) {
      return std::isalnum(static_cast<unsigned char>(t[k])) || t[k] == '_';
    };
    std::size_t end = at + w.size();
    bool start = at == 0 || !name_char(at - 1);
    bool stop = end >= t.size() || !name_char(end);
    if (start && stop) ++n;
  }
  return n;
}

// Reports SQLite's fault in the host's words: the kind of fault with the name at fault and its
// line and column in the program (the query's own start when the name is not found).
int fail_sqlite(Connection& c) {
  std::string message = sqlite3_errmsg(c.db), name;
  std::size_t at = 0;
  int line, column;
  auto report = [&](int number, bool call) {
    if (c.text) (call ? find_call : find_name)(*c.text, name, &at);
    place_of(c, at, &line, &column);
    xpmlog(73, number, line, column, upper(name).c_str());
    return 1;
  };
  if (message_part(message, "no such column: ", "", &name)) return report(21, false);
  if (message_part(message, "ambiguous column name: ", "", &name)) return report(22, false);
  if (message_part(message, "no such function: ", "", &name)) return report(23, true);
  if (message_part(message, "wrong number of arguments to function ", "()", &name))
    return report(24, true);
  if (message_part(message, "misuse of aggregate: ", "()", &name) ||
      message_part(message, "misuse of aggregate function ", "()", &name))
    return report(25, true);
  if (message_part(message, "near \"", "\": syntax error", &name)) {
    if (name.size() > 1 && name.front() == '"' && name.back() == '"')
      name = name.substr(1, name.size() - 2);
    // The word at fault is the one with as many of its kind before it as SQLite's text has.
    int offset = sqlite3_error_offset(c.db);
    std::size_t before = 0;
    if (c.sql && offset > 0)
      before = count_words(c.sql->substr(0, static_cast<std::size_t>(offset)), name);
    if (c.text) find_word(*c.text, name, before, &at);
    place_of(c, at, &line, &column);
    xpmlog(73, 26, line, column, name.c_str());
    return 1;
  }
  place_of(c, 0, &line, &column);
  xpmlog(73, 27, line, column, message.c_str());
  return 1;
}

int open_connection(Connection* c) {
  if (sqlite3_open_v2(":memory:", &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK)
    return fail_sqlite(*c);
  // Every identifier reaches SQLite in double quotes: one that names no column must be an
  // error, never taken for a string.
  sqlite3_db_config(c->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(c->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  // The host's MAX/MIN replace SQLite's: the scalar form of two or more arguments and the
  // summary form of one. Both are needed, as SQLite takes none of its own once a connection
  // defines a function of the name.
  if (register_member_module(c->db, &c->catalog) != SQLITE_OK ||
      sqlite3_create_function(c->db, "max", -1, flags, nullptr, scalar_max, nullptr, nullptr) ||
      sqlite3_create_function(c->db, "min", -1, flags, nullptr, scalar_min, nullptr, nullptr) ||
      sqlite3_create_function(c->db, "max", 1, flags, nullptr, nullptr, summary_max_step,
                              summary_final) ||
      sqlite3_create_function(c->db, "min", 1, flags, nullptr, nullptr, summary_min_step,
                              summary_final) ||
      sqlite3_create_function(c->db, "qor_missing", 1, flags, nullptr, missing_test, nullptr,
                              nullptr))
    return fail_sqlite(*c);
  return 0;
}

// Makes a virtual table of every member the query references.
int add_tables(Connection& c, const std::vector<TableRef>& tables) {
  for (const TableRef& t : tables) {
    if (member_type(t).empty()) {
      xpmlog(73, 2, t.libref.c_str(), t.member.c_str());
      return 1;
    }
    // The names were validated as names, so they go into the statement as they are.
    std::string sql = "CREATE VIRTUAL TABLE " + quote_identifier(virtual_table_name(t)) +
                      " USING qords(" + t.libref + ", " + t.member + ")";
    if (sqlite3_exec(c.db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      return fail_sqlite(c);
  }
  return 0;
}

// What a prepared statement says of one result column.
struct ColumnInfo {
  std::string name;
  std::string decltype_text;
  const data::Column* origin = nullptr;
};

int describe(Connection& c, const std::string& sql, std::vector<ColumnInfo>* out) {
  sqlite3_stmt* st = nullptr;
  c.sql = &sql;
  if (sqlite3_prepare_v2(c.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return fail_sqlite(c);
  }
  out->clear();
  for (int i = 0; i < sqlite3_column_count(st); ++i) {
    ColumnInfo ci;
    ci.name = sqlite3_column_name(st, i);
    if (const char* d = sqlite3_column_decltype(st, i)) ci.decltype_text = d;
    const char* table = sqlite3_column_table_name(st, i);
    const char* origin = sqlite3_column_origin_name(st, i);
    if (table && origin) {
      auto it = c.catalog.columns.find(table);
      if (it != c.catalog.columns.end())
        for (const data::Column& col : it->second)
          if (upper(col.name) == upper(origin)) ci.origin = &col;
    }
    out->push_back(std::move(ci));
  }
  sqlite3_finalize(st);
  return 0;
}

struct Cell {
  int type = SQLITE_NULL;
  double number = 0;
  std::string text;
};

// Whether two cells hold the same value; numbers compare by their bits, so that missing values
// of the same letter are the same.
bool same_cell(const Cell& a, const Cell& b) {
  auto kind = [](int t) {
    return t == SQLITE_NULL ? 0 : (t == SQLITE_TEXT || t == SQLITE_BLOB) ? 1 : 2;
  };
  if (kind(a.type) != kind(b.type)) return false;
  if (kind(a.type) == 0) return true;
  if (kind(a.type) == 1) return a.text == b.text;
  return std::memcmp(&a.number, &b.number, sizeof a.number) == 0 || a.number == b.number;
}

// The length a declared type CHAR(n) gives; 0 for others.
int declared_length(const std::string& d) {
  std::string u = upper(d);
  if (u.rfind("CHAR(", 0) != 0) return 0;
  return std::atoi(u.c_str() + 5);
}

std::string number_text(double v) {
  data::FormatRef f = data::default_format(false, 8);
  std::string s = data::format_number(f, v);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

// Builds the result columns: names (a generated _TEMAnnn for an expression without a name),
// types and lengths from declarations and values, attributes from the source columns and the
// select items. Duplicate names keep the first column. keep[i] says whether column i stays.
int build_columns(const Query& q, const std::vector<ColumnInfo>& info,
                  const std::vector<std::vector<Cell>>& rows, std::vector<data::Column>* cols,
                  std::vector<bool>* keep) {
  bool positional = std::none_of(q.items.begin(), q.items.end(),
                                 [](const ItemAttr& a) { return a.star; }) &&
                    q.items.size() == info.size() && q.parts.size() == 1;
  int temp_number = 0;
  cols->clear();
  keep->assign(info.size(), true);
  std::vector<std::size_t> sources;  // the result column each kept column comes from
  for (std::size_t i = 0; i < info.size(); ++i) {
    data::Column c;
    c.name = info[i].name;
    if (!is_valid_name(c.name, kXoNameMax)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "_TEMA%03d", ++temp_number);
      c.name = buf;
    }
    auto first = std::find_if(cols->begin(), cols->end(), [&](const data::Column& o) {
      return upper(o.name) == upper(c.name);
    });
    if (first != cols->end()) {
      // A column that repeats one already kept (the key of a join written SELECT *) loses
      // nothing when its values are the same in every row: that is only noted.
      std::size_t kept = sources[static_cast<std::size_t>(first - cols->begin())];
      bool same = std::all_of(rows.begin(), rows.end(),
                              [&](const std::vector<Cell>& r) { return same_cell(r[kept], r[i]); });
      xpmlog(73, same ? 65 : 4, c.name.c_str());
      (*keep)[i] = false;
      continue;
    }
    sources.push_back(i);
    int decl = declared_length(info[i].decltype_text);
    bool character = decl > 0;
    std::size_t longest = 0;
    for (const auto& r : rows) {
      if (r[i].type == SQLITE_TEXT || r[i].type == SQLITE_BLOB) {
        character = true;
        longest = std::max(longest, r[i].text.size());
      }
    }
    c.type = character ? kXoCharacter : kXoNumeric;
    c.length = character ? static_cast<int>(std::clamp<std::size_t>(
                               std::max<std::size_t>(longest, static_cast<std::size_t>(decl)), 1,
                               data::kMaxCharLength))
                         : 8;
    if (const data::Column* o = info[i].origin) {
      c.label = o->label;
      c.format = o->format;
      c.format_width = o->format_width;
      c.format_decimals = o->format_decimals;
      c.informat = o->informat;
      c.informat_width = o->informat_width;
      c.informat_decimals = o->informat_decimals;
    }
    const ItemAttr* item = nullptr;
    if (positional) item = &q.items[i];
    else
      for (const ItemAttr& a : q.items)
        if (!a.star && a.name == upper(c.name)) item = &a;
    if (item) {
      if (!item->label.empty()) c.label = item->label.substr(0, kXoLabelMax);
      if (item->length > 0 && character)
        c.length = std::min(item->length, data::kMaxCharLength);
      if (!item->format.empty()) {
        std::string name;
        int width = 0, decimals = 0;
        data::FormatRef f;
        if (!data::split_format(item->format, &name, &width, &decimals) ||
            !data::find_format(item->format, character, &f)) {
          xpmlog(73, 11, item->format.c_str(), c.name.c_str());
          return 1;
        }
        c.format = name;
        c.format_width = std::max(width, 0);
        c.format_decimals = std::max(decimals, 0);
      }
    }
    cols->push_back(std::move(c));
  }
  if (cols->empty()) {
    xpmlog(73, 17);
    return 1;
  }
  return 0;
}

int run_translated(const Query& q, const std::string& text, const Place& place, Result* out) {
  Connection c;
  c.text = &text;
  c.place = place;
  if (open_connection(&c) || add_tables(c, q.tables)) return 1;
  std::vector<ColumnInfo> info;
  std::string sql = q.parts[0];
  if (q.parts.size() > 1) {
    std::vector<std::vector<std::string>> names;
    std::vector<std::vector<ColumnInfo>> infos;
    for (const std::string& part : q.parts) {
      std::vector<ColumnInfo> pi;
      if (describe(c, part, &pi)) return 1;
      names.emplace_back();
      for (const ColumnInfo& ci : pi) names.back().push_back(ci.name);
      infos.push_back(std::move(pi));
    }
    std::vector<std::string> all;
    sql = outer_union_corr(q.parts, names, &all);
    // Each column keeps what the first part that has it says of it, with the longest
    // declared length of any part.
    for (const std::string& name : all) {
      ColumnInfo merged;
      merged.name = name;
      int longest = 0;
      for (const auto& pi : infos)
        for (const ColumnInfo& ci : pi)
          if (upper(ci.name) == upper(name)) {
            if (!merged.origin && ci.origin) merged.origin = ci.origin;
            if (merged.decltype_text.empty()) merged.decltype_text = ci.decltype_text;
            longest = std::max(longest, declared_length(ci.decltype_text));
          }
      if (longest > 0) merged.decltype_text = "CHAR(" + std::to_string(longest) + ")";
      info.push_back(std::move(merged));
    }
  } else if (describe(c, sql, &info)) {
    return 1;
  }

  sqlite3_stmt* st = nullptr;
  c.sql = &sql;
  if (sqlite3_prepare_v2(c.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return fail_sqlite(c);
  }
  std::vector<std::vector<Cell>> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<Cell> row(info.size());
    for (std::size_t i = 0; i < info.size(); ++i) {
      int k = static_cast<int>(i);
      row[i].type = sqlite3_column_type(st, k);
      if (row[i].type == SQLITE_INTEGER || row[i].type == SQLITE_FLOAT) {
        row[i].number = sqlite3_column_double(st, k);
      } else if (row[i].type != SQLITE_NULL) {
        const unsigned char* t = sqlite3_column_text(st, k);
        row[i].text.assign(reinterpret_cast<const char*>(t),
                           static_cast<std::size_t>(sqlite3_column_bytes(st, k)));
        row[i].text.erase(row[i].text.find_last_not_of(' ') + 1);
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return fail_sqlite(c);

  std::vector<bool> keep;
  if (build_columns(q, info, rows, &out->columns, &keep)) return 1;
  out->row_length = data::layout_columns(&out->columns);
  out->count = static_cast<std::int64_t>(rows.size());
  out->rows.assign(rows.size() * static_cast<std::size_t>(out->row_length), 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    unsigned char* row = out->rows.data() + r * static_cast<std::size_t>(out->row_length);
    std::size_t k = 0;
    for (std::size_t i = 0; i < info.size(); ++i) {
      if (!keep[i]) continue;
      const data::Column& col = out->columns[k++];
      const Cell& cell = rows[r][i];
      unsigned char* p = row + col.offset;
      if (col.type == kXoNumeric) {
        double v = cell.type == SQLITE_NULL || !std::isfinite(cell.number) ? missing_value()
                                                                            : cell.number;
        std::memcpy(p, &v, 8);
      } else {
        std::string t = cell.type == SQLITE_NULL ? ""
                        : (cell.type == SQLITE_INTEGER || cell.type == SQLITE_FLOAT)
                            ? number_text(cell.number)
                            : cell.text;
        std::size_t n = std::min<std::size_t>(t.size(), static_cast<std::size_t>(col.length));
        std::memcpy(p, t.data(), n);
        std::memset(p + n, ' ', static_cast<std::size_t>(col.length) - n);
      }
    }
  }
  return 0;
}

// The rows of an opened SQL view, from its materialised result.
class ResultRows : public data::ViewRows {
 public:
  explicit ResultRows(Result r) : r_(std::move(r)) {}
  int next(unsigned char* row) override {
    if (at_ >= r_.count) return kXoEndOfData;
    std::memcpy(row, r_.rows.data() + at_ * r_.row_length, static_cast<std::size_t>(r_.row_length));
    ++at_;
    return 0;
  }

 private:
  Result r_;
  std::int64_t at_ = 0;
};

int open_sql_view(const std::string& definition, std::vector<data::Column>* columns,
                  std::unique_ptr<data::ViewRows>* rows) {
  std::string lib, query;
  if (!split_view_definition(definition, &lib, &query)) return kXoDamaged;
  if (view_depth >= kMaxViewDepth) {
    xpmlog(73, 12, kMaxViewDepth);
    return kXoViewFailed;
  }
  ++view_depth;
  Result r;
  int rc = run_query(query, lib, &r);
  --view_depth;
  if (rc != 0) return kXoViewFailed;
  *columns = r.columns;
  *rows = std::make_unique<ResultRows>(std::move(r));
  return 0;
}

struct Registration {
  Registration() { data::register_view_provider("SQL", open_sql_view); }
} registration;

}  // namespace

std::string member_type(const TableRef& t) {
  int len = static_cast<int>(t.member.size());
  if (xdfxst2(t.libref.c_str(), t.member.c_str(), len, "DATA    ") == 0) return "DATA";
  if (xdfxst2(t.libref.c_str(), t.member.c_str(), len, "VIEW    ") == 0) return "VIEW";
  return "";
}

int run_query(const std::string& text, const std::string& default_libref, Result* out,
              const Place& place) {
  Query q;
  std::string error;
  std::size_t at = 0;
  if (!translate_query(text, default_libref, &q, &error, &at)) {
    report_translation_error(text, place, at, error);
    return 1;
  }
  return run_translated(q, text, place, out);
}

void report_translation_error(const std::string& text, const Place& place, std::size_t at,
                              const std::string& error) {
  Connection c;
  c.text = &text;
  c.place = place;
  int line, column;
  place_of(c, at, &line, &column);
  xpmlog(73, 28, line, column, error.c_str());
}

std::string view_definition(const std::string& default_libref, const std::string& query) {
  return default_libref + "\n" + query;
}

bool split_view_definition(const std::string& definition, std::string* default_libref,
                           std::string* query) {
  std::size_t nl = definition.find('\n');
  if (nl == std::string::npos) return false;
  *default_libref = definition.substr(0, nl);
  *query = definition.substr(nl + 1);
  return is_valid_name(*default_libref, 8);
}

}  // namespace qor::platform::sql
