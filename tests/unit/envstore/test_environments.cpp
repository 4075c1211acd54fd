// Environments in one process: the temporary environment, records and their pool, output
// paths, creating and opening with the INHERIT entry, inheritance and its circularity check,
// the work copy and what ending an environment deletes, the available list, the last-used
// profile entry, the change test, the printed description and the environment's files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/search_path.h"
#include "envstore/env_files.h"
#include "envstore/environment.h"
#include "envstore/object_catalog.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::string work_dir() { return platform::work_directory(); }

bool file_exists(const std::string& path) { return fs::exists(path); }

// Reads entry INHERIT of libref.catalog into a list of the pool.
SLIST* inherit_entry(testing::Lists& lists, const std::string& catalog, char* description) {
  // The list belongs to the pool in lists, so it must not be used after that pool has ended. A
  // failed read is recorded without stopping the test, and the caller then searches whatever list
  // comes back.
  SLIST* list = lists.make();
  EXPECT_EQ(slofile('R', catalog.c_str(), "INHERIT", "RISK12  ", slid(list), description), 0);
  return list;
}

// ENVLIB is made anew for each test, as a member, before SetUp runs. Clearing the message events
// there lets count_message count only what the test itself caused.
class Environments : public ::testing::Test {
 protected:
  void SetUp() override { platform::clear_message_events(); }
  TempLibrary lib{"ENVLIB"};
};

TEST_F(Environments, TheTemporaryEnvironmentIsMadeInWorkAndReplacesALeftoverOne) {
  StoreContext s;
  testing::Lists lists;
  // This entry puts a catalog TEMP___ in WORK before rssenvt runs. When entries_of later finds
  // INHERIT alone, that proves the old catalog was replaced and not merely opened again.
  SLIST* old = lists.make();
  EXPECT_EQ(slinsc(old, "x", 1, "X", -1, kSlAppend), 0);
  ASSERT_EQ(slofile('W', "WORK.TEMP___", "LEFTOVER", "RISK19  ", slid(old), nullptr), 0);
  ASSERT_EQ(rssenvt(s.con), 0);
  RSKENV* env = s.con->environment;
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(std::string(env->key, env->key_length), "WORK.TEMP___");
  EXPECT_EQ(std::string(env->description, env->description_length), "Temporary environment");
  EXPECT_EQ(std::string(env->file), work_dir() + "/temp___.qor7bcat");
  EXPECT_EQ(str(env->output_path), work_dir() + "/temp___/");
  EXPECT_EQ(s.con->second_environment, nullptr);
  EXPECT_EQ(s.con->env_state.temporary, 1);
  EXPECT_NE(s.con->system_vars[kSysInstID], nullptr);
  EXPECT_EQ(entries_of("WORK", "TEMP___"), std::vector<std::string>{"INHERIT.RISK12"});
  EXPECT_TRUE(stored_inherit("WORK.TEMP___").empty());
  EXPECT_EQ(s.con->env_state.exit_request, 0);
}

TEST_F(Environments, ATemporaryEnvironmentWithoutItsInheritEntryAsksTheStepToEnd) {
  StoreContext s;
  // The next library write fails, which here is the write of the INHERIT entry. The return code is
  // kept in a variable so that the fault can be cleared before anything is checked and cannot
  // reach later library calls.
  platform::library::fail_next(platform::library::Fault::Write);
  int rc = rssenvt(s.con);
  platform::library::clear_faults();
  EXPECT_EQ(rc, kExitNoEnvironment);
  EXPECT_EQ(count_message(598, 3060), 1);
  EXPECT_EQ(s.con->env_state.exit_request, kExitNoEnvironment);
}

TEST_F(Environments, ATemporaryEnvironmentThatCannotBeMadeAsksTheStepToEnd) {
  StoreContext s;
  QORPOOL* pool = s.con->env_pool;
  s.con->env_pool = nullptr;  // no record can be had
  // Both the return value and exit_request carry the exit code: the caller learns of the failure
  // at once, and the step can still see it later. No half-made record is left as the current
  // environment.
  EXPECT_EQ(rssenvt(s.con), kExitNoEnvironment);
  EXPECT_EQ(count_message(598, 3049), 1);
  EXPECT_EQ(s.con->env_state.exit_request, kExitNoEnvironment);
  EXPECT_EQ(s.con->environment, nullptr);
  s.con->env_pool = pool;
  // The first request stands.
  EXPECT_EQ(request_step_exit(s.con, kExitNoListPool), 1);
  EXPECT_EQ(s.con->env_state.exit_request, kExitNoEnvironment);
}

