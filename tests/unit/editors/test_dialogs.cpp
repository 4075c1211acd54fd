// The compiled-subroutine editor's dialogs: what each passes and how the answers are read back.
#include <map>

#include "tests/unit/editors/editor_fixture.h"

namespace qor::test {
namespace {

// The text is cut at commas and each piece trimmed. An empty piece still counts as a label, so in
// "a,,b" the b stays third, and the fifth piece of "a,b,c,d,e" is dropped.
TEST(EditorDialogs, ButtonTextsGiveAtMostFourTrimmedLabels) {
  struct Case {
    const char* text;
    std::vector<std::string> labels;
  } cases[] = {
      {"OK", {"OK"}},
      {" Save , Do not save,Return ", {"Save", "Do not save", "Return"}},
      {"a,b,c,d,e", {"a", "b", "c", "d"}},
      {"a,,b", {"a", "", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(cmpe::button_labels(c.text), c.labels) << c.text;
}

struct Dialogs : EditorTest {
  FMCOM fm{};
  // Eight characters with no terminator: "EDLIB123" fills the array, so it has to be read with its
  // length, as names() does.
  char library[8];
  EditName catalog = name("SUBS"), entry = name("DISC");
  std::int16_t desclen = 3;
  char description[257] = "old";
  void SetUp() override {
    EditorTest::SetUp();
    reset();
  }
  // The dialogs write their answers into these same fields, so a case that shares the fixture with
  // others must start from here or it would see the names left by the one before.
  void reset() {
    cmpe::set_library(library, "EDLIB123");
    catalog = name("SUBS");
    entry = name("DISC");
    desclen = 3;
    std::strcpy(description, "old");
  }
  std::string names() {
    return cmpe::trimmed(library, 8) + "." + cmpe::name_text(&catalog) + "." +
           cmpe::name_text(&entry);
  }
};

// The description follows a wider rule than the names: answer 3 stores "new text" but leaves
// EDLIB123.SUBS.DISC. Library names are trimmed and cut to eight characters, LONGLIBRARY giving
// LONGLIBR, and their case is kept. An answer without DESC leaves "old".
TEST_F(Dialogs, TheSaveDialogChangesTheNamesOnlyWithAnswersOneAndTwo) {
  struct Case {
    const char* answer;
    int rc;
    const char* names;
    const char* description;
  } cases[] = {
      {"answer MODSAVE RC=3 LIBN=OTHER MEMN=CAT2 OBJN=E2 DESC=\"new text\"", 3,
       "EDLIB123.SUBS.DISC", "new text"},
      {"answer MODSAVE RC=1 LIBN=\" other \" MEMN=CAT2 OBJN=E2 DESC=\"saved\"", 1,
       "other.CAT2.E2", "saved"},
      {"answer MODSAVE RC=2 LIBN=LONGLIBRARY MEMN=C OBJN=E", 2, "LONGLIBR.C.E", "old"},
      {"answer MODSAVE RC=0 LIBN=X MEMN=Y OBJN=Z DESC=\"zero\"", 0, "EDLIB123.SUBS.DISC", "old"},
      {"answer MODSAVE RC=-1 LIBN=X", -1, "EDLIB123.SUBS.DISC", "old"},
      {"", -1, "EDLIB123.SUBS.DISC", "old"},  // no answer: cancelled
  };
  for (const Case& c : cases) {
    reset();
    use_script(c.answer);
    int rc = cmpedls(&fm, nullptr, library, &catalog, &entry, kCmpSubType, &desclen, description);
    EXPECT_EQ(rc, c.rc) << c.answer;
    EXPECT_EQ(names(), c.names) << c.answer;
    // Reading the text by desclen also checks that the dialog stored the new length, 8 for "new
    // text" and 5 for "saved".
    EXPECT_EQ(std::string(description, desclen), c.description) << c.answer;
  }
}

TEST_F(Dialogs, TheOpenDialogChangesNothingWithAnswerZero) {
  // The two answers are used up in order by the two calls below. The names are not reset between
  // them, so the second result also depends on the first call having changed nothing.
  use_script("answer MODOPEN RC=0 LIBN=X MEMN=Y OBJN=Z\nanswer MODOPEN RC=1 MEMN=Y OBJN=Z\n");
  EXPECT_EQ(cmpedlo(&fm, nullptr, library, &catalog, &entry, kCmpSubType), 0);
  EXPECT_EQ(names(), "EDLIB123.SUBS.DISC");
  EXPECT_EQ(cmpedlo(&fm, nullptr, library, &catalog, &entry, kCmpSubType), 1);
  EXPECT_EQ(names(), "EDLIB123.Y.Z");  // LIBN was given back as it was passed
  scr::install(nullptr);
  EXPECT_EQ(cmpedlo(&fm, nullptr, library, &catalog, &entry, kCmpSubType), -2);  // no screen
}

TEST_F(Dialogs, TheMessageDialogGetsItsLinesButtonsTypeAndTitle) {
  std::vector<std::pair<std::string, std::string>> seen;
  std::vector<std::string> buttons, lines;
  // The handler stands in for the message frame. It copies its arguments into the vectors above,
  // which it holds by reference, and its return value becomes the dialog's answer.
  scr::register_dialog({"QORHELP.MODEL.MSGDLG.FRAME",
                        [&](scr::Screen&, const std::string&, SLIST* args) {
                          // List positions start at 1, so the loop includes n.
                          for (int i = 1, n = slnitm(args); i <= n; ++i) {
                            char nm[32] = {}, value[256] = {};
                            slitmn(args, i, nm, sizeof nm);
                            slstrng(args, i, value, sizeof value);
                            seen.emplace_back(nm, value);
                          }
                          int id = 0;
                          // The button list arrives as a number, the list's identifier, which
                          // slistp turns back into the list. MSGLIST is passed in the same way.
                          EXPECT_EQ(slgnl(args, "PBLIST", -1, &id), 0);
                          for (int i = 1; i <= slnitm(slistp(nullptr, id)); ++i) {
                            char v[64] = {};
                            slstrng(slistp(nullptr, id), i, v, sizeof v);
                            buttons.emplace_back(v);
                          }
                          EXPECT_EQ(slgnl(args, "MSGLIST", -1, &id), 0);
                          for (int i = 1; i <= slnitm(slistp(nullptr, id)); ++i) {
                            char v[256] = {};
                            slstrng(slistp(nullptr, id), i, v, sizeof v);
                            lines.emplace_back(v);
                          }
                          return 2;
                        },
                        nullptr});
  EXPECT_EQ(cmpedl3(&fm, nullptr, 3301, 'W', 3, 102), 2);
  // The handler refers to locals of this test, so it must not stay registered after they are gone.
  scr::register_dialog({"QORHELP.MODEL.MSGDLG.FRAME", nullptr, nullptr});
  EXPECT_EQ(buttons, cmpe::button_labels(text_of(kCmpeSet, 3)));
  EXPECT_EQ(buttons.size(), 3u);
  EXPECT_EQ(lines, std::vector<std::string>{text_of(kCmpeSet, 3301)});
  std::map<std::string, std::string> items(seen.begin(), seen.end());
  EXPECT_EQ(items["WTYPE"], "W");
  EXPECT_EQ(items["WNAME"], text_of(kCmpeSet, 102));
}

}  // namespace
}  // namespace qor::test
