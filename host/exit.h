// Termination: xexit never ends the process. It unwinds to the step or component call that
// runs (qor::platform::run_guarded), which reports the exit code.
#pragma once

namespace qor {

[[noreturn]] void xexit(int code);

}  // namespace qor
