// The named-list access routines that the first set does not cover: short items by name and by
// position, the set routines, the object-type check, the sorted inserts and saving a list in a
// catalog entry and loading it again in another process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "envstore/list_access.h"
#include "host/missing.h"
#include "tests/unit/envstore/second_process.h"
#include "tests/unit/envstore/list_report.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using testing::capture_log;
using testing::expect_reported;
using testing::list_line;
using testing::Lists;
using testing::message_ids;

// NAME "ALPHA", RATE 1.5, COUNT 7 (short), SUB (a list).
struct Sample {
  Lists lists;
  // A fresh list for every row, because the tests below change it and compare its whole printed
  // form.
  SLIST* list = lists.make();
  SLIST* sub = lists.make();
  Sample() {
    EXPECT_EQ(slinsc(list, "ALPHA", -1, "NAME", -1, kSlAppend), 0);
    EXPECT_EQ(slinsd(list, 1.5, "RATE", -1, kSlAppend), 0);
    // Stored as a short here, where list_line prints it as COUNT=7.
    EXPECT_EQ(slinss(list, 7, "COUNT", -1, kSlAppend), 0);
    EXPECT_EQ(slinsl(list, slid(sub), "SUB", -1, kSlAppend), 0);
    platform::clear_message_events();
  }
};

