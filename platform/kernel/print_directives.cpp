// The host's print directives. A directive is '%' [flags] [width|*] [.precision|.*|.-width]
// [l|ll|h|W] letter; host/log.h lists what each letter prints. Every piece is built in a
// std::string or in a fixed buffer through snprintf with its size, so no write runs past
// its room; widths and precisions are capped.
#include "platform/kernel/print_directives.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/generic.h"
#include "host/missing.h"

namespace qor::platform {
namespace {

constexpr int kMaxWidth = 4096;     // widths and columns beyond this are cut to it
constexpr int kMaxDecimals = 60;    // fixed decimals beyond this are cut to it

// One parsed directive. A width or precision of -1 means none was given; the star flags tell
// format_append to take the value from the argument list, since parse_spec has no access to it.
struct DirSpec {
  bool left = false, plus = false, zero = false, space = false, alt = false;
  int width = -1;
  int precision = -1;
  bool neg_precision = false;  // ".-N": a field of N columns, text left-aligned
  bool star_width = false;
  bool star_precision = false;
  int longs = 0;
  bool wide = false;
  char letter = 0;
};

int clamp_width(int w) { return w > kMaxWidth ? kMaxWidth : w; }

// Never shortens the text, and a width of zero or less adds nothing, so an absent width (-1) can
// be passed as it is.
std::string pad(std::string s, int width, bool left) {
  width = clamp_width(width);
  if (width > 0 && static_cast<int>(s.size()) < width) {
    std::string fill(width - s.size(), ' ');
    s = left ? s + fill : fill + s;
  }
  return s;
}

// A negative n means the text ends with a NUL. Otherwise at most n bytes are looked at, so a
// counted text needs no terminator.
std::size_t bounded_length(const char* p, long n) {
  if (!p) return 0;
  if (n < 0) return std::strlen(p);
  const void* z = std::memchr(p, 0, static_cast<std::size_t>(n));
  return z ? static_cast<const char*>(z) - p : static_cast<std::size_t>(n);
}

std::string strip_blanks(const char* p, long n) {
  std::size_t len = bounded_length(p, n);
  std::size_t a = 0;
  while (a < len && p[a] == ' ') ++a;
  while (len > a && p[len - 1] == ' ') --len;
  return std::string(p + a, len - a);
}

// A name prints as it is when it is a plain name, else as a quoted name literal 'text'n.
std::string name_text(const std::string& name) {
  bool plain = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') plain = false;
  if (plain) return name;
  std::string q = "'";
  for (char c : name) {
    // Quotes inside the literal are doubled: O'Brien prints as 'O''Brien'n. An empty name is not
    // plain and prints as ''n.
    if (c == '\'') q.push_back('\'');
    q.push_back(c);
  }
  return q + "'n";
}

std::string utf8_of_utf16(const char16_t* s) {
  std::string out;
  if (!s) return out;
  for (; *s; ++s) {
    std::uint32_t c = *s;
    // Looking at s[1] stays in bounds, because *s is not the terminator. A surrogate pair joins
    // into one code point: D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex), written below as four
    // bytes.
    if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string missing_text(double v) {
  int code = missing_code(v);
  // Any other code is itself the character printed after the period.
  if (code == kMissingDot || code == 0) return ".";
  return std::string(".") + static_cast<char>(code);
}

void drop_trailing_zeros(std::string& s) {
  // Without a decimal point the zeros are significant (100 must stay 100), and with an exponent
  // the last zeros belong to it. Otherwise 2.500 becomes 2.5 and 3.00 becomes 3.
  if (s.find('.') == std::string::npos || s.find_first_of("eE") != std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

// The shortest text that reads back as the same double.
std::string exact_text(double v) {
  char buf[64];
  // Seventeen digits are enough to tell any two doubles apart, so the loop need not go further;
  // 0.1 already stops at one digit.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

// At most `significant` significant digits and at most `decimals` decimals, trailing zeros
// dropped.
std::string limited_text(double v, int significant, int decimals) {
  char buf[400];
  // The number of digits before the decimal point, zero or negative for small values: 1234.5 gives
  // 4, 0.00123 gives -2. With seven significant digits, 1234.5 may thus have 3 decimals and
  // 0.00123 may have 9, before the cut to the decimals limit.
  int magnitude = v == 0 ? 1 : static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
  int d = significant - (magnitude > 0 ? magnitude : 0);
  if (magnitude <= 0) d = significant - magnitude;
  if (d > decimals) d = decimals;
  // Digits before the point are never rounded away: 12345678 with seven significant digits still
  // prints in full.
  if (d < 0) d = 0;
  if (std::fabs(v) >= 1e21) {
    std::snprintf(buf, sizeof buf, "%.*g", significant, v);
  } else {
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
  }
  std::string s = buf;
  drop_trailing_zeros(s);
  // A small negative value can round to -0.000, which the trimming leaves as -0.
  if (s == "-0") s = "0";
  return s;
}

// Missing values come first, since they print as a period or a period and a character whatever the
// letter. Width and zero fill are applied here rather than by snprintf, so that the width cap
// holds.
std::string number_text(const DirSpec& sp, double v) {
  std::string s;
  if (is_missing(v)) {
    s = missing_text(v);
  } else if (sp.letter == 'f' && sp.precision >= 70 && sp.precision <= 99) {
    // With the letter f, precisions 70 to 99 are codes, not decimals: 99 asks for the exact text,
    // and others split into two digits, so 79 means seven significant digits and at most nine
    // decimals.
    s = sp.precision == 99 ? exact_text(v) : limited_text(v, sp.precision / 10, sp.precision % 10);
    if (sp.plus && v >= 0) s = "+" + s;
  } else {
    char fmt[16];
    char* f = fmt;
    *f++ = '%';
    if (sp.plus) *f++ = '+';
    if (sp.space) *f++ = ' ';
    if (sp.alt) *f++ = '#';
    *f++ = '.';
    *f++ = '*';
    *f++ = sp.letter;
    *f = 0;
    int prec = sp.precision >= 0 ? sp.precision : 6;
    if (prec > kMaxDecimals) prec = kMaxDecimals;
    char buf[512];  // the largest double with kMaxDecimals decimals needs under 400 bytes
    std::snprintf(buf, sizeof buf, fmt, prec, v);
    s = buf;
  }
  if (sp.zero && !sp.left && sp.width > static_cast<int>(s.size()) && !is_missing(v)) {
    // Zeros go between sign and digits: %08.2f of -3.14159 is first -3.14 and then -0003.14.
    // Missing values are left out of this and get blanks.
    std::size_t sign = (!s.empty() && (s[0] == '-' || s[0] == '+' || s[0] == ' ')) ? 1 : 0;
    s.insert(sign, clamp_width(sp.width) - s.size(), '0');
  }
  return pad(s, sp.width, sp.left);
}

std::string integer_text(const DirSpec& sp, long long v) {
  std::string s = std::to_string(v);
  if (v >= 0 && sp.plus) s = "+" + s;
  else if (v >= 0 && sp.space) s = " " + s;
  if (sp.zero && !sp.left && sp.width > static_cast<int>(s.size())) {
    std::size_t sign = (s[0] == '-' || s[0] == '+' || s[0] == ' ') ? 1 : 0;
    s.insert(sign, clamp_width(sp.width) - s.size(), '0');
  }
  return pad(s, sp.width, sp.left);
}

// Counts the bytes after the last newline, so the first column is 0 here, while %Nt counts from 1.
std::size_t column_of(const std::string& text) {
  std::size_t nl = text.rfind('\n');
  return nl == std::string::npos ? text.size() : text.size() - nl - 1;
}

// Parses the directive after '%'; p points at the first character after '%'.
const char* parse_spec(const char* p, DirSpec& sp) {
  for (;; ++p) {
    if (*p == '-') sp.left = true;
    else if (*p == '+') sp.plus = true;
    else if (*p == '0') sp.zero = true;
    else if (*p == ' ') sp.space = true;
    else if (*p == '#') sp.alt = true;
    else break;
  }
  if (*p == '*') {
    sp.star_width = true;
    ++p;
  } else if (std::isdigit(static_cast<unsigned char>(*p))) {
    // A leading 0 was already taken as a flag, so %08d has zero set and a width of 8. The cap is
    // applied after each digit, which keeps a long run of digits from overflowing the int.
    sp.width = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)))
      sp.width = clamp_width(sp.width * 10 + (*p++ - '0'));
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      sp.star_precision = true;
      ++p;
    } else {
      if (*p == '-') {
        sp.neg_precision = true;
        ++p;
      }
      // A period without digits means a precision of 0, not an absent one.
      sp.precision = 0;
      while (std::isdigit(static_cast<unsigned char>(*p)))
        sp.precision = clamp_width(sp.precision * 10 + (*p++ - '0'));
    }
  }
  while (*p == 'l') {
    ++sp.longs;
    ++p;
  }
  // h needs no record: a short argument is passed as an int anyway.
  if (*p == 'h') ++p;
  if (*p == 'W') {
    sp.wide = true;
    ++p;
  }
  sp.letter = *p;
  return p;
}

}  // namespace

const char* level_prefix(int level) {
  switch (level) {
    case 1: return "ERROR: ";
    case 2: return "WARNING: ";
    case 3: return "NOTE: ";
    default: return "";
  }
}

// Appends to whatever out already holds, so columns, margins and breaks count from the start of
// the whole text. Arguments must be taken in the order star width, star precision, value; a wrong
// type or order would misread the ones that follow. If args is given, it receives the finished
// text of each argument directive, but nothing for layout directives.
void format_append(FormattedText& out, const char* fmt, std::va_list ap_in,
                   std::vector<std::string>* args) {
  std::va_list ap;
  // Works on a copy, so the caller's list stays where it was and must still be ended by the
  // caller.
  va_copy(ap, ap_in);
  std::string& text = out.text;
  if (!fmt) fmt = "";
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      text.push_back(*p);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      text.push_back('%');
      continue;
    }
    DirSpec sp;
    p = parse_spec(p, sp);
    if (!*p) {
      // An unfinished directive at the end is printed as it stands, from its '%'.
      text.append(start);
      break;
    }
    std::string piece;
    bool is_argument = true;
    switch (sp.letter) {
      case 's': {
        // A width in the format both limits and pads a plain text: %8s cuts "abcdefghij" to
        // "abcdefgh" and puts five blanks before "abc". A star width only gives the number of
        // bytes to read, without padding; a negative one reads up to the NUL.
        long n = sp.width;
        bool counted = sp.star_width;
        if (sp.star_width) n = va_arg(ap, int);
        if (sp.star_precision) sp.precision = va_arg(ap, int);
        if (sp.wide) {
          piece = utf8_of_utf16(va_arg(ap, const char16_t*));
        } else {
          const char* s = va_arg(ap, const char*);
          piece = s ? std::string(s, bounded_length(s, counted || n >= 0 ? n : -1)) : "";
        }
        if (sp.neg_precision) {
          // Only pads, never cuts: %.-8s of "abc" gives "abc" and five blanks.
          piece = pad(piece, sp.precision, true);
        } else if (sp.precision >= 0 && static_cast<int>(piece.size()) > sp.precision) {
          piece.resize(sp.precision);
        }
        if (!counted) piece = pad(piece, sp.width, sp.left);
        break;
      }
      case 'b':
      case 'v':
      case 'u': {
        // For b and v the width is the length of the source field, not a print width, so the
        // result is not padded. The letter u ignores a width written in the format and reads to
        // the NUL unless a star gives the length.
        long n = sp.letter == 'u' ? -1 : sp.width;
        if (sp.star_width) n = va_arg(ap, int);
        const char* s = va_arg(ap, const char*);
        if (!s) s = "";
        piece = sp.letter == 'b' ? strip_blanks(s, n) : std::string(s, bounded_length(s, n));
        if (sp.letter != 'b') {
          while (!piece.empty() && piece.back() == ' ') piece.pop_back();
          if (sp.letter == 'v') piece = name_text(piece);
        }
        if (sp.precision >= 0 && static_cast<int>(piece.size()) > sp.precision)
          piece.resize(sp.precision);
        break;
      }
      case 'i':
      case 'd': {
        if (sp.star_width) sp.width = clamp_width(va_arg(ap, int));
        long long v = sp.longs >= 2 ? va_arg(ap, long long)
                      : sp.longs == 1 ? va_arg(ap, long) : va_arg(ap, int);
        piece = integer_text(sp, v);
        break;
      }
      case 'x':
      case 'X': {
        if (sp.star_width) sp.width = clamp_width(va_arg(ap, int));
        // The type follows the number of l's, so a negative int prints at its own size: %x of -1
        // gives ffffffff.
        unsigned long long v = sp.longs >= 2 ? va_arg(ap, unsigned long long)
                               : sp.longs == 1 ? va_arg(ap, unsigned long)
                                               : va_arg(ap, unsigned);
        char buf[32];
        std::snprintf(buf, sizeof buf, sp.letter == 'x' ? "%llx" : "%llX", v);
        piece = buf;
        if (sp.zero && !sp.left && sp.width > static_cast<int>(piece.size()))
          piece.insert(0, sp.width - piece.size(), '0');
        piece = pad(piece, sp.width, sp.left);
        break;
      }
      case 'f':
      case 'g':
      case 'e':
      case 'E':
      case 'G': {
        if (sp.star_width) sp.width = clamp_width(va_arg(ap, int));
        if (sp.star_precision) sp.precision = va_arg(ap, int);
        // A negative star precision counts as absent, and number_text then uses six decimals.
        if (sp.precision < -1) sp.precision = -1;
        piece = number_text(sp, va_arg(ap, double));
        break;
      }
      case 'c': {
        int c = va_arg(ap, int);
        piece = pad(std::string(1, static_cast<char>(c)), sp.width, sp.left);
        break;
      }
      case 'p': {
        void* ptr = va_arg(ap, void*);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", ptr);
        // Addresses differ from run to run, so generic output shows a fixed text instead.
        piece = generic_output() ? "<ptr>" : buf;
        break;
      }
      case 't': {
        // %Nt moves to column N (from 1), %+Nt advances N columns; the column never moves back.
        int col = sp.width;
        if (sp.star_width) col = clamp_width(va_arg(ap, int));
        std::size_t here = column_of(text);
        // With four columns filled, %10t aims at 9 and adds five blanks, so the next character
        // stands in column 10; %+3t aims at 7 and adds three.
        long target = sp.plus ? static_cast<long>(here) + col : col - 1L;
        if (target > static_cast<long>(here)) text.append(target - here, ' ');
        continue;
      }
      case 'z': {
        text += level_prefix(sp.width);
        continue;
      }
      case 'n':
        text.push_back('\n');
        continue;
      case 'm':
        // Margins and breaks leave no characters in the text, only offsets that wrap_lines uses
        // later. They are recorded in ascending order.
        out.margins.push_back(text.size());
        continue;
      case 'w':
        out.breaks.push_back(text.size());
        continue;
      default:
        // An unknown letter is copied with its whole directive, and no argument is taken for it.
        text.append(start, p + 1);
        is_argument = false;
        continue;
    }
    if (is_argument && args) args->push_back(piece);
    text += piece;
  }
  va_end(ap);
}

