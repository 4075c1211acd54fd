// The memory of a pricing block (run/pricing/block_memory.h): a mapping of its own with large
// pages asked for, or the heap where there is no such mapping.
#include "run/pricing/block_memory.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qor {
namespace {

constexpr std::size_t kAlign = 64;
// Large pages come in two megabytes: a reservation of several is aligned to them.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t rounded(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

bool BlockMemory::reserve(std::size_t bytes) {
  if (bytes <= bytes_) return true;
  release();
#if defined(__linux__)
  // Mapped with a large page's worth to spare, and the start moved up to a large page.
  const std::size_t size = rounded(bytes, kLargePage);
  void* at = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at != MAP_FAILED) {
    auto* raw = static_cast<unsigned char*>(at);
    auto* aligned = reinterpret_cast<unsigned char*>(
        rounded(reinterpret_cast<std::size_t>(raw), kLargePage));
    if (aligned > raw) ::munmap(raw, static_cast<std::size_t>(aligned - raw));
    const std::size_t tail = static_cast<std::size_t>(raw + size + kLargePage - (aligned + size));
    if (tail > 0) ::munmap(aligned + size, tail);
    // Only a hint: without large pages the mapping serves all the same.
    (void)::madvise(aligned, size, MADV_HUGEPAGE);
    base_ = aligned;
    bytes_ = size;
    mapped_ = true;
    used_ = 0;
    return true;
  }
#endif
  base_ = static_cast<unsigned char*>(
      ::operator new(bytes, std::align_val_t{kAlign}, std::nothrow));
  if (!base_) return false;
  bytes_ = bytes;
  mapped_ = false;
  used_ = 0;
  return true;
}

void* BlockMemory::carve(std::size_t n) {
  const std::size_t at = rounded(used_, kAlign);
  if (!base_ || at > bytes_ || n > bytes_ - at) return nullptr;
  used_ = at + n;
  return base_ + at;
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
  bytes_ = used_ = 0;
  mapped_ = false;
}

}  // namespace qor
