// The graph methods of a Risk component state: the graph kinds, the variable descriptions and
// the reporting currency that an open prepares, the state's graph instance over many states,
// and UpdateGraph answering as the graph instance's navigator moved directly over the same
// result data set (written by a DATA step, its properties by the run's output-properties
// routines).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "components/graph_dataset_lists.h"
#include "components/risk_component.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "envstore/output_properties.h"
#include "graphs/graph_actions.h"
#include "graphs/graph_instance.h"
#include "host/lists.h"
#include "host/slist_documents.h"
#include "platform/kernel/memory_faults.h"
#include "platform/program/driver.h"
#include "results/aggregation.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// PLCURVE in the layout and group order of a run cross-classified by desk and region (three
// points a group, the totals marked "+"), and a copy in a library without properties.
const char* kCurves =
    "data glib.plcurve; length desk $ 4 region $ 4 resultname $ 5 name $ 32;"
    " array g{6} $ 4 _temporary_ ('A' 'A' 'B' 'A' 'B' '+');"
    " array r{6} $ 4 _temporary_ ('EU' 'US' 'EU' '+' '+' '+');"
    " resultname='1.'; name='rate';"
    " do k = 1 to 6; desk = g{k}; region = r{k};"
    "   do _x_ = 1 to 3; factor1 = 0.01 + 0.01 * _x_; pl = k * (2 - _x_) * 10;"
    "     plpct = pl / 1000; value = 1000 * k + pl; output; end;"
    " end; drop k; run;"
    " data nolib.plcurve; set glib.plcurve; run;";

std::string text_item(const SLIST* list, const char* name) {
  char buf[300] = {};
  int n = 0;
  if (slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return "<none>";
  return std::string(buf, static_cast<std::size_t>(n));
}

std::vector<std::string> item_names(const SLIST* list) {
  std::vector<std::string> names;
  for (int k = 1; k <= slnitm(list); ++k) {
    char buf[64];
    slitmn(list, k, buf, sizeof buf);
    names.emplace_back(buf);
  }
  return names;
}

CLSARG text_arg(std::string text) { return CLSARG{kClsText, std::move(text)}; }
CLSARG integer_arg(long n) {
  CLSARG a;
  a.kind = kClsInteger;
  a.integer = n;
  return a;
}

// Class variables of an aggregation, as the run hands them to the output-properties writer.
struct ClassVariables {
  std::vector<std::unique_ptr<RSKVAR>> variables;
  std::vector<AggregationClassNode> nodes;
  RSKGRP aggregation{};
  ClassVariables(RSKCON* con, const std::vector<std::string>& names) {
    // The nodes get their final number before an address is taken, because later growth could move
    // them and break the next pointers; the variables sit behind unique_ptr so that their
    // addresses hold too. For desk and region, nodes[0].next is &nodes[1] and nodes[1].next is
    // null.
    nodes.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      variables.push_back(std::make_unique<RSKVAR>());
      RSKVAR* v = variables.back().get();
      rskname(con, &v->name, names[i].data(), static_cast<int>(names[i].size()));
      rskname(con, &v->format, "$4.", 3);
      v->data_type = 2;
      nodes[i].variable = v;
      nodes[i].next = i + 1 < names.size() ? &nodes[i + 1] : nullptr;
    }
    // The aggregation only borrows the nodes, so this object has to outlive the use of its
    // aggregation.
    aggregation.class_variables = nodes.data();
  }
};

