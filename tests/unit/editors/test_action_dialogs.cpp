// The action editor's dialogs and its lists of the environment: what each dialog passes and
// takes back, and the variables a method of each kind may use.
#include <map>

#include "engine/rskvar.h"
#include "tests/unit/editors/action_fixture.h"
#include "tests/unit/engine/engine_context.h"

namespace qor::test {
namespace {

using ActionDialogs = ActionTest;

// A handler registered under the frame's name takes the place of the message dialog, records its
// arguments and answers 3. The two calls differ only in the message that supplies the buttons, one
// with more parts than fit and one with three.
TEST_F(ActionDialogs, ButtonMessageGivesAtMostFourButtons) {
  std::vector<std::string> buttons;
  std::string wtype, wname;
  // The handler captures this test's locals by reference, so the name is registered again with
  // null handlers before they go out of scope.
  scr::register_dialog({"QORHELP.RSKACT.MSGDLG.FRAME",
                        [&](scr::Screen&, const std::string&, SLIST* args) {
                          int id = 0;
                          EXPECT_EQ(slgnl(args, "PBLIST", -1, &id), 0);
                          buttons = item_texts(slistp(nullptr, id));
                          char v[256] = {};
                          int n = 0;
                          EXPECT_EQ(slgnc(args, "WTYPE", -1, v, sizeof v, &n), 0);
                          wtype.assign(v, n);
                          EXPECT_EQ(slgnc(args, "WNAME", -1, v, sizeof v, &n), 0);
                          wname.assign(v, n);
                          // The answer is given both as the RC item and as the return value, so
                          // the result 3 does not show which of the two actedl3 passes on.
                          slsnd(args, "RC", -1, 3);
                          return 3;
                        },
                        nullptr});
  // A message of five and more comma-separated parts as the button text: four buttons.
  EXPECT_EQ(actedl3(&fm, nullptr, 7970, 'W', 5902, 7962), 3);
  // The count is checked apart from the labels, because the next comparison would also hold if
  // actedl3 and button_labels both let a fifth button through.
  EXPECT_EQ(buttons.size(), 4u);
  EXPECT_EQ(buttons, cmpe::button_labels(text_of(598, 5902)));
  EXPECT_EQ(wtype, "W");
  EXPECT_EQ(wname, text_of(598, 7962));
  EXPECT_EQ(actedl3(&fm, nullptr, 7970, 'W', 7953, 7962), 3);
  // Three parts give three buttons; the list is not filled up to four.
  EXPECT_EQ(buttons, (std::vector<std::string>{"Save", "Do not save", "Cancel"}));
  scr::register_dialog({"QORHELP.RSKACT.MSGDLG.FRAME", nullptr, nullptr});
}

// Every case starts from the name Current. It changes only when the dialog is answered with a
// result that is not negative and a usable name; an empty ACTION keeps it and still returns 0,
// while a refused name turns the scripted RC=1 into -1.
TEST_F(ActionDialogs, OpenAndSaveDialogsKeepOrTakeTheName) {
  struct Case {
    const char* script;
    int result;
    const char* name;
  } cases[] = {
      {"answer ACTOPEN RC=0 ACTION=\"\"\n", 0, "Current"},
      {"answer ACTOPEN RC=0 ACTION=Other\n", 0, "Other"},
      {"answer ACTOPEN RC=-1 ACTION=Other\n", -1, "Current"},
      {"answer ACTSAVE RC=1 ACTION=Saved_as\n", 1, "Saved_as"},
      // Only a name becomes the METHOD statement's name: text that would be code is refused.
      {"answer ACTSAVE RC=1 ACTION=\"a; y=2; endmethod; method b\"\n", -1, "Current"},
      {"answer ACTSAVE RC=1 ACTION=\"Saved as\"\n", -1, "Current"},
      {"", -1, "Current"},
  };
  // One item goes in before the loop and one must be left after it, so neither dialog may free the
  // list or add names such as Other or Saved_as to it.
  EXPECT_EQ(slinsc(state.namelist, "Current", -1, "", 0, kSlAppend), 0);
  for (const Case& c : cases) {
    use_script(c.script);
    EditName n = name("Current");
    // The script's text picks the dialog, so the case with the empty script runs the open dialog
    // with no answer waiting.
    bool save = std::string(c.script).find("ACTSAVE") != std::string::npos;
    int r = save ? actedls(&fm, nullptr, state.namelist, &n) : actedlo(&fm, nullptr, state.namelist, &n);
    EXPECT_EQ(r, c.result) << c.script;
    EXPECT_EQ(std::string(n.text, n.length), c.name) << c.script;
  }
  EXPECT_EQ(slnitm(state.namelist), 1) << "the names list stays the editor's";
}

TEST_F(ActionDialogs, VariablesTaskGetsItsListsAndTheWindowSize) {
  ACTEGEOM geometry{30, 100, 12, 80};
  int task = 0;
  EXPECT_EQ(slinsc(state.share, "T", -1, "KIND", -1, kSlAppend), 0);
  EXPECT_EQ(actedlv(&fm, nullptr, &geometry, 'E', state.refvars, state.varcat, state.share, &task),
            0);
  ASSERT_GT(task, 0);
  // actedlv hands back a task number, and fmtskf turns it into the task's argument list. The list
  // is examined while the task exists, before fmtskb ends it.
  auto* args = static_cast<SLIST*>(fmtskf(task));
  ASSERT_NE(args, nullptr);
  double erow = 0, ecol = 0, nrow = 0;
  EXPECT_EQ(slgnd(args, "EROW", -1, &erow, 0), 0);
  EXPECT_EQ(slgnd(args, "ECOL", -1, &ecol, 0), 0);
  EXPECT_EQ(slgnd(args, "NROW", -1, &nrow, 0), 0);
  // The position is passed as -1 in both directions, while NROW takes the 30 from the geometry.
  EXPECT_EQ(erow, -1);
  EXPECT_EQ(ecol, -1);
  EXPECT_EQ(nrow, 30);
  int id = 0;
  EXPECT_EQ(slgnl(args, "SHARE", -1, &id), 0);
  // SHARE carries the id of the editor's own list, not of a copy; this is how a change made on one
  // side reaches the other.
  EXPECT_EQ(id, slid(state.share));
  std::vector<std::string> names = item_names(args);
  // The order counts as well. The last two items take their names from the window's name cache, so
  // their texts are checked by position, 10 and 11 counted from 0.
  EXPECT_EQ(names, (std::vector<std::string>{"MODE", "NROW", "NCOL", "EROW", "ECOL", "VARLIST",
                                             "ALLVARS", "SHARE", "LIBNAME", "CATALOG",
                                             cmpe::trimmed(fm.name_cache[0], 32),
                                             cmpe::trimmed(fm.name_cache[1], 32)}));
  EXPECT_EQ(item_texts(args)[10], "ACTVARS");
  EXPECT_EQ(item_texts(args)[11], "FRAME");
  fmtskb(task, 0);
}

// The variables task names its objects in the share list; the editor's refresh reaches them
// through the object layer (MODEL takes KIND and DESC from the share list, FRAME shows the task
// again), and a change of KIND and DESC in the task goes into the share list with NOSAVE "Y".
TEST_F(ActionDialogs, VariablesTaskObjectsAnswerTheRefreshAndTakeChanges) {
  // The task shows itself on the listing, so the listing goes to a temporary file that is read
  // back at the end of the test.
  std::FILE* listing = std::tmpfile();
  ASSERT_NE(listing, nullptr);
  platform::set_listing_stream(listing);
  use_script("task ACTVARS KIND=P DESC=\"a new one\"\n");
  EXPECT_EQ(slinsc(state.share, "T", -1, "KIND", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(state.share, "old", -1, "DESC", -1, kSlAppend), 0);
  SLIST* p = nullptr;
  ASSERT_NE(slnewl(state.pool, 0, &p), 0);
  // varcat holds one list per kind, that list holds numbered entries, and each entry is a list
  // with a NAME. Here P, then 1, then NAME=SPOT, which the listing must show as "P: SPOT".
  SLIST* var = nullptr;
  ASSERT_NE(slnewl(state.pool, 0, &var), 0);
  EXPECT_EQ(slinsc(var, "SPOT", -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(p, slid(var), "1", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(state.varcat, slid(p), "P", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(state.refvars, "STRIKE", -1, "", 0, kSlAppend), 0);
  ACTEGEOM geometry{30, 100, 12, 80};
  int task = 0;
  ASSERT_EQ(actedlv(&fm, nullptr, &geometry, 'E', state.refvars, state.varcat, state.share, &task),
            0);
  auto text = [&](const char* name) {
    char v[128] = {};
    // Position 0 means the item is not there, and v then stays empty, so an absent item and a
    // blank one both read as "".
    int at = slsrchn(state.share, name, -1);
    if (at > 0) slstrng(state.share, at, v, sizeof v);
    return cmpe::trimmed(v, sizeof v - 1);
  };
  EXPECT_FALSE(text("SELF").empty());
  EXPECT_FALSE(text("MODEL").empty());
  EXPECT_FALSE(text("FRAME").empty());
  EXPECT_NE(text("MODEL"), text("FRAME"));
  // Message 231/111 counts the showings: 1 at the start, 2 after the editor's refresh, 3 after the
  // change made in the task.
  EXPECT_EQ(count_message(231, 111), 1) << "the task is shown when it starts";
  // The editor changes the description and refreshes: the task shows the new one.
  slsnc(state.share, "DESC", -1, "from the editor", -1);
  EXPECT_EQ(actedlr(&fm, state.share), 0);
  EXPECT_EQ(count_message(231, 111), 2);
  // A refresh from the editor leaves NOSAVE empty; only the change made in the task sets it to Y.
  EXPECT_EQ(text("NOSAVE"), "");
  // The person changes KIND and DESC in the task.
  fmio(&fm, 0);
  // The scripted answer takes effect in fmio, not when the task starts: KIND was still T until
  // then, and DESC still had the editor's text.
  EXPECT_EQ(text("KIND"), "P");
  EXPECT_EQ(text("DESC"), "a new one");
  EXPECT_EQ(text("NOSAVE"), "Y");
  EXPECT_EQ(count_message(231, 111), 3);
  // The stream was being written, and C requires a flush or a repositioning before the same stream
  // is read.
  std::fflush(listing);
  std::rewind(listing);
  std::string shown;
  for (int c; (c = std::fgetc(listing)) != EOF;) shown += static_cast<char>(c);
  EXPECT_NE(shown.find("P: SPOT"), std::string::npos) << shown;
  EXPECT_NE(shown.find("VARLIST: STRIKE"), std::string::npos) << shown;
  EXPECT_NE(shown.find("DESC=from the editor"), std::string::npos) << shown;
  EXPECT_NE(shown.find("DESC=a new one"), std::string::npos) << shown;
  // The task ended: its objects answer no more.
  fmtskb(task, 0);
  // The share list still holds the object numbers, but nothing answers to them once the task has
  // ended, so the refresh fails instead of reporting success.
  EXPECT_NE(actedlr(&fm, state.share), 0);
  // The listing is pointed back to stdout before the file is closed, or later output would go to a
  // closed stream.
  platform::set_listing_stream(stdout);
  std::fclose(listing);
}

// The refresh is refused at three stages: with an empty share list, with MODEL set to 0, and with
// three nonzero numbers that belong to no object.
TEST_F(ActionDialogs, RefreshNeedsTheDialogsObjects) {
  EXPECT_EQ(actedlr(&fm, state.share), -1);
  EXPECT_EQ(slinsi(state.share, 1, "SELF", -1, kSlAppend), 0);
  EXPECT_EQ(slinsi(state.share, 0, "MODEL", -1, kSlAppend), 0);
  EXPECT_EQ(slinsi(state.share, 3, "FRAME", -1, kSlAppend), 0);
  EXPECT_EQ(actedlr(&fm, state.share), -1);
  slsnd(state.share, "MODEL", -1, 2);
  EXPECT_EQ(actedlr(&fm, state.share), -1) << "no such objects";
}

TEST_F(ActionDialogs, HelpAsksForTopicMethod2) {
  // topic starts empty, so the comparison at the end also fails if the help dialog is never
  // called.
  std::string topic;
  scr::register_dialog({"QORHELP.RISKUI.RISKHELP.QAX",
                        [&](scr::Screen&, const std::string&, SLIST* args) {
                          char v[64] = {};
                          int n = 0;
                          EXPECT_EQ(slgnc(args, "TOPIC", -1, v, sizeof v, &n), 0);
                          topic.assign(v, n);
                          return 0;
                        },
                        nullptr});
  EXPECT_EQ(actedlh(&fm, nullptr), 0);
  EXPECT_EQ(topic, "METHOD2");
  scr::register_dialog({"QORHELP.RISKUI.RISKHELP.QAX", nullptr, nullptr});
}

// Variables of the environment by method kind.
struct ActionVariables : ActionTest {
  testing::EngineContext engine;
  ACTEPARSE parse{};
  // Holds the variables that the engine's chain points to. Both the chain and each name.text are
  // addresses inside these elements, so the vector must not grow beyond its reserved size.
  std::vector<RSKVAR> vars;
  void SetUp() override {
    ActionTest::SetUp();
    // Only the context and the pool are filled in; actepi is not called, so there is no parser to
    // end in a TearDown.
    parse.parse.con = engine.con;
    parse.pool = state.pool;
  }
  void add(const char* n, int kind, unsigned char usage) {
    RSKVAR& v = vars.emplace_back();
    std::memset(&v, 0, sizeof v);
    v.name.capacity = 32;
    // The name must fit the buffer, as its length is not checked against the capacity of 32.
    v.name.length = static_cast<std::uint16_t>(std::strlen(n));
    std::memcpy(v.name.buffer, n, v.name.length);
    v.name.text = v.name.buffer;
    v.kind = kind;
    v.attributes[0] = usage;
    v.data_type = kTypeNum;
  }
  std::vector<std::string> listed(const char* kind) {
    std::vector<std::string> out;
    // A kind without a sublist gives an empty vector, just as a kind without variables does.
    SLIST* k = sublist(state.varcat, kind);
    for (int i = 1; k && i <= slnitm(k); ++i) {
      int id = 0;
      slitml(k, i, &id);
      char v[64] = {};
      int n = 0;
      EXPECT_EQ(slgnc(slistp(nullptr, id), "NAME", -1, v, sizeof v, &n), 0);
      out.emplace_back(v, n);
    }
    return out;
  }
};

TEST_F(ActionVariables, EachKindListsTheVariablesItMayUse) {
  // Seven variables fit into the eight reserved. A reallocation would move them and leave each
  // name.text pointing into the old storage, so a test with more than eight must reserve more.
  vars.reserve(8);
  add("PM", kKindParameterMatrix, 0);
  add("OUT", kKindOutput, 0);
  // A kind the editor does not know is listed nowhere, not even under P, which takes all the
  // others.
  add("UNK", 999, 0);
  add("INS", kKindInstrument, 0);
  add("TAB", kKindOutput, 8);
  add("FAC", kKindFactor, 0);
  add("PRJ", kKindProject, 0);
  // The last variable keeps the null next that memset gave it, and this ends the chain.
  for (std::size_t i = 0; i + 1 < vars.size(); ++i) vars[i].next = &vars[i + 1];
  engine.con->variables_head = &vars.front();
  EXPECT_EQ(acteldv(&fm, &parse, state.varcat), 0);
  EXPECT_EQ(item_names(state.varcat), (std::vector<std::string>{"P", "I", "T", "J"}));
  EXPECT_EQ(listed("P"), (std::vector<std::string>{"PM", "OUT", "INS", "TAB", "FAC", "PRJ"}));
  EXPECT_EQ(listed("I"), (std::vector<std::string>{"INS", "TAB"}));
  EXPECT_EQ(listed("T"), (std::vector<std::string>{"PM", "FAC", "PRJ"}));
  EXPECT_EQ(listed("J"), (std::vector<std::string>{"PM", "PRJ"}));
  SLIST* p = sublist(state.varcat, "P");
  // Entries are numbered within their kind's list: UNK is third in the chain but leaves no gap, so
  // INS is entry 3.
  EXPECT_EQ(item_names(p), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  int id = 0;
  slitml(p, 1, &id);
  EXPECT_EQ(item_names(slistp(nullptr, id)), (std::vector<std::string>{"NAME", "LABEL", "TYPE"}));
  // vars is declared after engine and therefore destroyed first; without this the context would be
  // torn down with its head pointing at freed variables.
  engine.con->variables_head = nullptr;
}

// The context has no methods, so the same name is accepted for a new action and refused with -1
// for edit and browse. The action list stays empty in all three modes, and listing the methods
// succeeds with no names.
TEST_F(ActionVariables, AnActionThatIsNoMethodReadsAsEmpty) {
  EditName n = name("NOSUCH");
  EXPECT_EQ(actein(&fm, &parse, kActeNew, &n, state.actlist), 0);
  EXPECT_EQ(actein(&fm, &parse, kActeEdit, &n, state.actlist), -1);
  EXPECT_EQ(actein(&fm, &parse, kActeBrowse, &n, state.actlist), -1);
  EXPECT_EQ(slnitm(state.actlist), 0);
  EXPECT_EQ(actelst(&fm, &parse, state.namelist), 0);
  EXPECT_EQ(slnitm(state.namelist), 0);
}

}  // namespace
}  // namespace qor::test
