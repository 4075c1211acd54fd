// A listing line built in pieces with the host's print directives and written whole.
#pragma once
#include <cstdarg>

#include "host/log.h"

namespace qor {

class PrintLine {
 public:
  // Appends a formatted piece; "%+Nt" in a piece advances from the end of the line so far.
  void add(const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    int room = static_cast<int>(sizeof text_) - used_;
    if (room > 1) {
      int n = xvpsstr(text_ + used_, room, fmt, ap);
      used_ += n < room ? n : room - 1;
    }
    va_end(ap);
  }
  // Writes the line to the listing and starts a new one.
  void flush() {
    text_[used_] = 0;
    xpsout("%s", text_);
    used_ = 0;
  }

 private:
  char text_[512];
  int used_ = 0;
};

}  // namespace qor
