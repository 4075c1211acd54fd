// The statements of one action in the run's generated program: the method's own statements
// (once per session), the label the dispatcher jumps to, the assignment of the action number to
// _RSKACT_, the trace calls, the body (a method call bracketed by array loads and stores and
// resets, a delta-gamma valuation or a linear transformation) and the return. Statements are
// built as strings of any length and pushed one at a time.
#include <cctype>
#include <cstring>
#include <string>

#include "records/actions.h"
#include "compiler/method_session.h"
#include "compiler/method_text.h"
#include "compiler/run_routines.h"
#include "engine/higher_routines.h"
#include "engine/names.h"
#include "records/program_blocks.h"
#include "compiler/resolution.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kUnknownActionType = 99;
constexpr int kTraceDetailed = 2;
constexpr const char* kValueReference = "_value_";

std::string text_of(const NameHead& n) { return std::string(n.text, n.length); }

// Pushes one statement; 0, or 1 when the session did not take it whole.
int push(RSKCMP* block, const std::string& text) {
  return rskpush(block, text.c_str(), 0, kCaptureReport) != 0 ? 1 : 0;
}

// QUAD_VALUE named in the list of traced methods (marked when the run's resolution starts).
bool quad_traced(const RSKCON* con) {
  const RunResolution* r = con->market ? con->market->resolution : nullptr;
  return r && r->quad_trace;
}

// Tracing of an action: every method, or a method the TRACE statement names (marked traced when
// the run's resolution starts); never a method that refuses it.
bool action_traced(const RSKCON* con, const RSKTRN* method) {
  bool on = con->run_trace.exec == 1 || (con->run_trace.exec == 0 && method && method->trace);
  return on && !(method && method->no_trace);
}

std::string trace_line(const RSKCON* con, bool on, int number, int kind) {
  std::string s = on ? "call _TRACE( 'ON',  '" : "call _TRACE( 'OFF', '";
  s += con->run_trace.level == kTraceDetailed ? "DETAILED" : "BRIEF";
  s += "', " + std::to_string(number) + ", '" + kBlockKindNames[kind] + "' );";
  return s;
}

// The action writes the variable; without a written list, what the method assigns.
bool writes(const RSKACT* action, const RSKREF* ref) {
  if (!action->written_head) return ref->assigned != 0;
  for (auto* n = static_cast<const WrittenNode*>(action->written_head); n; n = n->next)
    if (n->var == ref->var) return true;
  return false;
}

// Reserves one action slot per program copy and fills each with the run context, the action
// and the object the run-time routine needs; the first slot, or -1.
int reserve_slots(RSKCON* con, RSKCMP* block, RSKACT* action, void* object) {
  int first = rskaref(block);
  if (first < 0) return -1;
  for (int c = 0; c < rskcmp_copies(con); ++c) {
    ActionSlot& slot = block->slots[first + c];
    slot.con = con;
    slot.action = action;
    slot.variable = object;
  }
  return first;
}

// The kind keyword of a method kind letter for its METHOD statement, or null.
const char* kind_word(char kind) {
  if (kind == kMethodScore) return "score";
  if (kind == kMethodMitigation) return "mitigate";
  const char* text = method_kind_text(kind);
  return text[0] == '*' ? nullptr : text;
}

// The line's first word is METHOD (or STARTMETHOD): the text carries its own METHOD statement.
bool opens_method(const MethodLine& line) {
  const char* p = line.text;
  int n = line.length;
  while (n > 0 && std::isspace(static_cast<unsigned char>(*p))) ++p, --n;
  for (const char* word : {"METHOD", "STARTMETHOD"}) {
    int w = static_cast<int>(std::strlen(word));
    if (n > w && same_name(p, w, word, w) &&
        (std::isspace(static_cast<unsigned char>(p[w])) || p[w] == ';'))
      return true;
  }
  return false;
}

