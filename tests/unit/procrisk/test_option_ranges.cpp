// One range per option: the range that the statement grammar accepts for a run option is the
// range its option-table row shows and the option setter clamps to; every option the grammar
// offers names a row of the engine's option tables, with the row's type.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "engine/option_limits.h"
#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "procrisk/grammar_tables.h"
#include "procrisk/rada_grammar.h"
#include "tests/unit/procrisk/option_rows.h"

namespace qor {
namespace {

using platform::clear_message_events;
using platform::message_events;
using testing::OptionRowView;

constexpr int kReal = 2, kInteger = 3, kFlag = 4, kText = 5;

std::string number_text(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// A limit as the range message shows it.
std::string shown(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The parse result of one SETOPTIONS statement with the option written as word=value.
int parse_option(const std::string& word, double value) {
  std::string text = "SETOPTIONS " + word + "=" + number_text(value) + ";";
  PSCB cb{};
  cb.custom = rskcust;
  int rc = xsparse(riskg(), text.c_str(), &cb);
  xsfree(&cb);
  return rc;
}

// The option-table row of a keyword, from the three groups.
const OptionRowView* row_of(const std::vector<OptionRowView>& rows, const std::string& word) {
  for (const OptionRowView& r : rows)
    if (r.keyword == word) return &r;
  return nullptr;
}

// The grammar entry of a run option's first word.
const PSOPTION* grammar_option(const std::string& word) {
  for (const PSOPTION* o = rada::kSetOptions; o->form != kPsEnd; ++o)
    if (std::string(o->words) == word) return o;
  return nullptr;
}

TEST(OptionRanges, GrammarTablesAndSetterShareOneRangePerOption) {
  struct Limit {
    const char* word;
    int code;
    double lower, upper;
  } limits[] = {
      {"ALPHA", 101, 0.0001, 0.9999}, {"EPSILON", 102, 1e-12, 1},   {"HLWBND", 103, 1e-15, 1},
      {"BANDWIDTH", 104, 0.01, 10},   {"VAROPTDROP", 114, 0, 1},    {"NDENSITY", 105, 8, 1024},
      {"PCTLDEF", 108, 1, 5},         {"NBOOT", 110, 0, 35565},     {"EVTCUTOFF", 111, INT_MIN, 50},
      {"MAXTHREADS", 350, 0, 256},    {"PRGSNOTE", 326, 0, 100000},
  };
  const std::vector<OptionRowView> rows = testing::engine_option_rows();
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.word);
    const OptionRowView* row = row_of(rows, l.word);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->code, l.code);
    EXPECT_EQ(row->lower, l.lower);
    EXPECT_EQ(row->upper, l.upper);
    const PSOPTION* o = grammar_option(l.word);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->bits & kPsRange);
    EXPECT_EQ(o->low, l.lower);
    EXPECT_EQ(o->high, l.upper);
    // The grammar takes both ends and refuses what lies beyond them, naming the range.
    EXPECT_EQ(parse_option(l.word, l.lower), 0);
    EXPECT_EQ(parse_option(l.word, l.upper), 0);
    clear_message_events();
    EXPECT_EQ(parse_option(l.word, l.upper + 1), kPsValueError);
    ASSERT_FALSE(message_events().empty());
    EXPECT_EQ(message_events()[0].args[2], shown(l.lower));
    EXPECT_EQ(message_events()[0].args[3], shown(l.upper));
    if (l.lower > INT_MIN) {
      EXPECT_EQ(parse_option(l.word, l.lower - 1), kPsValueError);
    }
    // The setter brings a value from a stored list (which the grammar never saw) to the same
    // ends; PRGSNOTE is stored as given.
    const bool clamped = option_range(l.code).clamped;
    EXPECT_EQ(testing::value_after_setting(l.code, l.upper + 1), clamped ? l.upper : l.upper + 1);
    if (l.lower > INT_MIN) {
      double below = l.lower - 1;
      double want = !clamped ? below : l.lower;
      EXPECT_EQ(testing::value_after_setting(l.code, below), want);
    }
  }
}

TEST(OptionRanges, EveryGrammarOptionNamesARowOfItsType) {
  const std::vector<OptionRowView> rows = testing::engine_option_rows();
  for (const PSOPTION* o = rada::kSetOptions; o->form != kPsEnd; ++o) {
    std::string word = o->words;
    SCOPED_TRACE(word);
    const bool is_switch = o->form == kPsAppendConst && o->slot == 21;
    const OptionRowView* row = row_of(rows, word);
    if (!row && is_switch && word.rfind("NO", 0) == 0) row = row_of(rows, word.substr(2));
    ASSERT_NE(row, nullptr) << "the grammar offers an option that no table row holds";
    if (is_switch) {
      EXPECT_EQ(row->type, kFlag);
    } else if (o->form == kPsChoice) {
      EXPECT_EQ(row->type, kInteger);
      for (const PSCHOICE* c = o->choices; c->words; ++c) {
        EXPECT_GE(c->constant, row->lower) << c->words;
        EXPECT_LE(c->constant, row->upper) << c->words;
      }
    } else if (o->slot == 23) {
      EXPECT_EQ(row->type, kText);
    } else {
      EXPECT_TRUE(row->type == kReal || row->type == kInteger);
      EXPECT_EQ(o->low, row->lower);
      EXPECT_EQ(o->high, row->upper);
    }
  }
}

TEST(OptionRanges, OldAllPriceIsNoLongerAnOption) {
  for (const char* text : {"SETOPTIONS OLDALLPRICE;", "PROJECT p OPTIONS=(NOOLDALLPRICE);"}) {
    PSCB cb{};
    cb.custom = rskcust;
    EXPECT_EQ(xsparse(riskg(), text, &cb), kPsSyntaxError) << text;
    xsfree(&cb);
  }
}

TEST(OptionRanges, PreciseStartsAsAnOffFlag) {
  const std::vector<OptionRowView> rows = testing::engine_option_rows();
  const OptionRowView* row = row_of(rows, "PRECISE");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->type, kFlag);
  EXPECT_EQ(row->lower, 0);
  EXPECT_EQ(row->upper, 1);
  EXPECT_EQ(testing::precise_defaults(), (std::vector<int>{0, 0}));
}

}  // namespace
}  // namespace qor
