// The external sort: rows gather in a memory run; when the run reaches the memory limit it is
// sorted and written to a spill file in the WORK directory. At the end a sort that never
// spilled returns its rows from memory; otherwise the runs are merged, in passes of as many
// runs as the memory allows, the last pass feeding the caller.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "host/dataset.h"
#include "platform/data/dataset_file.h"
#include "platform/data/sort_internal.h"
#include "platform/library/librefs.h"

namespace qor::platform::data {
namespace {

// Sorts fixed-length rows in bounded memory, using disk when they do not fit. Added rows collect
// in a MemoryRun, which a RunWriter copies to a SpillFile when it is full and another row comes.
// Finishing either sorts the only run in memory or builds a RunMerger over RunReaders that pull
// the runs back in buffers. Callers add their rows, finish once, then take rows until null, where
// the status tells the end from a failure. Ties go by position within a run and by run index
// between runs, so runs must stay in order of arrival.
constexpr std::size_t kMaxBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxFanIn = 1024;
constexpr std::size_t kPrefetchDistance = 16;  // rows asked for ahead of their use

}  // namespace

namespace sorting {

// ---- spill file ----

SpillFile::~SpillFile() {
  if (fd_ >= 0) ::close(fd_);
}

int SpillFile::open(const std::string& directory) {
  if (directory.empty()) return kXoIoError;
  std::string name = directory + "/.sort-XXXXXX";
  std::vector<char> path(name.begin(), name.end());
  path.push_back(0);
  fd_ = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd_ < 0) return kXoIoError;
  ::unlink(path.data());
  return 0;
}

int SpillFile::append(const unsigned char* bytes, std::size_t n) {
  if (int rc = write_all(fd_, bytes, n, size_)) return rc;
  size_ += static_cast<std::int64_t>(n);
  return 0;
}

int SpillFile::read(std::int64_t at, unsigned char* bytes, std::size_t n) const {
  return read_all(fd_, bytes, n, at);
}

// ---- runs ----

RunWriter::RunWriter(SpillFile* file, std::size_t row_length, std::size_t buffer_bytes)
    : file_(file), row_length_(row_length),
      buffer_(std::max(buffer_bytes / row_length, std::size_t{1}) * row_length) {
  // The run is taken to be contiguous from here, so nothing else may append to the file until
  // close.
  run_.offset = file->size();
}

// The buffer holds whole rows, so it fills exactly: 100000 bytes asked for with rows of 300 give
// 333 rows, 99900 bytes. A full buffer is written only when another row comes, so a run is
// incomplete until close writes the rest.
int RunWriter::put(const unsigned char* row) {
  if (used_ == buffer_.size()) {
    if (int rc = file_->append(buffer_.data(), used_)) return rc;
    used_ = 0;
  }
  std::memcpy(buffer_.data() + used_, row, row_length_);
  used_ += row_length_;
  ++run_.rows;
  return 0;
}

int RunWriter::close(Run* run) {
  if (int rc = file_->append(buffer_.data(), used_)) return rc;
  used_ = 0;
  *run = run_;
  return 0;
}

RunReader::RunReader(const SpillFile* file, const Run& run, const std::vector<SortKey>& keys,
                     std::size_t row_length, std::size_t buffer_bytes)
    : file_(file), keys_(keys), row_length_(row_length), next_at_(run.offset),
      rows_left_(run.rows),
      buffer_(std::max(buffer_bytes / row_length, std::size_t{1}) * row_length),
      key_(static_cast<std::size_t>(std::max(normalized_key_length(keys), 1))) {}

// Both positions start at 0, so the first call fills the buffer. A refill asks for no more than
// rows_left_, which keeps it out of the run that follows in the file. The row and key of one call
// are valid only until the next, which may overwrite them.
int RunReader::advance() {
  if (position_ == in_buffer_) {
    row_ = nullptr;
    if (rows_left_ == 0) return 0;
    std::size_t rows = std::min<std::size_t>(buffer_.size() / row_length_,
                                             static_cast<std::size_t>(rows_left_));
    in_buffer_ = rows * row_length_;
    if (int rc = file_->read(next_at_, buffer_.data(), in_buffer_)) return rc;
    next_at_ += static_cast<std::int64_t>(in_buffer_);
    rows_left_ -= static_cast<std::int64_t>(rows);
    position_ = 0;
  }
  row_ = buffer_.data() + position_;
  position_ += row_length_;
  encode_key(keys_, row_, key_.data());
  return 0;
}

RunMerger::RunMerger(const SpillFile* file, const std::vector<Run>& runs,
                     const std::vector<SortKey>& keys, std::size_t row_length,
                     std::size_t buffer_bytes)
    : key_length_(static_cast<std::size_t>(normalized_key_length(keys))) {
  readers_.reserve(runs.size());
  for (const Run& r : runs) readers_.emplace_back(file, r, keys, row_length, buffer_bytes);
}

// Reader indices follow the order of the runs, so on equal keys the lower index wins and the merge
// stays stable.
bool RunMerger::before(int a, int b) const {
  int c = std::memcmp(readers_[static_cast<std::size_t>(a)].key(),
                      readers_[static_cast<std::size_t>(b)].key(), key_length_);
  return c != 0 ? c < 0 : a < b;
}

void RunMerger::sift_down(std::size_t at) {
  const std::size_t n = heap_.size();
  for (;;) {
    std::size_t least = at, l = 2 * at + 1, r = l + 1;
    if (l < n && before(heap_[l], heap_[least])) least = l;
    if (r < n && before(heap_[r], heap_[least])) least = r;
    if (least == at) return;
    std::swap(heap_[at], heap_[least]);
    at = least;
  }
}

int RunMerger::start() {
  for (std::size_t i = 0; i < readers_.size(); ++i) {
    if (int rc = readers_[i].advance()) return rc;
    if (readers_[i].row()) heap_.push_back(static_cast<int>(i));
  }
  for (std::size_t i = heap_.size() / 2; i-- > 0;) sift_down(i);
  return 0;
}

// The row returned last still lies in its reader's buffer, so that reader is advanced only on the
// following call. It is then still at the root, since the heap does not change between calls.
const unsigned char* RunMerger::next(const unsigned char** key, int* status) {
  *status = 0;
  if (taken_ >= 0) {
    RunReader& r = readers_[static_cast<std::size_t>(taken_)];
    if ((*status = r.advance()) != 0) return nullptr;
    if (!r.row()) {
      // An exhausted reader gives its place to the last leaf. Either way only the root can be out
      // of order, and one sift_down repairs the heap.
      heap_.front() = heap_.back();
      heap_.pop_back();
    }
    if (!heap_.empty()) sift_down(0);
    taken_ = -1;
  }
  if (heap_.empty()) return nullptr;
  taken_ = heap_.front();
  const RunReader& r = readers_[static_cast<std::size_t>(taken_)];
  *key = r.key();
  return r.row();
}

}  // namespace sorting

