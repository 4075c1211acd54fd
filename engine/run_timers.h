// Run timers: nested timers opened and closed by identifier around pieces of work (a stack;
// each closed timer is kept for the report), caller-owned timer records started and stopped
// around repeated work, the calibration of the timing overhead, and the report into the data
// set WORK._TIMING_ and the log. Nothing is measured while the context's timing switch is off.
#pragma once
#include <cstdint>

#include "host/dataset.h"
#include "records/run_timer.h"

namespace qor {

struct RSKCON;


// Nested timers: open one (0, or 1 when no record can be had) and close the innermost (0, or
// 1 on a sequence error, which leaves the stack as it was).
[[nodiscard]] int rsktmr1(RSKCON* con, const char* name, int id, const char* label,
                          int label_length);
[[nodiscard]] int rsktmr2(RSKCON* con, int id);
// Caller-owned records: prepare (returns the nesting depth), start, stop, and hand over to
// the report (0, or 1 when no record can be had). Start and stop answer 0, so they are not
// nodiscard.
int rsktmri(RSKCON* con, RSKTIMER* timer, const char* name, int id, const char* label,
            int label_length);
int rsktmrs(RSKCON* con, RSKTIMER* timer);
int rsktmre(RSKCON* con, RSKTIMER* timer);
[[nodiscard]] int rsktmro(RSKCON* con, RSKTIMER* timer);
// Measures the cost of the timing itself; 0.
int rsktmr0(RSKCON* con);
// Writes the report (WORK._TIMING_ and, unless suppressed, the log) and empties the completed
// list; 0, or 1 when the data set cannot be written.
[[nodiscard]] int rsktmrt(RSKCON* con);
// Declares one column of a data set being written: name, type, length, the label (text of
// message 598/label_message), a format and the buffer bound to it. 0 or the host's code.
[[nodiscard]] int putd(XVPUT* binding, const char* name, int name_length, int type,
                       int label_message, void* buffer, int length, const char* format,
                       int format_length, int width, int decimals);

}  // namespace qor
