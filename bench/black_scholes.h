// The Black-Scholes call price that the language benchmarks compare with: its inputs, the
// formula in plain C++ and the same method as QOR statements (inputs bound at slot 0, the
// price at slot 1, as the engine binds state buffers).
#pragma once
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/language/compiler.h"

namespace qor::bench {

struct OptionInputs {
  double s, k, t, r, v;
};

inline std::vector<OptionInputs> make_option_inputs(std::size_t n, unsigned seed) {
  std::vector<OptionInputs> in(n);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  for (auto& x : in)
    x = {80 + 40 * u(rng), 100, 0.1 + 2 * u(rng), 0.01 + 0.05 * u(rng), 0.1 + 0.4 * u(rng)};
  return in;
}

inline double call_price(const OptionInputs& x) {
  double sq = x.v * std::sqrt(x.t);
  double d1 = (std::log(x.s / x.k) + (x.r + 0.5 * x.v * x.v) * x.t) / sq;
  double d2 = d1 - sq;
  auto n = [](double z) { return 0.5 * std::erfc(-z * M_SQRT1_2); };
  return x.s * n(d1) - x.k * std::exp(-x.r * x.t) * n(d2);
}

inline std::shared_ptr<const platform::language::Program> compile_call_price() {
  platform::language::CompileSession s;
  const char* names[] = {"s", "k", "t", "r", "v"};
  for (int i = 0; i < 5; ++i) s.bind_external(names[i], false, 0, i * 8);
  s.bind_external("c", false, 1, 0);
  // A statement that does not compile makes compile answer null, which the callers check.
  (void)s.push("sq = v * sqrt(t)", 1, 1);
  (void)s.push("d1 = (log(s / k) + (r + 0.5 * v ** 2) * t) / sq", 2, 1);
  (void)s.push("d2 = d1 - sq", 3, 1);
  (void)s.push("c = s * probnorm(d1) - k * exp(-r * t) * probnorm(d2)", 4, 1);
  return s.compile();
}

}  // namespace qor::bench
