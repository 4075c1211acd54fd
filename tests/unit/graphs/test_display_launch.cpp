// The display launch (the argument lists of the started entries, the task ids kept, the waiting
// yield-curve start with its RC and RC_MSG) and the class methods of the risk-graph class on
// objects with and without their instance block.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphs/display_launch.h"
#include "graphs/graph_class.h"
#include "platform/kernel/memory_faults.h"
#include "platform/screen/screen.h"
#include "tests/unit/graphs/class_call.h"
#include "tests/unit/graphs/navigator_fixture.h"

namespace qor {
namespace {

using namespace testing_graphs;
namespace scr = platform::screen;

// Starts the graph display, BY selector and yield-curve entries with their handlers swapped for
// recorders, then checks the arguments each entry received and the task id stored in the caller's
// list. The Launch fixture owns the pool, the info list and the map of replaced entries, which its
// teardown registers again. The RiskGraphClass tests call the class methods directly and watch the
// instance block, the live block count and the log.
std::string text_item(const SLIST* l, const char* name) {
  char buf[256] = {};
  int n = 0;
  if (slgnc(l, name, -1, buf, sizeof buf, &n) != 0) return "<none>";
  return std::string(buf, static_cast<std::size_t>(n));
}

// An absent item reads as -1, which the tests can tell from a stored task id because those are
// above 0.
long integer_item(const SLIST* l, const char* name) {
  long v = -1;
  (void)slgni(l, name, -1, &v, -1);  // absent: the default stands
  return v;
}

// Entries replaced by recording handlers for one test and put back after it.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = slpool_new(8);
    ASSERT_NE(slnewl(pool, 84, &info), 0);
    scr::install(std::make_unique<scr::ScriptedScreen>(std::vector<scr::Step>{}));
  }
  void TearDown() override {
    // A name that had no entry before the test is registered again with empty handlers. This also
    // drops the recorder, which holds a pointer to the fixture about to go away.
    for (auto& [name, entry] : saved) {
      if (entry)
        scr::register_dialog(*entry);
      else
        scr::register_dialog(scr::DialogEntry{name, {}, {}});
    }
    scr::install(nullptr);
    slpool_free(pool);
  }
  // Registers the handler for both the terminal and the scripted way of running an entry. The
  // earlier entry is saved only the first time a name is replaced; a second replace would
  // otherwise save the test's own handler, and teardown would put that back.
  void replace(const std::string& entry, scr::DialogHandler handler) {
    std::string name = "QORHELP.RSKGRAF." + entry + ".FRAME";
    if (!saved.count(name)) {
      const scr::DialogEntry* e = scr::find_dialog(name);
      saved[name] = e ? std::optional<scr::DialogEntry>(*e) : std::nullopt;
    }
    scr::register_dialog(scr::DialogEntry{name, handler, handler});
  }
  // The items the entry received, as text.
  std::map<std::string, std::string> received;
  scr::DialogHandler recorder() {
    return [this](scr::Screen&, const std::string&, SLIST* args) {
      received.clear();
      for (const char* n : {"RSKGOBJ", "BYNAV", "TABNO", "SHARE", "RSKGYLD"})
        if (slsrchn(args, n, -1) > 0) received[n] = std::to_string(integer_item(args, n));
      for (const char* n : {"LIBNAME", "CATALOG", "ENTRYNAME", "ENTRYTYPE"})
        received[n] = text_item(args, n);
      return 0;
    };
  }

  SLPOOL* pool = nullptr;
  SLIST* info = nullptr;
  Capture capture;
  std::map<std::string, std::optional<scr::DialogEntry>> saved;
};

