// Saves proved from outside the saving process: a child process that saves in a loop is
// killed at random moments and the environment then opens as the last complete save; and an
// environment whose objects of every kind were saved from a work copy is opened by a second
// process that finds every object, and every variable, equal to what was saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "records/analysis_define.h"
#include "engine/cross_classes.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/projects.h"
#include "engine/statistics_sets.h"
#include "engine/time_grids.h"
#include "envstore/env_save.h"
#include "envstore/environment.h"
#include "envstore/instrument_type_lists.h"
#include "envstore/variable_lists.h"
#include "platform/library/librefs.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/envstore/list_dump.h"
#include "tests/unit/envstore/save_fixture.h"
#include "tests/unit/envstore/second_process.h"


namespace qor {
namespace {

using namespace testing;

constexpr char kSaverVariable[] = "QOR_SAVE_LOOP";
constexpr char kKillTest[] = "SaveKilled.EnvironmentOpensAsOldOrNew";
constexpr char kReopenVariable[] = "QOR_SAVE_REOPEN";
constexpr char kReopenTest[] = "SavedKinds.AreEqualInAFreshProcess";

// The child: opens K with a work copy and saves one more time grid each round until killed.
void save_loop(const std::string& directory) {
  ASSERT_EQ(platform::assign_libref("ENVLIB", directory), 0);
  StoreContext s(true);
  RSKCON* con = s.con;
  con->options->records[1].backsave = 1;
  ASSERT_EQ(open_env(con, "ENVLIB.K", 0), 0);
  int next = static_cast<int>(entries_of("ENVLIB", "K").size());
  for (int round = 0; round < 5000; ++round) {
    define_and_store(con, &rsktgdd, "T" + std::to_string(next + round));
    ASSERT_EQ(rssenva(con), 0);
  }
}

// Starts this test program as a saving child whose WORK library lies in the test's
// directory, so that a killed child leaves nothing behind elsewhere; its process id.
pid_t start_saver(const std::string& directory) {
  return start_test_again(kKillTest,
                          {std::string(kSaverVariable) + "=" + directory, "TMPDIR=" + directory},
                          directory + "/saver.log");
}

TEST(SaveKilled, EnvironmentOpensAsOldOrNew) {
  if (const char* directory = std::getenv(kSaverVariable)) {
    save_loop(directory);
    return;
  }
  TempLibrary lib("ENVLIB");
  {
    StoreContext s(false);
    ASSERT_EQ(open_env(s.con, "ENVLIB.K", 1), 0);
  }
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay(0, 250);
  std::size_t last = 1;
  const std::string catalog = lib.path("k", "qor7bcat");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    auto before = std::filesystem::last_write_time(catalog);
    pid_t pid = start_saver(lib.dir());
    ASSERT_GT(pid, 0);
    // Once the child has saved, it is killed at a random moment of its next saves.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::filesystem::last_write_time(catalog) == before &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Killed, or ended early only because its loop ran out.
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

    // K opens, and holds INHERIT and the time grids of the complete saves: T1, T2, ... Tn.
    StoreContext s(false);
    ASSERT_EQ(open_env(s.con, "ENVLIB.K", 0), 0);
    std::vector<std::string> entries = entries_of("ENVLIB", "K");
    ASSERT_FALSE(entries.empty());
    EXPECT_GT(entries.size(), last);  // the child saved at least once
    last = entries.size();
    std::vector<std::string> expected{"INHERIT.RISK12"};
    for (std::size_t i = 1; i < entries.size(); ++i)
      expected.push_back("T" + std::to_string(i) + ".RISK19");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
    for (const std::string& e : entries) {
      Lists lists;
      std::string name = e.substr(0, e.find('.')), type = e.substr(e.find('.') + 1);
      type.resize(8, ' ');
      EXPECT_EQ(load_entry(lib, "K", name, type.c_str(), lists.make()), 0) << e;
    }
  }
}

// Every object of the open environments (loaded through its kind) and every variable of the
// current environment, as lines "kind name list".
std::vector<std::string> object_lines(RSKCON* con) {
  std::vector<std::string> out;
  Lists lists;
  for (int table = kCatProjects; table < kCatalogueTables; ++table) {
    RSKTBL* t = catalogue_table(con, table);
    for (RSKSYM* sym = t->buckets ? t->head : nullptr; sym; sym = sym->list) {
      auto* object = static_cast<RSKOBJF*>(sym->value);
      const ObjectKind* kind = object ? object_kind(object->kind) : nullptr;
      if (!kind || !kind->get) continue;
      void* record = rssofiq(con, object, kAccessRead);
      SLIST* list = lists.make();
      EXPECT_NE(record, nullptr) << str(object->name);
      if (record) {
        EXPECT_EQ(kind->get(con, record, list, lists.pool, ""), 0) << str(object->name);
      }
      out.push_back(std::to_string(object->kind) + " " + str(object->name) + " " +
                    list_line(list));
    }
  }
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    if (v->env != con->environment) continue;
    SLIST* list = lists.make();
    EXPECT_EQ(rssvarg(con, v, list, lists.pool, ""), 0);
    out.push_back("variable " + std::string(v->name.text, v->name.length) + " " +
                  list_line(list));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every entry of a catalog (libref.catalog) as a line "NAME.TYPE list".
std::vector<std::string> entry_lines(const std::string& libref, const std::string& catalog) {
  std::vector<std::string> out;
  for (const std::string& entry : entries_of(libref, catalog)) {
    std::string name = entry.substr(0, entry.find('.')), type = entry.substr(entry.find('.') + 1);
    type.resize(8, ' ');
    Lists lists;
    SLIST* list = lists.make();
    EXPECT_EQ(slofile('R', (libref + "." + catalog).c_str(), name.c_str(), type.c_str(),
                      slid(list), nullptr),
              0)
        << entry;
    out.push_back(entry + " " + list_line(list));
  }
  return out;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

void write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  for (const std::string& line : lines) out << line << "\n";
}

void reopen_and_compare(const std::string& directory) {
  ASSERT_EQ(platform::assign_libref("ENVLIB", directory), 0);
  StoreContext s(false);
  ASSERT_EQ(open_env(s.con, "ENVLIB.ALL", 0), 0);
  // The saved catalog holds every entry of the work copy as it was written there.
  EXPECT_EQ(entry_lines("ENVLIB", "ALL"), read_lines(directory + "/entries.txt"));
  // Every object and variable loads equal to the saved one.
  std::vector<std::string> now = object_lines(s.con), then = read_lines(directory + "/objects.txt");
  ASSERT_EQ(now.size(), then.size());
  for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], then[i]);
}

