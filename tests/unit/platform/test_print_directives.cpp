// The host's print directives, one table of cases.
#include <gtest/gtest.h>

#include "host/log.h"

namespace {

TEST(PrintDirectives, FormatsEachDirective) {
  char buf[256];
  struct Case {
    std::string got, want;
  };
  auto fmt = [&](auto... a) {
    qor::xpsstr(buf, sizeof buf, a...);
    return std::string(buf);
  };
  Case cases[] = {
      {fmt("%s-%i", "ab", -3), "ab--3"},
      {fmt("%*s|", 2, "abcdef"), "ab|"},
      {fmt("%8b.%*s", "WORK    ", 3, "abc"), "WORK.abc"},
      {fmt("%li", 1234567890123L), "1234567890123"},
      {fmt("%.3f", 2.5), "2.500"},
      {fmt("%10.2f|", 3.14159), "      3.14|"},
      {fmt("a%5tb"), "a   b"},
      {fmt("%c%%", 'x'), "x%"},
  };
  for (auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