TEST_F(Environments, RecordsComeTenAtATimeAndAreFoundByKeyOrPlace) {
  StoreContext s;
  RSKCON* con = s.con;
  std::vector<RSKENV*> records;
  // Eleven is one more than a block of ten, so the loop has to go past the first block.
  for (int i = 0; i < 11; ++i) {
    std::string catalog = "Cat" + std::to_string(i);
    RSKENV* env = nullptr;
    ASSERT_EQ(
        rssenvi(con, &env, lib.dir().c_str(), -1, "ENVLIB", catalog.c_str(), -1, nullptr, nullptr),
        0);
    // A new record must differ from those handed out before it, also across the step from one
    // block to the next. Two environments sharing a record would overwrite each other's key and
    // paths.
    for (RSKENV* other : records) ASSERT_NE(other, env);
    records.push_back(env);
  }
  RSKENV* env = records[3];
  // One catalog name takes two forms: "Cat3" gives CAT3 in the key and cat3 in the file name and
  // the default output path. The directory length counts the final slash, hence the size plus one.
  EXPECT_EQ(std::string(env->key, env->key_length), "ENVLIB.CAT3");
  EXPECT_EQ(std::string(env->file), lib.dir() + "/cat3.qor7bcat");
  EXPECT_EQ(env->directory_length, lib.dir().size() + 1);
  EXPECT_EQ(str(env->output_path), lib.dir() + "/cat3/");
  EXPECT_EQ(std::string(env->engine, 8), "V9      ");
  // The lookup by libref takes it padded with blanks to eight characters and ignores the case of
  // the catalog name, so "cat3" finds ENVLIB.CAT3. The lookup by directory works without the final
  // slash.
  EXPECT_EQ(rssenvs(con, "ENVLIB  ", "cat3", 4), env);
  EXPECT_EQ(rssenv(con, lib.dir().c_str(), static_cast<int>(lib.dir().size()), "CAT3", 4), env);
  // The directory is part of the match: the same catalog name under another directory is a
  // different environment.
  EXPECT_EQ(rssenv(con, "/elsewhere", -1, "CAT3", 4), nullptr);
  // A record that another inherits stays; one that nobody inherits goes with its key.
  env->inherit_count = 1;
  // A result of 1 means the record was kept. The lookup after it shows that the refusal left the
  // key in place, while the release with a count of zero removes the key too.
  EXPECT_EQ(rssenvf(con, env), 1);
  EXPECT_EQ(rssenvs(con, "ENVLIB  ", "cat3", 4), env);
  env->inherit_count = 0;
  EXPECT_EQ(rssenvf(con, env), 0);
  EXPECT_EQ(rssenvs(con, "ENVLIB  ", "cat3", 4), nullptr);
  // Without memory for the next ten, 598/2797 is told once and the flag set.
  QORPOOL* pool = con->env_pool;
  con->env_pool = nullptr;
  // Taking the pool away is not enough: free records left from earlier blocks would still satisfy
  // the request. The free list has to be emptied as well before the next rssenvi is forced to ask
  // for memory.
  con->free->environments = nullptr;
  RSKENV* none = nullptr;
  EXPECT_EQ(rssenvi(con, &none, "/x", -1, "ENVLIB", "N1", -1, nullptr, nullptr), 1);
  EXPECT_EQ(rssenvi(con, &none, "/x", -1, "ENVLIB", "N2", -1, nullptr, nullptr), 1);
  EXPECT_EQ(count_message(598, 2797), 1);
  EXPECT_EQ(con->out_of_memory, 1);
  con->env_pool = pool;
}

TEST_F(Environments, AGivenOutputPathIsCheckedElseTheDefaultIsTaken) {
  StoreContext s;
  fs::create_directory(lib.dir() + "/there");
  // The default is the library's directory, the catalog name in lower case and a final slash, so
  // "Out1" gives out1/.
  const std::string fallback = lib.dir() + "/out1/";
  struct Case {
    const char* what;
    std::string given;
    std::string path;
    int refused;
  } cases[] = {
      {"none", "", fallback, 0},
      {"a blank", lib.dir() + "/a b", fallback, 1},
      {"a backslash", "x\\y", fallback, 1},
      {"only blanks", "   ", fallback, 1},
      {"a missing parent", lib.dir() + "/no/such", fallback, 1},
      {"an existing parent", lib.dir() + "/there/out", lib.dir() + "/there/out/", 0},
      {"a final slash is taken as it is", lib.dir() + "/no/such/", lib.dir() + "/no/such/", 0},
  };
  // A refused path does not make rssenvi fail. It still returns 0, tells 598/3044 once and falls
  // back to the default; an empty path takes the default without a message. An accepted path
  // without a final slash gets one, so there/out becomes there/out/, whereas no/such/ already has
  // its slash and is taken although its parent does not exist.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::clear_message_events();
    NameHead given = head(c.given);
    RSKENV* env = nullptr;
    ASSERT_EQ(rssenvi(s.con, &env, lib.dir().c_str(), -1, "ENVLIB", "Out1", -1, nullptr, &given),
              0);
    EXPECT_EQ(str(env->output_path), c.path);
    EXPECT_EQ(count_message(598, 3044), c.refused);
  }
}

TEST_F(Environments, CreatingWritesTheInheritEntryAndOpeningReadsItBack) {
  {
    StoreContext s;
    OpenRequest r;
    r.description = "Base rates";
    r.output = lib.dir() + "/outa";
    fs::create_directory(r.output);
    ASSERT_EQ(open_env(s.con, "ENVLIB.A", 1, r), 0);
    RSKENV* env = s.con->environment;
    EXPECT_EQ(std::string(env->key, env->key_length), "ENVLIB.A");
    EXPECT_EQ(s.con->second_environment, nullptr);
    EXPECT_EQ(flattened(s.con), std::vector<std::string>{"ENVLIB.A"});
    EXPECT_EQ(entries_of("ENVLIB", "A"), std::vector<std::string>{"INHERIT.RISK12"});
    // The entry is read directly from the catalog, not through the record, so these checks see
    // what was stored and not what is held in memory.
    testing::Lists lists;
    char description[258] = {};
    SLIST* entry = inherit_entry(lists, "ENVLIB.A", description);
    EXPECT_STREQ(description, "Base rates");
    char out[1024];
    int n = 0;
    ASSERT_EQ(slgnc(entry, "OUTPATH", -1, out, sizeof out, &n), 0);
    // The path is stored as it was given, without a final slash. The slash belongs to the record
    // only, as the check after reopening shows with outa/.
    EXPECT_EQ(std::string(out), r.output);
    // A search result of 0 means that the item is absent. This context set no counterparty id
    // length, so none is written.
    EXPECT_EQ(slsrchn(entry, "CPTYID_LENGTH", -1), 0);
  }
  StoreContext again;
  ASSERT_EQ(open_env(again.con, "ENVLIB.A", 0), 0);
  RSKENV* env = again.con->environment;
  EXPECT_EQ(std::string(env->description, env->description_length), "Base rates");
  EXPECT_EQ(str(env->output_path), lib.dir() + "/outa/");
  EXPECT_GT(env->recorded_time, 0);
  // The default output path given by name is written back as no output path.
  OpenRequest r;
  r.output = kDefaultOutpath;
  // ENVLIB.A still has outa stored from its creation, so the missing OUTPATH item afterwards shows
  // that the reopening removed it and did not just skip writing it.
  ASSERT_EQ(open_env(again.con, "ENVLIB.A", 0, r), 0);
  EXPECT_EQ(str(again.con->environment->output_path), lib.dir() + "/a/");
  testing::Lists lists;
  EXPECT_EQ(slsrchn(inherit_entry(lists, "ENVLIB.A", nullptr), "OUTPATH", -1), 0);
}

