// The code generator: lowers the annotated program tree to register bytecode. Variables own
// fixed registers; temporaries are allocated as a stack per statement; numeric constants live
// in registers after the temporaries (a first pass over each unit finds how many temporaries it
// needs, a second emits the final code). Jumps go to labels resolved at the end of the unit.
#include <cstring>

#include "host/missing.h"
#include "platform/language/compiler_internal.h"
#include "platform/language/functions.h"
#include "platform/language/put_formats.h"

namespace qor::platform::language {
namespace {
Place place_of(const Expr& e) { return Place{e.line, e.column}; }
Place place_of(const Stmt& s) { return Place{s.line, s.column}; }

// Ops listed here keep their target label in operand a until generate_unit swaps it for an
// instruction position. DoTest also jumps but keeps its label in d, so it is left out and resolved
// separately. A new jumping op must be handled in one of the two places, or its label number would
// remain in the final code as if it were a position.
bool is_jump(Op op) {
  return op == Op::Jmp || op == Op::Loop || op == Op::Jt || op == Op::Jf || op == Op::Link;
}
}  // namespace

int Compiler::emit(Op op, int a, int b, int c, int d, Place at, int flags) {
  Instr in{op, static_cast<std::uint16_t>(flags), a, b, c, d};
  unit_->code.push_back(in);
  unit_->places.push_back(at.line ? at : at_);
  // Operations that may write storage outside the frame (or run code that does).
  switch (op) {
    case Op::StoreX: case Op::SStoreX: case Op::AStore: case Op::SAStore: case Op::Call:
    case Op::CallN: case Op::UCall: case Op::DataIo: case Op::Link:
      // After one of these ops a shadow register may hold an outdated copy, so the next read of an
      // external variable has to emit a fresh LoadX. An op added later that can change external
      // storage belongs in this list too.
      forget_external_values();
      break;
    default:
      break;
  }
  return static_cast<int>(unit_->code.size()) - 1;
}

// Reads external storage through a shadow register, so repeated reads in straight-line code cost
// one load. Reading the same slot and offset twice without dest emits LoadX once; the second call
// just returns the register. The result is a shared copy, not a scratch register the caller may
// write to.
int Compiler::external_value(int slot, int offset, int dest, Place at) {
  // The size is taken before the insertion, so a new pair gets the next free index. The pair is
  // registered even when the value goes straight to dest, because the first pass must count the
  // shadow registers the second one lays out.
  auto [it, added] = shadow_index_.emplace(std::make_pair(slot, offset),
                                           static_cast<int>(shadow_index_.size()));
  if (added) shadow_loaded_.push_back(0);
  int reg = shadow_base_ + it->second;
  if (!shadow_loaded_[it->second]) {
    // With a destination and nothing cached, the value is loaded directly there, which saves a
    // Mov. The shadow is not marked as loaded, since its register was never written.
    if (dest >= 0) {
      emit(Op::LoadX, dest, slot, offset, 0, at);
      return dest;
    }
    emit(Op::LoadX, reg, slot, offset, 0, at);
    shadow_loaded_[it->second] = 1;
  }
  if (dest >= 0 && dest != reg) {
    emit(Op::Mov, dest, reg);
    return dest;
  }
  return reg;
}

// Clears only the loaded flags. The slot-to-register assignments stay, so a later read reloads
// into the same register and the number of shadows does not grow.
void Compiler::forget_external_values() {
  std::fill(shadow_loaded_.begin(), shadow_loaded_.end(), 0);
}

// A label is an index into label_pc_, with -1 meaning not placed yet. Jumps can therefore name a
// label before its position is known.
int Compiler::new_label() {
  label_pc_.push_back(-1);
  return static_cast<int>(label_pc_.size()) - 1;
}

// Binds the label to the position of the next instruction to be emitted. A value loaded on the
// path that falls through may not have been loaded on a path that jumps here, so none of the
// cached ones can be kept.
void Compiler::place_label(int label) {
  label_pc_[label] = static_cast<int>(unit_->code.size());
  forget_external_values();  // control may arrive here from elsewhere
}

// Hands out the next register above the unit's numeric variables and records the high-water mark.
// Registers are released by resetting temp_top_ to a saved value, so anything taken after that
// save is up for reuse. With 10 variables and two temporaries in use, the next one is register 12.
int Compiler::temp() {
  int r = scope_->n_numeric + temp_top_++;
  temp_max_ = std::max(temp_max_, temp_top_);
  return r;
}

// Works like temp() for the separate set of string registers, which has no variables at its bottom
// and therefore starts at 0.
int Compiler::stemp() {
  int r = stemp_top_++;
  stemp_max_ = std::max(stemp_max_, stemp_top_);
  return r;
}

// Gives equal constants one shared register. The lookup uses the bit pattern rather than numeric
// comparison, so 0 and -0 stay apart and a NaN can still be found again, which == could not do.
// The table survives from the first pass to the second, so a constant keeps its index and only
// const_base_ changes.
int Compiler::konst(double v) {
  std::uint64_t bits = double_bits(v);
  auto it = const_cells_.find(bits);
  int idx;
  if (it != const_cells_.end()) {
    idx = it->second;
  } else {
    idx = static_cast<int>(const_values_.size());
    const_values_.push_back(v);
    const_cells_[bits] = idx;
  }
  return const_base_ + idx;
}

// Returns the index of an equal string if the program's pool already has one, and appends
// otherwise. The pool is shared by the units, so a later unit can reuse text added by an earlier
// one. The search is linear in the size of the pool.
int Compiler::string_const(const std::string& s) {
  auto& pool = prog_->strings;
  for (std::size_t i = 0; i < pool.size(); ++i)
    if (pool[i] == s) return static_cast<int>(i);
  pool.push_back(s);
  return static_cast<int>(pool.size()) - 1;
}

int Compiler::format_index(const FormatSpec& f) {
  prog_->formats.push_back(f);
  return static_cast<int>(prog_->formats.size()) - 1;
}

// Records where an implicit conversion happens, at most once per number and place, and gathers the
// places under one note per number. In this file 17 goes with text to number and 19 with number to
// text.
void Compiler::note_conversion(int number, Place at) {
  if (!layout_known_) return;  // notes are taken in the final pass only
  if (conv_seen_.count({number * 100000 + at.line, at.column})) return;
  conv_seen_[{number * 100000 + at.line, at.column}] = true;
  for (CompileNote& n : notes_)
    if (n.number == number) {
      n.places.push_back(at);
      return;
    }
  notes_.push_back(CompileNote{number, {at}, {}});
}

// ---- expressions ----

int Compiler::num_value(Expr& e, int dest) {
  if (!e.is_char) return num_expr(e, dest);
  int s = str_expr(e);
  int r = dest >= 0 ? dest : temp();
  emit(Op::S2N, r, s, 0, 0, place_of(e));
  note_conversion(17, place_of(e));
  return r;
}

// The text counterpart of num_value: a numeric expression is evaluated first and then turned into
// text in a new string register.
int Compiler::str_value(Expr& e) {
  if (e.is_char) return str_expr(e);
  int r = num_expr(e);
  int s = stemp();
  emit(Op::N2S, s, r, 0, 0, place_of(e));
  note_conversion(19, place_of(e));
  return s;
}

// Folds the subscripts into one linear index, last dimension varying fastest. Each subscript goes
// through AIdx, which gets the array and the dimension number. If a 3 by 4 array has AIdx results
// 1 and 2, the index is 1 * 4 + 2 = 6. The extent of the first dimension never enters the product.
int Compiler::array_index(Expr& e) {
  const ArrayInfo& a = prog_->arrays[e.symbol];
  int lin = -1;
  for (std::size_t d = 0; d < e.kids.size(); ++d) {
    int v = num_value(*e.kids[d]);
    int t = temp();
    bool resizable = a.resizable >= 0;
    emit(Op::AIdx, t, v, e.symbol, static_cast<int>(d), place_of(e),
         resizable ? kResizableIndex : 0);
    if (lin < 0) {
      // The first AIdx result doubles as the accumulator. It is a temporary taken just above, so
      // Mul and Add can overwrite it without touching a variable.
      lin = t;
    } else {
      // A resizable array's extent can change at run time, so it is read from the register that
      // holds it. Otherwise the extent known now is used as a constant.
      emit(Op::Mul, lin, lin, resizable ? a.extent_cells[d] : konst(a.extent[d]));
      emit(Op::Add, lin, lin, t);
    }
  }
  return lin;
}

// One numeric operator of a chain: left is the register of its left operand's value.
int Compiler::binary_step(Expr& e, int left, int dest) {
  Place at = place_of(e);
  Expr& rgt = *e.kids[1];
  // Squaring becomes a multiplication of the left register by itself. The exponent is then never
  // evaluated and takes no constant register.
  if (e.op == OpCode::Pow && rgt.kind == ExprKind::Number && rgt.num == 2) {
    int r = dest >= 0 ? dest : temp();
    emit(Op::Mul, r, left, left, 0, at);
    return r;
  }
  int b = num_value(rgt);
  int r = dest >= 0 ? dest : temp();
  Op op;
  switch (e.op) {
    case OpCode::Plus: op = Op::Add; break;
    case OpCode::Minus: op = Op::Sub; break;
    case OpCode::Mul: op = Op::Mul; break;
    case OpCode::Div: op = Op::Div; break;
    case OpCode::Pow: op = Op::Pow; break;
    case OpCode::Min: op = Op::MinOp; break;
    case OpCode::Max: op = Op::MaxOp; break;
    case OpCode::And: op = Op::And; break;
    case OpCode::Or: op = Op::Or; break;
    default: op = Op::Add; break;
  }
  emit(op, r, left, b, 0, at);
  return r;
}

// Generates a numeric expression and returns the register with its value. Variables, fixed array
// elements and constants come back as their own registers when no dest is given, so the caller
// must treat the result as read-only. Unresolved symbols give the missing-value constant, which
// keeps a usable register flowing to the caller.
int Compiler::num_expr(Expr& e, int dest) {
  DepthGuard guard(depth_);
  if (guard.too_deep()) {
    report_too_deep(e.line, e.column);
    // The error is already reported; returning a valid register lets the callers finish normally.
    // The depth counter is shared with str_expr and gen_stmt, so mixed nesting counts as a whole.
    return konst(missing_value());
  }
  auto out = [&]() { return dest >= 0 ? dest : temp(); };
  Place at = place_of(e);
  switch (e.kind) {
    case ExprKind::Number: {
      int k = konst(e.num);
      if (dest >= 0 && dest != k) {
        emit(Op::Mov, dest, k);
        return dest;
      }
      return k;
    }
    case ExprKind::Name: {
      if (e.symbol < 0) return konst(missing_value());
      const Symbol& s = scope_->symbols[e.symbol];
      if (s.external_slot >= 0) return external_value(s.external_slot, s.external_offset, dest, at);
      if (dest >= 0 && dest != s.cell) {
        emit(Op::Mov, dest, s.cell);
        return dest;
      }
      return s.cell;
    }
    case ExprKind::Index: {
      if (e.symbol < 0) return konst(missing_value());
      // Target 3 marks an element already tied to one cell, whose position in the cells list is in
      // num. It is read like a plain variable, with no index arithmetic and no ALoad.
      if (e.target == 3) {
        int cell = prog_->arrays[e.symbol].cells[static_cast<int>(e.num)];
        if (dest >= 0 && dest != cell) {
          emit(Op::Mov, dest, cell);
          return dest;
        }
        return cell;
      }
      int idx = array_index(e);
      int r = out();
      emit(Op::ALoad, r, idx, e.symbol, 0, at);
      return r;
    }
    case ExprKind::Field: {
      if (e.symbol < 0) return konst(missing_value());
      // For a field, symbol is the external slot, num picks the structure and target picks the
      // field in it. The read shares its cache with external variables at the same slot and
      // offset.
      const auto& f = structs_[static_cast<int>(e.num)].fields[e.target];
      return external_value(e.symbol, f.offset, dest, at);
    }
    case ExprKind::Unary: {
      // Unary plus adds no instruction of its own, but a character operand is still converted by
      // num_value.
      if (e.op == OpCode::Plus) return num_value(*e.kids[0], dest);
      int v = num_value(*e.kids[0]);
      int r = out();
      emit(e.op == OpCode::Minus ? Op::Neg : Op::Not, r, v, 0, 0, at);
      return r;
    }
    case ExprKind::Binary: {
      // A chain of numeric operators (a sum of many terms) is generated in a loop, innermost
      // first, with the code one call per operator would give.
      std::vector<Expr*> chain{&e};
      // Follows left operands down and stops at a character expression, which num_value then
      // converts as a whole.
      for (Expr* l = e.kids[0].get(); l->kind == ExprKind::Binary && !l->is_char;
           l = l->kids[0].get())
        chain.push_back(l);
      int a = num_value(*chain.back()->kids[0]);
      // Only the outermost operator, at index 0, may write to dest. In x = a + b + x an earlier
      // write of a + b to x would destroy the operand still to be read. For a - b - c the loop
      // does a - b into a temporary, then subtracts c into dest.
      for (std::size_t i = chain.size(); i-- > 0;) a = binary_step(*chain[i], a, i == 0 ? dest : -1);
      return a;
    }
    // A chain such as 1 < x < 10 becomes two comparisons joined by And: the first result is kept
    // in acc, the second goes to a temporary, and the And writes to dest. The middle operand
    // belongs to both pairs, so its code is generated twice.
    case ExprKind::Compare: {
      int acc = -1;
      int n = static_cast<int>(e.ops.size());
      for (int i = 0; i < n; ++i) {
        Expr& l = *e.kids[i];
        Expr& rgt = *e.kids[i + 1];
        // Text comparison needs text on both sides. With one numeric side the other is converted
        // to a number and compared as such.
        bool chars = l.is_char && rgt.is_char;
        int a = chars ? str_expr(l) : num_value(l);
        int b = chars ? str_expr(rgt) : num_value(rgt);
        int r = (i == n - 1 && acc < 0) ? out() : temp();
        Op op;
        switch (e.ops[i]) {
          case OpCode::Eq: op = chars ? Op::SEq : Op::Eq; break;
          case OpCode::Ne: op = chars ? Op::SNe : Op::Ne; break;
          case OpCode::Lt: op = chars ? Op::SLt : Op::Lt; break;
          case OpCode::Le: op = chars ? Op::SLe : Op::Le; break;
          case OpCode::Gt: op = chars ? Op::SGt : Op::Gt; break;
          default: op = chars ? Op::SGe : Op::Ge; break;
        }
        emit(op, r, a, b, 0, at);
        if (acc < 0) {
          acc = r;
        } else {
          int t = i == n - 1 ? out() : temp();
          emit(Op::And, t, acc, r, 0, at);
          acc = t;
        }
      }
      return acc;
    }
    // Splits the list into texts and numeric lo/hi pairs stored in the program, and the
    // instruction refers to them by index. The index is taken before the operand is generated, so
    // a nested IN inside the operand simply gets a later one.
    case ExprKind::In: {
      InSet set;
      for (const InItem& it : e.in_items) {
        if (it.is_string) {
          set.texts.push_back(it.text);
        } else {
          set.lo.push_back(it.lo);
          set.hi.push_back(it.hi);
        }
      }
      prog_->in_sets.push_back(std::move(set));
      int idx = static_cast<int>(prog_->in_sets.size()) - 1;
      Expr& v = *e.kids[0];
      // A negated test needs two instructions, so the raw result goes to a temporary and only the
      // Not writes to dest.
      int r = e.negated ? temp() : out();
      if (v.is_char) emit(Op::InStr, r, str_expr(v), idx, 0, at);
      else emit(Op::InNum, r, num_expr(v), idx, 0, at);
      if (e.negated) {
        int t = out();
        emit(Op::Not, t, r, 0, 0, at);
        return t;
      }
      return r;
    }
    case ExprKind::Call:
      if (e.symbol < 0) return konst(missing_value());
      return gen_call(e, dest, false);
    case ExprKind::String:
      break;
  }
  return konst(missing_value());
}

// Generates a character expression into a string register. Unlike num_expr, which may return a
// variable's own cell, the reads of constants, variables, array elements and fields here load into
// a new register. An unresolved symbol yields a single blank.
int Compiler::str_expr(Expr& e) {
  DepthGuard guard(depth_);
  if (guard.too_deep()) {
    report_too_deep(e.line, e.column);
    int blank = stemp();
    emit(Op::SLoadK, blank, string_const(" "));
    return blank;
  }
  Place at = place_of(e);
  switch (e.kind) {
    case ExprKind::String: {
      int s = stemp();
      emit(Op::SLoadK, s, string_const(e.text), 0, 0, at);
      return s;
    }
    case ExprKind::Name: {
      int s = stemp();
      if (e.symbol < 0) {
        emit(Op::SLoadK, s, string_const(" "));
        return s;
      }
      const Symbol& v = scope_->symbols[e.symbol];
      if (v.external_slot >= 0) emit(Op::SLoadX, s, v.external_slot, v.external_offset, v.length, at);
      else emit(Op::SLoadV, s, v.cell, v.length, 0, at);
      return s;
    }
    case ExprKind::Index: {
      int s = stemp();
      if (e.symbol < 0) {
        emit(Op::SLoadK, s, string_const(" "));
        return s;
      }
      const ArrayInfo& a = prog_->arrays[e.symbol];
      if (e.target == 3) {
        emit(Op::SLoadV, s, a.cells[static_cast<int>(e.num)], a.length, 0, at);
        return s;
      }
      int idx = array_index(e);
      emit(Op::SALoad, s, idx, e.symbol, 0, at);
      return s;
    }
    case ExprKind::Field: {
      int s = stemp();
      if (e.symbol < 0) {
        emit(Op::SLoadK, s, string_const(" "));
        return s;
      }
      const auto& f = structs_[static_cast<int>(e.num)].fields[e.target];
      emit(Op::SLoadX, s, e.symbol, f.offset, f.length, at);
      return s;
    }
    case ExprKind::Binary: {
      // A long concatenation is generated in a loop, innermost part first.
      std::vector<Expr*> chain{&e};
      for (Expr* l = e.kids[0].get(); l->kind == ExprKind::Binary && l->is_char;
           l = l->kids[0].get())
        chain.push_back(l);
      int a = str_value(*chain.back()->kids[0]);
      // The register of the leftmost operand collects the whole result. For a || b || c it first
      // receives a || b and is then extended with c, so the chain needs no register for
      // intermediate results.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        int b = str_value(*(*it)->kids[1]);
        emit(Op::SCat, a, a, b, 0, place_of(**it));
      }
      return a;
    }
    case ExprKind::Call:
      if (e.symbol < 0) {
        int s = stemp();
        emit(Op::SLoadK, s, string_const(" "));
        return s;
      }
      return gen_call(e, -1, true);
    default: {
      // a numeric expression used as text
      return str_value(e);
    }
  }
}

