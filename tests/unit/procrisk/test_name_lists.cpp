// The name-list action of the RADA grammar: names and numbered ranges of PROJECT FILTER= and
// the other name-list options, the messages of invalid ranges, growth of the list, and the
// action's own guards; and the table that turns grammar values into engine codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/pool.h"
#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "platform/procparse/option_records.h"
#include "procrisk/rada_grammar.h"

namespace {

using qor::platform::clear_message_events;
using qor::platform::message_events;

// Checks how names and numbered ranges end up in a slot's text list, and how grammar constants
// become engine codes. The list tests parse whole PROJECT statements through filter(), while the
// NameAction fixture calls rskcust directly on a node built by hand, to reach states that are
// awkward to produce from text. The code tests call rskgcode with plain values first and then with
// what a parsed SIMULATION statement recorded. Tests that inspect message events clear them
// beforehand.
std::vector<std::string> texts(const qor::RSKSLOT* s) {
  std::vector<std::string> out;
  for (const char* p = qor::rsknext(&s->list, nullptr); p; p = qor::rsknext(&s->list, p))
    out.push_back(p);
  return out;
}

// Parses one PROJECT statement and gives its FILTER= names (slot 4).
struct Filter {
  int rc = 0;
  std::vector<std::string> names;
};
// With custom false no action is installed and the parser expands ranges by itself. A malformed
// statement leaves no node, so names stays empty and only rc tells what happened.
Filter filter(const std::string& list, bool custom = true) {
  qor::PSCB cb{};
  if (custom) cb.custom = qor::rskcust;
  std::string text = "PROJECT p FILTER=" + list + ";";
  Filter f;
  f.rc = qor::xsparse(qor::riskg(), text.c_str(), &cb);
  if (cb.statements) f.names = texts(qor::rskslot(cb.statements, 4));
  qor::xsfree(&cb);
  return f;
}

// The digits of the start set the least width: A08-A10 keeps its zero as A08, A09, A10, while
// A8-A10 gives A8, A9, A10. A001-A5 is valid although the end is written shorter, and A1-A1 is a
// range of one name.
TEST(NameLists, RangesExpandIntoEveryNameOfTheRoot) {
  struct Case {
    const char* list;
    std::vector<std::string> names;
  } cases[] = {
      {"(A1-A3)", {"A1", "A2", "A3"}},
      {"(A01-A03)", {"A01", "A02", "A03"}},
      {"(A8-A10)", {"A8", "A9", "A10"}},
      {"(A08-A10)", {"A08", "A09", "A10"}},
      {"(A1-A1)", {"A1"}},
      {"(a1-A3)", {"a1", "a2", "a3"}},  // the start's root as written
      {"(x b2 - b3, c)", {"x", "b2", "b3", "c"}},
      {"single", {"single"}},
      {"r9-r11", {"r9", "r10", "r11"}},
      {"(A001-A5)", {"A001", "A002", "A003", "A004", "A005"}},
  };
  for (const Case& c : cases) {
    for (bool custom : {true, false}) {  // the parser's own expansion agrees
      Filter f = filter(c.list, custom);
      EXPECT_EQ(f.rc, 0) << c.list;
      EXPECT_EQ(f.names, c.names) << c.list << (custom ? " custom" : " built in");
    }
  }
}

// One message per range is expected. A1-A1000001 is one name over the limit of 1000000, and the
// limit itself is the second argument of message 37.
TEST(NameLists, InvalidRangesGiveSet166AndParseError2000) {
  struct Case {
    const char* list;
    int number;
    std::vector<std::string> args;
  } cases[] = {
      {"(A3-A1)", 34, {"A3", "A1"}},
      {"(A1-B3)", 33, {"A1"}},
      {"(AB1-A3)", 33, {"AB1"}},
      {"(A-A3)", 36, {"A"}},
      {"(A1-A)", 36, {"A"}},
      {"(A1-A12345678901)", 35, {"A12345678901", "2147483647"}},
      // More than a million names, and a range whose byte count overflows 32 bits.
      {"(A1-A1000001)", 37, {"A1", "1000000"}},
      {"(A1-A999999999)", 37, {"A1", "1000000"}},
  };
  for (const Case& c : cases) {
    clear_message_events();
    Filter f = filter(c.list);
    EXPECT_EQ(f.rc, qor::kPsValueError) << c.list;
    auto ev = message_events();
    ASSERT_EQ(ev.size(), 1u) << c.list;
    EXPECT_EQ(ev[0].set, 166) << c.list;
    EXPECT_EQ(ev[0].number, c.number) << c.list;
    EXPECT_EQ(ev[0].args, c.args) << c.list;
  }
}

TEST(NameLists, LongListsGrowWithoutLosingNames) {
  // 3300 bytes hold 100 names of 32 characters; the range then needs a block of its own.
  std::string list = "(";
  std::vector<std::string> want;
  for (int i = 0; i < 150; ++i) {
    // 29 letters and three digits, 100 to 249, make 32 characters, the longest name allowed. With
    // its terminator each takes 33 bytes, so 150 names need 4950.
    std::string n = std::string(29, 'n') + std::to_string(100 + i);
    list += n + " ";
    want.push_back(n);
  }
  // Exactly 1000000 names, the largest range that is accepted.
  list += "Z1-Z1000000)";
  Filter f = filter(list);
  ASSERT_EQ(f.rc, 0);
  ASSERT_EQ(f.names.size(), 150u + 1000000u);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), f.names.begin()));
  EXPECT_EQ(f.names[150], "Z1");
  // Z1 sits at index 150, so Zn sits at 150 + n - 1.
  EXPECT_EQ(f.names[150 + 99999], "Z100000");
  EXPECT_EQ(f.names.back(), "Z1000000");
}

