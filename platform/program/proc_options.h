// Options of the PROC statements of the data set procedures (PRINT, CONTENTS, SORT,
// TRANSPOSE, DATASETS): NAME or NAME=value, where a data set value may carry its data set
// options in parentheses (lib.mem(WHERE=(...) OBS=... KEEP=...)); and the reading and writing
// of such data sets, with the options applied as the DATA step applies them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/datastep/data_statements.h"
#include "platform/program/member_rows.h"

namespace qor::platform {

struct ProcOption {
  std::string name;   // upper case
  std::string value;  // as written, with a parenthesised group that follows it
  bool has_value = false;
};

// The options after the first `skip` words of a statement.
std::vector<ProcOption> proc_options(const std::string& text, int skip);

// A data set named in DATA= or OUT= with its data set options, as the DATA step's parser reads
// them (KEEP=, DROP=, RENAME=, WHERE=, OBS=, FIRSTOBS=, LABEL=). libref is upper case and
// never empty ("WORK" for a one-level name).
using DataSetSpec = language::DataSetRef;

// Parses "lib.mem(options)" at the line and column of the running step's statement; logs and
// returns 1 for a bad name or option. An output data set (OUT=) takes KEEP=, DROP=, RENAME=
// and LABEL= only.
int parse_data_set_spec(const std::string& value, DataSetSpec* out, bool output = false);

// Reads the input of a procedure: the observations that WHERE=, FIRSTOBS= and OBS= select,
// then the columns after KEEP=/DROP= and RENAME=. numbers, when given, receives the
// observation number of each row read. 0, or 1 after logging.
[[nodiscard]] int read_spec_rows(const std::string& proc, const DataSetSpec& ds_spec,
                                 MemberRows* out, std::vector<std::int64_t>* numbers = nullptr);

// Applies KEEP=/DROP= and then RENAME= to rows in memory, warning of names not in them; 1
// after logging when a new name is taken.
[[nodiscard]] int apply_column_options(const DataSetSpec& ds_spec, MemberRows* data);

// Writes the output of a procedure with KEEP=/DROP=, RENAME= and LABEL= applied; logs the
// store's note.
[[nodiscard]] int write_spec_rows(const DataSetSpec& ds_spec, MemberRows* data);

// BY [DESCENDING] a [DESCENDING] b ... [NOTSORTED]: upper-case names with their direction;
// NOTSORTED is accepted only when notsorted is given. 1 after logging.
[[nodiscard]] int parse_by_statement(const std::string& proc, const std::string& text,
                                     std::vector<std::pair<std::string, bool>>* out,
                                     bool* notsorted);

// The words of a statement after its first `skip` words (names, upper case).
std::vector<std::string> statement_names(const std::string& text, int skip);

}  // namespace qor::platform
