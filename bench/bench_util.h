// Helpers shared by the benchmarks: the row count (QOR_BENCH_ROWS overrides the default),
// elapsed seconds, a fresh temporary library and open requests for its members, and the one way
// every benchmark reports a comparison: ours / theirs, the time of our code over the time of the
// code it is compared with (lower is better). A benchmark that times both sides in one run puts the
// ratio in a counter named over_<theirs>; the others keep their times in a TimeKeeper and print a
// table of ratios after the runs, whatever order the runs came in.
#pragma once
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/dataset.h"
#include "platform/kernel/log_sink.h"
#include "platform/library/librefs.h"
#include "platform/program/driver.h"

namespace qor::bench {

// A set-up step a benchmark cannot do without: a nonzero status ends the program with what
// failed, rather than timing work on a fixture that is not there.
inline void set_up(int status, const char* what) {
  if (status == 0) return;
  std::fprintf(stderr, "benchmark set-up failed: %s (status %d)\n", what, status);
  std::exit(1);
}

inline std::int64_t row_count() {
  const char* s = std::getenv("QOR_BENCH_ROWS");
  return s ? std::atoll(s) : 10'000'000;
}

// QOR_BENCH_SCALE (default 1, at most 1): the factor by which a benchmark scales its sizes down
// for a quick run.
inline double bench_scale() {
  const char* s = std::getenv("QOR_BENCH_SCALE");
  double v = s ? std::atof(s) : 1.0;
  return v > 0 ? std::min(v, 1.0) : 1.0;
}

// The machine's hardware threads (at least 1).
inline int all_workers() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The one-minute load average, or -1 when the system does not give it.
inline double load_average() {
  double load = -1;
  return getloadavg(&load, 1) == 1 ? load : -1;
}

// Prints the load average; true when it leaves the machine quiet enough (at most half its
// cores busy) for efficiencies and ratios of times to mean anything. A benchmark prints no
// ratio when this is false.
inline bool quiet_machine() {
  const double load = load_average();
  const bool quiet = load >= 0 && load <= 0.5 * all_workers();
  std::printf(
      "load average %.2f on %d cores: %s\n", load, all_workers(),
      quiet ? "ratios printed" : "above half the cores, ratios and efficiencies are not printed");
  return quiet;
}

// The reference for parallel efficiency: what a C++ programmer writes to price N items of M
// states each over `threads` threads. The threads are started once and live as long as the
// pool; a run hands out chunks of (item, state range) from one shared atomic counter, with no
// join per item, and the calling thread takes chunks too. Each thread owns a padded
// accumulator (no cache line is written by two threads per state).
class ChunkPool {
 public:
  // body(item, first, end, thread) handles states [first, end) of an item.
  using Body = std::function<void(long, int, int, int)>;

