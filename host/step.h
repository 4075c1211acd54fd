// The step that a procedure module runs. The program driver loads the module of a procedure
// (PROC RADA: qorproc, PROC COMPILE: qorcompl, PROC JWCODE: qorgencd) and calls the entry
// routine of its control block (kind kModuleProcedure) on the thread that runs the program.
// While the entry runs, these routines give it the step: the procedure's name, its statements
// as the driver read them (the PROC statement first, without the ';', comments removed and
// macro references resolved) and the data lines that followed DATALINES;. The procedure
// parses the statements with the host's procedure statement parser and reports its result
// with xstprc or by xexit(code).
#pragma once

namespace qor {

struct XSTEPLN {
  const char* text;  // not NUL-terminated past length; valid until the entry returns
  int length;
  int line;    // line of the program where the statement starts (data lines: 0)
  int column;  // column of its first character (data lines: 1)
};

constexpr int kStepNone = 1;        // no procedure step is running on this thread
constexpr int kStepBadIndex = 99;   // index outside the step's statements or data lines

// The running step: its procedure name (upper case, NUL-terminated, at most 32 characters;
// name may be null), the number of statements and of data lines. 0, or kStepNone.
[[nodiscard]] int xstpinf(char* name, int* statements, int* datalines);
// Statement index (0: the PROC statement). 0, kStepNone or kStepBadIndex.
[[nodiscard]] int xstpstm(int index, XSTEPLN* statement);
// Data line index (0: the first). 0, kStepNone or kStepBadIndex.
[[nodiscard]] int xstpdat(int index, XSTEPLN* line);
// The result code of the step (the largest code given wins; 0 when never called).
void xstprc(int code);

}  // namespace qor
