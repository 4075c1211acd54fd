// Opening result data sets through rskgopn: the information list of a profit-and-loss curve
// against a golden listing, where the open stands first, BY lists without BY variables, dropped
// descriptions, the formats of date coordinates, and the choices of a simulation display.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "graphs/graph_actions.h"
#include "graphs/graph_opens.h"
#include "tests/unit/graphs/extract_fixture.h"

namespace qor {
namespace {

using namespace testing_graphs;

// Three groups in data order: (1, EU, A), (1, EU, +), (1, US, A); the amounts carry a D8.
// format, the factor a DATE9. one.
const char* kCurves =
    "data gplc3; length region $ 4 desk $ 4; format factor1 date9. pl d8.;"
    " label pl='Profit and loss' factor1='Valuation date';"
    " analysisnumber=1; region='EU'; desk='A';"
    " factor1=22000; pl=2500; plpct=2.5; value=100000; output;"
    " factor1=22030; pl=-1500; plpct=-1.5; value=98500; output;"
    " desk='+'; factor1=22000; pl=4000; plpct=4; value=104000; output;"
    " region='US'; desk='A'; factor1=22000; pl=7; plpct=0.1; value=7000; output; run;"
    " data gplc2; set gplc3; if region='EU'; run;"
    " data gplc0; set gplc3; format factor1 pl; drop analysisnumber region desk; run;";

std::string text_of(const SLIST* list, const char* name) {
  char buf[300] = {};
  int n = 0;
  if (slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return "<none>";
  return std::string(buf, static_cast<std::size_t>(n));
}

class GraphOpen : public ::testing::Test {
 protected:
  // Creates the three curve data sets once for the suite. SimulationOpen inherits this function,
  // so googletest runs it for that suite too, and its failure test counts on GPLC3 and GPLC2 being
  // there.
  static void SetUpTestSuite() { make(kCurves); }
  // The default grouping has two BY variables and one class variable, in the order in which
  // kCurves is written. A test that wants other groups clears or replaces the two lists before it
  // calls open.
  void SetUp() override {
    pool = slpool_new(16);
    ASSERT_EQ(rskgint(pool, &graph), 0);
    byvars = description_list(pool, {"ANALYSISNUMBER", "$REGION"});
    ccvars = description_list(pool, {"$DESK"});
    platform::clear_message_events();
  }
  void TearDown() override {
    rskgtrm(pool, graph);
    slpool_free(pool);
  }
  // Unlike the plain graph instance tests, this passes real lists: the plot variables of the call,
  // then the class variables, then the BY variables as they stand in the fixture at that moment.
  int open(const char* member, SLIST* dispvars, int kind = 1, const char* libref = "WORK    ") {
    RSKGNAME m = graph_name(member);
    RSKGLABEL label{};
    std::memset(label.text, ' ', sizeof label.text);
    return rskgopn(pool, 7, graph, libref, &m, &label, dispvars, ccvars, byvars, kind, "EUR     ");
  }
  // Builds a new list in the pool for every call, so an open cannot be affected by what an earlier
  // one did with its descriptions.
  SLIST* curve_vars() { return description_list(pool, {"FACTOR1", "PL", "PLPCT", "VALUE"}); }
  SLIST* sub(const SLIST* list, const char* name) { return rskg_sublist_named(list, name); }

  SLPOOL* pool = nullptr;
  RSKGRAF* graph = nullptr;
  SLIST *byvars = nullptr, *ccvars = nullptr;
  Capture capture;
};

TEST_F(GraphOpen, CurveInformationListMatchesTheGoldenListing) {
  ASSERT_EQ(open("GPLC3", curve_vars()), 0);
  // Only the part of the log written after this point is compared, so notes from the open do not
  // get into the listing.
  std::string before = capture.log();
  slput(graph->master, "GRAPH", -1);
  std::string dump = capture.log().substr(before.size());
  // List numbers depend on how many lists were made before, so they are masked; names, values and
  // order must still match exactly.
  dump = std::regex_replace(dump, std::regex(R"(\[\d+\])"), "[id]");
  std::string path = std::string(QOR_SOURCE_DIR) + "/tests/unit/graphs/golden/open_plcurve.txt";
  std::ifstream in(path);
  if (!in) {
    // With no golden file the listing is written beside its place under another name, and FAIL
    // ends the test there. A new listing thus never passes until someone has put it in place.
    std::ofstream(path + ".new") << dump;
    FAIL() << "no golden listing; wrote " << path << ".new";
  }
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(dump, golden.str());
}

// GPLC3 has three groups and opens on number 2, the total with DESK '+', whose byline leaves DESK
// out. GPLC2 has only two groups and opens on number 1, with DESK in the byline.
TEST_F(GraphOpen, TheOpenStandsOnTheTotalWithMoreThanTwoGroups) {
  struct Case {
    const char* member;
    int group;
    const char* byline;
  };
  const Case cases[] = {{"GPLC3", 2, "region=\"EU\" analysisnumber=1"},
                        {"GPLC2", 1, "region=\"EU\" desk=\"A\" analysisnumber=1"}};
  for (const Case& c : cases) {
    // The second row needs a graph without traces of the first, so it is closed, ended and made
    // anew. byvars and ccvars are reused for both opens, which means the close must leave the
    // caller's lists usable.
    rskgcls(pool, graph);
    rskgtrm(pool, graph);
    ASSERT_EQ(rskgint(pool, &graph), 0);
    ASSERT_EQ(open(c.member, curve_vars()), 0) << c.member;
    EXPECT_EQ(graph->nav[0]->curgroup->number, c.group) << c.member;
    EXPECT_EQ(text_of(graph->display, "BYLINE"), c.byline);
    // Three BY variables in all: two from the BY list and one from the class list.
    EXPECT_EQ(graph->nby, 3);
    EXPECT_EQ(graph->nbylist, 2);
    EXPECT_EQ(graph->nclass, 1);
    EXPECT_EQ(text_of(sub(graph->bygroup, "DESK"), "VALUE"), c.group == 2 ? "+" : "A");
  }
}

TEST_F(GraphOpen, WithoutByVariablesTheByListsStayEmpty) {
  // The lists are emptied but still passed, so this is the case of empty lists and not of null
  // ones.
  slclear(byvars, kSlWithSublists);
  slclear(ccvars, kSlWithSublists);
  ASSERT_EQ(open("GPLC0", curve_vars()), 0);
  for (SLIST* list :
       {graph->byinfo, graph->byselect, graph->ccselect, graph->bygroup, graph->bygrpinfo})
    EXPECT_EQ(slnitm(list), 0);
  EXPECT_EQ(text_of(graph->display, "BYLINE"), " ");
  // With nothing to group by, all four observations of the data set belong to one curve.
  EXPECT_EQ(slnitm(graph->coords), 4);
  // Without date formats the coordinates get no formats and labels.
  EXPECT_EQ(sub(graph->datalist, "FORMATS"), nullptr);
  // GPLC0 lost its formats but still has the labels it took over from GPLC3, so the missing LABELS
  // list follows from the missing date format and not from missing labels.
  EXPECT_EQ(sub(graph->datalist, "LABELS"), nullptr);
}

TEST_F(GraphOpen, DateCoordinatesGetTheirFormatsAndLabels) {
  ASSERT_EQ(open("GPLC2", curve_vars()), 0);
  SLIST* formats = sub(graph->datalist, "FORMATS");
  SLIST* labels = sub(graph->datalist, "LABELS");
  ASSERT_NE(formats, nullptr);
  // Only FACTOR1 has a date format; the D8. of PL is none and stays out of FORMATS. LABELS is
  // wider and also holds PL.
  EXPECT_EQ(slnitm(formats), 1);
  EXPECT_EQ(text_of(formats, "FACTOR1"), "DATE9.");
  EXPECT_EQ(slnitm(labels), 2);
  EXPECT_EQ(text_of(labels, "PL"), "Profit and loss");
  SLIST* pl = sub(graph->dispvars, "PL");
  EXPECT_EQ(text_of(pl, "FORMAT"), "D8.");
  // Both the variable and the default are -1, so a 1 can only come from the list. It is the class
  // zintfmx gives for DATE.
  long datefmt = -1;
  EXPECT_EQ(slgni(sub(graph->dispvars, "FACTOR1"), "DATEFMT", -1, &datefmt, -1), 0);
  EXPECT_EQ(datefmt, 1);
  // BYINFO joins both lists, and BYTYPE keeps where a variable came from: BY for the BY list, CC
  // for the class list.
  EXPECT_EQ(text_of(sub(graph->byinfo, "REGION"), "BYTYPE"), "BY");
  EXPECT_EQ(text_of(sub(graph->byinfo, "DESK"), "BYTYPE"), "CC");
  EXPECT_EQ(text_of(sub(graph->byvars, "REGION"), "FORMAT"), " ");
}

TEST_F(GraphOpen, DescriptionsOfMissingVariablesDisappear) {
  SLIST* vars = description_list(pool, {"FACTOR1", "NOSUCH", "PL"});
  // NOSUCH is dropped without failing the open, because two plot variables remain. Below, the same
  // drop leaves FACTOR1 alone and the open answers 120.
  ASSERT_EQ(open("GPLC2", vars), 0);
  EXPECT_EQ(slnitm(graph->dispvars), 2);
  EXPECT_EQ(sub(graph->dispvars, "NOSUCH"), nullptr);

  rskgtrm(pool, graph);
  ASSERT_EQ(rskgint(pool, &graph), 0);
  platform::clear_message_events();
  EXPECT_EQ(open("GPLC2", description_list(pool, {"FACTOR1", "NOSUCH"})), 120);
}

TEST_F(GraphOpen, ActionsExtractTheGroupTheyMoveTo) {
  ASSERT_EQ(open("GPLC3", curve_vars()), 0);
  char text[256];
  // The record holds the size of the buffer, the length used and the buffer. The text is not read
  // as a terminated string, so the checks take just rec.length characters.
  RSKGMSG rec{static_cast<short>(sizeof text), 0, text};
  struct Case {
    const char* action;
    int rows;
    double first_scaled;
    const char* byline;
  };
  // Each group's curve in its own scale: the small amounts of US in units, not in the thousands
  // of the first group.
  const Case cases[] = {{"BYFIRST", 2, 2.5, "region=\"EU\" desk=\"A\" analysisnumber=1"},
                        {"BYTOTAL", 1, 4.0, "region=\"EU\" analysisnumber=1"},
                        {"BYLAST", 1, 7.0, "region=\"US\" desk=\"A\" analysisnumber=1"}};
  for (const Case& c : cases) {
    // Reset before every action, so that a length other than 0 afterwards means this action has
    // written a message.
    rec.length = 0;
    EXPECT_EQ(
        rskgupd(pool, 0, graph, c.action, static_cast<int>(std::strlen(c.action)), 0, 0, &rec), 0)
        << c.action;
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(rec.length)), "") << c.action;
    EXPECT_EQ(slnitm(graph->coords), c.rows) << c.action;
    double scaled = 0;
    // The first row of the new group shows its scale: 2500 becomes 2.5 and 4000 becomes 4.0 in
    // thousands, while the 7 of US stays 7.0.
    EXPECT_EQ(slgnd(rskg_sublist_at(graph->coords, 1), "SCALED", -1, &scaled, 0), 0);
    EXPECT_DOUBLE_EQ(scaled, c.first_scaled) << c.action;
    EXPECT_EQ(text_of(graph->display, "BYLINE"), c.byline);
  }
}

// The result name is taken after its underscore and up to the colon: XX_VaR:99% gives VaR. A colon
// directly after the underscore does not cut, so XX_:99% gives :99%, and a name without an
// underscore gives nothing. Case 0 is not shown, case 2 appears as (2), and an empty case drops
// the part as well.
TEST(GraphChoices, ChoiceTexts) {
  const struct {
    const char *analysis, *simcase, *part, *result, *text;
  } cases[] = {
      {"1", "0", "EXPOSURE", "XX_VaR:99%", "1. VaR: EXPOSURE"},
      {"1", "2", "EXPOSURE", "XX_VaR:99%", "1. VaR: (2) EXPOSURE"},
      {"1", "", "EXPOSURE", "XX_VaR:99%", "1. VaR"},
      {"12", "0", "P/L", "XX_ES", "12. ES: P/L"},
      {"3", "0", "P/L", "XX_:99%", "3. :99%: P/L"},
      {"3", "0", "P/L", "XX", "3. : P/L"},
  };
  for (const auto& c : cases) {
    char buf[64];
    int n = simtime_pseudo(c.analysis, static_cast<int>(std::strlen(c.analysis)), c.simcase,
                           static_cast<int>(std::strlen(c.simcase)), c.part,
                           static_cast<int>(std::strlen(c.part)), c.result,
                           static_cast<int>(std::strlen(c.result)), 40, buf);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), c.text) << c.result;
    // The result is padded with blanks and not terminated, so callers must use the returned
    // length.
    EXPECT_EQ(buf[n], ' ');
  }
}

