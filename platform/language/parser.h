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
bool parse_statement(const std::string& text, int line, int column, Diagnostics& diags,
                     ParsedStatement& out);

}  // namespace qor::platform::language
