// Output objects: the name rules of a definition, the output directory made under the
// environment's output path or a destination path (an existing one kept), its location when
// the destination path does not hold it, the listing, and deletion: removed from the current
// environment's output path, moved to the garbage directory from elsewhere, and never
// anything but the output's own name under its parent.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "envstore/object_catalog.h"
#include "engine/run_context_startup.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/missing.h"
#include "host/symbols.h"
#include "platform/kernel/log_sink.h"
#include "platform/library/librefs.h"
#include "results/output_objects.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::string text(const RSKPNAME& p) { return std::string(p.text, p.length); }
std::string text(const RSKNAME& n) { return std::string(n.text, n.length); }

void write_file(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << contents;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A context with a current environment in a temporary library, whose output path is known.
struct OutputContext {
  TempLibrary lib{"OUTOBJ"};
  StoreContext store;
  RSKCON* con = store.con;
  std::string output_path;
  OutputContext() {
    EXPECT_EQ(open_env(con, "OUTOBJ.ENV", 1), 0);
    output_path = text(con->environment->output_path);
    while (output_path.size() > 1 && output_path.back() == '/') output_path.pop_back();
    const std::string work = platform::work_directory();
    rskpnam(con, &con->work_library_path, work.data(), static_cast<int>(work.size()));
  }
  // Defines name (destination may be empty); the object entry, null on failure.
  RSKOBJF* define(const std::string& name, const std::string& destination, int create,
                  int* rc = nullptr) {
    NameHead n = head(name), d = head(destination);
    RSKOBJF* entry = nullptr;
    int r = rskoutd(con, &entry, &n, nullptr, &d, create, nullptr);
    if (rc) *rc = r;
    return entry;
  }
  static RSKOUT* record(RSKOBJF* entry) {
    return entry ? static_cast<RSKOUT*>(entry->record) : nullptr;
  }
};

TEST(OutputObjects, NamesBecomeDirectoryNames) {
  struct Case {
    const char* given;
    const char* stored;
    int notes_1402;
  } cases[] = {
      {"", "risk_results", 0},
      {"Daily run", "Daily_run", 1},
      {"a/b c", "a_b_c", 1},
      {"Plain", "Plain", 0},
  };
  for (const Case& c : cases) {
    OutputContext o;
    platform::clear_message_events();
    RSKOBJF* entry = o.define(c.given, "", 1);
    ASSERT_NE(entry, nullptr) << c.given;
    EXPECT_EQ(text(OutputContext::record(entry)->name), c.stored);
    EXPECT_EQ(count_message(598, 1402), c.notes_1402) << c.given;
    EXPECT_TRUE(fs::is_directory(o.output_path + "/" + c.stored)) << c.given;
  }
}

TEST(OutputObjects, TheDirectoryIsMadeUnderTheEnvironmentOrTheDestination) {
  OutputContext o;
  RSKOUT* in_env = OutputContext::record(o.define("Run1", "", 1));
  ASSERT_NE(in_env, nullptr);
  EXPECT_EQ(text(in_env->path), o.output_path + "/Run1");
  EXPECT_TRUE(fs::is_directory(o.output_path + "/Run1"));

  // A destination path that does not exist yet is made, and the output under it.
  TempLibrary elsewhere("OUTDST");
  std::string destination = elsewhere.dir() + "/results";
  RSKOUT* away = OutputContext::record(o.define("Run2", destination, 1));
  ASSERT_NE(away, nullptr);
  EXPECT_EQ(text(away->path), destination + "/Run2");
  EXPECT_TRUE(fs::is_directory(destination + "/Run2"));
  EXPECT_EQ(text(away->destination), destination);
}

TEST(OutputObjects, AnExistingDirectoryIsKeptWithItsFiles) {
  OutputContext o;
  write_file(o.output_path + "/Kept/old.txt", "old");
  platform::clear_message_events();
  RSKOUT* out = OutputContext::record(o.define("Kept", "", 1));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(count_message(598, 1414), 1);
  EXPECT_TRUE(fs::exists(o.output_path + "/Kept/old.txt"));
  EXPECT_EQ(text(out->path), o.output_path + "/Kept");
}

TEST(OutputObjects, ADirectoryThatCannotBeMadeFailsTheDefinition) {
  OutputContext o;
  TempLibrary elsewhere("OUTDST");
  write_file(elsewhere.dir() + "/afile", "x");  // a file where the parent should be
  platform::clear_message_events();
  int rc = 0;
  o.define("Blocked", elsewhere.dir() + "/afile/deeper", 1, &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(count_message(598, 1412), 1);
  EXPECT_EQ(count_message(598, 1401), 1);
}

TEST(OutputObjects, LocatingFallsBackToTheEnvironmentsOutputPath) {
  OutputContext o;
  TempLibrary elsewhere("OUTDST");
  fs::create_directories(o.output_path + "/Run3");
  RSKOUT* out = OutputContext::record(o.define("Run3", "", 0));
  ASSERT_NE(out, nullptr);

  // The destination holds no Run3: 598/1416, then the environment's output path has it.
  platform::clear_message_events();
  NameHead d = head(elsewhere.dir());
  EXPECT_EQ(rskoutv(o.con, out, o.con->environment, &d), 0);
  EXPECT_EQ(count_message(598, 1416), 1);
  EXPECT_EQ(text(out->path), o.output_path + "/Run3");

  // A file of that name under the destination is no directory: 598/1417.
  write_file(elsewhere.dir() + "/Run3", "x");
  platform::clear_message_events();
  EXPECT_EQ(rskoutv(o.con, out, o.con->environment, &d), 0);
  EXPECT_EQ(count_message(598, 1417), 1);

  // Nowhere: 1 with the path empty; the definition without create still stands.
  fs::remove_all(o.output_path + "/Run3");
  EXPECT_EQ(rskoutv(o.con, out, o.con->environment, &d), 1);
  EXPECT_EQ(out->path.length, 0);
  int rc = 1;
  EXPECT_NE(o.define("Nowhere", "", 0, &rc), nullptr);
  EXPECT_EQ(rc, 0);
}

TEST(OutputObjects, DeletionRemovesInTheCurrentEnvironmentAndMovesFromElsewhere) {
  OutputContext o;
  RSKOBJF* local = o.define("Here", "", 1);
  ASSERT_NE(local, nullptr);
  write_file(o.output_path + "/Here/values.txt", "v");
  fs::create_directories(o.output_path + "/Here/sub");
  EXPECT_EQ(rskoutx(o.con, local), 0);
  EXPECT_FALSE(fs::exists(o.output_path + "/Here"));
  NameHead here = head("Here");
  EXPECT_EQ(rskout(o.con, &here), nullptr);
  EXPECT_EQ(o.con->env_state.files_pending, 0);

  TempLibrary elsewhere("OUTDST");
  RSKOBJF* away = o.define("Away", elsewhere.dir(), 1);
  ASSERT_NE(away, nullptr);
  write_file(elsewhere.dir() + "/Away/values.txt", "new");
  ASSERT_EQ(rskgbgc(o.con), 0);
  std::string garbage = text(o.con->work_directory_path);
  write_file(garbage + "/Away/stale.txt", "stale");  // replaced by the moved directory
  EXPECT_EQ(rskoutx(o.con, away), 0);
  EXPECT_FALSE(fs::exists(elsewhere.dir() + "/Away"));
  EXPECT_EQ(read_text(garbage + "/Away/values.txt"), "new");
  EXPECT_FALSE(fs::exists(garbage + "/Away/stale.txt"));
  EXPECT_EQ(o.con->env_state.files_pending, 1);
}

TEST(OutputObjects, OnlyASingleNameUnderItsParentIsEverTouched) {
  struct Case {
    const char* name;
    bool accepted;
  } cases[] = {{"Run", true}, {"", false}, {".", false}, {"..", false}, {"a/b", false}};
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(output_directory_of("/p", 2, c.name, static_cast<int>(std::strlen(c.name)), &out),
              c.accepted)
        << c.name;
    if (c.accepted) {
      EXPECT_EQ(out, "/p/Run");
    }
  }
  std::string unused;
  EXPECT_FALSE(output_directory_of("", 0, "Run", 3, &unused));

  // An output named ".." (possible from a saved list) deletes nothing above its parent.
  OutputContext o;
  TempLibrary elsewhere("OUTDST");
  std::string parent = elsewhere.dir() + "/dest";
  write_file(elsewhere.dir() + "/keep.txt", "k");
  write_file(o.output_path + "/kept.txt", "k");
  fs::create_directories(parent);
  RSKOBJF* entry = o.define("..", parent, 0);
  ASSERT_NE(entry, nullptr);
  platform::clear_message_events();
  EXPECT_EQ(rskoutx(o.con, entry), 1);
  EXPECT_EQ(count_message(598, 3601), 1);
  EXPECT_TRUE(fs::exists(elsewhere.dir() + "/keep.txt"));
  EXPECT_TRUE(fs::is_directory(parent));
  EXPECT_TRUE(fs::exists(o.output_path + "/kept.txt"));

  // An output directory that is a link: the link goes, what it points to stays.
  write_file(elsewhere.dir() + "/target/data.txt", "d");
  fs::create_directory_symlink(elsewhere.dir() + "/target", o.output_path + "/Linked");
  RSKOBJF* linked = o.define("Linked", "", 0);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(rskoutx(o.con, linked), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(o.output_path + "/Linked")));
  EXPECT_EQ(read_text(elsewhere.dir() + "/target/data.txt"), "d");
}