class SimulationOpen : public GraphOpen {
 protected:
  // The base SetUp comes first because it makes the pool. The libref is pointed at a new empty
  // directory for every test, so a SIMSTAT or SIMRFIM written by one test cannot be found by the
  // next. The simulation data sets are grouped by analysis and case, with no class variables.
  void SetUp() override {
    GraphOpen::SetUp();
    char dir[] = "/tmp/qor_gsimXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    make(std::string("libname gsim '") + dir + "';");
    slclear(byvars, kSlWithSublists);
    slclear(ccvars, kSlWithSublists);
    byvars = description_list(pool, {"ANALYSISNUMBER", "SIMULATIONCASE"});
    slnewl(pool, kGraphListAttributes, &dispvars);
  }
  // For simulations, DISPVARS holds one sublist of descriptions per data set, filed under the
  // member name, and not the descriptions themselves as for curves.
  void add_sublist(const char* name, std::initializer_list<const char*> vars) {
    SLIST* list = description_list(pool, vars);
    EXPECT_EQ(slinsl(dispvars, slid(list), name, -1, kSlAppend), 0);
  }
  SLIST* dispvars = nullptr;
};

TEST_F(SimulationOpen, SimtimeChoicesByAnalysisAndCase) {
  // Variables keep their values between the output statements of one step, so this gives three
  // rows: case 0 at times 1 and 2, and case 2 at time 1. That makes two groups and hence two
  // choices.
  make(
      "data gsim.simstat; length simulationpart $ 12 resultname $ 16 simulationpartlabel $ 20;"
      " analysisnumber=1; resultname='XX_VaR:99%'; simulationpartlabel='Exposure';"
      " simulationcase=0; simulationpart='EXPOSURE'; simulationtime=1; var=5; output;"
      " simulationtime=2; var=6; output;"
      " simulationcase=2; simulationtime=1; var=7; output; run;");
  add_sublist("SIMSTAT",
              {"$SIMULATIONPART", "$RESULTNAME", "SIMULATIONTIME", "VAR", "$SIMULATIONPARTLABEL"});
  add_sublist("SIMRFIM",
              {"$SIMULATIONPART", "$RESULTNAME", "SIMULATIONTIME", "_DATE_", "RI", "$NAME"});
  ASSERT_EQ(open("SIMTIME", dispvars, 6, "GSIM    "), 0);
  EXPECT_EQ(graph->kind, 4);
  // A sublist for SIMRFIM was passed, but the library has no such data set, so its navigator stays
  // null and the open still succeeds.
  EXPECT_EQ(graph->nav[2], nullptr);
  ASSERT_EQ(slnitm(graph->pseudomap), 2);
  EXPECT_EQ(text_of(sub(graph->pseudomap, "1"), "PSEUDOVALUE"), "1. VaR: EXPOSURE");
  // The entries are named by running number: entry 2 happens to stand for case 2 here, but the
  // case itself is kept in SIMULATIONCASE.
  EXPECT_EQ(text_of(sub(graph->pseudomap, "2"), "PSEUDOVALUE"), "1. VaR: (2) EXPOSURE");
  EXPECT_EQ(text_of(sub(graph->pseudomap, "2"), "SIMULATIONCASE"), "2");
  EXPECT_EQ(text_of(sub(graph->pseudomap, "2"), "RESULTNAME"), "XX_VaR:99%");
  EXPECT_EQ(text_of(graph->display, "DISTTYPE"), "XAR");
  EXPECT_EQ(text_of(graph->display, "SIMPART"), "EXPOSURE");
  EXPECT_EQ(text_of(graph->display, "VVAR"), "RESULTNAME");
  SLIST* simstat = sub(graph->dispvars, "SIMSTAT");
  // The variable has no format of its own; as a plot variable it gets one made from its length of
  // 12.
  EXPECT_EQ(text_of(sub(simstat, "SIMULATIONPART"), "FORMAT"), "$12.");
  short nlng = 0;
  EXPECT_EQ(slgns(sub(simstat, "RESULTNAME"), "NLNG", -1, &nlng, 0), 0);
  EXPECT_EQ(nlng, 16);
  EXPECT_GT(slnitm(graph->coords), 0);
}

