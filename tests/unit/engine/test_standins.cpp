// The stand-ins for neighbour services: object registration that creates or replaces the
// entry in its kind's table, record lookup, granted access, stored descriptions, the current
// environment WORK.TEMP___ whose catalog opens, the family lookups and the method compiler's
// worker count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/standins/analysis.h"
#include "engine/standins/compiler.h"
#include "engine/standins/envstore.h"
#include "engine/standins/results.h"
#include "engine/standins/run.h"
#include "host/library.h"
#include "support/hash_table.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// Wraps a C string without copying it, so the characters must outlive the NameHead. The length is
// held in 16 bits, which limits the text to 65535 characters, and the const_cast means that code
// receiving a literal must not write through the pointer.
NameHead text(const char* s) {
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(s)), const_cast<char*>(s)};
}

// The con member is initialised from ctx, so ctx has to stay declared before it.
class EnvStoreStandin : public ::testing::Test {
 protected:
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
};

TEST_F(EnvStoreStandin, RegistrationCreatesThenReplacesTheEntry) {
  NameHead name = text("Grid1"), desc = text("first grid");
  RSKOBJF* entry = nullptr;
  ASSERT_EQ(rssofid(con, &entry, &name, &desc, kObjTimeGrid), 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, kObjTimeGrid);
  EXPECT_EQ(entry->level, 1);
  EXPECT_EQ(entry->env, con->environment);
  EXPECT_EQ(entry->record, nullptr);
  EXPECT_EQ(entry->properties.stamp, kStampDefined);
  EXPECT_GT(entry->properties.modified, 0);
  EXPECT_EQ(std::string(entry->properties.description.text, entry->properties.description.length),
            "first grid");
  int record = 0;
  // A local's address serves as a recognisable record, so the lookups below can be checked by
  // pointer.
  entry->record = &record;
  // The same name in another spelling finds the same entry, which takes the new spelling.
  NameHead again = text("GRID1");
  RSKOBJF* second = nullptr;
  ASSERT_EQ(rssofid(con, &second, &again, nullptr, kObjTimeGrid), 0);
  EXPECT_EQ(second, entry);
  EXPECT_EQ(std::string(entry->name.text, entry->name.length), "GRID1");
  // Passing a null description on the second registration clears the stored "first grid" rather
  // than keeping it.
  EXPECT_EQ(entry->properties.description.length, 0);
  EXPECT_EQ(rssofiq(con, entry, kAccessRead), &record);
  EXPECT_EQ(rssofiq(con, entry, 0), &record);
  EXPECT_EQ(rssofiq(con, nullptr, kAccessRead), nullptr);
  // A count of 1 after two registrations shows that the second added no entry.
  EXPECT_EQ(catalogue_table(con, kCatTimeGrids)->count, 1);
}

TEST_F(EnvStoreStandin, AnInheritedEntryIsReboundToTheCurrentEnvironment) {
  NameHead name = text("Set");
  RSKOBJF* entry = nullptr;
  ASSERT_EQ(rssofid(con, &entry, &name, nullptr, kObjStatisticsSet), 0);
  RSKENV other{};
  // Makes the entry look inherited by giving it a foreign environment and level 2. Registering the
  // name again must keep the same entry, raise the level by one to 3 and point env back at the
  // connection's environment, which also drops the pointer to the local.
  entry->env = &other;
  entry->level = 2;
  RSKOBJF* again = nullptr;
  ASSERT_EQ(rssofid(con, &again, &name, nullptr, kObjStatisticsSet), 0);
  EXPECT_EQ(again, entry);
  EXPECT_EQ(entry->level, 3);
  EXPECT_EQ(entry->env, con->environment);
}

TEST_F(EnvStoreStandin, KindsMapToTheirTables) {
  struct Case {
    int kind;
    int table;
  } cases[] = {{18, kCatTimeGrids},
               {23, kCatStatisticsSets},
               {34, kCatAnalyses},
               {37, kCatPortfolioFiles},
               {17, kCatBatchReports},
               {25, kCatWebReports},
               {32, kCatRisk31Packages},
               {12, -1},
               {41, -1}};
  // Kinds 12 and 41 have no table and give -1, which is the case the refused registration below
  // relies on.
  for (const auto& c : cases) EXPECT_EQ(object_table_of_kind(c.kind), c.table) << c.kind;
  // The package table that start-up leaves out is made on first use.
  NameHead pkg = text("Pkg");
  RSKOBJF* entry = nullptr;
  ASSERT_EQ(catalogue_table(con, kCatRisk31Packages)->buckets, nullptr);
  ASSERT_EQ(rssofid(con, &entry, &pkg, nullptr, 32), 0);
  EXPECT_NE(catalogue_table(con, kCatRisk31Packages)->buckets, nullptr);
  // A kind without a table is refused with a message.
  EXPECT_EQ(rssofid(con, &entry, &pkg, nullptr, 12), 1);
  // The pointer still held the package entry from the call above, so null here proves that a
  // refused registration clears its output.
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(testing::count_message(598, 3100), 1);
}