TEST(OutputObjects, OpeningForARunAssignsALibraryAndSaysWhereTheOutputIs) {
  OutputContext o;
  RSKOUT* out = OutputContext::record(o.define("Opened", "", 1));
  ASSERT_NE(out, nullptr);
  out->role = kRoleAggregation;
  out->stored = 1;
  platform::clear_message_events();
  std::string log = capture_log([&] { EXPECT_EQ(rskouto(o.con, out, 1), 0); });
  EXPECT_EQ(count_message(598, 1400), 1);
  EXPECT_NE(log.find("Aggregation output is stored in"), std::string::npos) << log;
  std::string libref(out->libref, 8);
  while (!libref.empty() && libref.back() == ' ') libref.pop_back();
  XHLINFO info{};
  ASSERT_EQ(xhlinf2(libref.c_str(), &info), 0);
  EXPECT_EQ(std::string(info.path, info.path_len).find(o.output_path + "/Opened"), 0u);
  char* value = nullptr;
  int value_length = 0;
  ASSERT_EQ(xjsymgc(xalanch(o.con->session), "RESLIB1", -1, &value, &value_length), 0);
  EXPECT_EQ(std::string(value, value_length), libref);
  xjsymfr(xalanch(o.con->session), value);
  (void)xhldas2(libref.c_str());  // cleanup

  // Without a directory no library can be assigned.
  out->path.length = 0;
  platform::clear_message_events();
  EXPECT_EQ(rskouto(o.con, out, 1), 1);
  EXPECT_EQ(count_message(598, 1415), 1);
}

