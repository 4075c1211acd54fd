// Worker mode of the component server: one process that holds an instance made by New (and the
// instances its methods make), answering the requests the server hands it one at a time over a
// socket pair. The call's numbered messages, log and listing lines come back in its answer.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/slist_documents.h"
#include "platform/kernel/log_sink.h"
#include "platform/objects/object_monitor.h"
#include "platform/server/requests.h"
#include "platform/server/server.h"

namespace qor::platform {
namespace {

std::string read_all(std::FILE* f) {
  std::string out;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

std::string event_text(const MessageEvent& e) {
  std::string s = std::to_string(e.set) + "/" + std::to_string(e.number);
  for (const std::string& a : e.args) s += " " + a;
  return s;
}

// The status and message of an slist document: its first two items, in front of its result
// list (where the reading stops).
class DocumentHead : public SlxmlItems {
 public:
  bool has_status = false;
  double status = 0;
  std::string message;
  bool list_start(const char*, int) override { return false; }
  bool list_end() override { return false; }
  bool text(const char* name, int name_len, const char* t, int n) override {
    if (name_len == 7 && same_text(std::string_view(name, 7), "message"))
      message.assign(t, static_cast<std::size_t>(n));
    return true;
  }
  bool number(const char* name, int name_len, double value) override {
    if (name_len == 6 && same_text(std::string_view(name, 6), "status")) {
      has_status = true;
      status = value;
    }
    return true;
  }
};

// The numbered messages of a failure: the call's errors, then its warnings.
std::vector<const MessageEvent*> failure_reasons(const std::vector<MessageEvent>& events) {
  std::vector<const MessageEvent*> out;
  for (const char* level : {"ERROR", "WARNING"})
    for (const MessageEvent& e : events)
      if (e.text.rfind(level, 0) == 0) out.push_back(&e);
  return out;
}

// The message of a failure with the numbered messages the log got, each as "[set/number] text"
// (a message that is already the text gets its number in front); a failure that issued
// nothing says so with a numbered message of its own.
std::string with_reasons(const std::string& own, const std::vector<const MessageEvent*>& reasons,
                         const CLSCALL& call, std::vector<std::string>* events,
                         bool number_own) {
  std::string message = own;
  for (const MessageEvent* e : reasons) {
    std::string tag = "[" + std::to_string(e->set) + "/" + std::to_string(e->number) + "] ";
    std::size_t at = message.find(e->text);
    if (at != std::string::npos) {
      if (message.compare(at >= tag.size() ? at - tag.size() : 0, tag.size(), tag) != 0)
        message.insert(at, tag);
      continue;
    }
    message += '\n';  // the first line is the call's own message, empty when it has none
    message += tag + e->text;
  }
  // A failure that logged no numbered message carries one: its own message stays the first
  // line, the numbered one follows (or stands alone when there is none). A document's own
  // failure message (a Risk or list method) is its answer as it stands.
  if (reasons.empty() && message.rfind("[", 0) != 0 && (number_own || message.empty())) {
    const int number = message.empty() ? objmsg::kFailedSilently : objmsg::kFailedUnnumbered;
    std::string event;
    std::string line = "[" + std::to_string(kSlxmlMessageSet) + "/" + std::to_string(number) +
                       "] " + object_message(number, {call.cls + "::" + call.method}, &event);
    message = message.empty() ? line : message + "\n" + line;
    events->push_back(event);
  }
  return message;
}

// A failed call answers why: the call's own message (RC not 0), or the message item of the
// slist document it answered (status item not 0), carries the numbered messages the call
// wrote to the log.
void give_reasons(CLSCALL& call, const std::vector<MessageEvent>& events,
                  std::vector<std::string>* notes) {
  std::vector<const MessageEvent*> reasons = failure_reasons(events);
  if (call.status != 0) {
    if (call.status != 3) call.message = with_reasons(call.message, reasons, call, notes, true);
    return;
  }
  if (call.status_answers || call.result.rfind("<?xml", 0) != 0) return;
  DocumentHead head;
  slxml_read_items(call.result.data(), static_cast<int>(call.result.size()), nullptr, head);
  // Status 1 is a failure; other values are answers of their own (CheckFile's 2, say).
  if (!head.has_status || head.status != 1) return;
  int status = static_cast<int>(head.status);
  SLXMLDOC was, now;
  if (createXMLheader(was, status, head.message.data(), static_cast<int>(head.message.size())) !=
          0 ||
      call.result.compare(0, was.text.size(), was.text) != 0)
    return;
  std::string message = with_reasons(head.message, reasons, call, notes, false);
  if (message == head.message ||
      createXMLheader(now, status, message.data(), static_cast<int>(message.size())) != 0)
    return;
  call.result.replace(0, was.text.size(), now.text);
}

}  // namespace

std::string take_frame(std::string* buffer, std::size_t zero) {
  std::string frame;
  if (zero + 1 == buffer->size()) {  // the usual case: the frame is all there is, moved whole
    frame.swap(*buffer);
    frame.pop_back();
  } else {
    frame.assign(*buffer, 0, zero);
    buffer->erase(0, zero + 1);
  }
  return frame;
}

// Only the bytes each read adds are searched for the zero byte: a large frame that comes in
// many reads is scanned once.
bool read_frame(int fd, std::string* buffer, std::string* frame) {
  std::size_t zero = buffer->find('\0');
  while (zero == std::string::npos) {
    char chunk[65536];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    std::size_t from = buffer->size();
    buffer->append(chunk, static_cast<std::size_t>(n));
    if (const void* z = std::memchr(chunk, '\0', static_cast<std::size_t>(n)))
      zero = from + static_cast<std::size_t>(static_cast<const char*>(z) - chunk);
  }
  *frame = take_frame(buffer, zero);
  return true;
}

// The text and its zero byte go out together without a copy of the text.
bool write_frame(int fd, const std::string& text) {
  static char zero_byte = '\0';
  std::size_t done = 0;
  const std::size_t total = text.size() + 1;
  while (done < total) {
    iovec parts[2];
    int count = 0;
    if (done < text.size())
      parts[count++] = {const_cast<char*>(text.data()) + done, text.size() - done};
    parts[count++] = {&zero_byte, 1};
    ssize_t n = ::writev(fd, parts, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void keep_freed_memory() {
  // Blocks up to 32 MiB (the most the allocator takes) come from the heap rather than from
  // mappings of their own, and up to 256 MiB freed at its top stays there.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

int run_worker(int fd, const std::string& prefix, int trace, bool monitor) {
  keep_freed_memory();
  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, SIG_IGN);  // the server ends its workers in order
  ObjectMonitor& objects = object_monitor();
  objects.set_id_prefix(prefix + ".");
  objects.set_trace(trace);
  objects.set_counting(monitor);
  std::string buffer, frame;
  while (read_frame(fd, &buffer, &frame)) {
    // The call is taken: from here on it may run, and a worker that dies has not left it undone.
    static const char taken = kWorkerTook;
    if (::write(fd, &taken, 1) != 1) break;
    Request r;
    AnswerNotes notes;
    int status = 2;
    if (read_request(frame, &r)) {
      std::FILE* log = r.want_log ? std::tmpfile() : nullptr;
      std::FILE* listing = r.want_listing ? std::tmpfile() : nullptr;
      if (log) set_log_stream(log);
      if (listing) set_listing_stream(listing);
      clear_message_events();
      UnchangedArguments sent(r, frame);
      status = objects.call(r.call) == kCallRefused ? 2 : 0;
      sent.mark(&r);
      std::vector<MessageEvent> events = message_events();
      for (const MessageEvent& e : events) notes.events.push_back(event_text(e));
      if (status == 0) give_reasons(r.call, events, &notes.events);
      if (log) {
        std::fflush(log);
        set_log_stream(stderr);
        notes.log = read_all(log);
        std::fclose(log);
      }
      if (listing) {
        std::fflush(listing);
        set_listing_stream(stdout);
        notes.listing = read_all(listing);
        std::fclose(listing);
      }
    }
    if (!write_frame(fd, write_answer(status, r, notes))) break;
  }
  objects.end_all();
  if (monitor) objects.write_counters();
  return 0;
}

}  // namespace qor::platform
