// The graph instance: its information list, the checks of the open, the choice of data set of a
// SIMTIME graph, and the display operations while no display can start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "graphs/graph_actions.h"
#include "graphs/graph_instance.h"
#include "graphs/graph_opens.h"
#include "tests/unit/graphs/navigator_fixture.h"

namespace qor {
namespace {

using namespace testing_graphs;

// A plain scan of the messages recorded since the last clear_message_events, matching set and
// number together. It says nothing about order or how often a message came, so a test that opens
// more than once clears the record first where an earlier message could answer for a later one.
bool logged(int set, int number) {
  for (const auto& e : platform::message_events())
    if (e.set == set && e.number == number) return true;
  return false;
}

class GraphInstance : public ::testing::Test {
 protected:
  // The record is cleared after rskgint, so that nothing logged while the graph is set up counts
  // in a test's checks.
  void SetUp() override {
    pool = slpool_new(16);
    ASSERT_EQ(rskgint(pool, &graph), 0);
    platform::clear_message_events();
  }
  // The graph is ended before its pool is freed, because rskgtrm still works with the pool. It
  // also has to accept a graph that rskgcls has already closed, as the first test leaves it.
  void TearDown() override {
    rskgtrm(pool, graph);
    slpool_free(pool);
  }
  // Opens with a blank label and null for the three variable lists, so no plot variables are
  // described. An open that does find its data set therefore still stops, with 120, as the SIMTIME
  // test relies on. The libref is passed as given and must be padded to eight characters by the
  // caller.
  int open(const char* libref, const char* member, int kind) {
    RSKGNAME m = graph_name(member);
    RSKGLABEL label{};
    std::memset(label.text, ' ', sizeof label.text);
    return rskgopn(pool, 7, graph, libref, &m, &label, nullptr, nullptr, nullptr, kind, "EUR     ");
  }

