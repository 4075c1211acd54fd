// The current token of a recursive-descent parser and the small tests and steps on it that the
// statement parser and the DATA-statement parser share. A lexing error or a missing token is
// added to the diagnostics and then the parser's own local exception `Error` is thrown, caught
// where that parser starts.
#pragma once
#include <string>
#include <utility>

#include "platform/language/diagnostics.h"
#include "platform/language/lexer.h"

namespace qor::platform::language {

template <class Error>
class TokenCursor {
 protected:
  TokenCursor(Lexer lex, Diagnostics& d) : lex_(std::move(lex)), diags_(d) {}

  // Unwinds the parse after a diagnostic has been added.
  [[noreturn]] static void fail() { throw Error{}; }

  void advance() {
    tok_ = lex_.next();
    if (tok_.kind == Tok::Error) {
      diags_.add(tok_.error_number, tok_.line, tok_.column, tok_.text);
      fail();
    }
  }
  bool at_end() const { return tok_.kind == Tok::End; }
  bool is_op(OpCode op) const { return tok_.kind == Tok::Op && tok_.op == op; }
  bool is_name(const char* n) const { return tok_.kind == Tok::Name && tok_.text == n; }
  bool accept_op(OpCode op) {
    if (!is_op(op)) return false;
    advance();
    return true;
  }
  bool accept_name(const char* n) {
    if (!is_name(n)) return false;
    advance();
    return true;
  }
  // Message 1: `what` was expected where the current token (or the statement's end) stands.
  [[noreturn]] void expected(const char* what) {
    std::string found = at_end() ? "the end of the statement"
                        : tok_.kind == Tok::String ? "'" + tok_.text + "'"
                                                   : tok_.text;
    diags_.add(1001, tok_.line, tok_.column, what, found);
    fail();
  }
  void expect_op(OpCode op, const char* spelling) {
    if (!accept_op(op)) expected(spelling);
  }
  // The current name (upper case), consumed; with `spelling`, also its text as written.
  std::string expect_name(const char* what = "a name", std::string* spelling = nullptr) {
    if (tok_.kind != Tok::Name) expected(what);
    std::string n = tok_.text;
    if (spelling) *spelling = lex_.text().substr(tok_.offset, tok_.end - tok_.offset);
    advance();
    return n;
  }

  Lexer lex_;
  Diagnostics& diags_;
  Token tok_;
};

}  // namespace qor::platform::language
