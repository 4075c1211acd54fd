// The lexer for one statement of the QOR language. It reads lazily so that the parser can ask
// for a format name where the grammar expects one (formats look like numbers and names).
#include "platform/language/lexer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "host/missing.h"
#include "platform/language/day_numbers.h"

namespace qor::platform::language {
namespace {

// The cast to unsigned char matters: the ctype functions are undefined for negative values, which
// a byte above 0x7F gives where char is signed.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Reads "ddMONyy(yy)" from s at i; returns the day number.
bool read_date(const std::string& s, std::size_t& i, double& out) {
  // Works on the copy j, so a failed read leaves both i and out untouched.
  std::size_t j = i;
  int d = 0, nd = 0;
  while (j < s.size() && digit(s[j]) && nd < 2) d = d * 10 + (s[j++] - '0'), ++nd;
  // At least one day digit must have been read and three characters must remain for the month.
  if (nd == 0 || j + 3 > s.size()) return false;
  std::string mon = upper(s.substr(j, 3));
  int m = month_from_abbrev(mon.c_str());
  if (!m) return false;
  j += 3;
  long y = 0;
  // Two or four year digits pass and one or three fail. A fifth digit is not taken: for
  // "1JAN19601" i stops at the last 1, and the callers decide whether leftover text is an error.
  int ny = 0;
  while (j < s.size() && digit(s[j]) && ny < 4) y = y * 10 + (s[j++] - '0'), ++ny;
  if (ny == 2) y += y < 20 ? 2000 : 1900;  // two-digit years: 1920 to 2019
  else if (ny != 4) return false;
  if (!valid_date(y, m, d)) return false;
  out = static_cast<double>(day_number(y, m, d));
  i = j;
  return true;
}

// Reads "hh:mm[:ss[.fff]] [AM|PM]" from s at i; returns seconds.
bool read_time(const std::string& s, std::size_t& i, double& out) {
  std::size_t j = i;
  // Takes a run of digits and dots from j, which is how seconds get their fraction, and moves j
  // only when the run is not empty.
  auto num = [&](double& v) {
    std::size_t k = j;
    while (k < s.size() && (digit(s[k]) || s[k] == '.')) ++k;
    if (k == j) return false;
    v = std::atof(s.substr(j, k - j).c_str());
    j = k;
    return true;
  };
  double h, m = 0, sec = 0;
  // The first colon is required, so a bare "10" is not a time; seconds are optional and stay 0.
  if (!num(h) || j >= s.size() || s[j] != ':') return false;
  ++j;
  if (!num(m)) return false;
  if (j < s.size() && s[j] == ':') {
    ++j;
    if (!num(sec)) return false;
  }
  while (j < s.size() && s[j] == ' ') ++j;
  // Two characters must remain for AM or PM. Anything else stays unread at j, and the callers
  // reject it because they want the whole text used.
  if (j + 1 < s.size() + 0 && j + 2 <= s.size()) {
    std::string ap = upper(s.substr(j, 2));
    if (ap == "AM" || ap == "PM") {
      // Hour 12 becomes 0 before PM adds its 12: 12:30 AM gives 1800 seconds, 12:30 PM gives 45000
      // and 1:30 PM gives 48600.
      if (h == 12) h = 0;
      if (ap == "PM") h += 12;
      j += 2;
    }
  }
  // Minutes and seconds must be below 60, but hours have no upper limit here: 25:00 gives 90000.
  if (m >= 60 || sec >= 60) return false;
  out = h * 3600 + m * 60 + sec;
  i = j;
  return true;
}

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  // Text that is empty or all blanks has no first character to keep; without this return substr
  // would throw on npos.
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace

// The whole trimmed text must be a date. When a good date is followed by other text the result is
// false although day has already been set, so use day only on true.
bool parse_date_literal(const std::string& raw, double& day) {
  std::string s = trim(raw);
  std::size_t i = 0;
  return read_date(s, i, day) && i == s.size();
}

bool parse_time_literal(const std::string& raw, double& seconds) {
  std::string s = trim(raw);
  std::size_t i = 0;
  return read_time(s, i, seconds) && i == s.size();
}

// Reads a date, then optionally one colon or blank and a time. A date alone means midnight, as t
// stays 0, but a separator with no time after it fails. seconds is written only on success.
bool parse_datetime_literal(const std::string& raw, double& seconds) {
  std::string s = trim(raw);
  std::size_t i = 0;
  double day, t = 0;
  if (!read_date(s, i, day)) return false;
  if (i < s.size() && (s[i] == ':' || s[i] == ' ')) {
    ++i;
    if (!read_time(s, i, t)) return false;
  }
  if (i != s.size()) return false;
  seconds = day * kSecondsPerDay + t;
  return true;
}

// text_ is a reference, not a copy, so the caller's string must outlive the lexer and stay
// unchanged while positions are being remembered.
Lexer::Lexer(const std::string& text, int line, int column)
    : text_(text), line0_(line), col0_(column) {}

// Only pos_ moves. next() works out its context again from the character before pos_, and
// position() copes with going backwards, so no other state needs resetting.
void Lexer::reset_to(std::size_t offset) { pos_ = offset; }

void Lexer::position(std::size_t offset, int& line, int& column) const {
  std::size_t lim = std::min(offset, text_.size());
  // The remembered place helps only when moving forward. An earlier offset restarts the count from
  // the top of the text, and so does a remembered offset of 0, which also covers the first call,
  // when seen_line_ is not yet set.
  if (lim < seen_offset_ || seen_offset_ == 0) {
    seen_offset_ = 0;
    seen_line_ = line0_;
    seen_newline_ = std::string::npos;
  }
  int ln = seen_line_;
  std::size_t last_nl = seen_newline_;
  for (std::size_t i = seen_offset_; i < lim; ++i)
    if (text_[i] == '\n') ++ln, last_nl = i;
  seen_offset_ = lim;
  seen_line_ = ln;
  seen_newline_ = last_nl;
  line = ln;
  // On the first line the column counts on from col0_. After a line break it is the distance from
  // that break, so the character right after it is in column 1.
  column = last_nl == std::string::npos ? col0_ + static_cast<int>(offset)
                                        : static_cast<int>(offset - last_nl);
}

// The token ends at the current pos_, so next() moves pos_ past the token before calling this;
// branches that read further afterwards set end again.
Token Lexer::make(Tok k, std::size_t start) {
  Token t;
  t.kind = k;
  t.offset = start;
  t.end = pos_;
  position(start, t.line, t.column);
  return t;
}

Token Lexer::next() {
  const std::string& s = text_;
  std::size_t n = s.size();
  // The start of the text counts as preceded by whitespace.
  bool spaced = pos_ == 0;
  bool after_name = false;
  // Looks at the character just before the token to tell the two uses of a dot apart: in "a.b" it
  // is an operator, while in "x = .b" it starts a missing value. Whitespace in between clears the
  // flag.
  if (pos_ > 0 && pos_ <= n) {
    char p = s[pos_ - 1];
    after_name = name_char(p) || p == ')' || p == ']' || p == '}';
  }
  while (pos_ < n && std::isspace(static_cast<unsigned char>(s[pos_]))) ++pos_, spaced = true;
  if (spaced) after_name = false;
  std::size_t start = pos_;
  if (pos_ >= n) {
    Token t = make(Tok::End, start);
    t.spaced_before = spaced;
    return t;
  }
  char c = s[pos_];
  Token t;
  if (name_start(c)) {
    while (pos_ < n && name_char(s[pos_])) ++pos_;
    t = make(Tok::Name, start);
    t.text = upper(s.substr(start, pos_ - start));
    if (t.text.size() > 32) {
      t.kind = Tok::Error;
      t.error_number = 1002;
    }
  } else if (digit(c) || (c == '.' && pos_ + 1 < n && digit(s[pos_ + 1]))) {
    std::size_t j = pos_;
    while (j < n && digit(s[j])) ++j;
    if (j < n && s[j] == '.') {
      ++j;
      while (j < n && digit(s[j])) ++j;
    }
    if (j < n && (s[j] == 'e' || s[j] == 'E')) {
      // The exponent is taken only if a digit follows the e and its optional sign. In "1e" the e
      // is left over, and the check below turns the whole run into an error.
      std::size_t k = j + 1;
      if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
      if (k < n && digit(s[k])) {
        while (k < n && digit(s[k])) ++k;
        j = k;
      }
    }
    pos_ = j;
    t = make(Tok::Number, start);
    t.text = s.substr(start, j - start);
    t.num = std::strtod(t.text.c_str(), nullptr);
    if (pos_ < n && name_start(s[pos_])) {
      // A number run into a name ("3x") is not a number.
      while (pos_ < n && name_char(s[pos_])) ++pos_;
      t.kind = Tok::Error;
      t.error_number = 1027;
      t.text = s.substr(start, pos_ - start);
      t.end = pos_;
    }
  } else if (c == '.' && after_name && pos_ + 1 < n && name_start(s[pos_ + 1])) {
    ++pos_;
    t = make(Tok::Op, start);
    t.op = OpCode::Dot;
    t.text = ".";
  } else if (c == '.') {
    ++pos_;
    int code = kMissingDot;
    // A letter or underscore belongs to the missing value only when it stands alone: ".A" is one
    // token, but ".AB" is a plain dot followed by the name AB.
    if (pos_ < n && name_start(s[pos_]) && (pos_ + 1 >= n || !name_char(s[pos_ + 1]))) {
      char l = static_cast<char>(std::toupper(static_cast<unsigned char>(s[pos_])));
      code = l;
      ++pos_;
    }
    t = make(Tok::Missing, start);
    t.num = missing_value(code);
    t.text = s.substr(start, pos_ - start);
  } else if (c == '\'' || c == '"') {
    std::string val;
    std::size_t j = pos_ + 1;
    bool closed = false;
    while (j < n) {
      // A doubled quote of the opening kind stands for one such character; the other kind of quote
      // is ordinary text.
      if (s[j] == c) {
        if (j + 1 < n && s[j + 1] == c) {
          val.push_back(c);
          j += 2;
          continue;
        }
        closed = true;
        ++j;
        break;
      }
      val.push_back(s[j++]);
    }
    pos_ = j;
    if (!closed) {
      t = make(Tok::Error, start);
      t.error_number = 1003;
      t.text = s.substr(start, std::min<std::size_t>(20, n - start));
      return t;
    }
    // Suffixes: d, t, dt (date/time literals) and x (hexadecimal text).
    std::string suffix;
    // The whole run of name characters touching the quote must equal a suffix. Otherwise pos_
    // stays at the quote's end and the run is lexed as the next token, so 'a'in gives a string and
    // then the name IN.
    std::size_t k = pos_;
    while (k < n && name_char(s[k])) ++k;
    suffix = upper(s.substr(pos_, k - pos_));
    if (suffix == "D" || suffix == "T" || suffix == "DT") {
      pos_ = k;
      t = make(Tok::Number, start);
      t.is_date_literal = true;
      t.text = s.substr(start, pos_ - start);
      bool ok = suffix == "D"   ? parse_date_literal(val, t.num)
                : suffix == "T" ? parse_time_literal(val, t.num)
                                : parse_datetime_literal(val, t.num);
      if (!ok) {
        t.kind = Tok::Error;
        t.error_number = 1028;
      }
    } else if (suffix == "X") {
      pos_ = k;
      t = make(Tok::String, start);
      std::string hex;
      for (char h : val)
        if (h != ' ') hex.push_back(h);
      // Blanks between digits were dropped, so '41 42'x holds two bytes, 0x41 and 0x42. An odd
      // number of digits is an error.
      bool ok = hex.size() % 2 == 0;
      for (std::size_t i = 0; ok && i < hex.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[i + 1]))) {
          ok = false;
          break;
        }
        t.text.push_back(static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
      }
      if (!ok) {
        t.kind = Tok::Error;
        t.error_number = 1004;
        t.text = s.substr(start, pos_ - start);
      }
    } else {
      t = make(Tok::String, start);
      t.text = val;
    }
  } else {
    auto two = [&](char a, char b) { return c == a && pos_ + 1 < n && s[pos_ + 1] == b; };
    OpCode op = OpCode::None;
    int len = 1;
    // Two-character operators are tried first, or "<=" would come out as Lt and Eq. Note that "<>"
    // is Max and "><" is Min, not a comparison.
    if (two('*', '*')) op = OpCode::Pow, len = 2;
    else if (two('|', '|') || two('!', '!')) op = OpCode::Concat, len = 2;
    else if (two('^', '=') || two('~', '=')) op = OpCode::Ne, len = 2;
    else if (two('<', '=')) op = OpCode::Le, len = 2;
    else if (two('>', '=')) op = OpCode::Ge, len = 2;
    else if (two('<', '>')) op = OpCode::Max, len = 2;
    else if (two('>', '<')) op = OpCode::Min, len = 2;
    else {
      switch (c) {
        case '*': op = OpCode::Star_; break;
        case '/': op = OpCode::Slash_; break;
        case '+': op = OpCode::Plus; break;
        case '-': op = OpCode::Minus; break;
        case '|': case '!': op = OpCode::Or; break;
        case '&': op = OpCode::And; break;
        case '^': case '~': op = OpCode::Not; break;
        case '=': op = OpCode::Eq; break;
        case '<': op = OpCode::Lt; break;
        case '>': op = OpCode::Gt; break;
        case '(': op = OpCode::LParen; break;
        case ')': op = OpCode::RParen; break;
        case '{': op = OpCode::LBrace; break;
        case '}': op = OpCode::RBrace; break;
        case '[': op = OpCode::LBracket; break;
        case ']': op = OpCode::RBracket; break;
        case ',': op = OpCode::Comma; break;
        case ':': op = OpCode::Colon; break;
        case '@': op = OpCode::At; break;
        case '#': op = OpCode::Hash; break;
        case '$': op = OpCode::Dollar; break;
        // Unless allow_question() has switched it on, ? keeps OpCode::None and becomes an error
        // token like any unknown character.
        case '?': op = question_ ? OpCode::Question : OpCode::None; break;
        default: break;
      }
    }
    pos_ += len;
    t = make(op == OpCode::None ? Tok::Error : Tok::Op, start);
    t.op = op;
    t.text = s.substr(start, len);
    if (op == OpCode::None) {
      t.error_number = 1004;
      // Take the whole UTF-8 sequence so the message shows a whole character.
      while (pos_ < n && (static_cast<unsigned char>(s[pos_]) & 0xC0) == 0x80) ++pos_;
      t.text = s.substr(start, pos_ - start);
      // make() recorded the end after one byte, so it is moved past the continuation bytes too.
      t.end = pos_;
    }
  }
  t.spaced_before = spaced;
  return t;
}

