// The memory of a pricing block (run/pricing/block_memory.h): a mapping of its own whose pages
// are committed in steps, or the heap where there is no such mapping.
#include "run/pricing/block_memory.h"

#include <algorithm>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qor {
namespace {

constexpr std::size_t kAlign = 64;
// The pages committed at a time, and the unit a mapping is rounded to.
constexpr std::size_t kStep = std::size_t{1} << 20;

std::size_t rounded(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

bool BlockMemory::reserve(std::size_t bytes) {
  if (bytes <= bytes_) return true;
  release();
#if defined(__linux__)
  const std::size_t size = rounded(bytes, kStep);
  void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at != MAP_FAILED) {
    base_ = static_cast<unsigned char*>(at);
    bytes_ = size;
    mapped_ = true;
    used_ = committed_ = 0;
    return true;
  }
#endif
  base_ = static_cast<unsigned char*>(
      ::operator new(bytes, std::align_val_t{kAlign}, std::nothrow));
  if (!base_) return false;
  bytes_ = bytes;
  mapped_ = false;
  used_ = 0;
  committed_ = bytes;
  return true;
}

void* BlockMemory::carve(std::size_t n) {
  const std::size_t at = rounded(used_, kAlign);
  if (!base_ || at > bytes_ || n > bytes_ - at) return nullptr;
  used_ = at + n;
  if (used_ > committed_) commit();
  return base_ + at;
}

// Commits the pages up to the step past what is carved in one call; where the system cannot,
// the pages come as they are first written.
void BlockMemory::commit() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const std::size_t to = std::min(bytes_, rounded(used_, kStep));
  if (mapped_ && ::madvise(base_ + committed_, to - committed_, MADV_POPULATE_WRITE) == 0) {
    committed_ = to;
    return;
  }
#endif
  committed_ = bytes_;
}

void BlockMemory::release() {
  if (base_) {
#if defined(__linux__)
    if (mapped_) ::munmap(base_, bytes_);
    else
#endif
      ::operator delete(base_, std::align_val_t{kAlign});
  }
  base_ = nullptr;
  bytes_ = used_ = committed_ = 0;
  mapped_ = false;
}

}  // namespace qor