// ---- the sort ----

using sorting::MemoryRun;
using sorting::Run;
using sorting::RunMerger;
using sorting::RunWriter;
using sorting::SpillFile;

// run_ and the readers hold references to keys_, so an Impl must stay at one address; ExternalSort
// keeps it on the heap.
class ExternalSort::Impl {
 public:
  Impl(std::vector<SortKey> keys, int row_length, SortOptions options)
      : keys_(std::move(keys)),
        row_length_(static_cast<std::size_t>(std::max(row_length, 1))),
        key_length_(static_cast<std::size_t>(normalized_key_length(keys_))),
        options_(std::move(options)),
        limit_(std::max(options_.memory_limit, kMinimumSortMemory)),
        run_(keys_, row_length, limit_),
        last_key_(std::max<std::size_t>(key_length_, 1)) {}

  void expect_rows(std::int64_t rows) { run_.expect(rows); }

  int add(const unsigned char* row) {
    try {
      // A full run is spilled only when a further row comes, so input that exactly fills it is
      // still sorted in memory.
      if (run_.full())
        if (int rc = spill_run()) return rc;
      run_.add(row);
      ++added_;
      return 0;
    } catch (const std::bad_alloc&) {
      return kXoOutOfMemory;
    }
  }

  int finish() {
    try {
      if (spilled_ == 0) {
        run_.sort();
        return 0;
      }
      if (run_.size() > 0)
        if (int rc = spill_run()) return rc;
      // The row blocks are freed before the merge buffers, which are sized from the same limit,
      // are allocated.
      run_.release();
      if (int rc = merge_to_fan_in()) return rc;
      merger_ = std::make_unique<RunMerger>(file_.get(), runs_, keys_, row_length_,
                                            buffer_bytes(runs_.size()));
      return merger_->start();
    } catch (const std::bad_alloc&) {
      return kXoOutOfMemory;
    }
  }

