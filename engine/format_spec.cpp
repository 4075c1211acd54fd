// A small stand-in for the host's numeric-format lookup: the format names that the engine's
// options offer, with their width ranges and default widths.
#include "engine/format_spec.h"

#include <cctype>
#include <cstring>

namespace qor {
namespace {

// default_width is used when the text gives no width, so a row needs its default within its own
// range.
struct NumericFormat {
  const char* name;
  int min_width, max_width, default_width;
};
// A row's position plus one becomes parsed[0], so reordering or inserting rows changes the name
// codes. The row with the empty name serves texts such as "8.2".
constexpr NumericFormat kFormats[] = {
    {"", 1, 32, 12},       {"F", 1, 32, 12},   {"BEST", 1, 32, 12},    {"COMMA", 2, 32, 6},
    {"COMMAX", 2, 32, 6},  {"D", 1, 32, 12},   {"DOLLAR", 2, 32, 6},   {"E", 7, 32, 12},
    {"PERCENT", 4, 32, 6}, {"Z", 1, 32, 1},    {"DATE", 5, 11, 7},     {"DATETIME", 7, 40, 16},
    {"TOD", 2, 20, 8},     {"TIME", 2, 20, 8}, {"YYMMDD", 2, 10, 8},   {"MMDDYY", 2, 10, 8},
    {"DDMMYY", 2, 10, 8},  {"MONYY", 5, 7, 5}, {"WORDDATE", 3, 32, 18}};

}  // namespace

// For example "comma10.2" gives name COMMA, width 10 and decimals 2; COMMA is the fourth row, so
// parsed starts 4, 10, 2, 2, 32, 6.
int check_numeric_format(const char* text, FormatSpec* spec) {
  std::memset(spec, 0, sizeof *spec);
  const char* p = text;
  int n = 0;
  // Stopping at 32 keeps the last byte of name zero; a 33rd letter is then rejected below as a
  // stray character.
  while (*p && (std::isalpha(static_cast<unsigned char>(*p)) || *p == '_') && n < 32)
    spec->name[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p++)));
  while (std::isdigit(static_cast<unsigned char>(*p)))
    spec->width = spec->width * 10 + (*p++ - '0');
  bool dot = *p == '.';
  if (dot) ++p;
  while (std::isdigit(static_cast<unsigned char>(*p)))
    spec->decimals = spec->decimals * 10 + (*p++ - '0');
  while (*p == ' ') ++p;
  // Without a name the dot is required: "8." passes, "8" does not.
  if (*p || (!dot && spec->name[0] == 0)) return 1;  // stray characters, or no format at all
  for (int i = 0; i < static_cast<int>(sizeof kFormats / sizeof kFormats[0]); ++i) {
    const NumericFormat& f = kFormats[i];
    if (std::strcmp(f.name, spec->name) != 0) continue;
    if (spec->width && (spec->width < f.min_width || spec->width > f.max_width)) return 1;
    spec->parsed[0] = i + 1;
    spec->parsed[1] = spec->width ? spec->width : f.default_width;
    spec->parsed[2] = spec->decimals;
    spec->parsed[3] = f.min_width;
    spec->parsed[4] = f.max_width;
    spec->parsed[5] = f.default_width;
    return 0;
  }
  return 1;
}

}  // namespace qor