// Chooses how a function call is lowered. Target 1 is a user function, 4 an installed one and 7 an
// array bound; otherwise symbol indexes the library table. Common numeric functions get an
// instruction of their own, and the rest go through a CallSite that lists argument registers and
// the destination.
int Compiler::gen_call(Expr& e, int dest, bool want_char) {
  if (e.target == 1) return gen_user_call(e, dest, want_char, nullptr);
  if (e.target == 4) return gen_installed_call(e, dest);
  if (e.target == 7) return gen_array_bound(e, dest);
  const LibraryFunction& f = library_function(e.symbol);
  Place at = place_of(e);
  if (!e.is_char && e.kids.size() == 1 && !e.kids[0]->is_char) {
    // Count_ stands for no match here, so another name falls through to the general call below.
    Op op = Op::Count_;
    if (e.text == "LOG") op = Op::Log;
    else if (e.text == "EXP") op = Op::Exp;
    else if (e.text == "SQRT") op = Op::Sqrt;
    else if (e.text == "ABS") op = Op::Abs;
    else if (e.text == "PROBNORM") op = Op::NormCdf;
    if (op != Op::Count_) {
      int v = num_value(*e.kids[0]);
      int r = dest >= 0 ? dest : temp();
      emit(op, r, v, 0, 0, at);
      return r;
    }
  }
  if (e.text == "MOD" && !e.is_char && e.kids.size() == 2 && !e.kids[0]->is_char &&
      !e.kids[1]->is_char) {
    int x = num_value(*e.kids[0]);
    int y = num_value(*e.kids[1]);
    int r = dest >= 0 ? dest : temp();
    emit(Op::Mod, r, x, y, 0, at);
    return r;
  }
  CallSite site;
  site.function = e.symbol;
  int ntypes = static_cast<int>(std::strlen(f.arg_types));
  for (std::size_t i = 0; i < e.kids.size(); ++i) {
    Expr& k = *e.kids[i];
    // The last type letter covers any further arguments: with types "nc" and four arguments the
    // letters are n, c, c, c. An empty type string is treated as 'a', which leaves the argument in
    // its own type.
    char t = ntypes ? f.arg_types[std::min<int>(static_cast<int>(i), ntypes - 1)] : 'a';
    CallArg a;
    if (k.is_format) {
      a.is_char = true;
      a.reg = stemp();
      // A format argument is not evaluated; its text is passed as a string constant.
      emit(Op::SLoadK, a.reg, string_const(k.text));
    } else if (t == 'c' || (t == 'a' && k.is_char)) {
      a.is_char = true;
      a.reg = str_value(k);
    } else {
      a.reg = num_value(k);
    }
    site.args.push_back(a);
  }
  site.dest_char = e.is_char;
  site.dest = e.is_char ? stemp() : (dest >= 0 ? dest : temp());
  // Numbers in and a number out: the direct call without character arguments.
  bool numeric = !site.dest_char && site.args.size() <= kMaxDirectArgs;
  for (const CallArg& a : site.args) numeric = numeric && !a.is_char;
  // The site is added only after its arguments are generated. Nested calls have added theirs by
  // then, so the last entry belongs to this call, and both the index below and calls.back() rely
  // on that.
  prog_->calls.push_back(std::move(site));
  emit(numeric ? Op::CallN : Op::Call, static_cast<int>(prog_->calls.size()) - 1, 0, 0, 0, at);
  return prog_->calls.back().dest;
}

