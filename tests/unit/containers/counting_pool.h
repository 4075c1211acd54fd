// A test pool that records every live block with its size and flags, checks that each free
// names a live block with its exact size, and can refuse allocations after a given number.
#pragma once
#include <cstdlib>
#include <map>

#include "host/pool.h"

namespace qor::testing {

struct CountingPool {
  QORPOOL head;  // first: the routines under test call through these words
  struct Block {
    std::size_t size;
    int flags;
  };
  std::map<void*, Block> live;
  int allocations = 0;
  int fail_after = -1;  // allocations allowed before every further one fails; -1 none
  int bad_frees = 0;    // frees of unknown blocks or with the wrong size

  CountingPool() {
    head.allocate = [](QORPOOL* p, std::size_t size, int flags) -> void* {
      auto* self = reinterpret_cast<CountingPool*>(p);
      if (self->fail_after >= 0 && self->allocations >= self->fail_after) return nullptr;
      ++self->allocations;
      void* block = (flags & 0x2) ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
      self->live[block] = {size, flags};
      return block;
    };
    head.free = [](QORPOOL* p, void* block, std::size_t size, int) {
      auto* self = reinterpret_cast<CountingPool*>(p);
      auto it = self->live.find(block);
      if (it == self->live.end() || it->second.size != size) {
        ++self->bad_frees;
        return;
      }
      self->live.erase(it);
      std::free(block);
    };
  }
  ~CountingPool() {
    for (auto& [block, b] : live) std::free(block);
  }
  CountingPool(const CountingPool&) = delete;
  CountingPool& operator=(const CountingPool&) = delete;

  QORPOOL* pool() { return &head; }
  std::size_t size_of(const void* block) const {
    auto it = live.find(const_cast<void*>(block));
    return it == live.end() ? 0 : it->second.size;
  }
};

}  // namespace qor::testing
