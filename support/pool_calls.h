// Calls through a host memory pool's allocate and free words, for the containers of this
// library. Blocks are freed with their exact allocation size and flags 0.
#pragma once
#include <cstddef>

#include "host/pool.h"

namespace qor::pool_calls {

inline void* allocate(QORPOOL* pool, std::size_t size, int flags) {
  return pool->allocate(pool, size, flags);
}

inline void release(QORPOOL* pool, void* block, std::size_t size) {
  if (block) pool->free(pool, block, size, 0);
}

}  // namespace qor::pool_calls