// TABNO counts from 1 where the navigator index counts from 0, so 0, 1 and 2 give tabs 1, 2 and 3.
// The same info list serves all three rounds, so DISPLAYID has to read back as the newest task id.
TEST_F(Launch, TheGraphicDisplayGetsTheTabOfItsPrimaryNavigator) {
  replace("BYDSPPDF", recorder());
  for (int primary : {0, 1, 2}) {
    int task = 0;
    ASSERT_EQ(rskgbyg(pool, 0, 41, info, 3, primary, &task), 0);
    EXPECT_GT(task, 0);
    EXPECT_EQ(integer_item(info, "DISPLAYID"), task);
    // Whole maps are compared, so an extra SHARE or RSKGYLD fails as much as a missing argument.
    std::map<std::string, std::string> expect = {
        {"RSKGOBJ", "41"},         {"BYNAV", std::to_string(slid(info))},
        {"TABNO", std::to_string(primary + 1)}, {"LIBNAME", "QORHELP"},
        {"CATALOG", "RSKGRAF"},    {"ENTRYNAME", "BYDSPPDF"},
        {"ENTRYTYPE", "FRAME"}};
    EXPECT_EQ(received, expect);
  }
}

// The 5 arrives as SHARE. The task id goes to SELECTID, apart from the DISPLAYID of a display
// start, so one info list can hold both.
TEST_F(Launch, TheSelectorGetsItsShareAndSetsSelectId) {
  replace("BYTABCC", recorder());
  int task = 0;
  ASSERT_EQ(rskgbys(pool, 0, 9, info, 5, 1, nullptr, &task), 0);
  EXPECT_EQ(integer_item(info, "SELECTID"), task);
  EXPECT_EQ(received["SHARE"], "5");
  EXPECT_EQ(received["ENTRYNAME"], "BYTABCC");
  EXPECT_EQ(received.count("TABNO"), 0u);
  EXPECT_NE(fmcomgt()->flags & 0x40000u, 0u);
}

TEST_F(Launch, TheYieldCurveStartsWithoutWaiting) {
  replace("YLDCURVE", recorder());
  int task = 0;
  ASSERT_EQ(rskgycv(pool, 0, 12, info, &task), 0);
  EXPECT_EQ(integer_item(info, "DISPLAYID"), task);
  EXPECT_EQ(received["RSKGYLD"], std::to_string(slid(info)));
  EXPECT_EQ(received["RSKGOBJ"], "12");
  EXPECT_EQ(received["ENTRYNAME"], "YLDCURVE");
  EXPECT_EQ(received.count("BYNAV"), 0u);
}

// Codes 1 to 4 name an entry. The neighbours 0 and 5 give an empty string and not a null pointer,
// which EXPECT_STREQ would tell apart.
TEST_F(Launch, EntriesByFrameCode) {
  const char* displays[] = {"", "BYDSPPLC", "BYDSPPLS", "BYDSPPDF", "BYDSPSIM", ""};
  for (int code = 0; code <= 5; ++code) {
    EXPECT_STREQ(rskg_display_entry(code), displays[code]) << code;
    EXPECT_STREQ(rskg_selector_entry(code), code >= 1 && code <= 4 ? "BYTABCC" : "") << code;
  }
}

// A null list gives no task although a screen and a handler are there. The second start has a list
// but nothing to run the entry, so task stays 0 and info gets no DISPLAYID.
TEST_F(Launch, AStartWithoutAListIdIsNoTaskButNoFailure) {
  replace("BYDSPPLC", recorder());
  int task = 0;
  EXPECT_EQ(rskgbyg(pool, 0, 1, nullptr, 1, 0, &task), kLaunchNoTask);
  // Without a screen and without an entry that runs unattended, the host starts nothing.
  scr::install(nullptr);
  // Registered directly because replace would fill the scripted handler too; the replace above has
  // already saved the original.
  scr::register_dialog(scr::DialogEntry{"QORHELP.RSKGRAF.BYDSPPLC.FRAME", recorder(), {}});
  EXPECT_EQ(rskgbyg(pool, 0, 1, info, 1, 0, &task), kLaunchNoTask);
  EXPECT_EQ(task, 0);
  EXPECT_EQ(integer_item(info, "DISPLAYID"), -1);
}

