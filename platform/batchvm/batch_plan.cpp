// Which programs run in batch. Two conditions, checked over the code reachable from the start
// address: every operation has a batch form (numbers, jumps, loops, LINK, arrays, storage
// outside the frame and the library's pure numeric functions), and no state can read a value
// that the state before it left in a register: every register the program writes is written
// on every path before it is read (a forward analysis of the registers surely written). Blocks
// that run one after the other for each state are checked as one sequence.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>

#include "platform/batchvm/batch.h"
#include "platform/language/functions.h"

namespace qor::platform::batchvm {
namespace {

using language::ArrayInfo;
using language::CodeUnit;
using language::Instr;
using language::Op;

// Library functions whose result depends on their arguments alone: no effects, no random
// stream, no clock.
bool pure_function(const language::LibraryFunction& f) { return f.effects == 0; }

enum class BatchForm : std::uint8_t { No, Yes, NumericArray, PureCall };

constexpr BatchForm kBatchForms[] = {
#define QOR_BATCH_FORM(name, text, batch) BatchForm::batch,
    QOR_BASE_OPS(QOR_BATCH_FORM)
#undef QOR_BATCH_FORM
};

bool has_batch_form(const Program& p, const Instr& in) {
  const auto op = static_cast<std::size_t>(language::base_op(in.op));
  switch (op < sizeof kBatchForms / sizeof kBatchForms[0] ? kBatchForms[op] : BatchForm::No) {
    case BatchForm::Yes:
      return true;
    case BatchForm::NumericArray:
      return !p.arrays[in.c].is_char;
    case BatchForm::PureCall:
      return pure_function(language::library_function(p.calls[in.a].function));
    case BatchForm::No:
      break;
  }
  return false;
}

// The numeric registers an operation reads, surely writes and may write.
struct Access {
  std::vector<int> reads, writes, may_write;
};

Access access_of(const Program& p, const Instr& in) {
  Access x;
  switch (language::base_op(in.op)) {
    case Op::Mov: case Op::Neg: case Op::Not: case Op::Log: case Op::Exp: case Op::Sqrt:
    case Op::Abs: case Op::NormCdf: case Op::AIdx: case Op::InNum:
      x.writes = {in.a};
      x.reads = {in.b};
      break;
    case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Pow: case Op::MinOp:
    case Op::MaxOp: case Op::Eq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt:
    case Op::Ge: case Op::And: case Op::Or: case Op::Mod: case Op::SumAdd:
      x.writes = {in.a};
      x.reads = {in.b, in.c};
      break;
    case Op::Jt: case Op::Jf:
      x.reads = {in.b};
      break;
    case Op::DoInit: case Op::DoTest:
      x.reads = {in.a, in.b, in.c};
      break;
    case Op::LoadX:
      x.writes = {in.a};
      break;
    case Op::StoreX:
      x.reads = {in.a};
      break;
    case Op::ALoad: {
      const ArrayInfo& arr = p.arrays[in.c];
      x.writes = {in.a};
      x.reads = {in.b};
      if (!arr.external_kind) x.reads.insert(x.reads.end(), arr.cells.begin(), arr.cells.end());
      break;
    }
    case Op::AStore: {
      const ArrayInfo& arr = p.arrays[in.c];
      x.reads = {in.a, in.b};
      if (!arr.external_kind) x.may_write = arr.cells;
      break;
    }
    case Op::CallN: {
      const language::CallSite& site = p.calls[in.a];
      for (const auto& a : site.args) x.reads.push_back(a.reg);
      x.writes = {site.dest};
      break;
    }
    default:
      break;
  }
  return x;
}

using Bits = std::vector<std::uint64_t>;
bool test(const Bits& b, int r) { return (b[r >> 6] >> (r & 63)) & 1; }
void set(Bits& b, int r) { b[r >> 6] |= std::uint64_t{1} << (r & 63); }

}  // namespace

BatchPlan batch_plan_blocks(const Program& p, const int* starts, int nstarts) {
  BatchPlan plan;
  const CodeUnit& u = p.units[0];
  const int n = static_cast<int>(u.code.size());
  const int regs = static_cast<int>(u.num_init.size());
  if (nstarts <= 0) return plan;
  const std::size_t words = (static_cast<std::size_t>(regs) + 63) / 64;
  // Reachable code of each block: every operation must have a batch form.
  std::vector<std::vector<char>> reach(static_cast<std::size_t>(nstarts));
  std::vector<char> any(n, 0);
  for (int b = 0; b < nstarts; ++b) {
    const int start = starts[b];
    if (start < 0 || start >= n) return plan;
    std::vector<char>& r = reach[static_cast<std::size_t>(b)];
    r.assign(n, 0);
    std::deque<int> todo{start};
    r[start] = 1;
    while (!todo.empty()) {
      int pc = todo.front();
      todo.pop_front();
      if (!has_batch_form(p, u.code[pc])) return plan;
      any[pc] = 1;
      for (int s : language::successors(u.code[pc], pc))
        if (s >= 0 && s < n && !r[s]) r[s] = 1, todo.push_back(s);
    }
  }
  // Registers written anywhere in the blocks (_ERROR_ by every fault); the rest keep the
  // values the frame gives them.
  Bits written(words, 0);
  std::vector<Access> acc(n);
  for (int pc = 0; pc < n; ++pc) {
    if (!any[pc]) continue;
    acc[pc] = access_of(p, u.code[pc]);
    for (int r : acc[pc].writes) set(written, r);
    for (int r : acc[pc].may_write) set(written, r);
  }
  if (p.error_symbol >= 0) set(written, p.error_symbol);
  // Registers surely written on entry to each operation: the meet over its predecessors. A
  // block starts with what every way out of the block before it surely wrote (a state that
  // fails runs no later block; one that stops does).
  Bits carried(words, 0), read_first(words, 0);
  for (int b = 0; b < nstarts; ++b) {
    const int start = starts[b];
    const std::vector<char>& r = reach[static_cast<std::size_t>(b)];
    std::vector<Bits> in(n, Bits(words, ~std::uint64_t{0}));
    std::vector<char> seen(n, 0);
    in[start] = carried;
    seen[start] = 1;
    std::deque<int> todo{start};
    while (!todo.empty()) {
      int pc = todo.front();
      todo.pop_front();
      Bits out = in[pc];
      for (int w : acc[pc].writes) set(out, w);
      for (int s : language::successors(u.code[pc], pc)) {
        if (s < 0 || s >= n) continue;
        bool changed = !seen[s];
        seen[s] = 1;
        for (std::size_t w = 0; w < words; ++w) {
          std::uint64_t m = in[s][w] & out[w];
          if (m != in[s][w]) in[s][w] = m, changed = true;
        }
        if (changed) todo.push_back(s);
      }
    }
    Bits next(words, ~std::uint64_t{0});
    for (int pc = 0; pc < n; ++pc) {
      if (!r[pc]) continue;
      for (int reg : acc[pc].reads) {
        if (reg < 0 || reg >= regs || test(in[pc], reg)) continue;
        if (test(written, reg)) return plan;
        set(read_first, reg);
      }
      // The ways out of the block: its ends, and running past the program's last operation.
      const Op op = language::base_op(u.code[pc].op);
      bool way_out = op == Op::Return || op == Op::Halt || op == Op::Stop || op == Op::Delete;
      for (int s : language::successors(u.code[pc], pc)) way_out = way_out || s >= n;
      if (!way_out) continue;
      Bits out = in[pc];
      for (int w : acc[pc].writes) set(out, w);
      for (std::size_t w = 0; w < words; ++w) next[w] &= out[w];
    }
    for (std::size_t w = 0; w < words; ++w) carried[w] |= next[w];
  }
  plan.batched = true;
  for (int reg = 0; reg < regs; ++reg) {
    if (test(written, reg)) plan.written.push_back(reg);
    if (test(read_first, reg)) plan.read_first.push_back(reg);
  }
  return plan;
}

bool batch_plan(const Program& p, int start) { return batch_plan_blocks(p, &start, 1).batched; }

}  // namespace qor::platform::batchvm
