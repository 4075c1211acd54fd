// A listing line built in pieces with the host's print directives and written whole.
#pragma once
#include <cstdarg>
#include <string>

#include "host/formats.h"
#include "host/log.h"

namespace qor {

// A number written with a host numeric format of a width (at most 32), leading blanks removed;
// "?" when the format is unknown.
inline std::string format_text(double value, const char* format, int width) {
  XFRINFO info{};
  if (!xfrname(format, 0, kXfNumericFormat, 0, &info)) return "?";
  char field[32];
  if (width > static_cast<int>(sizeof field)) width = sizeof field;
  xpfs(value, info.value, width, field);
  std::string text(field, static_cast<std::size_t>(width));
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

class PrintLine {
 public:
  // Appends a formatted piece; "%+Nt" in a piece advances from the end of the line so far.
  void add(const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    append(fmt, ap);
    va_end(ap);
  }
  // Appends the text of message (set, number) formatted with the arguments.
  void add_message(int set, int number, ...) {
    char fmt[512];
    if (wkread(set, number, fmt, sizeof fmt) < 0) return;
    std::va_list ap;
    va_start(ap, number);
    append(fmt, ap);
    va_end(ap);
  }
  bool empty() const { return text_.empty(); }
  // Writes the line to the listing and starts a new one.
  void flush() {
    xpsout("%s", text_.c_str());
    text_.clear();
  }

 private:
  void append(const char* fmt, std::va_list ap) {
    char piece[1024];
    int n = xvpsstr(piece, sizeof piece, fmt, ap);
    if (n > 0) text_.append(piece, n < static_cast<int>(sizeof piece) ? n : sizeof piece - 1);
  }
  std::string text_;
};

}  // namespace qor
