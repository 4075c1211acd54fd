// The module print block: the parse control block that xinit hangs on the host's global
// block, with the print, log and message line handles and the DEBUG trace switches.
#pragma once

#include "host/print.h"

namespace qor {

struct QORPCB {
  void* log_line;
  void* print_line;
  QOROUTL output_lines;
  void* message_line;
  unsigned char syntax_trace;    // DEBUG contains SYN
  unsigned char semantic_trace;  // DEBUG contains SEM
};

// Sets up the print block of the calling module; called once by each module entry.
void xinit();
// The print block that xinit made last, or null before the first xinit.
QORPCB* xpcb();

}  // namespace qor
