// Fusion of common pairs of operations (the pairs are listed in bytecode.h), and where control
// goes after an operation. After a unit is generated, each operation that a fusable partner
// follows takes the fused operation. The partner keeps its place, so jumps to it, the places of
// notes and the batch mode (which runs the base operations) see the code as it was generated.
#include "platform/language/compiler_internal.h"

namespace qor::platform::language {
namespace {

struct Pair {
  Op first, second, fused;
};

constexpr Pair kPairs[] = {
#define QOR_PAIR(a, b) {Op::a, Op::b, Op::a##_##b},
    QOR_FUSED_PAIRS(QOR_PAIR)
#undef QOR_PAIR
};

// Every operation's first operation, by table.
struct BaseTable {
  Op first[static_cast<int>(Op::Count_)];
  constexpr BaseTable() : first() {
    for (int i = 0; i < static_cast<int>(Op::Count_); ++i) first[i] = static_cast<Op>(i);
    for (const Pair& p : kPairs) first[static_cast<int>(p.fused)] = p.first;
  }
};
constexpr BaseTable kBase;

}  // namespace

Op base_op(Op op) { return kBase.first[static_cast<int>(op)]; }

std::vector<int> successors(const Instr& in, int pc) {
  switch (base_op(in.op)) {
    case Op::Jmp: case Op::Loop:
      return {in.a};
    case Op::Jt: case Op::Jf: case Op::Link:
      return {in.a, pc + 1};
    case Op::DoTest:
      return {in.d, pc + 1};
    case Op::Return: case Op::Halt: case Op::Stop: case Op::Delete: case Op::Abort:
    case Op::RetNum: case Op::RetStr:
      return {};
    default:
      return {pc + 1};
  }
}

void fuse_pairs(CodeUnit& unit) {
  std::vector<Instr>& code = unit.code;
  for (std::size_t pc = 0; pc + 1 < code.size(); ++pc) {
    Op a = base_op(code[pc].op), b = base_op(code[pc + 1].op);
    // An installed call shares Call's operation; only plain operations fuse.
    if (code[pc].flags != 0 || code[pc + 1].flags != 0) continue;
    for (const Pair& p : kPairs)
      if (p.first == a && p.second == b) {
        code[pc].op = p.fused;
        break;
      }
  }
}

}  // namespace qor::platform::language
