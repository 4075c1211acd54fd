// Saving environments: a work copy written back into its hold environment once and only once,
// the refusal when someone else saved the hold since it was opened, a failing save with a
// backup that leaves the hold as it was, save-as (refused onto an inherited environment, and
// moving the current environment with ENVCOPY off), the web-report copy, deleting environments,
// and the guard that keeps stored paths from removing directories that are not the
// environment's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/filters.h"
#include "engine/options.h"
#include "engine/run_context_startup.h"
#include "engine/time_grids.h"
#include "envstore/env_delete.h"
#include "envstore/env_files.h"
#include "envstore/env_save.h"
#include "envstore/env_transfer.h"
#include "envstore/environment.h"
#include "platform/library/fault_hooks.h"
#include "tests/unit/envstore/save_fixture.h"

namespace qor {
namespace {

using namespace testing;
namespace fs = std::filesystem;

void set_backsave(RSKCON* con, bool on) {
  con->options->records[0].backsave = on;
  con->options->records[1].backsave = on;
}

// A library ENVLIB and a run context with options ENVCOPY and BACKSAVE as given, in which
// environment ENVLIB.A is created.
struct SaveSetup {
  TempLibrary lib{"ENVLIB"};
  StoreContext s;
  RSKCON* con = s.con;
  SaveSetup(bool envcopy, bool backsave) : s(envcopy) {
    set_backsave(con, backsave);
    EXPECT_EQ(open_env(con, "ENVLIB.A", 1), 0);
  }
};

// The entries of the catalog kept in a backup directory.
std::vector<std::string> backup_entries(const std::string& backup, const std::string& catalog) {
  EXPECT_EQ(platform::assign_libref("BACKUP", backup), 0);
  std::vector<std::string> entries = entries_of("BACKUP", catalog);
  platform::clear_libref("BACKUP");
  return entries;
}

fs::file_time_type modified(const std::string& path) { return fs::last_write_time(path); }

// Moves a file's modification time forward, as a later writer would.
void touch_later(const std::string& path) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
}

// Without a work copy the session's changes go into the stored environment as they are made,
// but its save still writes the variable lists: when another process saved the environment
// since this one opened it (its note of the saver in the lock file changed), that save is
// refused as a work copy's is, and the other's note stays.
TEST(EnvironmentSave, WithoutWorkCopyAnotherProcessesSaveRefusesTheSave) {
  SaveSetup setup(false, false);
  RSKCON* con = setup.con;
  ASSERT_EQ(con->second_environment, nullptr);
  con->vardefs_changed = 1;
  platform::clear_message_events();
  ASSERT_EQ(rssenva(con), 0);
  EXPECT_EQ(count_message(598, 3047), 1);
  EXPECT_EQ(count_message(598, 3075), 0);
  std::string lock;
  for (const auto& e : fs::directory_iterator(setup.lib.dir()))
    if (e.path().filename().string().find("_lock_") != std::string::npos) lock = e.path();
  ASSERT_FALSE(lock.empty());
  EXPECT_NE(read_file(lock).find("process"), std::string::npos);  // this session's note
  // This session's own note does not refuse its next save.
  con->vardefs_changed = 1;
  platform::clear_message_events();
  ASSERT_EQ(rssenva(con), 0);
  EXPECT_EQ(count_message(598, 3075), 0);

  // Another process saves: the next save with changed variables is refused and names it, in
  // the words of a session without a work copy (only its variable definitions are its own).
  write_file(lock, "someone (process 4242) at later\n");
  con->vardefs_changed = 1;
  platform::clear_message_events();
  EXPECT_EQ(rssenva(con), 1);
  EXPECT_EQ(count_message(598, 3279), 1);
  EXPECT_EQ(count_message(598, 3047), 0);
  EXPECT_EQ(read_file(lock), "someone (process 4242) at later\n");
  EXPECT_EQ(rssenva(con), 1);  // refused again, not saved over on a second try
  EXPECT_EQ(count_message(598, 3279), 2);
}

// The text of the last message set/number logged, empty when none was.
std::string last_text(int set, int number) {
  std::string text;
  for (const auto& e : platform::message_events())
    if (e.set == set && e.number == number) text = e.text;
  return text;
}

// While another process holds an environment's lock (it stores the environment), a failure to
// read or write it names that process by its id and says to try again; without a holder and
// without a save since this session opened the environment, nothing is named.
TEST(EnvironmentSave, AProcessStoringTheEnvironmentIsNamed) {
  SaveSetup setup(false, false);
  RSKCON* con = setup.con;
  const RSKENV* env = con->environment;
  ASSERT_NE(env, nullptr);
  std::string directory = directory_of(env);
  std::string catalog = trimmed(env->catalog, env->catalog_length);
  take_stored_refusal();
  platform::clear_message_events();
  EXPECT_FALSE(name_storing_process(con, directory, catalog, "ENVLIB.A", env));
  EXPECT_EQ(count_message(598, 3278), 0);
  EXPECT_FALSE(take_stored_refusal());

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t storer = ::fork();
  ASSERT_GE(storer, 0);
  if (storer == 0) {
    int fd = ::open(EnvLock::path(directory, catalog).c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    char c = 'x';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  platform::clear_message_events();
  EXPECT_TRUE(name_storing_process(con, directory, catalog, "ENVLIB.A", env));
  ::kill(storer, SIGKILL);
  ::waitpid(storer, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  std::string text = last_text(598, 3278);
  EXPECT_NE(text.find("process " + std::to_string(storer)), std::string::npos) << text;
  EXPECT_NE(text.find("Try again"), std::string::npos) << text;
  EXPECT_TRUE(take_stored_refusal());
  EXPECT_FALSE(take_stored_refusal());

  // No holder, but another process noted itself as the saver since this session opened the
  // environment without a work copy: that one is named.
  write_file(EnvLock::path(directory, catalog), "someone (process 4242) at later\n");
  platform::clear_message_events();
  EXPECT_TRUE(name_storing_process(con, directory, catalog, "ENVLIB.A", env));
  EXPECT_NE(last_text(598, 3278).find("process 4242"), std::string::npos);
}

TEST(EnvironmentSave, WorkCopyIsWrittenBackOnceAndForeignChangesRefuseTheSave) {
  SaveSetup setup(true, false);
  const TempLibrary& lib = setup.lib;
  RSKCON* con = setup.con;
  RSKENV* hold = con->second_environment;
  ASSERT_NE(hold, nullptr);
  define_and_store(con, &rsktgdd, "Monthly");
  EXPECT_FALSE(fs::exists(lib.path("a", "qor7bcat")));

  platform::clear_message_events();
  ASSERT_EQ(rssenva(con), 0);
  EXPECT_EQ(count_message(598, 3047), 1);
  EXPECT_EQ(entries_of("ENVLIB", "A"),
            (std::vector<std::string>{"INHERIT.RISK12", "MONTHLY.RISK19"}));
  EXPECT_EQ(con->env_changed, 0);

  // Nothing changed: the second save writes nothing.
  auto written = modified(hold->file);
  platform::clear_message_events();
  ASSERT_EQ(rssenva(con), 0);
  EXPECT_EQ(count_message(598, 3047), 0);
  EXPECT_EQ(modified(hold->file), written);

  // Someone else writes the hold: the next save is refused, the hold keeps what the other
  // wrote, and the work copy keeps this session's change (a save under another name keeps it).
  touch_later(hold->file);
  auto foreign = modified(hold->file);
  define_and_store(con, &rskwhrd, "Big");
  platform::clear_message_events();
  EXPECT_EQ(rssenva(con), 1);
  EXPECT_EQ(count_message(598, 3075), 1);
  EXPECT_EQ(count_message(598, 3047), 0);
  EXPECT_EQ(modified(hold->file), foreign);
  EXPECT_EQ(entries_of("ENVLIB", "A"),
            (std::vector<std::string>{"INHERIT.RISK12", "MONTHLY.RISK19"}));
  EXPECT_NE(con->env_changed, 0);
  // Refused again, not saved over on a second try.
  EXPECT_EQ(rssenva(con), 1);
  EXPECT_EQ(count_message(598, 3075), 2);
  std::string other = "envlib.b";
  NameHead other_name = head(other);
  ASSERT_EQ(rssensa(con, &other_name, nullptr), 0);
  EXPECT_EQ(entries_of("ENVLIB", "B"),
            (std::vector<std::string>{"BIG.RISK11", "INHERIT.RISK12", "MONTHLY.RISK19"}));
  EXPECT_FALSE(fs::exists(lib.dir() + "/a._backupdir_"));  // BACKSAVE off
}

TEST(EnvironmentSave, FailingSaveWithBackupLeavesTheHoldAsItWas) {
  SaveSetup setup(true, true);
  const TempLibrary& lib = setup.lib;
  RSKCON* con = setup.con;
  RSKENV* hold = con->second_environment;
  define_and_store(con, &rsktgdd, "Monthly");
  add_output(con, "run1");
  std::string work_output = output_of(con->environment), hold_output = output_of(hold);
  write_file(work_output + "/run1/result.txt", "first");
  ASSERT_EQ(rssenva(con), 0);
  // The output directory moved to the hold's output path.
  EXPECT_EQ(read_file(hold_output + "/run1/result.txt"), "first");
  EXPECT_FALSE(fs::exists(work_output + "/run1"));
  std::string run1 = "run1";
  NameHead run1_name = head(run1);
  auto* object = static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatOutputs), &run1_name));
  ASSERT_NE(object, nullptr);
  auto* output = static_cast<RSKOUT*>(object->record);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(str(output->path), hold_output + "/run1");  // the output follows its directory
  std::vector<std::string> saved = entries_of("ENVLIB", "A");

  // The second save fails while it copies the output: the hold keeps its catalog and output
  // directory, the backup directory is gone and the work copy keeps its new output.
  write_file(work_output + "/run1/result.txt", "second");
  define_and_store(con, &rskwhrd, "Big");
  fail_save_part(SavePart::Outputs);
  platform::clear_message_events();
  EXPECT_EQ(rssenva(con), 1);
  EXPECT_EQ(count_message(598, 3062), 1);
  EXPECT_EQ(count_message(598, 3222), 1);
  EXPECT_EQ(count_message(598, 3048), 1);
  EXPECT_EQ(entries_of("ENVLIB", "A"), saved);
  EXPECT_EQ(read_file(hold_output + "/run1/result.txt"), "first");
  EXPECT_FALSE(fs::exists(lib.dir() + "/a._backupdir_"));
  EXPECT_EQ(read_file(work_output + "/run1/result.txt"), "second");
  for (const auto& e : fs::directory_iterator(lib.dir()))
    EXPECT_EQ(e.path().string().find(".saving"), std::string::npos) << e.path();

  // Saved again: the new version is in place and the backup holds the previous one; the
  // restored hold is not taken for one that someone else changed.
  platform::clear_message_events();
  ASSERT_EQ(rssenva(con), 0);
  EXPECT_EQ(count_message(598, 3075), 0);
  EXPECT_EQ(read_file(hold_output + "/run1/result.txt"), "second");
  EXPECT_EQ(entries_of("ENVLIB", "A"),
            (std::vector<std::string>{"BIG.RISK11", "INHERIT.RISK12", "MONTHLY.RISK19", "RUN1.RISK9"}));
  std::string backup = lib.dir() + "/a._backupdir_";
  ASSERT_TRUE(fs::is_directory(backup));
  EXPECT_EQ(read_file(backup + "/a/run1/result.txt"), "first");
  EXPECT_EQ(backup_entries(backup, "A"), saved);
}

TEST(EnvironmentSave, PortfolioFilesAndOutputsGoToTheHoldUnlessTheyHaveTheirOwnPlace) {
  SaveSetup setup(true, false);
  const TempLibrary& lib = setup.lib;
  RSKCON* con = setup.con;
  std::string own = lib.dir() + "/own";
  add_portfolio_file(con, "book");
  add_portfolio_file(con, "elsewhere", own);
  add_output(con, "run1");
  add_output(con, "run2", own);
  std::string work = output_of(con->environment), hold = output_of(con->second_environment);
  for (const char* file : {"/book.qor7bput", "/bookinfo.qor7bput", "/book.qor7bdat",
                           "/elsewhere.qor7bput", "/elsewhereinfo.qor7bput", "/run1/r.txt",
                           "/run2/r.txt"})
    write_file(work + file, file);
  ASSERT_EQ(rssenva(con), 0);
  for (const char* file : {"/book.qor7bput", "/bookinfo.qor7bput", "/book.qor7bdat", "/run1/r.txt"}) {
    EXPECT_EQ(read_file(hold + file), file);
    EXPECT_FALSE(fs::exists(work + file)) << file;
  }
  for (const char* file : {"/elsewhere.qor7bput", "/run2/r.txt"}) {
    EXPECT_FALSE(fs::exists(hold + file)) << file;
    EXPECT_TRUE(fs::exists(work + file)) << file;
  }
}

// The inode of a file, 0 when it cannot be read.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Portfolio members are only ever replaced whole: a save stages them as links of the work
// copy's files and the backup links the version it saves over, while other files are copied.
// The contents are those of copies all the same: the backup keeps the old members through the
// next save and a failing save restores them, and a member that is already the hold's own
// file (linked when the environment was opened) is neither copied nor staged.
TEST(EnvironmentSave, PortfolioMembersAreLinkedAndTheBackupKeepsTheVersionSavedOver) {
  SaveSetup setup(true, true);
  const TempLibrary& lib = setup.lib;
  RSKCON* con = setup.con;
  add_portfolio_file(con, "book");
  add_output(con, "run1");
  std::string work = output_of(con->environment), hold = output_of(con->second_environment);
  std::string backup = lib.dir() + "/a._backupdir_/" + fs::path(hold).filename().string();
  const char* members[] = {"/book.qor7bput", "/bookinfo.qor7bput"};
  auto write_version = [&](const std::string& version) {
    for (const char* m : members) {
      fs::remove(work + m);  // a READ writes new members
      write_file(work + m, version + m);
    }
    write_file(work + "/run1/r.txt", version);
  };
  write_version("v1");
  ASSERT_EQ(rssenva(con), 0);
  write_version("v2");
  std::vector<ino_t> written, saved_over;
  for (const char* m : members) {
    written.push_back(inode_of(work + m));
    saved_over.push_back(inode_of(hold + m));
  }
  define_and_store(con, &rskwhrd, "Big");
  ASSERT_EQ(rssenva(con), 0);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(members[i]);
    EXPECT_EQ(read_file(hold + members[i]), std::string("v2") + members[i]);
    EXPECT_EQ(inode_of(hold + members[i]), written[i]);  // linked, not copied
    EXPECT_FALSE(fs::exists(work + members[i]));
    EXPECT_EQ(read_file(backup + members[i]), std::string("v1") + members[i]);
    EXPECT_EQ(inode_of(backup + members[i]), saved_over[i]);
  }
  EXPECT_EQ(read_file(backup + "/run1/r.txt"), "v1");
  EXPECT_NE(inode_of(backup + "/run1/r.txt"), inode_of(hold + "/run1/r.txt"));

