// Utility members (UTILITY, PUTILITY): random-access byte files in a library directory, or
// anonymous ones in WORK that vanish when closed. A member written here ends with a trailer
// that holds the checksum of each 64 KiB block of its bytes: a block whose bytes changed on disk
// is refused as damaged when it is read, and readers never see the trailer. The blocks are
// hashed as they are written and checked as they are read, so neither an open nor a close reads
// the whole member again. Members written before (one checksum of all their bytes, or none)
// are read as they are.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/library.h"
#include "platform/data/dataset_file.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"
#include "platform/library/padded_names.h"

namespace qor {
namespace utility_sums {

// The checksum of a member's bytes is the sum of the hashes of its blocks: block i is bytes
// [i * kBlock, (i + 1) * kBlock), the last one shorter; the hash is the data set row hash
// with the block's index.
constexpr off_t kBlock = 1 << 16;

// Reads exactly n bytes of fd at offset; false when they cannot be read.
bool read_at(int fd, unsigned char* into, std::size_t n, off_t offset) {
  while (n > 0) {
    const ssize_t k = ::pread(fd, into, n, offset);
    if (k <= 0) return false;
    into += k;
    n -= static_cast<std::size_t>(k);
    offset += k;
  }
  return true;
}

std::uint64_t block_hash(std::int64_t index, const unsigned char* bytes, std::size_t n) {
  return platform::data::row_hash(index, bytes, n);
}

// The block hashes of a member that is written: those known to match the blocks' bytes on
// disk, and the block that the writes are filling from its start, kept in memory so that it is
// hashed without reading it back. A write anywhere else only forgets the hashes of the blocks
// it touches; the member's close hashes those again from the file.
struct WrittenBlocks {
  std::vector<std::uint64_t> hash;
  std::vector<unsigned char> known;
  std::int64_t filling = 0;          // the block being filled
  std::vector<unsigned char> start;  // its bytes from its start, as far as they were written
  bool filling_valid = true;         // start is what the file holds there
  bool position_lost = false;        // a write went to an unknown position: hash every block

  void set(std::int64_t block, std::uint64_t h) {
    if (static_cast<std::size_t>(block) >= hash.size()) {
      hash.resize(static_cast<std::size_t>(block) + 1);
      known.resize(static_cast<std::size_t>(block) + 1);
    }
    hash[static_cast<std::size_t>(block)] = h;
    known[static_cast<std::size_t>(block)] = 1;
  }
  void forget(std::int64_t block) {
    if (static_cast<std::size_t>(block) < known.size()) known[static_cast<std::size_t>(block)] = 0;
  }

  // n bytes were written at offset (-1: not known).
  void wrote(off_t offset, const unsigned char* bytes, std::size_t n) {
    if (n == 0) return;
    if (offset < 0) {
      position_lost = true;
      filling_valid = false;
      return;
    }
    const off_t end = offset + static_cast<off_t>(n);
    for (std::int64_t b = offset / kBlock; b * kBlock < end; ++b) {
      const off_t from = std::max(offset, b * kBlock), to = std::min(end, (b + 1) * kBlock);
      const std::size_t at = static_cast<std::size_t>(from - b * kBlock);
      if (filling_valid && b == filling && at <= start.size()) {
        const std::size_t length = static_cast<std::size_t>(to - from);
        const unsigned char* part = bytes + (from - offset);
        if (at == 0 && length == static_cast<std::size_t>(kBlock)) {
          // A whole block in one write is hashed where it lies.
          set(b, block_hash(b, part, length));
          ++filling;
          start.clear();
          continue;
        }
        if (at == start.size()) {
          start.insert(start.end(), part, part + length);
        } else {
          if (at + length > start.size()) start.resize(at + length);
          std::memcpy(start.data() + at, part, length);
        }
        if (start.size() == static_cast<std::size_t>(kBlock)) {
          set(b, block_hash(b, start.data(), start.size()));
          ++filling;
          start.clear();
        }
        continue;
      }
      forget(b);
      if (b == filling) filling_valid = false;  // bytes after a gap, or a lost position
    }
  }

