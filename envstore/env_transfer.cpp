// Staged writing of a save's files and the file moves that saves, backups and end moves share.
#include "envstore/env_transfer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/rskcon.h"
#include "envstore/env_delete.h"
#include "envstore/env_internal.h"
#include "host/log.h"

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
  // Cleanup: what cannot be removed stays as a leftover.
  if (present(replaced)) (void)remove_tree(con, replaced, guard);
  return true;
}

// The first line of a record whose paths are relative to the anchor's folder. A record
// without it was written by an earlier version with absolute paths.
constexpr char kIntentHeader[] = "QORINTENT 2";

// One line of an intent record: "P" kind staged target (kind "F" file, "T" tree), or "R" path
// of a moved source to remove; fields are separated by tabs (paths hold no tab or newline).
struct IntentLine {
  char op = 0;
  bool tree = false;
  std::string staged, to;
};

struct Intent {
  bool relative = false;  // written with the header: P paths relative to the anchor's folder
  bool complete = false;  // ends with END
  bool well_formed = true;
  std::vector<IntentLine> lines;
};

Intent read_intent(const std::string& path) {
  Intent intent;
  std::ifstream in(path);
  std::string text;
  bool first = true;
  while (std::getline(in, text)) {
    if (first && text == kIntentHeader) {
      intent.relative = true;
      first = false;
      continue;
    }
    first = false;
    if (text == "END") {
      intent.complete = true;
      break;
    }
    std::vector<std::string> fields;
    std::stringstream split(text);
    for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
    IntentLine line;
    if (fields.size() == 4 && fields[0] == "P" && (fields[1] == "F" || fields[1] == "T")) {
      line.op = 'P';
      line.tree = fields[1] == "T";
      line.staged = fields[2];
      line.to = fields[3];
    } else if (fields.size() == 2 && fields[0] == "R") {
      line.op = 'R';
      line.to = fields[1];
    } else {
      intent.well_formed = false;
      break;
    }
    intent.lines.push_back(line);
  }
  if (std::getline(in, text)) intent.well_formed = false;  // nothing may follow END
  return intent;
}

fs::path absolute_normal(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec).lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

// A path with the folders above its last component resolved (links followed), so that a
// record names every file by one path however the save reached it: an output folder that a
// symbolic link inside the environment's folder points to is named by where it lies. The last
// component itself is kept as it is, since a rename replaces that name, not what it links to.
fs::path canonical_place(const std::string& path) {
  fs::path p = absolute_normal(path);
  std::error_code ec;
  fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
  return ec || !p.has_filename() ? p : (parent / p.filename()).lexically_normal();
}

// A folder with every component resolved.
fs::path canonical_folder(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(absolute_normal(path), ec);
  return ec ? absolute_normal(path) : absolute_normal(p.string());
}

