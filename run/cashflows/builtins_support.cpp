// What the run-time routines of the built-ins share. Workers call them concurrently: each on
// its own program copy, call-site records and market state block; the failure flag and the
// message counters of the execution block are the only shared words they change, atomically.
#include "run/cashflows/builtins_support.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "compiler/builtins.h"
#include "records/rskcmp.h"
#include "engine/market_state_buffer.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "run/pricing/instrument_dependencies.h"

namespace qor {

// These helpers stand between a built-in's call record and the state of the run. A copy number
// leads to a thread control block, that to a market state block, and current_value reads a
// variable's cell there or falls back to its own storage. Argument readers turn a wrong type or
// null storage into a missing number or empty text, and writers skip a target of the wrong type,
// so callers can test values instead of types.
const char* const kOutputStatisticKeywords[kOutputStatistics] = {
    "MTM", "VAR", "MIN", "MAX", "STD", "MEAN", "VALUE", "VAR_L", "VAR_U", "MEDIAN"};

double not_set_value() { return missing_value('D'); }
// Bits are compared because a NaN never equals itself under ==. Other NaNs fail this test but pass
// missing_number, so code that treats not-set specially must ask here first.
bool is_not_set(double v) { return double_bits(v) == double_bits(not_set_value()); }
bool missing_number(double v) { return std::isnan(v); }

ThreadControlBlock* copy_block(RSKEXEC* exec, int copy) {
  if (!exec) return nullptr;
  // Worker entries are shifted by one: copy 0 uses entry 1 and copy 2 uses entry 3. Entry 0 is
  // left for the fallback below, when there is no main block.
  if (!exec->base_case && exec->per_worker && exec->worker_blocks && copy >= 0 &&
      copy < std::max(exec->workers_in_use, exec->worker_count))
    return &exec->worker_blocks[copy + 1];
  return exec->main_block ? exec->main_block : exec->worker_blocks;
}

const unsigned char* state_block(RSKCON* con, int copy) {
  RSKEXEC* exec = con ? con->exec : nullptr;
  if (!exec || (!exec->base_case && !exec->per_worker)) return nullptr;
  ThreadControlBlock* block = copy_block(exec, copy);
  return block ? block->states.cursor : nullptr;
}

double current_value(RSKCON*, const RSKVAR* var, const unsigned char* block) {
  if (!var) return missing_value();
  double v = missing_value();
  // An offset smaller than the header cannot be a value cell, so such a variable is read from its
  // own storage. With neither source the value stays missing.
  if (block && var->buffer_offset >= static_cast<std::int32_t>(sizeof(MarketStateHeader)))
    std::memcpy(&v, block + var->buffer_offset, sizeof v);
  else if (var->value)
    std::memcpy(&v, var->value, sizeof v);
  return v;
}

RSKVAR* registered_fx_curve(RSKEXEC* exec, int copy) {
  ThreadControlBlock* block = copy_block(exec, copy);
  return block ? block->registered_fx : nullptr;
}

void clear_registered_fx(RSKEXEC* exec) {
  if (!exec) return;
  if (exec->main_block) exec->main_block->registered_fx = nullptr;
  // The extra one covers entry 0, which precedes the workers' entries. These writes are not
  // atomic, so no worker may be reading its registration meanwhile.
  int blocks = exec->worker_blocks ? std::max(exec->worker_count, exec->workers_in_use) + 1 : 0;
  for (int i = 0; i < blocks; ++i) exec->worker_blocks[i].registered_fx = nullptr;
}

bool run_failed(RSKCON* con) {
  RSKEXEC* exec = con ? con->exec : nullptr;
  // Relaxed order is enough for a flag that publishes no other data; a worker may notice a failure
  // slightly late.
  return exec && std::atomic_ref<std::int32_t>(exec->failure).load(std::memory_order_relaxed);
}

void set_run_failed(RSKCON* con) {
  if (RSKEXEC* exec = con ? con->exec : nullptr)
    std::atomic_ref<std::int32_t>(exec->failure).store(1, std::memory_order_relaxed);
}

bool limited_occasion(RSKCON* con, BuiltinCounter counter, const char* builtin) {
  RSKEXEC* exec = con ? con->exec : nullptr;
  if (!exec) return true;
  // fetch_add returns the old count, so adding 1 gives this occasion's number. Concurrent callers
  // get different numbers, and just one of them sees 41 and writes the limit note.
  int n = std::atomic_ref<std::int32_t>(exec->builtin_messages[counter])
              .fetch_add(1, std::memory_order_relaxed) +
          1;
  if (n <= kBuiltinMessageLimit) return true;
  if (n == kBuiltinMessageLimit + 1) {
    if (counter == kCountGetFxSpot)
      xpmlog(598, 1739, kBuiltinMessageLimit);
    else
      xpmlog(598, 1974, kBuiltinMessageLimit, builtin);
  }
  return false;
}

std::string argument_text(const CMPARG& arg) {
  const char* t = static_cast<const char*>(arg.addr);
  // A non-character argument gets length 0 and so yields empty text, the same as an all-blank one.
  int n = t && arg.type == 3 ? arg.length : 0;
  while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == 0)) --n;
  return std::string(t ? t : "", static_cast<std::size_t>(std::max(n, 0)));
}