// Does not move pos_. "DATE9." gives name DATE and width 9; "8.2" gives an empty name, width 8 and
// decimals 2. width and decimals may be changed even when the result is false, while name and
// after are set only on success.
bool Lexer::scan_format(std::size_t offset, std::string& name, int& width, int& decimals,
                        std::size_t& after) const {
  const std::string& s = text_;
  std::size_t n = s.size(), i = offset;
  while (i < n && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  std::string nm;
  if (i < n && s[i] == '$') nm.push_back('$'), ++i;
  std::size_t ns = i;
  if (i < n && name_start(s[i])) {
    while (i < n && name_char(s[i])) ++i;
    // trailing digits of the name are the width
    std::size_t d = i;
    while (d > ns && digit(s[d - 1])) --d;
    if (d == ns) return false;
    nm += upper(s.substr(ns, d - ns));
    width = d < i ? std::atoi(s.substr(d, i - d).c_str()) : 0;
  } else {
    std::size_t d = i;
    while (i < n && digit(s[i])) ++i;
    width = i > d ? std::atoi(s.substr(d, i - d).c_str()) : 0;
  }
  // The dot is what makes this a format; a name or number without it is refused.
  if (i >= n || s[i] != '.') return false;
  ++i;
  // -1 means no decimals were written, which keeps "8." distinct from "8.0".
  decimals = -1;
  std::size_t d = i;
  while (i < n && digit(s[i])) ++i;
  if (i > d) decimals = std::atoi(s.substr(d, i - d).c_str());
  // A name character right after the format means the text is something else, as in "5.2x".
  if (i < n && name_char(s[i])) return false;
  // Without a name there must be a nonzero width, so "." and ".2" fail, but "$." passes because
  // the $ counts as a name.
  if (nm.empty() && width == 0) return false;
  if (width > 32767 || decimals > 31) return false;
  name = nm;
  after = i;
  return true;
}

}  // namespace qor::platform::language