  // A save that fails after staging the members puts the version it saved over back.
  write_version("v3");
  define_and_store(con, &rsktgdd, "Monthly");
  fail_save_part(SavePart::Commit);
  EXPECT_EQ(rssenva(con), 1);
  for (const char* m : members) {
    EXPECT_EQ(read_file(hold + m), std::string("v2") + m) << m;
    EXPECT_EQ(read_file(work + m), std::string("v3") + m) << m;
  }
  EXPECT_FALSE(fs::exists(lib.dir() + "/a._backupdir_"));

  // The work copy's members are the hold's own files: nothing is copied or staged for them.
  std::vector<ino_t> own;
  for (const char* m : members) {
    fs::remove(work + m);
    fs::create_hard_link(hold + m, work + m);
    own.push_back(inode_of(hold + m));
  }
  define_and_store(con, &rskwhrd, "Bigger");
  ASSERT_EQ(rssenva(con), 0);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(members[i]);
    EXPECT_EQ(read_file(hold + members[i]), std::string("v2") + members[i]);
    EXPECT_EQ(inode_of(hold + members[i]), own[i]);
    EXPECT_EQ(read_file(backup + members[i]), std::string("v2") + members[i]);
    EXPECT_FALSE(fs::exists(work + members[i]));
  }
  for (const auto& e : fs::recursive_directory_iterator(lib.dir()))
    EXPECT_EQ(e.path().string().find(".saving"), std::string::npos) << e.path();
}

