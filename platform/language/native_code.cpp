// Straight runs of numeric operations compiled to x86-64 machine code. A run (no jump into it,
// no jump, call or text operation inside) becomes one function fn(R, B): every operation loads
// its operands (from a machine register when an earlier operation of the run left the value
// there), computes, tests the condition of its rare path, and stores its result in its
// register. When a rare path is needed, fn returns that operation's address without running
// it, and the VM runs it with its own handler from there, so missing values, notes and
// messages behave as without machine code. The operations are the VM's fast paths, one for
// one, and the math routines are the same as the VM's and the batch mode's lanes, so results
// are the same bits. Elsewhere than x86-64 (or where no executable memory is had) the VM
// runs the bytecode alone.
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

// The math routines called from machine code (the lanes' kernels, one value at a time).
double native_log(double x) { return vmath::log_lane(x); }
double native_exp(double x) { return vmath::exp_lane(x); }
double native_normal_cdf(double x) { return vmath::normal_cdf_lane(x); }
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

// Addresses that control may reach other than from the operation before.
std::vector<char> entry_points(const Program& p, const CodeUnit& u, bool main_unit) {
  std::vector<char> entry(u.code.size() + 1, 0);
  entry[0] = 1;
  auto mark = [&](int pc) {
    if (pc >= 0 && pc <= static_cast<int>(u.code.size())) entry[pc] = 1;
  };
  for (std::size_t pc = 0; pc < u.code.size(); ++pc) {
    const Instr& in = u.code[pc];
    Op op = base_op(in.op);
    // The second of a fused pair may itself be a jump; look at every operation's own kind.
    switch (op) {
      case Op::Jmp: case Op::Loop: case Op::Jt: case Op::Jf:
        mark(in.a);
        break;
      case Op::Link:
        mark(in.a);
        mark(static_cast<int>(pc) + 1);
        break;
      case Op::DoTest:
        mark(in.d);
        break;
      default:
        break;
    }
  }
  if (main_unit)
    for (const LabelEntry& l : p.labels) mark(l.pc);
  return entry;
}

// x86-64 encoding of the few instructions the runs need. R is held in rbx, B in rbp; xmm0 and
// xmm1 are scratch, xmm2 holds zero, xmm3-xmm15 keep values of registers loaded or computed.
class Emitter {
 public:
  std::vector<std::uint8_t> code;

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
  // prefix, REX, 0F opcode, ModRM [base + disp32] (base rbx, rbp or rax: no SIB byte).
  void sse_rm(int prefix, int opcode, int reg, int base, std::int32_t disp) {
    if (prefix) byte(prefix);
    if (reg >> 3) byte(0x44);
    byte(0x0f);
    byte(opcode);
    byte(0x80 | ((reg & 7) << 3) | base);
    u32(static_cast<std::uint32_t>(disp));
  }
  static constexpr int kRax = 0, kRbx = 3;
  void load(int xmm, int base, std::int32_t disp) { sse_rm(0xf2, 0x10, xmm, base, disp); }
  void store(int xmm, int base, std::int32_t disp) { sse_rm(0xf2, 0x11, xmm, base, disp); }
  void movapd(int dst, int src) {
    if (dst != src) sse_rr(0x66, 0x28, dst, src);
  }
  void arith(int opcode, int dst, int src) { sse_rr(0xf2, opcode, dst, src); }
  void ucomisd(int a, int b) { sse_rr(0x66, 0x2e, a, b); }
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
  // mov rax, [rbp + disp32]; test rax, rax
  void load_base(std::int32_t disp) {
    byte(0x48);
    byte(0x8b);
    byte(0x85);
    u32(static_cast<std::uint32_t>(disp));
    byte(0x48);
    byte(0x85);
    byte(0xc0);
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
  void patch(int at, int target) {
    std::uint32_t rel = static_cast<std::uint32_t>(target - (at + 4));
    std::memcpy(&code[at], &rel, 4);
  }
  int here() const { return static_cast<int>(code.size()); }
};

constexpr int kJp = 0x8a, kJe = 0x84, kJb = 0x82, kJbe = 0x86;
constexpr int kXorpd = 0x57, kAndpd = 0x54;
constexpr int kAddsd = 0x58, kMulsd = 0x59, kSubsd = 0x5c, kDivsd = 0x5e, kSqrtsd = 0x51;

// One run's function. Values are cached in xmm3-xmm15 by register number until a call
// (which clobbers every xmm register) or until the register is written.
class RunCompiler {
 public:
  RunCompiler(Emitter& e) : e_(e) { forget(); }

