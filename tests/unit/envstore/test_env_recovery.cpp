// The recovery record of a save stopped after its commit point: a record that names anything
// but the environment's own staged files (outside paths, "..", absolute paths, staged names that
// do not match, links out of the folder) is refused whole and touches nothing; a removal of
// anything but a path in the recovering session's own WORK is passed over; a well-formed one is
// carried out, in the current and the earlier (absolute) form; a placement that fails stops the
// recovery before the catalog, and the environment then opens read-only until the recovery can
// finish; the next save's backup leaves out what a killed save staged.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/filters.h"
#include "engine/time_grids.h"
#include "envstore/env_save.h"
#include "envstore/env_transfer.h"
#include "envstore/environment.h"
#include "platform/library/librefs.h"
#include "tests/unit/envstore/save_fixture.h"

namespace qor {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A folder outside the environment's, removed with the object.
struct OutsideFolder {
  std::string dir;
  OutsideFolder() {
    std::string base = fs::temp_directory_path().string() + "/qoroutside-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    dir = ::mkdtemp(buf.data());
  }
  ~OutsideFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Environment ENVLIB.A saved once from a work copy, and a folder outside it holding a file and
// a planted staged copy of it.
struct RecoverySetup {
  TempLibrary lib{"ENVLIB"};
  StoreContext s{true};
  RSKCON* con = s.con;
  RSKENV* hold = nullptr;
  OutsideFolder outside;
  std::string catalog, intent, catalog_text;
  RecoverySetup() {
    EXPECT_EQ(open_env(con, "ENVLIB.A", 1), 0);
    define_and_store(con, &rsktgdd, "Monthly");
    EXPECT_EQ(rssenva(con), 0);
    hold = con->second_environment;
    catalog = hold->file;
    intent = catalog + ".intent";
    catalog_text = read_file(catalog);
    write_file(outside.dir + "/victim", "keep");
    write_file(outside.dir + "/victim.saving", "planted");
  }
  std::string inside(const std::string& name) const { return lib.dir() + "/" + name; }
  // The outside folder as seen from the environment's folder.
  std::string outside_relative() const {
    return fs::path(outside.dir).lexically_relative(lib.dir()).string();
  }
  void write_record(const std::string& text) const { write_file(intent, text); }
};

std::string own_work() { return platform::work_directory(); }

TEST(RecoveryRecord, HostileAndDamagedRecordsAreRefusedAndTouchNothing) {
  RecoverySetup setup;
  const std::string header = "QORINTENT 2\n";
  const std::string out = setup.outside.dir, rel = setup.outside_relative();
  fs::create_symlink(out, setup.inside("link"));
  write_file(setup.inside("planted.qor7bcat"), "planted");
  struct Case {
    const char* what;
    std::string record;
  };
  const std::vector<Case> cases = {
      {"absolute target", header + "P\tF\t" + out + "/victim.saving\t" + out + "/victim\nEND\n"},
      {"dot-dot out of the folder",
       header + "P\tF\t" + rel + "/victim.saving\t" + rel + "/victim\nEND\n"},
      {"dot-dot through a sub-folder",
       header + "P\tF\tsub/../" + rel + "/victim.saving\tsub/../" + rel + "/victim\nEND\n"},
      {"staged name of another file", header + "P\tF\tplanted.qor7bcat\ta.qor7bcat\nEND\n"},
      {"staged name of another target", header + "P\tF\tb.qor7bcat.saving\ta.qor7bcat\nEND\n"},
      {"link out of the folder", header + "P\tF\tlink/victim.saving\tlink/victim\nEND\n"},
      {"earlier form naming an outside file",
       "P\tF\t" + out + "/victim.saving\t" + out + "/victim\nEND\n"},
      {"earlier form with a relative path", "P\tF\ta.qor7bcat.saving\ta.qor7bcat\nEND\n"},
      {"no END", header + "P\tF\ta.qor7bcat.saving\ta.qor7bcat\n"},
      {"unknown line", header + "X\tsomething\nEND\n"},
      {"text after END", header + "END\nR\t" + out + "\n"},
  };
  for (const Case& c : cases) {
    setup.write_record(c.record);
    platform::clear_message_events();
    EXPECT_EQ(recover_env(setup.con, setup.hold), 2) << c.what;
    EXPECT_EQ(count_message(598, 3224), 1) << c.what;
    EXPECT_EQ(read_file(setup.intent), c.record) << c.what << ": the record stays as it was";
    EXPECT_EQ(read_file(out + "/victim"), "keep") << c.what;
    EXPECT_EQ(read_file(out + "/victim.saving"), "planted") << c.what;
    EXPECT_EQ(read_file(setup.catalog), setup.catalog_text) << c.what;
    EXPECT_EQ(read_file(setup.inside("planted.qor7bcat")), "planted") << c.what;
    EXPECT_TRUE(fs::is_symlink(setup.inside("link"))) << c.what;
  }
  // Nor does an open, a save or a deletion carry it out: the environment is refused.
  setup.write_record(cases[0].record);
  StoreContext fresh;
  platform::clear_message_events();
  EXPECT_NE(open_env(fresh.con, "ENVLIB.A", 0), 0);
  EXPECT_EQ(count_message(598, 3224), 1);
  define_and_store(setup.con, &rskwhrd, "Big");
  EXPECT_EQ(rssenva(setup.con), 1);
  EXPECT_EQ(read_file(out + "/victim"), "keep");
  EXPECT_EQ(read_file(setup.catalog), setup.catalog_text);
}

TEST(RecoveryRecord, RemovalsOutsideOwnWorkArePassedOverAndThePlacementsMade) {
  RecoverySetup setup;
  const std::string out = setup.outside.dir, rel = setup.outside_relative();
  struct Case {
    const char* what;
    std::string removed;
  };
  const std::vector<Case> cases = {
      {"outside WORK", out},
      {"a relative path", rel},
      {"beside WORK in no WORK folder",
       fs::path(own_work()).parent_path().string() + "/other-x/file"},
      {"another session's WORK under another TMPDIR", out + "/qorwork-dead/_a0"},
      {"WORK itself", own_work()},
  };
  for (const Case& c : cases) {
    write_file(setup.inside("x.qor7bdat.saving"), c.what);
    setup.write_record("QORINTENT 2\nP\tF\tx.qor7bdat.saving\tx.qor7bdat\nR\t" + c.removed +
                       "\nEND\n");
    platform::clear_message_events();
    EXPECT_EQ(recover_env(setup.con, setup.hold), 0) << c.what;
    EXPECT_EQ(count_message(598, 3224), 0) << c.what;
    EXPECT_EQ(read_file(setup.inside("x.qor7bdat")), c.what) << c.what;
    EXPECT_FALSE(fs::exists(setup.intent)) << c.what;
    EXPECT_EQ(read_file(out + "/victim"), "keep") << c.what;
    EXPECT_TRUE(fs::is_directory(own_work())) << c.what;
  }
}

TEST(RecoveryRecord, OwnFilesAreRecoveredInBothFormsAndOnlyOwnWorkIsRemoved) {
  RecoverySetup setup;
  std::string output = output_of(setup.hold);
  fs::create_directories(output);
  std::string output_rel = fs::path(output).lexically_relative(setup.lib.dir()).string();
  // Current form: a data set beside the catalog and a file in the output folder.
  write_file(setup.inside("x.qor7bdat"), "old");
  write_file(setup.inside("x.qor7bdat.saving"), "new");
  write_file(output + "/o.qor7bput.saving", "new output");
  // A moved source in this session's WORK is removed; one in another session's WORK is left to
  // that WORK's own removal.
  std::string mine = own_work() + "/moved.qor7bput";
  std::string other_work = fs::path(own_work()).parent_path().string() + "/qorwork-recovery-test";
  std::string theirs = other_work + "/moved.qor7bput";
  write_file(mine, "moved");
  write_file(theirs, "moved");
  setup.write_record("QORINTENT 2\nP\tF\tx.qor7bdat.saving\tx.qor7bdat\nP\tF\t" + output_rel +
                     "/o.qor7bput.saving\t" + output_rel + "/o.qor7bput\nR\t" + mine + "\nR\t" +
                     theirs + "\nEND\n");
  platform::clear_message_events();
  EXPECT_EQ(recover_env(setup.con, setup.hold), 0);
  EXPECT_EQ(count_message(598, 3224), 0);
  EXPECT_EQ(read_file(setup.inside("x.qor7bdat")), "new");
  EXPECT_EQ(read_file(output + "/o.qor7bput"), "new output");
  EXPECT_FALSE(fs::exists(setup.intent));
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(theirs));
  std::error_code ec;
  fs::remove_all(other_work, ec);

