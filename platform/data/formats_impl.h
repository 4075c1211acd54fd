// The registry entry of a format or informat and the routines that do the work, shared by
// formats.cpp (registry, look-up), formats_write.cpp and formats_read.cpp.
#pragma once
#include <string>
#include <string_view>

#include "platform/data/formats.h"

namespace qor::platform::data {

using NumberWriter = std::string (*)(double v, int w, int d);
using TextWriter = std::string (*)(std::string_view s, int w);
using NumberReader = int (*)(std::string_view text, int w, int d, double* v);
using TextReader = int (*)(std::string_view text, int w, std::string* out);

// One registry row. The four routine pointers split into number or text and writing or reading,
// the same two choices that character and informat record, so the flags of a row and its routine
// have to agree.
struct FormatDef {
  const char* name;  // upper case; character formats start with '$'; "" is w.d
  bool character;
  bool informat;
  // The writers use the width unchecked, so min_width has to keep it positive: write_char resizes
  // to w and too_wide builds w + 1 characters, both through a cast to an unsigned size.
  int min_width, max_width, default_width;
  // For read_plain and read_comma the decimals are implied ones: with d = 2 the text 12345 reads
  // as 123.45.
  int min_decimals, max_decimals, default_decimals;
  // Writers have no status to return; one that cannot fit the value says so by returning more than
  // w characters.
  NumberWriter write_number;
  TextWriter write_text;
  // Go by the return code alone: a reader may already have stored something in *v when it fails.
  NumberReader read_number;
  TextReader read_text;
};

// Numeric formats.
std::string write_fixed(double v, int w, int d);
std::string write_best(double v, int w, int d);
std::string write_comma(double v, int w, int d);
std::string write_dollar(double v, int w, int d);
std::string write_percent(double v, int w, int d);
std::string write_e(double v, int w, int d);
std::string write_z(double v, int w, int d);
std::string write_d(double v, int w, int d);
// The unit of v is not visible in the type: the date writers take days, while write_datetime,
// write_time and write_tod take seconds.
std::string write_date(double v, int w, int d);
std::string write_datetime(double v, int w, int d);
std::string write_time(double v, int w, int d);
std::string write_tod(double v, int w, int d);
std::string write_mmddyy(double v, int w, int d);
std::string write_ddmmyy(double v, int w, int d);
std::string write_yymmdd(double v, int w, int d);
std::string write_monyy(double v, int w, int d);
std::string write_year(double v, int w, int d);
// Character formats.
std::string write_char(std::string_view s, int w);
std::string write_upcase(std::string_view s, int w);

// Numeric informats.
[[nodiscard]] int read_plain(std::string_view t, int w, int d, double* v);
[[nodiscard]] int read_comma(std::string_view t, int w, int d, double* v);
[[nodiscard]] int read_date(std::string_view t, int w, int d, double* v);
[[nodiscard]] int read_datetime(std::string_view t, int w, int d, double* v);
[[nodiscard]] int read_time(std::string_view t, int w, int d, double* v);
[[nodiscard]] int read_mmddyy(std::string_view t, int w, int d, double* v);
[[nodiscard]] int read_ddmmyy(std::string_view t, int w, int d, double* v);
[[nodiscard]] int read_yymmdd(std::string_view t, int w, int d, double* v);
[[nodiscard]] int read_monyy(std::string_view t, int w, int d, double* v);
// Character informats.
[[nodiscard]] int read_dollar_w(std::string_view t, int w, std::string* out);
[[nodiscard]] int read_dollar_char(std::string_view t, int w, std::string* out);
[[nodiscard]] int read_upcase(std::string_view t, int w, std::string* out);

}  // namespace qor::platform::data
