// Reading and writing data set files: the header codec, buffered row access, the temporary
// file renamed over the member on commit, and the in-place update of rows.
#include "platform/data/dataset_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <ctime>

#include "host/dataset.h"
#include "host/missing.h"
#include "platform/library/librefs.h"
#include "platform/library/temporary_files.h"

namespace qor::platform::data {
namespace {

// One MiB bounds a read or write buffer, apart from rows that are longer themselves. It is also
// the size above which an input member is checked while it is read.
constexpr std::size_t kBufferBytes = 1 << 20;
// A small member is read an eighth at a time (but 64 KiB at least), so that the buffer of
// a member read whole stays small beside the member.
constexpr std::int64_t kSmallestReadBytes = 64 << 10;

// Header fields can sit at offsets such as 326 that suit no wide type, so they are copied bytewise
// in the host's byte order. There is no bounds check: the caller sizes b first.
template <class T>
void put(std::vector<unsigned char>& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}
template <class T>
T get(const unsigned char* b, std::size_t at) {
  T v;
  std::memcpy(&v, b + at, sizeof v);
  return v;
}

// Text that is too long is cut and short text is blank padded, with no NUL.
void put_text(std::vector<unsigned char>& b, std::size_t at, std::size_t room,
              const std::string& s) {
  std::size_t n = s.size() < room ? s.size() : room;
  std::memcpy(b.data() + at, s.data(), n);
  std::memset(b.data() + at + n, ' ', room - n);
}

// Used where the header stores a length, so trailing blanks that belong to a name or label
// survive.
std::string get_text(const unsigned char* b, std::size_t at, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(b + at), length);
}

// Used for fields without a stored length, where the padding has to be stripped to find the end.
std::string trimmed(const unsigned char* b, std::size_t at, std::size_t room) {
  std::string s = get_text(b, at, room);
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}

// A rename survives a power loss only once its directory is flushed too. A failure here is not
// reported, since the member is already in place.
void sync_directory(const std::string& path) {
  // "lib/a" gives "lib/". Without a slash find_last_of returns npos, adding 1 wraps to 0, and the
  // empty result becomes the current directory.
  std::string dir = path.substr(0, path.find_last_of('/') + 1);
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

std::string upper_name(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Whether a file of file_size bytes holds the header and all its rows. A member without
// variables has rows of no bytes; its count is bounded by kMaxEmptyRows instead.
bool rows_fit(const Header& h, std::int64_t file_size) {
  std::int64_t room = file_size - h.header_length;
  // Checked apart because division rounds toward zero: a room of -5 over rows of 30 bytes would
  // give 0 and let a member with a cut header and no rows pass.
  if (room < 0) return false;
  if (h.row_length == 0) return h.observations <= kMaxEmptyRows;
  // With room for 100 bytes and rows of 30, at most 3 rows are accepted. Extra bytes after the
  // last row are allowed.
  return h.observations <= room / h.row_length;
}

}  // namespace

// pwrite may write less than asked, so the loop advances until all is out. The explicit offset
// leaves the shared file position unused.
int write_all(int fd, const unsigned char* p, std::size_t n, std::int64_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return kXoIoError;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return 0;
}

int read_all(int fd, unsigned char* p, std::size_t n, std::int64_t at) {
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, at);
    if (r < 0) {
      if (errno == EINTR) continue;
      return kXoIoError;
    }
    // The file ended before n bytes were read. That is damage to the member, kept apart from a
    // failure of the device.
    if (r == 0) return kXoDamaged;
    p += r;
    n -= static_cast<std::size_t>(r);
    at += r;
  }
  return 0;
}

