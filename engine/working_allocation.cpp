/*
 * Hands out project-pool memory and charges it to the execution block.
 */
#include "engine/working_allocation.h"

#include "engine/rskcon.h"
#include "host/pool.h"
#include "records/execution_block.h"

namespace qor {

void* working_allocate(RSKCON* con, std::size_t size) {
  QORPOOL* pool = con->project_pool;
  if (!pool || size == 0) return nullptr;
  void* block = pool->allocate(pool, size, kPoolCleared);
  // Without an execution block the memory is still handed out, uncounted.
  if (block && con->exec) con->exec->working_memory += size;
  return block;
}

}  // namespace qor
