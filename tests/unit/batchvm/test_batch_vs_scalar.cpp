// The batch mode against the scalar run: a table of programs (branches, loops, missing values,
// division by zero, array bounds, LINK, STOP/DELETE/ABORT, library functions) runs over the
// same states both ways; outputs (bit for bit), statuses, notes and the messages issued (in
// order) must agree. Programs that carry a value from one state to the next run one by one.
// The scalar run with its machine code and with its bytecode alone agree over the same table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "host/missing.h"
#include "platform/batchvm/batch.h"
#include "platform/kernel/log_sink.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"
#include "support/numeric/vector_math.h"
#include "tests/unit/language/state_runs.h"

namespace {

using namespace qor::platform::language;
using qor::platform::batchvm::BatchFrame;

using namespace qor::platform::language::testing;
using Result = StateRuns;

// The states that ended in an error or an abort: the count a batch run answers.
int failures(const std::vector<RunStatus>& status) {
  return static_cast<int>(std::count_if(status.begin(), status.end(), [](RunStatus r) {
    return r == RunStatus::Error || r == RunStatus::Aborted;
  }));
}

Result run_batch(const std::shared_ptr<const Program>& prog, std::vector<Inputs> in,
                 bool& batched) {
  Result r;
  r.out.assign(in.size(), Outputs{12345, 12345});
  r.status.resize(in.size());
  qor::platform::clear_message_events();
  BatchFrame b(prog);
  b.set_loop_budget(100000);
  b.set_state_count(static_cast<int>(in.size()));
  b.set_base_strided(0, in.data(), sizeof(Inputs));
  b.set_base_strided(1, r.out.data(), sizeof(Outputs));
  batched = b.batched();
  const int failed = b.run(r.status.data());
  EXPECT_EQ(failed, failures(r.status)) << "the count run answers";
  r.notes = b.notes();
  r.events = qor::platform::message_events();
  return r;
}

struct Case {
  const char* name;
  const char* program;
  bool batched;  // whether it runs in batch (else state by state)
};

const Case kCases[] = {
    {"arithmetic", "o1 = x * y + k / 3; o2 = -x - y ** 2 + x ** 3", true},
    {"branches",
     "if x > 0 then o1 = log(x); else if x < -2 then o1 = exp(x); else o1 = sqrt(-x); "
     "o2 = probnorm(y) + probnorm(x * 5)",
     true},
    {"division by zero", "o1 = x / k; o2 = mod(x, k) + mod(y * 10, 3)", true},
    {"missing values", "o1 = x + y; o2 = log(y) * 2 + abs(x) + (x < y) + (y = .A)", true},
    {"do loop with leave",
     "s = 0; do i = 1 to k; s = s + x * i; if s > 5 then leave; end; o1 = s; o2 = i", true},
    {"do while and until",
     "n = 0; v = abs(x) * 10; do while (v > 1); v = v / 2; n = n + 1; end; "
     "do until (n > 12); n = n + 3; end; o1 = n; o2 = v",
     true},
    {"select", "select (mod(k, 3)); when (0) o1 = 1; when (1) o1 = x; otherwise o1 = y; end; o2 = k",
     true},
    {"select without otherwise", "select (k); when (1) o1 = 1; when (2) o1 = 2; end; o2 = 3", true},
    {"array bounds",
     "array w{3} _temporary_ (10 20 30); array a{3} a1-a3; a1 = x; a2 = y; a3 = k; "
     "o1 = w{k} + a{2}; a{k} = 5; o2 = a{1} + a{3}",
     true},
    {"link and return", "t = 0; link sub; o1 = t; return; sub: t = x * 2; if k > 3 then link deeper; return; deeper: t = t + k; return", true},
    {"links deeper than a state may go",
     "n = 0; link r; o1 = n; return; r: n = n + 1; if n < 9998 + k then link r; o2 = n; return",
     true},
    {"stop, delete and abort",
     "o2 = 0; if k = 0 then stop; if k = 1 then delete; o1 = x; if k = 2 then abort; o2 = 1", true},
    {"library functions",
     "o1 = max(x, y, k) + min(x, y); o2 = round(x, 0.1) + int(y) + sum(x, y, k) + n(x, y)",
     true},
    {"min and max keep the first of equal values",
     "z = -0.0 * abs(x); o1 = max(z, ., 0); o2 = min(0, ., z)", true},
    {"min and max over missing values", "o1 = max(x, ., y, k); o2 = min(., .) + min(k, y, .)",
     true},
    {"overflow and invalid powers", "o1 = exp(x * 100); o2 = x ** y", true},
    {"in lists and missing comparisons", "o1 = (x in (1, 2, 3, .)) + (k in (0, 5:7)); o2 = max(x < ., y >= x)",
     true},
    {"sum statement", "t = 0; t + x; t + y; o1 = t", true},
    {"negation in place", "t = x; t = -t; u = y * 2; u = -u; o1 = t; o2 = u", true},
    {"results in place of their operands, with rare paths",
     "t = x; t = t / k; u = y; u = log(u); v = x; v = sqrt(v); w = y; w = w * w; "
     "e = x * 100; e = exp(e); o1 = t + u; o2 = v + w + e",
     true},
    {"endless loop stopped by the budget", "n = 0; do while (k = 3); n = n + 1; end; o1 = n", true},
    {"a library function the batch list never named", "o1 = missing(x) + missing(y); o2 = k",
     true},
    {"a random stream is not from the arguments alone", "o1 = x; o2 = (ranuni(7) < 2)", false},
    {"the clock is not from the arguments alone", "o1 = x; o2 = (today() > 0)", false},
    {"a value carried to the next state", "if x > 0 then t = x; o1 = t", false},
    {"_ERROR_ read", "o1 = log(y); o2 = _error_", false},
    {"retained by the sum statement", "tot + x; o1 = tot", false},
};

// Runs body once for each build of the vector loops that this processor runs.
template <class Body>
void for_each_isa(Body body) {
  using qor::vmath::ArrayIsa;
  for (ArrayIsa isa : {ArrayIsa::Baseline, ArrayIsa::Avx2, ArrayIsa::Avx512}) {
    if (!qor::vmath::use_array_isa(isa)) continue;
    SCOPED_TRACE(static_cast<int>(isa));
    body();
  }
  qor::vmath::use_widest_array_isa();
}

TEST(BatchMode, GivesTheScalarResultsForEveryProgram) {
  std::vector<Inputs> states = make_states(1200);  // two full blocks and a part
  for_each_isa([&] {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto prog = compile_state_method(c.program);
    ASSERT_TRUE(prog);
    Result s = run_states_scalar(prog, states);
    bool batched = false;
    Result b = run_batch(prog, states, batched);
    EXPECT_EQ(batched, c.batched);
    expect_same_runs(s, b, "scalar", "batch");
    // The scalar run's machine code against its bytecode alone, over the same table.
    expect_same_runs(run_states_scalar(prog, states, false), s, "bytecode", "scalar");
  }
  });
}