// The checksum is the sum of these values modulo 2^64, which lets replace take one row out and put
// another in without reading the rest. Any change to this function makes members already stored
// with a checksum read as damaged.
std::uint64_t row_hash(std::int64_t index, const unsigned char* row, std::size_t length) {
  constexpr std::uint64_t kPrime = 0x100000001b3ull;
  // Mixing in the index makes equal rows at different places hash differently, so two exchanged
  // rows alter the sum. It also gives rows of no bytes a value of their own.
  std::uint64_t h = 0xcbf29ce484222325ull ^ (static_cast<std::uint64_t>(index) * 0x9e3779b97f4a7c15ull);
  std::size_t i = 0;
  // Whole 8-byte words go first and the rest bytewise: a row of 13 bytes is one word and 5 bytes.
  // With length 0 the row pointer is not read and may be null.
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, row + i, 8);
    h = (h ^ word) * kPrime;
    h ^= h >> 29;
  }
  for (; i < length; ++i) h = (h ^ row[i]) * kPrime;
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  return h ^ (h >> 32);
}

// Columns are packed in order: lengths 8, 5 and 8 get offsets 0, 8 and 13, and the row length
// returned is 21.
int layout_columns(std::vector<Column>* columns) {
  int offset = 0;
  for (Column& c : *columns) {
    c.offset = offset;
    offset += c.length;
  }
  return offset;
}

double now_datetime() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  // Seconds between 1960-01-01 and 1970-01-01, applied to the local broken-down time.
  std::tm utc_view = local;
  // timegm treats the local clock reading as if it were UTC, so the result shows local time with
  // no zone attached. One o'clock local time on 1970-01-01 gives 3600 here and 315622800 after the
  // shift.
  std::time_t as_utc = ::timegm(&utc_view);
  return static_cast<double>(as_utc) + 315619200.0;
}

// row must already be as long as the layout. Zero bytes would not do: they would read as the
// number 0 and as NULs instead of a missing value and blanks.
void clear_row(const std::vector<Column>& columns, unsigned char* row) {
  const double dot = missing_value();
  for (const Column& c : columns) {
    if (c.type == kXoNumeric) std::memcpy(row + c.offset, &dot, 8);
    else std::memset(row + c.offset, ' ', static_cast<std::size_t>(c.length));
  }
}

// The fixed part is followed by one descriptor per column, at offsets that decode_fixed_header and
// decode_descriptors must mirror. The buffer starts as zeros, so bytes that belong to no field are
// written as zero.
std::vector<unsigned char> encode_header(const Header& h) {
  std::size_t n = kFixedHeaderLength + h.columns.size() * kDescriptorLength;
  std::vector<unsigned char> b(n, 0);
  std::memcpy(b.data(), kDataMagic, 8);
  put<std::uint32_t>(b, 8, kDataVersion);
  put<std::uint32_t>(b, 12, kByteOrderMark);
  put<std::uint32_t>(b, 16, static_cast<std::uint32_t>(n));
  put<std::uint32_t>(b, 20, static_cast<std::uint32_t>(h.row_length));
  put<std::uint32_t>(b, 24, static_cast<std::uint32_t>(h.columns.size()));
  put<std::int64_t>(b, 32, h.observations);
  put<double>(b, 40, h.created);
  put<double>(b, 48, h.modified);
  put_text(b, 56, 8, h.memtype);
  // The length is stored uncut although put_text cuts the text, so a label must be within
  // kXoLabelMax before it gets here, or decoding refuses the member.
  put<std::uint16_t>(b, 64, static_cast<std::uint16_t>(h.label.size()));
  put_text(b, 66, kXoLabelMax, h.label);
  // Without a checksum both fields stay zero, and check_rows then accepts the rows unchecked.
  if (h.has_checksum) {
    put<std::uint32_t>(b, 322, kRowChecksumMark);
    put<std::uint64_t>(b, 326, h.checksum);
  }
  for (std::size_t i = 0; i < h.columns.size(); ++i) {
    const Column& c = h.columns[i];
    std::size_t at = kFixedHeaderLength + i * kDescriptorLength;
    put_text(b, at, 32, c.name);
    put<std::uint16_t>(b, at + 32, static_cast<std::uint16_t>(c.name.size()));
    b[at + 34] = static_cast<unsigned char>(c.type);
    put<std::uint32_t>(b, at + 36, static_cast<std::uint32_t>(c.length));
    put<std::uint32_t>(b, at + 40, static_cast<std::uint32_t>(c.offset));
    put<std::uint16_t>(b, at + 44, static_cast<std::uint16_t>(c.label.size()));
    put_text(b, at + 46, kXoLabelMax, c.label);
    put_text(b, at + 302, 32, c.format);
    put<std::uint16_t>(b, at + 334, static_cast<std::uint16_t>(c.format_width));
    put<std::uint16_t>(b, at + 336, static_cast<std::uint16_t>(c.format_decimals));
    put_text(b, at + 338, 32, c.informat);
    put<std::uint16_t>(b, at + 370, static_cast<std::uint16_t>(c.informat_width));
    put<std::uint16_t>(b, at + 372, static_cast<std::uint16_t>(c.informat_decimals));
  }
  return b;
}

