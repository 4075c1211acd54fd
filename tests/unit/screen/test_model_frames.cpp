// The model editor's frames on a terminal: each dialog's form table driven by keys through the
// frame's handler, and the answer carried into the frame's list as the editor reads it (roles
// into MODSPEC, names into the environment dialog's property list); a viewer's page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/screen.h"
#include "platform/screen/form.h"
#include "platform/screen/screen.h"

namespace qor {
namespace {

namespace scr = platform::screen;

// Runs dialog frames on keys fixed in advance and then reads the caller's own lists to see what
// the answers wrote. A test builds an argument list in the one shared pool, installs a KeyScreen
// through use_keys and calls afxqf or fmctsk2; the screen turns the entry into a form layout,
// plays the keys over it and applies the answer to the same list. The installed screen is global
// state, so use_keys must come before the call, and TearDown takes the screen away again.
SLPOOL* pool() {
  static SLPOOL* p = slpool_new(8);
  return p;
}

SLIST* new_list() {
  SLIST* l = nullptr;
  slnewl(pool(), 0, &l);
  return l;
}

// The child is linked by the id that slnewl returned, so it can still be filled through the
// returned pointer once it hangs in the parent.
SLIST* sub(SLIST* parent, const char* name) {
  SLIST* l = nullptr;
  int id = slnewl(pool(), 0, &l);
  EXPECT_EQ(slinsl(parent, id, name, -1, kSlAppend), 0);
  return l;
}

// A null parent, a failed lookup and a zero id all give nullptr, so lookups can be nested, as for
// PARM inside ESTIMATES.
SLIST* find(const SLIST* parent, const char* name) {
  int id = 0;
  return parent && slgnl(parent, name, -1, &id) == 0 && id ? slistp(nullptr, id) : nullptr;
}

std::vector<std::string> names(const SLIST* l) {
  std::vector<std::string> out;
  for (int i = 1; i <= slnitm(l); ++i) {
    char buf[64] = {};
    slitmn(l, i, buf, sizeof buf);
    out.emplace_back(buf);
  }
  return out;
}

std::string text(const SLIST* l, const char* name) {
  char buf[256] = {};
  // A name that is not in the list leaves the buffer empty, so an absent item and an empty one
  // read alike.
  int at = slsrchn(l, name, -1);
  if (at > 0) slstrng(l, at, buf, sizeof buf);
  return buf;
}

// A terminal that runs each dialog's form on keys given in advance.
class KeyScreen : public scr::Screen {
 public:
  explicit KeyScreen(std::string keys) : keys_(std::move(keys)) {}
  const char* kind() const override { return "terminal"; }
  int rows() const override { return 24; }
  int columns() const override { return 80; }
  bool next_command(scr::Command*) override { return false; }
  int run_dialog(const std::string& entry, SLIST* args) override {
    scr::FormLayout layout;
    if (!scr::form_for(entry, args, &layout)) return -1;
    titles.push_back(layout.title);
    scr::Form form(layout, args);
    // The keys are parsed afresh for each dialog, so a second dialog on the same screen would get
    // the whole string again, not the rest of it.
    scr::Answer a = scr::run_form_keys(form, scr::keys_of(keys_));
    scr::apply_items(args, a);
    return a.rc;
  }
  void show(const std::string&, const std::vector<std::string>&) override {}
  void start_task(int, const std::string& entry, SLIST* args) override {
    scr::FormLayout layout;
    // Just the first field's rows are kept, and they are appended: a second task on the same
    // screen would add to the page of the first.
    if (scr::form_for(entry, args, &layout) && !layout.fields.empty())
      for (const auto& row : layout.fields[0].rows) page.push_back(row.shown);
  }
  std::vector<std::string> titles, page;

