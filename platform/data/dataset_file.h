// The data set file: header with the variable descriptors, then fixed-length rows. Output
// goes to a temporary file renamed over the member on commit; update writes rows in place.
// The byte layout is described in docs/dataset-format.md.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor::platform::data {

constexpr char kDataMagic[8] = {'Q', 'O', 'R', '7', 'B', 'D', 'A', 'T'};
constexpr std::uint32_t kDataVersion = 1;
constexpr std::uint32_t kByteOrderMark = 0x01020304u;
constexpr int kFixedHeaderLength = 384;
constexpr int kDescriptorLength = 416;
constexpr int kMaxCharLength = 32767;
constexpr int kMaxVariables = 32767;
// Rows of a member without variables take no bytes, so the file size cannot bound their
// count: this does.
constexpr std::int64_t kMaxEmptyRows = 2147483647;

// One variable of a data set or view.
struct Column {
  std::string name;
  int type = 1;    // 1 numeric, 2 character
  int length = 8;  // bytes in the row
  int offset = 0;  // byte offset in the row
  std::string label;
  std::string format;
  int format_width = 0;
  int format_decimals = 0;
  std::string informat;
  int informat_width = 0;
  int informat_decimals = 0;
};

// The mark, in the reserved bytes of the fixed header, of a member whose rows carry a
// checksum (the sum of row_hash over its rows).
constexpr std::uint32_t kRowChecksumMark = 0x4D555352u;  // "RSUM"

struct Header {
  std::string memtype = "DATA";
  std::string label;
  double created = 0;   // datetime values (seconds since 1960-01-01, local time)
  double modified = 0;
  std::int64_t observations = 0;
  std::vector<Column> columns;
  int row_length = 0;
  int header_length = 0;
  // Members written before rows carried a checksum have none, and are read unchecked.
  bool has_checksum = false;
  std::uint64_t checksum = 0;
};

// The hash of the row at index: its bytes mixed with its place, so that a changed byte, or
// rows that changed places, change the member's sum. Rows add up modulo 2^64, so a row that is
// replaced in place changes the sum by the difference of its two hashes.
std::uint64_t row_hash(std::int64_t index, const unsigned char* row, std::size_t length);

// Assigns each column its offset (columns packed in order); returns the row length (a value,
// which a caller that only lays the columns out leaves, so it is not nodiscard).
int layout_columns(std::vector<Column>* columns);
// The current local date and time as a datetime value.
double now_datetime();
// Writes or reads exactly n bytes at offset at of a file: 0, or kXoIoError (kXoDamaged when a
// read meets the end of the file first).
[[nodiscard]] int write_all(int fd, const unsigned char* p, std::size_t n, std::int64_t at);
[[nodiscard]] int read_all(int fd, unsigned char* p, std::size_t n, std::int64_t at);
// Fills a row with missing numbers and blank characters.
void clear_row(const std::vector<Column>& columns, unsigned char* row);

// Header bytes <-> Header. decode returns 0 or a host status code.
std::vector<unsigned char> encode_header(const Header& h);
[[nodiscard]] int decode_fixed_header(const unsigned char* bytes, std::size_t size, Header* h,
                                      int* ncols);
[[nodiscard]] int decode_descriptors(const unsigned char* bytes, std::size_t size, int ncols,
                                     Header* h);

class DataFile {
 public:
  enum class Mode { kInput, kOutput, kUpdate };
  ~DataFile();

  // Opens an existing member for input or update; returns 0 or a host status code.
  [[nodiscard]] static int open(const std::string& path, Mode mode, std::unique_ptr<DataFile>* out);
  // Starts a new member: rows go to a temporary file beside path until commit.
  [[nodiscard]] static int create(const std::string& path, std::unique_ptr<DataFile>* out);

  Header& header() { return header_; }
  Mode mode() const { return mode_; }
  const std::string& path() const { return path_; }

  // The row at index (0-based) or null with *status set; valid until the next call.
  const unsigned char* row_at(std::int64_t index, int* status);
  [[nodiscard]] int append(const unsigned char* row);
  [[nodiscard]] int replace(std::int64_t index, const unsigned char* row);
  [[nodiscard]] int remove(
      std::int64_t index);  // update mode: rewrites the member without that row
  // Output: header, flush, sync, rename over the member (refused, and the member left as it
  // was, once a write of its rows failed). Update: header and sync.
  [[nodiscard]] int commit();
  // Output: removes the temporary file; the member stays as it was.
  void discard();

 private:
  DataFile() = default;
  // final: the header of an update's commit, with the checksum of the rows.
  [[nodiscard]] int write_header(bool final = false);
  [[nodiscard]] int flush_writes();
  [[nodiscard]] int fix_layout();
  // 0 when the rows add up to the header's checksum (or it has none), else kXoDamaged.
  [[nodiscard]] int check_rows();
  // Adds the hashes of rows [from, to) to *sum, reading them in large blocks; 0 or a status.
  [[nodiscard]] int hash_rows(std::int64_t from, std::int64_t to, std::uint64_t* sum);
  // The rows of a large input member are checked as they are read: hashes rows up to `to`
  // (the first read_count_ of them from the read buffer when it holds them) and, once every
  // row is in, compares the sum with the header's; 0 or kXoDamaged.
  int check_through(std::int64_t to);

  std::string path_;
  std::string temp_path_;
  Mode mode_ = Mode::kInput;
  int fd_ = -1;
  Header header_;
  bool layout_fixed_ = false;
  bool dirty_header_ = false;
  // read buffer: rows [read_first_, read_first_ + read_count_)
  std::vector<unsigned char> read_buf_;
  std::int64_t read_first_ = 0;
  std::int64_t read_count_ = 0;
  // The checksum of a large input member, summed as its rows pass: rows [0, hashed_) are in
  // hash_sum_; unchecked_ until every row is in and the sum matched, damaged_ once it did not.
  bool unchecked_ = false;
  bool damaged_ = false;
  std::int64_t hashed_ = 0;
  std::uint64_t hash_sum_ = 0;
  // write buffer of appended rows not yet written: rows [write_first_, observations)
  std::vector<unsigned char> write_buf_;
  std::int64_t write_first_ = 0;
  // The status of the first write of an output member's rows that failed: the member then
  // takes no more rows and its commit fails, so rows lost on the way are never stored as a
  // member with a hole in it.
  int write_error_ = 0;
};

}  // namespace qor::platform::data
