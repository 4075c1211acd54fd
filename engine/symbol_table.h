// Symbol tables of the engine: a header embedded in its owner that maps case-insensitive
// names to one pointer each, and the symbol nodes it chains. The run context embeds one
// (the reserved names) and its object catalogue holds 28.
#pragma once
#include <cstdint>

#include "host/pool.h"

namespace qor {

struct RSKSYM {
  RSKSYM* chain;          // next symbol of the bucket; the free-list link while free
  RSKSYM* list;           // next symbol of the table's list
  std::int16_t capacity;  // size of the name storage, kept while the node is free
  std::int16_t length;
  char* name;  // upper-cased, trailing blanks dropped, not terminated
  void* value;
};

struct RSKTBL {
  RSKTBL* parent;
  std::uint32_t bucket_count;
  RSKSYM** buckets;
  RSKSYM* head;
  RSKSYM* tail;
  std::int32_t count;
  std::int32_t flags;  // bit 0 keep a list; bit 1 keep it in name order
  QORPOOL* pool;
  void** free_anchor;  // the run context's symbol-node anchor
  std::int16_t work_capacity;
  char* work;
};

// Positions of the object catalogue.
constexpr int kCatalogueTables = 28;
struct RSKCAT {
  RSKTBL tables[kCatalogueTables];
};

}  // namespace qor
