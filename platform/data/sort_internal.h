// The parts of the external sort (sort.h): a run of rows held in memory with one compact key
// record per row, the spill file that holds sorted runs, and the readers and writers of runs.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/data/sort.h"

namespace qor::platform::data::sorting {

// The first eight bytes of a row's normalised key as an integer, and the row's position in
// its run, which breaks ties so that equal keys keep the order in which rows were added.
#pragma pack(push, 4)
struct Record {
  std::uint64_t prefix;
  std::uint32_t ordinal;
};
#pragma pack(pop)
static_assert(sizeof(Record) == 12);

// The rows of one run in memory: rows in fixed blocks (never moved once stored), a record per
// row and the key bytes beyond the first eight. add may throw std::bad_alloc.
class MemoryRun {
 public:
  MemoryRun(const std::vector<SortKey>& keys, int row_length, std::size_t memory_limit);

  void expect(std::int64_t rows);
  bool full() const { return count_ >= max_rows_; }
  void add(const unsigned char* row);
  void sort();
  std::size_t size() const { return count_; }
  // The row at position i of the sorted run.
  const unsigned char* sorted_row(std::size_t i) const { return stored(records_[i].ordinal); }
  // Asks for the row at sorted position i ahead of its use (rows are read in sorted order,
  // which jumps around the blocks).
  void prefetch(std::size_t i) const { __builtin_prefetch(sorted_row(i)); }
  // Whether the rows at sorted positions i and j have equal keys.
  bool same_key(std::size_t i, std::size_t j) const;
  void clear();
  void release();

 private:
  void set_block_rows(std::size_t bytes, std::size_t rows);
  const unsigned char* stored(std::uint32_t ordinal) const {
    return blocks_[ordinal >> block_shift_].get() +
           static_cast<std::size_t>(ordinal & block_mask_) * row_length_;
  }
  const unsigned char* tail(std::uint32_t ordinal) const {
    return tails_.data() + static_cast<std::size_t>(ordinal) * tail_length_;
  }

  struct FreeBlock {
    void operator()(unsigned char* p) const;
  };

  const std::vector<SortKey>& keys_;
  std::size_t row_length_, tail_length_;
  std::size_t max_rows_;
  int block_shift_;
  std::uint32_t block_mask_;
  std::vector<std::unique_ptr<unsigned char, FreeBlock>> blocks_;
  std::vector<Record> records_;
  std::vector<unsigned char> tails_;
  std::vector<unsigned char> key_;  // scratch for one key
  std::size_t count_ = 0;
};

// An unnamed file in the spill directory (unlinked as soon as it is made, so nothing is left
// behind whatever happens); runs are appended and read back by offset.
class SpillFile {
 public:
  SpillFile() = default;
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  [[nodiscard]] int open(const std::string& directory);
  [[nodiscard]] int append(const unsigned char* bytes, std::size_t n);
  [[nodiscard]] int read(std::int64_t at, unsigned char* bytes, std::size_t n) const;
  std::int64_t size() const { return size_; }

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
};

// A sorted run in a spill file.
struct Run {
  std::int64_t offset = 0;
  std::int64_t rows = 0;
};

// Appends rows to a spill file through a buffer; close gives the run written.
class RunWriter {
 public:
  RunWriter(SpillFile* file, std::size_t row_length, std::size_t buffer_bytes);
  [[nodiscard]] int put(const unsigned char* row);
  [[nodiscard]] int close(Run* run);

 private:
  SpillFile* file_;
  std::size_t row_length_;
  std::vector<unsigned char> buffer_;
  std::size_t used_ = 0;
  Run run_;
};

// Reads a run back a buffer at a time, with the normalised key of the current row.
class RunReader {
 public:
  RunReader(const SpillFile* file, const Run& run, const std::vector<SortKey>& keys,
            std::size_t row_length, std::size_t buffer_bytes);
  // Moves to the next row: 0 with row() null at the end of the run, or a status code.
  [[nodiscard]] int advance();
  const unsigned char* row() const { return row_; }
  const unsigned char* key() const { return key_.data(); }

 private:
  const SpillFile* file_;
  const std::vector<SortKey>& keys_;
  std::size_t row_length_;
  std::int64_t next_at_, rows_left_;
  std::vector<unsigned char> buffer_;
  std::size_t in_buffer_ = 0, position_ = 0;
  const unsigned char* row_ = nullptr;
  std::vector<unsigned char> key_;
};

// Merges runs: the smallest key first, and of equal keys the one from the earlier run.
class RunMerger {
 public:
  RunMerger(const SpillFile* file, const std::vector<Run>& runs,
            const std::vector<SortKey>& keys, std::size_t row_length, std::size_t buffer_bytes);
  [[nodiscard]] int start();
  // The next row and its key, or null at the end (*status 0) or on failure.
  const unsigned char* next(const unsigned char** key, int* status);

 private:
  bool before(int a, int b) const;
  void sift_down(std::size_t at);

  std::vector<RunReader> readers_;
  std::vector<int> heap_;  // indices of readers with a current row
  std::size_t key_length_;
  int taken_ = -1;  // the reader whose row was returned last, advanced on the next call
};

}  // namespace qor::platform::data::sorting
