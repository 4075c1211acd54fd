// The component server: `qor serve` answers request documents (one slist document and a zero
// byte per frame) over stdio or a local socket, running each instance made by New in a worker
// process of its own; `qor call` is its command-line client.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace qor::platform {

struct ServeOptions {
  std::string socket;  // empty: stdio
  long long max_request = 64LL << 20;
  int max_instances = 64;
  // Seconds a worker is given to end once the server ends it (its instances' saves under
  // AUTOSAVE among them); after that it is stopped, unless it is inside a save.
  int end_wait = 60;
  int trace = 0;
  bool monitor = false;
  std::vector<std::string> worker_arguments;  // qor options handed on to every worker
};

[[nodiscard]] int run_server(const ServeOptions& options);
// Worker mode: requests for the instances of this process over fd; ids begin with prefix.
[[nodiscard]] int run_worker(int fd, const std::string& prefix, int trace, bool monitor);
// Large requests and answers reuse the memory of the ones before them: freed memory up to a
// bound stays with the process rather than going back to the system, which would hand it out
// again a page fault at a time (called by the server and by each worker as they start).
void keep_freed_memory();
// The byte a worker writes when it has read a call, before it runs it (answers never begin with
// it): the server then knows the call may have run.
constexpr char kWorkerTook = '\x01';

// Frames: a document and a zero byte. read_frame keeps what follows the frame in buffer;
// false at the end of input or on an error.
[[nodiscard]] bool read_frame(int fd, std::string* buffer, std::string* frame);
[[nodiscard]] bool write_frame(int fd, const std::string& text);
// The frame that ends at the zero byte at position zero of buffer, taken out of it together
// with its zero byte.
std::string take_frame(std::string* buffer, std::size_t zero);

// A connection to the server's local socket at path; -1 when there is none.
[[nodiscard]] int connect_socket(const std::string& path);

// `qor call ...` (arguments after "call"); the exit code.
[[nodiscard]] int call_command(const std::vector<std::string>& arguments);

}  // namespace qor::platform