// Calls a user function by its unit number. Each argument is converted to the type of its
// parameter, and the loop stops at the shorter of the two lists. The result register is text or
// numeric according to the function's definition, not the type of the calling expression.
int Compiler::gen_user_call(Expr& e, int dest, bool want_char, Stmt* call_stmt) {
  UserFunction& f = functions_[e.symbol];
  Place at = place_of(e);
  CallSite site;
  site.function = f.unit;
  for (std::size_t i = 0; i < e.kids.size() && i < f.def->params.size(); ++i) {
    Expr& k = *e.kids[i];
    const Param& p = f.def->params[i];
    CallArg a;
    a.is_char = p.is_char;
    a.reg = p.is_char ? str_value(k) : num_value(k);
    // Only a CALL statement passes call_stmt. There, an argument that is a plain variable of the
    // parameter's type is handed to out_place together with its CallArg; an expression, or a
    // variable needing conversion, has no matching place to offer.
    if (call_stmt && k.kind == ExprKind::Name && k.symbol >= 0 && k.is_char == p.is_char) {
      out_place(scope_->symbols[k.symbol], a);
    }
    site.args.push_back(a);
  }
  bool ch = f.def->returns_char;
  site.dest_char = ch;
  site.dest = ch ? stemp() : (dest >= 0 ? dest : temp());
  prog_->calls.push_back(std::move(site));
  emit(Op::UCall, static_cast<int>(prog_->calls.size()) - 1, 0, 0, 0, at);
  return prog_->calls.back().dest;
}

