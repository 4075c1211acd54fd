// The built-in formats and informats (see put_formats.h). Missing values print as "." (or the
// special missing letter) right-aligned; values that do not fit print as asterisks.
#include "platform/language/put_formats.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/missing.h"
#include "platform/language/day_numbers.h"
#include "platform/language/lexer.h"

namespace qor::platform::language {
namespace {

// Rounds to `d` decimals, halves away from zero, with a small tolerance so that decimal
// values held inexactly in binary (0.0525) round as written.
double round_decimals(double v, int d) {
  if (d > 15 || std::fabs(v) > 1e15) return v;
  double scale = std::pow(10.0, d);
  double x = std::fabs(v) * scale;
  double r = std::floor(x + 0.5 + 1e-9 * std::max(1.0, x));
  return std::copysign(r / scale, v);
}

struct Known {
  const char* name;
  int default_width, min_width, max_width;
  bool informat;
};

const Known kFormats[] = {
    {"", 12, 1, 32, true},         {"F", 12, 1, 32, true},       {"BEST", 12, 1, 32, true},
    {"Z", 1, 1, 32, false},        {"COMMA", 6, 1, 32, true},    {"E", 12, 7, 32, true},
    {"PERCENT", 6, 4, 32, false},  {"DATE", 7, 5, 11, true},     {"YYMMDD", 8, 2, 10, true},
    {"MMDDYY", 8, 2, 10, true},    {"DDMMYY", 8, 2, 10, true},   {"MONYY", 5, 5, 7, false},
    {"YEAR", 4, 2, 32, false},     {"TIME", 8, 2, 20, true},     {"DATETIME", 16, 7, 40, true},
    {"$", 0, 1, 32767, true},      {"$CHAR", 0, 1, 32767, true}, {"BESTD", 12, 1, 32, false},
};

const Known* find_known(const std::string& name) {
  for (const Known& k : kFormats)
    if (name == k.name) return &k;
  return nullptr;
}

std::string right(std::string s, int w) {
  if (static_cast<int>(s.size()) > w) return std::string(w, '*');
  return std::string(w - s.size(), ' ') + s;
}

std::string missing_text(double v, int w) {
  int code = missing_code(v);
  std::string s = code == kMissingDot ? "." : code == kMissingUnderscore ? "_" : std::string(1, static_cast<char>(code));
  return right(s, w);
}

int significant_digits(const std::string& s) {
  int n = 0;
  bool started = false;
  std::string digits;
  for (char c : s) {
    if (c == 'E' || c == 'e') break;
    if (!std::isdigit(static_cast<unsigned char>(c))) continue;
    if (c != '0') started = true;
    if (started) digits.push_back(c);
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  n = static_cast<int>(digits.size());
  return n;
}

std::string strip_fraction_zeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// E notation in at most w columns with as many mantissa digits as fit.
std::string e_text(double v, int w) {
  char buf[64];
  for (int k = std::max(0, w - 2); k >= 0; --k) {
    std::snprintf(buf, sizeof buf, "%.*e", k, v);
    std::string s = buf;
    std::size_t e = s.find('e');
    std::string mant = strip_fraction_zeros(s.substr(0, e));
    int ex = std::atoi(s.c_str() + e + 1);
    std::string out = mant + "E" + std::to_string(ex);
    if (static_cast<int>(out.size()) <= w) return out;
  }
  return std::string(w, '*');
}

std::string best_plain(double v, int w) {
  if (v == 0) return "0";
  char buf[400];
  double av = std::fabs(v);
  if (v == std::floor(v) && av < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
    if (static_cast<int>(std::strlen(buf)) <= w) return buf;
  }
  std::string fixed;
  if (av < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(v));
    int intlen = static_cast<int>(std::strlen(buf));
    if (std::trunc(v) == 0 && v < 0) intlen = 2;  // "-0"
    int dec = w - intlen - 1;
    if (dec > 15 + std::max(0, -static_cast<int>(std::floor(std::log10(av))))) dec = 15;
    if (dec >= 0) {
      std::snprintf(buf, sizeof buf, "%.*f", std::min(dec, 300), v);
      fixed = strip_fraction_zeros(buf);
      if (fixed == "-0") fixed = "0";
      if (static_cast<int>(fixed.size()) > w) fixed.clear();
    }
  }
  std::string sci = e_text(v, w);
  if (fixed.empty()) return sci;
  if (sci[0] == '*') return fixed;
  return significant_digits(fixed) >= significant_digits(sci) ? fixed : sci;
}

std::string with_commas(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out.push_back(digits[i]);
    if ((n - i - 1) % 3 == 0 && i != n - 1) out.push_back(',');
  }
  return out;
}

std::string two(long v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02ld", v % 100 < 0 ? -(v % 100) : v % 100);
  return b;
}

std::string date_text(const std::string& name, int w, double v) {
  if (std::fabs(v) > 3e8) return std::string(w, '*');
  long y;
  int m, d;
  civil_date(static_cast<long>(std::floor(v)), y, m, d);
  char b[64];
  std::string yy = std::to_string(y);
  if (name == "DATE") {
    if (w >= 11) std::snprintf(b, sizeof b, "%02d-%s-%04ld", d, kMonthAbbrev[m - 1], y);
    else if (w >= 9) std::snprintf(b, sizeof b, "%02d%s%04ld", d, kMonthAbbrev[m - 1], y);
    else if (w >= 7) std::snprintf(b, sizeof b, "%02d%s%s", d, kMonthAbbrev[m - 1], two(y).c_str());
    else std::snprintf(b, sizeof b, "%02d%s", d, kMonthAbbrev[m - 1]);
    return right(b, w);
  }
  if (name == "MONYY") {
    if (w >= 7) std::snprintf(b, sizeof b, "%s%04ld", kMonthAbbrev[m - 1], y);
    else std::snprintf(b, sizeof b, "%s%s", kMonthAbbrev[m - 1], two(y).c_str());
    return right(b, w);
  }
  if (name == "YEAR") return right(w >= 4 ? yy : two(y), w);
  std::string ys = w >= 10 || (w == 8 && false) ? std::to_string(y) : two(y);
  if (w >= 10) ys = std::to_string(y);
  char sep = w >= 8 ? (name == "YYMMDD" ? '-' : '/') : 0;
  std::string mm = two(m), dd = two(d);
  std::string s;
  auto join = [&](const std::string& a, const std::string& b2, const std::string& c) {
    return sep ? a + sep + b2 + sep + c : a + b2 + c;
  };
  if (name == "YYMMDD") s = join(ys, mm, dd);
  else if (name == "MMDDYY") s = join(mm, dd, ys);
  else s = join(dd, mm, ys);
  return right(s, w);
}

std::string time_text(double v, int w, int d) {
  bool neg = v < 0;
  double a = std::fabs(v);
  double frac_scale = d > 0 ? std::pow(10.0, d) : 1;
  a = std::floor(a * frac_scale + 0.5) / frac_scale;
  long secs = static_cast<long>(std::floor(a));
  long h = secs / 3600, m = (secs / 60) % 60, s = secs % 60;
  char b[64];
  if (w < 5) {
    std::snprintf(b, sizeof b, "%ld", h);
  } else if (w < 8) {
    std::snprintf(b, sizeof b, "%ld:%02ld", h, m);
  } else if (d > 0) {
    double fs = a - static_cast<double>(secs) + static_cast<double>(s);
    std::snprintf(b, sizeof b, "%ld:%02ld:%0*.*f", h, m, d + 3, d, fs);
  } else {
    std::snprintf(b, sizeof b, "%ld:%02ld:%02ld", h, m, s);
  }
  std::string out = (neg ? "-" : "") + std::string(b);
  return right(out, w);
}

}  // namespace

