// PROC SORT of 10^5, 10^6 and 10^7 rows of three numbers (a random key with ties, the row's
// position, a random value), at 10^7 rows also with a 64 MiB SORTSIZE= where it spills, beside
// three others in the same run, so that each comparison is like with like:
//   - the same step in plain C++: the data set file's rows read into memory, std::stable_sort,
//     and written with the header to a new file that is synced and renamed over the output,
//     as the store writes (file to file, as PROC SORT);
//   - std::stable_sort of the same rows held in memory as structs;
//   - the platform's sort service (which PROC SORT runs) on those rows in memory.
// Each is timed cold and warm (see measure). After the runs a table gives the times, the
// ratios ours / theirs (lower is better), nanoseconds per n log2 n (flat when the time grows as
// n log n) and peak resident memory over the data's size (what a side takes above what the
// process held before; the rows held in memory by std::stable_sort are counted as its own).
// Every PROC SORT result is checked against the order std::stable_sort gives.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "host/dataset.h"
#include "platform/data/sort.h"
#include "platform/program/driver.h"

namespace {

using qor::bench::request;
using qor::bench::seconds_since;

struct Row {
  double key, position, value;
};
constexpr std::size_t kRowBytes = sizeof(Row);

std::vector<Row> make_rows(std::int64_t n) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<Row> rows(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i)
    rows[static_cast<std::size_t>(i)] = {std::floor(u(rng) * static_cast<double>(n) / 2),
                                         static_cast<double>(i), u(rng)};
  return rows;
}

bool write_input(const std::vector<Row>& rows) {
  using namespace qor;
  XOOPENREQ out = request("ROWS", kXoModeOutput);
  XODS* h = nullptr;
  if (xoopen(&h, &out) != 0) return false;
  Row r{};
  double* cells[] = {&r.key, &r.position, &r.value};
  const char* names[] = {"key", "position", "value"};
  XVPUT* list = nullptr;
  if (xvputi(h, 3, &list) != 0) return false;
  for (int c = 0; c < 3; ++c) {
    XVDESC d;
    if (xvnamei(&d, names[c], static_cast<int>(std::strlen(names[c])), kXoNumeric, 8) != 0)
      return false;
    if (xvputd(list, &d, cells[c]) != 0) return false;
  }
  xvpute(list);
  for (const Row& x : rows) {
    r = x;
    if (xyvput(list, kXyvputAdd) != 0) return false;
  }
  xvputt(list);
  return xoclose(h, 0) == 0;
}

// The positions of BENCH.SORTED in the order of its rows.
std::vector<double> sorted_positions() {
  using namespace qor;
  std::vector<double> out;
  XOOPENREQ in = request("SORTED", kXoModeInput);
  XODS* h = nullptr;
  if (xoopen(&h, &in) != 0) return out;
  double position = 0;
  XVSEL* sel = nullptr;
  if (xvgeti(h, 1, &sel) != 0 || xvgetd(sel, 2, 0, &position, 8) != 0) {
    (void)xoclose(h, 0);  // only read: nothing to keep
    return out;
  }
  xvgete(sel);
  while (xoget(h) == 0) {
    (void)xyvget(sel, 0);  // a made selection cannot fail
    out.push_back(position);
  }
  xvgett(sel);
  (void)xoclose(h, 0);  // only read: nothing to keep
  return out;
}

// Kilobytes of a line of /proc/self/status (VmRSS, VmHWM).
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