// ---- statements ----

void Compiler::gen_store_num(Expr& lhs, int reg, Place at) {
  switch (lhs.kind) {
    case ExprKind::Name: {
      if (lhs.symbol < 0) return;
      const Symbol& s = scope_->symbols[lhs.symbol];
      if (s.is_char) {
        int sr = stemp();
        emit(Op::N2S, sr, reg, 0, 0, at);
        note_conversion(19, at);
        gen_store_str(lhs, sr, at);
        return;
      }
      // Nothing is emitted when the value was already computed in the variable's own cell.
      if (s.external_slot >= 0) emit(Op::StoreX, reg, s.external_slot, s.external_offset, 0, at);
      else if (s.cell != reg) emit(Op::Mov, s.cell, reg, 0, 0, at);
      return;
    }
    case ExprKind::Index: {
      if (lhs.symbol < 0) return;
      if (prog_->arrays[lhs.symbol].is_char) {
        int sr = stemp();
        emit(Op::N2S, sr, reg, 0, 0, at);
        note_conversion(19, at);
        gen_store_str(lhs, sr, at);
        return;
      }
      // Subscripts of the target are evaluated here, after the value to be stored is already in
      // its register.
      int idx = array_index(lhs);
      emit(Op::AStore, reg, idx, lhs.symbol, 0, place_of(lhs));
      return;
    }
    case ExprKind::Field: {
      if (lhs.symbol < 0) return;
      const auto& f = structs_[static_cast<int>(lhs.num)].fields[lhs.target];
      if (f.is_char) {
        int sr = stemp();
        emit(Op::N2S, sr, reg, 0, 0, at);
        emit(Op::SStoreX, sr, lhs.symbol, f.offset, f.length, at);
        return;
      }
      emit(Op::StoreX, reg, lhs.symbol, f.offset, 0, at);
      return;
    }
    default:
      return;
  }
}

// The mirror of gen_store_num: a numeric target gets an S2N into a temporary and is then stored
// there. Text stores carry the length of the target, except for array elements, where the
// instruction names the array instead.
void Compiler::gen_store_str(Expr& lhs, int sreg, Place at) {
  switch (lhs.kind) {
    case ExprKind::Name: {
      if (lhs.symbol < 0) return;
      const Symbol& s = scope_->symbols[lhs.symbol];
      if (!s.is_char) {
        int r = temp();
        emit(Op::S2N, r, sreg, 0, 0, at);
        note_conversion(17, at);
        gen_store_num(lhs, r, at);
        return;
      }
      if (s.external_slot >= 0) emit(Op::SStoreX, sreg, s.external_slot, s.external_offset, s.length, at);
      else emit(Op::SStore, s.cell, sreg, s.length, 0, at);
      return;
    }
    case ExprKind::Index: {
      if (lhs.symbol < 0) return;
      if (!prog_->arrays[lhs.symbol].is_char) {
        int r = temp();
        emit(Op::S2N, r, sreg, 0, 0, at);
        note_conversion(17, at);
        gen_store_num(lhs, r, at);
        return;
      }
      int idx = array_index(lhs);
      emit(Op::SAStore, sreg, idx, lhs.symbol, 0, place_of(lhs));
      return;
    }
    case ExprKind::Field: {
      if (lhs.symbol < 0) return;
      const auto& f = structs_[static_cast<int>(lhs.num)].fields[lhs.target];
      if (!f.is_char) {
        int r = temp();
        emit(Op::S2N, r, sreg, 0, 0, at);
        emit(Op::StoreX, r, lhs.symbol, f.offset, 0, at);
        return;
      }
      emit(Op::SStoreX, sreg, lhs.symbol, f.offset, f.length, at);
      return;
    }
    default:
      return;
  }
}

// For an ordinary assignment the right side is evaluated before the target. A local numeric
// variable is the fast case, because its cell can serve as the destination of the expression
// itself.
void Compiler::gen_assign(Expr& lhs, Expr& rhs, Place at) {
  if (lhs.kind == ExprKind::Call && lhs.text == "SUBSTR") {
    // SUBSTR(var, pos, len) = value: var = SUBSTR=(var, pos, len, value)
    int index = -1;
    find_function("SUBSTR=", &index);
    CallSite site;
    site.function = index;
    Expr& var = *lhs.kids[0];
    // The whole current value of the variable is read, modified by the library function and stored
    // back in full. If the variable is an array element, its subscripts are therefore evaluated
    // twice, once for the read and once for the store. An omitted length is passed as missing.
    site.args.push_back(CallArg{true, str_value(var)});
    site.args.push_back(CallArg{false, num_value(*lhs.kids[1])});
    site.args.push_back(
        CallArg{false, lhs.kids.size() > 2 ? num_value(*lhs.kids[2]) : konst(missing_value())});
    site.args.push_back(CallArg{true, str_value(rhs)});
    site.dest_char = true;
    site.dest = stemp();
    prog_->calls.push_back(std::move(site));
    emit(Op::Call, static_cast<int>(prog_->calls.size()) - 1, 0, 0, 0, at);
    gen_store_str(var, prog_->calls.back().dest, at);
    return;
  }
  bool target_char = lhs.is_char;
  if (lhs.kind == ExprKind::Name && lhs.symbol >= 0) {
    const Symbol& s = scope_->symbols[lhs.symbol];
    if (!s.is_char && s.external_slot < 0) {
      // With the cell as destination, y = a + b becomes a single Add into y. The Mov below covers
      // results that come back in another register.
      int r = num_value(rhs, s.cell);
      if (r != s.cell) emit(Op::Mov, s.cell, r, 0, 0, at);
      return;
    }
    // Once the symbol is resolved, its declared type decides the conversion, in place of the flag
    // on the expression.
    target_char = s.is_char;
  }
  if (target_char) gen_store_str(lhs, str_value(rhs), at);
  else gen_store_num(lhs, num_value(rhs), at);
}