// Blocks run in order, as the engine runs a method's action blocks: a state that fails in the
// first block (array bounds) runs no later block, the others run every block.
TEST(BatchMode, StatesThatFailSkipTheLaterBlocks) {
  auto prog = compile_state_method(
      "array w{3} _temporary_ (10 20 30); o1 = w{k}; return; "
      "second: o2 = x * 2 + o1; return");
  ASSERT_TRUE(prog);
  const int starts[] = {0, prog->find_label("SECOND")};
  ASSERT_GT(starts[1], 0);
  std::vector<Inputs> in = make_states(300);
  // Scalar: each state through the blocks until one fails.
  std::vector<Outputs> want(in.size(), Outputs{7, 7});
  std::vector<RunStatus> want_status(in.size());
  int want_failed = 0;
  {
    Frame f(prog);
    for (std::size_t i = 0; i < in.size(); ++i) {
      f.set_base(0, &in[i]);
      f.set_base(1, &want[i]);
      RunStatus st = f.run_from(starts[0]);
      if (st != RunStatus::Error) st = f.run_from(starts[1]);
      want_status[i] = st;
      want_failed += st == RunStatus::Error;
    }
  }
  ASSERT_GT(want_failed, 0);
  for_each_isa([&] {
    std::vector<Outputs> got(in.size(), Outputs{7, 7});
    std::vector<RunStatus> status(in.size());
    BatchFrame b(prog);
    b.set_state_count(static_cast<int>(in.size()));
    b.set_base_strided(0, in.data(), sizeof(Inputs));
    b.set_base_strided(1, got.data(), sizeof(Outputs));
    ASSERT_TRUE(b.batched(starts[0]) && b.batched(starts[1]));
    EXPECT_EQ(b.run_blocks(status.data(), starts, 2), want_failed);
    for (std::size_t i = 0; i < in.size(); ++i) {
      EXPECT_EQ(std::memcmp(&want[i], &got[i], sizeof(Outputs)), 0) << "state " << i;
      EXPECT_EQ(static_cast<int>(want_status[i]), static_cast<int>(status[i])) << "state " << i;
    }
  });
}

