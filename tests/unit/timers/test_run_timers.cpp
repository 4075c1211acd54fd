// Run timers: nothing is measured while the switch is off; nested timers close into the
// completed list with self-time records; a rejected close leaves the stack untouched;
// caller-owned records; the calibration; the report in WORK._TIMING_; and the timers of a
// context made by start-up, which read the execution block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/execution_block.h"
#include "engine/rskcon.h"
#include "engine/names.h"
#include "engine/run_context_startup.h"
#include "host/dataset.h"
#include "host/module.h"
#include "platform/kernel/log_sink.h"
#include "engine/run_timers.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

using testing::count_message;
using testing::EngineContext;

// Drives the run timers from opening to the report. rsktmr1 and rsktmr2 open and close timers on
// the context's stack, while rsktmri, rsktmrs, rsktmre and rsktmro work on a record the caller
// owns; both kinds end on con->timing.completed. rsktmrt writes that list to WORK._TIMING_ and
// empties it, so a test looks at completed() before the report and at read_timing() after it. The
// fixture supplies a context with the switch on and the project and run names that records take
// over.
struct TimerTest : ::testing::Test {
  EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKNAME project{}, run{};
  void SetUp() override {
    con->timing.timing = 1;
    rskname(con, &project, "Proj", -1);
    rskname(con, &run, "Run1", -1);
    con->exec_project_name = &project;
    con->exec_run_name = &run;
  }
  std::vector<RSKTIMER*> completed() const {
    std::vector<RSKTIMER*> out;
    // A closed timer is added at the tail, so element 0 of the result is the one closed first.
    for (auto* t = static_cast<RSKTIMER*>(con->timing.completed); t; t = t->next) out.push_back(t);
    return out;
  }
  static std::string name_of(const RSKTIMER* t) { return std::string(t->name, 8); }
};

// One row of WORK._TIMING_ as read back.
struct Row {
  // read_timing fills a Row by position, so the order of the fields here must match its list of
  // columns.
  double nest, id, cpu, wall, calls;
  std::string name, label, project, run;
};

