// Stand-in for the method compiler: a compiler block from task memory and a method compile
// session on the host compiler with the built-ins whose use the method checks read (their
// compile-time checks only); the submission area is a plain buffer. Replaced by the method
// compiler (compile session, built-in functions, code submission).
#include "engine/standins/compiler.h"

#include <cstring>

#include "engine/rskcon.h"
#include "host/log.h"
#include "host/pool.h"

namespace qor {
namespace {

constexpr std::size_t kSubmissionBuffer = 1024;

// What a built-in's check marks: its usage flag, the names it takes, and the lag mark of
// RLAG's risk factor.
struct Builtin {
  const char* name;
  int usage;
  bool lag;
};
constexpr Builtin kBuiltins[] = {
    {"CASHFLOW", kUsesCashflow, false},
    {"SET_DER", kUsesSetDer, false},
    {"N_CASH_FLOWS", kUsesNCashFlows, false},
    {"CF_VERTICES", kUsesCfVertices, false},
    {"RLAG", 0, true},
    {"PMXELEM", 0, false},
    {"PV_CASHFLOW", 0, false},
    {"REGISTER_FX", 0, false},
    {"MAT_POWER", 0, false},
    {"MAT_EXP", 0, false},
};

int builtin_check(CMPCALL* call, CMPSYM** args, int n) {
  auto* block = static_cast<RSKCMP*>(call->user);
  const Builtin* b = nullptr;
  for (const Builtin& x : kBuiltins)
    if (static_cast<int>(std::strlen(x.name)) == call->name_len &&
        std::memcmp(x.name, call->name, call->name_len) == 0)
      b = &x;
  if (!b) return 1;
  block->parse.flags |= b->usage;
  for (int i = 0; i < n; ++i) {
    if (!args[i] || (args[i]->cls != 'v' && args[i]->cls != 'a' && args[i]->cls != 'm')) continue;
    args[i]->flags[kSymOwnerByte] |= kSymBuiltinArg;
    if (b->lag && i == 0) args[i]->flags[kSymOwnerByte] |= kSymLag;
  }
  return 0;
}

int open_session(RSKCMP* block) {
  std::memset(&block->session, 0, sizeof block->session);
  block->session.declaration_callback = &rskcmpd;
  if (cmpints(&block->session) != 0) return 1;
  CMPTYPE result{2, 0, 0, 0, 0};
  for (const Builtin& b : kBuiltins)
    if (cmpinst(b.name, 0, nullptr, &result, block, &builtin_check, nullptr, 0,
                block->session.program) != 0) {
      cmpends(&block->session);
      return 1;
    }
  block->open = 1;
  return 0;
}

}  // namespace

RSKCMP* rskxcmp() {
  auto* block = static_cast<RSKCMP*>(xmtaska(sizeof(RSKCMP), kPoolCleared));
  if (!block) return nullptr;
  block->messages = CMPTEXT{kCmpMessageCapacity, 0, block->message_text};
  block->errors = CMPTEXT{kCmpErrorCapacity, 0, block->error_text};
  return block;
}

void rskecmp(RSKCON* con) {
  RSKCMP* block = con->compiler;
  if (!block) return;
  if (block->open) cmpends(&block->session);
  xmtaskf(block, sizeof(RSKCMP));
  con->compiler = nullptr;
}

int rskicmp(int echo, int, RSKCON* con, int fresh) {
  if (!con->compiler) con->compiler = rskxcmp();
  RSKCMP* block = con->compiler;
  if (!block) return 1;
  block->owner = con;
  block->echo = static_cast<unsigned char>(echo);
  if (block->open && !fresh) return 0;
  if (block->open) cmpends(&block->session);
  block->open = 0;
  return open_session(block);
}

int rskpush(RSKCMP* block, const char* text, int parser_argument, int capture) {
  if (!block || !block->open) return 1;
  int rc = cmpprss(&block->session, text, parser_argument, capture ? &block->messages : nullptr,
                   &block->errors);
  // Capture mode 2 reports a refused statement with the compiler's messages.
  if (capture >= 2 && rc > 0) {
    int n = block->messages.length;
    while (n > 0 && block->messages.text[n - 1] == '\n') --n;
    if (n) xpslog("%*s", n, block->messages.text);
  }
  return rc;
}

CMPSYM* rskcmpd(const char* name, int length, char cls, char type, CMPSESS* session) {
  return session ? cmpsymd(name, length, cls, type, session->program) : nullptr;
}

void* zsubini(RSKCON*) { return xmtaska(kSubmissionBuffer, kPoolCleared); }

void zsubend(void* area) {
  if (area) xmtaskf(area, kSubmissionBuffer);
}

}  // namespace qor
