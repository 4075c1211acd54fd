// Partition buckets: connected groups of linked ids. Ids live in fixed tables of chain heads
// (the shared string hash modulo 131071), every node and bucket comes from one host pool, and
// the buckets form a doubly linked list whose head is the most recently made bucket. The
// exposure partitioning of credit runs and the network partitioning function share them.
#pragma once
#include <cstddef>

namespace qor {

struct QORPOOL;
struct partbucket;

// Chain heads of one id table.
constexpr int kBucketSlots = 131071;

// One id of an id table.
struct bucketnode {
  bucketnode* next;          // next node in the same chain
  bucketnode* member_next;   // next member of its bucket
  bucketnode* created_next;  // next node in creation order (when the caller keeps that order)
  char* id;                  // own copy of exactly id_length bytes, not NUL-terminated
  int id_length;
  partbucket* bucket;
};

// One connected group: its members in the order they joined.
struct partbucket {
  partbucket* previous;
  partbucket* next;
  bucketnode* first;
  bucketnode* last;
  long number;
};

// The chain of an id: the shared string hash of its bytes modulo kBucketSlots.
int hash_name(const char* id, int length);

// The node of an id in a table of kBucketSlots chain heads. When there is none and a pool is
// given, a node with a copy of the id and no bucket is put at the front of its chain and
// *made is set; null when the pool has no room (*failed_size then holds the size asked for)
// or, without a pool, when the id is not in the table.
bucketnode* find_bucket_node(QORPOOL* pool, bucketnode** table, const char* id, int length,
                             bool* made, std::size_t* failed_size);

// A new empty bucket of that number at the head of the list; null when the pool has no room.
partbucket* create_bucket(QORPOOL* pool, partbucket** head, long number);

// Appends the node to the member list of its bucket (node->bucket is set by the caller).
void add_to_bucket(bucketnode* node);

// Moves every member of other into target, unlinks other from the list and frees it; nothing
// when both are the same bucket.
void combine_buckets(QORPOOL* pool, partbucket* target, partbucket* other, partbucket** head);

// Joins the buckets of the two nodes of one link: merges two buckets, lets a node without a
// bucket join the other's, or puts both (one node when a and b are the same) in a new bucket of
// number *count at the head of the list, counting it. False when the pool has no room for it.
bool link_bucket_nodes(QORPOOL* pool, partbucket** head, long* count, bucketnode* a,
                       bucketnode* b);

// Numbers the buckets 1, 2, ... from the head of the list; the count of buckets.
long number_buckets(partbucket* head);

}  // namespace qor
