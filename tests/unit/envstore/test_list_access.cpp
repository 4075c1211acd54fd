// The named-list access routines: each kind of item by name and by position, items that are
// missing or of another type (their messages naming item and caller, then the list dumped),
// and the appends with their failures.
#include <gtest/gtest.h>

#include <string>

#include "envstore/list_access.h"
#include "host/missing.h"
#include "tests/unit/envstore/list_report.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using testing::capture_log;
using testing::expect_reported;
using testing::Lists;
using testing::message_ids;

// NAME "ALPHA", RATE 1.5, COUNT 7 (integer), SUB (a list), GONE (a list freed since).
struct Sample {
  // Declared first because members are initialised in declaration order, and the initialisers of
  // list and sub both call lists.make().
  Lists lists;
  SLIST* list = lists.make();
  SLIST* sub = lists.make();
  Sample() {
    EXPECT_EQ(slinsc(list, "ALPHA", -1, "NAME", -1, kSlAppend), 0);
    EXPECT_EQ(slinsd(list, 1.5, "RATE", -1, kSlAppend), 0);
    EXPECT_EQ(slinsi(list, 7, "COUNT", -1, kSlAppend), 0);
    EXPECT_EQ(slinsl(list, slid(sub), "SUB", -1, kSlAppend), 0);
    SLIST* gone = lists.make();
    EXPECT_EQ(slinsl(list, slid(gone), "GONE", -1, kSlAppend), 0);
    // Freed only after its id is in the list, so GONE stays as item 5 with an id that no longer
    // leads to a list. Reading it gives 107 by name and 109 by position.
    slfree(lists.pool, slid(gone), 0);
    // Building the sample must leave no events behind, since the tests compare the recorded
    // messages with those of the one call they make.
    platform::clear_message_events();
  }
};

TEST(ListAccess, GetsByNameHandOutTheValueOrReportTheItemAndCaller) {
  // Names match in any case, so "name" finds NAME. An absent item and one of the wrong type share
  // a message: 104 for text, 105 for numbers, 106 for sublists. Only a sublist item whose list is
  // gone has its own, 107.
  struct Case {
    char kind;  // c text, d number, l sublist
    const char* item;
    int message;  // 0: found
  } cases[] = {
      {'c', "NAME", 0}, {'c', "name", 0},   {'c', "RATE", 104}, {'c', "NONE", 104},
      {'d', "RATE", 0}, {'d', "COUNT", 0},  {'d', "NAME", 105}, {'d', "NONE", 105},
      {'l', "SUB", 0},  {'l', "NAME", 106}, {'l', "NONE", 106}, {'l', "GONE", 107},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " " + c.item);
    Sample s;
    int rc = -1;
    // The three outputs start with values that neither success nor failure gives, so a routine
    // that returns without writing its output is caught.
    ListText text{9, 9, "x"};
    double number = 0;
    SLIST* sublist = s.list;
    std::string log = capture_log([&] {
      if (c.kind == 'c') rc = rsogetc(s.list, c.item, -1, &text, "LOAD_TEST");
      if (c.kind == 'd') rc = rsogetd(s.list, c.item, -1, &number, "LOAD_TEST");
      if (c.kind == 'l') rc = rsogetl(s.list, c.item, -1, &sublist, "LOAD_TEST");
    });
    EXPECT_EQ(rc, c.message ? 1 : 0);
    if (!c.message) {
      EXPECT_TRUE(message_ids().empty());
      EXPECT_EQ(log, "");
      if (c.kind == 'c') {
        EXPECT_EQ(std::string(text.text, text.length), "ALPHA");
        // The capacity is one more than the five characters of ALPHA.
        EXPECT_EQ(text.capacity, 6);
      }
      if (c.kind == 'd') {
        // COUNT was stored as an integer 7 and the number reader still accepts it, handing out
        // 7.0.
        EXPECT_EQ(number, std::string(c.item) == "RATE" ? 1.5 : 7.0);
      }
      if (c.kind == 'l') {
        EXPECT_EQ(sublist, s.sub);
      }
      continue;
    }
    expect_reported(c.message, {c.item, "LOAD_TEST"}, log);
    // ALPHA is the value of the first item and no part of the message arguments, so finding it in
    // the log shows that the list's contents were dumped.
    EXPECT_NE(log.find("ALPHA"), std::string::npos) << log;
    if (c.kind == 'c') {
      // A failed read clears its output: no text and zero lengths here, the missing value for
      // numbers and a null pointer for sublists below.
      EXPECT_TRUE(text.capacity == 0 && text.length == 0 && !text.text);
    }
    if (c.kind == 'd') {
      EXPECT_TRUE(is_missing(number));
    }
    if (c.kind == 'l') {
      EXPECT_EQ(sublist, nullptr);
    }
  }
}