// Points the context's WORK library at the session's work directory and makes the context's
// temporary directory there: its path, empty when it cannot be made.
std::string temporary_directory(RSKCON* con) {
  const std::string work = platform::work_directory();
  rskpnam(con, &con->work_library_path, work.data(), static_cast<int>(work.size()));
  if (rskgbgc(con) != 0) return {};
  return std::string(con->work_directory_path.text, con->work_directory_path.length);
}

TEST(EnvironmentEnd, FilesWaitingInTheTemporaryDirectoryMoveToTheHold) {
  TempLibrary lib("ENVLIB");
  StoreContext s(true);
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "ENVLIB.A", 1), 0);
  add_portfolio_file(con, "book");
  add_portfolio_file(con, "there");
  add_portfolio_file(con, "own", lib.dir() + "/own");
  add_output(con, "run1");
  ASSERT_EQ(rssenva(con), 0);
  std::string temporary = temporary_directory(con);
  ASSERT_FALSE(temporary.empty());
  std::string hold = output_of(con->second_environment);
  for (const char* file : {"/book.qor7bput", "/bookinfo.qor7bput", "/there.qor7bput",
                           "/thereinfo.qor7bput", "/own.qor7bput", "/owninfo.qor7bput",
                           "/run1/r.txt"})
    write_file(temporary + file, "new");
  write_file(hold + "/there.qor7bput", "old");
  con->env_state.files_pending = 1;
  ASSERT_EQ(rssenvx(con), 0);
  EXPECT_EQ(read_file(hold + "/book.qor7bput"), "new");
  EXPECT_EQ(read_file(hold + "/bookinfo.qor7bput"), "new");
  EXPECT_EQ(read_file(hold + "/there.qor7bput"), "old");  // already there: stays
  EXPECT_EQ(read_file(lib.dir() + "/own/own.qor7bput"), "new");
  EXPECT_EQ(read_file(hold + "/run1/r.txt"), "new");
  EXPECT_TRUE(fs::is_empty(temporary));
  EXPECT_EQ(con->env_state.files_pending, 0);
  fs::remove_all(temporary);
}

