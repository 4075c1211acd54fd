// Symbol tables: case rules of the keys, parent fallback, the ordered list and its cap,
// growth past the bucket load, node reuse through the free list, and a growth failure that
// keeps the name out and the node on the free list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/names.h"
#include "engine/symbol_table.h"
#include "support/hash_table.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// A view, not a string: a literal stays where it is, while a temporary string made from it
// would be gone before the key is used.
NameHead key(std::string_view s) {
  return NameHead{0, static_cast<std::uint16_t>(s.size()), const_cast<char*>(s.data())};
}

std::vector<std::string> listed(const RSKTBL& t) {
  std::vector<std::string> out;
  for (RSKSYM* s = t.head; s; s = s->list) out.emplace_back(s->name, s->length);
  return out;
}

// A pool that refuses blocks above a size limit (none while the limit is 0).
struct LimitedPool : QORPOOL {
  QORPOOL* real;
  std::size_t limit = 0;
  static void* take(QORPOOL* p, std::size_t size, int flags) {
    auto* self = static_cast<LimitedPool*>(p);
    if (self->limit && size > self->limit) return nullptr;
    return self->real->allocate(self->real, size, flags);
  }
  static void give(QORPOOL* p, void* block, std::size_t size, int flags) {
    auto* self = static_cast<LimitedPool*>(p);
    self->real->free(self->real, block, size, flags);
  }
  explicit LimitedPool(QORPOOL* r) : QORPOOL{&take, &give}, real(r) {}
};

class SymbolTable : public ::testing::Test {
 protected:
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKTBL table{};
  void make(int expected, int flags, RSKTBL* parent = nullptr) {
    ASSERT_EQ(rsktbla(con, &table, expected, parent, con->env_pool, &con->free->symbols, flags), 0);
  }
  int enter(const std::string& name, void* value) {
    NameHead k = key(name);
    return rsksymd(con, &table, &k, value);
  }
  void* find(const std::string& name) {
    NameHead k = key(name);
    return rsksym(con, &table, &k);
  }
};

int a_value, b_value, c_value;

TEST_F(SymbolTable, KeysIgnoreCaseAndTrailingBlanksButKeepLeadingBlanks) {
  make(53, kTableListed);
  struct Case {
    const char* name;
    void* value;
    int result;
  } steps[] = {
      {"abc", &a_value, 0},  {"ABC", &b_value, 1}, {"Abc  ", &c_value, 1},
      {" abc", &a_value, 0}, {"   ", &a_value, 2}, {"", &a_value, 2},
  };
  for (const auto& s : steps) EXPECT_EQ(enter(s.name, s.value), s.result) << s.name;
  EXPECT_EQ(find("aBc"), &c_value);
  EXPECT_EQ(find(" ABC "), &a_value);
  EXPECT_EQ(find("   "), nullptr);
  EXPECT_EQ(table.count, 2);
  EXPECT_EQ(listed(table), (std::vector<std::string>{"ABC", " ABC"}));
  // The caller's text is never changed.
  std::string mixed = "MiXeD";
  enter(mixed, &a_value);
  EXPECT_EQ(mixed, "MiXeD");
}

TEST_F(SymbolTable, ExpectedSizesGiveTheirBucketCounts) {
  struct Case {
    int expected;
    int buckets;
  } cases[] = {{0, zhashsz(1000)}, {1, zhashsz(1000)},    {2, zhashsz(5)},
               {4, zhashsz(5)},    {4001, zhashsz(4001)}, {5000000, zhashsz(1000000)}};
  for (const auto& c : cases) {
    RSKTBL t{};
    ASSERT_EQ(rsktbla(con, &t, c.expected, nullptr, con->env_pool, &con->free->symbols, 0), 0);
    EXPECT_EQ(t.bucket_count, static_cast<std::uint32_t>(c.buckets)) << c.expected;
    rsktblf(con, &t);
  }
}

TEST_F(SymbolTable, LookupFallsBackToTheParentAndRemovalNeverTouchesIt) {
  RSKTBL parent{};
  ASSERT_EQ(rsktbla(con, &parent, 23, nullptr, con->env_pool, &con->free->symbols, 1), 0);
  NameHead x = key("Shared");
  EXPECT_EQ(rsksymd(con, &parent, &x, &a_value), 0);
  make(23, kTableListed, &parent);
  // Nothing was ever entered in the child: its empty work buffer sends the lookup on.
  EXPECT_EQ(find("SHARED"), &a_value);
  EXPECT_EQ(enter("shared", &b_value), 0);  // the parent is not searched when entering
  EXPECT_EQ(find("shared"), &b_value);
  NameHead k = key("SHARED");
  rsksymf(con, &table, &k);
  EXPECT_EQ(find("shared"), &a_value);
  rsksymf(con, &table, &k);  // absent here: the parent keeps its symbol
  EXPECT_EQ(rsksym(con, &parent, &k), &a_value);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.head, nullptr);
  EXPECT_EQ(table.tail, nullptr);
}