  // The hash of every block of a member of length bytes into table, those not known read from
  // fd; false when a block cannot be read.
  bool table(int fd, off_t length, std::vector<std::uint64_t>* table) const {
    const std::int64_t blocks = (length + kBlock - 1) / kBlock;
    table->assign(static_cast<std::size_t>(blocks), 0);
    std::vector<unsigned char> block;
    for (std::int64_t b = 0; b < blocks; ++b) {
      const std::size_t n = static_cast<std::size_t>(std::min(kBlock, length - b * kBlock));
      const std::size_t i = static_cast<std::size_t>(b);
      if (!position_lost && i < known.size() && known[i] && n == static_cast<std::size_t>(kBlock)) {
        (*table)[i] = hash[i];
      } else if (!position_lost && filling_valid && b == filling && start.size() == n) {
        (*table)[i] = block_hash(b, start.data(), n);
      } else {
        block.resize(n);
        if (!read_at(fd, block.data(), n, b * kBlock)) return false;
        (*table)[i] = block_hash(b, block.data(), n);
      }
    }
    return true;
  }
};

// The reading side of a member with a block table: one block at a time is read, checked
// against its hash and kept for the reads that follow.
struct CheckedBlocks {
  std::vector<std::uint64_t> table;
  std::vector<unsigned char> block;
  std::int64_t held = -1;  // the block in `block`
  bool damaged = false;    // a block did not match: every later read is refused

  // Makes block b the one held; 0, kHostIoError or kHostDamaged.
  int hold(int fd, off_t length, std::int64_t b) {
    if (damaged) return kHostDamaged;
    if (b == held) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min(kBlock, length - b * kBlock));
    block.resize(n);
    held = -1;
    if (!read_at(fd, block.data(), n, b * kBlock)) return kHostIoError;
    if (block_hash(b, block.data(), n) != table[static_cast<std::size_t>(b)]) {
      damaged = true;
      return kHostDamaged;
    }
    held = b;
    return 0;
  }
};

}  // namespace utility_sums

struct XCFILE {
  std::FILE* f = nullptr;
  int mode = kXcInput;
  bool summed = false;  // the trailer is written when the member is closed
  off_t limit = -1;     // the end of the member's bytes, before its trailer (-1: none)
  // The stream's position as the calls moved it (-1: not known), and whether its last call
  // read or wrote: a C stream needs a positioning call only where a read follows a write or a
  // write follows a read, and each such call costs a system call (and a flush).
  off_t at = -1;
  enum class Last { kNone, kRead, kWrite } last = Last::kNone;
  utility_sums::WrittenBlocks written;  // summed members: the block hashes as written
  // An input member with a block table: its reads are checked block by block (null: plain
  // stream reads).
  std::unique_ptr<utility_sums::CheckedBlocks> checked;
  // The stream's buffer: the C library takes a buffer size only with the buffer itself (given
  // none, it makes one of its own size, a few kilobytes). Freed after the stream is closed.
  std::unique_ptr<char[]> buffer;
};

