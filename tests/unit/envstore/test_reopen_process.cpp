// What an environment stores, proved by reopening it in another process: this test writes
// environments A and B (B inherits A) with option ENVCOPY off and defines objects in both; it
// then runs itself again as a second process, which opens B with ENVCOPY on and checks the
// inheritance, the work copy, the objects with their kinds and entry types, the rebinding of
// an inherited object, the refused deletion, circular inheritance and the available list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cross_classes.h"
#include "engine/filters.h"
#include "engine/search_path.h"
#include "engine/statistics_sets.h"
#include "engine/time_grids.h"
#include "envstore/environment.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "platform/library/librefs.h"
#include "tests/unit/envstore/second_process.h"
#include "tests/unit/envstore/store_fixture.h"

extern char** environ;

namespace qor {
namespace {

using namespace testing;

constexpr char kChildVariable[] = "QOR_ENVSTORE_REOPEN";
constexpr char kTestName[] = "StoredEnvironments.AreOpenedWithTheirObjectsInAnotherProcess";

using Define = int (*)(RSKCON*, RSKOBJF**, const NameHead*, const NameHead*, RSKOBJF*);

// Defines an object through the engine and stores it in the current environment.
void define_and_store(RSKCON* con, Define define, const std::string& name) {
  NameHead n = head(name);
  RSKOBJF* object = nullptr;
  ASSERT_EQ(define(con, &object, &n, nullptr, nullptr), 0) << name;
  ASSERT_EQ(rssofis(con, object, nullptr), 0) << name;
}

RSKOBJF* find(RSKCON* con, int table, const std::string& name) {
  NameHead n = head(name);
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, table), &n));
}

// The second process: ENVCOPY on, B opened from the library the first process wrote.
void reopen(const std::string& directory) {
  ASSERT_EQ(platform::assign_libref("ENVLIB", directory), 0);
  StoreContext s(true);
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "ENVLIB.B", 0), 0);

  // The work copy in WORK is current, B is held, and A follows the work copy.
  const std::string work = platform::work_directory();
  RSKENV* hold = con->second_environment;
  ASSERT_NE(hold, nullptr);
  EXPECT_EQ(std::string(hold->key, hold->key_length), "ENVLIB.B");
  EXPECT_EQ(std::string(con->environment->file), work + "/_b0.qor7bcat");
  EXPECT_EQ(flattened(con), (std::vector<std::string>{"WORK._B0", "ENVLIB.A"}));
  EXPECT_EQ(entries_of("WORK", "_b0"),
            (std::vector<std::string>{"BYDESK.RISK5", "INHERIT.RISK12", "WEEKLY.RISK19"}));

  // Every object is found in its kind's table, bound to the catalog that holds it.
  RSKENV* a = rssenvs(con, "ENVLIB  ", "A", 1);
  ASSERT_NE(a, nullptr);
  struct Object {
    int kind;
    const char* name;
    RSKENV* env;
    int level;
    const char* type;
  } objects[] = {
      {18, "Weekly", con->environment, kLevelCurrent, "RISK19  "},
      {35, "ByDesk", con->environment, kLevelCurrent, "RISK5   "},
      {18, "Monthly", a, kLevelInherited, "RISK19  "},
      {10, "Big", a, kLevelInherited, "RISK11  "},
      {23, "Stats", a, kLevelInherited, "RISK23  "},
  };
  for (const auto& o : objects) {
    SCOPED_TRACE(o.name);
    RSKOBJF* object = find(con, object_table_of_kind(o.kind), o.name);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->kind, o.kind);
    EXPECT_EQ(object->env, o.env);
    EXPECT_EQ(object->level, o.level);
    EXPECT_EQ(object->record, nullptr);
    char type[8];
    EXPECT_EQ(rssobex(object->kind, type), 0);
    EXPECT_EQ(std::string(type, 8), o.type);
    // Loading builds the engine record through the kind's set routine.
    EXPECT_NE(rssofiq(con, object, kAccessRead), nullptr);
  }

  // Defining an inherited object rebinds its record to the work copy at level 3; storing it
  // writes it into the work copy and leaves A as it was.
  RSKOBJF* monthly = find(con, kCatTimeGrids, "Monthly");
  define_and_store(con, &rsktgdd, "Monthly");
  EXPECT_EQ(find(con, kCatTimeGrids, "Monthly"), monthly);
  EXPECT_EQ(monthly->level, kLevelRebound);
  EXPECT_EQ(monthly->env, con->environment);
  EXPECT_EQ(entries_of("WORK", "_b0"),
            (std::vector<std::string>{"BYDESK.RISK5", "INHERIT.RISK12", "MONTHLY.RISK19",
                                      "WEEKLY.RISK19"}));

  // An inherited object cannot be deleted.
  platform::clear_message_events();
  RSKOBJF* big = find(con, kCatFilters, "Big");
  EXPECT_EQ(rssofif(con, big), 1);
  EXPECT_EQ(count_message(598, 3102), 1);
  EXPECT_EQ(find(con, kCatFilters, "Big"), big);
  EXPECT_EQ(
      entries_of("ENVLIB", "A"),
      (std::vector<std::string>{"BIG.RISK11", "INHERIT.RISK12", "MONTHLY.RISK19", "STATS.RISK23"}));

  // A made to inherit B, which inherits A, is refused; the temporary environment is current.
  platform::clear_message_events();
  OpenRequest loop;
  loop.inherit = names({"ENVLIB.B"});
  EXPECT_EQ(open_env(con, "ENVLIB.A", 0, loop), 1);
  EXPECT_EQ(count_message(598, 3056), 1);
  EXPECT_EQ(count_message(598, 3055), 1);
  ASSERT_NE(con->environment, nullptr);
  EXPECT_EQ(std::string(con->environment->key, con->environment->key_length), "WORK.TEMP___");
  EXPECT_EQ(con->second_environment, nullptr);
  EXPECT_FALSE(std::filesystem::exists(work + "/_a0.qor7bcat"));

  // The available list: the environments of the search path.
  ASSERT_EQ(rskpthd(con, directory.c_str(), -1, 1, "ENVLIB  "), 0);
  ASSERT_EQ(rssenla(con), 0);
  const AvailableEnvironments& available = con->env_state.available;
  std::vector<std::string> listed;
  for (int at = 0; at < available.used; at += available.buffer[at + 1] + 3)
    listed.emplace_back(reinterpret_cast<const char*>(available.buffer + at + 2));
  EXPECT_EQ(listed, (std::vector<std::string>{"A", "B"}));
}