TEST_F(Environments, TheCounterpartyIdLengthTravelsOnlyFrom8To255) {
  struct Case {
    int written;
    bool stored;
  } cases[] = {{0, false}, {1, false}, {7, false}, {8, true},
               {40, true},  {255, true}, {256, false}, {300, false}};
  // The cases stand on both sides of each limit: 7 and 256 are left out, 8 and 255 are stored. The
  // creating context supplies the length, and two further contexts then read the same catalog, one
  // with no length of its own and one with a length already set.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    StoreContext s;
    s.con->instrument_id_length = c.written;
    ASSERT_EQ(open_env(s.con, "ENVLIB.C", 1), 0);
    testing::Lists lists;
    SLIST* entry = inherit_entry(lists, "ENVLIB.C", nullptr);
    // slsrchn gives the item's position, or 0 when there is none, so a result above 0 means
    // stored. The same position then serves to ask for the item's type.
    EXPECT_EQ(slsrchn(entry, "CPTYID_LENGTH", -1) > 0, c.stored);
    if (c.stored) {
      EXPECT_EQ(slityp(entry, slsrchn(entry, "CPTYID_LENGTH", -1)), kSlShort);
    }
    StoreContext reader;
    ASSERT_EQ(open_env(reader.con, "ENVLIB.C", 0), 0);
    // A context without a length takes the stored one, for example 40. For a written 7 nothing was
    // stored, and the reader stays at 0.
    EXPECT_EQ(reader.con->instrument_id_length, c.stored ? c.written : 0);
    StoreContext preset;
    preset.con->instrument_id_length = 12;
    ASSERT_EQ(open_env(preset.con, "ENVLIB.C", 0), 0);
    // A length set before opening wins over the stored one: with 40 in the catalog the context
    // still keeps 12.
    EXPECT_EQ(preset.con->instrument_id_length, 12);
  }
  // A stored length outside the range is not taken.
  testing::Lists lists;
  SLIST* entry = inherit_entry(lists, "ENVLIB.C", nullptr);
  // The last case of the loop wrote 300, which was not stored, so the entry has no CPTYID_LENGTH
  // item yet and the appended one is the only one. Writing the entry directly gets round the check
  // made on saving, and so tests the check made on reading.
  EXPECT_EQ(slinss(entry, 300, "CPTYID_LENGTH", -1, kSlAppend), 0);
  ASSERT_EQ(slofile('W', "ENVLIB.C", "INHERIT", "RISK12  ", slid(entry), nullptr), 0);
  StoreContext reader;
  ASSERT_EQ(open_env(reader.con, "ENVLIB.C", 0), 0);
  EXPECT_EQ(reader.con->instrument_id_length, 0);
}

TEST_F(Environments, NamesThatCannotBeResolvedOrLibrariesNotV9Fail) {
  TempLibrary old("OLDLIB");
  // The libref is assigned again to the same directory, now with engine V6, so that the library
  // itself resolves and only its engine stands in the way.
  EXPECT_EQ(platform::assign_libref("OLDLIB", old.dir(), "V6"), 0);
  struct Case {
    const char* name;
    int create;
    int message;
  } cases[] = {{"ENVLIB.NOSUCH", 0, 3053}, {"OLDLIB.X", 1, 3083}, {"NOLIB.X", 1, 3053}};
  // Each failure tells its own reason (3053 for a name that does not resolve, 3083 for the engine)
  // and then the general 598/3055. The open returns 1, yet the context is left with the temporary
  // environment and not without one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreContext s;
    platform::clear_message_events();
    EXPECT_EQ(open_env(s.con, c.name, c.create), 1);
    EXPECT_EQ(count_message(598, c.message), 1);
    EXPECT_EQ(count_message(598, 3055), 1);
    ASSERT_NE(s.con->environment, nullptr);
    EXPECT_EQ(catalog_of(s.con->environment), "TEMP___");
  }
  EXPECT_FALSE(file_exists(old.dir() + "/x.qor7bcat"));
}