bool parse_format_text(const std::string& text, FormatSpec& f) {
  Lexer lx(text, 1, 1);
  std::size_t after = 0;
  if (!lx.scan_format(0, f.name, f.width, f.decimals, after) || after != text.size()) return false;
  f.given = true;
  return true;
}

bool format_known(const FormatSpec& f, bool informat) {
  const Known* k = find_known(f.name);
  if (!k || (informat && !k->informat)) return false;
  if (f.width != 0 && (f.width < k->min_width || f.width > k->max_width)) return false;
  if (f.name.empty() && f.width == 0) return false;
  if (f.decimals >= 0 && f.width > 0 && f.decimals >= f.width && f.name.empty()) return false;
  return true;
}

int format_default_width(const FormatSpec& f) {
  const Known* k = find_known(f.name);
  return k ? k->default_width : 12;
}

std::string best_format(double v, int width) {
  if (is_missing(v) || std::isnan(v)) return missing_text(v, width);
  return right(best_plain(v, width), width);
}

std::string format_number(const FormatSpec& f, double v) {
  int w = f.width > 0 ? f.width : format_default_width(f);
  if (w <= 0) w = 12;
  int d = f.decimals < 0 ? 0 : f.decimals;
  if (is_missing(v) || std::isnan(v)) return missing_text(v, w);
  if (std::isinf(v)) return std::string(w, '*');
  const std::string& n = f.name;
  char buf[400];
  if (n == "BEST" || n == "BESTD" || n.empty() || n == "F") {
    if (n == "BEST" || n == "BESTD") return best_format(v, w);
    if (std::fabs(v) >= 1e300) return std::string(w, '*');
    std::snprintf(buf, sizeof buf, "%.*f", d, round_decimals(v, d));
    std::string s = buf;
    if (s[0] == '-' && std::strspn(s.c_str() + 1, "0.") == s.size() - 1) s.erase(0, 1);
    if (static_cast<int>(s.size()) > w) return best_format(v, w);
    return right(s, w);
  }
  if (n == "Z") {
    std::snprintf(buf, sizeof buf, "%0*.*f", w, d, v);
    return right(buf, w);
  }
  if (n == "COMMA") {
    if (std::fabs(v) >= 1e18) return std::string(w, '*');
    std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(round_decimals(v, d)));
    std::string s = buf;
    std::size_t dot = s.find('.');
    std::string ip = s.substr(0, dot), fp = dot == std::string::npos ? "" : s.substr(dot);
    std::string out = (v < 0 ? "-" : "") + with_commas(ip) + fp;
    return right(out, w);
  }
  if (n == "E") {
    int decimals = std::max(0, w - 7);
    std::snprintf(buf, sizeof buf, "%.*E", decimals, v);
    return right(buf, w);
  }
  if (n == "PERCENT") {
    std::snprintf(buf, sizeof buf, "%.*f%%", d, v * 100);
    return right(buf, w);
  }
  if (n == "DATE" || n == "YYMMDD" || n == "MMDDYY" || n == "DDMMYY" || n == "MONYY" ||
      n == "YEAR")
    return date_text(n, w, v);
  if (n == "TIME") return time_text(v, w, f.decimals);
  if (n == "DATETIME") {
    if (std::fabs(v) > 2e13) return std::string(w, '*');
    double day = std::floor(v / kSecondsPerDay);
    double secs = v - day * kSecondsPerDay;
    long y;
    int m, dd;
    civil_date(static_cast<long>(day), y, m, dd);
    long s = static_cast<long>(std::floor(secs));
    char b[64];
    if (w >= 18)
      std::snprintf(b, sizeof b, "%02d%s%04ld:%02ld:%02ld:%02ld", dd, kMonthAbbrev[m - 1], y,
                    s / 3600, (s / 60) % 60, s % 60);
    else
      std::snprintf(b, sizeof b, "%02d%s%s:%02ld:%02ld:%02ld", dd, kMonthAbbrev[m - 1],
                    two(y).c_str(), s / 3600, (s / 60) % 60, s % 60);
    std::string t = b;
    if (static_cast<int>(t.size()) > w) t = t.substr(0, w);
    return right(t, w);
  }
  return best_format(v, w);
}

