// Straight runs of numeric operations compiled to machine code against the bytecode alone: a
// table of programs runs over the same states both ways; outputs (bit for bit), statuses,
// notes and the messages issued (in order) must agree. The states hold every value that takes
// a rare path (missing and special missing values, zeros, negatives, overflowing values), so
// each operation hands itself back to the VM at some state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "host/missing.h"
#include "tests/unit/language/state_runs.h"

namespace {

using namespace qor::platform::language;
namespace lt = qor::platform::language::testing;
using lt::Inputs;

struct Case {
  const char* name;
  const char* program;
  int unbound_every;  // leave the outputs unbound for every n-th state (0: never)
};

const Case kCases[] = {
    {"arithmetic and missing operands", "o1 = x * y + k / 3 - x; o2 = -x - y * y + x * k", 0},
    {"division by zero and by missing", "o1 = x / k; o2 = y / (x - x) + 1", 0},
    {"logarithm, square root, exponential",
     "o1 = log(x) + sqrt(y) * 2; o2 = exp(x) - exp(y * 10) + sqrt(k)", 0},
    {"normal distribution and absolute value", "o1 = probnorm(x) * abs(y); o2 = abs(k) - probnorm(y / 2)",
     0},
    {"modulo", "o1 = mod(x, k) + mod(k, 3); o2 = mod(y * 10, x)", 0},
    // Whole numbers in and out of 32 bits, negative operands and divisors, -1 as divisor of the
    // least 32-bit number, a divisor large enough for the remainder's rounding rule, and a
    // divisor that is not a whole number: the integer path and the VM's routine must agree.
    {"modulo of whole numbers",
     "o1 = mod(y * 2 * 1e9, k) + mod(k * 3e9, 7) - mod(-k, y * 2) + mod(-2147483648 + k, -1); "
     "o2 = mod(k * 1e15, 7) + mod(k * 1e13 - 1, 1e13) * 2 + mod(k, y) + mod(-2147483648, k)",
     0},
    {"copies and negation of special missing values", "t = y; u = -t; o1 = u; o2 = -(-x)", 0},
    // More live values than the machine registers that keep them.
    {"many values at once",
     "a = x + 1; b = y + 2; c = k + 3; d = a * b; e = b * c; f = c * a; g = d + e; h = e + f; "
     "i = f + g; j = g + h; l = h + i; m = i + j; n = j + l; p = l + m; q = m + n; r = n + p; "
     "o1 = a + b + c + d + e + f + g + h + i + j + l + m + n + p + q + r; o2 = q * r - a * b",
     0},
    {"storage missing at some states", "o1 = x * 2; t = o1 + y; o2 = t * k", 5},
    {"runs between branches and loops",
     "s = 0; do i = 1 to k; s = s + x * i / 2; if s > 5 then leave; end; "
     "if y > 0 then o1 = log(y) * s; else o1 = exp(y) + s; o2 = i * 2 + s",
     0},
    {"runs reached by LINK",
     "t = 0; link sub; o1 = t * 3; return; sub: t = x * 2 + y; t = t / k; return", 0},
    {"a value carried from state to state", "tot = tot + x * 0.5; o1 = tot / 2; o2 = _error_", 0},
    // Values kept in machine registers across calls, and rare paths after a call that need
    // values never stored before it.
    {"values kept across calls",
     "t = x * y; u = log(abs(t) + 1) + t; o1 = exp(u / 10) * t - u; o2 = probnorm(t) - t / k + u",
     0},
    {"the pricing formula",
     "sq = k * sqrt(abs(y)); o1 = (log(x / k) + (y + 0.5 * k ** 2) * y) / sq; "
     "o2 = x * probnorm(o1) - k * exp(-y * x) * probnorm(o1 - sq)",
     7},
    // Operands of calls that earlier operations of the run computed (and tested) or not.
    {"normal distribution of computed values",
     "t = x * y; o1 = probnorm(t) + probnorm(t - k); o2 = probnorm(exp(y)) * probnorm(o1)", 0},
    // A rare path after the run wrote a value it read before (the VM must find the old one).
    {"a value written after it was read",
     "tot = (tot + x) * 0.5; o1 = tot / k; o2 = tot * y; if tot < -1000 then tot = 0", 0},
    // A temporary of the run read by a comparison after it.
    {"a value tested after the run",
     "o1 = x * 2 + y; if x * y > k then o2 = 1; else o2 = x * y - k", 0},
    // A value the run writes twice, with a store that fails in between (the output slot is
    // unbound): the first value stays in the frame, and the next state reads it.
    // Loaded values read again after calls, from where they were loaded: in straight runs, in
    // runs between branches, and on the ways back to the VM after a call (an overflowing
    // exponential), which must find them in their registers.
    {"loaded values read again after calls",
     "o1 = log(abs(x) + 1) * x + k; o2 = probnorm(y) * x - exp(-abs(k)) * y + k * x", 0},
    {"loaded values across calls in branches",
     "if x > 0 then t = log(x) * k + x; else t = exp(k) * y - x; "
     "o1 = t + x * k; o2 = probnorm(t) + y * k - x",
     0},
    {"loaded values wanted after a call that goes back",
     "u = k * y; o1 = exp(x) + u * x + k * y; o2 = x - y", 0},
    // A loaded value kept across a call, then a store where it was loaded: the value read
    // after the store is the one loaded before it.
    {"a loaded value kept across a call and a store to its place",
     "t = x; u = log(abs(t) + 1); x = y * 3; o1 = u + t * x; o2 = t + x", 0},
    {"a loaded copy across a call and a store to its place, then a rare path",
     "t = x + 0; v = k; u = probnorm(v); k = 0; o1 = t / k + u; o2 = v * u", 3},
    {"a value written again after a failing store",
     "t2 = t; t = x * 2; u = log(abs(x) + 1); o1 = u + t2; t = u + 1; o2 = t2", 5},
};

TEST(NativeRuns, GiveTheBytecodeResultsForEveryProgram) {
  std::vector<Inputs> states = lt::make_states(400);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto prog = lt::compile_state_method(c.program);
    ASSERT_TRUE(prog);
#if defined(__x86_64__) && defined(__linux__)
    EXPECT_FALSE(prog->units[0].native.empty()) << "no run was compiled to machine code";
#endif
    lt::StateRuns bytecode = lt::run_states_scalar(prog, states, false, c.unbound_every);
    lt::StateRuns native = lt::run_states_scalar(prog, states, true, c.unbound_every);
    lt::expect_same_runs(bytecode, native, "bytecode", "native");
  }
}

