// Run timers: the nested timer stack, caller-owned timer records, the calibration of the
// timing overhead and the report into WORK._TIMING_. Records come from the context's free
// list of timer records, refilled from its current pool, and go back there after the report.
#include "engine/run_timers.h"

#include <algorithm>
#include <cstring>

#include "engine/names.h"
#include "engine/rskcon.h"
#include "host/dataset.h"
#include "host/dates.h"
#include "host/log.h"
#include "host/print.h"

namespace qor {
namespace {

constexpr int kOpenRefill = 110;   // records added when rsktmr1 finds the free list empty
constexpr int kCloseRefill = 100;  // the same for rsktmr2 and rsktmro
// rsktmr0 turns the loop's total into a cost per pass with a literal 1000, so a change to this
// count has to be made in those divisions as well.
constexpr int kCalibrationLoops = 1000;
// Shared by the row's label field, the text buffer in label_text and the declared column length,
// which have to agree.
constexpr int kLabelColumn = 60;
// A negative open result with this code (masked) still gives a usable data set.
constexpr std::uint32_t kOpenAccepted = 0x80003809u;

// Calibration values, in the order of the timing block.
enum Calibration {
  kInnerCpu,
  kInnerWall,
  kCallCpu,
  kCallWall,
  kLoopCpu,
  kLoopWall,
  kClockCpu,
  kClockWall
};

// A null context counts as timing switched off. Each timer routine asks this before it reads
// anything from the context.
bool timing_on(const RSKCON* con) { return con && con->timing.timing; }

// Gives raw readings. Callers take the difference of two of them and divide it by 1000 to get the
// unit in which times are kept and reported.
void read_clock(double* cpu, double* wall) { wttinfo(cpu, wall); }

// Null when the free list is empty and cannot be refilled. A record may come back with its old
// contents, so callers clear it or overwrite it whole.
RSKTIMER* take_timer(RSKCON* con, int refill) {
  return take_context_record<RSKTIMER>(con, &con->timing.free, con->current_pool, refill,
                                       "add elements to a list");
}

void release(RSKCON* con, RSKTIMER* timer) { give_free_record(&con->timing.free, timer); }

// Copies up to room characters of text (length < 0: terminated, a NUL ends it early) into a
// blank-padded field; the count copied.
int copy_field(char* field, int room, const char* text, int length) {
  // Blanks go in first, so a short or null text leaves a fully defined field without a terminator:
  // "CPU" with room 8 becomes CPU and five blanks, and 3 is returned. Readers need the returned
  // length or the field width.
  std::memset(field, ' ', static_cast<std::size_t>(room));
  if (!text) return 0;
  int n = 0;
  while (n < room && (length < 0 || n < length) && text[n]) ++n;
  std::memcpy(field, text, static_cast<std::size_t>(n));
  return n;
}

// A null name, when no project or run is current, gives 32 blanks and length 0.
void copy_name(char* field, std::int16_t* length, const NameHead* name) {
  *length = static_cast<std::int16_t>(
      copy_field(field, 32, name ? name->text : nullptr, name ? name->length : 0));
}

// Names are cut at 8 characters and labels at 32. The identifier is narrowed to 16 bits, while
// rsktmr2 compares the stored value with the caller's full int, so identifiers have to fit in 16
// bits.
void fill_timer(RSKTIMER* t, const char* name, int id, const char* label, int label_length) {
  copy_field(t->name, 8, name, -1);
  t->id = static_cast<std::int16_t>(id);
  t->label_length = static_cast<std::int16_t>(copy_field(t->label, 32, label, label_length));
}

// Keeps the report in closing order without walking the list. Overwriting next means a timer must
// already be off the stack when it arrives here. Head, tail and count change together, and rsktmrt
// resets all three.
void append_completed(RSKCON* con, RSKTIMER* timer) {
  timer->next = nullptr;
  auto* tail = static_cast<RSKTIMER*>(con->timing_completed_tail);
  if (tail)
    tail->next = timer;
  else
    con->timing.completed = timer;
  con->timing_completed_tail = timer;
  ++con->timing.completed_count;
}

RSKTIMER* stack_top(RSKCON* con) { return static_cast<RSKTIMER*>(con->timing.stack); }

// The self-time record of a timer that had timers closed inside it.
RSKTIMER* self_time_record(RSKCON* con, const RSKTIMER* timer) {
  // The record is built from the finished durations and from the project and run names, so rsktmr2
  // calls this only after setting both.
  RSKTIMER* self = take_timer(con, kCloseRefill);
  if (!self) return nullptr;
  std::memset(static_cast<void*>(self), 0, sizeof *self);
  std::memcpy(self->name, timer->name, 8);
  int n = 8;
  while (n > 0 && timer->name[n - 1] == ' ') --n;
  // The label is the timer's own name without its trailing blanks, so that the row can be matched
  // to the timer it belongs to.
  self->label_length = static_cast<std::int16_t>(copy_field(self->label, 32, timer->name, n));
  self->id = kTimerSelfId;
  // One level deeper than the timer, so the self time is listed as if it were one more child.
  self->nest = static_cast<std::int16_t>(timer->nest + 1);
  self->state = timer->state;
  self->calls = 1;
  // Time not covered by the timers closed directly inside: a timer of 5.0 whose children took 3.0
  // gets a self time of 2.0.
  self->cpu = timer->cpu - timer->child_cpu;
  self->wall = timer->wall - timer->child_wall;
  std::memcpy(self->project, timer->project, 32);
  self->project_length = timer->project_length;
  std::memcpy(self->run, timer->run, 32);
  self->run_length = timer->run_length;
  return self;
}

}  // namespace

// Pushes a timer on the stack. When 1 is returned nothing was pushed, so a matching rsktmr2 would
// meet the enclosing timer, or an empty stack, and be rejected.
int rsktmr1(RSKCON* con, const char* name, int id, const char* label, int label_length) {
  if (!timing_on(con)) return 0;
  RSKTIMER* t = take_timer(con, kOpenRefill);
  if (!t) return 1;
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  fill_timer(t, name, id, label, label_length);
  // Taken before the depth is raised, so an outermost timer has nest 0 and one opened inside it
  // has nest 1.
  t->nest = static_cast<std::int16_t>(con->timing.depth);
  t->next = stack_top(con);
  con->timing.stack = t;
  ++con->timing.depth;
  t->state = kTimerOpen;
  // Read last, so that taking and filling the record is not measured. Until the close, cpu and
  // wall hold these start readings and not durations.
  read_clock(&t->cpu, &t->wall);
  return 0;
}

// Timers close strictly in reverse order of opening: only the top of the stack can be closed, and
// its identifier has to match.
int rsktmr2(RSKCON* con, int id) {
  if (!timing_on(con)) return 0;
  RSKTIMER* t = stack_top(con);
  if (!t) {
    xebug("rsktmr2: Null timer stack for %i.", id);
    return 1;
  }
  // The checks come before the readings become durations, so that a rejected close leaves
  // the open timer as it was.
  if (con->timing.depth < 1) {
    xebug("rsktmr2: con->timer.nest=%i.", con->timing.depth);
    return 1;
  }
  if (t->id != id) {
    xebug("rsktmr2: tmr->id=%i != id=%i.", static_cast<int>(t->id), id);
    return 1;
  }
  if (t->state != kTimerOpen) {
    xebug("rsktmr2: called out of sequence for %i.", id);
    return 1;
  }
  double cpu = 0, wall = 0;
  read_clock(&cpu, &wall);
  const double* cal = con->timing.calibration;
  // Start readings become durations here: readings 2000 and 5000 give 3.0, less the calibrated
  // overhead.
  t->cpu = (cpu - t->cpu) / 1000 - cal[kInnerCpu];
  t->wall = (wall - t->wall) / 1000 - cal[kInnerWall];
  // Unlinked before append_completed reuses the next pointer; the other order would lose the rest
  // of the stack.
  con->timing.stack = t->next;
  --con->timing.depth;
  ++t->calls;
  copy_name(t->project, &t->project_length, con->exec_project_name);
  copy_name(t->run, &t->run_length, con->exec_run_name);
  // The parent receives the whole duration, nested time included, so its child sums count direct
  // children only and no time twice.
  if (RSKTIMER* parent = stack_top(con)) {
    parent->child_cpu += t->cpu;
    parent->child_wall += t->wall;
  }
  int result = 0;
  if (t->child_cpu != 0 || t->child_wall != 0) {
    // The self record goes in ahead of its timer. If none can be had the result is 1, yet the
    // timer has been popped and is still reported, so the caller must not close it again.
    if (RSKTIMER* self = self_time_record(con, t))
      append_completed(con, self);
    else
      result = 1;
  }
  append_completed(con, t);
  return result;
}

int rsktmri(RSKCON* con, RSKTIMER* timer, const char* name, int id, const char* label,
            int label_length) {
  if (!timer) return 0;
  // Cleared even with timing off, so the caller's record never keeps stale contents.
  std::memset(static_cast<void*>(timer), 0, sizeof *timer);
  if (!timing_on(con)) return 0;
  fill_timer(timer, name, id, label, label_length);
  copy_name(timer->run, &timer->run_length, con->exec_run_name);
  timer->nest = static_cast<std::int16_t>(con->timing.depth);
  timer->state = kTimerStopped;
  return con->timing.depth;
}

// A second start without a stop replaces the first reading, and the time since that first start is
// not counted.
int rsktmrs(RSKCON* con, RSKTIMER* timer) {
  if (!timing_on(con) || !timer || timer->state == kTimerOff) return 0;
  // Caller-owned records have no children, so the child fields serve as the start reading until
  // rsktmre clears them.
  read_clock(&timer->child_cpu, &timer->child_wall);
  timer->state = kTimerRunning;
  return 0;
}

int rsktmre(RSKCON* con, RSKTIMER* timer) {
  // A stop without a start has no start reading to measure from: it counts nothing.
  if (!timing_on(con) || !timer || timer->state != kTimerRunning) return 0;
  double cpu = 0, wall = 0;
  read_clock(&cpu, &wall);
  const double* cal = con->timing.calibration;
  ++timer->calls;
  // Durations add up over the calls, with the overhead taken off once per call: readings 4000 to
  // 9000 and 20000 to 23000 give 5.0 + 3.0, less twice the overhead.
  timer->cpu += (cpu - timer->child_cpu) / 1000 - cal[kCallCpu];
  timer->wall += (wall - timer->child_wall) / 1000 - cal[kCallWall];
  timer->child_cpu = timer->child_wall = 0;
  timer->state = kTimerStopped;
  return 0;
}

// Hands over a copy, so the caller's record never enters the context's lists. A record with no
// finished call is skipped. When 1 is returned the record is unchanged and keeps its totals.
int rsktmro(RSKCON* con, RSKTIMER* timer) {
  if (!timing_on(con) || !timer || timer->state == kTimerOff || timer->calls == 0) return 0;
  RSKTIMER* copy = take_timer(con, kCloseRefill);
  if (!copy) return 1;
  std::memcpy(static_cast<void*>(copy), timer, sizeof *copy);
  append_completed(con, copy);
  // Name, label and totals are gone after this, so rsktmri has to prepare the record again before
  // it is reused.
  std::memset(static_cast<void*>(timer), 0, sizeof *timer);
  return 0;
}

int rsktmr0(RSKCON* con) {
  if (!timing_on(con)) return 0;
  double* cal = con->timing.calibration;
  // Eight entries, one for each Calibration value; a value added to the enum needs this count
  // raised too.
  std::fill(cal, cal + 8, 0.0);
  // The cost of the loop that adds a record's fields, and the sums it builds.
  RSKTIMER none{};
  // Without an execution timer a zeroed record stands in, so the loop does the same work and the
  // sums stay 0.
  const RSKTIMER* source = con->exec_timer ? con->exec_timer : &none;
  // Volatile forces each addition to be carried out; otherwise the compiler could shorten or
  // remove the loop being measured.
  volatile double sum_cpu = 0, sum_wall = 0;
  double c0 = 0, w0 = 0, c1 = 0, w1 = 0;
  read_clock(&c0, &w0);
  for (int i = 0; i < kCalibrationLoops; ++i) {
    sum_cpu = sum_cpu + source->cpu;
    sum_wall = sum_wall + source->wall;
  }
  read_clock(&c1, &w1);
  double loop_cpu = (c1 - c0) / 1000, loop_wall = (w1 - w0) / 1000;
  // Open timers are dropped: the calibration starts a new measurement.
  while (RSKTIMER* t = stack_top(con)) {
    con->timing.stack = t->next;
    release(con, t);
  }
  // Has to follow the emptied stack, since the depth supplies the nest of the next timer and
  // rsktmr2 checks it. Closing a timer that was open before the calibration now returns 1.
  con->timing.depth = 0;
  read_clock(&c0, &w0);
  read_clock(&c1, &w1);
  double clock_cpu = (c1 - c0) / 1000, clock_wall = (w1 - w0) / 1000;
  double call_cpu = 0, call_wall = 0;
  if (con->exec_timer) {
    call_cpu = con->exec_timer->cpu;
    call_wall = con->exec_timer->wall;
    // Cleared only after the loop and the two lines above have read it.
    std::memset(static_cast<void*>(con->exec_timer), 0, sizeof *con->exec_timer);
  }
  cal[kInnerCpu] = sum_cpu / 1000;
  cal[kInnerWall] = sum_wall / 1000;
  cal[kCallCpu] = call_cpu / 1000;
  cal[kCallWall] = call_wall / 1000;
  // The second division gives the cost of one pass: a raw difference of 2000 is 2.0 for the loop
  // and 0.002 for each of its 1000 passes.
  cal[kLoopCpu] = loop_cpu / 1000;
  cal[kLoopWall] = loop_wall / 1000;
  cal[kClockCpu] = clock_cpu / 1000;
  cal[kClockWall] = clock_wall / 1000;
  return 0;
}

int putd(XVPUT* binding, const char* name, int name_length, int type, int label_message,
         void* buffer, int length, const char* format, int format_length, int width, int decimals) {
  XVDESC d;
  int rc = xvnamei(&d, name, std::min(name_length, kXoNameMax), type, length);
  if (rc == 0) {
    // A negative answer, when the message cannot be read, is clamped to 0 and leaves the column
    // without a label instead of failing.
    int n = wkread(598, label_message, d.label, sizeof d.label);
    d.label_length = std::clamp(n, 0, kXoLabelMax);
    if (format && format_length > 0) {
      d.format_length = std::min(format_length, kXoNameMax);
      std::memcpy(d.format, format, static_cast<std::size_t>(d.format_length));
      d.format[d.format_length] = 0;
      d.format_width = width;
      d.format_decimals = decimals;
    }
    // Binds the buffer's address and not its present value, so the buffer has to stay in place
    // until the last observation is written.
    rc = xvputd(binding, &d, buffer);
  }
  if (rc != 0) xprrlog(rc);
  return rc;
}

namespace {

// One observation of the report; the columns are bound to these fields.
struct TimingRow {
  double nest, id, cpu, wall, cpu_cost, wall_cost, calls, init_time;
  char name[8];
  char label[kLabelColumn];
  char project[32];
  char run[32];
};

int declare_columns(XVPUT* list, TimingRow* row) {
  struct Column {
    const char* name;
    int type, label;
    void* buffer;
    int length;
    const char* format;
    int width, decimals;
  };
  const Column columns[] = {
      {"NEST", kXoNumeric, 7513, &row->nest, 4, nullptr, 0, 0},
      {"MODNAME", kXoCharacter, 7517, row->name, 8, nullptr, 0, 0},
      {"LABEL", kXoCharacter, 7517, row->label, kLabelColumn, nullptr, 0, 0},
      {"IDNUM", kXoNumeric, 7512, &row->id, 4, nullptr, 0, 0},
      {"CPUTIME", kXoNumeric, 7514, &row->cpu, 4, "F", 8, 3},
      {"WALLTIME", kXoNumeric, 7515, &row->wall, 4, "F", 8, 3},
      {"CPUCOST", kXoNumeric, 7508, &row->cpu_cost, 4, "F", 8, 3},
      {"WALLCOST", kXoNumeric, 7509, &row->wall_cost, 4, "F", 8, 3},
      {"N", kXoNumeric, 7516, &row->calls, 4, nullptr, 0, 0},
      {"INITTIME", kXoNumeric, 7511, &row->init_time, 8, "DATETIME", 16, 0},
      {"PROJNAME", kXoCharacter, 7519, row->project, 32, nullptr, 0, 0},
      {"RUNNAME", kXoCharacter, 7520, row->run, 32, nullptr, 0, 0},
  };
  // Stops at the first column that fails; putd has already logged the reason, and write_report
  // then drops the data set.
  for (const Column& c : columns) {
    int flen = c.format ? static_cast<int>(std::strlen(c.format)) : 0;
    if (int rc = putd(list, c.name, static_cast<int>(std::strlen(c.name)), c.type, c.label,
                      c.buffer, c.length, c.format, flen, c.width, c.decimals))
      return rc;
  }
  return 0;
}

// The label column: message 598/id formatted with the timer's label (the label itself when
// the catalogue has no such message), at most 59 characters and a blank.
void label_text(const RSKTIMER* t, char* field) {
  // The timer's label has no terminator, so both calls below pass its length along with it.
  char format[256];
  char text[kLabelColumn];
  if (wkread(598, t->id, format, sizeof format) >= 0)
    xpsstr(text, kLabelColumn, format, static_cast<int>(t->label_length), t->label);
  else
    xpsstr(text, kLabelColumn, "%*s", static_cast<int>(t->label_length), t->label);
  copy_field(field, kLabelColumn, text, -1);
}

void fill_row(RSKCON* con, const RSKTIMER* t, TimingRow* row) {
  const double* cal = con->timing.calibration;
  // rsktmr2 leaves the state of a closed timer at kTimerOpen, whereas records from rsktmro went
  // through rsktmri and were started, so the state still tells the two kinds apart here.
  bool nested = t->state < kTimerStopped;
  row->nest = t->nest;
  row->id = t->id;
  row->cpu = t->cpu;
  row->wall = t->wall;
  row->calls = t->calls;
  // The estimated cost is shown beside the times and not subtracted from them: 500 calls at 0.002
  // give 1.0.
  row->cpu_cost = t->calls * (nested ? cal[kLoopCpu] : cal[kClockCpu]);
  row->wall_cost = t->calls * (nested ? cal[kLoopWall] : cal[kClockWall]);
  std::memcpy(row->name, t->name, 8);
  std::memcpy(row->project, t->project, 32);
  std::memcpy(row->run, t->run, 32);
  label_text(t, row->label);
}

void log_overhead(const double* cal) {
  xpslog("TIMER Overhead per 1000: ");
  xpslog("      Inner:             cpu1=%.73f wall1=%.73f.", cal[kInnerCpu] * 1000,
         cal[kInnerWall] * 1000);
  xpslog("                         cpu2=%.73f wall2=%.73f.", cal[kCallCpu] * 1000,
         cal[kCallWall] * 1000);
  xpslog("      Outer:             cpu1=%.73f wall1=%.73f.", cal[kLoopCpu] * 1000,
         cal[kLoopWall] * 1000);
  xpslog("                         cpu2=%.73f wall2=%.73f.", cal[kClockCpu] * 1000,
         cal[kClockWall] * 1000);
}

// Each nesting level shifts the figures by two columns, so nest 3 is indented by 6.
void log_row(const TimingRow& row) {
  int label_length = kLabelColumn;
  while (label_length > 0 && row.label[label_length - 1] == ' ') --label_length;
  xpslog("TIMER: %8s %+*t%8.3f %8.3f [%8.3f %8.3f n=%5i] %+10t%m%*s", row.name,
         2 * static_cast<int>(row.nest), row.cpu, row.wall, row.cpu_cost, row.wall_cost,
         static_cast<int>(row.calls), label_length, row.label);
}

// Writes the completed records into WORK._TIMING_ (and the log); 0 or 1.
int write_report(RSKCON* con) {
  XOOPENREQ request{};
  std::memcpy(request.libref, "WORK    ", 8);
  std::memcpy(request.member, "_TIMING_", 8);
  request.member_length = 8;
  std::memcpy(request.memtype, "DATA    ", 8);
  request.mode = kXoModeOutput;
  XODS* handle = nullptr;
  int rc = xoopen(&handle, &request);
  if (rc != 0 && !(rc < 0 && (static_cast<std::uint32_t>(rc) & kXoStatusMask) == kOpenAccepted)) {
    xprrlog(rc);
    xebug("rsktmrt: cannot open output data set %8b.%u.", "WORK    ", "_TIMING_");
    return 1;
  }
  XVPUT* list = nullptr;
  // 12 is the number of columns declare_columns binds; a column added there has to be counted
  // here.
  if (xvputi(handle, 12, &list) != 0) {
    xebug("rsktmrt: xvputi failed for data set %8b.%u.", "WORK    ", "_TIMING_");
    (void)xoclose(handle, 1);  // dropped: nothing to keep
    return 1;
  }
  TimingRow row{};
  if (declare_columns(list, &row) != 0) {
    (void)xoclose(handle, 1);  // dropped: nothing to keep
    return 1;
  }
  xvpute(list);
  // Read once before the loop, so all rows of one report carry the same time and can be grouped by
  // it.
  row.init_time = wzdttme();
  int result = 0;
  for (auto* t = static_cast<RSKTIMER*>(con->timing.completed); t; t = t->next) {
    // The columns are bound to this one row, so refilling it in place is all that xyvput needs for
    // the next observation.
    fill_row(con, t, &row);
    if (int put = xyvput(list, kXyvputAdd)) {
      xprrlog(put);
      result = 1;
      break;
    }
    if (!con->timing.quiet) log_row(row);
  }
  xvputt(list);
  // After a failed row, result is 1 and the close drops the partly written data set.
  if (int closed = xoclose(handle, result)) {
    xprrlog(closed);
    result = 1;
  }
  return result;
}

}  // namespace

int rsktmrt(RSKCON* con) {
  if (!timing_on(con)) return 0;
  unsigned previous = xpselec(0, kOutLog);
  if (!con->timing.quiet) log_overhead(con->timing.calibration);
  int result = write_report(con);
  // Restores the caller's output selection whether or not the report could be written.
  xpselec(0, previous);
  // Completed records are released after a failed report as well, so their times are not carried
  // into the next one. Timers still open stay on the stack.
  while (auto* t = static_cast<RSKTIMER*>(con->timing.completed)) {
    con->timing.completed = t->next;
    release(con, t);
  }
  // A tail left behind would make append_completed link the next timer to a record already on the
  // free list, and the head would stay empty.
  con->timing_completed_tail = nullptr;
  con->timing.completed_count = 0;
  return result;
}

}  // namespace qor
