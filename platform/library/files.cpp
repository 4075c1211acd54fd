// File references, record files, directory listings and the file-system operations behind
// them. Also the set of directories this process owns, the only ones that may be cleared or
// removed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/library.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"
#include "platform/library/padded_names.h"

namespace qor {

// Maps short file references to paths and does record and directory work through them. A caller
// assigns a fileref with xxrasgn; later calls look its path up in one table shared by the process
// and guarded by its mutex. Record streams and directory listings are handed out as heap handles
// that the matching close call frees. Directories made by xxmkdir are also entered as owned, and
// is_owned_directory answers from that list plus the work directory.
struct XXFILE {
  std::FILE* f = nullptr;
  int mode = kXxInput;
  int lrecl = 0;
  bool cut = false;  // the record read last was longer than it could be and was cut
};

struct XXDIR {
  std::vector<std::string> names;
  std::size_t next = 0;
};

namespace {
namespace fs = std::filesystem;
using platform::library::counted_text;
using platform::library::Fault;
using platform::library::pad_into;
using platform::library::padded_text;
using platform::library::take_fault;
using platform::library::upper_text;

// The mutex guards every other field. Keys of paths are upper case, so lookups must fold the name
// the same way.
struct FilerefTable {
  std::mutex mu;
  std::map<std::string, std::string> paths;
  int generated = 0;
  std::vector<std::string> owned;  // canonical paths
};

FilerefTable& filerefs() {
  static FilerefTable t;
  return t;
}


// Copies the path out under the lock, so the caller can go on to slow file operations without
// holding it, even if the fileref is cleared meanwhile.
bool fileref_path(const char* fileref, std::string* path) {
  auto& t = filerefs();
  std::lock_guard lk(t.mu);
  auto it = t.paths.find(upper_text(padded_text(fileref)));
  if (it == t.paths.end()) return false;
  *path = it->second;
  return true;
}

// Resolves links and dots in the part of the path that exists and accepts a tail that does not. An
// empty result means the path could not be resolved.
std::string canonical_text(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return {};
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool trivial_path(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p.empty() || p == "/" || p == "." || p == "./" || p == "..";
}

// One byte of room goes to the terminator: with room 9, a text of 12 characters is cut to 8.
void copy_text(char* buf, int room, const std::string& text) {
  if (!buf || room < 1) return;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(room - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = 0;
}

}  // namespace

int xxrasgn(char* fileref, const char* path, int path_len) {
  if (!fileref) return kHostBadName;
  std::string name = padded_text(fileref);
  std::string target = counted_text(path, path_len);
  if (target.empty()) return kHostBadName;
  if (take_fault(Fault::Assign)) return kHostIoError;
  auto& t = filerefs();
  std::lock_guard lk(t.mu);
  if (name.empty()) {
    char gen[16];
    // The first generated name is #LN00001. The loop passes over names already in the table, and
    // the lock held since before it keeps another thread from taking the same one.
    do std::snprintf(gen, sizeof gen, "#LN%05d", ++t.generated);
    while (t.paths.count(gen));
    // The caller passed a blank name, so the generated one is written back into its buffer, which
    // must therefore be writable.
    name = gen;
    pad_into(fileref, name);
  } else if (name.size() > 8) {
    return kHostBadName;
  }
  t.paths[upper_text(name)] = target;
  return 0;
}

int xxrdasg(const char* fileref) {
  auto& t = filerefs();
  std::lock_guard lk(t.mu);
  return t.paths.erase(upper_text(padded_text(fileref))) ? 0 : kHostNotAssigned;
}

int xxrinfo(const char* fileref, int item, char* buf, int room) {
  std::string path;
  if (!fileref_path(fileref, &path)) {
    copy_text(buf, room, "");
    return kHostNotAssigned;
  }
  if (item != kXxPhysicalName) return kHostBadName;
  std::error_code ec;
  // Works on the text alone once the path is absolute: the file need not exist, and /a/b/../c
  // becomes /a/c even where b is a link.
  copy_text(buf, room, fs::absolute(path, ec).lexically_normal().string());
  return 0;
}

int xxropen(const char* fileref, int mode, int lrecl, XXFILE** file) {
  if (!file) return kHostNotOpen;
  *file = nullptr;
  std::string path;
  if (!fileref_path(fileref, &path)) return kHostNotAssigned;
  // The checks from here on come before fopen because mode "wb" empties an existing file at once;
  // a refused open must leave its contents alone.
  if (take_fault(Fault::Open)) return kHostOpenRefused;
  const char* how = mode == kXxInput ? "rb" : mode == kXxOutput ? "wb" : mode == kXxAppend ? "ab"
                                                                                         : nullptr;
  if (!how) return kHostBadName;
  std::error_code ec;
  if (mode == kXxInput && !fs::exists(path, ec)) return kHostNotFound;
  // A directory opens as a stream but reads as an error: it is not a record file.
  if (fs::is_directory(path, ec)) return kHostOpenRefused;
  std::FILE* f = std::fopen(path.c_str(), how);
  if (!f) return kHostOpenRefused;
  auto x = std::make_unique<XXFILE>();
  x->f = f;
  x->mode = mode;
  x->lrecl = lrecl;
  *file = x.release();  // released by xxclose
  return 0;
}

// Reads one record: at most the record length (LRECL, else kLongestRecord) is kept, the rest
// up to the line end is skipped, and a stream without a line end within kLongestLine bytes
// fails rather than being read for ever. A read error is an error, never an end of file.
int xxrread(XXFILE* file, char* buf, int room, int* len) {
  if (len) *len = 0;
  if (!file || !file->f || file->mode != kXxInput) return kHostNotOpen;
  // The smaller limit wins: with lrecl 80 and room 41, 40 bytes are kept. Without a buffer (room
  // 0) the room sets no limit.
  std::size_t keep = file->lrecl > 0 ? static_cast<std::size_t>(file->lrecl) : kLongestRecord;
  if (room > 0) keep = std::min(keep, static_cast<std::size_t>(room - 1));
  std::string rec;
  std::int64_t skipped = 0;
  int c, last_skipped = 0;
  bool any = false;
  while ((c = getc_unlocked(file->f)) != EOF && c != '\n') {
    any = true;
    if (rec.size() < keep) {
      rec.push_back(static_cast<char>(c));
    } else {
      last_skipped = c;
      if (++skipped + static_cast<std::int64_t>(keep) > kLongestLine) return kHostLineTooLong;
    }
  }
  if (c == EOF && std::ferror(file->f)) return kHostIoError;
  // A last line without a line end is still a record, since any is true; an empty line ends on
  // '\n' rather than EOF and gives a record of length 0.
  if (c == EOF && !any) return kHostEnd;
  // A line end written as CR LF: the CR is no part of the record, kept or skipped.
  if (skipped == 1 && last_skipped == '\r') skipped = 0;
  else if (skipped == 0 && !rec.empty() && rec.back() == '\r') rec.pop_back();
  // With 3 bytes kept, ABC CR LF skips just the CR and is not cut, while ABCD LF loses the D and
  // is.
  file->cut = skipped > 0;
  copy_text(buf, room, rec);
  if (len) *len = std::min(static_cast<int>(rec.size()), room > 0 ? room - 1 : 0);
  return 0;
}

// Speaks of the last record read successfully: a read that ends in an error or at the end of the
// file leaves the flag as it was.
int xxrcut(const XXFILE* file) { return file && file->cut ? 1 : 0; }

int xxrwrite(XXFILE* file, const char* record, int len) {
  if (!file || !file->f || file->mode == kXxInput) return kHostNotOpen;
  if (take_fault(Fault::Write)) return kHostIoError;
  std::string rec = counted_text(record, len);
  if (file->lrecl > 0 && rec.size() > static_cast<std::size_t>(file->lrecl))
    rec.resize(static_cast<std::size_t>(file->lrecl));
  // Added after the cut, so the line end does not count toward lrecl: a record of 80 takes 81
  // bytes in the file.
  rec.push_back('\n');
  return std::fwrite(rec.data(), 1, rec.size(), file->f) == rec.size() ? 0 : kHostIoError;
}

int xxclose(XXFILE* file) {
  std::unique_ptr<XXFILE> x(file);
  if (!x) return kHostNotOpen;
  // fclose flushes what fwrite buffered, so a full disk may show up here first. The stream is gone
  // even when this fails.
  return std::fclose(x->f) == 0 ? 0 : kHostIoError;
}

int xxrexsp(const char* fileref) {
  std::string path;
  if (!fileref_path(fileref, &path)) return kHostNotAssigned;
  std::error_code ec;
  return fs::exists(path, ec) ? 0 : kHostNotFound;
}

int xxrdele(const char* fileref) {
  std::string path;
  if (!fileref_path(fileref, &path)) return kHostNotAssigned;
  std::error_code ec;
  // Looks at the link itself, not its target: a dangling link can be deleted, and a link to a
  // directory is removed as a link.
  auto st = fs::symlink_status(path, ec);
  if (!fs::exists(st)) return kHostNotFound;
  if (fs::is_directory(st)) return kHostBadName;
  if (take_fault(Fault::Delete)) return kHostIoError;
  return fs::remove(path, ec) ? 0 : kHostIoError;
}

int xxrenam(const char* from, int from_len, const char* to, int to_len) {
  std::string a = counted_text(from, from_len), b = counted_text(to, to_len);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(a, ec))) return kHostNotFound;
  if (take_fault(Fault::Rename)) return kHostIoError;
  // On POSIX systems this replaces an existing file at the new path; nothing here checks for one.
  fs::rename(a, b, ec);
  return ec ? kHostIoError : 0;
}

int xxmkdir(const char* path, int path_len, const char* /*device*/) {
  std::string p = counted_text(path, path_len);
  if (trivial_path(p)) return kHostBadName;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(p, ec))) return kHostExists;
  // Creates just the last level, so a missing parent is reported as not found.
  if (!fs::create_directory(p, ec)) return ec == std::errc::no_such_file_or_directory
                                               ? kHostNotFound
                                               : kHostIoError;
  register_owned_directory(p.c_str(), -1);
  return 0;
}