// True when p lies strictly inside root (both absolute and normal).
bool inside(const fs::path& p, const fs::path& root) {
  fs::path rel = p.lexically_relative(root);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

// True when no component of p below root (p itself included) is a symbolic link: a rename
// through such a component would reach a place the root does not hold.
bool no_link_below(const fs::path& p, const fs::path& root) {
  fs::path at = root;
  for (const fs::path& part : p.lexically_relative(root)) {
    at /= part;
    std::error_code ec;
    fs::file_status status = fs::symlink_status(at, ec);
    if (!ec && fs::is_symlink(status)) return false;
  }
  return true;
}

// A line of a record as it is carried out: absolute paths, checked.
struct Step {
  char op = 0;
  bool tree = false;
  std::string staged, to;
};

// This session's WORK folder; empty when there is none.
fs::path own_work(RSKCON* con) {
  std::string directory;
  if (!con || !work_directory(con, &directory) || directory.empty()) return {};
  return absolute_normal(directory);
}

// What a record may do, for the anchor at catalog_file. false (with why) when any line names a
// path it may not: then nothing of the record is carried out.

bool check_intent(RSKCON* con, const Intent& intent, const std::string& catalog_file,
                  const RecoveryScope& scope, std::vector<Step>* steps, std::string* why) {
  if (!intent.well_formed || !intent.complete) {
    *why = intent.well_formed ? "it has no END" : "a line is not one that a save writes";
    return false;
  }
  fs::path anchor = canonical_place(catalog_file);
  fs::path folder = anchor.parent_path();
  std::vector<fs::path> roots{folder};
  for (const std::string& output : scope.outputs) {
    if (output.empty()) continue;
    fs::path root = canonical_folder(output);
    // An output folder inside the environment's folder must be reached through no link.
    if (inside(root, folder) && !no_link_below(root, folder)) continue;
    roots.push_back(root);
  }
  fs::path anchor_staged =
      scope.anchor_staged.empty() ? fs::path() : canonical_place(scope.anchor_staged);
  fs::path work = own_work(con);
  auto named = [&](const std::string& path, fs::path* out) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    bool absolute = fs::path(path).is_absolute();
    if (intent.relative == absolute) return false;  // relative in this format, absolute before
    *out = absolute ? absolute_normal(path) : (folder / path).lexically_normal();
    return true;
  };
  auto held = [&](const fs::path& p) {
    for (const fs::path& root : roots)
      if (inside(p, root) && no_link_below(p, root)) return true;
    return false;
  };
  for (const IntentLine& line : intent.lines) {
    Step step;
    step.op = line.op;
    step.tree = line.tree;
    if (line.op == 'R') {
      // A removal names what the save moved out of its session's WORK. Only this session's
      // own WORK is cleared here; a path in another session's WORK (which goes with that
      // session, wherever its TMPDIR was) or anywhere else is left alone, and the placements
      // are carried out all the same.
      fs::path p = absolute_normal(line.to);
      if (!fs::path(line.to).is_absolute() || work.empty() || !inside(p, work)) continue;
      if (!no_link_below(p, work)) continue;
      step.to = p.string();
      steps->push_back(step);
      continue;
    }
    fs::path staged, to;
    if (!named(line.staged, &staged) || !named(line.to, &to)) {
      *why = intent.relative ? "it names an absolute path" : "it names a relative path";
      return false;
    }
    bool beside = staged.string() == to.string() + kStagedSuffix ||
                  (!anchor_staged.empty() && to == anchor && staged == anchor_staged && !line.tree);
    if (!beside && !scope.staged_prefix.empty() && !line.tree &&
        staged.parent_path() == to.parent_path() && staged.extension() == to.extension() &&
        staged.filename().string().rfind(scope.staged_prefix, 0) == 0)
      beside = true;
    if (!beside) {
      *why = "a staged name does not match its target";
      return false;
    }
    if (!held(to) || !held(staged)) {
      *why = "it names a file outside the environment";
      return false;
    }
    step.staged = staged.string();
    step.to = to.string();
    steps->push_back(step);
  }
  return true;
}

}  // namespace

std::string EnvLock::path(const std::string& directory, const std::string& catalog) {
  std::string name = catalog;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return directory + "/" + name + "._lock_";
}

namespace {
std::map<std::string, int>& held_portfolio_locks() {
  static std::map<std::string, int> locks;
  return locks;
}
}  // namespace

PortfolioLock::PortfolioLock(const std::string& dir, bool exclusive) : dir_(dir) {
  if (held_portfolio_locks()[dir_]++ > 0 || dir_.empty()) return;
  fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) take(exclusive);
}

PortfolioLock::~PortfolioLock() {
  if (--held_portfolio_locks()[dir_] == 0) held_portfolio_locks().erase(dir_);
  if (fd_ >= 0) ::close(fd_);  // closing the directory releases the lock
}

void PortfolioLock::take_alone() {
  if (fd_ >= 0) take(true);
}

void PortfolioLock::take(bool exclusive) {
  while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
  }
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

std::string EnvLock::last_saver() const { return noted_saver(path_); }

std::string EnvLock::noted_saver(const std::string& lock_path) {
  int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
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

int EnvLock::holder(const std::string& lock_path) {
  struct stat st {};
  if (::stat(lock_path.c_str(), &st) != 0) return 0;
  // Lines such as "1: FLOCK  ADVISORY  WRITE 4242 08:01:131077 0 EOF": the holder's id, then
  // the file's device (major and minor, in hex) and inode.
  std::ifstream table("/proc/locks");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    if (!(fields >> number >> kind >> mode >> access >> pid >> file) || kind != "FLOCK") continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (inode == st.st_ino && major == ::major(st.st_dev) && minor == ::minor(st.st_dev) &&
        pid != ::getpid() && pid > 0)
      return static_cast<int>(pid);
  }
  return 0;
}

bool save_committing(const std::string& catalog_file) {
  return present(catalog_file + kIntentSuffix);
}

