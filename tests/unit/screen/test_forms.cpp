// The form engine driven by keys (each field kind, the buttons, Esc, the answer read back into
// the list), the dialogs' form tables, and the same answers from a form and from a script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/screen.h"
#include "platform/kernel/log_sink.h"
#include "platform/library/librefs.h"
#include "platform/screen/form.h"
#include "platform/screen/screen.h"
#include "tests/screen/list_dump.h"

namespace qor {
namespace {

namespace scr = platform::screen;
using scr::Field;
using scr::FieldKind;
using scr::FormLayout;

// The pool is created on the first call and shared by the lists of all the tests in the run. Tests
// delete their lists with sldel and leave the pool alone.
SLPOOL* pool() {
  static SLPOOL* p = slpool_new(8);
  return p;
}

// slnewl returns the new list's id and hands back the pointer through its last argument. Only the
// pointer is needed here; add_sublist also uses the id.
SLIST* new_list() {
  SLIST* l = nullptr;
  slnewl(pool(), 0, &l);
  return l;
}

using testing_lists::dump;

// The item name doubles as the label, so a test that needs a different label sets it afterwards.
Field field(const char* item, FieldKind kind, int width = 10) {
  Field f;
  f.item = item;
  f.label = item;
  f.kind = kind;
  f.width = width;
  return f;
}

// Every case puts a single field on a form, plays its keys and checks the return code together
// with the items answered. An unfinished or cancelled form must answer -1 and no items.
TEST(FormEngine, EachFieldKindTakesItsKeysAndAnswersItsItem) {
  std::setlocale(LC_CTYPE, "C.UTF-8");  // as a terminal's locale: keys are characters
  struct Case {
    const char* what;
    Field field;
    const char* start;  // the item's first value ("" : absent)
    const char* keys;
    int rc;
    const char* value;  // the item answered (null: no item answered)
  };
  // Three rows in a height of two make the third row reachable only by scrolling. The first text
  // of a row is what is shown and the second is the value answered.
  Field table = field("PICK", FieldKind::Table);
  table.rows = {{"first row", "A"}, {"second row", "B"}, {"third row", "C"}};
  table.height = 2;
  // A choice answers the value paired with its label, so stepping right from "No" answers "1" and
  // not "Yes". Stepping left from the first choice wraps round to "2".
  Field choice = field("APPEND", FieldKind::Choice);
  choice.choices = {{"No", "0"}, {"Yes", "1"}, {"Maybe", "2"}};
  // In the delete case the cursor goes from the end of "abcd" to between b and c; <del> removes c,
  // one more <left> and <bs> remove a, and Z goes in front of "bd". In the lone "-" case Enter is
  // refused and the keys then run out, which gives -1.
  const Case cases[] = {
      {"text replaced", field("NAME", FieldKind::Text), "OLD", "<bs><bs><bs>NEW<enter>", 1, "NEW"},
      {"text edited at both ends", field("NAME", FieldKind::Text), "ab", "<home>X<end>Y<enter>", 1,
       "XabY"},
      {"text delete and arrows", field("NAME", FieldKind::Text), "abcd",
       "<left><left><del><left><bs>Z<enter>", 1, "Zbd"},
      {"text longer than the field", field("NAME", FieldKind::Text, 3), "", "abcdef<enter>", 1,
       "abcdef"},
      {"utf-8 text", field("NAME", FieldKind::Text), "", "\xc3\xbcn\xc3\xaf<bs>i<enter>", 1,
       "\xc3\xbcni"},
      {"number keeps number characters", field("N", FieldKind::Number), "", "1x2.5e1<enter>", 1,
       "12.5e1"},
      {"number from a numeric item", field("N", FieldKind::Number), "#7", "<bs>8<enter>", 1, "8"},
      {"a text that is not a number does not finish", field("N", FieldKind::Number), "#7",
       "<bs>-<enter>", -1, nullptr},
      {"choice steps right", choice, "#0", "<right><enter>", 1, "1"},
      {"choice wraps left", choice, "#0", "<left><enter>", 1, "2"},
      {"choice steps with space", choice, "#1", "  <enter>", 1, "0"},
      {"choice starts at the item's value", choice, "#2", "<enter>", 1, "2"},
      {"table picks a row", table, "", "<down><down><enter>", 1, "C"},
      {"table stops at the ends", table, "", "<down><down><down><down><up><enter>", 1, "B"},
      {"table starts at the item's value", table, "B", "<pgdn><home><down><enter>", 1, "B"},
      {"esc cancels", field("NAME", FieldKind::Text), "OLD", "NEW<esc>", -1, nullptr},
      {"the second button answers -1", field("NAME", FieldKind::Text), "OLD", "X<tab><tab><enter>",
       -1, nullptr},
      {"keys run out", field("NAME", FieldKind::Text), "OLD", "X", -1, nullptr},
  };
  for (const Case& c : cases) {
    SLIST* list = new_list();
    std::string start = c.start;
    // A leading '#' marks a numeric item: "#7" inserts the number 7, while any other non-empty
    // start goes in as text. This lets number and choice fields be tested against numeric list
    // items.
    if (!start.empty() && start[0] == '#') {
      EXPECT_EQ(slinsd(list, std::atof(start.c_str() + 1), c.field.item.c_str(), -1, kSlAppend), 0);
    } else if (!start.empty()) {
      EXPECT_EQ(slinsc(list, start.c_str(), -1, c.field.item.c_str(), -1, kSlAppend), 0);
    }
    // button_rc gives the return code by button position, so OK answers 1 and Cancel -1. Without
    // it the answer is the button's position, as the button test further down relies on.
    FormLayout layout;
    layout.title = "T";
    layout.fields = {c.field};
    layout.buttons = {"OK", "Cancel"};
    layout.button_rc = {1, -1};
    scr::Form form(layout, list);
    scr::Answer a = scr::run_form_keys(form, scr::keys_of(c.keys));
    EXPECT_EQ(a.rc, c.rc) << c.what;
    // The items of the answer are checked and not the list, because run_form_keys returns them
    // without applying them.
    if (c.value) {
      ASSERT_EQ(a.items.size(), 1u) << c.what;
      EXPECT_EQ(a.items[0].first, c.field.item) << c.what;
      EXPECT_EQ(a.items[0].second, c.value) << c.what;
    } else {
      EXPECT_TRUE(a.items.empty()) << c.what;
    }
    sldel(list, 0);
  }
}

// The keys are fed one by one instead of through run_form_keys, so that the form can be examined
// while it is still open.
TEST(FormEngine, ANumberFieldRefusesToFinishUntilItHoldsANumber) {
  FormLayout layout;
  layout.fields = {field("N", FieldKind::Number)};
  scr::Form form(layout, nullptr);
  // key returns false while the form stays open. A lone minus may be typed, since a number can
  // begin with it, but Enter must not accept it.
  EXPECT_FALSE(form.key({scr::Key::Char, L'-'}));
  EXPECT_FALSE(form.key({scr::Key::Enter, 0}));
  EXPECT_NE(form.problem().find("\"-\""), std::string::npos) << form.problem();
  // The refusal must also appear in the drawn box, not just in problem(), or the user would see
  // Enter do nothing.
  bool shown = false;
  for (const std::wstring& l : form.render(60).lines)
    shown |= scr::to_utf8(l).find("is not a number") != std::string::npos;
  EXPECT_TRUE(shown);
  // The refused text stays in the field, so typing 4 completes it to "-4". Once the form finishes,
  // the problem text must be empty again.
  for (const auto& k : scr::keys_of("4<enter>")) form.key(k);
  ASSERT_TRUE(form.done());
  EXPECT_TRUE(form.problem().empty());
  EXPECT_EQ(form.answer().items.at(0).second, "-4");
}

// The text field and the table share the item OBJN, so picking a row replaces OLD in the text
// field and the answer holds that item once. TYPN is read-only: it is left out of the answer, but
// value() still gives its text.
TEST(FormEngine, APickedRowFillsTheTextFieldOfItsItemAndReadOnlyFieldsAreNotAnswered) {
  FormLayout layout;
  Field name = field("OBJN", FieldKind::Text);
  Field type = field("TYPN", FieldKind::Text);
  type.read_only = true;
  Field rows = field("OBJN", FieldKind::Table);
  rows.rows = {{"M1  first", "M1"}, {"M2  second", "M2"}};
  layout.fields = {name, type, rows};
  SLIST* list = new_list();
  EXPECT_EQ(slinsc(list, "OLD", -1, "OBJN", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "MODEL", -1, "TYPN", -1, kSlAppend), 0);
  scr::Form form(layout, list);
  // One tab takes the focus from OBJN past the read-only field to the table. OLD matches no row,
  // so the table starts at M1 and <down> selects M2.
  scr::Answer a = scr::run_form_keys(form, scr::keys_of("<tab><down><enter>"));
  EXPECT_EQ(a.rc, 1);
  ASSERT_EQ(a.items.size(), 1u);
  EXPECT_EQ(a.items[0], (std::pair<std::string, std::string>("OBJN", "M2")));
  EXPECT_EQ(form.value("TYPN"), "MODEL");
  sldel(list, 0);
}

// With five rows and a height of two, the last possible first row is r4, where <end> and repeated
// <pgdn> both stop. A page step moves two rows, so <pgup> from r4 shows r2.
TEST(FormEngine, ATableWithoutAnItemIsAPageThatTheKeysScroll) {
  FormLayout layout;
  Field page = field("", FieldKind::Table);
  for (const char* r : {"r1", "r2", "r3", "r4", "r5"}) page.rows.push_back({r, ""});
  page.height = 2;
  layout.fields = {page};
  layout.write_back = false;
  struct Case {
    const char* keys;
    const char* first;  // the first row shown
  } cases[] = {{"", "r1"},
               {"<down>", "r2"},
               {"<up><up>", "r1"},
               {"<pgdn>", "r3"},
               {"<end>", "r4"},
               {"<pgdn><pgdn><pgdn>", "r4"},
               {"<end><home>", "r1"},
               {"<end><pgup>", "r2"}};
  for (const Case& c : cases) {
    scr::Form form(layout, nullptr);
    for (const auto& k : scr::keys_of(c.keys)) form.key(k);
    scr::FormView v = form.render(40);
    EXPECT_EQ(scr::to_utf8(v.lines[1]).substr(0, 6), std::string("|   ") + c.first) << c.keys;
    EXPECT_EQ(scr::to_utf8(v.lines[1]).find('>'), std::string::npos) << c.keys;
  }
}

TEST(FormEngine, ButtonsSplitAtCommasAtMostFourAndTheChosenOneIsTheAnswer) {
  // Labels lose the blanks around them and those after the fourth are dropped, so "More"
  // disappears.
  EXPECT_EQ(scr::button_labels("Yes, No ,Cancel,Help,More"),
            (std::vector<std::string>{"Yes", "No", "Cancel", "Help"}));
  EXPECT_EQ(scr::button_labels("OK"), (std::vector<std::string>{"OK"}));
  // Both the two characters %n and a real newline start a new line.
  EXPECT_EQ(scr::message_lines("one%ntwo\nthree"),
            (std::vector<std::string>{"one", "two", "three"}));
  // The answer is the button's position counted from 1. <left> and <btab> wrap from the first
  // button to the third, and keys that mean nothing to buttons, such as x and <down>, leave the
  // choice unchanged.
  struct Case {
    const char* keys;
    int rc;
  } cases[] = {{"<enter>", 1},           {"<right><enter>", 2}, {"<left><enter>", 3},
               {"<tab><tab><enter>", 3}, {"<btab><enter>", 3},  {"<esc>", -1},
               {"x<down><enter>", 1}};
  for (const Case& c : cases) {
    FormLayout layout;
    layout.lines = {"Save the changes?"};
    layout.buttons = scr::button_labels("Yes,No,Cancel");
    // With write_back off the answer carries only the return code, which the check for empty items
    // confirms.
    layout.write_back = false;
    scr::Form form(layout, nullptr);
    scr::Answer a = scr::run_form_keys(form, scr::keys_of(c.keys));
    EXPECT_EQ(a.rc, c.rc) << c.keys;
    EXPECT_TRUE(a.items.empty()) << c.keys;
  }
}

TEST(FormEngine, TheBoxShowsTitleLinesFieldsAndTheFocusedButton) {
  FormLayout layout;
  layout.title = "Save as";
  layout.lines = {"A line of text"};
  // The width of 8 is visible in the drawing: WORK takes four positions and underscores fill the
  // other four.
  layout.fields = {field("LIBN", FieldKind::Text, 8)};
  layout.fields[0].label = "Library";
  layout.buttons = {"Save", "Cancel"};
  SLIST* list = new_list();
  EXPECT_EQ(slinsc(list, "WORK", -1, "LIBN", -1, kSlAppend), 0);
  scr::Form form(layout, list);
  scr::FormView v = form.render(78);
  std::vector<std::string> lines;
  for (const std::wstring& l : v.lines) {
    // Lines of equal length keep the right border straight, so a title or field of another length
    // must not change the width of its own line.
    EXPECT_EQ(l.size(), v.lines[0].size());
    lines.push_back(scr::to_utf8(l));
  }
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("+- Save as -", 0), 0u) << lines[0];
  EXPECT_NE(lines[1].find("A line of text"), std::string::npos);
  EXPECT_NE(lines[3].find("Library : WORK____"), std::string::npos) << lines[3];
  EXPECT_EQ(v.cursor_row, 3);  // the cursor after WORK in the focused field
  // The cursor column is the position just after the K, so the four characters before it must be
  // the field's text.
  EXPECT_EQ(lines[3].substr(v.cursor_column - 4, 4), "WORK");
  // Tab moves the focus from the only field to the first button. The brackets around Save mark it,
  // and the highlight must point to the same row, the one above the bottom border.
  form.key({scr::Key::Tab, 0});
  v = form.render(78);
  std::string buttons = scr::to_utf8(v.lines[v.lines.size() - 2]);
  EXPECT_NE(buttons.find("[Save]  Cancel "), std::string::npos) << buttons;
  EXPECT_EQ(v.lines.back().front(), L'+');
  ASSERT_EQ(v.highlight.size(), 1u);
  EXPECT_EQ(v.highlight[0].row, static_cast<int>(v.lines.size()) - 2);
  sldel(list, 0);
}

// ---- Window menus ----

TEST(WindowMenus, EachEditorsMenuGivesItsCodesAndItemStatesComeFromTheWindow) {
  // codes is only a selection, which must appear in this order, while count covers the whole menu.
  // The second case shows that names match in any case and with a trailing blank.
  struct Case {
    const char* library;
    const char* catalog;
    const char* entry;
    std::vector<int> codes;  // some of its items, in order
    std::size_t count;
  } cases[] = {
      {"QORHELP", "RSKACT", "BLDCMP", {3008, 9901, 9902, 6020, 9920, 3001}, 12},
      {"qorhelp ", "rskact", "bldact", {3008, 9901, 9902, 9903, 6020, 9920, 3001}, 12},
      {"QORHELP", "MODEL", "BLDMOD", {9901, 9902, 9903, 9904, 9905, 9906, 9919, 9920, 3001}, 28},
  };
  FMCOM fm{};
  for (const Case& c : cases) {
    XUWINDOW* w = yurgwnd(&fm, "T", 0, "");
    ASSERT_EQ(xusmenu(w, c.library, c.catalog, c.entry), 0) << c.entry;
    // Item 9902 is greyed in the window before the menu is read, so window_menu must report it as
    // the only unavailable item.
    ASSERT_EQ(yugritm(w, 9902, 1), 0);
    std::vector<scr::MenuItem> items;
    ASSERT_TRUE(scr::window_menu(w, &items)) << c.entry;
    EXPECT_EQ(items.size(), c.count) << c.entry;
    // The index moves on only when the next expected code turns up, so other items may stand in
    // between. It reaches the end of codes only if they were all found in order.
    std::size_t at = 0;
    for (const scr::MenuItem& i : items) {
      if (at < c.codes.size() && i.code == c.codes[at]) ++at;
      EXPECT_EQ(i.available, i.code != 9902) << c.entry << " " << i.code;
      EXPECT_FALSE(i.label.empty()) << i.code;
    }
    EXPECT_EQ(at, c.codes.size()) << c.entry;
    xufrwnd(w);
  }
  // A new window is used because the windows of the loop are freed. window_menu returns false both
  // before a menu is set and after setting one has failed.
  XUWINDOW* w = yurgwnd(&fm, "T", 0, "");
  std::vector<scr::MenuItem> items;
  EXPECT_FALSE(scr::window_menu(w, &items));  // no menu set
  EXPECT_EQ(xusmenu(w, "QORHELP", "MODEL", "NOSUCH"), -1);
  EXPECT_FALSE(scr::window_menu(w, &items));
  xufrwnd(w);
  EXPECT_EQ(xusmenu(w, "QORHELP", "MODEL", "BLDMOD"), -1);  // a freed window
}

// Items 2, 4 and 5 are the only ones that can be selected. Movement skips the others and stops at
// the first and last available item instead of wrapping, and <esc> gives code 0.
TEST(WindowMenus, KeysMoveOverTheAvailableItemsOnly) {
  std::vector<scr::MenuItem> items = {{1, "one", false}, {2, "two", true},  {3, "three", false},
                                      {4, "four", true}, {5, "five", true}, {6, "six", false}};
  struct Case {
    const char* keys;
    int code;
  } cases[] = {
      {"<enter>", 2},                    // the first available item is selected at the start
      {"<down><enter>", 4},              // three is skipped
      {"<down><down><down><enter>", 5},  // six cannot be reached
      {"<up><enter>", 2},                // one cannot be reached
      {"<end><enter>", 5},
      {"<end><home><enter>", 2},
      {"<pgdn><enter>", 5},
      {"<end><pgup><enter>", 2},
      {"<down><esc>", 0},
      {"x<enter>", 2},
  };
  for (const Case& c : cases) {
    scr::Menu menu(items);
    // The menu is finished by the first key for which key returns true, so the rest of the keys
    // are not sent.
    for (const auto& k : scr::keys_of(c.keys))
      if (menu.key(k)) break;
    EXPECT_TRUE(menu.done()) << c.keys;
    EXPECT_EQ(menu.code(), c.code) << c.keys;
  }
  scr::Menu menu(items);
  // The height of 4 includes the top and bottom borders. Row 1 shows the unavailable "one" dimmed
  // and row 2 the selected "two" highlighted.
  scr::FormView v = menu.render(4);  // two rows of items at a time
  ASSERT_EQ(v.lines.size(), 4u);
  EXPECT_NE(scr::to_utf8(v.lines[1]).find("one"), std::string::npos);
  ASSERT_EQ(v.dim.size(), 1u);
  EXPECT_EQ(v.dim[0].row, 1);
  ASSERT_EQ(v.highlight.size(), 1u);
  EXPECT_EQ(v.highlight[0].row, 2);  // two
  // End selects "five", the last available item, and the view scrolls just far enough to show it:
  // "four" and "five" are drawn, not "six".
  menu.key({scr::Key::End, 0});
  v = menu.render(4);
  EXPECT_NE(scr::to_utf8(v.lines[1]).find("four"), std::string::npos);
  EXPECT_NE(scr::to_utf8(v.lines[2]).find("five"), std::string::npos);
}

// ---- The dialogs' forms ----

struct DialogForms : ::testing::Test {
  std::filesystem::path dir;
  std::filesystem::path old_cwd;
  void SetUp() override {
    // The process id and the test name make the directory unique, so tests running in parallel do
    // not disturb one another's files.
    dir = std::filesystem::temp_directory_path() /
          ("qor_forms_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "lib");
    ASSERT_EQ(platform::assign_libref("FLIB", (dir / "lib").string()), 0);
    // The file dialog and the relative names in these tests depend on the working directory, so it
    // is moved into the test's own directory and the old one kept for TearDown.
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    platform::clear_message_events();
  }
  void TearDown() override {
    // The working directory is restored and the libref cleared before the directory behind them is
    // removed.
    std::filesystem::current_path(old_cwd);
    platform::clear_libref("FLIB");
    ::unsetenv("QOR_HELP_PATH");
    std::filesystem::remove_all(dir);
  }
};

// A list with a sublist of character items.
void add_sublist(SLIST* list, const char* name, const std::vector<std::string>& texts) {
  // The sublist is filled first and then attached to its parent by id under the given name. Its
  // texts have no names, so their order is what identifies them.
  SLIST* sub = nullptr;
  int id = slnewl(pool(), 0, &sub);
  for (const std::string& t : texts) EXPECT_EQ(slinsc(sub, t.c_str(), -1, "", 0, kSlAppend), 0);
  EXPECT_EQ(slinsl(list, id, name, -1, kSlAppend), 0);
}

// The texts cover the cases the dialog must handle: a %n inside a message, button labels with
// blanks around them, and a fifth button that has to be dropped.
SLIST* message_list() {
  SLIST* l = new_list();
  add_sublist(l, "MSGLIST", {"The text was changed.%nSave it?", "Second message"});
  EXPECT_EQ(slinsc(l, "W", -1, "WTYPE", -1, kSlAppend), 0);
  add_sublist(l, "PBLIST", {"Yes", " No", "Cancel ", "Help", "More"});
  EXPECT_EQ(slinsc(l, "Model editor", -1, "WNAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsi(l, 0, "RC", -1, kSlAppend), 0);
  return l;
}

TEST_F(DialogForms, TheMessageDialogShowsItsLinesAndAtMostFourButtons) {
  SLIST* l = message_list();
  FormLayout layout;
  // form_for finds the layout by the entry name within the four-part name; the bare "MSGDLG"
  // further down works as well. It returns false for a name it has no form for.
  ASSERT_TRUE(scr::form_for("QORHELP.RSKACT.MSGDLG.FRAME", l, &layout));
  EXPECT_EQ(layout.title, "Model editor");
  EXPECT_EQ(layout.lines,
            (std::vector<std::string>{"The text was changed.", "Save it?", "Second message"}));
  EXPECT_EQ(layout.buttons, (std::vector<std::string>{"Yes", "No", "Cancel", "Help"}));
  // Three short lines are drawn as plain text, so there are no fields. The thirty lines below
  // become one table field instead.
  EXPECT_TRUE(layout.fields.empty());
  EXPECT_FALSE(layout.write_back);
  FormLayout none;
  EXPECT_FALSE(scr::form_for("QORHELP.X.NOSUCH.FRAME", l, &none));
  sldel(l, 0);

  // Many lines (a check's messages) scroll in a list; the focus still starts on the buttons.
  SLIST* many = new_list();
  std::vector<std::string> texts;
  for (int i = 1; i <= 30; ++i) texts.push_back("error " + std::to_string(i));
  add_sublist(many, "MSGLIST", texts);
  add_sublist(many, "PBLIST", {"OK"});
  // A blank window name must give an empty title, not a title made of a blank.
  EXPECT_EQ(slinsc(many, " ", -1, "WNAME", -1, kSlAppend), 0);
  FormLayout long_layout;
  ASSERT_TRUE(scr::form_for("MSGDLG", many, &long_layout));
  EXPECT_EQ(long_layout.title, "");
  ASSERT_EQ(long_layout.fields.size(), 1u);
  EXPECT_EQ(long_layout.fields[0].rows.size(), 30u);
  scr::Form form(long_layout, many);
  EXPECT_LE(form.render(78).lines.size(), 20u);  // fits a 24-row terminal
  EXPECT_EQ(scr::run_form_keys(form, scr::keys_of("<enter>")).rc, 1);
  scr::Form scrolled(long_layout, many);
  // Tab moves the focus from the button to the list and End scrolls it to the last row, which the
  // first page does not show.
  for (const auto& k : scr::keys_of("<tab><end>")) scrolled.key(k);
  bool last = false;
  for (const std::wstring& line : scrolled.render(78).lines)
    last |= scr::to_utf8(line).find("error 30") != std::string::npos;
  EXPECT_TRUE(last);
  sldel(many, 0);
}

TEST_F(DialogForms, TheOpenDialogOffersTheCatalogsEntriesOfTheMemberType) {
  // The entries are saved in reverse order, yet the rows are expected as M1 and then M2, so the
  // dialog must not rely on the order of saving.
  for (const char* e : {"M2", "M1"}) {
    XNEBUF* b = xneinit(0, 80, 0);
    EXPECT_NE(xnewrit(b, "x", 1), -1);
    ASSERT_EQ(xnesave(b, "FLIB", "MODELS", e, "SOURCE", (std::string("model ") + e).c_str()), 0);
    xnequit(b);
  }
  SLIST* l = new_list();
  EXPECT_EQ(slinsc(l, "FLIB", -1, "LIBN", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(l, "MODELS", -1, "MEMN", -1, kSlAppend), 0);
  // Length 0 inserts an empty text, so the item exists but no entry is chosen when the form opens.
  EXPECT_EQ(slinsc(l, "", 0, "OBJN", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(l, "SOURCE", -1, "TYPN", -1, kSlAppend), 0);
  FormLayout layout;
  ASSERT_TRUE(scr::form_for("QORHELP.MODEL.MODOPEN.FRAME", l, &layout));
  ASSERT_EQ(layout.fields.back().kind, FieldKind::Table);
  const auto& rows = layout.fields.back().rows;
  ASSERT_EQ(rows.size(), 2u);
  // The row's value is the bare entry name that goes into OBJN. The shown text adds the
  // description given to xnesave.
  EXPECT_EQ(rows[0].value, "M1");
  EXPECT_EQ(rows[0].shown.rfind("M1 ", 0), 0u);
  EXPECT_NE(rows[0].shown.find("model M1"), std::string::npos);
  scr::Form form(layout, l);
  // Three tabs lead from the library field through the catalog and object fields to the table,
  // where <down> goes from M1 to M2.
  scr::Answer a = scr::run_form_keys(form, scr::keys_of("<tab><tab><tab><down><enter>"));
  EXPECT_EQ(a.rc, 1);
  EXPECT_EQ(form.value("OBJN"), "M2");

  // Another catalog typed: the list shows its entries once it has the focus.
  XNEBUF* b = xneinit(0, 80, 0);
  EXPECT_NE(xnewrit(b, "x", 1), -1);
  ASSERT_EQ(xnesave(b, "FLIB", "OTHER", "Z9", "SOURCE", "other"), 0);
  xnequit(b);
  // The first answer was not applied to the list, so this form starts with MODELS again and six
  // <bs> clear the name before OTHER is typed. Z9 is the only entry there, so <down> stays on it.
  scr::Form other(layout, l);
  a = scr::run_form_keys(other, scr::keys_of("<tab><end><bs><bs><bs><bs><bs><bs>OTHER<tab><tab>"
                                             "<down><enter>"));
  EXPECT_EQ(a.rc, 1);
  EXPECT_EQ(other.value("MEMN"), "OTHER");
  EXPECT_EQ(other.value("OBJN"), "Z9");
  bool shown = false;
  for (const std::wstring& line : other.render(78).lines)
    shown |= scr::to_utf8(line).find("Z9") != std::string::npos;
  EXPECT_TRUE(shown);
  sldel(l, 0);
}

TEST_F(DialogForms, TheHelpDialogShowsThePageOfItsTopic) {
  std::filesystem::create_directories(dir / "help");
  std::ofstream(dir / "help" / "MPE.txt") << "The model editor\n\nF1 help\n";
  ::setenv("QOR_HELP_PATH", (dir / "help").c_str(), 1);
  // The topic is put in upper case before the lookup, so "mpe" finds MPE.txt and the message for
  // an unknown topic shows it in capitals. The return code is 0 when a page was shown and 1 when
  // there was none.
  struct Case {
    const char* topic;
    int rc;
    const char* first;
  } cases[] = {{"MPE", 0, "The model editor"},
               {"mpe", 0, "The model editor"},
               {"METHOD2", 1, "There is no help page for the topic METHOD2."},
               {"../help/MPE", 1, "There is no help page for the topic ../HELP/MPE."}};
  for (const Case& c : cases) {
    SLIST* l = new_list();
    EXPECT_EQ(slinsc(l, c.topic, -1, "TOPIC", -1, kSlAppend), 0);
    EXPECT_EQ(slinsi(l, 0, "RC", -1, kSlAppend), 0);
    FormLayout layout;
    ASSERT_TRUE(scr::form_for("QORHELP.RISKUI.RISKHELP.QAX", l, &layout));
    // A page arrives as one scrolling field and a missing page as one plain line, so exactly one
    // of the two is present and the first text is taken from whichever it is.
    ASSERT_EQ(layout.fields.size() + layout.lines.size(), 1u) << c.topic;
    std::string first = layout.fields.empty() ? layout.lines[0] : layout.fields[0].rows.at(0).shown;
    EXPECT_EQ(first, c.first) << c.topic;
    scr::Form form(layout, l);
    EXPECT_EQ(scr::run_form_keys(form, scr::keys_of("<down><enter>")).rc, c.rc) << c.topic;
    sldel(l, 0);
  }
}

// QOR_HELP_PATH is not set here, and TearDown clears it after each test of this fixture, so the
// pages come from the default place. More than five rows rules out the one-line message for a
// missing page.
TEST_F(DialogForms, TheShippedHelpPagesExistForTheEditorsTopics) {
  for (const char* topic : {"SUBROUTINE2", "MPE", "METHOD2"}) {
    SLIST* l = new_list();
    EXPECT_EQ(slinsc(l, topic, -1, "TOPIC", -1, kSlAppend), 0);
    FormLayout layout;
    ASSERT_TRUE(scr::form_for("RISKHELP", l, &layout));
    ASSERT_EQ(layout.fields.size(), 1u) << topic;
    EXPECT_GT(layout.fields[0].rows.size(), 5u) << topic;
    sldel(l, 0);
  }
}

// The same dialog answered by keys on its form and by a script's answer line leaves the same
// list and the same RC.
TEST_F(DialogForms, KeysOnTheFormAndTheScriptsAnswerGiveTheSameList) {
  // The file dialog lists these from the working directory through the filter *.txt, which leaves
  // c.log out. One <down> goes from a.txt to b.txt, the PATH in the script's answer.
  std::ofstream(dir / "a.txt") << "a\n";
  std::ofstream(dir / "b.txt") << "b\n";
  std::ofstream(dir / "c.log") << "c\n";
  // The keys and the answer line of a case must describe the same outcome. For ACTSAVE three <bs>
  // cut A_ONE to A_ and NEW makes it A_NEW; in the cancelled MODSAVE the typed X must not reach
  // the list, so its answer line names no items.
  struct Case {
    const char* entry;
    const char* keys;
    const char* answer;
  } cases[] = {
      {"QORHELP.MODEL.MSGDLG.FRAME", "<right><enter>", "answer MSGDLG RC=2"},
      {"QORHELP.RSKACT.MSGDLG.FRAME", "<esc>", "answer MSGDLG RC=-1"},
      {"QORHELP.MODEL.MODSAVE.FRAME", "<tab><tab><bs><bs>P2<tab>new description<enter>",
       "answer MODSAVE RC=1 LIBN=WORK MEMN=PROGS OBJN=P2 DESC=\"new description\""},
      {"QORHELP.MODEL.MODSAVE.FRAME", "<tab><tab>X<tab><tab><tab><enter>", "answer MODSAVE RC=-1"},
      {"QORHELP.MODEL.MODOPEN.FRAME", "<tab><bs><bs><bs><bs><bs>OTHER<enter>",
       "answer MODOPEN RC=1 LIBN=WORK MEMN=OTHER OBJN=P1"},
      {"QORHELP.HOST.FILE.FRAME", "<tab><down><enter>", "answer FILE RC=1 PATH=b.txt"},
      {"QORHELP.RSKACT.ACTSAVE.FRAME", "<bs><bs><bs>NEW<enter>",
       "answer ACTSAVE RC=1 ACTION=A_NEW"},
      {"QORHELP.RSKACT.ACTOPEN.FRAME", "<tab><down><down><enter>",
       "answer ACTOPEN RC=1 ACTION=C_THIRD"},
      {"QORHELP.HOST.PRINTOPTS.FRAME", "<tab><tab><bs><bs><bs><bs><bs>p.txt<tab><right><enter>",
       "answer PRINTOPTS RC=1 OBJECT=P1 TYPE=SOURCE FILE=p.txt APPEND=1"},
  };
  for (const Case& c : cases) {
    // The list is built twice from the same code, so both ways start equal and a difference in the
    // dumps can only come from how the dialog was answered.
    auto make = [&]() {
      std::string e = scr::entry_part(c.entry);
      if (e == "MSGDLG") return message_list();
      SLIST* l = new_list();
      if (e == "ACTSAVE" || e == "ACTOPEN") {
        add_sublist(l, "ACTNAMES", {"A_FIRST", "B_SECOND", "C_THIRD"});
        EXPECT_EQ(slinsc(l, "A_ONE", -1, "ACTION", -1, kSlAppend), 0);
      } else if (e == "FILE") {
        EXPECT_EQ(slinsi(l, 1, "OPTION", -1, kSlAppend), 0);
        EXPECT_EQ(slinsc(l, "*.txt", -1, "FILTER", -1, kSlAppend), 0);
        EXPECT_EQ(slinsc(l, "", 0, "PATH", -1, kSlAppend), 0);
      } else if (e == "PRINTOPTS") {
        EXPECT_EQ(slinsc(l, "P1", -1, "OBJECT", -1, kSlAppend), 0);
        EXPECT_EQ(slinsc(l, "SOURCE", -1, "TYPE", -1, kSlAppend), 0);
        EXPECT_EQ(slinsc(l, "x.txt", -1, "FILE", -1, kSlAppend), 0);
        // APPEND starts as a number although the form and the script both supply its new value as
        // text. The final compare shows whether both ways store it alike.
        EXPECT_EQ(slinsd(l, 0, "APPEND", -1, kSlAppend), 0);
      } else {
        EXPECT_EQ(slinsc(l, "WORK", -1, "LIBN", -1, kSlAppend), 0);
        EXPECT_EQ(slinsc(l, "PROGS", -1, "MEMN", -1, kSlAppend), 0);
        EXPECT_EQ(slinsc(l, "P1", -1, "OBJN", -1, kSlAppend), 0);
        EXPECT_EQ(slinsc(l, "SOURCE", -1, "TYPN", -1, kSlAppend), 0);
        if (e == "MODSAVE") {
          EXPECT_EQ(slinsc(l, "", 0, "DESC", -1, kSlAppend), 0);
        }
      }
      EXPECT_EQ(slinsi(l, 0, "RC", -1, kSlAppend), 0);
      return l;
    };
    SLIST* by_keys = make();
    FormLayout layout;
    ASSERT_TRUE(scr::form_for(c.entry, by_keys, &layout)) << c.entry;
    scr::Form form(layout, by_keys);
    scr::Answer a = scr::run_form_keys(form, scr::keys_of(c.keys));
    // run_form_keys leaves the list unchanged, so the answered items and the return code are
    // stored here in two steps. After <esc> there are no items and only RC changes.
    scr::apply_items(by_keys, a);
    slsnd(by_keys, "RC", 2, a.rc);

    SLIST* by_script = make();
    std::vector<scr::ScriptFault> faults;
    scr::ScriptedScreen script(scr::parse_script(c.answer, &faults));
    // A fault in the answer line would leave the script without the intended answer, so the line
    // must parse completely before the two results are compared.
    ASSERT_TRUE(faults.empty()) << c.answer;
    // run_dialog puts the answered items into the list itself and returns the code, so only RC
    // remains to be stored before the compare.
    int rc = script.run_dialog(c.entry, by_script);
    slsnd(by_script, "RC", 2, rc);

    EXPECT_EQ(a.rc, rc) << c.entry << " " << c.keys;
    // Comparing the full dumps also catches an item that one way adds, drops or changes without
    // being asked to, which checks on single items would miss.
    EXPECT_EQ(dump(by_keys), dump(by_script)) << c.entry << " " << c.keys;
    sldel(by_keys, 0);
    sldel(by_script, 0);
  }
}

}  // namespace
}  // namespace qor