// Takes a sorted snapshot of the names; entries added or removed later do not change what xxdnext
// returns.
int xxrdopn(const char* fileref, XXDIR** dir) {
  if (!dir) return kHostNotOpen;
  *dir = nullptr;
  std::string path;
  if (!fileref_path(fileref, &path)) return kHostNotAssigned;
  std::error_code ec;
  if (!fs::exists(path, ec)) return kHostNotFound;
  if (!fs::is_directory(path, ec)) return kHostBadName;
  auto d = std::make_unique<XXDIR>();
  for (auto& e : fs::directory_iterator(path, ec)) d->names.push_back(e.path().filename());
  if (ec) return kHostIoError;
  std::sort(d->names.begin(), d->names.end());
  *dir = d.release();  // released by xxdclos
  return 0;
}

int xxdnext(XXDIR* dir, char* name, int room, int* len) {
  if (len) *len = 0;
  if (!dir) return kHostNotOpen;
  if (dir->next >= dir->names.size()) return kHostEnd;
  const std::string& n = dir->names[dir->next++];
  copy_text(name, room, n);
  // Gives the full length even when the name was cut to fit, so the caller can notice. The
  // position has already moved on, so the same name cannot be fetched again.
  if (len) *len = static_cast<int>(n.size());
  return 0;
}

