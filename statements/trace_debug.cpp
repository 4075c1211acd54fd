// TRACE and DEBUG: the run context's trace settings that the method compiler and the run
// driver consult, and its debug words. Both only change settings.
#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/rskcon.h"
#include "host/log.h"
#include "host/pool.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {
namespace {

// TRACE slots and flags.
constexpr int kMethods = 1, kFlow = 2, kVariables = 3, kStates = 4, kThread = 5;
// Slots and flags are numbered separately: slot numbers go to stmt::given and flag numbers to
// rskflag, so kMethods and kMethodsAll can both be 1.
constexpr int kMethodsAll = 1, kMethodsNone = 2, kFlowAll = 3, kFlowNone = 4, kBrief = 5,
              kDetailed = 6, kSubmits = 8, kMcsimList = 9, kMcsimDebug = 10, kMcsimPrint = 11,
              kMcsimTrace = 12;

// Replaces a name buffer of the run trace by the upper-cased names of a text list. False
// (after 598/500) when memory is short; the old buffer then stays.
bool replace_names(RSKCON* con, const RSKSLOT* slot, char** buffer, int* length) {
  // For a text list, used is the size in bytes of the packed texts, not their count. A list of
  // another kind counts as empty, and an empty list ends with a null buffer of length 0.
  int total = slot->list_kind == kPsListTexts ? slot->list.used : 0;
  QORPOOL* pool = con->current_pool;
  char* fresh = nullptr;
  if (total > 0) {
    fresh = pool ? static_cast<char*>(pool->allocate(pool, static_cast<std::size_t>(total),
                                                     kPoolPlain))
                 : nullptr;
    if (!fresh) {
      xpmlog(598, 500);
      return false;
    }
    std::memcpy(fresh, slot->list.buffer, static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i)
      fresh[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(fresh[i])));
  }
  // The old buffer goes only once the new copy is complete, and it is freed with its old length,
  // so *length must not change before this call.
  if (*buffer && pool) pool->free(pool, *buffer, static_cast<std::size_t>(*length), 0);
  *buffer = fresh;
  *length = total;
  return true;
}

// FLOW replaces the earlier choice instead of adding to it: without the ALL flag every trace is
// cleared first, then the listed words switch theirs on. A list of DEPS and PRICING leaves deps
// and price at 1 and the other five at 0. The NONE flag alone brings no words, so all seven stay
// 0.
void set_flow(RSKCON* con, const RSKSTMT* s) {
  auto& t = con->static_trace;
  unsigned char* traces[] = {&t.rfs, &t.deps, &t.order, &t.setvars, &t.transm, &t.price,
                             &t.input};
  if (rskflag(s, kFlowAll)) {
    for (unsigned char* p : traces) *p = 1;
    return;
  }
  for (unsigned char* p : traces) *p = 0;
  struct Word {
    const char* word;
    unsigned char* trace;
  };
  // PRICE and PRICING share one trace. A word that matches no entry changes nothing.
  const Word kWords[] = {{"FACTORS", &t.rfs},    {"DEPS", &t.deps},    {"RFTORDER", &t.order},
                         {"TRANS", &t.transm},   {"SETVARS", &t.setvars}, {"PRICE", &t.price},
                         {"PRICING", &t.price},  {"INPUT", &t.input}};
  stmt::each_text(s, kFlow, [&](const char* text, int) {
    for (const Word& w : kWords)
      if (strcasecmp(text, w.word) == 0) *w.trace = 1;
  });
}

}  // namespace

// Options that were not written keep their earlier settings. A failed name copy makes the result
// 1, but the remaining options are still applied.
int trace_stmt(RSKCON* con, RSKSTMT* s) {
  auto& rt = con->run_trace;
  if (const RSKSLOT* states = stmt::given(s, kStates); states && states->list.used == 2) {
    const double* v = static_cast<const double*>(states->list.buffer);
    rt.iter_from = static_cast<int>(std::trunc(v[0]));
    rt.iter_to = static_cast<int>(std::trunc(v[1]));
    // The check runs on the truncated bounds, so 5 and 5.9 pass as 5 to 5, while 5 and 3 are
    // reported and replaced by 0 to 9. The result code is not affected.
    if (rt.iter_to < rt.iter_from) {
      xpmlog(670, 1100, rt.iter_from, rt.iter_to);
      xpmlog(670, 1101);
      rt.iter_from = 0;
      rt.iter_to = 9;
    }
  }
  int rc = 0;
  // exec is 1 for all methods, 2 for none and 0 when exec_names decides. ALL wins over NONE, and
  // both win over a list.
  if (rskflag(s, kMethodsAll)) {
    rt.exec = 1;
  } else if (rskflag(s, kMethodsNone)) {
    rt.exec = 2;
  } else if (const RSKSLOT* names = stmt::given(s, kMethods); names && names->list.used > 0) {
    // The mode changes only after the names did, so a failed copy leaves the earlier mode with the
    // earlier names.
    if (replace_names(con, names, &rt.exec_names, &rt.exec_length))
      rt.exec = 0;
    else
      rc = 1;
  }
  // BRIEF wins over DETAILED; with neither, a level already chosen stays and an unset one (0)
  // becomes 1.
  if (rskflag(s, kBrief))
    rt.level = 1;
  else if (rskflag(s, kDetailed))
    rt.level = 2;
  else if (rt.level == 0)
    rt.level = 1;
  // set_flow clears before it sets, so calling it without a FLOW option would wipe the traces of
  // an earlier TRACE.
  if (rskflag(s, kFlowAll) || rskflag(s, kFlowNone) || stmt::given(s, kFlow)) set_flow(con, s);
  if (const RSKSLOT* vars = stmt::given(s, kVariables)) {
    if (!replace_names(con, vars, &rt.var_names, &rt.var_length)) rc = 1;
  }
  if (const RSKSLOT* thread = stmt::given(s, kThread); thread && thread->list.used == 1) {
    // THREAD=n traces worker n (counted from 1); THREAD=0 traces no single worker.
    int n = static_cast<int>(std::trunc(static_cast<const double*>(thread->list.buffer)[0]));
    // THREAD=3 gives threads 1 and thread_number 2. Since thread_number is 0 both for the first
    // worker and for none, threads must be consulted to tell them apart.
    rt.threads = n > 0 ? 1 : 0;
    rt.thread_number = n > 0 ? n - 1 : 0;
  }
  if (rskflag(s, kSubmits)) con->static_trace.submit = 1;
  // Each option owns one bit, so they combine: list and print together add 0xA0. Bits set by an
  // earlier TRACE stay.
  if (rskflag(s, kMcsimList)) con->static_trace.model |= 0x80;
  if (rskflag(s, kMcsimDebug)) con->static_trace.model |= 0x40;
  if (rskflag(s, kMcsimPrint)) con->static_trace.model |= 0x20;
  if (rskflag(s, kMcsimTrace)) con->static_trace.model |= 0x10;
  return rc;
}