  const unsigned char* next(int* status) {
    *status = 0;
    if (!merger_) {
      while (position_ < run_.size()) {
        std::size_t i = position_++;
        if (i + kPrefetchDistance < run_.size()) run_.prefetch(i + kPrefetchDistance);
        // Comparing with the row just before is enough even if that one was dropped, since equal
        // keys are adjacent; the first one added is kept.
        if (options_.nodupkey && i > 0 && run_.same_key(i - 1, i)) continue;
        ++returned_;
        return run_.sorted_row(i);
      }
      return nullptr;
    }
    const unsigned char* key = nullptr;
    while (const unsigned char* row = merger_->next(&key, status)) {
      if (!keep(key)) continue;
      ++returned_;
      return row;
    }
    return nullptr;
  }

  // spilled_ counts runs written from memory, not those of merge passes; 0 tells finish that the
  // rows are all in memory.
  std::int64_t added_ = 0, returned_ = 0, spilled_ = 0;

 private:
  // The buffer of each of `runs` runs read at once (and of the writer of a merge pass).
  std::size_t buffer_bytes(std::size_t runs) const {
    // One share is left over beyond the runs: with a limit of 64 MiB, 127 runs get 64 MiB / 128 =
    // 512 KiB each.
    return std::clamp(limit_ / (runs + 1), row_length_, kMaxBufferBytes);
  }

  // The most runs merged at once: each needs a buffer of at least a row, and of 64 KiB
  // while the limit allows 8 of those.
  std::size_t fan_in() const {
    std::size_t smallest = std::max(row_length_, std::min<std::size_t>(64 << 10, limit_ / 8));
    // With a limit of 32 MiB, short rows give 32 MiB / 64 KiB = 512 runs and rows of 256 KiB give
    // 128. The lower bound of 2 matters: merging one run at a time would never reduce their
    // number.
    return std::clamp<std::size_t>(limit_ / smallest, 2, kMaxFanIn);
  }

  // NODUPKEY: whether a row with this key is the first of its key in the output.
  bool keep(const unsigned char* key) {
    if (!options_.nodupkey) return true;
    if (has_last_ && std::memcmp(key, last_key_.data(), key_length_) == 0) return false;
    // The key is copied because the pointer leads into a reader's own key storage, which its next
    // advance overwrites.
    std::memcpy(last_key_.data(), key, key_length_);
    has_last_ = true;
    return true;
  }

  int open_spill_file(std::unique_ptr<SpillFile>* file) {
    const std::string& dir =
        options_.spill_directory.empty() ? work_directory() : options_.spill_directory;
    *file = std::make_unique<SpillFile>();
    return (*file)->open(dir);
  }

