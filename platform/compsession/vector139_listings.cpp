// Routine vector 139, listings of a compiled program: its generated code, one line per
// operation of each unit (cmppsts), and the dependencies of its assigned variables (cmppdep).
#include <string>

#include "host/log.h"
#include "platform/compsession/vector139_state.h"

namespace qor {
namespace {

using platform::language::Op;

// The names of the operations, in the order of Op.
const char* const kOpNames[] = {
#define QOR_BASE_NAME(name, text, batch) text,
    QOR_BASE_OPS(QOR_BASE_NAME)
#undef QOR_BASE_NAME
#define QOR_FUSED_NAME(first, second) #first "+" #second,
    QOR_FUSED_PAIRS(QOR_FUSED_NAME)
#undef QOR_FUSED_NAME
    "NATIVE",
};
// Op values index this table directly, so its order must match the enum's; the check catches only
// a differing count, not two swapped names.
static_assert(sizeof kOpNames / sizeof kOpNames[0] == static_cast<std::size_t>(Op::Count_),
              "every operation has its name");

}  // namespace

// Positions restart at 0 in each unit, while cmpgetl answers a position plus one, so its address 6
// is position 5 here.
int cmppsts(CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  if (!st || !st->program) return 1;
  for (const auto& unit : st->program->units) {
    xpsout("Unit %s", unit.name.c_str());
    for (std::size_t pc = 0; pc < unit.code.size(); ++pc) {
      const auto& in = unit.code[pc];
      // Places may be fewer than operations; an operation past their end prints a default Place.
      const auto& at = pc < unit.places.size() ? unit.places[pc] : platform::language::Place{};
      xpsout("%6i  %-14s %6i %6i %6i %6i   %i:%i", static_cast<int>(pc),
             kOpNames[static_cast<int>(in.op)], in.a, in.b, in.c, in.d, at.line, at.column);
    }
  }
  return 0;
}

int cmppdep(CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  if (!st || st->deps.empty()) return 1;
  // The map holds direct sources only, so cmpdeps follows them on: if A uses B and B uses C, the
  // line for A lists B and C.
  for (const auto& [target, direct] : st->deps) {
    (void)direct;
    // cmpdeps reads only the name and program of a symbol, so a zeroed one on the stack serves;
    // the nodes it answers belong to the program's state.
    CMPSYM probe{};
    int n = static_cast<int>(std::min<std::size_t>(target.size(), sizeof probe.name - 1));
    target.copy(probe.name, n);
    probe.name_len = n;
    probe.program = program;
    std::string names;
    for (CMPDEP* d = cmpdeps(&probe); d; d = cmpndep(d))
      names += (names.empty() ? "" : " ") + std::string(d->name, d->name_len);
    xpsout("%-16s %s", target.c_str(), names.c_str());
  }
  return 0;
}

int cmppsbt(CMPPGM* program) {
  if (!cmp_state(program)) return 1;
  CMPSYM* head = cmplstv(program);
  if (!head) return 1;
  auto class_word = [](char cls) {
    switch (cls) {
      case 'v': return "variable";
      case 'a': return "array";
      case 'm': return "matrix";
      case 's': return "structure";
      case 't': return "temporary";
      case 'l': return "literal";
      default: return "other";
    }
  };
  xpsout("%-32s %-9s %-4s %6s %6s", "Symbol", "Class", "Type", "Length", "Slot");
  // A negative slot marks a symbol that cmp_frame_of skips when it sets up a copy's frame.
  for (CMPSYM* s = head; s; s = s->next)
    xpsout("%-32.*s %-9s %-4s %6i %6i", s->name_len, s->name, class_word(s->cls),
           s->type == 'c' ? "char" : "num", s->length, s->slot);
  return 0;
}

}  // namespace qor
