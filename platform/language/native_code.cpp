// Straight runs of numeric operations compiled to x86-64 machine code. A run (no jump into it,
// no jump, call or text operation inside) becomes one function fn(R, B): the operations compute
// in machine registers, and a result reaches its register in R only where something may read
// it from there. When a rare path is needed, fn stores what the machine registers hold unstored
// and returns the address of an operation not yet run (the one that needs it, or the start of
// its group: see RunCompiler), and the VM runs on from there with its own handlers, so missing
// values, notes and messages behave as without machine code. The operations are the VM's fast
// paths, one for one, and the math routines are the same as the VM's and the batch mode's
// lanes, so results are the same bits. Elsewhere than x86-64 (or where no executable memory is
// had) the VM runs the bytecode alone.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/language/compiler_internal.h"
#include "platform/language/functions.h"
#include "support/numeric/vector_math.h"

#if defined(__x86_64__) && defined(__linux__)
#include <sys/mman.h>
#define QOR_NATIVE_CODE 1
#endif

namespace qor::platform::language {

#ifdef QOR_NATIVE_CODE
namespace {

// The math routines called from machine code (the lanes' kernels, one value at a time), each
// with its kernel inlined whole: no further call between the machine code and the kernel.
#define QOR_NATIVE_KERNEL __attribute__((flatten))
QOR_NATIVE_KERNEL double native_log(double x) { return vmath::log_lane(x); }
QOR_NATIVE_KERNEL double native_exp(double x) { return vmath::exp_lane(x); }
QOR_NATIVE_KERNEL double native_normal_cdf(double x) { return vmath::normal_cdf_lane(x); }
double native_mod(double x, double y) { return mod_remainder(x, y); }

bool supported(Op op) {
  switch (op) {
    case Op::Mov: case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Neg:
    case Op::Log: case Op::Exp: case Op::Sqrt: case Op::Abs: case Op::NormCdf: case Op::Mod:
    case Op::LoadX: case Op::StoreX:
      return true;
    default:
      return false;
  }
}

// Addresses that control may reach other than from the operation before: the start, every
// place an operation goes to other than the next one, LINK's return place, and the labels.
std::vector<char> entry_points(const Program& p, const CodeUnit& u, bool main_unit) {
  std::vector<char> entry(u.code.size() + 1, 0);
  entry[0] = 1;
  auto mark = [&](int pc) {
    if (pc >= 0 && pc <= static_cast<int>(u.code.size())) entry[pc] = 1;
  };
  for (std::size_t pc = 0; pc < u.code.size(); ++pc) {
    const int next = static_cast<int>(pc) + 1;
    const bool link = base_op(u.code[pc].op) == Op::Link;
    for (int to : successors(u.code[pc], static_cast<int>(pc)))
      if (to != next || link) mark(to);
  }
  if (main_unit)
    for (const LabelEntry& l : p.labels) mark(l.pc);
  return entry;
}

// x86-64 encoding of the few instructions the runs need. R is held in rbx, B in rbp, the bases
// of external storage used more than once in r13-r15; xmm1 is scratch, xmm2 holds zero (made
// when needed), xmm0 and xmm3-xmm15 keep values of registers.
class Emitter {
 public:
  std::vector<std::uint8_t> code;

  static constexpr int kRax = 0, kRcx = 1, kRdx = 2, kRbx = 3, kRbp = 5, kR12 = 12;

