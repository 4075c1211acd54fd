// The compiled-subroutine editor's window run from scripts: its commands, the questions it asks,
// what it saves, and the browse mode that a read-only catalog forces.
#include <fstream>
#include <map>

#include "frontend/editors/edit_hold.h"
#include "frontend/editors/window_commands.h"
#include "platform/library/fault_hooks.h"
#include "tests/unit/editors/editor_fixture.h"

namespace qor::test {
namespace {

// Counts the runs of a dialog entry and keeps the argument lists' items it was given; answers
// with the RC given (the list is left as it was).
struct DialogSpy {
  std::string entry;
  int runs = 0;
  std::vector<std::vector<std::pair<std::string, std::string>>> items;
  DialogSpy(const std::string& full, int rc) : entry(full) {
    scr::register_dialog({full,
                          [this, rc](scr::Screen&, const std::string&, SLIST* args) {
                            ++runs;
                            std::vector<std::pair<std::string, std::string>> seen;
                            for (int i = 1, n = slnitm(args); i <= n; ++i) {
                              char name[64] = {}, value[256] = {};
                              slitmn(args, i, name, sizeof name);
                              slstrng(args, i, value, sizeof value);
                              seen.emplace_back(name, value);
                            }
                            items.push_back(seen);
                            return rc;
                          },
                          nullptr});
  }
  ~DialogSpy() { scr::register_dialog({entry, nullptr, nullptr}); }
};

struct Window : EditorTest {
  FMCOM fm{};
  int run(char mode, const std::string& entry, const std::string& script) {
    use_script(script);
    platform::clear_message_events();
    std::memset(&fm, 0, sizeof fm);
    EDITPARM b = block(mode, "SUBS", entry);
    return cmpedp(&b, &fm, nullptr, nullptr);
  }
  std::string line() const { return trimmed_line(fm); }
  template <class... A>
  std::string entry_text(int number, const char* entry) {
    return text_of(kCmpeSet, number, static_cast<int>(std::strlen(entry)), entry, kSourceType);
  }
};

// The window's help reference: the block's help catalog and entry in QORHELP (whatever help
// library the block names), the first 8 characters of the qualifier beside them, and CBT for a
// type the host does not know.
TEST_F(Window, TheHelpReferenceIsTheBlocksHelpEntry) {
  struct Case {
    const char* type;
    const char* qualifier;
    const char* library;
    std::string want;
  };
  const Case cases[] = {
      {"CBT     ", "", "QORHELP ", "QORHELP.WNV.TEXTEDIT.CBT [        ]"},
      {"HELP    ", "QUALIFIER9", "QORHELP ", "QORHELP.WNV.TEXTEDIT.HELP [QUALIFIE]"},
      {"XYZ     ", "Q", "OTHERLIB", "QORHELP.WNV.TEXTEDIT.CBT [Q       ]"},
  };
  for (const Case& c : cases) {
    EDITPARM b = block('E', "SUBS", "DISC");
    std::memcpy(b.helptype, c.type, 8);
    std::memcpy(b.helplib, c.library, 8);
    cmpe::set_name(&b.helpqual, c.qualifier);
    b.helpqual.length = static_cast<std::int16_t>(std::strlen(c.qualifier));
    FMCOM own{};
    XNEBUF* text = xneinit(0x0020ACA1, 200, 0);
    ASSERT_NE(text, nullptr);
    XUWINDOW* w = nullptr;
    ASSERT_EQ(edwin::make_window(&b, text, &w, &own, "RSKACT", "BLDCMP"), 0) << c.type;
    EXPECT_EQ(scr::window_help(w), c.want) << c.type;
    xnequit(text);
    xufrwnd(w);
  }
}

// A save under a name another window holds is refused in a box titled as the editor's boxes
// are, which says the whole message however long the holder's name makes it.
TEST_F(Window, ASaveIntoAHeldEntryIsRefusedInABoxThatSaysItWhole) {
  put_source("SUBS", "DISC", clean_text());
  const int other = 0;
  ASSERT_EQ(edwin::take_hold(&other, kLib, "SUBS", "DISC", "cmpsub", nullptr), 0);
  std::string title, said;
  scr::register_dialog({"QORHELP.MODEL.MSGDLG.FRAME",
                        [&](scr::Screen&, const std::string&, SLIST* args) {
                          char buf[2048] = {};
                          int n = 0;
                          if (slgnc(args, "WNAME", -1, buf, sizeof buf, &n) == 0)
                            title.assign(buf, static_cast<std::size_t>(n));
                          int id = 0;
                          if (slgnl(args, "MSGLIST", -1, &id) == 0 &&
                              slitmc(slistp(nullptr, id), 1, buf, sizeof buf, &n) == 0)
                            said.assign(buf, static_cast<std::size_t>(n));
                          return 1;
                        },
                        nullptr});
  run('N', "NEWONE",
      "cmd I 0 subroutine disc(cf, r, t, pv);\ncmd I 1   outargs pv;\ncmd I 2   pv = cf;\n"
      "cmd I 3 endsub;\ncmd CHECK\ncmd CMPSAVE\n"
      "answer MODSAVE RC=1 LIBN=EDLIB123 MEMN=SUBS OBJN=DISC DESC=\"d\"\ncmd CANCEL\n");
  scr::register_dialog({"QORHELP.MODEL.MSGDLG.FRAME", nullptr, nullptr});
  edwin::release_holds(&other);
  EXPECT_EQ(title, text_of(kCmpeSet, 103));
  EXPECT_GT(said.size(), static_cast<std::size_t>(kFmMessageLength)) << said;
  EXPECT_NE(said.find("is editing it"), std::string::npos) << said;
  EXPECT_EQ(said.substr(said.size() - 17), "window is closed.") << said;
  EXPECT_EQ(source_of("SUBS", "DISC"), clean_text());  // the held entry is left as it was
}

TEST_F(Window, CommandsAnswerWithTheirMessages) {
  put_source("SUBS", "DISC", clean_text());
  put_cmpsub("SUBS", "DISC", clean_text());
  struct Case {
    const char* what;
    char mode;
    std::string script;
    std::string line;  // the message line at the end
    int rc;
  } cases[] = {
      {"End of an unchanged entry", 'E', "cmd END\n", entry_text(3182, "DISC"), 0},
      {"Save while browsing", 'B', "cmd SAVE\ncmd END\n", text_of(598, 7918), 0},
      {"Check while browsing", 'B', "cmd CHECK\ncmd END\n", text_of(kCmpeSet, 3126), 0},
      {"Copy while browsing", 'B', "cmd COPY X\ncmd END\n", text_of(kCmpeSet, 3134), 0},
      {"End while browsing closes at once", 'B', "cmd END\ncmd CHECK\n",
       text_of(kCmpeSet, 3104), 0},
      {"Close while browsing closes at once", 'B', "cmd CLOSE\ncmd CHECK\n",
       text_of(kCmpeSet, 3104), 0},
      {"Copy of another type", 'E', "cmd COPY OTHER.CMPSUB\ncmd CANCEL\n",
       entry_text(3007, "DISC"), 0},
      {"Copy without an entry", 'E', "cmd COPY\ncmd CANCEL\n", entry_text(3007, "DISC"), 0},
      {"Copy of a missing entry", 'E', "cmd COPY NOSUCH\ncmd CANCEL\n", entry_text(3007, "DISC"),
       0},
      {"a word one letter longer goes to the text editor", 'E', "cmd CMPSAVES\ncmd CANCEL\n",
       entry_text(3007, "DISC"), 0},
      {"Cancel after a change", 'E', "cmd I 3   pv = pv + 0;\ncmd CANCEL\n",
       entry_text(3123, "DISC"), 0},
      {"Close of an unchanged entry", 'E', "cmd CLOSE\n", entry_text(3121, "DISC"), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.mode, "DISC", c.script), c.rc) << c.what;
    EXPECT_EQ(line(), c.line) << c.what;
  }
  // The messages of the commands whose lines a later command replaced.
  run('E', "DISC", "cmd COPY OTHER.CMPSUB\n");
  EXPECT_EQ(count_message(kCmpeSet, 3121) + count_message(kCmpeSet, 3182), 0);
  struct Said {
    std::string script;
    int set, number;
  } said[] = {
      {"cmd COPY OTHER.CMPSUB\n", 146, 329},
      {"cmd COPY\n", 150, 88},
      {"cmd COPY NOSUCH\n", 146, 324},
      {"cmd CMPSAVES\n", 231, 135},
  };
  for (const Said& s : said) {
    // The message line of the command is what the window showed next: the scripted screen
    // shows it as the command loop asks for the next command.
    use_script(s.script + "cmd CANCEL\n");
    std::memset(&fm, 0, sizeof fm);
    EDITPARM b = block('E', "SUBS", "DISC");
    struct Shown : scr::ScriptedScreen {
      std::vector<std::string>* lines;
      Shown(const std::vector<scr::Step>& steps, std::vector<std::string>* l)
          : ScriptedScreen(steps), lines(l) {}
      void set_message(const std::string& m) override { lines->push_back(m); }
    };
    std::vector<std::string> shown;
    std::vector<scr::ScriptFault> faults;
    scr::install(std::make_unique<Shown>(scr::parse_script(s.script + "cmd CANCEL\n", &faults),
                                         &shown));
    EXPECT_EQ(cmpedp(&b, &fm, nullptr, nullptr), 0);
    ASSERT_GE(shown.size(), 2u) << s.script;
    std::string expected = s.number == 329   ? text_of(146, 329, "SOURCE")
                           : s.number == 324 ? text_of(146, 324, "NOSUCH", "SOURCE")
                           : s.number == 135 ? text_of(231, 135, "CMPSAVES")
                                             : text_of(s.set, s.number);
    std::string got = shown[1];
    while (!got.empty() && got.back() == ' ') got.pop_back();
    EXPECT_EQ(got, expected) << s.script;
  }
}

TEST_F(Window, CommandWordsOfTheEditor) {
  struct Case {
    const char* word;
    int code;
    const char* name;
  } cases[] = {
      {"CMPSAVE", 9901, "CMPEDLS "}, {"cmpsave", 9901, "CMPEDLS "}, {"CmpSave   ", 9901, "CMPEDLS "},
      {"CMPOPEN", 9902, "CMPEDLO "}, {"cmphelp", 9920, "RISKHELP"}, {"CMPSAVES", -1, ""},
      {"CMPSAV", -1, ""},            {" CMPSAVE", -1, ""},          {"", -1, ""},
  };
  for (const Case& c : cases) {
    char name[9] = {};
    EXPECT_EQ(cmpecmd(c.word, -1, name), c.code) << c.word;
    EXPECT_STREQ(name, c.name) << c.word;
  }
}

TEST_F(Window, TheSaveDialogComesWithCmpsaveAlwaysAndWithSaveOnlyForANewEntry) {
  put_source("SUBS", "DISC", clean_text());
  put_cmpsub("SUBS", "DISC", clean_text());
  struct Case {
    char mode;
    const char* command;
    int dialogs;
  } cases[] = {{'E', "SAVE", 0}, {'E', "CMPSAVE", 1}, {'E', "cmpsave", 1}, {'N', "SAVE", 1}};
  for (const Case& c : cases) {
    DialogSpy save("QORHELP.MODEL.MODSAVE.FRAME", 1);
    run(c.mode, "DISC", std::string("cmd ") + c.command + "\ncmd END\n");
    EXPECT_EQ(save.runs, c.dialogs) << c.mode << " " << c.command;
    EXPECT_EQ(line(), entry_text(3182, "DISC")) << c.mode << " " << c.command;
  }
}

TEST_F(Window, ANewEntryIsTypedCheckedAndSavedUnderTheNameOfTheSaveDialog) {
  int rc = run('N', "NEWONE",
               "cmd I 0 subroutine disc(cf, r, t, pv);\ncmd I 1   outargs pv;\n"
               "cmd I 2   pv = cf * exp(-r * t);\ncmd I 3 endsub;\ncmd CHECK\ncmd CMPSAVE\n"
               "answer MODSAVE RC=1 LIBN=EDLIB123 MEMN=SUBS OBJN=DISC DESC=\"discounts\"\n"
               "cmd END\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(source_of("SUBS", "DISC"), clean_text());
  EXPECT_EQ(stored_of("SUBS", "DISC"), clean_text());
  EXPECT_FALSE(has("SUBS", "NEWONE", kSourceType));
  EXPECT_EQ(count_message(kCmpeSet, 3174), 1);
  EXPECT_EQ(message_args(kCmpeSet, 3174).back(), "4");
  EXPECT_EQ(line(), entry_text(3182, "DISC"));
  // The compiled member carries the signature PROC COMPILE's packages store.
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen(kLib, "SUBS", -1, kXlInput, &h), 0);
  XLMEMBER* m = nullptr;
  ASSERT_EQ(xlmopen(h, "DISC", -1, kCmpSubType, kXlInput, nullptr, &m), 0);
  SLPOOL* pool = slpool_new(2);
  SLIST* list = nullptr;
  slnewl(pool, 0, &list);
  ASSERT_EQ(afrdlst(m, list, nullptr, 0), 0);
  (void)xlmclos(m, 0);
  xlclose(h);
  char unit[32] = {}, desc[64] = {}, pv[16] = {};
  EXPECT_EQ(slgnc(list, "UNIT", -1, unit, sizeof unit, nullptr), 0);
  EXPECT_EQ(slgnc(list, "DESC", -1, desc, sizeof desc, nullptr), 0);
  int args = 0;
  ASSERT_EQ(slgnl(list, "ARGS", -1, &args), 0);
  EXPECT_EQ(slgnc(slistp(nullptr, args), "PV", -1, pv, sizeof pv, nullptr), 0);
  EXPECT_STREQ(unit, "SUBROUTINE");
  EXPECT_STREQ(desc, "discounts");
  EXPECT_EQ(slnitm(slistp(nullptr, args)), 4);
  EXPECT_STREQ(pv, "N OUT");
  slpool_free(pool);
}

TEST_F(Window, ATextChangedAfterItsCheckDropsTheOldCompiledSubroutine) {
  put_source("SUBS", "DISC", clean_text());
  put_cmpsub("SUBS", "DISC", clean_text());
  // The text now has an error: the check's error dialog, then "save anyway".
  run('E', "DISC",
      "cmd R 3   pv = = 1;\ncmd SAVE\nanswer MSGDLG RC=1\nanswer MSGDLG RC=1\ncmd END\n");
  EXPECT_FALSE(has("SUBS", "DISC", kCmpSubType));
  EXPECT_EQ(source_of("SUBS", "DISC")[2], "  pv = = 1;");
  // A changed text that checks clean stores the compiled subroutine of the new text.
  put_cmpsub("SUBS", "DISC", clean_text());
  run('E', "DISC", "cmd R 3   pv = cf;\ncmd SAVE\ncmd END\n");
  std::vector<std::string> changed = clean_text();
  changed[2] = "  pv = cf;";
  put_source("SUBS", "CHK", {});
  EXPECT_EQ(stored_of("SUBS", "DISC")[2], "  pv = cf;");
  EXPECT_EQ(source_of("SUBS", "DISC"), changed);
}

TEST_F(Window, EndWithUnsavedChangesAsksAndSavesOrNot) {
  put_source("SUBS", "DISC", clean_text());
  struct Case {
    const char* answers;
    bool saved;
    int line;
  } cases[] = {
      {"answer MSGDLG RC=2\n", false, 3121},  // do not save
      {"answer MSGDLG RC=1\n", true, 3117},   // save
      // "Return to the editor" keeps the window and the edit: a later SAVE stores it.
      {"answer MSGDLG RC=3\ncmd SAVE\ncmd END\n", true, 3182},
      {"answer MSGDLG RC=3\ncmd I 4   pv = pv + 1;\ncmd END\nanswer MSGDLG RC=1\n", true,
       3117},
      // A question left unanswered (Escape) keeps the window too; the script's end then
      // cancels it, dropping the changes.
      {"", false, 3123},
  };
  for (const Case& c : cases) {
    put_source("SUBS", "DISC", clean_text());
    run('E', "DISC", std::string("cmd I 3   pv = pv + 0;\ncmd END\n") + c.answers);
    EXPECT_EQ(source_of("SUBS", "DISC").size() >= 5u, c.saved) << c.answers;
    EXPECT_EQ(line(), entry_text(c.line, "DISC")) << c.answers;
  }
}

// SOURCE and CMPSUB are saved in one transaction: a write that fails after the first leaves
// both as they were, and nothing is reported saved.
TEST_F(Window, TheTwoEntriesAreSavedTogetherOrNotAtAll) {
  put_source("SUBS", "DISC", clean_text());
  put_cmpsub("SUBS", "DISC", clean_text());
  for (int passing = 0; passing < 2; ++passing) {
    SCOPED_TRACE("writes that pass first: " + std::to_string(passing));
    platform::library::fail_after(platform::library::Fault::Write, passing);
    run('E', "DISC", "cmd R 3   pv = cf;\ncmd CHECK\ncmd SAVE\nanswer MSGDLG RC=1\ncmd CANCEL\n");
    platform::library::clear_faults();
    EXPECT_EQ(source_of("SUBS", "DISC"), clean_text());
    EXPECT_EQ(stored_of("SUBS", "DISC"), clean_text());
    EXPECT_EQ(count_message(kCmpeSet, 3117), 0);
  }
  run('E', "DISC", "cmd R 3   pv = cf;\ncmd CHECK\ncmd SAVE\ncmd END\n");
  EXPECT_EQ(source_of("SUBS", "DISC")[2], "  pv = cf;");
  EXPECT_EQ(stored_of("SUBS", "DISC")[2], "  pv = cf;");
}

// The save dialog takes names only: a library, catalog or entry that is not a name is refused
// (421/3016) and nothing is saved under it.
TEST_F(Window, TheSaveDialogTakesOnlyNames) {
  put_source("SUBS", "DISC", clean_text());
  const char* bad[] = {"OBJN=\"A;B\"", "OBJN=\"TWO WORDS\"", "MEMN=\"S.T\"",
                       "LIBN=\"LIB;X\""};
  for (const char* b : bad) {
    run('E', "DISC",
        std::string("cmd CMPSAVE\nanswer MODSAVE RC=1 LIBN=EDLIB123 MEMN=SUBS OBJN=OTHER ") + b +
            "\ncmd CANCEL\n");
    EXPECT_EQ(count_message(kCmpeSet, 3016), 1) << b;
    EXPECT_FALSE(has("SUBS", "OTHER", kSourceType)) << b;
  }
}

// The check reads comments as blanks, requires ENDSUB, and places an error by line and column.
TEST_F(Window, TheCheckReadsCommentsAndPlacesItsErrors) {
  struct Case {
    const char* what;
    std::vector<std::string> text;
    int result;
    int line, column;
  } cases[] = {
      {"comments", {"/* discounts", "   one cash flow */ subroutine disc(cf, r, t, pv);",
                    "  outargs pv; /* out */", "  pv = cf * exp(-r * t);", "endsub; /* end */"},
       0, 0, 0},
      {"no ENDSUB", {"subroutine disc(cf, r, t, pv);", "  outargs pv;", "  pv = cf;"},
       kCheckErrors, 3, 11},
      {"an error", {"subroutine disc(cf, r, t, pv);", "  outargs pv;", "  pv = cf +;", "endsub;"},
       kCheckErrors, 3, 12},
      {"an error in the second statement of a line",
       {"subroutine disc(cf, r, t, pv);", "  outargs pv; pv = * cf;", "endsub;"}, kCheckErrors,
       2, 20},
      {"an error on the second line of a statement",
       {"subroutine disc(cf, r, t, pv);", "  outargs pv;", "  pv = cf", "     + * 2;", "endsub;"},
       kCheckErrors, 4, 8},
  };
  for (const Case& c : cases) {
    put_source("SUBS", "CHK", c.text);
    run('E', "CHK", "cmd CHECK\nanswer MSGDLG RC=1\ncmd CANCEL\n");
    if (c.result == 0) {
      EXPECT_EQ(count_message(kCmpeSet, 3174), 1) << c.what;  // CHECK reports, opening does not
      continue;
    }
    std::vector<std::string> place = message_args(kCmpeSet, 3178);
    ASSERT_EQ(place.size(), 2u) << c.what;
    EXPECT_EQ(place[0], std::to_string(c.line)) << c.what;
    EXPECT_EQ(place[1], std::to_string(c.column)) << c.what;
  }
}

TEST_F(Window, IncludeWithAQuestionMarkOffersThreeFilters) {
  std::string path = (dir / "more.txt").string();
  std::ofstream(path) << "* an included line;\n";
  put_source("SUBS", "DISC", clean_text());
  DialogSpy file("QORHELP.HOST.FILE.FRAME", 1);
  use_script("");
  // The spy answers without a path: nothing is read.
  run('E', "DISC", "cmd INCLUDE ?\ncmd CANCEL\n");
  ASSERT_EQ(file.runs, 1);
  std::vector<std::string> filters;
  for (const auto& [n, v] : file.items[0])
    if (scr::upper(n) == "FILTER") filters.push_back(v);
  EXPECT_EQ(filters, (std::vector<std::string>{"*.qor", "*.txt", "*"}));
}

TEST_F(Window, IncludeReadsTheChosenFile) {
  std::string path = (dir / "more.txt").string();
  std::ofstream(path) << "pv = pv + 0;\n";
  put_source("SUBS", "DISC", clean_text());
  run('E', "DISC", "cmd INCLUDE ?\nanswer FILE RC=1 PATH=" + path +
                       "\ncmd SAVE\nanswer MSGDLG RC=1\ncmd END\n");
  std::vector<std::string> lines = source_of("SUBS", "DISC");
  ASSERT_EQ(lines.size(), 5u);
}

TEST_F(Window, AnEntryWithOnlyItsCompiledMemberOpensWithTheKeptSource) {
  put_cmpsub("SUBS", "ONLY", clean_text());
  run('E', "ONLY", "cmd SAVE\ncmd END\n");
  EXPECT_EQ(source_of("SUBS", "ONLY"), clean_text());

  // A compiled member that cannot be read: the text is empty and the line says so.
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen(kLib, "SUBS", -1, kXlUpdate, &h), 0);
  XLMEMBER* m = nullptr;
  ASSERT_EQ(xlmopen(h, "BROKEN", -1, kCmpSubType, kXlOutput, "", &m), 0);
  ASSERT_EQ(xlmwrite(m, "not a list", 10), 0);
  (void)xlmclos(m, 0);
  xlclose(h);
  run('E', "BROKEN", "cmd END\n");
  EXPECT_EQ(line(), text_of(kCmpeSet, 3109, 6, "BROKEN", kCmpSubType));
  EXPECT_FALSE(has("SUBS", "BROKEN", kSourceType));
}