  explicit ChunkPool(int threads) : threads_(std::max(threads, 1)) {
    for (int t = 1; t < threads_; ++t) workers_.emplace_back([this, t] { serve(t); });
  }
  ~ChunkPool() {
    stop_.store(true);
    generation_.fetch_add(1);
    generation_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // Runs body over n items of m states in chunks of `chunk` states and returns when all ran.
  void run(long n, int m, int chunk, const Body& body) {
    body_ = &body;
    m_ = m;
    chunk_ = std::max(1, std::min(chunk, m));
    per_item_ = (m + chunk_ - 1) / chunk_;
    total_ = n * per_item_;
    next_.store(0);
    finished_.store(0);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    work(0);
    // Every thread has left the run before the next one changes what it reads.
    for (int spins = 0; finished_.load(std::memory_order_acquire) != threads_; ++spins)
      if (spins > 20000) std::this_thread::yield();
  }
  // A chunk size that gives each thread about eight chunks of an item, at least `least`.
  static int chunk_for(int m, int threads, int least = 64) {
    return std::max(least, m / (8 * std::max(threads, 1)));
  }
  int threads() const { return threads_; }

 private:
  void work(int thread) {
    for (long k; (k = next_.fetch_add(1, std::memory_order_relaxed)) < total_;) {
      const long item = k / per_item_;
      const int first = static_cast<int>(k % per_item_) * chunk_;
      (*body_)(item, first, std::min(m_, first + chunk_), thread);
    }
    finished_.fetch_add(1, std::memory_order_release);
  }
  void serve(int thread) {
    std::uint64_t seen = 0;
    for (;;) {
      // Spin a while for the next run, then sleep until it comes.
      std::uint64_t g = generation_.load(std::memory_order_acquire);
      for (int i = 0; g == seen && i < 20000; ++i) g = generation_.load(std::memory_order_acquire);
      if (g == seen) {
        generation_.wait(seen);
        g = generation_.load(std::memory_order_acquire);
      }
      if (stop_.load()) return;
      seen = g;
      work(thread);
    }
  }

  const int threads_;
  std::vector<std::thread> workers_;
  const Body* body_ = nullptr;
  int m_ = 0, chunk_ = 1;
  long per_item_ = 1, total_ = 0;
  alignas(64) std::atomic<long> next_{0};
  alignas(64) std::atomic<int> finished_{0};
  alignas(64) std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> stop_{false};
};

// A double per thread on a cache line of its own.
struct alignas(64) PaddedSum {
  double value = 0;
};

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Makes a new folder under the temporary directory and assigns it as libref BENCH; returns
// its path. The caller removes the folder when done.
inline std::string temporary_library() {
  std::string base = std::filesystem::temp_directory_path().string() + "/qorbench-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back(0);
  std::string dir = ::mkdtemp(buf.data());
  set_up(qor::platform::assign_libref("BENCH", dir), "the libref BENCH");
  return dir;
}

// An open request for BENCH.member in a mode (kXoModeInput, kXoModeOutput).
inline XOOPENREQ request(const char* member, unsigned mode) {
  XOOPENREQ r;
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.libref, "BENCH   ", 8);
  std::memcpy(r.member, member, std::strlen(member));
  r.member_length = static_cast<int>(std::strlen(member));
  r.mode = mode;
  return r;
}

// The console output as usual, keeping the real time per iteration of every run under its
// name ("BM_zchol/800", "uniform/std").
class TimeKeeper : public benchmark::ConsoleReporter {
 public:
  TimeKeeper() : ConsoleReporter(::isatty(::fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      times_[name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of a run, or 0 when it did not run.
  double time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

struct RatioPair {
  std::string ours, theirs;
};

// Prints "ours / theirs" for each pair that ran on both sides.
inline void print_ratios(const TimeKeeper& times, const char* title,
                         const std::vector<RatioPair>& pairs) {
  std::printf("\n%s (ours / theirs, lower is better):\n", title);
  for (const RatioPair& p : pairs) {
    double ours = times.time(p.ours), theirs = times.time(p.theirs);
    if (ours <= 0 || theirs <= 0)
      std::printf("  %-28s / %-28s %10s\n", p.ours.c_str(), p.theirs.c_str(), "not run");
    else
      std::printf("  %-28s / %-28s %10.4g\n", p.ours.c_str(), p.theirs.c_str(), ours / theirs);
  }
}

// Runs the benchmarks selected on the command line, then prints the table of ratios.
inline int run_with_ratios(int argc, char** argv, const char* title,
                           const std::vector<RatioPair>& pairs) {
  benchmark::Initialize(&argc, argv);
  TimeKeeper times;
  benchmark::RunSpecifiedBenchmarks(&times);
  print_ratios(times, title, pairs);
  benchmark::Shutdown();
  return 0;
}

// The sum of one numeric column of libref.member, read sequentially from start to end: the plain
// read that readers with more work to do are compared with. -1 when the member cannot be read.
inline double column_sum(const char* libref, const char* member, const char* column) {
  XOOPENREQ req{};
  std::snprintf(req.libref, sizeof req.libref, "%s", libref);
  std::snprintf(req.member, sizeof req.member, "%s", member);
  req.mode = kXoModeInput;
  XODS* ds = nullptr;
  if (xoopen(&ds, &req) != 0) return -1;
  int number = 0;
  double v = 0, sum = 0;
  XVSEL* sel = nullptr;
  if (xvfind(ds, column, static_cast<int>(std::strlen(column)), &number, 0) != 0 ||
      xvsele(ds) != 0 || xvgeti(ds, 1, &sel) != 0 || xvgetd(sel, number, 0, &v, 8) != 0) {
    (void)xoclose(ds, 0);  // only read: nothing to keep
    return -1;
  }
  xvgete(sel);
  while (xoget(ds) == 0 && xyvget(sel, 0) == 0) sum += v;
  (void)xoclose(ds, 0);  // only read: nothing to keep
  return sum;
}

// Runs a program with its log out of the way (benchmarks set up their data with it); true when
// it ran without an error.
inline bool run_program_quietly(const char* text) {
  std::FILE* log = std::tmpfile();
  platform::set_log_stream(log);
  bool ran = platform::run_program_text(text) == 0;
  platform::set_log_stream(stderr);
  if (log) std::fclose(log);
  return ran;
}

// Times a reader against the plain read of one column (column_sum) in every iteration, after
// checking that both give the same positive sum: the seconds of each side go to *reader_seconds
// and *plain_seconds. False (the state carries the error) when they disagree.
template <class Reader>
bool time_against_plain_read(benchmark::State& state, Reader reader, const char* libref,
                             const char* member, const char* column, double* reader_seconds,
                             double* plain_seconds) {
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    double a = reader();
    auto t1 = std::chrono::steady_clock::now();
    double b = column_sum(libref, member, column);
    auto t2 = std::chrono::steady_clock::now();
    if (a != b || a <= 0) {
      state.SkipWithError("the reader and the plain read disagree");
      return false;
    }
    *reader_seconds += std::chrono::duration<double>(t1 - t0).count();
    *plain_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  return true;
}

}  // namespace qor::bench