// Files waiting for a hold whose catalog cannot be read are not lost: the end moves say so
// (598/9755) and fail, the files stay where they wait, and a later end moves them.
TEST(EnvironmentEnd, FilesThatCannotBeMovedStayAndAreReported) {
  TempLibrary lib("ENVLIB");
  StoreContext s(true);
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "ENVLIB.A", 1), 0);
  add_portfolio_file(con, "book");
  ASSERT_EQ(rssenva(con), 0);
  std::string temporary = temporary_directory(con);
  ASSERT_FALSE(temporary.empty());
  std::string hold = output_of(con->second_environment);
  for (const char* file : {"/book.qor7bput", "/bookinfo.qor7bput"})
    write_file(temporary + file, "new");
  con->env_state.files_pending = 1;
  platform::clear_message_events();
  platform::library::fail_next(platform::library::Fault::Open);
  EXPECT_EQ(rssenvx(con), 1);
  platform::library::clear_faults();
  EXPECT_EQ(count_message(598, 9755), 1);
  EXPECT_EQ(read_file(temporary + "/book.qor7bput"), "new");
  EXPECT_FALSE(fs::exists(hold + "/book.qor7bput"));
  EXPECT_EQ(con->env_state.files_pending, 1);
  ASSERT_EQ(rssenvx(con), 0);
  EXPECT_EQ(read_file(hold + "/book.qor7bput"), "new");
  fs::remove_all(temporary);
}

