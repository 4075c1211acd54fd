// Stand-in for the method compiler's services that the engine calls: the compiler block of a
// run context, the compile session and the code-submission area. Replaced by the method
// compiler (compile session, METHOD statements and stored methods, code submission).
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;

// The run context's method-compiler block: the fields the engine reads.
struct RSKCMP {
  void* session;         // the host compile-session handle
  NameHead messages[2];  // the first receives the messages of method checks in buffer mode
  void* method;          // the current method, null when none
  char method_kind;
  std::uint16_t builtin_flags;  // bit 3 CF_VERTICES, 4 SET_DER, 5 N_CASH_FLOWS, 6 CASHFLOW
  struct {
    void* method;
    char kind;
    int flags;
  } parse;  // cleared at each parse start
  int echo;
  void* callback;  // the compile callback
};

// A zero-filled compiler block.
RSKCMP* rskxcmp();
// Ends the compile session and frees the run context's compiler block.
void rskecmp(RSKCON* con);
// Opens (or re-opens) the compile session; 0, or 1 when it cannot be opened.
int rskicmp(int a, int b, RSKCON* con, int reopen);
// The code-submission area, or null; and its end.
void* zsubini(RSKCON* con);
void zsubend(void* area);

}  // namespace qor
