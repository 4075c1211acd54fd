// The model editor's window through scripted screens: the command words, the command edge
// cases as one table of scripts, saving and closing (a stale compiled model deleted, the
// residual data set carried to a new name, the empty text, the unchanged model), the fit of an
// environment's model held in another catalog, and the dialogs' read-back rules as one table.
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "host/dataset.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"
#include "platform/models/model_entry.h"
#include "platform/program/driver.h"
#include "platform/screen/form.h"
#include "tests/unit/editors/model_fixture.h"

namespace qor::test {
namespace {

// The recording screen that also keeps the texts of the message boxes it was asked and the
// window menu's unavailable items.
class ModelScreen : public RecordingScreen {
 public:
  explicit ModelScreen(const std::vector<scr::Step>& steps) : RecordingScreen(steps) {}
  int run_dialog(const std::string& entry, SLIST* args) override {
    int id = 0;
    if (slgnl(args, "MSGLIST", -1, &id) == 0 && id) {
      char buf[512] = {};
      slstrng(slistp(nullptr, id), 1, buf, sizeof buf);
      boxes.emplace_back(buf);
    }
    return RecordingScreen::run_dialog(entry, args);
  }
  // The window's menu as the text is shown: the codes of the items that cannot be chosen.
  void show_text(const scr::TextView& view) override {
    std::vector<scr::MenuItem> items;
    unavailable.clear();
    if (scr::window_menu(view.window, &items))
      for (const auto& i : items)
        if (!i.available) unavailable.push_back(i.code);
  }
  std::vector<std::string> boxes;
  std::vector<int> unavailable;
};

struct ModelWindow : ModelTest {
  ModelScreen* screen = nullptr;
  FMCOM fm{};

  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(platform::assign_libref("QORUSER", dir.string()), 0);
    // The data of the window's end-to-end test: y = 2 + 0.5 x + e.
    ASSERT_EQ(platform::run_program_file(std::string(QOR_SOURCE_DIR) +
                                         "/tests/editors/model_window_data.qor"),
              0);
    put_model("M", {"y = a + b*x;"});
    platform::clear_message_events();
  }
  void TearDown() override {
    platform::clear_libref("QORUSER");
    ModelTest::TearDown();
  }
  void put_model(const std::string& entry, const std::vector<std::string>& lines,
                 const std::string& out = "") {
    put_lines("QORUSER", "MODELS", entry, lines);
    SLIST* s = model_spec({"y"}, {"x"}, {"a", "b"}, "QORUSER.MDATA");
    if (!out.empty()) {
      SLIST* opts = find(find(find(s, "MODSPEC"), "ESTIMATES"), "DATA_OPTIONS");
      EXPECT_EQ(slinsc(opts, out.data(), static_cast<int>(out.size()), "OUT=", -1, kSlAppend), 0);
    }
    ASSERT_EQ(put_model_spec("QORUSER", "MODELS", entry, kModparmsType, s), 0);
  }
  // Runs the window on QORUSER.<catalog>.<entry> with a script; its result.
  int run(const std::string& script, char mode, const std::string& entry,
          SLIST* environment = nullptr, const std::string& catalog = "MODELS") {
    std::vector<scr::ScriptFault> faults;
    auto s = std::make_unique<ModelScreen>(scr::parse_script(script, &faults));
    EXPECT_TRUE(faults.empty());
    screen = s.get();
    scr::install(std::move(s));
    fm = FMCOM{};
    EDITPARM b = model_block(mode, "QORUSER", catalog, entry);
    return mdledp(&b, &fm, nullptr, environment, nullptr);
  }
  // The message line shown before command i (0 the first): the line command i - 1 left.
  std::string after(std::size_t command) const {
    return command < screen->lines.size() ? screen->lines[command] : std::string("<none>");
  }
  template <class... A>
  std::string entry_text(int number, A... args) {
    return text_of(kMdleSet, number, args...);
  }
};

TEST(ModelCommands, WordsMatchWholeTrimmedAndInAnyCase) {
  struct Case {
    const char* word;
    int code;
    const char* frame;
  };
  const Case cases[] = {
      {"FIT", 9906, "        "},
      {"fit", 9906, "        "},
      {"Fit   ", 9906, "        "},
      {"FITS", -1, ""},
      {"FITOPTS", 9904, "FITSPEC "},
      {"vardef", 9903, "VARSEDIT"},
      {"SOLVEOPTS", 9905, "SOLVEOPT"},
      {"solve", 9907, "        "},
      {"RESPLOT", 9913, "MODPEST "},
      {"modhelp", 9920, "RISKHELP"},
      {"MODEQN", 9919, "EQUATION"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", -1, ""},
      {"FIT                      ", 9906, "        "},  // 25 characters, trailing blanks
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    char frame[9] = {};
    EXPECT_EQ(mdlecmd(c.word, -1, frame), c.code) << c.word;
    if (c.code > 0) {
      EXPECT_EQ(std::string(frame, 8), c.frame) << c.word;
    }
  }
}

TEST_F(ModelWindow, CommandEdgeCases) {
  put_model("NOVARS", {"/* no equations yet */"});
  const int shown = 231, viewer = 111;
  struct Case {
    const char* what;
    const char* entry;
    char mode;
    const char* script;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"RESPLOT before a fit without residuals", "M", 'E', "cmd RESPLOT\ncmd CANCEL",
       [&] { EXPECT_EQ(after(1), entry_text(3214)); }},
      {"fit in lower case runs FIT", "M", 'E', "cmd fit\ncmd CANCEL",
       [&] {
         EXPECT_EQ(after(1), entry_text(3145, 1, "M", "MODEL   "));
         EXPECT_EQ(count_message(shown, viewer), 1);  // the parameter estimates
       }},
      {"FITS goes to the text editor", "M", 'E', "cmd FITS\ncmd CANCEL",
       [&] {
         EXPECT_EQ(count_message(shown, viewer), 0);
         EXPECT_EQ(after(1).find("fitted"), std::string::npos);
       }},
      {"SOLVE only notes", "M", 'E', "cmd SOLVE\ncmd SOLVEOPTS\ncmd CANCEL",
       [&] {
         EXPECT_NE(after(1).find("Solve not implemented."), std::string::npos) << after(1);
         EXPECT_NE(after(2).find("Solve Options ... not implemented."), std::string::npos);
         EXPECT_EQ(screen->unavailable, (std::vector<int>{9905, 9907}));
         EXPECT_EQ(count_message(shown, viewer), 0);
       }},
      {"FIT without variables", "NOVARS", 'E', "cmd FIT\ncmd CANCEL",
       [&] {
         EXPECT_EQ(after(1), entry_text(3135, 6, "NOVARS", "SOURCE  "));
         EXPECT_EQ(count_message(kMdleSet, 3135), 1);
         EXPECT_EQ(count_message(shown, viewer), 0);
         EXPECT_FALSE(has_in("QORUSER", "MODELS", "NOVARS", kModoutType));
       }},
      {"RESIDERR before any fit does nothing", "M", 'E', "cmd RESIDERR\ncmd CANCEL",
       [&] {
         EXPECT_EQ(count_message(shown, viewer), 0);
         EXPECT_EQ(after(1), after(0));
       }},
      {"End in mode B closes without asking", "M", 'B', "cmd I 0 z = 1;\ncmd END",
       [&] {
         EXPECT_TRUE(screen->dialogs.empty());
         EXPECT_EQ(lines_of("QORUSER", "MODELS", "M"), std::vector<std::string>{"y = a + b*x;"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::clear_message_events();
    EXPECT_EQ(run(c.script, c.mode, c.entry), 0) << trimmed_line(fm);
    c.check();
  }
}

TEST_F(ModelWindow, TheUnchangedModelClosesWithoutAQuestion) {
  EXPECT_EQ(run("cmd CLOSE", 'E', "M"), 0);
  EXPECT_EQ(trimmed_line(fm), entry_text(3121, 1, "M", "SOURCE  "));
  EXPECT_TRUE(screen->dialogs.empty());
}

TEST_F(ModelWindow, ATextChangedAfterItsCheckDeletesTheStaleModel) {
  EDITPARM check = model_block('C', "QORUSER", "MODELS", "M");
  ASSERT_EQ(mdledp(&check, &fm, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(has_in("QORUSER", "MODELS", "M", kModelType));
  // The new line does not compile; the person saves it all the same (error box, "save anyway",
  // "the fit is outdated": three answers).
  EXPECT_EQ(run("cmd I 1 y = = 2;\ncmd SAVE\nanswer MSGDLG RC=1\nanswer MSGDLG RC=1\n"
                "answer MSGDLG RC=1\ncmd CANCEL",
                'E', "M"),
            0)
      << trimmed_line(fm);
  EXPECT_FALSE(has_in("QORUSER", "MODELS", "M", kModelType));
  EXPECT_EQ(lines_of("QORUSER", "MODELS", "M"),
            (std::vector<std::string>{"y = a + b*x;", "y = = 2;"}));
}

TEST_F(ModelWindow, AModelSavedUnderANewNameTakesItsResidualsAlong) {
  EXPECT_EQ(run("cmd FIT\ncmd MODSAVE\nanswer MODSAVE RC=1 LIBN=QORUSER MEMN=OTHER OBJN=N2\n"
                "cmd CANCEL",
                'E', "M"),
            0)
      << trimmed_line(fm);
  ASSERT_EQ(xdfxst2("QORUSER", "M_MODELS", -1, "DATA    "), 0);  // the fit's residuals
  EXPECT_EQ(xdfxst2("QORUSER", "N2_OTHER", -1, "DATA    "), 0);
  for (const char* type : {kModSourceType, kModelType, kModparmsType})
    EXPECT_TRUE(has_in("QORUSER", "OTHER", "N2", type)) << type;
  SLIST* saved = get_spec("QORUSER", "OTHER", "N2", kModparmsType);
  ASSERT_NE(saved, nullptr);
  SLIST* opts = find(find(find(saved, "MODSPEC"), "ESTIMATES"), "DATA_OPTIONS");
  EXPECT_EQ(mdle_text_item(opts, "RESID_DATA"), "QORUSER.N2_OTHER");
  EXPECT_EQ(mdle_text_item(find(saved, "MODSPEC"), "MODELFILE"), "QORUSER.OTHER.N2.MODEL");
}

TEST_F(ModelWindow, AnEmptyTextCheckedWithReportShowsTheBoxAndGivesMinus982) {
  EDITPARM b = model_block('N', "QORUSER", "MODELS", "EMPTY");
  EditCatalogLink link{nullptr, nullptr};
  b.catchain = &link;
  MODWORK* area = new MODWORK{};
  mdlerst(&fm, area);
  ASSERT_EQ(mdleint(nullptr, &fm, &b, nullptr, area), 0);
  MDLEBLOCK model{};
  ASSERT_EQ(mdlepi(&fm, 1, 1, &model, nullptr), 0);
  XNEBUF* editor = xneinit(0x20ACA1, 1024, 0);
  use_script("answer MSGDLG RC=1\n");
  EXPECT_EQ(syntax(&fm, nullptr, editor, 3, area, &model, 0), kMdleEmpty);
  EXPECT_EQ(count_message(231, 110), 0);  // no box without report
  EXPECT_EQ(syntax(&fm, nullptr, editor, 3, area, &model, 1), kMdleEmpty);
  EXPECT_EQ(trimmed_line(fm), entry_text(3129, 5, "EMPTY", "SOURCE  "));
  use_script("");
  EXPECT_EQ(syntax(&fm, nullptr, editor, 3, area, &model, 1), kMdleEmpty);
  EXPECT_EQ(count_message(231, 110), 1);  // the box was asked again, with no answer left
  xnequit(editor);
  EXPECT_EQ(mdlept(&model, nullptr), 0);
  if (area->cathandle) xlclose(area->cathandle);
  area->cathandle = nullptr;
  mdlerst(&fm, area);
  delete area;
}

TEST_F(ModelWindow, AnEnvironmentsModelInAnotherCatalogIsSavedThereAndFittedWithoutOut) {
  put_model("E1", {"y = a + b*x;"}, "QORUSER.MOUT");
  SLIST* env = list();
  EXPECT_EQ(slinsi(env, 7, "TASK_ID", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(env, "QORUSER", -1, "LIBNAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(env, "ENV1", -1, "ENVNAME", -1, kSlAppend), 0);
  std::string out_given = "<not fitted>";
  scr::register_dialog({"QORHELP.MODEL.MODPEST.FRAME",
                        [&](scr::Screen&, const std::string&, SLIST* args) {
                          long id = 0;
                          EXPECT_EQ(slgni(args, "MODSPEC", -1, &id, 0), 0);
                          SLIST* spec = slistp(nullptr, static_cast<int>(id));
                          SLIST* opts = find(find(spec, "ESTIMATES"), "DATA_OPTIONS");
                          out_given = mdle_text_item(opts, "OUT=");
                          return 0;
                        },
                        nullptr});
  int rc =
      run("cmd FIT\nanswer MSGDLG RC=1\n"
          "answer RISKSAVE RC=1 ENVLIB=QORUSER ENVNAME=ENV1 NAME=E1 DESC=\"the line\"\n"
          "cmd CANCEL",
          'E', "E1", env);
  scr::register_dialog({"QORHELP.MODEL.MODPEST.FRAME", nullptr, nullptr});
  EXPECT_EQ(rc, 0) << trimmed_line(fm);
  ASSERT_FALSE(screen->boxes.empty());
  EXPECT_EQ(screen->boxes[0], entry_text(3802));
  for (const char* type : {kModSourceType, kModelType, kModparmsType})
    EXPECT_TRUE(has_in("QORUSER", "ENV1", "E1", type)) << type;
  EXPECT_EQ(out_given, "");  // fitted with an empty OUT=
  EXPECT_NE(xdfxst2("QORUSER", "MOUT", -1, "DATA    "), 0);
  // The save is reported in the environment list.
  EXPECT_EQ(mdle_text_item(env, "E1"), "the line");
}

TEST_F(ModelWindow, FitOptionsKeepOnlyStatementsThatPassTheirCheck) {
  EXPECT_EQ(run("cmd FITOPTS\nanswer FITSPEC RC=1 RESTRICT=\"b = 0.5\" TEST=\"a = = 1\"\n"
                "cmd FIT\ncmd MODSAVE\nanswer MODSAVE RC=1 LIBN=QORUSER MEMN=MODELS OBJN=M\n"
                "cmd CANCEL",
                'E', "M"),
            0)
      << trimmed_line(fm);
  // The TEST that failed its check was dropped, and the message line says so.
  EXPECT_EQ(after(1), entry_text(3138, 1, "M", "SOURCE  "));
  SLIST* saved = get_spec("QORUSER", "MODELS", "M", kModparmsType);
  ASSERT_NE(saved, nullptr);
  SLIST* ms = find(saved, "MODSPEC");
  EXPECT_EQ(slnitm(find(ms, "TEST")), 0);  // refused by its check
  ASSERT_EQ(slnitm(find(ms, "RESTRICT")), 1);
  platform::models::FittedModel fitted;
  ASSERT_EQ(platform::models::read_results(saved, &fitted), 0);
  for (const auto& p : fitted.parms)
    if (p.parameter == "B") {
      EXPECT_NEAR(p.estimate, 0.5, 1e-12);
    }
}

TEST_F(ModelWindow, TheViewersShowTheDataAndTheResidualsWithTheirGraph) {
  EXPECT_EQ(run("cmd DATATABL\ncmd fit\ncmd RESPLOT\ncmd TESTS\ncmd CANCEL", 'E', "M"), 0);
  EXPECT_EQ(count_message(231, 111), 4);  // the table, the estimates, the plot, the tests
  std::string line = after(3);
  std::size_t at = line.rfind(' ');
  ASSERT_NE(line.find(".svg"), std::string::npos) << line;
  std::string path = line.substr(at + 1, line.size() - at - 2);
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  std::ifstream in(path);
  std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("data-series"), std::string::npos);  // the residuals drawn as a line
  // The stored results through the exported viewers: a result command and the estimates.
  FMCOM own{};
  EditName cat = name("MODELS"), ent = name("M");
  int task = 0;
  EXPECT_EQ(mdleddc(&own, "QORUSER", &cat, &ent, "BOGUS", &task), -5);
  EXPECT_EQ(mdleddc(&own, "QORUSER", &cat, &ent, "PARMEST", &task), 0);
  EXPECT_GT(task, 0);
  EXPECT_EQ(mdledrs(&own, "QORUSER", &cat, &ent, 0), 0);
}

TEST_F(ModelWindow, EquationsGoIntoTheTextAtTheCursorOrAtTheEnd) {
  EXPECT_EQ(run("cmd MODEQN\nanswer EQUATION RC=1 EQN=\"z = a*x;\" WHERE=1\n"
                "cmd TOP\ncmd MODEQN\nanswer EQUATION RC=1 EQN=\"/* first */|w = b;\" WHERE=0\n"
                "cmd VARMAP\nanswer VARMAP RC=1 MAP=\"Y=YY\"\n"
                "cmd SAVE\ncmd CANCEL",
                'E', "M"),
            0)
      << trimmed_line(fm);
  EXPECT_EQ(after(1), entry_text(3501, 1));
  EXPECT_EQ(after(3), entry_text(3500, 2, 1));
  // M was never fitted: its save asks nothing about fitted parameters.
  EXPECT_EQ(screen->dialogs, (std::vector<std::string>{"EQUATION", "EQUATION", "VARMAP"}));
  EXPECT_EQ(lines_of("QORUSER", "MODELS", "M"),
            (std::vector<std::string>{"/* first */", "w = b;", "y = a + b*x;", "z = a*x;"}));
  EXPECT_TRUE(has_in("QORUSER", "MODELS", "M", kModelType));
}

TEST_F(ModelWindow, FitAsksForTheDataSetsItLacksAndWritesTheOutput) {
  put_lines("QORUSER", "MODELS", "ND", {"y = a + b*x;"});
  ASSERT_EQ(put_model_spec("QORUSER", "MODELS", "ND", kModparmsType,
                           model_spec({"y"}, {"x"}, {"a", "b"}, "")),
            0);
  // A cancelled data set dialog fits nothing; then the data set is chosen, and OUTDATA names
  // the output data set, which the next fit writes.
  EXPECT_EQ(run("cmd FIT\nanswer DATASEL RC=-1\ncmd FIT\nanswer DATASEL RC=1 DSN=QORUSER.MDATA\n"
                "cmd OUTDATA\nanswer OUTSEL RC=1 DSN=QORUSER.NDOUT\ncmd FIT\ncmd DATAPLOT\n"
                "cmd CANCEL",
                'E', "ND"),
            0)
      << trimmed_line(fm);
  EXPECT_EQ(after(1), entry_text(3007));
  EXPECT_EQ(after(2), entry_text(3145, 2, "ND", "MODEL   "));
  EXPECT_EQ(after(3), entry_text(3213, "QORUSER.NDOUT"));
  EXPECT_EQ(xdfxst2("QORUSER", "NDOUT", -1, "DATA    "), 0);
  EXPECT_NE(after(5).find(".svg"), std::string::npos) << after(5);  // the input data plotted
  EXPECT_EQ(count_message(231, 111), 3);  // two fits' estimates and the plot
}

// The question about fitted parameters that no longer match comes only for a model that was
// fitted: a changed model never fitted is saved without it (the case above), a fitted one asks.
TEST_F(ModelWindow, AFittedModelAsksAboutItsFitBeforeAChangedSave) {
  put_lines("QORUSER", "MODELS", "FT", {"y = a + b*x;"});
  ASSERT_EQ(put_model_spec("QORUSER", "MODELS", "FT", kModparmsType,
                           model_spec({"y"}, {"x"}, {"a", "b"}, "")),
            0);
  EXPECT_EQ(run("cmd FIT\nanswer DATASEL RC=1 DSN=QORUSER.MDATA\ncmd I 1 z = a*x;\ncmd SAVE\n"
                "answer MSGDLG RC=1\ncmd CANCEL",
                'E', "FT"),
            0)
      << trimmed_line(fm);
  EXPECT_EQ(screen->dialogs, (std::vector<std::string>{"DATASEL", "MSGDLG"}));
  EXPECT_EQ(lines_of("QORUSER", "MODELS", "FT"),
            (std::vector<std::string>{"y = a + b*x;", "z = a*x;"}));
}

// A fit goes stale with the program only: after a new comment, or fit options and a variable
// map left as they were, the save asks nothing and stores the compiled model with the text.
TEST_F(ModelWindow, ACommentOrUnchangedOptionsKeepTheFit) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<std::string> dialogs;
  };
  const Case cases[] = {
      {"a comment", "cmd I 0 /* a note */\ncmd SAVE\ncmd CANCEL", {"DATASEL"}},
      {"fit options as they were",
       "cmd FITOPTS\nanswer FITSPEC RC=1\ncmd I 0 /* a note */\ncmd SAVE\ncmd CANCEL",
       {"DATASEL", "FITSPEC"}},
      {"a program change", "cmd I 1 z = a*x;\ncmd SAVE\nanswer MSGDLG RC=1\ncmd CANCEL",
       {"DATASEL", "MSGDLG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_lines("QORUSER", "MODELS", "FT", {"y = a + b*x;"});
    ASSERT_EQ(put_model_spec("QORUSER", "MODELS", "FT", kModparmsType,
                             model_spec({"y"}, {"x"}, {"a", "b"}, "")),
              0);
    EXPECT_EQ(run(std::string("cmd FIT\nanswer DATASEL RC=1 DSN=QORUSER.MDATA\n") + c.script,
                  'E', "FT"),
              0)
        << trimmed_line(fm);
    EXPECT_EQ(screen->dialogs, c.dialogs);
    // The compiled model stays only while the fit matches it.
    EXPECT_EQ(has_in("QORUSER", "MODELS", "FT", kModelType), c.dialogs.back() != "MSGDLG");
  }
}

// A save writes SOURCE, MODEL and the specification in one transaction: a write that fails at
// any point leaves every entry as it was, and the window shows 421/3426.
TEST_F(ModelWindow, ASaveThatFailsAnywhereChangesNothing) {
  for (int passing = 0; passing < 3; ++passing) {
    SCOPED_TRACE("writes that pass first: " + std::to_string(passing));
    platform::library::fail_after(platform::library::Fault::Write, passing);
    EXPECT_EQ(run("cmd I 1 z = a*x;\ncmd SAVE\nanswer MSGDLG RC=1\ncmd CANCEL", 'E', "M"), 0);
    platform::library::clear_faults();
    ASSERT_EQ(screen->boxes.size(), 1u);
    EXPECT_EQ(screen->boxes[0], entry_text(3426));
    EXPECT_EQ(lines_of("QORUSER", "MODELS", "M"), std::vector<std::string>{"y = a + b*x;"});
    EXPECT_FALSE(has_in("QORUSER", "MODELS", "M", kModelType));
    EXPECT_FALSE(has_in("QORUSER", "MODELS", "M", kModoutType));
    SLIST* kept = get_spec("QORUSER", "MODELS", "M", kModparmsType);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(mdle_text_item(find(kept, "MODSPEC"), "MODELFILE"), "");
  }
  // Without a fault the same save stores all of them.
  EXPECT_EQ(run("cmd I 1 z = a*x;\ncmd SAVE\nanswer MSGDLG RC=1\ncmd CANCEL", 'E', "M"), 0);
  EXPECT_EQ(lines_of("QORUSER", "MODELS", "M"),
            (std::vector<std::string>{"y = a + b*x;", "z = a*x;"}));
  EXPECT_TRUE(has_in("QORUSER", "MODELS", "M", kModelType));
}

// End offers only what it does: "Return to the editor" keeps the window and the new lines, for
// both of End's questions; a later save stores them.
TEST_F(ModelWindow, EndReturnKeepsTheWindowAndTheText) {
  EXPECT_EQ(run("cmd I 1 z = a*x;\ncmd END\nanswer MSGDLG RC=3\ncmd SAVE\nanswer MSGDLG RC=1\n"
                "cmd CANCEL",
                'E', "M"),
            0)
      << trimmed_line(fm);
  EXPECT_EQ(after(2), text_of(kMdleSet, 3007));
  EXPECT_EQ(lines_of("QORUSER", "MODELS", "M"),
            (std::vector<std::string>{"y = a + b*x;", "z = a*x;"}));
  // The text has an error: End's second question answered "Return" keeps it too.
  EXPECT_EQ(run("cmd I 2 w = = 1;\ncmd END\nanswer MSGDLG RC=1\nanswer MSGDLG RC=3\ncmd CANCEL",
                'E', "M"),
            0);
  EXPECT_EQ(after(2), text_of(kMdleSet, 3007));
  EXPECT_EQ(lines_of("QORUSER", "MODELS", "M").size(), 2u);
  // The questions carry the model editor's titles.
  for (const std::string& b : screen->boxes)
    EXPECT_EQ(b.find("compiled subroutine"), std::string::npos) << b;
}

// A fitted model opened and saved unchanged keeps its compiled model and asks nothing: the fit
// goes stale only with a change of the model text or its MODSPEC member.
TEST_F(ModelWindow, AFittedModelSavedUnchangedKeepsItsModel) {
  EXPECT_EQ(run("cmd FIT\ncmd SAVE\ncmd CANCEL", 'E', "M"), 0) << trimmed_line(fm);
  ASSERT_TRUE(has_in("QORUSER", "MODELS", "M", kModelType));
  EXPECT_EQ(run("cmd SAVE\ncmd CANCEL", 'E', "M"), 0) << trimmed_line(fm);
  EXPECT_TRUE(screen->dialogs.empty());
  EXPECT_TRUE(has_in("QORUSER", "MODELS", "M", kModelType));
}

// The compiled model is written inside the save's transaction: at no commit of a save does the
// catalog hold an entry of the editor's own, so a process killed there leaves none behind.
TEST_F(ModelWindow, ASaveLeavesNoEntryOfItsOwnAtAnyCommit) {
  int pauses = 0;
  std::vector<std::string> seen;
  platform::library::set_write_pause(true, [&] {
    ++pauses;
    XLHANDLE* h = nullptr;
    if (xlopen("QORUSER", "MODELS", -1, kXlInput, &h) == 0) {
      XLDIR* d = nullptr;
      if (xldopen(h, nullptr, &d) == 0) {
        XLENTRY e;
        while (xldread(d, &e) == 0) seen.push_back(std::string(e.name) + "." + e.type);
        xldclos(d);
      }
      xlclose(h);
    }
    platform::library::clear_faults();  // the write goes on
  });
  EXPECT_EQ(run("cmd I 1 z = a*x;\ncmd SAVE\nanswer MSGDLG RC=1\ncmd CANCEL", 'E', "M"), 0);
  platform::library::set_write_pause(false);
  EXPECT_EQ(pauses, 1);
  for (const std::string& n : seen) EXPECT_EQ(n.rfind("M.", 0), 0u) << n;
  EXPECT_TRUE(has_in("QORUSER", "MODELS", "M", kModelType));
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen("QORUSER", "MODELS", -1, kXlInput, &h), 0);
  EXPECT_NE(xlmfind(h, "QORMDLE_STAGING", -1, kModelType), 0);
  xlclose(h);
}

// ---- The dialogs' read-back rules ----

struct ModelDialogs : ModelTest {
  FMCOM fm{};
  char pathc[kMdleText], dsnc[84], intc[20];
  CMPTEXT path{kMdleText, 0, pathc}, dsn{84, 0, dsnc}, interval{20, 0, intc};
  char library[8];
  EditName catalog{}, entry{};
  std::int16_t desclen = 0;
  char description[kMdleDescription + 1] = {};

  void SetUp() override {
    ModelTest::SetUp();
    reset();
  }
  void reset() {
    std::memcpy(library, "QORUSER ", 8);
    catalog = name("MODELS");
    entry = name("M1");
    set(path, "/data/old");
    set(dsn, "OLD.DS");
    set(interval, "MONTH");
    std::strcpy(description, "old description");
    desclen = static_cast<std::int16_t>(std::strlen(description));
  }
  static void set(CMPTEXT& t, const std::string& s) {
    std::memcpy(t.text, s.data(), s.size());
    t.length = static_cast<std::uint16_t>(s.size());
  }
  static std::string str(const CMPTEXT& t) { return std::string(t.text, t.length); }
  std::string names() const {
    return cmpe::trimmed(library, 8) + "." + cmpe::name_text(&catalog) + "." +
           cmpe::name_text(&entry);
  }
};

TEST_F(ModelDialogs, ReadBackRules) {
  struct Case {
    const char* what;
    const char* script;
    std::function<int()> call;
    int result;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"DATASEL RC 1 with an empty PATH keeps the path and takes DSN",
       "answer DATASEL RC=1 PATH=\"\" DSN=QORUSER.MDATA",
       [&] { return mdledla(&fm, nullptr, 0, &path, &dsn); }, 1,
       [&] {
         EXPECT_EQ(str(path), "/data/old");
         EXPECT_EQ(str(dsn), "QORUSER.MDATA");
       }},
      {"OUTSEL RC 0 reads nothing back", "answer OUTSEL RC=0 PATH=/x DSN=A.B",
       [&] { return mdledlb(&fm, nullptr, 0, &path, &dsn); }, 0,
       [&] { EXPECT_EQ(str(dsn), "OLD.DS"); }},
      {"MODSAVE RC 3 changes only description and interval",
       "answer MODSAVE RC=3 LIBN=OTHER MEMN=CAT OBJN=ENT DESC=new INTV=WEEK",
       [&] {
         return mdledls(&fm, nullptr, library, &catalog, &entry, kModparmsType, &desclen,
                        description, &interval);
       },
       3,
       [&] {
         EXPECT_EQ(names(), "QORUSER.MODELS.M1");
         EXPECT_EQ(std::string(description), "new");
         EXPECT_EQ(str(interval), "WEEK");
       }},
      {"MODSAVE RC 1 takes the names", "answer MODSAVE RC=1 LIBN=OTHER MEMN=CAT OBJN=ENT",
       [&] {
         return mdledls(&fm, nullptr, library, &catalog, &entry, kModparmsType, &desclen,
                        description, &interval);
       },
       1, [&] { EXPECT_EQ(names(), "OTHER.CAT.ENT"); }},
      {"RISKSAVE RC 1 without NAME empties the entry",
       "answer RISKSAVE RC=1 ENVLIB=QORUSER ENVNAME=ENV1 NAME=\"\"",
       [&] {
         return mdledlw(&fm, nullptr, 3, library, &catalog, &entry, kModparmsType, &desclen,
                        description, &interval);
       },
       1,
       [&] {
         EXPECT_EQ(names(), "QORUSER.ENV1.");
         EXPECT_EQ(entry.length, 0);
         EXPECT_EQ(desclen, 0);
       }},
      {"an interval of 25 characters becomes 20",
       "answer RISKSAVE RC=1 ENVLIB=QORUSER ENVNAME=ENV1 NAME=M2 "
       "INTERVAL=ABCDEFGHIJKLMNOPQRSTUVWXY",
       [&] {
         return mdledlw(&fm, nullptr, 3, library, &catalog, &entry, kModparmsType, &desclen,
                        description, &interval);
       },
       1, [&] { EXPECT_EQ(str(interval), "ABCDEFGHIJKLMNOPQRST"); }},
      {"RISKOPEN takes the names from the property list",
       "answer RISKOPEN RC=1 ENVLIB=LIB2 ENVNAME=ENV2 NAME=M3",
       [&] { return mdledlr(&fm, nullptr, 3, library, &catalog, &entry, kModparmsType); }, 1,
       [&] { EXPECT_EQ(names(), "LIB2.ENV2.M3"); }},
      {"a cancelled RISKOPEN changes nothing", "answer RISKOPEN RC=-1 ENVLIB=LIB2 NAME=X",
       [&] { return mdledlr(&fm, nullptr, 3, library, &catalog, &entry, kModparmsType); }, -1,
       [&] { EXPECT_EQ(names(), "QORUSER.MODELS.M1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    use_script(c.script);
    EXPECT_EQ(c.call(), c.result);
    c.check();
  }
}

TEST_F(ModelDialogs, FiveButtonLabelsGiveFourAndTheBoxPassesThem) {
  EXPECT_EQ(cmpe::button_labels("One, Two , Three,Four, Five"),
            (std::vector<std::string>{"One", "Two", "Three", "Four"}));
  std::vector<std::string> labels;
  scr::register_dialog({"QORHELP.MODEL.MSGDLG.FRAME",
                        [&](scr::Screen&, const std::string&, SLIST* args) {
                          int id = 0;
                          EXPECT_EQ(slgnl(args, "PBLIST", -1, &id), 0);
                          for (int i = 1; i <= slnitm(slistp(nullptr, id)); ++i) {
                            char v[64] = {};
                            slstrng(slistp(nullptr, id), i, v, sizeof v);
                            labels.emplace_back(v);
                          }
                          return 2;
                        },
                        nullptr});
  EXPECT_EQ(mdledl3(&fm, nullptr, 3300, 'W', kMdleYesNo, 101), 2);
  scr::register_dialog({"QORHELP.MODEL.MSGDLG.FRAME", nullptr, nullptr});
  EXPECT_EQ(labels, (std::vector<std::string>{"Yes", "No"}));
}

// A frame that cannot run: the data set dialogs answer 0 and their argument list is freed.
TEST_F(ModelDialogs, ADataSetDialogThatCannotRunFreesItsList) {
  for (const char* frame :
       {"QORHELP.MODEL.DATASEL.FRAME", "QORHELP.MODEL.OUTSEL.FRAME", "QORHELP.WNV.DSETSEL.FRAME"}) {
    SCOPED_TRACE(frame);
    int seen = 0;
    scr::register_dialog({frame,
                          [&](scr::Screen&, const std::string&, SLIST* args) {
                            seen = slid(args);
                            return -20;  // the host's code: the frame did not run
                          },
                          nullptr});
    int rc = std::string(frame).find("DSETSEL") != std::string::npos ? mdledld(&fm, nullptr, &dsn)
             : std::string(frame).find("OUTSEL") != std::string::npos
                 ? mdledlb(&fm, nullptr, 0, &path, &dsn)
                 : mdledla(&fm, nullptr, 0, &path, &dsn);
    scr::register_dialog({frame, nullptr, nullptr});
    EXPECT_EQ(rc, 0);
    ASSERT_NE(seen, 0);
    EXPECT_EQ(slistp(nullptr, seen), nullptr);
    EXPECT_EQ(str(dsn), "OLD.DS");
  }
}

}  // namespace
}  // namespace qor::test
