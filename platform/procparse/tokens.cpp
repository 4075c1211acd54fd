// The tokenizer of the procedure statement parser. Tokens are read on demand so that the parser
// can ask for a data set name where one is expected (the data set mode).
#include "platform/procparse/tokens.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "host/missing.h"
#include "host/procparse.h"

namespace qor::platform::procparse {
namespace {

// The cast to unsigned char matters because the ctype functions are undefined for negative values,
// which a plain char can hold for bytes above 127.
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr int kMaxNameLength = 32;

// Days from 1 January 1960 of a civil date (proleptic Gregorian calendar).
long days_from_civil(long y, int m, int d) {
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted down by 399 first to get the
  // floor. This keeps yoe within 0 to 399.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  // Day of the March-based year: March counts as month 0, January as 10 and February as 11. For 1
  // January this gives (153 * 10 + 2) / 5 + 0 = 306.
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 3653;  // 1970-01-01 is day 3653 after 1960-01-01
}

bool leap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

// Accepts one or two day digits, a three-letter month in any case and a year of two or four
// digits, with blanks allowed only around the whole. On failure it returns false and leaves *days
// untouched.
bool parse_date_text(const std::string& raw, long year_cutoff, double* days) {
  static const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::string s = trim(raw);
  std::size_t i = 0;
  while (i < s.size() && is_digit(s[i])) ++i;
  if (i < 1 || i > 2 || s.size() < i + 3) return false;
  int day = std::atoi(s.substr(0, i).c_str());
  std::string mon = s.substr(i, 3);
  for (auto& c : mon) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int month = 0;
  for (int m = 0; m < 12; ++m)
    if (mon == kMonths[m]) month = m + 1;
  std::string year_text = s.substr(i + 3);
  if (!month || (year_text.size() != 2 && year_text.size() != 4)) return false;
  for (char c : year_text)
    if (!is_digit(c)) return false;
  long year = std::atol(year_text.c_str());
  if (year_text.size() == 2) {
    // A two-digit year is placed in the 100 years that begin at year_cutoff. With a cutoff of 1926
    // the century is 1900, so 26 stays 1926, while 25 gives 1925, which is below the cutoff and
    // becomes 2025.
    long century = year_cutoff - year_cutoff % 100;
    year += century;
    if (year < year_cutoff) year += 100;
  }
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = kDays[month - 1] + (month == 2 && leap(year));
  if (day < 1 || day > last) return false;
  *days = static_cast<double>(days_from_civil(year, month, day));
  return true;
}

// Reads h:m with optional :s as a time of day, so hours stop at 23. Hours and minutes take one or
// two digits each, and seconds may have a fraction: 9:30:15.5 gives 32400 + 1800 + 15.5 = 34215.5.
// *seconds is set only on success.
bool parse_time_text(const std::string& raw, double* seconds) {
  std::string s = trim(raw);
  int parts[2] = {0, 0};
  std::size_t i = 0;
  for (int k = 0; k < 2; ++k) {
    std::size_t b = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == b || i - b > 2) return false;
    parts[k] = std::atoi(s.substr(b, i - b).c_str());
    if (k == 0) {
      if (i >= s.size() || s[i] != ':') return false;
      ++i;
    }
  }
  double sec = 0;
  if (i < s.size()) {
    if (s[i] != ':') return false;
    std::string rest = s.substr(i + 1);
    // strtod would also take leading blanks, a sign or words such as inf, so the first character
    // has to be a digit.
    if (rest.empty() || !is_digit(rest[0])) return false;
    char* end = nullptr;
    sec = std::strtod(rest.c_str(), &end);
    if (*end || sec >= 60) return false;
  }
  if (parts[0] > 23 || parts[1] > 59) return false;
  *seconds = parts[0] * 3600.0 + parts[1] * 60.0 + sec;
  return true;
}

// Maps a token class to its flag bit. Classes without a flag, such as punctuation and the end of a
// statement, give 0 and so match no mask.
std::uint16_t token_bit(Tok cls) {
  switch (cls) {
    case Tok::Name: return kPsTokName;
    case Tok::Quoted: return kPsTokQuoted;
    case Tok::Integer: return kPsTokInteger;
    case Tok::Number: return kPsTokNumber;
    case Tok::TwoLevel: return kPsTokTwoLevel;
    case Tok::Format: return kPsTokFormat;
    case Tok::Date: return kPsTokDate;
    case Tok::Time: return kPsTokTime;
    case Tok::DateTime: return kPsTokDateTime;
    case Tok::Missing: return kPsTokMissing;
    case Tok::Catalog: return kPsTokCatalog;
    case Tok::DataSet: return kPsTokDataSet;
    default: return 0;
  }
}

std::string describe(const Token& t) {
  switch (t.cls) {
    case Tok::End: return "';'";
    case Tok::Eof: return "the end of the text";
    case Tok::Punct: return "'" + t.text + "'";
    case Tok::Quoted: return "the quoted text " + t.source;
    case Tok::Name: return "the name " + t.text;
    default: return t.source;
  }
}

Lexer::Lexer(const char* text, int first_line, long year_cutoff)
    : text_(text ? text : ""), line_(first_line > 0 ? first_line : 1), year_cutoff_(year_cutoff) {}

// Scanning moves forward only through here, one character at a time, so that line_ and line_start_
// stay in step with pos_ even inside quotes and comments that span lines.
void Lexer::advance() {
  if (pos_ < text_.size() && text_[pos_] == '\n') {
    ++line_;
    line_start_ = pos_ + 1;
  }
  ++pos_;
}

void Lexer::skip_blanks() {
  for (;;) {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) advance();
    if (at(pos_) == '/' && at(pos_ + 1) == '*') {
      advance();
      advance();
      while (pos_ < text_.size() && !(at(pos_) == '*' && at(pos_ + 1) == '/')) advance();
      if (pos_ < text_.size()) {
        advance();
        advance();
      }
      continue;
    }
    return;
  }
}