// Jumps to label when the truth of cond equals jump_if, and falls through otherwise. Values cached
// while evaluating cond remain usable on the path that falls through, because no label is placed
// here.
void Compiler::gen_cond_jump(Expr& cond, bool jump_if, int label) {
  int r = num_value(cond);
  emit(jump_if ? Op::Jt : Op::Jf, label, r);
}

// A group without index, WHILE or UNTIL is just its body. It is not entered in loops_, so LEAVE
// and CONTINUE inside it act on the enclosing loop. Otherwise WHILE is tested before the body and
// UNTIL after it.
void Compiler::gen_do(Stmt& s) {
  if (!s.do_index && !s.do_while && !s.do_until) {
    gen_body(s.body);
    return;
  }
  int saved = temp_top_, ssaved = stemp_top_;
  int lexit = new_label(), lcont = new_label();
  if (!s.do_index) {
    int ltop = new_label();
    place_label(ltop);
    if (s.do_while) gen_cond_jump(*s.do_while, false, lexit);
    loops_.push_back({lcont, lexit});
    gen_body(s.body);
    loops_.pop_back();
    place_label(lcont);
    // The body has moved at_ to its own statements, so it is set back to the DO statement for the
    // instructions that close the loop.
    at_ = place_of(s);
    if (s.do_until) gen_cond_jump(*s.do_until, true, lexit);
    emit(Op::Loop, ltop);
    place_label(lexit);
    temp_top_ = saved;
    stemp_top_ = ssaved;
    return;
  }
  Expr& index = *s.do_index;
  int i = index.symbol >= 0 ? scope_->symbols[index.symbol].cell : temp();
  bool external = index.symbol >= 0 && scope_->symbols[index.symbol].external_slot >= 0;
  // An external index is worked on in a temporary and written back whenever the loop changes it. A
  // local index is stepped directly in its own cell.
  if (external) i = temp();
  // These registers must outlive the body. They are taken before it is generated, so temporaries
  // of the inner statements lie above them and are released without disturbing them.
  int stop = temp(), by = temp();
  int n = static_cast<int>(s.do_specs.size());
  // With several specifications, as in do i = 1, 5 to 7, the body is generated once and state
  // holds the number of the one that is running. A single specification needs no such register.
  int state = n > 1 ? temp() : -1;
  int ltest = new_label(), lnext = new_label();
  std::vector<int> entry(n), after(n);
  for (int j = 0; j < n; ++j) entry[j] = new_label(), after[j] = new_label();
  for (int j = 0; j < n; ++j) {
    DoSpec& sp = s.do_specs[j];
    place_label(entry[j]);
    int st = temp_top_, sst = stemp_top_;
    int r = num_value(*sp.start, i);
    if (r != i) emit(Op::Mov, i, r);
    if (sp.stop) {
      int q = num_value(*sp.stop, stop);
      if (q != stop) emit(Op::Mov, stop, q);
      int b = sp.by ? num_value(*sp.by, by) : konst(1);
      if (b != by) emit(Op::Mov, by, b);
      emit(Op::DoInit, i, stop, by, 0, place_of(s));
    } else {
      // A lone value is treated as a range ending at itself with step 1, so the test passes once.
      // For i = 3 the registers are i = 3, stop = 3, by = 1.
      emit(Op::Mov, stop, i);
      emit(Op::Mov, by, konst(1));
    }
    if (state >= 0) emit(Op::Mov, state, konst(j));
    if (external) emit(Op::StoreX, i, scope_->symbols[index.symbol].external_slot,
                       scope_->symbols[index.symbol].external_offset);
    // Start, stop and step now sit in the reserved registers, so the scratch registers used to
    // compute them can be reused by the next specification.
    temp_top_ = st;
    stemp_top_ = sst;
    // The last specification sits directly before the test and falls into it; the earlier ones
    // have to jump over those in between.
    if (j + 1 < n) emit(Op::Jmp, ltest);
  }
  place_label(ltest);
  emit(Op::DoTest, i, stop, by, lnext, place_of(s));
  if (s.do_while) gen_cond_jump(*s.do_while, false, lexit);
  loops_.push_back({lcont, lexit});
  gen_body(s.body);
  loops_.pop_back();
  // CONTINUE lands here, so it still goes through the UNTIL test and the increment. UNTIL comes
  // before the increment, so do i = 1 to 10 until(i = 3) leaves i at 3.
  place_label(lcont);
  at_ = place_of(s);
  if (s.do_until) gen_cond_jump(*s.do_until, true, lexit);
  // The body may have assigned to the external index, so its current value is fetched before
  // stepping and the sum is written back after it.
  if (external) emit(Op::LoadX, i, scope_->symbols[index.symbol].external_slot,
                     scope_->symbols[index.symbol].external_offset);
  emit(Op::Add, i, i, by, 0, place_of(s));
  if (external) emit(Op::StoreX, i, scope_->symbols[index.symbol].external_slot,
                     scope_->symbols[index.symbol].external_offset);
  emit(Op::Loop, ltest);
  place_label(lnext);
  // The current range is used up. Comparing state with each number finds which specification was
  // running and jumps to the code that follows it.
  if (n > 1) {
    int t = temp();
    for (int j = 0; j < n; ++j) {
      emit(Op::Eq, t, state, konst(j));
      emit(Op::Jt, after[j], t);
    }
  }
  for (int j = 0; j < n; ++j) {
    place_label(after[j]);
    // Undoes the step added after a lone value. For do i = 3 the index reached 4 before the test
    // ended it, and the subtraction leaves 3 behind. Ranges with a stop value keep the stepped
    // index.
    if (!s.do_specs[j].stop) {
      emit(Op::Sub, i, i, by);
      if (external) emit(Op::StoreX, i, scope_->symbols[index.symbol].external_slot,
                         scope_->symbols[index.symbol].external_offset);
    }
    emit(Op::Jmp, j + 1 < n ? entry[j + 1] : lexit);
  }
  place_label(lexit);
  temp_top_ = saved;
  stemp_top_ = ssaved;
}