// P1 <- P, Q1 <- Q, and X inherits (P, Q); R stands alone.
class Inheritance : public Environments {
 protected:
  // The order matters: an environment must exist before another names it, since a name that cannot
  // be opened is skipped and not kept for later. The context ends with SetUp, so the tests find
  // this tree only as stored in the INHERIT entries. The last line drops messages from the
  // building so that tests can count their own.
  void SetUp() override {
    Environments::SetUp();
    StoreContext s;
    ASSERT_EQ(open_env(s.con, "ENVLIB.P1", 1), 0);
    ASSERT_EQ(open_env(s.con, "ENVLIB.Q1", 1), 0);
    ASSERT_EQ(open_env(s.con, "ENVLIB.R", 1), 0);
    OpenRequest p, q, x;
    p.inherit = names({"ENVLIB.P1"});
    q.inherit = names({"ENVLIB.Q1"});
    x.inherit = names({"ENVLIB.P", "ENVLIB.Q"});
    ASSERT_EQ(open_env(s.con, "ENVLIB.P", 1, p), 0);
    ASSERT_EQ(open_env(s.con, "ENVLIB.Q", 1, q), 0);
    ASSERT_EQ(open_env(s.con, "ENVLIB.X", 1, x), 0);
    platform::clear_message_events();
  }
};

TEST_F(Inheritance, TheFlattenedListTakesTheLaterNamesFirst) {
  StoreContext s;
  ASSERT_EQ(open_env(s.con, "ENVLIB.X", 0), 0);
  // Names are taken from last to first, each followed at once by what it inherits itself. X names
  // (P, Q), so Q comes first with Q1 behind it, and then P with P1.
  EXPECT_EQ(flattened(s.con), (std::vector<std::string>{"ENVLIB.X", "ENVLIB.Q", "ENVLIB.Q1",
                                                        "ENVLIB.P", "ENVLIB.P1"}));
  RSKENV* p = rssenvs(s.con, "ENVLIB  ", "P", 1);
  ASSERT_NE(p, nullptr);
  // The count is of the records that inherit this one. Only X inherits P, so it is 1, which is
  // enough to make rssenvf refuse below.
  EXPECT_EQ(p->inherit_count, 1);
  EXPECT_EQ(s.con->environment->inherit_names, 2);
  // A record that another inherits is not released.
  EXPECT_EQ(rssenvf(s.con, p), 1);
  // Inherited: a record of the flattened list, or a name of the INHERIT item.
  EXPECT_EQ(isEnvInherited(s.con, p, nullptr, 0), 1);
  // The name is compared without regard to case, so envlib.q matches the stored ENVLIB.Q.
  EXPECT_EQ(isEnvInherited(s.con, nullptr, "envlib.q", 8), 1);
  EXPECT_EQ(isEnvInherited(s.con, nullptr, "ENVLIB.R", 8), 0);
  // More environments added to the current one come first in the flattened list.
  testing::Lists lists;
  SLIST* more = lists.make();
  EXPECT_EQ(slinsc(more, "ENVLIB.R", -1, nullptr, 0, kSlAppend), 0);
  ASSERT_EQ(rssenvv(s.con, slid(more)), 0);
  EXPECT_EQ(flattened(s.con), (std::vector<std::string>{"ENVLIB.X", "ENVLIB.R", "ENVLIB.Q",
                                                         "ENVLIB.Q1", "ENVLIB.P", "ENVLIB.P1"}));
}

TEST_F(Inheritance, RequestsMergeIntoOrReplaceTheStoredList) {
  StoreContext s;
  OpenRequest merge;
  // New names go before the stored ones, and a name already there keeps its place. Stored (P, Q)
  // with R and q added gives (R, P, Q); envlib.q is recognised as Q in spite of its case. Since
  // flattening runs from last to first, R ends up at the back.
  merge.add = names({"ENVLIB.R", "envlib.q"});
  ASSERT_EQ(open_env(s.con, "ENVLIB.X", 0, merge), 0);
  EXPECT_EQ(stored_inherit("ENVLIB.X"),
            (std::vector<std::string>{"ENVLIB.R", "ENVLIB.P", "ENVLIB.Q"}));
  EXPECT_EQ(flattened(s.con), (std::vector<std::string>{"ENVLIB.X", "ENVLIB.Q", "ENVLIB.Q1",
                                                        "ENVLIB.P", "ENVLIB.P1", "ENVLIB.R"}));
  // Two ways to one environment make it stand twice: that is refused as circular.
  OpenRequest diamond;
  diamond.add = names({"ENVLIB.P1"});
  // X already reaches P1 through P, and the request names it directly as well. The check therefore
  // refuses more than true loops: an environment may occur only once in the flattened list.
  EXPECT_EQ(open_env(s.con, "ENVLIB.X", 0, diamond), 1);
  EXPECT_EQ(count_message(598, 3056), 1);
  OpenRequest replace;
  replace.inherit = names({"ENVLIB.Q"});
  // With both lists given, inherit first replaces what is stored, leaving (Q), and add then puts P
  // before it, giving (P, Q). R, added by the first request, is gone.
  replace.add = names({"ENVLIB.P"});
  ASSERT_EQ(open_env(s.con, "ENVLIB.X", 0, replace), 0);
  EXPECT_EQ(stored_inherit("ENVLIB.X"), (std::vector<std::string>{"ENVLIB.P", "ENVLIB.Q"}));
  EXPECT_EQ(flattened(s.con), (std::vector<std::string>{"ENVLIB.X", "ENVLIB.Q", "ENVLIB.Q1",
                                                        "ENVLIB.P", "ENVLIB.P1"}));
  // A name that cannot be opened is told and skipped.
  OpenRequest missing;
  missing.inherit = names({"ENVLIB.NOPE", "ENVLIB.Q1"});
  // Unlike a circular list, a missing name does not fail the open: it returns 0 with one 598/3050,
  // and the names that can be opened still take effect.
  ASSERT_EQ(open_env(s.con, "ENVLIB.X", 0, missing), 0);
  EXPECT_EQ(count_message(598, 3050), 1);
  EXPECT_EQ(flattened(s.con), (std::vector<std::string>{"ENVLIB.X", "ENVLIB.Q1"}));
}

