// xinit: allocates the module's print block, opens print output, keeps the line handles and
// reads the DEBUG option into the syntax and semantic trace switches.
#include <cstring>

#include "host/module.h"
#include "host/options.h"
#include "host/pool.h"
#include "support/print_block.h"
#include "support/runtime.h"

namespace qor {
namespace {

// Sets the trace switches from the DEBUG option: upper-cased, SYN and SEM anywhere in it.
void read_debug_switches(QORPCB* pcb) {
  pcb->syntax_trace = pcb->semantic_trace = 0;
  long length = xoptclen("DEBUG");
  if (length <= 0) return;
  char local[200];
  std::size_t room = static_cast<std::size_t>(length) + 1;
  char* text = room <= sizeof local ? local : static_cast<char*>(xmtaska(room, kPoolPlain));
  if (!text) return;
  if (xoptcgt("DEBUG", text, static_cast<int>(room)) == 0) {
    int n = static_cast<int>(std::strlen(text));
    if (!vzabl(' ', text, n)) {
      wztxxlt(2, text, text, n);
      pcb->syntax_trace = std::strstr(text, "SYN") != nullptr;
      pcb->semantic_trace = std::strstr(text, "SEM") != nullptr;
    }
  }
  if (text != local) xmtaskf(text, room);
}

}  // namespace

void xinit() {
  // One block serves the process: a later xinit refills it in place, so a module that took
  // the block earlier never reads freed memory.
  auto* pcb = static_cast<QORPCB*>(higlobal()->parse_block);
  if (!pcb) pcb = static_cast<QORPCB*>(xmtaska(sizeof(QORPCB), kPoolCleared));
  if (!pcb) return;
  *pcb = QORPCB{};
  higlobal()->parse_block = pcb;
  xpopen(hipidb()->session_task);
  xpoutl(&pcb->output_lines);
  pcb->print_line = xpprnl(0);
  pcb->log_line = xplogl(0);
  pcb->message_line = xpmsgl(0);
  xpselec(0, ~1u);
  read_debug_switches(pcb);
}

QORPCB* xpcb() { return static_cast<QORPCB*>(higlobal()->parse_block); }

}  // namespace qor
