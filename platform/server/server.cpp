// The component server's loop: connections (stdio or a local socket) send request frames, the
// server answers its own class and New itself and hands every other call to the worker process
// of the instance, one call at a time per worker, and gives each connection its answers in the
// order of its requests. Plain POSIX sockets and poll. The loop never waits on one peer: a
// call for an instance is routed by the items in front of its arguments, its frame is moved
// (not copied) to the worker's queue and written to the worker as the worker reads it, so one
// large request does not hold up the other clients.
#include "platform/server/server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "host/classes.h"
#include "host/log.h"
#include "host/slist_documents.h"
#include "platform/objects/object_monitor.h"
#include "platform/server/requests.h"

namespace qor::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A connection whose answers wait for it beyond these bounds is not read until it reads them:
// a client that sends without reading holds the server's memory to about this much.
constexpr std::size_t kHeldAnswerBytes = 8u << 20;
constexpr std::size_t kHeldRequests = 256;

// Bytes kept as a list of blocks: a large frame grows a block at a time (without the copy of
// all read so far that a growing string makes, all in one turn of the loop), is handed on by
// moving its blocks and goes out a few blocks a write, each freed once written.
class Blocks {
 public:
  static constexpr std::size_t kSmallest = 64u << 10, kLargest = 1u << 20, kTurn = 64u << 10;
  // What routes a request or tells how an answer went stands in its first bytes.
  static constexpr std::size_t kHead = 64u << 10;
  Blocks() = default;
  explicit Blocks(std::string text) { add(std::move(text)); }
  std::size_t size() const { return size_ - skipped_; }
  bool empty() const { return size() == 0; }
  std::size_t count() const { return blocks_.size(); }
  // The first block: the start of the bytes (all of them when count() is 1).
  std::string_view first() const {
    return blocks_.empty() ? std::string_view()
                           : std::string_view(blocks_.front()).substr(skipped_);
  }
  // The first n bytes (all when there are fewer), where a reading needs only the start.
  std::string start(std::size_t n) const {
    std::string text;
    for (std::size_t i = 0; i < blocks_.size() && text.size() < n; ++i) {
      std::string_view b = i == 0 ? first() : std::string_view(blocks_[i]);
      text.append(b.substr(0, n - text.size()));
    }
    return text;
  }
  void append(const char* data, std::size_t n) {
    while (n > 0) {
      if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        // A frame that comes in one read gets a block of its size; a longer one, blocks
        // that grow to kLargest.
        blocks_.emplace_back();
        blocks_.back().reserve(
            blocks_.size() == 1 ? n : std::max(std::min(std::max(size_, kSmallest), kLargest), n));
      }
      std::string& b = blocks_.back();
      std::size_t take = std::min(n, b.capacity() - b.size());
      b.append(data, take);
      data += take;
      n -= take;
      size_ += take;
    }
  }
  // A text added as a block of its own, moved, not copied.
  void add(std::string text) {
    if (text.empty()) return;
    size_ += text.size();
    blocks_.push_back(std::move(text));
  }
  void add(Blocks&& other) {
    if (other.skipped_ > 0) other.blocks_.front().erase(0, other.skipped_);
    for (std::string& b : other.blocks_) add(std::move(b));
    other.clear();
  }
  std::string joined() const {
    std::string text;
    text.reserve(size());
    for (std::size_t i = 0; i < blocks_.size(); ++i)
      text.append(i == 0 ? first() : std::string_view(blocks_[i]));
    return text;
  }
  // All the bytes as one text (a single block is moved out, not copied); the blocks are emptied.
  std::string release() {
    std::string text = count() == 1 && skipped_ == 0 ? std::move(blocks_.front()) : joined();
    clear();
    return text;
  }
  void clear() {
    blocks_.clear();
    size_ = skipped_ = 0;
  }
  // Writes what fd takes now, at most kTurn bytes a write and a turn: a peer that reads as fast
  // as it is written to does not keep the loop from the others (the kernel goes on copying
  // into a socket its reader drains for as much as one write hands it). False when it failed
  // (errno tells).
  bool write_to(int fd) {
    for (std::size_t written = 0; !blocks_.empty() && written < kTurn;) {
      iovec parts[16];
      int count = 0;
      for (std::size_t i = 0, room = kTurn - written; i < blocks_.size() && count < 16 && room > 0;
           ++i) {
        std::size_t from = i == 0 ? skipped_ : 0;
        std::size_t n = std::min(blocks_[i].size() - from, room);
        parts[count++] = {blocks_[i].data() + from, n};
        room -= n;
      }
      ssize_t n = ::writev(fd, parts, count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      if (n <= 0) return false;
      drop(static_cast<std::size_t>(n));
      written += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  std::deque<std::string> blocks_;
  std::size_t size_ = 0;     // the bytes of all blocks
  std::size_t skipped_ = 0;  // the bytes of the first block already written

  void drop(std::size_t n) {
    while (n > 0 && !blocks_.empty()) {
      std::size_t left = blocks_.front().size() - skipped_;
      std::size_t take = std::min(n, left);
      n -= take;
      skipped_ += take;
      if (take == left) {
        size_ -= blocks_.front().size();
        skipped_ = 0;
        blocks_.pop_front();
      }
    }
    if (blocks_.empty()) size_ = skipped_ = 0;
  }
};

struct Slot {
  bool done = false;
  Blocks answer;
};

struct Connection {
  int in = -1, out = -1;
  bool input_open = true;
  bool skipping = false;  // an oversized request is skipped to its zero byte
  Blocks inbuf, outbuf;
  std::deque<std::shared_ptr<Slot>> slots;
};

struct Job {
  std::shared_ptr<Slot> slot;
  Blocks frame;
  Request request;  // what the server read of it
  std::string counter;
  bool ends_worker = false;
  Clock::time_point start;
};

// A worker told to end (its input closed) and not reaped yet. The loop goes on serving the
// others meanwhile; an answer held for it (the Delete that ended it) goes out once it has ended,
// its saves done.
struct Ending {
  pid_t pid = -1;
  std::string number;
  Clock::time_point deadline;
  bool told = false;  // 690/44 logged
  std::shared_ptr<Slot> slot;
  Blocks answer;
};

struct Worker {
  std::string number;
  pid_t pid = -1;
  int fd = -1;
  std::string cls;
  std::deque<Job> queue;  // the front one is running when busy
  bool busy = false;
  Blocks inbuf;          // the answer read so far
  bool made = false;     // New has answered: until then calls for its instance wait in queue
  bool taken = false;    // the worker has read the running call (it may have run)
  bool sending = false;  // the running call's frame (and its zero byte) is being written
};

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  char c = 1;
  ssize_t n = ::write(signal_pipe[1], &c, 1);
  (void)n;
}

std::string refusal(Request& r, int number, const std::vector<std::string>& args) {
  set_call_message(r.call, number, args);
  return write_answer(2, r, {});
}

// True when the process holds a lock on a file (one it waits for does not count), as read from
// /proc/locks: a worker holds the lock of an environment for the whole of a save.
bool holds_file_lock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access;
    long long owner = 0;
    fields >> number >> kind;
    if (kind == "->") continue;
    if (fields >> mode >> access >> owner && owner == pid) return true;
  }
  return false;
}

