// `qor call`: one request to a running server over its socket, or a script of requests run on a
// private stdio server. The result goes to stdout (the instance id for New), the message and
// events to stderr; the exit code tells transport failure (2), the call status, or a failed
// operation (the status item of the answered document).
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/server/requests.h"
#include "platform/server/server.h"

namespace qor::platform {
namespace {

// Turns command words into a request, sends it as a frame and maps the answer to output and an
// exit code. call_command does this once over a socket, while run_script starts a server on two
// pipes and repeats it for each script line. Both go through parse_call and then exchange. The
// read buffer belongs to the connection and must be passed to every exchange on it. Values named
// in a script are kept and put into later lines by words.
int usage() {
  std::fprintf(stderr,
               "usage: qor call --socket PATH CLASS [--instance ID] METHOD|--slot N "
               "[ARG|@FILE|--num V|--none ...] [--log] [--listing]\n"
               "       qor call --script FILE\n");
  return 2;
}

struct Parsed {
  CLSCALL call;
  bool log = false, listing = false;
  // When not empty, the call is incomplete and must not be sent; both callers test this first.
  std::string error;
};

// CLASS [--instance ID] METHOD|--slot N [ARG|@FILE|--num V|--none ...]
Parsed parse_call(const std::vector<std::string>& t) {
  Parsed p;
  bool have_class = false, have_method = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const std::string& a = t[i];
    bool more = i + 1 < t.size();
    if (a == "--instance" && more) {
      p.call.instance = t[++i];
    } else if (a == "--slot" && more && !have_method) {
      // Text that is not a number gives slot 0, just as --num gives 0 for such text.
      p.call.slot = std::atoi(t[++i].c_str());
      have_method = true;
    } else if (a == "--log") {
      p.log = true;
    } else if (a == "--listing") {
      p.listing = true;
    } else if (!have_class) {
      p.call.cls = a;
      have_class = true;
    } else if (!have_method) {
      p.call.method = a;
      have_method = true;
    } else {
      CLSARG arg;
      if (a == "--none") {
        arg.kind = kClsNone;
      } else if (a == "--num" && more) {
        arg.kind = kClsNumber;
        arg.number = std::strtod(t[++i].c_str(), nullptr);
      } else if (a.size() > 1 && a[0] == '@') {
        std::ifstream f(a.substr(1), std::ios::binary);
        if (!f) {
          p.error = "cannot read " + a.substr(1);
          return p;
        }
        std::ostringstream s;
        s << f.rdbuf();
        arg.kind = kClsText;
        arg.text = s.str();
      } else {
        arg.kind = kClsText;
        arg.text = a;
      }
      p.call.args.push_back(std::move(arg));
    }
  }
  if (!have_class || !have_method) p.error = "a class and a method are needed";
  return p;
}

// Sends one request and reads its answer; 2 on transport failure, else the exit code.
int exchange(int in, int out, std::string* buffer, const Parsed& p, std::string* kept) {
  const std::string request = write_request(p.call, "", p.log, p.listing);
  if (request.empty()) {
    std::fprintf(stderr, "qor call: an argument holds text that XML cannot carry\n");
    return 2;
  }
  if (!write_frame(out, request)) {
    std::fprintf(stderr, "qor call: the server cannot be reached\n");
    return 2;
  }
  std::string frame;
  if (!read_frame(in, buffer, &frame)) {
    std::fprintf(stderr, "qor call: the server ended without an answer\n");
    return 2;
  }
  AnswerView v = read_answer(frame);
  if (v.status < 0) {
    std::fprintf(stderr, "qor call: the answer is not an slist document\n");
    return 2;
  }
  // An instance id goes before the result. The value kept for a script is exactly this text,
  // without the line end added below, and it is set even when the call's status or return code
  // then reports a failure.
  const std::string& shown = v.instance.empty() ? v.result : v.instance;
  if (kept) *kept = shown;
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  if (!shown.empty() && shown.back() != '\n') std::fputc('\n', stdout);
  // Flushing here puts the result ahead of the log and messages when both streams go to the same
  // terminal.
  std::fflush(stdout);
  if (!v.log.empty()) std::fwrite(v.log.data(), 1, v.log.size(), stderr);
  if (!v.listing.empty()) std::fwrite(v.listing.data(), 1, v.listing.size(), stdout);
  if (!v.message.empty()) std::fprintf(stderr, "%s\n", v.message.c_str());
  for (const std::string& e : v.events) std::fprintf(stderr, "event %s\n", e.c_str());
  // Checked from the outside in: a bad status gives 2, then the call's own return code is passed
  // on. Last, the result is read as a document itself, and a status of 1 in it gives 1; a result
  // that is no such document ends as 0.
  if (v.status != 0) return 2;
  if (v.rc != 0) return v.rc;
  AnswerView inner = read_answer(v.result);
  return inner.status == 1 ? 1 : 0;
}

// Words of a script line; double quotes group words, $name is replaced by its kept value.
std::vector<std::string> words(const std::string& line,
                               const std::map<std::string, std::string>& kept) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string w;
    // Quoted text is taken as it is, with no escapes and no $ replacement, and "" gives an empty
    // word. Without a closing quote the rest of the line is the word. A quote inside a word is an
    // ordinary character.
    if (line[i] == '"') {
      std::size_t end = line.find('"', i + 1);
      w = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      std::size_t end = line.find_first_of(" \t", i);
      w = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? line.size() : end;
      // A kept value stays one word even if it holds blanks. An unknown $name is left as written.
      if (w.size() > 1 && w[0] == '$' && kept.count(w.substr(1))) w = kept.at(w.substr(1));
    }
    out.push_back(w);
  }
  return out;
}