  void byte(int b) { code.push_back(static_cast<std::uint8_t>(b)); }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) byte((v >> (8 * i)) & 0xff);
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) byte((v >> (8 * i)) & 0xff);
  }
  // prefix, REX (for xmm8-15), 0F opcode, ModRM register-register.
  void sse_rr(int prefix, int opcode, int reg, int rm) {
    if (prefix) byte(prefix);
    int rex = 0x40 | ((reg >> 3) << 2) | (rm >> 3);
    if (rex != 0x40) byte(rex);
    byte(0x0f);
    byte(opcode);
    byte(0xc0 | ((reg & 7) << 3) | (rm & 7));
  }
  // prefix, REX, 0F opcode, ModRM [base + disp32]; any base but rsp and r12 (no SIB byte).
  void sse_rm(int prefix, int opcode, int reg, int base, std::int32_t disp) {
    if (prefix) byte(prefix);
    int rex = 0x40 | ((reg >> 3) << 2) | (base >> 3);
    if (rex != 0x40) byte(rex);
    byte(0x0f);
    byte(opcode);
    byte(0x80 | ((reg & 7) << 3) | (base & 7));
    u32(static_cast<std::uint32_t>(disp));
  }
  void load(int xmm, int base, std::int32_t disp) { sse_rm(0xf2, 0x10, xmm, base, disp); }
  void store(int xmm, int base, std::int32_t disp) { sse_rm(0xf2, 0x11, xmm, base, disp); }
  void movapd(int dst, int src) {
    if (dst != src) sse_rr(0x66, 0x28, dst, src);
  }
  void arith(int opcode, int dst, int src) { sse_rr(0xf2, opcode, dst, src); }
  void arith_m(int opcode, int dst, int base, std::int32_t disp) {
    sse_rm(0xf2, opcode, dst, base, disp);
  }
  void ucomisd(int a, int b) { sse_rr(0x66, 0x2e, a, b); }
  void ucomisd_m(int a, int base, std::int32_t disp) { sse_rm(0x66, 0x2e, a, base, disp); }
  void xorpd(int a, int b) { sse_rr(0x66, 0x57, a, b); }
  // mov rax, imm64; movq xmm, rax
  void constant(int xmm, std::uint64_t bits) {
    byte(0x48);
    byte(0xb8);
    u64(bits);
    byte(0x66);
    byte(0x48 | ((xmm >> 3) << 2));
    byte(0x0f);
    byte(0x6e);
    byte(0xc0 | ((xmm & 7) << 3));
  }
  // mov reg, [rbp + disp32] (reg rax or r8-r15)
  void load_pointer(int reg, std::int32_t disp) {
    byte(0x48 | ((reg >> 3) << 2));
    byte(0x8b);
    byte(0x80 | ((reg & 7) << 3) | kRbp);
    u32(static_cast<std::uint32_t>(disp));
  }
  // test reg, reg
  void test(int reg) {
    byte(0x48 | ((reg >> 3) << 2) | (reg >> 3));
    byte(0x85);
    byte(0xc0 | ((reg & 7) << 3) | (reg & 7));
  }
  void push(int reg) {
    if (reg >> 3) byte(0x41);
    byte(0x50 | (reg & 7));
  }
  void pop(int reg) {
    if (reg >> 3) byte(0x41);
    byte(0x58 | (reg & 7));
  }
  void call(const void* fn) {
    byte(0x48);
    byte(0xb8);
    std::uint64_t a;
    std::memcpy(&a, &fn, sizeof a);
    u64(a);
    byte(0xff);
    byte(0xd0);
  }
  // A conditional jump (0F cc) to a place patched later: returns where its offset lies.
  int jcc(int cc) {
    byte(0x0f);
    byte(cc);
    int at = static_cast<int>(code.size());
    u32(0);
    return at;
  }
  // An unconditional jump to a place patched later: returns where its offset lies.
  int jmp() {
    byte(0xe9);
    int at = static_cast<int>(code.size());
    u32(0);
    return at;
  }
  // movsd [rsp + disp8] <- xmm, or xmm <- [rsp + disp8] (the stack area a slow path uses).
  void stack_store(int xmm, int disp) { stack_rm(0x11, xmm, disp); }
  void stack_load(int xmm, int disp) { stack_rm(0x10, xmm, disp); }
  // sub rsp, imm32 / add rsp, imm32
  void stack_adjust(int bytes) {
    byte(0x48);
    byte(0x81);
    byte(bytes > 0 ? 0xec : 0xc4);
    u32(static_cast<std::uint32_t>(bytes > 0 ? bytes : -bytes));
  }
  // cvttsd2si r64, xmm (truncated; 2^63 marks a value out of range or not a number)
  void to_integer(int gpr, int xmm) { integer_sse(0x2c, gpr, xmm); }
  // cvtsi2sd xmm, r64
  void from_integer(int xmm, int gpr) { integer_sse(0x2a, xmm, gpr); }
  // cmp r64, sign-extended low 32 bits of r64 (through rdx): equal when the value fits 32 bits.
  void compare_with_int32(int gpr) {
    byte(0x48), byte(0x63), byte(0xc0 | (kRdx << 3) | gpr);  // movsxd rdx, e<gpr>
    byte(0x48), byte(0x39), byte(0xc0 | (gpr << 3) | kRdx);  // cmp rdx, <gpr>
  }
  // rdx = rax % rcx, the remainder with the sign of rax (cqo; idiv rcx)
  void remainder_rax_rcx() {
    byte(0x48), byte(0x99);
    byte(0x48), byte(0xf7), byte(0xf9);
  }
  void patch(int at, int target) {
    std::uint32_t rel = static_cast<std::uint32_t>(target - (at + 4));
    std::memcpy(&code[at], &rel, 4);
  }
  int here() const { return static_cast<int>(code.size()); }

 private:
  void stack_rm(int opcode, int xmm, int disp) {
    byte(0xf2);
    if (xmm >> 3) byte(0x44);
    byte(0x0f);
    byte(opcode);
    byte(0x44 | ((xmm & 7) << 3));  // [rsp + disp8] through a SIB byte
    byte(0x24);
    byte(disp);
  }
  // F2 REX.W 0F op ModRM(reg, rm) between an xmm and a general register (rax, rcx, rdx).
  void integer_sse(int opcode, int reg, int rm) {
    byte(0xf2);
    byte(0x48 | ((reg >> 3) << 2) | (rm >> 3));
    byte(0x0f);
    byte(opcode);
    byte(0xc0 | ((reg & 7) << 3) | (rm & 7));
  }
};

constexpr int kJp = 0x8a, kJe = 0x84, kJne = 0x85, kJbe = 0x86, kJl = 0x8c;
constexpr int kXorpd = 0x57, kAndpd = 0x54;
constexpr int kAddsd = 0x58, kMulsd = 0x59, kSubsd = 0x5c, kDivsd = 0x5e, kSqrtsd = 0x51;
constexpr int kNever = 1 << 30;

