// The host's print directives: formats a text with its arguments, collecting each argument's
// formatted text so that numbered messages can be recorded as structured events.
#pragma once
#include <cstdarg>
#include <string>
#include <vector>

namespace qor::platform {

// Formats fmt with ap; appends each argument's rendering to args when args is not null.
std::string format_directives(const char* fmt, std::va_list ap, std::vector<std::string>* args);

// Replaces a leading "%1z"/"%2z"/"%3z" with "ERROR: ", "WARNING: " or "NOTE: ".
std::string apply_level_prefix(const std::string& text);

}  // namespace qor::platform
