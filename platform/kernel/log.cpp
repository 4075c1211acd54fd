// Log and listing output: free-text lines, numbered messages from the catalogue, internal
// errors and status texts. Each numbered message written is also recorded as a structured
// event. Lines are wrapped at option LINESIZE; notes are dropped while option NOTES is off.
// The qor command's listing is made of pages of PAGESIZE lines, each led by a page header
// (the title, the date while option DATE is on, and the page number); pages after the first
// begin with a form feed.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/dates.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/message_format.h"
#include "host/options.h"
#include "host/status.h"
#include "host/text.h"
#include "platform/data/dataset_status.h"
#include "platform/kernel/log_sink.h"
#include "platform/kernel/message_table.h"
#include "platform/kernel/print_directives.h"

namespace qor::platform {
namespace {

constexpr int kMaxBugsShown = 10;

struct Sinks {
  std::recursive_mutex mu;
  std::FILE* log = nullptr;
  std::FILE* listing = nullptr;
  std::FILE* events = nullptr;
  bool log_set = false, listing_set = false;
  std::vector<MessageEvent> recorded;
  int errors = 0;
  long errors_written = 0;  // never reset: xperrors
  int bug_count = 0;
  ListingTap tap = nullptr;  // sees every listing line
  bool paged = false;   // the listing is made of pages
  int page = 0;         // the listing's current page, 0 before its first line
  long page_lines = 0;  // lines written on it
  FormattedText pending_log;  // xpsnlog text waiting for the end of its line
};

// The error lines this thread wrote: a step counts its own, not those of a program that
// another thread runs at the same time.
thread_local int t_errors = 0;

// What a thread writes while it holds its output: log and listing lines and message events, in
// the order written, released later in that order. Error lines count when they are written.
// A limited note (kNote) is its log line and its event together, written or left out as one
// when the hold is released.
struct HeldItem {
  enum Kind : unsigned char { kLog, kListing, kEvent, kNote } kind;
  std::FILE* file;  // the sink the line went to when held
  FormattedText text;
  MessageEvent event;
  std::shared_ptr<NoteLimit> limit = nullptr;  // a note's limit
};
struct HeldOutput {
  std::vector<HeldItem> items;
  // The notes kept per limit: past what the limit takes, a note of it could never be written.
  std::vector<std::pair<const NoteLimit*, int>> notes;
  bool keeps_note(const NoteLimit& limit) {
    for (auto& [l, count] : notes)
      if (l == &limit) return count < limit.limit() ? (++count, true) : false;
    notes.emplace_back(&limit, 1);
    return true;
  }
};
thread_local HeldOutput* t_held = nullptr;

Sinks& sinks() {
  static Sinks* s = new Sinks;  // lives for the process: other statics may log at exit
  return *s;
}

std::FILE* log_file(Sinks& s) { return s.log_set ? s.log : stderr; }
std::FILE* listing_file(Sinks& s) { return s.listing_set ? s.listing : stdout; }

int linesize() {
  long v = 132;
  if (xoptigt("LINESIZE", &v) != 0 || v < 20) v = 132;
  return static_cast<int>(v);
}

bool notes_on() {
  int on = 1;
  return xoptbgt("NOTES", &on) != 0 || on;
}

bool is_note(const char* fmt) { return fmt && std::strncmp(fmt, "%3z", 3) == 0; }

// The header of a listing page: the title on the left, the date (option DATE) and the page
// number on the right of the line, then a blank line.
void start_page(Sinks& s, std::FILE* f) {
  ++s.page;
  int date_on = 1;
  (void)xoptbgt("DATE", &date_on);  // built in: always known
  std::string right = "Page " + std::to_string(s.page);
  if (date_on) right = date_text(std::floor(wzdttme() / 86400)) + "   " + right;
  std::string line = "The QOR System";
  std::size_t width = static_cast<std::size_t>(linesize());
  line += std::string(width > line.size() + right.size() ? width - line.size() - right.size() : 2,
                      ' ');
  line += right;
  if (s.page > 1) std::fputc('\f', f);
  std::fputs(line.c_str(), f);
  std::fputs("\n\n", f);
  s.page_lines = 2;
}

void emit_now(std::FILE* f, const FormattedText& text, bool count_errors, bool paged);

void emit(std::FILE* f, const FormattedText& text, bool count_errors, bool paged = false) {
  if (HeldOutput* held = t_held) {
    // Error lines count now, as they would when written: a step that checks its count finds it.
    if (count_errors)
      for (const std::string& line : wrap_lines(text, linesize()))
        if (line.rfind("ERROR", 0) == 0) {
          auto& s = sinks();
          ++s.errors;
          ++s.errors_written;
          ++t_errors;
        }
    held->items.push_back(
        {paged ? HeldItem::kListing : HeldItem::kLog, f, text, MessageEvent{}});
    return;
  }
  emit_now(f, text, count_errors, paged);
}

void emit_now(std::FILE* f, const FormattedText& text, bool count_errors, bool paged) {
  auto& s = sinks();
  long pagesize = 60;
  bool listing = paged;  // only listing lines are written paged
  paged = paged && s.paged;
  if (paged && (xoptigt("PAGESIZE", &pagesize) != 0 || pagesize < 3)) pagesize = 60;
  for (const std::string& line : wrap_lines(text, linesize())) {
    if (count_errors && line.rfind("ERROR", 0) == 0) {
      ++s.errors;
      ++s.errors_written;
      ++t_errors;
    }
    if (listing && s.tap) s.tap(line);
    if (f) {
      if (paged && (s.page == 0 || s.page_lines >= pagesize)) {
        if (line.empty()) continue;  // a page never begins with a blank line
        start_page(s, f);
      }
      std::fputs(line.c_str(), f);
      std::fputc('\n', f);
      if (listing) ++s.page_lines;  // a page counts the listing's lines, never the log's
    }
  }
  if (f) std::fflush(f);
}

// The pending log line finished with text (the pending line is then empty); the caller holds
// the sinks' lock.
FormattedText finished_line(Sinks& s, FormattedText text) {
  FormattedText line = std::move(s.pending_log);
  s.pending_log = {};
  std::size_t shift = line.text.size();
  line.text += text.text;
  for (auto m : text.margins) line.margins.push_back(m + shift);
  for (auto b : text.breaks) line.breaks.push_back(b + shift);
  return line;
}

// Finishes the pending log line with text and writes it.
void finish_log_line(FormattedText text) {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  emit(log_file(s), finished_line(s, std::move(text)), true);
}

// Formats fmt after the pending log text so that columns count from the line start.
FormattedText format_log(const char* fmt, std::va_list ap, std::vector<std::string>* args) {
  auto& s = sinks();
  FormattedText out;
  {
    std::lock_guard lk(s.mu);
    out.text = s.pending_log.text;
  }
  std::size_t skip = out.text.size();
  format_append(out, fmt, ap, args);
  out.text.erase(0, skip);
  for (auto& m : out.margins) m -= skip;
  for (auto& b : out.breaks) b -= skip;
  return out;
}

FormattedText format_plain(const char* fmt, std::va_list ap, std::vector<std::string>* args) {
  FormattedText out;
  format_append(out, fmt, ap, args);
  return out;
}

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
  s.page = 0;  // a new listing starts at page 1
}

std::FILE* log_stream() {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  return log_file(s);
}

std::FILE* listing_stream() {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  return listing_file(s);
}

void set_listing_tap(ListingTap tap) {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.tap = tap;
}

void set_listing_pages(bool on) {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.paged = on;
  s.page = 0;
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
  FormattedText t;
  t.text = apply_level_prefix(raw);
  finish_log_line(std::move(t));
}

void write_listing_line(const std::string& raw) {
  auto& s = sinks();
  FormattedText t;
  t.text = apply_level_prefix(raw);
  std::lock_guard lk(s.mu);
  emit(listing_file(s), t, false, true);
}

namespace {
void record_event_now(const MessageEvent& ev);
}  // namespace

void record_event(const MessageEvent& ev) {
  if (HeldOutput* held = t_held) {
    held->items.push_back({HeldItem::kEvent, nullptr, FormattedText{}, ev});
    return;
  }
  record_event_now(ev);
}

namespace {
void record_event_now(const MessageEvent& ev) {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.recorded.push_back(ev);
  if (s.events) {
    std::fprintf(s.events, "%d/%d", ev.set, ev.number);
    // One line per event: a control character in an argument (a newline in a name) is
    // written escaped, so that it cannot end the line or forge another event.
    for (const auto& a : ev.args) {
      std::string shown;
      for (unsigned char c : a) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\x%02X", c);
          shown += esc;
        } else {
          shown += static_cast<char>(c);
        }
      }
      std::fprintf(s.events, " [%s]", shown.c_str());
    }
    std::fputc('\n', s.events);
    std::fflush(s.events);
  }
}

}  // namespace

