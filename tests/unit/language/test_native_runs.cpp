// Straight runs of numeric operations compiled to machine code against the bytecode alone: a
// table of programs runs over the same states both ways; outputs (bit for bit), statuses,
// notes and the messages issued (in order) must agree. The states hold every value that takes
// a rare path (missing and special missing values, zeros, negatives, overflowing values), so
// each operation hands itself back to the VM at some state.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"
#include "tests/unit/language/language_test_util.h"

namespace {

using namespace qor::platform::language;
namespace lt = qor::platform::language::testing;

struct Inputs {
  double x, y, k;
};
struct Outputs {
  double o1, o2;
};

// Inputs at slot 0, outputs at slot 1, as the engine binds state buffers.
std::shared_ptr<const Program> compile(const std::string& text) {
  CompileSession s;
  s.bind_external("x", false, 0, 0);
  s.bind_external("y", false, 0, 8);
  s.bind_external("k", false, 0, 16);
  s.bind_external("o1", false, 1, 0);
  s.bind_external("o2", false, 1, 8);
  return lt::compile_text(text, s);
}

std::vector<Inputs> make_states(int m) {
  std::vector<Inputs> v(m);
  for (int i = 0; i < m; ++i) {
    double x = (i % 13) * 0.75 - 3.5 + i * 1e-3;
    double y = ((i * 7) % 19) * 0.5 - 2;
    double k = i % 11 - 1;
    if (i % 17 == 3) x = qor::missing_value();
    if (i % 29 == 5) y = qor::missing_value('A');
    if (i % 11 == 4) x = 0;
    if (i % 23 == 7) k = qor::missing_value();
    if (i % 31 == 30) x = 800;
    if (i % 37 == 36) y = -0.0;
    v[i] = {x, y, k};
  }
  return v;
}

struct Result {
  std::vector<Outputs> out;
  std::vector<RunStatus> status;
  RunNotes notes;
  std::vector<qor::platform::MessageEvent> events;
};

// One frame runs every state, as the engine's per-state runs do; slot 1 is left unbound for
// the states that `unbound` says, so loads and stores find no storage there.
Result run(const std::shared_ptr<const Program>& prog, std::vector<Inputs> in, bool native,
           int unbound_every) {
  Result r;
  r.out.assign(in.size(), Outputs{12345, 12345});
  r.status.resize(in.size());
  qor::platform::clear_message_events();
  Frame f(prog);
  f.use_native_code(native);
  f.set_loop_budget(100000);
  for (std::size_t i = 0; i < in.size(); ++i) {
    f.set_base(0, &in[i]);
    bool unbound = unbound_every && i % unbound_every == 2;
    f.set_base(1, unbound ? nullptr : &r.out[i]);
    r.status[i] = f.run();
  }
  r.notes = f.notes();
  r.events = qor::platform::message_events();
  return r;
}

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
};

void expect_same(const Result& a, const Result& b) {
  ASSERT_EQ(a.out.size(), b.out.size());
  for (std::size_t i = 0; i < a.out.size(); ++i) {
    EXPECT_EQ(std::memcmp(&a.out[i], &b.out[i], sizeof(Outputs)), 0)
        << "state " << i << ": bytecode " << a.out[i].o1 << ", " << a.out[i].o2 << " native "
        << b.out[i].o1 << ", " << b.out[i].o2;
    EXPECT_EQ(static_cast<int>(a.status[i]), static_cast<int>(b.status[i])) << "state " << i;
  }
  EXPECT_EQ(a.notes.missing_places, b.notes.missing_places);
  EXPECT_EQ(a.notes.math_places, b.notes.math_places);
  EXPECT_EQ(a.notes.messages, b.notes.messages);
  ASSERT_EQ(a.events.size(), b.events.size());
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    EXPECT_EQ(a.events[i].number, b.events[i].number) << "event " << i;
    EXPECT_EQ(a.events[i].args, b.events[i].args) << "event " << i;
  }
}

TEST(NativeRuns, GiveTheBytecodeResultsForEveryProgram) {
  std::vector<Inputs> states = make_states(400);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto prog = compile(c.program);
    ASSERT_TRUE(prog);
#if defined(__x86_64__) && defined(__linux__)
    EXPECT_FALSE(prog->units[0].native.empty()) << "no run was compiled to machine code";
#endif
    Result bytecode = run(prog, states, false, c.unbound_every);
    Result native = run(prog, states, true, c.unbound_every);
    expect_same(bytecode, native);
  }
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
