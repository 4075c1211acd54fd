// The tokenizer of the procedure statement parser: names, quoted texts, numbers, dotted names,
// formats, date/time/datetime literals, missing values, data set names and punctuation.
#pragma once
#include <cstdint>
#include <string>

namespace qor::platform::procparse {

enum class Tok {
  End,  // ';'
  Name,
  Quoted,
  Integer,
  Number,
  TwoLevel,
  Format,
  Date,
  Time,
  DateTime,
  Missing,
  Catalog,
  DataSet,
  Punct,  // = ( ) , * - < > : / +
  Eof,
  Bad,  // see Token::bad
};

// Why a token is bad.
enum class Bad { None, Character, Unclosed, Literal, LongName };

struct Token {
  Tok cls = Tok::Eof;
  Bad bad = Bad::None;
  std::string text;    // name as written, quoted text without its quotes, punctuation
  std::string source;  // the token as written
  double number = 0;   // numbers, literals and missing values
  int line = 0, column = 0;
  std::size_t start = 0;

  bool is(char punct) const { return cls == Tok::Punct && text.size() == 1 && text[0] == punct; }
};

// The token class bit of host/procparse.h for a token (0 for End, Punct, Eof, Bad).
std::uint16_t token_bit(Tok cls);
// A short description of a token for messages ("name abc", "';'", "end of text").
std::string describe(const Token& t);

constexpr int kModeDataSet = 1;  // read [library.]member[(options)] as one data set name

class Lexer {
 public:
  Lexer(const char* text, int first_line, long year_cutoff);

  // The next token read in the given mode; reading it again in another mode re-reads it.
  const Token& peek(int mode = 0);
  Token take(int mode = 0);

 private:
  Token scan(int mode);
  void skip_blanks();
  void advance();
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  void scan_name_or_dotted(Token& t, int mode);
  void scan_number(Token& t);
  void scan_quoted(Token& t);
  bool scan_format_tail(Token& t);
  void scan_dataset_options(Token& t);

  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::size_t line_start_ = 0;
  long year_cutoff_;
  Token cached_;
  int cached_mode_ = -1;
  std::size_t cached_pos_ = 0;  // position before the cached token
  int cached_line_ = 1;
  std::size_t cached_line_start_ = 0;
};

// Days from 1 January 1960 of a date text ddMONyy[yy]; false when it is not a date.
[[nodiscard]] bool parse_date_text(const std::string& s, long year_cutoff, double* days);
// Seconds of a time of day hh:mm[:ss[.fff]]; false when it is not a time.
[[nodiscard]] bool parse_time_text(const std::string& s, double* seconds);

}  // namespace qor::platform::procparse
