// The semantic pass: declares variables in order of first use (type and length from that use
// or from LENGTH/ARRAY/RETAIN/ATTRIB), builds arrays, checks labels, functions, formats and
// argument counts, and annotates every expression with its type and character length.
#include <cctype>

#include "host/missing.h"
#include "platform/language/compiler_internal.h"
#include "platform/datastep/data_statements.h"
#include "platform/language/functions.h"
#include "platform/language/put_formats.h"

namespace qor::platform::language {

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// holds for bytes above 127 on many platforms.
std::string upper_name(const std::string& s) {
  std::string u = s;
  for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Looks at the top-level statements of the body alone, so an OUTARGS nested in a DO group is not
// found. The comparison is exact, so both names must already be in the same letter case.
bool is_outarg(const Stmt& definition, const std::string& param) {
  for (const auto& st : definition.body)
    if (st->kind == StmtKind::Outargs)
      for (const auto& v : st->vars)
        if (v.name == param) return true;
  return false;
}

namespace {
Place place_of(const Expr& e) { return Place{e.line, e.column}; }
Place place_of(const Stmt& s) { return Place{s.line, s.column}; }
// Length of a new character variable when nothing gives a better one: an ARRAY without a length,
// or an argument that a user subroutine fills in.
constexpr int kDefaultCharLength = 8;
constexpr int kMaxCharLength = 32767;
}  // namespace

// STRUCT statements take their base slots upward from first_instance_slot, one per instance, so
// the value must lie above the slots that are already bound.
Compiler::Compiler(Diagnostics& diags, std::vector<CompileNote>& notes,
                   const std::vector<CompileSession::ExternalVar>& externals,
                   const std::vector<CompileSession::StructType>& structs,
                   int first_instance_slot)
    : diags_(diags), notes_(notes), externals_(externals), structs_(structs),
      next_slot_(first_instance_slot) {}

// Adds a symbol to the current scope without looking for an existing one. A second call with the
// same name would point the name at the new symbol and leave the old one unreachable, so callers
// look the name up first.
int Compiler::declare(const std::string& name, const std::string& spelling, bool is_char,
                      int length, Place at) {
  Scope& sc = *scope_;
  Symbol sym;
  sym.name = name;
  sym.display = spelling.empty() ? name : spelling;
  sym.is_char = is_char;
  // A character length is forced into 1 to 32767: 0 becomes 1 and 40000 becomes 32767. A number is
  // given length 8 whatever the caller passed.
  sym.length = is_char ? std::max(1, std::min(length, kMaxCharLength)) : 8;
  // In the main program a name that matches external storage takes its type and length from that
  // storage, overriding the arguments. Callers therefore read the type back from the symbol
  // instead of relying on what they asked for.
  if (scope_->unit == 0) {
    for (const auto& x : externals_)
      if (x.name == name) {
        sym.external_slot = x.slot;
        sym.external_offset = x.offset;
        sym.is_char = x.is_char;
        sym.length = x.is_char ? x.length : 8;
      }
  }
  // External variables get no cell in the frame. For the rest, characters get a byte offset and
  // numbers a register number, counted separately: character lengths 8 and 20 give offsets 0 and
  // 8, and the next one starts at 28.
  if (sym.external_slot < 0) {
    if (sym.is_char) {
      sym.cell = sc.chr_bytes;
      sc.chr_bytes += sym.length;
    } else {
      sym.cell = sc.n_numeric++;
    }
  }
  int idx = static_cast<int>(sc.symbols.size());
  // These vectors are indexed by the same symbol number, so they must grow together; leaving one
  // out would shift the flags of later variables.
  sc.symbols.push_back(sym);
  sc.display.push_back(spelling.empty() ? name : spelling);
  sc.assigned.push_back(0);
  sc.referenced.push_back(0);
  sc.first_use.push_back(at);
  sc.names[name] = idx;
  return idx;
}

// The type and length count at the first mention alone. A name that exists keeps its own, and no
// conflict is reported here, so callers that care compare the types afterwards.
int Compiler::lookup_or_declare(const std::string& name, const std::string& spelling, Place at,
                                bool is_char, int length) {
  auto it = scope_->names.find(name);
  if (it != scope_->names.end()) return it->second;
  return declare(name, spelling, is_char, length, at);
}

// Turns a variable list into plain names and their spellings, two vectors filled in step. It
// declares nothing, so the caller decides whether an unknown name is declared. A bad range is
// reported and skipped, and the remaining items are still expanded.
void Compiler::expand_vars(const std::vector<VarItem>& items, std::vector<std::string>& names,
                           std::vector<std::string>& spellings) {
  for (const VarItem& v : items) {
    if (v.kind == 0) {
      // These lists cover the variables declared up to this point, so the place of the statement
      // in the program decides what they contain.
      if (v.name == "_ALL_" || v.name == "_NUMERIC_" || v.name == "_CHARACTER_") {
        for (std::size_t i = 0; i < scope_->symbols.size(); ++i) {
          const Symbol& s = scope_->symbols[i];
          // Temporary array elements have an empty name, which would be useless in the result, and
          // _N_ and _ERROR_ are not meant by such a list.
          if (s.automatic || s.temporary) continue;
          if (v.name == "_NUMERIC_" && s.is_char) continue;
          if (v.name == "_CHARACTER_" && !s.is_char) continue;
          names.push_back(s.name);
          spellings.push_back(scope_->display[i]);
        }
        continue;
      }
      names.push_back(v.name);
      spellings.push_back(v.spelling);
      continue;
    }
    if (v.kind == 2) {
      // A name range follows declaration order, not the alphabet. With X, A, Y declared in that
      // order, X--Y gives all three, while Y--X is refused, as is a range with an undeclared end.
      auto a = scope_->names.find(v.name), b = scope_->names.find(v.last);
      if (a == scope_->names.end() || b == scope_->names.end() || b->second < a->second) {
        diags_.add(1034, v.line, v.column, v.name + "--" + v.last);
        continue;
      }
      for (int i = a->second; i <= b->second; ++i) {
        if (scope_->symbols[i].temporary || scope_->symbols[i].automatic) continue;
        names.push_back(scope_->symbols[i].name);
        spellings.push_back(scope_->display[i]);
      }
      continue;
    }
    // numbered range
    auto split = [](const std::string& n, std::string& stem, long& num) {
      std::size_t i = n.size();
      while (i > 0 && std::isdigit(static_cast<unsigned char>(n[i - 1]))) --i;
      // There must be a stem and 1 to 8 trailing digits: X10 splits into X and 10, while X and 12
      // fail. The digit limit keeps the number well inside a long.
      if (i == n.size() || i == 0 || n.size() - i > 8) return false;
      stem = n.substr(0, i);
      num = std::atol(n.substr(i).c_str());
      return true;
    };
    std::string s1, s2;
    long a = 0, b = 0;
    // Both ends need the same stem and ascending numbers, and the span is bounded so that a
    // mistyped end cannot produce a huge list. X1-X3 gives X1, X2 and X3.
    if (!split(v.name, s1, a) || !split(v.last, s2, b) || s1 != s2 || b < a || b - a > 100000) {
      diags_.add(1034, v.line, v.column, v.name + "-" + v.last);
      continue;
    }
    // The first name's spelling supplies the letter case for the whole range: Abc1-ABC3 is shown
    // as Abc1, Abc2, Abc3.
    std::string stem_spelling = v.spelling.substr(0, s1.size());
    for (long k = a; k <= b; ++k) {
      names.push_back(s1 + std::to_string(k));
      spellings.push_back(stem_spelling + std::to_string(k));
    }
  }
}

bool Compiler::check_format(const FormatSpec& f, bool for_char, int line, int column) {
  if (!f.given) return true;
  if (!format_known(f)) {
    // Rebuilds the format as text for the message: name F, width 8 and decimals 2 show as F8.2. A
    // zero width or negative decimals means that part was not given.
    std::string shown = f.name + (f.width ? std::to_string(f.width) : "") + "." +
                        (f.decimals >= 0 ? std::to_string(f.decimals) : "");
    diags_.add(1018, line, column, shown);
    return false;
  }
  return true;
}

// The length a character expression has when it gives a new variable its length.
int Compiler::static_length(const Expr& e) const { return e.is_char ? e.length : 12; }

// Annotates the node in place and may change its kind: a call can become an array element or a
// constant. After an error the node can be left without a symbol, so callers test symbol >= 0
// before using it as an index.
void Compiler::analyze_expr(Expr& e) {
  DepthGuard guard(depth_);
  if (guard.too_deep()) return report_too_deep(e.line, e.column);
  Place at = place_of(e);
  switch (e.kind) {
    case ExprKind::Number:
      e.is_char = false;
      return;
    case ExprKind::String:
      e.is_char = true;
      // An empty literal still counts as one character, since a character variable that takes its
      // length from it needs at least one byte.
      e.length = std::max<int>(1, static_cast<int>(e.text.size()));
      return;
    case ExprKind::Name: {
      if (e.symbol >= 0) return;  // already resolved (array element of an OF list)
      if (scope_->arrays.count(e.text)) {
        diags_.add(1017, e.line, e.column, e.text);
        return;
      }
      if (scope_->instances.count(e.text)) {
        diags_.add(1035, e.line, e.column, e.text);
        return;
      }
      // Reading a name is enough to declare it. Just the referenced flag is set here, so a
      // variable that is read without being given a value can still be told apart.
      int s = lookup_or_declare(e.text, e.spelling, at);
      scope_->referenced[s] = 1;
      e.symbol = s;
      e.is_char = scope_->symbols[s].is_char;
      e.length = scope_->symbols[s].length;
      return;
    }
    case ExprKind::Index: {
      auto it = scope_->arrays.find(e.text);
      if (it == scope_->arrays.end()) {
        diags_.add(1036, e.line, e.column, e.text);
        return;
      }
      const ArrayInfo& a = prog_->arrays[it->second];
      // For an element, symbol is the number of the array in the program, not of a variable.
      // Target 2 marks that the array was found, and analyze_target relies on it before using
      // symbol.
      e.symbol = it->second;
      e.target = 2;
      e.is_char = a.is_char;
      e.length = a.length;
      // A num of 1 marks a{*}. It is valid as a call argument, where expand_star_args replaces it
      // before the arguments are analyzed; one that reaches this point stands somewhere else.
      if (e.num == 1) {
        diags_.add(1037, e.line, e.column, e.text);
        return;
      }
      if (e.kids.size() != a.lower.size()) {
        diags_.add(1015, e.line, e.column, e.text, std::to_string(a.lower.size()));
        return;
      }
      for (auto& k : e.kids) analyze_expr(*k);
      return;
    }
    case ExprKind::Call:
      if (scope_->arrays.count(e.text)) {
        // Parentheses after an array name mean a subscript, so the array wins over a function.
        // Because analyze_array refuses the names of user functions but not of library ones, an
        // array can hide a library function in its scope.
        e.kind = ExprKind::Index;
        analyze_expr(e);
        return;
      }
      analyze_call(e);
      return;
    case ExprKind::Field: {
      // The second reading is tried just when the base is not a STRUCT instance, so an instance's
      // fields take precedence. A helper that returns true must have changed the node, or the call
      // below would come back to this branch.
      if (external_dotted_name(e) ||
          (!scope_->instances.count(e.kids[0]->text) && first_last_as_name(e))) {
        analyze_expr(e);
        return;
      }
      Expr& base = *e.kids[0];
      auto it = base.kind == ExprKind::Name ? scope_->instances.find(base.text)
                                            : scope_->instances.end();
      if (it == scope_->instances.end()) {
        diags_.add(1038, e.line, e.column, base.text);
        return;
      }
      const auto& type = structs_[it->second];
      for (std::size_t f = 0; f < type.fields.size(); ++f)
        if (type.fields[f].name == e.text) {
          // General fields are reused here: symbol is the instance's base slot, target the number
          // of the field and num the number of the struct type. They can be read this way just
          // while kind is Field.
          e.symbol = scope_->instance_slot[base.text];
          e.target = static_cast<int>(f);
          e.num = it->second;
          e.is_char = type.fields[f].is_char;
          e.length = type.fields[f].length;
          return;
        }
      diags_.add(1039, e.line, e.column, base.text, e.text);
      return;
    }
    case ExprKind::Unary:
      analyze_expr(*e.kids[0]);
      e.is_char = false;
      return;
    case ExprKind::Binary: {
      // The left operands of a chain (a sum of many terms) are walked in a loop, innermost
      // first, so a long chain does not recurse per term.
      std::vector<Expr*> chain{&e};
      while (chain.back()->kids[0]->kind == ExprKind::Binary)
        chain.push_back(chain.back()->kids[0].get());
      // For a + b + c the chain holds the outer sum and then the inner one. The leftmost operand a
      // is analyzed first, then b and c on the way back, so new variables are still declared from
      // left to right.
      analyze_expr(*chain.back()->kids[0]);
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Expr& b = **it;
        analyze_expr(*b.kids[1]);
        // The left length is already known because the inner nodes come first. A numeric operand
        // counts as 12 characters: 'ab' || x with a numeric x has length 2 + 12 = 14.
        if (b.op == OpCode::Concat) {
          b.is_char = true;
          b.length =
              std::min(kMaxCharLength, static_length(*b.kids[0]) + static_length(*b.kids[1]));
        } else {
          b.is_char = false;
        }
      }
      return;
    }
    case ExprKind::Compare:
      for (auto& k : e.kids) analyze_expr(*k);
      e.is_char = false;
      return;
    case ExprKind::In: {
      analyze_expr(*e.kids[0]);
      e.is_char = false;
      bool left_char = e.kids[0]->is_char;
      // The list holds literals, which must match the type of the left side. One message per list
      // is enough, so the loop ends at the first mismatch.
      for (const InItem& it : e.in_items)
        if (it.is_string != left_char) {
          diags_.add(1013, e.line, e.column, "IN");
          break;
        }
      return;
    }
  }
}

// a{*} arguments become the array's elements.
void Compiler::expand_star_args(Expr& e) {
  // The list is rebuilt because one argument can become many: f(x, a{*}) with three elements ends
  // with four arguments. Argument counts must therefore be checked after this step.
  std::vector<ExprPtr> out;
  for (auto& k : e.kids) {
    if (k->kind == ExprKind::Index && k->num == 1) {
      auto it = scope_->arrays.find(k->text);
      if (it == scope_->arrays.end()) {
        diags_.add(1036, k->line, k->column, k->text);
        continue;
      }
      const ArrayInfo& a = prog_->arrays[it->second];
      if (a.resizable >= 0) diags_.add(1190, k->line, k->column, k->text);
      else if (a.external_kind) diags_.add(1158, k->line, k->column, k->text);
      for (std::size_t i = 0; i < a.cells.size(); ++i) {
        auto el = std::make_unique<Expr>();
        el->kind = ExprKind::Index;
        el->text = k->text;
        el->line = k->line;
        el->column = k->column;
        // a constant zero-based element number, marked by target 3
        el->target = 3;
        el->symbol = it->second;
        // The second element gets num 1, the same value that marks a{*}. Callers must skip nodes
        // with target 3 instead of passing them to analyze_expr, and must not expand the same
        // arguments twice.
        el->num = static_cast<double>(i);
        el->is_char = a.is_char;
        el->length = a.length;
        out.push_back(std::move(el));
      }
      continue;
    }
    out.push_back(std::move(k));
  }
  e.kids = std::move(out);
}

// Looks for the name among the user's functions, then the installed ones, then the library, so a
// user function hides a library function of the same name. That holds for DIM, LBOUND and HBOUND
// too.
void Compiler::analyze_call(Expr& e) {
  // DIM, LBOUND and HBOUND of an array are constants.
  if ((e.text == "DIM" || e.text == "LBOUND" || e.text == "HBOUND") && !e.kids.empty() &&
      e.kids.size() <= 2 && e.kids[0]->kind == ExprKind::Name &&
      scope_->arrays.count(e.kids[0]->text) && !function_index_.count(e.text)) {
    const ArrayInfo& a = prog_->arrays[scope_->arrays[e.kids[0]->text]];
    std::size_t d = 0;
    if (e.kids.size() == 2) {
      // The dimension must be a literal within 1 to the number of dimensions, because the result
      // is folded now and a computed dimension is not known until the run.
      if (e.kids[1]->kind != ExprKind::Number || e.kids[1]->num < 1 ||
          e.kids[1]->num > static_cast<double>(a.lower.size())) {
        diags_.add(1015, e.line, e.column, a.name, std::to_string(a.lower.size()));
        return;
      }
      d = static_cast<std::size_t>(e.kids[1]->num) - 1;
    }
    if (fold_resizable_bound(e, a, scope_->arrays[e.kids[0]->text], d)) return;
    // An array declared {-1:3} has lower bound -1 and extent 5, so DIM gives 5, LBOUND gives -1
    // and HBOUND gives -1 + 5 - 1 = 3.
    double v = e.text == "DIM"      ? a.extent[d]
               : e.text == "LBOUND" ? a.lower[d]
                                    : a.lower[d] + a.extent[d] - 1;
    // The node becomes a plain constant. Its arguments are dropped without analysis, since a bare
    // array name would be reported as an error by analyze_expr.
    e.kind = ExprKind::Number;
    e.num = v;
    e.kids.clear();
    e.is_char = false;
    return;
  }
  expand_star_args(e);
  auto uf = function_index_.find(e.text);
  if (uf != function_index_.end()) {
    UserFunction& f = functions_[uf->second];
    // Target tells which table symbol refers to: 1 is the user's functions, 0 below is the
    // library. A wrong argument count is reported, but the arguments are still analyzed so that
    // their variables are declared and their own errors show.
    e.target = 1;
    e.symbol = uf->second;
    if (e.kids.size() != f.def->params.size()) {
      diags_.add(1012, e.line, e.column, e.text, std::to_string(f.def->params.size()));
    }
    for (auto& k : e.kids)
      if (k->target != 3) analyze_expr(*k);
    e.is_char = f.def->returns_char;
    e.length = f.def->length;
    return;
  }
  if (int inst = installed_index(e.text); inst >= 0) {
    analyze_installed_call(e, inst);
    return;
  }
  int index = -1;
  const LibraryFunction* lf = find_function(e.text, &index);
  if (!lf) {
    diags_.add(1011, e.line, e.column, e.text);
    // The call is lost, but its arguments are still analyzed; otherwise variables first used in
    // them would be declared later, in another order.
    for (auto& k : e.kids) analyze_expr(*k);
    return;
  }
  e.target = 0;
  e.symbol = index;
  int n = static_cast<int>(e.kids.size());
  // A negative max_args means that there is no upper limit, which the message words as "or more".
  if (n < lf->min_args || (lf->max_args >= 0 && n > lf->max_args)) {
    std::string want = lf->max_args < 0 ? std::to_string(lf->min_args) + " or more"
                       : lf->min_args == lf->max_args
                           ? std::to_string(lf->min_args)
                           : std::to_string(lf->min_args) + " to " + std::to_string(lf->max_args);
    diags_.add(1012, e.line, e.column, e.text, want);
  }
  // Elements from a{*} are already resolved, and a format argument is not an expression, so
  // neither may be analyzed.
  for (auto& k : e.kids)
    if (k->target != 3 && !k->is_format) analyze_expr(*k);
  e.is_char = lf->result == 'c';
  // The table's result type is a starting point that these lines correct. INPUT gives characters
  // when its informat text starts with $, and the functions whose names start with LAG take the
  // type of their single argument.
  if (e.text == "INPUT" && n == 2 && e.kids[1]->is_format) e.is_char = e.kids[1]->text[0] == '$';
  if (e.text == "IFC" || e.text == "COALESCEC") e.is_char = true;
  if (e.text.compare(0, 3, "LAG") == 0 && n == 1 && e.kids[0]->is_char) e.is_char = true;
  if (e.is_char) {
    switch (lf->result_length) {
      // A numeric first argument counts as 12 characters, as in a concatenation.
      case kLengthOfFirstArg:
        e.length = n > 0 ? static_length(*e.kids[0]) : 1;
        break;
      // The width written in the format decides, then the format's default width; 200 is used when
      // no readable format is at hand.
      case kLengthOfFormat: {
        FormatSpec f;
        if (n == 2 && e.kids[1]->is_format && parse_format_text(e.kids[1]->text, f))
          e.length = f.width > 0 ? f.width : format_default_width(f);
        else
          e.length = 200;
        break;
      }
      case kLengthSum: {
        int len = 0;
        for (auto& k : e.kids) len += static_length(*k);
        e.length = std::min(kMaxCharLength, std::max(1, len));
        break;
      }
      default:
        e.length = lf->result_length;
    }
    // These lines replace the length chosen above. A character INPUT gets 200 whatever its
    // informat's width, and IFC gets the longer of its two results, so 'no' and 'maybe' give 5.
    if (e.text == "INPUT") e.length = 200;
    if (e.text == "IFC" && n >= 3)
      e.length = std::max(static_length(*e.kids[1]), static_length(*e.kids[2]));
  }
  if (n == 2 && e.kids[1]->is_format) {
    FormatSpec f;
    if (!parse_format_text(e.kids[1]->text, f) || !format_known(f, e.text == "INPUT"))
      diags_.add(1018, e.kids[1]->line, e.kids[1]->column, e.kids[1]->text);
  }
}

// The target of an assignment: declares a new variable with the value's type and length.
void Compiler::analyze_target(Expr& lhs, const Expr* rhs) {
  Place at = place_of(lhs);
  // Must run before the switch, since a dotted name that belongs to external storage may leave the
  // Field kind here and then has to be handled as what it became.
  if (lhs.kind == ExprKind::Field) external_dotted_name(lhs);
  switch (lhs.kind) {
    case ExprKind::Name: {
      if (scope_->arrays.count(lhs.text) || scope_->instances.count(lhs.text)) {
        diags_.add(1032, lhs.line, lhs.column, lhs.text);
        return;
      }
      // Matters for a new variable: x = 'abc' declares a character variable of length 3. A numeric
      // value passes 12 as its length, which declare replaces with 8. Without a value the variable
      // becomes numeric.
      bool is_char = rhs && rhs->is_char;
      int len = rhs ? static_length(*rhs) : kDefaultCharLength;
      int s = lookup_or_declare(lhs.text, lhs.spelling, at, is_char, len);
      scope_->assigned[s] = 1;
      lhs.symbol = s;
      // An existing variable may have another type than the value. It keeps its own, and no
      // mismatch is reported here.
      lhs.is_char = scope_->symbols[s].is_char;
      lhs.length = scope_->symbols[s].length;
      return;
    }
    case ExprKind::Call:
      // SUBSTR on the left side changes part of a variable, so its first argument must be a plain
      // name and counts as both read and assigned. An array called SUBSTR takes precedence and is
      // handled as an element below.
      if (lhs.text == "SUBSTR" && !scope_->arrays.count(lhs.text)) {
        if (lhs.kids.size() < 2 || lhs.kids.size() > 3 || lhs.kids[0]->kind != ExprKind::Name) {
          diags_.add(1032, lhs.line, lhs.column, "SUBSTR");
          return;
        }
        for (auto& k : lhs.kids) analyze_expr(*k);
        Expr& v = *lhs.kids[0];
        if (v.symbol >= 0) {
          if (!v.is_char) diags_.add(1013, v.line, v.column, "SUBSTR");
          scope_->assigned[v.symbol] = 1;
        }
        lhs.is_char = true;
        return;
      }
      if (!scope_->arrays.count(lhs.text)) {
        diags_.add(1032, lhs.line, lhs.column, lhs.text);
        return;
      }
      lhs.kind = ExprKind::Index;
      [[fallthrough]];
    case ExprKind::Index: {
      analyze_expr(lhs);
      if (lhs.target == 2) {
        // every element may be the one assigned
        const ArrayInfo& a = prog_->arrays[lhs.symbol];
        for (std::size_t i = 0; i < scope_->symbols.size(); ++i) {
          const Symbol& s = scope_->symbols[i];
          // Number cells and character offsets are counted apart, so the same cell value can
          // belong to one variable of either type; the types must agree before the cells are
          // compared.
          if (s.is_char != a.is_char) continue;
          for (int c : a.cells)
            if (c == s.cell) scope_->assigned[i] = 1;
        }
      }
      return;
    }
    case ExprKind::Field:
      analyze_expr(lhs);
      return;
    default:
      diags_.add(1032, lhs.line, lhs.column, "an expression");
  }
}

// The array is registered at the very end, so after an error its name stays unknown as an array.
// Elements declared before an error in the last loop remain as ordinary variables.
void Compiler::analyze_array(Stmt& s) {
  if (scope_->arrays.count(s.name) || function_index_.count(s.name)) {
    diags_.add(1016, s.line, s.column, s.name);
    return;
  }
  if (scope_->names.count(s.name)) {
    diags_.add(1016, s.line, s.column, s.name);
    return;
  }
  ArrayInfo a;
  a.name = s.name;
  a.is_char = s.is_char;
  a.length = s.is_char ? (s.length > 0 ? std::min(s.length, kMaxCharLength) : kDefaultCharLength)
                       : 8;
  std::vector<std::string> names, spellings;
  expand_vars(s.vars, names, spellings);
  long count = 1;
  // With {*} the element list gives the size, so a list is required, and a temporary array, which
  // has no named elements, cannot use it.
  if (s.dims.star) {
    if (s.temporary || names.empty()) {
      diags_.add(1025, s.line, s.column, s.name);
      return;
    }
    a.lower.push_back(1);
    a.extent.push_back(static_cast<int>(names.size()));
    count = static_cast<long>(names.size());
  } else {
    for (std::size_t d = 0; d < s.dims.lower.size(); ++d) {
      // Bounds {0:4} give 4 - 0 + 1 = 5 elements. The subtraction is done in long so that extreme
      // bounds do not overflow an int, and the total is checked before it is multiplied, which
      // keeps count within 1,000,000.
      long ext = static_cast<long>(s.dims.upper[d]) - s.dims.lower[d] + 1;
      if (ext < 1 || ext * count > 1000000) {
        diags_.add(1025, s.line, s.column, s.name);
        return;
      }
      count *= ext;
      a.lower.push_back(s.dims.lower[d]);
      a.extent.push_back(static_cast<int>(ext));
    }
  }
  // A list of elements must match the size exactly, while the initial values checked next may be
  // fewer than the elements.
  if (!names.empty() && static_cast<long>(names.size()) != count) {
    diags_.add(1025, s.line, s.column, s.name);
    return;
  }
  if (static_cast<long>(s.args.size()) > count) {
    diags_.add(1025, s.line, s.column, s.name);
    return;
  }
  if (declare_resizable(s, a, count)) return;
  // Elements are numbered from 1 whatever the bounds are: array A{0:2} without a list gets the
  // variables A1, A2 and A3.
  if (names.empty() && !s.temporary) {
    std::string stem_spelling = s.type_name.empty() ? s.name : s.type_name;
    for (long i = 1; i <= count; ++i) {
      names.push_back(s.name + std::to_string(i));
      spellings.push_back(stem_spelling + std::to_string(i));
    }
  }
  Place at = place_of(s);
  for (long i = 0; i < count; ++i) {
    int sym;
    if (s.temporary) {
      sym = declare("", "", a.is_char, a.length, at);
      // declare enters the empty name in the table. Removing it keeps the element out of reach by
      // name; it is used through its cell in the array. Being retained, it is not cleared between
      // iterations.
      scope_->names.erase("");
      scope_->symbols[sym].temporary = true;
      scope_->symbols[sym].retained = true;
      scope_->assigned[sym] = 1;
    } else {
      auto it = scope_->names.find(names[i]);
      if (it != scope_->names.end()) {
        sym = it->second;
        // An existing variable may join the array if its type agrees. Its length is not compared:
        // the variable keeps its own and the array keeps the declared one.
        if (scope_->symbols[sym].is_char != a.is_char) {
          diags_.add(1014, s.line, s.column, names[i]);
          return;
        }
      } else {
        sym = declare(names[i], spellings[i], a.is_char, a.length, at);
      }
    }
    // Elements are reached through their cells, and an external variable has none in the frame.
    if (scope_->symbols[sym].external_slot >= 0) {
      diags_.add(1016, s.line, s.column, names[i]);
      return;
    }
    a.cells.push_back(scope_->symbols[sym].cell);
    if (i < static_cast<long>(s.args.size())) {
      Expr& v = *s.args[i];
      // An initial value makes that element retained, and named elements without one are not
      // affected: with A{3} and the values 1 and 2, A1 and A2 are retained through this line but
      // A3 is not.
      scope_->symbols[sym].retained = true;
      scope_->assigned[sym] = 1;
      if (v.kind == ExprKind::String) {
        if (!a.is_char) diags_.add(1013, v.line, v.column, s.name);
        else scope_->chr_initial.push_back({sym, v.text});
      } else {
        if (a.is_char) diags_.add(1013, v.line, v.column, s.name);
        else scope_->num_initial.push_back({sym, v.num});
      }
    }
  }
  // The index is the size before the array is added, so these two lines must stay in this order.
  scope_->arrays[s.name] = static_cast<int>(prog_->arrays.size());
  prog_->arrays.push_back(std::move(a));
}

void Compiler::analyze_declare(Stmt& s) {
  for (Declare& d : s.decls) {
    std::vector<std::string> names, spellings;
    expand_vars(d.vars, names, spellings);
    if (s.kind == StmtKind::Length || (s.kind == StmtKind::Attrib && d.length > 0)) {
      // LENGTH can set the length of a new variable but cannot change a character variable that
      // exists: repeating the same length is accepted, another one is reported. For an existing
      // numeric variable the length is ignored.
      for (std::size_t i = 0; i < names.size(); ++i) {
        auto it = scope_->names.find(names[i]);
        if (it == scope_->names.end()) {
          declare(names[i], spellings[i], d.is_char, d.length, place_of(s));
        } else if (scope_->symbols[it->second].is_char != d.is_char) {
          diags_.add(1014, s.line, s.column, names[i]);
        } else if (d.is_char && scope_->symbols[it->second].length != d.length) {
          diags_.add(1040, s.line, s.column, names[i]);
        }
      }
    }
    if (s.kind == StmtKind::Retain) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        // Value i belongs to name i. A new variable takes its type and length from its value, so
        // RETAIN S 'abc' makes a character variable of length 3, and a name without a value
        // becomes numeric.
        bool init_char = i < d.initial.size() && d.initial[i]->kind == ExprKind::String;
        int len = init_char ? std::max<int>(1, static_cast<int>(d.initial[i]->text.size())) : 8;
        int sym = lookup_or_declare(names[i], spellings[i], place_of(s), init_char, len);
        scope_->symbols[sym].retained = true;
        if (i < d.initial.size()) {
          const Expr& v = *d.initial[i];
          scope_->assigned[sym] = 1;
          if ((v.kind == ExprKind::String) != scope_->symbols[sym].is_char)
            diags_.add(1013, v.line, v.column, names[i]);
          else if (v.kind == ExprKind::String)
            scope_->chr_initial.push_back({sym, v.text});
          else
            scope_->num_initial.push_back({sym, v.num});
        }
      }
      // The loop below reaches the variables declared so far, so the place of the statement
      // matters.
      if (names.empty()) {
        // RETAIN; or RETAIN (values): every variable is retained
        for (auto& sym : scope_->symbols) sym.retained = true;
      }
    }
    if (s.kind == StmtKind::Format || s.kind == StmtKind::Attrib || s.kind == StmtKind::Label) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        int sym = lookup_or_declare(names[i], spellings[i], place_of(s));
        Symbol& v = scope_->symbols[sym];
        if (d.format.given) {
          // An unknown format is reported and the earlier one stays. A FORMAT statement that names
          // variables without a format removes the one they had; ATTRIB and LABEL leave it alone.
          if (check_format(d.format, v.is_char, s.line, s.column)) v.format = d.format;
        } else if (s.kind == StmtKind::Format) {
          v.format = FormatSpec{};
        }
        if (d.informat.given) v.informat = d.informat;
        if (d.has_label) v.label = d.label;
      }
    }
  }
}