// A program that is one run of machine code to its end also runs as a loop over states: every
// program of the table that has such a loop (each without branches, loops or LINK) gives over
// the states what the bytecode gives state by state, its rare paths handed back state by state
// from inside the loop.
TEST(NativeRuns, LoopOverStatesGivesTheBytecodeResults) {
  std::vector<Inputs> states = lt::make_states(400);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto prog = lt::compile_state_method(c.program);
    ASSERT_TRUE(prog);
    const std::string text = c.program;
    const bool straight = text.find("if ") == std::string::npos &&
                          text.find("do ") == std::string::npos &&
                          text.find("link ") == std::string::npos;
    lt::StateRuns looped = lt::run_states_looped(prog, states, c.unbound_every);
#if defined(__x86_64__) && defined(__linux__)
    EXPECT_EQ(!looped.out.empty(), straight) << "a loop over states where there is none, or none";
#endif
    if (looped.out.empty()) continue;
    lt::StateRuns bytecode = lt::run_states_scalar(prog, states, false, c.unbound_every);
    lt::expect_same_runs(bytecode, looped, "bytecode", "loop");
  }
}

// Stretches of states of every length from one on, with a state handed back first, last or
// nowhere: the loop stops where it is asked to and hands back the right state.
TEST(NativeRuns, LoopOverStatesOfEveryLength) {
  auto prog =
      lt::compile_state_method("retain tot 0; tot = tot + y; o1 = tot * y / k; o2 = sqrt(x)");
  ASSERT_TRUE(prog);
  struct Stretch {
    const char* name;
    int count;
    int rare;  // the state that hands itself back (k missing); -1 none, -2 every state
  };
  const Stretch stretches[] = {{"one state", 1, -1},
                               {"one state handed back", 1, 0},
                               {"two states, first back", 2, 0},
                               {"two states, last back", 2, 1},
                               {"nine states", 9, -1},
                               {"nine states, last back", 9, 8},
                               {"every state back", 3, -2}};
  for (const Stretch& t : stretches) {
    SCOPED_TRACE(t.name);
    std::vector<Inputs> states(static_cast<std::size_t>(t.count));
    for (int i = 0; i < t.count; ++i) {
      states[static_cast<std::size_t>(i)] = {1.5 + i, 0.25 * i - 1, 2.0 + i};
      if (i == t.rare || t.rare == -2) states[static_cast<std::size_t>(i)].k = qor::missing_value();
    }
    lt::StateRuns looped = lt::run_states_looped(prog, states);
    ASSERT_EQ(looped.out.size(), states.size());
    lt::expect_same_runs(lt::run_states_scalar(prog, states, false), looped, "bytecode", "loop");
  }
}

