// The files of a save, written beside their targets and put in place together: every copy is
// made under the target's name followed by ".saving", and only when all are written (and
// synced) is an intent record written beside the catalog ("<catalog file>.intent") that names
// every staged file and its target, relative to the catalog's folder. That record is the commit
// point: once it is there, the renames over the targets (the catalog last) are carried out, by this
// save or, when it was killed, by the next process that opens or saves the environment; then the
// record goes. A save stopped before the record leaves the old environment and staged leftovers
// that the next save clears.
#pragma once
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qor {

struct RSKCON;

// How StagedSave::file stages a file; the flags combine.
enum StagedAs : unsigned {
  kStagedCopy = 0,     // a copy; from stays
  kStagedMove = 1,     // from is deleted once the save is committed
  kStagedCatalog = 2,  // the file put in place last
  // A file only ever replaced whole, never written in place: the staged file is a hard link of
  // from where the file system allows one, and nothing is staged when from is to already
  // (another name of the same file).
  kStagedWhole = 4,
};

class StagedSave {
 public:
  // guard: the catalog directory whose ancestors are never removed while leftovers or
  // replaced trees are cleared.
  // staged_prefix: the start of the names under which the caller writes files it hands over
  // with written() (other than the anchor), for the record's check.
  StagedSave(RSKCON* con, std::string guard, std::string staged_prefix = std::string())
      : con_(con), guard_(std::move(guard)), staged_prefix_(std::move(staged_prefix)) {}
  ~StagedSave() { discard(); }
  StagedSave(const StagedSave&) = delete;
  StagedSave& operator=(const StagedSave&) = delete;

  // Writes a copy of the file from beside to, as how (StagedAs flags) says; staged, when
  // given, is the name to write the copy under (else to followed by ".saving"). false when it
  // failed.
  bool file(const std::string& from, const std::string& to, unsigned how = kStagedCopy,
            const std::string& staged = std::string());
  // Takes a file the caller wrote beside to under the name staged; placed like the others.
  // anchor marks the file whose name, followed by ".intent", names the intent record.
  void written(const std::string& staged, const std::string& to, bool anchor);
  // Places the directory tree from beside to: renamed when moved (and renamed back when the
  // save is discarded), else copied. The entries of to that kept names are copied into the
  // placed tree too (a tree with such entries is never moved). false when it failed.
  bool tree(const std::string& from, const std::string& to, bool move,
            const std::vector<std::string>& kept = {});
  // Puts everything in place, the catalog last, and deletes the moved sources. false when a
  // rename failed (what was put in place stays).
  [[nodiscard]] bool commit();
  // Removes what was staged and gives moved trees back; nothing once committed.
  void discard();

 private:
  struct Item {
    std::string from, to, staged;
    bool is_tree, move, catalog, renamed;
    bool in_place = false;  // from is to already: nothing to stage or place, only to remove
  };
  bool clear_leftover(const std::string& path);
  bool place(const Item& item);
  [[nodiscard]] bool write_intent(const std::string& intent) const;
  // False for a path inside this session's WORK folder, which is not flushed to the disk.
  bool lasting(const std::string& path) const;
  RSKCON* con_;
  std::string guard_;
  std::string staged_prefix_;
  std::vector<Item> items_;
  bool done_ = false;
};

// An exclusive lock on one environment for the whole of a save (with its backup and recovery)
// or a deletion: a second process that saves the same environment waits until the first is
// done. The lock is taken on "<catalog>._lock_" beside the catalog, a file that no save
// replaces, so both processes lock the same file; it goes with the environment. A process
// that holds the lock already takes it again without waiting.
class EnvLock {
 public:
  EnvLock(const std::string& directory, const std::string& catalog);
  ~EnvLock();
  EnvLock(const EnvLock&) = delete;
  EnvLock& operator=(const EnvLock&) = delete;
  // The lock file of an environment.
  static std::string path(const std::string& directory, const std::string& catalog);
  // Notes in the lock file who saved the environment last; called by a save that holds the
  // lock, once its files are in place.
  void note_saver(const std::string& who) const;
  // Who saved the environment last, as noted; empty when nobody noted it.
  std::string last_saver() const;
  // The same for the lock file of that path, read without taking the lock.
  static std::string noted_saver(const std::string& lock_path);
  // The process id of another process that holds the lock of that path now, as the system's
  // table of file locks gives it; 0 when none does (or the table cannot be read).
  static int holder(const std::string& lock_path);

 private:
  std::string path_;
  int fd_ = -1;
};

// A lock on the portfolio files of one directory, taken for the moments in which their members
// are opened or put in place: readers share it (any number open their members at once), a
// writer takes it alone to complete a killed writer's pair, to start its new members and to put
// them in place. Members stay readable through an open handle after a writer renames over them,
// so the lock is held only while members are opened or renamed. A directory that cannot be
// opened is not locked (its members then fail on their own). A process that holds the lock
// already takes it again without waiting (its locks are one).
class PortfolioLock {
 public:
  PortfolioLock(const std::string& dir, bool exclusive);
  ~PortfolioLock();
  PortfolioLock(const PortfolioLock&) = delete;
  PortfolioLock& operator=(const PortfolioLock&) = delete;
  // A reader that must complete a killed writer's pair takes the lock alone.
  void take_alone();

 private:
  void take(bool exclusive);
  std::string dir_;
  int fd_ = -1;
};

// The start of the file names under which READ writes a portfolio file's new members.
constexpr char kNewMemberPrefix[] = "_pfnew";

// Where the files that a recovery record names may lie. The record holds its paths relative to
// the folder of the file that anchors it (the catalog, or a portfolio file's data member); a
// target must lie inside that folder or one of the output folders, below them through no
// symbolic link, and be staged beside itself under its name followed by ".saving" (or under
// anchor_staged, for the anchor; or, when staged_prefix is given, under a name of that prefix
// with the target's extension). A removal ("R") must name a path inside a WORK folder; only one
// inside this session's own WORK is removed (another's goes with that WORK).
struct RecoveryScope {
  std::vector<std::string> outputs;
  std::string anchor_staged;
  std::string staged_prefix;
};

// Carries out the intent record of a save that was stopped after its commit point: every staged
// file or tree it names that is still staged is put in place, the moved sources it names are
// removed, then the record goes. Callers hold the environment's lock.
// catalog_file is the file that anchors the record (the catalog, or a portfolio file's data
// member); guard the directory whose ancestors are never removed.
// 0 done (or no record); 1 a placement failed: 598/3225, nothing placed after it (the catalog
// never), the record stays for the next try; 2 the record is damaged or names a file it may not
// touch: 598/3224, nothing carried out, the record stays.
[[nodiscard]] int finish_save(RSKCON* con, const std::string& catalog_file,
                              const std::string& guard, const RecoveryScope& scope);
// True when a save of the catalog has passed its commit point and not finished: its intent
// record is there. A reader then takes the lock and finishes it; otherwise the files it reads
// are those of the last finished save, since each is put in place by one rename.
bool save_committing(const std::string& catalog_file);

// Copies a directory tree (links are copied as links); false when it failed.
bool copy_tree(const std::string& from, const std::string& to);
// True when a file name is one under which a save or a READ stages its files: what a killed
// one leaves behind.
bool staged_leftover(const std::string& name);
// Copies a directory tree as copy_tree does, without the staged leftovers in it. The files of
// its top folder whose names are in linked (files that are only ever replaced whole, never
// written in place) are hard-linked instead, and copied only where no link can be made.
bool copy_tree_without_staged(const std::string& from, const std::string& to,
                              const std::set<std::string>& linked = {});
// Makes to a hard link of from, else (another file system, links refused) a copy of it; the
// copy's error when neither could be made. Only for files that are never written in place.
std::error_code link_or_copy(const std::string& from, const std::string& to);
// Moves a file or directory tree: renamed, or copied and the source removed when the rename
// cannot be made. false when it failed (the source is then where it was).
bool move_path(RSKCON* con, const std::string& from, const std::string& to,
               const std::string& guard);
// True when a name read from stored data is one plain component of a path.
bool plain_component(const std::string& name);

}  // namespace qor
