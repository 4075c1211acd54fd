// The translator from the host's SQL dialect to SQLite text: table references become the
// virtual tables of the members ("LIB.MEM"), identifiers are quoted, missing values become
// NULL, comparisons are NULL-safe (missing equals missing), column FORMAT=/LABEL= are taken
// out and kept, CALCULATED is replaced by the expression it names. Pure text work: the
// engine (sql_engine.h) runs the result.
#pragma once
#include <string>
#include <vector>

namespace qor::platform::sql {

// A member referenced by a query, upper case and validated as names.
struct TableRef {
  std::string libref;
  std::string member;
  bool operator==(const TableRef&) const = default;
};

// The name SQLite knows a member's virtual table by: "LIB.MEM".
std::string virtual_table_name(const TableRef& t);

// Attributes given to one select item.
struct ItemAttr {
  std::string name;    // the alias, or the column of a plain column reference; upper case
  bool star = false;   // * or alias.*
  std::string label;
  std::string format;  // as written, e.g. "COMMA16.2"
  int length = 0;      // LENGTH=
};

// A translated query. Parts are the queries joined by OUTER UNION CORR (one when there is
// none); the engine matches their columns by name.
struct Query {
  std::vector<std::string> parts;
  std::vector<ItemAttr> items;  // the first part's select items
  std::vector<TableRef> tables;
};

// Translates a query (SELECT ... or VALUES ...); one-level member names belong to
// default_libref. Returns false with *error set when the text is not understood, and
// *error_at (when given) the offset in text of the token at fault.
bool translate_query(const std::string& text, const std::string& default_libref, Query* out,
                     std::string* error, std::size_t* error_at = nullptr);

// The offset in a query's text of the first use of a column name ("x" or "a.x", any case)
// that is not a function call, or of the first call of a function; false when there is none.
bool find_name(const std::string& text, const std::string& name, std::size_t* at);
bool find_call(const std::string& text, const std::string& function, std::size_t* at);
// The offset of the word (a name in any case, or an operator) after `skip` earlier ones.
bool find_word(const std::string& text, const std::string& word, std::size_t skip,
               std::size_t* at);

// A two-level or one-level member name from the start of text ("lib.mem" or "mem"); *used is
// the number of characters consumed. False when the names are not valid.
[[nodiscard]] bool parse_member_name(const std::string& text, const std::string& default_libref,
                                     TableRef* out, std::size_t* used);

// A column of CREATE TABLE name (definitions).
struct ColumnDef {
  std::string name;
  bool character = false;
  int length = 8;
  std::string label;
  std::string format;
  std::string informat;
};
[[nodiscard]] bool parse_column_defs(const std::string& text, std::vector<ColumnDef>* out,
                                     std::string* error);

// Joins the parts of OUTER UNION CORR: each part's columns (names, in order) are matched by
// name (without case) into the union of all names in order of first appearance; a part that
// lacks a column gives NULL for it.
std::string outer_union_corr(const std::vector<std::string>& parts,
                             const std::vector<std::vector<std::string>>& part_columns,
                             std::vector<std::string>* columns);

// An SQLite identifier in double quotes.
std::string quote_identifier(const std::string& name);

}  // namespace qor::platform::sql