TEST(EnvironmentSave, FailingPartsLeaveTheHoldUnchanged) {
  struct Case {
    SavePart part;
    const char* name;
  } cases[] = {{SavePart::VariableLists, "variable lists"},
               {SavePart::Catalog, "catalog"},
               {SavePart::Commit, "commit"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveSetup setup(true, false);
    RSKCON* con = setup.con;
    define_and_store(con, &rsktgdd, "Monthly");
    ASSERT_EQ(rssenva(con), 0);
    std::vector<std::string> saved = entries_of("ENVLIB", "A");
    define_and_store(con, &rskwhrd, "Big");
    fail_save_part(c.part);
    platform::clear_message_events();
    EXPECT_EQ(rssenva(con), 1);
    EXPECT_EQ(count_message(598, 3048), 1);
    EXPECT_EQ(entries_of("ENVLIB", "A"), saved);
    // The failure is not remembered: the next save writes everything.
    ASSERT_EQ(rssenva(con), 0);
    EXPECT_EQ(entries_of("ENVLIB", "A").size(), saved.size() + 1);
  }
}

TEST(EnvironmentSaveAs, InheritedTargetIsRefusedAndOthersTakeTheEnvironment) {
  TempLibrary lib("ENVLIB");
  StoreContext s(false);
  RSKCON* con = s.con;
  set_backsave(con, true);
  ASSERT_EQ(open_env(con, "ENVLIB.A", 1), 0);
  define_and_store(con, &rsktgdd, "Monthly");
  OpenRequest child;
  child.inherit = names({"ENVLIB.A"});
  ASSERT_EQ(open_env(con, "ENVLIB.B", 1, child), 0);
  define_and_store(con, &rskwhrd, "Big");
  std::vector<std::string> a = entries_of("ENVLIB", "A");

  platform::clear_message_events();
  std::string target_text = "ENVLIB.A";
  NameHead target = head(target_text);
  EXPECT_EQ(rssensa(con, &target, nullptr), 1);
  EXPECT_EQ(count_message(598, 3035), 1);
  EXPECT_EQ(entries_of("ENVLIB", "A"), a);

  // Save-as onto the environment's own name is a plain save.
  std::string own_text = "ENVLIB.B";
  NameHead own = head(own_text);
  EXPECT_EQ(rssensa(con, &own, nullptr), 0);
  EXPECT_EQ(std::string(con->environment->key, con->environment->key_length), "ENVLIB.B");

  // Save-as C with ENVCOPY off: C becomes current, inherits A and holds B's objects.
  std::string c_text = "ENVLIB.C";
  NameHead c = head(c_text);
  std::string out_text = lib.dir() + "/c_out";
  NameHead out = head(out_text);
  ASSERT_EQ(rssensa(con, &c, &out), 0);
  RSKENV* current = con->environment;
  EXPECT_EQ(std::string(current->key, current->key_length), "ENVLIB.C");
  EXPECT_EQ(con->second_environment, nullptr);
  EXPECT_EQ(flattened(con), (std::vector<std::string>{"ENVLIB.C", "ENVLIB.A"}));
  EXPECT_EQ(entries_of("ENVLIB", "C"), (std::vector<std::string>{"BIG.RISK11", "INHERIT.RISK12"}));
  EXPECT_EQ(stored_inherit("ENVLIB.C"), (std::vector<std::string>{"ENVLIB.A"}));
  std::string big_text = "Big";
  NameHead big = head(big_text);
  auto* object = static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatFilters), &big));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->env, current);
  // Further definitions go into C.
  define_and_store(con, &rsktgdd, "Weekly");
  EXPECT_EQ(entries_of("ENVLIB", "C"),
            (std::vector<std::string>{"BIG.RISK11", "INHERIT.RISK12", "WEEKLY.RISK19"}));
  EXPECT_EQ(entries_of("ENVLIB", "B"), (std::vector<std::string>{"BIG.RISK11", "INHERIT.RISK12"}));
}

