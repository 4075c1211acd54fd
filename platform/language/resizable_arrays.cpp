// DYNAMIC_ARRAY(array, n1 [, n2 ...]): a temporary numeric array of a FUNCTION or SUBROUTINE
// takes new extents while the unit runs. Such an array is known before the unit is analysed
// (every array the unit names as DYNAMIC_ARRAY's first argument), so its elements are never
// given fixed registers: they live in the running activation, each extent in a register of the
// unit, and subscripts, DIM and HBOUND read those registers. The VM runs the resize itself.
#include <cmath>

#include "host/missing.h"
#include "platform/language/compiler_internal.h"

namespace qor::platform::language {
namespace {

constexpr const char* kResize = "DYNAMIC_ARRAY";
constexpr long kMaxElements = 1000000;  // as for any array the ARRAY statement declares

bool names_resized_array(const std::string& routine, const std::vector<ExprPtr>& args) {
  return routine == kResize && !args.empty() && args[0] && args[0]->kind == ExprKind::Name;
}

}  // namespace

// Walks the unit's statements and expressions without recursion (bodies can be deep).
void Compiler::collect_resized_arrays(const StmtList& body) {
  if (installed_index(kResize) < 0) return;
  std::vector<const Stmt*> stmts;
  std::vector<const Expr*> exprs;
  for (const auto& s : body) stmts.push_back(s.get());
  auto push = [&](const ExprPtr& e) {
    if (e) exprs.push_back(e.get());
  };
  while (!stmts.empty() || !exprs.empty()) {
    if (!exprs.empty()) {
      const Expr* e = exprs.back();
      exprs.pop_back();
      if (e->kind == ExprKind::Call && names_resized_array(e->text, e->kids))
        scope_->resized.insert(e->kids[0]->text);
      for (const auto& k : e->kids) push(k);
      continue;
    }
    const Stmt* s = stmts.back();
    stmts.pop_back();
    if (!s) continue;
    if (s->kind == StmtKind::Call && names_resized_array(s->name, s->args))
      scope_->resized.insert(s->args[0]->text);
    push(s->lhs);
    push(s->rhs);
    push(s->do_index);
    push(s->do_while);
    push(s->do_until);
    for (const auto& a : s->args) push(a);
    for (const DoSpec& d : s->do_specs) {
      push(d.start);
      push(d.stop);
      push(d.by);
    }
    for (const PutItem& p : s->put_items) push(p.expr);
    stmts.push_back(s->then_branch.get());
    stmts.push_back(s->else_branch.get());
    for (const auto& b : s->body) stmts.push_back(b.get());
  }
}

// A temporary numeric array of a FUNCTION or SUBROUTINE that DYNAMIC_ARRAY names: one hidden
// register per dimension holds its extent (declared value at every call), its initial values
// are kept with the array. False when the array is not such an array.
bool Compiler::declare_resizable(Stmt& s, ArrayInfo& a, long count) {
  if (scope_->unit == 0 || !s.temporary || a.is_char || !scope_->resized.count(s.name))
    return false;
  Place at{s.line, s.column};
  a.external_kind = 'd';
  a.resizable = static_cast<int>(scope_->resizable.size());
  for (int extent : a.extent) {
    int sym = declare("", "", false, 8, at);
    scope_->names.erase("");
    Symbol& x = scope_->symbols[sym];
    x.temporary = x.retained = true;
    scope_->assigned[sym] = 1;
    scope_->num_initial.push_back({sym, static_cast<double>(extent)});
    a.extent_cells.push_back(x.cell);
  }
  a.initial.assign(static_cast<std::size_t>(count), missing_value());
  for (std::size_t i = 0; i < s.args.size(); ++i) {
    const Expr& v = *s.args[i];
    if (v.kind == ExprKind::String) diags_.add(1013, v.line, v.column, s.name);
    else a.initial[i] = v.num;
  }
  int index = static_cast<int>(prog_->arrays.size());
  scope_->arrays[s.name] = index;
  scope_->resizable.push_back(index);
  prog_->arrays.push_back(std::move(a));
  return true;
}

// DYNAMIC_ARRAY(array, n1 [, n2 ...]): the array must be resizable in this unit and get one
// numeric extent per dimension. The result is the new number of elements.
void Compiler::analyze_resize_call(Expr& e, int index) {
  e.target = 4;
  e.symbol = index;
  e.is_char = false;
  e.length = 8;
  Expr* first = e.kids.empty() ? nullptr : e.kids[0].get();
  auto arr = first && first->kind == ExprKind::Name ? scope_->arrays.find(first->text)
                                                    : scope_->arrays.end();
  if (arr == scope_->arrays.end() || prog_->arrays[arr->second].resizable < 0) {
    diags_.add(1189, e.line, e.column, first ? first->text : std::string());
    return;
  }
  const ArrayInfo& a = prog_->arrays[arr->second];
  first->symbol = arr->second;
  first->target = 7;
  if (e.kids.size() - 1 != a.extent.size()) {
    diags_.add(1015, e.line, e.column, a.name, std::to_string(a.extent.size()));
    return;
  }
  for (std::size_t i = 1; i < e.kids.size(); ++i) {
    analyze_expr(*e.kids[i]);
    if (e.kids[i]->is_char) diags_.add(1013, e.kids[i]->line, e.kids[i]->column, kResize);
  }
}

// DIM and HBOUND of a resizable array change with it: the call stays, marked by target 7,
// with its dimension in num. LBOUND does not change and is folded by the caller.
bool Compiler::fold_resizable_bound(Expr& e, const ArrayInfo& a, int array, std::size_t d) {
  if (a.resizable < 0 || e.text == "LBOUND") return false;
  e.target = 7;
  e.symbol = array;
  e.num = static_cast<double>(d);
  e.kids.clear();
  e.is_char = false;
  return true;
}

int Compiler::gen_array_bound(Expr& e, int dest) {
  const ArrayInfo& a = prog_->arrays[e.symbol];
  std::size_t d = static_cast<std::size_t>(e.num);
  int extent = a.extent_cells[d];
  int r = dest >= 0 ? dest : temp();
  if (e.text == "DIM") emit(Op::Mov, r, extent, 0, 0, Place{e.line, e.column});
  else emit(Op::Add, r, extent, konst(a.lower[d] - 1), 0, Place{e.line, e.column});
  return r;
}

}  // namespace qor::platform::language
