// The virtual machine: values of statements and expressions, missing-value rules, external
// storage bound as base + offset, frames of one program on several threads, labels as entry
// points and the loop limit.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "host/missing.h"
#include "tests/unit/language/language_test_util.h"

namespace qor::platform::language::testing {
namespace {

// Each program leaves its result in X. The table covers operator order, missing values, loops,
// branches, arrays, conversions and user functions.
TEST(LanguageVm, NumericResults) {
  struct Case {
    const char* program;
    double want;
  };
  // Stands for "the result must be missing" in the table; the loop below recognises it as a NaN.
  const double M = missing_value();
  // Some results show the state a loop leaves behind. DO 5 TO 1 BY -2 runs for 5, 3 and 1 and ends
  // with i = -1, so x is 3 * 100 - 1 = 299, whereas LEAVE keeps i at 3. A sum statement skips a
  // missing operand, so adding . and then 4 gives 4, while . + 1 is missing. Array values are
  // filled row by row: a{2,1} is 3 and a{1,2} is 2, which makes 32.
  Case cases[] = {
      {"x = 1 + 2 * 3 - 4 / 2", 5},
      {"x = 2 ** 10", 1024},
      {"x = -3 ** 2", -9},
      {"x = 7 >< 3 <> 5", 5},  // right to left: 7 >< (3 <> 5)
      {"x = 1 < 2 < 3", 1},
      {"x = . < -1e300", 1},
      {"x = .a > .", 1},
      {"x = ._ < .", 1},
      {"x = 2 in (1, 2)", 1},
      {"x = 'b' not in ('a', 'b')", 0},
      {"x = 0; x + 1; x + 2", 3},
      {"x + .; x + 4", 4},
      {"do i = 1 to 10 by 3; x + i; end", 22},
      {"do i = 5 to 1 by -2; x + 1; end; x = x * 100 + i", 299},
      {"i = 0; do until (i >= 4); i + 1; end; x = i", 4},
      {"i = 0; do while (i < 4); i + 1; end; x = i", 4},
      {"do i = 1 to 5; if i = 3 then leave; end; x = i", 3},
      {"do i = 1 to 5; if i > 2 then continue; x + 1; end", 2},
      {"x = 1; link a; x = x * 10; return; a: x = x + 1; return", 20},
      {"x = 1; goto b; x = 5; b: x = x + 1", 2},
      {"x = 5; select (x); when (1) x = 10; when (5, 6) x = 50; otherwise x = 0; end", 50},
      {"array a{2,2} _temporary_ (1 2 3 4); x = a{2,1} * 10 + a{1,2}", 32},
      {"array a{0:3}; do i = 0 to 3; a{i} = i * i; end; x = sum(of a{*})", 14},
      {"x = . + 1", M},
      {"x = 1 / 0", M},
      {"x = log(-1)", M},
      {"x = '12' * 2", 24},
      {"x = input('1,234.5', comma10.)", 1234.5},
      {"x = length('abc  ')", 3},
      {"x = mdy(1, 1, 1960)", 0},
      {"x = '01JAN1961'd", 366},
      {"x = intck('month', '15jan2024'd, '15mar2024'd)", 2},
      {"function f(a); return (a * 2); endsub; x = f(21)", 42},
      {"subroutine s(a); outargs a; a = a + 1; endsub; x = 1; call s(x)", 2},
      {"x = 1; if x then; else x = 2", 1},
      {"if 0 then x = 1; else if 0 then x = 2; else x = 3", 3},
  };
  for (const Case& c : cases) {
    Ran r = run_text(c.program);
    ASSERT_TRUE(r.program) << c.program;
    EXPECT_EQ(r.status, RunStatus::Done) << c.program;
    double got = r.num("X");
    // EXPECT_DOUBLE_EQ can never succeed on a NaN, so missing results need their own check.
    if (std::isnan(c.want)) EXPECT_TRUE(is_missing(got)) << c.program;
    else EXPECT_DOUBLE_EQ(got, c.want) << c.program;
  }
}

// The wanted texts include trailing blanks, because a variable with a declared length is always
// padded or cut to it.
TEST(LanguageVm, CharacterResults) {
  struct Case {
    const char* program;
    const char* want;
  };
  // A number assigned to a character variable is right-aligned in 12 columns. PUT with 8.3 gives
  // eight characters, which are then padded to the ten of c. CATX leaves out the blank argument
  // together with its separator.
  Case cases[] = {
      {"c = 'ab'", "ab"},
      {"length c $ 4; c = 'abcdef'", "abcd"},
      {"length c $ 6; c = 'ab' || 'cd'", "abcd  "},
      {"length c $ 8; c = 'x'; c = trim(c) || '!'", "x!      "},
      {"length c $ 5; c = 'hello'; substr(c, 2, 3) = 'EYX'", "hEYXo"},
      {"length c $ 12; c = 7", "           7"},
      {"length c $ 10; c = put(3.14159, 8.3)", "   3.142  "},
      {"length c $ 10; c = put('01feb2024'd, date9.)", "01FEB2024 "},
      {"length c $ 10; c = catx(',', 'a', 2, ' ', 'b')", "a,2,b     "},
      {"length c $ 3; c = upcase(scan('aa bb cc', 2))", "BB "},
      {"function g(n $) $ 4; return ('<' || trim(n) || '>'); endsub; length c $ 4; c = g('ab')", "<ab>"},
  };
  for (const Case& c : cases) {
    Ran r = run_text(c.program);
    ASSERT_TRUE(r.program) << c.program;
    EXPECT_EQ(r.text("C"), c.want) << c.program;
  }
}

// The addition in the loop meets a missing operand three times at one place, so there is one entry
// with the count 3. The division by zero and the square root of -1 are kept apart, as two math
// places.
TEST(LanguageVm, MissingValuesAreCountedPerPlace) {
  Ran r = run_text("a = .; do i = 1 to 3; b = a + 1; end; c = 1 / 0; d = sqrt(-1)");
  ASSERT_TRUE(r.program);
  auto& n = r.frame->notes();
  ASSERT_EQ(n.missing_places.size(), 1u);
  EXPECT_EQ(n.missing_places.begin()->second, 3);
  EXPECT_EQ(n.math_places.size(), 2u);
  EXPECT_EQ(r.num("_ERROR_"), 1);  // invalid argument to SQRT
}

// The programs are valid text, so each must compile and then end with the given status. The
// endless loop and the endless recursion show that the frame ends such runs itself with an error.
TEST(LanguageVm, ExecutionErrorsStopTheRun) {
  struct Case {
    const char* program;
    RunStatus want;
  };
  Case cases[] = {
      {"array a{2}; i = 3; a{i} = 1", RunStatus::Error},
      {"x = 1; select (x); when (2) y = 1; end", RunStatus::Error},
      {"do i = 1 to . ; end", RunStatus::Error},
      {"abort", RunStatus::Aborted},
      {"stop; x = 1", RunStatus::Stopped},
      {"if 0", RunStatus::Deleted},
      {"do while (1); end", RunStatus::Error},  // the loop limit
      {"function f(n); return (f(n + 1)); endsub; x = f(1)", RunStatus::Error},
  };
  for (const Case& c : cases) {
    Ran r = run_text(c.program);
    ASSERT_TRUE(r.program) << c.program;
    EXPECT_EQ(r.status, c.want) << c.program;
  }
}

// List output puts a blank between values, but a value written with a format is followed directly
// by the next item. Columns 3-5 right-align the value, and a trailing @ holds the line so that the
// next PUT continues it.
TEST(LanguageVm, PutLayout) {
  struct Case {
    const char* program;
    const char* want;
  };
  Case cases[] = {
      {"x = 1.5; put x x", "1.5 1.5"},
      {"x = 1.5; put x= 'end'", "x=1.5 end"},
      {"x = 1.5; put x 6.2 '|'", "  1.50|"},
      {"x = 7; put @5 x", "    7"},
      {"x = 7; put x 3-5 '|'", "    7|"},
      {"c = 'ab'; put c $5. '|' c", "ab   |ab"},
      {"x = 1; put 'a' @; put 'b'", "ab"},
      {"x = 2; y = 3; put (x y) (=)", "x=2 y=3"},
  };
  for (const Case& c : cases) {
    Ran r = run_text(c.program);
    ASSERT_TRUE(r.program) << c.program;
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // written.
    ASSERT_FALSE(r.lines.empty()) << c.program;
    EXPECT_EQ(r.lines.back(), c.want) << c.program;
  }
}

// Engine-style binding: variables and a structure instance over caller buffers.
TEST(LanguageVm, ExternalStorageIsReachedAsBasePlusOffset) {
  // Bindings name a slot and a byte offset, and the address comes only with set_base. One compiled
  // program can thus move from state to state by changing the bases between runs.
  CompileSession s;
  // The offsets must match the State struct below: pad fills bytes 0 to 7, spot begins at 8 and
  // the four characters of name at 16.
  s.bind_external("spot", false, 0, 8);
  s.bind_external("name", true, 0, 16, 4);
  s.define_struct("result", {{"price", false, 0, 8}, {"tag", true, 8, 3}});
  EXPECT_EQ(s.push("struct result r", 1, 1), 0);
  EXPECT_EQ(s.push("r.price = spot * 2", 2, 1), 0);
  EXPECT_EQ(s.push("r.tag = name", 3, 1), 0);
  auto p = s.compile();
  ASSERT_TRUE(p);
  // The session chooses the slot of the structure instance. It must not be 0, which already holds
  // spot and name.
  int rslot = s.slot_of("r");
  ASSERT_GE(rslot, 1);
  Frame f(p);
  struct State {
    double pad, spot;
    char name[4];
  } st1{0, 10, {'a', 'b', 'c', 'd'}}, st2{0, 21, {'x', 'y', ' ', ' '}};
  struct Out {
    double price;
    char tag[3];
  } o1{}, o2{};
  f.set_base(0, &st1);
  f.set_base(rslot, &o1);
  EXPECT_EQ(f.run(), RunStatus::Done);
  // Only the bases change before the second run; the frame is neither rebuilt nor reset.
  f.set_base(0, &st2);
  f.set_base(rslot, &o2);
  EXPECT_EQ(f.run(), RunStatus::Done);
  EXPECT_EQ(o1.price, 20);
  // The tag fills its three bytes without a terminating zero, so the length must be passed. The
  // four-character name is cut to fit: "abcd" becomes "abc".
  EXPECT_EQ(std::string(o1.tag, 3), "abc");
  EXPECT_EQ(o2.price, 42);
  EXPECT_EQ(std::string(o2.tag, 3), "xy ");
}

// Slot 0 is bound at compile time but never gets a base, so reading spot must end the run with an
// error status.
TEST(LanguageVm, UnboundStorageIsAnErrorNotACrash) {
  CompileSession s;
  s.bind_external("spot", false, 0, 0);
  EXPECT_EQ(s.push("x = spot", 1, 1), 0);
  auto p = s.compile();
  ASSERT_TRUE(p);
  Frame f(p);
  EXPECT_EQ(f.run(), RunStatus::Error);
}

// The threads share the compiled program, while each has its own frame and its own buffer. The
// loop adds a hundredth of the square 100 times, so y must come close to x * x; the tolerance
// allows for the rounding of those additions.
TEST(LanguageVm, FramesOfOneProgramRunOnSeveralThreads) {
  CompileSession s;
  s.bind_external("x", false, 0, 0);
  s.bind_external("y", false, 0, 8);
  const char* statements[] = {"function sq(a)", "return (a * a)", "endsub", "t = 0",
                              "do i = 1 to 100",  "t + sq(x) / 100", "end", "y = t"};
  int line = 1;
  for (const char* st : statements) EXPECT_EQ(s.push(st, line++, 1), 0) << st;
  auto p = s.compile();
  ASSERT_TRUE(p);
  std::vector<std::thread> workers;
  double buffers[4][2];
  for (int w = 0; w < 4; ++w) {
    // w is captured by value because the loop changes it while the threads run. The program and
    // the buffers are captured by reference and must outlive the join below.
    workers.emplace_back([&, w] {
      Frame f(p);
      buffers[w][0] = w + 1;
      f.set_base(0, buffers[w]);
      for (int k = 0; k < 200; ++k) {
        f.reset();
        // The values are checked after the threads end; a failed run leaves y unset.
        (void)f.run();
      }
    });
  }
  for (auto& t : workers) t.join();
  for (int w = 0; w < 4; ++w) EXPECT_NEAR(buffers[w][1], (w + 1.0) * (w + 1.0), 1e-12);
}

// The RETURN before the label separates the two paths: a run from the label sets x to 2, and a run
// from the top sets it to 1 and never reaches the label.
TEST(LanguageVm, RunFromALabel) {
  CompileSession s;
  EXPECT_EQ(s.push("x = 1", 1, 1), 0);
  EXPECT_EQ(s.push("return", 2, 1), 0);
  EXPECT_EQ(s.push("second: x = 2", 3, 1), 0);
  auto p = s.compile();
  ASSERT_TRUE(p);
  Frame f(p);
  // Labels are looked up in upper case, although the program writes this one in lower case. A
  // negative result means that the label was not found.
  int pc = p->find_label("SECOND");
  ASSERT_GE(pc, 0);
  EXPECT_EQ(f.run_from(pc), RunStatus::Done);
  EXPECT_EQ(f.number(p->find_symbol("X")), 2);
  // Starting at a label must not stick: the next plain run begins at the top again.
  EXPECT_EQ(f.run(), RunStatus::Done);
  EXPECT_EQ(f.number(p->find_symbol("X")), 1);
}

}  // namespace
}  // namespace qor::platform::language::testing
