// Utility members (UTILITY, PUTILITY): random-access byte files in a library directory, or
// anonymous ones in WORK that vanish when closed.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/library.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"
#include "platform/library/padded_names.h"

namespace qor {

struct XCFILE {
  std::FILE* f = nullptr;
  int mode = kXcInput;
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
  auto x = std::make_unique<XCFILE>();
  x->f = f;
  x->mode = mode;
  *file = x.release();  // released by xcclose
  return 0;
}

int xcread(XCFILE* file, void* buf, long n, long* got) {
  if (got) *got = 0;
  if (!file || !file->f || n < 0) return kHostNotOpen;
  if (n == 0) return 0;
  std::size_t k = std::fread(buf, 1, static_cast<std::size_t>(n), file->f);
  if (got) *got = static_cast<long>(k);
  if (k == 0) return std::ferror(file->f) ? kHostIoError : kHostEnd;
  return 0;
}

int xcwrite(XCFILE* file, const void* buf, long n) {
  if (!file || !file->f || file->mode == kXcInput || n < 0) return kHostNotOpen;
  if (take_fault(Fault::Write)) return kHostIoError;
  // A write after a read needs a positioning call in between (C streams).
  std::fseek(file->f, 0, SEEK_CUR);
  if (std::fwrite(buf, 1, static_cast<std::size_t>(n), file->f) != static_cast<std::size_t>(n))
    return kHostIoError;
  return 0;
}

int xcpoint(XCFILE* file, long position) {
  return xcpntd(file, static_cast<double>(position));
}

int xcpntd(XCFILE* file, double position) {
  if (!file || !file->f) return kHostNotOpen;
  if (!(position >= 0)) return kHostBadName;
  return ::fseeko(file->f, static_cast<off_t>(position), SEEK_SET) == 0 ? 0 : kHostIoError;
}

int xcclose(XCFILE* file) {
  std::unique_ptr<XCFILE> x(file);
  if (!x) return kHostNotOpen;
  return std::fclose(x->f) == 0 ? 0 : kHostIoError;
}

}  // namespace qor