int decode_fixed_header(const unsigned char* b, std::size_t size, Header* h, int* ncols) {
  // The magic, version and byte order are settled before any other number is used, since the
  // remaining offsets mean nothing in another format.
  if (size < static_cast<std::size_t>(kFixedHeaderLength) || std::memcmp(b, kDataMagic, 8) != 0 ||
      get<std::uint32_t>(b, 8) != kDataVersion || get<std::uint32_t>(b, 12) != kByteOrderMark)
    return kXoDamaged;
  std::uint32_t header_length = get<std::uint32_t>(b, 16);
  std::uint32_t n = get<std::uint32_t>(b, 24);
  // The column count is limited before it is multiplied, and the header length must agree with it
  // exactly. DataFile::open allocates that many bytes next.
  if (n > static_cast<std::uint32_t>(kMaxVariables) ||
      header_length != kFixedHeaderLength + n * kDescriptorLength)
    return kXoDamaged;
  h->header_length = static_cast<int>(header_length);
  // Taken as stored for now; decode_descriptors compares it with the sum of the column lengths.
  h->row_length = static_cast<int>(get<std::uint32_t>(b, 20));
  h->observations = get<std::int64_t>(b, 32);
  h->created = get<double>(b, 40);
  h->modified = get<double>(b, 48);
  h->memtype = trimmed(b, 56, 8);
  std::uint16_t label_length = get<std::uint16_t>(b, 64);
  if (label_length > kXoLabelMax || h->observations < 0) return kXoDamaged;
  h->label = get_text(b, 66, label_length);
  h->has_checksum = get<std::uint32_t>(b, 322) == kRowChecksumMark;
  h->checksum = h->has_checksum ? get<std::uint64_t>(b, 326) : 0;
  *ncols = static_cast<int>(n);
  return 0;
}

