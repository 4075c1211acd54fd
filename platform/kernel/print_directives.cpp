// The host's print directives. A directive is '%' [flags] [width|*] [.precision|.*] [l] letter:
//   s text, i/d signed, u unsigned, g/f/e doubles, c byte, b blank-padded name (trailing blanks
//   dropped), v name, t column, z level prefix (kept for apply_level_prefix), %% a percent sign.
#include "platform/kernel/print_directives.h"

#include <cstdio>
#include <cstring>
#include <string.h>

namespace qor::platform {
namespace {

struct Spec {
  bool left = false, plus = false, zero = false, space = false;
  int width = -1;
  int precision = -1;
  bool star_width = false;
  bool star_precision = false;
  bool is_long = false;
  char letter = 0;
};

std::string pad(std::string s, const Spec& sp) {
  if (sp.width > 0 && static_cast<int>(s.size()) < sp.width) {
    std::string fill(sp.width - s.size(), ' ');
    s = sp.left ? s + fill : fill + s;
  }
  return s;
}

std::string trim_right(const char* p, int n) {
  if (!p) return {};
  if (n < 0) n = static_cast<int>(std::strlen(p));
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
  return std::string(p, n);
}

std::string number_text(const Spec& sp, double v) {
  char fmt[32];
  char* f = fmt;
  *f++ = '%';
  if (sp.left) *f++ = '-';
  if (sp.plus) *f++ = '+';
  if (sp.zero) *f++ = '0';
  *f++ = '*';
  *f++ = '.';
  *f++ = '*';
  *f++ = sp.letter;
  *f = 0;
  int prec = sp.precision >= 0 ? sp.precision : 6;
  if (prec > 99) prec = 99;
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, sp.width < 0 ? 0 : sp.width, prec, v);
  return buf;
}

}  // namespace

std::string format_directives(const char* fmt, std::va_list ap_in,
                              std::vector<std::string>* args) {
  std::va_list ap;
  va_copy(ap, ap_in);
  std::string out;
  if (!fmt) fmt = "";
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out.push_back('%');
      continue;
    }
    Spec sp;
    for (;; ++p) {
      if (*p == '-') sp.left = true;
      else if (*p == '+') sp.plus = true;
      else if (*p == '0') sp.zero = true;
      else if (*p == ' ') sp.space = true;
      else break;
    }
    if (*p == '*') {
      sp.star_width = true;
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      sp.width = 0;
      while (*p >= '0' && *p <= '9') sp.width = sp.width * 10 + (*p++ - '0');
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        sp.star_precision = true;
        ++p;
      } else {
        sp.precision = 0;
        while (*p >= '0' && *p <= '9') sp.precision = sp.precision * 10 + (*p++ - '0');
      }
    }
    if (*p == 'l') {
      sp.is_long = true;
      ++p;
    }
    sp.letter = *p;
    if (!*p) {
      out.append(start);
      break;
    }
    std::string piece;
    switch (sp.letter) {
      case 's': {
        int n = -1;
        if (sp.star_width) n = va_arg(ap, int);
        const char* s = va_arg(ap, const char*);
        if (!s) s = "";
        if (sp.star_width) piece = std::string(s, n < 0 ? std::strlen(s) : ::strnlen(s, n));
        else piece = pad(s, sp);
        if (sp.precision >= 0 && static_cast<int>(piece.size()) > sp.precision)
          piece.resize(sp.precision);
        break;
      }
      case 'b':
      case 'v': {
        int n = sp.width;
        if (sp.star_width) n = va_arg(ap, int);
        const char* s = va_arg(ap, const char*);
        piece = trim_right(s, n);
        break;
      }
      case 'i':
      case 'd': {
        if (sp.star_width) sp.width = va_arg(ap, int);
        long long v = sp.is_long ? va_arg(ap, long) : va_arg(ap, int);
        piece = pad(std::to_string(v), sp);
        if (sp.plus && v >= 0) piece = "+" + piece;
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        if (sp.star_width) sp.width = va_arg(ap, int);
        unsigned long v = sp.is_long ? va_arg(ap, unsigned long) : va_arg(ap, unsigned);
        char buf[32];
        std::snprintf(buf, sizeof buf, sp.letter == 'u' ? "%lu" : (sp.letter == 'x' ? "%lx" : "%lX"),
                      v);
        piece = pad(buf, sp);
        break;
      }
      case 'g':
      case 'f':
      case 'e':
      case 'E':
      case 'G': {
        if (sp.star_width) sp.width = va_arg(ap, int);
        if (sp.star_precision) sp.precision = va_arg(ap, int);
        double v = va_arg(ap, double);
        piece = number_text(sp, v);
        break;
      }
      case 'c': {
        int c = va_arg(ap, int);
        piece = pad(std::string(1, static_cast<char>(c)), sp);
        break;
      }
      case 't': {
        // Column: move to the given 1-based column (or advance by width with '+').
        int col = sp.width;
        if (sp.star_width) col = va_arg(ap, int);
        int target = sp.plus ? static_cast<int>(out.size()) + col : col - 1;
        if (target > static_cast<int>(out.size())) out.append(target - out.size(), ' ');
        continue;
      }
      case 'z':
        out.append(start, p + 1);
        continue;
      case 'n':
        out.push_back('\n');
        continue;
      case 'm':
        continue;
      default:
        out.append(start, p + 1);
        continue;
    }
    if (args) args->push_back(piece);
    out += piece;
  }
  va_end(ap);
  return out;
}

std::string apply_level_prefix(const std::string& text) {
  if (text.size() >= 3 && text[0] == '%' && text[2] == 'z') {
    const char* prefix = text[1] == '1' ? "ERROR: " : text[1] == '2' ? "WARNING: "
                         : text[1] == '3' ? "NOTE: " : "";
    return prefix + text.substr(3);
  }
  return text;
}

}  // namespace qor::platform