TEST_F(Inheritance, CircularInheritanceFailsWithTheChainAndLeavesATemporaryEnvironment) {
  for (bool envcopy : {false, true}) {
    SCOPED_TRACE(envcopy ? "ENVCOPY" : "NOENVCOPY");
    StoreContext s(envcopy);
    platform::clear_message_events();
    OpenRequest loop;
    // P1 is asked to inherit X, which reaches P1 again through P. Following the flattening order
    // gives P1, X, Q, Q1, P and then P1 once more, which makes the six 598/3066 lines counted
    // below.
    loop.inherit = names({"ENVLIB.X"});
    std::string log;
    int rc = 0;
    log = testing::capture_log([&] { rc = open_env(s.con, "ENVLIB.P1", 0, loop); });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(count_message(598, 3056), 1);
    EXPECT_EQ(count_message(598, 3055), 1);
    // The chain: P1 (or its hold), the environments listed so far, then P1 again.
    EXPECT_EQ(count_message(598, 3066), 6) << log;
    ASSERT_NE(s.con->environment, nullptr);
    EXPECT_EQ(catalog_of(s.con->environment), "TEMP___");
    EXPECT_EQ(s.con->second_environment, nullptr);
    EXPECT_EQ(s.con->env_state.temporary, 1);
    // The work copy made for the attempt is gone.
    EXPECT_FALSE(file_exists(work_dir() + "/_p10.qor7bcat"));
  }
}

TEST_F(Environments, AWorkCopyInWorkIsCurrentWhileTheOpenedEnvironmentIsHeld) {
  {
    StoreContext s;
    ASSERT_EQ(open_env(s.con, "ENVLIB.PROD", 1), 0);
    ASSERT_EQ(open_env(s.con, "ENVLIB.OTHER", 1), 0);
  }
  // Two contexts in one process share the WORK library, so their work copies of the same
  // environment need different names. The number at the end tells them apart: the first gets
  // _prod0 and the second _prod1.
  StoreContext first(true), second(true);
  ASSERT_EQ(open_env(first.con, "ENVLIB.PROD", 0), 0);
  RSKENV* hold = first.con->second_environment;
  ASSERT_NE(hold, nullptr);
  EXPECT_EQ(std::string(hold->key, hold->key_length), "ENVLIB.PROD");
  RSKENV* copy = first.con->environment;
  EXPECT_EQ(std::string(copy->key, copy->key_length), "WORK._PROD0");
  EXPECT_EQ(std::string(copy->file), work_dir() + "/_prod0.qor7bcat");
  EXPECT_EQ(entries_of("WORK", "_prod0"), std::vector<std::string>{"INHERIT.RISK12"});
  // The flattened list starts with the work copy. The held ENVLIB.PROD is not in it, although it
  // is where the copy came from.
  EXPECT_EQ(flattened(first.con), std::vector<std::string>{"WORK._PROD0"});
  ASSERT_EQ(open_env(second.con, "ENVLIB.PROD", 0), 0);
  EXPECT_EQ(catalog_of(second.con->environment), "_prod1");
  // Opening another environment deletes the work copy, never the environment it was made of.
  ASSERT_EQ(open_env(first.con, "ENVLIB.OTHER", 0), 0);
  EXPECT_FALSE(file_exists(work_dir() + "/_prod0.qor7bcat"));
  EXPECT_TRUE(file_exists(lib.dir() + "/prod.qor7bcat"));
  // The second context still uses its own copy, so the first one may delete only the copy it made.
  EXPECT_TRUE(file_exists(work_dir() + "/_prod1.qor7bcat"));
}

TEST_F(Environments, EndingARealEnvironmentWithTheCopyOptionKeepsItsFiles) {
  StoreContext s;
  ASSERT_EQ(open_env(s.con, "ENVLIB.REAL", 1), 0);
  ASSERT_EQ(open_env(s.con, "ENVLIB.NEXT", 1), 0);
  ASSERT_EQ(open_env(s.con, "ENVLIB.REAL", 0), 0);
  // The option changes while the real environment is current (ENVCOPY was off when it opened).
  s.set_envcopy(true);
  // Opening NEXT ends REAL while the copy option is on. REAL was opened directly and is no work
  // copy, so whether its files go cannot be decided from the option alone: doing so would delete a
  // user's environment.
  ASSERT_EQ(open_env(s.con, "ENVLIB.NEXT", 0), 0);
  EXPECT_TRUE(file_exists(lib.dir() + "/real.qor7bcat"));
  EXPECT_EQ(entries_of("ENVLIB", "REAL"), std::vector<std::string>{"INHERIT.RISK12"});
  // The temporary environment is deleted.
  StoreContext t(true);
  ASSERT_EQ(rssenvt(t.con), 0);
  ASSERT_TRUE(file_exists(work_dir() + "/temp___.qor7bcat"));
  ASSERT_EQ(open_env(t.con, "ENVLIB.NEXT", 0), 0);
  EXPECT_FALSE(file_exists(work_dir() + "/temp___.qor7bcat"));
}

