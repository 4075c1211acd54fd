// The host's print directives: one table of cases per family of directives, then columns,
// margins and wrapping, and the bounds of every buffer write.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/log.h"
#include "host/missing.h"
#include "host/options.h"
#include "platform/kernel/print_directives.h"

namespace {

template <typename... A>
std::string fmt(const char* f, A... a) {
  char buf[512];
  qor::xpsstr(buf, sizeof buf, f, a...);
  return buf;
}

struct Case {
  std::string got, want;
};

void check(const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(PrintDirectives, Texts) {
  const char16_t wide[] = u"caf\u00e9";
  const Case cases[] = {
      {fmt("%s-%i", "ab", -3), "ab--3"},
      {fmt("%*s|", 2, "abcdef"), "ab|"},
      {fmt("%*s|", -1, "abc"), "abc|"},
      {fmt("%*s|", 5, "ab"), "ab|"},  // stops at the NUL inside the counted length
      {fmt("%3s|", "USDX"), "USD|"},  // a fixed 3-byte field, no terminator needed
      {fmt("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
      {fmt("%*.10s|", 14, "abcdefghijklmn"), "abcdefghij|"},
      {fmt("%*.-10s|", 3, "YES"), "YES       |"},
      {fmt("%*.-10s|", -1, "NO"), "NO        |"},  // a terminated text padded the same way
      {fmt("%*.-10s|", 12, "POSTREPORTXX"), "POSTREPORTXX|"},  // longer: printed whole
      {fmt("%*.-4s|", 6, "ab\0xyz"), "ab  |"},  // the counted length stops at a NUL
      {fmt("%*.*s: ", 11, 44, "Alpha level"), "Alpha level: "},  // (length, cut, text)
      {fmt("%*.*s|", 9, 4, "Maximum  "), "Maxi|"},  // cut to the precision
      {fmt("%*.*s|", 3, 10, "abcdef"), "abc|"},  // the length wins when it is shorter
      {fmt("%*.*s|", -1, 2, "abc"), "ab|"},  // terminated text, cut
      {fmt("%*.*s|", 4, -1, "abcdef"), "abcd|"},  // a negative precision cuts nothing
      {fmt("%+*t%*.*s: %*.-10s|", 11, 5, 44, "Label", 3, "YES"),
       std::string(11, ' ') + "Label: YES       |"},
      {fmt("%.2s|", "abc"), "ab|"},
      {fmt("%s|", static_cast<const char*>(nullptr)), "|"},
      {fmt("%Ws|", wide), "caf\xc3\xa9|"},
      {fmt("%c%%", 'x'), "x%"},
  };
  check(cases, std::size(cases));
}

TEST(PrintDirectives, Names) {
  const Case cases[] = {
      {fmt("%8b.%*s", "WORK    ", 3, "abc"), "WORK.abc"},
      {fmt("%*b|", 6, "  12.5"), "12.5|"},
      {fmt("%b|", "AB  "), "AB|"},
      {fmt("%8b|", "        "), "|"},
      {fmt("%u=%*b", "Currency  ", 4, "USD "), "Currency=USD"},
      {fmt("%8v.states", "OUTLIB  "), "OUTLIB.states"},
      {fmt("%v", "_date_"), "_date_"},
      {fmt("%v", "my var"), "'my var'n"},
      {fmt("%*v", 6, "it's  "), "'it''s'n"},
      {fmt("%v", "1abc"), "'1abc'n"},
  };
  check(cases, std::size(cases));
}

TEST(PrintDirectives, Integers) {
  const Case cases[] = {
      {fmt("%li", 1234567890123L), "1234567890123"},
      {fmt("%5i|%-5i|", 42, 42), "   42|42   |"},
      {fmt("%05i", -42), "-0042"},
      {fmt("%+i %+i", 3, -3), "+3 -3"},
      {fmt("%*i|", 4, 7), "   7|"},
      {fmt("%10li", -5L), "        -5"},
      {fmt("%x %08X", 255u, 0x803FC004u), "ff 803FC004"},
      {fmt("%2i.  %d", 3, 4), " 3.  4"},
  };
  check(cases, std::size(cases));
}

TEST(PrintDirectives, Doubles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {fmt("%.3f", 2.5), "2.500"},
      {fmt("%10.2f|", 3.14159), "      3.14|"},
      {fmt("%*.*f|", 8, 3, 1.0), "   1.000|"},
      {fmt("%.*f", 1, 0.25), "0.2"},
      {fmt("%g", 0.0001), "0.0001"},
      {fmt("%f", qor::missing_value()), "."},
      {fmt("%8.2f|", qor::missing_value('A')), "      .A|"},
      {fmt("%f", nan), "nan"},
      {fmt("%.99f", 0.1), "0.1"},
      {fmt("%.99f", 1.0 / 3.0), "0.3333333333333333"},
      {fmt("%12.99f|", 2.0), "           2|"},
      {fmt("%.99f", 1e300), "1e+300"},
      {fmt("%.73f", 1.23456789), "1.235"},
      {fmt("%.73f", 12345.678901), "12345.68"},
      {fmt("%.73f", 0.0001234), "0"},
      {fmt("%.73f", 2.0), "2"},
      {fmt("%10.98f|", 3.14159265358979), "3.14159265|"},
      {fmt("%10.98f|", -0.5), "      -0.5|"},
      {fmt("%.73f", -0.0001), "0"},
      {fmt("%.200f", 1.0).substr(0, 5), "1.000"},  // decimals are capped, not overrun
  };
  check(cases, std::size(cases));
  EXPECT_EQ(fmt("%.200f", 1.0).size(), 62u);
  EXPECT_EQ(fmt("%.30f", 1e300).size(), 301u + 31u);
}

TEST(PrintDirectives, ColumnsLevelsAndLineEnds) {
  const Case cases[] = {
      {fmt("a%5tb"), "a   b"},
      {fmt("abcdef%3tX"), "abcdefX"},  // the column never moves back
      {fmt("ab%+3tc"), "ab   c"},
      {fmt("%*tX", 4), "   X"},
      {fmt("TIMER: %8s %+*tx", "name", 4), "TIMER:     name     x"},
      {fmt("x%ny%3tz"), "x\ny z"},  // columns count from the last line end
      {fmt("%1zbad"), "ERROR: bad"},
      {fmt("%2zhm"), "WARNING: hm"},
      {fmt("%n%3zAppending %u to Archive:%n", "SALES"), "\nNOTE: Appending SALES to Archive:\n"},
      {fmt("%+12t%m%s", "x"), "            x"},
      {fmt("%q%5"), "%q%5"},  // unknown directives print as they stand
  };
  check(cases, std::size(cases));
}

TEST(PrintDirectives, BufferWritesStayInTheirRoom) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  int n = qor::xpsstr(buf, 5, "%s", "abcdefgh");
  EXPECT_EQ(n, 8);  // the full length, as the text would need
  EXPECT_EQ(std::string(buf, 6), std::string("abcd\0#", 6));
  EXPECT_EQ(qor::xpsstr(buf, 0, "%s", "abc"), 3);
  EXPECT_EQ(buf[0], 'a');  // nothing written with no room
  std::string wide = fmt("%*t|", 1 << 30);  // a huge column is capped
  EXPECT_LT(wide.size(), 512u);
  EXPECT_EQ(fmt("%999999999i|", 1).size(), 511u);  // width capped, then cut to the buffer
}

TEST(PrintDirectives, ArgumentsAreCollectedForEvents) {
  std::vector<std::string> args;
  auto collect = [&](const char* f, ...) {
    std::va_list ap;
    va_start(ap, f);
    std::string s = qor::platform::format_directives(f, ap, &args);
    va_end(ap);
    return s;
  };
  EXPECT_EQ(collect("%1zStep %s at %i%5t%n", "PROC X", 4), "ERROR: Step PROC X at 4\n");
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], "PROC X");
  EXPECT_EQ(args[1], "4");
}

