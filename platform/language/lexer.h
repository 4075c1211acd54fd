// The QOR language lexer: turns the text of one statement into tokens on demand. Names are
// upper-cased, strings keep their doubled quotes resolved, date/time literals and missing
// literals become numbers. Every token carries the line and column where it starts.
#pragma once
#include <cstdint>
#include <string>

namespace qor::platform::language {

enum class Tok : std::uint8_t {
  End,
  Name,      // text upper-cased
  Number,    // num
  String,    // text (quotes removed)
  Missing,   // num holds the missing value (. ._ .A-.Z)
  Op,        // op holds the operator
  Error,     // text holds what was wrong; error_number the 421 message
};

enum class OpCode : std::uint8_t {
  None, Pow, Mul, Div, Plus, Minus, Concat, Eq, Ne, Lt, Le, Gt, Ge, In, And, Or, Not, Min, Max,
  LParen, RParen, LBrace, RBrace, LBracket, RBracket, Comma, Colon, At, Slash_, Hash, Dollar,
  Dot, Star_, Assign_,
  Question,  // ? (CONTAINS), lexed only for WHERE expressions
};

struct Token {
  Tok kind = Tok::End;
  OpCode op = OpCode::None;
  double num = 0;
  std::string text;       // name (upper case), string contents, or the raw spelling
  int line = 0, column = 0;
  std::size_t offset = 0;  // offset in the statement text
  std::size_t end = 0;     // offset just past the token
  bool is_date_literal = false;
  bool spaced_before = false;  // whitespace precedes the token
  int error_number = 0;
};

// Lexes one statement's text. line/column are those of the text's first character.
class Lexer {
 public:
  Lexer(const std::string& text, int line, int column);

  Token next();
  // Re-positions at a token start so the parser can re-read it differently.
  void reset_to(std::size_t offset);
  // Tries to read a format or informat name (`$w.`, `name w.d`, `w.d`) at offset; on success
  // fills name (upper case, without width), width, decimals and returns the offset after it.
  bool scan_format(std::size_t offset, std::string& name, int& width, int& decimals,
                   std::size_t& after) const;
  // Line and column of an offset.
  void position(std::size_t offset, int& line, int& column) const;
  const std::string& text() const { return text_; }
  // Lexes ? as an operator (WHERE expressions); elsewhere it is not a valid character.
  void allow_question(bool on = true) { question_ = on; }

 private:
  Token make(Tok k, std::size_t start);
  const std::string& text_;
  std::size_t pos_ = 0;
  int line0_, col0_;
  // Where position() last stopped: tokens come in order, so each one continues from there
  // and a long statement is scanned once, not once per token.
  mutable std::size_t seen_offset_ = 0;
  mutable int seen_line_ = 0;
  mutable std::size_t seen_newline_ = std::string::npos;
  bool question_ = false;
};

// Date, time and datetime literal texts; false when the text is not valid.
[[nodiscard]] bool parse_date_literal(const std::string& s, double& day);
[[nodiscard]] bool parse_time_literal(const std::string& s, double& seconds);
[[nodiscard]] bool parse_datetime_literal(const std::string& s, double& seconds);

}  // namespace qor::platform::language
