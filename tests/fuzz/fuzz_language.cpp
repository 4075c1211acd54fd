// Fuzz driver for the QOR language compiler and VM: for a bounded time, feeds programs made by
// mutating the program tests and a list of seed statements (byte flips, token splices, random
// truncation) to the compile session, and runs what compiles with a loop limit. Any crash,
// sanitizer report or hang fails the test. Usage: fuzz_language [seconds] [seed]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/log_sink.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"
#include "platform/program/driver.h"
#include "tests/fuzz/fuzz_util.h"

using namespace qor::platform;
using namespace qor::platform::language;

namespace {

// Single statements without their semicolons. Some are only halves of a block (DO, ELSE, WHEN,
// END), so a random sequence of them opens and closes blocks in the wrong order as well as the
// right one.
const char* const kSeeds[] = {
    "x = 1 + 2 * 3 ** -4 / (5 - .a) >< 6 <> 7",
    "if x in (1, 2:5, .) then do",
    "else if not (a and b or c) then y = 'q''s' || \"d\"",
    "do i = 1 to 10 by 2, 20, 30 to 40 while (i < 35) until (i = 33)",
    "end",
    "select (substr(c, 1, 2))",
    "when ('ab', 'cd') put c= x 8.2 @10 y +3 / _all_ @",
    "otherwise",
    "array a{2, 0:3} $ 5 _temporary_ ('a' 'b')",
    "array b{*} b1-b3 (1 2 3)",
    "x = a{1, 2} || b[3]",
    "lab: link lab",
    "return (x)",
    "goto lab",
    "function f(p, q $) $ 10",
    "subroutine s(p)",
    "outargs p",
    "endsub",
    "call s(x)",
    "y = f(1, 'a')",
    "length c $ 10 d 8",
    "retain r 0 s 'x'",
    "format d date9. x comma12.2",
    "attrib z length=$4 format=$8. label='z'",
    "x + 1",
    "put (x y z) (=) '31dec2004'd time8.",
    "z = put(x, best12.) || input('12', 8.)",
    "t = '09:30't + '01jan2000:10:00'dt",
    "c = cats(of b1-b3, a{*})",
    "x = sum(of b{*}) + mean(1, ., 3) + cdf('normal', 0.5) + quantile('t', 0.3, 4)",
    "x = intnx('month2', today(), -3, 'e') + intck('qtr', 0, 1000)",
    "c = scan(tranwrd(compress(' a b '), 'a', 'bb'), -1)",
    "stop",
    "abort return 3",
    "leave",
    "continue",
    "x = 1e308 * 10 / 0 ** -1",
    "struct t s",
    "file print",
    "delete",
};

std::vector<std::string> corpus() {
  std::vector<std::string> c(std::begin(kSeeds), std::end(kSeeds));
  for (std::string& st : qor::fuzz::program_test_statements()) c.push_back(std::move(st));
  return c;
}

// Applies one to four random edits, each to the result of the last. pos may equal the length, so
// an insertion can also land at the end. The edits that take a remainder by n are skipped on an
// empty string, where it would divide by zero.
std::string mutate(std::string s, std::mt19937& rng, const std::vector<std::string>& c) {
  std::uniform_int_distribution<int> op(0, 7);
  int rounds = 1 + static_cast<int>(rng() % 4);
  static const char kBytes[] = "(){}[],;:=<>^~|&!*/+-.$@#'\"0123456789aezAEZ_ \n\t\\\x80\xff";
  for (int r = 0; r < rounds; ++r) {
    std::size_t n = s.size();
    std::size_t pos = n ? rng() % (n + 1) : 0;
    switch (op(rng)) {
      // The - 1 leaves out the terminating NUL of kBytes.
      case 0: if (n) s[rng() % n] = kBytes[rng() % (sizeof kBytes - 1)]; break;
      case 1: s.insert(pos, 1, kBytes[rng() % (sizeof kBytes - 1)]); break;
      case 2: if (n) s.erase(rng() % n, 1 + rng() % 4); break;
      case 3: s.insert(pos, c[rng() % c.size()]); break;
      case 4: s = s.substr(0, pos); break;
      case 5: { const std::string& o = c[rng() % c.size()]; s += " " + o.substr(rng() % (o.size() + 1)); break; }
      // Runs of up to 40 openers, half of them "(", drive the parser into deep nesting or an
      // unclosed quote.
      case 6: s.insert(pos, std::string(1 + rng() % 40, "(((([[{'\""[rng() % 8])); break;
      // The draw is widened to a signed type before the subtraction, so the numbers run from
      // -2147483648 (draw 0) to 2147483647.
      default: s.insert(pos, std::to_string(static_cast<long long>(rng()) - (1LL << 31))); break;
    }
  }
  // Splices can add whole statements in each round, so the length is capped once at the end.
  if (s.size() > 4000) s.resize(4000);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  // Without a seed argument each run draws its own. It is printed and flushed before any work, so
  // that a crash cannot lose the value needed to repeat the draws.
  unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : std::random_device{}();
  std::printf("fuzz_language: %.0f seconds, seed %u\n", seconds, seed);
  std::fflush(stdout);
  std::FILE* sink = std::fopen("/dev/null", "w");
  set_log_stream(sink);
  set_listing_stream(sink);
  std::vector<std::string> c = corpus();
  std::mt19937 rng(seed);
  // The deadline is tested only between programs and cannot stop one that is running; the loop
  // budget below does that.
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long programs = 0, compiled = 0;
  while (std::chrono::steady_clock::now() < end) {
    // A new session for each program, so no label, array or open block carries over. The struct is
    // defined before the first push so that statements have one to name.
    CompileSession s;
    s.define_struct("T", {{"A", false, 0, 8}, {"B", true, 8, 4}});
    int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      std::string st = c[rng() % c.size()];
      if (rng() % 3) st = mutate(st, rng, c);
      // Mutated statements are meant to fail: the fuzz checks that nothing crashes.
      (void)s.push(st, i + 1, 1 + static_cast<int>(rng() % 3));
    }
    ++programs;
    auto p = s.compile();
    if (p) {
      ++compiled;
      Frame f(p);
      char storage[64] = {};
      // About half of the external slots get a base and the rest stay unset, so the VM meets both
      // cases. Those set share the same 64 bytes, so a write through one can change what another
      // reads.
      for (int slot = 0; slot < p->external_slots; ++slot)
        if (rng() % 2) f.set_base(slot, storage);
      f.set_loop_budget(20000);
      f.set_output([](const std::string&, int) {});
      f.begin_iteration(1);
      (void)f.run();  // any status will do: the fuzz checks that nothing crashes
      // Called whatever status run gave, so flushing is also tried after a failed run.
      f.flush_put();
    }
    // Done for programs that failed to compile too, or their messages would pile up over the whole
    // run.
    clear_message_events();
  }
  std::printf("fuzz_language: %ld programs, %ld compiled and ran\n", programs, compiled);
  return 0;
}
