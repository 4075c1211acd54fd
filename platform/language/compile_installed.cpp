// Calls of functions that the compile session's host installs (compile-time check and run-time
// routine from outside the library), dotted names bound outside the program ("A.DER") and
// numeric arrays whose elements the host holds. The semantic pass and the code generator reach
// these through Compiler's hooks.
#include <algorithm>

#include "platform/language/compiler_internal.h"

namespace qor::platform::language {

void out_place(const Symbol& s, CallArg& a) {
  if (s.external_slot >= 0) {
    a.out_kind = 3;
    a.out_cell = s.external_slot;
    a.out_aux = s.external_offset;
  } else {
    a.out_kind = s.is_char ? 2 : 1;
    a.out_cell = s.cell;
  }
  a.out_len = s.length;
}

int Compiler::installed_index(const std::string& name) const {
  if (!installed_) return -1;
  for (std::size_t i = 0; i < installed_->size(); ++i)
    if ((*installed_)[i].name == name) return static_cast<int>(i);
  return -1;
}

// Arguments that name a variable are passed by address so the routine may store into them;
// a new name given where a character argument is declared becomes a character variable.
void Compiler::analyze_installed_call(Expr& e, int index) {
  const InstalledFunction& f = (*installed_)[index];
  if (f.name == "DYNAMIC_ARRAY") return analyze_resize_call(e, index);
  e.target = 4;
  e.symbol = index;
  // The argument count is the host's check to make (some take optional arguments).
  int n = static_cast<int>(e.kids.size());
  for (int i = 0; i < n; ++i) {
    Expr& k = *e.kids[i];
    bool declared_char = i < static_cast<int>(f.arg_types.size()) && f.arg_types[i] == 'c';
    if (k.kind == ExprKind::Field) external_dotted_name(k);
    // An array the host holds is passed whole: the routine gets the host's own header.
    auto arr = k.kind == ExprKind::Name ? scope_->arrays.find(k.text) : scope_->arrays.end();
    if (arr != scope_->arrays.end() && prog_->arrays[arr->second].resizable >= 0) {
      diags_.add(1190, k.line, k.column, k.text);
      continue;
    }
    if (arr != scope_->arrays.end() && prog_->arrays[arr->second].external_kind) {
      k.symbol = arr->second;
      k.target = 5;
      continue;
    }
    // A numeric array of the program is passed whole as a copy of its elements.
    if (arr != scope_->arrays.end() && !prog_->arrays[arr->second].is_char) {
      k.symbol = arr->second;
      k.target = 6;
      continue;
    }
    if (k.kind == ExprKind::Name && !scope_->arrays.count(k.text) &&
        !scope_->instances.count(k.text)) {
      Expr typed;
      typed.is_char = declared_char;
      typed.length = 32;
      bool known = scope_->names.count(k.text) > 0;
      analyze_target(k, known ? nullptr : &typed);
      if (k.symbol >= 0) scope_->referenced[k.symbol] = 1;
    } else {
      analyze_expr(k);
    }
  }
  e.is_char = f.result == 3;
  e.length = e.is_char ? std::max(1, f.result_length) : 8;
}

int Compiler::gen_installed_call(Expr& e, int dest) {
  const InstalledFunction& f = (*installed_)[e.symbol];
  Place at{e.line, e.column};
  CallSite site;
  site.function = e.symbol;
  bool resize = false;
  for (auto& kp : e.kids) {
    Expr& k = *kp;
    CallArg a;
    a.is_char = k.is_char;
    if (k.kind == ExprKind::Name && k.target == 7) {
      resize = true;
      a.out_kind = 7;
      a.out_cell = k.symbol;
    } else if (k.kind == ExprKind::Name && (k.target == 5 || k.target == 6)) {
      a.out_kind = k.target;
      a.out_cell = k.symbol;
    } else if (k.kind == ExprKind::Name && k.symbol >= 0) {
      out_place(scope_->symbols[k.symbol], a);
    } else {
      a.reg = k.is_char ? str_value(k) : num_value(k);
    }
    site.args.push_back(a);
  }
  site.dest_char = f.result == 3;
  site.dest = site.dest_char ? stemp() : (dest >= 0 ? dest : temp());
  prog_->calls.push_back(std::move(site));
  emit(Op::Call, static_cast<int>(prog_->calls.size()) - 1, 0, 0, 0, at,
       resize ? kInstalledCall | kResizeArray : kInstalledCall);
  return prog_->calls.back().dest;
}

void Compiler::declare_external_arrays() {
  if (!external_arrays_) return;
  for (const auto& x : *external_arrays_) {
    if (scope_->arrays.count(x.name)) continue;
    ArrayInfo a;
    a.name = x.name;
    a.external_kind = x.kind;
    a.external_slot = x.slot;
    a.external_count = 1;
    for (int e : x.extents) {
      a.lower.push_back(1);
      a.extent.push_back(e);
      a.external_count *= e;
    }
    scope_->arrays[x.name] = static_cast<int>(prog_->arrays.size());
    prog_->arrays.push_back(std::move(a));
  }
}

bool Compiler::external_dotted_name(Expr& e) {
  if (e.kind != ExprKind::Field || scope_->unit != 0) return false;
  std::string dotted = e.text;
  std::string spelled = e.text;
  const Expr* b = e.kids.empty() ? nullptr : e.kids[0].get();
  while (b && b->kind == ExprKind::Field) {
    dotted = b->text + "." + dotted;
    spelled = b->text + "." + spelled;
    b = b->kids.empty() ? nullptr : b->kids[0].get();
  }
  if (!b || b->kind != ExprKind::Name || scope_->instances.count(b->text)) return false;
  dotted = b->text + "." + dotted;
  spelled = (b->spelling.empty() ? b->text : b->spelling) + "." + spelled;
  bool bound = false;
  for (const auto& x : externals_)
    if (x.name == dotted) bound = true;
  if (!bound && !scope_->names.count(dotted)) return false;
  e.kind = ExprKind::Name;
  e.text = dotted;
  e.spelling = spelled;
  e.kids.clear();
  e.target = 0;
  e.symbol = -1;
  return true;
}

}  // namespace qor::platform::language
