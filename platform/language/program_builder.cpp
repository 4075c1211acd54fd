// Block structure of the program tree, built statement by statement.
#include "platform/language/program_builder.h"

namespace qor::platform::language {

// The bottom entry stands for the program itself. END and ENDSUB refuse a null block and finish()
// stops at size 1, so it is never popped and stack_.back() is always valid.
ProgramBuilder::ProgramBuilder() { stack_.push_back({nullptr, &tree_.main}); }

bool ProgramBuilder::push(ParsedStatement ps, Diagnostics& diags) {
  Stmt* s = ps.stmt.get();
  if (!s) return false;
  Open& top = stack_.back();
  bool in_select = top.block && top.block->kind == StmtKind::Select;
  switch (s->kind) {
    case StmtKind::End:
      // END cannot close a FUNCTION, and the refused statement leaves the stack as it was.
      if (!top.block || top.block->kind == StmtKind::Function) {
        diags.add(1006, s->line, s->column);
        return false;
      }
      stack_.pop_back();
      return true;
    case StmtKind::Endsub:
      if (!top.block || top.block->kind != StmtKind::Function) {
        // With a DO or SELECT still open, the report points at that block rather than at the
        // ENDSUB.
        diags.add(top.block ? 1008 : 1021, top.block ? top.block->line : s->line,
                  top.block ? top.block->column : s->column);
        return false;
      }
      stack_.pop_back();
      return true;
    case StmtKind::Else: {
      Stmt* prev = top.body->empty() ? nullptr : top.body->back().get();
      // Inside a SELECT the IF is held by the WHEN, as its then_branch.
      if (prev && prev->kind == StmtKind::When) prev = prev->then_branch.get();
      // The end of an ELSE IF chain is remembered, so a long chain is not walked per link.
      Stmt* head = prev;
      if (prev && prev == chain_head_) prev = chain_tail_;
      // For IF a, ELSE IF b, ELSE IF c, ELSE d: b goes on a, and the tail is a. The next ELSE
      // starts at a, steps once to b and takes c; the last steps to c and takes d. A further ELSE
      // finds c already filled and gets 1007.
      while (prev && prev->kind == StmtKind::If && prev->else_branch &&
             prev->else_branch->kind == StmtKind::If)
        prev = prev->else_branch.get();
      if (!prev || prev->kind != StmtKind::If || prev->else_branch) {
        diags.add(1007, s->line, s->column);
        return false;
      }
      prev->else_branch = std::move(s->then_branch);
      chain_head_ = head;
      chain_tail_ = prev;
      break;
    }
    case StmtKind::When:
    case StmtKind::Otherwise:
      if (!in_select || top.block->has_otherwise) {
        diags.add(1020, s->line, s->column, s->kind == StmtKind::When ? "WHEN" : "OTHERWISE");
        return false;
      }
      if (s->kind == StmtKind::Otherwise) top.block->has_otherwise = true;
      top.body->push_back(std::move(ps.stmt));
      break;
    case StmtKind::Function:
      // Any open block makes the size exceed 1, so definitions are accepted only at program level.
      if (stack_.size() > 1) {
        diags.add(1022, s->line, s->column, "FUNCTION");
        return false;
      }
      tree_.functions.push_back(std::move(ps.stmt));
      break;
    default:
      if (in_select) {
        diags.add(1020, s->line, s->column, "a statement other than WHEN or OTHERWISE");
        return false;
      }
      top.body->push_back(std::move(ps.stmt));
      break;
  }
  // This comes last because pushing onto stack_ can reallocate it and leave top dangling.
  if (ps.open_block) open_block(ps.open_block, diags);
  return true;
}

// Opens a block. Past kMaxBlockDepth the block is reported once and stays empty: what it
// holds (deeper blocks too) is set aside, so no later pass walks a deeper tree.
void ProgramBuilder::open_block(Stmt* block, Diagnostics& diags) {
  // The size includes the program's entry: with 249 blocks open it is 250 and one more fits, while
  // the 251st block is set aside.
  if (stack_.size() <= kMaxBlockDepth) {
    stack_.push_back({block, &block->body});
    return;
  }
  if (!too_deep_reported_) diags.add(1031, block->line, block->column);
  too_deep_reported_ = true;
  // The block is still pushed, so that its own END finds a match.
  stack_.push_back({block, &set_aside_});
}

bool ProgramBuilder::finish(Diagnostics& diags) {
  bool ok = true;
  // Open blocks are reported innermost first.
  while (stack_.size() > 1) {
    Stmt* b = stack_.back().block;
    diags.add(1008, b->line, b->column, b->kind == StmtKind::Function ? "ENDSUB" : "END");
    stack_.pop_back();
    ok = false;
  }
  return ok;
}

}  // namespace qor::platform::language
