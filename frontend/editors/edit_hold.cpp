// The editors' hold on the member a window edits: an exclusive lock on a small file beside the
// catalog, which names the holder for the window that finds it taken.
#include "frontend/editors/edit_hold.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <mutex>

#include "host/library.h"
#include "host/log.h"

namespace qor::edwin {
namespace {

struct Held {
  int fd;
  const void* owner;
  std::string kind;
  std::string holder;  // what the file says
  bool operation;      // an operation's hold, not a window's
};

std::mutex& holds_mutex() {
  static std::mutex m;
  return m;
}
// The holds of this process, by the path of their file.
std::map<std::string, Held>& holds() {
  static std::map<std::string, Held> h;
  return h;
}

void drop(std::map<std::string, Held>::iterator it) {
  // Removed while still locked, so that a window that opened it meanwhile sees it gone.
  ::unlink(it->first.c_str());
  ::close(it->second.fd);
  holds().erase(it);
}

std::string lower_trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string library_directory(const std::string& library) {
  char libref[9] = "        ";
  std::string l = lower_trimmed(library);
  for (std::size_t i = 0; i < l.size() && i < 8; ++i)
    libref[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(l[i])));
  XHLINFO info{};
  if (xhlinf2(libref, &info) != 0 || !info.path || info.path_len <= 0) return {};
  return std::string(info.path, static_cast<std::size_t>(info.path_len));
}

std::string read_holder(int fd) {
  char text[256];
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  std::string who(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  who = who.substr(0, who.find('\n'));
  for (char& c : who)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return who.empty() ? "another window" : who;
}

std::string now_text() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d%b%Y:%H:%M:%S", &local);
  std::string s = text;
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string login_name() {
  if (const passwd* p = ::getpwuid(::geteuid()); p && p->pw_name && *p->pw_name) return p->pw_name;
  if (const char* u = std::getenv("USER"); u && *u) return u;
  if (const char* u = std::getenv("LOGNAME"); u && *u) return u;
  return "?";
}

namespace {

int take_any(const void* owner, const std::string& library, const std::string& catalog,
             const std::string& entry, const std::string& kind, std::string* holder,
             bool operation) {
  std::string dir = library_directory(library);
  if (dir.empty()) return kHoldNone;
  std::string path = dir + "/" + lower_trimmed(catalog) + "." + lower_trimmed(entry) + "." +
                     lower_trimmed(kind) + "._edit_";
  std::lock_guard<std::mutex> guard(holds_mutex());
  if (auto it = holds().find(path); it != holds().end()) {
    if (it->second.owner == owner) return 0;
    // An operation inside another (a mapping checks the model it writes) goes on under the
    // outer one's hold.
    if (operation && it->second.operation) return 1;
    if (holder) *holder = it->second.holder;  // another window of this process
    return kHoldTaken;
  }
  for (int tries = 0; tries < 5; ++tries) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return kHoldNone;
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      bool taken = errno == EWOULDBLOCK;
      if (taken && holder) *holder = read_holder(fd);
      ::close(fd);
      return taken ? kHoldTaken : kHoldNone;
    }
    // The holder before may have removed the file between our open and our lock: the lock
    // counts only on the file that is there under the name.
    struct stat mine{}, named{};
    if (::fstat(fd, &mine) != 0 || ::stat(path.c_str(), &named) != 0 ||
        mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    char host[256] = "";
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::string who = login_name() + " (process " + std::to_string(::getpid()) +
                      (host[0] ? " on " + std::string(host) : std::string()) + ") since " +
                      now_text();
    std::string line = who + "\n";
    // Only the message of a window that finds the member taken reads it.
    bool written = ::ftruncate(fd, 0) == 0 &&
                   ::pwrite(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
    (void)written;
    for (auto it = holds().begin(); it != holds().end();) {
      auto next = std::next(it);
      if (it->second.owner == owner && it->second.kind == kind) drop(it);
      it = next;
    }
    holds()[path] = Held{fd, owner, kind, who, operation};
    return 0;
  }
  return kHoldNone;
}

}  // namespace

int take_hold(const void* owner, const std::string& library, const std::string& catalog,
              const std::string& entry, const std::string& kind, std::string* holder) {
  return take_any(owner, library, catalog, entry, kind, holder, false);
}

OperationHold::~OperationHold() {
  for (int i = 0; i < count_; ++i) release_holds(&owners_[i]);
}

int OperationHold::take(const char* library, const EditName* catalog, const EditName* entry,
                        const std::string& kind, const char* member_type, char* line) {
  if (!catalog || !entry || count_ >= static_cast<int>(sizeof owners_)) return kHoldNone;
  auto text = [](const char* t, int n) {
    std::string s(t, strnlen(t, static_cast<std::size_t>(std::clamp(n, 0, 32))));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  std::string lib = library ? text(library, 8) : std::string();
  std::string cat = text(catalog->text, catalog->length), ent = text(entry->text, entry->length);
  std::string holder;
  // Each entry is held by an owner of its own: an owner's second hold of a kind would give
  // back its first.
  int rc = take_any(&owners_[count_], lib, cat, ent, kind, &holder, true);
  if (rc == 0) ++count_;
  if (rc != kHoldTaken) return 0;
  int n = static_cast<int>(ent.size());
  xpmlog(421, 3136, n, ent.c_str(), member_type, holder.c_str());
  if (line) {
    char tmpl[512];
    std::memset(line, ' ', 200);
    line[200] = 0;
    if (wkread(421, 3136, tmpl, sizeof tmpl) >= 0) {
      const char* t = tmpl;
      if (t[0] == '%' && t[1] >= '1' && t[1] <= '3' && t[2] == 'z') t += 3;
      int k = std::clamp(xpsstr(line, 201, t, n, ent.c_str(), member_type, holder.c_str()), 0, 200);
      std::memset(line + k, ' ', static_cast<std::size_t>(200 - k));
      line[200] = 0;
    }
  }
  return kHoldTaken;
}

void release_holds(const void* owner) {
  std::lock_guard<std::mutex> guard(holds_mutex());
  for (auto it = holds().begin(); it != holds().end();) {
    auto next = std::next(it);
    if (it->second.owner == owner) drop(it);
    it = next;
  }
}

}  // namespace qor::edwin
