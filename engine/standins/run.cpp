// Stand-in for the run driver: portfolio files are found in their catalogue table, and the
// working pool is the run context's project pool. Replaced by the run (execution block and
// working memory, portfolio files, instrument dependency resolution). Until then a run has
// one worker block, which runs the session's program.
#include "engine/standins/run.h"

#include "engine/rskcon.h"

namespace qor {

RSKOBJF* rsktdf(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatPortfolioFiles), name));
}

int rskexec_workers(RSKCON*) { return 1; }

bool rskexec_per_worker(RSKCON*) { return false; }

CMPPGM* rskexec_program(RSKCON*, int) { return nullptr; }

void* working_allocate(RSKCON* con, std::size_t size) {
  QORPOOL* pool = con->project_pool;
  if (!pool || size == 0) return nullptr;
  void* block = pool->allocate(pool, size, kPoolCleared);
  if (block && con->exec) con->exec->working_memory += size;
  return block;
}

}  // namespace qor
