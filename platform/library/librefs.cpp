// Libref table and member paths. WORK is created on first use under the system temporary
// directory and removed (only that directory, which this process created) at exit. QORUSER,
// unless a LIBNAME assigns it, is the directory of option variable QORUSER (default: .qor in
// the user's home) once that directory exists; make_qoruser_directory makes it for a writer.
#include "platform/library/librefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "host/options.h"
#include "platform/library/temporary_files.h"

namespace qor::platform {
namespace fs = std::filesystem;
namespace {

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

constexpr char kWorkLock[] = ".qorwork.lock";
constexpr char kWorkNew[] = ".qorwork.new";  // the lock file before it is locked and named
constexpr char kWorkGone[] = ".gone";

bool ends_with(const std::string& name, const std::string& suffix) {
  return name.size() > suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// True when a WORK directory without its lock file was left by a process killed while it made
// it: it holds nothing but the unnamed lock file, and it was last changed long before now (a
// process that makes its directory names the lock file a moment later).
bool abandoned_start(const fs::path& directory) {
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() != kWorkNew) return false;
  if (ec) return false;
  auto changed = fs::last_write_time(directory, ec);
  return !ec && fs::file_time_type::clock::now() - changed > std::chrono::minutes(1);
}

// Removes the WORK directories of processes that are gone: each process holds a lock on the
// file .qorwork.lock in its WORK directory while it lives, so a directory whose lock can be
// taken belongs to a process that was killed; one renamed to "<name>.gone" belongs to a process
// that was removing it at its end. Other directories without the file are left alone (a process
// that is starting has not made its lock file yet) unless abandoned_start finds them left.
void remove_orphaned_work(const std::string& root) {
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind("qorwork-", 0) != 0 || !it->is_directory(ec)) continue;
    if (ends_with(name, kWorkGone)) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
      continue;
    }
    int fd = ::open((it->path() / kWorkLock).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      if (abandoned_start(it->path())) {
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
      }
      continue;
    }
    bool orphaned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    std::error_code ignored;
    if (orphaned) fs::remove_all(it->path(), ignored);
  }
}

struct WorkDirectory {
  std::string path;
  int lock = -1;
  WorkDirectory() {
    std::string root = library::temporary_root();
    remove_orphaned_work(root);
    std::string base = root + "/qorwork-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    if (!::mkdtemp(buf.data())) return;
    path = buf.data();
    // The lock file gets its name only once it is locked (a second link to the locked file):
    // another process starting at the same moment must never find it unlocked and take the new
    // directory for an orphan.
    const std::string fresh = path + "/" + kWorkNew;
    lock = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (lock >= 0 &&
        (::flock(lock, LOCK_EX) != 0 || ::link(fresh.c_str(), (path + "/" + kWorkLock).c_str()) != 0)) {
      ::close(lock);
      lock = -1;
    }
    ::unlink(fresh.c_str());
  }
  // The directory is emptied but for its lock file, then renamed to "<name>.gone" and removed:
  // a process stopped at any point of this leaves either a directory with its lock file (free
  // once the process is gone) or one named as gone, and the next process removes either. (A
  // directory whose lock file went first would be left for good.)
  ~WorkDirectory() {
    if (!path.empty()) {
      std::error_code ec;
      std::vector<fs::path> entries;
      for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != kWorkLock) entries.push_back(it->path());
      for (const fs::path& entry : entries) {
        std::error_code ignored;
        fs::remove_all(entry, ignored);
      }
      std::string gone = path + kWorkGone;
      fs::rename(path, gone, ec);
      fs::remove_all(ec ? path : gone, ec);
    }
    if (lock >= 0) ::close(lock);
  }
};

struct Assignment {
  std::string directory;               // the first of directories
  std::vector<std::string> directories;  // more than one for a concatenation
  std::string engine;
};

struct Table {
  std::mutex mu;
  std::map<std::string, Assignment> dirs;
};

Table& table() {
  static Table t;
  return t;
}

// The directory of the QORUSER library when no LIBNAME assigned it, made when make is set;
// false when there is no home to put it in, or it does not exist (and is not made).
bool qoruser_directory(std::string* dir, bool make) {
  char buf[1024];
  int length = 0;
  std::string d;
  if (wzosvar("QORUSER", buf, sizeof buf, &length) == 0 && length > 0) {
    d.assign(buf, static_cast<std::size_t>(length));
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return false;
    d = std::string(home) + "/.qor";
  }
  std::error_code ec;
  if (make) fs::create_directories(d, ec);
  if (!fs::is_directory(d, ec)) return false;
  *dir = fs::absolute(d, ec).string();
  return true;
}