// Statistics over time show the simulation part of the group they stand on, unless a part was
// chosen: that one stays from group to group while the groups have it.
TEST_F(SimulationOpen, EachGroupOverTimeShowsItsOwnSimulationPart) {
  // Analysis 3 begins without naming a part, so its first row still carries the P/L of analysis 2;
  // two EXPOSURE rows follow. This makes P/L the part the group shows by itself, with one row, and
  // EXPOSURE the one that has to be chosen, with two.
  make(
      "data gsim.simstat; length simulationpart $ 12 resultname $ 16 simulationpartlabel $ 20;"
      " resultname='XX_VaR:99%'; simulationcase=0;"
      " analysisnumber=1; simulationpart='EXPOSURE'; simulationpartlabel='Exposure';"
      " simulationtime=1; var=5; output; simulationtime=2; var=6; output;"
      " analysisnumber=2; simulationpart='P/L'; simulationpartlabel='Profit and loss';"
      " simulationtime=1; var=-3; output; simulationtime=2; var=-4; output;"
      " analysisnumber=3; simulationtime=1; var=-2; output;"
      " simulationpart='EXPOSURE'; simulationpartlabel='Exposure';"
      " simulationtime=1; var=7; output; simulationtime=2; var=8; output; run;");
  add_sublist("SIMSTAT",
              {"$SIMULATIONPART", "$RESULTNAME", "SIMULATIONTIME", "VAR", "$SIMULATIONPARTLABEL"});
  add_sublist("SIMRFIM",
              {"$SIMULATIONPART", "$RESULTNAME", "SIMULATIONTIME", "_DATE_", "RI", "$NAME"});
  ASSERT_EQ(open("SIMTIME", dispvars, 6, "GSIM    "), 0);
  char text[256];
  RSKGMSG rec{static_cast<short>(sizeof text), 0, text};
  struct Step {
    const char* chosen;  // put into SIMPART before the move (null: nothing)
    const char* action;
    const char* part;
    const char* disttype;
    int rows;
  };
  // Group 1 has EXPOSURE, group 2 P/L, group 3 P/L then EXPOSURE.
  const Step steps[] = {
      {nullptr, "BYFIRST", "EXPOSURE", "XAR", 2},
      {nullptr, "BYNEXT", "P/L", "VAR", 2},
      {nullptr, "BYLAST", "P/L", "VAR", 1},
      // A chosen part stays while the groups have it; a group without it shows its own.
      {"EXPOSURE", "BYLAST", "EXPOSURE", "XAR", 2},
      {nullptr, "BYFIRST", "EXPOSURE", "XAR", 2},
      {nullptr, "BYNEXT", "P/L", "VAR", 2},
      {nullptr, "BYLAST", "P/L", "VAR", 1},
  };
  // The steps run on one graph and depend on their order. The choice of EXPOSURE survives the move
  // from group 3 to group 1, but group 2 lacks it and shows P/L. From then on the choice is gone:
  // the last move to group 3 shows P/L again, though EXPOSURE is there.
  for (const Step& st : steps) {
    if (st.chosen) {
      EXPECT_EQ(rskg_set_text(graph->display, "SIMPART", st.chosen, -1), 0);
    }
    rec.length = 0;
    EXPECT_EQ(
        rskgupd(pool, 0, graph, st.action, static_cast<int>(std::strlen(st.action)), 0, 0, &rec), 0)
        << st.action << std::string(text, static_cast<std::size_t>(rec.length));
    EXPECT_EQ(text_of(graph->display, "SIMPART"), st.part) << st.action;
    EXPECT_EQ(text_of(graph->display, "DISTTYPE"), st.disttype) << st.action;
    // The coordinates hold only the rows of the part shown: group 3 has three observations but
    // gives 1 or 2.
    EXPECT_EQ(slnitm(graph->coords), st.rows) << st.action;
  }
}

