// WHERE conditions over bound storage: the one expression engine behind the DATA step's WHERE
// statement and WHERE= option and the host's WHERE-clause services (host/where.h). A condition
// is parsed with the QOR language's parser, its names are bound by the caller to places in a
// row or state buffer (base + offset), and it is compiled to the language's bytecode and run by
// its VM. A condition only reads its bound values: functions with effects are refused.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/language/diagnostics.h"

namespace qor::platform::language {
struct Program;
class Frame;
}  // namespace qor::platform::language

namespace qor::platform::data {

// Where a name's value lies: an 8-byte number or `length` characters at base + offset.
struct WhereBinding {
  bool is_char = false;
  int offset = 0;
  int length = 8;
};

// Why a condition was refused.
enum class WhereFault {
  None,
  Syntax,   // the text does not parse
  Refused,  // it calls a function with effects, or holds an array reference or a field
  Unbound,  // a name has no binding
  Types,    // a number and a character value meet in one operation
  Compile,  // any other fault the compiler finds (the diagnostics say which)
};

class WhereCondition {
 public:
  WhereCondition();
  ~WhereCondition();
  WhereCondition(const WhereCondition&) = delete;
  WhereCondition& operator=(const WhereCondition&) = delete;

  // Parses the text (line and column place it for the messages); Syntax or Refused after
  // diagnostics.
  // Bindings and any earlier compiled form are dropped.
  WhereFault parse(const std::string& text, int line = 1, int column = 1);
  // The text held no condition: every row passes.
  bool empty() const { return empty_; }
  // The condition's names, upper case, each once in order of first use; and as first written.
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<std::string>& spellings() const { return spellings_; }
  void bind(std::size_t name, const WhereBinding& b);
  bool bound(std::size_t name) const { return name < bound_.size() && bound_[name]; }
  // Compiles the parsed text over the bindings; None, or the fault (diagnostics say where).
  WhereFault compile();
  bool compiled() const { return program_ != nullptr || (empty_ && parsed_); }
  const language::Diagnostics& diagnostics() const { return diags_; }

  // Whether the row at `base` satisfies the compiled condition (false when not compiled).
  // Safe to call from several threads at once: each call takes a frame of its own.
  bool evaluate(const void* base) const;

 private:
  friend class WhereEvaluator;
  std::unique_ptr<language::Frame> take_frame() const;
  void give_frame(std::unique_ptr<language::Frame> f) const;

  std::string text_;
  int line_ = 1, column_ = 1;
  bool parsed_ = false, empty_ = false;
  std::vector<std::string> names_, spellings_;
  std::vector<WhereBinding> bindings_;
  std::vector<char> bound_;
  language::Diagnostics diags_;
  std::shared_ptr<const language::Program> program_;
  int result_ = -1;  // the symbol that receives the condition's truth
  mutable std::mutex pool_mu_;
  mutable std::vector<std::unique_ptr<language::Frame>> pool_;
};

// The evaluator one thread keeps for a compiled condition: its own frame, no locking.
class WhereEvaluator {
 public:
  explicit WhereEvaluator(const WhereCondition& c);
  WhereEvaluator(WhereEvaluator&&) noexcept;
  ~WhereEvaluator();
  bool operator()(const void* base);

 private:
  bool pass_all_;  // an empty condition
  int result_;
  std::unique_ptr<language::Frame> frame_;
};

}  // namespace qor::platform::data