// More slots of external storage read and written more than once than there are machine
// registers for their bases, some of them unbound at some states.
TEST(NativeRuns, ManySlotsOfExternalStorage) {
  CompileSession s;
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < 5; ++i) {
    s.bind_external(names[i], false, i, 0);
    s.bind_external(std::string(names[i]) + "2", false, i, 8);
  }
  s.bind_external("o", false, 5, 0);
  auto prog = lt::compile_text(
      "o = a * a2 + b * b2 - c / c2 + d * d2 + e - e2; a2 = o * 2; b2 = b2 + a; e2 = log(e) * o",
      s);
  ASSERT_TRUE(prog);
  auto run = [&](bool native) {
    std::vector<double> store(12 * 40);
    for (std::size_t i = 0; i < store.size(); ++i) store[i] = static_cast<double>(i % 7) - 1;
    std::vector<double> out(40, 0);
    std::vector<RunStatus> status;
    qor::platform::clear_message_events();
    Frame f(prog);
    f.use_native_code(native);
    for (int st = 0; st < 40; ++st) {
      for (int slot = 0; slot < 5; ++slot)
        f.set_base(slot, st % 9 == slot + 1 ? nullptr : &store[(st * 6 + slot) * 2 % store.size()]);
      f.set_base(5, &out[st]);
      status.push_back(f.run());
    }
    return std::make_tuple(store, out, status, f.notes().missing_places, f.notes().math_places,
                           qor::platform::message_events().size());
  };
  auto bytecode = run(false), native = run(true);
  EXPECT_EQ(std::memcmp(std::get<0>(bytecode).data(), std::get<0>(native).data(),
                        std::get<0>(native).size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(std::get<1>(bytecode).data(), std::get<1>(native).data(),
                        std::get<1>(native).size() * sizeof(double)), 0);
  EXPECT_EQ(std::get<2>(bytecode), std::get<2>(native));
  EXPECT_EQ(std::get<3>(bytecode), std::get<3>(native));
  EXPECT_EQ(std::get<4>(bytecode), std::get<4>(native));
  EXPECT_EQ(std::get<5>(bytecode), std::get<5>(native));
}

// User functions have runs of their own, and a run may start at a label that a run from the
// middle of the program reaches.
TEST(NativeRuns, UserFunctionsAndLabels) {
  const char* text =
      "function hyp(a, b); h = a * a + b * b; return (sqrt(h) / 2); endsub; "
      "x = 3; y = 4; z = hyp(x, y) * 2 + x / y; w = log(z) - exp(-x); go: v = w * z - x";
  auto with = lt::run_text(text);
  ASSERT_TRUE(with.program);
  EXPECT_EQ(with.status, RunStatus::Done);
  EXPECT_DOUBLE_EQ(with.num("Z"), 5.75);
  CompileSession s;
  auto prog = lt::compile_text(text, s);
  ASSERT_TRUE(prog);
  Frame bytecode(prog), native(prog);
  bytecode.use_native_code(false);
  ASSERT_EQ(bytecode.run(), RunStatus::Done);
  ASSERT_EQ(native.run(), RunStatus::Done);
  for (const char* name : {"Z", "W", "V"}) {
    double a = bytecode.number(prog->find_symbol(name));
    double b = native.number(prog->find_symbol(name));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << name;
  }
  int go = prog->find_label("GO");
  ASSERT_GE(go, 0);
  native.set_number(prog->find_symbol("X"), 10);
  bytecode.set_number(prog->find_symbol("X"), 10);
  ASSERT_EQ(native.run_from(go), RunStatus::Done);
  ASSERT_EQ(bytecode.run_from(go), RunStatus::Done);
  double a = bytecode.number(prog->find_symbol("V")), b = native.number(prog->find_symbol("V"));
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

}  // namespace
