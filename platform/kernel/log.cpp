// Log and listing output: free-text lines, numbered messages from the catalogue, internal
// errors. Each numbered message is also recorded as a structured event.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/log.h"
#include "platform/kernel/log_sink.h"
#include "platform/kernel/message_table.h"
#include "platform/kernel/print_directives.h"

namespace qor::platform {
namespace {

struct Sinks {
  std::mutex mu;
  std::FILE* log = nullptr;
  std::FILE* listing = nullptr;
  std::FILE* events = nullptr;
  bool log_set = false, listing_set = false;
  std::vector<MessageEvent> recorded;
  int errors = 0;
  int bug_count = 0;
  std::string pending_log;  // text of xpsnlog waiting for the end of its line
};

Sinks& sinks() {
  static Sinks s;
  return s;
}

std::FILE* log_file(Sinks& s) { return s.log_set ? s.log : stderr; }
std::FILE* listing_file(Sinks& s) { return s.listing_set ? s.listing : stdout; }

}  // namespace

void set_log_stream(std::FILE* f) {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.log = f;
  s.log_set = true;
}

void set_listing_stream(std::FILE* f) {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.listing = f;
  s.listing_set = true;
}

void set_events_stream(std::FILE* f) {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.events = f;
}

std::vector<MessageEvent> message_events() {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  return s.recorded;
}

void clear_message_events() {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.recorded.clear();
}

void write_log_line(const std::string& raw) {
  auto& s = sinks();
  std::string text = apply_level_prefix(raw);
  std::lock_guard lk(s.mu);
  if (text.rfind("ERROR", 0) == 0) ++s.errors;
  std::string line = s.pending_log + text;
  s.pending_log.clear();
  if (std::FILE* f = log_file(s)) {
    std::fputs(line.c_str(), f);
    std::fputc('\n', f);
    std::fflush(f);
  }
}

void write_listing_line(const std::string& raw) {
  auto& s = sinks();
  std::string text = apply_level_prefix(raw);
  std::lock_guard lk(s.mu);
  if (std::FILE* f = listing_file(s)) {
    std::fputs(text.c_str(), f);
    std::fputc('\n', f);
  }
}

void record_event(const MessageEvent& ev) {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.recorded.push_back(ev);
  if (s.events) {
    std::fprintf(s.events, "%d/%d", ev.set, ev.number);
    for (const auto& a : ev.args) std::fprintf(s.events, " [%s]", a.c_str());
    std::fputc('\n', s.events);
    std::fflush(s.events);
  }
}

int error_line_count() {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  return s.errors;
}

void reset_error_line_count() {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.errors = 0;
  s.bug_count = 0;
}

const char* find_message_text(int set, int number) {
  for (const MessageText* m = kMessageTexts; m->text; ++m)
    if (m->set == set && m->number == number) return m->text;
  return nullptr;
}

namespace {

// Formats a numbered message and records its event; a message without a text prints its
// set and number with the arguments.
std::string numbered_message(int set, int number, std::va_list ap) {
  MessageEvent ev{set, number, {}};
  const char* text = find_message_text(set, number);
  std::string line;
  if (text) {
    line = format_directives(text, ap, &ev.args);
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Message %d/%d", set, number);
    line = buf;
  }
  record_event(ev);
  return line;
}

}  // namespace
}  // namespace qor::platform

namespace qor {

using namespace qor::platform;

int xpslog(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  std::string line = format_directives(fmt, ap, nullptr);
  va_end(ap);
  write_log_line(line);
  return 0;
}

int xpsnlog(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  std::string text = format_directives(fmt, ap, nullptr);
  va_end(ap);
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.pending_log += apply_level_prefix(text);
  return 0;
}

int xpmlog(int set, int number, ...) {
  std::va_list ap;
  va_start(ap, number);
  std::string line = numbered_message(set, number, ap);
  va_end(ap);
  write_log_line(line);
  return 0;
}

int xpsout(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  std::string line = format_directives(fmt, ap, nullptr);
  va_end(ap);
  write_listing_line(line);
  return 0;
}

int xpmout(int set, int number, ...) {
  std::va_list ap;
  va_start(ap, number);
  std::string line = numbered_message(set, number, ap);
  va_end(ap);
  write_listing_line(line);
  return 0;
}

int xvpsstr(char* buf, int room, const char* fmt, std::va_list ap) {
  std::string text = format_directives(fmt, ap, nullptr);
  if (buf && room > 0) {
    std::size_t n = text.size() < static_cast<std::size_t>(room - 1) ? text.size() : room - 1;
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
  }
  return static_cast<int>(text.size());
}

int xpsstr(char* buf, int room, const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  int n = xvpsstr(buf, room, fmt, ap);
  va_end(ap);
  return n;
}

void xebug(const char* fmt, ...) {
  auto& s = sinks();
  {
    std::lock_guard lk(s.mu);
    if (++s.bug_count > 10) return;
  }
  std::va_list ap;
  va_start(ap, fmt);
  std::string text = format_directives(fmt, ap, nullptr);
  va_end(ap);
  write_log_line("%1zInternal error: " + text);
}

void xprrlog(int status) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%%1zHost status 0x%08X.", static_cast<unsigned>(status));
  write_log_line(buf);
}

int wkread(int set, int number, char* buf, int room) {
  const char* text = find_message_text(set, number);
  if (!text) {
    if (buf && room > 0) buf[0] = 0;
    return -1;
  }
  int n = static_cast<int>(std::strlen(text));
  if (buf && room > 0) {
    int m = n < room - 1 ? n : room - 1;
    std::memcpy(buf, text, m);
    buf[m] = 0;
  }
  return n;
}

}  // namespace qor