// The directory, the libraries and the curves are made once for the suite, while each test gets a
// state of its own from SetUp. The tests share the files, so a catalog entry that one of them
// writes is still there for the next.
class RiskGraphs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("qor_riskgraphs_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (const char* sub : {"glib", "nolib", "genlib"}) fs::create_directories(dir / sub);
    old = fs::current_path();
    fs::current_path(dir);
    std::string assign;
    for (const char* sub : {"glib", "nolib", "genlib"})
      assign += std::string("libname ") + sub + " '" + (dir / sub).string() + "'; ";
    ASSERT_EQ(platform::run_program_text(assign + kCurves), 0);
  }
  static void TearDownTestSuite() {
    fs::current_path(old);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void SetUp() override {
    s = rskdox_init();
    ASSERT_NE(s, nullptr);
    pool = rsk_list_pool(s);
    // GLIB gets its properties here: the class variables, read back below as PROPERS.BYVARS, and
    // the currency EUR. NOLIB gets neither, which is why the open of nolib.plcurve fails later.
    ClassVariables classes(s->con, {"desk", "region"});
    ASSERT_EQ(rssprpb(s->con, &classes.aggregation, "GLIB    "), 0);
    ASSERT_EQ(
        rssprpr(s->con, nullptr, 23450, "EUR", nullptr, nullptr, nullptr, nullptr, "GLIB    "), 0);
  }
  void TearDown() override { rskdox_term(s); }

  // A method through the Risk implementation: the answer document's status, its text.
  int call(const char* method, std::vector<CLSARG> args, std::string* answer = nullptr) {
    CLSCALL c;
    c.method = method;
    c.args = std::move(args);
    // Two results are kept apart: the implementation itself has to return 0 even for a method that
    // fails, and the method's own outcome is the state's status, which the tests compare with 0 or
    // 1.
    EXPECT_EQ(risk_implementation(s, &c), 0) << method;
    if (answer) *answer = c.result;
    return s->status;
  }
  std::string message() const { return std::string(s->message, s->message_length); }

  static fs::path dir, old;
  rskdox_state* s = nullptr;
  SLPOOL* pool = nullptr;
};
fs::path RiskGraphs::dir, RiskGraphs::old;

