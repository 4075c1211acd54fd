// Printing actions, to the listing or to the log: one action (a method with its source, the
// quadratic valuation or a linear transformation), the ordered transformation list, and the
// debug listings of the run's risk factors and of every variable's writers and readers.
#include "compiler/resolution.h"
#include "compiler/writer_lists.h"
#include "engine/code_tables.h"
#include "engine/methods.h"
#include "engine/parameter_matrices.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "host/log.h"

namespace qor {

namespace {

constexpr int kEngineSet = 598;

// A numbered message with one counted text, after an optional prefix on the same line.
void emit(bool to_log, const char* prefix, int number, int length, const char* text) {
  // The log gets the prefix and the message in two calls. The listing collects both in one
  // PrintLine, and nothing is written there until flush.
  if (to_log) {
    if (prefix) xpsnlog("%s", prefix);
    xpmlog(kEngineSet, number, length, text);
    return;
  }
  PrintLine line;
  if (prefix) line.add("%s", prefix);
  line.add_message(kEngineSet, number, length, text);
  line.flush();
}

// The object pointer is cast according to the action's type, so the two must agree. A method
// action without an object prints the name kept in the action record, while the other types print
// an empty name of length 0 when the object is null.
void print_action(RSKCON*, const RSKACT* a, bool to_log, bool brief, const char* prefix) {
  switch (a->type) {
    case kActionTypeMethod: {
      const auto* m = static_cast<const RSKTRN*>(a->object);
      const NameHead* name = m ? nullptr : action_method_name(a);
      emit(to_log, prefix, 2205, m ? m->name.length : name->length, m ? m->name.text : name->text);
      if (brief || !m || !m->lines) return;
      for (int i = 1; i < m->line_count - 1; ++i)
        emit(to_log, nullptr, 2206, m->lines[i].length, m->lines[i].text);
      return;
    }
    case kActionTypeDeltaGamma: {
      const auto* v = static_cast<const RSKVAR*>(a->object);
      emit(to_log, prefix, 2211, v ? v->name.length : 0, v ? v->name.text : "");
      return;
    }
    case kActionTypeLinear: {
      const auto* p = static_cast<const RSKPMX*>(a->object);
      emit(to_log, prefix, 2210, p ? p->name.length : 0, p ? p->name.text : "");
      return;
    }
    default:
      emit(to_log, prefix, 2215, 0, "");
  }
}

// The head must point to DependencyNode records, since the cast is unchecked. Numbering starts at
// 1 for each list, and an empty list prints nothing.
void print_nodes(RSKCON* con, void* head) {
  char prefix[16];
  int i = 0;
  for (auto* n = static_cast<DependencyNode*>(head); n; n = n->next) {
    xpsstr(prefix, sizeof prefix, " %2i. ", ++i);
    print_action(con, n->action, false, true, prefix);
  }
}

}  // namespace

void rskactp(RSKCON* con, const RSKACT* action, int log, int brief) {
  if (action) print_action(con, action, log != 0, brief != 0, nullptr);
}

void print_action_line(RSKCON* con, const RSKACT* action, const char* prefix) {
  print_action(con, action, false, true, prefix);
}

// Goes by the matrix's ordered array and not by the transformation list, so it shows an order only
// once numbering has filled that array. Just the first numbered entries are read.
void print_ordered(RSKCON* con, const RunResolution& r) {
  if (r.matrix.numbered == 0 || !r.matrix.ordered) {
    xpslog(" ***None*** ");
    return;
  }
  char prefix[16];
  for (int i = 0; i < r.matrix.numbered; ++i) {
    xpsstr(prefix, sizeof prefix, "  %2i. ", i + 1);
    print_action(con, r.matrix.ordered[i], true, true, prefix);
  }
}

void print_factors(RSKCON* con) {
  xpmout(kEngineSet, 2214);
  int number = 0;
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    // Other kinds are passed over before the counter moves, so the printed numbers have no gaps.
    if (v->kind != kKindFactor) continue;
    const char* type = "";
    int type_length = rskcndt(con, v->data_type, &type);
    PrintLine line;
    line.add("%3i. %*.16s %w", ++number, static_cast<int>(v->name.length), v->name.text);
    line.add("%*.10s %2i", type_length, type, static_cast<int>(v->value_length));
    // A run_word of zero or below is left out of the line.
    if (v->run_word > 0) line.add(" varno=%3i", v->run_word);
    // Each set flag adds its word in this fixed order, so a factor with only res_read and has_data
    // set ends in " ref data".
    const struct {
      bool on;
      const char* word;
    } flags[] = {{v->res_read != 0, " ref"},       {v->defined != 0, " def"},
                 {v->has_data != 0, " data"},      {v->res_constant != 0, " const"},
                 {v->res_required != 0, " req"},   {v->used_price != 0, " used_price"},
                 {v->price_arg != 0, " price_arg"}};
    for (const auto& f : flags)
      if (f.on) line.add("%s", f.word);
    line.flush();
  }
}

void print_dependencies(RSKCON* con) {
  xpmout(kEngineSet, 2201);
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    // A variable that is neither defined nor read is left out. For the rest the writers come first
    // and then the readers, each under its own message.
    if (!v->defined && !v->res_read) continue;
    xpmout(kEngineSet, 2202, v->name.length, v->name.text);
    xpmout(kEngineSet, 2203);
    if (v->has_data) xpmout(kEngineSet, 2208);
    if (v->kind == kKindInstrument) xpmout(kEngineSet, 2209);
    print_nodes(con, v->writers_head);
    xpmout(kEngineSet, 2204);
    print_nodes(con, v->readers_head);
  }
}

}  // namespace qor
