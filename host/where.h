// The host's WHERE-clause services (routine vector 37): parse the text of a WHERE condition,
// let the caller bind each of its names through a callback, prepare it, and evaluate it over
// the caller's storage, where each name's value lies at the evaluation area's start plus the
// offset the callback gave. Results are 0 or a host status code (kXow...). A condition only
// reads its bound values: no function that reaches files, submits code or reaches the host or
// the system is available in it.
//
//   XOWTREE* t;
//   if (xowpars(text, -1, &t) == 0 && xowcusr(t, resolve, ctx) == 0 && xowtran(t) == 0) {
//     XOWWORK w{};
//     if (xoweval(t, row, &w)) ...       // the row passes
//   }
//   xowfret(t);
#pragma once
#include <cstdint>

namespace qor {

constexpr int kWhereVector = 37;

// Status codes. kXowEmpty is a note, not a failure: the text holds no condition, and its tree
// (which xowpars still returns) passes every row. kXowUnknownName is what a resolver answers
// for a name it does not know.
constexpr int kXowEmpty = 0x401D015;
constexpr int kXowUnknownName = static_cast<int>(0x8001D022u);
// The text does not parse.
constexpr int kXowSyntax = static_cast<int>(0x8001D001u);
// The text calls a function that is not available in a condition, or refers to an array
// element or a structure field.
constexpr int kXowRefused = static_cast<int>(0x8001D002u);
// A resolver described a name in a way no value can have.
constexpr int kXowBadBinding = static_cast<int>(0x8001D003u);
// xowtran found a name that is not resolved.
constexpr int kXowUnresolved = static_cast<int>(0x8001D004u);
// A number meets a character value in one comparison or operation.
constexpr int kXowTypes = static_cast<int>(0x8001D005u);
// xoweval on a tree that xowtran has not prepared.
constexpr int kXowNotPrepared = static_cast<int>(0x8001D006u);
// A null tree, text or evaluation area.
constexpr int kXowBadArgument = static_cast<int>(0x8001D007u);
// Any other fault of compiling the condition (a function with the wrong number of arguments).
constexpr int kXowCompile = static_cast<int>(0x8001D008u);
constexpr int kXowOutOfMemory = static_cast<int>(0x80000803u);

// A parsed condition (opaque to callers).
struct XOWTREE;

// One name of a condition, handed to the caller's resolver. The host fills name, name_length
// and index and zeroes the rest; the resolver describes the value:
//   a number: type kXoNumeric (1), length the storage size negated (-8), size 8;
//   characters: type kXoCharacter (2), length the number of characters (size may stay 0);
//   type 0 lets the sign of length decide.
struct XOWNAME {
  const char* name;  // as the text writes it, NUL-terminated
  int name_length;
  int index;  // the name's number in the condition: 0, 1, ... in order of first use
  int type;
  int length;
  int size;
  long offset;  // bytes from the start of the evaluation area
};
// Called once for each distinct name (names are compared without regard to case); 0 binds it,
// anything else stops the walk and becomes xowcusr's result.
using XOWRESOLVE = int (*)(XOWNAME* name, void* context);

// The caller's work area of one evaluation, zeroed by the caller.
struct XOWWORK {
  int status;  // set when the condition could not be evaluated (xoweval then gives 0)
  int reserved[7];
};

// Parses a condition of `length` bytes (negative: NUL-terminated). *tree receives the parsed
// condition on 0 and kXowEmpty, null otherwise (kXowSyntax, kXowRefused, kXowBadArgument).
int xowpars(const char* text, int length, XOWTREE** tree);
// Calls the resolver for every name of the condition, in order of first use.
int xowcusr(XOWTREE* tree, XOWRESOLVE resolve, void* context);
// Prepares a resolved condition for evaluation (kXowUnresolved, kXowTypes, kXowCompile).
int xowtran(XOWTREE* tree);
// Evaluates a prepared condition over the area: 1 when it holds, 0 when not, and 0 with
// work->status set when it could not be evaluated. Several threads may evaluate one tree.
int xoweval(XOWTREE* tree, const void* area, XOWWORK* work);
// Frees a tree (null is allowed).
int xowfret(XOWTREE* tree);

}  // namespace qor
