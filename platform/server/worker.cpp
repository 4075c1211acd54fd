// Worker mode of the component server: one process that holds an instance made by New (and the
// instances its methods make), answering the requests the server hands it one at a time over a
// socket pair. The call's numbered messages, log and listing lines come back in its answer.
#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

int run_worker(int fd, const std::string& prefix, int trace, bool monitor) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, SIG_IGN);  // the server ends its workers in order
  ObjectMonitor& objects = object_monitor();
  objects.set_id_prefix(prefix + ".");
  objects.set_trace(trace);
  objects.set_counting(monitor);
  std::string buffer, frame;
  while (read_frame(fd, &buffer, &frame)) {
    Request r;
    AnswerNotes notes;
    int status = 2;
    if (read_request(frame, &r)) {
      std::FILE* log = r.want_log ? std::tmpfile() : nullptr;
      std::FILE* listing = r.want_listing ? std::tmpfile() : nullptr;
      if (log) set_log_stream(log);
      if (listing) set_listing_stream(listing);
      clear_message_events();
      status = objects.call(r.call) == kCallRefused ? 2 : 0;
      for (const MessageEvent& e : message_events()) notes.events.push_back(event_text(e));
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
