// Where log and listing lines go, and the structured record of every numbered message issued.
// Tests read the events instead of matching wording.
#pragma once
#include <atomic>
#include <cstdio>
#include <memory>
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

// A limit on a kind of notes (the run-time notes of a program and its copies): of the notes said
// through it, the first `limit` in the order they reach the log are written, each with its
// event, and the others are not. A note that a thread holds (xplhold) takes its place only when
// its hold is released, so the notes shown follow the order of the log, whichever thread or
// program copy said them first.
class NoteLimit {
 public:
  explicit NoteLimit(int limit) : limit_(limit) {}
  int limit() const { return limit_; }
  // Whether the notes written have filled the limit: a note said from now on is not written,
  // so its caller need not make it.
  bool spent() const { return written_.load(std::memory_order_relaxed) >= limit_; }
  // The notes written so far.
  int written() const { return written_.load(std::memory_order_relaxed); }
  // Takes the place of one note written now; false when the limit is filled.
  bool take() {
    int w = written_.load(std::memory_order_relaxed);
    while (w < limit_)
      if (written_.compare_exchange_weak(w, w + 1, std::memory_order_relaxed)) return true;
    return false;
  }

 private:
  std::atomic<int> written_{0};
  const int limit_;
};

// Numbered message (set, number) to the log as a note that `limit` counts: written with its
// event while the limit has room, or kept in the calling thread's hold, whose release writes it
// while the limit has room then. A hold keeps no more notes of one limit than the limit takes.
void log_limited_note(const std::shared_ptr<NoteLimit>& limit, int set, int number, ...);

// Counts of error lines written since the last reset (used by steps for their result).
int error_line_count();
// The error lines written by the calling thread since it started.
int thread_error_line_count();
void reset_error_line_count();
// Starts the count of internal errors (xebug shows the first ten of a run) anew.
void reset_internal_error_count();

}  // namespace qor::platform
