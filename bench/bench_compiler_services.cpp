// A Black-Scholes pricing method compiled through the compile-session services (routine vector
// 139) and run as the engine runs it: instrument terms, market state and result record are
// structure instances re-pointed before every run (base + offset), the method's MAIN block is
// switched on in each copy, 1,000 instruments x 1,000 states, on 1, 2, 4 and all cores,
// beside a plain C++ loop doing the same. Each worker prices its own block of states into
// results of its own (no two workers write one cache line). Every repetition runs passes until
// enough time has gone by; the counters are per price over all passes, with the median and
// spread over the repetitions: nanoseconds per price of both and over_cpp (ours / theirs,
// lower is better).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "host/compiler.h"

namespace {

using namespace qor;

constexpr int kInstruments = 1000, kStates = 1000;

struct Terms {
  double strike, maturity;
};
struct State {
  double spot, rate, vol;
};
struct Result {
  double value;
};

CMPTEXT text_of(const char* s) {
  auto n = static_cast<std::uint16_t>(std::strlen(s));
  return CMPTEXT{n, n, const_cast<char*>(s)};
}

double price(const Terms& i, const State& m) {
  double sq = m.vol * std::sqrt(i.maturity);
  double d1 = (std::log(m.spot / i.strike) + (m.rate + 0.5 * m.vol * m.vol) * i.maturity) / sq;
  double d2 = d1 - sq;
  auto n = [](double z) { return 0.5 * std::erfc(-z * M_SQRT1_2); };
  return m.spot * n(d1) - i.strike * std::exp(-m.rate * i.maturity) * n(d2);
}

struct Book {
  std::vector<Terms> terms;
  std::vector<State> states;
  Book() : terms(kInstruments), states(kStates) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (auto& t : terms) t = {80 + 40 * u(rng), 0.25 + 2 * u(rng)};
    for (auto& s : states) s = {90 + 20 * u(rng), 0.01 + 0.04 * u(rng), 0.1 + 0.3 * u(rng)};
  }
};

// One session, one compiled program, `copies` copies each with its three instances.
struct Compiled {
  CMPSESS s{};
  std::vector<CMPSYM*> inst, mkt, val;
  int main_block = 0;
  bool ok = false;

  explicit Compiled(int copies) {
    if (cmpints(&s)) return;
    CMPTYPE num{2, 0, 0, 0, 0};
    CMPTYPE t2[2] = {num, num}, t3[3] = {num, num, num};
    CMPTEXT in[2] = {text_of("STRIKE"), text_of("MATURITY")};
    CMPTEXT mn[3] = {text_of("SPOT"), text_of("RATE"), text_of("VOL")};
    CMPTEXT vn[1] = {text_of("_VALUE_")};
    int o2[2] = {0, 8}, o3[3] = {0, 8, 16}, o1[1] = {0};
    for (int c = 0; c < copies; ++c) {
      CMPPGM* p = cmpcopy(s.program, c);
      if (cmpinss("_RISK_INST_STRUCT_", -1, 2, t2, in, o2, sizeof(Terms), p, 0) ||
          cmpinss("_RISK_MKT_STRUCT_", -1, 3, t3, mn, o3, sizeof(State), p, 0) ||
          cmpinss("_RISK_VALUE_STRUCT_", -1, 1, t3, vn, o1, sizeof(Result), p, 0))
        return;
      inst.push_back(cmpstri("_RISK_INST_STRUCT_", 18, "_RISK_INST_INST_", 16, 1, 1, p));
      mkt.push_back(cmpstri("_RISK_MKT_STRUCT_", 17, "_RISK_MKT_INST_", 15, 1, 1, p));
      val.push_back(cmpstri("_RISK_VALUE_STRUCT_", 19, "_RISK_VALUE_INST_", 17, 1, 1, p));
    }
    const char* method[] = {"_ACT1_MAIN: ;",
                            "sq = vol * sqrt(maturity);",
                            "d1 = (log(spot / strike) + (rate + 0.5 * vol ** 2) * maturity) / sq;",
                            "d2 = d1 - sq;",
                            "_value_ = spot * probnorm(d1) - strike * exp(-rate * maturity) * "
                            "probnorm(d2);",
                            "return;",
                            "_RSKLBL_: ;"};
    for (const char* st : method)
      if (cmpprss(&s, st, 0, nullptr, nullptr) != 0) return;
    if (cmpprss(&s, kCmpEndMarker, 0, nullptr, nullptr) != kCmpEnded) return;
    if (cmppdv(0, nullptr, 0, s.program) || cmpgen(s.program) || cmpruni(0, s.program)) return;
    CMPTEXT l = text_of("_ACT1_MAIN");
    main_block = cmpgetl(&l, nullptr);
    for (int c = 0; c < copies; ++c) {
      CMPPGM* p = cmpcopy(s.program, c);
      p->runtime.active_list = &main_block;
      p->runtime.active_count = 1;
    }
    ok = main_block > 0;
  }
  ~Compiled() { cmpends(&s); }
};