namespace {
namespace fs = std::filesystem;
using platform::library::counted_text;
using platform::library::Fault;
using platform::library::padded_text;
using platform::library::take_fault;

// A nameless read-and-write file in the WORK directory: its name is removed as soon as it is
// made, so it disappears when closed (or when the process ends) and nothing else can open it.
std::FILE* open_anonymous() {
  const std::string& work = platform::work_directory();
  if (work.empty()) return nullptr;
  std::string name = work + "/anonymous.XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) return nullptr;
  ::unlink(name.c_str());
  std::FILE* f = ::fdopen(fd, "w+b");
  if (!f) ::close(fd);
  return f;
}

// The trailers. Members written before: a mark, the length of the bytes before it and their
// checksum. Members written now: the table of block hashes right after the bytes, then a mark,
// the length of the bytes, their checksum (the sum of the table) and the block count.
constexpr char kSumMark[8] = {'Q', 'O', 'R', 'U', 'S', 'U', 'M', '1'};
constexpr char kBlockSumMark[8] = {'Q', 'O', 'R', 'U', 'S', 'U', 'M', '2'};
constexpr off_t kTrailerLength = 24;
constexpr off_t kTableTrailerLength = 32;
constexpr std::size_t kStreamBuffer = 256 << 10;
using utility_sums::block_hash;
using utility_sums::kBlock;
using utility_sums::read_at;

// What the end of a member says about its bytes.
struct Trailer {
  off_t length = -1;  // the bytes before the trailer (-1: the member has none)
  bool damaged = false;
  bool table = false;                 // the member has a table of block hashes
  std::vector<std::uint64_t> stored;  // that table
  std::vector<std::uint64_t> hashes;  // where the bytes were read: the hash of each block
  std::vector<unsigned char> last;    // and the bytes of a last block shorter than kBlock
};

// Reads the first length bytes of fd block by block into t's hashes (and last); false when
// they cannot be read.
bool hash_content(int fd, off_t length, Trailer* t) {
  std::vector<unsigned char> block(static_cast<std::size_t>(kBlock));
  t->hashes.clear();
  t->last.clear();
  for (std::int64_t b = 0; b * kBlock < length; ++b) {
    const std::size_t n = static_cast<std::size_t>(std::min(kBlock, length - b * kBlock));
    if (!read_at(fd, block.data(), n, b * kBlock)) return false;
    t->hashes.push_back(block_hash(b, block.data(), n));
    if (n < static_cast<std::size_t>(kBlock)) t->last.assign(block.begin(), block.begin() + n);
  }
  return true;
}

std::uint64_t sum_of(const std::vector<std::uint64_t>& hashes) {
  std::uint64_t sum = 0;
  for (std::uint64_t h : hashes) sum += h;
  return sum;
}

// A trailer with a table of block hashes: its table is read and checked against the sum, and
// with every_block each block's bytes are read and checked too (a member about to be updated).
void read_table_trailer(int fd, off_t size, const unsigned char* end, bool every_block,
                        Trailer* t) {
  std::uint64_t length = 0, sum = 0, count = 0;
  std::memcpy(&length, end + 8, 8);
  std::memcpy(&sum, end + 16, 8);
  std::memcpy(&count, end + 24, 8);
  const std::uint64_t room = static_cast<std::uint64_t>(size - kTableTrailerLength);
  const std::uint64_t blocks = (length + kBlock - 1) / kBlock;
  // A mark whose lengths do not add up is a damaged trailer, not bytes that look like one.
  t->damaged = true;
  if (length > room || count != blocks || room - length != count * 8) return;
  t->stored.resize(static_cast<std::size_t>(count));
  if (!read_at(fd, reinterpret_cast<unsigned char*>(t->stored.data()), count * 8,
               static_cast<off_t>(length)) ||
      sum_of(t->stored) != sum)
    return;
  t->length = static_cast<off_t>(length);
  t->table = true;
  t->damaged = every_block && (!hash_content(fd, t->length, t) || t->hashes != t->stored);
}

// What the end of fd says about its bytes; a member written before block tables has its bytes
// read and summed (there is nothing else to check them by).
Trailer read_trailer(int fd, bool every_block) {
  Trailer t;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return t;
  const off_t size = st.st_size;
  unsigned char end[kTableTrailerLength];
  if (size >= kTableTrailerLength && read_at(fd, end, sizeof end, size - kTableTrailerLength) &&
      std::memcmp(end, kBlockSumMark, 8) == 0) {
    read_table_trailer(fd, size, end, every_block, &t);
    return t;
  }
  unsigned char old[kTrailerLength];
  if (size < kTrailerLength || !read_at(fd, old, sizeof old, size - kTrailerLength) ||
      std::memcmp(old, kSumMark, 8) != 0)
    return t;
  std::uint64_t length = 0, stored = 0;
  std::memcpy(&length, old + 8, 8);
  std::memcpy(&stored, old + 16, 8);
  if (length != static_cast<std::uint64_t>(size - kTrailerLength)) return t;
  t.length = static_cast<off_t>(length);
  t.damaged = !hash_content(fd, t.length, &t) || sum_of(t.hashes) != stored;
  return t;
}

// Appends the trailer of the member's bytes as they now are; 0 or kHostIoError.
int write_trailer(XCFILE* x) {
  std::FILE* f = x->f;
  if (std::fflush(f) != 0 || ::fseeko(f, 0, SEEK_END) != 0) return kHostIoError;
  const off_t length = ::ftello(f);
  std::vector<std::uint64_t> table;
  if (length < 0 || !x->written.table(::fileno(f), length, &table)) return kHostIoError;
  std::vector<unsigned char> trailer(table.size() * 8 + kTableTrailerLength);
  if (!table.empty()) std::memcpy(trailer.data(), table.data(), table.size() * 8);
  unsigned char* end = trailer.data() + table.size() * 8;
  const std::uint64_t counted = static_cast<std::uint64_t>(length), sum = sum_of(table),
                      count = table.size();
  std::memcpy(end, kBlockSumMark, 8);
  std::memcpy(end + 8, &counted, 8);
  std::memcpy(end + 16, &sum, 8);
  std::memcpy(end + 24, &count, 8);
  return std::fwrite(trailer.data(), 1, trailer.size(), f) == trailer.size() ? 0 : kHostIoError;
}

// A member opened for update keeps the hashes its blocks were checked with: its close hashes
// only the blocks written since.
void seed_written(const Trailer& t, utility_sums::WrittenBlocks* w) {
  const std::int64_t full = t.length / kBlock;
  for (std::int64_t b = 0; b < full; ++b) w->set(b, t.hashes[static_cast<std::size_t>(b)]);
  w->filling = full;
  w->start = t.last;
  w->filling_valid = true;
}

// A read of an input member with a block table: the bytes come from the blocks they lie in,
// each checked against its hash when it is read from the file.
int checked_read(XCFILE* file, unsigned char* into, long n, long* got) {
  if (file->at < 0) return kHostIoError;
  if (file->at >= file->limit) return kHostEnd;
  n = static_cast<long>(std::min<off_t>(n, file->limit - file->at));
  const int fd = ::fileno(file->f);
  long done = 0;
  while (done < n) {
    const std::int64_t b = file->at / kBlock;
    if (int rc = file->checked->hold(fd, file->limit, b); rc != 0) {
      if (got) *got = done;
      return rc;
    }
    const std::vector<unsigned char>& block = file->checked->block;
    const std::size_t from = static_cast<std::size_t>(file->at - b * kBlock);
    const std::size_t k =
        std::min<std::size_t>(static_cast<std::size_t>(n - done), block.size() - from);
    std::memcpy(into + done, block.data() + from, k);
    done += static_cast<long>(k);
    file->at += static_cast<off_t>(k);
  }
  if (got) *got = done;
  return 0;
}

}  // namespace

