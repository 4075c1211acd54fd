// Runs of states of a pricing pass: the worker's program copy runs over consecutive states in
// one call, its run structures laid over the market-state buffer and the pricing results
// vector at their fixed steps. Only structures that follow the buffers wholly can be laid out so: a
// run whose structures hold members reached through pointers is priced state by state.
#include "run/pricing/batch_states.h"

#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/rskcon.h"
#include "host/compiler.h"
#include "records/execution_block.h"

namespace qor {

int batch_states(RSKCON* con, ThreadControlBlock* block, int count, bool batch, int* failed,
                 int* failures) {
  RSKCMP* compiler = con ? con->compiler : nullptr;
  if (!compiler || !block || count < kBatchStates || !failed) return 0;
  const int copy = program_copy(con, block->ordinal);
  CMPPGM* program = block->program ? block->program : rskcmpg(con, copy);
  RunStructures& rs = compiler->structures;
  if (!program || !program->binding || !rs.finished || rs.indirect || copy < 0 || copy >= rs.copies)
    return 0;
  // The first state's storage; the others lie one step further each.
  point_run_structures(compiler, copy, block->states.cursor, block->results.cursor);
  CMPSTRIDE strides[kRunLists];
  int n = 0;
  for (int which = 0; which < kRunLists; ++which)
    if (CMPSYM** instances = rs.lists[which].instances; instances && instances[copy])
      strides[n++] = {instances[copy],
                      static_cast<long>(which == kListValue ? block->results.step
                                                            : block->states.step)};
  program->runtime.state = block->current_state + 1;
  CMPPGM* previous = cmpcurp(program);
  const int rc = cmpfrunn(program, count, strides, n, batch ? 1 : 0, failed);
  cmpcurp(previous);
  if (rc < 0) return 0;
  if (failures) *failures = rc;
  return count;
}

}  // namespace qor