  SLPOOL* pool = nullptr;
  RSKGRAF* graph = nullptr;
  Capture capture;
};

TEST_F(GraphInstance, TheInformationListLivesUntilTheClose) {
  int id = -1;
  EXPECT_EQ(rskggl(pool, graph, &id), 0);
  EXPECT_NE(id, 0);
  SLIST* master = slistp(pool, id);
  ASSERT_NE(master, nullptr);
  // These counts hold straight after rskgint, before any open: the information list is built with
  // the graph and not by rskgopn.
  EXPECT_EQ(slnitm(master), 12);
  int display = 0;
  ASSERT_EQ(slgnl(master, "DISPLAY", -1, &display), 0);
  EXPECT_EQ(slnitm(slistp(pool, display)), 7);
  EXPECT_FALSE(logged(598, 7060));

  rskgcls(pool, graph);
  // The refusal must also overwrite id, which still holds the valid number from the call above, so
  // that a caller who ignores the return code cannot go on with a list that is gone.
  EXPECT_EQ(rskggl(pool, graph, &id), 180);
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(logged(598, 7060));
  // The lists went with the information list: the record keeps none of them, and what would
  // walk them is refused.
  for (SLIST* list : {graph->exclvars, graph->dispvars, graph->ccvars, graph->byvars,
                      graph->byinfo, graph->bygrpinfo, graph->pseudomap, graph->widgets,
                      graph->bygroup, graph->byselect, graph->ccselect, graph->display,
                      graph->datalist, graph->datalist2, graph->coords, graph->stats,
                      graph->limits, graph->hlist, graph->vlist})
    EXPECT_EQ(list, nullptr);
  EXPECT_EQ(rskgslr(pool, 0, graph, 50), 180);
  EXPECT_EQ(rskgdpy(pool, 0, graph), 180);
  char text[80];
  RSKGMSG message{sizeof text, 0, text};
  EXPECT_EQ(rskgupd(pool, 0, graph, "NEXT", 4, 1, 0, &message), 180);
}

TEST_F(GraphInstance, OpenChecksNamesAndKinds) {
  struct Case {
    const char* libref;
    const char* member;
    int kind, rc;
    // Whether 598/7019 is expected: a blank name is answered with 150 and no message, a kind
    // outside 1 to 6 with 180 and the message.
    bool logs;
  };
  const Case cases[] = {
      {"        ", "PLCURVE", 1, 150, false},
      {"WORK    ", "", 1, 150, false},
      {"WORK    ", "PLCURVE", 0, 180, true},
      {"WORK    ", "PLCURVE", 7, 180, true},
  };
  for (const Case& c : cases) {
    platform::clear_message_events();
    EXPECT_EQ(open(c.libref, c.member, c.kind), c.rc) << c.member << c.kind;
    EXPECT_EQ(logged(598, 7019), c.logs) << c.member << c.kind;
  }
}

TEST_F(GraphInstance, AnOpenOfAMissingDataSetFailsAfterTheCaptions) {
  // The order of steps inside the open shows here: captions, frame and primary slot are set before
  // the data set is looked for, so they are filled although nav[0] stays null. The cause is logged
  // as 7081 and the general 7019 must not follow.
  EXPECT_EQ(open("WORK    ", "PLCURVE", 1), 160);
  EXPECT_TRUE(logged(598, 7081));
  EXPECT_FALSE(logged(598, 7019));
  EXPECT_EQ(graph->nav[0], nullptr);
  char caption[80] = {};
  EXPECT_EQ(slgnc(graph->widgets, "WNAME", -1, caption, sizeof caption, nullptr), 0);
  EXPECT_STREQ(caption, "Profit and loss curve of WORK.PLCURVE");
  EXPECT_EQ(graph->frame, 1);
  EXPECT_EQ(graph->primary, 0);
  char text[16] = {};
  SLIST* master = graph->master;
  EXPECT_EQ(slgnc(master, "FRAME", -1, text, sizeof text, nullptr), 0);
  EXPECT_STREQ(text, "PLC");
}

// Each cause of a data set that cannot be opened is logged with its own message and answered
// with its text; an open that fails before any data set is opened answers the plain text.
TEST_F(GraphInstance, AFailedOpenGivesItsCause) {
  char dir[] = "/tmp/qor_gcauseXXXXXX";
  // mkdtemp writes the final name over the X characters, so dir has to be a writable array and not
  // a pointer to a literal.
  ASSERT_NE(mkdtemp(dir), nullptr);
  // NOBS has two variables but stops before its first output, and ONEVAR has a row but a single
  // variable, so each fails just one of the two checks on content.
  make(std::string("libname gcause '") + dir + "';" +
       " data gcause.nobs; x=1; y=2; stop; run;"
       " data gcause.onevar; x=1; run;");
  // The two files are told apart by their extension: this one claims to be a data set and fails
  // when it is read, the next is found under the name but is a member of another type.
  std::ofstream(std::string(dir) + "/broken.qor7bdat") << "not a data set";
  std::ofstream(std::string(dir) + "/notdata.qor7bcat") << "a catalog";
  struct Case {
    const char* libref;
    const char* member;
    int number;  // 0: no cause
    const char* text;
  };
  const Case cases[] = {
      {"NOLIB   ", "PLCURVE", 7080,
       "ERROR: The data set NOLIB.PLCURVE cannot be opened for the graph: its library is not "
       "assigned."},
      {"GCAUSE  ", "PLCURVE", 7081,
       "ERROR: The data set GCAUSE.PLCURVE cannot be opened for the graph: its library has no such "
       "member."},
      {"GCAUSE  ", "NOTDATA", 7082,
       "ERROR: The data set GCAUSE.NOTDATA cannot be opened for the graph: the member is not a "
       "data set or a view."},
      {"GCAUSE  ", "BROKEN", 7083,
       "ERROR: The data set GCAUSE.BROKEN cannot be opened for the graph: its file is damaged or "
       "cannot be read."},
      {"GCAUSE  ", "NOBS", 7084,
       "ERROR: The data set GCAUSE.NOBS cannot be opened for the graph: it has no observations."},
      {"GCAUSE  ", "ONEVAR", 7085,
       "ERROR: The data set GCAUSE.ONEVAR cannot be opened for the graph: it has fewer than two "
       "variables."},
      {"GCAUSE  ", "", 0, "Error: cannot open dataset."},
  };
  // All rows run on the same graph, and the one with the empty member comes last on purpose of its
  // check: after six failures with a cause, the answer must fall back to the plain text and not
  // repeat that of ONEVAR.
  for (const Case& c : cases) {
    platform::clear_message_events();
    EXPECT_NE(open(c.libref, c.member, 1), 0) << c.member;
    EXPECT_EQ(rskg_open_failure(graph), c.text) << c.member;
    if (c.number) {
      EXPECT_TRUE(logged(598, c.number)) << c.member;
    }
  }
  // The libref is released before its directory is deleted, so that no library stays assigned to a
  // path that no longer exists.
  make("libname gcause clear;");
  std::system((std::string("rm -rf ") + dir).c_str());
}

TEST_F(GraphInstance, SimtimeChoosesSimstatThenSimrfim) {
  char dir[] = "/tmp/qor_graphsXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  make(std::string("libname gsim '") + dir + "';");
  EXPECT_EQ(open("GSIM    ", "SIMTIME", 6), 180);
  EXPECT_TRUE(logged(598, 7088));
  EXPECT_FALSE(logged(598, 7019));

  // The data sets are found; without plot variables for them the opens answer 120.
  make("data gsim.simrfim; x=1; y=2; run;");
  EXPECT_EQ(open("GSIM    ", "SIMTIME", 6), 120);
  EXPECT_EQ(graph->kind, 5);
  EXPECT_EQ(graph->primary, 2);
  EXPECT_EQ(std::string(graph->member.name, 7), "SIMRFIM");

  make("data gsim.simstat; x=1; y=2; run;");
  // SIMRFIM still exists at this point, so the result shows precedence: SIMSTAT is taken when both
  // are there. The kind goes from the 6 asked for to 4 and the primary slot to 1, where the open
  // before gave 5 and 2.
  EXPECT_EQ(open("GSIM    ", "SIMTIME", 6), 120);
  EXPECT_EQ(graph->kind, 4);
  EXPECT_EQ(graph->primary, 1);
  EXPECT_EQ(graph->frame, 4);
  EXPECT_EQ(std::string(graph->member.name, 7), "SIMSTAT");
  char text[16] = {};
  // MEMNAME keeps the name the caller asked for, while graph->member holds the data set chosen for
  // it.
  EXPECT_EQ(slgnc(graph->master, "MEMNAME", -1, text, sizeof text, nullptr), 0);
  EXPECT_STREQ(text, "SIMTIME");
}

TEST_F(GraphInstance, DisplaysThatCannotStartAreNoFailure) {
  EXPECT_EQ(rskgdpy(pool, 3, graph), 0);
  EXPECT_EQ(rskgslr(pool, 3, graph, 0), 0);
  EXPECT_EQ(graph->display_task, 0);
  // The frame number 3 is kept although no task was started; the two stop calls below must then
  // also answer 0 with nothing to stop.
  EXPECT_EQ(graph->selector_frame, 3);
  EXPECT_EQ(rskgslt(pool, 0, graph), 0);
  EXPECT_EQ(rskgdpt(pool, 0, graph), 0);
  EXPECT_FALSE(logged(598, 7019));
}

// The slots agree with graph->primary after an open. Kind 6 answers like kind 4, its first choice;
// the kinds outside the range give -1 and an empty name.
TEST(GraphKinds, MemberAndSlotOfEachKind) {
  const struct {
    int kind;
    const char* member;
    int slot;
  } kinds[] = {{0, "", -1},       {1, "PLCURVE", 0}, {2, "PLSURF", 0},  {3, "SIMDENS", 0},
               {4, "SIMSTAT", 1}, {5, "SIMRFIM", 2}, {6, "SIMSTAT", 1}, {7, "", -1}};
  for (const auto& k : kinds) {
    // m is not initialised, so the rows with an empty name also prove that getmem sets the length
    // when it refuses a kind.
    RSKGNAME m;
    EXPECT_EQ(getmem(k.kind, &m), k.slot) << k.kind;
    EXPECT_EQ(std::string(m.name, static_cast<std::size_t>(m.length)), k.member) << k.kind;
  }
}

}  // namespace
}  // namespace qor
