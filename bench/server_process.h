// What the benchmarks that run `qor` share: a run of the command in a directory, the rows of
// a data set it wrote; and for those that talk to `qor serve --socket`: the server started in
// its own process (in a given directory, its error output kept or dropped), a connection to
// it, one request and its answer, and the end of the server with the benchmark.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/classes.h"
#include "platform/server/requests.h"
#include "platform/server/server.h"

namespace qor::bench {

// Runs the qor command in directory with the arguments, its output dropped; its exit status
// (-1 when it could not run).
inline int run_qor_with(const char* qor, const std::string& directory,
                        const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(qor)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(qor, argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the qor command in directory with two arguments; its exit status.
inline int run_qor(const char* qor, const std::string& directory, const char* a1,
                   const char* a2) {
  return run_qor_with(qor, directory, {a1, a2});
}

// The rows of a data set file (the bytes after its header); empty when it cannot be read.
inline std::string dataset_rows(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 40 || data.compare(0, 8, "QOR7BDAT") != 0) return "";
  std::int32_t header = 0;
  std::memcpy(&header, data.data() + 16, sizeof header);
  if (header <= 0 || static_cast<std::size_t>(header) > data.size()) return "";
  return data.substr(static_cast<std::size_t>(header));
}

// The start of an slist document, its root list open.
inline constexpr char kDocumentStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<L "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:noNamespaceSchemaLocation=\"slist.xsd\">\n";

class ServerProcess {
 public:
  // Starts qor serve on the socket path in directory (empty: the current one); connected()
  // tells whether it started.
  ServerProcess(const char* qor, std::string path, const std::string& directory = "",
                bool quiet = false)
      : path_(std::move(path)) {
    ::unlink(path_.c_str());
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
      if (quiet) ::dup2(::open("/dev/null", O_WRONLY), 2);
      ::execl(qor, qor, "serve", "--socket", path_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Up to 30 s: a loaded machine or a profiler slows the start.
    for (int tries = 0; tries < 3000 && fd_ < 0; ++tries) {
      fd_ = platform::connect_socket(path_);
      if (fd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unlink(path_.c_str());
  }

  bool connected() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // One request frame out, one answer frame in, on the server's own connection.
  bool send_frame(const std::string& text) { return platform::write_frame(fd_, text); }
  bool receive_frame(std::string* frame) { return platform::read_frame(fd_, &buffer_, frame); }

  // Sends the call and reads its answer; ok is false when the exchange failed or the answer
  // is not a success of the call.
  platform::AnswerView exchange(const CLSCALL& call, bool* ok = nullptr) {
    platform::AnswerView view;
    std::string frame;
    bool sent = platform::write_frame(fd_, platform::write_request(call, "", false, false)) &&
                platform::read_frame(fd_, &buffer_, &frame);
    if (sent) view = platform::read_answer(frame);
    if (ok) *ok = sent && view.status == 0 && view.rc == 0;
    return view;
  }

 private:
  std::string path_, buffer_;
  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace qor::bench
