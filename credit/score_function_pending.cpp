// Stand-in for RUN_SCORE, which the counterparty scoring replaces: the built-in gives a missing
// result and changes nothing else; it is installed with its check.
#include "credit/score_function_pending.h"

#include <cstring>

#include "host/compiler.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/rskcmp.h"

namespace qor {

namespace {

// A numeric result becomes missing; nothing else changes.
int missing_result(CMPARGS* args) {
  if (args && args->result.type == 2 && args->result.addr) {
    double m = missing_value();
    std::memcpy(args->result.addr, &m, sizeof m);
  }
  return 0;
}

}  // namespace

int rskgscr(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }

// Outside action generation, RUN_SCORE belongs to counterparty methods.
int rskscr0(CMPCALL* call, CMPSYM**, int) {
  auto* block = static_cast<RSKCMP*>(call->user);
  if (!block || block->generation.in_action || !block->generation.method ||
      block->generation.group == 'S')
    return 0;
  xpslog("%1z%s can only be called inside a Counter Party Method.", "RUN_SCORE");
  return 1;
}

int install_scorefunc(RSKCMP* block, CMPPGM* program) {
  CMPTYPE result{2, 0, 0, 0, 0};
  int rc = cmpinst("RUN_SCORE", 0, nullptr, &result, block, &rskscr0, &rskgscr, 0, program);
  if (rc != 0) xpmlog(598, 3410, "RUN_SCORE");
  return rc;
}

}  // namespace qor
