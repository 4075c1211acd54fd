// The worker slices of the stored market states: consecutive ranges from state 0, the first
// workers one state more when the states do not divide evenly, at most one worker per state,
// and block 0 serving the calling task.
#include <gtest/gtest.h>

#include <vector>

#include "records/execution_block.h"
#include "run/driver/state_phase.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// Each case gives the blocks buffers at known addresses, so a slice is checked by comparing
// pointers. With 10 states and a limit of 4, each worker gets 2 and the remaining 2 go one each to
// workers 0 and 1: counts 3, 3, 2, 2 from states 0, 3, 6, 8.
TEST(AssignThreads, StatesAreSlicedAcrossTheWorkers) {
  struct Case {
    int states, limit;
    std::vector<int> counts, firsts;
  } cases[] = {
      {10, 4, {3, 3, 2, 2}, {0, 3, 6, 8}},
      {3, 8, {1, 1, 1}, {0, 1, 2}},
      {8, 4, {2, 2, 2, 2}, {0, 2, 4, 6}},
      {5, 1, {5}, {0}},
      {0, 4, {}, {}},
  };
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  for (const auto& c : cases) {
    RSKEXEC x{};
    con->exec = &x;
    // One block more than the limit, because the main block comes first; worker w is therefore
    // blocks[w + 1].
    std::vector<ThreadControlBlock> blocks(static_cast<std::size_t>(c.limit) + 1);
    x.main_block = blocks.data();
    x.worker_blocks = blocks.data() + 1;
    x.worker_count = c.limit;
    x.states_completed = c.states;
    // Buffers of recognisable addresses: 40-byte state vectors, 3-double pricing records.
    std::vector<unsigned char> states(40 * 16), pdv0(64);
    std::vector<double> records(3 * 16);
    std::vector<std::int32_t> codes(16);
    std::vector<unsigned char> statuses(16);
    x.area_size = 40;
    x.state_vectors = states.data();
    x.pdv0 = pdv0.data();
    x.pair_offset = 24;
    x.record_doubles = 3;
    x.first_state_record = records.data();
    x.action_codes = codes.data();
    x.status_bytes = statuses.data();
    con->processors = 2;

    EXPECT_EQ(assign_threads(con), 0);
    // With no states one worker still counts as in use, although it has no slice to price.
    int workers = c.counts.empty() ? 1 : static_cast<int>(c.counts.size());
    EXPECT_EQ(x.workers_in_use, workers) << c.states << "/" << c.limit;
    EXPECT_EQ(x.threaded, 1);
    const ThreadControlBlock& main = blocks[0];
    EXPECT_EQ(main.ordinal, -1);
    // The main block stands on the single state in pdv0: its step of 0 keeps it there, and its
    // pairs begin pair_offset (24) bytes in.
    EXPECT_EQ(main.slice_states, 1);
    EXPECT_EQ(main.slice_first, 0);
    EXPECT_EQ(main.states.start, pdv0.data());
    EXPECT_EQ(main.states.step, 0);
    EXPECT_EQ(main.pairs.start, pdv0.data() + 24);
    EXPECT_EQ(main.results.start, reinterpret_cast<unsigned char*>(records.data()));
    for (std::size_t w = 0; w < c.counts.size(); ++w) {
      const ThreadControlBlock& b = blocks[w + 1];
      int first = c.firsts[w];
      EXPECT_EQ(b.ordinal, static_cast<int>(w));
      EXPECT_EQ(b.slice_states, c.counts[w]) << c.states << "/" << c.limit << " worker " << w;
      EXPECT_EQ(b.slice_first, first);
      EXPECT_EQ(b.states.start, states.data() + 40 * first);
      EXPECT_EQ(b.states.step, 40);
      EXPECT_EQ(b.results.start, reinterpret_cast<unsigned char*>(records.data() + 3 * first));
      // The step is in bytes: 3 doubles of 8 bytes make 24. The action step below is 1 although a
      // code takes four bytes.
      EXPECT_EQ(b.results.step, 24);
      EXPECT_EQ(b.actions.start, reinterpret_cast<unsigned char*>(codes.data() + first));
      EXPECT_EQ(b.actions.step, 1);
      EXPECT_EQ(b.statuses.start, statuses.data() + first);
      EXPECT_EQ(b.statuses.step, 1);
    }
    if (c.states == 0) {
      EXPECT_EQ(blocks[1].slice_states, 0);  // no worker slice
    }
    // x ends with this iteration while the context lives on, so the pointer is taken back before
    // it dangles.
    con->exec = nullptr;
  }
}

// Zero processors clear the threaded flag but do not stop the slicing: the one worker still gets
// both states.
TEST(AssignThreads, TheThreadedFlagFollowsPapc) {
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKEXEC x{};
  con->exec = &x;
  ThreadControlBlock blocks[2] = {};
  x.main_block = blocks;
  x.worker_blocks = blocks + 1;
  x.worker_count = 1;
  x.states_completed = 2;
  con->processors = 0;
  EXPECT_EQ(assign_threads(con), 0);
  EXPECT_EQ(x.threaded, 0);
  EXPECT_EQ(blocks[1].slice_states, 2);
  con->exec = nullptr;
}

}  // namespace
}  // namespace qor