std::string format_text(const FormatSpec& f, const char* s, int len) {
  int w = f.width > 0 ? f.width : len;
  std::string out(s, std::min(len, w));
  if (static_cast<int>(out.size()) < w) out.append(w - out.size(), ' ');
  return out;
}

bool text_to_number(const char* s, int len, double& out) {
  int a = 0, b = len;
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\0')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\0')) --b;
  if (a == b) {
    out = missing_value();
    return true;
  }
  std::string t(s + a, b - a);
  if (t == ".") {
    out = missing_value();
    return true;
  }
  if (t.size() == 2 && t[0] == '.' && (std::isalpha(static_cast<unsigned char>(t[1])) || t[1] == '_')) {
    out = missing_value(std::toupper(static_cast<unsigned char>(t[1])));
    return true;
  }
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' ||
          c == 'e' || c == 'E')) {
      out = missing_value();
      return false;
    }
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (!end || *end != 0 || std::isnan(v) || std::isinf(v)) {
    out = missing_value();
    return false;
  }
  out = v;
  return true;
}

bool read_number(const FormatSpec& f, const char* s, int len, double& out) {
  int w = f.width > 0 ? std::min(f.width, len) : len;
  std::string t(s, w);
  std::size_t a = t.find_first_not_of(' ');
  std::size_t b = t.find_last_not_of(' ');
  std::string x = a == std::string::npos ? "" : t.substr(a, b - a + 1);
  const std::string& n = f.name;
  out = missing_value();
  if (x.empty() || x == ".") return true;
  if (n.empty() || n == "F" || n == "BEST" || n == "E" || n == "COMMA") {
    if (n == "COMMA") {
      std::string y;
      for (char c : x)
        if (c != ',' && c != '$' && c != '%') y.push_back(c);
      x = y;
    }
    if (!text_to_number(x.data(), static_cast<int>(x.size()), out)) return false;
    if (f.decimals > 0 && x.find('.') == std::string::npos && x.find_first_of("eE") == std::string::npos)
      out /= std::pow(10.0, f.decimals);
    return true;
  }
  std::string u;
  for (char c : x) u.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (n == "DATE") return parse_date_literal(u, out) || (out = missing_value(), false);
  if (n == "TIME") return parse_time_literal(u, out) || (out = missing_value(), false);
  if (n == "DATETIME") return parse_datetime_literal(u, out) || (out = missing_value(), false);
  if (n == "YYMMDD" || n == "MMDDYY" || n == "DDMMYY") {
    std::string digits;
    for (char c : u)
      if (std::isdigit(static_cast<unsigned char>(c))) digits.push_back(c);
      else if (c != '-' && c != '/' && c != '.' && c != ' ') return false;
    if (digits.size() != 8 && digits.size() != 6) return false;
    int ylen = digits.size() == 8 ? 4 : 2;
    long y;
    int m, d;
    auto num = [&](int pos, int l) { return std::atol(digits.substr(pos, l).c_str()); };
    if (n == "YYMMDD") y = num(0, ylen), m = num(ylen, 2), d = num(ylen + 2, 2);
    else if (n == "MMDDYY") m = num(0, 2), d = num(2, 2), y = num(4, ylen);
    else d = num(0, 2), m = num(2, 2), y = num(4, ylen);
    if (ylen == 2) y += y < 20 ? 2000 : 1900;
    if (!valid_date(y, m, d)) return false;
    out = static_cast<double>(day_number(y, m, d));
    return true;
  }
  return false;
}

}  // namespace qor::platform::language
