// Sorting one run in memory: each row is stored once in a block and gets a 12-byte record
// (key prefix, position); the records are sorted by a most-significant-byte radix sort on the
// prefix that hands small or fully tied groups to a comparison sort (prefix, rest of the key,
// position), so equal keys keep their order of arrival.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/data/sort_internal.h"

namespace qor::platform::data::sorting {
namespace {

// Rows are stored in blocks of a power of two rows: up to 8 MiB for a large sort, 1 MiB when
// the number of rows is not known, and about a sixteenth of the rows expected, so that the
// unused end of the last block stays small.
constexpr std::size_t kLargeBlockBytes = std::size_t{8} << 20;
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kSmallBlockBytes = std::size_t{16} << 10;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMaxRunRows = 0xFFFFFFFFu;  // positions are 32-bit
constexpr std::size_t kRadixCutoff = 64;

std::uint64_t load_prefix(const unsigned char* key, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | (i < n ? key[i] : 0);
  return v;
}

// In-place radix sort of records on byte `byte` (7 = most significant) of the prefix, then
// on the bytes below it; a group that is small or has no prefix bytes left goes to less.
template <class Less>
void radix_sort(Record* a, std::size_t n, int byte, const Less& less) {
  std::size_t count[256];
  for (;; --byte) {  // bytes that every record shares are skipped
    if (n <= kRadixCutoff || byte < 0) {
      std::sort(a, a + n, less);
      return;
    }
    std::fill(std::begin(count), std::end(count), 0);
    for (std::size_t i = 0; i < n; ++i) ++count[(a[i].prefix >> (byte * 8)) & 0xFF];
    if (std::find(std::begin(count), std::end(count), n) == std::end(count)) break;
  }
  const int shift = byte * 8;
  std::size_t next[256], end[256];
  std::size_t at = 0;
  for (int b = 0; b < 256; ++b) {
    next[b] = at;
    at += count[b];
    end[b] = at;
  }
  // Each record is moved straight to the next free slot of its bucket.
  for (int b = 0; b < 256; ++b) {
    while (next[b] < end[b]) {
      Record r = a[next[b]];
      int d = static_cast<int>((r.prefix >> shift) & 0xFF);
      while (d != b) {
        std::swap(r, a[next[d]++]);
        d = static_cast<int>((r.prefix >> shift) & 0xFF);
      }
      a[next[b]++] = r;
    }
  }
  std::size_t begin = 0;
  for (int b = 0; b < 256; ++b) {
    if (count[b] > 1) radix_sort(a + begin, count[b], byte - 1, less);
    begin += count[b];
  }
}

// Storage for a block of rows. Blocks of a huge page or more are aligned to huge pages and
// asked to be backed by them: rows are read back in sorted order, all over the blocks, and
// with small pages nearly every such read would miss the address translation cache.
unsigned char* allocate_block(std::size_t bytes) {
  void* p;
  if (bytes >= kHugePage) {
    bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    p = std::aligned_alloc(kHugePage, bytes);
    if (p) ::madvise(p, bytes, MADV_HUGEPAGE);
  } else {
    p = std::malloc(bytes);
  }
  if (!p) throw std::bad_alloc();
  return static_cast<unsigned char*>(p);
}

}  // namespace

void MemoryRun::FreeBlock::operator()(unsigned char* p) const { std::free(p); }

MemoryRun::MemoryRun(const std::vector<SortKey>& keys, int row_length, std::size_t memory_limit)
    : keys_(keys), row_length_(static_cast<std::size_t>(std::max(row_length, 1))) {
  const std::size_t key_length = static_cast<std::size_t>(normalized_key_length(keys));
  tail_length_ = key_length > 8 ? key_length - 8 : 0;
  key_.resize(std::max<std::size_t>(key_length, 1));
  const std::size_t per_row = row_length_ + sizeof(Record) + tail_length_;
  max_rows_ = std::clamp<std::size_t>(memory_limit / per_row, 1, kMaxRunRows);
  set_block_rows(kBlockBytes, max_rows_);
}

void MemoryRun::set_block_rows(std::size_t bytes, std::size_t rows) {
  std::size_t block_rows = std::bit_floor(std::max<std::size_t>(bytes / row_length_, 1));
  block_rows = std::min(block_rows, std::bit_ceil(std::min(rows, max_rows_)));
  block_shift_ = std::countr_zero(block_rows);
  block_mask_ = static_cast<std::uint32_t>(block_rows - 1);
}

void MemoryRun::expect(std::int64_t rows) {
  if (rows <= 0) return;
  std::size_t n = std::min(static_cast<std::size_t>(rows), max_rows_);
  if (blocks_.empty())
    set_block_rows(kLargeBlockBytes, std::max(n / 16, kSmallBlockBytes / row_length_ + 1));
  records_.reserve(n);
  tails_.reserve(n * tail_length_);
}

void MemoryRun::add(const unsigned char* row) {
  const auto ordinal = static_cast<std::uint32_t>(count_);
  const std::size_t block = ordinal >> block_shift_;
  if (block == blocks_.size()) {
    const std::size_t bytes = (std::size_t{block_mask_} + 1) * row_length_;
    std::unique_ptr<unsigned char, FreeBlock> b(allocate_block(bytes));
    blocks_.push_back(std::move(b));
  }
  if (records_.size() == records_.capacity())
    records_.reserve(std::min(std::max<std::size_t>(records_.size() * 2, 1024), max_rows_));
  std::memcpy(const_cast<unsigned char*>(stored(ordinal)), row, row_length_);
  encode_key(keys_, row, key_.data());
  records_.push_back({load_prefix(key_.data(), key_.size()), ordinal});
  if (tail_length_) tails_.insert(tails_.end(), key_.begin() + 8, key_.end());
  ++count_;
}

void MemoryRun::sort() {
  if (tail_length_ == 0) {
    radix_sort(records_.data(), records_.size(), 7, [](const Record& a, const Record& b) {
      return a.prefix != b.prefix ? a.prefix < b.prefix : a.ordinal < b.ordinal;
    });
    return;
  }
  radix_sort(records_.data(), records_.size(), 7, [this](const Record& a, const Record& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    int c = std::memcmp(tail(a.ordinal), tail(b.ordinal), tail_length_);
    return c != 0 ? c < 0 : a.ordinal < b.ordinal;
  });
}

bool MemoryRun::same_key(std::size_t i, std::size_t j) const {
  const Record &a = records_[i], &b = records_[j];
  return a.prefix == b.prefix &&
         (tail_length_ == 0 || std::memcmp(tail(a.ordinal), tail(b.ordinal), tail_length_) == 0);
}

void MemoryRun::clear() {
  records_.clear();
  tails_.clear();
  count_ = 0;
}

void MemoryRun::release() {
  clear();
  blocks_.clear();
  records_.shrink_to_fit();
  tails_.shrink_to_fit();
}

}  // namespace qor::platform::data::sorting
