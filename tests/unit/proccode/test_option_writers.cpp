// The option writers of JWCODE on a file of their own: one item of a named list by value kind
// and layout flags (numbers, texts quoted and cut, lists wrapped at 70 characters, flags,
// descriptions, missing items) and one character item on a line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "host/files.h"
#include "host/lists.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "proccode/writer.h"
#include "tests/unit/proccode/writer_file.h"

namespace {

using qor::platform::clear_message_events;
using qor::platform::message_events;

// Each test gets a new list with one item per situation the writers must handle: present and
// missing numbers, flags on and off, texts that need quoting or trimming, and nested lists. The
// expected outputs below depend on these exact values, so changing an item means changing its
// cases.
class OptionWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    // The main list and its sublists are all created in this pool; TearDown frees the pool and no
    // list separately.
    pool = qor::slpool_new(8);
    qor::slnewl(pool, 0, &list);
    EXPECT_EQ(qor::slinsd(list, 3, "MATURITY", -1, qor::kSlAppend), 0);
    // The item exists but its value is missing, which the number writer treats as nothing to write
    // with result 0. That differs from NOSUCH, a name that is not in the list.
    EXPECT_EQ(qor::slinsd(list, qor::missing_value(), "NOVALUE", -1, qor::kSlAppend), 0);
    EXPECT_EQ(qor::slinsd(list, 1, "ON", -1, qor::kSlAppend), 0);
    EXPECT_EQ(qor::slinsd(list, 0, "OFF", -1, qor::kSlAppend), 0);
    EXPECT_EQ(qor::slinsc(list, "two words", -1, "TEXT", -1, qor::kSlAppend), 0);
    EXPECT_EQ(qor::slinsc(list, "a-b c", -1, "HYPHEN", -1, qor::kSlAppend), 0);
    // This text stands for no value: the writer returns 0 and writes nothing.
    EXPECT_EQ(qor::slinsc(list, "*undefined*", -1, "UNDEF", -1, qor::kSlAppend), 0);
    // Holds double quotes, an ampersand and trailing blanks at once, so it checks the choice of
    // single quotes and the trimming together.
    EXPECT_EQ(qor::slinsc(list, "say \"x\" & y  ", -1, "LABEL", -1, qor::kSlAppend), 0);
    EXPECT_EQ(qor::slinsc(list, "   ", -1, "BLANK", -1, qor::kSlAppend), 0);
    qor::SLIST* names = nullptr;
    qor::slnewl(pool, 0, &names);
    // Twelve long names are enough to force several wrapped lines, including the step from
    // one-digit to two-digit endings.
    for (int i = 1; i <= 12; ++i) {
      std::string n = "element_number_" + std::to_string(i);
      EXPECT_EQ(qor::slinsc(names, n.c_str(), -1, "", 0, qor::kSlAppend), 0);
    }
    // A sublist is stored by its identifier, not by its pointer.
    EXPECT_EQ(qor::slinsl(list, qor::slid(names), "NAMES", -1, qor::kSlAppend), 0);
    qor::SLIST* numbers = nullptr;
    qor::slnewl(pool, 0, &numbers);
    for (double v : {1.5, 2.0, 0.25}) EXPECT_EQ(qor::slinsd(numbers, v, "", 0, qor::kSlAppend), 0);
    EXPECT_EQ(qor::slinsl(list, qor::slid(numbers), "NUMS", -1, qor::kSlAppend), 0);
    // The description kind is asked for with an empty item name and finds its text here, in DESC
    // of the PROPERTIES sublist.
    qor::SLIST* properties = nullptr;
    qor::slnewl(pool, 0, &properties);
    EXPECT_EQ(qor::slinsc(properties, "The desc", -1, "DESC", -1, qor::kSlAppend), 0);
    EXPECT_EQ(qor::slinsl(list, qor::slid(properties), "PROPERTIES", -1, qor::kSlAppend), 0);
  }
  void TearDown() override { qor::slpool_free(pool); }

  // Runs f with a writer context on a fresh file; the file's text.
  template <class F>
  std::string written(F f, int* rc) {
    // The run context is null, so these cases cover output that is written without one.
    return qor::testing::written_file(nullptr, f, rc);
  }

  qor::SLPOOL* pool = nullptr;
  qor::SLIST* list = nullptr;
};