// Tests the WHEN clauses in order and runs the first that matches, since each action ends with a
// jump to the end. With a subject the clause values are compared to it; without one each value is
// a condition in its own right.
void Compiler::gen_select(Stmt& s) {
  int saved = temp_top_, ssaved = stemp_top_;
  int lend = new_label();
  int subject = -1;
  bool subject_char = s.rhs && s.rhs->is_char;
  if (s.rhs) subject = subject_char ? str_expr(*s.rhs) : num_value(*s.rhs);
  if (subject >= 0 && !subject_char) {
    // keep the subject in its own register while the clauses run
    int t = temp();
    emit(Op::Mov, t, subject);
    subject = t;
  }
  bool has_otherwise = false;
  for (auto& w : s.body) {
    int lact = new_label(), lnext = new_label();
    if (w->kind == StmtKind::When) {
      for (auto& v : w->args) {
        int st = temp_top_, sst = stemp_top_;
        at_ = place_of(*v);
        if (subject >= 0) {
          int t = temp();
          if (subject_char) emit(Op::SEq, t, subject, str_value(*v));
          else emit(Op::Eq, t, subject, num_value(*v));
          emit(Op::Jt, lact, t);
        } else {
          gen_cond_jump(*v, true, lact);
        }
        // The comparison result has been used by the jump, so each value of a clause starts from
        // the same registers.
        temp_top_ = st;
        stemp_top_ = sst;
      }
      // Reached when no value of this clause matched. OTHERWISE has no test, so control falls
      // directly into its action.
      emit(Op::Jmp, lnext);
    } else {
      has_otherwise = true;
    }
    place_label(lact);
    if (w->then_branch) gen_stmt(*w->then_branch);
    emit(Op::Jmp, lend);
    place_label(lnext);
  }
  // With no OTHERWISE, reaching this point means that no clause matched. The flag 1 sets this
  // Abort apart from the one made for an ABORT statement, which passes no flags.
  if (!has_otherwise) emit(Op::Abort, 0, 0, 0, 0, place_of(s), 1);
  place_label(lend);
  temp_top_ = saved;
  stemp_top_ = ssaved;
}

// Brackets the items between PutBegin and PutEnd and releases the registers of each item before
// the next. The printing details of a value are stored in a PutSpec, and the instruction carries
// its index.
void Compiler::gen_put(Stmt& s) {
  emit(Op::PutBegin);
  bool hold = false;
  for (PutItem& it : s.put_items) {
    int st = temp_top_, sst = stemp_top_;
    Place at{it.line, it.column};
    switch (it.kind) {
      case PutItem::Text:
        emit(Op::PutText, string_const(it.text), 0, 0, 0, at);
        break;
      case PutItem::Value:
      case PutItem::Named: {
        PutSpec put_spec;
        Expr& e = *it.expr;
        // The first condition that holds decides: named output wins over a column range, and a
        // column range over a format. A format written together with a column range is still
        // recorded below.
        put_spec.mode = it.kind == PutItem::Named ? PutSpec::Named
                    : it.col_from              ? PutSpec::Column
                    : it.format.given          ? PutSpec::Formatted
                                               : PutSpec::List;
        put_spec.col_from = it.col_from;
        put_spec.col_to = it.col_to;
        if (it.format.given) {
          // A format on the item takes precedence over the variable's own. When only the variable
          // has one, the mode stays List although a format index is set.
          put_spec.format = format_index(it.format);
        } else if (e.kind == ExprKind::Name && e.symbol >= 0 &&
                   scope_->symbols[e.symbol].format.given) {
          put_spec.format = format_index(scope_->symbols[e.symbol].format);
        }
        if (put_spec.mode == PutSpec::Named) {
          std::string name = e.kind == ExprKind::Name && e.symbol >= 0
                                 ? scope_->symbols[e.symbol].display
                                 : it.text;
          put_spec.name = string_const(name + "=");
        }
        prog_->puts.push_back(put_spec);
        int idx = static_cast<int>(prog_->puts.size()) - 1;
        if (e.is_char) emit(Op::PutStr, str_expr(e), idx, 0, 0, at);
        else emit(Op::PutNum, num_expr(e), idx, 0, 0, at);
        break;
      }
      case PutItem::AllNamed:
        emit(Op::PutAll, 0, 0, 0, 0, at);
        break;
      case PutItem::AtCol:
        emit(Op::PutAt, num_value(*it.expr), 0, 0, 0, at);
        break;
      case PutItem::Plus:
        emit(Op::PutPlus, num_value(*it.expr), 0, 0, 0, at);
        break;
      case PutItem::NewLine:
        emit(Op::PutNewLine);
        break;
      case PutItem::Hold:
        // Only remembered here and passed on by PutEnd, so the place of the hold item in the list
        // makes no difference.
        hold = true;
        break;
    }
    temp_top_ = st;
    stemp_top_ = sst;
  }
  emit(Op::PutEnd, hold ? 1 : 0);
}

// Lowers CALL statements. A negative abort_code selects the kind: -2 is an installed routine and
// -1 a user one. The remaining names are matched one by one, and a name or argument count that
// fits none of them produces no code.
void Compiler::gen_call_statement(Stmt& s) {
  if (s.abort_code == -2) {
    Expr call = call_of(s);
    call.target = 4;
    call.symbol = installed_index(s.name);
    gen_installed_call(call, -1);
    // The arguments go back into the statement because generate_unit walks the same tree twice.
    // Without this the second pass would find none, and its code would differ from what the first
    // pass measured.
    s.args = std::move(call.kids);
    return;
  }
  if (s.abort_code == -1) {
    Expr call = call_of(s);
    auto it = function_index_.find(s.name);
    // The name must already be a key of function_index_ when code is generated, as the iterator is
    // used without a test.
    call.symbol = it->second;
    call.target = 1;
    gen_user_call(call, -1, false, &s);
    s.args = std::move(call.kids);
    return;
  }
  Place at = place_of(s);
  const std::string& r = s.name;
  if (r == "MISSING") {
    for (auto& a : s.args) {
      if (a->is_char) {
        int sr = stemp();
        emit(Op::SLoadK, sr, string_const(""));
        gen_store_str(*a, sr, at);
      } else {
        gen_store_num(*a, konst(missing_value()), at);
      }
    }
    return;
  }
  // Adds a call site for a library routine looked up by name. The arguments must already be in
  // registers, and dest_char is left as it is, so dest is a numeric register.
  auto lib_call = [&](const char* fname, std::vector<CallArg> args, int dest) {
    int index = -1;
    find_function(fname, &index);
    CallSite site;
    site.function = index;
    site.args = std::move(args);
    site.dest = dest;
    prog_->calls.push_back(std::move(site));
    emit(Op::Call, static_cast<int>(prog_->calls.size()) - 1, 0, 0, 0, at);
  };
  if (r == "SYMPUT" || r == "SYMPUTX") {
    if (s.args.size() != 2) return;
    // The two arguments are built in separate statements, which fixes the order in which their
    // code is emitted. The name is passed as text, while the value keeps its own type.
    CallArg name{true, str_value(*s.args[0])};
    CallArg value = s.args[1]->is_char ? CallArg{true, str_value(*s.args[1])}
                                       : CallArg{false, num_value(*s.args[1])};
    lib_call(r == "SYMPUT" ? "CALL SYMPUT" : "CALL SYMPUTX", {name, value}, temp());
    return;
  }
  int id_place = -1;
  // Gives the position of the argument that receives the outcome, or a negative number if the
  // routine is not of this kind. Those receiving arguments are not passed to the call; they are
  // stored to afterwards.
  int rc_place = publish_result_place(r, static_cast<int>(s.args.size()), &id_place);
  if (rc_place >= 0) {
    std::vector<CallArg> args;
    for (int i = 0; i < static_cast<int>(s.args.size()); ++i) {
      if (i == rc_place || i == id_place) continue;
      Expr& a = *s.args[static_cast<std::size_t>(i)];
      args.push_back(a.is_char ? CallArg{true, str_value(a)} : CallArg{false, num_value(a)});
    }
    int result = temp();
    std::string fname = "CALL " + r;
    lib_call(fname.c_str(), std::move(args), result);
    // When there is an id argument, it takes the result of the call and the other one is set to 0.
    // Otherwise the result goes to the return-code argument itself.
    if (id_place >= 0) {
      gen_store_num(*s.args[static_cast<std::size_t>(id_place)], result, at);
      gen_store_num(*s.args[static_cast<std::size_t>(rc_place)], konst(0), at);
    } else {
      gen_store_num(*s.args[static_cast<std::size_t>(rc_place)], result, at);
    }
    return;
  }
  if (r == "STREAMINIT") {
    if (s.args.size() == 1) lib_call("CALL STREAMINIT", {CallArg{false, num_value(*s.args[0])}}, temp());
    return;
  }
  // The call form returns the random number through its second argument. A further call then
  // fetches a number that is stored back into the seed argument.
  if ((r == "RANUNI" || r == "RANNOR") && s.args.size() == 2) {
    int seed = num_value(*s.args[0]);
    int x = temp();
    lib_call(r == "RANUNI" ? "RANUNI" : "RANNOR", {CallArg{false, seed}}, x);
    gen_store_num(*s.args[1], x, at);
    int ns = temp();
    lib_call("CALL SEED", {}, ns);
    // A seed written as a constant or a larger expression has nowhere to be stored, so only a
    // variable or an array element is updated.
    if (s.args[0]->kind == ExprKind::Name || s.args[0]->kind == ExprKind::Index)
      gen_store_num(*s.args[0], ns, at);
  }
}