int error_line_count() {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  return s.errors;
}

int thread_error_line_count() { return t_errors; }

void reset_error_line_count() {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.errors = 0;
}

void reset_internal_error_count() {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  s.bug_count = 0;
}

const char* find_message_text(int set, int number) {
  for (const MessageText* m = kMessageTexts; m->text; ++m)
    if (m->set == set && m->number == number) return m->text;
  return nullptr;
}

namespace {

// Formats a numbered message and its event; a message without a text prints its set and
// number. Returns false when the message is a note and notes are off.
bool format_numbered(int set, int number, std::va_list ap, bool to_log, FormattedText* out,
                     MessageEvent* ev) {
  const char* text = find_message_text(set, number);
  if (is_note(text) && !notes_on()) return false;
  *ev = MessageEvent{set, number, {}, {}};
  if (text) {
    *out = to_log ? format_log(text, ap, &ev->args) : format_plain(text, ap, &ev->args);
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Message %d/%d", set, number);
    out->text = buf;
  }
  ev->text = out->text;
  return true;
}

// Formats a numbered message and records its event (format_numbered).
bool numbered_message(int set, int number, std::va_list ap, bool to_log, FormattedText* out) {
  MessageEvent ev;
  if (!format_numbered(set, number, ap, to_log, out, &ev)) return false;
  record_event(ev);
  return true;
}

// A limited note written now, when its limit still has room: its event, then its line.
void write_note_now(NoteLimit& limit, const MessageEvent& ev, FormattedText text, bool pending) {
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  if (!limit.take()) return;
  record_event_now(ev);
  emit_now(log_file(s), pending ? finished_line(s, std::move(text)) : text, true, false);
}

}  // namespace