int decode_descriptors(const unsigned char* b, std::size_t size, int ncols, Header* h) {
  h->columns.clear();
  std::set<std::string> names;
  int expected_offset = 0;
  for (int i = 0; i < ncols; ++i) {
    std::size_t at = kFixedHeaderLength + static_cast<std::size_t>(i) * kDescriptorLength;
    // The descriptor must lie wholly inside the bytes read before any field of it is fetched.
    if (at + kDescriptorLength > size) return kXoDamaged;
    Column c;
    std::uint16_t name_length = get<std::uint16_t>(b, at + 32);
    std::uint16_t label_length = get<std::uint16_t>(b, at + 44);
    if (name_length < 1 || name_length > kXoNameMax || label_length > kXoLabelMax)
      return kXoDamaged;
    c.name = get_text(b, at, name_length);
    c.type = b[at + 34];
    c.length = static_cast<int>(get<std::uint32_t>(b, at + 36));
    c.offset = static_cast<int>(get<std::uint32_t>(b, at + 40));
    c.label = get_text(b, at + 46, label_length);
    c.format = trimmed(b, at + 302, 32);
    c.format_width = get<std::uint16_t>(b, at + 334);
    c.format_decimals = get<std::uint16_t>(b, at + 336);
    c.informat = trimmed(b, at + 338, 32);
    c.informat_width = get<std::uint16_t>(b, at + 370);
    c.informat_decimals = get<std::uint16_t>(b, at + 372);
    bool ok = (c.type == kXoNumeric && c.length == 8) ||
              (c.type == kXoCharacter && c.length >= 1 && c.length <= kMaxCharLength);
    // Offsets must be packed just as layout_columns makes them: after a column of 8 bytes the next
    // must start at 8. Together with the final check on the row length, this keeps every column
    // inside the row, which the copying code relies on.
    if (!ok || c.offset != expected_offset) return kXoDamaged;
    // Every name the store writes is a valid name, distinct without regard to case: anything
    // else (a quote, a NUL, a second X) is damage, and readers never see it.
    if (!is_valid_name(c.name, kXoNameMax) || !names.insert(upper_name(c.name)).second)
      return kXoDamaged;
    expected_offset += c.length;
    h->columns.push_back(std::move(c));
  }
  if (expected_offset != h->row_length) return kXoDamaged;
  return 0;
}

// A temporary path still set means that output was neither committed nor discarded, so the
// unfinished file is deleted. A successful commit clears the path first.
DataFile::~DataFile() {
  if (mode_ == Mode::kOutput && !temp_path_.empty()) discard();
  if (fd_ >= 0) ::close(fd_);
}