TEST_F(EnvStoreStandin, FamilyLookupsFindRegisteredObjects) {
  struct Case {
    int kind;
    RSKOBJF* (*lookup)(RSKCON*, const NameHead*);
  } cases[] = {{37, &rsktdf}, {34, &rskanl}, {17, &rskrep}, {25, &rskweb}};
  for (const auto& c : cases) {
    // The same name is registered under each kind, and the lookup for that kind must find it in
    // lower case, while an unregistered name gives null.
    NameHead name = text("Thing");
    RSKOBJF* entry = nullptr;
    ASSERT_EQ(rssofid(con, &entry, &name, nullptr, c.kind), 0);
    NameHead lower = text("thing"), other = text("other");
    EXPECT_EQ(c.lookup(con, &lower), entry) << c.kind;
    EXPECT_EQ(c.lookup(con, &other), nullptr) << c.kind;
  }
}

TEST_F(EnvStoreStandin, DescriptionsAreCopiedAndCutAndStampsKept) {
  PropertyRecord p{};
  // 300 characters exceed the limit, so the stored description is cut to 256.
  std::string long_text(300, 'x');
  NameHead big = text(long_text.c_str());
  PropertyStamp stamp{kStampDefined, 123.5};
  ASSERT_EQ(rssptyd(con, &p, &big, &stamp), 0);
  EXPECT_EQ(p.description.length, 256);
  // A different address shows the text was copied, so the record does not depend on the caller's
  // string.
  EXPECT_NE(p.description.text, long_text.c_str());
  EXPECT_EQ(p.stamp, kStampDefined);
  EXPECT_EQ(p.modified, 123.5);
  char* storage = p.description.text;
  NameHead small = text("label");
  ASSERT_EQ(rssptyd(con, &p, &small, nullptr), 0);
  EXPECT_EQ(p.description.text, storage);  // a shorter text reuses the storage
  EXPECT_EQ(std::string(p.description.text, p.description.length), "label");
  // The null stamp in the second call leaves the earlier time of 123.5 in place.
  EXPECT_EQ(p.modified, 123.5);
  // A null description empties the text by setting its length to 0.
  ASSERT_EQ(rssptyd(con, &p, nullptr, nullptr), 0);
  EXPECT_EQ(p.description.length, 0);
}

TEST_F(EnvStoreStandin, AccessIsGranted) {
  RSKSEC sec{};
  sec.seccode = 0x200;  // codes set, nothing allowed: the stand-in still grants
  // Each of the three requests must return 1, the value for granted access.
  for (int request : {kAccessRead, kAccessWrite, kAccessExecute})
    EXPECT_EQ(rsssec(con, &sec, request, nullptr, "x", 1, 18, 2), 1);
}

TEST_F(EnvStoreStandin, TheCurrentEnvironmentIsATemporaryCatalogInWork) {
  ASSERT_EQ(rssenvt(con), 0);
  RSKENV* env = con->environment;
  ASSERT_NE(env, nullptr);
  // The libref is a fixed field of 8 characters padded with blanks, so it is read by width and not
  // up to a terminator.
  EXPECT_EQ(std::string(env->libref, 8), "WORK    ");
  EXPECT_EQ(std::string(env->catalog, env->catalog_length), "TEMP___");
  EXPECT_EQ(std::string(env->key, env->key_length), "WORK.TEMP___");
  XHLINFO info;
  ASSERT_EQ(xhlinf2("WORK", &info), 0);
  // The directory_length includes the closing slash, so file + directory_length is where the file
  // name starts. That name is in lower case, although the catalog name is held in upper case.
  EXPECT_EQ(std::string(env->file, env->directory_length),
            std::string(info.path, info.path_len) + "/");
  EXPECT_EQ(std::string(env->file + env->directory_length), "temp___.qor7bcat");
  // A second call succeeds and keeps the existing environment, so pointers to it taken earlier
  // stay valid.
  EXPECT_EQ(rssenvt(con), 0);
  EXPECT_EQ(con->environment, env);
  // A data set reader opens the environment's catalog by its libref and name.
  ASSERT_EQ(xlopen(env->libref, env->catalog, env->catalog_length, kXlUpdate, &env->library), 0);
  EXPECT_EQ(xlclose(env->library), 0);
  // The handle was closed just above; clearing it keeps the environment from holding a stale
  // pointer.
  env->library = nullptr;
}

// Uses no fixture, so it builds its own context. Worker number 1 has no program, and rskcmpf still
// returns 0 although this test compiled nothing.
TEST(CompilerStandin, ARunHasOneWorkerAndNoRunStructures) {
  testing::EngineContext ctx;
  EXPECT_EQ(rskexec_workers(ctx.con), 1);
  EXPECT_FALSE(rskexec_per_worker(ctx.con));
  EXPECT_EQ(rskexec_program(ctx.con, 1), nullptr);
  EXPECT_EQ(rskcmpf(ctx.con), 0);
}

}  // namespace
}  // namespace qor