void log_limited_note(const std::shared_ptr<NoteLimit>& limit, int set, int number, ...) {
  if (!limit || limit->spent()) return;
  HeldOutput* held = t_held;
  if (held && !held->keeps_note(*limit)) return;
  std::va_list ap;
  va_start(ap, number);
  FormattedText t;
  MessageEvent ev;
  const bool shown = format_numbered(set, number, ap, true, &t, &ev);
  va_end(ap);
  if (!shown) return;
  if (!held) {
    write_note_now(*limit, ev, std::move(t), true);
    return;
  }
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  held->items.push_back(
      {HeldItem::kNote, log_file(s), finished_line(s, std::move(t)), std::move(ev), limit});
}

}  // namespace qor::platform

namespace qor {

using namespace qor::platform;

int xpslog(const char* fmt, ...) {
  if (is_note(fmt) && !notes_on()) return 0;
  std::va_list ap;
  va_start(ap, fmt);
  FormattedText t = format_log(fmt, ap, nullptr);
  va_end(ap);
  finish_log_line(std::move(t));
  return 0;
}

int xpsnlog(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  FormattedText t = format_log(fmt, ap, nullptr);
  va_end(ap);
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  std::size_t shift = s.pending_log.text.size();
  s.pending_log.text += t.text;
  for (auto m : t.margins) s.pending_log.margins.push_back(m + shift);
  for (auto b : t.breaks) s.pending_log.breaks.push_back(b + shift);
  return 0;
}

int xpmlog(int set, int number, ...) {
  std::va_list ap;
  va_start(ap, number);
  FormattedText t;
  bool shown = numbered_message(set, number, ap, true, &t);
  va_end(ap);
  if (shown) finish_log_line(std::move(t));
  return 0;
}

int xpsout(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  FormattedText t = format_plain(fmt, ap, nullptr);
  va_end(ap);
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  emit(listing_file(s), t, false, true);
  return 0;
}

int xpmout(int set, int number, ...) {
  std::va_list ap;
  va_start(ap, number);
  FormattedText t;
  bool shown = numbered_message(set, number, ap, false, &t);
  va_end(ap);
  if (!shown) return 0;
  auto& s = sinks();
  std::lock_guard lk(s.mu);
  emit(listing_file(s), t, false, true);
  return 0;
}

int xvpsstr(char* buf, int room, const char* fmt, std::va_list ap) {
  std::string text = format_directives(fmt, ap, nullptr);
  if (buf && room > 0) {
    // A text longer than the room is cut before the character that would not fit whole; the
    // bytes that character leaves are blanks.
    const auto room_left = static_cast<std::size_t>(room - 1);
    auto n = static_cast<std::size_t>(
        character_cut(text.data(), static_cast<int>(text.size()), room - 1));
    std::memcpy(buf, text.data(), n);
    if (text.size() > room_left) {
      std::memset(buf + n, ' ', room_left - n);
      n = room_left;
    }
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
  int count;
  {
    std::lock_guard lk(s.mu);
    count = ++s.bug_count;
  }
  if (count > kMaxBugsShown + 1) return;
  if (count == kMaxBugsShown + 1) {
    xpmlog(1, 10, kMaxBugsShown);
    return;
  }
  std::va_list ap;
  va_start(ap, fmt);
  std::string text = format_directives(fmt, ap, nullptr);
  va_end(ap);
  xpmlog(1, 9, text.c_str());
}

void xprrlog(int status) {
  // Data set status codes have their own numbered messages.
  if (int m = qor::platform::data::dataset_status_message(status)) {
    xpmlog(203, m);
    return;
  }
  auto code = static_cast<std::uint32_t>(status);
  if (const char* text = status_text(code)) xpmlog(1, 11, text, code);
  else xpmlog(1, 12, code);
}

namespace {

// Holds released or dropped, kept for the thread's next xplhold: a pricing pass holds the output
// of every instrument, a few hundred at a time, and most keep nothing. A hold that kept many
// lines is freed rather than kept with its room.
struct SpareHolds {
  static constexpr std::size_t kMost = 2048, kMostItemRoom = 16;
  std::vector<HeldOutput*> holds;
  ~SpareHolds() {
    for (HeldOutput* h : holds) delete h;
  }
  HeldOutput* take() {
    if (holds.empty()) return new HeldOutput;
    HeldOutput* h = holds.back();
    holds.pop_back();
    return h;
  }
  void give(HeldOutput* h) {
    if (holds.size() >= kMost || h->items.capacity() > kMostItemRoom) {
      delete h;
      return;
    }
    h->items.clear();
    h->notes.clear();
    try {
      holds.push_back(h);
    } catch (const std::bad_alloc&) {
      delete h;
    }
  }
};
thread_local SpareHolds t_spare_holds;

}  // namespace

// Starts holding the calling thread's output in a new hold, which it returns.
void* xplhold() {
  HeldOutput* hold = t_spare_holds.take();  // owned by the caller until released or dropped
  t_held = hold;
  return hold;
}

// Whether the calling thread's output is being held now.
bool xplheld() { return t_held != nullptr; }

// Ends holding: the calling thread's output is written again as it comes.
void xplstop() { t_held = nullptr; }

// Writes what a hold kept, in the order it came, and frees the hold.
void xplrels(void* hold) {
  auto* held = static_cast<HeldOutput*>(hold);
  if (!held) return;
  if (t_held == held) t_held = nullptr;
  auto& s = sinks();
  for (const HeldItem& item : held->items) {
    if (item.kind == HeldItem::kEvent) {
      record_event_now(item.event);
    } else if (item.kind == HeldItem::kNote) {
      // Its place under the limit is taken now, in the order the log gets it.
      write_note_now(*item.limit, item.event, item.text, false);
    } else {
      std::lock_guard lk(s.mu);
      // The errors were counted when the lines were held.
      emit_now(item.file, item.text, false, item.kind == HeldItem::kListing);
    }
  }
  t_spare_holds.give(held);
}

// The lines and events a hold keeps.
long xplsize(void* hold) {
  auto* held = static_cast<HeldOutput*>(hold);
  return held ? static_cast<long>(held->items.size()) : 0;
}

// Frees a hold without writing what it kept.
void xpldrop(void* hold) {
  auto* held = static_cast<HeldOutput*>(hold);
  if (t_held == held) t_held = nullptr;
  if (held) t_spare_holds.give(held);
}

void xebugnew() { platform::reset_internal_error_count(); }

long xperrors() {
  auto& s = platform::sinks();
  std::lock_guard lk(s.mu);
  return s.errors_written;
}

int wkread(int set, int number, char* buf, int room) {
  const char* text = find_message_text(set, number);
  if (!text) {
    if (buf && room > 0) buf[0] = 0;
    return -1;
  }
  int n = static_cast<int>(std::strlen(text));
  if (buf && room > 0) {
    int m = character_cut(text, n, room - 1);
    std::memcpy(buf, text, m);
    if (n > room - 1) {
      std::memset(buf + m, ' ', static_cast<std::size_t>(room - 1 - m));
      m = room - 1;
    }
    buf[m] = 0;
  }
  return n;
}

namespace {

int format_message(char* buf, int room, int set, int number, bool level, std::va_list ap) {
  const char* text = find_message_text(set, number);
  if (!text) {
    if (buf && room > 0) buf[0] = 0;
    return -1;
  }
  if (!level && text[0] == '%' && text[1] >= '1' && text[1] <= '3' && text[2] == 'z') text += 3;
  return xvpsstr(buf, room, text, ap);
}

}  // namespace

int xpmstr(char* buf, int room, int set, int number, ...) {
  std::va_list ap;
  va_start(ap, number);
  int n = format_message(buf, room, set, number, true, ap);
  va_end(ap);
  return n;
}

int xpmtext(char* buf, int room, int set, int number, ...) {
  std::va_list ap;
  va_start(ap, number);
  int n = format_message(buf, room, set, number, false, ap);
  va_end(ap);
  return n;
}

}  // namespace qor
