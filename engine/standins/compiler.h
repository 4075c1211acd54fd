// Stand-in for the method compiler's services that the engine calls: the compiler block of a
// run context, a method compile session on the host compiler (vector 139) with the usage
// marks of the built-ins that belong to price methods, and the code-submission area. Replaced
// by the method compiler (compile session, built-in functions, code submission).
#pragma once
#include <cstdint>

#include "host/compiler.h"

namespace qor {

struct RSKCON;

constexpr int kCmpMessageCapacity = 2048;
constexpr int kCmpErrorCapacity = 1024;

// Built-in usage flags: bits of the method-parse area's flags.
constexpr int kUsesCfVertices = 0x0008, kUsesSetDer = 0x0010, kUsesNCashFlows = 0x0020,
              kUsesCashflow = 0x0040;

// The method-parse area: cleared at each parse start.
struct MethodParse {
  void* method;  // the current method (RSKTRN), null when none
  char kind;
  std::int32_t flags;  // built-in usage flags
};

// The run context's method-compiler block: the fields the engine reads.
struct RSKCMP {
  RSKCON* owner;
  unsigned char open;  // 1 while a compile session exists
  CMPSESS session;     // the host's session parameters; session.program is copy 0
  unsigned char echo;
  CMPTEXT messages;  // receives the messages of method checks in buffer mode
  char message_text[kCmpMessageCapacity];
  CMPTEXT errors;
  char error_text[kCmpErrorCapacity];
  MethodParse parse;
};

// A zero-filled compiler block.
RSKCMP* rskxcmp();
// Ends the compile session and frees the run context's compiler block.
void rskecmp(RSKCON* con);
// Opens the compile session, or with fresh nonzero opens a new one in its place; 0, or 1 when
// it cannot be opened.
int rskicmp(int echo, int end_argument, RSKCON* con, int fresh);
// Pushes one statement text into the session: the host's result (negative while a statement
// is open or after the end marker, 0, or above 0 when the statement failed).
int rskpush(RSKCMP* block, const char* text, int parser_argument, int capture);
// The engine's symbol-declaration callback of a method session.
CMPSYM* rskcmpd(const char* name, int length, char cls, char type, CMPSESS* session);
// The code-submission area, or null; and its end.
void* zsubini(RSKCON* con);
void zsubend(void* area);

}  // namespace qor
