// The module print block (xinit with the DEBUG trace switches), the frame-manager appendage
// with its callback table and list pool, and the host options behind them.
#include <gtest/gtest.h>

#include <string>

#include "host/frame_manager.h"
#include "host/module.h"
#include "host/options.h"
#include "support/print_block.h"

namespace {

// Each row sets DEBUG before calling xinit and reads the block afterwards, so the switches reflect
// that row. The empty and blank rows follow rows that turned a switch on, which shows that xinit
// also clears them.
TEST(PrintBlock, DebugOptionSetsTheTraceSwitches) {
  struct Case {
    std::string debug;
    int syntax, semantic;
  };
  // The words are found anywhere in the value and in either case: SEMANTICS turns on the semantic
  // switch through its first three letters, and xsynx the syntax one. In the long row SYN starts
  // after 296 other characters, so a value cut short would give 0.
  const Case cases[] = {
      {"syn sem", 1, 1},
      {"SEMANTICS", 0, 1},
      {"", 0, 0},
      {"     ", 0, 0},
      {std::string(296, 'x') + "SYN", 1, 0},  // a long value is read whole
      {"xsynx", 1, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(qor::xoptcst("DEBUG", c.debug.c_str()), 0);
    qor::xinit();
    qor::QORPCB* pcb = qor::xpcb();
    ASSERT_NE(pcb, nullptr);
    EXPECT_EQ(pcb->syntax_trace, c.syntax) << c.debug;
    EXPECT_EQ(pcb->semantic_trace, c.semantic) << c.debug;
    EXPECT_NE(pcb->log_line, nullptr);
    EXPECT_NE(pcb->print_line, pcb->log_line);
    EXPECT_EQ(pcb->output_lines.log_line, pcb->log_line);
  }
  // The option outlives this test, so it is emptied for whatever runs next in the process.
  EXPECT_EQ(qor::xoptcst("DEBUG", ""), 0);
}

TEST(FrameManager, InstallsAndOffersItsCommonContextAsListPool) {
  // The length counts the letters without the ending null. The context keeps this record's
  // address, as the pool_name check shows, so the record must live as long as that field is read.
  struct Counted {
    int length;
    char text[32];
  } rada{4, "RADA"};
  EXPECT_EQ(qor::fminit("N", "N", 0, 0, 0, 0, 1279, &rada, 0, 0), 0u);
  qor::FMCOM* com = qor::fmcomgt();
  ASSERT_NE(com, nullptr);
  EXPECT_EQ(com->initialised, 1);
  EXPECT_EQ(com->list_slots, 1279);
  EXPECT_EQ(com->pool_name, &rada);
  EXPECT_NE(qor::hivector(63), nullptr);
  EXPECT_NE(com->callbacks[47], nullptr);  // the host's free routine, filled after the rest
  // Entries 9 and 47 both hold vector 0 and slot 0 in kFrameManagerCallbackTable; such an entry
  // stays null unless it is filled separately, as 47 is.
  EXPECT_EQ(com->callbacks[9], nullptr);
  // A stored program this host does not have is refused.
  EXPECT_NE(qor::fminit("N", "N", 0, 0, 0, 7, 1279, &rada, 0, 0), 0u);
}

TEST(FrameManager, CallbackTableKeepsItsSlotOrder) {
  struct Slot {
    int index;
    short vector, slot;
  };
  // The sampled rows include the zero entries between used ones, so a dropped or added table row
  // shows up: losing one before index 20 would put 124, 5 there instead of 86, 35.
  const Slot slots[] = {{0, 67, 9},   {4, 67, 6},    {8, 61, 90},  {9, 0, 0},    {10, 63, 31},
                        {20, 86, 35}, {21, 124, 5},  {32, 124, 18}, {33, 0, 0},  {34, 103, 38},
                        {42, 107, 34}, {43, 0, 0},   {46, 107, 28}, {47, 0, 0},  {48, 231, 9},
                        {49, 0, 0},   {50, 0, 0},    {51, 77, 7},  {55, 71, 3},  {56, 0, 0},
                        {57, 107, 7}, {67, 86, 66},  {68, 0, 0}};
  for (const auto& s : slots) {
    EXPECT_EQ(qor::kFrameManagerCallbackTable[s.index].vector, s.vector) << s.index;
    EXPECT_EQ(qor::kFrameManagerCallbackTable[s.index].slot, s.slot) << s.index;
  }
}

TEST(Options, ValuesAreCheckedAgainstTheirKindAndRange) {
  struct Case {
    const char* name;
    long value;
    int want;
  };
  // The setter answers 0 for a stored value, 1 for an unknown name and 2 for a value refused by
  // kind or range.
  const Case cases[] = {{"PAPC", 4, 0},      {"PAPC", 0, 2},       {"YEARCUTOFF", 1950, 0},
                        {"YEARCUTOFF", 99, 2}, {"NOSUCH", 1, 1},   {"GENERIC", 1, 2}};
  for (const auto& c : cases) EXPECT_EQ(qor::xoptist(c.name, c.value), c.want) << c.name;
  long v = 0;
  EXPECT_EQ(qor::xoptigt("YEARCUTOFF", &v), 0);
  // The refused 99 left the earlier 1950 in place.
  EXPECT_EQ(v, 1950);
  EXPECT_EQ(qor::xoptcst("PAPC", "3"), 2);
  EXPECT_EQ(qor::xoptbst("DEBUG", 1), 2);
  EXPECT_EQ(qor::xoptclen("YEARCUTOFF"), 4);
  EXPECT_EQ(qor::xoptclen("NOSUCH"), -1);
  // There is room for two characters and the ending null, and the cut still answers 0.
  char buf[3];
  EXPECT_EQ(qor::xoptcgt("YEARCUTOFF", buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), "19");  // cut to the room
  // Both options are set again so that 1950 and 4 do not carry over into later tests.
  EXPECT_EQ(qor::xoptist("YEARCUTOFF", 1940), 0);
  EXPECT_EQ(qor::xoptist("PAPC", 1), 0);
}

TEST(Options, OptionVariablesFromSettingsOrEnvironment) {
  char buf[1024];
  ::setenv("RISKSAMP", "/from/env", 1);
  EXPECT_EQ(qor::wzosvar("risksamp", buf), 0);
  EXPECT_EQ(std::string(buf), "/from/env");
  EXPECT_NE(qor::wzosvar("QOR_NO_SUCH_VARIABLE", buf), 0);
  // A failed lookup empties the buffer, so the path from the first call is gone.
  EXPECT_EQ(buf[0], 0);
}

}  // namespace
