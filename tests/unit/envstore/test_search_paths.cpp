// The search path kept in the user's profile: saved and loaded back in order, WORK and
// RISKSAMP following the session's librefs, an empty entry leaving the path alone, a missing
// RISKSAMP skipped and a directory already on the path not added twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/search_path.h"
#include "envstore/search_paths.h"
#include "host/library.h"
#include "platform/library/librefs.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// The search path as "LIBREF=path" (libref without trailing blanks).
std::vector<std::string> search_path(RSKCON* con) {
  std::vector<std::string> out;
  for (RSKPTH* e = search_path_head(con); e; e = e->next) {
    std::string libref(e->libref, 8);
    while (!libref.empty() && libref.back() == ' ') libref.pop_back();
    std::string dir(e->directory.text, e->directory.length);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    out.push_back(libref + "=" + dir);
  }
  return out;
}

std::string work_dir() {
  std::string work = platform::work_directory();
  while (work.size() > 1 && work.back() == '/') work.pop_back();
  return work;
}

TEST(ProfileSearchPath, SavedPathLoadsBackInTheSameOrder) {
  TempLibrary profile("QORUSER");
  TempLibrary one("ONE"), two("TWO");
  std::vector<std::string> saved;
  {
    StoreContext s;
    RSKCON* con = s.con;
    rskpthf(con);
    ASSERT_EQ(rskpthd(con, two.dir().c_str(), -1, 1, nullptr), 0);
    ASSERT_EQ(rskpthd(con, work_dir().c_str(), -1, 1, "WORK    "), 0);
    ASSERT_EQ(rskpthd(con, one.dir().c_str(), -1, 1, nullptr), 0);
    saved = search_path(con);
    ASSERT_EQ(rsspths(con), 0);  // SETPATH ... SAVE
  }
  StoreContext s;
  RSKCON* con = s.con;
  rskpthf(con);
  ASSERT_EQ(rskpthd(con, one.dir().c_str(), -1, 1, nullptr), 0);
  ASSERT_EQ(rsspthl(con), 0);
  std::vector<std::string> loaded = search_path(con);
  ASSERT_EQ(loaded.size(), saved.size());
  EXPECT_EQ(loaded[0].substr(loaded[0].find('=')), "=" + two.dir());
  EXPECT_EQ(loaded[1], "WORK=" + work_dir());
  EXPECT_EQ(loaded[2].substr(loaded[2].find('=')), "=" + one.dir());

  // Loading again adds nothing twice.
  ASSERT_EQ(rsspthl(con), 0);
  EXPECT_EQ(search_path(con).size(), saved.size());
}

TEST(ProfileSearchPath, SpecialItemsAndEmptyEntries) {
  TempLibrary profile("QORUSER");
  TempLibrary one("ONE");
  StoreContext s;
  RSKCON* con = s.con;
  rskpthf(con);
  ASSERT_EQ(rskpthd(con, one.dir().c_str(), -1, 1, nullptr), 0);
  std::vector<std::string> before = search_path(con);

  // No entry: nothing to load, which is no failure; the path stays.
  EXPECT_EQ(rsspthl(con), 0);
  EXPECT_EQ(search_path(con), before);

  Lists lists;
  SLIST* entry = lists.make();
  // An entry without items leaves the path as it was.
  ASSERT_EQ(slofile('W', "QORUSER.PROFILE", "RISKPATH", "SLIST   ", slid(entry), nullptr), 0);
  EXPECT_EQ(rsspthl(con), 0);
  EXPECT_EQ(search_path(con), before);

  // RISKSAMP while unassigned is skipped; "work" in any case is the WORK directory; a missing
  // directory fails the load but the others are added.
  platform::clear_libref("RISKSAMP");
  EXPECT_EQ(slinsc(entry, "/saved/elsewhere", -1, "RISKSAMP", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(entry, "/old/work", -1, "work", -1, kSlAppend), 0);
  std::string missing = one.dir() + "/not-there";
  EXPECT_EQ(slinsc(entry, missing.c_str(), -1, "X1", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(entry, one.dir().c_str(), -1, "X2", -1, kSlAppend), 0);
  ASSERT_EQ(slofile('W', "QORUSER.PROFILE", "RISKPATH", "SLIST   ", slid(entry), nullptr), 0);
  EXPECT_EQ(rsspthl(con), 1);
  std::vector<std::string> loaded = search_path(con);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0], "WORK=" + work_dir());
  EXPECT_EQ(loaded[1].substr(loaded[1].find('=')), "=" + one.dir());
}

TEST(ProfileSearchPath, AnEntryThatCannotBeReadFailsTheLoad) {
  TempLibrary profile("QORUSER");
  StoreContext s;
  RSKCON* con = s.con;
  write_unreadable_entry("QORUSER ", "PROFILE", 7, "RISKPATH", "SLIST   ");
  std::vector<std::string> before = search_path(con);
  EXPECT_EQ(rsspthl(con), 1);
  EXPECT_EQ(search_path(con), before);
}

}  // namespace
}  // namespace qor