TEST(EnvironmentSaveAs, FailureOverAnExistingTargetRestoresIt) {
  TempLibrary lib("ENVLIB");
  StoreContext s(false);
  RSKCON* con = s.con;
  set_backsave(con, true);
  ASSERT_EQ(open_env(con, "ENVLIB.T", 1), 0);
  define_and_store(con, &rsktgdd, "Monthly");
  write_file(lib.dir() + "/t/run1/r.txt", "old");
  ASSERT_EQ(open_env(con, "ENVLIB.B", 1), 0);
  define_and_store(con, &rskwhrd, "Big");
  RSKENV* current = con->environment;
  std::vector<std::string> target = entries_of("ENVLIB", "T");

  struct Case {
    SavePart part;
    const char* name;
  } cases[] = {{SavePart::Catalog, "catalog"}, {SavePart::Commit, "commit"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string t_text = "ENVLIB.T";
    NameHead t = head(t_text);
    fail_save_part(c.part);
    platform::clear_message_events();
    EXPECT_EQ(rssensa(con, &t, nullptr), 1);
    EXPECT_EQ(count_message(598, 3048), 1);
    EXPECT_EQ(entries_of("ENVLIB", "T"), target);
    EXPECT_EQ(read_file(lib.dir() + "/t/run1/r.txt"), "old");
    EXPECT_FALSE(fs::exists(lib.dir() + "/t._backupdir_"));
    EXPECT_EQ(con->environment, current);
    EXPECT_EQ(con->second_environment, nullptr);
  }
  // Saved over for real, T holds B's objects and its backup T's old ones.
  std::string t_text = "ENVLIB.T";
  NameHead t = head(t_text);
  ASSERT_EQ(rssensa(con, &t, nullptr), 0);
  EXPECT_EQ(entries_of("ENVLIB", "T"), (std::vector<std::string>{"BIG.RISK11", "INHERIT.RISK12"}));
  EXPECT_EQ(backup_entries(lib.dir() + "/t._backupdir_", "T"), target);
  EXPECT_EQ(read_file(lib.dir() + "/t._backupdir_/t/run1/r.txt"), "old");
}

TEST(EnvironmentSaveAs, WorkCopyTargetBecomesTheHoldAndWebCopyChangesNothing) {
  SaveSetup setup(true, false);
  const TempLibrary& lib = setup.lib;
  RSKCON* con = setup.con;
  define_and_store(con, &rsktgdd, "Monthly");
  add_output(con, "run1");
  write_file(output_of(con->environment) + "/run1/r.txt", "x");
  RSKENV* current = con->environment;

  // The web copy copies the outputs and changes no environment; save-as moves them and makes
  // its target the hold environment.
  using Save = int (*)(RSKCON*, const NameHead*, const NameHead*);
  struct Case {
    Save save;
    std::string target, hold, directory;
    bool output_stays;
  } cases[] = {{&rsswebr, "ENVLIB.W", "ENVLIB.A", "w", true},
               {&rssensa, "ENVLIB.B", "ENVLIB.B", "b", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    NameHead target = head(c.target);
    ASSERT_EQ(c.save(con, &target, nullptr), 0);
    EXPECT_EQ(con->environment, current);
    RSKENV* hold = con->second_environment;
    EXPECT_EQ(std::string(hold->key, hold->key_length), c.hold);
    EXPECT_EQ(entries_of("ENVLIB", c.directory),
              (std::vector<std::string>{"INHERIT.RISK12", "MONTHLY.RISK19", "RUN1.RISK9"}));
    EXPECT_EQ(read_file(lib.dir() + "/" + c.directory + "/run1/r.txt"), "x");
    EXPECT_EQ(fs::exists(output_of(current) + "/run1/r.txt"), c.output_stays);
  }
  EXPECT_FALSE(fs::exists(lib.path("a", "qor7bcat")));
}

TEST(EnvironmentDelete, InUseUnknownAndDeleted) {
  TempLibrary lib("ENVLIB");
  StoreContext s(false);
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "ENVLIB.A", 1), 0);
  define_and_store(con, &rsktgdd, "Monthly");
  write_file(lib.dir() + "/a/run1/r.txt", "x");
  ASSERT_EQ(open_env(con, "ENVLIB.B", 1), 0);

  struct Case {
    const char* name;
    int result;
    int message;
  } cases[] = {{"ENVLIB.B", 1, 3074}, {"ENVLIB.NONE", 1, 3073}, {"ENVLIB.A", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::clear_message_events();
    std::string n_text = c.name;
    NameHead n = head(n_text);
    EXPECT_EQ(rssenvc(con, &n), c.result);
    if (c.message) {
      EXPECT_EQ(count_message(598, c.message), 1);
    }
  }
  EXPECT_TRUE(fs::exists(lib.path("b", "qor7bcat")));
  EXPECT_FALSE(fs::exists(lib.path("a", "qor7bcat")));
  // The output directory holds a file that no output of the environment names: it stays.
  EXPECT_TRUE(fs::exists(lib.dir() + "/a/run1/r.txt"));
}

// A stored output path that holds other things (here the catalog's own directory): the
// environment's files go, the directory and what else it holds stay, with a note.
TEST(EnvironmentDelete, StoredOutputPathOverOtherFilesIsKept) {
  TempLibrary lib("ENVLIB");
  StoreContext s(false);
  RSKCON* con = s.con;
  // The stored output path is the library's parent directory, which holds the catalog.
  std::string parent = fs::path(lib.dir()).parent_path().string();
  OpenRequest request;
  request.output = parent;
  ASSERT_EQ(open_env(con, "ENVLIB.D", 1, request), 0);
  ASSERT_EQ(open_env(con, "ENVLIB.E", 1), 0);
  platform::clear_message_events();
  std::string d_text = "ENVLIB.D";
  NameHead d = head(d_text);
  EXPECT_EQ(rssenvc(con, &d), 0);
  EXPECT_EQ(count_message(598, 3270), 1);
  EXPECT_EQ(count_message(598, 3079), 0);
  EXPECT_FALSE(fs::exists(lib.path("d", "qor7bcat")));
  EXPECT_TRUE(fs::exists(lib.path("e", "qor7bcat")));
  EXPECT_TRUE(fs::is_directory(parent));
}

TEST(RemovableTree, RefusesPathsThatHoldOtherThings) {
  TempLibrary lib("ENVLIB");
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
  struct Case {
    std::string path;
    bool removable;
  } cases[] = {
      {"", false},
      {"/", false},
      {".", false},
      {"..", false},
      {home, false},
      {fs::current_path().string(), false},
      {lib.dir(), false},                                        // the catalog directory
      {fs::path(lib.dir()).parent_path().string(), false},       // its parent
      {lib.dir() + "/sub/..", false},                            // the catalog directory again
      {lib.dir() + "/out", true},                                // an output directory
      {lib.dir() + "/a._backupdir_", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(removable_tree(c.path, lib.dir()), c.removable) << "'" << c.path << "'";

  // A link to the catalog directory is removed as a link; what it points at stays.
  std::string link = lib.dir() + "/link";
  fs::create_directory_symlink(lib.dir(), link);
  StoreContext s(false);
  EXPECT_EQ(remove_tree(s.con, link, lib.dir()), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::is_directory(lib.dir()));
}

}  // namespace
}  // namespace qor
