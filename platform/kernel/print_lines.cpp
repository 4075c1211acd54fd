// Print output for tasks: the line handles of the log, listing and message lines, the output
// line block, and the destination selection that module print blocks make.
#include <atomic>

#include "host/options.h"
#include "host/print.h"

namespace qor {
namespace {

struct LineHandle {
  unsigned destination;
  unsigned char flags[256];  // flag bytes by position, as xplflag sets them
};

LineHandle kLogLine{kOutLog, {}};
LineHandle kPrintLine{kOutListing, {}};
LineHandle kMessageLine{kOutMessage, {}};
std::atomic<unsigned> selected{kOutListing | kOutLog | kOutMessage};

long option_or(const char* name, long fallback) {
  long v = fallback;
  return xoptigt(name, &v) == 0 ? v : fallback;
}

}  // namespace

int xpopen(void*) { return 0; }

void xpoutl(QOROUTL* block) {
  if (!block) return;
  block->log_line = &kLogLine;
  block->print_line = &kPrintLine;
  block->linesize = static_cast<int>(option_or("LINESIZE", 132));
  block->pagesize = static_cast<int>(option_or("PAGESIZE", 60));
}

void* xpprnl(int) { return &kPrintLine; }
void* xplogl(int) { return &kLogLine; }
void* xpmsgl(int) { return &kMessageLine; }

unsigned xpselec(int, unsigned mask) { return selected.exchange(mask); }

void xplflag(void* line, int position, int value) {
  if (!line || position < 0 || position > 255) return;
  static_cast<LineHandle*>(line)->flags[position] = static_cast<unsigned char>(value);
}

}  // namespace qor
