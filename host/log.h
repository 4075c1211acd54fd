// Log, listing and message services of the host. Every numbered message written is also
// recorded as a structured event (set, number, arguments).
//
// Print directives: '%' [flags - + 0 blank #] [width | *] [.precision | .* | .-width]
// [l | ll] [W] letter. A '*' takes an int argument before the value.
//   %s  text (NUL-terminated). %Ns reads at most N bytes and pads to N (right-aligned, '-'
//       left); %*s takes (length, text) and prints exactly those bytes (length < 0: up to the
//       NUL); .N cuts to N; .-N pads to N left-aligned (for example "%*.-10s"); "%*.*s"
//       takes (length, cut, text).
//   %Ws UTF-16 text (const char16_t*, NUL-terminated), printed as UTF-8.
//   %i %d int, %li long, %lli long long; %x %X hexadecimal of unsigned.
//   %f %g %e double; a missing value prints as "." or ".A"... Fixed decimals are capped at
//       60. %.99f prints the shortest text that reads back as the same number; %.ABf with
//       70 <= AB < 99 prints at most A significant digits and B decimals without trailing
//       zeros (%.73f: 7 digits, 3 decimals; %10.98f: 9 digits, 8 decimals in 10 columns).
//   %c one byte. %p pointer ("<ptr>" under GENERIC).
//   %8b %*b %b  a blank-padded name of 8, (length) or NUL-terminated bytes, leading and
//       trailing blanks dropped.
//   %u  a name (NUL-terminated), trailing blanks dropped: member and variable names.
//   %v %8v %*v  a name as the language spells it: a plain name as it is, any other as the
//       name literal 'text'n; trailing blanks dropped.
//   %Nt move to column N (from 1); %+Nt advance N columns; %*t and %+*t take N as an int.
//   %m  margin: a wrapped line continues at this column. %w  a preferred break point.
//   %n  line end. %1z %2z %3z  "ERROR: ", "WARNING: ", "NOTE: ". %%  a percent sign.
// Lines longer than option LINESIZE wrap at a blank or %w; notes (texts that begin with
// "%3z") are not written while option NOTES is off.
#pragma once
#include <cstdarg>

namespace qor {

int xpslog(const char* fmt, ...);                // a free-text line to the log
int xpsnlog(const char* fmt, ...);               // the same, without ending the line
int xpmlog(int set, int number, ...);            // a numbered message to the log
int xpsout(const char* fmt, ...);                // a free-text line to the listing
int xpmout(int set, int number, ...);            // a numbered message to the listing
int xpsstr(char* buf, int room, const char* fmt, ...);  // format into a buffer; returns length
int xvpsstr(char* buf, int room, const char* fmt, std::va_list ap);  // the same, a va_list
void xebug(const char* fmt, ...);                // internal error (first ten per run logged)
// Starts the count of internal errors anew: a run inside a step (a RUNPROJECT) shows the first
// ten of its own, whatever the step's earlier runs met.
void xebugnew();
void xprrlog(int status);                        // the text of a host status code to the log
// The number of error lines written to the log since the process began; a step compares two
// readings to learn whether it logged an error.
long xperrors();

// Holding the calling thread's output: while a hold is on, the thread's log and listing lines
// and message events wait in it, in the order written (error lines count at once), until the
// hold is released (written in that order) or dropped. xplhold starts a new hold and returns
// it; xplstop ends holding (the holds stay the caller's); xplrels writes a hold and frees it;
// xpldrop frees it unwritten; xplsize counts the lines and events it keeps; xplheld tells
// whether the calling thread's output is being held.
void* xplhold();
bool xplheld();
void xplstop();
void xplrels(void* hold);
void xpldrop(void* hold);
long xplsize(void* hold);

// The text of message (set, number) into buf (room bytes, NUL-terminated); returns its length,
// or -1 when the catalogue has no such message.
int wkread(int set, int number, char* buf, int room);

}  // namespace qor