// Moves the arguments out of the statement, which is left without them. The caller has to put them
// back into s.args on each path it takes.
Expr call_of(Stmt& s) {
  Expr call;
  call.kind = ExprKind::Call;
  call.text = s.name;
  call.line = s.line;
  call.column = s.column;
  call.kids = std::move(s.args);
  return call;
}

// The kind of routine is left in s.abort_code: -1 for a user subroutine, -2 for an installed
// routine, otherwise the number of a built-in routine. The search goes in that order, so a user
// subroutine hides the others.
void Compiler::analyze_call_statement(Stmt& s) {
  Expr call = call_of(s);
  auto uf = function_index_.find(s.name);
  if (uf != function_index_.end()) {
    UserFunction& f = functions_[uf->second];
    expand_star_args(call);
    if (call.kids.size() != f.def->params.size())
      diags_.add(1012, s.line, s.column, s.name, std::to_string(f.def->params.size()));
    for (std::size_t i = 0; i < call.kids.size(); ++i) {
      Expr& k = *call.kids[i];
      bool out = i < f.def->params.size() && is_outarg(*f.def, f.def->params[i].name);
      if (out && k.kind == ExprKind::Name) {
        // An output argument may be the first mention of a variable, which is then declared with
        // the parameter's type, and with length 8 if it is character. A variable that exists needs
        // no hint.
        const Expr* hint = nullptr;
        Expr typed;
        typed.is_char = f.def->params[i].is_char;
        typed.length = kDefaultCharLength;
        hint = &typed;
        if (scope_->names.count(k.text)) hint = nullptr;
        analyze_target(k, hint);
        scope_->referenced[k.symbol >= 0 ? k.symbol : 0] = 1;
      } else if (k.target != 3) {
        analyze_expr(k);
      }
    }
    call.target = 1;
    call.symbol = uf->second;
    s.args = std::move(call.kids);
    s.abort_code = -1;  // marks a user subroutine call
    return;
  }
  if (int inst = installed_index(s.name); inst >= 0) {
    analyze_installed_call(call, inst);
    s.abort_code = -2;  // marks a call of an installed routine
    s.args = std::move(call.kids);
    return;
  }
  int routine = find_call_routine(s.name);
  if (routine < 0) {
    diags_.add(1026, s.line, s.column, s.name);
    s.args = std::move(call.kids);
    return;
  }
  expand_star_args(call);
  int id_place = -1;
  // The places it reports are arguments that the routine fills in, so the loop below treats them
  // as targets. The value -1 stands for a wrong number of arguments.
  int rc_place = publish_result_place(s.name, static_cast<int>(call.kids.size()), &id_place);
  if (rc_place == -1)
    diags_.add(12, s.line, s.column, s.name,
               s.name == "PACKAGE_BEGIN" ? "4"
               : s.name == "INSERT_REF"  ? "6"
               : s.name == "PACKAGE_END" ? "2"
                                         : "at least 3");
  for (auto& k : call.kids) {
    if (k->target == 3) continue;
    // The place is found from the element's address in the vector, so call.kids must not be
    // resized inside this loop.
    int place = static_cast<int>(&k - call.kids.data());
    bool sets = s.name == "MISSING" || place == rc_place || place == id_place ||
                ((s.name == "RANUNI" || s.name == "RANNOR") && &k == &call.kids.back()) ||
                ((s.name == "RANUNI" || s.name == "RANNOR") && &k == &call.kids.front());
    // Arguments that the routine writes are analyzed as targets if they can be assigned. A
    // constant in such a place, like the 0 in CALL RANUNI(0, X), is analyzed as a value instead.
    if (sets && (k->kind == ExprKind::Name || k->kind == ExprKind::Index ||
                 k->kind == ExprKind::Call))
      analyze_target(*k, nullptr);
    else
      analyze_expr(*k);
  }
  if ((s.name == "RANUNI" || s.name == "RANNOR") && call.kids.size() != 2)
    diags_.add(1012, s.line, s.column, s.name, "2");
  if ((s.name == "SYMPUT" || s.name == "SYMPUTX") && call.kids.size() != 2)
    diags_.add(1012, s.line, s.column, s.name, "2");
  if (s.name == "STREAMINIT" && call.kids.size() != 1)
    diags_.add(1012, s.line, s.column, s.name, "1");
  s.abort_code = routine;
  s.args = std::move(call.kids);
}