  void compile(const CodeUnit& u, int from, int to) {
    // push rbx; push rbp; sub rsp, 8; mov rbx, rdi; mov rbp, rsi; xorpd xmm2, xmm2
    e_.byte(0x53);
    e_.byte(0x55);
    e_.byte(0x48), e_.byte(0x83), e_.byte(0xec), e_.byte(0x08);
    e_.byte(0x48), e_.byte(0x89), e_.byte(0xfb);
    e_.byte(0x48), e_.byte(0x89), e_.byte(0xf5);
    e_.xorpd(2, 2);
    for (int pc = from; pc < to; ++pc) op(u.code[pc], pc);
    // mov eax, -1, then the common exit
    e_.byte(0xb8);
    e_.u32(0xffffffffu);
    int exit = e_.here();
    e_.byte(0x48), e_.byte(0x83), e_.byte(0xc4), e_.byte(0x08);  // add rsp, 8
    e_.byte(0x5d);                                               // pop rbp
    e_.byte(0x5b);                                               // pop rbx
    e_.byte(0xc3);                                               // ret
    // Leaving for the VM at an operation: mov eax, pc; jmp exit.
    for (const Leave& l : leaves_) {
      int stub = e_.here();
      for (int at : l.jumps) e_.patch(at, stub);
      e_.byte(0xb8);
      e_.u32(static_cast<std::uint32_t>(l.pc));
      e_.byte(0xe9);
      int at = e_.here();
      e_.u32(0);
      e_.patch(at, exit);
    }
  }

 private:
  struct Leave {
    int pc;
    std::vector<int> jumps;
  };
  Emitter& e_;
  std::vector<Leave> leaves_;
  int cached_[16];  // register number held by xmm i, -1 none
  int next_ = 3;

  void forget() {
    for (int& c : cached_) c = -1;
  }
  // A jump to the exit that hands operation pc back to the VM.
  void leave_if(int cc, int pc) {
    if (leaves_.empty() || leaves_.back().pc != pc) leaves_.push_back(Leave{pc, {}});
    leaves_.back().jumps.push_back(e_.jcc(cc));
  }
  // The value of register r in an xmm register (a cached one or xmm `scratch`).
  int operand(int r, int scratch) {
    for (int i = 3; i < 16; ++i)
      if (cached_[i] == r) return i;
    e_.load(scratch, Emitter::kRbx, r * 8);
    return scratch;
  }
  // The result in xmm0 goes to register r and stays cached.
  void result(int r) {
    e_.store(0, Emitter::kRbx, r * 8);
    for (int i = 3; i < 16; ++i)
      if (cached_[i] == r) cached_[i] = -1;
    int slot = next_;
    next_ = next_ == 15 ? 3 : next_ + 1;
    e_.movapd(slot, 0);
    cached_[slot] = r;
  }
  // x in xmm0 (a copy, so the cached value is not changed by the operation).
  void first_operand(int r) {
    int x = operand(r, 0);
    e_.movapd(0, x);
  }

