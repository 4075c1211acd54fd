// Block labels of a compile session: block label numbers in the order labels are made, the
// action label name "_ACT<n>" with the first number an action gets, the common return label
// that finishes the program, and each copy's jump table of the blocks' code addresses.
#include <cstdio>
#include <cstring>

#include "records/actions.h"
#include "records/program_blocks.h"
#include "records/rskcmp.h"
#include "engine/rskcon.h"
#include "host/compiler.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
constexpr int kLabelGrowth = 10;
constexpr const char* kCommonReturn = "_RSKLBL_";

constexpr const char* kJumpLabel = "CMP jump pointers";

// The code address of a label in the calling thread's current program; 0 when absent.
int label_address(const char* name) {
  CMPTEXT label{static_cast<std::uint16_t>(std::strlen(name)),
                static_cast<std::uint16_t>(std::strlen(name)), const_cast<char*>(name)};
  char work[64] = {};
  return cmpgetl(&label, work);
}

// Walks the block labels in number order: position p handles block label number p + 1, since
// an action's numbers are consecutive and ascend in kind order. visit(position, label name)
// returns nonzero to stop the walk, which then returns that value.
template <class Visit>
int walk_block_labels(RSKCMP* block, Visit visit) {
  for (int p = 0; p < block->block_count;) {
    RSKACT* action = block->blocks[p];
    int from = p;
    for (int kind = 0; action && kind < 5 && p < block->block_count; ++kind) {
      if (!action->labels[kind]) continue;
      char name[48];
      std::snprintf(name, sizeof name, "%.32s_%.9s", action->label, kBlockKindNames[kind]);
      if (int rc = visit(p, name)) return rc;
      ++p;
    }
    if (p == from) ++p;  // an entry without labels
  }
  return 0;
}

}  // namespace

int rsksact(RSKCON* con, RSKACT* action, int kind, int* parser_result) {
  if (parser_result) *parser_result = 0;
  RSKCMP* block = con ? con->compiler : nullptr;
  if (!block || !block->pool || !action || kind < 0 || kind > 4) return 1;
  if (block->block_count == block->block_capacity) {
    int grown = block->block_capacity + kLabelGrowth;
    std::size_t size = sizeof(RSKACT*) * grown;
    void* list =
        grow_pool_block(block->pool, block->blocks, sizeof(RSKACT*) * block->block_capacity, size);
    if (!list) {
      report_alloc_failure(con, size, "transformation list");
      return 1;
    }
    block->memory_used += static_cast<std::int32_t>(sizeof(RSKACT*) * kLabelGrowth);
    block->blocks = static_cast<RSKACT**>(list);
    block->block_capacity = grown;
  }
  int k = ++block->block_count;
  action->labels[kind] = k;
  block->blocks[k - 1] = action;
  if (action->number == 0) {
    action->number = k;
    std::snprintf(action->label, sizeof action->label, "_ACT%i", k);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s_%s: ;", action->label, kBlockKindNames[kind]);
  int rc = rskpush(block, text, 0, kCaptureReport);
  if (parser_result) *parser_result = rc;
  return rc > 0 ? 1 : 0;
}

int finalize_prog(RSKCMP* block, CMPPGM* program) {
  char text[32];
  std::snprintf(text, sizeof text, "%s: ;", kCommonReturn);
  if (rskpush(block, text, 0, kCaptureReport) > 0) return 1;
  int copies = program_copies(block->owner);
  int n = block->block_count;
  std::size_t table = sizeof(std::int32_t) * (n > 0 ? n : 1);
  auto take = [&](std::size_t size) { return take_session_memory(block, size, kJumpLabel); };
  block->jump_tables = static_cast<std::int32_t**>(take(sizeof(void*) * copies));
  block->active_lists = static_cast<std::int32_t**>(take(sizeof(void*) * copies));
  block->active_counts = static_cast<std::int32_t*>(take(sizeof(std::int32_t) * copies));
  bool ok = block->jump_tables && block->active_lists && block->active_counts;
  for (int c = 0; ok && c < copies; ++c) {
    block->jump_tables[c] = static_cast<std::int32_t*>(take(table));
    block->active_lists[c] = static_cast<std::int32_t*>(take(table));
    ok = block->jump_tables[c] && block->active_lists[c];
  }
  if (!ok) {
    block->jump_tables = block->active_lists = nullptr;
    block->active_counts = nullptr;
    return 1;
  }
  program->runtime.active_list = block->active_lists[0];
  program->runtime.label_count = n;
  program->runtime.active_count = 0;
  return 0;
}

int setup_jumpptrs(RSKCMP* block, int copy) {
  CMPPGM* program = rskcmpg(block->owner, copy);
  if (!program || !block->jump_tables || copy < 0 || copy >= program_copies(block->owner)) return 1;
  CMPPGM* previous = cmpcurp(program);
  int rc = 0;
  program->runtime.common_return = label_address(kCommonReturn);
  if (!program->runtime.common_return) {
    xpmlog(kEngineSet, 3409, kCommonReturn);
    rc = 1;
  }
  std::int32_t* table = block->jump_tables[copy];
  if (rc == 0)
    rc = walk_block_labels(block, [&](int p, const char* name) {
      table[p] = label_address(name);
      if (table[p]) return 0;
      xpmlog(kEngineSet, 3409, name);
      return 1;
    });
  cmpcurp(previous);
  program->runtime.active_list = block->active_lists[copy];
  program->runtime.label_count = block->block_count;
  program->runtime.active_count = 0;
  block->active_counts[copy] = 0;
  return rc;
}

}  // namespace qor
