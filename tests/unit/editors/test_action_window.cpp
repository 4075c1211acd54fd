// The action editor's entries and window through scripted screens: the entries' defaults and
// the catalog that cannot be opened, the window-rows rule and the command words as tables, and
// the command table as scripts over an action stored in a catalog (End, Cancel, Copy, the save
// commands, Open) with the message line each leaves and what the catalog holds afterwards.
#include <map>

#include "host/classes.h"
#include "platform/library/fault_hooks.h"
#include "tests/unit/editors/action_fixture.h"

namespace qor::test {
namespace {

constexpr const char* kBody[] = {"beginblock main;", "_value_ = spot - strike;", "endblock;"};

struct ActionWindow : EditorTest {
  RecordingScreen* screen = nullptr;
  FMCOM fm{};
  EDITPARM b{};

  void install(const std::string& script) {
    std::vector<scr::ScriptFault> faults;
    auto s = std::make_unique<RecordingScreen>(scr::parse_script(script, &faults));
    EXPECT_TRUE(faults.empty());
    screen = s.get();
    scr::install(std::move(s));
    fm = FMCOM{};
  }
  // Runs the catalog entry EDLIB123.ACTS.<entry> (type RISK24) in a mode with a script.
  int run(const std::string& script, char mode, const std::string& entry = "PRICE1") {
    install(script);
    b = EDITPARM{};
    EXPECT_EQ(fill_actedvr_parm(&b, mode, (std::string(kLib) + ".ACTS." + entry).c_str(), -1), 0);
    return actedpt(&b, &fm);
  }
  std::string typed(const std::vector<std::string>& lines) {
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) s += "cmd I " + std::to_string(i) + " " + lines[i] + "\n";
    return s;
  }
  // Stores PRICE1 through the window: typed, saved under its name, ended.
  void store() {
    XLHANDLE* h = nullptr;
    if (xlopen(kLib, "ACTS", -1, kXlUpdate, &h) == 0) {
      (void)xlmdel(h, "PRICE1", -1, kActionType);  // a left-over entry, or none
      xlclose(h);
    }
    std::string script = typed({kBody[0], kBody[1], kBody[2]}) +
                         "cmd SAVE\nanswer ACTSAVE RC=1 ACTION=PRICE1\ncmd END\n";
    ASSERT_EQ(run(script, 'N'), 0) << trimmed_line(fm);
    ASSERT_EQ(stored("PRICE1"), (std::vector<std::string>{kBody[0], kBody[1], kBody[2]}));
    platform::clear_message_events();
  }
  // The source lines of a stored action (empty when it cannot be read) and its kind.
  std::vector<std::string> stored(const std::string& entry, std::string* kind = nullptr) {
    std::vector<std::string> out;
    XLHANDLE* h = nullptr;
    if (xlopen(kLib, "ACTS", -1, kXlInput, &h) != 0) return out;
    ACTESTATE s{};
    EDITPARM p{};
    p.mode = kActeEdit;
    if (acteint(nullptr, &p, &s) == 0) {
      EditName n = name(entry);
      XNEBUF* t = xneinit(0x0020ACA1, 1024, 0);
      if (acterd(nullptr, h, &n, &s) == 0 && read_list(nullptr, &s, t) >= 0) {
        xneseek(t, kXneTop);
        char buf[1024];
        int len = 0;
        while (xneread(t, buf, sizeof buf, &len) == 0) out.emplace_back(buf, len);
        if (kind) *kind = std::string(s.kind.text, s.kind.length);
      }
      xnequit(t);
      actetrm(&s);
    }
    xlclose(h);
    return out;
  }
  int asked(const std::string& entry) const {
    return static_cast<int>(std::count(screen->dialogs.begin(), screen->dialogs.end(), entry));
  }
  template <class... A>
  std::string msg(int number, A... args) {
    return text_of(kActeSet, number, args...);
  }
};

TEST(ActionWindowRows, FollowTheScreenRowsBands) {
  const std::map<int, int> rows = {{80, 60}, {72, 54}, {71, 47}, {60, 40}, {54, 36}, {53, 26},
                                   {36, 18}, {35, 19}, {30, 14}, {25, 9},  {24, 24}, {10, 10}};
  for (auto [screen, window] : rows) EXPECT_EQ(acte::window_rows(screen), window) << screen;
}

TEST(ActionCommandWords, OnlySixOrSevenCharacterWordsMatch) {
  const std::map<std::string, int> words = {
      {"VARDEF", 9903},  {"vardef  ", 9903}, {"ACTOPEN", 9902}, {"actsave", 9901},
      {"ActHelp", 9920}, {"ACTSAVEX", -1},   {"ACTSAV", -1},    {"SAVE", -1},
      {"", -1},          {"VARDEFS", -1}};
  for (const auto& [word, code] : words) EXPECT_EQ(actecmd(word.c_str(), -1), code) << word;
}

TEST_F(ActionWindow, ActedpKeepsTheLaunchersNamesButAlwaysPrintsToPrinting) {
  struct Case {
    std::string library, catalog, want_library, want_catalog;
  };
  const std::vector<Case> cases = {
      {"", "", "QORUSER ", "PROFILE"},
      {" X", "", "QORUSER ", "PROFILE"},
      {"WORK", "ACTS", "WORK    ", "ACTS"},
      {"WORK", "", "WORK    ", "PROFILE"},
  };
  for (const Case& c : cases) {
    install("");
    EDITPARM p{};
    p.marker = 'S';
    p.mode = kActeBrowse;
    std::memset(p.libname, c.library.empty() ? 0 : ' ', 8);
    std::memcpy(p.libname, c.library.data(), c.library.size());
    cmpe::set_name(&p.catname, c.catalog);
    cmpe::set_name(&p.entname, "OTHER");
    (void)actedp(&p, &fm, nullptr, nullptr);  // the names it keeps are checked, not its answer
    EXPECT_EQ(std::string(p.libname, 8), c.want_library) << c.library;
    EXPECT_EQ(cmpe::name_text(&p.catname), c.want_catalog) << c.catalog;
    EXPECT_EQ(cmpe::name_text(&p.entname), "PRINTING");
    EXPECT_EQ(p.entname.length, 8);
    EXPECT_EQ(std::string(fm.identity, 8), "ACTEDIT ");
    EXPECT_EQ(std::string(p.awstitle, 21), "ACTEDIT: awsttl title");
    EXPECT_EQ(p.helpcat.length, 3);
    EXPECT_EQ(cmpe::name_text(&p.helpcat), "WNV");
    EXPECT_EQ(cmpe::name_text(&p.helpent), "TEXTEDIT");
    EXPECT_EQ(std::string(p.helptype, 8), "CBT     ");
  }
}

TEST_F(ActionWindow, ActedptWithoutItsCatalogAnswersOneAndOpensNoWindow) {
  install("cmd END\n");
  EDITPARM p{};
  ASSERT_EQ(fill_actedvr_parm(&p, 'E', "NOSUCHL.ACTS.PRICE1", -1), 0);
  EXPECT_EQ(actedpt(&p, &fm), 1);
  EXPECT_EQ(trimmed_line(fm), msg(7980, "NOSUCHL", 4, "ACTS"));
  EXPECT_EQ(count_message(598, 7980), 1);
  EXPECT_EQ(p.catchain, nullptr);
  EXPECT_TRUE(screen->lines.empty());  // no command was ever asked for
}

// A catalog that refuses to open for update but can be read: actedpt in mode E falls back to
// browse, keeps its title, and neither a typed line, CHECK nor SAVE reaches the catalog.
TEST_F(ActionWindow, ActedptOnAReadOnlyCatalogBrowses) {
  store();
  platform::library::fail_next(platform::library::Fault::Open);
  EXPECT_EQ(run("cmd I 1 _value_ = 2;\ncmd CHECK\ncmd SAVE\ncmd END\n", 'E'), 0);
  platform::library::clear_faults();
  EXPECT_NE(fm.flags & kFmReadOnly, 0u);
  EXPECT_EQ(b.mode, kActeBrowse);
  EXPECT_EQ(std::string(b.wtitle), msg(7906, 6, "PRICE1"));
  EXPECT_EQ(b.catchain, nullptr);  // the catalog's handle is closed and unlinked at the end
  EXPECT_EQ(stored("PRICE1"), (std::vector<std::string>{kBody[0], kBody[1], kBody[2]}));
  EXPECT_NE(std::find(screen->lines.begin(), screen->lines.end(), msg(7916)), screen->lines.end());
  EXPECT_EQ(asked("ACTSAVE") + asked("MSGDLG"), 0);
  // The same catalog opened for update again edits as asked.
  EXPECT_EQ(run("cmd END\n", 'E'), 0);
  EXPECT_EQ(fm.flags & kFmReadOnly, 0u);
  EXPECT_EQ(b.mode, kActeEdit);
}

TEST_F(ActionWindow, NewActionIsTypedSavedWithItsNameAndReadBack) {
  store();
  std::string kind;
  EXPECT_EQ(stored("PRICE1", &kind).size(), 3u);
  EXPECT_EQ(kind, "T");  // a new action of a catalog starts with kind T
  // Browse shows it with the browse title and ends at once.
  EXPECT_EQ(run("cmd END\n", 'B'), 0);
  EXPECT_EQ(std::string(b.wtitle), msg(7906, 6, "PRICE1"));
  EXPECT_EQ(asked("MSGDLG"), 0);
}

// The command table: each script over the stored PRICE1, the message line it leaves, the
// dialogs it asks and the stored body afterwards.
TEST_F(ActionWindow, CommandTableLeavesItsMessageAndStoresOnlyWhatItShould) {
  struct Case {
    const char* what;
    char mode;
    std::string script;
    std::string line;                 // the message line at the end
    std::vector<std::string> body;    // PRICE1 afterwards
    std::map<std::string, int> asks;  // dialogs asked
    std::string shown = "";           // the message line shown before the last command
  };
  const std::vector<std::string> old = {kBody[0], kBody[1], kBody[2]};
  std::vector<std::string> changed = old;
  changed.insert(changed.begin() + 1, "_value_ = 2;");
  const std::vector<Case> cases = {
      {"End in browse", 'B', "cmd END\n", msg(7923, 6, "PRICE1"), old, {{"MSGDLG", 0}}},
      {"End unchanged", 'E', "cmd END\n", msg(7919, 6, "PRICE1"), old, {{"MSGDLG", 0}}},
      {"Cancel changed", 'E', "cmd I 1 _value_ = 2;\ncmd CANCEL\n", msg(7909, 6, "PRICE1"), old,
       {{"MSGDLG", 0}}},
      {"End changed, saved", 'E', "cmd I 1 _value_ = 2;\ncmd END\nanswer MSGDLG RC=1\n",
       msg(7927, 6, "PRICE1"), changed, {{"MSGDLG", 1}}},
      {"End changed, not saved", 'E', "cmd I 1 _value_ = 2;\ncmd END\nanswer MSGDLG RC=2\n",
       msg(7907, 6, "PRICE1"), old, {{"MSGDLG", 1}}},
      {"Copy of another type", 'E', "cmd COPY EDLIB123.SRC.S1.DATA\ncmd CANCEL\n",
       msg(7908, 6, "PRICE1"), old, {}, msg(7995, "SOURCE  ")},
      {"actsave asks the name", 'E',
       "cmd I 1 _value_ = 2;\ncmd actsave\nanswer ACTSAVE RC=1 ACTION=PRICE1\ncmd CANCEL\n",
       msg(7908, 6, "PRICE1"), changed, {{"ACTSAVE", 1}}},
      {"ACTSAVEX goes to the text editor", 'E', "cmd ACTSAVEX\ncmd CANCEL\n",
       msg(7908, 6, "PRICE1"), old, {{"ACTSAVE", 0}}},
      {"Save in E does not ask", 'E', "cmd I 1 _value_ = 2;\ncmd SAVE\ncmd CANCEL\n",
       msg(7908, 6, "PRICE1"), changed, {{"ACTSAVE", 0}}},
      {"Copy of two levels", 'E', "cmd COPY SRC.S1\ncmd CANCEL\n", msg(7908, 6, "PRICE1"), old,
       {}, msg(7994)},
      {"Copy of one level", 'E', "cmd COPY S1\ncmd CANCEL\n", msg(7908, 6, "PRICE1"), old, {},
       msg(7993)},
      {"Check in browse", 'B', "cmd CHECK\ncmd END\n", msg(7916), old, {}},
      {"Save in browse", 'B', "cmd SAVE\ncmd END\n", msg(7918), old, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store();
    run(c.script, c.mode);
    EXPECT_EQ(trimmed_line(fm), c.line);
    EXPECT_EQ(stored("PRICE1"), c.body);
    for (const auto& [entry, n] : c.asks) EXPECT_EQ(asked(entry), n) << entry;
    if (!c.shown.empty()) {
      ASSERT_FALSE(screen->lines.empty());
      EXPECT_EQ(screen->lines.back(), c.shown);
    }
  }
}

// A Close whose save cannot be written stays in the editor with the text, so a later Save can
// still store it.
TEST_F(ActionWindow, CloseWhoseSaveFailsStaysInTheEditor) {
  std::vector<std::string> changed = {kBody[0], kBody[1], kBody[2]};
  changed.insert(changed.begin() + 1, "_value_ = 2;");
  store();
  platform::library::fail_next(platform::library::Fault::Write);
  run("cmd I 1 _value_ = 2;\ncmd CLOSE\nanswer MSGDLG RC=1\ncmd SAVE\ncmd CANCEL\n", 'E');
  platform::library::clear_faults();
  EXPECT_EQ(stored("PRICE1"), changed);
}

TEST_F(ActionWindow, CopyWithThreeLevelsTakesTheSourceEntry) {
  put_source("SRC", "S1", {"beginblock main;", "_value_ = 7;", "endblock;"});
  store();
  run("cmd D 1 3\ncmd COPY EDLIB123.SRC.S1\ncmd SAVE\ncmd CANCEL\n", 'E');
  EXPECT_EQ(stored("PRICE1"),
            (std::vector<std::string>{"beginblock main;", "_value_ = 7;", "endblock;"}));
}

TEST_F(ActionWindow, SecondSaveOfANewActionDoesNotAskAgain) {
  std::string script = typed({kBody[0], kBody[1], kBody[2]}) +
                       "cmd SAVE\nanswer ACTSAVE RC=1 ACTION=PRICE1\n" +
                       "cmd I 1 _value_ = 2;\ncmd SAVE\ncmd CANCEL\n";
  EXPECT_EQ(run(script, 'N'), 0);
  EXPECT_EQ(asked("ACTSAVE"), 1);
  EXPECT_EQ(stored("PRICE1").size(), 4u);
}

TEST_F(ActionWindow, VariablesDialogChangesKindAndDescriptionToSave) {
  store();
  run("task ACTVARS KIND=P DESC=\"a forward\"\ncmd SAVE\ncmd CANCEL\n", 'E');
  std::string kind;
  EXPECT_EQ(stored("PRICE1", &kind).size(), 3u);
  EXPECT_EQ(kind, "P");
  EXPECT_EQ(trimmed_line(fm), msg(7908, 6, "PRICE1"));  // saved: nothing left to drop
}

TEST_F(ActionWindow, OpenAnotherActionRestartsTheVariablesDialog) {
  store();
  run("cmd ACTOPEN\nanswer ACTOPEN RC=0 ACTION=PRICE2\ncmd CANCEL\n", 'E');
  EXPECT_EQ(asked("ACTOPEN"), 1);
  EXPECT_EQ(std::string(b.wtitle), msg(7906, 6, "PRICE2"));
}

// The module's routines called as the object layer calls them: the answers in arguments 1 and 2.
CLSARG num() { return CLSARG{kClsNumber, "", 0, 0}; }
CLSARG txt(const std::string& t) { return CLSARG{kClsText, t, 0, 0}; }

TEST_F(ActionWindow, ModuleRoutinesRefuseBadArgumentsWithoutAWindow) {
  struct Case {
    const char* what;
    bool vr;  // actedvr, else actedit
    std::string name, mode, message;
  };
  const std::vector<Case> cases = {
      {"actedvr of two levels", true, "EDLIB123.ACTS", "B", text_of(421, 3012)},
      {"actedvr of an empty name", true, "", "B", msg(7900)},
      {"actedvr in mode X", true, "EDLIB123.ACTS.PRICE1", "X", msg(7900)},
      {"actedit in mode X", false, "PRICE1", "X", msg(7900)},
      {"actedit of an empty name", false, "", "E", msg(7900)},
      {"actedit of 257 characters", false, std::string(257, 'A'), "E", msg(7900)},
      {"actedit of no entry name", false, "a.b", "E", msg(7900)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install("cmd END\n");
    CLSCALL call;
    int status = 0;
    if (c.vr) {
      call.args = {num(), txt(""), txt(c.name), txt(c.mode)};
      status = actedvr(nullptr, &call);
    } else {
      call.args = {num(), txt(""), num(), txt(c.mode), txt(c.name)};
      status = actedit(nullptr, &call);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(call.args[0].number, -998);
    EXPECT_EQ(call.args[1].text, c.message);
    EXPECT_EQ(call.result, "-998 " + c.message);
    EXPECT_TRUE(screen->lines.empty());  // no window asked for a command
  }
  CLSCALL short_call;
  short_call.args = {num(), txt("")};
  EXPECT_NE(actedvr(nullptr, &short_call), 0);  // arguments that cannot be read
}

TEST_F(ActionWindow, EntryPartsTakeTheTypeOrRisk24) {
  struct Case {
    std::string name;
    int rc;
    std::string library, catalog, entry, type;
  };
  const std::vector<Case> cases = {
      {"WORK.ACTS.PRICE1", 0, "WORK    ", "ACTS", "PRICE1", "RISK24  "},
      {"work.acts.price1.source", 0, "WORK    ", "acts", "price1", "SOURCE  "},
      {"LIBRARY12.ACTS.PRICE1", -998, "", "", "", ""},
      {"WORK.ACTS", -998, "", "", "", ""},
      {"A.B.C.D.E", -998, "", "", "", ""},
  };
  for (const Case& c : cases) {
    char lib[8] = {}, type[8] = {}, buf[201] = {};
    EditName cat{}, ent{};
    int len = -1;
    EXPECT_EQ(entryparts(c.name.c_str(), static_cast<int>(c.name.size()), kActionType, lib, &cat,
                         &ent, type, buf, &len),
              c.rc)
        << c.name;
    if (c.rc != 0) {
      EXPECT_EQ(std::string(buf, len), text_of(421, 3012)) << c.name;
      continue;
    }
    EXPECT_EQ(std::string(lib, 8), c.library);
    EXPECT_EQ(cmpe::name_text(&cat), c.catalog);
    EXPECT_EQ(cmpe::name_text(&ent), c.entry);
    EXPECT_EQ(std::string(type, 8), c.type);
  }
}

TEST_F(ActionWindow, ActedvrRunsTheEditorOnTheEntry) {
  store();
  install("cmd END\n");
  CLSCALL call;
  call.args = {num(), txt("x"), txt("EDLIB123.ACTS.PRICE1"), txt("b")};
  EXPECT_EQ(actedvr(nullptr, &call), 0);
  EXPECT_EQ(call.args[0].number, 0);
  EXPECT_EQ(call.args[1].text, "");
  EXPECT_EQ(call.result, "0 " + msg(7923, 6, "PRICE1"));
}

}  // namespace
}  // namespace qor::test