std::string rc_answer(Request& r, int rc, int number, const std::vector<std::string>& args) {
  r.call.status = rc;
  r.call.result.clear();
  r.call.made.clear();
  set_call_message(r.call, number, args);
  return write_answer(0, r, {});
}

class Server {
 public:
  explicit Server(const ServeOptions& o) : options_(o) {}
  int run();

 private:
  ServeOptions options_;
  int listen_fd_ = -1;
  std::deque<std::unique_ptr<Connection>> connections_;
  std::map<std::string, Worker> workers_;
  std::map<std::string, std::string> instances_;  // id -> class
  std::vector<Ending> ending_;
  unsigned long next_worker_ = 0;
  bool stopping_ = false;

  int open_socket();
  void accept_connection();
  void read_connection(Connection& c);
  void take_request(Connection& c, Blocks frame);
  std::string server_method(Request& r, const std::string& method);
  void new_instance(Request& r, std::string frame, const std::shared_ptr<Slot>& slot);
  bool spawn(Worker& w);
  bool pump(Worker& w);
  bool send(Worker& w);
  void read_worker(Worker& w);
  void worker_ended(std::string number, bool expected, const std::shared_ptr<Slot>& held = nullptr,
                    Blocks held_answer = {});
  void reap();
  void answer(const std::shared_ptr<Slot>& slot, std::string text);
  void answer(const std::shared_ptr<Slot>& slot, Blocks text);
  void flush(Connection& c);
  void stop();
  void finish();
};

