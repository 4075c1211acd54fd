// One compiled method over many market states, as the engine runs it (inputs bound at slot 0,
// outputs at slot 1), for the tests that compare two ways of running it: the states hold every
// value that takes a rare path, and two runs are compared bit for bit with their statuses,
// notes and the messages issued, in order.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"
#include "tests/unit/language/language_test_util.h"

namespace qor::platform::language::testing {

struct Inputs {
  double x, y, k;
};
struct Outputs {
  double o1, o2;
};

// Statements separated by ';' with x, y, k bound at slot 0 and o1, o2 at slot 1.
inline std::shared_ptr<const Program> compile_state_method(const std::string& text) {
  CompileSession s;
  s.bind_external("x", false, 0, 0);
  s.bind_external("y", false, 0, 8);
  s.bind_external("k", false, 0, 16);
  s.bind_external("o1", false, 1, 0);
  s.bind_external("o2", false, 1, 8);
  return compile_text(text, s);
}

// States with every kind of value: negatives, zeros (of both signs), large values, missing and
// special missing values.
inline std::vector<Inputs> make_states(int m) {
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

// What one way of running the states gave.
struct StateRuns {
  std::vector<Outputs> out;
  std::vector<RunStatus> status;
  RunNotes notes;
  std::vector<qor::platform::MessageEvent> events;
};

// The same outputs (bit for bit), statuses, notes and messages.
inline void expect_same_runs(const StateRuns& a, const StateRuns& b, const char* name_a,
                             const char* name_b) {
  ASSERT_EQ(a.out.size(), b.out.size());
  for (std::size_t i = 0; i < a.out.size(); ++i) {
    EXPECT_EQ(std::memcmp(&a.out[i], &b.out[i], sizeof(Outputs)), 0)
        << "state " << i << ": " << name_a << " " << a.out[i].o1 << ", " << a.out[i].o2 << " "
        << name_b << " " << b.out[i].o1 << ", " << b.out[i].o2;
    EXPECT_EQ(static_cast<int>(a.status[i]), static_cast<int>(b.status[i])) << "state " << i;
  }
  EXPECT_EQ(a.notes.missing_places, b.notes.missing_places);
  EXPECT_EQ(a.notes.math_places, b.notes.math_places);
  EXPECT_EQ(a.notes.limit->written(), b.notes.limit->written());
  ASSERT_EQ(a.events.size(), b.events.size());
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    EXPECT_EQ(a.events[i].number, b.events[i].number) << "event " << i;
    EXPECT_EQ(a.events[i].args, b.events[i].args) << "event " << i;
  }
}

// The scalar run: one frame runs every state in turn, with its machine code or with the
// bytecode alone; slot 1 is left unbound at every n-th state (0: never).
inline StateRuns run_states_scalar(const std::shared_ptr<const Program>& prog,
                                   std::vector<Inputs> in, bool native = true,
                                   int unbound_every = 0) {
  StateRuns r;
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

// The states through the program's run over states (NativeStates), as the engine drives it:
// one call for each stretch of states whose slots are bound, the bases moving on by their
// steps; a state the machine code hands back goes on in the VM (its bases must then be that
// state's). A state whose slot 1 is unbound (every n-th, as run_states_scalar leaves it) runs
// alone. Empty when the program has no such run.
inline StateRuns run_states_looped(const std::shared_ptr<const Program>& prog,
                                   std::vector<Inputs> in, int unbound_every = 0) {
  StateRuns r;
  Frame f(prog);
  f.set_loop_budget(100000);
  const NativeLoop loop = f.finishing_loop(0);
  if (!loop) return r;
  const std::size_t n = in.size();
  r.out.assign(n, Outputs{12345, 12345});
  r.status.assign(n, RunStatus::Done);
  qor::platform::clear_message_events();
  std::vector<long> step(static_cast<std::size_t>(prog->external_slots), 0);
  step[0] = sizeof(Inputs);
  step[1] = sizeof(Outputs);
  char** bases = f.base_slots();
  auto unbound = [&](std::size_t i) { return unbound_every && i % unbound_every == 2; };
  auto place = [&](std::size_t i) {
    bases[0] = reinterpret_cast<char*>(&in[i]);
    bases[1] = unbound(i) ? nullptr : reinterpret_cast<char*>(&r.out[i]);
  };
  for (std::size_t i = 0; i < n;) {
    if (unbound(i)) {
      place(i);
      r.status[i] = f.run();
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && !unbound(end)) ++end;
    NativeStates states{0, static_cast<long>(end - i), step.data()};
    place(i);
    while (true) {
      const int at = loop(f.registers(), bases, &states);
      if (at < 0) break;
      const std::size_t s = i + static_cast<std::size_t>(states.next);
      EXPECT_EQ(bases[0], reinterpret_cast<char*>(&in[s])) << "state " << s;
      EXPECT_EQ(bases[1], reinterpret_cast<char*>(&r.out[s])) << "state " << s;
      r.status[s] = f.resume(at);
      if (++states.next >= states.count) break;
      place(s + 1);
    }
    i = end;
  }
  r.notes = f.notes();
  r.events = qor::platform::message_events();
  return r;
}

}  // namespace qor::platform::language::testing
