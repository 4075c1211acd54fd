// A small built-in set of formats and informats for PUT, the PUT and INPUT functions and the
// conversions between numbers and text. Kept in one place so that the platform's format
// registry can replace it: w.d, BEST, F, Z, COMMA, E, PERCENT, DATE, YYMMDD, MMDDYY, DDMMYY,
// MONYY, YEAR, TIME, DATETIME, $ and $CHAR.
#pragma once
#include <string>

#include "platform/language/syntax_tree.h"

namespace qor::platform::language {

// "BEST12." "8.2" "$10." into a FormatSpec; false when the text is not a format name.
[[nodiscard]] bool parse_format_text(const std::string& text, FormatSpec& f);
bool format_known(const FormatSpec& f, bool informat = false);
int format_default_width(const FormatSpec& f);

// A number through a numeric format: exactly the format's width, right-aligned.
std::string format_number(const FormatSpec& f, double v);
// Text through a character format: exactly the width (the value's length when none given).
std::string format_text(const FormatSpec& f, const char* s, int len);
// Text through an informat; false when the text is not valid for it (out is then missing).
[[nodiscard]] bool read_number(const FormatSpec& f, const char* s, int len, double& out);

// BESTw.: right-aligned in w columns.
std::string best_format(double v, int width);
// The text of a number as the standard conversion reads it ("  12.5 " -> 12.5); false when
// invalid. Blank text and "." are missing without fault.
[[nodiscard]] bool text_to_number(const char* s, int len, double& out);

}  // namespace qor::platform::language