TEST_F(SimulationOpen, DensityWithoutImportanceOpensWithoutItsNavigator) {
  // The density has five rows, profit from -2 to 2, and these are the five coordinates expected
  // below. SIMSTAT holds a single P/L row, which supplies the distribution type and the limit.
  make(
      "data gsim.simdens; analysisnumber=1; simulationcase=0;"
      " do profit=-2 to 2; plpct=profit/10; pdf=3-abs(profit); cdf=(profit+3)/6; output; end;"
      " run;"
      " data gsim.simstat; length simulationpart $ 12 simulationpartlabel $ 20;"
      " analysisnumber=1; simulationcase=0; simulationpart='P/L'; var=-1.5; varpct=-2;"
      " simulationpartlabel='Profit and loss'; run;");
  add_sublist("SIMDENS", {"PROFIT", "PLPCT", "PDF", "CDF"});
  add_sublist("SIMSTAT", {"$SIMULATIONPART", "VAR", "VARPCT", "$SIMULATIONPARTLABEL"});
  // DISPVARS without a SIMRFIM sublist: the open answers the list service's code.
  EXPECT_EQ(open("SIMDENS", dispvars, 3, "GSIM    "), kSlNotFound);
  EXPECT_NE(graph->nav[0], nullptr);
  EXPECT_NE(graph->nav[1], nullptr);
  EXPECT_EQ(graph->nav[2], nullptr);
  EXPECT_EQ(slnitm(graph->coords), 5);
  EXPECT_EQ(text_of(graph->display, "XVAR1"), "profit");
  EXPECT_EQ(text_of(graph->display, "DISTTYPE"), "VAR");
  double ar = 0;
  EXPECT_EQ(slgnd(graph->limits, "AR", -1, &ar, 0), 0);
  // VAR is -1.5 in the data set, and the limit is kept without its sign.
  EXPECT_DOUBLE_EQ(ar, 1.5);
}

