// The rebuilds that declarations leave pending until the next run, pricing, reading or rate
// statement: the variable catalogue (rsk0) and the instrument types. A failed rebuild is tried
// again at each run, pricing, reading or rate statement, so that each names its cause (a
// variable deleted while a type still has it, say) until a rebuild succeeds.
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "engine/run_lists.h"
#include "host/log.h"

namespace qor {

int rsk0(RSKCON* con) { return con ? rskvar0(con) : 1; }

void run_pending_rebuilds(RSKCON* con) {
  if (con->var_rebuild_pending) {
    con->var_rebuild_failed = rsk0(con) != 0;
    con->var_rebuild_pending = 0;
  }
  if (con->type_rebuild_pending) {
    con->type_rebuild_failed = rskclbi(con) != 0;
    con->type_rebuild_pending = 0;
  }
}

int rskpre0(RSKCON* con) {
  if (!con) return 1;
  // A rebuild that failed before is tried again, so that this statement names its cause too.
  if (con->var_rebuild_failed) con->var_rebuild_pending = 1;
  if (con->type_rebuild_failed) con->type_rebuild_pending = 1;
  run_pending_rebuilds(con);
  int result = 0;
  if (con->var_rebuild_failed) {
    xpmlog(598, 1269);
    result = 1;
  }
  if (con->type_rebuild_failed) {
    xpmlog(598, 1270);
    result = 1;
  }
  return result;
}

}  // namespace qor