  // Sorts the memory run and appends it to the spill file as a new run.
  int spill_run() {
    if (!file_)
      if (int rc = open_spill_file(&file_)) return rc;
    run_.sort();
    RunWriter out(file_.get(), row_length_, kMaxBufferBytes);
    for (std::size_t i = 0; i < run_.size(); ++i) {
      if (i + kPrefetchDistance < run_.size()) run_.prefetch(i + kPrefetchDistance);
      // This removes duplicates within one run only; equal keys in different runs are caught by
      // keep during the merge.
      if (options_.nodupkey && i > 0 && run_.same_key(i - 1, i)) continue;
      if (int rc = out.put(run_.sorted_row(i))) return rc;
    }
    Run r;
    if (int rc = out.close(&r)) return rc;
    runs_.push_back(r);
    // Keeps the allocated row blocks, which the next run fills again.
    run_.clear();
    ++spilled_;
    return 0;
  }

  // Merges groups of consecutive runs into a new spill file until no more runs remain than
  // can be merged at once. Runs stay in the order of arrival, so ties still resolve stably.
  int merge_to_fan_in() {
    const std::size_t width = fan_in();
    // With a width of 512, 1200 runs form groups of 512, 512 and 176, so one pass leaves 3 runs.
    while (runs_.size() > width) {
      std::unique_ptr<SpillFile> into;
      if (int rc = open_spill_file(&into)) return rc;
      std::vector<Run> merged;
      for (std::size_t first = 0; first < runs_.size(); first += width) {
        std::vector<Run> group(runs_.begin() + static_cast<std::ptrdiff_t>(first),
                               runs_.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(first + width, runs_.size())));
        RunMerger in(file_.get(), group, keys_, row_length_, buffer_bytes(group.size() + 1));
        RunWriter out(into.get(), row_length_, buffer_bytes(group.size() + 1));
        if (int rc = in.start()) return rc;
        int status = 0;
        const unsigned char* key = nullptr;
        has_last_ = false;
        while (const unsigned char* row = in.next(&key, &status))
          if (keep(key))
            if (int rc = out.put(row)) return rc;
        // A null row may mean a failure, so the status is checked before the run is closed as
        // complete.
        if (status) return status;
        merged.emplace_back();
        if (int rc = out.close(&merged.back())) return rc;
      }
      // If all rows shared one key, a key remembered from this pass would make the final merge
      // drop its first row and return nothing.
      has_last_ = false;
      runs_ = std::move(merged);
      // Replacing the old file closes its descriptor and, as it is already unlinked, lets the
      // system free its space; until here both files take up disk space.
      file_ = std::move(into);
    }
    return 0;
  }

  // Must be declared before key_length_ and run_, which are built from it.
  std::vector<SortKey> keys_;
  std::size_t row_length_, key_length_;
  SortOptions options_;
  std::size_t limit_;
  MemoryRun run_;
  std::unique_ptr<SpillFile> file_;
  std::vector<Run> runs_;
  std::unique_ptr<RunMerger> merger_;
  std::size_t position_ = 0;
  std::vector<unsigned char> last_key_;
  bool has_last_ = false;
};

ExternalSort::ExternalSort(std::vector<SortKey> keys, int row_length, SortOptions options)
    : impl_(std::make_unique<Impl>(std::move(keys), row_length, std::move(options))) {}
ExternalSort::~ExternalSort() = default;

void ExternalSort::expect_rows(std::int64_t rows) { impl_->expect_rows(rows); }
int ExternalSort::add(const unsigned char* row) { return impl_->add(row); }
int ExternalSort::finish() { return impl_->finish(); }
const unsigned char* ExternalSort::next(int* status) { return impl_->next(status); }
std::int64_t ExternalSort::rows_added() const { return impl_->added_; }
std::int64_t ExternalSort::rows_returned() const { return impl_->returned_; }
std::int64_t ExternalSort::runs_spilled() const { return impl_->spilled_; }

}  // namespace qor::platform::data
