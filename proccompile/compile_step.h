// Procedure COMPILE's step: the PROC statement's options, a compile session with the method
// statements, the program compiled once and run once or per observation and BY group of the
// DATA= data set with its OUTPUT observations, and the methods stored in the output catalog
// (checked first against the environment of ENV= when one is open).
#pragma once

namespace qor {

// Exit codes of the step.
constexpr int kCompileExitNoFunction = 1012;  // a built-in function cannot be installed
constexpr int kCompileExitNoAppendage = 9999;  // the engine or store appendage cannot be loaded
constexpr int kCompileExitNotCompiled = 1;     // methods of the step were refused or not compiled
constexpr int kCompileExitNotStored = 3;       // a method, subroutine or model was not stored

// The entry of module qorcompl: runs the current step and leaves it with xexit.
[[noreturn]] void qorcompl();

}  // namespace qor
