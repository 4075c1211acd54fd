// Backends for a method's straight run, state by state on one worker: the Black-Scholes method
// of the pricing benchmark compiled by the compile-session services, its one run of operations
// (loads of the factors, arithmetic, SQRT, LOG, EXP, PROBNORM, the store of the price) run
//   emitter - as the VM runs it: the machine code of the hand-written emitter;
//   jit     - the same operations lowered to LLVM IR and compiled by LLVM's ORC JIT (when the
//             build found LLVM 14): values in SSA form, each rare path a cold block that stores
//             what the VM needs and hands back the operation's address, as the emitter does;
//             the math routines called out of line, as the emitter calls them;
//   C++ calls   - the same operations written in C++ calling the same math routines out of
//             line: what any backend that calls them can reach;
//   C++ inlined - the same with the routines inlined: what a backend that compiles the
//             routines' straight paths into the method can reach;
//   C++ libm    - the loop of the pricing benchmark's pool on one thread (the C library's erfc,
//             log and exp).
// Before it prints a figure it checks that emitter, jit and both C++ forms computed the same bits
// in every state (the C library's loop only to rounding). It prints nanoseconds per price, each
// against the C library's loop, and the time the JIT takes to compile the method once its code
// generator is set up (IR built, optimised and made machine code). QOR_BENCH_SCALE scales the
// state count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/session_method.h"
#include "platform/language/bytecode.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"
#include "support/numeric/vector_math.h"
#include "tests/unit/run/engine_pricing_path.h"

#ifdef QOR_BENCH_LLVM
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Intrinsics.h>
#include <llvm/IR/LegacyPassManager.h>
#include <llvm/IR/MDBuilder.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/TargetSelect.h>
#include <llvm/Transforms/InstCombine/InstCombine.h>
#include <llvm/Transforms/Scalar.h>
#include <llvm/Transforms/Scalar/GVN.h>
#include <llvm/Transforms/Utils.h>
#endif

namespace {

using qor::platform::language::Frame;
using qor::platform::language::Instr;
using qor::platform::language::NativeRun;
using qor::platform::language::Op;
using qor::platform::language::Program;
using qor::testing::CallState;
using Clock = std::chrono::steady_clock;

// The math routines as the emitter calls them: out of line, each with its kernel inlined.
__attribute__((noinline, flatten)) double call_log(double x) { return qor::vmath::log_lane(x); }
__attribute__((noinline, flatten)) double call_exp(double x) { return qor::vmath::exp_lane(x); }
__attribute__((noinline, flatten)) double call_cdf(double x) {
  return qor::vmath::normal_cdf_lane(x);
}

// The method's operations in the order the compiler emits them, in C++: with the routines
// called out of line (Calls) or inlined (Inline). The rare paths (a missing or invalid value)
// never occur on these states, so they are left out: only the common path is timed.
struct Calls {
  static double log(double x) { return call_log(x); }
  static double exp(double x) { return call_exp(x); }
  static double cdf(double x) { return call_cdf(x); }
};
struct Inline {
  static double log(double x) { return qor::vmath::log_lane(x); }
  static double exp(double x) { return qor::vmath::exp_lane(x); }
  static double cdf(double x) { return qor::vmath::normal_cdf_lane(x); }
};
template <class M>
__attribute__((flatten)) double method_in_cpp(const CallState& s, double strike) {
  const double sq = s.vol * std::sqrt(s.time);
  const double d1 = (M::log(s.spot / strike) + (s.rate + 0.5 * (s.vol * s.vol)) * s.time) / sq;
  const double d2 = d1 - sq;
  return s.spot * M::cdf(d1) - strike * M::exp(-s.rate * s.time) * M::cdf(d2);
}

using qor::bench::compile_session_method;

#ifdef QOR_BENCH_LLVM
// A straight run of operations [from, to) of the program's unit lowered to LLVM IR as a
// function run(R, B) of the emitter's form, then compiled by the ORC JIT. Null when the run
// holds an operation this prototype does not lower.
class JitRun {
 public:
  static std::unique_ptr<JitRun> compile(const Program& p, int from, int to, double* ms) {
    auto t0 = Clock::now();
    auto self = std::make_unique<JitRun>();
    if (!self->build(p, from, to)) return nullptr;
    *ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return self;
  }
  NativeRun run() const { return run_; }

