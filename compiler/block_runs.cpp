// Per-state runs of a compiled program: blocks switched on and off per program copy in the
// order of switching, and one run of a copy with its run structures pointed at the worker's
// market-state buffer and instrument value row (or at the base case's).
#include <cstring>

#include "records/actions.h"
#include "compiler/method_session.h"
#include "compiler/run_routines.h"
#include "records/execution_block.h"
#include "records/program_blocks.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/compiler.h"

namespace qor {

void rskmact(RSKCON* con, RSKACT* action, int kind, int on, int copy) {
  RSKCMP* block = con ? con->compiler : nullptr;
  copy = program_copy(con, copy);
  if (!block || !block->active_lists || copy < 0 || copy >= program_copies(con)) return;
  int n = block->block_count;
  std::int32_t* list = block->active_lists[copy];
  const std::int32_t* table = block->jump_tables[copy];
  std::int32_t& count = block->active_counts[copy];
  if (!action) {
    count = on ? n : 0;
    for (int i = 0; i < n; ++i) list[i] = on ? table[i] : 0;
  } else if (kind >= 0 && kind < 5 && action->labels[kind] > 0 && action->labels[kind] <= n) {
    std::int32_t address = table[action->labels[kind] - 1];
    if (on) {
      if (count < n) list[count++] = address;  // a full list takes no more
    } else {
      for (int i = 0; i < count; ++i) {
        if (list[i] != address) continue;
        std::memmove(list + i, list + i + 1, sizeof(std::int32_t) * (count - i - 1));
        list[--count] = 0;
        break;
      }
    }
  }
  if (CMPPGM* program = rskcmpg(con, copy)) program->runtime.active_count = count;
}

int rskrcmp(RSKCON* con, RSKWORKER* worker, int state, int* run_result) {
  if (run_result) *run_result = 0;
  if (!con) return 2;
  RSKCMP* block = con->compiler;
  if (!block) return 0;  // a run without compiled methods has nothing to run
  RSKEXEC* exec = con->exec;
  int copy = 0;
  CMPPGM* program = nullptr;
  void* market = nullptr;
  void* values = nullptr;
  if (worker) {
    copy = program_copy(con, worker->index);
    program = worker->program ? worker->program : rskcmpg(con, copy);
    market = worker->market;
    values = worker->values;
  } else {
    program = rskcmpg(con, 0);
    market = exec ? exec->current_area : nullptr;
    RSKVAR* value = con->system_vars[kSysValue];
    values = value ? value->value : nullptr;
  }
  if (!program) return 2;
  // On the calling task the variables' own storage holds the values: the value structure lies
  // over a record of the pricing record's layout (in the base case record 0, whose slots the
  // base price takes), filled from them and written back after.
  unsigned char* record =
      exec && exec->base_pricing.base_case_mode ? exec->results : nullptr;
  unsigned char* own = !worker && exec && program->binding
                           ? value_record_of_storage(block, record, exec->record_size, 1)
                           : nullptr;
  if (own) values = own;
  if (program->binding) point_run_structures(block, copy, market, values);
  program->runtime.state = state;
  bool per_worker = higher.rskexec_per_worker(con);
  int saved = program->worker_run;
  if (per_worker) program->worker_run = 1;
  program->run_options[6] = (exec && exec->base_case) || con->debug_execution ? 0 : 1;
  CMPPGM* previous = cmpcurp(program);
  int rc = cmpfrun(program);
  cmpcurp(previous);
  if (own) value_record_of_storage(block, own, exec->record_size, 0);
  if (per_worker) program->worker_run = saved;
  if (run_result) *run_result = rc;
  return rc ? 2 : 0;
}

void rskrcmp_state(RSKCON* con, char letter) {
  RSKCMP* block = con ? con->compiler : nullptr;
  if (block && block->methods) block->methods->phase = letter;
}

}  // namespace qor