std::string text_column(XODS* h, const char* name, int length) {
  int number = 0;
  EXPECT_EQ(xvfind(h, name, -1, &number, 0), 0) << name;
  std::string value(static_cast<std::size_t>(length), ' ');
  EXPECT_EQ(xvget1c(h, number, value.data(), length), 0);
  // For an all-blank value find_last_not_of gives npos, npos + 1 wraps to 0, and erase(0) leaves
  // an empty string.
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

double number_column(XODS* h, const char* name) {
  int number = 0;
  EXPECT_EQ(xvfind(h, name, -1, &number, 0), 0) << name;
  double value = 0;
  EXPECT_EQ(xvget1f(h, number, &value), 0);
  return value;
}

std::vector<Row> read_timing() {
  XOOPENREQ req{};
  std::memcpy(req.libref, "WORK    ", 8);
  std::memcpy(req.member, "_TIMING_", 8);
  req.member_length = 8;
  std::memcpy(req.memtype, "DATA    ", 8);
  req.mode = kXoModeInput;
  XODS* h = nullptr;
  std::vector<Row> rows;
  if (xoopen(&h, &req) != 0) return rows;
  while (xoget(h) == 0) {
    rows.push_back({number_column(h, "NEST"), number_column(h, "IDNUM"),
                    number_column(h, "CPUTIME"), number_column(h, "WALLTIME"),
                    number_column(h, "N"), text_column(h, "MODNAME", 8),
                    text_column(h, "LABEL", 60), text_column(h, "PROJNAME", 32),
                    text_column(h, "RUNNAME", 32)});
  }
  (void)xoclose(h, 0);
  return rows;
}

TEST_F(TimerTest, NothingIsMeasuredWhileTheSwitchIsOff) {
  con->timing.timing = 0;
  RSKTIMER own{};
  // A stopped record would count a start and stop if the switch were on, so calls staying 0 is due
  // to the switch alone.
  own.state = kTimerStopped;
  EXPECT_EQ(rsktmr1(con, "A", 9001, "a", -1), 0);
  // With the switch on, closing on an empty stack returns 1; here it returns 0.
  EXPECT_EQ(rsktmr2(con, 9001), 0);
  EXPECT_EQ(rsktmri(con, &own, "P", 9002, "p", -1), 0);
  EXPECT_EQ(rsktmrs(con, &own), 0);
  EXPECT_EQ(rsktmre(con, &own), 0);
  EXPECT_EQ(rsktmro(con, &own), 0);
  EXPECT_EQ(rsktmr0(con), 0);
  EXPECT_EQ(rsktmrt(con), 0);
  EXPECT_EQ(con->timing.free, nullptr);  // no record was taken
  EXPECT_EQ(con->timing.stack, nullptr);
  EXPECT_EQ(own.calls, 0);
}

TEST_F(TimerTest, NestedTimersCloseIntoTheReportWithSelfTimeRows) {
  ASSERT_EQ(rsktmr1(con, "OUTER", 9001, "outer work", -1), 0);
  ASSERT_EQ(rsktmr1(con, "INNER", 9002, "inner work", -1), 0);
  EXPECT_EQ(con->timing.depth, 2);
  volatile double spin = 0;
  for (int i = 0; i < 200000; ++i) spin = spin + i;
  ASSERT_EQ(rsktmr2(con, 9002), 0);
  ASSERT_EQ(rsktmr2(con, 9001), 0);
  EXPECT_EQ(con->timing.depth, 0);
  auto done = completed();
  // Two timers give three records: closing one that had a nested timer also adds a self record,
  // placed just before its own.
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(con->timing.completed_count, 3);
  const RSKTIMER *inner = done[0], *self = done[1], *outer = done[2];
  EXPECT_EQ(name_of(inner), "INNER   ");
  EXPECT_EQ(self->id, kTimerSelfId);
  EXPECT_EQ(name_of(self), "OUTER   ");
  EXPECT_EQ(std::string(self->label, self->label_length), "OUTER");
  EXPECT_EQ(self->nest, 1);
  EXPECT_EQ(self->calls, 1);
  // Self time is the timer's own total less its children's: a total of 5 with 3 spent in INNER
  // would leave 2. The comparison can be exact because both sides make the same subtraction.
  EXPECT_EQ(self->cpu, outer->cpu - inner->cpu);
  EXPECT_EQ(self->wall, outer->wall - inner->wall);
  EXPECT_EQ(outer->child_cpu, inner->cpu);
  EXPECT_GE(outer->wall, inner->wall);
  EXPECT_EQ(inner->nest, 1);
  EXPECT_EQ(outer->nest, 0);
  EXPECT_EQ(std::string(outer->project, outer->project_length), "Proj");
  EXPECT_EQ(std::string(self->run, self->run_length), "Run1");

  platform::clear_message_events();
  // The report recycles the records, so inner, self and outer must not be used after this call.
  ASSERT_EQ(rsktmrt(con), 0);
  auto rows = read_timing();
  ASSERT_EQ(rows.size(), 3u);
  struct Want {
    double nest, id;
    const char* name;
    const char* label;
  };
  // The record's label is just OUTER; the "(self)" ending appears only in the report row.
  const Want want[] = {{1, 9002, "INNER", "inner work"},
                       {1, kTimerSelfId, "OUTER", "OUTER (self)"},
                       {0, 9001, "OUTER", "outer work"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].nest, want[i].nest) << i;
    EXPECT_EQ(rows[i].id, want[i].id) << i;
    EXPECT_EQ(rows[i].name, want[i].name) << i;
    EXPECT_EQ(rows[i].label, want[i].label) << i;
    EXPECT_EQ(rows[i].calls, 1) << i;
    EXPECT_EQ(rows[i].project, "Proj") << i;
    EXPECT_EQ(rows[i].run, "Run1") << i;
  }
  EXPECT_EQ(rows[1].cpu, rows[2].cpu - rows[0].cpu);
  EXPECT_EQ(rows[1].wall, rows[2].wall - rows[0].wall);
  // The report empties the completed list into the free list.
  EXPECT_EQ(con->timing.completed, nullptr);
  EXPECT_EQ(con->timing.completed_count, 0);
  EXPECT_NE(con->timing.free, nullptr);
}