int finish_save(RSKCON* con, const std::string& catalog_file, const std::string& guard,
                const RecoveryScope& scope) {
  std::string intent_file = catalog_file + kIntentSuffix;
  std::error_code ec;
  fs::remove(intent_file + ".new", ec);  // a record never completed: the save did not commit
  if (!present(intent_file)) return 0;
  std::vector<Step> steps;
  std::string why;
  std::string shown =
      con ? shown_path(con, intent_file.data(), static_cast<int>(intent_file.size())) : intent_file;
  if (!check_intent(con, read_intent(intent_file), catalog_file, scope, &steps, &why)) {
    // Written whole and renamed into place, a record is never cut short, and the save that
    // writes it names only its own files: anything else is damage, or a record planted to move
    // or remove files elsewhere. Nothing of it is done; it stays for the user to look at.
    xpmlog(598, 3224, shown.c_str(), why.c_str());
    return 2;
  }
  // The placements in the order written (the catalog last); the first that fails stops the
  // recovery, so that the catalog never names files that are not in place.
  for (const Step& step : steps) {
    if (step.op != 'P' || !present(step.staged)) continue;
    bool placed = step.tree ? place_tree(con, step.staged, step.to, guard)
                            : (fs::rename(step.staged, step.to, ec), !ec);
    if (!placed) {
      std::string target =
          con ? shown_path(con, step.to.data(), static_cast<int>(step.to.size())) : step.to;
      xpmlog(598, 3225, shown.c_str(), target.c_str());
      return 1;
    }
  }
  for (const Step& step : steps) {
    if (step.op == 'P' && step.tree && present(step.to + kReplacedSuffix))
      // Cleanup: what cannot be removed stays as a leftover.
      (void)remove_tree(con, step.to + kReplacedSuffix, guard);
    if (step.op == 'R' && present(step.to)) (void)remove_tree(con, step.to, guard);
  }
  for (const Step& step : steps)
    if (step.op == 'P') sync_path(parent_of(step.to));
  fs::remove(intent_file, ec);
  sync_path(parent_of(intent_file));
  return 0;
}

bool copy_tree(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  return !ec;
}

bool staged_leftover(const std::string& name) {
  auto ends_with = [&](const std::string& suffix) {
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return ends_with(kStagedSuffix) || ends_with(kReplacedSuffix) ||
         name.rfind(kNewMemberPrefix, 0) == 0;
}

std::error_code link_or_copy(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (!ec) return ec;
  ec.clear();
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return ec;
}

bool copy_tree_without_staged(const std::string& from, const std::string& to,
                              const std::set<std::string>& linked) {
  std::error_code ec;
  fs::create_directory(to, ec);
  if (ec) return false;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (staged_leftover(name)) continue;
    std::string target = to + "/" + name;
    std::error_code status_ec;
    fs::file_status status = it->symlink_status(status_ec);
    if (fs::is_directory(status)) {
      if (!copy_tree_without_staged(it->path().string(), target)) return false;
      continue;
    }
    if (fs::is_regular_file(status) && linked.count(name) != 0) {
      if (link_or_copy(it->path().string(), target)) return false;
      continue;
    }
    std::error_code copy_ec;
    fs::copy(it->path(), target, fs::copy_options::copy_symlinks, copy_ec);
    if (copy_ec) return false;
  }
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
    (void)remove_tree(con, to, guard);  // cleanup: what cannot be removed stays as a leftover
    return false;
  }
  (void)remove_tree(con, from, guard);  // cleanup: what cannot be removed stays as a leftover
  return true;
}

bool plain_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool StagedSave::clear_leftover(const std::string& path) {
  return !present(path) || remove_tree(con_, path, guard_) == 0;
}