void Compiler::gen_body(StmtList& body) {
  for (auto& s : body) gen_stmt(*s);
}

// Binds the user labels attached to a statement to the current position. The check for a negative
// entry keeps a label at its first position if it is met again.
void Compiler::place_statement_labels(const Stmt& s) {
  for (const std::string& l : s.labels) {
    auto it = scope_->labels.find(l);
    if (it != scope_->labels.end()) {
      int lab = user_label_ids_[it->second];
      if (label_pc_[lab] < 0) place_label(lab);
    }
  }
}

// Generates one statement and returns the register stacks to where they stood. Temporaries
// therefore never outlive their statement, and values needed across several of them must be held
// by the enclosing statement, as gen_do and gen_select do.
void Compiler::gen_stmt(Stmt& s) {
  DepthGuard guard(depth_);
  if (guard.too_deep()) return report_too_deep(s.line, s.column);
  place_statement_labels(s);
  at_ = place_of(s);
  int saved = temp_top_, ssaved = stemp_top_;
  switch (s.kind) {
    case StmtKind::Assign:
      gen_assign(*s.lhs, *s.rhs, place_of(*s.lhs));
      break;
    case StmtKind::Sum: {
      // The current value and the amount to add are brought into two temporaries and summed into a
      // third. Storing through gen_store_num lets the target be external, an array element or
      // character.
      int a = temp(), b = temp();
      int v = num_value(*s.lhs, a);
      if (v != a) emit(Op::Mov, a, v);
      v = num_value(*s.rhs, b);
      if (v != b) emit(Op::Mov, b, v);
      int sum = temp();
      emit(Op::SumAdd, sum, a, b);
      gen_store_num(*s.lhs, sum, place_of(s));
      break;
    }
    case StmtKind::If: {
      // An ELSE IF chain is generated in a loop, with the code one call per link would give.
      std::vector<int> ends;
      // For if A, else if B, else S: a false A jumps to the test of B, a false B jumps to S, and
      // each taken branch ends with a jump to its own end label. All the end labels are bound to
      // the same position after the last link.
      for (Stmt* p = &s;;) {
        int lelse = new_label(), lend = new_label();
        gen_cond_jump(*p->rhs, false, lelse);
        // The jump has consumed the condition, so the branch can reuse its registers.
        temp_top_ = saved;
        stemp_top_ = ssaved;
        if (p->then_branch) gen_stmt(*p->then_branch);
        if (p->else_branch) emit(Op::Jmp, lend);
        place_label(lelse);
        ends.push_back(lend);
        Stmt* e = p->else_branch.get();
        if (!e || e->kind != StmtKind::If) {
          if (e) gen_stmt(*e);
          break;
        }
        // The nested IF is handled by this loop and not by gen_stmt, so its labels and source
        // place have to be set here.
        place_statement_labels(*e);
        at_ = place_of(*e);
        p = e;
      }
      for (auto it = ends.rbegin(); it != ends.rend(); ++it) place_label(*it);
      break;
    }
    case StmtKind::SubsetIf: {
      int lcont = new_label();
      // A true condition skips the Delete; a false one runs into it.
      gen_cond_jump(*s.rhs, true, lcont);
      emit(Op::Delete);
      place_label(lcont);
      break;
    }
    case StmtKind::Do:
      gen_do(s);
      break;
    case StmtKind::Select:
      gen_select(s);
      break;
    case StmtKind::Goto:
    case StmtKind::Link: {
      auto it = scope_->labels.find(s.name);
      if (it != scope_->labels.end())
        emit(s.kind == StmtKind::Goto ? Op::Loop : Op::Link, user_label_ids_[it->second]);
      break;
    }
    case StmtKind::Return:
      // A value is returned only inside a function, converted to the function's return type. In
      // the main unit fn_ is null and a plain Return is emitted.
      if (s.rhs && fn_) {
        if (fn_->def->returns_char) emit(Op::RetStr, str_value(*s.rhs));
        else emit(Op::RetNum, num_value(*s.rhs));
      } else {
        emit(Op::Return);
      }
      break;
    case StmtKind::Call:
      gen_call_statement(s);
      break;
    case StmtKind::Stop:
      emit(Op::Stop);
      break;
    case StmtKind::Abort:
      emit(Op::Abort, s.abort_code);
      break;
    case StmtKind::Delete:
      emit(Op::Delete);
      break;
    case StmtKind::Leave:
      // loops_ ends with the innermost loop. Outside a loop the statement generates nothing.
      if (!loops_.empty()) emit(Op::Jmp, loops_.back().exit);
      break;
    case StmtKind::Continue:
      if (!loops_.empty()) emit(Op::Jmp, loops_.back().cont);
      break;
    case StmtKind::Put:
      gen_put(s);
      break;
    case StmtKind::File:
      emit(Op::File, s.name == "PRINT" ? 1 : 0);
      break;
    case StmtKind::DataStep:
      gen_data_statement(s);
      break;
    default:
      break;  // declarations generate no code
  }
  temp_top_ = saved;
  stemp_top_ = ssaved;
}