// The states worker w of n prices: a contiguous block, so that each worker's results lie
// together in storage of its own.
struct Block {
  int first, end;
};
Block block_of(int w, int workers) {
  return {w * kStates / workers, (w + 1) * kStates / workers};
}

// Results of one worker: instrument-major over its block of states, in a buffer of its own
// with a cache line of padding on either side.
class WorkerResults {
 public:
  explicit WorkerResults(Block b)
      : block_(b),
        values_(kPad + static_cast<std::size_t>(kInstruments) * (b.end - b.first) + kPad) {}
  Result& at(int instrument, int state) {
    return values_[kPad + static_cast<std::size_t>(instrument) * (block_.end - block_.first) +
                   (state - block_.first)];
  }
  Block block() const { return block_; }

 private:
  static constexpr std::size_t kPad = 64 / sizeof(Result);
  Block block_;
  std::vector<Result> values_;
};

std::vector<WorkerResults> results_for(int workers) {
  std::vector<WorkerResults> out;
  for (int w = 0; w < workers; ++w) out.emplace_back(block_of(w, workers));
  return out;
}

// Runs body(w) on each of `workers` threads and waits for them.
template <class F>
void on_workers(int workers, F body) {
  std::vector<std::thread> pool;
  for (int w = 0; w < workers; ++w) pool.emplace_back(body, w);
  for (auto& t : pool) t.join();
}

void run_compiled(Compiled& c, const Book& b, std::vector<WorkerResults>& out) {
  on_workers(static_cast<int>(out.size()), [&](int w) {
    CMPPGM* p = cmpcopy(c.s.program, w);
    WorkerResults& mine = out[static_cast<std::size_t>(w)];
    for (int i = 0; i < kInstruments; ++i) {
      c.inst[w]->data = const_cast<Terms*>(&b.terms[i]);
      for (int st = mine.block().first; st < mine.block().end; ++st) {
        c.mkt[w]->data = const_cast<State*>(&b.states[st]);
        c.val[w]->data = &mine.at(i, st);
        cmpfrun(p);
      }
    }
  });
}

void run_plain(const Book& b, std::vector<WorkerResults>& out) {
  on_workers(static_cast<int>(out.size()), [&](int w) {
    WorkerResults& mine = out[static_cast<std::size_t>(w)];
    for (int i = 0; i < kInstruments; ++i)
      for (int st = mine.block().first; st < mine.block().end; ++st)
        mine.at(i, st).value = price(b.terms[i], b.states[st]);
  });
}

void BM_BlackScholesMethod(benchmark::State& state) {
  int workers = static_cast<int>(state.range(0));
  if (workers == 0) workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  static const Book book;
  Compiled compiled(workers);
  if (!compiled.ok) {
    state.SkipWithError("the pricing method did not compile");
    return;
  }
  std::vector<WorkerResults> out_vm = results_for(workers), out_cpp = results_for(workers);
  double vm_seconds = 0, cpp_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    run_compiled(compiled, book, out_vm);
    auto t1 = std::chrono::steady_clock::now();
    run_plain(book, out_cpp);
    auto t2 = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    vm_seconds += std::chrono::duration<double>(t1 - t0).count();
    cpp_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double worst = 0;
  for (int w = 0; w < workers; ++w)
    for (int i = 0; i < kInstruments; ++i)
      for (int st = out_vm[w].block().first; st < out_vm[w].block().end; ++st)
        worst = std::max(worst, std::fabs(out_vm[w].at(i, st).value - out_cpp[w].at(i, st).value));
  const double prices = static_cast<double>(state.iterations()) * kInstruments * kStates;
  state.counters["workers"] = workers;
  state.counters["method_ns_per_price"] = vm_seconds * 1e9 / prices;
  state.counters["cpp_ns_per_price"] = cpp_seconds * 1e9 / prices;
  state.counters["over_cpp"] = cpp_seconds > 0 ? vm_seconds / cpp_seconds : 0;
  state.counters["max_abs_diff"] = worst;
}
// 1, 2 and 4 workers, then all cores (0).
BENCHMARK(BM_BlackScholesMethod)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