  bool build(const Program& p, int from, int to) {
    static const bool ready = [] {
      llvm::InitializeNativeTarget();
      llvm::InitializeNativeTargetAsmPrinter();
      return true;
    }();
    (void)ready;
    auto context = std::make_unique<llvm::LLVMContext>();
    llvm::LLVMContext& c = *context;
    auto module = std::make_unique<llvm::Module>("method", c);
    llvm::IRBuilder<> b(c);
    llvm::Type* f64 = b.getDoubleTy();
    llvm::Type* i32 = b.getInt32Ty();
    llvm::Type* ptr = b.getInt8PtrTy();
    llvm::Type* f64p = llvm::PointerType::getUnqual(f64);
    llvm::FunctionType* ft =
        llvm::FunctionType::get(i32, {f64p, llvm::PointerType::getUnqual(ptr)}, false);
    llvm::Function* fn =
        llvm::Function::Create(ft, llvm::Function::ExternalLinkage, "method_run", module.get());
    llvm::Argument* R = fn->getArg(0);
    llvm::Argument* B = fn->getArg(1);
    R->addAttr(llvm::Attribute::NoAlias);
    llvm::FunctionType* math_t = llvm::FunctionType::get(f64, {f64}, false);
    auto routine = [&](const char* name, double (*address)(double)) {
      llvm::Constant* at =
          llvm::ConstantExpr::getIntToPtr(b.getInt64(reinterpret_cast<std::uint64_t>(address)),
                                          llvm::PointerType::getUnqual(math_t));
      (void)name;
      return at;
    };
    llvm::Constant* f_log = routine("log", &call_log);
    llvm::Constant* f_exp = routine("exp", &call_exp);
    llvm::Constant* f_cdf = routine("cdf", &call_cdf);

    llvm::BasicBlock* entry = llvm::BasicBlock::Create(c, "entry", fn);
    b.SetInsertPoint(entry);
    const Instr* code = p.units[0].code.data();
    // The value of each register the run wrote (null: as the frame holds it).
    std::vector<llvm::Value*> value(p.units[0].num_init.size(), nullptr);
    std::vector<llvm::Value*> bases(static_cast<std::size_t>(p.external_slots), nullptr);
    auto reg = [&](int r) -> llvm::Value* {
      if (value[static_cast<std::size_t>(r)]) return value[static_cast<std::size_t>(r)];
      return b.CreateLoad(f64, b.CreateConstInBoundsGEP1_64(f64, R, static_cast<std::uint64_t>(r)));
    };
    // Leaves for the VM at operation pc when cond holds: the values the run computed so far
    // are stored in their registers, and the function returns pc.
    // What the VM may read of a register the run wrote: a variable (wanted after the run),
    // or a register an operation at or after the one handed back reads.
    std::vector<int> last_read(value.size(), -1);
    std::vector<char> wanted(value.size(), 0);
    for (const auto& sym : p.symbols)
      if (!sym.is_char && sym.cell >= 0) wanted[static_cast<std::size_t>(sym.cell)] = 1;
    for (int r : {p.n_symbol, p.error_symbol})
      if (r >= 0) wanted[static_cast<std::size_t>(r)] = 1;
    for (int pc = from; pc < to; ++pc) {
      const Instr& in = code[pc];
      const Op op = qor::platform::language::base_op(in.op);
      if (op == Op::StoreX) last_read[static_cast<std::size_t>(in.a)] = pc;
      if (op != Op::LoadX && op != Op::StoreX) last_read[static_cast<std::size_t>(in.b)] = pc;
      if (op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Div)
        last_read[static_cast<std::size_t>(in.c)] = pc;
    }
    auto store_needed = [&](int pc) {
      for (std::size_t r = 0; r < value.size(); ++r)
        if (value[r] && (wanted[r] || last_read[r] >= pc))
          b.CreateStore(value[r], b.CreateConstInBoundsGEP1_64(f64, R, r));
    };
    auto leave_if = [&](llvm::Value* cond, int pc) {
      llvm::BasicBlock* rare = llvm::BasicBlock::Create(c, "rare", fn);
      llvm::BasicBlock* on = llvm::BasicBlock::Create(c, "on", fn);
      llvm::MDBuilder md(c);
      b.CreateCondBr(cond, rare, on, md.createBranchWeights(1, 1 << 20));
      b.SetInsertPoint(rare);
      store_needed(pc);
      b.CreateRet(b.getInt32(static_cast<std::uint32_t>(pc)));
      b.SetInsertPoint(on);
    };
    auto nan = [&](llvm::Value* v) { return b.CreateFCmpUNO(v, v); };
    auto base_of = [&](int slot, int pc) {
      llvm::Value*& base = bases[static_cast<std::size_t>(slot)];
      if (!base) {
        base = b.CreateLoad(ptr,
                            b.CreateConstInBoundsGEP1_64(ptr, B, static_cast<std::uint64_t>(slot)));
        leave_if(b.CreateIsNull(base), pc);
      }
      return base;
    };
    for (int pc = from; pc < to; ++pc) {
      const Instr& in = code[pc];
      llvm::Value* r = nullptr;
      switch (qor::platform::language::base_op(in.op)) {
        case Op::Mov:
          r = reg(in.b);
          break;
        case Op::Add:
          r = b.CreateFAdd(reg(in.b), reg(in.c));
          leave_if(nan(r), pc);
          break;
        case Op::Sub:
          r = b.CreateFSub(reg(in.b), reg(in.c));
          leave_if(nan(r), pc);
          break;
        case Op::Mul:
          r = b.CreateFMul(reg(in.b), reg(in.c));
          leave_if(nan(r), pc);
          break;
        case Op::Div: {
          llvm::Value* y = reg(in.c);
          leave_if(b.CreateFCmpUEQ(y, llvm::ConstantFP::get(f64, 0.0)), pc);
          r = b.CreateFDiv(reg(in.b), y);
          leave_if(nan(r), pc);
          break;
        }
        case Op::Neg:
          r = b.CreateFNeg(reg(in.b));
          leave_if(nan(r), pc);
          break;
        case Op::Sqrt: {
          llvm::Function* sqrt =
              llvm::Intrinsic::getDeclaration(module.get(), llvm::Intrinsic::sqrt, {f64});
          r = b.CreateCall(sqrt, {reg(in.b)});
          leave_if(nan(r), pc);
          break;
        }
        case Op::Log: {
          llvm::Value* x = reg(in.b);
          leave_if(b.CreateFCmpULE(x, llvm::ConstantFP::get(f64, 0.0)), pc);
          r = b.CreateCall(math_t, f_log, {x});
          break;
        }
        case Op::NormCdf: {
          llvm::Value* x = reg(in.b);
          leave_if(nan(x), pc);
          r = b.CreateCall(math_t, f_cdf, {x});
          break;
        }
        case Op::Exp: {
          r = b.CreateCall(math_t, f_exp, {reg(in.b)});
          leave_if(nan(b.CreateFSub(r, r)), pc);
          break;
        }
        case Op::LoadX: {
          llvm::Value* base = base_of(in.b, pc);
          r = b.CreateLoad(
              f64, b.CreateBitCast(b.CreateConstInBoundsGEP1_64(b.getInt8Ty(), base,
                                                                static_cast<std::uint64_t>(in.c)),
                                   f64p));
          break;
        }
        case Op::StoreX: {
          llvm::Value* base = base_of(in.b, pc);
          b.CreateStore(reg(in.a),
                        b.CreateBitCast(b.CreateConstInBoundsGEP1_64(
                                            b.getInt8Ty(), base, static_cast<std::uint64_t>(in.c)),
                                        f64p));
          break;
        }
        default:
          return false;
      }
      if (r) value[static_cast<std::size_t>(in.a)] = r;
    }
    store_needed(to);
    b.CreateRet(b.getInt32(static_cast<std::uint32_t>(-1)));
    if (llvm::verifyFunction(*fn, &llvm::errs())) return false;
    // The usual clean-up passes; the code generator allocates registers across the calls.
    llvm::legacy::FunctionPassManager passes(module.get());
    passes.add(llvm::createPromoteMemoryToRegisterPass());
    passes.add(llvm::createInstructionCombiningPass());
    passes.add(llvm::createGVNPass());
    passes.add(llvm::createCFGSimplificationPass());
    passes.doInitialization();
    passes.run(*fn);
    passes.doFinalization();
    auto jit = llvm::orc::LLJITBuilder().create();
    if (!jit) {
      llvm::consumeError(jit.takeError());
      return false;
    }
    jit_ = std::move(*jit);
    if (auto e =
            jit_->addIRModule(llvm::orc::ThreadSafeModule(std::move(module), std::move(context)))) {
      llvm::consumeError(std::move(e));
      return false;
    }
    auto sym = jit_->lookup("method_run");
    if (!sym) {
      llvm::consumeError(sym.takeError());
      return false;
    }
    run_ = reinterpret_cast<NativeRun>(sym->getAddress());
    return true;
  }

