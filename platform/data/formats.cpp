// The registry of formats and informats, their look-up by name (xfrname), the split of a
// format text (zspltfm), the dispatch of formatting and reading, and the number formatter
// that writes a value with a format value into a fixed field (xpfs).
#include "platform/data/formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "host/formats.h"
#include "host/missing.h"
#include "platform/data/formats_impl.h"

namespace qor::platform::data {
namespace {

// name, character, informat, width min/max/default, decimals min/max/default, routines.
constexpr FormatDef kFormats[] = {
    {"", false, false, 1, 32, 12, 0, 31, 0, write_fixed, nullptr, nullptr, nullptr},
    {"F", false, false, 1, 32, 12, 0, 31, 0, write_fixed, nullptr, nullptr, nullptr},
    {"BEST", false, false, 1, 32, 12, 0, 0, 0, write_best, nullptr, nullptr, nullptr},
    {"COMMA", false, false, 1, 32, 6, 0, 31, 0, write_comma, nullptr, nullptr, nullptr},
    {"DOLLAR", false, false, 2, 32, 6, 0, 31, 0, write_dollar, nullptr, nullptr, nullptr},
    {"PERCENT", false, false, 4, 32, 6, 0, 31, 0, write_percent, nullptr, nullptr, nullptr},
    {"E", false, false, 7, 32, 12, 0, 0, 0, write_e, nullptr, nullptr, nullptr},
    {"Z", false, false, 1, 32, 1, 0, 31, 0, write_z, nullptr, nullptr, nullptr},
    {"D", false, false, 1, 32, 12, 0, 31, 0, write_d, nullptr, nullptr, nullptr},
    {"DATE", false, false, 5, 11, 7, 0, 0, 0, write_date, nullptr, nullptr, nullptr},
    {"DATETIME", false, false, 7, 40, 16, 0, 39, 0, write_datetime, nullptr, nullptr, nullptr},
    {"TIME", false, false, 2, 20, 8, 0, 19, 0, write_time, nullptr, nullptr, nullptr},
    {"TOD", false, false, 2, 20, 8, 0, 19, 0, write_tod, nullptr, nullptr, nullptr},
    {"MMDDYY", false, false, 2, 10, 8, 0, 0, 0, write_mmddyy, nullptr, nullptr, nullptr},
    {"DDMMYY", false, false, 2, 10, 8, 0, 0, 0, write_ddmmyy, nullptr, nullptr, nullptr},
    {"YYMMDD", false, false, 2, 10, 8, 0, 0, 0, write_yymmdd, nullptr, nullptr, nullptr},
    {"MONYY", false, false, 5, 7, 5, 0, 0, 0, write_monyy, nullptr, nullptr, nullptr},
    {"YEAR", false, false, 2, 4, 4, 0, 0, 0, write_year, nullptr, nullptr, nullptr},
    {"$", true, false, 1, 32767, 8, 0, 0, 0, nullptr, write_char, nullptr, nullptr},
    {"$CHAR", true, false, 1, 32767, 8, 0, 0, 0, nullptr, write_char, nullptr, nullptr},
    {"$UPCASE", true, false, 1, 32767, 8, 0, 0, 0, nullptr, write_upcase, nullptr, nullptr},
    // informats
    {"", false, true, 1, 32, 12, 0, 31, 0, nullptr, nullptr, read_plain, nullptr},
    {"F", false, true, 1, 32, 12, 0, 31, 0, nullptr, nullptr, read_plain, nullptr},
    {"BEST", false, true, 1, 32, 12, 0, 31, 0, nullptr, nullptr, read_plain, nullptr},
    {"E", false, true, 1, 32, 12, 0, 31, 0, nullptr, nullptr, read_plain, nullptr},
    {"Z", false, true, 1, 32, 1, 0, 31, 0, nullptr, nullptr, read_plain, nullptr},
    {"COMMA", false, true, 1, 32, 6, 0, 31, 0, nullptr, nullptr, read_comma, nullptr},
    {"DOLLAR", false, true, 1, 32, 6, 0, 31, 0, nullptr, nullptr, read_comma, nullptr},
    {"PERCENT", false, true, 1, 32, 6, 0, 31, 0, nullptr, nullptr, read_comma, nullptr},
    {"DATE", false, true, 7, 32, 7, 0, 0, 0, nullptr, nullptr, read_date, nullptr},
    {"DATETIME", false, true, 13, 40, 18, 0, 0, 0, nullptr, nullptr, read_datetime, nullptr},
    {"TIME", false, true, 5, 32, 8, 0, 0, 0, nullptr, nullptr, read_time, nullptr},
    {"MMDDYY", false, true, 6, 32, 6, 0, 0, 0, nullptr, nullptr, read_mmddyy, nullptr},
    {"DDMMYY", false, true, 6, 32, 6, 0, 0, 0, nullptr, nullptr, read_ddmmyy, nullptr},
    {"YYMMDD", false, true, 6, 32, 6, 0, 0, 0, nullptr, nullptr, read_yymmdd, nullptr},
    {"MONYY", false, true, 5, 32, 5, 0, 0, 0, nullptr, nullptr, read_monyy, nullptr},
    {"$", true, true, 1, 32767, 8, 0, 0, 0, nullptr, nullptr, nullptr, read_dollar_w},
    {"$CHAR", true, true, 1, 32767, 8, 0, 0, 0, nullptr, nullptr, nullptr, read_dollar_char},
    {"$UPCASE", true, true, 1, 32767, 8, 0, 0, 0, nullptr, nullptr, nullptr, read_upcase},
};

// A format value is the registry position plus one, times 256, plus the decimals.
constexpr int kFormatValueStep = 256;

// The match is exact and case-sensitive, so callers pass the name in upper case, with its "$" for
// the character entries. The empty name is a real entry: it is what "8.2" splits to. The pointer
// returned points into kFormats, and xfrname depends on that to work out the entry's position.
const FormatDef* find_def(std::string_view name, bool character, bool informat) {
  for (const FormatDef& f : kFormats)
    if (f.character == character && f.informat == informat && name == f.name) return &f;
  return nullptr;
}

std::string upper(std::string_view s) {
  std::string u(s);
  // toupper is undefined for a negative char, which a byte above 127 becomes where char is signed,
  // hence the cast on the way in.
  for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Trailing blanks and NULs go, but at the front only blanks do, so a padded fixed-length field
// compares like the bare name.
std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

}  // namespace

// Reads name, digits, period, digits from left to right and fails on anything left over.
// "comma10.2" gives COMMA, 10 and 2; "$" alone gives the name "$" with width and decimals at -1,
// the mark for "not given". The outputs are written only on success.
bool split_format(std::string_view text, std::string* name, int* width, int* decimals) {
  std::string t = upper(trimmed(text));
  std::size_t i = 0;
  if (i < t.size() && t[i] == '$') ++i;
  while (i < t.size() && (std::isalpha(static_cast<unsigned char>(t[i])) || t[i] == '_')) ++i;
  // A name may end in digits only when a period follows them (e.g. "DATE9." is DATE width 9).
  std::size_t name_end = i;
  std::size_t j = i;
  while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
  int w = -1, d = -1;
  // At most six digits are converted, which keeps std::stoi from throwing on a long run of them:
  // "1234567" yields 123456. resolve_format later brings such a width down to the format's
  // maximum.
  if (j > i) w = std::stoi(t.substr(i, std::min<std::size_t>(j - i, 6)));
  bool has_dot = j < t.size() && t[j] == '.';
  if (!has_dot && j != t.size()) return false;
  if (!has_dot && name_end == 0) return false;  // plain digits are not a format
  if (has_dot) {
    std::size_t k = j + 1;
    while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
    if (k != t.size()) return false;
    // With nothing after the period, as in "DATE9.", the decimals stay at -1.
    if (k > j + 1) d = std::stoi(t.substr(j + 1, std::min<std::size_t>(k - j - 1, 6)));
  }
  // zspltfm copies the name into a caller's buffer without a size, so this limit is what bounds
  // that copy to 32 characters and a NUL.
  if (name_end > 32) return false;
  *name = t.substr(0, name_end);
  *width = w;
  *decimals = d;
  return true;
}

// Out-of-range widths and decimals are adjusted, not refused; only an unknown name fails, and then
// *out is left alone. For F with width 5 and decimals 7, the decimals pass the clamp to 0..31 but
// do not fit the width, so they become 3.
bool resolve_format(std::string_view name, int width, int decimals, bool character, bool informat,
                    FormatRef* out) {
  const FormatDef* def = find_def(upper(name), character, informat);
  if (!def) return false;
  out->def = def;
  out->width = width > 0 ? std::clamp(width, def->min_width, def->max_width) : def->default_width;
  // Zero decimals count as not given, just like -1, and take the default, which is 0 in every
  // entry of kFormats.
  out->decimals = decimals > 0 ? std::clamp(decimals, def->min_decimals, def->max_decimals)
                               : def->default_decimals;
  // Decimals need room for themselves and the point.
  if (out->decimals > 0 && out->decimals >= out->width) out->decimals = std::max(0, out->width - 2);
  return true;
}

namespace {
bool find_any(std::string_view text, bool character, bool informat, FormatRef* out) {
  std::string name;
  // Left unset on purpose: split_format fills both whenever it returns true, and they are not read
  // otherwise.
  int w, d;
  if (!split_format(text, &name, &w, &d)) return false;
  return resolve_format(name, w, d, character, informat, out);
}
}  // namespace

// The character flag has to agree with the "$" in the text. "CHAR8." with character set finds
// nothing, because the "$" is not added here as it is in xfrname.
bool find_format(std::string_view text, bool character, FormatRef* out) {
  return find_any(text, character, false, out);
}

bool find_informat(std::string_view text, bool character, FormatRef* out) {
  return find_any(text, character, true, out);
}

FormatRef default_format(bool character, int length) {
  FormatRef f;
  // A length below 1 is raised to 1, since resolve_format would take 0 as "not given" and use the
  // default width of 8.
  if (character) resolve_format("$", std::max(1, length), 0, true, false, &f);
  else resolve_format("BEST", 12, 0, false, false, &f);
  return f;
}

std::string format_number(const FormatRef& f, double value) {
  if (!f.def || !f.def->write_number) return std::string(static_cast<std::size_t>(f.width), '*');
  // Missing values are handled before the writer is called, so writers do not get them. The mark
  // goes right-aligned in the field: a letter or underscore code shows as itself, and a NaN with
  // code 0 as a period.
  if (is_missing(value) || value != value) {
    int code = missing_code(value);
    std::string m = code == 0 || code == kMissingDot ? "." : std::string(1, static_cast<char>(code));
    return std::string(static_cast<std::size_t>(std::max(0, f.width - 1)), ' ') + m;
  }
  std::string s = f.def->write_number(value, f.width, f.decimals);
  // A result that is too wide becomes a full field of asterisks, never a cut number that could be
  // read as a different value. Shorter results are padded on the left.
  if (static_cast<int>(s.size()) > f.width) return std::string(static_cast<std::size_t>(f.width), '*');
  return std::string(static_cast<std::size_t>(f.width) - s.size(), ' ') + s;
}

std::string format_text(const FormatRef& f, std::string_view text) {
  if (!f.def || !f.def->write_text) return std::string(static_cast<std::size_t>(f.width), ' ');
  return f.def->write_text(text, f.width);
}

// The text is cut to the width before it is trimmed, so leading blanks use up width: with width 3,
// "  125" is read as "1". *value is set to missing first and again if the reader fails, so a
// nonzero return always leaves a missing value.
int read_number(const FormatRef& f, std::string_view text, double* value) {
  if (static_cast<int>(text.size()) > f.width) text = text.substr(0, static_cast<std::size_t>(f.width));
  *value = missing_value();
  if (!f.def || !f.def->read_number) return 1;
  std::string t = trimmed(text);
  // Blank text and a lone period are valid input for a missing value, not errors. A period and one
  // letter or underscore, such as ".a", gives that special missing value, while ".5" goes on to
  // the reader.
  if (t.empty() || t == ".") return 0;
  if (t.size() == 2 && t[0] == '.' &&
      (t[1] == '_' || std::isalpha(static_cast<unsigned char>(t[1])))) {
    *value = missing_value(std::toupper(static_cast<unsigned char>(t[1])));
    return 0;
  }
  int rc = f.def->read_number(t, f.width, f.decimals, value);
  if (rc != 0) *value = missing_value();
  return rc;
}

// Unlike read_number, this does not trim, so blanks reach the reader, which decides what they
// mean. Without a reader *value is left unchanged.
int read_text(const FormatRef& f, std::string_view text, std::string* value) {
  if (static_cast<int>(text.size()) > f.width) text = text.substr(0, static_cast<std::size_t>(f.width));
  if (!f.def || !f.def->read_text) return 1;
  return f.def->read_text(text, f.width, value);
}

}  // namespace qor::platform::data

namespace qor {

// A length of zero or less means the name ends at a NUL. The result is 0 when nothing matches, and
// info, which may be null, is filled only on a match.
int xfrname(const char* name, int length, int kind, int flags, XFRINFO* info) {
  using namespace platform::data;
  if (!name) return 0;
  std::string n(name, length > 0 ? static_cast<std::size_t>(length) : std::strlen(name));
  n = upper(trimmed(n));
  bool character = kind == kXfCharacterFormat || kind == kXfCharacterInformat;
  bool informat = kind == kXfNumericInformat || kind == kXfCharacterInformat;
  // Character names may come without their "$": "CHAR" is looked up as "$CHAR", and an empty name
  // as "$".
  if (character && (n.empty() || n[0] != '$')) n = "$" + n;
  const FormatDef* def = find_def(n, character, informat);
  if (!def) return 0;
  // The low byte is left zero for the decimals. COMMA as a numeric format is at position 3, so its
  // value is 4 * 256 = 1024, and 1026 means COMMA with 2 decimals. Moving or inserting entries in
  // kFormats changes the values of those after them.
  int value = static_cast<int>(def - kFormats + 1) * kFormatValueStep;
  if (info) {
    *info = {value, def->min_width, def->max_width, def->default_width,
             def->min_decimals, def->max_decimals, def->default_decimals};
  }
  return value;
}

// The numeric format that a format value names, in the field width (clamped into the
// format's range) with the value's decimals; BEST when the value names no numeric format.
static platform::data::FormatRef format_of_value(int format, int width) {
  using namespace platform::data;
  // Undoes the arithmetic of xfrname: 1026 / 256 - 1 = 3. Values 1 to 255 give -1 and fall through
  // to BEST.
  int position = format / kFormatValueStep - 1;
  const FormatDef* def = nullptr;
  if (format > 0 && position >= 0 && position < static_cast<int>(std::size(kFormats)))
    def = &kFormats[position];
  FormatRef f;
  if (def && def->write_number && !def->informat)
    resolve_format(def->name, width, format % kFormatValueStep, false, false, &f);
  else
    resolve_format("BEST", width, 0, false, false, &f);
  return f;
}

// Fills exactly width bytes and adds no NUL. The format may work in a different width, as its
// range demands: F at width 40 is written in 32 and padded on the left, while DATE at width 3 is
// written in 5, does not fit, and gives "***". That still returns 0; 99 is for a null field or a
// width below 1.
int xpfs(double value, int format, int width, char* field) {
  if (!field || width < 1) return 99;
  std::string text = platform::data::format_number(format_of_value(format, width), value);
  std::size_t w = static_cast<std::size_t>(width);
  if (text.size() > w) text.assign(w, '*');
  std::memset(field, ' ', w - text.size());
  std::memcpy(field + (w - text.size()), text.data(), text.size());
  return 0;
}

// The name buffer needs room for 33 bytes, the longest name split_format accepts plus its NUL. On
// a return of 1 none of the outputs has been touched.
int zspltfm(const char* text, int length, char* name, int* width, int* decimals) {
  if (!text || !name || !width || !decimals) return 1;
  std::string n;
  int w, d;
  std::string_view t(text, length > 0 ? static_cast<std::size_t>(length) : std::strlen(text));
  if (!platform::data::split_format(t, &n, &w, &d)) return 1;
  std::memcpy(name, n.data(), n.size());
  name[n.size()] = 0;
  *width = w < 0 ? kXfUnset : w;
  *decimals = d < 0 ? kXfUnset : d;
  return 0;
}

}  // namespace qor
