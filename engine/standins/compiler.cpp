// Stand-in for the method compiler's built-in functions, storage binding, labels and per-state
// runs: no built-ins and no run structures yet; the program is finished with the common
// return label and one jump table per copy, blocks are switched per copy and the program runs
// on copy 0. Replaced by the method compiler (built-in functions, storage binding, labels and
// per-state runs).
#include "engine/standins/compiler.h"

#include <cstdio>
#include <cstring>

#include "compiler/rskcmp.h"
#include "engine/rskcon.h"
#include "host/compiler.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;

void* take(RSKCMP* block, std::size_t size) {
  void* p = block->pool->allocate(block->pool, size ? size : 1, kPoolCleared);
  if (p) block->memory_used += static_cast<std::int32_t>(size);
  return p;
}

// The code address of a label in the calling thread's current program, 0 when absent.
int label_address(const char* name) {
  CMPTEXT label{static_cast<std::uint16_t>(std::strlen(name)),
                static_cast<std::uint16_t>(std::strlen(name)), const_cast<char*>(name)};
  char work[64] = {};
  return cmpgetl(&label, work);
}

}  // namespace

const NameHead* action_method_name(const RSKACT* action) {
  return action ? &action->method_name : nullptr;
}

int rskcmpf(RSKCON*) { return 0; }

int install_builtins(RSKCMP*, CMPPGM*) { return 0; }

int finalize_prog(RSKCMP* block, CMPPGM* program) {
  if (rskpush(block, "_RSKLBL_: ;", 0, kCaptureReport) > 0) return 1;
  int copies = rskcmp_copies(block->owner);
  int n = block->block_count;
  std::size_t table = sizeof(std::int32_t) * (n > 0 ? n : 1);
  block->jump_tables = static_cast<std::int32_t**>(take(block, sizeof(void*) * copies));
  block->active_lists = static_cast<std::int32_t**>(take(block, sizeof(void*) * copies));
  block->active_counts = static_cast<std::int32_t*>(take(block, sizeof(std::int32_t) * copies));
  bool ok = block->jump_tables && block->active_lists && block->active_counts;
  for (int c = 0; ok && c < copies; ++c) {
    block->jump_tables[c] = static_cast<std::int32_t*>(take(block, table));
    block->active_lists[c] = static_cast<std::int32_t*>(take(block, table));
    ok = block->jump_tables[c] && block->active_lists[c];
  }
  if (!ok) {
    xpmlog(kEngineSet, 2797, static_cast<long>(table * 2 * copies), "CMP jump pointers");
    return 1;
  }
  program->runtime.active_list = block->active_lists[0];
  program->runtime.label_count = n;
  program->runtime.active_count = 0;
  return 0;
}

int setup_jumpptrs(RSKCMP* block, int copy) {
  CMPPGM* program = rskcmpg(block->owner, copy);
  CMPPGM* previous = cmpcurp(program);
  int rc = 0;
  program->runtime.common_return = label_address("_RSKLBL_");
  if (!program->runtime.common_return) {
    xpmlog(kEngineSet, 3409, "_RSKLBL_");
    rc = 1;
  }
  for (int p = 0; rc == 0 && p < block->block_count;) {
    RSKACT* action = block->blocks[p];
    int from = p;
    for (int kind = 0; rc == 0 && kind < 5 && p < block->block_count; ++kind) {
      if (!action || !action->labels[kind]) continue;
      char name[80];
      std::snprintf(name, sizeof name, "%.32s_%.9s", action->label, kBlockKindNames[kind]);
      block->jump_tables[copy][p] = label_address(name);
      if (!block->jump_tables[copy][p]) {
        xpmlog(kEngineSet, 3409, name);
        rc = 1;
      }
      ++p;
    }
    if (p == from) ++p;  // an entry without labels: skip it
  }
  cmpcurp(previous);
  program->runtime.active_list = block->active_lists[copy];
  program->runtime.label_count = block->block_count;
  program->runtime.active_count = 0;
  block->active_counts[copy] = 0;
  return rc;
}

void rskmact(RSKCON* con, RSKACT* action, int kind, int on, int copy) {
  RSKCMP* block = con->compiler;
  if (!block || !block->active_lists || copy < 0 || copy >= rskcmp_copies(con)) return;
  int n = block->block_count;
  std::int32_t* list = block->active_lists[copy];
  std::int32_t& count = block->active_counts[copy];
  if (!action) {
    count = on ? n : 0;
    for (int i = 0; i < n; ++i) list[i] = on ? block->jump_tables[copy][i] : 0;
  } else if (kind >= 0 && kind < 5 && action->labels[kind] > 0 && action->labels[kind] <= n) {
    std::int32_t address = block->jump_tables[copy][action->labels[kind] - 1];
    if (on && count < n) {
      list[count++] = address;
    } else if (!on) {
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

int rskrcmp(RSKCON* con, void*, int state) {
  CMPPGM* program = con->compiler ? rskcmpg(con, 0) : nullptr;
  if (!program) return 2;
  program->runtime.state = state;
  program->run_options[6] = con->debug_execution ? 0 : 1;
  CMPPGM* previous = cmpcurp(program);
  int rc = cmpfrun(program);
  cmpcurp(previous);
  return rc ? 2 : 0;
}

}  // namespace qor