// Returns the next token without using it up. The token is cached with the mode it was read in,
// and asking in another mode rewinds and scans the same text again. The reference holds only until
// the next peek or take.
const Token& Lexer::peek(int mode) {
  if (cached_mode_ == mode) return cached_;
  if (cached_mode_ >= 0) {  // re-read the same text in the other mode
    pos_ = cached_pos_;
    line_ = cached_line_;
    line_start_ = cached_line_start_;
  }
  skip_blanks();
  // Saved after the blanks are skipped, so a rewind lands on the token itself. Position, line and
  // line start have to be restored together, or later line and column numbers would drift.
  cached_pos_ = pos_;
  cached_line_ = line_;
  cached_line_start_ = line_start_;
  cached_ = scan(mode);
  cached_mode_ = mode;
  return cached_;
}

Token Lexer::take(int mode) {
  peek(mode);
  // -1 marks the cache as empty, so the next peek scans on from pos_ instead of rewinding. Modes
  // must therefore not be negative.
  cached_mode_ = -1;
  return std::move(cached_);
}

Token Lexer::scan(int mode) {
  Token t;
  // Position is recorded before anything is consumed, so a token that spans lines is reported
  // where it starts. Columns count from 1.
  t.line = line_;
  t.column = static_cast<int>(pos_ - line_start_) + 1;
  t.start = pos_;
  char c = at(pos_);
  if (pos_ >= text_.size()) {
    t.cls = Tok::Eof;
  } else if (c == ';') {
    advance();
    t.cls = Tok::End;
  } else if (is_name_start(c)) {
    scan_name_or_dotted(t, mode);
  } else if (c == '$' && is_name_char(at(pos_ + 1))) {
    advance();
    while (is_name_char(at(pos_))) advance();
    if (!scan_format_tail(t)) t.cls = Tok::Bad, t.bad = Bad::Character;
  } else if (is_digit(c) || (c == '.' && is_digit(at(pos_ + 1)))) {
    scan_number(t);
  } else if (c == '.') {
    advance();
    t.cls = Tok::Missing;
    int code = kMissingDot;
    char n = at(pos_);
    // A lone dot is the ordinary missing value, and a dot with a single letter or underscore is a
    // special one: .a gives code 'A'. In .ab only the dot is consumed, as a bad token, and ab is
    // read next.
    if ((is_name_start(n)) && !is_name_char(at(pos_ + 1))) {
      code = std::toupper(static_cast<unsigned char>(n));
      advance();
    } else if (is_name_char(n)) {
      t.cls = Tok::Bad;
      t.bad = Bad::Character;
    }
    t.number = missing_value(code);
  } else if (c == '\'' || c == '"') {
    scan_quoted(t);
  } else if (std::strchr("=(),*-<>:/+", c)) {
    advance();
    t.cls = Tok::Punct;
    t.text = std::string(1, c);
  } else {
    advance();
    t.cls = Tok::Bad;
    t.bad = Bad::Character;
  }
  t.source = text_.substr(t.start, pos_ - t.start);
  // Quoted tokens and literals keep the unquoted content built by scan_quoted in text. All others,
  // including bad ones, get the source as written.
  bool literal =
      t.cls == Tok::Quoted || t.cls == Tok::Date || t.cls == Tok::Time || t.cls == Tok::DateTime;
  if (!literal) t.text = t.source;
  return t;
}