double argument_number(const CMPARG& arg) {
  double v = missing_value();
  // Nothing is converted: a character argument holding digits still reads as missing.
  if (arg.addr && arg.type == 2) std::memcpy(&v, arg.addr, sizeof v);
  return v;
}

bool argument_given(const CMPARGS* args, int i) {
  return args && i < args->n && args->args[i].addr != nullptr;
}

void set_number_result(CMPARGS* args, double v) {
  if (args && args->result.type == 2 && args->result.addr)
    std::memcpy(args->result.addr, &v, sizeof v);
}

namespace {
void put_padded(void* to, int room, const char* text, int length) {
  if (!to || room <= 0) return;
  // A negative length counts as 0 and fills the field with blanks. With room 8, "Ratio" gets three
  // blanks; with room 3 it becomes "Rat". No terminating zero is written.
  int n = std::clamp(length, 0, room);
  std::memcpy(to, text, static_cast<std::size_t>(n));
  std::memset(static_cast<char*>(to) + n, ' ', static_cast<std::size_t>(room - n));
}
}  // namespace

void set_text_result(CMPARG& result, const char* text, int length) {
  if (result.type == 3) put_padded(result.addr, result.length, text, length);
}

void store_text_argument(CMPARG& arg, const char* text, int length) {
  if (arg.type == 3 && arg.by_name) put_padded(arg.addr, arg.length, text, length);
}

RSKLPARGH* site_record(const CMPCALL* call, const CMPARGS* args) {
  auto* records = static_cast<RSKLPARGH*>(args ? args->site : nullptr);
  if (!records) return nullptr;
  RSKCON* con = records[0].con;
  // The first record supplies the context that selects the copy's record, so its con must be set
  // whichever copy calls. Without it the first record is used.
  return &records[con ? program_copy(con, call->copy) : 0];
}

RSKVAR* resolve_reference(RSKCON* con, RSKLPARGH* record) {
  // A direct variable may be null here without raising the failure flag, so callers must test for
  // it themselves.
  if (!record->is_reference) return record->variable;
  // The reference is looked up for the current instrument type at every call: the lookup
  // keeps nothing in the record, so copies never see each other's types.
  RSKVAR* target = record->variable ? rskrefv(con, record->variable) : nullptr;
  // Once set, the flag makes routines that check run_failed first, such as rskoutve, return 1 at
  // once.
  if (!target) set_run_failed(con);
  return target;
}

const CMPSYM* argument_symbol(CMPPGM* program, const CMPARG& arg) {
  if (!arg.addr || !arg.by_name) return nullptr;
  // The match is by storage address, not by name, and only symbols of class 'v' are considered.
  for (CMPSYM* s = program ? cmplstv(program) : nullptr; s; s = s->next)
    if (s->cls == 'v' && cmppdva(s, nullptr, nullptr) == arg.addr) return s;
  return nullptr;
}

std::string padded_name(const char* field) {
  // All 32 bytes must be readable, as no terminator is looked for. Trailing zeros are dropped like
  // blanks, and a blank field gives an empty string.
  int n = 32;
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == 0)) --n;
  return std::string(field, static_cast<std::size_t>(n));
}

}  // namespace qor