// Pushes the method's statements between its METHOD and ENDMETHOD statements, and records the
// lines its own text takes in the program; the number of statements refused.
int push_method_source(RSKCMP* block, RSKACT* action, RSKTRN* method) {
  int pushed = block->state == kCmpPushed ? block->statement_number - 1 : 0;
  bool own_header = method->line_count > 0 && opens_method(method->lines[0]);
  int failures = 0;
  auto put = [&](const std::string& text) {
    if (rskpush(block, text.c_str(), 0, kCaptureReport) > 0) ++failures;
  };
  if (!own_header) {
    std::string header = "method " + text_of(method->name);
    if (const char* kind = kind_word(method->kind)) header += std::string(" kind=") + kind;
    put(header + ";");
  }
  // A method stored with the places of its lines in its program is placed there, so that its
  // compile and run-time messages name the program's lines and columns; the session's own
  // numbering resumes after it.
  const bool placed = own_header && method->places;
  int* options = block->session.options;
  const int base = options[kCmpOptionLineBase], column = options[kCmpOptionColumn];
  for (int i = 0; i < method->line_count; ++i) {
    if (placed) {
      const std::int32_t* at = method->places + 3 * i;
      // A known option of the session.
      (void)rskocmp(block, kCmpOptionLineBase, cmpinf2(&block->session, 120) + 1 - at[0]);
      (void)rskocmp(block, kCmpOptionColumn, at[1]);
    }
    put(std::string(method->lines[i].text, method->lines[i].length));
  }
  if (placed) {
    // A known option of the session.
    (void)rskocmp(block, kCmpOptionLineBase, base);
    (void)rskocmp(block, kCmpOptionColumn, column);
  }
  if (!own_header) put("endmethod;");
  // The method's own lines, counted from 1 in the program's statement numbering.
  int body = own_header ? method->line_count - 2 : method->line_count;
  action->first_line = pushed + 2;
  action->last_line = action->first_line + (body > 0 ? body : 1) - 1;
  return failures;
}

// Array loads (direction 1, before the call) or stores (0, after it): a method's array that is
// compiled over the array's own values is filled from, or written back to, its element
// variables. Nothing for an action of an instrument type. 0, or 1.
int update_arrays(RSKCON* con, RSKCMP* block, RSKACT* action, RSKTRN* method, int load) {
  if (block->generation.owner) return 0;
  for (RSKREF* ref = method->parse.head; ref; ref = ref->next) {
    RSKVAR* v = ref->var;
    if (!v || !ref->symbol || ref->symbol->cls == 'a') continue;
    if (v->data_type != kTypeArray || v->lag_grid || v->lag_grid_name.length) continue;
    if (ref->access_code != kAccessElements || (!load && !ref->assigned)) continue;
    int first = reserve_slots(con, block, action, v);
    if (first < 0) return 1;
    std::string call = "call _ARRU( " + std::to_string(first) + ", " + text_of(ref->full) + ", " +
                       (load ? "1" : "0") + " );";
    if (push(block, call) != 0) return 1;
  }
  return 0;
}

// The call of a general transformation or input or pricing method, with resets and array
// loads and stores around it, and the print of traced variables the action writes.
int generate_gentrans(RSKCON* con, RSKCMP* block, RSKACT* action, RSKTRN* method, bool* trace_off) {
  int resets = 0;
  action_reset_variables(action, &resets);
  int first = -1;
  if (action->origin == kOriginTransformationSet && action->input_free != 2 && resets > 0 &&
      (first = reserve_slots(con, block, action, nullptr)) < 0)
    return 1;
  std::string slot = std::to_string(first);
  if (update_arrays(con, block, action, method, 1) != 0) return 1;
  if (first >= 0 && push(block, "call _RESET(" + slot + ", 1);") != 0) return 1;
  if (push(block, "runmethod " + text_of(method->name) + ";") != 0) return 1;
  if (first >= 0 && push(block, "call _RESET(" + slot + ", 0);") != 0) return 1;
  if (update_arrays(con, block, action, method, 0) != 0) return 1;
  if (higher.rskexec_workers(con) > 1) return 0;
  for (RSKREF* ref = method->parse.head; ref; ref = ref->next) {
    if (!ref->var || !ref->var->res_traced || !writes(action, ref)) continue;
    std::string put = "if _TRACECHECK(" + std::to_string(action->number) +
                      ") then put 'After Method " + text_of(method->name) + " ' " +
                      text_of(ref->full) + "=;";
    if (push(block, put) != 0) return 1;
    *trace_off = true;
  }
  return 0;
}

// The quadratic valuation of an instrument type: _Value_ from _DGVAL, with its own trace pair.
int generate_delta_gamma(RSKCON* con, RSKCMP* block, RSKACT* action) {
  RSKVAR* quad = con->system_vars[kSysQuadValue];
  RSKVAR* value = con->system_vars[kSysValue];
  int first = reserve_slots(con, block, action, quad);
  if (first < 0 || !value) return 1;
  bool traced = con->run_trace.exec == 1 || quad_traced(con);
  int failed = traced ? push(block, trace_line(con, true, action->number, kBlockMain)) : 0;
  // The reference of _Value_ is made in the session's memory each time the program is
  // generated, so that it never outlives the symbols it is linked to.
  auto* r = static_cast<LinkRequest*>(
      take_session_memory(block, sizeof(LinkRequest), "add elements to a list"));
  if (!r) return 1;
  r->name = const_cast<char*>(kValueReference);
  r->name_length = static_cast<std::uint16_t>(std::strlen(kValueReference));
  r->variable = value;
  r->vector = -1;
  action->value_reference = r;
  if (!rsklsym(r, kLinkNumeric, 8, 0, value->value, con, kStorageInstrument)) return 1;
  failed |= push(block, text_of(value->name) + " = _DGVAL(" + std::to_string(first) + ", " +
                            std::to_string(action->number) + ");");
  if (traced) failed |= push(block, trace_line(con, false, action->number, kBlockMain));
  return failed;
}