// The action called as the parser calls it, on a statement of its own.
class NameAction : public ::testing::Test {
 protected:
  // Sets up by hand what the action reads from the control block: a pool, and a current statement
  // with a blank-padded name and four slots held by the fixture.
  void SetUp() override {
    cb_.pool = qor::xmpoolc(4096, 4096, 0);
    std::memset(node_.name, ' ', sizeof node_.name);
    std::memcpy(node_.name, "PROJECT", 7);
    node_.option = slots_;
    node_.slots = 4;
    cb_.current = &node_;
  }
  void TearDown() override { qor::xmpoold(cb_.pool); }

  // The defaults describe the usual call; sub picks the operation. As the tests use it, 0 selects
  // a slot, 1 appends a name and 2 ends a range that began at the name before it. The token length
  // leaves out the terminator.
  int act(int sub, const char* text = "", int slot = 0, int kind = qor::kPsCustomNames) {
    qor::PSTOKEN t{text, static_cast<std::int32_t>(std::strlen(text)), 1, 1};
    qor::PSACTION a{static_cast<std::int16_t>(kind), static_cast<std::int16_t>(sub),
                    static_cast<std::int16_t>(slot)};
    return qor::rskcust(&cb_, &t, &a);
  }

  qor::PSCB cb_{};
  qor::RSKSTMT node_{};
  qor::RSKSLOT slots_[4]{};
};

// Slot 3 is slots_[2], since slot numbers start at 1. Operation 3 succeeds without adding a name,
// and b7 followed by the range end b9 adds b8 and b9. The list uses 6 bytes for alpha and 3 for
// each of the three others, 15 in all.
TEST_F(NameAction, SelectsTheSlotAndAppendsNames) {
  EXPECT_EQ(act(0, "", 3), 0);
  EXPECT_EQ(act(1, "alpha"), 0);
  EXPECT_EQ(act(3, "alpha"), 0);
  EXPECT_EQ(act(1, "b7"), 0);
  EXPECT_EQ(act(2, "b9"), 0);
  EXPECT_EQ(texts(&slots_[2]), (std::vector<std::string>{"alpha", "b7", "b8", "b9"}));
  EXPECT_EQ(slots_[2].list_kind, qor::kPsListTexts);
  EXPECT_EQ(slots_[2].given, 1);
  EXPECT_EQ(slots_[2].list.used, 15);
}

// A name of 40 characters is refused whole, not cut to 32: the list stays empty, the error code is
// set and the message gives the name and the limit.
TEST_F(NameAction, RefusesATokenLongerThanAName) {
  act(0, "", 1);
  clear_message_events();
  std::string long_name(40, 'x');
  EXPECT_EQ(act(1, long_name.c_str()), 1);
  EXPECT_EQ(slots_[0].list.used, 0);
  EXPECT_EQ(cb_.error, qor::kPsValueError);
  ASSERT_EQ(message_events().size(), 1u);
  EXPECT_EQ(message_events()[0].number, 38);
  EXPECT_EQ(message_events()[0].args, (std::vector<std::string>{long_name, "32"}));
}