// One side of the comparison run twice: cold, after the process has handed its free memory
// back to the system (as a fresh process would start; the peak memory is taken here), and
// warm, straight after, reusing the memory the cold run freed (the allocator keeps it, see
// main). The warm time is that of the sort itself; the cold one adds what the system charges
// for new memory, which on some virtual machines dominates.
struct Measured {
  double cold = -1, warm = -1;
  double peak_bytes = -1;
};
template <class Prepare, class Run>
Measured measure(Prepare prepare, Run run) {
  Measured m;
  malloc_trim(0);
  prepare();
  std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak from the current size
  const long before = status_kb("VmRSS");
  auto t0 = std::chrono::steady_clock::now();
  if (!run()) return {};
  m.cold = seconds_since(t0);
  const long peak = status_kb("VmHWM");
  if (before >= 0 && peak >= 0) m.peak_bytes = static_cast<double>(peak - before) * 1024;
  prepare();
  t0 = std::chrono::steady_clock::now();
  if (!run()) return {};
  m.warm = seconds_since(t0);
  return m;
}

bool less_key(const Row& a, const Row& b) { return a.key < b.key; }

bool read_all(int fd, void* to, std::size_t n, off_t at) {
  auto* p = static_cast<char*>(to);
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, at);
    if (r <= 0) return false;
    p += r, at += r, n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool write_all(int fd, const void* from, std::size_t n, off_t at) {
  auto* p = static_cast<const char*>(from);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, at);
    if (w <= 0) return false;
    p += w, at += w, n -= static_cast<std::size_t>(w);
  }
  return true;
}

// The plain C++ step: dir/rows.qor7bdat (its n rows after the header) sorted into
// dir/plain.qor7bdat through a temporary file, synced and renamed as the store does.
bool plain_file_sort(const std::string& dir, std::int64_t n) {
  const std::string in = dir + "/rows.qor7bdat", out = dir + "/plain.qor7bdat",
                    temp = out + ".tmp";
  int fd = ::open(in.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const off_t header = size - static_cast<off_t>(n * kRowBytes);
  std::vector<char> head(static_cast<std::size_t>(header));
  std::vector<Row> rows(static_cast<std::size_t>(n));
  bool ok = header >= 0 && read_all(fd, head.data(), head.size(), 0) &&
            read_all(fd, rows.data(), rows.size() * kRowBytes, header);
  ::close(fd);
  if (!ok) return false;
  std::stable_sort(rows.begin(), rows.end(), less_key);
  fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  ok = write_all(fd, head.data(), head.size(), 0) &&
       write_all(fd, rows.data(), rows.size() * kRowBytes, header) && ::fsync(fd) == 0;
  ::close(fd);
  ok = ok && ::rename(temp.c_str(), out.c_str()) == 0;
  if (int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY); d >= 0) {
    ::fsync(d);
    ::close(d);
  }
  return ok;
}

// Sorts the rows with the sort service, in memory unless they exceed memory, into out.
bool service_sort(const std::vector<Row>& rows, std::size_t memory, std::vector<Row>* out,
                  std::int64_t* runs) {
  qor::platform::data::SortOptions options;
  if (memory) options.memory_limit = memory;
  qor::platform::data::ExternalSort sort({{0, 8, true, false}}, kRowBytes, options);
  sort.expect_rows(static_cast<std::int64_t>(rows.size()));
  for (const Row& r : rows)
    if (sort.add(reinterpret_cast<const unsigned char*>(&r)) != 0) return false;
  if (sort.finish() != 0) return false;
  std::size_t i = 0;
  int status = 0;
  while (const unsigned char* r = sort.next(&status)) std::memcpy(&(*out)[i++], r, kRowBytes);
  *runs = sort.runs_spilled();
  return status == 0 && i == rows.size();
}

struct Line {
  std::int64_t rows, sortsize, runs;
  Measured proc, plain, service, stable;
};
std::vector<Line>& lines() {
  static std::vector<Line> l;
  return l;
}