TEST_F(TimerTest, ReportLogLinesUnlessSuppressed) {
  for (int quiet : {0, 1}) {
    con->timing.quiet = quiet;
    ASSERT_EQ(rsktmr1(con, "STEP", 9001, "step", -1), 0);
    ASSERT_EQ(rsktmr2(con, 9001), 0);
    std::FILE* f = std::tmpfile();
    // The log goes to the temporary file only during the report, and is set back to stderr before
    // the file is read and closed, so nothing writes to a closed stream.
    platform::set_log_stream(f);
    EXPECT_EQ(rsktmrt(con), 0);
    platform::set_log_stream(stderr);
    std::rewind(f);
    std::string log;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) log += buf;
    std::fclose(f);
    EXPECT_EQ(log.find("TIMER Overhead per 1000:") != std::string::npos, quiet == 0) << log;
    // The name is padded to eight characters and followed by one more blank, hence five blanks
    // after STEP.
    EXPECT_EQ(log.find("TIMER: STEP     ") != std::string::npos, quiet == 0) << log;
    // One row in the second round too shows that quiet silences only the log and that a new report
    // replaces the rows of the last one.
    EXPECT_EQ(read_timing().size(), 1u);
  }
}

TEST_F(TimerTest, AClosingIdentifierOtherThanTheInnermostLeavesTheStackAsItWas) {
  ASSERT_EQ(rsktmr1(con, "A", 9001, "a", -1), 0);
  ASSERT_EQ(rsktmr1(con, "B", 9002, "b", -1), 0);
  auto* top = static_cast<RSKTIMER*>(con->timing.stack);
  // While a timer is open, cpu and wall hold the clock readings taken at its start. A close that
  // computed the elapsed time before checking the identifier would overwrite them.
  double start_cpu = top->cpu, start_wall = top->wall;
  EXPECT_EQ(rsktmr2(con, 9001), 1);
  EXPECT_EQ(con->timing.stack, top);
  EXPECT_EQ(con->timing.depth, 2);
  EXPECT_EQ(top->cpu, start_cpu);  // still the start readings
  EXPECT_EQ(top->wall, start_wall);
  EXPECT_EQ(top->state, kTimerOpen);
  EXPECT_TRUE(completed().empty());
  EXPECT_EQ(rsktmr2(con, 9002), 0);
  EXPECT_EQ(rsktmr2(con, 9001), 0);
  EXPECT_EQ(rsktmr2(con, 9001), 1);  // empty stack
  EXPECT_EQ(completed().size(), 3u);
}

TEST_F(TimerTest, CallerOwnedRecordsCountStartStopPairsAndAreHandedOverOnce) {
  RSKTIMER own;
  // Filling the record with garbage shows that rsktmri sets the checked fields itself and does not
  // count on a zeroed record.
  std::memset(&own, 0x5A, sizeof own);
  EXPECT_EQ(rsktmri(con, &own, "PRICE", 9003, "pricing", -1), 0);
  EXPECT_EQ(own.state, kTimerStopped);
  EXPECT_EQ(own.calls, 0);
  EXPECT_EQ(std::string(own.run, own.run_length), "Run1");
  // Not handed over while it has no calls.
  EXPECT_EQ(rsktmro(con, &own), 0);
  EXPECT_TRUE(completed().empty());
  EXPECT_EQ(own.state, kTimerStopped);
  EXPECT_EQ(rsktmre(con, &own), 0);  // a stop without a start counts nothing
  EXPECT_EQ(own.calls, 0);
  EXPECT_EQ(own.cpu, 0);
  for (int i = 0; i < 2; ++i) {
    rsktmrs(con, &own);
    EXPECT_EQ(own.state, kTimerRunning);
    rsktmre(con, &own);
  }
  EXPECT_EQ(own.calls, 2);
  EXPECT_GE(own.wall, 0);
  EXPECT_EQ(rsktmro(con, &own), 0);
  auto done = completed();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]->calls, 2);
  EXPECT_EQ(done[0]->state, kTimerStopped);
  EXPECT_EQ(own.state, kTimerOff);  // the caller's record is cleared
  EXPECT_EQ(own.calls, 0);
  ASSERT_EQ(rsktmrt(con), 0);
  auto rows = read_timing();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "PRICE");
  EXPECT_EQ(rows[0].calls, 2);
}