namespace {

// DEBUG flags.
constexpr int kOn = 1, kOff = 2, kDetails = 3, kNoDetails = 4, kTimer = 31, kNoTimer = 32,
              kAll = 60;

// The debug words from environment to AF, then debug, analysis, groups and detailed.
void set_all(RSKCON* con, int value) {
  // The timer is not among these words, so neither ALL nor OFF changes it.
  int* words[] = {&con->debug,             &con->debug_analysis,   &con->debug_groups,
                  &con->debug_detailed,    &con->debug_environment, &con->debug_files,
                  &con->debug_codegen,     &con->debug_memory,     &con->debug_output,
                  &con->debug_project,     &con->debug_resolution, &con->debug_instruments,
                  &con->debug_vardefs,     &con->debug_execution,  &con->debug_af};
  for (int* w : words) *w = value;
}

// One on/off option of DEBUG, tied to its word by a member pointer so that a single loop serves
// them all. With sets_debug, switching on also raises the general debug word; switching off never
// lowers it.
struct DebugPair {
  int on, off;             // flags of the two words
  int RSKCON::*word;
  bool sets_debug;
  const char* what;        // the option's name in the notes ("Project spec": the debug word of
                           // project definitions, as the notes have always named it)
};

const DebugPair kPairs[] = {
    {5, 6, &RSKCON::debug_analysis, true, "Analysis"},
    {25, 26, &RSKCON::debug_environment, true, "Environment"},
    {9, 10, &RSKCON::debug_files, true, "File management"},
    {7, 8, &RSKCON::debug_groups, true, "Groups"},
    {11, 12, &RSKCON::debug_codegen, false, "Code generation"},
    {13, 14, &RSKCON::debug_memory, true, "Memory management"},
    {15, 16, &RSKCON::debug_output, true, "Output"},
    {17, 18, &RSKCON::debug_project, true, "Project spec"},
    {19, 20, &RSKCON::debug_resolution, true, "Resolution"},
    {27, 28, &RSKCON::debug_instruments, true, "Instruments"},
    {29, 30, &RSKCON::debug_vardefs, true, "Variable Definitions"},
    {21, 22, &RSKCON::debug_execution, true, "Execution"},
    {23, 24, &RSKCON::debug_af, false, "AF"},
};

}  // namespace

// ALL returns at once, so other flags beside it have no effect. Otherwise the first match of
// DETAILS, OFF, ON and NODETAILS is applied before the single options. OFF together with flag 9
// therefore clears every word, then sets debug_files and debug back to 1.
int debug_stmt(RSKCON* con, RSKSTMT* s) {
  xpsout("");
  if (rskflag(s, kAll)) {
    set_all(con, 1);
    xpsout("%3zAll debug options turned ON.");
    return 0;
  }
  if (rskflag(s, kDetails)) {
    con->debug_detailed = 1;
    con->debug = 1;
    xpsout("%3zDetailed debug option turned ON.");
  } else if (rskflag(s, kOff)) {
    set_all(con, 0);
    xpsout("%3zAll debug options turned OFF.");
  } else if (rskflag(s, kOn)) {
    con->debug = 1;
    xpsout("%3zDebug option turned ON.");
    // Plain ON also steps down from detailed debugging, with a note only if it was on.
    if (con->debug_detailed == 1) {
      xpsout("      Detailed debug option turned OFF.");
      con->debug_detailed = 0;
    }
  } else if (rskflag(s, kNoDetails)) {
    con->debug_detailed = 0;
    xpsout("%3zDetailed debug option turned OFF.");
  }
  for (const DebugPair& p : kPairs) {
    if (rskflag(s, p.on)) {
      con->*p.word = 1;
      if (p.sets_debug) con->debug = 1;
      xpsout("%3z%s debug option turned ON.", p.what);
    } else if (rskflag(s, p.off)) {
      con->*p.word = 0;
      xpsout("%3z%s debug option turned OFF.", p.what);
    }
  }
  if (rskflag(s, kTimer)) {
    con->timer = 1;
    xpslog("%3zTimer option turned ON.");
  } else if (rskflag(s, kNoTimer)) {
    con->timer = 0;
    xpslog("%3zTimer option turned OFF.");
  }
  return 0;
}

}  // namespace qor
