// Names, path names, name lists, and the allocation-failure report once per run context.
#include <gtest/gtest.h>

#include <string>

#include "engine/names.h"
#include "engine/type_names.h"
#include "tests/unit/containers/counting_pool.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

using testing::count_message;
using testing::EngineContext;

// These tests check how names are cut, compared and chained into lists, and how a failed
// allocation is reported. A setter copies the text into a buffer inside the record and returns 1
// when the text is cut or empty; text_of reads exactly the stored length back. List nodes are
// taken in blocks from the context's current pool and go back to a free list on the context, so a
// test that counts allocations replaces the pool before its first append.
std::string text_of(const NameHead& h) { return std::string(h.text, h.length); }

TEST(NameSetting, NamesAreCutToTheirCapacityWithOneMessage) {
  struct Case {
    const char* name;
    int capacity;
    int length;  // of the given text
    int result;
    int stored;
    int messages;
  } cases[] = {
      {"rskname 40", 32, 40, 1, 32, 1},
      {"rskname 32", 32, 32, 0, 32, 0},
      {"rskname 0", 32, 0, 1, 0, 0},
      {"rskpnam 1025", 1024, 1025, 1, 1024, 1},
      {"rskpnam 1024", 1024, 1024, 0, 1024, 0},
      {"copy_libname 9", 8, 9, 1, 8, 1},
      {"copy_gqtname 33", 32, 33, 1, 32, 1},
  };
  for (const auto& c : cases) {
    // A new context for each case lets the count of message 97 start from zero.
    EngineContext ctx;
    std::string text;
    // The letters run from A to Z and repeat, so a copy that started at the wrong character would
    // not match the expected prefix.
    for (int i = 0; i < c.length; ++i) text.push_back(static_cast<char>('A' + i % 26));
    int rc = 0;
    // One of the prefix tests below has to set this, since it is dereferenced after them. A new
    // row therefore needs a name that starts with one of those four words.
    NameHead* head = nullptr;
    RSKNAME n{};
    RSKPNAME p{};
    RSKLNAME l{};
    std::string which = c.name;
    if (which.rfind("rskname", 0) == 0)
      rc = rskname(ctx.con, &n, text.c_str(), c.length), head = &n;
    if (which.rfind("rskpnam", 0) == 0)
      rc = rskpnam(ctx.con, &p, text.c_str(), c.length), head = &p;
    if (which.rfind("copy_libname", 0) == 0)
      rc = copy_libname(ctx.con, &l, text.c_str(), c.length), head = &l;
    if (which.rfind("copy_gqtname", 0) == 0)
      rc = copy_gqtname(ctx.con, &n, text.c_str(), c.length), head = &n;
    EXPECT_EQ(rc, c.result) << c.name;
    EXPECT_EQ(head->length, c.stored) << c.name;
    EXPECT_EQ(head->capacity, c.capacity) << c.name;
    EXPECT_EQ(text_of(*head), text.substr(0, c.stored)) << c.name;
    // An empty text returns 1 like a cut one, but writes no message.
    EXPECT_EQ(count_message(598, 97), c.messages) << c.name;
  }
}

TEST(NameSetting, TerminatedTextsCapitalisingAndCompare) {
  EngineContext ctx;
  RSKNAME a{}, b{};
  EXPECT_EQ(rskname(ctx.con, &a, "abc", -1), 0);
  EXPECT_EQ(rskname(ctx.con, &b, "ABC", -1), 0);
  // The comparison gives 0 for equal names and 1 otherwise. Case matters, and so does length, as
  // abcd shows below.
  EXPECT_EQ(rsknamc(ctx.con, &a, &b), 1);
  EXPECT_EQ(rskname(ctx.con, &b, "abc", 3), 0);
  EXPECT_EQ(rsknamc(ctx.con, &a, &b), 0);
  EXPECT_EQ(rskname(ctx.con, &b, "abcd", 4), 0);
  EXPECT_EQ(rsknamc(ctx.con, &a, &b), 1);
  EXPECT_EQ(rsknamx(ctx.con, &a, "IR_SPOT_GOV", -1), 0);
  // Only the first letter stays a capital; letters after an underscore are lowered too.
  EXPECT_EQ(text_of(a), "Ir_spot_gov");
  // The text pointer leads into the record itself, so a plain struct copy would still point at the
  // original's buffer.
  EXPECT_EQ(a.text, a.buffer);
}

