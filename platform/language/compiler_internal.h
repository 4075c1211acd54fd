// Internals shared by the compiler's two passes: the semantic pass (semantic.cpp: symbols,
// types, lengths, arrays, labels) and the code generator (codegen.cpp: register bytecode).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/language/compiler.h"
#include "platform/language/program_builder.h"

namespace qor::platform::language {

// One code unit's names: the program or one user function.
struct Scope {
  int unit = 0;
  std::vector<Symbol> symbols;
  std::vector<std::string> display;        // names as first written
  std::vector<char> assigned, referenced;
  std::vector<Place> first_use;
  std::unordered_map<std::string, int> names;
  std::unordered_map<std::string, int> arrays;   // name -> Program::arrays index
  std::unordered_map<std::string, int> labels;   // name -> label id
  std::vector<Place> label_places;
  std::vector<std::pair<std::string, Place>> label_refs;
  std::vector<std::pair<int, double>> num_initial;       // symbol -> retained initial value
  std::vector<std::pair<int, std::string>> chr_initial;  // symbol -> retained initial text
  std::unordered_map<std::string, int> instances;  // STRUCT instance -> struct type index
  std::unordered_map<std::string, int> instance_slot;
  int n_numeric = 0, chr_bytes = 0;
  // Temporary arrays that DYNAMIC_ARRAY names in this unit, and those declared resizable
  // (Program::arrays indexes, in the order of their storage in an activation).
  std::unordered_set<std::string> resized;
  std::vector<int> resizable;
};

struct UserFunction {
  std::string name;
  Stmt* def = nullptr;
  int unit = 0;
  std::unique_ptr<Scope> scope;
};

// Counts the depth of a recursive pass for as long as it lives. The parser and the block
// builder already keep the tree shallow; this keeps every pass safe on its own.
class DepthGuard {
 public:
  static constexpr int kMaxPassDepth = 2000;
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool too_deep() const { return depth_ > kMaxPassDepth; }

 private:
  int& depth_;
};

class Compiler {
 public:
  Compiler(Diagnostics& diags, std::vector<CompileNote>& notes,
           const std::vector<CompileSession::ExternalVar>& externals,
           const std::vector<CompileSession::StructType>& structs, int first_instance_slot);
  std::shared_ptr<Program> compile(ProgramTree& tree);
  std::vector<std::pair<std::string, int>> instance_slots;
  // Functions installed by the session's host (compile_installed.cpp).
  void set_installed(const std::vector<InstalledFunction>* installed) { installed_ = installed; }
  void set_external_arrays(const std::vector<CompileSession::ExternalArray>* arrays) {
    external_arrays_ = arrays;
  }

 private:
  // ---- semantic pass (semantic.cpp) ----
  void analyze_unit(StmtList& body, Scope& scope, UserFunction* fn);
  void analyze_stmt(Stmt& s);
  void declare_labels(const Stmt& s);
  void analyze_body(StmtList& body);
  void analyze_expr(Expr& e);
  void analyze_call(Expr& e);
  void analyze_target(Expr& lhs, const Expr* rhs);
  void analyze_declare(Stmt& s);
  void analyze_array(Stmt& s);
  void analyze_call_statement(Stmt& s);
  void expand_star_args(Expr& e);
  int declare(const std::string& name, const std::string& spelling, bool is_char, int length,
              Place at);
  int lookup_or_declare(const std::string& name, const std::string& spelling, Place at,
                        bool is_char = false, int length = 8);
  void expand_vars(const std::vector<VarItem>& items, std::vector<std::string>& names,
                   std::vector<std::string>& spellings);
  [[nodiscard]] bool check_format(const FormatSpec& f, bool for_char, int line, int column);
  void finish_scope(Scope& scope);
  int static_length(const Expr& e) const;
  // DATA step input and output statements (data_step_compile.cpp).
  void analyze_data_statement(Stmt& s);
  void gen_data_statement(Stmt& s);
  DataStmt* last_input_ = nullptr;  // the SET or MERGE that a BY statement follows

  // ---- installed functions (compile_installed.cpp) ----
  int installed_index(const std::string& name) const;
  void analyze_installed_call(Expr& e, int index);
  int gen_installed_call(Expr& e, int dest);
  // DYNAMIC_ARRAY and the arrays it resizes (resizable_arrays.cpp).
  void collect_resized_arrays(const StmtList& body);
  bool declare_resizable(Stmt& s, ArrayInfo& a, long count);
  void analyze_resize_call(Expr& e, int index);
  bool fold_resizable_bound(Expr& e, const ArrayInfo& a, int array, std::size_t d);
  int gen_array_bound(Expr& e, int dest);
  // A dotted name "a.b" that is bound outside the program: the Field node becomes that name.
  bool external_dotted_name(Expr& e);
  // The arrays bound outside the program join the program's arrays (unit 0).
  void declare_external_arrays();

