// Writer lists: one node per writing action with its slot bits, and a write conflict when a
// second action writes a slot that another already writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/writer_lists.h"
#include "engine/rskvar.h"
#include "tests/unit/compiler/compiler_context.h"

namespace qor {
namespace {

TEST(WriterLists, SlotBitsLaidOutMostSignificantFirst) {
  const struct {
    int slot;
    int byte;
    unsigned char value;
  } cases[] = {{0, 0, 128}, {7, 0, 1}, {8, 1, 128}, {13, 1, 4}, {31, 3, 1}};
  for (const auto& c : cases) {
    const std::uint32_t bit = write_slot_bit(c.slot);
    unsigned char bytes[4];
    std::memcpy(bytes, &bit, sizeof bytes);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(bytes[b], b == c.byte ? c.value : 0) << c.slot;
  }
  EXPECT_EQ(write_slot_bit(32), 0u);
}

TEST(WriterLists, RegistrationAndConflicts) {
  testing::CompilerContext ctx;
  RSKVAR var;
  std::memset(&var, 0, sizeof var);
  rskname(ctx.con, &var.name, "X", -1);
  RSKACT* t1 = ctx.new_action("T1");
  RSKACT* t2 = ctx.new_action("T2");
  DependencyNode nodes[3] = {};
  bool used = false;

  EXPECT_EQ(register_writer(&var, t1, 0, &nodes[0], &used), 0);
  EXPECT_TRUE(used);
  EXPECT_EQ(var.defined, 1);
  // The same action writing a second slot of the variable is accepted on its own node.
  EXPECT_EQ(register_writer(&var, t1, 9, &nodes[1], &used), 0);
  EXPECT_FALSE(used);
  EXPECT_EQ(nodes[0].slots, write_slot_bit(0) | write_slot_bit(9));
  // Another action in another slot gets a node of its own.
  EXPECT_EQ(register_writer(&var, t2, 1, &nodes[1], &used), 0);
  EXPECT_TRUE(used);
  EXPECT_EQ(var.writers_head, &nodes[0]);
  EXPECT_EQ(var.writers_tail, &nodes[1]);
  EXPECT_EQ(slot_writer(&var, 1), &nodes[1]);

  // A second action writing slot 9 conflicts with the first writer; nothing changes.
  std::string log = testing::capture_log(
      [&] { EXPECT_EQ(register_writer(&var, t2, 9, &nodes[2], &used), 1); });
  EXPECT_FALSE(used);
  EXPECT_EQ(testing::count_message(598, 2225), 1);
  EXPECT_NE(log.find("X"), std::string::npos) << log;
  EXPECT_NE(log.find("T2"), std::string::npos) << log;
  EXPECT_NE(log.find("T1"), std::string::npos) << log;
  EXPECT_EQ(nodes[1].slots, write_slot_bit(1));
  EXPECT_EQ(nodes[1].next, nullptr);
}

}  // namespace
}  // namespace qor