// A state whose storage is missing fails alone, as in the scalar run; the others run on.
TEST(BatchMode, StateWithoutStorageFailsAlone) {
  auto prog = compile_state_method("o1 = x * 2");
  ASSERT_TRUE(prog);
  std::vector<Inputs> in = make_states(10);
  std::vector<Outputs> out(10, Outputs{0, 0});
  BatchFrame b(prog);
  b.set_state_count(10);
  for (int i = 0; i < 10; ++i) {
    b.set_base(0, i, i == 4 ? nullptr : &in[i]);
    b.set_base(1, i, &out[i]);
  }
  std::vector<RunStatus> st(10);
  qor::platform::clear_message_events();
  EXPECT_EQ(b.run(st.data()), 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(st[i], i == 4 ? RunStatus::Error : RunStatus::Done) << i;
    if (i != 4 && in[i].x == in[i].x) {
      EXPECT_EQ(out[i].o1, in[i].x * 2) << i;
    }
  }
  auto ev = qor::platform::message_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].number, 31);  // a variable bound outside the program without storage
}

}  // namespace

namespace {

// Storage of the inputs and outputs at a fixed step per state: the records `stride` bytes
// apart in a buffer (0: every state reads or writes the same record); null base: none.
struct Layout {
  const char* name;
  long in_stride, out_stride;
  bool in_null = false;
};

// Both runs over the same layout: the scalar frame with each state's bases, and the batch frame
// with the strided bases (or one base per state where per_state is set). The buffers are
// compared whole afterwards, so overlapping records must come out as the states left them.
void expect_same_at_strides(const std::shared_ptr<const Program>& prog, const Layout& lay,
                            int count, bool per_state) {
  const std::vector<Inputs> states = make_states(count + 2);
  const long in_span = std::max(lay.in_stride, 24L) * (count + 2);
  const long out_span = std::max(lay.out_stride, 16L) * (count + 2);
  std::vector<char> in(static_cast<std::size_t>(in_span));
  std::memcpy(in.data(), states.data(), std::min(in.size(), states.size() * sizeof(Inputs)));
  for (std::size_t at = states.size() * sizeof(Inputs); at + 8 <= in.size(); at += 8) {
    double v = static_cast<double>(at % 97) - 40;
    std::memcpy(&in[at], &v, 8);
  }
  char* in_base = lay.in_null ? nullptr : in.data();
  auto run = [&](bool batch, std::vector<char>& out, std::vector<RunStatus>& st) {
    out.assign(static_cast<std::size_t>(out_span), 0);
    st.assign(static_cast<std::size_t>(count), RunStatus::Done);
    qor::platform::clear_message_events();
    auto at = [](char* b, long stride, int i) { return b ? b + i * stride : nullptr; };
    if (!batch) {
      Frame f(prog);
      for (int i = 0; i < count; ++i) {
        f.set_base(0, at(in_base, lay.in_stride, i));
        f.set_base(1, at(out.data(), lay.out_stride, i));
        st[static_cast<std::size_t>(i)] = f.run();
      }
      return std::make_pair(f.notes(), qor::platform::message_events());
    }
    BatchFrame b(prog);
    b.set_state_count(count);
    if (per_state) {
      for (int i = 0; i < count; ++i) {
        b.set_base(0, i, at(in_base, lay.in_stride, i));
        b.set_base(1, i, at(out.data(), lay.out_stride, i));
      }
    } else {
      b.set_base_strided(0, in_base, lay.in_stride);
      b.set_base_strided(1, out.data(), lay.out_stride);
    }
    EXPECT_TRUE(b.batched());
    const int failed = b.run(st.data());
    EXPECT_EQ(failed, failures(st)) << "the count run answers";
    return std::make_pair(b.notes(), qor::platform::message_events());
  };
  std::vector<char> want, got;
  std::vector<RunStatus> want_st, got_st;
  auto [want_notes, want_events] = run(false, want, want_st);
  auto [got_notes, got_events] = run(true, got, got_st);
  EXPECT_EQ(want, got);
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(static_cast<int>(want_st[static_cast<std::size_t>(i)]),
              static_cast<int>(got_st[static_cast<std::size_t>(i)]))
        << "state " << i;
  EXPECT_EQ(want_notes.missing_places, got_notes.missing_places);
  EXPECT_EQ(want_notes.math_places, got_notes.math_places);
  EXPECT_EQ(want_notes.limit->written(), got_notes.limit->written());
  ASSERT_EQ(want_events.size(), got_events.size());
  for (std::size_t i = 0; i < want_events.size(); ++i) {
    EXPECT_EQ(want_events[i].number, got_events[i].number) << "event " << i;
    EXPECT_EQ(want_events[i].args, got_events[i].args) << "event " << i;
  }
}

// Inputs and outputs at every kind of step (adjacent doubles, one record for all, records with
// gaps between them, no storage at all), over state counts that fill no block, one block,
// or blocks and a part: the same buffers, statuses, notes and messages as the scalar run.
TEST(BatchMode, StridedStorageGivesTheScalarResults) {
  // The output goes to o1 alone, so that records one double apart do not overlap.
  auto prog = compile_state_method("o1 = x * 2 + log(y) / k; if k > 5 then o1 = probnorm(x)");
  ASSERT_TRUE(prog);
  const Layout layouts[] = {
      {"records one after the other", 24, 16},
      {"adjacent doubles", 8, 8},
      {"one record for every state", 0, 0},
      {"records with gaps", 56, 40},
      {"inputs without storage", 24, 16, true},
  };
  for_each_isa([&] {
    for (const Layout& lay : layouts) {
      const int block = BatchFrame(prog).block();
      for (int count : {1, 7, block, block + 1, 3 * block - 5}) {
        for (bool per_state : {false, true}) {
          SCOPED_TRACE(std::string(lay.name) + ", " + std::to_string(count) + " states" +
                       (per_state ? ", a base per state" : ""));
          expect_same_at_strides(prog, lay, count, per_state);
        }
      }
    }
  });
}

// The loops compute whole vectors of lanes, into the registers' padding past the last state:
// counts that end inside a vector (and blocks and a part), run one after the other on one
// frame, so that the lanes past each count hold states of the runs before (zeros, missing
// values, values that fault among them), give the scalar run's prices, statuses, notes and
// messages, the frames' notes summed over the runs.
TEST(BatchMode, CountsThatEndInsideAVector) {
  auto prog = compile_state_method(
      "d = x / k; o1 = sqrt(abs(y)) * probnorm(d) - exp(-y) * log(abs(x) + 1); "
      "o2 = -d + log(y) * x - y / 3");
  ASSERT_TRUE(prog);
  const int block = BatchFrame(prog).block();
  const std::vector<Inputs> states = make_states(4 * block);
  for_each_isa([&] {
    Frame scalar(prog);
    BatchFrame batch(prog);
    int first = 0;
    for (int count : {block, 101, 100, 99, 9, 8, 7, 3, 2, 1, block + 1, 2 * block - 3, 100}) {
      SCOPED_TRACE(std::to_string(count) + " states from state " + std::to_string(first));
      const std::vector<Inputs> in(states.begin() + first, states.begin() + first + count);
      first = (first + 37) % (2 * block);
      Result want, got;
      want.out.assign(in.size(), Outputs{12345, 12345});
      want.status.resize(in.size());
      qor::platform::clear_message_events();
      for (std::size_t i = 0; i < in.size(); ++i) {
        scalar.set_base(0, const_cast<Inputs*>(&in[i]));
        scalar.set_base(1, &want.out[i]);
        want.status[i] = scalar.run();
      }
      want.notes = scalar.notes();
      want.events = qor::platform::message_events();
      got.out.assign(in.size(), Outputs{12345, 12345});
      got.status.resize(in.size());
      qor::platform::clear_message_events();
      batch.set_state_count(count);
      batch.set_base_strided(0, const_cast<Inputs*>(in.data()), sizeof(Inputs));
      batch.set_base_strided(1, got.out.data(), sizeof(Outputs));
      ASSERT_TRUE(batch.batched());
      EXPECT_EQ(batch.run(got.status.data()), failures(got.status));
      got.notes = batch.notes();
      got.events = qor::platform::message_events();
      expect_same_runs(want, got, "scalar", "batch");
    }
  });
}

// A program with many variables runs in blocks of fewer states (its registers stay in the
// cache), with the same results over blocks and a part.
TEST(BatchMode, LargeProgramRunsInSmallerBlocks) {
  std::string text = "v0 = x";
  for (int i = 1; i < 200; ++i)
    text += "; v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " * 1.01 + y / " +
            std::to_string(i);
  text += "; o1 = v199; o2 = v100 + log(v150)";
  auto prog = compile_state_method(text);
  ASSERT_TRUE(prog);
  const int block = BatchFrame(prog).block();
  EXPECT_LT(block, BatchFrame::kBlock);
  std::vector<Inputs> states = make_states(2 * block + 9);
  Result s = run_states_scalar(prog, states);
  bool batched = false;
  Result b = run_batch(prog, states, batched);
  EXPECT_TRUE(batched);
  expect_same_runs(s, b, "scalar", "batch");
}

// A base set for one state after a strided layout keeps the other states' strided storage.
TEST(BatchMode, OneStateMovedFromAStridedLayout) {
  auto prog = compile_state_method("o1 = x * 2");
  ASSERT_TRUE(prog);
  std::vector<Inputs> in = make_states(300);
  std::vector<Outputs> out(300, Outputs{0, 0});
  Inputs other{21, 0, 0};
  BatchFrame b(prog);
  b.set_state_count(300);
  b.set_base_strided(0, in.data(), sizeof(Inputs));
  b.set_base_strided(1, out.data(), sizeof(Outputs));
  b.set_base(0, 200, &other);
  b.set_base(1, 7, nullptr);
  std::vector<RunStatus> st(300);
  qor::platform::clear_message_events();
  EXPECT_EQ(b.run(st.data()), 1);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(st[i], i == 7 ? RunStatus::Error : RunStatus::Done) << i;
    const double x = i == 200 ? other.x : in[i].x;
    if (i != 7 && x == x) {
      EXPECT_EQ(out[i].o1, x * 2) << i;
    }
  }
  EXPECT_EQ(out[7].o1, 0);
}

}  // namespace

