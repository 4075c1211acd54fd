// Helpers shared by the benchmarks: the row count (QOR_BENCH_ROWS overrides the default),
// elapsed seconds, a fresh temporary library and open requests for its members, and the one way every benchmark reports a
// comparison: ours / theirs, the time of our code over the time of the code it is compared
// with (lower is better). A benchmark that times both sides in one run puts the ratio in a
// counter named over_<theirs>; the others keep their times in a TimeKeeper and print a table
// of ratios after the runs, whatever order the runs came in.
#pragma once
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/dataset.h"
#include "platform/library/librefs.h"

namespace qor::bench {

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
  qor::platform::assign_libref("BENCH", dir);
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

}  // namespace qor::bench