// A screen that says it is a terminal and keeps what it is asked to show.
class TerminalShow : public scr::Screen {
 public:
  const char* kind() const override { return "terminal"; }
  int rows() const override { return 24; }
  int columns() const override { return 80; }
  bool next_command(scr::Command*) override { return false; }
  int run_dialog(const std::string&, SLIST*) override { return 0; }
  void show(const std::string&, const std::vector<std::string>& lines) override { shown = lines; }
  std::vector<std::string> shown;
};

// At a terminal the selector lists the BY groups with their numbers and values, the current one
// marked; a scripted run lists each BY variable's values.
TEST_F(Launch, TheSelectorListsTheGroupsAtATerminal) {
  auto sublist = [&](SLIST* parent, const char* name) {
    SLIST* l = nullptr;
    slnewl(pool, 84, &l);
    EXPECT_EQ(slinsl(parent, slid(l), name, -1, kSlAppend), 0);
    return l;
  };
  SLIST* groups = sublist(info, "BYGRPINFO");
  SLIST* byinfo = sublist(info, "BYINFO");
  SLIST* current = sublist(info, "BYGROUP");
  // DESK B has no 2020 group, so the terminal listing must show these three groups and not the
  // four combinations of the values.
  const char* const rows[][2] = {{"A", "2020"}, {"A", "2021"}, {"B", "2021"}};
  for (int k = 0; k < 3; ++k) {
    SLIST* g = sublist(groups, std::to_string(k + 1).c_str());
    EXPECT_EQ(slinsc(g, rows[k][0], -1, "DESK", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(g, rows[k][1], -1, "YEAR", -1, kSlAppend), 0);
  }
  // VALUES holds a variable's values as unnamed items, while BYGROUP holds the current one under
  // VALUE. A and 2021 together match the second group, whose line gets the asterisk.
  for (const char* var : {"DESK", "YEAR"}) {
    SLIST* values = sublist(sublist(byinfo, var), "VALUES");
    for (const char* v : std::strcmp(var, "DESK") == 0 ? std::vector<const char*>{"A", "B"}
                                                       : std::vector<const char*>{"2020", "2021"})
      EXPECT_EQ(slinsc(values, v, -1, "", 0, kSlAppend), 0);
    EXPECT_EQ(slinsc(sublist(current, var), std::strcmp(var, "DESK") == 0 ? "A" : "2021", -1,
                     "VALUE", -1, kSlAppend),
              0);
  }
  SLIST* args = nullptr;
  ASSERT_NE(slnewl(pool, 71, &args), 0);
  EXPECT_EQ(slinsi(args, slid(info), "BYNAV", -1, kSlAppend), 0);
  const scr::DialogEntry* e = scr::find_dialog("QORHELP.RSKGRAF.BYTABCC.FRAME");
  ASSERT_NE(e, nullptr);
  TerminalShow terminal;
  EXPECT_EQ(e->terminal(terminal, e->name, args), 0);
  EXPECT_EQ(terminal.shown,
            (std::vector<std::string>{"  1. DESK=A YEAR=2020", "* 2. DESK=A YEAR=2021",
                                      "  3. DESK=B YEAR=2021"}));
  struct Scripted : TerminalShow {
    const char* kind() const override { return "script"; }
  } script;
  EXPECT_EQ(e->scripted(script, e->name, args), 0);
  EXPECT_EQ(script.shown, (std::vector<std::string>{"DESK: A B", "YEAR: 2020 2021"}));
}

// rskgycm returns the entry's own RC and copies its RC_MSG into the record, cut to the capacity.
// With capacity 3, "too long" arrives as "too" with length 3; with capacity 0 the length is 0
// while the RC of 4 still comes through. A missing RC_MSG and an empty one both give length 0.
TEST_F(Launch, TheWaitingYieldCurveStartAnswersTheEntrysRcAndMessage) {
  struct Case {
    int rc;
    const char* message;  // null: the entry sets no RC_MSG
    short capacity;
    int answer;
    short length;
    const char* text;
  };
  const Case cases[] = {
      {4, "X", 10, 4, 1, "X"},
      {4, "X", 0, 4, 0, ""},
      {0, nullptr, 10, 0, 0, ""},
      {2, "too long", 3, 2, 3, "too"},
      {0, "", 10, 0, 0, ""},
      // An entry that is cancelled ends with a negative RC and says why.
      {-1, "cancelled", 16, -1, 9, "cancelled"},
  };
  for (const Case& c : cases) {
    replace("YLDCURVE", [&](scr::Screen&, const std::string&, SLIST* args) {
      received.clear();
      received["RSKGYLD"] = std::to_string(integer_item(args, "RSKGYLD"));
      received["ENTRYNAME"] = text_item(args, "ENTRYNAME");
      if (c.message) {
        EXPECT_EQ(slinsc(args, c.message, static_cast<int>(std::strlen(c.message)), "RC_MSG", -1,
                         kSlAppend),
                  0);
      }
      return c.rc;
    });
    char text[16];
    // The length starts at 7, so the cases without a message prove that it is reset to 0. The text
    // must be read by its length, as the bytes after it are still #.
    std::memset(text, '#', sizeof text);
    RSKGMSG record{c.capacity, 7, text};
    EXPECT_EQ(rskgycm(pool, 0, 3, info, &record), c.answer) << c.rc;
    EXPECT_EQ(record.length, c.length) << c.rc;
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(record.length)), c.text);
    EXPECT_EQ(received["RSKGYLD"], std::to_string(slid(info)));
    EXPECT_EQ(received["ENTRYNAME"], "YLDCURVE");
  }
  // A host that cannot run the entry: its status is the answer and the record stays as it was.
  scr::install(nullptr);
  char text[4] = "abc";
  RSKGMSG record{3, 3, text};
  EXPECT_LT(rskgycm(pool, 0, 3, info, &record), 0);
  EXPECT_EQ(record.length, 3);
}