namespace {

// A matrix bound outside the program reaches as many elements as its limit: one limit per
// state, or one for every state (set after per-state ones, it replaces them). Elements past
// the limit fail as in the scalar run.
TEST(BatchMode, MatrixLimitsPerStateAndForEveryState) {
  CompileSession s;
  // The state method's bindings (compile_state_method), and the matrix at slot 2.
  const char* names[] = {"x", "y", "k", "o1", "o2"};
  for (int i = 0; i < 5; ++i) s.bind_external(names[i], false, i / 3, 8 * (i % 3));
  s.bind_external_array("m", 'm', 2, {5});
  auto prog = compile_text("o2 = x; o1 = m{k} * 2", s);
  ASSERT_TRUE(prog);
  std::vector<double> m = {10, 20, 30, 40, 50};
  std::vector<Inputs> in = make_states(700);
  for (bool each : {true, false}) {
    SCOPED_TRACE(each ? "a limit per state" : "one limit");
    auto limit = [&](int i) { return each ? static_cast<long>(i % 7) : 3L; };
    Result want, got;
    for (Result* r : {&want, &got}) {
      r->out.assign(in.size(), Outputs{9, 9});
      r->status.resize(in.size());
    }
    qor::platform::clear_message_events();
    {
      Frame f(prog);
      f.set_base(2, m.data());
      for (std::size_t i = 0; i < in.size(); ++i) {
        f.set_base(0, &in[i]);
        f.set_base(1, &want.out[i]);
        f.set_limit(2, limit(static_cast<int>(i)));
        want.status[i] = f.run();
      }
      want.notes = f.notes();
    }
    want.events = qor::platform::message_events();
    qor::platform::clear_message_events();
    BatchFrame b(prog);
    b.set_state_count(static_cast<int>(in.size()));
    b.set_base_strided(0, in.data(), sizeof(Inputs));
    b.set_base_strided(1, got.out.data(), sizeof(Outputs));
    b.set_base_strided(2, m.data(), 0);
    for (int i = 0; i < static_cast<int>(in.size()); ++i) b.set_limit(2, i, i % 5);
    if (each) {
      for (int i = 0; i < static_cast<int>(in.size()); ++i) b.set_limit(2, i, limit(i));
    } else {
      b.set_limits(2, limit(0));
    }
    ASSERT_TRUE(b.batched());
    const int failed = b.run(got.status.data());
    EXPECT_EQ(failed, failures(got.status)) << "the count run answers";
    got.notes = b.notes();
    got.events = qor::platform::message_events();
    expect_same_runs(want, got, "scalar", "batch");
    EXPECT_GT(std::count(want.status.begin(), want.status.end(), RunStatus::Error), 0);
  }
}

}  // namespace

