// The host's print directives: formats a text with its arguments, collecting each argument's
// formatted text so that numbered messages can be recorded as structured events. The
// directives are listed in host/log.h.
#pragma once
#include <cstdarg>
#include <string>
#include <vector>

namespace qor::platform {

// A formatted text with the margins (%m) and break points (%w, blanks are break points too)
// that wrapping uses; positions are offsets into text.
struct FormattedText {
  std::string text;
  std::vector<std::size_t> margins;
  std::vector<std::size_t> breaks;
};

// Appends fmt formatted with ap to out; columns (%t) count from the last line end in out.
void format_append(FormattedText& out, const char* fmt, std::va_list ap,
                   std::vector<std::string>* args);

// Formats fmt with ap; appends each argument's rendering to args when args is not null.
std::string format_directives(const char* fmt, std::va_list ap, std::vector<std::string>* args);

// Splits a formatted text into lines at its line ends and wraps each line longer than
// linesize at its last break point, continuing at the margin in force there.
std::vector<std::string> wrap_lines(const FormattedText& text, int linesize);

// Replaces a leading "%1z"/"%2z"/"%3z" with "ERROR: ", "WARNING: " or "NOTE: ".
std::string apply_level_prefix(const std::string& text);

// The prefix text of a level (1 error, 2 warning, 3 note), empty for others.
const char* level_prefix(int level);

}  // namespace qor::platform
