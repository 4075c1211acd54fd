// The numeric-format check that the format options use: splits a format text into name,
// width and decimals and asks whether the name is a numeric format. Kept behind this one
// function so that the host's format registry can answer it.
#pragma once
#include <cstdint>

namespace qor {

struct FormatSpec {
  std::int32_t parsed[8];  // the parsed description: name code, width, decimals, ranges
  char name[33];           // the name alone, trailing blanks dropped, NUL-terminated
  int width;               // 0 when none was given
  int decimals;            // 0 when none was given
};

// 0 when text (NUL-terminated) names a numeric format, else nonzero; spec is filled either way
// with what could be split.
int check_numeric_format(const char* text, FormatSpec* spec);

}  // namespace qor
