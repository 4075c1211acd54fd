// The QOR language compiler's public interface. A CompileSession takes statements one at a
// time (each parsed at once, so syntax errors are reported per statement), then compiles the
// whole program into an immutable Program that any number of frames (runtime.h) run at once.
//
//   CompileSession s;
//   s.push("x = 1", 1, 1);               // 0 when the statement is accepted
//   auto prog = s.compile();              // null after errors; see s.diagnostics()
//   Frame f(prog); f.run();
//
// Storage outside the frame (engine state buffers) is bound by name before compiling: a
// variable as slot base + byte offset, a structure type with its fields for STRUCT statements.
// Frames point each slot at a buffer before running (Frame::set_base), so one compiled program
// runs over any buffer without recompiling.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/language/bytecode.h"
#include "platform/language/diagnostics.h"

namespace qor::platform::language {

struct ExternalField {
  std::string name;  // upper case
  bool is_char = false;
  int offset = 0;    // bytes from the instance base
  int length = 8;    // characters of a character field
};

struct CompileNote {
  int number = 0;  // message of set 2
  std::vector<Place> places;
  std::string name;
};

class ProgramBuilder;
struct ParsedStatement;

class CompileSession {
 public:
  CompileSession();
  ~CompileSession();
  CompileSession(const CompileSession&) = delete;
  CompileSession& operator=(const CompileSession&) = delete;

  // External storage: a numeric or character variable at base[slot] + offset.
  void bind_external(const std::string& name, bool is_char, int slot, int offset, int length = 8);
  // A structure type: STRUCT type name; makes `name` an instance whose fields are reached as
  // base[slot] + field offset, one slot per instance (numbered after the bound slots).
  void define_struct(const std::string& type, std::vector<ExternalField> fields);

  // A numeric array held outside the frame (kind 'm': the elements are contiguous doubles at
  // the base of `slot`; kind 'a': element i is at the base of slot + i), with its extents.
  void bind_external_array(const std::string& name, char kind, int slot,
                           std::vector<int> extents);

  // A function installed by the session's host; calls of it compile to its run-time routine.
  void install_function(InstalledFunction f);
  bool has_installed(const std::string& upper_name) const;
  // An instance of a structure type made by the host: as if "STRUCT type name" stood first.
  void declare_instance(const std::string& type, const std::string& name);
  // Looks at every parsed statement before it is placed; a nonzero result refuses it, and the
  // check names in `refused` the call it refused (empty: the statement's own name is reported).
  void set_statement_check(std::function<int(const Stmt& s, std::string& refused)> check) {
    check_ = std::move(check);
  }

  // Parses one statement (text without the semicolon) at line/column and adds it to the
  // program. Returns 0, or the number of diagnostics it produced. After compile() the session
  // refuses further statements.
  [[nodiscard]] int push(const std::string& text, int line, int column);
  // Adds a statement its caller built or parsed itself (a WHERE condition's assignment).
  [[nodiscard]] int push_parsed(StmtPtr stmt);
  // Compiles the statements pushed so far; null after errors (see diagnostics()).
  std::shared_ptr<const Program> compile();

  const Diagnostics& diagnostics() const { return diags_; }
  // Notes the compiler issues for the program (conversions, uninitialized variables).
  const std::vector<CompileNote>& notes() const { return notes_; }
  bool compiled() const { return compiled_; }
  // Slot of a STRUCT instance or bound variable after compile(); -1 when unknown.
  int slot_of(const std::string& name) const;

  struct ExternalVar {
    std::string name;
    bool is_char;
    int slot, offset, length;
  };
  struct ExternalArray {
    std::string name;
    char kind;
    int slot;
    std::vector<int> extents;
  };
  struct StructType {
    std::string name;
    std::vector<ExternalField> fields;
  };

 private:
  void prepend_host_instances();
  void place(ParsedStatement ps, int line, int column);
  int added_since(int before);
  Diagnostics diags_;
  std::vector<CompileNote> notes_;
  std::unique_ptr<ProgramBuilder> builder_;
  std::vector<ExternalVar> externals_;
  std::vector<ExternalArray> external_arrays_;
  std::vector<StructType> structs_;
  std::vector<std::pair<std::string, int>> instance_slots_;
  std::vector<InstalledFunction> installed_;
  std::vector<std::pair<std::string, std::string>> host_instances_;
  std::function<int(const Stmt&, std::string&)> check_;
  bool compiled_ = false;
  bool failed_ = false;
};

}  // namespace qor::platform::language
