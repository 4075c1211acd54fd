// Macro variables of the session and their resolution in program text. One table serves the
// whole process (the host symbol routines of host/symbols.h work on it too); it is locked, so
// a submitted program running on another thread reads and sets the same symbols.
#pragma once
#include <cstddef>
#include <string>

namespace qor::platform {

// Sets a macro variable; 0, 1 when the name is read-only (SYSJOBID), 99 when it is not a
// valid name of 1 to 32 characters. Names are case-insensitive.
int set_macro_variable(const std::string& name, const std::string& value);
// Reads a macro variable (SYSJOBID included); false when it is not set.
bool get_macro_variable(const std::string& name, std::string* value);

// Resolves &name and &name. references in statement text. Single-quoted strings are left as
// they are; && stands for & and makes the text be scanned again, so &&var&i reads the
// variable named var followed by the value of i. A reference to a variable that is not set
// is left as it stands and reported with a warning (line and column locate the statement).
// A statement that would grow past kLongestResolvedStatement bytes is an error: false, after
// a message.
constexpr std::size_t kLongestResolvedStatement = 1 << 24;
[[nodiscard]] bool resolve_macro_references(const std::string& text, int line, std::string* out);

}  // namespace qor::platform
