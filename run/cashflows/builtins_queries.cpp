// Run-time routines of the query built-ins: OUTV_ELEM (one statistic of one element of an
// output variable), ANALYSIS_INFO (the current analysis's name and kind) and MLEVEL (the
// measurement level of a variable).
#include <algorithm>
#include <cstring>
#include <string>

#include "records/analysis_record.h"
#include "compiler/builtins.h"
#include "compiler/run_routines.h"
#include "records/rskcmp.h"
#include "engine/analysis_kinds.h"
#include "engine/code_tables.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "run/cashflows/builtins_support.h"
#include "records/execution_block.h"

namespace qor {
namespace {

// Three run-time entry points answer queries from user methods, and each reads engine records
// reached through the call's context. rskoutve builds an element name, chooses a statistics table
// by run state and reads one value with the two helpers here. rskant writes its answers back into
// the caller's arguments, while rskmlvl traces an argument's storage to a variable and returns
// text. rskoutve and rskmlvl set a missing or blank result first, so their early returns leave a
// defined answer.
const OutputElementStatistics* find_statistic(const OutputStatisticsTable* table,
                                              const std::string& name) {
  for (int i = 0; table && i < table->count; ++i) {
    const OutputElementStatistics& s = table->entries[i];
    if (same_name(s.name, s.length, name.data(), static_cast<int>(name.size()))) return &s;
  }
  return nullptr;
}

// The position of a statistic keyword (same length, any case); -1 when unknown.
int statistic_position(const std::string& keyword) {
  // The position found here later indexes a statistic's values array, so the keyword table and
  // that array must keep the same order.
  for (int k = 0; k < kOutputStatistics; ++k) {
    int n = static_cast<int>(std::strlen(kOutputStatisticKeywords[k]));
    if (same_name(keyword.data(), static_cast<int>(keyword.size()), kOutputStatisticKeywords[k], n))
      return k;
  }
  return -1;
}

}  // namespace

int rskoutve(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  set_number_result(args, missing_value());
  RSKCON* con = call_context(call);
  RSKEXEC* exec = con ? con->exec : nullptr;
  if (run_failed(con)) return 1;
  if (!exec || !args || args->n < 2) return 0;
  std::string name = argument_text(args->args[1]);
  NameHead head{0, static_cast<std::uint16_t>(name.size()), name.data()};
  RSKVAR* var = name.empty() ? nullptr : rskvar(con, &head);
  if (!var) {
    xpmlog(670, 3618, static_cast<int>(name.size()), name.data());
    return 0;
  }
  if (var->data_type != kTypeArray) return 0;
  double at = argument_given(args, 2) ? argument_number(args->args[2]) : missing_value();
  // The fraction is dropped before the range check: 2.9 selects element 2, 0.5 becomes 0 and is
  // rejected. An omitted or missing index means element 1.
  double index = missing_number(at) ? 1 : static_cast<double>(static_cast<long long>(at));
  if (index < 1 || index > var->dimension) {
    xpmlog(670, 3620, static_cast<int>(index), static_cast<int>(var->name.length), var->name.text);
    return 0;
  }
  // The key uses the variable's stored name, not the caller's spelling, and the 1-based number:
  // element 2 of LOSS is looked up as "LOSS_2".
  std::string element(var->name.text, var->name.length);
  element += "_" + std::to_string(static_cast<long long>(index));
  bool post_price = exec->run_state == 'R';
  const OutputElementStatistics* s =
      find_statistic(post_price ? exec->post_price_values : exec->output_statistics, element);
  if (!s) return 0;
  int k = statistic_position(argument_text(args->args[0]));
  // The post-price table answers for two statistics only; any other keyword leaves the result
  // missing without a message.
  if (k < 0 || (post_price && k != kStatMtm && k != kStatValue)) return 0;
  set_number_result(args, s->values[k]);
  return 0;
}

int rskant(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  RSKCON* con = call_context(call);
  const RSKANL* analysis = con && con->analysis ? con->analysis->analysis : nullptr;
  if (!analysis) {
    xpmlog(598, 3928, "ANALYSIS_INFO");
    return 1;
  }
  if (args && args->n >= 1)
    store_text_argument(args->args[0], analysis->name.text, analysis->name.length);
  if (args && args->n >= 2) {
    const char* label = nullptr;
    // The label comes back through the pointer and its length as the return value. If the pointer
    // stays null, length 0 is passed on and the argument is filled with blanks.
    int length = rskcsat(con, analysis->kind, &label);
    store_text_argument(args->args[1], label ? label : "", label ? length : 0);
  }
  return 0;
}

int rskmlvl(CMPCALL* call, CMPARGS* args, CMPPGM* program, void*, void*) {
  if (!args) return 0;
  set_text_result(args->result, "", 0);
  RSKCON* con = call_context(call);
  if (!con || args->n < 1) return 0;
  // The argument's name: the program symbol whose storage it is, else the engine variable
  // whose storage the compiled program was bound to.
  NameHead head{};
  if (const CMPSYM* sym = argument_symbol(program, args->args[0])) {
    head = NameHead{0, static_cast<std::uint16_t>(sym->name_len), const_cast<char*>(sym->name)};
  } else {
    // The storage address identifies the variable. Testing v->value first keeps a null argument
    // address from matching a variable that has no storage.
    for (RSKVAR* v = con->variables_head; v && !head.length; v = v->next)
      if (v->value && v->value == args->args[0].addr)
        head = NameHead{0, v->name.length, v->name.text};
  }
  // Both paths yield only a name, so the variable is found again by name; a program symbol with no
  // engine variable leaves the result blank.
  VariableListNode* node = head.length ? rskvf(con, &head) : nullptr;
  if (!node || !node->var) return 0;
  const char* level = node->var->measurement == 1   ? "Ratio"
                      : node->var->measurement == 2 ? "Interval"
                                                    : "Undefined";
  set_text_result(args->result, level, static_cast<int>(std::strlen(level)));
  return 0;
}

}  // namespace qor