TEST(SavedKinds, AreEqualInAFreshProcess) {
  if (const char* directory = std::getenv(kReopenVariable)) {
    reopen_and_compare(directory);
    return;
  }
  TempLibrary lib("ENVLIB");
  {
    StoreContext s(true);
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "ENVLIB.ALL", 1), 0);
    define_mixed_set(con);
    define_and_store(con, &rsktgdd, "Monthly");
    define_and_store(con, &rskwhrd, "Big");
    define_and_store(con, &rsktsgd, "Stats");
    define_and_store(con, &rskccsd, "ByDesk");
    define_and_store(con, &rskprjd, "Main");
    const std::string analysis = "Value";
    NameHead value = head(analysis);
    RSKOBJF* object = nullptr;
    ASSERT_EQ(rskanld(con, &object, &value, nullptr, nullptr), 0);
    EXPECT_EQ(rsamtma(con, static_cast<RSKANL*>(object->record)), 0);
    ASSERT_EQ(rssofis(con, object, nullptr), 0);
    // An instrument type, saved as the engine saves types: with the catalog held open.
    const std::string swap = "Swap", none, holding = "Holding";
    NameHead type_name = head(swap), base = head(none), variable = head(holding);
    RSKCLS* type = nullptr;
    ASSERT_EQ(rskclsd(con, &type, &type_name, &base, nullptr, 1, 1, con->environment), 0);
    ASSERT_EQ(rskclsv(con, type, &variable), 0);
    RSKENV* env = con->environment;
    ASSERT_EQ(xlopen(env->libref, env->catalog, env->catalog_length, kXlUpdate, &env->library), 0);
    EXPECT_EQ(rssclsa(con, type, nullptr), 0);
    xlclose(env->library);
    env->library = nullptr;
    ASSERT_EQ(rssenva(con), 0);
    std::vector<std::string> entries = entry_lines("WORK", catalog_of(env));
    EXPECT_GE(entries.size(), 9u);
    write_lines(lib.dir() + "/entries.txt", entries);
    // Opening an environment builds its variables: the forms to compare are the built ones.
    EXPECT_EQ(rsk0(con), 0);
    std::vector<std::string> lines = object_lines(con);
    EXPECT_GE(lines.size(), 7u);
    write_lines(lib.dir() + "/objects.txt", lines);
  }
  std::string output;
  EXPECT_EQ(run_test_again(kReopenTest, kReopenVariable, lib.dir(), lib.dir(), &output), 0)
      << output;
}

}  // namespace
}  // namespace qor