TEST_F(Environments, TheAvailableListHoldsTheEnvironmentsOfTheSearchPath) {
  {
    StoreContext s;
    ASSERT_EQ(open_env(s.con, "ENVLIB.ENVA", 1), 0);
    ASSERT_EQ(open_env(s.con, "ENVLIB.SAMP", 1), 0);
    // The last argument chooses the action on the sample marker: 1 sets it, 0 removes it and -1
    // asks. Asking returns 1 or 0, or -1 when the library is not known.
    ASSERT_EQ(rssensm(s.con, "ENVLIB  ", "SAMP", 4, nullptr, 1), 0);
  }
  testing::Lists lists;
  SLIST* item = lists.make();
  EXPECT_EQ(slinsc(item, "x", 1, "X", -1, kSlAppend), 0);
  // METH has no INHERIT entry but is still listed because of its RISK24 entry. PLAIN holds only an
  // SLIST entry and must be left out.
  ASSERT_EQ(slofile('W', "ENVLIB.METH", "M1", "RISK24  ", slid(item), nullptr), 0);
  ASSERT_EQ(slofile('W', "ENVLIB.PLAIN", "P1", "SLIST   ", slid(item), nullptr), 0);
  StoreContext s(true);
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "ENVLIB.ENVA", 0), 0);  // its work copy _enva0 is not listed
  ASSERT_EQ(rskpthd(con, work_dir().c_str(), -1, 1, "WORK    "), 0);
  ASSERT_EQ(rskpthd(con, lib.dir().c_str(), -1, 1, "ENVLIB  "), 0);
  ASSERT_EQ(rssenla(con), 0);
  std::vector<std::pair<std::string, int>> listed;
  // This is a reference, so the count checked after the second rssenla is that of the rebuilt
  // list.
  const AvailableEnvironments& a = con->env_state.available;
  // An entry is a marker byte, a length byte, the name and a closing zero, hence the step of
  // length plus 3. "Enva" takes 4 + 3 = 7 bytes, so the next entry starts at 7. The marker is 1
  // for a sample, as for Samp.
  for (int at = 0; at < a.used; at += a.buffer[at + 1] + 3) {
    listed.emplace_back(reinterpret_cast<const char*>(a.buffer + at + 2), a.buffer[at]);
    EXPECT_EQ(a.buffer[at + 2 + a.buffer[at + 1]], 0);
  }
  EXPECT_EQ(a.count, 3);
  EXPECT_EQ(listed,
            (std::vector<std::pair<std::string, int>>{{"Enva", 0}, {"Meth", 0}, {"Samp", 1}}));
  // Rebuilding gives the same list; a name is listed once.
  ASSERT_EQ(rskpthd(con, lib.dir().c_str(), -1, 0, nullptr), 0);
  ASSERT_EQ(rssenla(con), 0);
  EXPECT_EQ(a.count, 3);
  // The sample marker: asked, removed, asked again.
  EXPECT_EQ(rssensm(con, "ENVLIB  ", "SAMP", 4, nullptr, -1), 1);
  EXPECT_EQ(rssensm(con, "ENVLIB  ", "SAMP", 4, nullptr, 0), 0);
  EXPECT_EQ(rssensm(con, "ENVLIB  ", "SAMP", 4, nullptr, -1), 0);
  EXPECT_EQ(rssensm(con, "NOLIB   ", "SAMP", 4, nullptr, -1), -1);
}

TEST_F(Environments, TheLastUsedEnvironmentIsKeptInAReadableProfileEntry) {
  StoreContext s(true);
  ASSERT_EQ(open_env(s.con, "ENVLIB.LAST", 1), 0);
  EXPECT_EQ(rssenlt(s.con), 1);  // no profile library
  // The profile library appears only now, so the call above met no library and the call below
  // meets a library without the entry. Both return 1, and the second must not create the entry.
  TempLibrary profile("QORUSER");
  EXPECT_EQ(rssenlt(s.con), 1);  // no profile entry: nothing is written
  EXPECT_TRUE(entries_of("QORUSER", "PROFILE").empty());
  testing::Lists lists;
  SLIST* entry = lists.make();
  // An unrelated item is put into the entry first, to show that recording the last-used
  // environment updates the entry and keeps the rest of it.
  EXPECT_EQ(slinsc(entry, "kept", 4, "OTHER", -1, kSlAppend), 0);
  ASSERT_EQ(slofile('W', "QORUSER.PROFILE", "RISKINIT", "SLIST   ", slid(entry), nullptr), 0);
  EXPECT_EQ(rssenlt(s.con), 0);
  SLIST* back = lists.make();
  ASSERT_EQ(slofile('R', "QORUSER.PROFILE", "RISKINIT", "SLIST   ", slid(back), nullptr), 0);
  char text[1024];
  int n = 0;
  ASSERT_EQ(slgnc(back, "LAST-USED RADA ENVIRONMENT", -1, text, sizeof text, &n), 0);
  EXPECT_EQ(std::string(text), lib.dir() + "/last.qor7bcat");  // the hold, not the work copy
  ASSERT_EQ(slgnc(back, "OTHER", -1, text, sizeof text, &n), 0);
  EXPECT_EQ(std::string(text), "kept");
}

TEST_F(Environments, TheChangeTestSeesDefinitionsAndOtherWriters) {
  {
    StoreContext s;
    ASSERT_EQ(open_env(s.con, "ENVLIB.CHG", 1), 0);
  }
  StoreContext s(true);
  ASSERT_EQ(open_env(s.con, "ENVLIB.CHG", 0), 0);
  // The second argument chooses which environment is asked about: 0 is the current one, here the
  // work copy, and 1 is the held one. The steps below change one at a time and show that the
  // answers are independent.
  EXPECT_EQ(rssench(s.con, 0), 0);
  EXPECT_EQ(rssench(s.con, 1), 0);
  s.con->env_changed = 1;
  EXPECT_EQ(rssench(s.con, 0), 1);
  s.con->env_changed = 0;
  // Someone else saves the held environment.
  std::string file = lib.dir() + "/chg.qor7bcat";
  // Only the file's time is moved, by five seconds, which is a clear change even where file times
  // are coarse. The contents stay the same, so the test rests on the time alone.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  EXPECT_EQ(rssench(s.con, 1), 1);
  EXPECT_EQ(rssench(s.con, 0), 0);
  std::string copy = s.con->environment->file;
  fs::last_write_time(copy, fs::last_write_time(copy) + std::chrono::seconds(5));
  EXPECT_EQ(rssench(s.con, 0), 1);
  // Starting from -1 shows that zlastmt itself writes the 0 for a file that does not exist.
  double time = -1;
  EXPECT_EQ(zlastmt((lib.dir() + "/none.qor7bcat").c_str(), -1, nullptr, &time), 0);
  EXPECT_EQ(time, 0);
}

