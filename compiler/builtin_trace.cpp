// Run-time routines of the trace built-ins: _TRACECHECK tells the generated code whether this
// run is traced (the traced worker, the TRACE state range); _TRACE brackets a method block's
// execution with its starting and finishing lines and switches the program's trace options.
#include <cctype>
#include <cstring>

#include "records/actions.h"
#include "compiler/builtins.h"
#include "compiler/run_routines.h"
#include "records/rskcmp.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "host/compiler.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kOptionTrace = 2, kOptionDetail = 3;
constexpr int kActionDeltaGamma = 4;

// A character argument's text without trailing blanks.
int text_length(const CMPARG& a) {
  const char* t = static_cast<const char*>(a.addr);
  // A null address counts as length zero, so the loop never reads through it. Blanks and zero
  // bytes are both stripped: "ON  " gives 2.
  int n = t ? a.length : 0;
  while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == 0)) --n;
  return n;
}

// Whether the method of an action is one the TRACE statement's list names.
bool method_selected(const RSKCON* con, const RSKACT* action) {
  const NameHead* name = action_method_name(action);
  if (!name || !con->run_trace.exec_names) return false;
  // The list is packed names, each followed by a zero byte, exec_length bytes in all: in
  // "AB\0CD\0" (6 bytes) p steps from 0 to 3 to 6. strnlen stops at end, so the last name needs no
  // terminator.
  const char* p = con->run_trace.exec_names;
  const char* end = p + con->run_trace.exec_length;
  while (p < end) {
    int n = static_cast<int>(strnlen(p, end - p));
    // Lengths must agree before characters are compared. Only the method's name is raised to upper
    // case, so a list entry holding lower-case letters matches nothing.
    bool same = n == name->length;
    for (int i = 0; same && i < n; ++i)
      same = p[i] == std::toupper(static_cast<unsigned char>(name->text[i]));
    if (same) return true;
    p += n + 1;
  }
  return false;
}

}  // namespace

bool method_traced(const RSKCON* con, const RSKACT* action) {
  // 1 selects every method and 0 consults the name list; any other value selects none.
  return con->run_trace.exec == 1 || (con->run_trace.exec == 0 && method_selected(con, action));
}

bool trace_applies(RSKCON* con, const CMPPGM* program) {
  if (!con || !program) return false;
  // When workers have no copies of their own, every copy qualifies. Otherwise threads must be set
  // and the copy must be the chosen one.
  bool worker = !higher.rskexec_per_worker(con) ||
                (con->run_trace.threads && program->copy == con->run_trace.thread_number);
  double state = program->runtime.state;
  // Both ends are included: a range of 2 to 4 traces states 2, 3 and 4.
  return worker && state >= con->run_trace.iter_from && state <= con->run_trace.iter_to;
}

int rsktrcc(CMPCALL* call, CMPARGS* args, CMPPGM* program, void*, void*) {
  double traced = trace_applies(call_context(call), program) ? 1 : 0;
  if (args->result.addr) std::memcpy(args->result.addr, &traced, sizeof traced);
  return 0;
}

int rsktrc(CMPCALL* call, CMPARGS* args, CMPPGM* program, void*, void*) {
  RSKCMP* block = call_block(call);
  RSKCON* con = call_context(call);
  if (!con || args->n < 4 || !trace_applies(con, program)) return 0;
  int label = static_cast<int>(number_argument(args->args[2]));
  // Labels count from 1 and the table from 0, so label 3 reads blocks[2]. A label out of range
  // leaves action null, and the call ends quietly.
  RSKACT* action = label >= 1 && label <= block->block_count ? block->blocks[label - 1] : nullptr;
  // With exec 0, a delta-gamma action is traced even when the list does not name its method.
  bool traced = action && (method_traced(con, action) ||
                           (con->run_trace.exec == 0 && action->type == kActionDeltaGamma));
  if (!traced) return 0;
  const char* word = static_cast<const char*>(args->args[0].addr);
  // The length test comes first, so both characters exist when read. Any other word, such as
  // "OFF", takes the finishing path.
  bool on = text_length(args->args[0]) >= 2 &&
            std::toupper(static_cast<unsigned char>(word[0])) == 'O' &&
            std::toupper(static_cast<unsigned char>(word[1])) == 'N';
  const char* detail_text = static_cast<const char*>(args->args[1].addr);
  bool detail = text_length(args->args[1]) > 0 &&
                std::toupper(static_cast<unsigned char>(detail_text[0])) == 'D';
  int kind = get_block(static_cast<const char*>(args->args[3].addr), text_length(args->args[3]));
  // get_block answers 5 for an unknown block name, which must not index the table.
  const char* block_name = kind < 5 ? kBlockKindNames[kind] : "";
  const NameHead* method = action_method_name(action);
  bool quad = action->type == kActionDeltaGamma;
  bool per_worker = higher.rskexec_per_worker(con);
  cmpodsi(program);
  // The starting call returns with this destination still set; the finishing call puts back 0.
  if (per_worker) cmpdest(program, -program->worker_run);
  if (on) {
    cmpodse(program);
    if (quad)
      xpsout("--- Method QUAD_VALUE Starting.");
    else
      xpsout("--- Method %*s(%s) Execution Starting.", static_cast<int>(method->length),
             method->text, block_name);
    if (detail) cmpopts(program, kOptionDetail, 1);
    cmpopts(program, kOptionTrace, 1);
    return 0;
  }
  if (quad)
    xpsout("--- Method QUAD_VALUE Execution Finished.");
  else
    xpsout("--- Method %*s(%s)  Execution Finished.", static_cast<int>(method->length),
           method->text, block_name);
  cmpodse(program);
  // Detail is cleared only if the finishing call also passes a D word, so both calls of a pair
  // must agree on it.
  if (detail) cmpopts(program, kOptionDetail, 0);
  cmpopts(program, kOptionTrace, 0);
  if (per_worker) cmpdest(program, 0);
  return 0;
}

}  // namespace qor