// The registers an operation of a run reads and the one it writes (-1 none).
struct Use {
  int read[2] = {-1, -1};
  int write = -1;
};
Use use_of(const Instr& in) {
  Use u;
  switch (base_op(in.op)) {
    case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Mod:
      u.read[1] = in.c;
      [[fallthrough]];
    case Op::Mov: case Op::Neg: case Op::Abs: case Op::Sqrt: case Op::Log: case Op::Exp:
    case Op::NormCdf:
      u.read[0] = in.b;
      u.write = in.a;
      break;
    case Op::LoadX:
      u.write = in.a;
      break;
    case Op::StoreX:
      u.read[0] = in.a;
      break;
    default:
      break;
  }
  return u;
}

// Registers whose value may be wanted once the run is over: all of them in a user function's
// unit; in the program's unit, the variables and array elements, every register that an
// operation outside the run or a call site names (in any of its fields), and the registers the
// run reads before it writes them (wanted when the run is entered again).
std::vector<char> wanted_after(const Program& p, const CodeUnit& u, bool main_unit, int from,
                               int to) {
  const int n = static_cast<int>(u.num_init.size());
  std::vector<char> wanted(static_cast<std::size_t>(n), main_unit ? 0 : 1);
  if (!main_unit) return wanted;
  auto mark = [&](int r) {
    if (r >= 0 && r < n) wanted[static_cast<std::size_t>(r)] = 1;
  };
  for (const Symbol& s : p.symbols)
    if (!s.is_char) mark(s.cell);
  for (const ArrayInfo& a : p.arrays)
    if (!a.is_char)
      for (int c : a.cells) mark(c);
  mark(p.n_symbol);
  mark(p.error_symbol);
  for (const CallSite& c : p.calls) {
    mark(c.dest);
    for (const CallArg& a : c.args) {
      mark(a.reg);
      mark(a.out_cell);
    }
  }
  for (int pc = 0; pc < static_cast<int>(u.code.size()); ++pc) {
    if (pc >= from && pc < to) continue;
    const Instr& in = u.code[static_cast<std::size_t>(pc)];
    mark(in.a), mark(in.b), mark(in.c), mark(in.d);
  }
  std::vector<char> written(static_cast<std::size_t>(n), 0);
  for (int pc = from; pc < to; ++pc) {
    Use use = use_of(u.code[static_cast<std::size_t>(pc)]);
    for (int r : use.read)
      if (r >= 0 && r < n && !written[static_cast<std::size_t>(r)]) mark(r);
    if (use.write >= 0 && use.write < n) written[static_cast<std::size_t>(use.write)] = 1;
  }
  return wanted;
}

// One run's function. Values of registers are kept in xmm registers; a result is stored in its
// register only where it may be read from memory: before a call (which clobbers every xmm
// register) when it is read after it, at the end of the run when it is wanted after it, when
// its xmm register is taken for another value while it is still wanted, and on every way back
// to the VM (each such way stores what the xmm registers hold unstored), so that the VM finds
// every register as the operations before it left it.
class RunCompiler {
 public:
  // With `loop` set the function is a NativeLoop: the run once per state (see NativeStates).
  RunCompiler(Emitter& e, const Program& p, const CodeUnit& u, bool main_unit, int from, int to,
              bool loop = false)
      : e_(e), u_(u), from_(from), to_(to), loop_(loop) {
    analyse(wanted_after(p, u, main_unit, from, to));
    number_.assign(u.num_init.size(), 0);
  }

  void compile() {
    choose_base_registers();
    // push rbx; push rbp; (push r12;) push the base registers; keep the stack on 16 bytes.
    e_.push(Emitter::kRbx);
    e_.push(Emitter::kRbp);
    if (loop_) e_.push(Emitter::kR12);
    for (int r : saved_) e_.push(r);
    const bool pad = (saved_.size() + (loop_ ? 1 : 0)) % 2 == 0;
    if (pad) e_.byte(0x48), e_.byte(0x83), e_.byte(0xec), e_.byte(0x08);  // sub rsp, 8
    e_.byte(0x48), e_.byte(0x89), e_.byte(0xfb);                         // mov rbx, rdi
    e_.byte(0x48), e_.byte(0x89), e_.byte(0xf5);                         // mov rbp, rsi
    if (loop_) e_.byte(0x49), e_.byte(0x89), e_.byte(0xd4);              // mov r12, rdx
    // Each state of a loop starts here as a run starts: nothing held in xmm registers, no
    // base known.
    const int top = e_.here();
    for (int pc = from_; pc < to_; ++pc) {
      if (!group_) open_group(pc);
      op(pc);
    }
    close_group();
    for (int x : kCache)
      if (cache_[x].reg >= 0 && cache_[x].dirty && cache_[x].wanted) store(x);
    if (loop_) next_state(top);
    // mov eax, -1, then the common exit
    e_.byte(0xb8);
    e_.u32(0xffffffffu);
    int exit = e_.here();
    if (pad) e_.byte(0x48), e_.byte(0x83), e_.byte(0xc4), e_.byte(0x08);  // add rsp, 8
    for (auto r = saved_.rbegin(); r != saved_.rend(); ++r) e_.pop(*r);
    if (loop_) e_.pop(Emitter::kR12);
    e_.pop(Emitter::kRbp);
    e_.pop(Emitter::kRbx);
    e_.byte(0xc3);  // ret
    // Leaving for the VM at an operation: store the values not yet stored; mov eax, pc; jmp exit.
    for (const Leave& l : leaves_) {
      int stub = e_.here();
      for (int at : l.jumps) e_.patch(at, stub);
      for (const auto& [x, reg] : l.unstored) e_.store(x, Emitter::kRbx, reg * 8);
      e_.byte(0xb8);
      e_.u32(static_cast<std::uint32_t>(l.pc));
      e_.byte(0xe9);
      int at = e_.here();
      e_.u32(0);
      e_.patch(at, exit);
    }
  }

