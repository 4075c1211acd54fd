// Numeric format specifications: a format text checked against the host's numeric formats,
// with the width and decimals brought into the format's range or given their defaults.
#include <gtest/gtest.h>

#include <string>

#include "host/formats.h"
#include "support/runtime.h"

namespace {

int code_of(const char* name) { return qor::xfrname(name, 0, qor::kXfNumericFormat, 0, nullptr); }

TEST(NumericFormatSpecs, WidthAndDecimalsAreClampedOrDefaulted) {
  struct Case {
    const char* text;
    const char* name;  // the format the text names
    int decimals;      // added to the format's code
    int width;
  } cases[] = {
      {"COMMA16.2", "COMMA", 2, 16},    {"comma12.3", "COMMA", 3, 12},
      {"D10.3", "D", 3, 10},            {"DATE9.", "DATE", 0, 9},
      {"DATETIME18.", "DATETIME", 0, 18}, {"TOD8.", "TOD", 0, 8},
      {"12.3", "", 3, 12},              {"F8.", "F", 0, 8},
      {"  COMMA10.2  ", "COMMA", 2, 10},  // blanks around the text are ignored
      // Defaults when no width or decimals are written.
      {"BEST.", "BEST", 0, 12},         {"COMMA.", "COMMA", 0, 6},
      {"DATETIME.", "DATETIME", 0, 16}, {"DATE", "DATE", 0, 7},
      {"COMMA0.0", "COMMA", 0, 6},      // zero counts as not written
      // Clamped into the format's range.
      {"COMMA40.2", "COMMA", 2, 32},    {"PERCENT2.1", "PERCENT", 1, 4},
      {"DATE20.", "DATE", 0, 11},       {"E3.", "E", 0, 7},
      {"F8.45", "F", 31, 8},            {"BEST12.5", "BEST", 0, 12},
  };
  for (const auto& c : cases) {
    qor::XFRINFO f{-1, -1, -1, -1, -1, -1, -1};
    int width = -1;
    ASSERT_EQ(qor::zldfmt(c.text, &f, &width), 0) << c.text;
    ASSERT_NE(code_of(c.name), 0) << c.name;
    EXPECT_EQ(f.value, code_of(c.name) + c.decimals) << c.text;
    EXPECT_EQ(width, c.width) << c.text;
  }
}

TEST(NumericFormatSpecs, TheFormatsRangesComeWithIt) {
  qor::XFRINFO want{};
  ASSERT_NE(qor::xfrname("PERCENT", 0, qor::kXfNumericFormat, 0, &want), 0);
  qor::XFRINFO f{};
  int width = 0;
  ASSERT_EQ(qor::zldfmt("PERCENT8.2", &f, &width), 0);
  EXPECT_EQ(f.value, want.value + 2);
  EXPECT_EQ(f.min_width, want.min_width);
  EXPECT_EQ(f.max_width, want.max_width);
  EXPECT_EQ(f.default_width, want.default_width);
  EXPECT_EQ(f.min_decimals, want.min_decimals);
  EXPECT_EQ(f.max_decimals, want.max_decimals);
  EXPECT_EQ(f.default_decimals, want.default_decimals);
}

TEST(NumericFormatSpecs, OtherTextsGiveFormatZeroAndTheParsedWidth) {
  struct Case {
    const char* text;
    int width;
  } cases[] = {
      {"$CHAR10.", 10},  // a character format is not a numeric one
      {"$12.", 12},      {"NOSUCH8.2", 8}, {"NOSUCH", 0}, {"", 0},
      {"12", 0},         // plain digits are not a format
      {"COMMA12.2X", 0}, {"COM MA12.", 0}, {"12abc", 0},
  };
  for (const auto& c : cases) {
    qor::XFRINFO f{7, 7, 7, 7, 7, 7, 7};
    int width = -1;
    EXPECT_NE(qor::zldfmt(c.text, &f, &width), 0) << c.text;
    EXPECT_EQ(f.value, 0) << c.text;
    EXPECT_EQ(f.max_width, 0) << c.text;
    EXPECT_EQ(width, c.width) << c.text;
  }
  qor::XFRINFO f{7, 7, 7, 7, 7, 7, 7};
  int width = -1;
  EXPECT_NE(qor::zldfmt(nullptr, &f, &width), 0);
  EXPECT_EQ(f.value, 0);
  EXPECT_EQ(width, 0);
}

}  // namespace