TEST_F(SymbolTable, OrderedListKeepsNameOrderUpToItsCapThenAppends) {
  make(4001, kTableOrdered);
  EXPECT_EQ(table.flags, kTableOrdered | kTableListed);
  for (const char* n : {"B", "A", "D"}) enter(n, &a_value);
  EXPECT_EQ(listed(table), (std::vector<std::string>{"A", "B", "D"}));
  // Removing the tail makes its predecessor the tail; an existing name keeps its place.
  NameHead d = key("D");
  rsksymf(con, &table, &d);
  EXPECT_EQ(std::string(table.tail->name, table.tail->length), "B");
  EXPECT_EQ(enter("a", &b_value), 1);
  EXPECT_EQ(listed(table), (std::vector<std::string>{"A", "B"}));
  // 1001 names in all are placed by name; later ones go to the tail.
  for (int i = 999; i >= 1; --i) {
    char name[8];
    std::snprintf(name, sizeof name, "K%04d", i);
    enter(name, &a_value);
  }
  ASSERT_EQ(table.count, 1001);
  enter("0FIRST", &a_value);
  enter("AA", &a_value);
  auto names = listed(table);
  ASSERT_EQ(names.size(), 1003u);
  EXPECT_EQ(names.front(), "A");
  EXPECT_EQ(names[2], "K0001");
  EXPECT_EQ(names[1000], "K0999");
  EXPECT_EQ(names[1001], "0FIRST");
  EXPECT_EQ(names.back(), "AA");
}

TEST_F(SymbolTable, GrowsPastTheBucketLoadAndFindsEverySymbol) {
  make(5, 0);
  const std::uint32_t first = table.bucket_count;
  const int n = static_cast<int>(81 * first) + 1;
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("N" + std::to_string(i));
  for (int i = 0; i < n - 1; ++i) ASSERT_EQ(enter(names[i], &a_value), 0);
  EXPECT_EQ(table.bucket_count, first);  // 81 * B symbols: the next one grows the table
  ASSERT_EQ(enter(names[n - 1], &b_value), 0);
  EXPECT_GT(table.bucket_count, first);
  for (const auto& name : names) ASSERT_NE(find(name), nullptr) << name;
  EXPECT_EQ(find(names[n - 1]), &b_value);
  EXPECT_EQ(table.count, n);
}

TEST_F(SymbolTable, RemovedNodesAreReusedWithTheirNameStorage) {
  make(53, kTableListed);
  enter("FIRSTNAME", &a_value);
  RSKSYM* node = table.head;
  char* storage = node->name;
  NameHead k = key("firstname");
  rsksymf(con, &table, &k);
  EXPECT_EQ(con->free->symbols, node);
  EXPECT_EQ(node->capacity, 9);
  EXPECT_EQ(enter("second", &b_value), 0);
  EXPECT_EQ(table.head, node);
  EXPECT_EQ(node->name, storage);
  // Emptying returns every node; freeing the names zeroes the nodes.
  enter("third", &c_value);
  rsktblc(con, &table, 1);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(find("second"), nullptr);
  auto* freed = static_cast<RSKSYM*>(con->free->symbols);
  EXPECT_EQ(freed->capacity, 0);
  EXPECT_EQ(enter("second", &b_value), 0);
}

TEST_F(SymbolTable, FailedGrowthKeepsTheNameOutAndTheNodeOnTheFreeList) {
  LimitedPool pool(con->env_pool);
  ASSERT_EQ(rsktbla(con, &table, 5, nullptr, &pool, &con->free->symbols, kTableListed), 0);
  const int n = static_cast<int>(81 * table.bucket_count);
  for (int i = 0; i < n; ++i) ASSERT_EQ(enter("N" + std::to_string(i), &a_value), 0);
  pool.limit = 4096;  // node blocks still come, a larger bucket array does not
  platform::clear_message_events();
  ASSERT_EQ(enter("LAST", &b_value), 2);
  EXPECT_EQ(find("LAST"), nullptr);
  EXPECT_EQ(table.count, n);
  EXPECT_EQ(testing::count_message(598, 2797), 1);
  EXPECT_EQ(con->out_of_memory, 1);
  auto* freed = static_cast<RSKSYM*>(con->free->symbols);
  ASSERT_NE(freed, nullptr);
  EXPECT_EQ(freed->length, 0);
  // The table stays usable: names already there are replaced in place.
  EXPECT_EQ(enter("N0", &c_value), 1);
  EXPECT_EQ(find("N0"), &c_value);
}

TEST_F(SymbolTable, PrintingListsTheSymbolsInListOrder) {
  make(53, kTableOrdered);
  for (const char* n : {"beta", "alpha"}) enter(n, &a_value);
  std::string out = testing::capture_listing([&] { rsksymp(con, &table); });
  EXPECT_LT(out.find("ALPHA"), out.find("BETA"));
  EXPECT_EQ(testing::count_message(598, 96), 2);
  RSKTBL unlisted{};
  EXPECT_EQ(rsktbla(con, &unlisted, 53, nullptr, con->env_pool, &con->free->symbols, 0), 0);
  NameHead k = key("x");
  EXPECT_EQ(rsksymd(con, &unlisted, &k, &a_value), 0);
  platform::clear_message_events();
  testing::capture_listing([&] { rsksymp(con, &unlisted); });
  EXPECT_EQ(testing::count_message(598, 95), 1);
  EXPECT_EQ(testing::count_message(598, 96), 0);
}

}  // namespace
}  // namespace qor