TEST(ListAccess, GetsByPositionHandOutTheValueOrReportThePositionAndCaller) {
  // Positions count from 1, so 0 is as far outside as 9. Text tells the two failures apart, 140
  // for no such position and 141 for another type, while numbers give 142 and sublists 143 for
  // both. Position 5 is the freed GONE, hence 109.
  struct Case {
    char kind;
    int position;
    int message;
  } cases[] = {
      {'c', 1, 0},   {'c', 2, 141}, {'c', 9, 140}, {'c', 0, 140}, {'d', 2, 0},   {'d', 3, 0},
      {'d', 1, 142}, {'d', 9, 142}, {'l', 4, 0},   {'l', 1, 143}, {'l', 9, 143}, {'l', 5, 109},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " " + std::to_string(c.position));
    Sample s;
    int rc = -1;
    ListText text{9, 9, "x"};
    double number = 0;
    SLIST* sublist = s.list;
    std::string log = capture_log([&] {
      if (c.kind == 'c') rc = rsoitmc(s.list, c.position, s.lists.pool, &text, "ITEMS", 5);
      if (c.kind == 'd') rc = rsoitmd(s.list, c.position, s.lists.pool, &number, "ITEMS", 5);
      if (c.kind == 'l') rc = rsoitml(s.list, c.position, s.lists.pool, &sublist, "ITEMS", 5);
    });
    EXPECT_EQ(rc, c.message ? 1 : 0);
    if (!c.message) {
      EXPECT_TRUE(message_ids().empty());
      if (c.kind == 'c') {
        EXPECT_EQ(std::string(text.text, text.length), "ALPHA");
      }
      if (c.kind == 'd') {
        EXPECT_EQ(number, c.position == 2 ? 1.5 : 7.0);
      }
      if (c.kind == 'l') {
        EXPECT_EQ(sublist, s.sub);
      }
      continue;
    }
    // The position, written as decimal text, takes the place that the item name has in the
    // messages of the reads by name.
    expect_reported(c.message, {std::to_string(c.position), "ITEMS"}, log);
    if (c.kind == 'c') {
      EXPECT_TRUE(text.length == 0 && !text.text);
    }
    if (c.kind == 'd') {
      EXPECT_TRUE(is_missing(number));
    }
    if (c.kind == 'l') {
      EXPECT_EQ(sublist, nullptr);
    }
  }
}

TEST(ListAccess, SublistOfAnotherPoolIsNotHandedOutByPosition) {
  Sample s;
  Lists other;
  SLIST* foreign = other.make();
  // The sample already holds five items, so this one lands at position 6.
  EXPECT_EQ(slinsl(s.list, slid(foreign), "FOREIGN", -1, kSlAppend), 0);
  SLIST* sublist = nullptr;
  // The read by position looks the sublist up in the pool it is given. The foreign list still
  // exists, but not in that pool, so the result is the same 109 as for a freed list.
  capture_log([&] { EXPECT_EQ(rsoitml(s.list, 6, s.lists.pool, &sublist, ""), 1); });
  EXPECT_EQ(message_ids(), (std::vector<std::pair<int, int>>{{598, 109}}));
  EXPECT_EQ(rsogetl(s.list, "FOREIGN", -1, &sublist, ""), 0);  // by name: any pool
  EXPECT_EQ(sublist, foreign);
}

