// Host memory pools: a pool's first word is its allocate routine, its second word its free
// routine. Pools are created and destroyed whole; blocks are freed with their exact size.
#pragma once
#include <cstddef>

namespace qor {

struct QORPOOL;
using PoolAllocFn = void* (*)(QORPOOL* pool, std::size_t size, int flags);
using PoolFreeFn = void (*)(QORPOOL* pool, void* block, std::size_t size, int flags);

struct QORPOOL {
  PoolAllocFn allocate;
  PoolFreeFn free;
};

constexpr int kPoolPlain = 0x2000;    // ordinary block
constexpr int kPoolCleared = 0x2002;  // block cleared to zero bytes

// Creates a pool (initial size, increment, flags); null when memory is short.
QORPOOL* xmpoolc(std::size_t initial, std::size_t increment, int flags);
// Destroys a pool and everything allocated from it.
void xmpoold(QORPOOL* pool);

// The task allocator: module-lifetime blocks.
void* xmtaska(std::size_t size, int flags);
void xmtaskf(void* block, std::size_t size);

}  // namespace qor