TEST_F(TimerTest, CalibrationDropsOpenTimersAndResetsTheExecutionTimer) {
  RSKTIMER exec{};
  // With 1000 calls the sums 2.0 and 4.0 come to 0.002 and 0.004 per call, the values expected in
  // cal[2] and cal[3].
  exec.cpu = 2.0;
  exec.wall = 4.0;
  exec.calls = 1000;
  con->exec_timer = &exec;
  // Still open when the calibration runs, so the empty stack below is the calibration's doing.
  ASSERT_EQ(rsktmr1(con, "A", 9001, "a", -1), 0);
  ASSERT_EQ(rsktmr0(con), 0);
  EXPECT_EQ(con->timing.stack, nullptr);
  EXPECT_EQ(con->timing.depth, 0);
  const double* cal = con->timing.calibration;
  EXPECT_DOUBLE_EQ(cal[0], 2.0);  // inner: the loop sums per 1000
  EXPECT_DOUBLE_EQ(cal[1], 4.0);
  EXPECT_DOUBLE_EQ(cal[2], 0.002);  // per call
  EXPECT_DOUBLE_EQ(cal[3], 0.004);
  for (int i = 4; i < 8; ++i) EXPECT_GE(cal[i], 0) << i;
  EXPECT_EQ(exec.calls, 0);
  EXPECT_EQ(exec.cpu, 0);
}

// A context made by start-up points its timers at the execution block: closed timers carry the
// names of its current project and run, and the calibration reads its timer record.
TEST(StartedContextTimers, CarryTheExecutionBlocksNames) {
  static void* vector383[3 + 130] = {};
  hiexprt(0xE017F, vector383, hipidb());  // the environment store counts as installed
  RSKCON* con = nullptr;
  int exit_code = 0;
  ASSERT_EQ(start_run_context(&con, 0, nullptr, nullptr, &exit_code), 0);
  con->timing.timing = 1;
  // The names go into the execution block alone, so finding them in the rows shows that start-up
  // pointed the timers there.
  rskname(con, &con->exec->project_name, "Proj", -1);
  rskname(con, &con->exec->run_name, "Run1", -1);
  con->exec->timer.cpu = 3;
  // The calibration drops open timers, so it has to run before OUTER is opened.
  ASSERT_EQ(rsktmr0(con), 0);
  EXPECT_EQ(con->exec->timer.cpu, 0);  // read and reset by the calibration
  ASSERT_EQ(rsktmr1(con, "OUTER", 9001, "outer", -1), 0);
  ASSERT_EQ(rsktmr1(con, "INNER", 9002, "inner", -1), 0);
  ASSERT_EQ(rsktmr2(con, 9002), 0);
  ASSERT_EQ(rsktmr2(con, 9001), 0);
  ASSERT_EQ(rsktmrt(con), 0);
  // The rows are read after the context has ended, so the data set has to outlive it; con must not
  // be used from here on.
  rskterm(con);
  std::vector<Row> rows = read_timing();
  ASSERT_EQ(rows.size(), 3u);
  const double ids[] = {9002, kTimerSelfId, 9001};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, ids[i]) << i;
    EXPECT_EQ(rows[i].project, "Proj") << i;
    EXPECT_EQ(rows[i].run, "Run1") << i;
  }
}

TEST_F(TimerTest, NoRecordWithoutAPoolIsReportedOnce) {
  con->current_pool = nullptr;
  EXPECT_EQ(rsktmr1(con, "A", 9001, "a", -1), 1);
  EXPECT_EQ(rsktmr1(con, "A", 9001, "a", -1), 1);
  // Both calls fail with 1, but only the first writes the message.
  EXPECT_EQ(count_message(598, 2797), 1);
  EXPECT_EQ(con->timing.stack, nullptr);
}

}  // namespace
}  // namespace qor
