// Real project runs, each step in a fresh `qor` process with option STIMER: a book of ten
// instrument types (S1 .. S10, one small method each) in C copies (10^5 and 10^4 instruments
// at scale 1), a covariance simulation of 1,000 replications over it rolled into four desks
// with SIMSTAT, SIMDENS and SIMVALUE. The DATA step that makes the book, the READ of the book
// into a portfolio file (a step of its own) and the run at PAPC 1 and at all workers (or
// QOR_BENCH_WORKERS) are timed by the steps' own notes (real and processor seconds).
//
// The two runs must write the same SIMSTAT and SIMVALUE rows before any ratio is printed. It
// prints the READ per instrument, the run's real time at all workers over its time at one, the
// processor time at all workers over that at one and, with QOR_BENCH_BATCH_NS (the pricing
// benchmark's batch nanoseconds per price at as many workers), the run's real time over prices
// times that figure. Ratios only on a quiet machine. QOR_BENCH_SCALE scales the copies down.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "server_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReplications = 1000;
constexpr int kTypes = 10;

// The book and the definitions: everything before the READ.
std::string setup_program(long copies) {
  std::string methods;
  const char* bodies[kTypes] = {
      "_value_ = strike * exp(-rate * expiry);",
      "_value_ = spot * 1.5 - strike * 0.5;",
      "_value_ = spot * sigma * sqrt(expiry);",
      "_value_ = log(spot) * strike;",
      "_value_ = spot * exp(-rate * expiry) + sigma;",
      "_value_ = max(spot - strike, 0);",
      "_value_ = max(strike - spot, 0) + rate;",
      "_value_ = spot * spot / strike;",
      "_value_ = strike * (1 + rate) ** expiry;",
      "d1 = (log(spot / strike) + (rate + 0.5 * sigma * sigma) * expiry) / (sigma * sqrt(expiry));"
      " d2 = d1 - sigma * sqrt(expiry);"
      " _value_ = spot * probnorm(d1) - strike * exp(-rate * expiry) * probnorm(d2);"};
  std::string types;
  for (int t = 1; t <= kTypes; ++t) {
    const std::string n = std::to_string(t);
    methods += "  method m" + n + " kind=price; beginblock main; " + bodies[t - 1] +
               " endblock; endmethod;\n";
    types += "  instrument S" + n + " variables=(holding desk strike expiry) methods=(price m" +
             n + ");\n";
  }
  return "libname envlib '.';\n"
         "data envlib.book;\n"
         "  length instid $12 insttype $8 desk $4;\n"
         "  do c = 1 to " +
         std::to_string(copies) +
         ";\n"
         "    do t = 1 to 10;\n"
         "      instid = cats('I', c, '_', t); insttype = cats('S', t);\n"
         "      desk = cats('D', mod(c + t, 4)); holding = 1 + mod(c, 7);\n"
         "      strike = 80 + mod(c, 41); expiry = 0.25 * (1 + mod(c + t, 8));\n"
         "      output;\n"
         "    end;\n"
         "  end;\n"
         "  drop c t;\n"
         "run;\n"
         "data envlib.market; rate = 0.03; spot = 100; sigma = 0.2; run;\n"
         "data envlib.cov;\n"
         "  length _type_ $8 rf $32;\n"
         "  input _type_ $ rf $ rate spot sigma;\n"
         "  datalines;\n"
         "COV rate 2.5e-7 -1.2e-6 1.5e-6\n"
         "COV spot -1.2e-6 1.44e-4 -1.8e-4\n"
         "COV sigma 1.5e-6 -1.8e-4 9e-4\n"
         ";\n"
         "proc rada; environment new=envlib.runenv; environment save; run;\n"
         "proc compile outlib=envlib.runenv;\n" +
         methods +
         "run;\n"
         "proc rada;\n"
         "  environment open=envlib.runenv;\n"
         "  declare rfvars=(rate num var mlevel=interval category=rates,\n"
         "                  spot num var mlevel=ratio category=equity,\n"
         "                  sigma num var mlevel=ratio category=vols)\n"
         "          instvars=(desk char 4 var, strike num var, expiry num var);\n" +
         types +
         "  instdata book file=envlib.book format=simple;\n"
         "  sources src book;\n"
         "  marketdata today file=envlib.market type=current;\n"
         "  marketdata covar file=envlib.cov type=covariance rowname=rf interval=day;\n"
         "  simulation cs method=covariance data=covar interval=day horizon=(1) ndraw=" +
         std::to_string(kReplications) +
         " seed=4321 gen=twister;\n"
         "  crossclass bydesk (desk);\n"
         "  project p portfolio=book analysis=(cs) crossclass=bydesk data=(today covar)\n"
         "          rundate='15MAR2024'd options=(simstats simdens simvalues);\n"
         "  environment save;\n"
         "run;\n";
}

const char kReadProgram[] =
    "libname envlib '.';\n"
    "proc rada;\n"
    "  environment open=envlib.runenv;\n"
    "  read sources=src out=book;\n"
    "  environment save;\n"
    "run;\n";

const char kRunProgram[] =
    "libname envlib '.';\n"
    "proc rada;\n"
    "  environment open=envlib.runenv;\n"
    "  runproject p out=&out outpath='out';\n"
    "run;\n";