// name, two-level name (a.b), catalog name (a.b.c[.d]) or format (name[w].[d]).
void Lexer::scan_name_or_dotted(Token& t, int mode) {
  int levels = 0;
  bool too_long = false;
  for (;;) {
    std::size_t b = pos_;
    while (is_name_char(at(pos_))) advance();
    ++levels;
    if (pos_ - b > kMaxNameLength) too_long = true;
    // A dot joins another level only if a name can start after it. So a.b is one two-level name,
    // while in comma12.2 the loop stops before the dot and the format branch takes over.
    if (at(pos_) == '.' && is_name_start(at(pos_ + 1))) {
      advance();
      continue;
    }
    break;
  }
  // In data set mode the dot is left unread for the next token, and the name before it becomes a
  // data set name.
  if (levels == 1 && at(pos_) == '.' && !(mode & kModeDataSet)) {
    scan_format_tail(t);
    return;
  }
  if (too_long) {
    t.cls = Tok::Bad;
    t.bad = Bad::LongName;
    return;
  }
  t.cls = levels == 1 ? Tok::Name : levels == 2 ? Tok::TwoLevel : Tok::Catalog;
  if (levels > 4) {
    t.cls = Tok::Bad;
    t.bad = Bad::Character;
    return;
  }
  // Names of three or four levels stay catalog names even in data set mode. Options belong to the
  // token only when the parenthesis follows the name directly, with no blank.
  if ((mode & kModeDataSet) && levels <= 2) {
    t.cls = Tok::DataSet;
    if (at(pos_) == '(') scan_dataset_options(t);
  }
}

// After [$]name: '.' and optional decimals make a format.
bool Lexer::scan_format_tail(Token& t) {
  if (at(pos_) != '.') return false;
  advance();
  while (is_digit(at(pos_))) advance();
  t.cls = Tok::Format;
  return true;
}

// Data set options in parentheses, kept as written; quotes and nesting respected.
void Lexer::scan_dataset_options(Token& t) {
  int depth = 0;
  char quote = 0;
  while (pos_ < text_.size()) {
    char c = at(pos_);
    if (!quote && c == ';') break;  // the statement ends first: leave ';' to end it
    advance();
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return;
    }
  }
  t.cls = Tok::Bad;
  t.bad = Bad::Unclosed;
}

void Lexer::scan_number(Token& t) {
  bool integer = true;
  while (is_digit(at(pos_))) advance();
  if (at(pos_) == '.') {
    integer = false;
    advance();
    while (is_digit(at(pos_))) advance();
  }
  // The exponent is taken only if a digit follows, directly or after a sign. In 1e the letter is
  // left unread here, and the check below then makes the whole word a bad token.
  if ((at(pos_) == 'e' || at(pos_) == 'E') &&
      (is_digit(at(pos_ + 1)) ||
       ((at(pos_ + 1) == '+' || at(pos_ + 1) == '-') && is_digit(at(pos_ + 2))))) {
    integer = false;
    advance();
    // The second step passes the sign or the first exponent digit, whichever the lookahead found.
    advance();
    while (is_digit(at(pos_))) advance();
  }
  if (is_name_char(at(pos_))) {  // 12abc is no number
    while (is_name_char(at(pos_))) advance();
    t.cls = Tok::Bad;
    t.bad = Bad::Character;
    return;
  }
  t.cls = integer ? Tok::Integer : Tok::Number;
  t.number = std::strtod(text_.substr(t.start, pos_ - t.start).c_str(), nullptr);
}

void Lexer::scan_quoted(Token& t) {
  char q = at(pos_);
  advance();
  for (;;) {
    if (pos_ >= text_.size()) {
      t.cls = Tok::Bad;
      t.bad = Bad::Unclosed;
      return;
    }
    char c = at(pos_);
    advance();
    if (c == q) {
      // A doubled quote stands for one quote character: the second is skipped and one is added to
      // the text, so 'it''s' gives it's.
      if (at(pos_) != q) break;
      advance();
    }
    t.text.push_back(c);
  }
  t.cls = Tok::Quoted;
  // Matches a literal suffix in either case, directly after the closing quote and not followed by
  // another name character. 'x'day is thus a quoted text followed by the name day.
  auto suffix = [&](const char* s) {
    std::size_t n = std::strlen(s);
    for (std::size_t i = 0; i < n; ++i)
      if (std::toupper(static_cast<unsigned char>(at(pos_ + i))) != s[i]) return false;
    return !is_name_char(at(pos_ + n));
  };
  bool ok = true;
  if (suffix("DT")) {
    advance();
    advance();
    t.cls = Tok::DateTime;
    std::string s = t.text;
    // The date ends at the first colon or blank after any leading blanks, and the remainder is
    // read as the time. '02jan1960:00:01'dt gives 1 day and 60 seconds, or 86460.
    std::size_t sep = s.find_first_of(": ", s.find_first_not_of(' '));
    double days = 0, secs = 0;
    ok = sep != std::string::npos && parse_date_text(s.substr(0, sep), year_cutoff_, &days) &&
         parse_time_text(s.substr(sep + 1), &secs);
    t.number = days * 86400.0 + secs;
  } else if (suffix("D")) {
    advance();
    t.cls = Tok::Date;
    ok = parse_date_text(t.text, year_cutoff_, &t.number);
  } else if (suffix("T")) {
    advance();
    t.cls = Tok::Time;
    ok = parse_time_text(t.text, &t.number);
  }
  if (!ok) {
    // The suffix is already consumed here, so a literal with an invalid date or time is one bad
    // token and reading goes on after it.
    t.cls = Tok::Bad;
    t.bad = Bad::Literal;
  }
}

}  // namespace qor::platform::procparse