namespace {

// ABORT's code is kept per state (0 for the states that did not abort), in batch as in the
// run of the states one by one, and a new state count clears the codes.
TEST(BatchMode, AbortCodesPerState) {
  const struct {
    const char* text;
    bool batched;
  } kPrograms[] = {{"if k = 2 then abort return 7; o1 = x", true},
                   {"if k = 2 then abort return 7; o1 = x; tot + x", false}};
  for (const auto& c : kPrograms) {
    SCOPED_TRACE(c.text);
    auto prog = compile_state_method(c.text);
    ASSERT_TRUE(prog);
    std::vector<Inputs> in = make_states(600);
    std::vector<Outputs> out(in.size());
    std::vector<RunStatus> st(in.size());
    BatchFrame b(prog);
    b.set_state_count(static_cast<int>(in.size()));
    b.set_base_strided(0, in.data(), sizeof(Inputs));
    b.set_base_strided(1, out.data(), sizeof(Outputs));
    int aborted = 0;
    EXPECT_EQ(b.batched(), c.batched);
    const int failed = b.run(st.data());
    EXPECT_EQ(failed, failures(st)) << "the count run answers";
    for (int i = 0; i < static_cast<int>(in.size()); ++i) {
      const bool abort = in[i].k == 2;
      aborted += abort;
      EXPECT_EQ(st[i], abort ? RunStatus::Aborted : RunStatus::Done) << i;
      EXPECT_EQ(b.abort_code(i), abort ? 7 : 0) << i;
    }
    EXPECT_GT(aborted, 0);
    b.set_state_count(static_cast<int>(in.size()));
    for (int i = 0; i < static_cast<int>(in.size()); ++i) EXPECT_EQ(b.abort_code(i), 0) << i;
    EXPECT_EQ(b.abort_code(-1), 0);
    EXPECT_EQ(b.abort_code(static_cast<int>(in.size())), 0);
  }
}

}  // namespace

