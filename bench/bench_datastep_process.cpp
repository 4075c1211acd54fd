// A DATA _NULL_ step that loops 4 million times over a Black-Scholes price (inputs from
// mod(i, 40), LOG, EXP, SQRT, PROBNORM) run as a whole `qor` process, against the same loop as
// a whole C++ process built with -O2 (bench_bs_loop_process): start-up, the loop and the
// writing of the total included on both sides. The two take turns several times and each keeps
// its best time. Before it prints the ratio (target at most 1.5) it checks that both wrote the
// same total to rounding, and it prints the load average and withholds the ratio when the load
// exceeds half the cores. QOR_BENCH_ROWS overrides the iteration count (default 4 million).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"

extern char** environ;

namespace {

using qor::bench::seconds_since;

long iterations() {
  const char* s = std::getenv("QOR_BENCH_ROWS");
  return s && std::atol(s) > 0 ? std::atol(s) : 4'000'000;
}

std::string program_text(long n) {
  return "data _null_;\n"
         "  total = 0;\n"
         "  do i = 1 to " +
         std::to_string(n) +
         ";\n"
         "    m = mod(i, 40);\n"
         "    s = 80 + m;\n"
         "    t = 0.25 + m / 40;\n"
         "    r = 0.01 + m / 1000;\n"
         "    v = 0.1 + m / 100;\n"
         "    sq = v * sqrt(t);\n"
         "    d1 = (log(s / 100) + (r + 0.5 * v ** 2) * t) / sq;\n"
         "    d2 = d1 - sq;\n"
         "    total = total + s * probnorm(d1) - 100 * exp(-r * t) * probnorm(d2);\n"
         "  end;\n"
         "  file 'total.txt' dsd;\n"
         "  format total e25.;\n"
         "  put total;\n"
         "run;\n";
}

// Runs argv in directory dir and waits; its seconds, or -1 when it failed.
double run_process(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = 0;
  const int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  const bool ok =
      rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const double s = seconds_since(t0);
  std::filesystem::current_path(back);
  return ok ? s : -1;
}

double read_total(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text.empty() ? std::nan("") : std::strtod(text.c_str(), nullptr);
}

void BM_DataStepProcess(benchmark::State& state) {
  const long n = iterations();
  const std::string dir = std::filesystem::temp_directory_path().string() + "/qorbench-bs-" +
                          std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  { std::ofstream(dir + "/loop.qor") << program_text(n); }
  const std::vector<std::string> qor{QOR_BENCH_QOR, "--generic",  "-log",           dir + "/log",
                                     "-print",      dir + "/lst", dir + "/loop.qor"};
  const std::vector<std::string> cpp{QOR_BENCH_CPP_LOOP, std::to_string(n), dir + "/cpp.txt"};
  constexpr int kTurns = 3;
  double qor_s = 1e300, cpp_s = 1e300;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      const double q = run_process(qor, dir), c = run_process(cpp, dir);
      if (q < 0 || c < 0) {
        state.SkipWithError(q < 0 ? "the qor process failed" : "the C++ process failed");
        std::filesystem::remove_all(dir);
        return;
      }
      qor_s = std::min(qor_s, q);
      cpp_s = std::min(cpp_s, c);
    }
  }
  const double qor_total = read_total(dir + "/total.txt"), cpp_total = read_total(dir + "/cpp.txt");
  std::filesystem::remove_all(dir);
  const double difference = std::fabs(qor_total - cpp_total) / std::fabs(cpp_total);
  std::printf("Black-Scholes loop, %ld iterations, whole processes: qor %.3f s, C++ -O2 %.3f s\n",
              n, qor_s, cpp_s);
  if (!(difference < 1e-10)) {
    std::printf("the totals differ: qor %.17g, C++ %.17g\n", qor_total, cpp_total);
    state.SkipWithError("the DATA step and the C++ loop computed different totals");
    return;
  }
  state.counters["qor_seconds"] = qor_s;
  state.counters["cpp_seconds"] = cpp_s;
  if (!qor::bench::quiet_machine()) return;
  std::printf("qor / C++: %.2f (target at most 1.5)\n", qor_s / cpp_s);
  state.counters["ratio"] = qor_s / cpp_s;
}
BENCHMARK(BM_DataStepProcess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
