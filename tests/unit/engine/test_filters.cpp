// Named filters: joining two texts (lengths, the empty cases, the 16-bit limit), validation
// against the input variables, redefinition, freeing and printing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/filters.h"
#include "tests/unit/engine/filter_variables.h"

namespace qor {
namespace {

// Tests build their filters through filter(), which defines the record by name and then hands it a
// pool-allocated text. text_of() reads the result back for comparison.
class Filters : public testing::FilterVariablesTest {
 protected:
  RSKWHR* define_filter(const char* name) {
    NameHead n = testing::text(name);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rskwhrd(con, &entry, &n, nullptr, nullptr), 0);
    // A failed definition is recorded by the EXPECT above and gives null here, so callers check
    // the pointer before they use it.
    return entry ? static_cast<RSKWHR*>(entry->record) : nullptr;
  }
  // Gives the filter a copy of text from the environment pool, as the definers do: capacity
  // one more than the length, NUL-terminated.
  void set_text(RSKWHR* f, const std::string& text) {
    // The longest usable text is 65534 characters, whose capacity of 65535 is the largest value 16
    // bits can hold. One character more would make the capacity wrap to 0.
    auto capacity = static_cast<std::uint16_t>(text.size() + 1);
    auto* block = static_cast<char*>(con->env_pool->allocate(con->env_pool, capacity, kPoolPlain));
    // Copying capacity bytes from c_str() brings the closing NUL along.
    std::memcpy(block, text.c_str(), capacity);
    NameHead t{capacity, static_cast<std::uint16_t>(text.size()), block};
    ASSERT_EQ(rskwhru(con, f, &t, nullptr, 0), 0);
  }
  RSKWHR* filter(const char* name, const std::string& text) {
    RSKWHR* f = define_filter(name);
    if (f) set_text(f, text);
    return f;
  }
  // A filter without text has a null pointer, which std::string must not be built from, so that
  // case is turned into an empty string.
  static std::string text_of(const RSKWHR* f) {
    return f->text.text ? std::string(f->text.text, f->text.length) : std::string();
  }
};

TEST_F(Filters, JoiningGivesTheTextAndLengthOfEachMode) {
  struct Case {
    const char* a;
    const char* b;
    int mode;
    const char* joined;
  } cases[] = {
      {"x>1", "y<2", kFilterAnd, "(x>1) AND (y<2)"},
      {"x>1", "y<2", kFilterOr, "(x>1) OR (y<2)"},
      {"x>1", "y<2", 0, "(x>1) OR (y<2)"},  // any other mode joins by OR
      {"x>1", "y<2", kFilterConcatenate, "x>1 y<2"},
      {"", "y<2", kFilterAnd, "y<2"},  // an empty filter takes B unchanged
      {"", "y<2", kFilterOr, "y<2"},
      {"x>1", "", kFilterAnd, "x>1"},  // an empty B leaves A as it is
      {"", "", kFilterOr, ""},
  };
  // Each row defines A and B again and sets both texts anew, because a join changes A and the next
  // row must not start from the last result.
  for (const auto& c : cases) {
    RSKWHR* a = filter("A", c.a);
    RSKWHR* b = filter("B", c.b);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(rskwhra(con, a, b, c.mode), 0) << c.a << " " << c.b << " " << c.mode;
    EXPECT_EQ(text_of(a), c.joined) << c.mode;
    // For the AND row the length is 3 + 3 + 9 = 15: two texts, four parentheses and " AND ". The
    // capacity is then 16.
    EXPECT_EQ(a->text.length, std::strlen(c.joined));
    // Capacity and terminator are checked only for a non-empty result, since an empty one need not
    // have a block at all.
    if (a->text.length) {
      EXPECT_EQ(a->text.capacity, a->text.length + 1);
      EXPECT_EQ(a->text.text[a->text.length], '\0');
    }
    EXPECT_EQ(text_of(b), c.b);  // B is read only
  }
  EXPECT_TRUE(platform::message_events().empty());
}

TEST_F(Filters, JoinsAccumulateAndAnEmptyStartTakesBsCapacity) {
  RSKWHR* all = define_filter("All");
  RSKWHR* b = filter("B", "x>1");
  ASSERT_TRUE(all && b);
  b->text.capacity = 20;  // a block larger than its text
  ASSERT_EQ(rskwhra(con, all, b, kFilterOr), 0);
  EXPECT_EQ(all->text.capacity, 20);
  // Equal capacity must not mean a shared block: A needs its own copy, as B's text is replaced
  // just below.
  EXPECT_NE(all->text.text, b->text.text);
  set_text(b, "y<2");
  ASSERT_EQ(rskwhra(con, all, b, kFilterOr), 0);
  set_text(b, "z=3");
  ASSERT_EQ(rskwhra(con, all, b, kFilterOr), 0);
  // The first join copies "x>1" without parentheses. Each later one wraps everything gathered so
  // far, which gives (x>1) OR (y<2) and then the nested form expected here.
  EXPECT_EQ(text_of(all), "((x>1) OR (y<2)) OR (z=3)");
  EXPECT_EQ(rskwhrv(con, all), kFilterUnknownName);  // x, y, z are not variables
}

TEST_F(Filters, AJoinLongerThanATextHeadCanCountIsRefused) {
  // The joiners add 1 character for concatenation, 8 for OR and 9 for AND. So 40000 + 25525 + 9 =
  // 65534 is accepted, while 40000 + 25527 + 8 = 65535 is refused. In the last row 130008 would
  // wrap to 64472 in 16 bits.
  struct Case {
    int a, b, mode;
    int rc;
  } cases[] = {
      {40000, 25533, kFilterConcatenate, 0},  // 65534: the longest text
      {40000, 25534, kFilterConcatenate, 1}, {40000, 25525, kFilterAnd, 0},
      {40000, 25526, kFilterAnd, 1},         {40000, 25527, kFilterOr, 1},
      {65000, 65000, kFilterOr, 1},  // would wrap to a short length
  };
  for (const auto& c : cases) {
    RSKWHR* a = filter("A", std::string(c.a, 'a'));
    RSKWHR* b = filter("B", std::string(c.b, 'b'));
    ASSERT_TRUE(a && b);
    // Remembered to show that a refused join leaves A with the same block, and not with an equal
    // copy of it.
    char* before = a->text.text;
    platform::clear_message_events();
    EXPECT_EQ(rskwhra(con, a, b, c.mode), c.rc) << c.a << "+" << c.b;
    if (c.rc) {
      EXPECT_EQ(a->text.text, before);
      EXPECT_EQ(a->text.length, c.a);
      EXPECT_EQ(testing::count_message(598, 2185), 1);
    } else {
      // The accepted rows were picked to land exactly on the limit, so one comparison serves them
      // both.
      EXPECT_EQ(a->text.length, kFilterTextMax);
      EXPECT_TRUE(platform::message_events().empty());
    }
  }
}

TEST_F(Filters, ValidationParsesAndBindsEveryNameToAnInputVariable) {
  for (const auto& c : testing::kFilterChecks) {
    RSKWHR* f = filter("F", c.text);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rskwhrv(con, f), c.rc) << c.text;
  }
  RSKWHR* none = define_filter("None");
  // Clearing a filter that never had a text must work too, and the filter must still validate
  // afterwards.
  rskwhrc(con, none);
  EXPECT_EQ(rskwhrv(con, none), 0);                 // a filter without text
  EXPECT_TRUE(platform::message_events().empty());  // validation never reports
}

