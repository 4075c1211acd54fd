// The DATA step's input and output statements in the program tree: SET, MERGE, BY, OUTPUT,
// INPUT, INFILE, FILE, WHERE and RENAME. The parser builds them (data_statements_parse.cpp),
// the compiler declares their variables and emits one instruction per statement
// (data_step_compile.cpp), and the DATA step runner executes them (data_step_io.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "platform/language/diagnostics.h"
#include "platform/language/lexer.h"
#include "platform/language/syntax_tree.h"

namespace qor::platform::language {

// A data set named in a DATA, SET, MERGE or OUTPUT statement, with its data set options.
struct DataSetRef {
  std::string libref;   // upper case; empty: WORK
  std::string member;   // upper case
  std::vector<std::string> keep, drop;                         // upper case
  std::vector<std::pair<std::string, std::string>> rename;     // old, new (upper case)
  std::vector<std::string> rename_spelling;                    // new names as written
  std::string where;    // WHERE= expression text
  int where_line = 0, where_column = 0;  // where that text starts
  std::int64_t obs = -1, firstobs = 1;
  std::string in_var, in_spelling;  // IN= variable
  std::string label;
  bool has_label = false;
  int line = 0, column = 0;

  std::string shown() const { return (libref.empty() ? "WORK" : libref) + "." + member; }
};

enum class DataKind : std::uint8_t { Set, Merge, By, Output, Input, Infile, File, Where, Rename,
                                     Datalines };

// One item of an INPUT statement.
struct InputItem {
  enum Kind : std::uint8_t {
    Var,        // a variable: list, modified list (:), column or formatted input
    AtColumn,   // @n or @variable: pointer to a column
    Plus,       // +n or +variable: pointer moves
    NextLine,   // / or #n: the next record
    HoldLine,   // trailing @: the record is held for the next INPUT of the iteration
    HoldAcross, // trailing @@: the record is held across iterations
  } kind = Var;
  std::string name, spelling;  // Var, or the variable of @variable/+variable
  bool is_char = false;        // $ or a character informat
  bool colon = false;          // modified list input (name : informat.)
  int col_from = 0, col_to = 0;  // column input
  int decimals = -1;           // column input: implied decimals (.d after the columns)
  FormatSpec informat;         // formatted or modified list input
  int number = 0;              // @n, +n, #n
  int line = 0, column = 0;
  int symbol = -1;             // the variable after compiling (Var, @variable, +variable)
};

// Per variable read from an input data set: its column name there and its PDV symbol.
struct InputColumn {
  std::string source;  // the column name in the data set (upper case)
  int symbol = -1;
};

struct DataInput {
  DataSetRef ref;
  std::vector<InputColumn> columns;  // filled by the compiler
  int in_symbol = -1;
};

struct DataStmt {
  DataKind kind = DataKind::Set;
  int line = 0, column = 0;
  // SET, MERGE: the data sets; OUTPUT: the targets (empty: every output of the step).
  std::vector<DataInput> inputs;
  std::vector<DataSetRef> targets;
  std::string end_var, nobs_var, point_var;  // END=, NOBS=, POINT= (SET/MERGE/INFILE END=)
  int end_symbol = -1, nobs_symbol = -1, point_symbol = -1;
  // BY (attached to the SET or MERGE it follows): names, directions, FIRST./LAST. symbols.
  std::vector<std::string> by;
  std::vector<char> by_descending;
  bool notsorted = false;
  std::vector<int> by_symbols, first_symbols, last_symbols;
  bool has_by = false;
  // INFILE / FILE: a fileref, a quoted path, DATALINES/CARDS, LOG or PRINT.
  std::string file;
  bool file_is_path = false;
  std::string dlm = "";   // DLM= / DELIMITER= text ("" : blanks)
  bool dsd = false, missover = false, truncover = false;
  std::int64_t file_firstobs = 1, file_obs = -1;
  int lrecl = 0;
  // INPUT
  std::vector<InputItem> items;
  // WHERE statement: the condition's text and where it starts
  std::string where;
  int where_line = 0, where_column = 0;
  // RENAME statement: old, new (upper case) and the new names as written.
  std::vector<std::pair<std::string, std::string>> renames;
  std::vector<std::string> rename_spelling;
};

// The keywords that start a DATA step input or output statement (upper case).
bool is_data_statement(const std::string& word);
// Parses the statement whose first word is the token `at` read by `lex` (the statement's
// lexer, positioned after it). Null after adding diagnostics.
StmtPtr parse_data_statement(const Lexer& lex, const Token& at, Diagnostics& diags);
// Parses "name(options) name2 ..." data set references up to the end or a '/', from offset.
// Returns false after adding diagnostics; *end receives the offset where it stopped.
[[nodiscard]] bool parse_data_set_list(const Lexer& lex, std::size_t offset,
                                       std::vector<DataSetRef>* out, std::size_t* end,
                                       Diagnostics& diags);

// The store's open request for a data set reference (label included for an output).
XOOPENREQ data_set_request(const DataSetRef& ref, unsigned mode);

// FIRST.x and LAST.x are read as fields of a structure by the expression parser: turns such
// an expression into the variable FIRST.X / LAST.X. False when e is not one.
bool first_last_as_name(Expr& e);

}  // namespace qor::platform::language