 private:
  static constexpr int kCache[] = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  static constexpr int kScratch = 1, kZero = 2;
  static constexpr int kBaseRegisters[] = {13, 14, 15};

  // What is known after an operation of a value it reads or writes: the next operation of the
  // run that reads it (kNever) and whether it is wanted at all (read later, or wanted after the
  // run and not written again).
  struct Fate {
    int next = kNever;
    bool wanted = false;
  };
  struct OpFate {
    Fate read[2], write;
  };
  struct Held {
    int reg = -1;
    bool dirty = false;  // not yet stored in its register
    bool wanted = false;
    int next = kNever;
  };
  struct Leave {
    int pc;
    std::vector<std::pair<int, int>> unstored;  // (xmm, register)
    std::vector<int> jumps;
  };

  Emitter& e_;
  const CodeUnit& u_;
  int from_, to_;
  bool loop_;
  std::vector<OpFate> fate_;
  Held cache_[16];
  bool pinned_[16] = {};
  bool zero_ = false;
  std::vector<Leave> leaves_;
  std::vector<int> saved_;
  // The group of operations running since group_pc_: nothing is stored in the registers (R)
  // or in external storage while it runs, and the xmm registers that held unstored values at
  // its start are kept, so every rare path in it goes back to the VM at group_pc_ with those
  // values stored, and the VM runs the group's operations again. A result that is not a
  // number is found at the group's end (two results to a test): its rare path is not a number
  // as result, and a not-a-number operand gives a not-a-number result, so only the results that
  // no later operation of the group takes as operand are tested (owed_).
  bool group_ = false;
  int group_pc_ = 0;
  std::vector<std::pair<int, int>> group_unstored_;
  bool kept_[16] = {};
  bool owed_[16] = {};
  // By register: its value was computed in this run by an operation that goes back to the VM
  // when it is not a number (so it is a number wherever a call's test reads it: calls end
  // groups, after their tests).
  std::vector<char> number_;
  std::vector<int> base_reg_;      // by slot: the register that keeps its base, -1 rax
  std::vector<char> base_known_;   // by slot: the base was tested (not null) in this run

  void analyse(const std::vector<char>& wanted) {
    const int n = static_cast<int>(wanted.size());
    std::vector<int> next_read(static_cast<std::size_t>(n), kNever);
    std::vector<int> next_write(static_cast<std::size_t>(n), kNever);
    fate_.assign(static_cast<std::size_t>(to_ - from_), OpFate{});
    // The first operation of the run that reaches a slot of external storage tests its base;
    // with none bound there the run stops in error, and every value wanted after the run must
    // be in its register by then, even one that the run would write again.
    std::vector<char> tests_base(static_cast<std::size_t>(to_ - from_), 0);
    std::vector<char> tested;
    for (int pc = from_; pc < to_; ++pc) {
      const Instr& in = u_.code[static_cast<std::size_t>(pc)];
      Op op = base_op(in.op);
      if ((op != Op::LoadX && op != Op::StoreX) || in.b < 0) continue;
      if (in.b >= static_cast<int>(tested.size())) tested.resize(static_cast<std::size_t>(in.b) + 1, 0);
      if (tested[static_cast<std::size_t>(in.b)]) continue;
      tested[static_cast<std::size_t>(in.b)] = 1;
      tests_base[static_cast<std::size_t>(pc - from_)] = 1;
    }
    auto fate = [&](int r) {
      Fate f;
      if (r < 0 || r >= n) return f;
      std::size_t i = static_cast<std::size_t>(r);
      // An operation reads its operands before it writes its result.
      f.next = next_read[i] <= next_write[i] ? next_read[i] : kNever;
      f.wanted = f.next != kNever || (next_write[i] == kNever && wanted[i]);
      return f;
    };
    for (int pc = to_ - 1; pc >= from_; --pc) {
      Use use = use_of(u_.code[static_cast<std::size_t>(pc)]);
      OpFate& of = fate_[static_cast<std::size_t>(pc - from_)];
      if (use.write >= 0) of.write = fate(use.write);
      for (int k = 0; k < 2; ++k)
        if (use.read[k] >= 0 && use.read[k] != use.write) of.read[k] = fate(use.read[k]);
      if (use.write >= 0 && use.write < n) next_write[static_cast<std::size_t>(use.write)] = pc;
      for (int r : use.read)
        if (r >= 0 && r < n) next_read[static_cast<std::size_t>(r)] = pc;
      // The base is tested before the operation writes its result.
      if (tests_base[static_cast<std::size_t>(pc - from_)])
        for (int r = 0; r < n; ++r)
          if (wanted[static_cast<std::size_t>(r)]) next_read[static_cast<std::size_t>(r)] = pc;
    }
  }

