// Symbol tables: chained hashing of upper-cased names with an optional parent table, an
// optional (name-ordered) list of the symbols, and symbol nodes recycled with their name
// storage through the run context's shared free list.
#include "engine/symbol_table.h"

#include <cstring>

#include "engine/names.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/text.h"
#include "support/hash_table.h"
#include "support/runtime.h"

namespace qor {

// Maps names to untyped values the caller owns: nodes are recycled, but a value is never freed
// here. Each operation strips trailing blanks, copies the upper-cased key into the table's own
// work buffer and hashes it from there, so even a lookup writes to the table. Insertion takes a
// node from the free anchor given at set-up and links it into a bucket chain and, for listed
// tables, a separate list; removal undoes both links and returns the node. A table must be set up
// by rsktbla before use, and its parent, pool and anchor must outlive it.
const CatalogueLayout kCatalogueLayout[kCatalogueTables] = {
    {23, 1},  {4001, 3}, {53, 3},  {101, 3}, {53, 3},  {101, 3}, {211, 3},
    {101, 3}, {101, 3},  {101, 3}, {101, 3}, {53, 3},  {53, 3},  {53, 3},
    {53, 3},  {211, 3},  {53, 3},  {53, 3},  {53, 3},  {53, 3},  {0, 0},
    {59, 3},  {59, 3},   {59, 3},  {53, 3},  {101, 3}, {101, 3}, {211, 3},
};

namespace {

constexpr int kMaxExpected = 1000000;
constexpr int kOrderedLimit = 1000;  // ordered insertion only while the table is this small
// Names per bucket, not a percentage. The division in rsksymd truncates, so growth starts at 81
// per bucket: with 53 buckets, at the first new name after 4293 are stored.
constexpr std::uint32_t kLoadLimit = 80;

// Callers rely on the memory being cleared: new buckets start empty, new nodes start with capacity
// 0, and the last node of a block ends the free chain.
void* pool_take(QORPOOL* pool, std::size_t size) {
  return pool ? pool->allocate(pool, size, kPoolCleared) : nullptr;
}

void pool_give(QORPOOL* pool, void* block, std::size_t size) {
  if (pool && block) pool->free(pool, block, size, 0);
}

// The key's length without trailing blanks.
int key_length(const NameHead* name) {
  return name && name->text ? wzstrip(name->text, name->length) : 0;
}

// Copies the key upper-cased into the work buffer (its capacity must suffice).
void normalise(RSKTBL* table, const NameHead* name, int length) {
  std::memcpy(table->work, name->text, length);
  wzstrup(table->work, length);
}

// Expects the normalised key in the work buffer already. The predecessor is written only on a hit,
// and is null when the symbol heads its chain.
RSKSYM* look_up(RSKTBL* table, int length, RSKSYM** predecessor) {
  std::uint32_t b = rskhash(table->work, length, table->bucket_count);
  RSKSYM* prev = nullptr;
  for (RSKSYM* s = table->buckets[b]; s; prev = s, s = s->chain) {
    if (s->length == length && std::memcmp(s->name, table->work, length) == 0) {
      if (predecessor) *predecessor = prev;
      return s;
    }
  }
  return nullptr;
}

RSKSYM* allocate_symbol(RSKCON* con, RSKTBL* table) {
  if (!*table->free_anchor) {
    // One block serves several nodes: 53 buckets give 53 / 10 + 5 = 10. The nodes go to the shared
    // anchor and may end up in another table, so blocks are never handed back here, and tables
    // sharing an anchor need the same pool.
    int n = static_cast<int>(table->bucket_count / 10) + 5;
    std::size_t size = sizeof(RSKSYM) * n;
    auto* block = static_cast<RSKSYM*>(pool_take(table->pool, size));
    if (!block) {
      report_alloc_failure(con, size, "symbol structure");
      return nullptr;
    }
    for (int i = 0; i < n - 1; ++i) block[i].chain = &block[i + 1];
    *table->free_anchor = block;
  }
  auto* node = static_cast<RSKSYM*>(*table->free_anchor);
  *table->free_anchor = node->chain;
  node->chain = nullptr;
  return node;
}

// The node keeps its name storage and capacity, so the next taker can reuse them.
void give_symbol(RSKTBL* table, RSKSYM* node) {
  node->chain = static_cast<RSKSYM*>(*table->free_anchor);
  *table->free_anchor = node;
}

// Moves every symbol to a larger bucket array; 1 when the array cannot be had.
int rehash(RSKCON* con, RSKTBL* table) {
  std::uint32_t cap = static_cast<std::uint32_t>(zhashsz(kMaxExpected));
  std::uint32_t target = table->bucket_count * 2;
  // When rsksymd calls, the count is over 80 times the buckets, so it replaces the doubled size:
  // 4293 names in 53 buckets ask for 4293, not 106.
  if (static_cast<std::uint32_t>(table->count) > target) target = table->count;
  std::uint32_t count = static_cast<std::uint32_t>(zhashsz(static_cast<int>(target)));
  if (count > cap) count = cap;
  // No larger size available counts as success; the chains simply get longer.
  if (count <= table->bucket_count) return 0;
  std::size_t size = sizeof(RSKSYM*) * count;
  // The new array is obtained before any symbol moves, so a failure leaves the table intact.
  auto* buckets = static_cast<RSKSYM**>(pool_take(table->pool, size));
  if (!buckets) {
    report_alloc_failure(con, size, "hash table");
    return 1;
  }
  for (std::uint32_t b = 0; b < table->bucket_count; ++b) {
    RSKSYM* s = table->buckets[b];
    while (s) {
      RSKSYM* next = s->chain;
      std::uint32_t nb = rskhash(s->name, s->length, count);
      s->chain = buckets[nb];
      buckets[nb] = s;
      s = next;
    }
  }
  // Must precede the update of bucket_count, which still gives the old array's size.
  pool_give(table->pool, table->buckets, sizeof(RSKSYM*) * table->bucket_count);
  table->buckets = buckets;
  table->bucket_count = count;
  return 0;
}

void addSymToList(RSKTBL* table, RSKSYM* node) {
  node->list = nullptr;
  if (table->tail)
    table->tail->list = node;
  else
    table->head = node;
  table->tail = node;
}

void addSymToOrderedList(RSKTBL* table, RSKSYM* node) {
  auto lower = [node](const RSKSYM* other) {
    return wzstcom(node->name, node->length, other->name, other->length) < 0;
  };
  if (!table->head) {
    node->list = nullptr;
    table->head = table->tail = node;
    return;
  }
  if (lower(table->head)) {
    node->list = table->head;
    table->head = node;
    return;
  }
  RSKSYM* at = table->head;
  while (at->list && !lower(at->list)) at = at->list;
  // With B and D listed, C stops at B because it sorts before D, and goes between them. The tail
  // changes only when the walk reached the end.
  node->list = at->list;
  at->list = node;
  if (at == table->tail) table->tail = node;
}

void unlink_from_list(RSKTBL* table, RSKSYM* node) {
  if (table->head == node) {
    table->head = node->list;
    if (table->tail == node) table->tail = nullptr;
    return;
  }
  RSKSYM* prev = table->head;
  while (prev && prev->list != node) prev = prev->list;
  if (!prev) return;
  prev->list = node->list;
  if (table->tail == node) table->tail = prev;
}

}  // namespace

// Arithmetic wraps at 32 bits. "AB" gives 1 * 1021 + 65 = 1086, then 1086 * 1021 + 66 = 1108872,
// which is bucket 6 of 53. Zero buckets returns the unreduced hash.
std::uint32_t rskhash(const char* key, int length, std::uint32_t buckets) {
  std::uint32_t h = 1;
  for (int i = 0; i < length; ++i) h = h * 1021u + static_cast<unsigned char>(key[i]);
  return buckets ? h % buckets : h;
}

void* rsksym(RSKCON* con, RSKTBL* table, const NameHead* name) {
  int length = key_length(name);
  if (length == 0) return nullptr;
  // The nearest table wins, so a name in a child hides the same name in its parents.
  for (RSKTBL* t = table; t; t = t->parent) {
    // rsksymd grows the work buffer to fit each name it stores, so a longer key cannot be in this
    // table.
    if (length > t->work_capacity || !t->buckets) continue;
    normalise(t, name, length);
    if (RSKSYM* s = look_up(t, length, nullptr)) return s->value;
  }
  return nullptr;
}

// Returns 0 for a new name, 1 when an existing name's value was replaced, 2 when nothing was
// stored. Parents are not consulted.
int rsksymd(RSKCON* con, RSKTBL* table, const NameHead* name, void* value) {
  int length = key_length(name);
  if (length == 0 || !table->buckets) return 2;
  if (length > table->work_capacity) {
    pool_give(table->pool, table->work, table->work_capacity);
    table->work = nullptr;
    int capacity = length > 8 ? length : 8;
    table->work = static_cast<char*>(pool_take(table->pool, capacity));
    if (!table->work) {
      // Zero capacity makes rsksym and rsksymf pass this table by until a later definition obtains
      // a buffer.
      table->work_capacity = 0;
      report_alloc_failure(con, capacity, "symbol table name");
      return 2;
    }
    table->work_capacity = static_cast<std::int16_t>(capacity);
  }
  normalise(table, name, length);
  if (RSKSYM* s = look_up(table, length, nullptr)) {
    s->value = value;
    return 1;
  }
  RSKSYM* node = allocate_symbol(con, table);
  if (!node) return 2;
  // A recycled node may bring storage from an earlier name; it is replaced only when too short.
  if (node->capacity < length) {
    if (node->capacity) pool_give(table->pool, node->name, node->capacity);
    int capacity = length > 8 ? length : 8;
    node->name = static_cast<char*>(pool_take(table->pool, capacity));
    if (!node->name) {
      node->capacity = 0;
      report_alloc_failure(con, capacity, "symbol name");
      give_symbol(table, node);
      return 2;
    }
    node->capacity = static_cast<std::int16_t>(capacity);
  }
  std::memcpy(node->name, table->work, length);
  node->length = static_cast<std::int16_t>(length);
  node->value = value;
  // A table that cannot grow keeps the name out and gives the node back: the caller must not
  // take a name that was not entered for stored.
  if (static_cast<std::uint32_t>(table->count) / table->bucket_count > kLoadLimit &&
      table->bucket_count <= 999999 && rehash(con, table) != 0) {
    node->length = 0;
    node->value = nullptr;
    give_symbol(table, node);
    return 2;
  }
  // Hashed only now because the growth above may have changed the bucket count.
  std::uint32_t b = rskhash(node->name, length, table->bucket_count);
  node->chain = table->buckets[b];
  table->buckets[b] = node;
  if (table->flags & kTableListed) {
    // The count excludes the new name, so the first 1001 go in by order; beyond that, names are
    // appended as they arrive, which avoids long walks.
    if ((table->flags & kTableOrdered) && table->count <= kOrderedLimit)
      addSymToOrderedList(table, node);
    else
      addSymToList(table, node);
  }
  ++table->count;
  return 0;
}

void rsksymf(RSKCON*, RSKTBL* table, const NameHead* name) {
  int length = key_length(name);
  if (length == 0 || length > table->work_capacity || !table->buckets) return;
  normalise(table, name, length);
  RSKSYM* prev = nullptr;
  RSKSYM* s = look_up(table, length, &prev);
  if (!s) return;
  if (prev)
    prev->chain = s->chain;
  else
    table->buckets[rskhash(s->name, length, table->bucket_count)] = s->chain;
  // Needs the node's list link, so it comes before the fields are reset.
  if (table->flags & kTableListed) unlink_from_list(table, s);
  --table->count;
  s->length = 0;
  s->list = nullptr;
  s->value = nullptr;
  give_symbol(table, s);
}

int rsksyml(RSKCON*) {
  xebug("rsksyml not written yet.");
  return 0;
}

void rsksymp(RSKCON*, RSKTBL* table) {
  xpmout(598, 95);
  if (table->flags & kTableListed)
    for (RSKSYM* s = table->head; s; s = s->list) xpmout(598, 96, s->length, s->name);
  xpsout(" ");
}

int rsktbla(RSKCON* con, RSKTBL* table, int expected, RSKTBL* parent, QORPOOL* pool,
            void** free_anchor, int flags) {
  std::memset(table, 0, sizeof *table);
  // An expected size of 1 or less means unknown and takes 1000; 2 to 4 are raised to 5.
  int n = expected <= 1             ? 1000
          : expected < 5            ? 5
          : expected > kMaxExpected ? kMaxExpected
                                    : expected;
  table->bucket_count = static_cast<std::uint32_t>(zhashsz(n));
  std::size_t size = sizeof(RSKSYM*) * table->bucket_count;
  table->buckets = static_cast<RSKSYM**>(pool_take(pool, size));
  if (!table->buckets) {
    report_alloc_failure(con, size, "hash table");
    return 1;
  }
  table->parent = parent;
  // Ordering implies listing, since rsksymd looks at the order flag only for listed tables.
  table->flags = (flags & kTableOrdered) ? flags | kTableListed : flags;
  table->pool = pool;
  table->free_anchor = free_anchor;
  return 0;
}

// Empties the table but keeps its buckets and work buffer, so it can be filled again. With
// free_names set, name storage goes back to the pool; otherwise it stays with the recycled nodes.
void rsktblc(RSKCON*, RSKTBL* table, int free_names) {
  if (!table->buckets) return;
  for (std::uint32_t b = 0; b < table->bucket_count; ++b) {
    RSKSYM* s = table->buckets[b];
    while (s) {
      RSKSYM* next = s->chain;
      if (free_names) {
        if (s->capacity) pool_give(table->pool, s->name, s->capacity);
        // Clearing the capacity as well stops the next user of the node from writing to the
        // released name.
        std::memset(s, 0, sizeof *s);
      } else {
        s->list = nullptr;
        s->value = nullptr;
        s->length = 0;
      }
      give_symbol(table, s);
      s = next;
    }
    table->buckets[b] = nullptr;
  }
  table->head = table->tail = nullptr;
  table->count = 0;
}

int rsktblf(RSKCON* con, RSKTBL* table) {
  // Comes first because it reaches the nodes through the buckets released below. The nodes return
  // to the anchor with their names, not to the pool.
  rsktblc(con, table, 0);
  pool_give(table->pool, table->work, table->work_capacity);
  pool_give(table->pool, table->buckets, sizeof(RSKSYM*) * table->bucket_count);
  std::memset(table, 0, sizeof *table);
  return 0;
}

}  // namespace qor
