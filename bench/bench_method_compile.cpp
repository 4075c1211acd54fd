// How long a pricing method takes to compile, machine code included: the pricing benchmark's
// Black-Scholes method compiled by the engine's method compiler as a run compiles an instrument
// type's pricing action (run set-up not timed), and by the compile-session services; and a
// long method (the formula written out for many strikes, one statement after another) by the
// compile-session services. Each is compiled many times; it prints the median and the slowest
// compile in milliseconds. Before it prints it checks that the compiled methods price a state
// as the C++ formula does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/session_method.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"
#include "tests/unit/run/engine_pricing_path.h"

namespace {

using qor::platform::language::Frame;
using qor::platform::language::Program;
using qor::testing::CallState;
using Clock = std::chrono::steady_clock;

struct Times {
  double median_ms = 0, slowest_ms = 0;
};

// Compiles `times` times; set_up (not timed) runs before each compile.
Times time_compiles(int times, const std::function<void()>& set_up,
                    const std::function<bool()>& compile) {
  std::vector<double> ms;
  for (int i = 0; i < times; ++i) {
    set_up();
    const auto t0 = Clock::now();
    if (!compile()) return {std::nan(""), std::nan("")};
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

// The formula for `strikes` strikes, one price variable each, the last one the price.
std::string long_method(int strikes) {
  std::string text;
  for (int k = 0; k < strikes; ++k) {
    const std::string s = std::to_string(k), strike = std::to_string(80 + k);
    text += "sq" + s + " = vol * sqrt(time); ";
    text += "d" + s + " = (log(spot / " + strike + ") + (rate + 0.5 * vol ** 2) * time) / sq" + s +
            "; ";
    text += "p" + s + " = spot * probnorm(d" + s + ") - " + strike +
            " * exp(-rate * time) * probnorm(d" + s + " - sq" + s + "); ";
  }
  text += "_value_ = p" + std::to_string(strikes - 1) + ";";
  return text;
}

std::shared_ptr<const Program> compile_session_text(const std::string& text) {
  qor::platform::language::CompileSession s;
  const char* names[] = {"spot", "time", "rate", "vol"};
  for (int i = 0; i < 4; ++i) s.bind_external(names[i], false, 0, i * 8);
  s.bind_external("strike", false, 1, 0);
  s.bind_external("_value_", false, 2, 0);
  int line = 0;
  for (std::size_t at = 0, end; (end = text.find(';', at)) != std::string::npos; at = end + 1)
    if (s.push(text.substr(at, end - at), ++line, 1) != 0) return nullptr;
  return s.compile();
}

// The price a compiled session method gives for the state and strike.
double session_price(const std::shared_ptr<const Program>& program, const CallState& state,
                     double strike) {
  Frame f(program);
  double out = 0;
  f.set_base(0, const_cast<CallState*>(&state));
  f.set_base(1, &strike);
  f.set_base(2, &out);
  (void)f.run();  // the price is compared below
  return out;
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

void BM_MethodCompile(benchmark::State& state) {
  const int times = 41, strikes = 40;
  const std::vector<CallState> states = qor::testing::call_states(4);
  const CallState& s0 = states[1];
  const double expected = qor::testing::black_scholes(s0, 100.0);
  const double expected_long = qor::testing::black_scholes(s0, 80.0 + strikes - 1);
  for (auto _ : state) {
    qor::QXKERNEL* saved = qor::Exported_QXHandle;
    qor::Exported_QXHandle = qor::qxkernel();
    std::unique_ptr<qor::testing::EnginePricingPath> engine;
    const Times engine_t = time_compiles(
        times, [&] { engine = std::make_unique<qor::testing::EnginePricingPath>(1, states); },
        [&] { return engine->compile() == 0; });
    bool same = engine && engine->price(100.0) == 0 && near(engine->value(1), expected);
    engine.reset();
    qor::Exported_QXHandle = saved;
    std::shared_ptr<const Program> program;
    const Times session_t = time_compiles(
        times, [] {}, [&] { return (program = qor::bench::compile_session_method()) != nullptr; });
    same = same && program && near(session_price(program, s0, 100.0), expected);
    const std::string text = long_method(strikes);
    const Times long_t = time_compiles(
        times, [] {}, [&] { return (program = compile_session_text(text)) != nullptr; });
    same = same && program && near(session_price(program, s0, 80.0 + strikes - 1), expected_long);
    if (!same) {
      state.SkipWithError(
          "a compiled method did not price as the formula does (or did not compile)");
      return;
    }
    std::printf(
        "Compiling a pricing method, machine code included (ms; median and slowest of %d)\n",
        times);
    std::printf("  %-44s %8.3f %8.3f\n", "Black-Scholes, the engine's method compiler",
                engine_t.median_ms, engine_t.slowest_ms);
    std::printf("  %-44s %8.3f %8.3f\n", "Black-Scholes, the compile session", session_t.median_ms,
                session_t.slowest_ms);
    std::printf(
        "  %-44s %8.3f %8.3f\n",
        ("the formula for " + std::to_string(strikes) + " strikes, compile session").c_str(),
        long_t.median_ms, long_t.slowest_ms);
    state.counters["engine_ms"] = engine_t.median_ms;
    state.counters["session_ms"] = session_t.median_ms;
    state.counters["long_method_ms"] = long_t.median_ms;
    std::fflush(stdout);
  }
}
BENCHMARK(BM_MethodCompile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