TEST_F(SimulationOpen, ADataSetThatCannotBeAddedIsLeftOut) {
  // SIMRFIM lacks the BY variable SIMULATIONCASE: the density graph opens without it.
  make(
      "data gsim.simdens; analysisnumber=1; simulationcase=0;"
      " do profit=-2 to 2; plpct=profit/10; pdf=3-abs(profit); cdf=(profit+3)/6; output; end;"
      " run;"
      " data gsim.simrfim; length name $ 8; analysisnumber=1; ri=0.5; name='FX'; run;");
  add_sublist("SIMDENS", {"PROFIT", "PLPCT", "PDF", "CDF"});
  add_sublist("SIMRFIM", {"RI", "$NAME"});
  EXPECT_EQ(open("SIMDENS", dispvars, 3, "GSIM    "), 0);
  EXPECT_NE(graph->nav[0], nullptr);
  // SIMSTAT is simply not in this library, which is no reason for a warning; only the SIMRFIM that
  // exists but does not fit is reported.
  EXPECT_EQ(graph->nav[1], nullptr);
  EXPECT_EQ(graph->nav[2], nullptr);
  // A warning names the data set left out; the open that goes on logs no error.
  int warned = 0;
  for (const auto& e : platform::message_events()) {
    // rfind with position 0 looks at the start of the text only, so any result but 0 means the
    // message is not an error.
    EXPECT_NE(e.text.rfind("ERROR", 0), 0u) << e.text;
    if (e.set == 598 && e.number == 7089) {
      ++warned;
      // The arguments name the data set left out first, then the one the graph goes on with.
      EXPECT_EQ(e.args, (std::vector<std::string>{"GSIM", "SIMRFIM", "GSIM", "SIMDENS"}));
    }
  }
  EXPECT_EQ(warned, 1);
  // HLIST is empty without importance data, yet HVAR and VLABEL below are still filled from the
  // names of the variables.
  EXPECT_EQ(slnitm(graph->hlist), 0);
  EXPECT_EQ(text_of(graph->display, "HVAR"), "ri");
  EXPECT_EQ(text_of(graph->display, "VLABEL"), "name");
  // The graph moves on with its density alone.
  char text[256];
  RSKGMSG rec{static_cast<short>(sizeof text), 0, text};
  // The move must cope with two null navigators and extract the five density rows again.
  EXPECT_EQ(rskgupd(pool, 0, graph, "BYFIRST", 7, 0, 0, &rec), 0);
  EXPECT_EQ(slnitm(graph->coords), 5);
}