int DataFile::open(const std::string& path, Mode mode, std::unique_ptr<DataFile>* out) {
  int fd = ::open(path.c_str(), (mode == Mode::kUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kXoNoSuchMember : kXoIoError;
  std::unique_ptr<DataFile> f(new DataFile);
  // From here the DataFile owns the descriptor, and its destructor closes it on each early return.
  f->fd_ = fd;
  f->path_ = path;
  f->mode_ = mode;
  f->layout_fixed_ = true;
  std::vector<unsigned char> fixed(kFixedHeaderLength);
  int ncols = 0;
  // The header is read twice: the fixed part tells how long the whole is, then all of it is read
  // for the descriptors.
  int rc = read_all(fd, fixed.data(), fixed.size(), 0);
  if (rc == 0) rc = decode_fixed_header(fixed.data(), fixed.size(), &f->header_, &ncols);
  if (rc != 0) return rc == kXoIoError ? rc : kXoDamaged;
  std::vector<unsigned char> whole(static_cast<std::size_t>(f->header_.header_length));
  rc = read_all(fd, whole.data(), whole.size(), 0);
  if (rc == 0) rc = decode_descriptors(whole.data(), whole.size(), ncols, &f->header_);
  if (rc != 0) return rc == kXoIoError ? rc : kXoDamaged;
  // A file shorter than its rows is damaged (a committed member always holds them all). The
  // count is checked by division, so no count overflows the product.
  off_t end = ::lseek(fd, 0, SEEK_END);
  // This comes before any pass over the rows, so a false count cannot start a long read or loop.
  if (!rows_fit(f->header_, end)) return kXoDamaged;
  // A value changed on disk (a bit flipped, a number edited) is damage too: the rows must add
  // up to the checksum that the writer stored. A member of more than one read buffer opened
  // for input is checked as its rows are read (a reader that gets to its end sees the damage
  // there) rather than read once more here; an update changes the sum, so it starts checked.
  const std::int64_t member_bytes =
      f->header_.observations * static_cast<std::int64_t>(f->header_.row_length);
  if (mode == Mode::kInput && f->header_.has_checksum && f->header_.row_length > 0 &&
      member_bytes > static_cast<std::int64_t>(kBufferBytes)) {
    // From now on row_at passes each block it reads to check_through, which completes the sum.
    f->unchecked_ = true;
  } else if (int checked = f->check_rows(); checked != 0) {
    return checked;
  }
  if (mode == Mode::kUpdate && f->header_.has_checksum) {
    // The header is written back without its checksum before any row can change, because rows
    // changed in place would no longer match it.
    if (int rc = f->write_header()) return rc;
    // Even an update that changes nothing must now commit its header, or the member would stay
    // without the checksum it had.
    f->dirty_header_ = true;
  }
  *out = std::move(f);
  return 0;
}

int DataFile::check_rows() {
  if (!header_.has_checksum) return 0;
  std::uint64_t sum = 0;
  if (header_.row_length == 0) {
    // Rows of no bytes are hashed by index alone, so a changed count is still noticed. They must
    // not reach hash_rows, which divides by the row length.
    for (std::int64_t i = 0; i < header_.observations; ++i) sum += row_hash(i, nullptr, 0);
  } else if (int rc = hash_rows(0, header_.observations, &sum); rc != 0) {
    return rc;
  }
  return sum == header_.checksum ? 0 : kXoDamaged;
}

// Adds the hashes of rows from up to but not including to; sum is added to, not reset, so a check
// can go on in pieces.
int DataFile::hash_rows(std::int64_t from, std::int64_t to, std::uint64_t* sum) {
  const std::size_t len = static_cast<std::size_t>(header_.row_length);
  // Rows of 300 bytes are read 3495 at a time. The minimum of 1 serves a row longer than the
  // buffer.
  const std::int64_t per_read = std::max<std::int64_t>(1, kBufferBytes / len);
  std::vector<unsigned char> buffer;
  for (std::int64_t first = from; first < to; first += per_read) {
    std::int64_t rows = std::min(per_read, to - first);
    buffer.resize(static_cast<std::size_t>(rows) * len);
    int rc = read_all(fd_, buffer.data(), buffer.size(),
                      header_.header_length + first * static_cast<std::int64_t>(len));
    if (rc != 0) return rc == kXoIoError ? rc : kXoDamaged;
    for (std::int64_t i = 0; i < rows; ++i)
      *sum += row_hash(first + i, buffer.data() + static_cast<std::size_t>(i) * len, len);
  }
  return 0;
}

// Rows below hashed_ are already in hash_sum_, each once, whatever order the reader takes. Going
// back therefore adds nothing, and a jump ahead makes the rows between be read here.
int DataFile::check_through(std::int64_t to) {
  if (damaged_) return kXoDamaged;
  if (!unchecked_ || to <= hashed_) return 0;
  const std::size_t len = static_cast<std::size_t>(header_.row_length);
  // Rows a reader skipped (it moved ahead) are read for the sum; the buffer's are at hand.
  if (hashed_ < read_first_) {
    if (int rc = hash_rows(hashed_, read_first_, &hash_sum_); rc != 0) return rc;
    hashed_ = read_first_;
  }
  // With 100 rows summed and a buffer holding rows 100 to 149, a call for 150 takes all 50 from
  // the buffer without another read.
  const std::int64_t buffered_end = std::min(to, read_first_ + read_count_);
  for (; hashed_ < buffered_end; ++hashed_)
    hash_sum_ += row_hash(hashed_,
                          read_buf_.data() + static_cast<std::size_t>(hashed_ - read_first_) * len,
                          len);
  if (hashed_ < to) {
    if (int rc = hash_rows(hashed_, to, &hash_sum_); rc != 0) return rc;
    hashed_ = to;
  }
  // The sum can be judged only when the last row is in, so blocks before it are handed out
  // unverified.
  if (hashed_ < header_.observations) return 0;
  unchecked_ = false;
  if (hash_sum_ == header_.checksum) return 0;
  // Kept for good: the block that completed the sum is refused, and so is any later row_at, even
  // for rows delivered before.
  damaged_ = true;
  return kXoDamaged;
}

int DataFile::create(const std::string& path, std::unique_ptr<DataFile>* out) {
  std::unique_ptr<DataFile> f(new DataFile);
  f->path_ = path;
  f->mode_ = Mode::kOutput;
  // Leftovers are cleared before this writer's own temporary file exists. The member at path is
  // left alone until commit renames over it.
  library::remove_stale_temporaries(path);
  f->fd_ = library::open_temporary(path, &f->temp_path_);
  if (f->fd_ < 0) return kXoIoError;
  f->header_.created = f->header_.modified = now_datetime();
  f->header_.has_checksum = true;
  *out = std::move(f);
  return 0;
}

// Runs at the first append, or at commit if no row came. The header length it sets is the base of
// each row's place in the file, so it must come before any row is written.
int DataFile::fix_layout() {
  if (layout_fixed_) return 0;
  // A member without variables is valid: its rows hold no bytes.
  header_.row_length = layout_columns(&header_.columns);
  header_.header_length =
      kFixedHeaderLength + static_cast<int>(header_.columns.size()) * kDescriptorLength;
  layout_fixed_ = true;
  return write_header();
}

int DataFile::write_header(bool final) {
  // While rows are updated in place the member carries no checksum on disk: a process stopped
  // before its commit leaves a member that is read unchecked, as one written before checksums.
  Header h = header_;
  // Only the copy loses the mark. header_ keeps it, so append and replace go on maintaining the
  // sum that commit writes with final set.
  if (mode_ == Mode::kUpdate && !final) h.has_checksum = false;
  std::vector<unsigned char> b = encode_header(h);
  return write_all(fd_, b.data(), b.size(), 0);
}

int DataFile::flush_writes() {
  if (write_buf_.empty()) return 0;
  // write_first_ is the index of the first row still in the buffer; rows before it are already in
  // the file.
  std::int64_t at = header_.header_length + write_first_ * header_.row_length;
  int rc = write_all(fd_, write_buf_.data(), write_buf_.size(), at);
  write_first_ = header_.observations;
  write_buf_.clear();
  // The buffer is emptied even after a failure, so those rows are gone. Keeping the first error
  // makes later appends and the commit fail too, and a member with a gap is never put in place.
  if (rc != 0 && write_error_ == 0) write_error_ = rc;
  return rc;
}

// The pointer leads into the read or write buffer and holds only until the next call that refills
// or changes it. An index out of range, negative ones included, reports the end of the data.
const unsigned char* DataFile::row_at(std::int64_t index, int* status) {
  if (index < 0 || index >= header_.observations) {
    *status = kXoEndOfData;
    return nullptr;
  }
  if (damaged_) {
    *status = kXoDamaged;
    return nullptr;
  }
  const std::size_t len = static_cast<std::size_t>(header_.row_length);
  *status = 0;
  // A member without variables has rows of no bytes: every one of them is this empty row.
  static const unsigned char kEmptyRow = 0;
  if (len == 0) return &kEmptyRow;
  // Output rows not flushed yet exist only in the write buffer, so they are served from there.
  if (mode_ == Mode::kOutput && index >= write_first_)
    return write_buf_.data() + (index - write_first_) * len;
  if (index < read_first_ || index >= read_first_ + read_count_) {
    const std::int64_t member_bytes = header_.observations * static_cast<std::int64_t>(len);
    // A member of 100 KiB is read 64 KiB at a time, one of 4 MiB by 512 KiB and one of 100 MiB by
    // 1 MiB.
    const std::int64_t bytes = std::clamp(member_bytes / 8, kSmallestReadBytes,
                                          static_cast<std::int64_t>(kBufferBytes));
    std::int64_t rows = bytes / static_cast<std::int64_t>(len ? len : 1);
    if (rows < 1) rows = 1;
    // During output only flushed rows are in the file, so a read must stop short of those still
    // buffered.
    std::int64_t limit = mode_ == Mode::kOutput ? write_first_ : header_.observations;
    if (rows > limit - index) rows = limit - index;
    read_buf_.resize(static_cast<std::size_t>(rows) * len);
    int rc = read_all(fd_, read_buf_.data(), read_buf_.size(),
                      header_.header_length + index * header_.row_length);
    if (rc != 0) {
      // A failed read may have overwritten part of the buffer, so none of its rows may be served
      // again.
      read_count_ = 0;
      *status = rc;
      return nullptr;
    }
    // These two are set before check_through, which uses them to find the buffered rows.
    read_first_ = index;
    read_count_ = rows;
    if (int rc = check_through(index + rows); rc != 0) {
      *status = rc;
      return nullptr;
    }
  }
  *status = 0;
  return read_buf_.data() + (index - read_first_) * len;
}

int DataFile::append(const unsigned char* row) {
  if (mode_ == Mode::kInput) return kXoBadMode;
  if (write_error_ != 0) return write_error_;
  if (int rc = fix_layout()) return rc;
  const std::size_t len = static_cast<std::size_t>(header_.row_length);
  // The same limit as in rows_fit, so that a member written here can be opened again.
  if (len == 0 && header_.observations >= kMaxEmptyRows) return kXoBadObservation;
  // The count before the increment is the index the row will have, and the one it is hashed under
  // when the member is checked.
  if (header_.has_checksum) header_.checksum += row_hash(header_.observations, row, len);
  if (mode_ == Mode::kUpdate) {
    int rc = write_all(fd_, row, len, header_.header_length + header_.observations * len);
    if (rc != 0) return rc;
    ++header_.observations;
    dirty_header_ = true;
    // The row is on disk before the count that includes it. A process stopped in between leaves
    // the old count and some extra bytes, which opening accepts.
    return write_header();
  }
  // A row is added only while the buffer is below its limit, so room for one more row means that
  // it is not reallocated while filling.
  if (write_buf_.capacity() < kBufferBytes + len) write_buf_.reserve(kBufferBytes + len);
  write_buf_.insert(write_buf_.end(), row, row + len);
  ++header_.observations;
  // Rows of 300 bytes are flushed after 3496 of them, the first count to reach 1048576 bytes.
  if (write_buf_.size() >= kBufferBytes) return flush_writes();
  return 0;
}

int DataFile::replace(std::int64_t index, const unsigned char* row) {
  if (mode_ == Mode::kInput) return kXoBadMode;
  if (index < 0 || index >= header_.observations) return kXoBadObservation;
  const std::size_t len = static_cast<std::size_t>(header_.row_length);
  if (header_.has_checksum) {
    int status = 0;
    // The old row is fetched before either buffer is changed, since its hash has to leave the sum.
    // The unsigned arithmetic may wrap, which the sum allows.
    const unsigned char* old = row_at(index, &status);
    if (!old) return status;
    header_.checksum += row_hash(index, row, len) - row_hash(index, old, len);
  }
  if (mode_ == Mode::kOutput && index >= write_first_) {
    // The row has not reached the file yet; the next flush writes the new bytes.
    std::memcpy(write_buf_.data() + (index - write_first_) * len, row, len);
    return 0;
  }
  // The buffered copy changes along with the file, or row_at would go on returning the old row.
  if (index >= read_first_ && index < read_first_ + read_count_)
    std::memcpy(read_buf_.data() + (index - read_first_) * len, row, len);
  dirty_header_ = true;
  int rc = write_all(fd_, row, len, header_.header_length + index * static_cast<std::int64_t>(len));
  if (rc != 0 && mode_ == Mode::kOutput && write_error_ == 0) write_error_ = rc;
  return rc;
}

int DataFile::remove(std::int64_t index) {
  if (mode_ != Mode::kUpdate) return kXoBadMode;
  if (index < 0 || index >= header_.observations) return kXoBadObservation;
  // The member is rewritten without the row and renamed over itself, so a failure part way
  // leaves the member as it was.
  std::string temp;
  int tfd = library::open_temporary(path_, &temp);
  if (tfd < 0) return kXoIoError;
  Header h = header_;
  h.observations = header_.observations - 1;
  h.modified = now_datetime();
  // The rows after the removed one get new indexes, and so new hashes, which is why the sum is
  // built afresh. Removing index 2 of 5 hashes old rows 3 and 4 as 2 and 3.
  h.checksum = 0;
  const std::int64_t len = header_.row_length;
  std::int64_t out_at = header_.header_length;
  int rc = 0;
  for (std::int64_t i = 0, kept = 0; rc == 0 && i < header_.observations; ++i) {
    if (i == index) continue;
    const unsigned char* r = row_at(i, &rc);
    // row_at has put its reason in rc, so the steps below are skipped and the temporary file is
    // deleted.
    if (!r) break;
    rc = write_all(tfd, r, static_cast<std::size_t>(len), out_at);
    if (h.has_checksum) h.checksum += row_hash(kept, r, static_cast<std::size_t>(len));
    ++kept;
    out_at += len;
  }
  // The header goes last: it carries the checksum of the rows kept, which the commit of the
  // update writes (until then the member is read unchecked).
  Header unmarked = h;
  unmarked.has_checksum = false;
  std::vector<unsigned char> hb = encode_header(unmarked);
  if (rc == 0) rc = write_all(tfd, hb.data(), hb.size(), 0);
  // The data is flushed before the rename, so that after a crash the member's name does not lead
  // to a file whose rows were never stored.
  if (rc == 0 && ::fsync(tfd) != 0) rc = kXoIoError;
  if (rc == 0 && ::rename(temp.c_str(), path_.c_str()) != 0) rc = kXoIoError;
  if (rc != 0) {
    ::close(tfd);
    ::unlink(temp.c_str());
    // The handle's descriptor and header have not been touched, so it goes on working with the old
    // file.
    return rc;
  }
  sync_directory(path_);
  ::close(fd_);
  // The old descriptor referred to the file just replaced; later reads and writes must go to the
  // new one.
  fd_ = tfd;
  header_ = h;
  dirty_header_ = true;
  // The buffered rows still have their old numbering, so the next read has to fetch them again.
  read_count_ = 0;
  return 0;
}

int DataFile::commit() {
  if (mode_ == Mode::kInput) return 0;
  if (mode_ == Mode::kUpdate) {
    // Nothing was written, so the member keeps its modified time.
    if (!dirty_header_) return 0;
    header_.modified = now_datetime();
    int rc = write_header(true);
    if (rc == 0 && ::fsync(fd_) != 0) rc = kXoIoError;
    dirty_header_ = false;
    return rc;
  }
  // A member without any appended row gets its layout here, so it is committed as a valid one with
  // no observations.
  if (int rc = fix_layout()) return rc;
  int rc = flush_writes();
  // Picks up a failure from an earlier flush, which an empty buffer would otherwise hide.
  if (rc == 0) rc = write_error_;
  // The header written with the layout did not have the final count and checksum; this one
  // replaces it.
  if (rc == 0) rc = write_header();
  if (rc == 0 && ::fsync(fd_) != 0) rc = kXoIoError;
  if (rc == 0 && ::rename(temp_path_.c_str(), path_.c_str()) != 0) rc = kXoIoError;
  if (rc != 0) {
    discard();
    return rc;
  }
  // Tells discard and the destructor that no temporary file is left to delete.
  temp_path_.clear();
  sync_directory(path_);
  return 0;
}

void DataFile::discard() {
  // Does nothing for input and update, or a second time. The descriptor stays open until the
  // destructor closes it.
  if (mode_ != Mode::kOutput || temp_path_.empty()) return;
  ::unlink(temp_path_.c_str());
  temp_path_.clear();
  write_buf_.clear();
}

}  // namespace qor::platform::data