// Each of the three blocked calls returns 0, so being skipped does not count as a failure. The
// final call succeeds without selecting slot 2 again, which shows that the skipped calls left the
// selection alone.
TEST_F(NameAction, RecordsNothingWhileAnErrorIsPendingOrActionsAreOff) {
  act(0, "", 2);
  cb_.error = qor::kPsSyntaxError;
  EXPECT_EQ(act(1, "a1"), 0);
  cb_.error = 0;
  cb_.no_custom = 1;
  EXPECT_EQ(act(1, "a1"), 0);
  cb_.no_custom = 0;
  EXPECT_EQ(act(1, "a1", 0, 40), 0);  // another kind of custom action
  EXPECT_EQ(slots_[1].list.used, 0);
  EXPECT_EQ(act(1, "a1"), 0);
  EXPECT_EQ(texts(&slots_[1]), (std::vector<std::string>{"a1"}));
}

// A range end needs a name before it. Slot 9 does not exist on a node with four slots, so the
// append that follows fails too.
TEST_F(NameAction, ARangeWithoutAStartOrASlotFails) {
  act(0, "", 1);
  EXPECT_EQ(act(2, "a3"), 1);
  act(0, "", 9);
  EXPECT_EQ(act(1, "a"), 1);
}

// The given flag decides between a default and a lookup: AdjustMis with 0 maps to 1 when not given
// but to -1 when given. The result is -1 for values the table does not hold, including a fraction
// such as 1.5.
TEST(GrammarCodes, GrammarValuesMapToEngineCodes) {
  using qor::RskCode;
  struct Case {
    RskCode which;
    double value;
    bool given;
    int engine;
  } cases[] = {
      {RskCode::Generator, 0, true, 5},  // BEST and TWISTER: the Twister
      {RskCode::Generator, 1, true, 1},
      {RskCode::Generator, 2, true, 2},
      {RskCode::Generator, 3, true, 3},
      {RskCode::Generator, 4, true, 4},
      {RskCode::Generator, 5, true, 6},  // TWISTERANTI
      {RskCode::Generator, 0, false, 5},
      {RskCode::Generator, 6, true, -1},
      {RskCode::AdjustMis, 1, true, 0},
      {RskCode::AdjustMis, 2, true, 1},
      {RskCode::AdjustMis, 0, false, 1},
      {RskCode::AdjustMis, 0, true, -1},
      {RskCode::CashflowAnalysis, 0, true, 0},
      {RskCode::CashflowAnalysis, 1, true, 3},
      {RskCode::CashflowAnalysis, 3, true, 99},
      {RskCode::CashflowAnalysis, 0, false, 0},
      {RskCode::CashflowAnalysis, 2, true, -1},
      {RskCode::CashflowAnalysis, 1.5, true, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qor::rskgcode(c.which, c.value, c.given), c.engine)
        << static_cast<int>(c.which) << " " << c.value;
}

// The constants the grammar records for the generators are the ones the table maps.
TEST(GrammarCodes, ParsedGeneratorsGiveTheEngineCodes) {
  struct Case {
    const char* word;
    int engine;
  } cases[] = {{"BEST", 5},    {"TWISTER", 5},        {"FAURE", 1},       {"SOBOL", 2},
               {"PSEUDO", 3},  {"ANTITHETIC", 4},     {"TWISTERANTI", 6}};
  for (const Case& c : cases) {
    qor::PSCB cb{};
    std::string text = std::string("SIMULATION s GEN=") + c.word + ";";
    // Must stop on failure, because the next lines read the slot of the parsed statement.
    ASSERT_EQ(qor::xsparse(qor::riskg(), text.c_str(), &cb), 0) << c.word;
    const qor::RSKSLOT* gen = qor::rskslot(cb.statements, 11);
    // A fill of 2 marks a slot that holds a constant and becomes the given flag. BEST would pass
    // even without it, since a generator that is not given also maps to 5; the other codes depend
    // on it.
    EXPECT_EQ(qor::rskgcode(qor::RskCode::Generator, gen->constant, gen->fill == 2), c.engine)
        << c.word;
    qor::xsfree(&cb);
  }
}

}  // namespace