 private:
  std::string keys_;
};

struct ModelFrames : ::testing::Test {
  KeyScreen* screen = nullptr;
  void use_keys(const std::string& keys) {
    auto s = std::make_unique<KeyScreen>(keys);
    // The plain pointer is taken before the move empties s; the screen then belongs to install, so
    // the pointer is good until the next install.
    screen = s.get();
    scr::install(std::move(s));
  }
  void TearDown() override { scr::install(nullptr); }
};

TEST_F(ModelFrames, TheVariablesFormSetsTheRolesOfTheSpecification) {
  SLIST* args = new_list();
  SLIST* vars = sub(args, "CMPVARS");
  // The candidates go in as unnamed items with the variable as value, while the roles read back
  // below carry the variable as the item's name.
  for (const char* v : {"A", "B", "X", "Y"}) EXPECT_EQ(slinsc(vars, "", 0, v, -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(args, "E", -1, "MODE", -1, kSlAppend), 0);
  SLIST* modspec = sub(args, "MODSPEC");
  sub(sub(modspec, "ESTIMATES"), "PARM");
  EXPECT_EQ(slinsi(args, 0, "RC", -1, kSlAppend), 0);
  // ENDO, EXOG, then five roles left empty, then PARM; Enter on a field chooses OK.
  use_keys("y<tab>x<tab><tab><tab><tab><tab><tab>a, b<enter>");
  EXPECT_EQ(afxqf(nullptr, "QORHELP", "MODEL", "VARSEDIT", "FRAME", args), 1);
  EXPECT_EQ(screen->titles, std::vector<std::string>{"VARSEDIT"});
  EXPECT_EQ(names(find(modspec, "ENDO")), std::vector<std::string>{"Y"});
  EXPECT_EQ(names(find(modspec, "EXOG")), std::vector<std::string>{"X"});
  EXPECT_EQ(names(find(find(modspec, "ESTIMATES"), "PARM")), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(names(find(modspec, "IDVARS")).empty());
  // The same roles again: nothing changed, RC 0; Esc cancels (-1) and changes nothing.
  use_keys("<enter>");
  EXPECT_EQ(afxqf(nullptr, "QORHELP", "MODEL", "VARSEDIT", "FRAME", args), 0);
  use_keys("z<esc>");
  EXPECT_EQ(afxqf(nullptr, "QORHELP", "MODEL", "VARSEDIT", "FRAME", args), -1);
  EXPECT_EQ(names(find(modspec, "ENDO")), std::vector<std::string>{"Y"});
}

TEST_F(ModelFrames, TheEnvironmentSaveFormAnswersIntoThePropertyList) {
  SLIST* args = new_list();
  SLIST* prop = new_list();
  EXPECT_EQ(slinsc(prop, "WEEKDAY", -1, "INTERVAL", -1, kSlAppend), 0);
  EXPECT_EQ(slinsi(args, 5, "RISKOBJ", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(args, "MODPARMS", -1, "TYPN", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(args, "M1", -1, "OBJN", -1, kSlAppend), 0);
  // The property list travels as its id in a numeric item, so the answers land in the caller's own
  // list and can be read from prop.
  EXPECT_EQ(slinsi(args, slid(prop), "PROPERTY", -1, kSlAppend), 0);
  EXPECT_EQ(slinsi(args, 0, "RC", -1, kSlAppend), 0);
  // Library, environment, then the entry already holds M1; the description.
  use_keys("QORUSER<tab>ENV1<tab><tab>the line<enter>");
  EXPECT_EQ(afxqf(nullptr, "QORHELP", "MODEL", "RISKSAVE", "FRAME", args), 1);
  EXPECT_EQ(text(prop, "ENVLIB"), "QORUSER");
  EXPECT_EQ(text(prop, "ENVNAME"), "ENV1");
  EXPECT_EQ(text(prop, "NAME"), "M1");
  EXPECT_EQ(text(prop, "DESC"), "the line");
  // INTERVAL was there before the dialog and must survive the answer.
  EXPECT_EQ(text(prop, "INTERVAL"), "WEEKDAY");
}

TEST_F(ModelFrames, TheResultsViewerOpensAsAPageOfItsTable) {
  SLIST* modspec = new_list();
  SLIST* results = sub(modspec, "RESULTS");
  // A table row is an unnamed sublist of its table, with one named item per column.
  SLIST* row = sub(sub(results, "PARMEST"), "");
  EXPECT_EQ(slinsc(row, "A", -1, "PARAMETER", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(row, "Y", -1, "EQUATION", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(row, 1.5, "ESTIMATE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(row, 0.25, "STDERR", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(row, 6, "T", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(row, 0.001, "PROBT", -1, kSlAppend), 0);
  SLIST* args = new_list();
  EXPECT_EQ(slinsi(args, slid(modspec), "MODSPEC", -1, kSlAppend), 0);
  EXPECT_EQ(slinsi(args, 1, "TABNO", -1, kSlAppend), 0);
  // A viewer comes in through start_task, which reads no keys.
  use_keys("");
  EXPECT_GT(fmctsk2(nullptr, "QORHELP", "MODEL", "MODPEST", "FRAME", "S", args), 0);
  EXPECT_EQ(screen->page, (std::vector<std::string>{
                              "Parameter estimates",
                              "Parameter  Equation  Estimate  StdErr  t  Prob>|t|",
                              "A  Y  1.5  0.25  6  0.001"}));
}

}  // namespace
}  // namespace qor
