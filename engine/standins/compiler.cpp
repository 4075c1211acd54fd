// Stand-in for the method compiler: a compiler block from task memory and a compile session
// that always opens; the submission area is a plain buffer. Replaced by the method compiler
// (compile session, METHOD statements and stored methods, code submission).
#include "engine/standins/compiler.h"

#include "engine/rskcon.h"
#include "host/pool.h"

namespace qor {
namespace {

constexpr std::size_t kSubmissionBuffer = 1024;

}  // namespace

RSKCMP* rskxcmp() { return static_cast<RSKCMP*>(xmtaska(sizeof(RSKCMP), kPoolCleared)); }

void rskecmp(RSKCON* con) {
  if (!con->compiler) return;
  xmtaskf(con->compiler, sizeof(RSKCMP));
  con->compiler = nullptr;
}

int rskicmp(int, int, RSKCON* con, int) {
  if (!con->compiler) con->compiler = rskxcmp();
  return con->compiler ? 0 : 1;
}

void* zsubini(RSKCON*) { return xmtaska(kSubmissionBuffer, kPoolCleared); }

void zsubend(void* area) {
  if (area) xmtaskf(area, kSubmissionBuffer);
}

}  // namespace qor
