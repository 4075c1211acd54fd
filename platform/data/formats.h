// Formats (value -> text) and informats (text -> value) of the store, for listings, PUT and
// INPUT: look-up by name with width and decimals resolved, formatting and reading.
#pragma once
#include <string>
#include <string_view>

namespace qor::platform::data {

struct FormatDef;

// A resolved format or informat: the definition and the width and decimals in force.
struct FormatRef {
  const FormatDef* def = nullptr;
  int width = 0;
  int decimals = 0;
  explicit operator bool() const { return def != nullptr; }
};

// Splits "NAMEw.d" into name (upper case, '$' kept), width and decimals (-1 when not
// written). The name of the plain w.d format is empty. False when the text is not a format.
bool split_format(std::string_view text, std::string* name, int* width, int* decimals);

// Resolves a format text for numeric or character values (widths and decimals clamped into
// the format's range, defaults when not written). False for an unknown name or kind.
bool find_format(std::string_view text, bool character, FormatRef* out);
bool find_informat(std::string_view text, bool character, FormatRef* out);
// The same from a name and an explicit width and decimals (0 or less: the default).
bool resolve_format(std::string_view name, int width, int decimals, bool character, bool informat,
                    FormatRef* out);

// The format a listing uses when a variable has none: BEST12. or $w. for its length.
FormatRef default_format(bool character, int length);

// The text of a value, exactly f.width characters (numbers right-aligned, text left-aligned;
// asterisks when a number does not fit).
std::string format_number(const FormatRef& f, double value);
std::string format_text(const FormatRef& f, std::string_view text);

// Reads a value from the first f.width characters of text (all of it when shorter).
// 0 on success; 1 for invalid data (the value becomes missing).
int read_number(const FormatRef& f, std::string_view text, double* value);
int read_text(const FormatRef& f, std::string_view text, std::string* value);

}  // namespace qor::platform::data
