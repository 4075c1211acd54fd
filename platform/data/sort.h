// The sort service of the data set store: the order of BY values (missing numbers first, by
// code; DESCENDING reversed) as normalised key bytes that compare with memcmp, and a stable
// external sort of fixed-length rows that sorts in memory up to a limit and otherwise spills
// sorted runs to WORK and merges them. PROC SORT, the BY-group checks and the procedures that
// need rows in BY order all order rows through here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor::platform::data {

// One BY variable: where its value lies in the row and which way it sorts.
struct SortKey {
  int offset = 0;
  int length = 8;
  bool numeric = true;
  bool descending = false;
};

// The memory a sort may use for rows and keys before it spills: 512 MiB, unless the
// SORTSIZE option says otherwise.
constexpr std::size_t kDefaultSortMemory = std::size_t{512} << 20;
// The smallest limit honoured; smaller ones are raised to it.
constexpr std::size_t kMinimumSortMemory = std::size_t{4} << 10;

// An unsigned integer that orders numbers as the store does: missing values first (._ then .
// then .A to .Z), then the numbers in ascending order, -0 equal to 0.
std::uint64_t number_order_key(double v);
// Compares two numbers in that order: <0, 0, >0.
int compare_numbers(double a, double b);

// The number of bytes of the normalised key of keys.
int normalized_key_length(const std::vector<SortKey>& keys);
// Writes the normalised key of row to out (normalized_key_length bytes): two rows sort in the
// order of memcmp of their keys, and compare equal exactly when their BY values do.
void encode_key(const std::vector<SortKey>& keys, const unsigned char* row, unsigned char* out);
// <0, 0, >0 as row a sorts before, with or after row b on keys (the order of encode_key).
int compare_rows(const std::vector<SortKey>& keys, const unsigned char* a,
                 const unsigned char* b);

struct SortOptions {
  std::size_t memory_limit = kDefaultSortMemory;
  bool nodupkey = false;  // keep only the first row of each run of equal keys
  std::string spill_directory;  // where runs are spilled; empty: the WORK directory
};

// A stable sort of rows of one length: add every row, then finish, then take the rows in
// order with next. Rows with equal keys come out in the order they were added. Routines
// return 0 or a host status code (kXoOutOfMemory, kXoIoError); no exception leaves them.
class ExternalSort {
 public:
  ExternalSort(std::vector<SortKey> keys, int row_length, SortOptions options);
  ~ExternalSort();
  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;

  // The number of rows expected (when known), so that memory is taken once.
  void expect_rows(std::int64_t rows);
  [[nodiscard]] int add(const unsigned char* row);
  [[nodiscard]] int finish();
  // The next row in order, valid until the next call; null at the end (*status 0) or on
  // failure (*status the code).
  const unsigned char* next(int* status);

  // Counts, not statuses: the rows added so far and the rows next has returned.
  std::int64_t rows_added() const;
  std::int64_t rows_returned() const;
  // The number of sorted runs written to the spill directory (0 for a sort in memory).
  std::int64_t runs_spilled() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qor::platform::data
