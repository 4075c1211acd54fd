// Staged writing of a save's files and the file moves that saves, backups and end moves share.
#include "envstore/env_transfer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "envstore/env_delete.h"

namespace qor {
namespace fs = std::filesystem;
namespace {

constexpr char kStagedSuffix[] = ".saving";
constexpr char kReplacedSuffix[] = ".replaced";

bool present(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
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
EnvLock::EnvLock(const std::string& directory, const std::string& catalog) {
  fd_ = ::open(path(directory, catalog).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

EnvLock::~EnvLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the file releases the lock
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

bool StagedSave::file(const std::string& from, const std::string& to, bool move, bool catalog) {
  Item item{from, to, to + kStagedSuffix, false, move, catalog, false};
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
  std::string replaced = item.to + kReplacedSuffix;
  if (present(item.to)) {
    if (!clear_leftover(replaced)) return false;
    fs::rename(item.to, replaced, ec);
    if (ec) return false;
  }
  fs::rename(item.staged, item.to, ec);
  if (ec) {
    fs::rename(replaced, item.to, ec);
    return false;
  }
  remove_tree(con_, replaced, guard_);
  return true;
}

bool StagedSave::commit() {
  done_ = true;
  bool ok = true;
  for (int pass = 0; pass < 2 && ok; ++pass)
    for (const Item& item : items_)
      if (item.catalog == (pass == 1) && !place(item)) {
        ok = false;
        break;
      }
  if (!ok) {
    done_ = false;  // what was not placed is removed; moved trees go back
    discard();
    return false;
  }
  for (const Item& item : items_)
    if (item.move && !item.renamed) remove_tree(con_, item.from, guard_);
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