TEST(PrintDirectives, WrappingContinuesAtTheMargin) {
  qor::platform::FormattedText t;
  auto append = [&](const char* f, ...) {
    std::va_list ap;
    va_start(ap, f);
    qor::platform::format_append(t, f, ap, nullptr);
    va_end(ap);
  };
  append("%+*t The %i Risk Factors: %m", 10, 3);
  for (int i = 0; i < 6; ++i) append("%*s ", 7, "FACTOR1");
  auto lines = qor::platform::wrap_lines(t, 64);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "           The 3 Risk Factors: FACTOR1 FACTOR1 FACTOR1 FACTOR1");
  EXPECT_EQ(lines[1], std::string(31, ' ') + "FACTOR1 FACTOR1 ");
  // A margin past half the line is held at half, so continuations still have room.
  lines = qor::platform::wrap_lines(t, 40);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], std::string(20, ' ') + "FACTOR1 FACTOR1");
  for (const auto& l : lines) EXPECT_LE(l.size(), 40u);
  qor::platform::FormattedText plain;
  plain.text = "short\nline";
  EXPECT_EQ(qor::platform::wrap_lines(plain, 40), (std::vector<std::string>{"short", "line"}));
}

int probe_target = 0;

TEST(PrintDirectives, PointersAreGenericUnderGeneric) {
  ASSERT_EQ(qor::xoptbst("GENERIC", 1), 0);
  EXPECT_EQ(fmt("%p", static_cast<void*>(&probe_target)), "<ptr>");
  EXPECT_EQ(qor::xoptbst("GENERIC", 0), 0);
  EXPECT_NE(fmt("%p", static_cast<void*>(&probe_target)), "<ptr>");
}

}  // namespace