void Compiler::analyze_body(StmtList& body) {
  for (auto& s : body) analyze_stmt(*s);
}

// The message is given once per compiler object: a deeply nested program would otherwise repeat it
// for many of its branches.
void Compiler::report_too_deep(int line, int column) {
  if (!too_deep_reported_) diags_.add(1031, line, column);
  too_deep_reported_ = true;
}

// Labels are numbered in the order they are met, and the first definition of a duplicate stays in
// force. The number is also the index of the label's place in label_places.
void Compiler::declare_labels(const Stmt& s) {
  for (const std::string& l : s.labels) {
    if (scope_->labels.count(l)) {
      diags_.add(1010, s.line, s.column, l);
      continue;
    }
    scope_->labels[l] = static_cast<int>(scope_->label_places.size());
    scope_->label_places.push_back(place_of(s));
  }
}

// Variables are declared as the walk meets them, so the order of the steps inside each case
// decides their order in the program, and with it what name--name ranges contain.
void Compiler::analyze_stmt(Stmt& s) {
  DepthGuard guard(depth_);
  if (guard.too_deep()) return report_too_deep(s.line, s.column);
  declare_labels(s);
  switch (s.kind) {
    case StmtKind::Assign:
      // The value goes first so that a new target can take its type and length from it.
      analyze_expr(*s.rhs);
      analyze_target(*s.lhs, s.rhs.get());
      break;
    case StmtKind::Sum: {
      analyze_expr(*s.rhs);
      Expr zero;
      analyze_target(*s.lhs, &zero);
      if (s.lhs->kind == ExprKind::Name && s.lhs->symbol >= 0) {
        Symbol& v = scope_->symbols[s.lhs->symbol];
        if (v.is_char) {
          diags_.add(1013, s.line, s.column, s.lhs->text);
        } else if (!v.retained) {
          // The total of a sum statement is carried over and starts at 0. A variable that is
          // already retained is left alone, so RETAIN T 100 followed by T + 1 starts from 100.
          v.retained = true;
          scope_->num_initial.push_back({s.lhs->symbol, 0.0});
        }
      }
      scope_->referenced[std::max(0, s.lhs->symbol)] = 1;
      break;
    }
    case StmtKind::If:
      // An ELSE IF chain is walked in a loop, so a long chain does not recurse per link.
      for (Stmt* p = &s;;) {
        analyze_expr(*p->rhs);
        if (p->then_branch) analyze_stmt(*p->then_branch);
        Stmt* e = p->else_branch.get();
        if (!e) break;
        if (e->kind != StmtKind::If) {
          analyze_stmt(*e);
          break;
        }
        // The next link does not pass through analyze_stmt, so its labels have to be declared
        // here.
        declare_labels(*e);
        p = e;
      }
      break;
    case StmtKind::SubsetIf:
      analyze_expr(*s.rhs);
      break;
    case StmtKind::Do: {
      // Start, stop and step are analyzed before the index is declared, so a variable first met in
      // them precedes the index in declaration order.
      for (auto& sp : s.do_specs) {
        analyze_expr(*sp.start);
        if (sp.stop) analyze_expr(*sp.stop);
        if (sp.by) analyze_expr(*sp.by);
      }
      if (s.do_index) {
        for (auto& sp : s.do_specs)
          if (sp.start->is_char || (sp.stop && sp.stop->is_char)) {
            diags_.add(1013, sp.start->line, sp.start->column, "the DO index");
            break;
          }
        Expr num;
        analyze_target(*s.do_index, &num);
        if (s.do_index->is_char) diags_.add(1013, s.line, s.column, s.do_index->text);
      }
      if (s.do_while) analyze_expr(*s.do_while);
      // A plain DO group is not a loop and adds 0 to the depth, so LEAVE and CONTINUE inside it
      // need an enclosing loop. UNTIL is analyzed after the body, where it stands in the order of
      // execution.
      bool loop = s.do_index || s.do_while || s.do_until;
      loop_depth_ += loop;
      analyze_body(s.body);
      loop_depth_ -= loop;
      if (s.do_until) analyze_expr(*s.do_until);
      break;
    }
    case StmtKind::Select:
      if (s.rhs) analyze_expr(*s.rhs);
      for (auto& w : s.body) {
        for (auto& v : w->args) {
          analyze_expr(*v);
          // Without a SELECT expression there is nothing to compare the WHEN values with, so their
          // type is not checked.
          if (s.rhs && v->is_char != s.rhs->is_char) diags_.add(1013, v->line, v->column, "WHEN");
        }
        if (w->then_branch) analyze_stmt(*w->then_branch);
      }
      break;
    case StmtKind::Goto:
    case StmtKind::Link:
      // The label may be defined further down, so the reference is noted and checked by
      // finish_scope after the whole body.
      scope_->label_refs.push_back({s.name, place_of(s)});
      break;
    case StmtKind::Return:
      if (s.rhs) {
        if (!fn_ || fn_->def->is_subroutine) diags_.add(1022, s.line, s.column, "RETURN value");
        analyze_expr(*s.rhs);
      }
      break;
    case StmtKind::Call:
      analyze_call_statement(s);
      break;
    case StmtKind::Leave:
    case StmtKind::Continue:
      if (loop_depth_ == 0)
        diags_.add(1019, s.line, s.column, s.kind == StmtKind::Leave ? "LEAVE" : "CONTINUE");
      break;
    case StmtKind::Put:
      for (PutItem& it : s.put_items) {
        if (it.expr) analyze_expr(*it.expr);
        if ((it.kind == PutItem::Value || it.kind == PutItem::Named) && it.format.given)
          (void)check_format(it.format, it.expr->is_char, it.line, it.column);  // a diagnostic
      }
      break;
    case StmtKind::Array:
      analyze_array(s);
      break;
    case StmtKind::Length:
    case StmtKind::Retain:
    case StmtKind::Format:
    case StmtKind::Label:
    case StmtKind::Attrib:
      analyze_declare(s);
      break;
    case StmtKind::Keep:
    case StmtKind::Drop: {
      std::vector<std::string> names, spellings;
      expand_vars(s.vars, names, spellings);
      for (std::size_t i = 0; i < names.size(); ++i) {
        int sym = lookup_or_declare(names[i], spellings[i], place_of(s));
        (s.kind == StmtKind::Keep ? scope_->symbols[sym].kept : scope_->symbols[sym].dropped) =
            true;
      }
      break;
    }
    case StmtKind::Outargs:
      if (!fn_ || !fn_->def->is_subroutine) {
        diags_.add(1022, s.line, s.column, "OUTARGS");
        break;
      }
      // Checks that the names are parameters and stores nothing: is_outarg reads the statement
      // again when a call is analyzed.
      for (auto& v : s.vars) {
        bool found = false;
        for (auto& p : fn_->def->params) found |= p.name == v.name;
        if (!found) diags_.add(1030, v.line, v.column, v.name);
      }
      break;
    case StmtKind::Struct: {
      int type = -1;
      for (std::size_t i = 0; i < structs_.size(); ++i)
        if (structs_[i].name == s.type_name) type = static_cast<int>(i);
      if (type < 0) {
        diags_.add(1033, s.line, s.column, s.type_name);
        break;
      }
      if (scope_->unit != 0) {
        diags_.add(1022, s.line, s.column, "STRUCT");
        break;
      }
      for (auto& v : s.vars) {
        // Instances share one set of names with variables. A name already taken is reported and
        // gets no slot, and the other names of the statement go on.
        if (scope_->names.count(v.name) || scope_->instances.count(v.name)) {
          diags_.add(1016, v.line, v.column, v.name);
          continue;
        }
        scope_->instances[v.name] = type;
        scope_->instance_slot[v.name] = next_slot_;
        instance_slots.push_back({v.name, next_slot_});
        ++next_slot_;
      }
      break;
    }
    case StmtKind::Function:
      break;
    case StmtKind::DataStep:
      analyze_data_statement(s);
      break;
    default:
      break;
  }
}

