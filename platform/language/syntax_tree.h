// The program tree of the QOR language: expressions and statements as the parser builds them,
// one statement at a time. The semantic pass annotates expressions (types, lengths, symbols)
// and the code generator lowers the annotated tree to bytecode.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/language/lexer.h"

namespace qor::platform::language {

enum class ExprKind : std::uint8_t {
  Number, String, Name, Index, Call, Field, Unary, Binary, In, Compare,
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// One item of an IN list: a constant or a numeric range lo:hi.
struct InItem {
  bool is_string = false, is_range = false;
  double lo = 0, hi = 0;
  std::string text;
};

struct Expr {
  Expr() = default;
  Expr(Expr&&) = default;
  Expr& operator=(Expr&&) = default;
  ~Expr();  // frees a long chain of operands in a loop, not by recursion per operand

  ExprKind kind = ExprKind::Number;
  OpCode op = OpCode::None;          // unary/binary operator
  double num = 0;                     // Number
  std::string text;                   // String value, Name, Call/Index name, Field name
  std::string spelling;               // Name: as written (for display)
  std::vector<ExprPtr> kids;          // operands, arguments, subscripts, Field base
  std::vector<OpCode> ops;            // Compare: the chain's operators (kids.size()-1)
  std::vector<InItem> in_items;       // In
  bool negated = false;               // NOT IN
  bool is_format = false;             // String: a format name (second argument of PUT/INPUT)
  int line = 0, column = 0;
  // Annotations of the semantic pass.
  bool is_char = false;
  int length = 0;    // character length of a character value
  int symbol = -1;   // Name/Index: symbol index; Call: function or user-function index
  int target = 0;    // Call: 0 library function, 1 user function, 2 array ref; Field: struct field
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using StmtList = std::vector<StmtPtr>;

enum class StmtKind : std::uint8_t {
  Empty, Assign, Sum, If, SubsetIf, Do, Select, Goto, Link, Return, Call, Stop, Abort, Leave,
  Continue, Delete, Put, Array, Length, Retain, Format, Label, Attrib, Keep, Drop, Function,
  Outargs, Struct, File,
  DataStep,  // a DATA step input or output statement: Stmt::data (data_statements.h)
  // Structure markers that the block builder consumes.
  End, Else, When, Otherwise, Endsub,
};

// A variable list item: NAME, X1-X5 (numbered), A--B (positional), _ALL_/_NUMERIC_/_CHARACTER_.
struct VarItem {
  std::string name, last;
  std::string spelling;  // the first name as written
  int kind = 0;  // 0 single, 1 numbered range, 2 positional range
  int line = 0, column = 0;
};

struct FormatSpec {
  std::string name;  // upper case, "$" prefix for character formats; empty for w.d
  int width = 0, decimals = -1;
  bool given = false;
};

// A PUT item.
struct PutItem {
  enum Kind : std::uint8_t { Text, Value, Named, AllNamed, AtCol, Plus, NewLine, Hold } kind;
  ExprPtr expr;          // Value/Named: the value; AtCol/Plus: the column or offset
  std::string text;      // Text
  FormatSpec format;     // optional format of Value/Named
  int col_from = 0, col_to = 0;  // column output "x 5-10"
  int line = 0, column = 0;
};

struct DoSpec {
  ExprPtr start, stop, by;  // stop and by may be null (a list value)
};

struct ArrayDims {
  bool star = false;
  std::vector<int> lower, upper;
};

struct Declare {  // one name of LENGTH/RETAIN/FORMAT/LABEL/ATTRIB
  std::vector<VarItem> vars;
  bool is_char = false;
  int length = 0;
  FormatSpec format, informat;
  std::string label;
  bool has_label = false;
  std::vector<ExprPtr> initial;  // RETAIN initial values (constants)
};

struct Param {
  std::string name;
  bool is_char = false;
  int line = 0, column = 0;
};

struct DataStmt;

struct Stmt {
  Stmt() = default;
  Stmt(Stmt&&) = default;
  Stmt& operator=(Stmt&&) = default;
  ~Stmt();  // frees nested blocks and ELSE IF chains in a loop, not by recursion

  StmtKind kind = StmtKind::Empty;
  int line = 0, column = 0;
  std::vector<std::string> labels;  // statement labels "name:"
  ExprPtr lhs, rhs;                 // Assign/Sum; If/Return/Abort: rhs is the condition/value
  StmtPtr then_branch, else_branch; // If; When/Otherwise action in then_branch
  StmtList body;                    // Do/Select/Function
  // DO
  ExprPtr do_index;
  std::vector<DoSpec> do_specs;
  ExprPtr do_while, do_until;
  // SELECT: when clauses are Stmt(When) in body; each keeps its values in args.
  std::vector<ExprPtr> args;        // Call arguments; When values; Array initial values
  std::string name;                 // Goto/Link label, Call routine, Array/Function/Struct name
  std::string type_name;            // Struct type
  bool has_otherwise = false;
  // PUT
  std::vector<PutItem> put_items;
  // ARRAY
  ArrayDims dims;
  bool is_char = false, temporary = false;
  int length = 0;
  std::vector<VarItem> vars;        // Array elements, Keep/Drop, Outargs, Struct names
  // LENGTH/RETAIN/FORMAT/LABEL/ATTRIB
  std::vector<Declare> decls;
  int default_length = 0;
  // FUNCTION/SUBROUTINE
  std::vector<Param> params;
  bool is_subroutine = false, returns_char = false, varargs = false;
  int abort_code = 0;
  std::shared_ptr<DataStmt> data;   // DataStep
};

}  // namespace qor::platform::language
