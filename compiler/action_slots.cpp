// Action slots: one slot per program copy for every generated call of an action built-in,
// handed out in groups from a table in the session pool that grows ten slots per copy at a
// time.
#include "records/rskcmp.h"
#include "engine/rskcon.h"

namespace qor {

int rskaref(RSKCMP* block) {
  int copies = rskcmp_copies(block->owner);
  if (block->slots_used + copies - 1 >= block->slots_allocated - 1) {
    int grown = block->slots_allocated + 10 * copies;
    void* table =
        grow_pool_block(block->pool, block->slots, sizeof(ActionSlot) * block->slots_allocated,
                        sizeof(ActionSlot) * grown);
    if (!table) {
      report_alloc_failure(block->owner, sizeof(ActionSlot) * grown, "compiled method program");
      block->slots_used = block->slots_allocated = 0;
      block->slots = nullptr;
      return -1;
    }
    block->memory_used +=
        static_cast<std::int32_t>(sizeof(ActionSlot) * (grown - block->slots_allocated));
    block->slots = static_cast<ActionSlot*>(table);
    block->slots_allocated = grown;
  }
  int first = block->slots_used;
  block->slots_used += copies;
  return first;
}

}  // namespace qor