// ---- The class methods ----

using testing_graphs::Call;
using testing_graphs::run;

// The later calls run on the object whose init failed and must cope with its null instance:
// rsogdeb returns 0 without a note in the log, rsogerr returns -1 and rsogtrm returns 0.
TEST(RiskGraphClass, AFailedInitKeepsNoBlockAndTermOnlyPassesTheCallOn) {
  Capture capture;
  RSOOBJECT object;
  long blocks = platform::live_task_blocks();
  // Without a list pool the graph instance cannot make its lists: the record it made and the
  // instance block are both given back.
  EXPECT_EQ(run(&rsogint, &object, nullptr, "rsogint"), -496);
  EXPECT_EQ(platform::live_task_blocks(), blocks);
  EXPECT_EQ(object.instance, nullptr);
  EXPECT_NE(object.status & kRsoInitFailed, 0u);
  EXPECT_EQ(run(&rsogdeb, &object, nullptr, "rsogdeb"), 0);
  EXPECT_EQ(capture.log().find("debugging flag"), std::string::npos);
  // Without an instance block each graph method sends status 1 and returns 1.
  const struct {
    RsoEntry entry;
    const char* name;
  } methods[] = {{&rsogslt, "rsogslt"}, {&rsogdpt, "rsogdpt"}, {&rsogcls, "rsogcls"},
                 {&rsoggl, "rsoggl"}};
  for (const auto& m : methods) {
    // A fresh call record for each method keeps a status sent by the previous one from passing for
    // this one's.
    Call c(nullptr);
    EXPECT_EQ(run(m.entry, &object, nullptr, m.name, &c), 1) << m.name;
    EXPECT_TRUE(c.call.status_sent) << m.name;
    EXPECT_EQ(c.call.status, 1) << m.name;
  }
  EXPECT_EQ(run(&rsogerr, &object, nullptr, "rsogerr"), -1);
  EXPECT_EQ(run(&rsogtrm, &object, nullptr, "rsogtrm"), 0);
}