TEST_F(Inheritance, PrintShowsTheEnvironmentsTheirRightsAndOptions) {
  StoreContext s(true);
  ASSERT_EQ(open_env(s.con, "ENVLIB.P", 0), 0);
  // With paths hidden, the listing shows a placeholder and keeps only the libref and catalog. The
  // check that the library's directory occurs nowhere covers the lines not named in the loop,
  // which tests presence and not order.
  s.con->env_state.hide_paths = 1;
  std::string listing = testing::capture_listing([&] { rssenvp(s.con, 1); });
  for (const char* line :
       {"Environment information\n", "   Location:    <System-specific pathname> (WORK._p0)\n",
        "   Location:    <System-specific pathname> (ENVLIB.P1)\n",
        "The hold environment (the work copy is saved into it):\n",
        "   Location:    <System-specific pathname> (ENVLIB.P)\n", "Read by all   : Yes\n",
        "Counterparty types configured: 0\n", "   ENVCOPY  = YES\n", "   AUTOSAVE = NO\n"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  EXPECT_EQ(listing.find(lib.dir()), std::string::npos);
  // Without the copy option the environment has no hold, and the listing must say so with (none)
  // under the same heading.
  StoreContext plain;
  ASSERT_EQ(rssenvt(plain.con), 0);
  listing = testing::capture_listing([&] { rssenvp(plain.con, 0); });
  EXPECT_NE(listing.find("The hold environment (the work copy is saved into it):\n   (none)\n"),
            std::string::npos)
      << listing;
}

TEST_F(Inheritance, ChangedInformationIsAppliedAndTheObjectsReloaded) {
  StoreContext s;
  ASSERT_EQ(open_env(s.con, "ENVLIB.X", 0), 0);
  std::string grid_name = "Grid", changed = "Changed";
  NameHead grid = head(grid_name);
  RSKOBJF* object = nullptr;
  ASSERT_EQ(rssofid(s.con, &object, &grid, nullptr, 18), 0);
  object->record = &grid;  // any engine record: only the registration is looked at
  testing::Lists lists;
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, "TIMEGRID", -1, "OBJTYPE", -1, kSlAppend), 0);
  // Saving gives the catalog an entry for Grid. Without it the reload in rssenve would have
  // nothing to register the object from.
  ASSERT_EQ(rssofis(s.con, object, list), 0);
  SLIST* inherit = lists.make();
  EXPECT_EQ(slinsc(inherit, "ENVLIB.Q1", -1, nullptr, 0, kSlAppend), 0);
  NameHead description = head(changed);
  // The description and the inherit list change, while the output path is passed as null. The
  // given list replaces the stored (P, Q) instead of merging with it.
  ASSERT_EQ(rssenve(s.con, &description, nullptr, slid(inherit)), 0);
  EXPECT_EQ(std::string(s.con->environment->description, s.con->environment->description_length),
            "Changed");
  EXPECT_EQ(stored_inherit("ENVLIB.X"), std::vector<std::string>{"ENVLIB.Q1"});
  EXPECT_EQ(flattened(s.con), (std::vector<std::string>{"ENVLIB.X", "ENVLIB.Q1"}));
  auto* reloaded =
      static_cast<RSKOBJF*>(rsksym(s.con, catalogue_table(s.con, kCatTimeGrids), &grid));
  ASSERT_NE(reloaded, nullptr);
  // The record set by hand above is gone, so the object was registered anew from the catalog,
  // without its contents being loaded. The lookup by name is needed because the earlier object
  // pointer must not be relied on after a reload.
  EXPECT_EQ(reloaded->record, nullptr);
  EXPECT_EQ(reloaded->level, kLevelCurrent);
}