// The assignment of a libref (upper case), QORUSER's default made on its first use; the
// table's mutex is held.
std::map<std::string, Assignment>::iterator find_assignment(Table& t, const std::string& key) {
  auto it = t.dirs.find(key);
  std::string dir;
  if (it == t.dirs.end() && key == "QORUSER" && qoruser_directory(&dir, false))
    it = t.dirs.emplace(key, Assignment{dir, {dir}, "V9"}).first;
  return it;
}

}  // namespace

int make_qoruser_directory() {
  auto& t = table();
  std::lock_guard lk(t.mu);
  if (t.dirs.count("QORUSER")) return 0;
  std::string dir;
  if (!qoruser_directory(&dir, true)) return 1;
  t.dirs.emplace("QORUSER", Assignment{dir, {dir}, "V9"});
  return 0;
}

const std::string& work_directory() {
  static WorkDirectory w;
  return w.path;
}

bool is_valid_name(const std::string& name, std::size_t max_length) {
  if (name.empty() || name.size() > max_length) return false;
  auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  if (!alpha(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) {
    return alpha(c) || std::isdigit(static_cast<unsigned char>(c));
  });
}

int assign_libref(const std::string& libref, const std::string& directory) {
  return assign_libref(libref, directory, "");
}

int assign_libref(const std::string& libref, const std::string& directory,
                  const std::string& engine) {
  if (!is_valid_name(libref, 8)) return 1;
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) return 2;
  std::string key = upper(libref);
  if (key == "WORK") return 3;
  std::string dir = fs::absolute(directory, ec).string();
  library::remove_stale_temporaries_in(dir);
  auto& t = table();
  std::lock_guard lk(t.mu);
  t.dirs[key] = Assignment{dir, {dir}, engine.empty() ? "V9" : upper(engine)};
  return 0;
}

int assign_libref_concatenation(const std::string& libref,
                                const std::vector<std::string>& components) {
  std::string key = upper(libref);
  if (!is_valid_name(libref, 8) || key == "WORK") return 1;
  if (components.empty()) return 2;
  Assignment a;
  a.engine = "V9";
  for (const std::string& c : components) {
    std::vector<std::string> dirs;
    if (libref_directories(c, &dirs) != 0) return 2;
    for (std::string& d : dirs)
      if (std::find(a.directories.begin(), a.directories.end(), d) == a.directories.end())
        a.directories.push_back(std::move(d));
  }
  a.directory = a.directories.front();
  auto& t = table();
  std::lock_guard lk(t.mu);
  t.dirs[key] = std::move(a);
  return 0;
}

int clear_libref(const std::string& libref) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  return t.dirs.erase(upper(libref)) ? 0 : 1;
}

int libref_directory(const std::string& libref, std::string* directory) {
  std::vector<std::string> dirs;
  if (libref_directories(libref, &dirs) != 0) return 1;
  *directory = dirs.front();
  return 0;
}

int libref_directories(const std::string& libref, std::vector<std::string>* directories) {
  std::string key = upper(libref);
  if (key == "WORK") {
    if (work_directory().empty()) return 1;
    *directories = {work_directory()};
    return 0;
  }
  auto& t = table();
  std::lock_guard lk(t.mu);
  auto it = find_assignment(t, key);
  if (it == t.dirs.end()) return 1;
  *directories = it->second.directories;
  return 0;
}

int libref_engine(const std::string& libref, std::string* engine) {
  std::string key = upper(libref);
  if (key == "WORK") {
    *engine = "V9";
    return work_directory().empty() ? 1 : 0;
  }
  auto& t = table();
  std::lock_guard lk(t.mu);
  auto it = find_assignment(t, key);
  if (it == t.dirs.end()) return 1;
  *engine = it->second.engine;
  return 0;
}

const std::string* libref_directory_text(const std::string& libref) {
  std::string key = upper(libref);
  if (key == "WORK") return work_directory().empty() ? nullptr : &work_directory();
  auto& t = table();
  std::lock_guard lk(t.mu);
  auto it = find_assignment(t, key);
  return it == t.dirs.end() ? nullptr : &it->second.directory;
}

std::vector<std::string> assigned_librefs() {
  std::vector<std::string> out{"WORK"};
  auto& t = table();
  std::lock_guard lk(t.mu);
  for (auto& [k, v] : t.dirs) out.push_back(k);
  return out;
}

int member_path(const std::string& libref, const std::string& member, const std::string& extension,
                std::string* path) {
  if (!is_valid_name(member, 32)) return 2;
  std::vector<std::string> dirs;
  if (libref_directories(libref, &dirs) != 0) return 1;
  std::string file = "/" + lower(member) + "." + extension;
  *path = dirs.front() + file;
  if (dirs.size() > 1) {
    std::error_code ec;
    for (const std::string& d : dirs) {
      if (fs::exists(d + file, ec)) {
        *path = d + file;
        break;
      }
    }
  }
  return 0;
}

}  // namespace qor::platform