  void op(const Instr& in, int pc) {
    switch (base_op(in.op)) {
      case Op::Mov:
        first_operand(in.b);
        result(in.a);
        break;
      case Op::Add: case Op::Sub: case Op::Mul: {
        int code = base_op(in.op) == Op::Add ? kAddsd : base_op(in.op) == Op::Sub ? kSubsd : kMulsd;
        first_operand(in.b);
        int y = operand(in.c, 1);
        e_.arith(code, 0, y);
        e_.ucomisd(0, 0);
        leave_if(kJp, pc);  // not a number: missing operand or invalid
        result(in.a);
        break;
      }
      case Op::Div: {
        first_operand(in.b);
        int y = operand(in.c, 1);
        e_.ucomisd(y, 2);
        leave_if(kJe, pc);  // y == 0 (a NaN y gives a NaN quotient, tested below)
        e_.arith(kDivsd, 0, y);
        e_.ucomisd(0, 0);
        leave_if(kJp, pc);
        result(in.a);
        break;
      }
      case Op::Neg:
        sign_bit(in, pc, kXorpd, 0x8000000000000000ull);
        break;
      case Op::Abs:
        sign_bit(in, pc, kAndpd, 0x7fffffffffffffffull);
        break;
      case Op::Sqrt:
        first_operand(in.b);
        e_.ucomisd(0, 2);
        leave_if(kJb, pc);  // below zero or not a number
        e_.arith(kSqrtsd, 0, 0);
        result(in.a);
        break;
      case Op::Log:
        first_operand(in.b);
        e_.ucomisd(0, 2);
        leave_if(kJbe, pc);  // not above zero, or not a number
        call(reinterpret_cast<const void*>(&native_log));
        result(in.a);
        break;
      case Op::NormCdf:
        first_operand(in.b);
        e_.ucomisd(0, 0);
        leave_if(kJp, pc);
        call(reinterpret_cast<const void*>(&native_normal_cdf));
        result(in.a);
        break;
      case Op::Exp:
        first_operand(in.b);
        call(reinterpret_cast<const void*>(&native_exp));
        // r - r is zero for a finite r, not a number otherwise
        e_.movapd(1, 0);
        e_.arith(kSubsd, 1, 0);
        e_.ucomisd(1, 1);
        leave_if(kJp, pc);
        result(in.a);
        break;
      case Op::Mod: {
        first_operand(in.b);
        int y = operand(in.c, 1);
        e_.movapd(1, y);
        e_.ucomisd(0, 0);
        leave_if(kJp, pc);
        e_.ucomisd(1, 1);
        leave_if(kJp, pc);
        e_.ucomisd(1, 2);
        leave_if(kJe, pc);  // MOD(x, 0)
        call(reinterpret_cast<const void*>(&native_mod));
        result(in.a);
        break;
      }
      case Op::LoadX:
        e_.load_base(in.b * 8);
        leave_if(kJe, pc);  // no storage bound at the slot
        e_.load(0, Emitter::kRax, in.c);
        result(in.a);
        break;
      case Op::StoreX: {
        e_.load_base(in.b * 8);
        leave_if(kJe, pc);
        int v = operand(in.a, 0);
        e_.store(v, Emitter::kRax, in.c);
        break;
      }
      default:
        break;
    }
  }
  // -x or |x| of a number (a missing value goes back to the VM): the sign bit flipped by XORPD
  // or cleared by ANDPD with a mask.
  void sign_bit(const Instr& in, int pc, int opcode, std::uint64_t mask) {
    first_operand(in.b);
    e_.ucomisd(0, 0);
    leave_if(kJp, pc);
    e_.constant(1, mask);
    e_.sse_rr(0x66, opcode, 0, 1);
    result(in.a);
  }
  // A call clobbers every xmm register: the zero is made again and the cache forgotten.
  void call(const void* fn) {
    e_.call(fn);
    forget();
    e_.xorpd(2, 2);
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
        runs.push_back(Pending{static_cast<int>(ui), pc, end, e.here()});
        RunCompiler(e).compile(u, pc, end);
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
    if (r.unit == 0 && r.to < static_cast<int>(u.code.size())) {
      Op after = base_op(u.code[r.to].op);
      b.finishes = after == Op::Halt || after == Op::Return;
    }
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
