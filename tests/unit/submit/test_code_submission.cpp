// Code submission: submitted programs run through the driver on a task of their own, with the
// options asked for in force while they run and restored afterwards; the status reports a
// failing step.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/exit.h"
#include "host/options.h"
#include "host/submit.h"
#include "platform/kernel/log_sink.h"
#include "platform/program/driver.h"

namespace {

using qor::platform::clear_message_events;
using qor::platform::message_events;

// PROC SUBPROBE [RC=n] [EXIT=n] [NEST] [SLEEP]: records the options it sees and the thread it
// runs on; returns n, leaves through xexit(n), or submits a program of its own.
struct Probe {
  // Guards the plain fields below while a probe records them. The tests read them without the
  // lock, which works because submit returns only after the submitted steps have ended.
  std::mutex mu;
  int runs = 0;
  // Starts at a value no option setting in these tests has, so a probe that never ran can't look
  // like one that saw NOTES off.
  int notes = -1;
  long linesize = -1;
  std::string debug;
  std::thread::id thread;
  // Counts the probes running at this moment; most_active keeps the highest count since the last
  // SetUp. Both are atomic because they are updated outside the mutex.
  std::atomic<int> active{0};
  std::atomic<int> most_active{0};
} probe;

// Finds "key=" anywhere in the text and reads the number behind it, so "PROC SUBPROBE EXIT=7"
// gives 7 for EXIT. An absent key and an explicit 0 both give 0.
long word_value(const std::string& text, const std::string& key) {
  auto p = text.find(key + "=");
  return p == std::string::npos ? 0 : std::atol(text.c_str() + p + key.size() + 1);
}

// Runs on the probe's own thread, in the middle of an outer submission. The results 90, 91 and 92
// separate a failed start, a failed call and a failing inner step; they become the outer step's
// code and so show up in its status.
int run_nested_submission() {
  qor::QORSUBMIT* inner = nullptr;
  if (qor::xalinit(&inner) != 0) return 90;
  int rc = qor::xalbufs(inner, "PROC SUBPROBE; RUN;", -1);
  // Each call runs only if the ones before it returned 0, so the first failure is the code that is
  // kept.
  rc = rc ? rc : qor::xalstup(inner, qor::kXalEchoNone, 0, nullptr);
  rc = rc ? rc : qor::xalproc(inner);
  // A nonzero start means that a status query which writes nothing counts as a failure.
  int status = 1;
  qor::xalstat(inner, &status);
  qor::xalterm(inner);
  return rc ? 91 : (status ? 92 : 0);
}

int run_probe(const qor::platform::Step& step) {
  const std::string& text = step.statements.front().text;
  int now = ++probe.active;
  // Raises the maximum without a lock. A failed exchange reloads seen with the current maximum,
  // and the loop ends once this thread has stored its count or another has stored one at least as
  // high.
  for (int seen = probe.most_active;
       now > seen && !probe.most_active.compare_exchange_weak(seen, now);) {
  }
  {
    // The lock must be released before the nested submission below: the inner probe takes the same
    // mutex on another thread while this one waits for it, and the two would block each other for
    // good.
    std::lock_guard lk(probe.mu);
    ++probe.runs;
    EXPECT_EQ(qor::xoptbgt("NOTES", &probe.notes), 0);
    EXPECT_EQ(qor::xoptigt("LINESIZE", &probe.linesize), 0);
    char buf[256];
    EXPECT_EQ(qor::xoptcgt("DEBUG", buf, sizeof buf), 0);
    probe.debug = buf;
    probe.thread = std::this_thread::get_id();
  }
  // Holding the step open for a while gives overlapping submissions a real chance to be seen in
  // most_active.
  if (text.find("SLEEP") != std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int rc = text.find("NEST") != std::string::npos ? run_nested_submission() : 0;
  // Comes before the exit call because xexit does not return here; otherwise the count would stay
  // one too high for all later tests.
  --probe.active;
  if (long code = word_value(text, "EXIT")) qor::xexit(static_cast<int>(code));
  // An error from the nested run takes precedence over the RC value asked for.
  return rc ? rc : static_cast<int>(word_value(text, "RC"));
}

struct CodeSubmission : ::testing::Test {
  // Some tests also call this directly to start a case afresh.
  void SetUp() override {
    // The static initialiser registers the procedure once per process, however many tests run.
    static bool registered = [] {
      qor::platform::register_procedure("SUBPROBE", run_probe);
      return true;
    }();
    (void)registered;
    // These baselines differ from the values in kRunOptions, so a test can tell an option in force
    // during the run from one restored after it.
    EXPECT_EQ(qor::xoptbst("NOTES", 1), 0);
    EXPECT_EQ(qor::xoptist("LINESIZE", 132), 0);
    EXPECT_EQ(qor::xoptcst("DEBUG", ""), 0);
    std::lock_guard lk(probe.mu);
    probe.runs = 0;
    probe.notes = -1;
    probe.linesize = -1;
    probe.debug.clear();
    // The nested case leaves this at 2, which would spoil a later check that runs don't overlap.
    probe.most_active = 0;
    clear_message_events();
  }

  // Submits text with the options and echo mode; returns the status (or 100 + host code).
  static int submit(const std::string& text, const std::vector<qor::XALOPTION>& options = {},
                    int echo = qor::kXalEchoNone) {
    qor::QORSUBMIT* area = nullptr;
    if (qor::xalinit(&area) != 0) return 100;
    int rc = qor::xalbufs(area, text.c_str(), -1);
    rc = rc ? rc : qor::xalstup(area, echo, static_cast<int>(options.size()), options.data());
    rc = rc ? rc : qor::xalproc(area);
    int status = 0;
    if (rc == 0) rc = qor::xalstat(area, &status);
    // Reached on success and failure alike, so a refused call doesn't leak the area.
    qor::xalterm(area);
    return rc ? 100 + rc : status;
  }

  // Events pile up until they are cleared, so a test that expects an event to be absent has to
  // clear them first.
  static bool has_event(int set, int number) {
    for (auto& e : message_events())
      if (e.set == set && e.number == number) return true;
    return false;
  }
};

const std::vector<qor::XALOPTION> kRunOptions = {
    {"NOTES", qor::kXalBoolean, 0, nullptr},
    {"LINESIZE", qor::kXalInteger, 80, nullptr},
    {"DEBUG", qor::kXalCharacter, 0, "SYN SEM"},
};

// A step's return code and an exit code both come back negated: RC=3 gives -3 and EXIT=7 gives -7,
// and the options are restored even when the step leaves through xexit. The last program changes
// the options itself; afterwards LINESIZE must be 132 again, neither its 100 nor the submission's
// 80.
TEST_F(CodeSubmission, OptionsHoldDuringTheRunAndAreRestoredAfterIt) {
  struct Case {
    const char* program;
    int status;
  } cases[] = {
      {"PROC SUBPROBE; RUN;", 0},
      {"PROC SUBPROBE RC=3; RUN;", -3},
      {"PROC SUBPROBE EXIT=7; RUN;", -7},
      {"PROC SUBPROBE; RUN; OPTIONS LINESIZE=100 DEBUG=changed NOTES;", 0},
  };
  for (auto& c : cases) {
    // The run count and the recorded options must start afresh, since each row expects exactly one
    // run.
    SetUp();
    EXPECT_EQ(submit(c.program, kRunOptions), c.status) << c.program;
    EXPECT_EQ(probe.runs, 1) << c.program;
    EXPECT_EQ(probe.notes, 0) << c.program;
    EXPECT_EQ(probe.linesize, 80) << c.program;
    EXPECT_EQ(probe.debug, "SYN SEM") << c.program;
    int notes = -1;
    long linesize = -1;
    // A preset "x" shows that the empty string really was fetched.
    char debug[64] = "x";
    EXPECT_EQ(qor::xoptbgt("NOTES", &notes), 0);
    EXPECT_EQ(qor::xoptigt("LINESIZE", &linesize), 0);
    EXPECT_EQ(qor::xoptcgt("DEBUG", debug, sizeof debug), 0);
    EXPECT_EQ(notes, 1) << c.program;
    EXPECT_EQ(linesize, 132) << c.program;
    EXPECT_STREQ(debug, "") << c.program;
  }
}

// The later entry wins during the run, but the value restored has to be the one from before both.
// An undo that finished with what the second entry replaced would leave LINESIZE at 80.
TEST_F(CodeSubmission, AnOptionNamedTwiceGetsItsFirstValueBack) {
  std::vector<qor::XALOPTION> options = {{"LINESIZE", qor::kXalInteger, 80, nullptr},
                                         {"LINESIZE", qor::kXalInteger, 90, nullptr}};
  EXPECT_EQ(submit("PROC SUBPROBE;", options), 0);
  EXPECT_EQ(probe.linesize, 90);
  long linesize = -1;
  EXPECT_EQ(qor::xoptigt("LINESIZE", &linesize), 0);
  EXPECT_EQ(linesize, 132);
}

TEST_F(CodeSubmission, FailingStepsAreReportedInTheStatus) {
  // A clean step doesn't erase an earlier failure, so RC=4 followed by success gives -4, and of
  // several failures the last one counts: 2 then 5 gives -5. An unknown procedure gives -1, and
  // empty text is a successful run of nothing.
  struct Case {
    const char* program;
    int status;
  } cases[] = {
      {"PROC SUBPROBE RC=4; RUN; PROC SUBPROBE; RUN;", -4},
      {"PROC SUBPROBE RC=2; RUN; PROC SUBPROBE RC=5; RUN;", -5},
      {"PROC NOSUCHPROC; RUN;", -1},
      {"", 0},
  };
  for (auto& c : cases) {
    clear_message_events();
    EXPECT_EQ(submit(c.program), c.status) << c.program;
    // Message 7 of set 31 appears exactly when the status is nonzero.
    EXPECT_EQ(has_event(31, 7), c.status != 0) << c.program;
  }
  // The run after a failing one starts from a clean status.
  EXPECT_EQ(submit("PROC SUBPROBE;"), 0);
}

// Calls made out of order return 1 and leave the area usable, so the same area is carried through
// every stage here.
TEST_F(CodeSubmission, TextAccumulatesUntilItIsPreparedAndRun) {
  qor::QORSUBMIT* area = nullptr;
  ASSERT_EQ(qor::xalinit(&area), 0);
  int status = 99;
  EXPECT_EQ(qor::xalstat(area, &status), 1);  // nothing has run yet
  EXPECT_EQ(qor::xalproc(area), 1);           // nothing prepared
  EXPECT_TRUE(has_event(31, 1));
  // A length of 18 cuts the text right after "RC=6"; -1 below means up to the terminating null.
  // The pieces are joined with nothing between them, so the semicolon that opens the second one
  // ends this statement.
  ASSERT_EQ(qor::xalbufs(area, "PROC SUBPROBE RC=6 and more", 18), 0);
  ASSERT_EQ(qor::xalstup(area, qor::kXalEchoNone, 0, nullptr), 0);
  ASSERT_EQ(qor::xalbufs(area, "; RUN;\nPROC SUBPROBE; RUN;", -1), 0);
  EXPECT_EQ(qor::xalproc(area), 1);  // text added after the preparation
  // Preparing again covers all the text gathered so far, including the part from before the first
  // preparation.
  ASSERT_EQ(qor::xalstup(area, qor::kXalEchoNone, 0, nullptr), 0);
  ASSERT_EQ(qor::xalproc(area), 0);
  // Two runs in total prove that the refused call above ran none of the steps.
  EXPECT_EQ(probe.runs, 2);
  ASSERT_EQ(qor::xalstat(area, &status), 0);
  EXPECT_EQ(status, -6);
  EXPECT_EQ(qor::xalproc(area), 1);  // the text was used up by the run
  EXPECT_EQ(probe.runs, 2);
  EXPECT_EQ(qor::xalterm(area), 0);
}

// Unusable arguments return 99, unlike the 1 for calls in the wrong order. They cover a null area,
// a length below -1, null text with a positive length, an undefined option type, an option without
// a name and a null list with a count of 1. The area can still be released afterwards.
TEST_F(CodeSubmission, BadArgumentsAndOptionsAreRefusedOrReported) {
  qor::QORSUBMIT* area = nullptr;
  EXPECT_EQ(qor::xalinit(nullptr), 99);
  ASSERT_EQ(qor::xalinit(&area), 0);
  EXPECT_EQ(qor::xalbufs(area, "x", -2), 99);
  EXPECT_EQ(qor::xalbufs(area, nullptr, 3), 99);
  qor::XALOPTION bad_type = {"NOTES", 7, 0, nullptr};
  EXPECT_EQ(qor::xalstup(area, 0, 1, &bad_type), 99);
  EXPECT_TRUE(has_event(31, 2));
  qor::XALOPTION no_name = {nullptr, qor::kXalBoolean, 0, nullptr};
  EXPECT_EQ(qor::xalstup(area, 0, 1, &no_name), 99);
  EXPECT_EQ(qor::xalstup(area, 0, 1, nullptr), 99);
  EXPECT_EQ(qor::xalproc(nullptr), 99);
  EXPECT_EQ(qor::xalterm(area), 0);
  // An unknown option is reported and left alone; the code still runs.
  clear_message_events();
  EXPECT_EQ(submit("PROC SUBPROBE;", {{"NOSUCHOPTION", qor::kXalInteger, 1, nullptr}}), 0);
  EXPECT_TRUE(has_event(31, 3));
  EXPECT_EQ(probe.runs, 1);
}

// Submissions from different threads wait for each other, but one made from inside a running step
// must go ahead at once: if it waited for its turn, it would wait for the very run that is waiting
// for it.
TEST_F(CodeSubmission, RunsOnItsOwnTaskOneAtATimeAndMayNest) {
  EXPECT_EQ(submit("PROC SUBPROBE NEST; RUN;"), 0);
  EXPECT_EQ(probe.runs, 2);  // the outer probe and the one it submitted
  // The thread recorded last is the inner probe's, and it is not the caller's.
  EXPECT_NE(probe.thread, std::this_thread::get_id());
  SetUp();
  std::vector<std::thread> callers;
  // Atomic because the four callers may count failures at the same time.
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] {
      if (submit("PROC SUBPROBE SLEEP; RUN; PROC SUBPROBE SLEEP; RUN;") != 0) ++failures;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(failures, 0);
  // Four callers with two steps each.
  EXPECT_EQ(probe.runs, 8);
  EXPECT_EQ(probe.most_active, 1);
}

// The flush and rewind are needed before a stream that was just written may be read. Lines longer
// than the buffer arrive in pieces and are joined again.
std::string read_all(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) text += buf;
  return text;
}

TEST_F(CodeSubmission, EchoGoesWhereItIsAsked) {
  // An echo mode other than the named ones, here 5, behaves like the listing.
  struct Case {
    int echo;
    bool in_log, in_listing;
  } cases[] = {{qor::kXalEchoNone, false, false},
               {qor::kXalEchoLog, true, false},
               {qor::kXalEchoListing, false, true},
               {5, false, true}};
  EXPECT_EQ(qor::xoptbst("SOURCE", 0), 0);  // the numbered echo of option SOURCE is another matter
  for (auto& c : cases) {
    std::FILE* log = std::tmpfile();
    std::FILE* listing = std::tmpfile();
    ASSERT_TRUE(log && listing);
    qor::platform::set_log_stream(log);
    qor::platform::set_listing_stream(listing);
    submit("PROC SUBPROBE;\n  RUN; /* echoed */", {}, c.echo);
    // The streams go back to the standard ones before the files are closed; otherwise later output
    // would be written to a closed file.
    qor::platform::set_log_stream(stderr);
    qor::platform::set_listing_stream(stdout);
    std::string log_text = read_all(log), listing_text = read_all(listing);
    std::fclose(log);
    std::fclose(listing);
    // The text searched for includes the leading blanks, the comment and a newline, so the line
    // must be echoed as it was submitted, with a line end added since the text has none.
    EXPECT_EQ(log_text.find("  RUN; /* echoed */\n") != std::string::npos, c.in_log) << c.echo;
    EXPECT_EQ(listing_text.find("  RUN; /* echoed */\n") != std::string::npos, c.in_listing)
        << c.echo;
  }
  // SetUp doesn't touch SOURCE, so the test has to switch it back on itself for the tests after
  // it.
  EXPECT_EQ(qor::xoptbst("SOURCE", 1), 0);
}

// The system submits its code with options NOTES and SOURCE on: the log then shows the
// submitted lines, numbered, whatever the option is outside the run.
TEST_F(CodeSubmission, OptionSourceShowsTheSubmittedLinesNumbered) {
  EXPECT_EQ(qor::xoptbst("SOURCE", 0), 0);
  std::FILE* log = std::tmpfile();
  ASSERT_TRUE(log);
  qor::platform::set_log_stream(log);
  submit("PROC SUBPROBE;\n  RUN;", {{"NOTES", qor::kXalBoolean, 1, nullptr},
                                     {"SOURCE", qor::kXalBoolean, 1, nullptr}});
  // SOURCE was on only for the first submission. This one would show up in the log if the option
  // had not been switched off again after that run.
  submit("PROC SUBPROBE; /* not shown */ RUN;");
  qor::platform::set_log_stream(stderr);
  std::string text = read_all(log);
  std::fclose(log);
  EXPECT_EQ(qor::xoptbst("SOURCE", 1), 0);
  // The number is right-aligned in five columns and followed by two blanks; the second line then
  // keeps its own two-blank indent, which makes four in all.
  EXPECT_NE(text.find("    1  PROC SUBPROBE;\n    2    RUN;\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("not shown"), std::string::npos) << text;
}

}  // namespace
