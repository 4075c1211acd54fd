// The program driver: splits a program into global statements and steps and runs them.
// Procedures, the DATA step and global statements are registered by the services that run
// them, so each lives in its own file.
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

// Splits program text into its items (global statements and steps), in order.
struct ProgramItem {
  bool is_step = false;
  Statement global;
  Step step;
};
std::vector<ProgramItem> split_program(const std::string& text);

// Runs a program; returns 0 when every step and global statement succeeded, else the
// largest step code (at least 1).
int run_program_text(const std::string& text);
int run_program_file(const std::string& path);

// The first word of a statement, upper-cased.
std::string first_word(const std::string& text);

}  // namespace qor::platform