  // The end of a state in a loop: the base of every slot the run reaches moves on by its step,
  // and the next state, if any, starts at `top`. The states record is in r12 (NativeStates:
  // next at 0, count at 8, step at 16); what a state hands back leaves `next` at that state.
  void next_state(int top) {
    std::vector<char> reached;
    for (int pc = from_; pc < to_; ++pc) {
      const Instr& in = u_.code[static_cast<std::size_t>(pc)];
      const Op op = base_op(in.op);
      if ((op != Op::LoadX && op != Op::StoreX) || in.b < 0) continue;
      if (in.b >= static_cast<int>(reached.size()))
        reached.resize(static_cast<std::size_t>(in.b) + 1, 0);
      reached[static_cast<std::size_t>(in.b)] = 1;
    }
    e_.byte(0x49), e_.byte(0x8b), e_.byte(0x4c), e_.byte(0x24), e_.byte(0x10);  // mov rcx, [r12+16]
    for (std::size_t slot = 0; slot < reached.size(); ++slot) {
      if (!reached[slot]) continue;
      const auto disp = static_cast<std::uint32_t>(slot * 8);
      e_.byte(0x48), e_.byte(0x8b), e_.byte(0x81), e_.u32(disp);  // mov rax, [rcx + slot*8]
      e_.byte(0x48), e_.byte(0x01), e_.byte(0x85), e_.u32(disp);  // add [rbp + slot*8], rax
    }
    e_.byte(0x49), e_.byte(0x8b), e_.byte(0x04), e_.byte(0x24);                 // mov rax, [r12]
    e_.byte(0x48), e_.byte(0x83), e_.byte(0xc0), e_.byte(0x01);                 // add rax, 1
    e_.byte(0x49), e_.byte(0x89), e_.byte(0x04), e_.byte(0x24);                 // mov [r12], rax
    e_.byte(0x49), e_.byte(0x3b), e_.byte(0x44), e_.byte(0x24), e_.byte(0x08);  // cmp rax, [r12+8]
    e_.patch(e_.jcc(kJl), top);
  }

  // Slots of external storage reached more than once keep their base in a register.
  void choose_base_registers() {
    std::vector<int> uses;
    for (int pc = from_; pc < to_; ++pc) {
      const Instr& in = u_.code[static_cast<std::size_t>(pc)];
      Op op = base_op(in.op);
      if (op != Op::LoadX && op != Op::StoreX) continue;
      if (in.b >= static_cast<int>(uses.size())) uses.resize(static_cast<std::size_t>(in.b) + 1, 0);
      ++uses[static_cast<std::size_t>(in.b)];
    }
    base_reg_.assign(uses.size(), -1);
    base_known_.assign(uses.size(), 0);
    for (std::size_t slot = 0; slot < uses.size(); ++slot)
      if (uses[slot] > 1 && saved_.size() < std::size(kBaseRegisters)) {
        base_reg_[slot] = kBaseRegisters[saved_.size()];
        saved_.push_back(base_reg_[slot]);
      }
  }