namespace {

// A block run on the shared scalar frame (an instrument's base case) between two batch runs
// changes a value the batch block reads and never writes: every batch run sees the value the
// frame holds then, down to the kind of a missing value.
TEST(BatchMode, ValuesTheScalarFrameChangedReachEveryLane) {
  auto prog = compile_state_method("c = x; d = k; return; main: o1 = y + d; o2 = c; return");
  ASSERT_TRUE(prog);
  const int main_block = prog->find_label("MAIN");
  ASSERT_GT(main_block, 0);
  Frame frame(prog);
  BatchFrame b(prog, &frame);
  const int count = b.block() + 5;
  std::vector<Inputs> states(count, Inputs{0, 0, 0});
  for (int i = 0; i < count; ++i) states[i].y = i;
  const Inputs bases[] = {{2, 0, 1},
                          {qor::missing_value('A'), 0, 1},
                          {qor::missing_value('B'), 0, 1},
                          {qor::missing_value('B'), 0, 4},
                          {-0.0, 0, 4}};
  for (Inputs base : bases) {
    Outputs ignored{};
    frame.set_base(0, &base);
    frame.set_base(1, &ignored);
    ASSERT_EQ(frame.run_from(0), RunStatus::Done);
    std::vector<Outputs> out(count, Outputs{7, 7});
    std::vector<RunStatus> status(count);
    b.set_state_count(count);
    b.set_base_strided(0, states.data(), sizeof(Inputs));
    b.set_base_strided(1, out.data(), sizeof(Outputs));
    ASSERT_TRUE(b.batched(main_block));
    const int failed = b.run(status.data(), main_block);
    EXPECT_EQ(failed, failures(status)) << "the count run answers";
    for (int i = 0; i < count; ++i) {
      const double o1 = i + base.k;
      EXPECT_EQ(std::memcmp(&out[i].o1, &o1, 8), 0) << "state " << i << " k " << base.k;
      EXPECT_EQ(std::memcmp(&out[i].o2, &base.x, 8), 0) << "state " << i << " x " << base.x;
    }
  }
}

// A state that stops inside a LINKed routine leaves its return address behind; the next run
// of the same frame (the states of a later call, here after a last block of fewer states)
// starts every state with an empty return stack, as the scalar run does.
TEST(BatchMode, ReturnStacksStartEmptyInTheNextRun) {
  auto prog = compile_state_method(
      "n = 0; if k < 5 then link sub; n = n + 1; o1 = n; return; sub: if k = 2 then stop; return");
  ASSERT_TRUE(prog);
  const int block = BatchFrame(prog).block();
  const int count = block + 3;  // a full block, then a block of three states
  const int late = block - 1;   // a lane past the last block's lanes
  BatchFrame b(prog);
  b.set_state_count(count);
  // First run: the late state stops inside the routine; the last block does not link.
  std::vector<Inputs> first(count, Inputs{1, 1, 9});
  first[late].k = 2;
  std::vector<Outputs> out(count, Outputs{0, 0});
  std::vector<RunStatus> st(count);
  b.set_base_strided(0, first.data(), sizeof(Inputs));
  b.set_base_strided(1, out.data(), sizeof(Outputs));
  ASSERT_TRUE(b.batched());
  const int failed = b.run(st.data());
  EXPECT_EQ(failed, failures(st)) << "the count run answers";
  EXPECT_EQ(st[late], RunStatus::Stopped);
  // Second run: state 0 links and returns, the late state does not link.
  std::vector<Inputs> second(count, Inputs{1, 1, 9});
  second[0].k = 1;
  b.set_base_strided(0, second.data(), sizeof(Inputs));
  Result got;
  got.out.assign(count, Outputs{12345, 12345});
  got.status.resize(count);
  b.set_base_strided(1, got.out.data(), sizeof(Outputs));
  qor::platform::clear_message_events();
  const int failed_second = b.run(got.status.data());
  EXPECT_EQ(failed_second, failures(got.status)) << "the count run answers";
  got.notes = b.notes();
  got.events = qor::platform::message_events();
  Result want = run_states_scalar(prog, second);
  expect_same_runs(want, got, "scalar", "batch");
}

}  // namespace

