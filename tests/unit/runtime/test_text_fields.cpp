// Fixed-field text routines: compares with blank padding, justification, concatenation,
// moves into fields, search, and the edge cases that callers rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/runtime.h"

namespace {

// The result is the 1-based position of the first differing byte, positive when the first text
// sorts after the second and negative when it sorts before, so "AC" against "AB" gives 2 and the
// swapped pair gives -2. Zero means equal once the shorter text is padded with blanks.
TEST(TextCompare, ShorterTextCountsAsBlankPadded) {
  struct Case {
    std::string a, b;
    int want;
  };
  const Case cases[] = {
      {"AB", "AB  ", 0},
      {"AB", std::string("AB\x01", 3), 3},  // a control byte sorts below the implied blank
      {"AC", "AB", 2},
      {"AB", "AC", -2},
      {"", "", 0},
      {"", "  ", 0},
      {"A", "", 1},
      {"ab", "AB", 1},  // with case: 'a' after 'A'
      {std::string("\xE9", 1), "e", 1},  // bytes compare unsigned
  };
  for (const auto& c : cases)
    EXPECT_EQ(qor::wzstcom(c.a.data(), static_cast<int>(c.a.size()), c.b.data(),
                           static_cast<int>(c.b.size())),
              c.want)
        << '"' << c.a << "\" vs \"" << c.b << '"';
  EXPECT_EQ(qor::wzstcom(nullptr, 5, "  ", 2), 0);  // a null text counts as empty
  // The length 3 given with the null text has no effect: X meets an implied blank at the first
  // byte, so the result is 1.
  EXPECT_EQ(qor::wzstcom("X", 1, nullptr, 3), 1);
}

// The result keeps the signed position of the exact compare. "ab" against "abc" gives -3 because
// the implied blank in third place sorts before C.
TEST(TextCompare, CaseBlindCompareUsesUpperCase) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  const Case cases[] = {
      {"abc", "ABC", 0}, {"abc", "ABC  ", 0}, {"abd", "ABC", 3}, {"ab", "abc", -3}, {"", "", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qor::wzstcmn(c.a, static_cast<int>(std::strlen(c.a)), c.b,
                           static_cast<int>(std::strlen(c.b))),
              c.want)
        << c.a << " vs " << c.b;
  // wzbcup takes one length for both texts. For unequal texts the test fixes only the sign, here
  // positive because L follows K, and length 0 makes any two texts equal.
  EXPECT_EQ(qor::wzbcup("work", "WORK", 4), 0);
  EXPECT_GT(qor::wzbcup("worl", "WORK", 4), 0);
  EXPECT_EQ(qor::wzbcup("x", "y", 0), 0);
}

// The text "ab" starts at offset 2 of an 8-byte field. Centring puts it at (8 - 2) / 2 = 3 and
// right justification at 8 - 2 = 6, while the unknown mode 'x' leaves it where it was.
TEST(TextJustify, MovesTextWithinItsField) {
  struct Case {
    char mode;
    const char* want;
    int offset;
  };
  const Case cases[] = {
      {'C', "   ab   ", 3}, {'c', "   ab   ", 3}, {'R', "      ab", 6},
      {'L', "ab      ", 0}, {'x', "  ab    ", 2},
  };
  for (const auto& c : cases) {
    // The routine moves the text in place, so the field is rebuilt for every case. The ninth byte
    // is the terminator and lies outside the length 8 that is passed.
    char field[9] = "  ab    ";
    int trimmed = -1, offset = -1;
    int r = qor::wzstjls(field, 8, c.mode, &trimmed, &offset);
    EXPECT_EQ(std::string(field, 8), c.want) << c.mode;
    EXPECT_EQ(trimmed, 2);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(offset, c.offset) << c.mode;
  }
  // A blank field has no text to move. Both outputs must still be set to 0, which is why they
  // start at -1.
  char blank[5] = "    ";
  int trimmed = -1, offset = -1;
  EXPECT_EQ(qor::wzstjls(blank, 4, 'R', &trimmed, &offset), 0);
  EXPECT_EQ(trimmed, 0);
  EXPECT_EQ(offset, 0);
  char odd[8] = "abc    ";  // (7 - 3) / 2 = 2
  EXPECT_EQ(qor::wzstjus(odd, 7, 'C'), 3);
  EXPECT_EQ(std::string(odd, 7), "  abc  ");
  // This call works on the centred field left by the one before it, so there are two leading
  // blanks to remove.
  EXPECT_EQ(qor::wzstjls(odd, 7, 'L', nullptr, nullptr), 3);  // optional outputs
}

// A negative field length ~n means room for n bytes including a terminator, while a plain n means
// a blank-padded field without one. With ~6 the five bytes "abc.d" and the NUL fill the room; with
// 10 the eight bytes of "abc.defg" are followed by two blanks.
TEST(TextConcatenate, PiecesAreCutToTheRoomLeft) {
  struct Case {
    int field_length;
    int separator;
    std::string want;  // the bytes of the field afterwards
    int placed;
  };
  const Case cases[] = {
      {~6, '.', std::string("abc.d\0#", 7), 5},   // room 6 with its terminator
      {~5, '.', std::string("abc.\0##", 7), 4},   // the terminator stays inside the room
      {7, '.', "abc.def", 7},
      {10, '.', "abc.defg  ", 8},                   // the room left is blank-padded
      {10, -1, "abcdefg   ", 7},                    // negative separator: none
      {3, '.', "abc####", 3},
      {~1, '.', std::string("\0######", 7), 0},
  };
  for (const auto& c : cases) {
    char field[16];
    // The '#' fill shows which bytes were left alone. Several expected texts run past the room on
    // purpose, so a write beyond it fails the compare.
    std::memset(field, '#', sizeof field);
    // The 2 is the number of pieces that follow, each a text with its length. Length -1 takes
    // "defg" up to its terminator, so a field of 10 receives 3 + 1 + 4 = 8 bytes.
    int placed = qor::wzstcat(field, c.field_length, c.separator, 2, "abc", 3, "defg", -1);
    EXPECT_EQ(placed, c.placed) << c.field_length;
    EXPECT_EQ(std::string(field, c.want.size()), c.want) << c.field_length;
  }
}

// The return value counts the text bytes copied, not the padding or the NUL: "ab" moved into a
// field of 5 returns 2.
TEST(TextMove, CopiesIntoFieldsAndPads) {
  char field[8];
  std::memset(field, '#', sizeof field);
  EXPECT_EQ(qor::wzstmov("abcdef", 6, field, 4), 4);
  EXPECT_EQ(std::string(field, 5), "abcd#");
  std::memset(field, '#', sizeof field);
  EXPECT_EQ(qor::wzstmov("ab", -1, field, 5), 2);
  EXPECT_EQ(std::string(field, 6), "ab   #");
  std::memset(field, '#', sizeof field);
  EXPECT_EQ(qor::wzstmov("abcdef", 6, field, ~4), 3);  // room 4 holds 3 bytes and the NUL
  EXPECT_EQ(std::string(field, 5), std::string("abc\0#", 5));
  std::memset(field, '#', sizeof field);
  EXPECT_EQ(qor::wzstmov(nullptr, 3, field, 3), 0);
  EXPECT_EQ(std::string(field, 4), "   #");
  // Source and target share memory, with the source one byte further on. The four bytes "bcde"
  // land at the front and the old "ef" stays, which gives "bcdeef".
  char overlap[] = "abcdef";
  (void)qor::wzstmov(overlap + 1, 4, overlap, 4);  // what it copies is checked below
  EXPECT_EQ(std::string(overlap), "bcdeef");
  char f2[6] = "xxxxx";
  qor::vzmp("ab", 2, f2, 5);
  EXPECT_EQ(std::string(f2, 5), "ab   ");
  // A source length of 0 still fills the whole field, so the "ab" from the previous call is
  // blanked out.
  qor::vzmp("ab", 0, f2, 5);
  EXPECT_EQ(std::string(f2, 5), "     ");
}

TEST(TextSearch, FindsPatternsBytesAndMembers) {
  struct NdxCase {
    const char* buf;
    int len;
    const char* pat;
    int plen;
    int want;
  };
  // Positions count from 0 and -1 means not found. An empty or null pattern matches at 0, and a
  // pattern length of -1 is measured up to the terminator, so "llo" is found at 2.
  const NdxCase ndx[] = {
      {"hello world", 11, "world", 5, 6}, {"hello", 5, "xyz", 3, -1}, {"hello", 0, "h", 1, -1},
      {"hello", 5, "x", 0, 0},            {"hello", 5, nullptr, -1, 0}, {"hello", 5, "llo", -1, 2},
      {"abc", 3, "abcd", 4, -1},
  };
  for (const auto& c : ndx) EXPECT_EQ(qor::wzstndx(c.buf, c.len, c.pat, c.plen), c.want) << c.pat;
  EXPECT_EQ(qor::wzstpos("abc", 3, 'c'), 2);
  EXPECT_EQ(qor::wzstpos("abc", 3, 'z'), -1);
  EXPECT_EQ(qor::wzstpos(nullptr, 3, 'a'), -1);
  // wzstopt returns a byte of the text that belongs to the set "RLC", or the default 'N' when
  // there is none. A zero length and a null text also give the default.
  EXPECT_EQ(qor::wzstopt("xyLz", 4, "RLC", 3, 'N'), 'L');
  EXPECT_EQ(qor::wzstopt("xyz", 3, "RLC", 3, 'N'), 'N');
  EXPECT_EQ(qor::wzstopt("L", 0, "RLC", 3, 'N'), 'N');
  EXPECT_EQ(qor::wzstopt(nullptr, 3, "RLC", 3, 'N'), 'N');
  EXPECT_EQ(qor::wzstrip("ab  ", 4), 2);
  EXPECT_EQ(qor::wzstrip("    ", 4), 0);
  EXPECT_EQ(qor::wzstlen(nullptr), 0);
  EXPECT_EQ(qor::wzstlen("abc"), 3);
}

TEST(TextNumbers, IntegersAsDecimalDigits) {
  struct Case {
    long v;
    const char* want;
  };
  // The smallest long is written as a subtraction because 9223372036854775808 does not fit in a
  // long before the minus sign is applied.
  const Case cases[] = {{-120, "-120"}, {0, "0"}, {7, "7"}, {2147483647L, "2147483647"},
                        {-9223372036854775807L - 1, "-9223372036854775808"}};
  for (const auto& c : cases) {
    char out[32];
    std::memset(out, '#', sizeof out);
    int n = qor::wzcichr(c.v, out);
    EXPECT_EQ(std::string(out, n), c.want);
    EXPECT_EQ(out[n], '#');  // no terminator written
  }
}

TEST(TextTranslate, TablesAndTheirBounds) {
  // Only three bytes are translated, so the NUL in the fourth ends the text for the compares.
  // Table 2 gives upper case and table 1 lower case, and the digit passes through both unchanged.
  char out[4] = "___";
  EXPECT_EQ(qor::wztxxlt(2, "aZ1", out, 3), 0u);
  EXPECT_EQ(std::string(out), "AZ1");
  EXPECT_EQ(qor::wztxxlt(1, "aZ1", out, 3), 0u);
  EXPECT_EQ(std::string(out), "az1");
  EXPECT_EQ(qor::wztxxlt(5, "abc", out, 3), qor::kStatusBadTable);
  EXPECT_EQ(qor::wztxxlt(-1, "abc", out, 3), qor::kStatusBadTable);
  EXPECT_EQ(qor::wztxdotr(), 0);
  EXPECT_EQ(qor::wztxdods(), 0);
}

// The tests return 1 when every byte equals the given one, so a length of 0 returns 1 as well.
TEST(TextBytes, AllEqualTests) {
  EXPECT_EQ(qor::vzabl(' ', "   ", 3), 1);
  EXPECT_EQ(qor::vzabl(' ', "  x", 3), 0);
  EXPECT_EQ(qor::vzabl('x', "", 0), 1);
  EXPECT_EQ(qor::vzatl('a', "aa", 2), 1);
  double d[3] = {0, 0, 0};
  qor::vzfdl(2.5, d, 3);
  EXPECT_EQ(d[2], 2.5);
}

}  // namespace
