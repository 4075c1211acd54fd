// Run-time routines of the exchange-rate built-ins: REGISTER_FX registers the instrument's
// exchange-rate curve in the thread control block of the task that prices it, and GET_FX_SPOT
// gives the spot rate of a currency in the reporting currency from the calling copy's market
// state. Neither changes anything that another copy reads: the currency argument is read, never
// rewritten, and a worker takes a rate entry only as set-up resolved it.
#include <cctype>
#include <cstring>
#include <string>

#include "compiler/builtins.h"
#include "compiler/run_routines.h"
#include "records/rskcmp.h"
#include "engine/currencies.h"
#include "engine/market_state_buffer.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "run/cashflows/builtins_support.h"
#include "records/execution_block.h"

namespace qor {
namespace {

std::string code_text(const char* code) { return std::string(code, 3); }

// Registers the curve for the task that runs the calling copy; the calling task also notes
// for the base pricing that the instrument registered one.
void register_curve(RSKEXEC* exec, int copy, RSKVAR* curve) {
  if (ThreadControlBlock* block = copy_block(exec, copy)) block->registered_fx = curve;
  if (!exec->per_worker || exec->base_case) exec->base_pricing.fx_registered = 1;
}

// One argument: the exchange-rate variable the call site names (or refers to). Null after
// its message; *failed tells whether the program run fails.
RSKVAR* named_curve(RSKCON* con, const CMPCALL* call, const CMPARGS* args, bool* failed) {
  RSKLPARGH* record = site_record(call, args);
  *failed = false;
  if (!record) {
    xpmlog(598, 3928, "%REGISTER_FX");
    return nullptr;
  }
  *failed = true;
  RSKVAR* var = resolve_reference(con, record);
  if (record->is_reference && !var) return nullptr;
  std::string name = padded_name(record->name1);
  if (!var) {
    if (limited_occasion(con, kCountRegisterFx, "REGISTER_FX"))
      xpmlog(670, 3603, "fx", static_cast<int>(name.size()), name.data(), "REGISTER_FX");
    return nullptr;
  }
  if (var->role != kRoleFxRole) {
    if (limited_occasion(con, kCountRegisterFx, "REGISTER_FX"))
      xpmlog(670, 3604, static_cast<int>(name.size()), name.data(), "REGISTER_FX", "fx curve");
    return nullptr;
  }
  *failed = false;
  return var;
}

// Two arguments: the entry "<instrument currency>:<reporting currency>" of the name table of
// the reference variable the first argument names. Null after its message (the run fails).
RSKVAR* curve_of_pair(RSKCON* con, const CMPARGS* args) {
  RSKEXEC* exec = con->exec;
  std::string currency = argument_text(args->args[1]);
  std::string instrument = code_text(exec->setup.position.currency);
  std::string reporting = code_text(exec->setup.reporting);
  if (!same_name(currency.data(), static_cast<int>(currency.size()), instrument.data(), 3)) {
    xpmlog(670, 3614, static_cast<int>(currency.size()), currency.data());
    return nullptr;
  }
  std::string set = argument_text(args->args[0]);
  NameHead set_name{0, static_cast<std::uint16_t>(set.size()), set.data()};
  RSKVAR* var = set.empty() ? nullptr : rskvar(con, &set_name);
  if (!var || var->kind != kKindReference ||
      (var->data_type != kTypeArray && var->data_type != kTypeNum)) {
    xpmlog(598, 3432, "REGISTER_FX", 1, "name of reference variable");
    return nullptr;
  }
  std::string key = instrument + ":" + reporting;
  NameHead key_name{0, static_cast<std::uint16_t>(key.size()), key.data()};
  auto* entry = var->value
                    ? static_cast<RSKVAR*>(rsksym(con, static_cast<RSKTBL*>(var->value), &key_name))
                    : nullptr;
  if (!entry) {
    if (limited_occasion(con, kCountRegisterFx, "REGISTER_FX"))
      xpmlog(670, 3615, static_cast<int>(var->name.length), var->name.text, 3, instrument.data(), 3,
             reporting.data());
    return nullptr;
  }
  if (entry->role != kRoleFxRole) {
    if (limited_occasion(con, kCountRegisterFx, "REGISTER_FX"))
      xpmlog(670, 3604, static_cast<int>(entry->name.length), entry->name.text, "REGISTER_FX",
             "FX curve");
    return nullptr;
  }
  return entry;
}

}  // namespace

int rskregfx(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  RSKCON* con = call_context(call);
  RSKEXEC* exec = con ? con->exec : nullptr;
  if (!exec || !(exec->fx_registration || exec->base_pricing.fx_registration) || !args) return 0;
  if (run_failed(con)) return 1;
  RSKVAR* curve = nullptr;
  if (args->n == 1) {
    bool failed = false;
    curve = named_curve(con, call, args, &failed);
    if (!curve) return failed ? 1 : 0;
  } else if (args->n == 2) {
    curve = curve_of_pair(con, args);
    if (!curve) return 1;
  } else {
    xpmlog(670, 3601, "REGISTER_FX");
    return 0;
  }
  register_curve(exec, call->copy, curve);
  return 0;
}

int rskgetfx(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  RSKCON* con = call_context(call);
  if (run_failed(con)) return 1;
  set_number_result(args, missing_value());
  RSKEXEC* exec = con ? con->exec : nullptr;
  if (!exec || !args || args->n < 1) return 0;
  // The code is upper-cased in a copy: the argument may be a variable other copies read.
  std::string code = argument_text(args->args[0]);
  std::string reporting = code_text(exec->setup.reporting);
  if (same_name(code.data(), static_cast<int>(code.size()), reporting.data(), 3)) {
    set_number_result(args, 1.0);
    return 0;
  }
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  code.resize(3, ' ');
  RSKCUR* currency = rskcur(con, code.c_str());
  RSKCUR* report =
      exec->setup.reporting_entry ? exec->setup.reporting_entry : rskcur(con, reporting.c_str());
  if (!currency || !report) return 0;
  // Only the calling task resolves a pair that set-up left unresolved; a worker reads the
  // entry as it stands.
  bool calling_task = !exec->per_worker || exec->base_case;
  RSKFX** cell = fx_cell(con, report, currency);
  RSKFX* rate = calling_task ? find_fx(con, report, currency) : (cell ? *cell : nullptr);
  if (!rate || rate->state == kFxUnresolved || rate->state == kFxNotFound) {
    if (limited_occasion(con, kCountGetFxSpot, "GET_FX_SPOT"))
      xpmlog(670, 3808, 3, code.data(), 3, reporting.data());
    return 0;
  }
  const unsigned char* block = state_block(con, call->copy);
  double value = missing_value();
  if (block && rate->block_offset >= static_cast<std::int32_t>(sizeof(MarketStateHeader)))
    std::memcpy(&value, block + rate->block_offset, sizeof value);
  else  // a rate that cannot be had stays missing, the built-in's answer then
    (void)rskfxv(con, rate, &value);
  set_number_result(args, value);
  return 0;
}

}  // namespace qor
