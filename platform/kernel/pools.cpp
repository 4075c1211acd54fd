// Memory pools and the task allocator. A pool tracks its blocks so that destroying it
// releases everything allocated from it; blocks are freed with their exact size.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "host/pool.h"

namespace qor::platform {
namespace {

struct Pool {
  QORPOOL head;  // must stay first: callers read the allocate and free words
  std::mutex mu;
  std::unordered_map<void*, std::size_t> blocks;
};

void* pool_allocate(QORPOOL* p, std::size_t size, int flags) {
  auto* pool = reinterpret_cast<Pool*>(p);
  void* block = (flags & 0x2) ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
  if (!block) return nullptr;
  std::lock_guard lk(pool->mu);
  pool->blocks.emplace(block, size);
  return block;
}

void pool_free(QORPOOL* p, void* block, std::size_t, int) {
  if (!block) return;
  auto* pool = reinterpret_cast<Pool*>(p);
  {
    std::lock_guard lk(pool->mu);
    if (pool->blocks.erase(block) == 0) return;  // not ours: never free a foreign block
  }
  std::free(block);
}

}  // namespace
}  // namespace qor::platform

namespace qor {

QORPOOL* xmpoolc(std::size_t, std::size_t, int) {
  auto* pool = new (std::nothrow) platform::Pool;
  if (!pool) return nullptr;
  pool->head.allocate = platform::pool_allocate;
  pool->head.free = platform::pool_free;
  return &pool->head;
}

void xmpoold(QORPOOL* p) {
  if (!p) return;
  auto* pool = reinterpret_cast<platform::Pool*>(p);
  for (auto& [block, size] : pool->blocks) std::free(block);
  delete pool;
}

void* xmtaska(std::size_t size, int flags) {
  return (flags & 0x2) ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
}

void xmtaskf(void* block, std::size_t) { std::free(block); }

}  // namespace qor
