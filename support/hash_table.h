// String-keyed hash table with an insertion-ordered item list: the items belong to the caller,
// the table only links them. Also the shared key hash (zhash) and the table-size choosers.
#pragma once
#include <cstdint>

#include "host/pool.h"

namespace qor {

struct hash_item {
  void* value;            // the caller's data
  char* key;              // the key, owned by the caller
  hash_item* next;        // insertion order
  hash_item* previous;
  hash_item* chain_next;  // same bucket
  hash_item* chain_previous;
};

struct hash_table {
  hash_item** buckets;  // one chain head per bucket
  hash_item* first;     // insertion-ordered list
  hash_item* last;
  int size;             // number of buckets, an entry of rskprimes
  int count;            // number of items linked
  int key_length;       // 0: keys are NUL-terminated; else every key has exactly this length
  QORPOOL* pool;
  int spread;           // 0: buckets by zhash, fixed; 1: by a hash of every byte, and the
                        // bucket array grows with the items (see hash_spread)
};

// Results of hash_insert.
constexpr int kHashInserted = 0;
constexpr int kHashNoTable = 1;    // null table or no bucket array
constexpr int kHashNoKey = 2;      // null item or item without a key
constexpr int kHashDuplicate = 3;  // an item with an equal key is linked; this one was not

extern const int rskprimes[83];
extern const int primes[72];

unsigned zhash(const char* key, unsigned size, int length);
// A table size for n items: the first listed prime above n (a value, not a status).
int zhashsz(int n);
[[nodiscard]] int qorhashsz(int n, int* size);

hash_table* new_hash_table(QORPOOL* pool, int n);
hash_item* new_hash_item(QORPOOL* pool);
hash_item* create_hash_item(QORPOOL* pool, char* key, void* value);

// Links the item into the table. On kHashDuplicate the item is left unlinked and stays with the
// caller, who frees it (and its key and value) or keeps it; the table is unchanged.
[[nodiscard]] int hash_insert(hash_table* table, hash_item* item);
hash_item* hash_query(const hash_table* table, const char* key);
hash_item* hash_remove(hash_table* table, const char* key);
hash_item* enumerate_table(const hash_table* table);
// The items and the slots of a table (0 for none): values.
int get_num_items(const hash_table* table);
int get_table_size(const hash_table* table);

// Makes the table spread its keys by a hash of every byte (zhash folds a key into four bytes,
// so keys that differ in a running number share few buckets) and grow its bucket array
// whenever its items outnumber its buckets twice; the items are rechained at once. Keeps the
// table's address. 0; 1 when memory for a bucket array is short (the table is unchanged).
[[nodiscard]] int hash_spread(hash_table* table);
// Gives the table at least the buckets a table for n items would have (rechaining its items).
// 0; 1 when memory is short (the table is unchanged).
[[nodiscard]] int hash_reserve(hash_table* table, int n);

// Frees: their result needs no reading, so they are not nodiscard.
int del_hash_item(QORPOOL* pool, hash_item* item);
int del_hash_table(QORPOOL* pool, hash_table* table);

}  // namespace qor
