// Memory pools and the task allocator. A pool tracks its blocks so that destroying it
// releases everything allocated from it; blocks are freed with their exact size.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "host/pool.h"
#include "platform/kernel/memory_faults.h"

namespace qor::platform {
namespace {

std::atomic<long> countdown{0};  // the allocation that fails; 0: none armed
std::atomic<bool> failed{false};
std::atomic<long> task_blocks{0};
std::atomic<long> pools{0};

// True when this allocation is the one the test hook makes fail.
bool injected_failure() {
  if (countdown.load() <= 0) return false;
  if (countdown.fetch_sub(1) != 1) return false;
  failed = true;
  return true;
}

struct Pool {
  QORPOOL head;  // must stay first: callers read the allocate and free words
  std::mutex mu;
  std::unordered_map<void*, std::size_t> blocks;
};

void* pool_allocate(QORPOOL* p, std::size_t size, int flags) {
  auto* pool = reinterpret_cast<Pool*>(p);
  if (injected_failure()) return nullptr;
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

void fail_allocation(long nth) {
  failed = false;
  countdown = nth > 0 ? nth : 0;
}

bool allocation_failed() { return failed.load(); }
long live_task_blocks() { return task_blocks.load(); }
long live_pools() { return pools.load(); }

long pool_blocks(QORPOOL* p) {
  if (!p) return 0;
  auto* pool = reinterpret_cast<Pool*>(p);
  std::lock_guard lk(pool->mu);
  return static_cast<long>(pool->blocks.size());
}

}  // namespace qor::platform

namespace qor {

QORPOOL* xmpoolc(std::size_t, std::size_t, int) {
  if (platform::injected_failure()) return nullptr;
  auto* pool = new (std::nothrow) platform::Pool;
  if (!pool) return nullptr;
  ++platform::pools;
  pool->head.allocate = platform::pool_allocate;
  pool->head.free = platform::pool_free;
  return &pool->head;
}

void xmpoold(QORPOOL* p) {
  if (!p) return;
  auto* pool = reinterpret_cast<platform::Pool*>(p);
  for (auto& [block, size] : pool->blocks) std::free(block);
  delete pool;
  --platform::pools;
}

void* xmtaska(std::size_t size, int flags) {
  if (platform::injected_failure()) return nullptr;
  void* block = (flags & 0x2) ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
  if (block) ++platform::task_blocks;
  return block;
}

void xmtaskf(void* block, std::size_t) {
  if (!block) return;
  --platform::task_blocks;
  std::free(block);
}

}  // namespace qor