  // Reports (once) a statement or expression nested deeper than a pass goes.
  void report_too_deep(int line, int column);

  // ---- code generator (codegen.cpp) ----
  void generate_unit(StmtList& body, Scope& scope, UserFunction* fn, CodeUnit& unit);
  void gen_stmt(Stmt& s);
  void place_statement_labels(const Stmt& s);
  int binary_step(Expr& node, int left, int dest);  // one numeric operator of a chain
  void gen_body(StmtList& body);
  void gen_assign(Expr& lhs, Expr& rhs, Place at);
  void gen_store_num(Expr& lhs, int reg, Place at);
  void gen_store_str(Expr& lhs, int sreg, Place at);
  void gen_do(Stmt& s);
  void gen_select(Stmt& s);
  void gen_put(Stmt& s);
  void gen_call_statement(Stmt& s);
  void gen_cond_jump(Expr& cond, bool jump_if, int label);
  int num_expr(Expr& e, int dest = -1);   // register holding the value
  int str_expr(Expr& e);                  // string register holding the value
  int num_value(Expr& e, int dest = -1);  // numeric value of any expression (converts)
  int str_value(Expr& e);                 // character value of any expression (converts)
  int gen_call(Expr& e, int dest, bool want_char);
  int gen_user_call(Expr& e, int dest, bool want_char, Stmt* call_stmt);
  int array_index(Expr& e);               // register with the zero-based element index
  int emit(Op op, int a = 0, int b = 0, int c = 0, int d = 0, Place at = {}, int flags = 0);
  int new_label();
  void place_label(int label);
  int temp();
  int stemp();
  // The register that holds an external variable's value once loaded in the current straight
  // run of code; loads are not repeated until a label, a store or a call may change it.
  int external_value(int slot, int offset, int dest, Place at);
  void forget_external_values();
  int konst(double v);
  int string_const(const std::string& s);
  int format_index(const FormatSpec& f);
  void note_conversion(int number, Place at);

  Diagnostics& diags_;
  std::vector<CompileNote>& notes_;
  const std::vector<CompileSession::ExternalVar>& externals_;
  const std::vector<CompileSession::StructType>& structs_;
  int next_slot_;
  std::shared_ptr<Program> prog_;
  std::vector<UserFunction> functions_;
  std::unordered_map<std::string, int> function_index_;
  const std::vector<InstalledFunction>* installed_ = nullptr;
  const std::vector<CompileSession::ExternalArray>* external_arrays_ = nullptr;

  // State of the unit being analyzed or generated.
  Scope* scope_ = nullptr;
  UserFunction* fn_ = nullptr;
  int loop_depth_ = 0;
  int depth_ = 0;  // of the pass's recursion (DepthGuard)
  bool too_deep_reported_ = false;
  std::map<std::pair<int, int>, bool> conv_seen_;

  CodeUnit* unit_ = nullptr;
  Place at_;
  int temp_top_ = 0, temp_max_ = 0, stemp_top_ = 0, stemp_max_ = 0;
  std::unordered_map<std::uint64_t, int> const_cells_;
  std::vector<double> const_values_;
  int const_base_ = 0;
  std::map<std::pair<int, int>, int> shadow_index_;  // (slot, offset) -> shadow register index
  std::vector<char> shadow_loaded_;
  int shadow_base_ = 0;
  bool layout_known_ = false;
  std::vector<int> label_pc_;
  std::vector<std::pair<int, int>> label_fixups_;  // instruction index, label
  struct Loop {
    int cont, exit;
  };
  std::vector<Loop> loops_;
  std::vector<int> user_label_ids_;  // scope label id -> label
};

std::string upper_name(const std::string& s);
// The call expression of a CALL statement; its arguments move out of the statement.
Expr call_of(Stmt& s);
// Where a variable argument's value goes back after a call (its cell, char area or outside).
void out_place(const Symbol& s, CallArg& a);
// Whether a subroutine's OUTARGS statement names the parameter.
bool is_outarg(const Stmt& definition, const std::string& param);
// Marks the operations of a generated unit that start a fusable pair (fusion.cpp).
void fuse_pairs(CodeUnit& unit);
// Compiles the straight runs of numeric operations of every unit to machine code where the
// processor and system allow it (native_code.cpp).
void compile_native_runs(Program& p);

}  // namespace qor::platform::language
