// Host symbols (macro variables): the session's symbol table, symbols set as text or as a
// number, read into a buffer that the caller frees. Programs read them as &name.
#pragma once

namespace qor {

struct XJSYMTAB;  // a symbol table of the host (opaque)

constexpr int kSymNotFound = 1;    // xjsymgc: no such symbol; xjsympc: symbol is read-only
constexpr int kSymBadArgument = 99;  // name not valid, scope not known, null arguments

// The symbol table of a session. The host keeps one table for the whole process: every
// session handle (null included) gives it, so symbols set by a procedure are read by the code
// it submits and the other way round.
XJSYMTAB* xalanch(void* session);

// Sets symbol name (name_len bytes; trailing blanks ignored; < 0: NUL-terminated) to value
// (value_len bytes; < 0: NUL-terminated). Scope 'G' (global) or 'L' (local: the same table,
// the host has no macro definitions of its own). 0 success, kSymNotFound for a read-only
// symbol (SYSJOBID), kSymBadArgument for a name that is not a valid name of up to 32
// characters or an unknown scope.
int xjsympc(XJSYMTAB* table, const char* name, int name_len, const char* value, int value_len,
            char scope);
// Sets a symbol to a number, written as an integer when it is one, else in the shortest form
// that reads back as the same number ("." for a missing value).
int xjsympn(XJSYMTAB* table, const char* name, int name_len, double value, char scope);
// Reads a symbol: *value receives a NUL-terminated copy (free it with xjsymfr) and
// *value_len its length. 0 success, kSymNotFound when the symbol is not set.
[[nodiscard]] int xjsymgc(XJSYMTAB* table, const char* name, int name_len, char** value, int* value_len);
// Frees a value returned by xjsymgc (null is allowed).
void xjsymfr(XJSYMTAB* table, char* value);

}  // namespace qor
