// Collecting and logging compiler diagnostics (message set 421).
#include "platform/language/diagnostics.h"

#include <cstdarg>

#include "host/log.h"
#include "platform/kernel/print_directives.h"

namespace qor::platform::language {

// Diagnostics past the 200th are dropped silently, so count() also stops at 200.
void Diagnostics::add(int number, int line, int column, std::string arg1, std::string arg2) {
  // A pathological program could produce an error per token; keep the first few hundred.
  if (items_.size() >= 200) return;
  items_.push_back(Diagnostic{number, line, column, std::move(arg1), std::move(arg2)});
}

// A caller can pass an earlier count() as `from` to log what was added since; a start past the end
// logs nothing.
void Diagnostics::log(std::size_t from) const {
  for (std::size_t i = from; i < items_.size(); ++i) {
    const Diagnostic& d = items_[i];
    xpmlog(kCompilerMessageSet, d.number, d.line, d.column, d.arg1.c_str(), d.arg2.c_str());
  }
}

// Each diagnostic is copied, since the map overwrites line and column and the stored positions
// must stay as they were.
void Diagnostics::log(const PositionMap& map) const {
  for (Diagnostic d : items_) {
    std::string method = map(&d.line, &d.column);
    if (method.empty()) {
      xpmlog(kCompilerMessageSet, d.number, d.line, d.column, d.arg1.c_str(), d.arg2.c_str());
      continue;
    }
    std::string t = text(d);
    const std::string position =
        "Line " + std::to_string(d.line) + " column " + std::to_string(d.column);
    // The text was built from the mapped position, so the search uses the same numbers. A message
    // worded without this phrase is logged without the method name.
    std::size_t at = t.find(position);
    if (at != std::string::npos) t.insert(at + position.size(), " (method " + method + ")");
    xpslog("%*s", static_cast<int>(t.size()), t.c_str());
  }
}

// Falls back to a fixed word when the message template cannot be read.
std::string Diagnostics::text(const Diagnostic& d) {
  char fmt[512];
  if (wkread(kCompilerMessageSet, d.number, fmt, sizeof fmt) < 0) return "diagnostic";
  char buf[1024];
  xpsstr(buf, sizeof buf, fmt, d.line, d.column, d.arg1.c_str(), d.arg2.c_str());
  return apply_level_prefix(buf);
}

}  // namespace qor::platform::language
