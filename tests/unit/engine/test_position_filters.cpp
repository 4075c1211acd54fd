// Compiled position filters: selecting instruments laid out in the run's instrument buffer,
// the variables bound, the names refused, empty texts, checking a text, and the length limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/filters.h"
#include "engine/position_filters.h"
#include "host/where.h"
#include "records/execution_block.h"
#include "tests/unit/engine/filter_variables.h"

namespace qor {
namespace {

using testing::find_var;

// A row of the test book. The strings are plain C strings; load adds the blank padding the filter
// meets in the buffer.
struct Instrument {
  const char* id;
  double notional;
  const char* rating;
};

// The order counts: selected returns ids in book order, so the expected lists follow it.
constexpr Instrument kBook[] = {
    {"BOND1", 50, "AAA"},  {"BOND2", 500, "AA"}, {"SWAP1", 1000, "BBB"},
    {"SWAP2", 250, "AAA"}, {"FX1", 100, "A"},
};

// Fixture that plays the part of a run. SetUp gives each input variable its offset in the buffer
// and hangs the buffer on the execution block; compile picks the address up from there, and
// selected then changes only the bytes under it.
class PositionFilters : public testing::FilterVariablesTest {
 protected:
  // The run's layout of the instrument buffer: Notional, Rating, InstID.
  static constexpr int kNotional = 0, kRating = 8, kId = 16;
  void SetUp() override {
    FilterVariablesTest::SetUp();
    id_length = con->system_vars[kSysInstID]->value_length;
    find_var(con, "Notional")->instvar_offset = kNotional;
    find_var(con, "Rating")->instvar_offset = kRating;
    con->system_vars[kSysInstID]->instvar_offset = kId;
    // InstID lies last, so the size is 16 plus its length. The buffer must not be resized after
    // the next line, because the execution block and compiled filters keep its address.
    buffer.assign(kId + id_length, ' ');
    exec.filter_area = buffer.data();
    con->exec = &exec;
    platform::clear_message_events();
  }
  void TearDown() override { con->exec = nullptr; }
  // Copies an instrument into the buffer as the run does: numbers as doubles, characters
  // blank padded.
  void load(const Instrument& i) {
    std::memcpy(buffer.data() + kNotional, &i.notional, sizeof(double));
    // Blanks go in first because the buffer is reused. Without them "AA" of BOND2, loaded after
    // "AAA" of BOND1, would still read "AAA".
    std::memset(buffer.data() + kRating, ' ', 8);
    std::memcpy(buffer.data() + kRating, i.rating, std::strlen(i.rating));
    std::memset(buffer.data() + kId, ' ', id_length);
    std::memcpy(buffer.data() + kId, i.id, std::strlen(i.id));
  }
  int compile(const char* text, RSKPSF** out) {
    NameHead t = testing::text(text);
    return rskpsfo(con, &t, out);
  }
  // rskpsfc empties the filter but leaves its block, which has to be freed separately and
  // afterwards.
  void release(RSKPSF* f) {
    rskpsfc(f);
    xmtaskf(f, sizeof(RSKPSF));
  }
  // One compiled filter is evaluated against each instrument in turn, with no recompiling between
  // them.
  std::vector<std::string> selected(RSKPSF* f) {
    std::vector<std::string> ids;
    for (const auto& i : kBook) {
      load(i);
      if (rskpsfe(f)) ids.emplace_back(i.id);
    }
    return ids;
  }
  static std::vector<std::string> bound(const RSKPSF* f) {
    std::vector<std::string> names;
    for (const VariableListNode* n = f->bound_head; n; n = n->next)
      names.push_back(testing::name_of(n->var));
    return names;
  }
  RSKEXEC exec{};
  std::vector<char> buffer;
  int id_length = 0;
};

// In the first case 50 and 100 are not above 100 and BBB is not in the list, which leaves BOND2
// and SWAP2. BETWEEN includes both ends, so FX1 with exactly 100 passes the second.
TEST_F(PositionFilters, AFilterSelectsTheInstrumentsThatPass) {
  struct Case {
    const char* text;
    std::vector<std::string> ids;
  } cases[] = {
      {"notional > 100 and rating in ('AA', 'AAA')", {"BOND2", "SWAP2"}},
      {"Notional between 100 and 500", {"BOND2", "SWAP2", "FX1"}},
      {"InstID like 'SWAP%'", {"SWAP1", "SWAP2"}},
      {"RATING contains 'B' or instid = 'FX1'", {"SWAP1", "FX1"}},
      {"not (notional >= 250)", {"BOND1", "FX1"}},
      {"", {"BOND1", "BOND2", "SWAP1", "SWAP2", "FX1"}},  // no condition passes all
  };
  for (const auto& c : cases) {
    RSKPSF* f = nullptr;
    ASSERT_EQ(compile(c.text, &f), 0) << c.text;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->area, buffer.data());
    EXPECT_EQ(selected(f), c.ids) << c.text;
    release(f);
  }
}

TEST_F(PositionFilters, EachNameIsBoundOnceInTheOrderOfUse) {
  RSKPSF* f = nullptr;
  ASSERT_EQ(compile("rating = 'A' or NOTIONAL > 1 or Rating = 'B'", &f), 0);
  // Rating is used twice in different case but listed once, under its defined spelling.
  EXPECT_EQ(bound(f), (std::vector<std::string>{"Rating", "Notional"}));
  EXPECT_EQ(f->bound_count, 2);
  EXPECT_EQ(f->con, con);
  EXPECT_EQ(std::string(f->text.text), "rating = 'A' or NOTIONAL > 1 or Rating = 'B'");
  // The extra byte holds the terminator that the string comparison above relies on.
  EXPECT_EQ(f->text.capacity, f->text.length + 1);
  // Called without release, so that the emptied fields can still be read before the block is
  // freed.
  rskpsfc(f);
  EXPECT_EQ(f->bound_head, nullptr);
  EXPECT_EQ(f->tree, nullptr);
  EXPECT_EQ(f->text.text, nullptr);
  xmtaskf(f, sizeof(RSKPSF));
}

TEST_F(PositionFilters, AnEmptyTextCompilesWithNoBoundVariables) {
  con->exec = nullptr;  // no run yet: no buffer
  for (const char* text : {"", "   "}) {
    RSKPSF* f = nullptr;
    ASSERT_EQ(compile(text, &f), 0) << "'" << text << "'";
    EXPECT_EQ(f->bound_count, 0);
    EXPECT_EQ(f->area, nullptr);
    // With no condition the result is 1 even though there is no area to read.
    EXPECT_EQ(rskpsfe(f), 1);
    release(f);
  }
}

TEST_F(PositionFilters, FaultyTextsDoNotCompile) {
  struct Case {
    const char* text;
    int rc;
  } cases[] = {
      {"EUR_1Y > 0", kXowUnknownName},  // a risk factor is not an input variable
      {"Notional > 0 and NoSuchVar = 1", kXowUnknownName},
      {"Notional >", kPositionFilterFailed},
      {"symget('a') = 'b'", kPositionFilterFailed},  // refused function
      {"Notional = 'AA'", kPositionFilterFailed},    // a number meets characters
  };
  for (const auto& c : cases) {
    // Any non-null address would do; it is never used as a filter.
    RSKPSF* f = reinterpret_cast<RSKPSF*>(&exec);  // must be replaced by null
    EXPECT_EQ(compile(c.text, &f), c.rc) << c.text;
    EXPECT_EQ(f, nullptr);
  }
  // These failures reach the caller as a return code only, with no message logged.
  EXPECT_TRUE(platform::message_events().empty());
}

TEST_F(PositionFilters, CheckingATextValidatesItWithoutKeepingIt) {
  // Whatever non-zero code the table holds, the check reports the one general failure code.
  for (const auto& c : testing::kFilterChecks)
    EXPECT_EQ(rskpsfv(con, c.text), c.rc ? kPositionFilterFailed : 0) << c.text;
  EXPECT_EQ(rskpsfv(con, nullptr), kPositionFilterFailed);
}

TEST_F(PositionFilters, ATextLongerThanItsHeadCanCountIsRefused) {
  // "Notional > 1" has 12 characters, so blanks fill the text up to exactly the limit.
  std::string longest(kFilterTextMax - 12, ' ');
  longest = "Notional > 1" + longest;
  ASSERT_EQ(longest.size(), static_cast<std::size_t>(kFilterTextMax));
  EXPECT_EQ(rskpsfv(con, longest.c_str()), 0);
  RSKPSF* f = nullptr;
  ASSERT_EQ(compile(longest.c_str(), &f), 0);
  // The capacity is the length plus one, so the longest text has 65534 characters and its capacity
  // just fits 16 bits.
  EXPECT_EQ(f->text.capacity, 0xFFFF);
  release(f);
  EXPECT_TRUE(platform::message_events().empty());

  std::string too_long = longest + " ";
  EXPECT_EQ(rskpsfv(con, too_long.c_str()), kPositionFilterFailed);
  // The head is built by hand with length 65535. It can state that length, but the copy would need
  // a capacity of 65536.
  NameHead t{0, 0xFFFF, too_long.data()};
  EXPECT_EQ(rskpsfo(con, &t, &f), kPositionFilterFailed);
  EXPECT_EQ(f, nullptr);
  // One message from the check and one from the compilation.
  EXPECT_EQ(testing::count_message(598, 2185), 2);
}

}  // namespace
}  // namespace qor
