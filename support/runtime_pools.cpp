// Pool wrappers: every allocation of the system reaches a host pool through these, which call
// the pool's allocate routine (first word) and free routine (second word).
#include "support/runtime.h"

namespace qor {

void* vmalcp_handler(QORPOOL* pool, std::size_t size, int flags) {
  return pool->allocate(pool, size, flags);
}

void* vmalloc_handler(QORPOOL* pool, std::size_t size, int flags) {
  return pool->allocate(pool, size, flags);
}

void vmfree_handler(QORPOOL* pool, void* block, std::size_t size, int flags) {
  pool->free(pool, block, size, flags);
}

}  // namespace qor
