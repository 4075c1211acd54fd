// The files of a save, written beside their targets and put in place together: every copy is
// made under the target's name followed by ".saving", and only when all are written are they
// renamed over their targets, the catalog last, so that a failure or a killed process leaves
// the old environment (and at worst staged leftovers that the next save clears).
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qor {

struct RSKCON;

class StagedSave {
 public:
  // guard: the catalog directory whose ancestors are never removed while leftovers or
  // replaced trees are cleared.
  StagedSave(RSKCON* con, std::string guard) : con_(con), guard_(std::move(guard)) {}
  ~StagedSave() { discard(); }
  StagedSave(const StagedSave&) = delete;
  StagedSave& operator=(const StagedSave&) = delete;

  // Writes a copy of the file from beside to; with move, from is deleted once the save is
  // committed. catalog marks the file that is put in place last. false when it failed.
  bool file(const std::string& from, const std::string& to, bool move, bool catalog = false);
  // Places the directory tree from beside to: renamed when moved (and renamed back when the
  // save is discarded), else copied. false when it failed.
  bool tree(const std::string& from, const std::string& to, bool move);
  // Puts everything in place, the catalog last, and deletes the moved sources. false when a
  // rename failed (what was put in place stays).
  bool commit();
  // Removes what was staged and gives moved trees back; nothing once committed.
  void discard();

 private:
  struct Item {
    std::string from, to, staged;
    bool is_tree, move, catalog, renamed;
  };
  bool clear_leftover(const std::string& path);
  bool place(const Item& item);
  RSKCON* con_;
  std::string guard_;
  std::vector<Item> items_;
  bool done_ = false;
};

// An exclusive lock on one environment for the whole of a save (with its backup and recovery)
// or a deletion: a second process that saves the same environment waits until the first is
// done. The lock is taken on "<catalog>._lock_" beside the catalog, a file that no save
// replaces, so both processes lock the same file; it goes with the environment.
class EnvLock {
 public:
  EnvLock(const std::string& directory, const std::string& catalog);
  ~EnvLock();
  EnvLock(const EnvLock&) = delete;
  EnvLock& operator=(const EnvLock&) = delete;
  // The lock file of an environment.
  static std::string path(const std::string& directory, const std::string& catalog);

 private:
  int fd_ = -1;
};

// Copies a directory tree (links are copied as links); false when it failed.
bool copy_tree(const std::string& from, const std::string& to);
// Moves a file or directory tree: renamed, or copied and the source removed when the rename
// cannot be made. false when it failed (the source is then where it was).
bool move_path(RSKCON* con, const std::string& from, const std::string& to,
               const std::string& guard);
// True when a name read from stored data is one plain component of a path.
bool plain_component(const std::string& name);

}  // namespace qor