int xcopen(const XCREQ* request, XCFILE** file) {
  if (!file) return kHostNotOpen;
  *file = nullptr;
  if (!request) return kHostBadName;
  std::string type(request->member_type, 8);
  char ext[9];
  if (member_type_extension(type.c_str(), ext) != 0 || (type != "UTILITY " && type != "PUTILITY"))
    return kHostUnknownType;
  if (request->mode & kXcAnonymous) {
    if (take_fault(Fault::Open)) return kHostOpenRefused;
    std::FILE* f = open_anonymous();
    if (!f) return kHostOpenRefused;
    auto x = std::make_unique<XCFILE>();
    x->f = f;
    x->mode = kXcUpdate;
    x->at = ::ftello(f);
    *file = x.release();  // released by xcclose
    return 0;
  }
  std::string path;
  int rc = platform::member_path(padded_text(request->libref),
                                 counted_text(request->member, request->member_len), ext, &path);
  if (rc == 2) return kHostBadName;
  if (rc != 0) return kHostNotAssigned;
  if (take_fault(Fault::Open)) return kHostOpenRefused;
  int mode = request->mode & 0xFF;
  std::error_code ec;
  bool exists = fs::is_regular_file(path, ec);
  const char* how = nullptr;
  if (mode == kXcInput) {
    if (!exists) return kHostNotFound;
    how = "rb";
  } else if (mode == kXcOutput) {
    // A member written anew is a new file: an existing one is unlinked rather than truncated,
    // so a saved copy or backup that shares its file by a hard link keeps its bytes.
    if (exists) fs::remove(path, ec);
    how = "w+b";
  } else if (mode == kXcUpdate) {
    how = exists ? "r+b" : "w+b";
  } else {
    return kHostBadName;
  }
  std::FILE* f = std::fopen(path.c_str(), how);
  if (!f) return kHostOpenRefused;
  // Members are read and written in many small records: a large stream buffer makes few
  // system calls of them.
  auto x = std::make_unique<XCFILE>();
  x->buffer = std::make_unique_for_overwrite<char[]>(kStreamBuffer);
  std::setvbuf(f, x->buffer.get(), _IOFBF, kStreamBuffer);
  x->f = f;
  x->mode = mode;
  x->summed = mode != kXcInput;
  if (exists && mode != kXcOutput) {
    Trailer t = read_trailer(::fileno(f), mode != kXcInput);
    if (t.damaged) {
      std::fclose(f);
      return kHostDamaged;
    }
    if (mode == kXcInput) {
      x->limit = t.length;
      if (t.table) {
        x->checked = std::make_unique<utility_sums::CheckedBlocks>();
        x->checked->table = std::move(t.stored);
      }
    } else if (t.length < 0) {
      x->summed = false;  // a member written before trailers stays without one
    } else if (::ftruncate(::fileno(f), t.length) != 0) {
      std::fclose(f);
      return kHostIoError;  // the trailer goes while the member is updated
    } else {
      seed_written(t, &x->written);
    }
  }
  x->at = ::ftello(f);
  *file = x.release();  // released by xcclose
  return 0;
}

