// Options of the PROC statements of the data set procedures (SORT, TRANSPOSE, DATASETS):
// NAME or NAME=value, where a data set value may carry its data set options in parentheses
// (lib.mem(WHERE=(...) KEEP=... DROP=...)); and the reading and writing of such data sets.
#pragma once
#include <string>
#include <vector>

#include "platform/program/member_rows.h"

namespace qor::platform {

struct ProcOption {
  std::string name;   // upper case
  std::string value;  // as written, with a parenthesised group that follows it
  bool has_value = false;
};

// The options after the first `skip` words of a statement.
std::vector<ProcOption> proc_options(const std::string& text, int skip);

// A data set named in an option, with the data set options this host applies.
struct DataSetSpec {
  std::string libref = "WORK";  // upper case
  std::string member;
  std::string where;                       // the WHERE= expression, empty for none
  std::vector<std::string> keep, drop;     // upper case
};

// Parses "lib.mem(options)"; logs and returns 1 for a bad name or an unsupported option.
int parse_data_set_spec(const std::string& value, DataSetSpec* out);

// Reads the input of a procedure: all rows, WHERE= applied (through SQL), KEEP=/DROP=.
int read_spec_rows(const std::string& proc, const DataSetSpec& ds_spec, MemberRows* out);

// Writes the output of a procedure with KEEP=/DROP= applied; logs the store's note.
int write_spec_rows(const DataSetSpec& ds_spec, MemberRows* data);

// BY [DESCENDING] a [DESCENDING] b ... [NOTSORTED]: upper-case names with their direction;
// NOTSORTED is accepted only when notsorted is given. 1 after logging.
int parse_by_statement(const std::string& proc, const std::string& text,
                       std::vector<std::pair<std::string, bool>>* out, bool* notsorted);

// The words of a statement after its first `skip` words (names, upper case).
std::vector<std::string> statement_names(const std::string& text, int skip);

}  // namespace qor::platform
