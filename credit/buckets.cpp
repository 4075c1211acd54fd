// Partition buckets over host pools: the id tables' chains, the bucket list and the merge of
// two buckets, which moves only the members of the bucket that disappears.
#include "credit/buckets.h"

#include <cstring>

#include "host/pool.h"
#include "support/hash_table.h"

namespace qor {

// Collects linked ids into connected groups, with each member pointing straight at its bucket.
// find_bucket_node yields one node per distinct id, and link_bucket_nodes then makes, extends or
// merges buckets for each link. Merging leaves gaps in the numbers, so number_buckets belongs
// after the last link. A node has a single member_next and can therefore be in one bucket's list
// at a time.
int hash_name(const char* id, int length) {
  return static_cast<int>(zhash(id, kBucketSlots, length));
}

bucketnode* find_bucket_node(QORPOOL* pool, bucketnode** table, const char* id, int length,
                             bool* made, std::size_t* failed_size) {
  if (made) *made = false;
  if (failed_size) *failed_size = 0;
  int slot = hash_name(id, length);
  // Lengths are compared first, so memcmp reads no more bytes than the stored copy holds.
  for (bucketnode* n = table[slot]; n; n = n->next)
    if (n->id_length == length && std::memcmp(n->id, id, static_cast<std::size_t>(length)) == 0)
      return n;
  if (!pool) return nullptr;
  // The cleared record matters: link_bucket_nodes takes a null bucket to mean that the node has
  // not joined one.
  auto* node = static_cast<bucketnode*>(pool->allocate(pool, sizeof(bucketnode), kPoolCleared));
  if (!node) {
    if (failed_size) *failed_size = sizeof(bucketnode);
    return nullptr;
  }
  // A zero-length id still gets a block of its own, so every node owns its copy.
  std::size_t room = length > 0 ? static_cast<std::size_t>(length) : 1;
  node->id = static_cast<char*>(pool->allocate(pool, room, kPoolPlain));
  if (!node->id) {
    pool->free(pool, node, sizeof(bucketnode), 0);
    if (failed_size) *failed_size = room;
    return nullptr;
  }
  if (length > 0) std::memcpy(node->id, id, static_cast<std::size_t>(length));
  node->id_length = length;
  // The node enters its chain only after both allocations have succeeded, so a failure leaves the
  // table as it was.
  node->next = table[slot];
  table[slot] = node;
  if (made) *made = true;
  return node;
}

partbucket* create_bucket(QORPOOL* pool, partbucket** head, long number) {
  auto* bucket = static_cast<partbucket*>(pool->allocate(pool, sizeof(partbucket), kPoolCleared));
  if (!bucket) return nullptr;
  bucket->number = number;
  // The new bucket's previous stays null from the cleared record, which is how combine_buckets
  // recognises the head.
  bucket->next = *head;
  if (*head) (*head)->previous = bucket;
  *head = bucket;
  return bucket;
}

// The node must not be in a member list already, because resetting member_next would cut that list
// short.
void add_to_bucket(bucketnode* node) {
  partbucket* bucket = node->bucket;
  node->member_next = nullptr;
  if (bucket->last)
    bucket->last->member_next = node;
  else
    bucket->first = node;
  bucket->last = node;
}

void combine_buckets(QORPOOL* pool, partbucket* target, partbucket* other, partbucket** head) {
  if (target == other) return;
  // Members must be redirected before other is freed. Target's members keep their place in front:
  // A, B joined with C, D gives A, B, C, D. The caller must drop its own pointers to other.
  for (bucketnode* n = other->first; n; n = n->member_next) n->bucket = target;
  if (other->first) {
    if (target->last)
      target->last->member_next = other->first;
    else
      target->first = other->first;
    target->last = other->last;
  }
  if (other->previous)
    other->previous->next = other->next;
  else
    *head = other->next;
  if (other->next) other->next->previous = other->previous;
  pool->free(pool, other, sizeof(partbucket), 0);
}

bool link_bucket_nodes(QORPOOL* pool, partbucket** head, long* count, bucketnode* a,
                       bucketnode* b) {
  if (a->bucket && b->bucket) {
    combine_buckets(pool, a->bucket, b->bucket, head);
  } else if (!a->bucket && !b->bucket) {
    // *count is not lowered by a merge, so it counts buckets made: three made and two of them
    // merged leave two buckets and a count of 3.
    partbucket* bucket = create_bucket(pool, head, *count);
    if (!bucket) return false;
    a->bucket = bucket;
    add_to_bucket(a);
    // A node linked to itself is a member once.
    if (b != a) {
      b->bucket = bucket;
      add_to_bucket(b);
    }
    ++*count;
  } else if (a->bucket) {
    b->bucket = a->bucket;
    add_to_bucket(b);
  } else {
    a->bucket = b->bucket;
    add_to_bucket(a);
  }
  return true;
}

// Replaces the numbers given at creation. New buckets go to the head, so the most recently made
// one that survives becomes 1.
long number_buckets(partbucket* head) {
  long number = 0;
  for (partbucket* b = head; b; b = b->next) b->number = ++number;
  return number;
}

}  // namespace qor