// Each failed open reports its cause in one numbered message, which is also the text the open
// answers; no causeless 598/7019 line follows it.
TEST_F(SimulationOpen, EveryOpenFailureReportsItsCauseOnce) {
  // GPLC2 repeats the EU groups after the US group of GPLC3, so the rows of one group no longer
  // stand together; the open refuses that with 150 and message 7090.
  make("data gsplit; set gplc3 gplc2; run;");
  struct Case {
    const char* libref;
    const char* member;
    int kind;
    std::initializer_list<const char*> plotted;
    int rc, number;
  };
  const Case cases[] = {
      {"NOLIB   ", "GPLC3", 1, {"FACTOR1", "PL"}, 160, 7080},
      {"WORK    ", "NOSUCH", 1, {"FACTOR1", "PL"}, 160, 7081},
      {"WORK    ", "GPLC3", 1, {"FACTOR1", "NOSUCH"}, 120, 7087},
      {"WORK    ", "GSPLIT", 1, {"FACTOR1", "PL"}, 150, 7090},
      {"GSIM    ", "SIMTIME", 6, {}, 180, 7088},
  };
  // Replaces the simulation grouping of the fixture, because the curve data sets have REGION and
  // DESK but no SIMULATIONCASE.
  byvars = description_list(pool, {"ANALYSISNUMBER", "$REGION"});
  ccvars = description_list(pool, {"$DESK"});
  // The rows need a new graph and a cleared record, so that exactly one error can be demanded of
  // each open. The SIMTIME row fails with 7088 because GSIM is still empty, before its empty
  // variable list matters.
  for (const Case& c : cases) {
    rskgtrm(pool, graph);
    ASSERT_EQ(rskgint(pool, &graph), 0);
    platform::clear_message_events();
    EXPECT_EQ(open(c.member, description_list(pool, c.plotted), c.kind, c.libref), c.rc)
        << c.member;
    std::vector<std::string> graph_errors;
    for (const auto& e : platform::message_events())
      if (e.set == 598 && e.text.rfind("ERROR", 0) == 0)
        graph_errors.push_back(std::to_string(e.number) + " " + e.text);
    ASSERT_EQ(graph_errors.size(), 1u) << c.member;
    // The collected entries start with a number of four digits and a blank, so the text to compare
    // with rskg_open_failure starts at position 5.
    EXPECT_EQ(graph_errors[0].substr(0, 5), std::to_string(c.number) + " ") << c.member;
    EXPECT_EQ(graph_errors[0].substr(5), rskg_open_failure(graph)) << c.member;
  }
}

