// String hash table: chained buckets of caller-owned items plus a doubly linked list in
// insertion order. The bucket count is fixed at creation; chains lengthen beyond it.
#include "support/hash_table.h"

#include <cstring>

#include "support/runtime.h"

namespace qor {

const int rskprimes[83] = {
    29,       37,       47,       59,        67,        79,        89,        97,        103,
    127,      137,      149,      157,       167,       179,       197,       211,       223,
    251,      277,      307,      331,       353,       373,       401,       449,       503,
    557,      601,      653,      701,       751,       809,       853,       907,       953,
    1009,     1109,     1201,     1301,      1409,      1511,      1753,      2003,      2251,
    2505,     2753,     3001,     3511,      4001,      4507,      5003,      5501,      6007,
    6521,     7001,     7507,     8009,      12007,     16001,     24001,     32003,     48017,
    64007,    96001,    128021,   192007,    256019,    364001,    512009,    768013,    1024021,
    2048063,  4096129,  8192267,  16384541,  32769083,  65538167,  131076349, 262152701,
    524305421, 1048610851, 2097221723};

const int primes[72] = {
    29,    37,    47,    59,    67,    79,    89,    97,    103,   127,   137,   149,
    157,   167,   179,   197,   211,   223,   251,   277,   307,   331,   353,   373,
    401,   449,   503,   557,   601,   653,   701,   751,   809,   853,   907,   953,
    1009,  1109,  1201,  1301,  1409,  1511,  1753,  2003,  2251,  2505,  2753,  3001,
    3511,  4001,  4507,  5003,  5501,  6007,  6521,  7001,  7507,  8009,  12007, 16001,
    24001, 32003, 48017, 64007, 96001, 128021, 192007, 256019, 364001, 512009, 768013, 1024021};

namespace {

std::size_t bucket_bytes(int size) { return sizeof(hash_item*) * static_cast<std::size_t>(size); }

int key_length_of(const hash_table* table, const char* key) {
  return table->key_length ? table->key_length : static_cast<int>(std::strlen(key));
}

// Keys are equal when they agree byte for byte, the shorter counted as padded with blanks.
bool keys_equal(const char* a, int la, const char* b, int lb) {
  int common = la < lb ? la : lb;
  if (std::memcmp(a, b, common) != 0) return false;
  const char* rest = la > lb ? a : b;
  for (int i = common, n = la > lb ? la : lb; i < n; ++i)
    if (rest[i] != ' ') return false;
  return true;
}

// FNV-1a over the key without its trailing blanks (keys that differ only in them are equal).
unsigned spread_hash(const char* key, unsigned size, int length) {
  while (length > 0 && key[length - 1] == ' ') --length;
  std::uint32_t h = 2166136261u;
  for (int i = 0; i < length; ++i) {
    h ^= static_cast<unsigned char>(key[i]);
    h *= 16777619u;
  }
  return size ? h % size : 0;
}

unsigned bucket_of(const hash_table* table, const char* key, int length) {
  return table->spread ? spread_hash(key, static_cast<unsigned>(table->size), length)
                       : zhash(key, static_cast<unsigned>(table->size), length);
}

// Links every item of the insertion list into a new bucket array of size buckets, hashed as
// the table says; false (nothing changed) when memory is short.
bool rechain(hash_table* table, int size, int spread) {
  auto* buckets =
      static_cast<hash_item**>(vmalcp_handler(table->pool, bucket_bytes(size), kPoolCleared));
  if (!buckets) return false;
  // Chains keep insertion order: each item goes behind the last of its bucket.
  auto* tails =
      static_cast<hash_item**>(vmalcp_handler(table->pool, bucket_bytes(size), kPoolCleared));
  if (!tails) {
    vmfree_handler(table->pool, buckets, bucket_bytes(size), 0);
    return false;
  }
  vmfree_handler(table->pool, table->buckets, bucket_bytes(table->size), 0);
  table->buckets = buckets;
  table->size = size;
  table->spread = spread;
  for (hash_item* it = table->first; it; it = it->next) {
    unsigned b = bucket_of(table, it->key, key_length_of(table, it->key));
    it->chain_next = nullptr;
    it->chain_previous = tails[b];
    if (tails[b])
      tails[b]->chain_next = it;
    else
      buckets[b] = it;
    tails[b] = it;
  }
  vmfree_handler(table->pool, tails, bucket_bytes(size), 0);
  return true;
}

// Walks the key's bucket chain; the first item with an equal key, or null.
hash_item* find_in_chain(const hash_table* table, const char* key, unsigned* bucket) {
  int len = key_length_of(table, key);
  *bucket = bucket_of(table, key, len);
  for (hash_item* it = table->buckets[*bucket]; it; it = it->chain_next)
    if (keys_equal(it->key, key_length_of(table, it->key), key, len)) return it;
  return nullptr;
}

}  // namespace

// Four bytes at a time, most significant first (a short last chunk right-aligned), combined
// by exclusive or; the result modulo the size.
unsigned zhash(const char* key, unsigned size, int length) {
  if (length <= 0 || size == 0) return 0;
  auto* p = reinterpret_cast<const unsigned char*>(key);
  std::uint32_t h = 0;
  for (int i = 0; i < length; i += 4) {
    std::uint32_t word = 0;
    for (int k = i; k < i + 4 && k < length; ++k) word = (word << 8) | p[k];
    h ^= word;
  }
  return h % size;
}

int zhashsz(int n) {
  if (n <= 23) return 23;
  if (n > 1024020) return 1024021;
  for (int p : primes)
    if (p >= n) return p;
  return 1024021;
}

int qorhashsz(int n, int* size) {
  for (int p : rskprimes)
    if (p > n) {
      *size = p;
      return 0;
    }
  *size = rskprimes[82];
  return 1;
}

hash_table* new_hash_table(QORPOOL* pool, int n) {
  if (!pool) return nullptr;
  auto* table = static_cast<hash_table*>(vmalcp_handler(pool, sizeof(hash_table), kPoolCleared));
  if (!table) return nullptr;
  int size = 0;
  (void)qorhashsz(n, &size);  // past the largest prime: the largest
  table->buckets = static_cast<hash_item**>(vmalcp_handler(pool, bucket_bytes(size), kPoolCleared));
  if (!table->buckets) {
    vmfree_handler(pool, table, sizeof(hash_table), 0);
    return nullptr;
  }
  table->size = size;
  table->pool = pool;
  return table;
}

hash_item* new_hash_item(QORPOOL* pool) {
  if (!pool) return nullptr;
  return static_cast<hash_item*>(vmalcp_handler(pool, sizeof(hash_item), kPoolCleared));
}

hash_item* create_hash_item(QORPOOL* pool, char* key, void* value) {
  hash_item* item = new_hash_item(pool);
  if (!item) return nullptr;
  item->key = key;
  item->value = value;
  return item;
}

int hash_insert(hash_table* table, hash_item* item) {
  if (!table || !table->buckets) return kHashNoTable;
  if (!item || !item->key) return kHashNoKey;
  // A spread table grows before its chains lengthen: inserting stays constant time on average.
  if (table->spread && table->count >= 2 * table->size && table->size < rskprimes[82])
    (void)hash_reserve(table, 2 * table->count);  // a table that cannot grow keeps its chains
  int len = key_length_of(table, item->key);
  unsigned bucket = bucket_of(table, item->key, len);

  // One walk of the chain: refuse an equal key, else link behind the last chain item.
  hash_item* tail = nullptr;
  for (hash_item* it = table->buckets[bucket]; it; it = it->chain_next) {
    if (keys_equal(it->key, key_length_of(table, it->key), item->key, len)) return kHashDuplicate;
    tail = it;
  }
  item->chain_next = nullptr;
  item->chain_previous = tail;
  if (tail)
    tail->chain_next = item;
  else
    table->buckets[bucket] = item;

  item->next = nullptr;
  item->previous = table->last;
  if (table->last)
    table->last->next = item;
  else
    table->first = item;
  table->last = item;
  ++table->count;
  return kHashInserted;
}

hash_item* hash_query(const hash_table* table, const char* key) {
  if (!table || !table->buckets || !key) return nullptr;
  unsigned bucket;
  return find_in_chain(table, key, &bucket);
}

hash_item* hash_remove(hash_table* table, const char* key) {
  if (!table || !table->buckets || !key) return nullptr;
  unsigned bucket;
  hash_item* item = find_in_chain(table, key, &bucket);
  if (!item) return nullptr;

  if (item->chain_previous)
    item->chain_previous->chain_next = item->chain_next;
  else
    table->buckets[bucket] = item->chain_next;
  if (item->chain_next) item->chain_next->chain_previous = item->chain_previous;

  if (item->previous)
    item->previous->next = item->next;
  else
    table->first = item->next;
  if (item->next)
    item->next->previous = item->previous;
  else
    table->last = item->previous;

  item->next = item->previous = item->chain_next = item->chain_previous = nullptr;
  --table->count;
  return item;
}

hash_item* enumerate_table(const hash_table* table) { return table ? table->first : nullptr; }

int get_num_items(const hash_table* table) { return table ? table->count : 0; }

int get_table_size(const hash_table* table) { return table ? table->size : 0; }

int hash_spread(hash_table* table) {
  if (!table || !table->buckets) return 1;
  if (table->spread) return 0;
  int size = table->size;
  // Past the largest prime: the largest.
  if (table->count >= 2 * size) (void)qorhashsz(table->count, &size);
  return rechain(table, size, 1) ? 0 : 1;
}

int hash_reserve(hash_table* table, int n) {
  if (!table || !table->buckets) return 1;
  int size = 0;
  (void)qorhashsz(n, &size);  // past the largest prime: the largest
  if (size <= table->size) return 0;
  return rechain(table, size, table->spread) ? 0 : 1;
}

int del_hash_item(QORPOOL* pool, hash_item* item) {
  if (!item) return 1;
  vmfree_handler(pool, item, sizeof(hash_item), 0);
  return 0;
}

int del_hash_table(QORPOOL* pool, hash_table* table) {
  if (!table) return 1;
  for (hash_item* it = table->first; it;) {
    hash_item* next = it->next;
    del_hash_item(pool, it);
    it = next;
  }
  vmfree_handler(pool, table->buckets, bucket_bytes(table->size), 0);
  vmfree_handler(pool, table, sizeof(hash_table), 0);
  return 0;
}

}  // namespace qor