TEST(NameLists, AppendAndFreeShareOneFreeList) {
  EngineContext ctx;
  NameListNode* head = nullptr;
  NameListNode* tail = nullptr;
  EXPECT_EQ(rsklsta(ctx.con, &head, &tail, "first", -1), 0);
  EXPECT_EQ(rsklsta(ctx.con, &head, &tail, "", 0), 0);  // an empty name is kept empty
  EXPECT_EQ(rsklsta(ctx.con, &head, &tail, "third", -1), 0);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(text_of(head->name), "first");
  EXPECT_EQ(head->next->name.length, 0);
  EXPECT_EQ(text_of(tail->name), "third");
  EXPECT_EQ(tail->next, nullptr);

  void* free_before = ctx.con->free->name_list_nodes;
  NameListNode* old_head = head;
  EXPECT_EQ(rsklstf(ctx.con, &head, &tail), 0);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(tail, nullptr);
  EXPECT_EQ(ctx.con->free->name_list_nodes, old_head);
  // The whole chain goes in front of the old free list: first, the empty name, third, then
  // whatever was free before.
  EXPECT_EQ(old_head->next->next->next, free_before);

  void* free_now = ctx.con->free->name_list_nodes;
  EXPECT_EQ(rsklstf(ctx.con, &head, &tail), 0);  // empty list: free list unchanged
  EXPECT_EQ(ctx.con->free->name_list_nodes, free_now);
}

TEST(NameLists, The101stNameTakesASecondBlockOf100Nodes) {
  EngineContext ctx;
  testing::CountingPool pool;
  ctx.con->current_pool = pool.pool();
  NameListNode* head = nullptr;
  NameListNode* tail = nullptr;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(rsklsta(ctx.con, &head, &tail, "n", 1), 0);
  EXPECT_EQ(pool.allocations, 1);
  // The first node handed out lies at the start of its block, so its address gives the size of the
  // block.
  EXPECT_EQ(pool.size_of(head), 100 * sizeof(NameListNode));
  EXPECT_EQ(rsklsta(ctx.con, &head, &tail, "n", 1), 0);
  EXPECT_EQ(pool.allocations, 2);
  EXPECT_EQ(pool.size_of(tail), 100 * sizeof(NameListNode));
}

TEST(AllocationFailure, ASecondFailureWritesNoSecondReport) {
  EngineContext ctx;
  testing::CountingPool pool;
  // With 0 the very first allocation already fails.
  pool.fail_after = 0;
  ctx.con->current_pool = pool.pool();
  NameListNode* head = nullptr;
  NameListNode* tail = nullptr;
  EXPECT_EQ(rsklsta(ctx.con, &head, &tail, "a", 1), 1);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(ctx.con->out_of_memory, 1);
  auto events = platform::message_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 2797);
  EXPECT_EQ(events[0].args[0], std::to_string(100 * sizeof(NameListNode)));
  EXPECT_EQ(events[0].args[1], "add elements to a list");

  // The context has recorded the shortage, so this failure and the one of the type-names vector
  // below add no report, although they come from different calls.
  EXPECT_EQ(rsklsta(ctx.con, &head, &tail, "b", 1), 1);
  TypeNamesVector vec;
  rskgtyi(ctx.con, &vec, 8);
  EXPECT_EQ(rskgtya(ctx.con, &vec, "REPORT", -1, nullptr), 1);
  EXPECT_EQ(count_message(598, 2797), 1);
  EXPECT_EQ(ctx.con->out_of_memory, 1);
}

}  // namespace
}  // namespace qor
