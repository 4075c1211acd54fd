// The program of a PROC COMPILE step bound to its data: the variables of the DATA= data set,
// the VAR list and the OUTPUT variables live in storage the step owns and the compiled program
// reads and writes; the run loop goes once, or per observation within BY groups.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "proccompile/compile_options.h"

namespace qor {

struct CMPPGM;
struct XODS;
struct XVSEL;
struct XVPUT;

// One variable the step binds into the program.
struct BoundVariable {
  std::string name;    // upper case
  bool character = false;
  int length = 8;
  std::vector<char> storage;  // 8 bytes (a double) or length characters
  std::string initial;        // VAR name = value: the value's text ("" none)
};

// BY statement: variables and their order.
struct ByVariable {
  std::string name;
  bool descending = false;
};

// OUTPUT statement: output columns and the program variable each takes.
struct OutputColumn2 {
  std::string column;
  std::string variable;
};

struct CompileRun {
  CompileOptions* options = nullptr;
  std::vector<std::unique_ptr<BoundVariable>> variables;
  std::vector<std::string> var_list;  // VAR statement names, in order
  std::vector<ByVariable> by;
  bool by_not_sorted = false;
  std::vector<OutputColumn2> output;
  XODS* input = nullptr;
  XVSEL* selection = nullptr;
  XODS* out = nullptr;
  XVPUT* out_list = nullptr;
  long observation = 0;  // observation number within the current BY group
  long written = 0;
};

// Reads a VAR, BY or OUTPUT statement into the run; 1 when the words are not that statement's
// (after a message), 0 otherwise.
[[nodiscard]] int read_var_statement(CompileRun* run, const std::vector<std::string>& words);
[[nodiscard]] int read_by_statement(CompileRun* run, const std::vector<std::string>& words);
[[nodiscard]] int read_output_statement(CompileRun* run, const std::vector<std::string>& words);

// Opens DATA= and binds its variables, declares the VAR and OUTPUT variables; before the
// program's statements are compiled. 0, or 1 after a message.
[[nodiscard]] int bind_step_variables(CompileRun* run, CMPPGM* program);
// Runs the compiled program once, or per observation of DATA= within its BY groups, writing
// an OUT= observation after every run. 0, or 1 after a message.
[[nodiscard]] int run_program(CompileRun* run, CMPPGM* program);
// Closes the data sets (the output is kept only when the run did not fail): 0, or 1 after the
// host's message when the kept output could not be stored.
[[nodiscard]] int close_step_data(CompileRun* run, bool failed);

}  // namespace qor