int xcread(XCFILE* file, void* buf, long n, long* got) {
  if (got) *got = 0;
  if (!file || !file->f || n < 0) return kHostNotOpen;
  if (n == 0) return 0;
  if (file->last == XCFILE::Last::kWrite && std::fseek(file->f, 0, SEEK_CUR) != 0)
    return kHostIoError;
  file->last = XCFILE::Last::kRead;
  if (file->checked) return checked_read(file, static_cast<unsigned char*>(buf), n, got);
  if (file->limit >= 0) {
    off_t at = file->at >= 0 ? file->at : ::ftello(file->f);
    if (at >= file->limit) return kHostEnd;
    if (at >= 0 && n > file->limit - at) n = static_cast<long>(file->limit - at);
  }
  std::size_t k = std::fread(buf, 1, static_cast<std::size_t>(n), file->f);
  if (file->at >= 0) file->at += static_cast<off_t>(k);
  if (got) *got = static_cast<long>(k);
  if (k == 0) return std::ferror(file->f) ? kHostIoError : kHostEnd;
  return 0;
}

int xcwrite(XCFILE* file, const void* buf, long n) {
  if (!file || !file->f || file->mode == kXcInput || n < 0) return kHostNotOpen;
  if (take_fault(Fault::Write)) return kHostIoError;
  // A write after a read needs a positioning call in between (C streams).
  if (file->last == XCFILE::Last::kRead && std::fseek(file->f, 0, SEEK_CUR) != 0)
    return kHostIoError;
  file->last = XCFILE::Last::kWrite;
  const off_t before = file->at;
  const std::size_t k = std::fwrite(buf, 1, static_cast<std::size_t>(n), file->f);
  if (file->at >= 0) file->at += static_cast<off_t>(k);
  if (k != static_cast<std::size_t>(n)) {
    file->at = -1;
    file->written.wrote(-1, nullptr, 1);
    return kHostIoError;
  }
  if (file->summed)
    file->written.wrote(before, static_cast<const unsigned char*>(buf),
                        static_cast<std::size_t>(n));
  return 0;
}

int xcpoint(XCFILE* file, long position) { return xcpntd(file, static_cast<double>(position)); }

int xcpntd(XCFILE* file, double position) {
  if (!file || !file->f) return kHostNotOpen;
  if (!(position >= 0)) return kHostBadName;
  if (take_fault(Fault::Position)) return kHostIoError;
  file->last = XCFILE::Last::kNone;  // a positioning call: either kind of call may follow
  if (::fseeko(file->f, static_cast<off_t>(position), SEEK_SET) != 0) {
    file->at = -1;
    return kHostIoError;
  }
  file->at = static_cast<off_t>(position);
  return 0;
}

int xcclose(XCFILE* file) {
  std::unique_ptr<XCFILE> x(file);
  if (!x) return kHostNotOpen;
  int rc = x->summed ? write_trailer(x.get()) : 0;
  if (std::fclose(x->f) != 0) rc = kHostIoError;
  return rc;
}

}  // namespace qor
