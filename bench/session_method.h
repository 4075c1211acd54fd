// The pricing benchmark's Black-Scholes method compiled by the compile-session services, one
// statement at a time as a client pushes them: the factors at slot 0 (one CallState per state),
// Strike at slot 1, the price at slot 2. Shared by the benchmarks that run it state by state.
#pragma once
#include <memory>
#include <string>

#include "platform/language/compiler.h"
#include "tests/unit/run/engine_pricing_path.h"

namespace qor::bench {

inline std::shared_ptr<const platform::language::Program> compile_session_method() {
  platform::language::CompileSession s;
  const char* names[] = {"spot", "time", "rate", "vol"};
  for (int i = 0; i < 4; ++i) s.bind_external(names[i], false, 0, i * 8);
  s.bind_external("strike", false, 1, 0);
  s.bind_external("_value_", false, 2, 0);
  // The session takes one statement at a time, without its semicolon.
  std::string text = testing::black_scholes_method();
  int line = 0;
  for (std::size_t at = 0, end; (end = text.find(';', at)) != std::string::npos; at = end + 1)
    if (s.push(text.substr(at, end - at), ++line, 1) != 0) return nullptr;
  return s.compile();
}

}  // namespace qor::bench