void BM_ProcSortBeside(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const auto memory = static_cast<std::size_t>(state.range(1));
  std::string dir = qor::bench::temporary_library();
  std::vector<Row> rows = make_rows(n);
  std::vector<double> expected;
  {
    std::vector<Row> copy = rows;
    std::stable_sort(copy.begin(), copy.end(), less_key);
    for (const Row& r : copy) expected.push_back(r.position);
  }
  if (!write_input(rows)) {
    state.SkipWithError("the input data set could not be written");
    return;
  }
  const std::string program = "proc sort data=bench.rows out=bench.sorted" +
                              (memory ? " sortsize=" + std::to_string(memory) : "") +
                              "; by key; run;";
  Line line{n, static_cast<std::int64_t>(memory), 0, {}, {}, {}, {}};
  bool same = false;
  for (auto _ : state) {
    line.proc = measure([] {}, [&] { return qor::platform::run_program_text(program) == 0; });
    same = sorted_positions() == expected;
    line.plain = measure([] {}, [&] { return plain_file_sort(dir, n); });
    // The rows to sort and the place for the result are in memory before the clock starts,
    // as for std::stable_sort, which sorts the rows where they are.
    std::vector<Row> copy, sorted(rows.size());
    line.service = measure([&] { copy = rows; },
                           [&] { return service_sort(copy, memory, &sorted, &line.runs); });
    line.stable = measure([&] { copy = rows; }, [&] {
      std::stable_sort(copy.begin(), copy.end(), less_key);
      return true;
    });
  }
  std::filesystem::remove_all(dir);
  for (const Measured* m : {&line.proc, &line.plain, &line.service, &line.stable})
    if (m->warm <= 0 || !same) {
      state.SkipWithError(same ? "a sort failed" : "PROC SORT gave another order");
      return;
    }
  lines().push_back(line);
  state.counters["runs_spilled"] = static_cast<double>(line.runs);
  state.counters["proc_over_plain_file_sort"] = line.proc.warm / line.plain.warm;
  state.counters["service_over_stable_sort"] = line.service.warm / line.stable.warm;
  state.counters["proc_over_stable_sort"] = line.proc.warm / line.stable.warm;
}
BENCHMARK(BM_ProcSortBeside)
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({10'000'000, 0})
    ->Args({10'000'000, 64 << 20})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

std::string warm_cold(const Measured& m) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f (%.3f)", m.warm, m.cold);
  return b;
}

void print_table() {
  std::printf(
      "\nSeconds warm (cold); ours / theirs of the warm runs: PROC SORT over the plain C++ step,\n"
      "the sort service over std::stable_sort, PROC SORT over std::stable_sort; ns per n log2 n\n"
      "(warm); peak resident memory over the data's size (cold runs).\n");
  std::printf("%8s %9s %4s %15s %15s %15s %15s %6s %6s %6s %6s %6s %5s %5s %5s\n", "rows",
              "sortsize", "runs", "proc_sort", "plain_step", "sort_service", "stable_sort",
              "p/pln", "sv/st", "p/st", "p_nlg", "st_nlg", "p_pk", "pl_pk", "st_pk");
  for (const Line& l : lines()) {
    const double data = static_cast<double>(l.rows) * kRowBytes;
    const double nlogn = static_cast<double>(l.rows) * std::log2(static_cast<double>(l.rows));
    std::printf(
        "%8lld %9lld %4lld %15s %15s %15s %15s %6.2f %6.2f %6.2f %6.2f %6.2f %5.2f %5.2f %5.2f\n",
        static_cast<long long>(l.rows), static_cast<long long>(l.sortsize),
        static_cast<long long>(l.runs), warm_cold(l.proc).c_str(), warm_cold(l.plain).c_str(),
        warm_cold(l.service).c_str(), warm_cold(l.stable).c_str(), l.proc.warm / l.plain.warm,
        l.service.warm / l.stable.warm, l.proc.warm / l.stable.warm, l.proc.warm * 1e9 / nlogn,
        l.stable.warm * 1e9 / nlogn, l.proc.peak_bytes / data, l.plain.peak_bytes / data,
        (l.stable.peak_bytes + data) / data);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Memory freed by a run stays with the allocator for the warm run that follows it; the
  // cold runs hand it back first (malloc_trim).
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  print_table();
  benchmark::Shutdown();
  return 0;
}