  // The earlier form, with absolute paths inside the environment's own folder, is honoured.
  write_file(setup.inside("x.qor7bdat.saving"), "newer");
  setup.write_record("P\tF\t" + setup.inside("x.qor7bdat.saving") + "\t" +
                     setup.inside("x.qor7bdat") + "\nEND\n");
  EXPECT_EQ(recover_env(setup.con, setup.hold), 0);
  EXPECT_EQ(read_file(setup.inside("x.qor7bdat")), "newer");
  EXPECT_FALSE(fs::exists(setup.intent));
}

TEST(RecoveryRecord, AFailingPlacementStopsBeforeTheCatalogAndLeavesTheEnvironmentReadOnly) {
  RecoverySetup setup;
  // The first placement cannot be made (a file cannot replace a folder that holds files); the
  // staged catalog after it must stay staged.
  write_file(setup.inside("y.qor7bdat/keep"), "in the way");
  write_file(setup.inside("y.qor7bdat.saving"), "new");
  fs::copy_file(setup.catalog, setup.inside("a_svng.qor7bcat"));
  std::string record =
      "QORINTENT 2\nP\tF\ty.qor7bdat.saving\ty.qor7bdat\nP\tF\ta_svng.qor7bcat\ta.qor7bcat\nEND\n";
  setup.write_record(record);
  platform::clear_message_events();
  EXPECT_EQ(recover_env(setup.con, setup.hold), 1);
  EXPECT_EQ(count_message(598, 3225), 1);
  EXPECT_TRUE(fs::exists(setup.inside("a_svng.qor7bcat")));
  EXPECT_EQ(read_file(setup.intent), record);

  {
    // Opened without a work copy asked for, it is opened through one, and a save is refused.
    StoreContext fresh(false);
    platform::clear_message_events();
    ASSERT_EQ(open_env(fresh.con, "ENVLIB.A", 0), 0);
    EXPECT_EQ(count_message(598, 3225), 1);
    ASSERT_NE(fresh.con->second_environment, nullptr);
    EXPECT_NE(fresh.con->environment, fresh.con->second_environment);
    define_and_store(fresh.con, &rskwhrd, "Big");
    platform::clear_message_events();
    EXPECT_EQ(rssenva(fresh.con), 1);
    EXPECT_EQ(count_message(598, 3084), 1);
    EXPECT_EQ(count_message(598, 3047), 0) << "no note says it is saved";
    EXPECT_EQ(read_file(setup.catalog), setup.catalog_text);
    // Nor is it saved under another name: its files in place may be of two saves.
    std::string copy_name = "ENVLIB.COPY";
    NameHead copy = head(copy_name);
    platform::clear_message_events();
    EXPECT_EQ(rssensa(fresh.con, &copy, nullptr), 1);
    EXPECT_EQ(count_message(598, 3276), 1);
    EXPECT_EQ(count_message(598, 3047), 0);
    EXPECT_FALSE(fs::exists(setup.inside("copy.qor7bcat")));
    fresh.set_envcopy(true);  // its work copy goes with it
  }

  // Once the way is clear, the next open finishes the recovery.
  fs::remove_all(setup.inside("y.qor7bdat"));
  StoreContext again(true);
  platform::clear_message_events();
  ASSERT_EQ(open_env(again.con, "ENVLIB.A", 0), 0);
  EXPECT_EQ(count_message(598, 3225), 0);
  EXPECT_EQ(read_file(setup.inside("y.qor7bdat")), "new");
  EXPECT_FALSE(fs::exists(setup.inside("a_svng.qor7bcat")));
  EXPECT_FALSE(fs::exists(setup.intent));
}

TEST(RecoveryRecord, TheNextBackupLeavesOutWhatAKilledSaveStaged) {
  RecoverySetup setup;
  setup.con->options->records[0].backsave = 1;
  setup.con->options->records[1].backsave = 1;
  std::string output = output_of(setup.hold);
  write_file(output + "/kept.txt", "the environment's own");
  for (const char* leftover : {"/o.qor7bput.saving", "/tree.saving/x", "/old.replaced/y",
                               "/_pfnew1a_2t.qor7bput", "/sub/p.qor7bput.saving"})
    write_file(output + leftover, "left by a killed save");
  define_and_store(setup.con, &rskwhrd, "Big");
  ASSERT_EQ(rssenva(setup.con), 0);
  std::string kept = backup_directory(setup.hold) + "/" + fs::path(output).filename().string();
  ASSERT_TRUE(fs::is_directory(kept));
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(kept))
    names.push_back(entry.path().lexically_relative(kept).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kept.txt", "sub"}));
}

}  // namespace
}  // namespace qor