TEST(ListAccess, AppendsAddNamedItemsInOrder) {
  Lists lists;
  SLIST* list = lists.make();
  SLIST* sub = lists.make();
  // The length 8 counts the two blanks after V9 up to the full field, and they must be stored too:
  // both the item's text and the later read by name are checked for all eight characters.
  EXPECT_EQ(rsoinsc(list, "V9      ", 8, "VERSION", -1, ""), 0);
  EXPECT_EQ(rsoinsd(list, 2.5, "RATE", 4, ""), 0);
  EXPECT_EQ(rsoinss(list, 12, "SHORT", -1, ""), 0);
  EXPECT_EQ(rsoinsl(list, slid(sub), "SUB", -1, ""), 0);
  EXPECT_EQ(rsoinsc(list, "x", 1, nullptr, 0, ""), 0);  // a null name is an empty one
  ASSERT_EQ(slnitm(list), 5);
  SLITEM item{};
  // The two arrays run parallel to the five appends above, so a new append needs an entry in both
  // and a higher count in the loop and the assertion.
  const char types[] = {kSlChar, kSlNumber, kSlShort, kSlList, kSlChar};
  const char* names[] = {"VERSION", "RATE", "SHORT", "SUB", ""};
  for (int i = 0; i < 5; ++i) {
    // The array index starts at 0 and list positions at 1, hence i + 1.
    ASSERT_EQ(slitem(list, i + 1, &item), 0);
    EXPECT_EQ(item.type, types[i]);
    EXPECT_EQ(std::string(item.name, item.name_len), names[i]);
  }
  ASSERT_EQ(slitem(list, 1, &item), 0);
  EXPECT_EQ(std::string(item.text, item.text_len), "V9      ");
  ListText text{};
  EXPECT_EQ(rsogetc(list, "VERSION", -1, &text, ""), 0);
  EXPECT_EQ(text.length, 8);
}

TEST(ListAccess, FailedAppendsReportItemCallerAndValueAndDumpTheLists) {
  Lists lists;
  SLIST* list = lists.make();
  // One item to begin with, so that a count of 1 at the end shows that no failed append left
  // anything behind.
  EXPECT_EQ(slinsc(list, "KEEP", -1, "OBJTYPE", -1, kSlAppend), 0);
  SLIST* sub = lists.make();
  EXPECT_EQ(slinsc(sub, "INNER", -1, "X", -1, kSlAppend), 0);
  platform::clear_message_events();
  // The expected arguments are the item name, the caller and, for text and numbers, the refused
  // value as text: 2.5 becomes "2.5" and the short 3 becomes "3". A refused sublist has no value
  // argument.
  struct Case {
    const char* what;
    std::function<int()> append;
    int message;
    std::vector<std::string> args;
  } cases[] = {
      {"text on no list",
       [&] { return rsoinsc(nullptr, "abc", 3, "T", -1, "SAVE"); },
       110,
       {"T", "SAVE", "abc"}},
      {"number on no list",
       [&] { return rsoinsd(nullptr, 2.5, "N", -1, "SAVE"); },
       111,
       {"N", "SAVE", "2.5"}},
      {"short on no list",
       [&] { return rsoinss(nullptr, 3, "S", -1, "SAVE"); },
       111,
       {"S", "SAVE", "3"}},
      {"list into itself",
       [&] { return rsoinsl(list, slid(list), "L", -1, "SAVE"); },
       112,
       {"L", "SAVE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share the same two lists and one event record, so the messages of the row before
    // have to go first.
    platform::clear_message_events();
    int rc = 0;
    std::string log = capture_log([&] { rc = c.append(); });
    EXPECT_EQ(rc, 1);
    expect_reported(c.message, c.args, log);
  }
  EXPECT_EQ(slnitm(list), 1);
  // A sublist id that names no list: the list is dumped, there is no sublist to dump.
  std::string log = capture_log([&] { EXPECT_EQ(rsoinsl(list, 999999, "L", -1, ""), 1); });
  EXPECT_EQ(log.find("The invalid sublist: "), std::string::npos) << log;
  // A list that is the list itself cannot be inserted into it; both are dumped.
  log = capture_log([&] { EXPECT_EQ(rsoinsl(list, slid(list), "L", -1, ""), 1); });
  EXPECT_NE(log.find("The invalid sublist: "), std::string::npos) << log;
  // Checked again because the self-insert above is refused only if the list has not grown.
  EXPECT_EQ(slnitm(list), 1);
}

}  // namespace
}  // namespace qor
