// The marks a compile session sets on copy 0's symbols as statements are pushed: the names a
// statement reads, assigns or gives an initial value, its own arrays, and the instance whose
// fields it reaches; the declaration callback makes the symbols of names met first.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "host/compiler.h"

namespace qor::testing {
namespace {

struct Marks {
  bool read, written, initialised, dimensions, exempt;
  char type;
};

std::map<std::string, Marks> marks_of(CMPPGM* program) {
  std::map<std::string, Marks> out;
  for (CMPSYM* s = cmplstv(program); s; s = s->next)
    out[std::string(s->name, s->name_len)] = {(s->flags[kSymMarkByte] & kSymRead) != 0,
                                              (s->flags[kSymMarkByte] & kSymWritten) != 0,
                                              (s->flags[kSymMarkByte] & kSymInitialised) != 0,
                                              (s->flags[kSymExemptByte] & kSymDimensions) != 0,
                                              (s->flags[kSymExemptByte] & kSymExempt) != 0,
                                              s->type};
  return out;
}

int declared = 0;
CMPSYM* declare(const char* name, int len, char cls, char type, CMPSESS* s) {
  ++declared;
  // Names beginning with C are character variables of the caller.
  return cmpsymd(name, len, cls, name[0] == 'C' ? 'c' : type, s->program);
}

TEST(SymbolMarks, StatementsMarkTheNamesTheyUse) {
  CMPSESS s{};
  s.declaration_callback = &declare;
  declared = 0;
  ASSERT_EQ(cmpints(&s), 0);
  for (const char* line :
       {"array w[2] w1-w2 (1 2);", "retain r 5;", "length t $ 8;", "x = a + w[1] + rf.vol;",
        "n + 1;", "do i = 1 to 2; s = cname; end;", "t = 'text';",
        "function f(p); q = p; "
        "return(q); endsub;"})
    ASSERT_LE(cmpprss(&s, line, 0, nullptr, nullptr), 0) << line;
  auto m = marks_of(s.program);
  struct Case {
    const char* name;
    bool read, written, initialised, dimensions;
    char type;
  } cases[] = {
      {"W", true, false, true, true, 'n'},        {"R", false, false, true, false, 'n'},
      {"X", false, true, false, false, 'n'},      {"A", true, false, false, false, 'n'},
      {"RF.VOL", true, false, false, false, 'n'}, {"N", true, true, false, false, 'n'},
      {"I", false, true, false, false, 'n'},      {"S", false, true, false, false, 'n'},
      {"CNAME", true, false, false, false, 'c'},  {"T", false, true, false, false, 'c'},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m.count(c.name)) << c.name;
    const Marks& k = m[c.name];
    EXPECT_EQ(k.read, c.read) << c.name;
    EXPECT_EQ(k.written, c.written) << c.name;
    EXPECT_EQ(k.initialised, c.initialised) << c.name;
    EXPECT_EQ(k.dimensions, c.dimensions) << c.name;
    EXPECT_EQ(k.type, c.type) << c.name;
  }
  // Names inside a FUNCTION definition belong to it.
  EXPECT_FALSE(m.count("Q"));
  EXPECT_FALSE(m.count("P"));
  EXPECT_GT(declared, 0);
  cmpends(&s);
}

TEST(SymbolMarks, MarkedNamesCompileAsTheProgramsOwnVariables) {
  CMPSESS s{};
  ASSERT_EQ(cmpints(&s), 0);
  for (const char* line : {"array w[2] w1-w2 (1 2);", "x = w[1] + w[2];", "t = 'text';"})
    ASSERT_EQ(cmpprss(&s, line, 0, nullptr, nullptr), 0) << line;
  char work[64] = {};
  EXPECT_EQ(cmpprss(&s, kCmpEndMarker, 0, nullptr, nullptr), kCmpEnded);
  ASSERT_EQ(cmppdv(0, work, 0, s.program), 0);
  auto m = marks_of(s.program);
  EXPECT_EQ(m["T"].type, 'c');
  EXPECT_EQ(m["X"].type, 'n');
  cmpends(&s);
}

}  // namespace
}  // namespace qor::testing
