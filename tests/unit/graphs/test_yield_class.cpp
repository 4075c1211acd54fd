// The yield-curve display class: a failed init keeps no block and its methods answer status 1, a
// yield-curve object lives from init to term, a read-list label is cut to 256 characters, and
// the module entry hands out the eight methods in slot order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphs/graph_lists.h"
#include "graphs/yield_class.h"
#include "graphs/display_launch.h"
#include "platform/kernel/memory_faults.h"
#include "platform/kernel/options_store.h"
#include "platform/screen/form.h"
#include "platform/screen/screen.h"
#include "tests/unit/graphs/class_call.h"
#include "tests/unit/graphs/navigator_fixture.h"

namespace qor {
namespace {

using testing_graphs::Capture;

using testing_graphs::Call;
using testing_graphs::run;

// Init run without a pool answers -496 and leaves the object with no instance and the failed flag
// set. The open, save, error and term entries are then run on that same object, in the state the
// failure left it.
TEST(YieldCurveClass, AFailedInitKeepsNoBlockAndTermOnlyPassesTheCallOn) {
  Capture capture;
  RSOOBJECT object;
  // Counted before init, so that the two comparisons below show that neither the failed init nor
  // the term after it leaves a block allocated.
  long blocks = platform::live_task_blocks();
  EXPECT_EQ(run(&rsoyint, &object, nullptr, "rsoyint"), -496);
  EXPECT_EQ(platform::live_task_blocks(), blocks);
  EXPECT_EQ(object.instance, nullptr);
  EXPECT_NE(object.status & kRsoInitFailed, 0u);
  // The return value and the status sent to the caller are separate results, so both are checked
  // to be 1 for each entry.
  for (auto [entry, name] : {std::pair{&rsoyopn, "rsoyopn"}, std::pair{&rsoysvl, "rsoysvl"}}) {
    Call c(nullptr);
    EXPECT_EQ(run(entry, &object, nullptr, name, &c), 1) << name;
    EXPECT_TRUE(c.call.status_sent) << name;
    EXPECT_EQ(c.call.status, 1) << name;
  }
  // These two entries answer differently from the pair above: the error entry gives -1, and term
  // succeeds with 0 although there is no instance to end.
  EXPECT_EQ(run(&rsoyerr, &object, nullptr, "rsoyerr"), -1);
  EXPECT_EQ(run(&rsoytrm, &object, nullptr, "rsoytrm"), 0);
  EXPECT_EQ(platform::live_task_blocks(), blocks);
}

TEST(YieldCurveClass, AnObjectReadsABondListAndCutsALongLabel) {
  Capture capture;
  SLPOOL* pool = slpool_new(8);
  RSOOBJECT object;
  object.pool = pool;
  long blocks = platform::live_task_blocks();
  ASSERT_EQ(run(&rsoyint, &object, pool, "rsoyint"), 0);
  RSKGYSTATE* state = nullptr;
  // Fetches the state behind the object so that the test can look at what the methods leave in it.
  // It belongs to the object, so it is read only before rsoytrm runs.
  ASSERT_EQ(yldself(&object, &state, nullptr, "t", 1), 0);
  // A bond list of one bond with one point, sent as a list argument.
  SLIST* bonds = nullptr;
  int bonds_id = slnewl(pool, kGraphListAttributes, &bonds);
  // Builds the nesting from the inside out: bonds holds B1, B1 holds COORDS, and COORDS holds
  // point 1. Each call returns the new sublist, which is the parent for the next one.
  SLIST* point = rskg_new_sublist(
      pool, rskg_new_sublist(pool, rskg_new_sublist(pool, bonds, "B1"), "COORDS"), "1");
  EXPECT_EQ(slinsd(point, 2.5, "YIELD", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(point, 1.0, "MATURITY", -1, kSlAppend), 0);
  Call c(pool);
  // The arguments and the two list vectors run in parallel. Slot 0 is the bond list with its id;
  // slot 1 is the label, a text, so its list is nullptr and its id 0.
  c.transport.args.resize(2);
  c.transport.args[0].kind = kClsList;
  c.transport.args[1].kind = kClsText;
  c.transport.args[1].text = std::string(300, 'L');
  c.call.lists = {bonds, nullptr};
  c.call.list_ids = {bonds_id, 0};
  EXPECT_EQ(run(&rsoyrdl, &object, pool, "rsoyrdl", &c), 0);
  EXPECT_EQ(c.call.status, 0);
  EXPECT_EQ(slnitm(state->bonds), 1);
  char label[400];
  int n = 0;
  // Of the 300 characters sent, 256 come back. The buffer holds 400 bytes, so the cut was made
  // when the label was stored and not by this read.
  ASSERT_EQ(slgnc(state->master, "LABEL", -1, label, sizeof label, &n), 0);
  EXPECT_EQ(n, 256);
  Call save(pool);
  EXPECT_EQ(run(&rsoysvl, &object, pool, "rsoysvl", &save), 0);
  EXPECT_EQ(save.call.status, 0);
  EXPECT_EQ(run(&rsoydeb, &object, pool, "rsoydeb"), 0);
  EXPECT_EQ(state->debug, 1);
  EXPECT_NE(capture.log().find("NOTE: debugging flag is now ON."), std::string::npos);
  EXPECT_EQ(run(&rsoytrm, &object, pool, "rsoytrm"), 0);
  // Term clears the instance and brings the block count back to its value before init. The bond
  // list is the test's own, so it is freed separately, before the pool it was made in.
  EXPECT_EQ(object.instance, nullptr);
  EXPECT_EQ(platform::live_task_blocks(), blocks);
  slfree(pool, bonds_id, kSlWithSublists);
  slpool_free(pool);
}

// The display applies a script's edits only when all of them name a point and it ends with RC 0;
// the command after its edits stays for the next reader.
TEST(YieldCurveDisplay, AnEditOfNoPointLeavesEveryCurveAsItWas) {
  namespace scr = platform::screen;
  Capture capture;
  const std::string dir = ::testing::TempDir() + "yield_display_unit";
  platform::set_option_text("GRAPHDIR", dir);
  SLPOOL* pool = slpool_new(8);
  RSKGYSTATE* state = nullptr;
  ASSERT_EQ(rskgyi(pool, &state), 0);
  SLIST* bonds = nullptr;
  slnewl(pool, kGraphListAttributes, &bonds);
  SLIST* point = rskg_new_sublist(
      pool, rskg_new_sublist(pool, rskg_new_sublist(pool, bonds, "B1"), "COORDS"), "1");
  EXPECT_EQ(slinsd(point, 2.5, "YIELD", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(point, 1.0, "MATURITY", -1, kSlAppend), 0);
  RSKGLABEL label{};
  ASSERT_EQ(rskgyrl(pool, 1, state, bonds, &label), 0);
  std::vector<scr::ScriptFault> faults;
  // Point 1 exists and point 7 does not. The first edit would be valid alone, which makes a
  // partial application visible, and RC=0 rules out the answer code as the reason for the refusal.
  scr::install(std::make_unique<scr::ScriptedScreen>(scr::parse_script(
      "answer YLDCURVE RC=0\n"
      "task YLDCURVE EDIT=B1,1,YIELD=3\n"
      "task YLDCURVE EDIT=B1,7,YIELD=4\n"
      "cmd END\n",
      &faults)));
  ASSERT_TRUE(faults.empty());
  EXPECT_EQ(rskgycm(pool, 0, 1, state->master, nullptr), -1);
  EXPECT_NE(capture.log().find("cannot apply the edit B1,7."), std::string::npos);
  SLIST* curve = rskg_sublist_at(state->bonds, 1);
  char edited[8];
  int n = 0;
  // Flag and value are both read: EDITED is still N and the yield still 2.5, not 3, so the valid
  // edit of point 1 was not kept either.
  EXPECT_EQ(slgnc(rskg_sublist_named(curve, "ATTR"), "EDITED", -1, edited, sizeof edited, &n), 0);
  EXPECT_EQ(std::string(edited, static_cast<std::size_t>(n)), "N");
  double yield = 0;
  EXPECT_EQ(slgnd(rskg_sublist_at(rskg_sublist_named(curve, "COORDS"), 1), "YIELD", -1, &yield, 0),
            0);
  EXPECT_DOUBLE_EQ(yield, 2.5);
  scr::Command next;
  ASSERT_TRUE(scr::current()->next_command(&next));
  EXPECT_EQ(next.word, "END");
  // Takes the scripted screen out before the state and lists are freed, so that it does not stay
  // current for later tests.
  scr::install(nullptr);
  rskgyt(pool, state);
  slfree(pool, slid(bonds), kSlWithSublists);
  slpool_free(pool);
}

// A terminal as the person drives it: each window is its form run on the next line of keys.
class KeyedTerminal : public platform::screen::Screen {
 public:
  explicit KeyedTerminal(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  const char* kind() const override { return "terminal"; }
  int rows() const override { return 24; }
  int columns() const override { return 80; }
  bool next_command(platform::screen::Command*) override { return false; }
  // Runs one window: builds the form for the entry, feeds it one line of keys and writes the
  // answer into args. The caller gets its result both ways, the changed items in args and the code
  // as the return value.
  int run_dialog(const std::string& entry, SLIST* args) override {
    namespace scr = platform::screen;
    scr::FormLayout layout;
    // The bounds test comes first, so a window opened after the keys have run out returns -1
    // without reading past the vector.
    if (next_ >= keys_.size() || !scr::form_for(entry, args, &layout)) return -1;
    // Recorded before the keys run, so it is the number of rows the window opened with, or 0 for a
    // layout without fields.
    shown.push_back(layout.fields.empty() ? 0 : layout.fields[0].rows.size());
    scr::Form form(layout, args);
    scr::Answer a = scr::run_form_keys(form, scr::keys_of(keys_[next_++]));
    scr::apply_items(args, a);
    return a.rc;
  }
  void show(const std::string&, const std::vector<std::string>&) override {}
  std::vector<std::size_t> shown;  // the rows of points each window listed

 private:
  std::vector<std::string> keys_;
  std::size_t next_ = 0;
};

TEST(YieldCurveDisplay, APersonChangesAYieldAtATerminalAndEndsTheWindow) {
  namespace scr = platform::screen;
  Capture capture;
  platform::set_option_text("GRAPHDIR", ::testing::TempDir() + "yield_display_terminal");
  SLPOOL* pool = slpool_new(8);
  RSKGYSTATE* state = nullptr;
  ASSERT_EQ(rskgyi(pool, &state), 0);
  SLIST* bonds = nullptr;
  slnewl(pool, kGraphListAttributes, &bonds);
  SLIST* coords = rskg_new_sublist(pool, rskg_new_sublist(pool, bonds, "B1"), "COORDS");
  for (const char* name : {"1", "2"}) {
    SLIST* point = rskg_new_sublist(pool, coords, name);
    EXPECT_EQ(slinsd(point, 2.5, "YIELD", -1, kSlAppend), 0);
    EXPECT_EQ(slinsd(point, name[0] == '1' ? 1.0 : 5.0, "MATURITY", -1, kSlAppend), 0);
  }
  RSKGLABEL label{};
  ASSERT_EQ(rskgyrl(pool, 1, state, bonds, &label), 0);
  struct Case {
    std::vector<std::string> keys;
    int rc;
    const char* edited;
    double yield;
  };
  // Both cases work on the same state, so their order matters. The first leaves by escape and must
  // keep 2.5 and N, from which the second starts before it ends with 0, 3.75 and Y.
  const Case cases[] = {
      {{"<tab>B1,2,YIELD=3.75<enter>", "<esc>"}, -1, "N", 2.5},
      {{"<tab>B1,2,YIELD=3.75<enter>", "<tab><tab><tab><enter>"}, 0, "Y", 3.75},
  };
  for (const Case& c : cases) {
    auto terminal = std::make_unique<KeyedTerminal>(c.keys);
    // The raw pointer is taken before the move, because install takes over the terminal. Use it
    // only while this screen is installed, within the same turn of the loop.
    KeyedTerminal* t = terminal.get();
    scr::install(std::move(terminal));
    EXPECT_EQ(rskgycm(pool, 0, 1, state->master, nullptr), c.rc) << capture.log();
    // Each line of keys runs one window: entering the edit brings the window up again, and the
    // second line closes it. Both list the curve's two points.
    EXPECT_EQ(t->shown, (std::vector<std::size_t>{2, 2}));
    SLIST* curve = rskg_sublist_at(state->bonds, 1);
    char edited[8];
    int n = 0;
    EXPECT_EQ(slgnc(rskg_sublist_named(curve, "ATTR"), "EDITED", -1, edited, sizeof edited, &n), 0);
    EXPECT_EQ(std::string(edited, static_cast<std::size_t>(n)), c.edited) << c.rc;
    double yield = 0;
    EXPECT_EQ(
        slgnd(rskg_sublist_at(rskg_sublist_named(curve, "COORDS"), 2), "YIELD", -1, &yield, 0), 0);
    EXPECT_DOUBLE_EQ(yield, c.yield) << c.rc;
  }
  scr::install(nullptr);
  rskgyt(pool, state);
  slfree(pool, slid(bonds), kSlWithSublists);
  slpool_free(pool);
}

TEST(YieldCurveClass, TheModuleEntryHandsOutEightMethodsInSlotOrder) {
  RSOTABLE table;
  int status = -1;
  RSOREQUEST request{&table, &status};
  const int handle = 1;
  ASSERT_EQ(qoryield(&handle, &request), 0);
  ASSERT_EQ(table.count, 8);
  // Compared by address: two entries put in each other's place would still compile, and only this
  // check would show it.
  const RsoEntry want[] = {&rsoyint, &rsoytrm, &rsoydeb, &rsoyopn,
                           &rsoyerr, &rsoyrdd, &rsoyrdl, &rsoysvl};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(table.entries[i], want[i]) << i;
  CLSCLASS cls = yield_curve_class();
  // The class description has nine methods while the table has eight entries, so the two counts
  // are not interchangeable.
  ASSERT_EQ(cls.methods.size(), 9u);
  EXPECT_EQ(cls.name, "yieldcurve");
  EXPECT_EQ(cls.methods[6].parms.size(), 3u);
  // The caller owns the entries array and releases it with delete[].
  delete[] table.entries;
}

}  // namespace
}  // namespace qor