TEST(ListAccessShorts, ByNameAndPositionGiveTheValueOr32767) {
  // A failed read returns 1 and sets the value to 32767, the largest 16-bit short. A list could
  // hold that number as well, so only the return code tells the two apart. Absent and wrongly
  // typed items share a message, 105 by name and 142 by position.
  struct Case {
    const char* what;
    // The sample is passed in rather than captured, since each row gets its own after the table is
    // built.
    std::function<int(Sample&, short*)> get;
    int message;  // 0: found, value 7
    std::vector<std::string> args;
  } cases[] = {
      {"by name",
       [](Sample& s, short* v) { return rsogets(s.list, "count", -1, v, "GET"); },
       0,
       {}},
      {"absent name",
       [](Sample& s, short* v) { return rsogets(s.list, "NONE", -1, v, "GET"); },
       105,
       {"NONE", "GET"}},
      {"text by name",
       [](Sample& s, short* v) { return rsogets(s.list, "NAME", 4, v, "GET"); },
       105,
       {"NAME", "GET"}},
      {"by position",
       [](Sample& s, short* v) { return rsoitms(s.list, 3, nullptr, v, "GET"); },
       0,
       {}},
      {"text at position",
       [](Sample& s, short* v) { return rsoitms(s.list, 1, nullptr, v, "GET"); },
       142,
       {"1", "GET"}},
      {"past the end",
       [](Sample& s, short* v) { return rsoitms(s.list, 9, nullptr, v, "GET"); },
       142,
       {"9", "GET"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sample s;
    // Starts at 0, which is neither the stored 7 nor the failure value, so an output left
    // unwritten fails either branch.
    short value = 0;
    int rc = -1;
    std::string log = capture_log([&] { rc = c.get(s, &value); });
    if (c.message == 0) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(value, 7);
      EXPECT_TRUE(message_ids().empty());
      EXPECT_EQ(log, "");
      continue;
    }
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(value, 32767);
    expect_reported(c.message, c.args, log);
  }
}

TEST(ListAccessSets, SetTheFirstItemOfANameOrReportItOnce) {
  // A set replaces value and type but keeps the item's place and stored name: setting "name" to
  // 2.25 turns the text NAME="ALPHA" into NAME=2.25, still first and still in capitals. Rows that
  // fail have no expected text, as the list is compared with its own earlier form.
  struct Case {
    const char* what;
    std::function<int(Sample&)> set;
    int message;        // 0: set
    const char* after;  // the list afterwards
  } cases[] = {
      {"text over a number",
       [](Sample& s) {
         // Capacity 4 is the three characters of "new" and their terminator, length 3 the
         // characters alone.
         ListText t{4, 3, "new"};
         return rsosetc(s.list, &t, "RATE", -1, "SET");
       },
       0, "(NAME=\"ALPHA\" RATE=\"new\" COUNT=7 SUB=() )"},
      {"short", [](Sample& s) { return rsosets(s.list, "COUNT", -1, 9, "SET"); }, 0,
       "(NAME=\"ALPHA\" RATE=1.5 COUNT=9 SUB=() )"},
      {"number", [](Sample& s) { return rsosetd(s.list, "name", -1, 2.25, "SET"); }, 0,
       "(NAME=2.25 RATE=1.5 COUNT=7 SUB=() )"},
      {"sublist",
       [](Sample& s) {
         // Made in the sample's own Lists, so the new sublist lives as long as the list that
         // refers to it.
         SLIST* other = s.lists.make();
         EXPECT_EQ(slinsd(other, 1, "X", -1, kSlAppend), 0);
         return rsosetl(s.list, "SUB", -1, slid(other), "SET");
       },
       0, "(NAME=\"ALPHA\" RATE=1.5 COUNT=7 SUB=(X=1 ) )"},
      {"absent text",
       [](Sample& s) {
         ListText t{4, 3, "new"};
         int rc = rsosetc(s.list, &t, "NONE", -1, "SET");
         // A failed set also clears the caller's ListText, so code that still needs the text
         // afterwards must keep its own pointer to it.
         EXPECT_TRUE(t.capacity == 0 && t.length == 0 && !t.text);
         return rc;
       },
       104, nullptr},
      {"absent short", [](Sample& s) { return rsosets(s.list, "NONE", -1, 1, "SET"); }, 105,
       nullptr},
      {"absent number", [](Sample& s) { return rsosetd(s.list, "NONE", -1, 1, "SET"); }, 105,
       nullptr},
      {"sublist id of no list", [](Sample& s) { return rsosetl(s.list, "SUB", -1, 999999, "SET"); },
       106, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sample s;
    // Taken before the call, as the only record of what a refused set must leave untouched.
    std::string before = list_line(s.list);
    int rc = -1;
    std::string log = capture_log([&] { rc = c.set(s); });
    if (c.message == 0) {
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(message_ids().empty());
      EXPECT_EQ(list_line(s.list), c.after);
      continue;
    }
    EXPECT_EQ(rc, 1);
    // An ASSERT, because the next check reads the first event and needs it to exist. Comparing the
    // whole vector also rules out a second message.
    ASSERT_EQ(message_ids(), (std::vector<std::pair<int, int>>{{598, c.message}}));
    EXPECT_EQ(platform::message_events()[0].args[1], "SET");
    EXPECT_NE(log.find("The invalid list: ("), std::string::npos) << log;
    // This matters most for the unknown sublist id: SUB must go on naming its old list and not be
    // emptied or half replaced.
    EXPECT_EQ(list_line(s.list), before);
  }
}

TEST(ListAccessTypes, ObjectTypeIsCheckedWithOneMessage) {
  Lists lists;
  SLIST* named = lists.make();
  // The type item is the one compared. NAME, given to this list alone, only serves to identify the
  // list in the message.
  EXPECT_EQ(slinsc(named, "RISK5", -1, "OBJTYPE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(named, "BYDESK", -1, "NAME", -1, kSlAppend), 0);
  SLIST* unnamed = lists.make();
  EXPECT_EQ(slinsc(unnamed, "RISK7", -1, "OBJTYPE", -1, kSlAppend), 0);
  SLIST* untyped = lists.make();
  // Message 120 carries the caller, the expected type, the list's name and the type found: asking
  // named for RISK7 gives CHECK, RISK7, BYDESK, RISK5. Blanks after the expected type do not
  // count, so "RISK5   " matches. An absent type is reported as an ordinary missing item, with
  // 104.
  struct Case {
    const char* what;
    const SLIST* list;
    const char* expected;
    int message;  // 0: the right type
    std::vector<std::string> args;
  } cases[] = {
      {"right type", named, "RISK5", 0, {}},
      {"right type, padded", named, "RISK5   ", 0, {}},
      {"other type", named, "RISK7", 120, {"CHECK", "RISK7", "BYDESK", "RISK5"}},
      {"other type, no name", unnamed, "RISK5", 120, {"CHECK", "RISK5", "*missing name*", "RISK7"}},
      {"no type", untyped, "RISK5", 104, {"OBJTYPE", "CHECK"}},
      {"no list", nullptr, "RISK5", 117, {"RISK5", "CHECK"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::clear_message_events();
    int rc = -1;
    std::string log = capture_log([&] { rc = rsoltyp(c.list, c.expected, "CHECK"); });
    EXPECT_EQ(rc, c.message ? 1 : 0);
    if (!c.message) {
      EXPECT_TRUE(message_ids().empty());
      continue;
    }
    ASSERT_EQ(message_ids(), (std::vector<std::pair<int, int>>{{598, c.message}}));
    EXPECT_EQ(platform::message_events()[0].args, c.args);
    // Both sides are booleans: the dump must be there when a list was passed and must be absent
    // for the null list, which has nothing to print.
    EXPECT_EQ(log.find("The invalid list: ") != std::string::npos, c.list != nullptr) << log;
  }
}

TEST(ListAccessSorted, InsertsKeepTheOrderAndSkipValuesPresent) {
  // Starting items are unnamed and print as "=value", so the inserted one stands out by its name
  // V. With 1, 3, 5 the number 4 goes in front of 5, 0 in front of all and 6 at the end, while 3
  // is found and not added. "APPLE  " counts as present because its trailing blanks are ignored.
  struct Case {
    std::vector<std::string> texts;  // empty: numbers
    std::vector<double> numbers;
    std::string text;
    double number;
    const char* after;
  } cases[] = {
      {{"APPLE", "CHERRY"}, {}, "BANANA", 0, "(=\"APPLE\" V=\"BANANA\" =\"CHERRY\" )"},
      {{"APPLE", "CHERRY"}, {}, "CHERRY", 0, "(=\"APPLE\" =\"CHERRY\" )"},
      {{"APPLE", "CHERRY"}, {}, "ZEBRA", 0, "(=\"APPLE\" =\"CHERRY\" V=\"ZEBRA\" )"},
      {{"APPLE", "CHERRY"}, {}, "APPLE  ", 0, "(=\"APPLE\" =\"CHERRY\" )"},
      {{}, {}, "ONLY", 0, "(V=\"ONLY\" )"},
      {{}, {1, 3, 5}, "", 4, "(=1 =3 V=4 =5 )"},
      {{}, {1, 3, 5}, "", 0, "(V=0 =1 =3 =5 )"},
      {{}, {1, 3, 5}, "", 6, "(=1 =3 =5 V=6 )"},
      {{}, {1, 3, 5}, "", 3, "(=1 =3 =5 )"},
      {{}, {}, "", 2, "(V=2 )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.after));
    Lists lists;
    SLIST* list = lists.make();
    // The starting values are appended as they stand in the table, so they must be written there
    // in ascending order.
    for (const auto& t : c.texts) EXPECT_EQ(slinsc(list, t.data(), -1, "", 0, kSlAppend), 0);
    for (double v : c.numbers) EXPECT_EQ(slinsd(list, v, "", 0, kSlAppend), 0);
    platform::clear_message_events();
    // An empty text selects the number routine, so a row cannot test inserting an empty text.
    bool text = !c.text.empty();
    int rc = text ? rsosric(list, c.text.data(), -1, "V", -1, "SORT")
                  : rsosrid(list, c.number, "V", -1, "SORT");
    // A value that is already present is also a success, so callers cannot learn from the return
    // code whether the list grew.
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(message_ids().empty());
    EXPECT_EQ(list_line(list), c.after);
  }
}

TEST(ListAccessSorted, AnItemOfAnotherTypeStopsTheInsertWithItsReadersMessage) {
  Lists lists;
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, "APPLE", -1, "", 0, kSlAppend), 0);
  // BANANA sorts after APPLE, so the search has to go on to this number at position 2 before it
  // can find a place. Reading it as text fails with 141, the message of the text reader, naming
  // position 2.
  EXPECT_EQ(slinsd(list, 2, "", 0, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "CHERRY", -1, "", 0, kSlAppend), 0);
  platform::clear_message_events();
  std::string log = capture_log([&] { EXPECT_EQ(rsosric(list, "BANANA", -1, "V", -1, "S"), 1); });
  expect_reported(141, {"2", "S"}, log);
  // Still three items: the search ends before anything is inserted.
  EXPECT_EQ(slnitm(list), 3);
}

// Its presence in the environment tells the second process to load rather than save, and its value
// is the directory of the library.
constexpr char kChildVariable[] = "QOR_LIST_FILE_RELOAD";
// Must stay equal to the suite and test name of the TEST below, because the second process is
// started with it to run that one test.
constexpr char kTestName[] = "ListAccessFiles.SavedListComesBackInAnotherProcess";

// The list saved by the first process, with a sublist and every item type.
void fill(SLIST* list, SLIST* sub) {
  // Both processes build the list through this function, one to save it and the other to have
  // something to compare with, so an item added here is covered on both sides.
  EXPECT_EQ(slinsc(list, "Portfolio A", -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(list, 0.1, "RATE", -1, kSlAppend), 0);
  EXPECT_EQ(slinss(list, -3, "SHIFT", -1, kSlAppend), 0);
  // A missing value inside the sublist checks that it survives the catalog entry at a nested level
  // too.
  EXPECT_EQ(slinsd(sub, missing_value(), "GAP", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(list, slid(sub), "SUB", -1, kSlAppend), 0);
}

TEST(ListAccessFiles, SavedListComesBackInAnotherProcess) {
  // Built ahead of the branch because both processes need it: the first saves all 300 characters,
  // the second expects the first 256 of them.
  const std::string description(300, 'd');
  if (const char* directory = std::getenv(kChildVariable)) {
    // The new process has no librefs from the first, so LISTLIB has to be assigned before the
    // entry name can be used.
    ASSERT_EQ(platform::assign_libref("LISTLIB", directory), 0);
    Lists lists;
    SLIST* loaded = lists.make();
    // This item must be gone afterwards: a load replaces the list's contents and does not append
    // to them.
    EXPECT_EQ(slinsc(loaded, "old", -1, "GONE", -1, kSlAppend), 0);
    // Room for 256 characters and the terminator, and zeroed so that the text ends properly.
    char text[257] = {};
    EXPECT_EQ(rsosll(loaded, "LISTLIB.SAVED.PORT", -1, text, "LOAD"), 0);
    Lists expected_lists;
    SLIST* expected = expected_lists.make();
    fill(expected, expected_lists.make());
    EXPECT_EQ(list_line(loaded), list_line(expected));
    EXPECT_EQ(std::string(text), description.substr(0, 256));
    // Without this return the second process would go on to save the list and start yet another
    // process.
    return;
  }
  // Has to stay in scope until the second process has finished, since that process reads the entry
  // from this directory.
  testing::TempLibrary lib("LISTLIB");
  Lists lists;
  SLIST* list = lists.make();
  fill(list, lists.make());
  platform::clear_message_events();
  // Returns 0 although the description is cut from 300 to 256 characters: the cut is only a note
  // and the entry is still written.
  EXPECT_EQ(rsosls(list, "LISTLIB.SAVED.PORT", -1, description.data(), 300, "SAVE"), 0);
  // The catalog's description field is shorter: cut, with a note naming the entry.
  ASSERT_EQ(message_ids(), (std::vector<std::pair<int, int>>{{598, 118}}));
  EXPECT_EQ(platform::message_events()[0].args,
            (std::vector<std::string>{"LISTLIB.SAVED.PORT", "256"}));
  std::string output;
  // The checks of the second process fail in its own output, so that output is added here to show
  // which of them went wrong.
  EXPECT_EQ(testing::run_test_again(kTestName, kChildVariable, lib.dir(), lib.dir(), &output), 0)
      << output;
}

TEST(ListAccessFiles, FailuresAreReportedOnce) {
  testing::TempLibrary lib("LISTLIB");
  Lists lists;
  SLIST* list = lists.make();
  // Gives the list something to lose, so that the failed load can be shown to leave it alone.
  EXPECT_EQ(slinsd(list, 1, "X", -1, kSlAppend), 0);
  platform::clear_message_events();
  // An entry that does not exist, and a name that is not library.catalog.entry.
  EXPECT_EQ(rsosll(list, "LISTLIB.SAVED.NONE", -1, nullptr, "LOAD"), 1);
  EXPECT_EQ(rsosls(list, "NOTANAME", -1, "", 0, "SAVE"), 1);
  // One message per failed call: the first from the load, the second from the save.
  EXPECT_EQ(message_ids(), (std::vector<std::pair<int, int>>{{598, 999}, {598, 999}}));
  EXPECT_EQ(platform::message_events()[0].args,
            (std::vector<std::string>{"LISTLIB.SAVED.NONE", "LOAD"}));
  // Unlike a successful load, which replaces the contents, a failed one keeps what the list held.
  EXPECT_EQ(list_line(list), "(X=1 )");
  // No list: an internal error, no entry written.
  std::string log =
      capture_log([&] { EXPECT_EQ(rsosls(nullptr, "LISTLIB.SAVED.X", -1, "", 0, ""), 1); });
  // With a null list the log names the routine itself, so the text does not depend on the caller,
  // which is empty here.
  EXPECT_NE(log.find("rsosls: invalid ListId."), std::string::npos) << log;
}

}  // namespace
}  // namespace qor
