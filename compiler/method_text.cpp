// The three programs a run generates: the input program of READ, the transformation program
// (project actions and risk-factor transformations in sequence order) and the pricing program
// (counterparty, mitigation, pricing, project, post-var and post-price actions), each in a
// fresh compile session that declares the action selector _RSKACT_ and ends with the end
// marker.
#include "compiler/method_text.h"

#include <algorithm>
#include <cstring>

#include "records/actions.h"
#include "compiler/method_session.h"
#include "compiler/resolution.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "credit/counterparty_scoring.h"
#include "credit/mitigation_run.h"
#include "host/compiler.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
// Host symbol flags of the action selector: bound storage (first byte), engine-owned (second).
constexpr unsigned char kSelectorFlags0 = 0x22, kSelectorFlags1 = 0x80;

void set_phase(RSKCON* con, char letter) {
  if (RSKCMP* block = con->compiler; block && block->methods) block->methods->phase = letter;
}

RSKCLS* first_type(RSKCON* con) {
  return con->instrument_block ? static_cast<RSKCLS*>(con->instrument_block->types_head) : nullptr;
}

// The run's resolution, or null before the run resolved anything.
const RunResolution* resolution(RSKCON* con) {
  return con->market ? con->market->resolution : nullptr;
}

// Generates every action of one of the run's lists; the largest code.
int generate_list(RSKCON* con, ActionList RunResolution::*list) {
  const RunResolution* r = resolution(con);
  int rc = 0;
  for (RSKACT* a = r ? (r->*list).head : nullptr; a; a = a->next)
    rc = std::max(rc, rskgact(con, a, nullptr));
  return rc;
}

// Ends the program's source; 1 when the end marker was not taken or no session is open.
int end_program(RSKCON* con) {
  RSKCMP* block = con->compiler;
  if (!block->open || !block->session.program) return 1;
  return end_program_source(block) != 0 ? 1 : 0;
}

}  // namespace

int rskgen0(RSKCON* con) {
  if (!con) return 1;
  int echo = con->debug_codegen || con->debug_execution ? 1 : 0;
  int rc = rskicmp(echo, 0, con, 1);
  if (rc != 0) return rc;
  RSKCMP* block = con->compiler;
  // Every method's statements are pushed again in the new session.
  if (con->market)
    for (auto* m = static_cast<RSKTRN*>(con->market->methods_head); m; m = m->next)
      m->code_generated = 0;
  set_phase(con, kPhaseNone);
  if (!block->methods) return 1;
  // Every program copy sets the selector as it runs: copy 0 in the session block (where the
  // run-time error messages read it), each other copy in a word of its own, so that workers
  // running their copies at the same time write no storage another worker writes.
  const int copies = program_copies(con);
  double* own = copies > 1 ? static_cast<double*>(take_session_memory(
                                 block, sizeof(double) * static_cast<std::size_t>(copies - 1),
                                 "action selectors"))
                           : nullptr;
  if (copies > 1 && !own) return 1;
  int length = static_cast<int>(std::strlen(kActionSelector));
  for (int c = 0; c < copies; ++c) {
    CMPSYM* selector = cmpsymd(kActionSelector, length, 'v', 'n', rskcmpg(con, c));
    if (!selector) return 1;
    selector->data = c == 0 ? &block->methods->action_number : own + (c - 1);
    selector->binding = 'a';
    selector->length = 8;
    selector->flags[0] |= kSelectorFlags0;
    selector->flags[1] |= kSelectorFlags1;
  }
  return 0;
}

int generate_classmethods(RSKCON* con, int phase) {
  if (phase != kClassInput && phase != kClassPricing) {
    xebug("rskgen: bad action code");
    return 1;
  }
  int rc = 0;
  for (RSKCLS* t = first_type(con); t; t = t->next) {
    if (phase == kClassInput) {
      for (int i = 0; i < t->input_count && i < kMaxInputActions; ++i)
        if (t->inputs[i].set) rc = std::max(rc, rskgact(con, &t->input_actions[i], t));
    } else if (t->in_use && t->price.set) {
      rc = std::max(rc, rskgact(con, &t->price_action, t));
    }
  }
  return rc;
}

void trace_methods(RSKCON* con, int phase) {
  xpmout(kEngineSet, phase == kClassPricing ? 2218 : 2219);
  int number = 0;
  auto list = [&](const RSKACT* action) {
    char prefix[16];
    xpsstr(prefix, sizeof prefix, "  %2i. ", ++number);
    print_action_line(con, action, prefix);
  };
  for (RSKCLS* t = first_type(con); t; t = t->next) {
    if (!t->in_use) continue;
    if (phase == kClassPricing) {
      if (t->price.set) list(&t->price_action);
      continue;
    }
    for (int i = 0; i < t->input_count && i < kMaxInputActions; ++i)
      if (t->inputs[i].set) list(&t->input_actions[i]);
  }
  if (number == 0) xpsout("  *** none ***");
  xpsout(" ");
}

int rskgen1(RSKCON* con) {
  if (!con || !con->compiler) return 1;
  if (con->static_trace.input) trace_methods(con, kClassInput);
  int rc = generate_classmethods(con, kClassInput);
  rc = std::max(rc, end_program(con));
  set_phase(con, kPhaseInput);
  return rc;
}

int rskgen2(RSKCON* con) {
  if (!con || !con->compiler) return 1;
  // A project action that fails fails the program as a transformation does.
  int rc = generate_list(con, &RunResolution::projects);
  const RunResolution* r = resolution(con);
  for (int i = 0; r && r->matrix.ordered && i < r->matrix.numbered; ++i)
    if (RSKACT* a = r->matrix.ordered[i]) rc = std::max(rc, rskgact(con, a, nullptr));
  rc = std::max(rc, end_program(con));
  set_phase(con, kPhaseTransformation);
  return rc;
}

int rskgen3(RSKCON* con) {
  if (!con || !con->compiler) return 1;
  RSKCMP* block = con->compiler;
  if (con->static_trace.price) trace_methods(con, kClassPricing);
  int rc = rskmcmp_init(con);
  struct Group {
    char letter;
    int (*generate)(RSKCON*);
  } const groups[] = {
      {kGroupCounterparty, &rskgencpty},
      {kGroupMitigation, &rskgenmitigation},
      {kGroupPricing, [](RSKCON* c) { return generate_classmethods(c, kClassPricing); }},
      {kGroupProject, [](RSKCON* c) { return generate_list(c, &RunResolution::projects); }},
      {kGroupPostVar, [](RSKCON* c) { return generate_list(c, &RunResolution::post_var); }},
      {kGroupPostPrice, [](RSKCON* c) { return generate_list(c, &RunResolution::post_price); }},
  };
  for (const Group& g : groups) {
    block->generation.group = g.letter;
    rc = std::max(rc, g.generate(con));
  }
  rc = std::max(rc, rskmcmp_final(con));
  rc = std::max(rc, end_program(con));
  if (getOutVarDeps(con, block) != 0) return 1;
  set_phase(con, kPhasePricing);
  return rc;
}

}  // namespace qor