int xxdclos(XXDIR* dir) {
  std::unique_ptr<XXDIR> d(dir);
  return d ? 0 : kHostNotOpen;
}

int wxremov(const char* path) {
  std::string p = counted_text(path, -1);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(p, ec))) return kHostNotFound;
  if (take_fault(Fault::Delete)) return kHostIoError;
  // Also removes an empty directory, which xxrdele refuses; a directory with contents fails with
  // an I/O error.
  return fs::remove(p, ec) ? 0 : kHostIoError;
}

int register_owned_directory(const char* path, int path_len) {
  std::string p = counted_text(path, path_len);
  if (trivial_path(p)) return kHostBadName;
  std::string c = canonical_text(p);
  // A path such as /tmp/.. passes trivial_path and shows itself as the root only once resolved.
  if (c.empty() || c == "/") return kHostBadName;
  auto& t = filerefs();
  std::lock_guard lk(t.mu);
  if (std::find(t.owned.begin(), t.owned.end(), c) == t.owned.end()) t.owned.push_back(c);
  return 0;
}

bool is_owned_directory(const char* path, int path_len) {
  std::string p = counted_text(path, path_len);
  if (trivial_path(p)) return false;
  std::string c = canonical_text(p);
  if (c.empty() || c == "/") return false;
  std::vector<std::string> roots;
  {
    auto& t = filerefs();
    std::lock_guard lk(t.mu);
    // Copied so that the lock is not held while the work directory is resolved on disk.
    roots = t.owned;
  }
  const std::string& work = platform::work_directory();
  if (!work.empty()) roots.push_back(canonical_text(work));
  return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
    // The slash test keeps siblings out: for root /tmp/a, /tmp/a/b matches but /tmp/ab does not.
    return c == root || (c.size() > root.size() && c.compare(0, root.size(), root) == 0 &&
                         c[root.size()] == '/');
  });
}

}  // namespace qor
