// Print redirection and line handles that a module's print block keeps: the log, listing
// and message lines, the output line block, and the selection of output destinations.
#pragma once

namespace qor {

// Output line block: where the session's print lines go and their geometry.
struct QOROUTL {
  void* log_line;
  void* print_line;
  int linesize;
  int pagesize;
};

// Output destinations for xpselec: bit 0 the listing, bit 1 the log, bit 2 the message line.
constexpr unsigned kOutListing = 1u, kOutLog = 2u, kOutMessage = 4u;

int xpopen(void* task);          // opens print output for a task; 0
void xpoutl(QOROUTL* block);     // fills an output line block
void* xpprnl(int which);         // the print (listing) line handle
void* xplogl(int which);         // the log line handle
void* xpmsgl(int which);         // the message line handle
unsigned xpselec(int which, unsigned mask);  // selects destinations; returns the previous mask
// Sets the flag byte at a position (0 to 255) of a line handle's block; other positions are
// ignored. The host gives the positions their meaning.
void xplflag(void* line, int position, int value);

}  // namespace qor