  std::vector<std::pair<int, int>> unstored() const {
    std::vector<std::pair<int, int>> v;
    for (int x : kCache)
      if (cache_[x].reg >= 0 && cache_[x].dirty) v.emplace_back(x, cache_[x].reg);
    return v;
  }
  // A jump to the way back to the VM: at the start of the group with what was unstored then,
  // or (outside a group) at operation pc with what is unstored now.
  void leave_if(int cc, int pc) {
    std::vector<std::pair<int, int>> v = group_ ? group_unstored_ : unstored();
    if (group_) pc = group_pc_;
    if (leaves_.empty() || leaves_.back().pc != pc || leaves_.back().unstored != v)
      leaves_.push_back(Leave{pc, std::move(v), {}});
    leaves_.back().jumps.push_back(e_.jcc(cc));
  }
  void open_group(int pc) {
    group_ = true;
    group_pc_ = pc;
    group_unstored_ = unstored();
    for (const auto& held : group_unstored_) kept_[held.first] = true;
  }
  // Tests the results owed and ends the group (before a store or a call): ucomisd of two
  // values sets the parity flag when either is not a number.
  void close_group() {
    if (!group_) return;
    int first = -1;
    for (int x : kCache) {
      if (!owed_[x]) continue;
      owed_[x] = false;
      if (first < 0) {
        first = x;
        continue;
      }
      e_.ucomisd(first, x);
      leave_if(kJp, group_pc_);
      first = -1;
    }
    if (first >= 0) {
      e_.ucomisd(first, first);
      leave_if(kJp, group_pc_);
    }
    group_ = false;
    for (bool& k : kept_) k = false;
  }
  // The result in xmm d of the operation at pc (operands from xmm xo and yo, -1 memory) goes
  // back to the VM when it is not a number: at once outside a group; in a group it is owed in
  // place of the operands'.
  void test_number(int d, int pc, int xo, int yo = -1) {
    if (!group_) {
      e_.ucomisd(d, d);
      leave_if(kJp, pc);
      return;
    }
    for (int o : {xo, yo})
      if (o >= 0 && o != d) owed_[o] = false;
    owed_[d] = true;
  }
  void store(int x) {
    close_group();
    e_.store(x, Emitter::kRbx, cache_[x].reg * 8);
    cache_[x].dirty = false;
  }
  void drop(int x) { cache_[x] = Held{}; }
  int find(int reg) const {
    for (int x : kCache)
      if (cache_[x].reg == reg) return x;
    return -1;
  }
  // An xmm register for a new value: a free one, else the one whose value is wanted latest
  // (a value not wanted at all first, a stored one before an unstored one, which is stored).
  int take() {
    int best = -1;
    long best_score = -1;
    for (int x : kCache) {
      if (pinned_[x] || kept_[x] || owed_[x]) continue;
      const Held& h = cache_[x];
      long score = h.reg < 0 ? 4L << 32 : !h.wanted ? 3L << 32 : !h.dirty ? (2L << 32) + h.next
                                                                        : (1L << 32) + h.next;
      if (score > best_score) best_score = score, best = x;
    }
    if (best < 0) {
      // Every free register is kept for the group: end it.
      close_group();
      return take();
    }
    if (cache_[best].reg >= 0 && cache_[best].dirty && cache_[best].wanted) store(best);
    drop(best);
    return best;
  }
  bool is_number(int reg) const {
    return reg >= 0 && reg < static_cast<int>(number_.size()) &&
           number_[static_cast<std::size_t>(reg)];
  }
  void zero() {
    if (!zero_) e_.xorpd(kZero, kZero);
    zero_ = true;
  }
  // After the operation at pc read operand k (register reg), from xmm x if it is kept.
  void after_read(int pc, int k, int x, bool drop_dead = true) {
    if (x < 0) return;
    const Fate& f = fate_[static_cast<std::size_t>(pc - from_)].read[k];
    cache_[x].next = f.next;
    cache_[x].wanted = f.wanted;
    if (drop_dead && !f.wanted && !cache_[x].dirty) drop(x);
  }
  // Operand k of the operation at pc in an xmm register: the one that keeps it, or one it is
  // loaded into (kept when the run reads it again), or `scratch` when given.
  int operand(int pc, int k, int reg, int scratch = -1) {
    int x = find(reg);
    if (x >= 0) return x;
    const Fate& f = fate_[static_cast<std::size_t>(pc - from_)].read[k];
    if (f.next == kNever && scratch >= 0) {
      e_.load(scratch, Emitter::kRbx, reg * 8);
      return scratch;
    }
    x = take();
    e_.load(x, Emitter::kRbx, reg * 8);
    cache_[x] = Held{reg, false, true, 0};
    return x;
  }
  // The result of the operation at pc, in xmm x, becomes register `reg`'s value (a number when
  // `number`).
  void result(int pc, int reg, int x, bool number = false) {
    if (reg >= 0 && reg < static_cast<int>(number_.size()))
      number_[static_cast<std::size_t>(reg)] = number;
    for (int y : kCache)
      if (y != x && cache_[y].reg == reg) drop(y);
    const Fate& f = fate_[static_cast<std::size_t>(pc - from_)].write;
    cache_[x] = Held{reg, true, f.wanted, f.next};
    if (!f.wanted) drop(x);
  }
  // First operand x of the operation at pc in the xmm register d the result goes to: x's own
  // register when x is stored and not wanted after the operation, else a copy.
  int destination(int pc, int reg) {
    int x = find(reg);
    const Fate& f = fate_[static_cast<std::size_t>(pc - from_)].read[0];
    if (x >= 0 && !cache_[x].dirty && !f.wanted) {
      drop(x);
      return x;
    }
    if (x < 0 && f.next != kNever) x = operand(pc, 0, reg);
    if (x < 0) {
      int d = take();
      e_.load(d, Emitter::kRbx, reg * 8);
      return d;
    }
    pinned_[x] = true;
    int d = take();
    pinned_[x] = false;
    e_.movapd(d, x);
    after_read(pc, 0, x);
    return d;
  }
  // The base of a slot in a general register (tested once per run: a null base goes back to
  // the VM at pc).
  int base(int slot, int pc) {
    const std::size_t s = static_cast<std::size_t>(slot);
    int r = base_reg_[s] >= 0 ? base_reg_[s] : Emitter::kRax;
    if (r == Emitter::kRax || !base_known_[s]) e_.load_pointer(r, slot * 8);
    if (!base_known_[s]) {
      e_.test(r);
      leave_if(kJe, pc);
      base_known_[s] = 1;
    }
    return r;
  }
  // Before a call: every value wanted after it is stored (the call clobbers the xmm registers).
  void store_for_call() {
    for (int x : kCache)
      if (cache_[x].reg >= 0 && cache_[x].dirty && cache_[x].wanted) store(x);
  }
  // Before a call: the operand in xmm0, every value wanted after the call stored (the call
  // clobbers the xmm registers), and the operand itself when the operation is tested after the
  // call (stored: the VM runs the operation again from it). An unstored operand of the
  // operation that xmm0 kept is stored first: the VM wants it when the operation goes back.
  void call_operand(int pc, int reg, bool store_operand) {
    close_group();
    int x = find(reg);
    if (x >= 0) {
      after_read(pc, 0, x, false);
      if (store_operand && cache_[x].dirty) store(x);
    }
    store_for_call();
    if (x != 0) {
      const Instr& in = u_.code[static_cast<std::size_t>(pc)];
      if (cache_[0].reg >= 0 && cache_[0].dirty && (in.b == cache_[0].reg || in.c == cache_[0].reg))
        store(0);
      drop(0);
      if (x >= 0) e_.movapd(0, x);
      else e_.load(0, Emitter::kRbx, reg * 8);
    }
  }
  void call(const void* fn) {
    close_group();
    e_.call(fn);
    for (int x : kCache) drop(x);
    zero_ = false;
  }