// Runs this test again as a second process; its exit status and output.
int run_second_process(const std::string& directory, std::string* output) {
  return run_test_again(kTestName, kChildVariable, directory, directory, output);
}

TEST(StoredEnvironments, AreOpenedWithTheirObjectsInAnotherProcess) {
  if (const char* directory = std::getenv(kChildVariable)) {
    reopen(directory);
    return;
  }
  testing::TempLibrary lib("ENVLIB");
  {
    StoreContext s(false);
    RSKCON* con = s.con;
    OpenRequest base;
    base.description = "Base";
    ASSERT_EQ(open_env(con, "ENVLIB.A", 1, base), 0);
    define_and_store(con, &rsktgdd, "Monthly");
    define_and_store(con, &rskwhrd, "Big");
    define_and_store(con, &rsktsgd, "Stats");
    OpenRequest child;
    child.inherit = names({"ENVLIB.A"});
    ASSERT_EQ(open_env(con, "ENVLIB.B", 1, child), 0);
    define_and_store(con, &rsktgdd, "Weekly");
    define_and_store(con, &rskccsd, "ByDesk");
    EXPECT_EQ(flattened(con), (std::vector<std::string>{"ENVLIB.B", "ENVLIB.A"}));
  }
  std::string output;
  EXPECT_EQ(run_second_process(lib.dir(), &output), 0) << output;
  // The second process worked in its copy: B itself is as this process left it.
  EXPECT_EQ(entries_of("ENVLIB", "B"),
            (std::vector<std::string>{"BYDESK.RISK5", "INHERIT.RISK12", "WEEKLY.RISK19"}));
}

}  // namespace
}  // namespace qor