int Server::open_socket() {
  const std::string& path = options_.socket;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    xpmlog(kSlxmlMessageSet, objmsg::kSocketFailed, path.c_str(), "the path is too long");
    return 2;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      xpmlog(kSlxmlMessageSet, objmsg::kSocketFailed, path.c_str(), "the path is not a socket");
      return 2;
    }
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live =
        probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (live) {
      xpmlog(kSlxmlMessageSet, objmsg::kSocketHeld, path.c_str());
      return 2;
    }
    ::unlink(path.c_str());  // a stale socket of a server that is gone
  }
  // The socket is bound under a name of its own and listens before it is renamed to its path:
  // a client that sees the path can connect (bound at the path, it would be refused until the
  // server listens).
  std::string bound = path + "~";
  if (bound.size() >= sizeof addr.sun_path) bound = path;
  std::memcpy(addr.sun_path, bound.c_str(), bound.size() + 1);
  if (bound != path) ::unlink(bound.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  mode_t old = ::umask(0177);  // the socket is born with mode 0600, before any client sees it
  int rc =
      listen_fd_ < 0 ? -1 : ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (rc != 0 || ::chmod(bound.c_str(), 0600) != 0 || ::listen(listen_fd_, 64) != 0 ||
      (bound != path && ::rename(bound.c_str(), path.c_str()) != 0)) {
    xpmlog(kSlxmlMessageSet, objmsg::kSocketFailed, path.c_str(), std::strerror(errno));
    if (rc == 0 && bound != path) ::unlink(bound.c_str());
    return 2;
  }
  return 0;
}

void Server::accept_connection() {
  int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
    Request r;
    // The refusal is told when it can be; the connection is closed whether or not it was.
    (void)write_frame(fd, refusal(r, objmsg::kPeer, {std::to_string(cred.uid)}));
    ::close(fd);
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto c = std::make_unique<Connection>();
  c->in = c->out = fd;
  connections_.push_back(std::move(c));
}

void Server::read_connection(Connection& c) {
  char chunk[65536];
  ssize_t n = ::read(c.in, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    c.input_open = false;
    return;
  }
  std::size_t from = 0, size = static_cast<std::size_t>(n);
  while (from < size) {
    const char* zero = static_cast<const char*>(std::memchr(chunk + from, '\0', size - from));
    std::size_t end = zero ? static_cast<std::size_t>(zero - chunk) : size;
    if (!c.skipping) c.inbuf.append(chunk + from, end - from);
    if (!c.skipping && static_cast<long long>(c.inbuf.size()) > options_.max_request) {
      auto slot = std::make_shared<Slot>();
      c.slots.push_back(slot);
      Request r;
      answer(slot, refusal(r, objmsg::kTooLarge, {std::to_string(options_.max_request)}));
      c.inbuf.clear();
      c.skipping = true;
    }
    if (zero) {
      Blocks frame = std::move(c.inbuf);
      c.inbuf.clear();
      if (!c.skipping) take_request(c, std::move(frame));
      c.skipping = false;
      from = end + 1;
    } else {
      from = size;
    }
  }
}

