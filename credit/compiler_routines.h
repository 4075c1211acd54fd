// The method compiler's routines that counterparty scoring calls: declared here, below the
// compiler, and defined by it (compiler/resolution.h and compiler/method_text.h declare them
// for the compiler's own callers).
#pragma once

namespace qor {

struct CMPCALL;
struct RSKACT;
struct RSKCLS;
struct RSKCMP;
struct RSKCON;
struct RSKTRN;

// Translates a method once per run; 0, or the translation's code.
[[nodiscard]] int rskrsvt(RSKCON* con, RSKTRN* method);
// Pushes the statements of one action into the compile session; 0, or the failing code.
[[nodiscard]] int rskgact(RSKCON* con, RSKACT* action, RSKCLS* owner);
// The kind letter of the method a built-in call is compiled in ('S' a counterparty method), or
// 0 outside a method.
char compiling_method_kind(const CMPCALL* call, const RSKCMP* block);

}  // namespace qor