TEST_F(RiskGraphs, KindsDescriptionsAndCurrency) {
  struct KindCase {
    const char* member;
    int kind;
  };
  const KindCase kinds[] = {
      {"PLCURVE", 1},    {"plsurf", 2},  {"SimDens", 3},           {"simstat  ", 4},
      {"SIMRFIM", 5},    {"simtime", 6}, {"STATES", kGraphNoKind}, {"SIMSTATX", kGraphNoKind},
      {"", kGraphNoKind}};
  for (const KindCase& c : kinds) {
    RSKGNAME m{};
    // The name field is blank-filled to its full width and the length is given separately.
    // "simstat  " has the length 9 with its two blanks and is still kind 4, while SIMSTATX has no
    // kind: trailing blanks do not count, and a longer name does not match by its beginning.
    std::memset(m.name, ' ', sizeof m.name);
    std::memcpy(m.name, c.member, std::strlen(c.member));
    m.length = static_cast<short>(std::strlen(c.member));
    EXPECT_EQ(gettype(&m), c.kind) << c.member;
  }

  // A description: NAME, LABEL, TYPE and FORMAT in this order, named after the variable.
  SLIST* parent = nullptr;
  int id = slnewl(pool, 0, &parent);
  ASSERT_EQ(add_var_list(pool, parent, "VAR_L", nullptr, "numeric", "D8."), 0);
  SLIST* desc = slistp(nullptr, [&] {
    int sub = 0;
    EXPECT_EQ(slgnl(parent, "VAR_L", -1, &sub), 0);
    return sub;
  }());
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(item_names(desc), (std::vector<std::string>{"NAME", "LABEL", "TYPE", "FORMAT"}));
  EXPECT_EQ(text_item(desc, "NAME") + "|" + text_item(desc, "LABEL") + "|" +
                text_item(desc, "TYPE") + "|" + text_item(desc, "FORMAT"),
            "VAR_L||numeric|D8.");
  slfree(pool, id, kSlWithSublists);

  // The exclude list and the display list of each kind.
  struct ListCase {
    // simstat_head and simrfim stay empty for kinds 1 and 2, and an empty simstat_head makes the
    // loop skip the checks of the SIMSTAT and SIMRFIM sublists.
    int kind;
    std::vector<std::string> exclude, display, simstat_head, simrfim;
  };
  const ListCase lists[] = {
      {1, {"NAME", "RESULTNAME"}, {"FACTOR1", "PL", "PLPCT", "VALUE"}, {}, {}},
      {2, {"NAME", "RESULTNAME", "NAME2"}, {"FACTOR1", "FACTOR2", "PL", "PLPCT", "VALUE"}, {}, {}},
      {4,
       {"RESULTNAME"},
       {"SIMDENS", "SIMSTAT", "SIMRFIM"},
       {"SIMULATIONPART", "VAR"},
       {"RI", "NAME"}},
      {6,
       {"ANALYSISNUMBER", "SIMULATIONCASE"},
       {"SIMSTAT", "SIMRFIM"},
       {"SIMULATIONPART", "RESULTNAME", "SIMULATIONTIME", "_DATE_", "VAR"},
       {"SIMULATIONPART", "RESULTNAME", "SIMULATIONTIME", "_DATE_", "RI", "NAME"}},
  };
  for (const ListCase& c : lists) {
    SLIST *exclude = nullptr, *display = nullptr;
    int e = slnewl(pool, 0, &exclude), d = slnewl(pool, 0, &display);
    ASSERT_EQ(rskg_kind_lists(pool, c.kind, exclude, display), kGraphListsDone) << c.kind;
    EXPECT_EQ(item_names(exclude), c.exclude) << c.kind;
    EXPECT_EQ(item_names(display), c.display) << c.kind;
    if (!c.simstat_head.empty()) {
      SLIST* stat = slistp(nullptr, [&] {
        int sub = 0;
        EXPECT_EQ(slgnl(display, "SIMSTAT", -1, &sub), 0);
        return sub;
      }());
      // Only the leading names and the last one are compared by text; the names between are held
      // by the count alone, 2 + 22 = 24 in all for kind 4 and 5 + 22 = 27 for kind 6.
      std::vector<std::string> names = item_names(stat);
      EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + c.simstat_head.size()),
                c.simstat_head);
      EXPECT_EQ(names.back(), "SIMULATIONPARTLABEL");
      EXPECT_EQ(names.size(), c.simstat_head.size() + 22);
      SLIST* rfim = slistp(nullptr, [&] {
        int sub = 0;
        EXPECT_EQ(slgnl(display, "SIMRFIM", -1, &sub), 0);
        return sub;
      }());
      EXPECT_EQ(item_names(rfim), c.simrfim);
    }
    SLIST* first = slistp(nullptr, [&] {
      int sub = 0;
      slitml(exclude, 1, &sub);
      return sub;
    }());
    // Kind 6 differs because its exclude list begins with ANALYSISNUMBER, a number with the format
    // F5.; the other lists begin with a character variable that has no format.
    EXPECT_EQ(text_item(first, "TYPE"), c.kind == 6 ? "numeric" : "character");
    EXPECT_EQ(text_item(first, "FORMAT"), c.kind == 6 ? "F5." : "");
    slfree(pool, e, kSlWithSublists);
    slfree(pool, d, kSlWithSublists);
  }
  EXPECT_EQ(rskg_kind_lists(pool, 7, nullptr, nullptr), kGraphListsInsertFailed);

  // The currency of PROPERS.GENERAL: as written, cut to 8, blanks without the item or the entry.
  auto general = [&](const char* currency) {
    // Each call writes the GENERAL entry of GENLIB anew, so a case sees just its own currency. A
    // null argument leaves the CURRENCY item out, while an empty text stores an empty item; both
    // have to read back as blanks.
    SLIST* list = nullptr;
    int gid = slnewl(pool, 0, &list);
    EXPECT_EQ(slinsc(list, "out", 3, "OUTNAME", -1, kSlAppend), 0);
    if (currency) {
      EXPECT_EQ(slinsc(list, currency, -1, "CURRENCY", -1, kSlAppend), 0);
    }
    std::string entry = "GENLIB.PROPERS.GENERAL.SLIST";
    EXPECT_EQ(slfile('W', entry.data(), static_cast<int>(entry.size()), gid, nullptr), 0);
    slfree(pool, gid, 0);
  };
  struct CurrencyCase {
    const char* written;  // null: no CURRENCY item
    const char* libref;
    int rc;
    const char* currency;
  };
  const CurrencyCase currencies[] = {{"JPY", "GENLIB  ", 0, "JPY     "},
                                     {"ABCDEFGHIJ", "genlib", 0, "ABCDEFGH"},
                                     {nullptr, "GENLIB", 0, "        "},
                                     {"", "GENLIB", 0, "        "},
                                     {"JPY", "NOLIB", -1, "        "}};
  for (const CurrencyCase& c : currencies) {
    general(c.written);
    char currency[8];
    // Filled with x first, so that the blanks expected for a missing item or entry must have been
    // written by propers_general. The field has no terminator, hence the comparison over 8
    // characters: ABCDEFGHIJ comes back as ABCDEFGH.
    std::memset(currency, 'x', sizeof currency);
    EXPECT_EQ(propers_general(pool, c.libref, static_cast<int>(std::strlen(c.libref)), currency),
              c.rc)
        << c.libref;
    EXPECT_EQ(std::string(currency, 8), c.currency) << (c.written ? c.written : "(none)");
  }
  char currency[8];
  EXPECT_EQ(propers_general(pool, "GLIB", 4, currency), 0);
  EXPECT_EQ(std::string(currency, 8), "EUR     ");
}