void Server::take_request(Connection& c, Blocks frame) {
  auto slot = std::make_shared<Slot>();
  c.slots.push_back(slot);
  // What routes the call, read from in front of its arguments (in a large request's first
  // bytes); its arguments are the worker's to read.
  Request r;
  int head =
      frame.size() > Blocks::kHead ? read_request_head_in(frame.start(Blocks::kHead), &r) : -1;
  std::string text;  // the whole request, where it is needed
  if (head < 0) {
    text = frame.release();
    r = Request{};
    head = read_request_head(text, &r) ? 1 : 0;
  }
  if (head == 0) return answer(slot, write_answer(2, r, {}));
  CLSCALL& call = r.call;
  // The server's own calls and New are answered here, with their arguments.
  if (call.instance.empty()) {
    if (text.empty()) text = frame.release();
    Request whole;
    if (!read_request(text, &whole)) return answer(slot, write_answer(2, whole, {}));
    r = std::move(whole);
  }
  if (call.instance.empty() && same_text(call.cls, "Server"))
    return answer(slot, server_method(r, call.method));
  if (call.instance.empty()) {
    if (!same_text(call.method, "New") || call.slot >= 0)
      return answer(slot, refusal(r, objmsg::kNeedInstance, {}));
    return new_instance(r, std::move(text), slot);
  }
  std::string number = call.instance.substr(0, call.instance.find('.'));
  auto w = workers_.find(number);
  // A call piped right behind New waits for it in the worker's queue.
  bool after_new = w != workers_.end() && !w->second.made && call.instance == number + ".1";
  if (w == workers_.end() || (!instances_.count(call.instance) && !after_new))
    return answer(slot, rc_answer(r, 8, objmsg::kNoInstance, {call.instance}));
  Job job;
  job.slot = slot;
  job.frame = text.empty() ? std::move(frame) : Blocks(std::move(text));
  job.ends_worker =
      same_text(call.method, "Delete") && call.slot < 0 && call.instance == number + ".1";
  job.counter = instances_[call.instance] +
                "::" + (call.method.empty() ? "slot " + std::to_string(call.slot) : call.method);
  job.request = std::move(r);
  w->second.queue.push_back(std::move(job));
  pump(w->second);
}

std::string Server::server_method(Request& r, const std::string& method) {
  CLSCALL& c = r.call;
  c.status = 0;
  if (same_text(method, "Describe")) {
    if (c.args.size() != 1 || c.args[0].kind != kClsText)
      return refusal(r, objmsg::kServerArgs, {"Describe", "the name of a class"});
    std::string why;
    const CLSCLASS* cls = clsfind(c.args[0].text, &why);
    if (!cls)
      return refusal(
          r, why == "no module offers it" ? objmsg::kUnknownClass : objmsg::kClassUnavailable,
          {c.args[0].text, why});
    c.result = clsdescribe(*cls);
  } else if (same_text(method, "Instances")) {
    for (auto& [id, cls] : instances_) c.result += id + " " + cls + "\n";
  } else if (same_text(method, "Counters")) {
    for (const ObjectCounter& k : object_monitor().counters()) {
      char secs[32];
      std::snprintf(secs, sizeof secs, "%.6f", k.seconds);
      c.result += k.name + " " + std::to_string(k.calls) + " " + secs + "\n";
    }
  } else if (same_text(method, "Shutdown")) {
    stopping_ = true;
  } else {
    return refusal(r, objmsg::kNoMethod,
                   {"Server", method.empty() ? "in slot " + std::to_string(c.slot) : method});
  }
  c.args.clear();
  return write_answer(0, r, {});
}

void Server::new_instance(Request& r, std::string frame, const std::shared_ptr<Slot>& slot) {
  std::string why;
  const CLSCLASS* cls = clsfind(r.call.cls, &why);
  if (!cls)
    return answer(
        slot,
        refusal(r, why == "no module offers it" ? objmsg::kUnknownClass : objmsg::kClassUnavailable,
                {r.call.cls, why}));
  if (!r.call.args.empty())
    return answer(slot,
                  refusal(r, objmsg::kArgCount, {"New", "0", std::to_string(r.call.args.size())}));
  if (static_cast<int>(workers_.size()) >= options_.max_instances)
    return answer(slot, refusal(r, objmsg::kTooMany, {std::to_string(options_.max_instances)}));
  Worker w;
  w.number = std::to_string(++next_worker_);
  w.cls = cls->name;
  if (!spawn(w)) return answer(slot, refusal(r, objmsg::kNoWorker, {std::strerror(errno)}));
  Job job;
  job.slot = slot;
  job.frame.add(std::move(frame));
  job.counter = cls->name + "::New";
  job.request = std::move(r);
  w.queue.push_back(std::move(job));
  Worker& placed = workers_[w.number] = std::move(w);
  pump(placed);
}