namespace {

// Blocks run one after the other for each state, as the engine runs a method's action blocks:
// a value the first block leaves on some paths only is one the next block may read from the
// state before, so those blocks run state by state; a value the first block always writes
// runs in batch. Either way the results are those of the scalar run.
TEST(BatchMode, ValuesOneBlockLeavesForTheNext) {
  struct Sequence {
    const char* name;
    const char* program;
    bool batched;
  };
  const Sequence cases[] = {
      {"written on every path", "t = x * 2; return; second: o1 = t + 1; o2 = k; return", true},
      {"written on some paths", "if k > 0 then t = x; return; second: o1 = t; o2 = k; return",
       false},
      {"written in a routine the first block may skip",
       "if k > 2 then link set; return; set: t = y; return; second: o1 = t; return", false},
      {"written before a stop", "t = y; if k = 1 then stop; return; second: o1 = t; return", true},
  };
  std::vector<Inputs> in = make_states(700);
  for (const Sequence& c : cases) {
    SCOPED_TRACE(c.name);
    auto prog = compile_state_method(c.program);
    ASSERT_TRUE(prog);
    const int starts[] = {0, prog->find_label("SECOND")};
    ASSERT_GT(starts[1], 0);
    Result want;
    want.out.assign(in.size(), Outputs{7, 7});
    want.status.resize(in.size());
    qor::platform::clear_message_events();
    {
      Frame f(prog);
      for (std::size_t i = 0; i < in.size(); ++i) {
        f.set_base(0, &in[i]);
        f.set_base(1, &want.out[i]);
        RunStatus st = f.run_from(starts[0]);
        if (st != RunStatus::Error && st != RunStatus::Aborted) st = f.run_from(starts[1]);
        want.status[i] = st;
      }
      want.notes = f.notes();
    }
    want.events = qor::platform::message_events();
    Result got;
    got.out.assign(in.size(), Outputs{7, 7});
    got.status.resize(in.size());
    qor::platform::clear_message_events();
    BatchFrame b(prog);
    b.set_state_count(static_cast<int>(in.size()));
    b.set_base_strided(0, in.data(), sizeof(Inputs));
    b.set_base_strided(1, got.out.data(), sizeof(Outputs));
    EXPECT_EQ(b.batched(starts, 2), c.batched);
    const int failed = b.run_blocks(got.status.data(), starts, 2);
    EXPECT_EQ(failed, failures(got.status)) << "the count run answers";
    got.notes = b.notes();
    got.events = qor::platform::message_events();
    expect_same_runs(want, got, "scalar", "batch");
  }
}

// Two blocks of one program run in batch over the same frame one after the other (the
// methods of two instrument types): a register the first writes and the second only reads
// holds, in the second run, the frame's value in every lane, not what the first run left in
// each lane.
TEST(BatchMode, LanesKeepNoValueOfAnotherBlocksRun) {
  auto prog = compile_state_method(
      "t = k; return; first: t = x * 2; o1 = t; return; second: o2 = t + y; return");
  ASSERT_TRUE(prog);
  const int first = prog->find_label("FIRST"), second = prog->find_label("SECOND");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  Frame frame(prog);
  Inputs base{0, 0, 5};
  Outputs ignored{};
  frame.set_base(0, &base);
  frame.set_base(1, &ignored);
  ASSERT_EQ(frame.run_from(0), RunStatus::Done);  // t = 5 in the frame
  BatchFrame b(prog, &frame);
  const int count = b.block() + 9;
  std::vector<Inputs> in = make_states(count);
  for (int i = 0; i < count; ++i) in[i].y = i * 0.5;
  std::vector<Outputs> out(count, Outputs{7, 7});
  std::vector<RunStatus> status(count);
  b.set_state_count(count);
  b.set_base_strided(0, in.data(), sizeof(Inputs));
  b.set_base_strided(1, out.data(), sizeof(Outputs));
  for (int start : {first, second, first, second}) {
    ASSERT_TRUE(b.batched(start));
    const int failed = b.run(status.data(), start);
    EXPECT_EQ(failed, failures(status)) << "the count run answers";
  }
  for (int i = 0; i < count; ++i) {
    const double o2 = 5 + in[i].y;
    EXPECT_EQ(std::memcmp(&out[i].o2, &o2, 8), 0) << "state " << i << ": " << out[i].o2;
  }
}

}  // namespace
