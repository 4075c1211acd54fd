// Compiler diagnostics: numbered messages of set 421, each with the line and column where the
// fault lies. A session collects them; the DATA step runner writes them to the log.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace qor::platform::language {

constexpr int kCompilerMessageSet = 421;

struct Diagnostic {
  int number = 0;
  int line = 0, column = 0;
  std::string arg1, arg2;
};

class Diagnostics {
 public:
  void add(int number, int line, int column, std::string arg1 = {}, std::string arg2 = {});
  int count() const { return static_cast<int>(items_.size()); }
  const std::vector<Diagnostic>& items() const { return items_; }
  // The diagnostics from index `from` on, to the log as numbered messages.
  void log(std::size_t from = 0) const;
  // The same at the caller's positions: `map` turns a diagnostic's line and column into the
  // caller's and gives the name of the method they lie in (empty when none). A diagnostic in
  // a method is logged as "Line L column C (method M): ...".
  using PositionMap = std::function<std::string(int* line, int* column)>;
  void log(const PositionMap& map) const;
  // The text of one diagnostic as the log shows it.
  static std::string text(const Diagnostic& d);

 private:
  std::vector<Diagnostic> items_;
};

}  // namespace qor::platform::language