 private:
  std::unique_ptr<llvm::orc::LLJIT> jit_;
  NativeRun run_ = nullptr;
};

// The first straight run of the program's unit: from its start to the operation that ends it.
int run_end(const Program& p) {
  const auto& code = p.units[0].code;
  int end = 0;
  while (end < static_cast<int>(code.size())) {
    Op op = qor::platform::language::base_op(code[static_cast<std::size_t>(end)].op);
    if (op == Op::Halt || op == Op::Return || op == Op::Jmp) break;
    ++end;
  }
  return end;
}
#endif

template <class F>
double ns_per_price(int states, int rounds, F&& body) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
  }
  return best / states;
}

void BM_MethodBackends(benchmark::State& state) {
  const int m = std::max(1000, static_cast<int>(state.range(0) * qor::bench::bench_scale()));
  const std::vector<CallState> states = qor::testing::call_states(m);
  std::shared_ptr<const Program> program = compile_session_method();
  if (!program) {
    state.SkipWithError("the session did not compile the method");
    return;
  }
  const int strikes = 21, rounds = 5;
  std::vector<double> emitter(static_cast<std::size_t>(m)), jit(emitter), calls(emitter),
      inlined(emitter), pool(emitter);
  Frame frame(program);
  double strike = 0;
  frame.set_base(1, &strike);
  auto run_frame = [&](auto&& run, std::vector<double>& out) {
    char** bases = frame.base_slots();
    for (int k = 0; k < strikes; ++k) {
      strike = 90.0 + k;
      for (int s = 0; s < m; ++s) {
        bases[0] =
            reinterpret_cast<char*>(const_cast<CallState*>(&states[static_cast<std::size_t>(s)]));
        bases[2] = reinterpret_cast<char*>(&out[static_cast<std::size_t>(s)]);
        run();
      }
    }
  };
  auto run_cpp = [&](auto method, std::vector<double>& out) {
    for (int k = 0; k < strikes; ++k) {
      const double kk = 90.0 + k;
      for (int s = 0; s < m; ++s)
        out[static_cast<std::size_t>(s)] = method(states[static_cast<std::size_t>(s)], kk);
      benchmark::DoNotOptimize(out.data());
    }
  };
  const int prices = strikes * m;
  for (auto _ : state) {
    double compile_ms = std::nan("");
    NativeRun jit_run = nullptr;
#ifdef QOR_BENCH_LLVM
    // The first compile sets the code generator up once per process; the second is what a
    // method costs.
    double first_ms = 0;
    std::unique_ptr<JitRun> jitted = JitRun::compile(*program, 0, run_end(*program), &first_ms);
    if (jitted) jitted = JitRun::compile(*program, 0, run_end(*program), &compile_ms);
    if (jitted) jit_run = jitted->run();
#endif
    // Timed: the runs' statuses are not read, the prices are compared after the runs.
    const double t_emitter =
        ns_per_price(prices, rounds, [&] { run_frame([&] { (void)frame.run(); }, emitter); });
    double t_jit = std::nan("");
    if (jit_run)
      t_jit = ns_per_price(prices, rounds, [&] {
        run_frame([&] { jit_run(frame.registers(), frame.base_slots()); }, jit);
      });
    const double t_calls =
        ns_per_price(prices, rounds, [&] { run_cpp(method_in_cpp<Calls>, calls); });
    const double t_inline =
        ns_per_price(prices, rounds, [&] { run_cpp(method_in_cpp<Inline>, inlined); });
    const double t_pool =
        ns_per_price(prices, rounds, [&] { run_cpp(qor::testing::black_scholes, pool); });
    long differ = 0;
    for (int s = 0; s < m; ++s) {
      const std::size_t i = static_cast<std::size_t>(s);
      differ +=
          calls[i] != emitter[i] || inlined[i] != emitter[i] || (jit_run && jit[i] != emitter[i]);
      differ += !(std::fabs(pool[i] - emitter[i]) <= 1e-9 * std::max(1.0, std::fabs(pool[i])));
    }
    if (differ) {
      std::printf("  the backends computed different prices in %ld states\n", differ);
      state.SkipWithError("the backends computed different prices");
      return;
    }
    std::printf("M = %d states x %d strikes, one worker (ns a price; / C++ libm)\n", m, strikes);
    std::printf("  %-12s %7.1f  %6.3f\n", "emitter", t_emitter, t_emitter / t_pool);
    std::printf("  %-12s %7.1f  %6.3f  (compiled in %.2f ms)\n", "LLVM ORC JIT", t_jit,
                t_jit / t_pool, compile_ms);
    std::printf("  %-12s %7.1f  %6.3f\n", "C++ calls", t_calls, t_calls / t_pool);
    std::printf("  %-12s %7.1f  %6.3f\n", "C++ inlined", t_inline, t_inline / t_pool);
    std::printf("  %-12s %7.1f\n", "C++ libm", t_pool);
    state.counters["emitter_ns"] = t_emitter;
    state.counters["jit_ns"] = t_jit;
    state.counters["jit_compile_ms"] = compile_ms;
    state.counters["cpp_calls_ns"] = t_calls;
    state.counters["cpp_inline_ns"] = t_inline;
    state.counters["pool_ns"] = t_pool;
  }
}
BENCHMARK(BM_MethodBackends)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
