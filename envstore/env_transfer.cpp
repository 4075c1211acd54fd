// Staged writing of a save's files and the file moves that saves, backups and end moves share.
#include "envstore/env_transfer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "envstore/env_delete.h"

namespace qor {
namespace fs = std::filesystem;
namespace {

constexpr char kStagedSuffix[] = ".saving";
constexpr char kReplacedSuffix[] = ".replaced";
constexpr char kIntentSuffix[] = ".intent";

bool present(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The lock files this process holds, with the number of holders of each.
std::map<std::string, int>& held_locks() {
  static std::map<std::string, int> held;
  return held;
}

// Flushes a file, or a directory's entries, to the disk; false when it cannot be opened.
bool sync_path(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::string parent_of(const std::string& path) {
  std::string parent = fs::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

// Syncs a staged file, or every file and directory of a staged tree, then its directory.
void sync_staged(const std::string& staged, bool tree) {
  if (tree) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(staged, ec), end; !ec && it != end;
         it.increment(ec))
      if (!it->is_symlink(ec)) sync_path(it->path().string());
  }
  sync_path(staged);
  sync_path(parent_of(staged));
}

// Renames a staged tree over its target: the old tree is set aside, the staged one takes its
// place, then the old one is removed. false when a rename failed (the old tree is back).
bool place_tree(RSKCON* con, const std::string& staged, const std::string& to,
                const std::string& guard) {
  std::error_code ec;
  std::string replaced = to + kReplacedSuffix;
  if (present(to)) {
    if (present(replaced) && remove_tree(con, replaced, guard) != 0) return false;
    fs::rename(to, replaced, ec);
    if (ec) return false;
  }
  fs::rename(staged, to, ec);
  if (ec) {
    fs::rename(replaced, to, ec);
    return false;
  }
  if (present(replaced)) remove_tree(con, replaced, guard);
  return true;
}

// One line of an intent record: "P" kind staged target (kind "F" file, "T" tree), or "R" path
// of a moved source to remove; fields are separated by tabs (paths hold no tab or newline).
struct IntentLine {
  char op = 0;
  bool tree = false;
  std::string staged, to;
};

std::vector<IntentLine> read_intent(const std::string& intent, bool* complete) {
  std::vector<IntentLine> lines;
  std::ifstream in(intent);
  std::string text;
  *complete = false;
  while (std::getline(in, text)) {
    if (text == "END") {
      *complete = true;
      break;
    }
    std::vector<std::string> fields;
    std::stringstream split(text);
    for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
    IntentLine line;
    if (fields.size() == 4 && fields[0] == "P") {
      line.op = 'P';
      line.tree = fields[1] == "T";
      line.staged = fields[2];
      line.to = fields[3];
    } else if (fields.size() == 2 && fields[0] == "R") {
      line.op = 'R';
      line.to = fields[1];
    } else {
      return {};
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::string EnvLock::path(const std::string& directory, const std::string& catalog) {
  std::string name = catalog;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return directory + "/" + name + "._lock_";
}

// A directory that cannot hold the lock file cannot hold the save either: the save then goes
// on without the lock and fails on its own files.
EnvLock::EnvLock(const std::string& directory, const std::string& catalog)
    : path_(path(directory, catalog)) {
  if (held_locks()[path_]++ > 0) return;  // this process holds it already
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

EnvLock::~EnvLock() {
  if (--held_locks()[path_] == 0) held_locks().erase(path_);
  if (fd_ >= 0) ::close(fd_);  // closing the file releases the lock
}

void EnvLock::note_saver(const std::string& who) const {
  int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string line = who.substr(0, 200) + "\n";
  // Only the message of a later refused save names the saver: nothing else depends on it.
  bool written = ::ftruncate(fd, 0) == 0 &&
                 ::pwrite(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
  (void)written;
  ::close(fd);
}

std::string EnvLock::last_saver() const {
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[256];
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  ::close(fd);
  std::string who(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  who = who.substr(0, who.find('\n'));
  for (char& c : who)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return who;
}

bool save_committing(const std::string& catalog_file) {
  return present(catalog_file + kIntentSuffix);
}

int finish_save(RSKCON* con, const std::string& catalog_file, const std::string& guard) {
  std::string intent = catalog_file + kIntentSuffix;
  std::error_code ec;
  fs::remove(intent + ".new", ec);  // a record never completed: the save did not commit
  if (!present(intent)) return 0;
  bool complete = false;
  std::vector<IntentLine> lines = read_intent(intent, &complete);
  if (!complete) {
    // Written whole before it was renamed into place, a record is never cut short; one that
    // is (damage) commits nothing, and the staged files stay for the next save to clear.
    fs::remove(intent, ec);
    return 0;
  }
  int result = 0;
  for (const IntentLine& line : lines) {
    if (line.op != 'P' || !present(line.staged)) continue;
    bool placed = line.tree ? place_tree(con, line.staged, line.to, guard)
                            : (fs::rename(line.staged, line.to, ec), !ec);
    if (!placed) result = 1;
  }
  if (result != 0) return 1;
  for (const IntentLine& line : lines) {
    if (line.op == 'P' && line.tree && present(line.to + kReplacedSuffix))
      remove_tree(con, line.to + kReplacedSuffix, guard);
    if (line.op == 'R' && present(line.to)) remove_tree(con, line.to, guard);
  }
  for (const IntentLine& line : lines)
    if (line.op == 'P') sync_path(parent_of(line.to));
  fs::remove(intent, ec);
  sync_path(parent_of(intent));
  return 0;
}

bool copy_tree(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  return !ec;
}

bool move_path(RSKCON* con, const std::string& from, const std::string& to,
               const std::string& guard) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  bool is_dir = fs::is_directory(fs::symlink_status(from, ec));
  bool copied = is_dir ? copy_tree(from, to)
                       : fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
  if (!copied) {
    remove_tree(con, to, guard);
    return false;
  }
  remove_tree(con, from, guard);
  return true;
}

bool plain_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool StagedSave::clear_leftover(const std::string& path) {
  return !present(path) || remove_tree(con_, path, guard_) == 0;
}

bool StagedSave::file(const std::string& from, const std::string& to, bool move, bool catalog,
                      const std::string& staged) {
  Item item{from, to, staged.empty() ? to + kStagedSuffix : staged, false, move, catalog, false};
  if (!clear_leftover(item.staged)) return false;
  std::error_code ec;
  fs::copy_file(from, item.staged, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    fs::remove(item.staged, ec);
    return false;
  }
  items_.push_back(item);
  return true;
}

void StagedSave::written(const std::string& staged, const std::string& to, bool anchor) {
  items_.push_back(Item{staged, to, staged, false, false, anchor, false});
}

bool StagedSave::tree(const std::string& from, const std::string& to, bool move) {
  Item item{from, to, to + kStagedSuffix, true, move, false, false};
  if (!clear_leftover(item.staged)) return false;
  std::error_code ec;
  if (move) {
    fs::rename(from, item.staged, ec);
    item.renamed = !ec;
  }
  if (!item.renamed && !copy_tree(from, item.staged)) {
    remove_tree(con_, item.staged, guard_);
    return false;
  }
  items_.push_back(item);
  return true;
}

bool StagedSave::place(const Item& item) {
  std::error_code ec;
  if (!item.is_tree) {
    fs::rename(item.staged, item.to, ec);  // replaces the old file in one step
    return !ec;
  }
  return place_tree(con_, item.staged, item.to, guard_);
}

// The record lists the staged files in the order they are placed (the catalog last) and the
// moved sources to remove, ends with END, and is written whole, synced and renamed into place.
bool StagedSave::write_intent(const std::string& intent) const {
  std::string text;
  for (int pass = 0; pass < 2; ++pass)
    for (const Item& item : items_)
      if (item.catalog == (pass == 1))
        text += std::string("P\t") + (item.is_tree ? "T" : "F") + "\t" + item.staged + "\t" +
                item.to + "\n";
  for (const Item& item : items_)
    if (item.move && !item.renamed) text += "R\t" + item.from + "\n";
  text += "END\n";
  std::string pending = intent + ".new";
  {
    std::ofstream out(pending, std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  if (!sync_path(pending)) return false;
  fs::rename(pending, intent, ec);
  if (ec) return false;
  sync_path(parent_of(intent));
  return true;
}

bool StagedSave::commit() {
  const Item* catalog = nullptr;
  for (const Item& item : items_)
    if (item.catalog) catalog = &item;
  std::string intent = catalog ? catalog->to + kIntentSuffix : std::string();
  for (const Item& item : items_) sync_staged(item.staged, item.is_tree);
  // Paths with a tab or a newline cannot stand in the record: such a save is refused whole.
  for (const Item& item : items_)
    for (const std::string* p : {&item.staged, &item.to, &item.from})
      if (p->find_first_of("\t\n") != std::string::npos) return false;
  if (!intent.empty() && !write_intent(intent)) return false;
  done_ = true;
  bool ok = true;
  for (int pass = 0; pass < 2 && ok; ++pass)
    for (const Item& item : items_)
      if (item.catalog == (pass == 1) && !place(item)) {
        ok = false;
        break;
      }
  if (!ok && !intent.empty() && finish_save(con_, catalog->to, guard_) == 0) ok = true;
  if (!ok) {
    // The renames cannot be finished: the record goes, so that nothing rolls forward over
    // what the caller restores; what was not placed is removed, moved trees go back.
    std::error_code ec;
    if (!intent.empty()) fs::remove(intent, ec);
    done_ = false;
    discard();
    return false;
  }
  for (const Item& item : items_) sync_path(parent_of(item.to));
  for (const Item& item : items_)
    if (item.move && !item.renamed) remove_tree(con_, item.from, guard_);
  std::error_code ec;
  if (!intent.empty()) {
    fs::remove(intent, ec);
    sync_path(parent_of(intent));
  }
  return true;
}

void StagedSave::discard() {
  if (done_) return;
  done_ = true;
  std::error_code ec;
  for (const Item& item : items_) {
    if (!present(item.staged)) continue;
    if (item.renamed)
      fs::rename(item.staged, item.from, ec);
    else
      remove_tree(con_, item.staged, guard_);
  }
  items_.clear();
}

}  // namespace qor
