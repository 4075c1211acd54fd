// The host number formatter: a value written with a format value into a fixed field, the
// format's width taken from the field and its decimals from the format value.
#include <gtest/gtest.h>

#include <string>

#include "host/formats.h"
#include "host/missing.h"

namespace qor {
namespace {

int code(const char* name, int kind = kXfNumericFormat) {
  return xfrname(name, 0, kind, 0, nullptr);
}

TEST(NumberField, WritesTheValueRightAlignedWithTheFormat) {
  struct Case {
    double value;
    int format;
    int width;
    const char* text;
  };
  const Case cases[] = {
      {1.5, code("BEST"), 4, " 1.5"},
      {1.5, code("F") + 2, 6, "  1.50"},
      {0.125, code("BEST") + 3, 8, "   0.125"},  // BEST has no decimals
      {1234.5, code("COMMA") + 1, 9, "  1,234.5"},
      {14610, code("DATE"), 7, "01JAN00"},
      {14610, code("DATE"), 14, "   01-JAN-2000"},  // DATE is at most 11 wide
      {14610, code("DATE"), 4, "****"},             // and at least 5
      {123456, code("F"), 3, "1E5"},                // F falls back on BEST
      {1e20, code("PERCENT"), 6, "******"},
      {missing_value('.'), code("COMMA") + 2, 5, "    ."},
      {missing_value('_'), 89, 3, "  _"},
      {missing_value('Q'), code("DATE"), 9, "        Q"},
      // Values naming no numeric format write as BEST.
      {2, 89, 2, " 2"},
      {2, 99, 3, "  2"},
      {2, -1, 2, " 2"},
      {2, 0, 2, " 2"},
      {2, 1000 * 256, 2, " 2"},
      {2, code("DATE", kXfNumericInformat), 2, " 2"},
      {2, code("$CHAR", kXfCharacterFormat), 2, " 2"},
  };
  for (const Case& c : cases) {
    std::string field(static_cast<std::size_t>(c.width) + 1, '#');
    EXPECT_EQ(xpfs(c.value, c.format, c.width, field.data()), 0);
    EXPECT_EQ(field, std::string(c.text) + "#") << c.value << " " << c.format << " " << c.width;
  }
}

TEST(NumberField, RefusesANullFieldOrNoWidth) {
  char field[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(xpfs(1, code("BEST"), 4, nullptr), 99);
  EXPECT_EQ(xpfs(1, code("BEST"), 0, field), 99);
  EXPECT_EQ(xpfs(1, code("BEST"), -3, field), 99);
  EXPECT_EQ(std::string(field, 4), "####");
}

}  // namespace
}  // namespace qor