int generate_linear_trans(RSKCON* con, RSKCMP* block, RSKACT* action) {
  int first = reserve_slots(con, block, action, action->object);
  if (first < 0) return 1;
  return push(block, "call _LINTRANS(" + std::to_string(first) + ");");
}

// The method's blocks in the session, in the method's block order; null without blocks.
MethodBlock* method_blocks(RSKCMP* block, const RSKTRN* method) {
  MethodRecord* record = block->methods
                             ? find_method(block->methods, method->name.text, method->name.length)
                             : nullptr;
  return record ? record->blocks_head : nullptr;
}

// One labelled entry per block of the method; afterwards the action's labels are renumbered in
// block-type order, as the jump tables expect.
int generate_blocktrans(RSKCON* con, RSKCMP* block, RSKACT* action, RSKTRN* method,
                        MethodBlock* blocks, bool tracing) {
  int entry = block->block_count;
  for (MethodBlock* b = blocks; b; b = b->next) {
    int kind = b->type;
    if (rsksact(con, action, kind) != 0) return 1;
    int failed = push(block, "_RSKACT_ = " + std::to_string(action->number) + ";");
    if (tracing) failed |= push(block, trace_line(con, true, action->number, kind));
    failed |= update_arrays(con, block, action, method, 1);
    failed |= push(block, "runmethod " + text_of(method->name) + " " + kBlockKindNames[kind] + ";");
    failed |= update_arrays(con, block, action, method, 0);
    if (tracing) failed |= push(block, trace_line(con, false, action->number, kind));
    failed |= push(block, "_RSKACT_ = 0;");
    failed |= push(block, "return;");
    if (failed) return 1;
  }
  int next = entry;
  for (int kind = 0; kind < 5; ++kind) {
    if (!action->labels[kind]) continue;
    action->labels[kind] = ++next;
    block->blocks[next - 1] = action;
  }
  return 0;
}

}  // namespace

int rskgact(RSKCON* con, RSKACT* action, RSKCLS* owner) {
  RSKCMP* block = con ? con->compiler : nullptr;
  if (!block || !block->open || !action) return 1;
  std::memset(action->labels, 0, sizeof action->labels);
  action->number = 0;
  action->label[0] = 0;
  GenerationContext& g = block->generation;
  g.owner = owner;
  g.method = nullptr;
  g.action = action;
  g.in_action = 1;
  g.builtin_flags = 0;
  RSKTRN* method =
      action->type == kActionTypeMethod ? static_cast<RSKTRN*>(action->object) : nullptr;
  if (action->type == kActionTypeMethod && !method) {
    xebug("rskgact: action without method.");
    return 1;
  }
  if (method && !action->method_name.length)
    rskname(con, &action->method_name, method->name.text, method->name.length);
  bool tracing = action_traced(con, method);
  if (method) {
    g.method = method;
    g.method_kind = method->kind;
    if (!method->code_generated) {
      // The host compiler gives a name its shape when a statement first uses it, so the
      // arguments are bound before the method's statements are pushed.
      int links = link_arguments(con, method);
      int refused = push_method_source(block, action, method);
      // Pushed once per session even when it failed, so that a second action of the method
      // does not define it again.
      method->code_generated = 1;
      if (refused) return refused;
      if (links) return links;
    }
    if (MethodBlock* blocks = method_blocks(block, method))
      return generate_blocktrans(con, block, action, method, blocks, tracing);
  }
  if (rsksact(con, action, kBlockMain) != 0) return 1;
  if (push(block, "_RSKACT_ = " + std::to_string(action->number) + ";") != 0) return 1;
  int failed = tracing ? push(block, trace_line(con, true, action->number, kBlockMain)) : 0;
  bool trace_off = tracing;
  int body;
  switch (action->type) {
    case kActionTypeMethod:
      body = generate_gentrans(con, block, action, method, &trace_off);
      break;
    case kActionTypeDeltaGamma:
      body = generate_delta_gamma(con, block, action);
      break;
    case kActionTypeLinear:
      body = generate_linear_trans(con, block, action);
      break;
    default:
      xebug("rskgact: bad action type %i.", action->type);
      return kUnknownActionType;
  }
  if (body == 0 && trace_off)
    failed |= push(block, trace_line(con, false, action->number, kBlockMain));
  failed |= push(block, "_RSKACT_ = 0;");
  failed |= push(block, "return;");
  return body ? body : failed;
}

}  // namespace qor