// The worker is started without a copy of the server's memory (posix_spawn, not fork): the
// loop, which waits for it, pays the same small cost however much memory the server holds.
bool Server::spawn(Worker& w) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  std::vector<std::string> args = {
      "qor", "--worker", "3", "--worker-id", w.number, "--trace", std::to_string(options_.trace)};
  if (options_.monitor) args.push_back("--monitor");
  for (const std::string& a : options_.worker_arguments) args.push_back(a);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&files, 0, 1);
  posix_spawn_file_actions_adddup2(&files, pair[1], 3);  // a copy left open across exec
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGPIPE}) sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, "/proc/self/exe", &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(pair[1]);
  if (rc != 0) {
    ::close(pair[0]);
    errno = rc;
    return false;
  }
  // The loop writes a call as the worker reads it and reads answers as they come.
  ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  w.pid = pid;
  w.fd = pair[0];
  return true;
}

// Hands the worker its next call when it is idle; false when the worker is gone.
bool Server::pump(Worker& w) {
  if (w.busy || w.queue.empty() || w.fd < 0) return true;
  Job& job = w.queue.front();
  job.start = Clock::now();
  w.busy = true;
  w.taken = false;
  w.sending = true;
  job.frame.add(std::string(1, '\0'));
  if (send(w)) return true;
  w.busy = false;  // the worker did not take the call: it was not run
  worker_ended(w.number, false);
  return false;
}

// Writes what the worker takes now of the running call's frame and its zero byte, and frees the
// frame once it is all written; false when the worker is gone.
bool Server::send(Worker& w) {
  Blocks& frame = w.queue.front().frame;
  if (!frame.write_to(w.fd)) return false;
  w.sending = !frame.empty();
  return true;
}

void Server::read_worker(Worker& w) {
  char chunk[65536];
  ssize_t n = ::read(w.fd, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) return worker_ended(w.number, false);
  std::size_t from = 0, size = static_cast<std::size_t>(n);
  while (from < size) {
    // The mark of a taken call comes before its answer, when nothing else is in the buffer.
    if (w.busy && !w.taken && w.inbuf.empty() && chunk[from] == kWorkerTook) {
      w.taken = true;
      ++from;
      continue;
    }
    const char* zero = static_cast<const char*>(std::memchr(chunk + from, '\0', size - from));
    std::size_t end = zero ? static_cast<std::size_t>(zero - chunk) : size;
    w.inbuf.append(chunk + from, end - from);
    from = end + 1;
    if (!zero || w.queue.empty()) continue;  // an answer no call waits for is dropped
    Blocks frame = std::move(w.inbuf);
    w.inbuf.clear();
    Job job = std::move(w.queue.front());
    w.queue.pop_front();
    w.busy = false;
    count_call(job.counter, std::chrono::duration<double>(Clock::now() - job.start).count());
    // What the server needs stands in front of the result: in the first kHead bytes of a large
    // answer, unless its head is larger than that.
    AnswerView v = frame.count() == 1 ? read_answer_head(frame.first())
                                      : read_answer_head(frame.start(Blocks::kHead));
    if (v.status < 0 && frame.size() > Blocks::kHead) v = read_answer_head(frame.joined());
    bool ran = v.status == 0 && v.rc == 0;
    w.made = true;
    if (ran && !v.instance.empty()) {
      instances_[v.instance] = w.cls;
      if (same_text(job.request.call.method, "New"))
        if (const CLSCLASS* cls = clsfind(w.cls)) name_counters(*cls);
    }
    if (ran && same_text(job.request.call.method, "Delete"))
      instances_.erase(job.request.call.instance);
    if (job.ends_worker && ran) return worker_ended(w.number, true, job.slot, std::move(frame));
    answer(job.slot, std::move(frame));
    if (!ran && job.counter.size() > 5 &&
        job.counter.compare(job.counter.size() - 5, 5, "::New") == 0)
      return worker_ended(w.number, true);  // New failed: the worker holds nothing
    if (!pump(w)) return;
  }
}