// Follows one object through init, list request, end methods, debug toggle and term. The block
// count rises by two at init, for the instance block and the graph record, and must be back at its
// start after term.
TEST(RiskGraphClass, AGraphObjectLivesFromInitToTerm) {
  Capture capture;
  SLPOOL* pool = slpool_new(8);
  RSOOBJECT object;
  object.pool = pool;
  long blocks = platform::live_task_blocks();
  ASSERT_EQ(run(&rsogint, &object, pool, "rsogint"), 0);
  EXPECT_EQ(platform::live_task_blocks(), blocks + 2);
  ASSERT_NE(rsog_graph(&object), nullptr);
  Call list(pool);
  EXPECT_EQ(run(&rsoggl, &object, pool, "rsoggl", &list), 0);
  // The list id comes back as the sent status; the return value only says that the call worked.
  EXPECT_EQ(list.call.status, slid(rsog_graph(&object)->master));
  // End selector, end display and close send nothing.
  for (auto [entry, name] : {std::pair{&rsogslt, "rsogslt"}, std::pair{&rsogdpt, "rsogdpt"},
                             std::pair{&rsogcls, "rsogcls"}}) {
    Call c(pool);
    EXPECT_EQ(run(entry, &object, pool, name, &c), 0) << name;
    EXPECT_FALSE(c.call.status_sent) << name;
  }
  // After the three end methods the same request sends 0 in place of the master list's id.
  Call after(pool);
  run(&rsoggl, &object, pool, "rsoggl", &after);
  EXPECT_EQ(after.call.status, 0);
  // The method toggles the flag, so two calls write ON before OFF and leave debug at 0.
  EXPECT_EQ(run(&rsogdeb, &object, pool, "rsogdeb"), 0);
  EXPECT_EQ(run(&rsogdeb, &object, pool, "rsogdeb"), 0);
  std::string log = capture.log();
  std::size_t on = log.find("NOTE: debugging flag is now ON.");
  std::size_t off = log.find("NOTE: debugging flag is now OFF.");
  EXPECT_NE(on, std::string::npos);
  EXPECT_NE(off, std::string::npos);
  EXPECT_LT(on, off);
  EXPECT_EQ(rsog_graph(&object)->debug, 0);
  EXPECT_EQ(run(&rsogtrm, &object, pool, "rsogtrm"), 0);
  EXPECT_EQ(object.instance, nullptr);
  EXPECT_EQ(platform::live_task_blocks(), blocks);
  slpool_free(pool);
}

// The class description has 13 methods against 12 table slots, so positions differ: rsogopn is
// entry 3 in the table but method 4 in the class.
TEST(RiskGraphClass, TheModuleEntryHandsOutTwelveMethodsInSlotOrder) {
  RSOTABLE table;
  int status = -1;
  RSOREQUEST request{&table, &status};
  const int handle = 1;
  ASSERT_EQ(qorgraph(&handle, &request), 0);
  ASSERT_EQ(table.count, 12);
  EXPECT_EQ(table.entries[0], &rsogint);
  EXPECT_EQ(table.entries[3], &rsogopn);
  EXPECT_EQ(table.entries[4], &rsogerr);
  EXPECT_EQ(table.entries[11], &rsoggl);
  CLSCLASS cls = risk_graph_class();
  ASSERT_EQ(cls.methods.size(), 13u);
  EXPECT_EQ(cls.methods[4].name, "rsogopn");
  EXPECT_EQ(cls.methods[7].parms.size(), 3u);
  // The entry array is allocated for the caller, who has to delete it.
  delete[] table.entries;
}

}  // namespace
}  // namespace qor