int run_script(const std::string& file) {
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "qor call: cannot read %s\n", file.c_str());
    return 2;
  }
  // All four pipe ends close on exec, but the copies dup2 makes on 0 and 1 stay open, so the
  // server holds just those two. The parent closes the server's ends after the fork; if it kept
  // the write end of from_server, a read would never see the end after the server stops.
  int to_server[2], from_server[2];
  if (::pipe2(to_server, O_CLOEXEC) != 0 || ::pipe2(from_server, O_CLOEXEC) != 0) return 2;
  pid_t pid = ::fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    ::dup2(to_server[0], 0);
    ::dup2(from_server[1], 1);
    // The child runs this same program again as "qor serve". If that fails, _exit leaves without
    // flushing the output buffers copied from the parent.
    char* argv[] = {const_cast<char*>("qor"), const_cast<char*>("serve"), nullptr};
    ::execv("/proc/self/exe", argv);
    ::_exit(127);
  }
  ::close(to_server[0]);
  ::close(from_server[1]);
  std::map<std::string, std::string> kept;
  std::string buffer, line;
  // The script goes on after a failed line, and the highest code of all lines becomes the exit
  // code.
  int worst = 0;
  while (std::getline(in, line)) {
    std::string name;
    std::size_t eq = line.find('=');
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // Only the first equals sign splits the line: "$id = CLS New" keeps the answer under "id" and
    // runs " CLS New". Equals signs further on stay in the arguments.
    if (line[first] == '$' && eq != std::string::npos) {
      name = line.substr(first + 1, eq - first - 1);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
      line = line.substr(eq + 1);
    }
    Parsed p = parse_call(words(line, kept));
    if (!p.error.empty()) {
      std::fprintf(stderr, "qor call: %s\n", p.error.c_str());
      worst = std::max(worst, 2);
      continue;
    }
    std::string value;
    int rc = exchange(from_server[0], to_server[1], &buffer, p, &value);
    // A transport failure leaves value empty, so the name then stands for an empty word instead of
    // an earlier answer.
    if (!name.empty()) kept[name] = value;
    worst = std::max(worst, rc);
  }
  ::close(to_server[1]);
  // The close above ends the server's input and must come before the wait, or both sides could
  // wait for each other. The server's own exit status does not affect the result.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(from_server[0]);
  return worst;
}

}  // namespace

int connect_socket(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for its null, so one that is too long is refused instead of being cut
  // to another name.
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A failed socket call skips this block, and its negative fd is returned below.
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int call_command(const std::vector<std::string>& arguments) {
  std::string socket_path;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--socket" && i + 1 < arguments.size()) {
      socket_path = arguments[++i];
    } else if (arguments[i] == "--script" && i + 1 < arguments.size()) {
      // A script takes over at once; words before and after it are not used. If --socket is given
      // more than once, the last path counts.
      return run_script(arguments[i + 1]);
    } else {
      rest.push_back(arguments[i]);
    }
  }
  if (socket_path.empty()) return usage();
  Parsed p = parse_call(rest);
  if (!p.error.empty()) {
    std::fprintf(stderr, "qor call: %s\n", p.error.c_str());
    return usage();
  }
  int fd = connect_socket(socket_path);
  if (fd < 0) {
    std::fprintf(stderr, "qor call: cannot connect to %s\n", socket_path.c_str());
    return 2;
  }
  std::string buffer;
  // The socket carries both directions, hence fd twice. A single call has no later line to use the
  // value, so nothing is kept.
  int rc = exchange(fd, fd, &buffer, p, nullptr);
  ::close(fd);
  return rc;
}

}  // namespace qor::platform
