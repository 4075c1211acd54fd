// Utility members (UTILITY, PUTILITY): random-access byte files in a library directory, or
// anonymous ones in WORK that vanish when closed. A member written here ends with a trailer
// that holds the checksum of its bytes: a member whose bytes changed on disk is refused as
// damaged, and readers never see the trailer. Members written before have none and are read
// as they are.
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

// The trailer: a mark, the length of the bytes before it and their checksum.
constexpr char kSumMark[8] = {'Q', 'O', 'R', 'U', 'S', 'U', 'M', '1'};
constexpr off_t kTrailerLength = 24;
constexpr std::size_t kStreamBuffer = 256 << 10;

// The checksum of the first length bytes of f, read in blocks that add up as the rows of a
// data set do; false when they cannot be read.
bool content_sum(std::FILE* f, off_t length, std::uint64_t* sum) {
  std::vector<unsigned char> block(1 << 16);
  *sum = 0;
  if (::fseeko(f, 0, SEEK_SET) != 0) return false;
  for (off_t at = 0, index = 0; at < length; ++index) {
    std::size_t n = static_cast<std::size_t>(std::min<off_t>(length - at, block.size()));
    if (std::fread(block.data(), 1, n, f) != n) return false;
    *sum += platform::data::row_hash(index, block.data(), n);
    at += static_cast<off_t>(n);
  }
  return true;
}

// The length of the bytes before the trailer of f, or -1 when f has no trailer; *damaged
// when it has one that its bytes do not match. f is left at its start.
off_t trailer_length(std::FILE* f, bool* damaged) {
  struct Rewind {
    std::FILE* f;
    ~Rewind() { std::rewind(f); }
  } at_start{f};
  *damaged = false;
  if (::fseeko(f, 0, SEEK_END) != 0) return -1;
  off_t size = ::ftello(f);
  unsigned char trailer[kTrailerLength];
  if (size < kTrailerLength || ::fseeko(f, size - kTrailerLength, SEEK_SET) != 0 ||
      std::fread(trailer, 1, sizeof trailer, f) != sizeof trailer ||
      std::memcmp(trailer, kSumMark, 8) != 0)
    return -1;
  std::uint64_t length = 0, stored = 0, sum = 0;
  std::memcpy(&length, trailer + 8, 8);
  std::memcpy(&stored, trailer + 16, 8);
  if (length != static_cast<std::uint64_t>(size - kTrailerLength)) return -1;
  *damaged = !content_sum(f, static_cast<off_t>(length), &sum) || sum != stored;
  return static_cast<off_t>(length);
}

// Appends the trailer of the member's bytes as they now are; 0 or kHostIoError.
int write_trailer(std::FILE* f) {
  std::uint64_t sum = 0;
  if (std::fflush(f) != 0 || ::fseeko(f, 0, SEEK_END) != 0) return kHostIoError;
  off_t length = ::ftello(f);
  if (length < 0 || !content_sum(f, length, &sum) || ::fseeko(f, length, SEEK_SET) != 0)
    return kHostIoError;
  unsigned char trailer[kTrailerLength];
  std::uint64_t counted = static_cast<std::uint64_t>(length);
  std::memcpy(trailer, kSumMark, 8);
  std::memcpy(trailer + 8, &counted, 8);
  std::memcpy(trailer + 16, &sum, 8);
  return std::fwrite(trailer, 1, sizeof trailer, f) == sizeof trailer ? 0 : kHostIoError;
}

}  // namespace

int xcopen(const XCREQ* request, XCFILE** file) {
  if (!file) return kHostNotOpen;
  *file = nullptr;
  if (!request) return kHostBadName;
  std::string type(request->member_type, 8);
  char ext[9];
  if (member_type_extension(type.c_str(), ext) != 0 ||
      (type != "UTILITY " && type != "PUTILITY"))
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
  std::setvbuf(f, nullptr, _IOFBF, kStreamBuffer);
  auto x = std::make_unique<XCFILE>();
  x->f = f;
  x->mode = mode;
  x->summed = mode != kXcInput;
  if (exists && mode != kXcOutput) {
    bool damaged = false;
    off_t length = trailer_length(f, &damaged);
    if (damaged) {
      std::fclose(f);
      return kHostDamaged;
    }
    if (mode == kXcInput) {
      x->limit = length;
    } else if (length < 0) {
      x->summed = false;  // a member written before trailers stays without one
    } else if (::ftruncate(::fileno(f), length) != 0) {
      std::fclose(f);
      return kHostIoError;  // the trailer goes while the member is updated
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
  const std::size_t k = std::fwrite(buf, 1, static_cast<std::size_t>(n), file->f);
  if (file->at >= 0) file->at += static_cast<off_t>(k);
  if (k != static_cast<std::size_t>(n)) {
    file->at = -1;
    return kHostIoError;
  }
  return 0;
}

int xcpoint(XCFILE* file, long position) {
  return xcpntd(file, static_cast<double>(position));
}

int xcpntd(XCFILE* file, double position) {
  if (!file || !file->f) return kHostNotOpen;
  if (!(position >= 0)) return kHostBadName;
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
  int rc = x->summed ? write_trailer(x->f) : 0;
  if (std::fclose(x->f) != 0) rc = kHostIoError;
  return rc;
}

}  // namespace qor
