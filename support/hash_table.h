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
};

// Results of hash_insert.
constexpr int kHashInserted = 0;
constexpr int kHashNoTable = 1;    // null table or no bucket array
constexpr int kHashNoKey = 2;      // null item or item without a key
constexpr int kHashDuplicate = 3;  // an item with an equal key is linked; this one was not

extern const int rskprimes[83];
extern const int primes[72];

unsigned zhash(const char* key, unsigned size, int length);
int zhashsz(int n);
int qorhashsz(int n, int* size);

hash_table* new_hash_table(QORPOOL* pool, int n);
hash_item* new_hash_item(QORPOOL* pool);
hash_item* create_hash_item(QORPOOL* pool, char* key, void* value);

// Links the item into the table. On kHashDuplicate the item is left unlinked and stays with the
// caller, who frees it (and its key and value) or keeps it; the table is unchanged.
int hash_insert(hash_table* table, hash_item* item);
hash_item* hash_query(const hash_table* table, const char* key);
hash_item* hash_remove(hash_table* table, const char* key);
hash_item* enumerate_table(const hash_table* table);
int get_num_items(const hash_table* table);
int get_table_size(const hash_table* table);

int del_hash_item(QORPOOL* pool, hash_item* item);
int del_hash_table(QORPOOL* pool, hash_table* table);

}  // namespace qor
