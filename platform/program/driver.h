// The program driver: splits a program into global statements and steps and runs them.
// Procedures, the DATA step and global statements are registered by the services that run
// them, so each lives in its own file. The state of a run (its text sources, the directory
// that %INCLUDE resolves against, the running step) belongs to that run and to the thread that
// runs it, so a program submitted from a step runs on its own thread while the step waits.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace qor::platform {

struct Statement {
  std::string text;  // without the terminating semicolon, comments removed
  int line = 0;      // 1-based line of the statement's first character
  int column = 0;
};

struct Step {
  std::string kind;  // "DATA" or "PROC"
  std::string name;  // procedure name, upper case; empty for DATA
  std::vector<Statement> statements;  // the first is the DATA or PROC statement itself
  std::vector<std::string> datalines;  // lines after DATALINES;/CARDS; (DATA steps)
  int line = 0;
};

// A step runner returns 0 for success, nonzero for failure (the step's exit code).
using StepRunner = std::function<int(const Step&)>;
using GlobalRunner = std::function<int(const Statement&)>;

void register_procedure(const std::string& name, StepRunner runner);
void register_data_step(StepRunner runner);
void register_global_statement(const std::string& keyword, GlobalRunner runner);

// Splits program text into its items (global statements and steps), in order. Macro
// statements (%LET, %PUT, %INCLUDE) are global items even inside a step; they come before
// the step that holds them, as they run when they are read. Nothing is resolved or run.
struct ProgramItem {
  bool is_step = false;
  Statement global;
  Step step;
};
std::vector<ProgramItem> split_program(const std::string& text);

// Runs a program; returns 0 when every step and global statement succeeded, else the
// largest step code (at least 1). Statements are read one at a time: macro references in
// each are resolved when it is read, after everything before it has run. directory is where
// %INCLUDE finds relative paths (empty: the current directory). Re-entrant: a step may run a
// program, on its own thread or on another.
[[nodiscard]] int run_program_text(const std::string& text);
[[nodiscard]] int run_program_text(const std::string& text, const std::string& directory);
[[nodiscard]] int run_program_file(const std::string& path);

// Whether this thread runs code submitted through a submission area (code a module generated
// and submitted, not the user's program itself).
bool running_submitted_code();

// Reads another program file into the running program (%INCLUDE): its statements follow the
// statement that included it. A relative path is taken from the directory of the program
// that includes it. 0, or nonzero after a message when no program is running, the nesting is
// too deep or the file cannot be read.
[[nodiscard]] int include_program_file(const std::string& path, int line);

// The step that this thread's program run is running, or null. Procedure modules read it
// through the host routines of host/step.h.
const Step* current_step();
// Raises the result code of the running step (the largest code wins).
void raise_step_result(int code);

// The first word of a statement, upper-cased.
std::string first_word(const std::string& text);

}  // namespace qor::platform
