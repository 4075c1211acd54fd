// Type-names vectors: append, search, clear and read names by 1-based code. The entries
// grow in the context's current pool to max(10, twice the capacity).
#include "engine/type_names.h"

#include <cstring>

#include "engine/rskcon.h"
#include "host/log.h"
#include "support/runtime.h"

namespace qor {
namespace {

// A negative length asks for strlen, with a null name counting as empty. With max_length 8, a
// 12-character name gives 8 and a 5-character one gives 5.
int cut_length(const TypeNamesVector* vec, const char* name, int length) {
  if (length < 0) length = name ? static_cast<int>(std::strlen(name)) : 0;
  return length < vec->max_length ? length : vec->max_length;
}

unsigned char* entry(const TypeNamesVector* vec, int index) {
  return vec->entries + static_cast<std::size_t>(index) * (vec->max_length + 1);
}

// A new vector goes from capacity 0 to 10, then 20, then 40. When allocation fails the old block
// and capacity stay as they were.
bool grow(RSKCON* con, TypeNamesVector* vec) {
  int capacity = vec->capacity * 2 > 10 ? vec->capacity * 2 : 10;
  std::size_t entry_size = vec->max_length + 1;
  QORPOOL* pool = con->current_pool;
  auto* block =
      static_cast<unsigned char*>(pool->allocate(pool, entry_size * capacity, kPoolPlain));
  if (!block) {
    report_alloc_failure(con, entry_size * capacity, "type names vector");
    return false;
  }
  if (vec->entries) {
    std::memcpy(block, vec->entries, entry_size * vec->count);
    // The old block goes back to the pool that is current now, so a vector must grow under the
    // same current pool that supplied its entries.
    pool->free(pool, vec->entries, entry_size * vec->capacity, 0);
  }
  vec->entries = block;
  vec->capacity = capacity;
  return true;
}

}  // namespace

// The limit is held to 0..255 because a length byte can hold no more: 300 becomes 255 and -1
// becomes 0. Nothing is allocated until the first append.
int rskgtyi(RSKCON*, TypeNamesVector* vec, int max_length) {
  *vec = {nullptr, max_length < 0 ? 0 : (max_length > 255 ? 255 : max_length), 0, 0};
  return 0;
}

int rskgtya(RSKCON* con, TypeNamesVector* vec, const char* name, int length, int* code) {
  if (vec->count >= vec->capacity && !grow(con, vec)) return 1;
  int n = cut_length(vec, name, length);
  unsigned char* e = entry(vec, vec->count);
  e[0] = static_cast<unsigned char>(n);
  if (n > 0) std::memcpy(e + 1, name, n);
  ++vec->count;
  if (code) *code = vec->count;
  return 0;
}

// The search name is cut just as rskgtya cuts it, so a long name still finds its shortened entry.
int rskgtys(RSKCON*, TypeNamesVector* vec, const char* name, int length) {
  int n = cut_length(vec, name, length);
  for (int i = 0; i < vec->count; ++i) {
    const unsigned char* e = entry(vec, i);
    if (e[0] == n && wzbcup(e + 1, name, n) == 0) return i + 1;
  }
  return 0;
}

int rskgtyc(RSKCON*, TypeNamesVector* vec) {
  vec->count = 0;
  return 0;
}

int rskgtyg(RSKCON*, TypeNamesVector* vec, int code, NameHead* out) {
  if (code < 1 || code > vec->count) {
    xebug("rskgtyg: wrong type code %i.", code);
    return 1;
  }
  // Codes start at 1 and entries at 0. The text is not terminated and points into the block, so an
  // append that grows the vector invalidates it.
  unsigned char* e = entry(vec, code - 1);
  out->length = e[0];
  out->text = reinterpret_cast<char*>(e + 1);
  return 0;
}

}  // namespace qor