// A worker that ended or is ended: its queued calls answer 8, the running one 9, its
// instances are gone. held (with its answer) is answered once the process has ended.
void Server::worker_ended(std::string number, bool expected, const std::shared_ptr<Slot>& held,
                          Blocks held_answer) {
  auto it = workers_.find(number);
  if (it == workers_.end()) return;
  Worker w = std::move(it->second);
  workers_.erase(it);
  if (!expected)
    xpmlog(kSlxmlMessageSet, objmsg::kWorkerEnded, (number + ".1").c_str(), "its process is gone");
  for (Job& job : w.queue) {
    bool running = w.busy && w.taken && &job == &w.queue.front();
    std::string instance =
        job.request.call.instance.empty() ? number + ".1" : job.request.call.instance;
    // A call the worker took may have done its work (a save may be complete): it is not
    // answered "not run" (RC 8) but RC 9; the calls it never took did not run.
    answer(job.slot, running ? rc_answer(job.request, 9, objmsg::kWorkerLost, {instance})
                             : rc_answer(job.request, 8, objmsg::kEndedFirst, {}));
  }
  for (auto i = instances_.begin(); i != instances_.end();)
    i = i->first.substr(0, i->first.find('.')) == number ? instances_.erase(i) : std::next(i);
  if (w.fd >= 0) ::close(w.fd);  // the worker reads its end and ends its instances
  if (w.pid <= 0) {
    if (held) answer(held, std::move(held_answer));
    return;
  }
  Ending e;
  e.pid = w.pid;
  e.number = number;
  e.deadline = Clock::now() + std::chrono::seconds(options_.end_wait);
  e.slot = held;
  e.answer = std::move(held_answer);
  ending_.push_back(std::move(e));
  reap();
}

// The workers told to end that have ended are reaped (their held answers go out). A worker is
// given end_wait seconds; after that it is stopped, unless it is inside a save: it holds an
// environment's lock for the whole of a save, and is let finish it (690/44) and then stopped if
// it still has not ended (690/45).
void Server::reap() {
  const std::string wait = std::to_string(options_.end_wait);
  for (auto it = ending_.begin(); it != ending_.end();) {
    Ending& e = *it;
    int status = 0;
    bool ended = ::waitpid(e.pid, &status, WNOHANG) != 0;
    if (!ended && Clock::now() >= e.deadline) {
      const std::string id = e.number + ".1";
      if (!holds_file_lock(e.pid)) {
        xpmlog(kSlxmlMessageSet, objmsg::kWorkerStopped, id.c_str(), wait.c_str());
        ::kill(e.pid, SIGKILL);
        ::waitpid(e.pid, &status, 0);
        ended = true;
      } else if (!e.told) {
        xpmlog(kSlxmlMessageSet, objmsg::kWorkerSaving, id.c_str(), wait.c_str());
        e.told = true;
      }
    }
    if (!ended) {
      ++it;
      continue;
    }
    if (e.slot) answer(e.slot, std::move(e.answer));
    it = ending_.erase(it);
  }
}

void Server::answer(const std::shared_ptr<Slot>& slot, std::string text) {
  answer(slot, Blocks(std::move(text)));
}

void Server::answer(const std::shared_ptr<Slot>& slot, Blocks text) {
  slot->answer = std::move(text);
  slot->done = true;
}

// The answers a connection has not taken yet: made ones, waiting ones and the unwritten rest.
bool held_back(const Connection& c) {
  std::size_t bytes = c.outbuf.size();
  for (const auto& slot : c.slots) bytes += slot->answer.size();
  return bytes > kHeldAnswerBytes || c.slots.size() > kHeldRequests;
}

void Server::flush(Connection& c) {
  while (!c.slots.empty() && c.slots.front()->done) {
    c.outbuf.add(std::move(c.slots.front()->answer));
    c.outbuf.add(std::string(1, '\0'));
    c.slots.pop_front();
  }
  if (!c.outbuf.write_to(c.out)) {  // the client is gone: nothing more to write to it
    c.outbuf.clear();
    c.input_open = false;
  }
}

// No new calls: queued calls answer 8, running ones finish.
void Server::stop() {
  stopping_ = true;
  for (auto& [number, w] : workers_) {
    while (w.queue.size() > (w.busy ? 1u : 0u)) {
      answer(w.queue.back().slot, rc_answer(w.queue.back().request, 8, objmsg::kEndedFirst, {}));
      w.queue.pop_back();
    }
  }
}

