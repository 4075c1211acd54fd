// The one unwinding path: xexit throws ExitUnwind, which run_guarded catches at the step or
// component boundary and turns into the step's exit code.
#pragma once
#include <functional>

namespace qor::platform {

struct ExitUnwind {
  int code;
};

// Runs body; returns its result, or the code passed to xexit when it unwinds.
[[nodiscard]] int run_guarded(const std::function<int()>& body);

}  // namespace qor::platform
