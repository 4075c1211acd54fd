// The screen script, the frame manager's command loop, the command-operand parsers, the name
// services and the dialog responder, run over the scripted backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/screen.h"
#include "platform/kernel/log_sink.h"
#include "platform/screen/screen.h"
#include "tests/unit/screen/screen_messages.h"

namespace qor {
namespace {

namespace scr = platform::screen;

// Feeds small scripts to the parser and to the calls that use them up: fmio takes the commands,
// afxqf the dialog answers, and task lines change the arguments of a viewer started with fmctsk2.
// The operand and name splitters are tested beside them on plain strings. use_script parses a text
// and installs it as the current screen in place of the one before, dropping the parse faults,
// which the parser tests check for themselves. Logged messages gather in one shared list, so a
// test that counts them clears it first.
void use_script(const std::string& text) {
  std::vector<scr::ScriptFault> faults;
  scr::install(std::make_unique<scr::ScriptedScreen>(scr::parse_script(text, &faults)));
}

TEST(ScreenScript, EachLineFormAndEachMalformedLine) {
  struct Case {
    const char* line;
    bool ok;
    scr::StepKind kind;
    // A word without a host code gets -1 and is kept for the editor: "cmd fit now" gives -1, FIT
    // and the operands "now".
    int code;              // Command: its code
    // An entry written with four levels is reduced to its third: QORHELP.MODEL.MODSAVE.FRAME gives
    // MODSAVE.
    const char* word;      // Command: word; Answer/Task: entry
    const char* operands;  // Command: operands
    int rc;                // Answer: RC
    // RC is not counted as an item, so RC=0 ENTRY=NEW DESC="a b" makes two; the quotes let a value
    // hold a blank.
    int items;             // Answer/Task: number of items
  } cases[] = {
      {"cmd SAVE", true, scr::StepKind::Command, 3008, "SAVE", "", 0, 0},
      {"cmd copy lib.cat.entry.source", true, scr::StepKind::Command, 3007, "COPY",
       "lib.cat.entry.source", 0, 0},
      {"cmd fit now", true, scr::StepKind::Command, -1, "FIT", "now", 0, 0},
      {"code 9903", true, scr::StepKind::Command, 9903, "", "", 0, 0},
      {"code 6014 a.b", true, scr::StepKind::Command, 6014, "", "a.b", 0, 0},
      {"answer MSGDLG RC=2", true, scr::StepKind::Answer, 0, "MSGDLG", "", 2, 0},
      {"answer QORHELP.MODEL.MODSAVE.FRAME RC=0 ENTRY=NEW DESC=\"a b\"", true,
       scr::StepKind::Answer, 0, "MODSAVE", "", 0, 2},
      {"task ACTVARS NAME=X", true, scr::StepKind::Task, 0, "ACTVARS", "", 0, 1},
      {"screen 40 132", true, scr::StepKind::Screen, 0, "", "", 0, 0},
      {"cmd", false, scr::StepKind::Command, 0, "", "", 0, 0},
      {"code abc", false, scr::StepKind::Command, 0, "", "", 0, 0},
      {"code -3", false, scr::StepKind::Command, 0, "", "", 0, 0},
      {"answer MSGDLG", false, scr::StepKind::Answer, 0, "", "", 0, 0},
      {"answer MSGDLG RC=x", false, scr::StepKind::Answer, 0, "", "", 0, 0},
      {"answer MSGDLG RC=1 =3", false, scr::StepKind::Answer, 0, "", "", 0, 0},
      {"answer MSGDLG RC=1 A=\"open", false, scr::StepKind::Answer, 0, "", "", 0, 0},
      {"task ACTVARS", false, scr::StepKind::Task, 0, "", "", 0, 0},
      {"screen 0 80", false, scr::StepKind::Screen, 0, "", "", 0, 0},
      {"screen 24", false, scr::StepKind::Screen, 0, "", "", 0, 0},
      {"press F3", false, scr::StepKind::Command, 0, "", "", 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<scr::ScriptFault> faults;
    // The comment and the blank line make no step but still count as lines, which puts the tested
    // line at number 3.
    std::string text = std::string("# a comment\n\n") + c.line + "\n";
    std::vector<scr::Step> steps = scr::parse_script(text, &faults);
    if (!c.ok) {
      // A malformed line yields no step at all, not a half-filled one, and exactly one fault that
      // quotes the line as written. The expected fields of such a row are not looked at.
      EXPECT_TRUE(steps.empty()) << c.line;
      ASSERT_EQ(faults.size(), 1u) << c.line;
      EXPECT_EQ(faults[0].line, 3) << c.line;
      EXPECT_EQ(faults[0].text, c.line);
      continue;
    }
    ASSERT_EQ(steps.size(), 1u) << c.line;
    EXPECT_TRUE(faults.empty()) << c.line;
    const scr::Step& s = steps[0];
    EXPECT_EQ(s.kind, c.kind) << c.line;
    if (c.kind == scr::StepKind::Command) {
      EXPECT_EQ(s.command.code, c.code) << c.line;
      EXPECT_EQ(s.command.word, c.word) << c.line;
      EXPECT_EQ(s.command.operands, c.operands) << c.line;
    } else if (c.kind == scr::StepKind::Answer || c.kind == scr::StepKind::Task) {
      EXPECT_EQ(s.entry, c.word) << c.line;
      EXPECT_EQ(s.answer.rc, c.rc) << c.line;
      EXPECT_EQ(static_cast<int>(s.answer.items.size()), c.items) << c.line;
    } else {
      // The table has no size columns: these values belong to its one valid screen line, "screen
      // 40 132", and a second one would need fields of its own.
      EXPECT_EQ(s.rows, 40);
      EXPECT_EQ(s.columns, 132);
    }
  }
}

TEST(ScreenScript, AFileWithBadLinesLogsEachWithFileAndLine) {
  // The process id in the name keeps test runs side by side from writing the same file.
  std::string path = (std::filesystem::temp_directory_path() /
                      ("qor_script_" + std::to_string(::getpid()) + ".txt"))
                         .string();
  // The unnamed stream closes at the end of this statement, so the text is on disk before
  // open_script reads it.
  std::ofstream(path) << "cmd SAVE\nbogus line\n# fine\ncode x\n";
  platform::clear_message_events();
  int faults = 0;
  ASSERT_NE(scr::open_script(path, &faults), nullptr);
  EXPECT_EQ(faults, 2);
  std::vector<int> lines;
  for (const auto& e : platform::message_events())
    if (e.set == 231 && e.number == 101) {
      EXPECT_EQ(e.args[0], path);
      lines.push_back(std::stoi(e.args[1]));
    }
  EXPECT_EQ(lines, (std::vector<int>{2, 4}));
  std::filesystem::remove(path);
  // With the file gone there is no screen to return, and the failure is logged under its own
  // number, 100, apart from the bad lines' 101.
  EXPECT_EQ(scr::open_script(path, &faults), nullptr);
  EXPECT_EQ(count_message(231, 100), 1);
}

// The lookup ignores case and takes the whole word: save gives 3008, while ENDS is not mistaken
// for END. Words without a code give -1.
TEST(CommandWords, HostWordsHaveTheirCodesAndOthersReachTheEditor) {
  struct Case {
    const char* word;
    int code;
  } cases[] = {{"END", 3001},    {"COPY", 3007},      {"save", 3008}, {"CLOSE", 3029},
               {"CANCEL", 3030}, {"PRINT", 3045},     {"FREE", 3047}, {"INCLUDE", 4005},
               {"CHECK", 6020},  {"PRINTOPTS", 6109}, {"OPEN", 6265}, {"BROWSE", 6014},
               {"DIR", 6037},    {"FIT", -1},         {"C", -1},      {"ENDS", -1}};
  for (const Case& c : cases) EXPECT_EQ(scr::command_code(c.word), c.code) << c.word;
}

// After its last command a script answers END, and CANCEL when the window asks again (a window
// that stays open after END must still come to an end).
TEST(FrameInput, CommandsInOrderThenEndThenCancel) {
  use_script("cmd SAVE\ncmd FIT fast model\ncode 6020\ncmd copy a.b\n");
  FMCOM fm{};
  struct Expect {
    int code;
    const char* word;
    const char* operands;
  } expect[] = {{3008, "SAVE", ""},    {-1, "FIT", "fast model"}, {6020, "", ""},
                {3007, "COPY", "a.b"}, {3001, "END", ""},         {3030, "CANCEL", ""}};
  for (const Expect& e : expect) {
    // The return value repeats the code left in fm. The word comes back in upper case but the
    // operands as typed, and a step given by code alone has an empty word.
    EXPECT_EQ(fmio(&fm, 2), e.code);
    EXPECT_EQ(fm.command.code, e.code);
    EXPECT_STREQ(fm.command.word, e.word);
    EXPECT_STREQ(fm.command.operands, e.operands);
  }
  // The command stays in fm after it is read; this call is what blanks it, leaving code 0 and an
  // empty word.
  fmdrcmd(&fm);
  EXPECT_EQ(fm.command.code, 0);
  EXPECT_STREQ(fm.command.word, "");
}

TEST(FrameInput, NextOperandWalksTheCommandLine) {
  use_script("cmd INCLUDE  ?   second\n");
  FMCOM fm{};
  // The operand walk works on the command held in fm, so a command has to be read first.
  ASSERT_EQ(fmio(&fm, 2), kCmdInclude);
  char op[40];
  // The result is the operand's length: 1 for "?", 6 for "second" and 0 when none is left, with
  // the buffer emptied. Each call goes on where the last one stopped, and runs of blanks count as
  // one gap.
  EXPECT_EQ(xncnxcm(&fm, op, sizeof op), 1);
  EXPECT_STREQ(op, "?");
  EXPECT_EQ(xncnxcm(&fm, op, sizeof op), 6);
  EXPECT_STREQ(op, "second");
  EXPECT_EQ(xncnxcm(&fm, op, sizeof op), 0);
  EXPECT_STREQ(op, "");
}

// Levels are filled from the right: one level is the entry, two are entry and type, a third adds
// the catalog and a fourth the library. An empty level still counts, so "work..prog1." has four
// levels with catalog and type blank.
TEST(FrameInput, OperandSplitsOneToFourLevels) {
  struct Case {
    const char* text;
    // Blank text gives 0; too many levels or a name too long for its part give -1, as with the ten
    // characters of toolonglib against a limit of eight.
    int levels;
    const char *lib, *cat, *entry, *type;
  } cases[] = {
      {"prog1", 1, "", "", "PROG1", ""},
      {" prog1.source ", 2, "", "", "PROG1", "SOURCE"},
      {"mycat.prog1.source", 3, "", "MYCAT", "PROG1", "SOURCE"},
      {"work.mycat.prog1.source", 4, "WORK", "MYCAT", "PROG1", "SOURCE"},
      {"work..prog1.", 4, "WORK", "", "PROG1", ""},
      {"   ", 0, "", "", "", ""},
      {"a.b.c.d.e", -1, "", "", "", ""},
      {"toolonglib.c.e.t", -1, "", "", "", ""},
      {"e.toolongtype", -1, "", "", "", ""},
  };
  for (const Case& c : cases) {
    // Each buffer has room for the longest name of its level, 8 or 32 characters, and the ending
    // zero.
    char lib[9], cat[33], entry[33], type[9];
    EXPECT_EQ(fmcmprs(c.text, -1, lib, cat, entry, type), c.levels) << c.text;
    if (c.levels < 1) continue;
    EXPECT_STREQ(lib, c.lib) << c.text;
    EXPECT_STREQ(cat, c.cat) << c.text;
    EXPECT_STREQ(entry, c.entry) << c.text;
    EXPECT_STREQ(type, c.type) << c.text;
  }
}

TEST(NameServices, CheckAndSplit) {
  // These strings need names of their own because the tables below keep just their c_str()
  // pointers, which must stay valid through the loops.
  const std::string x32(32, 'X'), y33(33, 'Y');
  const std::string y33b = y33 + ".b";
  struct Check {
    const char* name;
    int max;
    int rc;
  } checks[] = {{"QORHELP ", 8, 0}, {"_A1", 32, 0}, {"LONGLIBRARY", 8, 1}, {"1ABC", 32, 1},
                {"", 32, 1},        {"A-B", 32, 1}, {"A B", 32, 1},        {x32.c_str(), 32, 0}};
  // Trailing blanks are no part of the name, so "QORHELP " passes, while a blank inside, as in "A
  // B", is refused. Exactly 32 characters still fit a limit of 32.
  for (const Check& c : checks) EXPECT_EQ(znamver(c.name, -1, c.max), c.rc) << c.name;
  EXPECT_EQ(znamver(y33.c_str(), -1, 32), 1);

  struct Split {
    const char* name;
    // The most parts allowed: a.b.c is refused with 2. An empty part is refused too, unlike in
    // fmcmprs, so "a..c" and "a." both give 1.
    int max;
    int rc;
    std::vector<std::string> parts;
  } splits[] = {
      {"lib.env.entry.ext", 4, 0, {"lib", "env", "entry", "ext"}},
      {"work.data", 2, 0, {"work", "data"}},
      {"single", 3, 0, {"single"}},
      {"a.b.c", 2, 1, {}},
      {"a..c", 4, 1, {}},
      {"", 4, 1, {}},
      {"a.", 4, 1, {}},
      {y33b.c_str(), 4, 1, {}},
  };
  for (const Split& s : splits) {
    char parts[4][33];
    int count = -1;
    EXPECT_EQ(znamdiv(s.name, -1, s.max, parts, &count), s.rc) << s.name;
    if (s.rc != 0) continue;
    ASSERT_EQ(count, static_cast<int>(s.parts.size())) << s.name;
    for (int i = 0; i < count; ++i) EXPECT_EQ(parts[i], s.parts[i]) << s.name;
  }
}

TEST(Responder, AnswersAreConsumedInOrderPerEntryAndMissingOnesCancel) {
  use_script(
      "answer MSGDLG RC=2\n"
      "answer MODSAVE RC=0 ENTRY=NEWONE COUNT=7\n"
      "answer MSGDLG RC=3\n");
  platform::clear_message_events();
  SLPOOL* pool = slpool_new(4);
  SLIST* args = nullptr;
  ASSERT_GT(slnewl(pool, 0, &args), 0);
  // Both items exist before the dialog, so the answer has to replace OLD by NEWONE, and COUNT, a
  // number here, must still read as a number afterwards.
  EXPECT_EQ(slinsc(args, "OLD", 3, "ENTRY", 5, kSlAppend), 0);
  EXPECT_EQ(slinsd(args, 1, "COUNT", 5, kSlAppend), 0);
  FMCOM fm{};
  EXPECT_EQ(afxqf(&fm, "QORHELP", "MODEL", "MSGDLG", "FRAME", args), 2);
  EXPECT_EQ(afxqf(&fm, "QORHELP", "MODEL", "MODSAVE", "FRAME", args), 0);
  char text[33];
  EXPECT_EQ(slgnc(args, "ENTRY", 5, text, sizeof text, nullptr), 0);
  EXPECT_STREQ(text, "NEWONE");
  double count = 0;
  EXPECT_EQ(slgnd(args, "COUNT", 5, &count, 0), 0);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(afxqf(&fm, "QORHELP", "MODEL", "MSGDLG", "FRAME", args), 3);
  // The return code is also stored in the argument list as item RC, which this test never put
  // there itself.
  double rc = 0;
  EXPECT_EQ(slgnd(args, "RC", 2, &rc, 0), 0);
  EXPECT_EQ(rc, 3);
  EXPECT_EQ(count_message(231, 110), 0);
  // Both MSGDLG answers are used up by now, so the third request is cancelled with -1 and logged
  // with the full four-level name.
  EXPECT_EQ(afxqf(&fm, "QORHELP", "MODEL", "MSGDLG", "FRAME", args), -1);
  ASSERT_EQ(count_message(231, 110), 1);
  for (const auto& e : platform::message_events()) {
    if (e.number == 110) {
      EXPECT_EQ(e.args[0], "QORHELP.MODEL.MSGDLG.FRAME");
    }
  }
  slpool_free(pool);
}

TEST(Responder, RegisteredEntryUsesItsScriptedHandler) {
  use_script("answer SPECIAL RC=5\n");
  int calls = 0;
  // The registered handler wins over the script's answer for the same entry: the call gives 9, not
  // the 5 in the script. The name is matched in upper case, whatever the caller wrote.
  scr::register_dialog({"QORHELP.X.SPECIAL.FRAME",
                        [&](scr::Screen&, const std::string& name, SLIST*) {
                          ++calls;
                          EXPECT_EQ(name, "QORHELP.X.SPECIAL.FRAME");
                          return 9;
                        },
                        nullptr});
  FMCOM fm{};
  EXPECT_EQ(afxqf(&fm, "qorhelp", "x", "special", "frame", nullptr), 9);
  EXPECT_EQ(calls, 1);
}

TEST(FrameTasks, StartChangeFromTheScriptAndEnd) {
  use_script("cmd SAVE\ntask ACTVARS NAME=NEWNAME\ntask OTHER A=1\ncmd END\n");
  platform::clear_message_events();
  SLPOOL* pool = slpool_new(4);
  SLIST* args = nullptr;
  slnewl(pool, 0, &args);
  EXPECT_EQ(slinsc(args, "OLD", 3, "NAME", 4, kSlAppend), 0);
  FMCOM fm{};
  int task = fmctsk2(&fm, "QORHELP", "RSKACT", "ACTVARS", "FRAME", "ACR", args);
  ASSERT_GT(task, 0);
  EXPECT_EQ(fmtskn(&fm), task);
  EXPECT_EQ(fmtskc(task), 1);
  // The task keeps the caller's list itself, which is why a task line in the script shows up in
  // args below.
  EXPECT_EQ(fmtskf(task), args);
  EXPECT_EQ(count_message(231, 111), 1);  // the viewer's lines went to the listing
  EXPECT_EQ(fmio(&fm, 2), kCmdSave);
  EXPECT_EQ(fmio(&fm, 2), kCmdEnd);  // the task lines between apply on the way
  char name[33];
  EXPECT_EQ(slgnc(args, "NAME", 4, name, sizeof name, nullptr), 0);
  EXPECT_STREQ(name, "NEWNAME");
  EXPECT_EQ(count_message(231, 112), 1);  // no task OTHER runs
  EXPECT_EQ(fmtskk(task, 0), 0);
  EXPECT_EQ(fmtskb(task, 0), 0);
  EXPECT_EQ(fmtskc(task), 0);
  // Once fmtskb has ended the task its id is no longer known, so fmtskc gives 0 and ending it
  // again gives -1.
  EXPECT_EQ(fmtskb(task, 0), -1);
  // The pool goes last, because the running task was using a list from it.
  slpool_free(pool);
}

TEST(FrameInput, NoScreenMeansEndAndRefusedDialogs) {
  scr::install(nullptr);
  platform::clear_message_events();
  FMCOM fm{};
  // END without a screen lets a command loop finish instead of waiting for input that cannot come.
  EXPECT_EQ(fmio(&fm, 2), kCmdEnd);
  EXPECT_EQ(afxqf(&fm, "QORHELP", "MODEL", "MSGDLG", "FRAME", nullptr), -1);
  EXPECT_EQ(count_message(231, 102), 1);
  // Starting at -1 shows that select_screen itself sets the count to 0.
  int faults = -1;
  EXPECT_EQ(scr::select_screen("", false, &faults), 0);
  EXPECT_EQ(faults, 0);
  // On a real terminal select_screen could find a screen, so the refusal is checked just where
  // input or output is something else.
  if (!isatty(0) || !isatty(1)) {
    EXPECT_EQ(scr::select_screen("", true, &faults), 2);
    EXPECT_EQ(count_message(231, 103), 1);
  }
}

}  // namespace
}  // namespace qor