// Generates a unit twice over the same tree. The first pass finds the number of temporaries and
// shadow registers and collects the constants; the second repeats the work with the real register
// numbers. Both passes must make the same choices, because the second is laid out with the counts
// of the first.
void Compiler::generate_unit(StmtList& body, Scope& scope, UserFunction* fn, CodeUnit& unit) {
  scope_ = &scope;
  fn_ = fn;
  // The sizes of the shared pools on entry. Each pass cuts the pools back to them, which removes
  // the first pass's entries but leaves those of earlier units alone.
  std::size_t strings0 = prog_->strings.size(), formats0 = prog_->formats.size(),
              puts0 = prog_->puts.size(), calls0 = prog_->calls.size(),
              insets0 = prog_->in_sets.size();
  const_cells_.clear();
  const_values_.clear();
  int temps_needed = 0;
  for (int pass = 0; pass < 2; ++pass) {
    unit.code.clear();
    unit.places.clear();
    prog_->strings.resize(strings0);
    prog_->formats.resize(formats0);
    prog_->puts.resize(puts0);
    prog_->calls.resize(calls0);
    prog_->in_sets.resize(insets0);
    unit_ = &unit;
    layout_known_ = pass == 1;
    // Registers: variables, temporaries, the loaded values of external variables, constants.
    if (pass == 0) shadow_index_.clear(), shadow_loaded_.clear();
    forget_external_values();
    int shadows = static_cast<int>(shadow_index_.size());
    // The first pass uses provisional bases far above the variables and temporaries, so registers
    // of different kinds do not coincide in comparisons such as dest != k. With 10 variables, 4
    // temporaries and 2 shadows, the second pass puts temporaries at 10 to 13, shadows at 14 and
    // 15, and constants from 16.
    shadow_base_ = pass == 0 ? (1 << 23) : scope.n_numeric + temps_needed;
    const_base_ = pass == 0 ? (1 << 24) : scope.n_numeric + temps_needed + shadows;
    temp_top_ = temp_max_ = stemp_top_ = stemp_max_ = 0;
    label_pc_.clear();
    loops_.clear();
    user_label_ids_.assign(scope.label_places.size(), 0);
    // User labels get their ids before any code is generated, in the same order in both passes.
    for (auto& id : user_label_ids_) id = new_label();
    at_ = Place{};
    gen_body(body);
    // Ends the unit for control that runs off the end of the body: a function returns the missing
    // value or a text constant, and the main unit halts.
    if (fn) {
      if (fn->def->returns_char) {
        int sr = stemp();
        emit(Op::SLoadK, sr, string_const(""));
        emit(Op::RetStr, sr);
      } else {
        emit(Op::RetNum, konst(missing_value()));
      }
    } else {
      emit(Op::Halt);
    }
    temps_needed = temp_max_;
  }
  // Resolve jumps.
  for (std::size_t pc = 0; pc < unit.code.size(); ++pc) {
    Instr& in = unit.code[pc];
    if (is_jump(in.op)) in.a = label_pc_[in.a];
    else if (in.op == Op::DoTest) in.d = label_pc_[in.d];
  }
  // Runs after the jumps are resolved, so it sees instruction positions and no label numbers.
  fuse_pairs(unit);
  // Initial registers: variables missing (or their retained value), temporaries, the loaded
  // values of external variables, constants.
  int shadows = static_cast<int>(shadow_index_.size());
  int nregs = scope.n_numeric + temps_needed + shadows + static_cast<int>(const_values_.size());
  unit.num_init.assign(nregs, missing_value());
  // The order of the registers here has to match the bases of the second pass, or constants would
  // be read from the wrong registers. Explicit initial values replace the missing value in the
  // variables' cells.
  for (auto& [sym, v] : scope.num_initial) unit.num_init[scope.symbols[sym].cell] = v;
  for (std::size_t k = 0; k < const_values_.size(); ++k)
    unit.num_init[scope.n_numeric + temps_needed + shadows + k] = const_values_[k];
  unit.chr_init.assign(scope.chr_bytes, ' ');
  for (auto& [sym, text] : scope.chr_initial) {
    const Symbol& s = scope.symbols[sym];
    // Text longer than the variable is cut and shorter text keeps the blanks already there: "abc"
    // gives "ab" at length 2, and at length 5 it is followed by two blanks.
    std::memcpy(unit.chr_init.data() + s.cell, text.data(),
                std::min<std::size_t>(text.size(), s.length));
  }
  unit.str_regs = stemp_max_ + 1;
  unit.resizable_arrays = scope.resizable;
  if (fn) {
    unit.name = fn->name;
    unit.is_subroutine = fn->def->is_subroutine;
    unit.returns_char = fn->def->returns_char;
    unit.return_length = fn->def->length;
    for (std::size_t i = 0; i < fn->def->params.size(); ++i) {
      // Parameter i is taken to be symbol i, so the parameters must be the first symbols of the
      // function's scope, in declaration order.
      const Symbol& s = scope.symbols[i];
      unit.param_cells.push_back(s.cell);
      unit.param_char.push_back(s.is_char);
      unit.param_len.push_back(s.length);
      unit.param_out.push_back(is_outarg(*fn->def, fn->def->params[i].name));
    }
  } else {
    for (auto& [name, id] : scope.labels)
      prog_->labels.push_back(LabelEntry{name, label_pc_[user_label_ids_[id]]});
  }
}

// Registers the functions, analyzes the units, then generates code for them. Analysis of all units
// comes first, so errors from several of them can be reported together and no code is generated if
// there are any. The result is null in that case.
std::shared_ptr<Program> Compiler::compile(ProgramTree& tree) {
  prog_ = std::make_shared<Program>();
  int errors0 = diags_.count();
  // User functions first: their names are known to the whole program.
  for (auto& f : tree.functions) {
    // A name already used by an earlier function or by the library is reported and that definition
    // is skipped. The earlier meaning stays in force.
    if (function_index_.count(f->name) || find_function(f->name)) {
      diags_.add(1029, f->line, f->column, f->name);
      continue;
    }
    UserFunction uf;
    uf.name = f->name;
    uf.def = f.get();
    uf.scope = std::make_unique<Scope>();
    function_index_[f->name] = static_cast<int>(functions_.size());
    functions_.push_back(std::move(uf));
  }
  Scope main_scope;
  main_scope.unit = 0;
  analyze_unit(tree.main, main_scope, nullptr);
  for (std::size_t i = 0; i < functions_.size(); ++i) {
    // The main program is unit 0, so function i becomes unit i + 1. The numbers are set before any
    // code is generated, which lets a function be called by a unit that comes before it.
    functions_[i].unit = static_cast<int>(i) + 1;
    functions_[i].scope->unit = static_cast<int>(i) + 1;
    analyze_unit(functions_[i].def->body, *functions_[i].scope, &functions_[i]);
  }
  // Compared with the count on entry, so errors already present before this call do not count
  // against the program.
  if (diags_.count() > errors0) return nullptr;
  // Variables that are read but never given a value.
  for (std::size_t i = 0; i < main_scope.symbols.size(); ++i) {
    const Symbol& s = main_scope.symbols[i];
    // Automatic and external variables are left out, as they can have a value without an
    // assignment in the program.
    if (main_scope.referenced[i] && !main_scope.assigned[i] && !s.automatic &&
        s.external_slot < 0)
      notes_.push_back(CompileNote{23, {main_scope.first_use[i]}, main_scope.display[i]});
  }
  prog_->units.resize(functions_.size() + 1);
  generate_unit(tree.main, main_scope, nullptr, prog_->units[0]);
  for (std::size_t i = 0; i < functions_.size(); ++i)
    generate_unit(functions_[i].def->body, *functions_[i].scope, &functions_[i],
                  prog_->units[i + 1]);
  prog_->symbols = main_scope.symbols;
  prog_->units[0].name = "_MAIN_";
  // Both names are expected in the main scope after analysis, since their cells are recorded for
  // use at run time.
  prog_->n_symbol = main_scope.symbols[main_scope.names["_N_"]].cell;
  prog_->error_symbol = main_scope.symbols[main_scope.names["_ERROR_"]].cell;
  int slots = next_slot_;
  // Externals may have slot numbers beyond next_slot_, so the count covers the highest one: a
  // highest slot of 6 needs 7 slots.
  for (const auto& x : externals_) slots = std::max(slots, x.slot + 1);
  prog_->external_slots = slots;
  // Comes last because it is given the whole program, with its units, symbols and slot count
  // filled in.
  compile_native_runs(*prog_);
  return prog_;
}

}  // namespace qor::platform::language