std::string format_directives(const char* fmt, std::va_list ap, std::vector<std::string>* args) {
  FormattedText out;
  format_append(out, fmt, ap, args);
  return std::move(out.text);
}

std::vector<std::string> wrap_lines(const FormattedText& ft, int linesize) {
  std::vector<std::string> lines;
  const std::string& t = ft.text;
  // With this minimum and the cap on the indent below, a continuation line keeps at least ten
  // columns, so each pass moves forward.
  if (linesize < 20) linesize = 20;
  std::size_t line_start = 0;
  // The test includes the end of the text, so an empty text gives one empty line and "a\n" gives
  // "a" and an empty line.
  while (line_start <= t.size()) {
    std::size_t end = t.find('\n', line_start);
    if (end == std::string::npos) end = t.size();
    std::size_t pos = line_start;
    std::size_t indent = 0;  // columns of the continuation margin
    bool first = true;
    while (true) {
      std::size_t room = linesize - (first ? 0 : indent);
      std::string prefix = first ? "" : std::string(indent, ' ');
      if (end - pos <= room) {
        lines.push_back(prefix + t.substr(pos, end - pos));
        break;
      }
      // The last break point (a blank or %w) within the room, past the first character.
      std::size_t cut = std::string::npos;
      // Starts one past the last column that fits: a blank there is a good break, since the text
      // before it exactly fills the room. The index is valid because more than room characters
      // remain.
      for (std::size_t i = pos + room; i > pos; --i)
        if (t[i] == ' ') {
          cut = i;
          break;
        }
      // A recorded break wins only if it lies further right than the blank found. With neither,
      // the text is cut in mid-word at the full width.
      for (std::size_t b : ft.breaks)
        if (b > pos && b <= pos + room && (cut == std::string::npos || b > cut)) cut = b;
      if (cut == std::string::npos) cut = pos + room;
      lines.push_back(prefix + t.substr(pos, cut - pos));
      // The margin in force: the last %m of this line before the cut.
      for (std::size_t m : ft.margins)
        if (m >= line_start && m <= cut) indent = m - line_start;
      if (indent > static_cast<std::size_t>(linesize) / 2) indent = linesize / 2;
      pos = cut;
      while (pos < end && t[pos] == ' ') ++pos;
      // If only blanks were left after the cut, no further line is added for them.
      if (pos >= end) break;
      first = false;
    }
    if (end == t.size()) break;
    line_start = end + 1;
  }
  return lines;
}

std::string apply_level_prefix(const std::string& text) {
  // Handles just a one-character level at the very start: "%1zText" becomes "ERROR: Text". A
  // character other than 1, 2 or 3 gives no prefix, but the three characters are still removed.
  if (text.size() >= 3 && text[0] == '%' && text[2] == 'z')
    return level_prefix(text[1] - '0') + text.substr(3);
  return text;
}

}  // namespace qor::platform
