// String hash table: size rules, the key hash, insertion order through removals for several
// table sizes (and for spread tables that grow), duplicates and ownership of the items.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/hash_table.h"
#include "tests/unit/containers/counting_pool.h"

namespace qor {
namespace {

// Tests the hash table from its size rules and key hash up to whole tables. An item sits in a
// bucket chain and in a list through all items in insertion order, and the tests compare both
// after inserts, removals and growth. Items and tables come from a counting pool, so each test can
// end by checking that every block was given back with its exact size. Items refer to the caller's
// key text, which must therefore stay in place while they are in a table.
TEST(HashSizes, QorhashszTakesTheFirstSizeStrictlyGreater) {
  struct Case {
    int n, size, status;
  };
  // An exact match moves on to the next size: 28 gives 29, but 29 gives 37. From the largest size
  // upward nothing greater exists, so the status is 1 and the largest size is still stored.
  const Case cases[] = {
      {-5, 29, 0},
      {0, 29, 0},
      {28, 29, 0},
      {29, 37, 0},
      {8009, 12007, 0},
      {2097221722, 2097221723, 0},
      {2097221723, 2097221723, 1},
      {INT_MAX, 2097221723, 1},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a size left from the case before cannot pass for a result.
    int size = 0;
    EXPECT_EQ(qorhashsz(c.n, &size), c.status) << c.n;
    EXPECT_EQ(size, c.size) << c.n;
  }
}

TEST(HashSizes, ZhashszTakesTheFirstSizeAtLeastN) {
  struct Case {
    int n, size;
  };
  // Here an exact match is enough: 23 gives 23 and 24 gives 29. Above the largest size the result
  // is capped at 1024021, with no status to tell.
  const Case cases[] = {{-1, 23},           {1, 23},           {23, 23},      {24, 29},
                        {29, 29},           {30, 37},          {8010, 12007}, {1024020, 1024021},
                        {1024021, 1024021}, {INT_MAX, 1024021}};
  for (const Case& c : cases) EXPECT_EQ(zhashsz(c.n), c.size) << c.n;
}

TEST(HashSizes, TablesTakeTheirBucketCountFromTheExpectedItems) {
  testing::CountingPool cp;
  struct Case {
    int n, size;
  };
  // The count of 29 items gives 37 buckets, which is the strictly greater rule.
  const Case cases[] = {{0, 29}, {29, 37}, {10000, 12007}};
  for (const Case& c : cases) {
    hash_table* t = new_hash_table(cp.pool(), c.n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(get_table_size(t), c.size);
    // The bucket array is one block of exactly one pointer for each bucket.
    EXPECT_EQ(cp.size_of(t->buckets), sizeof(hash_item*) * c.size);
    EXPECT_EQ(del_hash_table(cp.pool(), t), 0);
  }
  EXPECT_TRUE(cp.live.empty());
  EXPECT_EQ(cp.bad_frees, 0);
}

TEST(HashKey, XorsBigEndianWordsModuloTheSize) {
  struct Case {
    std::string key;
    unsigned size;
    int length;
    unsigned want;
  };
  // Bytes are read four at a time, high byte first, and a shorter rest counts as a smaller number.
  // The first key gives 0x01020304 ^ 0x05 = 0x01020301 = 16909057, which modulo 1000 is 57. The
  // size 0xFFFFFFFF leaves the xor itself visible, and a length of zero or less gives 0.
  const Case cases[] = {
      {std::string("\x01\x02\x03\x04\x05", 5), 1000, 5, 57},
      {"ab", 100000, 2, 0x6162},
      {"abcde", 0xFFFFFFFFu, 5, 0x61626364u ^ 0x65u},
      {"abcdefgh", 0xFFFFFFFFu, 8, 0x61626364u ^ 0x65666768u},
      {"abc", 1000, 0, 0},
      {"abc", 1000, -1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(zhash(c.key.data(), c.size, c.length), c.want) << c.key;
}

// 10 000 keys in, the even ones out: the odd ones remain in insertion order, both ways.
TEST(HashTable, KeepsInsertionOrderThroughRemovalsForEverySize) {
  // Filled completely before any insert: the items point into these strings, and a growing vector
  // would move them.
  std::vector<std::string> keys;
  for (int i = 0; i < 10000; ++i) keys.push_back("key" + std::to_string(i));

  // A spread table, spread before or after it is filled, grows its buckets with its items and
  // keeps every rule of the others.
  for (int spread : {0, 1, 2}) {
    // Expecting 0 items gives 29 buckets and chains of about 345 items; expecting 100000 leaves
    // most buckets empty.
    for (int expected : {0, 29, 1000, 10000, 100000}) {
      SCOPED_TRACE(std::to_string(expected) + " spread " + std::to_string(spread));
      testing::CountingPool cp;
      hash_table* t = new_hash_table(cp.pool(), expected);
      ASSERT_NE(t, nullptr);
      if (spread == 1) {
        ASSERT_EQ(hash_spread(t), 0);
      }
      for (auto& k : keys) {
        hash_item* item = create_hash_item(cp.pool(), k.data(), &k);
        ASSERT_EQ(hash_insert(t, item), kHashInserted);
      }
      if (spread == 2) {
        ASSERT_EQ(hash_spread(t), 0);
      }
      if (spread) {
        // At most two items for each bucket on average, even for a table that began with 29
        // buckets.
        EXPECT_GE(get_table_size(t) * 2, 10000);
        // Growth moves items to other buckets, so a key from before it must still be recognised as
        // a duplicate. The rejected item stays with the caller and is freed here.
        hash_item* again = create_hash_item(cp.pool(), keys[7].data(), nullptr);
        EXPECT_EQ(hash_insert(t, again), kHashDuplicate);
        del_hash_item(cp.pool(), again);
      }
      ASSERT_EQ(get_num_items(t), 10000);
      for (int i = 0; i < 10000; i += 2) {
        hash_item* gone = hash_remove(t, keys[i].c_str());
        ASSERT_NE(gone, nullptr);
        // This compares addresses, not text: the item still holds the very pointer it was created
        // with.
        ASSERT_EQ(gone->key, keys[i].data());
        // Removal only unlinks the item; the caller has to free it.
        del_hash_item(cp.pool(), gone);
      }
      EXPECT_EQ(get_num_items(t), 5000);

      int i = 1;
      for (hash_item* it = enumerate_table(t); it; it = it->next, i += 2) {
        ASSERT_LT(i, 10000);
        ASSERT_EQ(it->key, keys[i].data());
        ASSERT_EQ(it->value, &keys[i]);
      }
      // The last odd index is 9999, and one more step of two gives 10001, so exactly 5000 items
      // were visited.
      EXPECT_EQ(i, 10001);
      i = 9999;
      // The backward links are walked separately, as a removal has to mend both directions; the
      // walk ends at 1 - 2 = -1.
      for (hash_item* it = t->last; it; it = it->previous, i -= 2)
        ASSERT_EQ(it->key, keys[i].data());
      EXPECT_EQ(i, -1);

      // The bucket chains are checked apart from the list: odd keys are found, even ones are gone.
      for (int k = 0; k < 10000; ++k) {
        hash_item* found = hash_query(t, keys[k].c_str());
        if (k % 2)
          ASSERT_TRUE(found && found->value == &keys[k]) << keys[k];
        else
          ASSERT_EQ(found, nullptr) << keys[k];
      }
      // Deleting the table also frees the 5000 items still in it, as the empty pool shows.
      EXPECT_EQ(del_hash_table(cp.pool(), t), 0);
      EXPECT_TRUE(cp.live.empty());
      EXPECT_EQ(cp.bad_frees, 0);
    }
  }
}

// A table of 100 items in 29 buckets, so at least one chain holds four or more. TearDown deletes
// the table and checks the pool, so a test must free every item that it removes or that is
// rejected.
class SmallTable : public ::testing::Test {
 protected:
  void SetUp() override {
    table = new_hash_table(cp.pool(), 0);
    ASSERT_NE(table, nullptr);
    // All keys are in place before the first item takes a pointer to one.
    for (int i = 0; i < 100; ++i) keys.push_back("k" + std::to_string(i));
    for (auto& k : keys)
      ASSERT_EQ(hash_insert(table, create_hash_item(cp.pool(), k.data(), &k)), kHashInserted);
  }
  void TearDown() override {
    EXPECT_EQ(del_hash_table(cp.pool(), table), 0);
    EXPECT_TRUE(cp.live.empty());
    EXPECT_EQ(cp.bad_frees, 0);
  }
  std::vector<std::string> order() const {
    std::vector<std::string> out;
    for (hash_item* it = enumerate_table(table); it; it = it->next) out.emplace_back(it->key);
    return out;
  }
  testing::CountingPool cp;
  hash_table* table = nullptr;
  std::vector<std::string> keys;
};

TEST_F(SmallTable, RemovingAnAbsentKeyFromAnOccupiedBucketChangesNothing) {
  // An absent key whose bucket already holds a chain of present keys.
  std::string absent;
  for (int i = 0; absent.empty(); ++i) {
    std::string k = "absent" + std::to_string(i);
    // Uses the table's own size and the full key length, so this is the bucket that hash_remove
    // will search.
    if (table->buckets[zhash(k.c_str(), table->size, static_cast<int>(k.size()))]) absent = k;
  }
  auto before = order();
  EXPECT_EQ(hash_remove(table, absent.c_str()), nullptr);
  EXPECT_EQ(get_num_items(table), 100);
  EXPECT_EQ(order(), before);
}

// A duplicate is reported and left with the caller; the table does not change.
TEST_F(SmallTable, ADuplicateKeyIsReportedAndLeftWithTheCaller) {
  std::string again = "k42";
  int value = 7;
  hash_item* dup = create_hash_item(cp.pool(), again.data(), &value);
  auto before = order();
  // The chain's head is remembered to show that the duplicate was not linked in front of it.
  hash_item* head = table->buckets[zhash("k42", table->size, 3)];

  EXPECT_EQ(hash_insert(table, dup), kHashDuplicate);
  EXPECT_EQ(get_num_items(table), 100);
  EXPECT_EQ(order(), before);
  EXPECT_EQ(table->buckets[zhash("k42", table->size, 3)], head);
  // Both links are still null, so the item can be freed alone.
  EXPECT_EQ(dup->next, nullptr);
  EXPECT_EQ(dup->chain_previous, nullptr);
  // The old value stays; the duplicate's 7 does not replace it.
  EXPECT_EQ(hash_query(table, "k42")->value, &keys[42]);

  // Still the caller's: freeing it does not disturb the table.
  EXPECT_EQ(del_hash_item(cp.pool(), dup), 0);
  EXPECT_EQ(hash_query(table, "k42")->value, &keys[42]);
}

TEST_F(SmallTable, FirstAndLastAreKeptWhenTheEndsAreRemoved) {
  del_hash_item(cp.pool(), hash_remove(table, "k0"));
  del_hash_item(cp.pool(), hash_remove(table, "k99"));
  EXPECT_EQ(std::string(table->first->key), "k1");
  EXPECT_EQ(std::string(table->last->key), "k98");
  // The new ends must not point to the freed items, or a walk would run into them.
  EXPECT_EQ(table->first->previous, nullptr);
  EXPECT_EQ(table->last->next, nullptr);
  // A key inserted again goes to the end, not to its old place; the count is 100 - 2 + 1 = 99.
  ASSERT_EQ(hash_insert(table, create_hash_item(cp.pool(), keys[0].data(), nullptr)), 0);
  EXPECT_EQ(order().back(), "k0");
  EXPECT_EQ(get_num_items(table), 99);
}

TEST_F(SmallTable, NullArgumentsGetTheirResults) {
  hash_item* keyless = new_hash_item(cp.pool());
  EXPECT_EQ(hash_insert(nullptr, keyless), kHashNoTable);
  EXPECT_EQ(hash_insert(table, nullptr), kHashNoKey);
  EXPECT_EQ(hash_insert(table, keyless), kHashNoKey);
  EXPECT_EQ(hash_query(table, nullptr), nullptr);
  EXPECT_EQ(hash_query(nullptr, "k1"), nullptr);
  EXPECT_EQ(hash_remove(table, nullptr), nullptr);
  EXPECT_EQ(hash_remove(nullptr, "k1"), nullptr);
  EXPECT_EQ(enumerate_table(nullptr), nullptr);
  EXPECT_EQ(get_num_items(nullptr), 0);
  EXPECT_EQ(del_hash_item(cp.pool(), nullptr), 1);
  EXPECT_EQ(del_hash_table(cp.pool(), nullptr), 1);
  EXPECT_EQ(get_num_items(table), 100);
  // Both inserts refused the item, so it is still the caller's; left unfreed, it would fail the
  // pool check in TearDown.
  del_hash_item(cp.pool(), keyless);
}

TEST(HashTable, KeysOfAFixedLengthCompareOverThatLengthOnly) {
  testing::CountingPool cp;
  hash_table* t = new_hash_table(cp.pool(), 10);
  // Set while the table is empty, since it decides how keys are hashed and compared. Hashing must
  // stop after three characters too, or abcX and abcY would fall into different buckets.
  t->key_length = 3;
  char a[] = "abcX", b[] = "abcY", c[] = "abdX";
  EXPECT_EQ(hash_insert(t, create_hash_item(cp.pool(), a, nullptr)), kHashInserted);
  hash_item* dup = create_hash_item(cp.pool(), b, nullptr);
  EXPECT_EQ(hash_insert(t, dup), kHashDuplicate);
  EXPECT_EQ(hash_insert(t, create_hash_item(cp.pool(), c, nullptr)), kHashInserted);
  // The fourth character is ignored, so abcZ finds the item whose key is abcX.
  EXPECT_EQ(hash_query(t, "abcZ")->key, a);
  del_hash_item(cp.pool(), dup);
  del_hash_table(cp.pool(), t);
  EXPECT_TRUE(cp.live.empty());
}

TEST(HashTable, AFailedAllocationLeavesNothingBehind) {
  // With 0 the first allocation fails; with 1 a later one does, and the block already obtained has
  // to be given back.
  for (int allowed : {0, 1}) {
    testing::CountingPool cp;
    cp.fail_after = allowed;
    EXPECT_EQ(new_hash_table(cp.pool(), 10), nullptr);
    EXPECT_TRUE(cp.live.empty());
  }
}

}  // namespace
}  // namespace qor