// Every instance is ended (each worker reads the end of its input and deletes its instances),
// the answers go out and the socket goes away.
void Server::finish() {
  std::vector<std::string> numbers;
  for (auto& [number, w] : workers_) numbers.push_back(number);
  for (const std::string& n : numbers) worker_ended(n, true);
  while (!ending_.empty()) {  // all of them end side by side
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    reap();
  }
  for (auto& c : connections_) {
    // Given up after 500 turns in which the client took nothing.
    for (int idle = 0; idle < 500 && (!c->outbuf.empty() || !c->slots.empty());) {
      std::size_t left = c->outbuf.size() + c->slots.size();
      flush(*c);
      if (!c->outbuf.empty()) {
        pollfd p{c->out, POLLOUT, 0};
        ::poll(&p, 1, 20);
      }
      if (!c->slots.empty() && !c->slots.front()->done) break;
      if (c->outbuf.size() + c->slots.size() >= left) ++idle;
    }
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(options_.socket.c_str());
  }
  if (options_.monitor) object_monitor().write_counters();
}

int Server::run() {
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 2;
  struct sigaction sa {};
  sa.sa_handler = &on_signal;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  object_monitor().set_counting(options_.monitor);
  if (options_.socket.empty()) {
    auto c = std::make_unique<Connection>();
    c->in = 0;
    c->out = 1;
    ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
    connections_.push_back(std::move(c));
  } else if (int rc = open_socket(); rc != 0) {
    return rc;
  }
  for (;;) {
    if (stopping_) stop();
    bool busy = false;
    for (auto& [n, w] : workers_) busy = busy || w.busy;
    if (stopping_ && !busy) break;
    std::vector<pollfd> fds;
    fds.push_back({signal_pipe[0], POLLIN, 0});
    if (listen_fd_ >= 0 && !stopping_) fds.push_back({listen_fd_, POLLIN, 0});
    std::size_t first_conn = fds.size();
    for (auto& c : connections_)
      fds.push_back({held_back(*c) ? -1 : c->in,
                     static_cast<short>(c->input_open && !stopping_ ? POLLIN : 0), 0});
    for (auto& c : connections_) fds.push_back({c->outbuf.empty() ? -1 : c->out, POLLOUT, 0});
    std::size_t first_worker = fds.size();
    std::vector<std::string> order;
    for (auto& [n, w] : workers_) {
      fds.push_back({w.fd, static_cast<short>(POLLIN | (w.sending ? POLLOUT : 0)), 0});
      order.push_back(n);
    }
    // While workers end, the loop looks for their ends every few milliseconds.
    int ready = ::poll(fds.data(), fds.size(), ending_.empty() ? 200 : 5);
    if (ready < 0 && errno != EINTR) break;
    reap();
    if (fds[0].revents) {
      char drain[16];
      while (::read(signal_pipe[0], drain, sizeof drain) > 0) {
      }
      stopping_ = true;
    }
    if (listen_fd_ >= 0 && !stopping_ && fds[1].revents & POLLIN) accept_connection();
    for (std::size_t i = 0; i < order.size(); ++i) {
      auto w = workers_.find(order[i]);
      short revents = fds[first_worker + i].revents;
      if (w != workers_.end() && (revents & POLLOUT) && w->second.sending && !send(w->second)) {
        w->second.busy = false;  // the worker did not take the whole call: it was not run
        worker_ended(order[i], false);
        continue;
      }
      w = workers_.find(order[i]);
      if (w != workers_.end() && (revents & ~POLLOUT)) read_worker(w->second);
    }
    std::size_t count = (first_worker - first_conn) / 2;
    for (std::size_t i = 0; i < count; ++i) {
      Connection& c = *connections_[i];
      if ((fds[first_conn + i].revents & (POLLIN | POLLHUP | POLLERR)) && c.input_open &&
          !stopping_ && !held_back(c))
        read_connection(c);
    }
    for (auto& c : connections_) flush(*c);
    // stdio: the end of input stops the server once the calls it brought are answered.
    if (options_.socket.empty()) {
      const Connection& c = *connections_.front();
      if (!c.input_open && c.slots.empty() && c.outbuf.empty()) stopping_ = true;
    }
    for (auto it = connections_.begin(); it != connections_.end();) {
      Connection& c = **it;
      bool drained = !c.input_open && c.slots.empty() && c.outbuf.empty();
      if (drained && options_.socket.size()) {
        ::close(c.in);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  finish();
  return 0;
}

}  // namespace

int run_server(const ServeOptions& options) {
  keep_freed_memory();
  Server server(options);
  return server.run();
}

}  // namespace qor::platform
