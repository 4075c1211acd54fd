// The memory of a pricing block: one reservation a block, carved into its instruments' records,
// codes and statuses as they join and carved again from the start once the block is emptied.
// Its pages are committed a megabyte at a time as the carving reaches them, one call for them
// all, so that the first filling of a block takes no page fault every four kilobytes.
#pragma once
#include <cstddef>

namespace qor {

class BlockMemory {
 public:
  BlockMemory() = default;
  BlockMemory(const BlockMemory&) = delete;
  BlockMemory& operator=(const BlockMemory&) = delete;
  ~BlockMemory() { release(); }

  // At least bytes reserved; what was carved before is gone when the reservation grows. False
  // when the memory is not to be had (nothing is reserved then).
  bool reserve(std::size_t bytes);
  std::size_t reserved() const { return bytes_; }
  // The next n bytes, aligned for any entry; null when the reservation has no room for them.
  void* carve(std::size_t n);
  // Carves from the start again: what was carved is free for the next filling.
  void reset() { used_ = 0; }

 private:
  void release();
  void commit();
  unsigned char* base_ = nullptr;
  std::size_t bytes_ = 0, used_ = 0;
  std::size_t committed_ = 0;  // the bytes from the start whose pages are committed
  bool mapped_ = false;        // from the system's page map (else from the heap)
};

}  // namespace qor