  void op(int pc) {
    const Instr& in = u_.code[static_cast<std::size_t>(pc)];
    switch (base_op(in.op)) {
      case Op::Mov: {
        int x = find(in.b);
        int d;
        if (x >= 0) {
          pinned_[x] = true;
          d = take();
          pinned_[x] = false;
          e_.movapd(d, x);
          // A copy of an owed result owes it.
          if (group_ && owed_[x]) owed_[x] = false, owed_[d] = true;
          after_read(pc, 0, x);
        } else {
          d = take();
          e_.load(d, Emitter::kRbx, in.b * 8);
        }
        result(pc, in.a, d, is_number(in.b));
        break;
      }
      case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: {
        Op o = base_op(in.op);
        int code = o == Op::Add ? kAddsd : o == Op::Sub ? kSubsd : o == Op::Mul ? kMulsd : kDivsd;
        // y from its xmm register or from memory.
        int y = find(in.c);
        if (y < 0 && fate_[static_cast<std::size_t>(pc - from_)].read[1].next != kNever)
          y = operand(pc, 1, in.c);
        if (o == Op::Div) {
          zero();
          if (y >= 0) e_.ucomisd(kZero, y);
          else e_.ucomisd_m(kZero, Emitter::kRbx, in.c * 8);
          leave_if(kJe, pc);  // y == 0, or not a number
        }
        if (y >= 0) pinned_[y] = true;
        int xo = find(in.b);
        int d = destination(pc, in.b);
        if (y >= 0) pinned_[y] = false;
        if (in.c == in.b) e_.arith(code, d, d);  // d holds x, which is y
        else if (y >= 0) e_.arith(code, d, y);
        else e_.arith_m(code, d, Emitter::kRbx, in.c * 8);
        test_number(d, pc, xo, y);  // not a number: missing operand or invalid
        if (y >= 0 && cache_[y].reg == in.c) after_read(pc, 1, y);
        result(pc, in.a, d, true);
        break;
      }
      case Op::Neg:
        sign_bit(in, pc, kXorpd, 0x8000000000000000ull);
        break;
      case Op::Abs:
        sign_bit(in, pc, kAndpd, 0x7fffffffffffffffull);
        break;
      case Op::Sqrt: {
        // The root is not a number just when x is below zero or not a number.
        int xo = find(in.b);
        int d = destination(pc, in.b);
        e_.arith(kSqrtsd, d, d);
        test_number(d, pc, xo);
        result(pc, in.a, d, true);
        break;
      }
      case Op::Log:
        call_operand(pc, in.b, false);
        zero();
        e_.ucomisd(0, kZero);
        leave_if(kJbe, pc);  // not above zero, or not a number
        call(reinterpret_cast<const void*>(&native_log));
        result(pc, in.a, 0);
        break;
      case Op::NormCdf:
        call_operand(pc, in.b, false);
        if (!is_number(in.b)) {
          e_.ucomisd(0, 0);
          leave_if(kJp, pc);
        }
        call(reinterpret_cast<const void*>(&native_normal_cdf));
        result(pc, in.a, 0);
        break;
      case Op::Exp: {
        // The test follows the call: the VM runs EXP again from its operand.
        call_operand(pc, in.b, true);
        call(reinterpret_cast<const void*>(&native_exp));
        // r - r is zero for a finite r, not a number otherwise
        e_.movapd(kScratch, 0);
        e_.arith(kSubsd, kScratch, 0);
        e_.ucomisd(kScratch, kScratch);
        leave_if(kJp, pc);
        result(pc, in.a, 0, true);
        break;
      }
      case Op::Mod:
        modulo(in, pc);
        break;
      case Op::LoadX: {
        int b = base(in.b, pc);
        int d = take();
        e_.load(d, b, in.c);
        result(pc, in.a, d);
        break;
      }
      case Op::StoreX: {
        int b = base(in.b, pc);
        int v = operand(pc, 0, in.a, kScratch);
        close_group();  // what the group computed is tested before it leaves the run
        e_.store(v, b, in.c);
        if (v != kScratch) after_read(pc, 0, v);
        break;
      }
      default:
        break;
    }
  }
  // MOD(x, y). Whole numbers that fit 32 bits take the integer remainder in line, which is
  // exactly what the VM computes (no remainder of such operands is within rounding of the
  // divisor); other numbers call the VM's routine on a slow path that keeps every xmm register
  // on the stack across the call, so both paths leave the registers as the run expects them.
  // A missing operand or a zero divisor goes back to the VM.
  void modulo(const Instr& in, int pc) {
    close_group();
    int y = operand(pc, 1, in.c, kScratch);
    if (y != kScratch) pinned_[y] = true;
    int x = operand(pc, 0, in.b);
    pinned_[x] = true;
    e_.ucomisd(x, x);
    leave_if(kJp, pc);
    e_.ucomisd(y, y);
    leave_if(kJp, pc);
    e_.xorpd(kZero, kZero);
    e_.ucomisd(y, kZero);
    leave_if(kJe, pc);  // MOD(x, 0)
    int d = take();
    pinned_[x] = false;
    if (y != kScratch) pinned_[y] = false;
    std::vector<int> slow;
    // Each operand converted to an integer and back must give itself, within 32 bits.
    for (auto [gpr, xmm] : {std::pair{Emitter::kRax, x}, std::pair{Emitter::kRcx, y}}) {
      e_.to_integer(gpr, xmm);
      e_.from_integer(kZero, gpr);
      e_.ucomisd(kZero, xmm);
      slow.push_back(e_.jcc(kJne));
      e_.compare_with_int32(gpr);
      slow.push_back(e_.jcc(kJne));
    }
    e_.remainder_rax_rcx();
    e_.xorpd(d, d);
    e_.from_integer(d, Emitter::kRdx);
    int done = e_.jmp();
    for (int at : slow) e_.patch(at, e_.here());
    // Slow path: xmm0 and xmm3-15 kept in 16 slots of 8 bytes on the stack (16-byte aligned).
    e_.stack_adjust(128);
    for (int r : kCache)
      if (cache_[r].reg >= 0) e_.stack_store(r, r * 8);
    e_.movapd(kZero, y);
    e_.movapd(0, x);
    e_.movapd(kScratch, kZero);
    e_.call(reinterpret_cast<const void*>(&native_mod));
    e_.stack_store(0, d * 8);
    for (int r : kCache)
      if (cache_[r].reg >= 0 || r == d) e_.stack_load(r, r * 8);
    e_.stack_adjust(-128);
    e_.patch(done, e_.here());
    zero_ = false;  // xmm2 was used as scratch
    if (cache_[x].reg == in.b) after_read(pc, 0, x);
    if (y != kScratch && cache_[y].reg == in.c) after_read(pc, 1, y);
    result(pc, in.a, d);
  }

