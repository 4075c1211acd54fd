// Formats and informats: one table of formatted values, one of values read, and the look-up
// and split routines of the host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "host/formats.h"
#include "host/missing.h"
#include "platform/data/formats.h"
#include "support/numeric/civil_dates.h"

namespace qor::testing {
namespace {

using platform::data::FormatRef;

// 2024-01-01 is day 23376 and 15 March is 74 days later (31 + 29 + 14), which gives 23450.
// Datetime rows multiply it by 86400 seconds, and their 3723 is 01:02:03.
constexpr double kDay20240315 = 23450;  // 15MAR2024 as days since 1960-01-01

TEST(Formats, FormatNumbers) {
  // A format named without a width takes its default, so BEST. writes 12 characters, DATE. 7 and
  // DATETIME. 16. TIME lets the hours run past a day, while TOD wraps them: 90000 seconds is
  // 25:00:00 in one and 01:00:00 in the other.
  struct Case {
    const char* format;
    double value;
    // The whole field, padding included. A number too wide for plain digits goes to exponent form
    // (12345 in 3 columns is 1E4), and to asterisks when even that does not fit. Halves round away
    // from zero: 2.5 gives 3 and -0.125 gives -0.13. 2.675 gives 2.68 although the nearest double
    // lies just below it.
    const char* text;
  } cases[] = {
      {"8.2", 3.14159, "    3.14"},
      {"5.", 2.5, "    3"},
      {"4.1", 12345, " 1E4"},
      {"BEST12.", 1.0 / 3.0, "0.3333333333"},
      {"BEST12.", 42, "          42"},
      {"BEST6.", 1234567, "1.23E6"},
      {"BEST.", -0.5, "        -0.5"},
      {"COMMA16.2", 1234567.891, "    1,234,567.89"},
      {"COMMA6.", -1234, "-1,234"},
      {"DOLLAR10.2", 1234.5, " $1,234.50"},
      {"PERCENT8.1", 0.1234, "   12.3%"},
      {"E10.", 12346, " 1.235E+04"},
      {"Z6.2", 3.14159, "003.14"},
      {"D10.3", 1.5, "     1.500"},
      {"DATE9.", kDay20240315, "15MAR2024"},
      {"DATE7.", 0, "01JAN60"},
      {"DATE11.", kDay20240315, "15-MAR-2024"},
      {"DATE.", -1, "31DEC59"},
      {"DATETIME18.", kDay20240315 * 86400 + 3723, "15MAR2024:01:02:03"},
      {"DATETIME.", 0, "01JAN60:00:00:00"},
      {"TIME8.", 3723, " 1:02:03"},
      {"TIME.", 90000, "25:00:00"},
      {"TOD8.", 90000, "01:00:00"},
      {"MMDDYY10.", kDay20240315, "03/15/2024"},
      {"MMDDYY8.", kDay20240315, "03/15/24"},
      {"MMDDYY6.", kDay20240315, "031524"},
      {"DDMMYY10.", kDay20240315, "15/03/2024"},
      {"YYMMDD10.", kDay20240315, "2024-03-15"},
      {"MONYY7.", kDay20240315, "MAR2024"},
      {"MONYY.", kDay20240315, "MAR24"},
      {"YEAR4.", kDay20240315, "2024"},
      {"8.2", missing_value(), "       ."},
      {"BEST4.", missing_value('A'), "   A"},
      {"DATE9.", missing_value('_'), "        _"},
      {"3.", 12345, "1E4"},
      {"2.", -12345, "**"},
      {"6.2", 2.675, "  2.68"},
      {"6.2", -0.125, " -0.13"},
  };
  for (const Case& c : cases) {
    FormatRef f;
    // The lookup has to succeed before f is used, so a failure here ends the test and leaves the
    // later rows unchecked.
    ASSERT_TRUE(platform::data::find_format(c.format, false, &f)) << c.format;
    EXPECT_EQ(platform::data::format_number(f, c.value), c.text) << c.format << " " << c.value;
  }
}

TEST(Formats, FormatText) {
  // Text is left aligned, filled with blanks up to the width and cut when it is longer: abcdef in
  // $CHAR3. is abc.
  struct Case {
    const char* format;
    const char* value;
    const char* text;
  } cases[] = {
      {"$5.", "abc", "abc  "},
      {"$CHAR3.", "abcdef", "abc"},
      {"$UPCASE4.", "ab", "AB  "},
  };
  for (const Case& c : cases) {
    FormatRef f;
    ASSERT_TRUE(platform::data::find_format(c.format, true, &f)) << c.format;
    EXPECT_EQ(platform::data::format_text(f, c.value), c.text) << c.format;
  }
}

TEST(Formats, ReadValues) {
  struct Case {
    const char* informat;
    const char* text;
    // 1 means the text could not be read, and the value must then be the plain missing value. A
    // blank field also reads as missing, but with 0.
    int rc;
    // The decimals of an informat apply only to text without a point: with 8.2, 1234 reads as
    // 12.34 but 12.5 stays 12.5. MONYY yields the first of the month, hence 23450 - 14.
    double value;  // NaN: the plain missing value
  } cases[] = {
      {"8.", "  12.5  ", 0, 12.5},
      {"8.2", "1234", 0, 12.34},
      {"8.2", "12.5", 0, 12.5},
      {"BEST12.", "-1.5E3", 0, -1500},
      {"8.", "12x", 1, NAN},
      {"8.", "   ", 0, NAN},
      {"COMMA10.", "1,234,567", 0, 1234567},
      {"DOLLAR10.", "($1,234)", 0, -1234},
      {"PERCENT6.", "12.5%", 0, 0.125},
      {"DATE9.", "15MAR2024", 0, kDay20240315},
      {"DATE9.", "15mar24", 0, kDay20240315},
      {"DATE9.", "31FEB2024", 1, NAN},
      {"DATETIME18.", "15MAR2024:01:02:03", 0, kDay20240315 * 86400 + 3723},
      {"TIME8.", "1:02:03", 0, 3723},
      {"TIME8.", "1:62", 1, NAN},
      {"MMDDYY10.", "03/15/2024", 0, kDay20240315},
      {"MMDDYY8.", "031524", 0, kDay20240315},
      {"DDMMYY10.", "15-03-2024", 0, kDay20240315},
      {"YYMMDD10.", "2024-03-15", 0, kDay20240315},
      {"YYMMDD8.", "20240315", 0, kDay20240315},
      {"MONYY7.", "MAR2024", 0, kDay20240315 - 14},
      {"MMDDYY8.", "01/01/30", 0, -10957},  // 2030 (year cutoff 1940): 2030-01-01
  };
  for (const Case& c : cases) {
    FormatRef f;
    ASSERT_TRUE(platform::data::find_informat(c.informat, false, &f)) << c.informat;
    double v = 0;
    EXPECT_EQ(platform::data::read_number(f, c.text, &v), c.rc) << c.informat << " " << c.text;
    // NaN equals nothing, itself included, so these rows are tested through the missing code. The
    // value -10957 is only a mark: it is the day number of 1930-01-01, and its row is compared
    // with 2030-01-01 instead.
    if (std::isnan(c.value)) EXPECT_EQ(missing_code(v), kMissingDot) << c.text;
    else if (c.value == -10957) EXPECT_EQ(v, days_from_civil(2030, 1, 1));
    else EXPECT_DOUBLE_EQ(v, c.value) << c.informat << " " << c.text;
  }
  FormatRef f;
  ASSERT_TRUE(platform::data::find_informat("8.", false, &f));
  double v;
  // A point and a letter read as that special missing value, and this counts as a successful read.
  ASSERT_EQ(platform::data::read_number(f, ".Z", &v), 0);
  EXPECT_EQ(missing_code(v), 'Z');
  std::string s;
  ASSERT_TRUE(platform::data::find_informat("$5.", true, &f));
  // The width is applied first: five characters give two blanks, ab and a blank. $5. then drops
  // the leading blanks, while $CHAR5. below keeps them.
  platform::data::read_text(f, "  ab  cd", &s);
  EXPECT_EQ(s, "ab ");
  ASSERT_TRUE(platform::data::find_informat("$CHAR5.", true, &f));
  platform::data::read_text(f, "  ab  cd", &s);
  EXPECT_EQ(s, "  ab ");
}

TEST(Formats, DatesRoundTripThroughTheCalendar) {
  // Days 59 and 60 are 29 February and 1 March 1960, either side of a leap day. Negative days lie
  // before 1960.
  for (long d : {-200000L, -1L, 0L, 59L, 60L, 23450L, 2936547L}) {
    std::int64_t y;
    int m, day;
    civil_from_days(d, &y, &m, &day);
    EXPECT_EQ(days_from_civil(y, m, day), d);
  }
  EXPECT_EQ(days_from_civil(1960, 1, 1), 0);
  // 2000-01-01 is day 14610, and 31 + 29 days more make 14670, so 2000 must count as a leap year.
  EXPECT_EQ(days_from_civil(2000, 3, 1), 14670);
}

TEST(Formats, LookUpAndSplitNames) {
  // A name comes back in upper case, and a part left out comes back as kXfUnset. The point is
  // required, so 12 alone is refused.
  struct Split {
    const char* text;
    int rc;
    const char* name;
    int width, decimals;
  } splits[] = {
      {"COMMA16.2", 0, "COMMA", 16, 2},     {"date9.", 0, "DATE", 9, kXfUnset},
      {"$CHAR10.", 0, "$CHAR", 10, kXfUnset}, {"8.2", 0, "", 8, 2},
      {"BEST.", 0, "BEST", kXfUnset, kXfUnset}, {"$12.", 0, "$", 12, kXfUnset},
      {"D10.3", 0, "D", 10, 3},             {"12", 1, "", 0, 0},
      {"COMMA1x.", 1, "", 0, 0},
  };
  for (const Split& s : splits) {
    char name[33] = "unchanged";
    int w = 0, d = 0;
    EXPECT_EQ(zspltfm(s.text, 0, name, &w, &d), s.rc) << s.text;
    // For refused text only the return code is checked; the empty name and zeros in those rows are
    // fillers.
    if (s.rc != 0) continue;
    EXPECT_STREQ(name, s.name) << s.text;
    EXPECT_EQ(w, s.width) << s.text;
    EXPECT_EQ(d, s.decimals) << s.text;
  }
  // Case, trailing blanks and a missing $ in a character name do not matter, but the kind does:
  // DATE is 5 to 11 wide as a format and 7 to 32 as an informat.
  struct Lookup {
    const char* name;
    int kind;
    bool found;
    int min_w, max_w, def_w;
  } lookups[] = {
      {"DATE", kXfNumericFormat, true, 5, 11, 7},
      {"DATETIME ", kXfNumericFormat, true, 7, 40, 16},
      {"best", kXfNumericFormat, true, 1, 32, 12},
      {"CHAR", kXfCharacterFormat, true, 1, 32767, 8},
      {"$CHAR", kXfCharacterFormat, true, 1, 32767, 8},
      {"DATE", kXfNumericInformat, true, 7, 32, 7},
      {"NOSUCH", kXfNumericFormat, false, 0, 0, 0},
      {"DATE", kXfCharacterFormat, false, 0, 0, 0},
  };
  for (const Lookup& l : lookups) {
    XFRINFO info{};
    int code = xfrname(l.name, 0, l.kind, 0, &info);
    EXPECT_EQ(code != 0, l.found) << l.name;
    if (!l.found) continue;
    EXPECT_EQ(code, info.value);
    // The low byte of a code is zero, which leaves room to add decimals to it.
    EXPECT_EQ(code % 256, 0);
    EXPECT_EQ(info.min_width, l.min_w) << l.name;
    EXPECT_EQ(info.max_width, l.max_w) << l.name;
    EXPECT_EQ(info.default_width, l.def_w) << l.name;
  }
}

}  // namespace
}  // namespace qor::testing