TEST_F(Window, AReadOnlyCatalogIsBrowsedAndNotChecked) {
  put_source("SUBS", "DISC", clean_text());
  platform::library::fail_next(platform::library::Fault::Open);
  run('E', "DISC", "cmd SAVE\ncmd END\n");
  EXPECT_EQ(line(), text_of(598, 7918));
  platform::library::fail_next(platform::library::Fault::Open);
  EXPECT_EQ(run('C', "DISC", ""), 0);
  EXPECT_EQ(line(), text_of(kCmpeSet, 3126));
  EXPECT_EQ(count_message(kCmpeSet, 3126), 1);
  EXPECT_EQ(count_message(kCmpeSet, 3131), 0);
  EXPECT_FALSE(has("SUBS", "DISC", kCmpSubType));
  platform::library::clear_faults();
  // The same check on a catalog that can be written stores the compiled subroutine.
  EXPECT_EQ(run('C', "DISC", ""), 0);
  EXPECT_EQ(line(), entry_text(3149, "DISC"));
  EXPECT_TRUE(has("SUBS", "DISC", kCmpSubType));
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

TEST_F(Window, AnEnvironmentsEntryInAnotherCatalogIsSavedThroughTheDialog) {
  put_source("SUBS", "DISC", clean_text(), "the description");
  struct Case {
    const char* environment;
    int dialogs;
  } cases[] = {{"OTHERENV", 1}, {"SUBS", 0}, {"subs", 0}};
  for (const Case& c : cases) {
    DialogSpy save("QORHELP.MODEL.MODSAVE.FRAME", 1);
    SLPOOL* pool = slpool_new(2);
    SLIST* env = nullptr;
    slnewl(pool, 0, &env);
    EXPECT_EQ(slinsi(env, 7, "TASK_ID", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(env, " EDLIB123 ", -1, "LIBNAME", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(env, c.environment, -1, "ENVNAME", -1, kSlAppend), 0);
    use_script("cmd SAVE\ncmd END\n");
    std::memset(&fm, 0, sizeof fm);
    EDITPARM b = block('E', "SUBS", "DISC");
    EXPECT_EQ(cmpedp(&b, &fm, nullptr, env), 0) << c.environment;
    EXPECT_EQ(save.runs, c.dialogs) << c.environment;
    // The list now reports the saved entry with its description.
    char desc[64] = {};
    EXPECT_EQ(slgnc(env, "DISC", -1, desc, sizeof desc, nullptr), 0) << c.environment;
    EXPECT_STREQ(desc, "the description") << c.environment;
    EXPECT_EQ(slsrchn(env, "TASK_ID", -1), 0) << c.environment;
    slpool_free(pool);
  }
}

}  // namespace
}  // namespace qor::test
