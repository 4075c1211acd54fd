// Block labels, jump tables and per-state runs: label numbers and names as actions get their
// blocks, the block list's growth, switching blocks per program copy (only switched blocks run,
// in switch order), the state number a run carries, and program copies per worker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/rskcon.h"
#include "records/execution_block.h"
#include "tests/unit/compiler/compiler_context.h"

namespace qor {
namespace {

using testing::CompilerContext;

// A compiled program of three actions; each block appends its digit to SEQ when it runs.
struct Blocks : CompilerContext {
  double seq = 0;
  RSKACT* acts[3] = {};
  RSKEXEC exec{};
  RSKWORKER workers[2] = {};

  // Actions 1 and 3 have a MAIN block, action 2 has INIT and MAIN.
  void build(int worker_count = 1) {
    if (worker_count > 1) {
      exec.worker_count = worker_count;
      exec.per_worker = 1;
      exec.workers = workers;
      for (int i = 0; i < worker_count; ++i) workers[i].index = i;
      con->exec = &exec;
    }
    ASSERT_EQ(rskicmp(0, 0, con, 1), 0);
    for (int c = 0; c < program_copies(con); ++c) {
      CMPSYM* s = cmpsymd("SEQ", 3, 'v', 'n', rskcmpg(con, c));
      s->data = &seq;
      s->binding = 'a';
    }
    int digit = 1;
    for (int a = 0; a < 3; ++a) {
      acts[a] = new_action();
      std::vector<int> kinds =
          a == 1 ? std::vector<int>{kBlockInit, kBlockMain} : std::vector<int>{kBlockMain};
      for (int kind : kinds) {
        ASSERT_EQ(rsksact(con, acts[a], kind), 0);
        ASSERT_EQ(push("seq = seq * 10 + " + std::to_string(digit++) + "; return;"), 0);
      }
    }
    ASSERT_EQ(rskgcmp(con), 0);
  }
  ~Blocks() { con->exec = nullptr; }
};

TEST(ProgramBlocks, ActionsAreNumberedAndLabelledInTheOrderTheirBlocksAreMade) {
  Blocks b;
  b.build();
  // Action 2 got its blocks when the count stood at 1: numbers 2 and 3, named after the first.
  EXPECT_EQ(b.acts[1]->labels[kBlockInit], 2);
  EXPECT_EQ(b.acts[1]->labels[kBlockMain], 3);
  EXPECT_EQ(b.acts[1]->labels[kBlockTerm], 0);
  EXPECT_EQ(b.acts[1]->number, 2);
  EXPECT_STREQ(b.acts[1]->label, "_ACT2");
  EXPECT_STREQ(b.acts[2]->label, "_ACT4");
  RSKCMP* block = b.block();
  ASSERT_EQ(block->block_count, 4);
  EXPECT_EQ(block->blocks[2], b.acts[1]);
  // Every jump-table position holds the code address of its label.
  CMPPGM* previous = cmpcurp(b.program());
  const char* labels[] = {"_ACT1_MAIN", "_ACT2_INIT", "_ACT2_MAIN", "_ACT4_MAIN"};
  for (int p = 0; p < 4; ++p) {
    CMPTEXT t{0, static_cast<std::uint16_t>(std::strlen(labels[p])), const_cast<char*>(labels[p])};
    char work[64] = {};
    EXPECT_EQ(block->jump_tables[0][p], cmpgetl(&t, work)) << labels[p];
    EXPECT_GT(block->jump_tables[0][p], 0);
  }
  cmpcurp(previous);
  EXPECT_GT(b.program()->runtime.common_return, 0);
}

TEST(ProgramBlocks, TheBlockListGrowsTenEntriesAtATime) {
  CompilerContext ctx;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  std::vector<RSKACT> actions(11);
  for (int i = 0; i < 11; ++i) {
    std::memset(&actions[i], 0, sizeof(RSKACT));
    ASSERT_EQ(rsksact(ctx.con, &actions[i], kBlockMain), 0);
    EXPECT_EQ(ctx.block()->block_capacity, i < 10 ? 10 : 20);
  }
  EXPECT_STREQ(actions[10].label, "_ACT11");
}

TEST(ProgramBlocks, OnlySwitchedBlocksRunInTheOrderTheyWereSwitchedOn) {
  Blocks b;
  b.build();
  RSKACT* const* a = b.acts;
  struct Step {
    RSKACT* action;  // null: every block
    int kind, on;
    double seq;  // the digits of the blocks that ran, in order
  } steps[] = {
      {a[2], kBlockMain, 1, 4},       {a[0], kBlockMain, 1, 41},
      {a[1], kBlockTerm, 1, 41},       // a kind the action does not have: nothing
      {a[1], kBlockInit, 0, 41},       // not in the list: nothing changes
      {a[2], kBlockMain, 1, 414},      // twice on: listed twice
      {a[2], kBlockMain, 0, 14},       // one off removes the first entry only
      {nullptr, kBlockMain, 1, 1234},  // all: every block in label order
      {a[1], kBlockInit, 0, 134},     {nullptr, kBlockMain, 0, 0},
  };
  for (const Step& s : steps) {
    rskmact(b.con, s.action, s.kind, s.on, 0);
    b.seq = 0;
    ASSERT_EQ(rskrcmp(b.con, nullptr, 1), 0);
    EXPECT_EQ(b.seq, s.seq);
    EXPECT_EQ(b.program()->runtime.active_count, b.block()->active_counts[0]);
  }
  // A full list takes no more.
  for (int i = 0; i < 6; ++i) rskmact(b.con, a[0], kBlockMain, 1, 0);
  EXPECT_EQ(b.block()->active_counts[0], b.block()->block_count);
}

TEST(ProgramBlocks, ARunCarriesItsStateNumberIntoTheProgram) {
  Blocks b;
  b.con->run_trace.iter_from = 3;
  b.con->run_trace.iter_to = 6;
  ASSERT_EQ(rskicmp(0, 0, b.con, 1), 0);
  double traced = -1;
  b.bind("T", &traced);
  ASSERT_EQ(b.compile_main(b.new_action(), "t = _tracecheck(0);"), 0);
  struct Case {
    int state;
    double traced;
  } cases[] = {{2, 0}, {3, 1}, {5, 1}, {6, 1}, {7, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(rskrcmp(b.con, nullptr, c.state), 0);
    EXPECT_EQ(b.program()->runtime.state, c.state);
    EXPECT_EQ(traced, c.traced) << c.state;
  }
}

TEST(ProgramBlocks, EachWorkerSwitchesAndRunsItsOwnCopy) {
  Blocks b;
  b.build(2);
  ASSERT_EQ(program_copies(b.con), 2);
  CMPPGM* copy1 = rskcmpg(b.con, 1);
  ASSERT_NE(copy1, b.program());
  EXPECT_EQ(b.block()->jump_tables[1][3], b.block()->jump_tables[0][3]);
  rskmact(b.con, b.acts[0], kBlockMain, 1, 0);
  rskmact(b.con, b.acts[2], kBlockMain, 1, 1);
  rskmact(b.con, b.acts[1], kBlockMain, 1, 1);
  struct Case {
    int worker;
    double seq;
    int count;
  } cases[] = {{0, 1, 1}, {1, 43, 2}};
  for (const Case& c : cases) {
    b.seq = 0;
    ASSERT_EQ(rskrcmp(b.con, &b.workers[c.worker], 7 + c.worker), 0);
    EXPECT_EQ(b.seq, c.seq);
    CMPPGM* program = rskcmpg(b.con, c.worker);
    EXPECT_EQ(program->runtime.active_count, c.count);
    EXPECT_EQ(program->runtime.state, 7 + c.worker);
    EXPECT_EQ(program->worker_run, 0);  // set for the run only
  }
}

TEST(ProgramBlocks, AFailedRunIsReportedAsTwo) {
  CompilerContext ctx;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  ASSERT_EQ(ctx.compile_main(ctx.new_action(), "array a[2]; i = 3; a[i] = 1;"), 0);
  int result = 0;
  EXPECT_EQ(rskrcmp(ctx.con, nullptr, 0, &result), 2);
  EXPECT_NE(result, 0);
}

}  // namespace
}  // namespace qor