TEST_F(RiskGraphs, ManyStatesLeaveNoGraphInstanceBehind) {
  rskdox_term(s);
  // Set to null so that TearDown does not terminate the same state a second time if an ASSERT
  // below ends the test early.
  s = nullptr;
  // Counted while the fixture's own state is gone. A single block left behind by each round would
  // raise the count by 1000.
  long before = platform::live_task_blocks();
  for (int i = 0; i < 1000; ++i) {
    rskdox_state* t = rskdox_init();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->graph, nullptr);
    rskdox_term(t);
  }
  EXPECT_EQ(platform::live_task_blocks(), before);
  s = rskdox_init();
  ASSERT_NE(s, nullptr);
}

// Two graph instances are driven side by side: the one inside the state through its methods, and g
// through the navigator's own functions. Both open the same data and take each step once, so after
// every step their lists must be equal as documents.
TEST_F(RiskGraphs, UpdateGraphMovesAsTheNavigatorDoes) {
  std::string answer;
  ASSERT_EQ(call("GetGraphList", {}), 1);
  EXPECT_EQ(message(), "Error:No valid data set assigned");
  ASSERT_EQ(call("OpenGraphDataset", {text_arg("glib.PLCURVE"), text_arg("Curves")}), 0)
      << message();

  // The same open on a graph instance of its own.
  RSKGRAF* g = nullptr;
  ASSERT_EQ(rskgint(pool, &g), 0);
  SLIST *display = nullptr, *classes = nullptr, *exclude = nullptr;
  int ids[] = {slnewl(pool, 0, &display), slnewl(pool, 0, &classes), slnewl(pool, 0, &exclude)};
  std::string entry = "GLIB.PROPERS.BYVARS.SLIST";
  ASSERT_EQ(slfile('R', entry.data(), static_cast<int>(entry.size()), ids[1], nullptr), 0);
  EXPECT_EQ(item_names(classes), (std::vector<std::string>{"DESK", "REGION"}));
  ASSERT_EQ(rskg_kind_lists(pool, 1, exclude, display), 0);
  // The name and the label are fixed fields, so they are blank-filled before the text is copied in
  // without its terminator.
  RSKGNAME member{};
  std::memset(member.name, ' ', sizeof member.name);
  std::memcpy(member.name, "PLCURVE", 7);
  RSKGLABEL label{};
  std::memset(label.text, ' ', sizeof label.text);
  std::memcpy(label.text, "Curves", 6);
  ASSERT_EQ(
      rskgopn(pool, 0, g, "GLIB    ", &member, &label, display, classes, exclude, 1, "EUR     "),
      0);
  // g is moved many times after this, so it must not depend on the three lists once rskgopn has
  // returned.
  for (int id : ids) slfree(pool, id, kSlWithSublists);

  auto expect_same = [&](const std::string& step) {
    std::string got;
    ASSERT_EQ(call("GetGraphList", {}, &got), 0) << step;
    SLXMLDOC doc;
    ASSERT_EQ(createXML(doc, 0, nullptr, 0, slid(g->master)), 0);
    EXPECT_EQ(got, doc.text) << step;
  };
  expect_same("open");
  EXPECT_EQ(text_item(g->master, "MEMNAME"), "PLCURVE");

  struct Step {
    const char* action;
    int byvar, valno;
  };
  // The curves have six groups. From BYFIRST, five moves reach the last one and the sixth goes
  // past it, which is the first expected failure; bynext in small letters is one of these moves.
  // SIDEWAYS, an unknown action, is the second.
  const Step steps[] = {
      {"BYFIRST", 0, 0},  {"BYNEXT", 0, 0},  {"bynext", 0, 0},   {"BYNEXT", 0, 0},
      {"BYNEXT", 0, 0},   {"BYNEXT", 0, 0},  {"BYNEXT", 0, 0},   {"BYPREV", 0, 0},
      {"BYLAST", 0, 0},   {"BYTOTAL", 0, 0}, {"BYFIRST", 0, 0},  {"SELNEXT", 3, 0},
      {"SELNEXT", 4, 0},  {"SELSET", 3, 2},  {"SELTOTAL", 4, 0}, {"SELPREV", 3, 0},
      {"SELLAST", 4, 0},  {"BYGROUP", 4, 0}, {"BYRESET", 0, 0},  {"SELFIRST", 9, 0},
      {"SIDEWAYS", 1, 1}, {"BYSET", 0, 0},
  };
  int failures = 0;
  std::set<std::string> lines;
  for (const Step& st : steps) {
    char area[1024];
    RSKGMSG direct{1024, 0, area};
    // g moves first, and its return code and text then serve as the expectation for the method. A
    // return code other than 0, whatever its value, has to become status 1.
    int rc = rskgupd(pool, 0, g, st.action, static_cast<int>(std::strlen(st.action)), st.byvar,
                     st.valno, &direct);
    int status =
        call("UpdateGraph", {text_arg(st.action), integer_arg(st.byvar), integer_arg(st.valno)});
    EXPECT_EQ(status, rc != 0 ? 1 : 0) << st.action;
    if (rc != 0) {
      ++failures;
      EXPECT_EQ(message(), "Error in rskgupd") << st.action;
    } else {
      EXPECT_EQ(message(), std::string(area, static_cast<std::size_t>(direct.length)));
    }
    // Compared after a failed step too: a refused move must leave both instances in the same
    // place.
    expect_same(std::string(st.action) + " " + std::to_string(st.byvar));
    lines.insert(text_item(g->display, "BYLINE"));
  }
  EXPECT_GE(lines.size(), 5u);  // the steps went through most of the six groups
  EXPECT_GE(failures, 2);       // past the last group, and the unknown action at least
  rskgtrm(pool, g);

  // A library without PROPERS.BYVARS cannot be opened; the graph instance is fresh again.
  EXPECT_EQ(call("OpenGraphDataset", {text_arg("nolib.plcurve"), text_arg("")}), 1);
  EXPECT_EQ(message(), "Error in reading cross classifications from catalog.");
  // The curves opened earlier must not stay reachable behind the failed open, so the list is
  // refused as it was at the start of the test.
  EXPECT_EQ(call("GetGraphList", {}), 1);
  ASSERT_EQ(call("OpenGraphDataset", {text_arg("glib.plcurve"), text_arg("")}), 0);
  EXPECT_EQ(call("CloseGraphDataset", {}), 0);
  // Closing has to end the navigation as well: BYNEXT is refused although the data set was open
  // one call earlier.
  EXPECT_EQ(call("UpdateGraph", {text_arg("BYNEXT"), integer_arg(0), integer_arg(0)}), 1);
  EXPECT_EQ(message(), "Error in rskgupd");
}

}  // namespace
}  // namespace qor