TEST_F(OptionWriters, OneOptionByKindAndFlags) {
  using namespace qor;
  // Options start in column 13, after twelve blanks.
  const std::string pad(12, ' ');
  struct Case {
    const char* item;
    const char* keyword;
    int flags, kind;
    int rc;
    std::string text;
  };
  // In the NAMES case the first line reaches 62 characters after two names; a third, with its
  // three blanks, would make 81, so it moves down. Continuation lines are indented by 12 plus the
  // keyword's length: 20 for CATEGORY, 13 for V. Unquoted text stops at the first blank ("two"),
  // and kOptCutHyphen stops at the hyphen ("a"). A missing text item returns -kMissingItem, while
  // a missing list returns 0.
  const Case cases[] = {
      {"MATURITY", "MATURITY", kOptEquals, kKindNumber, 0, pad + "MATURITY = 3\n"},
      {"MATURITY", "MAT", 0, kKindNumber, 0, pad + "MAT  3\n"},
      {"NOVALUE", "X", kOptEquals, kKindNumber, 0, ""},
      {"TEXT", "T", kOptEquals, kKindText, 0, pad + "T = two\n"},
      {"TEXT", "T", kOptEquals | kOptQuote, kKindText, 0, pad + "T =  \"two words\"\n"},
      {"HYPHEN", "H", kOptEquals | kOptCutHyphen, kKindText, 0, pad + "H = a\n"},
      {"LABEL", "L", kOptEquals | kOptQuote, kKindText, 0, pad + "L =  'say \"x\" & y'\n"},
      {"UNDEF", "U", kOptEquals, kKindText, 0, ""},
      {"NOSUCH", "N", kOptEquals, kKindText, -kMissingItem, ""},
      {"ON", "ONFLAG", 0, kKindFlag, 0, pad + "ONFLAG\n"},
      {"OFF", "OFFFLAG", 0, kKindFlag, 0, ""},
      {"NUMS", "V", kOptEquals, kKindNumbers, 0, pad + "V = (   1.5   2   0.25  )\n"},
      // A line that would pass 70 characters goes on at the keyword's length past column 13.
      {"NAMES", "CATEGORY", kOptEquals, kKindTexts, 0,
       pad + "CATEGORY = (   element_number_1   element_number_2 \n" + std::string(20, ' ') +
           "element_number_3   element_number_4 \n" + std::string(20, ' ') +
           "element_number_5   element_number_6 \n" + std::string(20, ' ') +
           "element_number_7   element_number_8 \n" + std::string(20, ' ') +
           "element_number_9   element_number_10 \n" + std::string(20, ' ') +
           "element_number_11   element_number_12  )\n"},
      {"NUMS", "V", kOptEquals | kOptNoParens | kOptEachLine, kKindNumbers, 0,
       pad + "V =    1.5 \n" + std::string(13, ' ') + "2 \n" + std::string(13, ' ') + "0.25 \n"},
      {"NOSUCHLIST", "V", kOptEquals, kKindTexts, 0, ""},
      {"", "DESC", kOptEquals | kOptQuote, kKindDesc, 0, pad + "DESC = \"The desc\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " kind " + std::to_string(c.kind));
    int rc = 0;
    std::string text = written(
        [&](SRCCTX* ctx) {
          return writeOneOption(nullptr, ctx, list, c.item, c.keyword, c.flags, c.kind);
        },
        &rc);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(text, c.text);
  }
}

// For numbers, dates and flags the sign of the result tells whether a message went out:
// kMissingItem after message 2010 of set 670, -kMissingItem when kOptNoReport held it back. In
// both cases the file stays empty.
TEST_F(OptionWriters, MissingNumbersAreReportedUnlessSuppressed) {
  using namespace qor;
  for (int kind : {kKindNumber, kKindDate, kKindFlag}) {
    clear_message_events();
    int rc = 0;
    std::string text = written(
        [&](SRCCTX* ctx) { return writeOneOption(nullptr, ctx, list, "NOSUCH", "K", 0, kind); },
        &rc);
    EXPECT_EQ(rc, kMissingItem);
    EXPECT_EQ(text, "");
    // A fatal check, because the next lines index the first event.
    ASSERT_EQ(message_events().size(), 1u);
    EXPECT_EQ(message_events()[0].set, 670);
    EXPECT_EQ(message_events()[0].number, 2010);
    // Removes the message of the first run, so the emptiness check below speaks for the second run
    // alone.
    clear_message_events();
    written([&](SRCCTX* ctx) {
      return writeOneOption(nullptr, ctx, list, "NOSUCH", "K", kOptNoReport, kind);
    }, &rc);
    EXPECT_EQ(rc, -kMissingItem);
    EXPECT_TRUE(message_events().empty());
  }
}

// Here the item's name is also the keyword, and the whole text is written even without quotes:
// "two words", where writeOneOption gives "two". Blank and absent items both write nothing and
// count as success.
TEST_F(OptionWriters, OneCharacterOption) {
  const std::string pad(12, ' ');
  struct Case {
    const char* item;
    bool quote;
    std::string text;
  };
  const Case cases[] = {{"TEXT", false, pad + "TEXT = two words\n"},
                        {"LABEL", true, pad + "LABEL = 'say \"x\" & y'\n"},
                        {"BLANK", true, ""},
                        {"NOSUCH", false, ""}};
  for (const Case& c : cases) {
    // Starts at -1 so that the expected 0 must come from the writer.
    int rc = -1;
    std::string text = written(
        [&](qor::SRCCTX* ctx) { return qor::writeOneCharOption(ctx, list, c.item, c.quote); },
        &rc);
    EXPECT_EQ(rc, 0) << c.item;
    EXPECT_EQ(text, c.text) << c.item;
  }
}

}  // namespace
