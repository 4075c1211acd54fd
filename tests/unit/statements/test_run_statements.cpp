// The run-part options of RUNPROJECT as the run options record holds them, the list readers,
// and what the run statements make of their drivers' results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/transformation_sets.h"
#include "records/run_options.h"
#include "statements/statements.h"
#include "tests/unit/statements/statement_test.h"

namespace qor {
namespace {

using platform::clear_message_events;

// Checks how one RUNPROJECT statement becomes a RunOptionsRecord, without running a project.
// read() parses the option text, clears the messages so that only those of the options reader
// remain, and fills the record that the test then inspects. The last two tests leave the record
// aside: one calls a list reader on a parsed slot, the other sends whole statements through run()
// and looks for a nonzero result with its message.
class RunPartTest : public StatementTest {
 protected:
  // Parses one RUNPROJECT statement and fills a record from it; the result of the reader.
  int read(const std::string& options) {
    RSKSTMT* s = parse("runproject p " + options + ";");
    EXPECT_NE(s, nullptr);
    clear_message_events();
    // -1 matches no expected result, so a statement that does not parse also fails the test's own
    // check.
    return s ? get_rpb_options(con, &record, s) : -1;
  }
  // Library names are eight characters padded with blanks, so v is compared as v and seven blanks.
  std::string libref(const char* l) { return std::string(l, 8); }
  RunOptionsRecord record{};
};

TEST_F(RunPartTest, WithoutOptionsTheRunIsCompleteWithOneUnnamedPortfolioFile) {
  ASSERT_EQ(read(""), 0);
  EXPECT_EQ(record.mode, kRunComplete);
  EXPECT_EQ(record.analysis_part, 1);
  EXPECT_EQ(record.analysis_parts, 1);
  EXPECT_EQ(record.portfolio_part, 1);
  EXPECT_EQ(record.portfolio_parts, 1);
  EXPECT_EQ(libref(record.state_library), "        ");
  EXPECT_EQ(record.read_states, 0);
  EXPECT_EQ(libref(record.part_library), "        ");
  // One entry exists even without PORTFOLIO=; its name has length 0.
  ASSERT_EQ(record.entry_count, 1);
  EXPECT_EQ(record.portfolio_file_count, 1);
  EXPECT_EQ(record.entries[0].name_length, 0);
  EXPECT_EQ(record.entries[0].kind, kEntryPortfolioFile);
  EXPECT_NE(record.entries[0].readers, nullptr);
  EXPECT_EQ(record.flags[1], 1);  // a complete run prices its portfolio file
}

TEST_F(RunPartTest, PortfolioEntriesKeepTheirLibrariesAndPartCounts) {
  // The option inside the parentheses decides the kind: a has none and is a portfolio file,
  // VALLIB= makes b earlier values, AGLIB= makes c earlier aggregations. A part count not given is
  // 1, so b has 4 analysis parts and 1 portfolio part. The equals sign before the parentheses is
  // optional.
  ASSERT_EQ(read("portfolio=(a b=(vallib=v, n_aparts=4) c (aglib=ag, n_pparts=2)) "
                 "statelib=st(n_analysisparts=3) partlib=pl"),
            0);
  ASSERT_EQ(record.entry_count, 3);
  EXPECT_EQ(record.portfolio_file_count, 1);
  EXPECT_EQ(record.earlier_values_count, 1);
  EXPECT_EQ(record.earlier_aggregations_count, 1);
  const PortfolioEntry& a = record.entries[0];
  const PortfolioEntry& b = record.entries[1];
  const PortfolioEntry& c = record.entries[2];
  EXPECT_EQ(std::string(a.name, a.name_length), "a");
  EXPECT_EQ(a.kind, kEntryPortfolioFile);
  EXPECT_EQ(std::string(b.name, b.name_length), "b");
  EXPECT_EQ(b.kind, kEntryEarlierValues);
  EXPECT_EQ(libref(b.library), "v       ");
  EXPECT_EQ(b.analysis_parts, 4);
  EXPECT_EQ(b.portfolio_parts, 1);
  EXPECT_EQ(c.kind, kEntryEarlierAggregations);
  EXPECT_EQ(libref(c.library), "ag      ");
  EXPECT_EQ(c.analysis_parts, 1);
  EXPECT_EQ(c.portfolio_parts, 2);
  for (int i = 0; i < 3; ++i) EXPECT_NE(record.entries[i].readers, nullptr) << i;
  EXPECT_EQ(libref(record.state_library), "st      ");
  EXPECT_EQ(libref(record.state_library_copy), "st      ");
  EXPECT_EQ(record.read_states, 1);
  EXPECT_EQ(record.state_pieces, 3);
  EXPECT_EQ(libref(record.part_library), "pl      ");
}

TEST_F(RunPartTest, ConflictsAreAllReportedAndTheRecordIsStillFilled) {
  // A part number must not exceed its count: 2 of 5 passes, 3 of 2 gives 1194. One statement can
  // give two messages, as with 1198 and 1195. Message 1192 comes with result 0, so it does not
  // fail the reader.
  const struct {
    const char* options;
    int result;
    std::vector<int> messages;  // set 670
  } kCases[] = {
      {"endproj=values analysispart=(2 of 5)", 0, {}},
      {"endproj=values analysispart=(3 of 2)", 1, {1194}},
      {"endproj=aggregations portfoliopart=(3 of 2)", 1, {1194}},
      {"endproj=states analysispart=(1 of 2) portfoliopart=(1 of 2)", 1, {1193}},
      {"portfoliopart=(1 of 2)", 1, {1197}},
      {"endproj=aggregations analysispart=(1 of 2)", 1, {1197}},
      {"endproj=values portfolio=(x=(aglib=ag))", 0, {1192}},
      {"endproj=values analysispart=(1 of 2) portfolio=(x=(vallib=v))", 1, {1198}},
      {"endproj=values analysispart=(1 of 2) portfolio=(x=(vallib=v, n_aparts=2))", 1,
       {1198, 1195}},
      {"endproj=aggregations portfoliopart=(1 of 2) portfolio=(x=(aglib=a, n_pparts=2))", 1,
       {1195}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(read(c.options), c.result) << c.options;
    // Checks that the listed messages are present, not that there are no others.
    for (int m : c.messages) EXPECT_TRUE(has_message(670, m)) << c.options << " " << m;
    if (c.messages.empty()) {
      EXPECT_FALSE(has_message(670, 1194)) << c.options;
    }
  }
}

TEST_F(RunPartTest, ANotRequestedPartKeepsItsDefaults) {
  ASSERT_EQ(read("endproj=states analysispart=(1 of 2) portfoliopart=(1 of 2)"), 1);
  // The analysis part is 0 of 0 here, not the 1 of 1 of a run without options, while the portfolio
  // part is stored as 1 of 2 although the reader returned 1.
  EXPECT_EQ(record.analysis_part, 0);
  EXPECT_EQ(record.analysis_parts, 0);
  EXPECT_EQ(record.portfolio_part, 1);
  EXPECT_EQ(record.portfolio_parts, 2);
  EXPECT_EQ(record.mode, kRunToStates);
  EXPECT_EQ(record.flags[1], 0);  // a run that stops at the states prices nothing
}

TEST_F(StatementTest, ListReadersKeepKnownNamesAndReportTheOthers) {
  char text[] = "t1";
  NameHead t1{2, 2, text};
  RSKOBJF* set = nullptr;
  ASSERT_EQ(rskprsd(con, &set, &t1, nullptr, nullptr), 0);
  RSKSTMT* s = parse("getrates rftrans=(t1 nosuch t1);");
  ASSERT_NE(s, nullptr);
  clear_message_events();
  NameListNode* head = nullptr;
  NameListNode* tail = nullptr;
  // The result is 1 because of nosuch, yet the names that were found are in the list.
  EXPECT_EQ(get_rftrans(con, rskslot(s, 1), &head, &tail), 1);
  EXPECT_TRUE(has_message(670, 1135));
  int count = 0;
  for (NameListNode* n = head; n; n = n->next) {
    EXPECT_EQ(std::string(n->name.text, n->name.length), "t1");
    ++count;
  }
  EXPECT_EQ(count, 2);  // named twice, appended twice
  // The list belongs to the caller, which releases it through both ends.
  rsklstf(con, &head, &tail);
}

TEST_F(StatementTest, RunStatementsFailWhenTheirDriverFails) {
  const struct {
    const char* text;
    int message_set, message;
  } kCases[] = {
      {"price;", 670, 1131},
      {"price portfolio=nosuch;", 670, 1130},
      {"runproject nosuch;", 670, 1098},
      {"getrates;", 598, 1250},
  };
  for (const auto& c : kCases) {
    clear_message_events();
    EXPECT_NE(run(c.text), 0) << c.text;
    EXPECT_TRUE(has_message(c.message_set, c.message)) << c.text;
  }
}

}  // namespace
}  // namespace qor
