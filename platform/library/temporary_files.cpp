// Temporary files of member writers: naming, the writer's lock, and the removal of those whose
// writer is gone (a process killed while writing leaves its temporary file behind).
#include "platform/library/temporary_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qor::platform::library {
namespace {
namespace fs = std::filesystem;

constexpr const char* kMarker = ".tmp-";

std::string directory_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string file_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool all_digits(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The writer's process id when name is ".<file>.tmp-<pid>-<n>" (of the given file, when file
// is not empty), else 0.
long temporary_writer(const std::string& name, const std::string& file) {
  if (name.size() < 2 || name[0] != '.') return 0;
  std::size_t at = name.rfind(kMarker);
  if (at == std::string::npos || at < 2) return 0;
  if (!file.empty() && (at - 1 != file.size() || name.compare(1, at - 1, file) != 0)) return 0;
  std::string tail = name.substr(at + std::strlen(kMarker));
  std::size_t dash = tail.find('-');
  if (dash == std::string::npos || dash > 9 || !all_digits(tail.substr(0, dash)) ||
      !all_digits(tail.substr(dash + 1)))
    return 0;
  return std::stol(tail.substr(0, dash));
}

bool process_exists(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Removes the file when its writer is gone: no process holds its lock, and no process of its
// number runs here (which covers a writer between creating its file and locking it).
void remove_if_abandoned(const fs::path& p, long pid) {
  if (pid == ::getpid() || process_exists(pid)) return;
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    std::error_code ec;
    fs::remove(p, ec);
  }
  ::close(fd);
}

void sweep(const std::string& directory, const std::string& file) {
  std::error_code ec;
  fs::directory_iterator it(directory.empty() ? "." : directory, ec);
  if (ec) return;
  for (const fs::directory_entry& e : it) {
    long pid = temporary_writer(e.path().filename().string(), file);
    if (pid > 0 && e.is_regular_file(ec)) remove_if_abandoned(e.path(), pid);
  }
}

}  // namespace

int open_temporary(const std::string& path, std::string* temp_path) {
  static std::atomic<int> counter{0};
  std::string temp = directory_of(path) + "." + file_of(path) + kMarker +
                     std::to_string(::getpid()) + "-" + std::to_string(++counter);
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    return -1;
  }
  *temp_path = temp;
  return fd;
}

void remove_stale_temporaries(const std::string& path) { sweep(directory_of(path), file_of(path)); }

void remove_stale_temporaries_in(const std::string& directory) { sweep(directory, ""); }

std::string temporary_root() {
  std::error_code ec;
  fs::path root = fs::temp_directory_path(ec);
  if (ec || !fs::is_directory(root, ec)) return "/tmp";
  return root.string();
}

}  // namespace qor::platform::library
