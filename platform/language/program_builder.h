// Assembles statements, pushed one at a time, into the program tree: DO/SELECT/FUNCTION
// bodies, ELSE attached to its IF, WHEN/OTHERWISE to their SELECT.
#pragma once
#include <vector>

#include "platform/language/parser.h"

namespace qor::platform::language {

struct ProgramTree {
  StmtList main;       // the program's statements in order
  StmtList functions;  // FUNCTION and SUBROUTINE definitions
};

class ProgramBuilder {
 public:
  ProgramBuilder();
  // Places a parsed statement; false after a diagnostic when it does not fit the structure.
  [[nodiscard]] bool push(ParsedStatement ps, Diagnostics& diags);
  // Ends the program; reports blocks still open. The tree stays owned by the builder.
  [[nodiscard]] bool finish(Diagnostics& diags);
  ProgramTree& tree() { return tree_; }

 private:
  struct Open {
    Stmt* block;      // null for the program itself
    StmtList* body;
  };
  void open_block(Stmt* block, Diagnostics& diags);

  static constexpr std::size_t kMaxBlockDepth = 250;  // DO, SELECT and FUNCTION blocks
  std::vector<Open> stack_;
  ProgramTree tree_;
  StmtList set_aside_;  // the statements of blocks nested too deeply
  bool too_deep_reported_ = false;
  Stmt* chain_head_ = nullptr;  // the IF that heads the ELSE IF chain last extended
  Stmt* chain_tail_ = nullptr;  // the last IF of that chain
};

}  // namespace qor::platform::language
