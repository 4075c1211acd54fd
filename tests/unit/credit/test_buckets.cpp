// Partition buckets: ids found or added in their chain (compared over their exact length),
// buckets made at the head of the list, members appended and moved by a merge that unlinks
// the other bucket, and the numbering from the most recently made bucket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "credit/buckets.h"
#include "host/pool.h"

namespace qor {
namespace {

struct Buckets : ::testing::Test {
  QORPOOL* pool = xmpoolc(4096, 4096, 0);
  std::vector<bucketnode*> table = std::vector<bucketnode*>(kBucketSlots, nullptr);
  partbucket* head = nullptr;
  ~Buckets() override { xmpoold(pool); }

  bucketnode* node(const std::string& id, QORPOOL* with = nullptr, bool* made = nullptr) {
    return find_bucket_node(with, table.data(), id.data(), static_cast<int>(id.size()), made,
                            nullptr);
  }
  static std::vector<std::string> members(const partbucket* b) {
    std::vector<std::string> out;
    for (const bucketnode* n = b->first; n; n = n->member_next)
      out.emplace_back(n->id, n->id_length);
    return out;
  }
};

TEST_F(Buckets, IdsAreFoundByTheirExactBytes) {
  bool made = false;
  bucketnode* a = node("A", pool, &made);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(made);
  EXPECT_EQ(node("A", pool, &made), a);
  EXPECT_FALSE(made);
  EXPECT_NE(node("A ", pool), a);  // a trailing blank makes another id
  EXPECT_NE(node("a", pool), a);   // case counts
  EXPECT_EQ(node("B"), nullptr);   // without a pool nothing is added
  EXPECT_EQ(node("A"), a);
  EXPECT_EQ(hash_name("A", 1), hash_name("A", 1));
  EXPECT_LT(hash_name("some longer identifier", 22), kBucketSlots);
}

TEST_F(Buckets, MergingMovesTheOtherBucketsMembersAndUnlinksIt) {
  bucketnode* ids[4];
  const char* names[] = {"a", "x", "b", "y"};
  for (int i = 0; i < 4; ++i) ids[i] = node(names[i], pool);
  partbucket* first = create_bucket(pool, &head, 0);
  partbucket* second = create_bucket(pool, &head, 1);
  ASSERT_EQ(head, second);
  for (int i = 0; i < 4; ++i) {
    ids[i]->bucket = i < 2 ? first : second;
    add_to_bucket(ids[i]);
  }
  EXPECT_EQ(number_buckets(head), 2);
  EXPECT_EQ(second->number, 1);
  EXPECT_EQ(first->number, 2);

  combine_buckets(pool, first, first, &head);  // the same bucket: nothing
  EXPECT_EQ(members(first), (std::vector<std::string>{"a", "x"}));
  combine_buckets(pool, first, second, &head);  // the head goes: first is the head now
  EXPECT_EQ(head, first);
  EXPECT_EQ(first->previous, nullptr);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(members(first), (std::vector<std::string>{"a", "x", "b", "y"}));
  for (bucketnode* n : ids) EXPECT_EQ(n->bucket, first);
  EXPECT_EQ(number_buckets(head), 1);
}

}  // namespace
}  // namespace qor