bool StagedSave::file(const std::string& from, const std::string& to, unsigned how,
                      const std::string& staged) {
  const bool move = how & kStagedMove, catalog = how & kStagedCatalog, whole = how & kStagedWhole;
  std::error_code same_ec;
  if (whole && !catalog && fs::equivalent(from, to, same_ec)) {
    // The file in place is from itself (linked when the environment was opened): nothing is
    // staged, and a rename onto another name of the same file would leave the staged name.
    if (move) items_.push_back(Item{from, to, std::string(), false, true, false, false, true});
    return true;
  }
  Item item{from, to, staged.empty() ? to + kStagedSuffix : staged, false, move, catalog, false};
  if (!clear_leftover(item.staged)) return false;
  std::error_code ec;
  // A link shares the file's data with from until the commit: neither side writes into it.
  if (whole) {
    ec = link_or_copy(from, item.staged);
  } else {
    fs::copy_file(from, item.staged, fs::copy_options::overwrite_existing, ec);
  }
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

bool StagedSave::tree(const std::string& from, const std::string& to, bool move,
                      const std::vector<std::string>& kept) {
  if (!kept.empty()) move = false;
  Item item{from, to, to + kStagedSuffix, true, move, false, false};
  if (!clear_leftover(item.staged)) return false;
  std::error_code ec;
  if (move) {
    fs::rename(from, item.staged, ec);
    item.renamed = !ec;
  }
  bool ok = item.renamed || copy_tree(from, item.staged);
  for (const std::string& name : kept) {
    if (!ok) break;
    std::string entry = to + "/" + name;
    ok =
        fs::is_directory(fs::symlink_status(entry, ec))
            ? copy_tree_without_staged(entry, item.staged + "/" + name)
            : (fs::copy(entry, item.staged + "/" + name, fs::copy_options::copy_symlinks, ec), !ec);
  }
  if (!ok) {
    // Cleanup: what cannot be removed stays as a leftover.
    (void)remove_tree(con_, item.staged, guard_);
    return false;
  }
  items_.push_back(item);
  return true;
}

bool StagedSave::place(const Item& item) {
  if (item.in_place) return true;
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
  // Paths of placements are written relative to the record's folder, so that an environment
  // copied elsewhere after a killed save is finished in the copy. Moved sources are removed
  // only from this session's WORK, by absolute path; others are removed by the commit itself.
  fs::path folder = canonical_place(intent).parent_path();
  auto relative = [&](const std::string& path) {
    return canonical_place(path).lexically_relative(folder).string();
  };
  fs::path work = own_work(con_);
  std::string text = std::string(kIntentHeader) + "\n";
  for (int pass = 0; pass < 2; ++pass)
    for (const Item& item : items_)
      if (item.catalog == (pass == 1) && !item.in_place)
        text += std::string("P\t") + (item.is_tree ? "T" : "F") + "\t" + relative(item.staged) +
                "\t" + relative(item.to) + "\n";
  for (const Item& item : items_)
    if (item.move && !item.renamed && !work.empty() && inside(absolute_normal(item.from), work))
      text += "R\t" + absolute_normal(item.from).string() + "\n";
  text += "END\n";
  std::string pending = intent + ".new";
  {
    std::ofstream out(pending, std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  if (lasting(intent) && !sync_path(pending)) return false;
  fs::rename(pending, intent, ec);
  if (ec) return false;
  if (lasting(intent)) sync_path(parent_of(intent));
  return true;
}

// Files placed inside this session's WORK folder go with it when the session ends: flushing
// them to the disk buys nothing there.
bool StagedSave::lasting(const std::string& path) const {
  fs::path work = own_work(con_);
  return work.empty() || !inside(absolute_normal(path), work);
}

bool StagedSave::commit() {
  const Item* catalog = nullptr;
  for (const Item& item : items_)
    if (item.catalog) catalog = &item;
  std::string intent = catalog ? catalog->to + kIntentSuffix : std::string();
  for (const Item& item : items_)
    if (lasting(item.to) && !item.in_place) sync_staged(item.staged, item.is_tree);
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
  if (!ok && !intent.empty()) {
    RecoveryScope scope;
    scope.anchor_staged = catalog->staged;
    scope.staged_prefix = staged_prefix_;
    for (const Item& item : items_) scope.outputs.push_back(parent_of(item.to));
    if (finish_save(con_, catalog->to, guard_, scope) == 0) ok = true;
  }
  if (!ok) {
    // The renames cannot be finished: the record goes, so that nothing rolls forward over
    // what the caller restores; what was not placed is removed, moved trees go back.
    std::error_code ec;
    if (!intent.empty()) fs::remove(intent, ec);
    done_ = false;
    discard();
    return false;
  }
  for (const Item& item : items_)
    if (lasting(item.to)) sync_path(parent_of(item.to));
  for (const Item& item : items_)
    // Cleanup: what cannot be removed stays as a leftover.
    if (item.move && !item.renamed) (void)remove_tree(con_, item.from, guard_);
  std::error_code ec;
  if (!intent.empty()) {
    fs::remove(intent, ec);
    if (lasting(intent)) sync_path(parent_of(intent));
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
      // Cleanup: what cannot be removed stays as a leftover.
      (void)remove_tree(con_, item.staged, guard_);
  }
  items_.clear();
}

}  // namespace qor
