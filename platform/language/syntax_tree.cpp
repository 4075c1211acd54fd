// Freeing the program tree. A sum of many terms is a chain of operands as long as the sum,
// and an ELSE IF chain or deeply nested blocks are as deep as the program makes them: their
// nodes are taken apart in a loop so freeing them needs no stack per node.
#include "platform/language/syntax_tree.h"


namespace qor::platform::language {

Expr::~Expr() {
  std::vector<ExprPtr> pending;
  auto take_kids = [&pending](Expr& e) {
    for (ExprPtr& k : e.kids)
      if (k && !k->kids.empty()) pending.push_back(std::move(k));
  };
  take_kids(*this);
  while (!pending.empty()) {
    ExprPtr e = std::move(pending.back());
    pending.pop_back();
    take_kids(*e);
  }  // e goes with no operand that has operands of its own
}

Stmt::~Stmt() {
  std::vector<StmtPtr> pending;
  auto take_parts = [&pending](Stmt& s) {
    for (StmtPtr* p : {&s.then_branch, &s.else_branch})
      if (*p) pending.push_back(std::move(*p));
    for (StmtPtr& b : s.body)
      if (b) pending.push_back(std::move(b));
  };
  take_parts(*this);
  while (!pending.empty()) {
    StmtPtr s = std::move(pending.back());
    pending.pop_back();
    take_parts(*s);
  }
}

}  // namespace qor::platform::language
