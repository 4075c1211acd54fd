// The execution block's worker blocks as the method compiler reads them (one worker without a
// block).
#include "compiler/run_routines.h"

#include "engine/rskcon.h"
#include "records/execution_block.h"

namespace qor {

int rskexec_workers(RSKCON* con) {
  return con && con->exec && con->exec->worker_count > 1 ? con->exec->worker_count : 1;
}

bool rskexec_per_worker(RSKCON* con) { return con && con->exec && con->exec->per_worker; }

}  // namespace qor
