// Log, listing and message services of the host. Texts use the host's print directives
// (%s %*s %i %li %u %g %c %f %8b %m %n %*t %v ...). Level prefixes: "%1z" error, "%2z" warning,
// "%3z" note. Every numbered message is also recorded as a structured event.
#pragma once
#include <cstdarg>

namespace qor {

int xpslog(const char* fmt, ...);                // a free-text line to the log
int xpsnlog(const char* fmt, ...);               // the same, without ending the line
int xpmlog(int set, int number, ...);            // a numbered message to the log
int xpsout(const char* fmt, ...);                // a free-text line to the listing
int xpmout(int set, int number, ...);            // a numbered message to the listing
int xpsstr(char* buf, int room, const char* fmt, ...);  // format into a buffer; returns length
int xvpsstr(char* buf, int room, const char* fmt, std::va_list ap);
void xebug(const char* fmt, ...);                // internal error (first ten per run logged)
void xprrlog(int status);                        // the text of a host status code to the log

// The text of message (set, number) into buf (room bytes, NUL-terminated); returns its length,
// or -1 when the catalogue has no such message.
int wkread(int set, int number, char* buf, int room);

}  // namespace qor