  // -x or |x| of a number (a missing value goes back to the VM): the sign bit flipped by XORPD
  // or cleared by ANDPD with a mask.
  void sign_bit(const Instr& in, int pc, int opcode, std::uint64_t mask) {
    int xo = find(in.b);
    int d = destination(pc, in.b);
    e_.constant(kScratch, mask);
    e_.sse_rr(0x66, opcode, d, kScratch);
    test_number(d, pc, xo);  // x was not a number
    result(pc, in.a, d, true);
  }
};

// The memory of a program's machine code, mapped executable once written.
struct NativeMemory {
  void* base = nullptr;
  std::size_t size = 0;
  ~NativeMemory() {
    if (base) munmap(base, size);
  }
};

}  // namespace

void compile_native_runs(Program& p) {
  struct Pending {
    int unit, from, to, offset;
    bool finishes;
    int loop_offset;  // -1: no loop over states
  };
  Emitter e;
  std::vector<Pending> runs;
  for (std::size_t ui = 0; ui < p.units.size(); ++ui) {
    const CodeUnit& u = p.units[ui];
    std::vector<char> entry = entry_points(p, u, ui == 0);
    int n = static_cast<int>(u.code.size());
    for (int pc = 0; pc < n;) {
      if (!supported(base_op(u.code[pc].op)) || u.code[pc].flags != 0) {
        ++pc;
        continue;
      }
      int end = pc + 1;
      while (end < n && !entry[end] && supported(base_op(u.code[end].op)) &&
             u.code[end].flags == 0)
        ++end;
      // One operation alone gains nothing over its handler.
      if (end - pc >= 2) {
        // Functions start on 16 bytes.
        while (e.code.size() % 16) e.byte(0xcc);
        bool finishes = false;
        if (ui == 0 && end < n) {
          const Op after = base_op(u.code[static_cast<std::size_t>(end)].op);
          finishes = after == Op::Halt || after == Op::Return;
        }
        runs.push_back(Pending{static_cast<int>(ui), pc, end, e.here(), finishes, -1});
        RunCompiler(e, p, u, ui == 0, pc, end).compile();
        // A run that finishes the program gets a loop over states as well.
        if (finishes) {
          while (e.code.size() % 16) e.byte(0xcc);
          runs.back().loop_offset = e.here();
          RunCompiler(e, p, u, true, pc, end, true).compile();
        }
      }
      pc = end;
    }
  }
  if (runs.empty() || runs.size() > 0xffff) return;
  auto memory = std::make_shared<NativeMemory>();
  std::size_t page = 4096;
  memory->size = (e.code.size() + page - 1) / page * page;
  void* m = mmap(nullptr, memory->size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return;
  memory->base = m;
  std::memcpy(m, e.code.data(), e.code.size());
  if (mprotect(m, memory->size, PROT_READ | PROT_EXEC) != 0) return;
  for (CodeUnit& u : p.units) u.run_code = u.code;
  for (const Pending& r : runs) {
    CodeUnit& u = p.units[r.unit];
    NativeBlock b;
    b.run = reinterpret_cast<NativeRun>(static_cast<char*>(m) + r.offset);
    b.end = r.to;
    b.finishes = r.finishes;
    if (r.loop_offset >= 0)
      b.loop = reinterpret_cast<NativeLoop>(static_cast<char*>(m) + r.loop_offset);
    Instr& head = u.run_code[r.from];
    head.op = Op::Native;
    head.flags = static_cast<std::uint16_t>(u.native.size());
    // The operation before a run must not take the run's first operation into a pair.
    if (r.from > 0) u.run_code[r.from - 1].op = base_op(u.run_code[r.from - 1].op);
    u.native.push_back(b);
  }
  p.native_memory = memory;
}

#else

void compile_native_runs(Program&) {}

#endif

}  // namespace qor::platform::language