// Importing an output's data: its members are copied from the source environment's output
// directory into one made under the target's; an output whose directory is not in the source
// fails with 598/8200, and a member that cannot be copied (a link, never followed) fails the
// import with 598/8201 and leaves the target's members as they were.
TEST(OutputObjects, ImportCopiesTheMembersOrLeavesTheTargetAsItWas) {
  OutputContext o;
  TempLibrary target_lib("OUTTGT");
  RSKENV target{};
  std::string target_path = target_lib.dir() + "/";
  rskpnam(o.con, &target.output_path, target_path.data(), static_cast<int>(target_path.size()));
  std::memset(target.engine, ' ', sizeof target.engine);
  RSKENV* source = o.con->environment;
  const std::string from = o.output_path + "/Stats", to = target_lib.dir() + "/Stats";
  write_file(from + "/summary.qor7bdat", "rows");
  write_file(from + "/summary.qor7bhcb", "cube");
  write_file(from + "/bigdesks.qor7bvew", "view");
  write_file(to + "/summary.qor7bdat", "old rows");
  SLPOOL* pool = slpool_new(2);
  SLIST* list = nullptr;
  ASSERT_NE(slnewl(pool, 0, &list), 0);
  EXPECT_EQ(slinsc(list, "OUTPUT", -1, "OBJTYPE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "Nowhere", -1, "NAME", -1, kSlAppend), 0);
  platform::clear_message_events();
  EXPECT_EQ(import_output_data(o.con, source, &target, list), 1);
  EXPECT_EQ(count_message(598, 8200), 1);

  SLIST* stats = nullptr;
  ASSERT_NE(slnewl(pool, 0, &stats), 0);
  EXPECT_EQ(slinsc(stats, "OUTPUT", -1, "OBJTYPE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(stats, "Stats", -1, "NAME", -1, kSlAppend), 0);
  fs::create_symlink(from + "/summary.qor7bhcb", from + "/linked.qor7bvew");
  platform::clear_message_events();
  EXPECT_EQ(import_output_data(o.con, source, &target, stats), 1);
  EXPECT_EQ(count_message(598, 8201), 1);
  EXPECT_EQ(read_text(to + "/summary.qor7bdat"), "old rows");
  EXPECT_FALSE(fs::exists(to + "/summary.qor7bhcb"));
  for (const auto& e : fs::directory_iterator(to))
    EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary copy was left";

  fs::remove(from + "/linked.qor7bvew");
  // Beside the members: a member whose file is written in capitals, and files and a directory
  // that are no members, which stay behind without failing the import.
  write_file(from + "/Extra.qor7bdat", "extra rows");
  write_file(from + "/notes.txt", "notes");
  write_file(from + "/bad name.qor7bdat", "no member");
  write_file(from + "/archive/old.qor7bdat", "archived");
  platform::clear_message_events();
  EXPECT_EQ(import_output_data(o.con, source, &target, stats), 0);
  EXPECT_EQ(count_message(598, 8201), 0);
  EXPECT_EQ(read_text(to + "/summary.qor7bdat"), "rows");
  EXPECT_EQ(read_text(to + "/summary.qor7bhcb"), "cube");
  EXPECT_EQ(read_text(to + "/bigdesks.qor7bvew"), "view");
  EXPECT_EQ(read_text(to + "/Extra.qor7bdat"), "extra rows");
  for (const char* absent : {"notes.txt", "bad name.qor7bdat", "archive"})
    EXPECT_FALSE(fs::exists(to + "/" + absent)) << absent;
  sldel(list, kSlWithSublists);
  sldel(stats, kSlWithSublists);
  slpool_free(pool);
}

TEST(OutputObjects, TheListingShowsTheOutputAndItsFiles) {
  OutputContext o;
  RSKOUT* out = OutputContext::record(o.define("Listed", "", 1));
  ASSERT_NE(out, nullptr);
  rskname(o.con, &out->project, "Daily", 5);
  rskname(o.con, &out->run_name, "Close", 5);
  out->run_time = missing_value();
  auto* node = static_cast<RSKOUTFILE*>(
      o.con->env_pool->allocate(o.con->env_pool, sizeof(RSKOUTFILE), kPoolCleared));
  rskname(o.con, &node->member, "INSTVALS", 8);
  node->label.length = 17;
  std::memcpy(node->label.text, "Instrument values", 17);
  out->files_head = out->files_tail = node;
  out->file_count = 1;
  std::string listing = capture_listing([&] { rskoutp(o.con, out); });
  EXPECT_NE(listing.find("Listing of Output Object Listed"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Project= Daily"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Run name= Close"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Number of files= 1"), std::string::npos) << listing;
  EXPECT_NE(listing.find("1) DATA INSTVALS Instrument values"), std::string::npos) << listing;
}

}  // namespace
}  // namespace qor
