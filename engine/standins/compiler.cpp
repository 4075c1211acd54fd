// Stand-in for the method compiler's built-in functions, storage binding, labels and per-state
// runs: the built-ins are their compile-time checks only (the marks the method checks read) and
// there are no run structures yet; the program is finished with the common return label and
// one jump table per copy, blocks are switched per copy, the program runs on copy 0 and every
// market-state transformation runs in every state. Replaced by the method compiler (built-in
// functions, storage binding, labels and per-state runs; dependency resolution and change
// masks).
#include "engine/standins/compiler.h"

#include <cstdio>
#include <cstring>

#include "compiler/rskcmp.h"
#include "engine/currencies.h"
#include "engine/market_state_buffer.h"
#include "engine/rskcon.h"
#include "engine/standins/run.h"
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

// What a built-in's check marks: its usage bit, the names it takes, and the lag mark of RLAG's
// risk factor.
struct Builtin {
  const char* name;
  std::uint16_t usage;
  bool lag;
};
constexpr Builtin kBuiltins[] = {
    {"CASHFLOW", kUsesCashflow, false},
    {"SET_DER", kUsesSetDer, false},
    {"N_CASH_FLOWS", kUsesNCashFlows, false},
    {"CF_VERTICES", kUsesCfVertices, false},
    {"RLAG", 0, true},
    {"PMXELEM", 0, false},
    {"PV_CASHFLOW", 0, false},
    {"REGISTER_FX", 0, false},
    {"MAT_POWER", 0, false},
    {"MAT_EXP", 0, false},
};

int builtin_check(CMPCALL* call, CMPSYM** args, int n) {
  auto* block = static_cast<RSKCMP*>(call->user);
  const Builtin* b = nullptr;
  for (const Builtin& x : kBuiltins)
    if (static_cast<int>(std::strlen(x.name)) == call->name_len &&
        std::memcmp(x.name, call->name, call->name_len) == 0)
      b = &x;
  if (!b || !block) return 1;
  block->generation.builtin_flags |= b->usage;
  for (int i = 0; i < n; ++i) {
    if (!args[i] || (args[i]->cls != 'v' && args[i]->cls != 'a' && args[i]->cls != 'm')) continue;
    args[i]->flags[kSymOwnerByte] |= kSymBuiltinArg;
    if (b->lag && i == 0) args[i]->flags[kSymOwnerByte] |= kSymLag;
  }
  return 0;
}

}  // namespace

const NameHead* action_method_name(const RSKACT* action) {
  return action ? &action->method_name : nullptr;
}

int rskcmpf(RSKCON*) { return 0; }

int install_builtins(RSKCMP* block, CMPPGM* program) {
  CMPTYPE result{2, 0, 0, 0, 0};
  for (const Builtin& b : kBuiltins)
    if (cmpinst(b.name, 0, nullptr, &result, block, &builtin_check, nullptr, 0, program) != 0) {
      xpmlog(kEngineSet, 3410, b.name);
      return 1;
    }
  return 0;
}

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
  if (!con->compiler) return 0;  // a run without compiled methods has nothing to run
  CMPPGM* program = rskcmpg(con, 0);
  if (!program) return 2;
  program->runtime.state = state;
  program->run_options[6] = con->debug_execution ? 0 : 1;
  CMPPGM* previous = cmpcurp(program);
  int rc = cmpfrun(program);
  cmpcurp(previous);
  return rc ? 2 : 0;
}

// ---- Resolution of the market-state transformations --------------------------------------------
// Until the dependency resolution and change masks of the method compiler replace them (actions,
// dependency resolution, change masks, generated method and action text), every transformation
// runs in every state, as when the run asks for all of them: a variable changed when its change
// value (the shift indicator) is set, or when it has writers and a transformation runs.

namespace {

bool any_action_runs(RSKCON* con) {
  const ActiveActions* a = con->exec ? con->exec->active_actions : nullptr;
  if (!a || !a->activity) return false;
  for (int i = 0; i < a->count; ++i)
    if (a->activity[i] == 1) return true;
  return false;
}

}  // namespace

int rskrsvx(RSKCON* con, int, int) {
  ActiveActions* a = con->exec ? con->exec->active_actions : nullptr;
  if (a && a->activity && a->count > 0) std::memset(a->activity, 1, a->count);
  return 0;
}

int rskrsvv(RSKCON* con, RSKVAR* var) {
  if (!var) return 0;
  if (var->shift != 0) return 1;
  return var->writers_head && any_action_runs(con) ? 1 : 0;
}

int rskrsvf(RSKCON* con, RSKFX* rate) {
  if (!rate) return 0;
  for (int i = 0; i < kFxChainMax && rate->rates[i]; ++i) {
    if (!rskrsvv(con, rate->rates[i])) continue;
    unsigned char* set = current_change_set(con);
    if (set && change_bit_in_range(con, rate->change_bit)) set_change_bit(set, rate->change_bit);
    return 1;
  }
  return 0;
}

void check_system_var_in_ms(RSKVAR* var, unsigned char* flags) {
  if (var && flags && var->in_states && var->change_bit >= 0)
    set_change_bit(flags, var->change_bit);
}

}  // namespace qor