// Runs qor with -STIMER 1 -PAPC workers and the program in directory, its log to log; true when
// it ended with status 0.
bool run_step(const std::string& directory, const std::string& program, int workers,
              const std::string& log) {
  return qor::bench::run_qor_with(QOR_BENCH_QOR, directory,
                                  {"-STIMER", "1", "-PAPC", std::to_string(workers), "-log", log,
                                   program}) == 0;
}

struct StepTime {
  double real = -1, cpu = -1;
};

// The times of the n-th (from 0) note "The <kind> step used R seconds of real time and C seconds
// of processor time." of a log.
StepTime step_time(const std::string& log, const char* kind, int n) {
  std::ifstream in(log);
  const std::string lead = std::string("The ") + kind + " step used ";
  StepTime t;
  int seen = 0;
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(lead);
    if (at == std::string::npos || seen++ != n) continue;
    std::sscanf(line.c_str() + at + lead.size(),
                "%lf seconds of real time and %lf seconds of processor time", &t.real, &t.cpu);
    break;
  }
  return t;
}

using qor::bench::dataset_rows;

std::string run_program(const char* out) {
  std::string s = kRunProgram;
  s.replace(s.find("&out"), 4, out);
  return s;
}

int bench_workers() {
  const char* s = std::getenv("QOR_BENCH_WORKERS");
  const int n = s ? std::atoi(s) : 0;
  return n > 0 ? n : qor::bench::all_workers();
}

void BM_RealRun(benchmark::State& state) {
  const long copies = std::max(1L, static_cast<long>(state.range(0) * qor::bench::bench_scale()));
  const long instruments = copies * kTypes;
  const double prices = static_cast<double>(instruments) * kReplications;
  const int workers = bench_workers();
  const fs::path dir = fs::temp_directory_path() /
                       ("qor-bench-real-" + std::to_string(::getpid()) + "-" +
                        std::to_string(instruments));
  fs::create_directories(dir / "out");
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(p, ignored);
    }
  } remove{dir};
  std::ofstream(dir / "setup.qor") << setup_program(copies);
  std::ofstream(dir / "read.qor") << kReadProgram;
  std::ofstream(dir / "run1.qor") << run_program("res1");
  std::ofstream(dir / "runn.qor") << run_program("resn");
  const std::string d = dir.string();
  if (!run_step(d, "setup.qor", 1, "setup.log"))
    return state.SkipWithError("the setup program failed");

  StepTime data = step_time(d + "/setup.log", "DATA", 0), read, one, many;
  for (auto _ : state) {
    if (!run_step(d, "read.qor", 1, "read.log")) return state.SkipWithError("the READ failed");
    if (!run_step(d, "run1.qor", 1, "run1.log") || !run_step(d, "runn.qor", workers, "runn.log"))
      return state.SkipWithError("a run failed");
    read = step_time(d + "/read.log", "RADA", 0);
    one = step_time(d + "/run1.log", "RADA", 0);
    many = step_time(d + "/runn.log", "RADA", 0);
    state.SetIterationTime(many.real);
  }
  for (const char* member : {"simstat.qor7bdat", "simvalue.qor7bdat"}) {
    const std::string a = dataset_rows(dir / "out" / "res1" / member);
    if (a.empty() || a != dataset_rows(dir / "out" / "resn" / member))
      return state.SkipWithError("the runs at one and at all workers wrote different rows");
  }
  std::printf(
      "%ld instruments x %d replications (%.0f prices), PAPC %d\n"
      "  DATA step %.2f s real; READ %.2f s real, %.2f s cpu (%.2f us an instrument)\n"
      "  run at PAPC 1: %.2f s real, %.2f s cpu (%.1f ns a price); at PAPC %d: %.2f s real, "
      "%.2f s cpu\n",
      instruments, kReplications, prices, workers, data.real, read.real, read.cpu,
      1e6 * read.real / static_cast<double>(instruments), one.real, one.cpu,
      1e9 * one.real / prices, workers, many.real, many.cpu);
  state.counters["read_us"] = 1e6 * read.real / static_cast<double>(instruments);
  if (qor::bench::quiet_machine()) {
    std::printf("  real PAPC %d / PAPC 1: %.2f (target at most 0.2); cpu PAPC %d / PAPC 1: %.2f "
                "(target at most 1.3)\n",
                workers, many.real / one.real, workers, many.cpu / one.cpu);
    state.counters["over_papc1"] = many.real / one.real;
    state.counters["cpu_over_papc1"] = many.cpu / one.cpu;
    if (const char* ns = std::getenv("QOR_BENCH_BATCH_NS"); ns && std::atof(ns) > 0) {
      const double batch = prices * std::atof(ns) * 1e-9;
      std::printf("  run / (prices x batch time a price): %.2f (target at most 2)\n",
                  many.real / batch);
      state.counters["over_batch"] = many.real / batch;
    }
  }
}

}  // namespace

BENCHMARK(BM_RealRun)
    ->Arg(10000)
    ->Arg(1000)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv) {
  ::setenv("QOR_MODULE_PATH", QOR_BENCH_MODULE_PATH, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