// Must run after the whole body has been walked, or a jump to a later label would be reported as
// undefined.
void Compiler::finish_scope(Scope& scope) {
  for (auto& ref : scope.label_refs)
    if (!scope.labels.count(ref.first)) diags_.add(1009, ref.second.line, ref.second.column, ref.first);
}

// Sets the scope and function that the other methods work on. The caller must have filled in
// scope.unit beforehand, since declare uses it to decide whether names may refer to external
// storage.
void Compiler::analyze_unit(StmtList& body, Scope& scope, UserFunction* fn) {
  scope_ = &scope;
  fn_ = fn;
  loop_depth_ = 0;
  if (fn) {
    for (const Param& p : fn->def->params) {
      if (scope.names.count(p.name)) {
        diags_.add(1016, p.line, p.column, p.name);
        continue;
      }
      // Parameters are declared ahead of the body so that its statements find them with their
      // declared types. A character parameter has room for 1024 bytes, and each one counts as
      // assigned because the call gives it a value.
      int s = declare(p.name, p.name, p.is_char, p.is_char ? 1024 : 8, Place{p.line, p.column});
      scope.assigned[s] = 1;
    }
  } else {
    // Declared first, so in a fresh scope they become symbols 0 and 1. Marked automatic, they stay
    // out of _ALL_ and name ranges; marked retained, they are not cleared with the ordinary
    // variables at each iteration.
    int n = declare("_N_", "_N_", false, 8, Place{});
    int e = declare("_ERROR_", "_ERROR_", false, 8, Place{});
    scope.symbols[n].automatic = scope.symbols[e].automatic = true;
    scope.symbols[n].retained = scope.symbols[e].retained = true;
    scope.assigned[n] = scope.assigned[e] = 1;
    declare_external_arrays();
  }
  if (fn) collect_resized_arrays(body);
  analyze_body(body);
  finish_scope(scope);
}

}  // namespace qor::platform::language