TEST_F(Filters, RedefiningKeepsTheRecordAndFreeingGivesItBack) {
  RSKWHR* f = filter("Big", "Notional > 1000");
  ASSERT_NE(f, nullptr);
  std::int32_t* positions = static_cast<std::int32_t*>(
      con->env_pool->allocate(con->env_pool, 2 * sizeof(std::int32_t), kPoolPlain));
  positions[0] = 8;
  positions[1] = 15;
  // The update takes a whole text head, so the present one is copied first and handed back
  // unchanged along with the new positions.
  NameHead kept = f->text;
  ASSERT_EQ(rskwhru(con, f, &kept, positions, 2), 0);
  EXPECT_EQ(f->position_count, 2);
  NameHead name = testing::text("BIG");
  RSKOBJF* entry = rskwhr(con, &name);
  ASSERT_NE(entry, nullptr);
  // Passing the existing entry makes this a redefinition: the record and its text stay, and only
  // the spelling of the name changes from "Big" to "BIG".
  ASSERT_EQ(rskwhrd(con, nullptr, &name, nullptr, entry), 0);  // out may be null
  EXPECT_EQ(entry->record, f);
  EXPECT_EQ(std::string(f->name.text, f->name.length), "BIG");
  EXPECT_EQ(text_of(f), "Notional > 1000");
  // rskwhrc empties the filter but leaves the record usable, which is why a new text can be set on
  // it below. rskwhrf goes further and gives the record itself back.
  EXPECT_EQ(rskwhrc(con, f), 0);
  EXPECT_EQ(f->text.text, nullptr);
  EXPECT_EQ(f->text.capacity, 0);
  EXPECT_EQ(f->positions, nullptr);
  EXPECT_EQ(f->position_count, 0);
  set_text(f, "Rating = 'A'");
  EXPECT_EQ(rskwhrf(con, f), 0);
  EXPECT_EQ(con->free->filters, static_cast<void*>(f));
  // The next definition takes its record from the head of the free list, so the same address
  // returns under another name, and it must come back without the old text.
  RSKWHR* again = define_filter("Other");
  EXPECT_EQ(again, f);
  EXPECT_EQ(again->text.text, nullptr);
}

TEST_F(Filters, PrintingShowsTheNameAndTheText) {
  RSKWHR* f = filter("Big", "Notional > 1000");
  ASSERT_NE(f, nullptr);
  std::string listing = testing::capture_listing([&] { rskwhrp(con, f); });
  EXPECT_EQ(listing, "Filter Big\n    Where Notional > 1000\n");
}

}  // namespace
}  // namespace qor
