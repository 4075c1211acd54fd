// The language's formats and informats (see put_formats.h) over the platform's one format
// registry (platform/data/formats.h): a FormatSpec as the parser writes it is resolved there,
// so PUT, the PUT and INPUT functions, INPUT statements and listings agree on every text.
#include "platform/language/put_formats.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/missing.h"
#include "platform/data/formats.h"
#include "platform/language/lexer.h"

namespace qor::platform::language {
namespace {

// The registry's reference for a format text; the width of a character format without one is the
// value's own length (len), as the language writes "$." and "$CHAR.".
bool resolve(const FormatSpec& f, bool informat, int len, data::FormatRef* out) {
  bool character = !f.name.empty() && f.name[0] == '$';
  int width = f.width > 0 ? f.width : (character && len > 0 ? len : 0);
  return data::resolve_format(f.name, width, f.decimals, character, informat, out);
}

std::string missing_text(double v, int w) {
  int code = missing_code(v);
  std::string s = code == kMissingUnderscore ? "_"
                  : code >= 'A' && code <= 'Z' ? std::string(1, static_cast<char>(code))
                                               : ".";
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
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
  if (f.name.empty() && f.width == 0) return false;  // "." alone is not a format
  bool character = !f.name.empty() && f.name[0] == '$';
  data::FormatRef ref;
  if (!data::resolve_format(f.name, 0, 0, character, informat, &ref)) return false;
  // A width outside the format's range is refused rather than silently clamped.
  data::FormatRef wide;
  data::resolve_format(f.name, f.width, 0, character, informat, &wide);
  if (f.width > 0 && wide.width != f.width) return false;
  if (f.name.empty() && f.decimals >= 0 && f.width > 0 && f.decimals >= f.width) return false;
  return true;
}

int format_default_width(const FormatSpec& f) {
  bool character = !f.name.empty() && f.name[0] == '$';
  data::FormatRef ref;
  if (!data::resolve_format(f.name, 0, 0, character, false, &ref)) return 12;
  return ref.width;
}

std::string best_format(double v, int width) {
  if (is_missing(v) || std::isnan(v)) return missing_text(v, width);
  data::FormatRef ref;
  data::resolve_format("BEST", width, 0, false, false, &ref);
  return data::format_number(ref, v);
}

std::string format_number(const FormatSpec& f, double v) {
  data::FormatRef ref;
  if (!resolve(f, false, 0, &ref) || (!f.name.empty() && f.name[0] == '$'))
    return best_format(v, f.width > 0 ? f.width : 12);
  if (is_missing(v) || std::isnan(v)) return missing_text(v, ref.width);
  if (std::isinf(v)) return std::string(static_cast<std::size_t>(ref.width), '*');
  return data::format_number(ref, v);
}

std::string format_text(const FormatSpec& f, const char* s, int len) {
  data::FormatRef ref;
  FormatSpec c = f;
  if (c.name.empty() || c.name[0] != '$') c.name = "$";
  if (!resolve(c, false, len, &ref)) {
    std::string out(s, static_cast<std::size_t>(len));
    out.resize(static_cast<std::size_t>(f.width > 0 ? f.width : len), ' ');
    return out;
  }
  return data::format_text(ref, std::string_view(s, static_cast<std::size_t>(len)));
}

bool text_to_number(const char* s, int len, double& out) {
  int a = 0, b = len;
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\0')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\0')) --b;
  out = missing_value();
  if (a == b) return true;
  std::string t(s + a, static_cast<std::size_t>(b - a));
  if (t.size() > 32) return false;
  data::FormatRef ref;
  data::resolve_format("BEST", 32, 0, false, true, &ref);
  return data::read_number(ref, t, &out) == 0;
}

bool read_number(const FormatSpec& f, const char* s, int len, double& out) {
  data::FormatRef ref;
  out = missing_value();
  if (!resolve(f, true, len, &ref)) return false;
  int w = f.width > 0 ? std::min(f.width, len) : len;
  return data::read_number(ref, std::string_view(s, static_cast<std::size_t>(w)), &out) == 0;
}

}  // namespace qor::platform::language
