// Numeric format specifications: a format text such as "COMMA16.2" checked against the host's
// numeric formats, with its width and decimals brought into the format's range.
#include <cstring>

#include "host/formats.h"
#include "support/runtime.h"

namespace qor {
namespace {

// A width or decimals of 0 means none was given: the default; else clamped into [low, high].
int effective(int given, int low, int high, int fallback) {
  if (given == 0) return fallback;
  if (given < low) return low;
  if (given > high) return high;
  return given;
}

int drop_trailing_blanks(char* name) {
  int n = static_cast<int>(std::strlen(name));
  while (n > 0 && name[n - 1] == ' ') name[--n] = 0;
  return n;
}

}  // namespace

int zldfmt(const char* text, XFRINFO* format, int* width) {
  char name[33] = {};
  int w = 0, d = 0;
  bool split = text && zspltfm(text, 0, name, &w, &d) == 0;
  if (!split) w = d = 0;
  if (w == kXfUnset) w = 0;
  if (d == kXfUnset) d = 0;
  drop_trailing_blanks(name);
  XFRINFO info{};
  if (!split || xfrname(name, 0, kXfNumericFormat, 0, &info) == 0) {
    *format = XFRINFO{};
    *width = w;
    return 1;
  }
  *format = info;
  format->value += effective(d, info.min_decimals, info.max_decimals, info.default_decimals);
  *width = effective(w, info.min_width, info.max_width, info.default_width);
  return 0;
}

}  // namespace qor