TEST_F(GraphOpen, SurfaceCountsItsGridInTheDisplay) {
  // The grid has three values of FACTOR1 and two of FACTOR2, so NXVALS must be 3 and NZVALS 2 and
  // not the six rows. The amounts reach about 1E6, which gives the title its millions.
  make(
      "data gpls; analysisnumber=1; do factor1=-1 to 1; do factor2=0 to 1; pl=factor1*1E6+factor2;"
      " output; end; end; run;");
  slclear(ccvars, kSlWithSublists);
  slclear(byvars, kSlWithSublists);
  SLIST* vars = description_list(pool, {"FACTOR1", "FACTOR2", "PL"});
  ASSERT_EQ(open("GPLS", vars, 2), 0);
  long nx = 0, nz = 0;
  EXPECT_EQ(slgni(graph->display, "NXVALS", -1, &nx, 0), 0);
  EXPECT_EQ(slgni(graph->display, "NZVALS", -1, &nz, 0), 0);
  EXPECT_EQ(nx, 3);
  EXPECT_EQ(nz, 2);
  EXPECT_EQ(text_of(graph->display, "TITLE1"), "Profit and loss (millions of EUR)");
  EXPECT_EQ(text_of(graph->master, "FRAME"), "PLS");
}

}  // namespace
}  // namespace qor