TEST_F(Environments, FilesOfAnEnvironmentAreDeletedAndCopiedWhole) {
  StoreContext s;
  RSKCON* con = s.con;
  auto touch = [](const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
  };
  const std::string d = lib.dir();
  touch(d + "/src.qor7bcat", "catalog");
  touch(d + "/src.qor7bdat", "data");
  touch(d + "/src.qor7bndx", "index");
  touch(d + "/only.qor7bcat", "catalog");
  // A data set without its index is treated as incomplete: copying this environment takes the
  // catalog alone, and the target gets no data file.
  touch(d + "/only.qor7bdat", "data without index");
  RSKENV *src = nullptr, *dst = nullptr, *only = nullptr, *dst2 = nullptr;
  ASSERT_EQ(rssenvi(con, &src, d.c_str(), -1, "ENVLIB", "SRC", -1, nullptr, nullptr), 0);
  ASSERT_EQ(rssenvi(con, &dst, d.c_str(), -1, "ENVLIB", "DST", -1, nullptr, nullptr), 0);
  ASSERT_EQ(rssenvi(con, &only, d.c_str(), -1, "ENVLIB", "ONLY", -1, nullptr, nullptr), 0);
  ASSERT_EQ(rssenvi(con, &dst2, d.c_str(), -1, "ENVLIB", "DST2", -1, nullptr, nullptr), 0);
  ASSERT_EQ(copy_env(con, dst, src), 0);
  for (const char* ext : {"qor7bcat", "qor7bdat", "qor7bndx"})
    EXPECT_TRUE(file_exists(d + "/dst." + ext)) << ext;
  ASSERT_EQ(copy_env(con, dst2, only), 0);
  EXPECT_TRUE(file_exists(d + "/dst2.qor7bcat"));
  EXPECT_FALSE(file_exists(d + "/dst2.qor7bdat"));
  // A copy must leave no file with .copying in its name behind, neither the full one nor the one
  // that skipped the data set.
  for (const auto& e : fs::directory_iterator(d))
    EXPECT_EQ(e.path().string().find(".copying"), std::string::npos) << e.path();
  RSKENV* missing = nullptr;
  ASSERT_EQ(rssenvi(con, &missing, d.c_str(), -1, "ENVLIB", "MISSING", -1, nullptr, nullptr), 0);
  EXPECT_EQ(copy_env(con, dst2, missing), 1);
  EXPECT_TRUE(file_exists(d + "/dst2.qor7bcat"));  // the target stays as it was

  // Deleting: the catalog with its data set and index, the message when asked; an output
  // directory in WORK goes with it.
  std::string out = work_dir() + "/dstout";
  fs::create_directories(out + "/sub");
  touch(out + "/sub/f", "x");
  RSKPNAME output{};
  rskpnam(con, &output, out.c_str(), -1);
  platform::clear_message_events();
  EXPECT_EQ(rssenvz(con, d.c_str(), -1, "DST", -1, &output, 1, 1), 0);
  EXPECT_EQ(count_message(598, 3052), 1);
  for (const char* ext : {"qor7bcat", "qor7bdat", "qor7bndx"})
    EXPECT_FALSE(file_exists(d + "/dst." + ext)) << ext;
  // The directory held a file in a subdirectory, so the removal has to be recursive.
  EXPECT_FALSE(file_exists(out));
  // A recorded output directory beside the catalog goes too; a stored path that holds the
  // catalog's directory stays.
  std::string recorded = d + "/recorded";
  fs::create_directories(recorded + "/run");
  rskpnam(con, &output, recorded.c_str(), -1);
  // There is no catalog NONE, and that is no failure: the output directory is still removed and
  // the result is 0.
  EXPECT_EQ(rssenvz(con, d.c_str(), -1, "NONE", -1, &output, 1, 1), 0);
  EXPECT_FALSE(file_exists(recorded));
  // This is the parent of the library's directory, so deleting it as an output path would take the
  // library and its neighbours along. rssenvz returns 1 with 598/3077 and without the message of a
  // completed deletion.
  std::string foreign = fs::path(d).parent_path().string();
  rskpnam(con, &output, foreign.c_str(), -1);
  platform::clear_message_events();
  EXPECT_EQ(rssenvz(con, d.c_str(), -1, "NONE", -1, &output, 1, 1), 1);
  EXPECT_EQ(count_message(598, 3052), 0);
  EXPECT_EQ(count_message(598, 3077), 1);
  EXPECT_TRUE(file_exists(foreign));
  EXPECT_TRUE(file_exists(d));
}

TEST_F(Environments, ModelResidualDataSetsAreCopiedOrMovedUnderTheTargetsName) {
  StoreContext s;
  RSKCON* con = s.con;
  TempLibrary target("TGTLIB");
  testing::Lists lists;
  SLIST* model = lists.make();
  EXPECT_EQ(slinsc(model, "x", 1, "X", -1, kSlAppend), 0);
  // The three models cover the three states of a data set: M1 has one named after entry and
  // catalog, M2 has one named after the entry alone, and M3 has none.
  for (const char* entry : {"M1", "M2", "M3"})
    ASSERT_EQ(slofile('W', "ENVLIB.SRC", entry, "MODPARMS", slid(model), nullptr), 0);
  std::ofstream(lib.path("m1_src")) << "m1";
  std::ofstream(lib.path("m2")) << "m2";  // named after the entry alone
  RSKENV *src = nullptr, *dst = nullptr;
  ASSERT_EQ(rssenvi(con, &src, lib.dir().c_str(), -1, "ENVLIB", "SRC", -1, nullptr, nullptr), 0);
  ASSERT_EQ(rssenvi(con, &dst, target.dir().c_str(), -1, "TGTLIB", "DST", -1, nullptr, nullptr), 0);
  // The last argument is 0 to copy and 1 to move. Either source form gets the target's name, so
  // m1_src becomes m1_dst and m2 becomes m2_dst. M3 yields no file and no error.
  ASSERT_EQ(copy_resid_ds(con, dst, src, 0), 0);
  EXPECT_TRUE(file_exists(target.path("m1_dst")));
  EXPECT_TRUE(file_exists(target.path("m2_dst")));
  EXPECT_FALSE(file_exists(target.path("m3_dst")));
  EXPECT_TRUE(file_exists(lib.path("m1_src")));
  // The earlier copy is removed so that m1_dst can only come from the move. m2_dst stays, so the
  // second call also has to succeed with a target file already there.
  fs::remove(target.path("m1_dst"));
  ASSERT_EQ(copy_resid_ds(con, dst, src, 1), 0);
  EXPECT_TRUE(file_exists(target.path("m1_dst")));
  EXPECT_FALSE(file_exists(lib.path("m1_src")));
}

}  // namespace
}  // namespace qor
