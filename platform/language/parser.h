// The parser of the QOR language: one statement's text in, one statement node out. Block
// structure (DO ... END, SELECT, FUNCTION ... ENDSUB, IF/ELSE) is assembled by the caller from
// the sequence of statements (see program_builder.h).
#pragma once
#include <string>

#include "platform/language/diagnostics.h"
#include "platform/language/syntax_tree.h"

namespace qor::platform::language {

struct ParsedStatement {
  StmtPtr stmt;
  // The block statement (DO, SELECT, FUNCTION/SUBROUTINE) left open by this statement, which
  // may be nested in it ("if x then do"); the statements that follow go into its body.
  Stmt* open_block = nullptr;
};

// Parses one statement (text without its semicolon). line/column locate the text's first
// character. Returns false after adding diagnostics when the statement is not valid.
[[nodiscard]] bool parse_statement(const std::string& text, int line, int column,
                                   Diagnostics& diags, ParsedStatement& out);

// Parses the text of a WHERE condition: an expression that may also use the operators only
// WHERE has ([NOT] BETWEEN a AND b, [NOT] CONTAINS or ?, IS [NOT] MISSING or NULL, [NOT] LIKE
// with % and _, [ESCAPE c]). They are lowered to ordinary expression nodes: a comparison
// chain, MISSING(x), or calls of the internal functions kWhereContains and kWhereLike. A text
// of blanks gives a null `out`. Returns false after adding diagnostics.
[[nodiscard]] bool parse_where_expression(const std::string& text, int line, int column,
                                          Diagnostics& diags, ExprPtr& out);
constexpr const char* kWhereContains = "#CONTAINS";
constexpr const char* kWhereLike = "#LIKE";

}  // namespace qor::platform::language
