// Procedure RADA's step: parse the statements of the step, create the run context, run every
// statement through the dispatcher, end the context and leave with the step's exit code.
#pragma once

namespace qor {

// Exit codes of the step besides the run context's own.
constexpr int kExitStatementFailed = 1012;  // a statement failed (or GENERIC was unreadable)
constexpr int kExitNoEngine = 9999;         // the engine appendage cannot be loaded

// The entry of module qorproc: runs the step that the host is running and ends it with xexit.
[[noreturn]] void qorproc();

}  // namespace qor
