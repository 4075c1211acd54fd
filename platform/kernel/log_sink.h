// Where log and listing lines go, and the structured record of every numbered message issued.
// Tests read the events instead of matching wording.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace qor::platform {

struct MessageEvent {
  int set = 0;
  int number = 0;
  std::vector<std::string> args;  // each argument as formatted by its directive
  std::string text;               // the message as written, with its level prefix
};

void set_log_stream(std::FILE* f);      // default stderr
void set_listing_stream(std::FILE* f);  // default stdout
// Pages in the listing (the qor command's): PAGESIZE lines each, led by a page header. Off by
// default, so that callers capturing the listing get its lines alone.
void set_listing_pages(bool on);
void set_events_stream(std::FILE* f);   // one line per event; default none
// A routine that sees every listing line as it is written (the HTML destination's copy of the
// listing); none by default. It runs under the listing's lock and must take no other lock but
// its own.
using ListingTap = void (*)(const std::string& line);
void set_listing_tap(ListingTap tap);
// The streams the log and the listing go to now (stderr and stdout unless one was set).
std::FILE* log_stream();
std::FILE* listing_stream();

std::vector<MessageEvent> message_events();
void clear_message_events();

// Writes one finished line; level 1 error, 2 warning, 3 note, 0 plain.
void write_log_line(const std::string& text);
void write_listing_line(const std::string& text);
void record_event(const MessageEvent& ev);

// Counts of error lines written since the last reset (used by steps for their result).
int error_line_count();
// The error lines written by the calling thread since it started.
int thread_error_line_count();
void reset_error_line_count();
// Starts the count of internal errors (xebug shows the first ten of a run) anew.
void reset_internal_error_count();

}  // namespace qor::platform
