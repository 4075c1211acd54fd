// Code submission through the run context's submission area: long lines broken at blanks but
// never inside a quoted string or a comment, options saved, set for the run and restored after
// it (also when it fails), the saved-text room of one submission, text handed over without
// running, the echo, and the status of a failing program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/code_submission.h"
#include "host/options.h"
#include "platform/program/driver.h"
#include "tests/unit/compiler/compiler_context.h"

namespace qor {
namespace {

using testing::count_message;

// PROC C34PROBE [RC=n]: records how often it ran and the options it saw; returns n. The
// submitting test waits for the submitted program, so it reads the record afterwards.
struct Seen {
  int runs = 0, notes = -1;
  long linesize = -1;
  std::string debug;
} probe;

int run_probe(const platform::Step& step) {
  ++probe.runs;
  EXPECT_EQ(xoptbgt("NOTES", &probe.notes), 0);
  EXPECT_EQ(xoptigt("LINESIZE", &probe.linesize), 0);
  long length = xoptclen("DEBUG");
  std::vector<char> buf(static_cast<std::size_t>(length) + 1);
  EXPECT_EQ(xoptcgt("DEBUG", buf.data(), static_cast<int>(buf.size())), 0);
  probe.debug = buf.data();
  auto at = step.statements.front().text.find("RC=");
  return at == std::string::npos ? 0 : std::stoi(step.statements.front().text.substr(at + 3));
}

std::string debug_option() {
  std::vector<char> buf(static_cast<std::size_t>(xoptclen("DEBUG")) + 1);
  EXPECT_EQ(xoptcgt("DEBUG", buf.data(), static_cast<int>(buf.size())), 0);
  return buf.data();
}

class Submission : public ::testing::Test {
 protected:
  testing::CompilerContext ctx;
  SubmissionArea* area = nullptr;
  void SetUp() override {
    static bool registered = [] {
      platform::register_procedure("C34PROBE", run_probe);
      return true;
    }();
    (void)registered;
    EXPECT_EQ(xoptbst("NOTES", 1), 0);
    EXPECT_EQ(xoptist("LINESIZE", 132), 0);
    EXPECT_EQ(xoptcst("DEBUG", ""), 0);
    probe.runs = 0;
    area = zsubini(ctx.con);
    ASSERT_NE(area, nullptr);
    platform::clear_message_events();
  }
  void TearDown() override { zsubend(area); }
};

std::string broken(std::string text) {
  prepare_qorcode(text.data(), static_cast<long>(text.size()));
  return text;
}

TEST(LineBreaking, BreaksLongLinesAtTheLastBlankOutsideStringsAndComments) {
  std::string a100(99, 'a'), b100(99, 'b'), c100(100, 'c');
  std::string line300 = a100 + " " + b100 + " " + c100;  // blanks at 100 and 200
  std::string words(200, 'w');
  std::string quoted = "'" + std::string(150, 'q') + " " + std::string(150, 'q') + "'";
  std::string commented = "/* " + std::string(150, 'k') + " " + std::string(150, 'k') + " */";
  struct Case {
    std::string text, want;
  } cases[] = {
      {line300, a100 + " " + b100 + "\n" + c100},
      {std::string(300, 'n'), std::string(300, 'n')},  // no blank: one line
      {"short line", "short line"},
      // The blank inside the string is no break point: the string goes whole.
      {"y = 1; x = " + quoted + "; z = 2;", "y = 1; x =\n" + quoted + ";\nz = 2;"},
      {commented + " z = 2;", commented + "\nz = 2;"},
      // Lines are counted from each new-line character.
      {"a\n" + line300, "a\n" + a100 + " " + b100 + "\n" + c100},
      {words + " " + words + " " + words, words + "\n" + words + "\n" + words},
  };
  for (const Case& c : cases) EXPECT_EQ(broken(c.text), c.want) << c.text.substr(0, 40);
}

TEST_F(Submission, OptionsAreSetForTheRunAndRestoredAfterIt) {
  const SubmitOption options[] = {
      {"NOTES", 0, nullptr, kOptionBoolean},
      {"LINESIZE", 80, nullptr, kOptionInteger},
      {"DEBUG", 0, "SYN SEM", kOptionCharacter},
  };
  struct Case {
    const char* program;
    int result;
  } cases[] = {{"PROC C34PROBE; RUN;", 0}, {"PROC C34PROBE RC=3; RUN;", -3}};
  for (const Case& c : cases) {
    EXPECT_EQ(xoptcst("DEBUG", "before"), 0);
    platform::clear_message_events();
    probe.runs = 0;
    EXPECT_EQ(zsubmitz(c.program, -1, area, 1, 3, options, 0), c.result) << c.program;
    EXPECT_EQ(probe.runs, 1);
    EXPECT_EQ(probe.notes, 0);
    EXPECT_EQ(probe.linesize, 80);
    EXPECT_EQ(probe.debug, "SYN SEM");
    int notes = 0;
    long linesize = 0;
    EXPECT_EQ(xoptbgt("NOTES", &notes), 0);
    EXPECT_EQ(xoptigt("LINESIZE", &linesize), 0);
    EXPECT_EQ(notes, 1) << c.program;
    EXPECT_EQ(linesize, 132) << c.program;
    EXPECT_EQ(debug_option(), "before") << c.program;
    EXPECT_EQ(area->state, 2);
    EXPECT_EQ(count_message(598, 8116), c.result ? 1 : 0);
    EXPECT_EQ(count_message(598, 8117), c.result ? 1 : 0);
  }
}

TEST_F(Submission, ASavedTextThatDoesNotFitLeavesItsOptionUnchanged) {
  std::string long_value(1100, 'v');
  ASSERT_EQ(xoptcst("DEBUG", long_value.c_str()), 0);
  const SubmitOption options[] = {
      {"DEBUG", 0, "SHORT", kOptionCharacter},
      {"LINESIZE", 90, nullptr, kOptionInteger},
      {"NOSUCHOPTION", 1, nullptr, kOptionBoolean},
      {"NOTES", 0, nullptr, 7},
  };
  EXPECT_EQ(zsubmitz("PROC C34PROBE; RUN;", -1, area, 1, 4, options, 0), 0);
  EXPECT_EQ(count_message(598, 8123), 1);
  EXPECT_EQ(probe.debug, long_value);  // left as it was, also while the program ran
  EXPECT_EQ(probe.linesize, 90);       // the other options are set all the same
  EXPECT_EQ(debug_option(), long_value);
  long linesize = 0;
  EXPECT_EQ(xoptigt("LINESIZE", &linesize), 0);
  EXPECT_EQ(linesize, 132);
  EXPECT_EQ(count_message(598, 8119), 1);  // the unknown option cannot be read ...
  EXPECT_EQ(count_message(598, 8120), 1);  // ... nor set
  EXPECT_EQ(count_message(598, 8118), 1);  // a type that is no option type
  EXPECT_EQ(count_message(598, 8121), 1);
}

TEST_F(Submission, TextHandedOverWithoutRunningRunsWithTheNextSubmission) {
  EXPECT_EQ(zsubmitz("", 0, area, 1, 0, nullptr, 0), 0);
  EXPECT_EQ(area->state, 0);
  EXPECT_EQ(zsubmitz("PROC C34PROBE; RUN;", -1, area, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(area->state, 1);
  EXPECT_EQ(probe.runs, 0);
  EXPECT_EQ(zsubmitz("PROC C34PROBE; RUN;", -1, area, 1, 0, nullptr, 0), 0);
  EXPECT_EQ(probe.runs, 2);
  EXPECT_EQ(area->state, 2);
}

TEST_F(Submission, TheEngineEntryEchoesAsTheSubmitTraceAsks) {
  EXPECT_EQ(zsubcon(area), ctx.con);
  std::string listing = testing::capture_listing(
      [&] { EXPECT_EQ(zsubmit("PROC C34PROBE; RUN;", -1, area, 1, 0, nullptr), 0); });
  EXPECT_EQ(listing.find("SUBMITTING:"), std::string::npos) << listing;
  ctx.con->static_trace.submit = 1;
  listing = testing::capture_listing(
      [&] { EXPECT_EQ(zsubmit("PROC C34PROBE; RUN;", -1, area, 1, 0, nullptr), 0); });
  EXPECT_NE(listing.find("SUBMITTING: PROC C34PROBE; RUN;"), std::string::npos) << listing;
  std::string log = testing::capture_log(
      [&] { EXPECT_EQ(zsubmitz("PROC C34PROBE; RUN;", -1, area, 1, 0, nullptr, -1), 0); });
  EXPECT_NE(log.find("SUBMITTING: PROC C34PROBE; RUN;"), std::string::npos) << log;
  EXPECT_EQ(probe.runs, 3);
}

}  // namespace
}  // namespace qor
