// Routine vector 139, the compile side: sessions (cmpints, cmpends), statements pushed one at
// a time (cmpprss, with the method statements when the session has a parse callback), the
// checks of installed functions, symbols, structures and data vectors, and compiling (cmppdv).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/log.h"
#include "host/missing.h"
#include "platform/compsession/vector139_state.h"

namespace qor {
namespace {

using platform::language::CompileSession;
using platform::language::Diagnostics;
using platform::language::Expr;
using platform::language::ExprKind;
using platform::language::ExternalField;
using platform::language::InstalledFunction;
using platform::language::Stmt;
using platform::language::StmtKind;

// Upper bounds that cmpprss hands to put_text as the room. A caller's smaller CMPTEXT capacity
// wins over them, while a capacity of 0 means the caller's buffer must hold this many bytes.
constexpr int kMessageCapacity = 2048;
constexpr int kErrorCapacity = 1024;

// Copies as much of s as fits and sets the length. The terminating zero is written only when a
// byte is left over: with a capacity of 4, "abcd" fills the buffer without one, so readers must go
// by length.
void put_text(CMPTEXT* t, const std::string& s, int room) {
  if (!t || !t->text) return;
  int cap = t->capacity ? std::min<int>(t->capacity, room) : room;
  int n = std::min<int>(static_cast<int>(s.size()), cap);
  std::memcpy(t->text, s.data(), n);
  if (n < cap) t->text[n] = 0;
  t->length = static_cast<std::uint16_t>(n);
}

// Empties a text before a call fills it. With capacity 0 the buffer itself is left alone and the
// zero length alone says that it is empty.
void clear_text(CMPTEXT* t) {
  if (!t) return;
  t->length = 0;
  if (t->text && t->capacity) t->text[0] = 0;
}

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The end of the first statement in text: the index of its semicolon outside quotes and
// comments, or npos when the text ends inside the statement.
std::size_t statement_end(const std::string& t) {
  // Holds the quote character while inside a literal, so the other kind of quote is plain text
  // there. A doubled quote needs no special case: in 'it''s' the second quote closes the literal
  // and the third opens it again at once.
  char quote = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      std::size_t e = t.find("*/", i + 2);
      if (e == std::string::npos) return std::string::npos;
      // Lands on the slash that closes the comment; the loop's own increment then steps past it.
      i = e + 1;
    } else if (c == ';') {
      return i;
    }
  }
  return std::string::npos;
}

// The text with its comments (/* ... */) blanked, line ends kept, so that the statement parser
// reads the statements alone and positions stay those of the text. *open (when given) tells
// whether a comment is still open at the end.
std::string without_comments(const std::string& t, bool* open = nullptr) {
  // Works on a copy of the same length and replaces characters one for one, so an index or column
  // in the result is also valid in t.
  std::string out = t;
  char quote = 0;
  bool comment = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    if (comment) {
      if (c == '*' && i + 1 < out.size() && out[i + 1] == '/') {
        out[i] = out[i + 1] = ' ';
        ++i;
        comment = false;
      } else if (c != '\n') {
        out[i] = ' ';
      }
    } else if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
      out[i] = out[i + 1] = ' ';
      ++i;
      // A comment still open at the end of t leaves this set. Everything after its start is
      // blanked apart from line ends, and the caller learns of it through open.
      comment = true;
    }
  }
  if (open) *open = comment;
  return out;
}

// Whether the text holds nothing but blanks and closed comments.
bool only_comments(const std::string& t) {
  bool open = false;
  std::string bare = without_comments(t, &open);
  // An open comment makes this false even though its text is blanked, because the following text
  // may still belong to it. cmpprss then keeps the text pending. An empty string gives true.
  return !open && bare.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

CMPSYM* cmp_new_symbol(CMPSTATE& st, CMPCOPYSTATE& cp, const std::string& upper, char cls,
                       char type) {
  // The address of s goes into by_name, into the linked list and out to callers, so st.symbols has
  // to keep its elements in place as it grows.
  CMPSYM& s = st.symbols.emplace_back();
  std::memset(&s, 0, sizeof s);
  int n = std::min<int>(static_cast<int>(upper.size()), sizeof s.name - 1);
  std::memcpy(s.name, upper.data(), n);
  s.name_len = n;
  s.cls = cls;
  s.type = type;
  s.length = 8;
  s.program = cp.pgm.get();
  // -1 marks a symbol that has no external slot. cmppdv fills the slot in when it binds the symbol
  // and later tests for a negative slot to find the program's own variables.
  s.slot = -1;
  // Variables, arrays, matrices and structure instances can be found by name and are listed.
  // Literals ('l') and temporaries ('t') made for argument checks get storage in st.symbols alone,
  // so neither a name lookup nor a walk of the list meets them.
  if (cls == 'v' || cls == 'a' || cls == 'm' || cls == 's') {
    cp.by_name[upper] = &s;
    // Appending at the tail keeps the list in order of creation, and cmppdv hands out slots in
    // that order.
    if (cp.tail) cp.tail->next = &s;
    else cp.pgm->symbols = &s;
    cp.tail = &s;
  }
  return &s;
}

namespace {

CMPSYM* new_symbol(CMPSTATE& st, CMPCOPYSTATE& cp, const std::string& upper, char cls, char type) {
  return cmp_new_symbol(st, cp, upper, cls, type);
}

// ---- checks of installed functions ----

// Visits every node after its operands; in a loop, as an operand chain may be very long.
void walk_expr(Expr& e, const std::function<void(Expr&)>& visit) {
  struct Frame {
    Expr* node;
    std::size_t next;  // the operand to enter next
  };
  // The explicit stack takes the place of recursion. For a + b * c the visits come in the order a,
  // b, c, the product, the sum.
  std::vector<Frame> stack{{&e, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.node->kids.size()) {
      // next is advanced before the push, because push_back may move the frames and leave f
      // dangling. That is also why the loop starts over at once instead of using f again.
      Expr* k = f.node->kids[f.next++].get();
      if (k) stack.push_back({k, 0});
      continue;
    }
    Expr* done = f.node;
    stack.pop_back();
    visit(*done);
  }
}

// Visits the expressions of a statement and of the statements nested in it. Nested statements are
// handled by recursion, so the call depth follows the nesting of the blocks, while walk_expr keeps
// long expressions off the call stack.
void walk_stmt(Stmt& s, const std::function<void(Expr&)>& visit) {
  for (Expr* e : {s.lhs.get(), s.rhs.get(), s.do_index.get(), s.do_while.get(), s.do_until.get()})
    if (e) walk_expr(*e, visit);
  for (auto& a : s.args)
    if (a) walk_expr(*a, visit);
  for (auto& d : s.do_specs)
    for (Expr* e : {d.start.get(), d.stop.get(), d.by.get()})
      if (e) walk_expr(*e, visit);
  for (auto& p : s.put_items)
    if (p.expr) walk_expr(*p.expr, visit);
  for (Stmt* b : {s.then_branch.get(), s.else_branch.get()})
    if (b) walk_stmt(*b, visit);
  for (auto& b : s.body)
    if (b) walk_stmt(*b, visit);
}

// Joins a chain of fields over a name, so field y over field x over name p gives p.x.y. If the
// chain starts at anything else, such as an array element, the empty result passes up unchanged
// and callers read it as "no name".
std::string dotted_name(const Expr& e) {
  if (e.kind == ExprKind::Name) return e.text;
  if (e.kind == ExprKind::Field && !e.kids.empty()) {
    std::string base = dotted_name(*e.kids[0]);
    return base.empty() ? base : base + "." + e.text;
  }
  return {};
}

// The symbol a check sees for one argument: the copy-0 symbol of a name (declared as a numeric
// variable, or character where the function declares a character argument), a literal, or a
// temporary for any other expression.
CMPSYM* argument_symbol(CMPSTATE& st, const CMPINSTALL& fn, int i, const Expr& e) {
  CMPCOPYSTATE& cp = *st.copies[0];
  std::string name = dotted_name(e);
  // Type 3 is the character type in a CMPTYPE. Arguments beyond the declared list count as
  // numeric.
  bool char_arg = i < static_cast<int>(fn.args.size()) && fn.args[i].type == 3;
  if (!name.empty()) {
    auto it = cp.by_name.find(name);
    // A symbol that exists already is returned as it stands, even if its type differs from the one
    // the function declares for this argument.
    if (it != cp.by_name.end()) return it->second;
    CMPSYM* s = new_symbol(st, cp, name, 'v', char_arg ? 'c' : 'n');
    if (char_arg) s->length = 32;
    return s;
  }
  if (e.kind == ExprKind::Number || e.kind == ExprKind::String) {
    CMPSYM* s = new_symbol(st, cp, e.kind == ExprKind::String ? e.text : std::string(), 'l',
                           e.kind == ExprKind::String ? 'c' : 'n');
    s->number = e.num;
    // The length is that of the whole literal, while the name field filled by cmp_new_symbol may
    // hold a shortened copy of a long string.
    s->length = e.kind == ExprKind::String ? static_cast<int>(e.text.size()) : 8;
    return s;
  }
  return new_symbol(st, cp, std::string(), 't', char_arg ? 'c' : 'n');
}

// Checks one call of an installed function: 0 accepts it, 1 refuses it. On acceptance one entry is
// added to fn.sites, so the entries stand in the order in which the calls were accepted.
int run_check(CMPSTATE& st, CMPINSTALL& fn, const std::string& name, std::vector<Expr*>& args,
              int line, int column) {
  int n = static_cast<int>(args.size());
  // The argument count is compared here just for functions with a declared count and no check of
  // their own. A check gets the actual count and decides for itself, and nargs 0 without a check
  // accepts any number of arguments.
  bool counted = fn.nargs == 0 || fn.check;
  if (!counted && n != fn.nargs) {
    xpmlog(platform::language::kCompilerMessageSet, 1012, line, column, name.c_str(),
           std::to_string(fn.nargs).c_str());
    return 1;
  }
  // The check can store a pointer of its own for this call through call.site. It stays null when
  // there is no check or the check leaves it alone, and a null is recorded as well.
  void* site = nullptr;
  if (fn.check) {
    std::vector<CMPSYM*> syms;
    for (int i = 0; i < n; ++i) syms.push_back(argument_symbol(st, fn, i, *args[i]));
    CMPCALL call{};
    call.name = fn.name.c_str();
    call.name_len = static_cast<int>(fn.name.size());
    call.user = fn.user;
    call.line = line;
    call.column = column;
    // st.nested is a depth, but the check is told just whether the call stands inside a
    // definition.
    call.nested = st.nested ? 1 : 0;
    call.site = &site;
    call.program = st.copies[0]->pgm.get();
    if (fn.check(&call, syms.data(), n) != 0) return 1;
  }
  fn.sites.push_back(site);
  return 0;
}

// Compares names exactly, so the caller passes the name in upper case, as cmpinst stores it. The
// result is null for a function that is not installed.
CMPINSTALL* find_install(CMPSTATE& st, const std::string& upper) {
  for (auto& f : st.installs)
    if (f->name == upper) return f.get();
  return nullptr;
}

// Adds a name once and keeps the order of first appearance. Empty names are dropped, so callers
// can pass the result of dotted_name without testing it.
void note_name(std::vector<std::string>& into, const std::string& n) {
  if (!n.empty() && std::find(into.begin(), into.end(), n) == into.end()) into.push_back(n);
}

// Notes the names a statement assigns, reads and declares as arrays (cmpvars). Names inside
// FUNCTION and SUBROUTINE definitions are the definitions' own.
void note_names(CMPSTATE& st, Stmt& s, bool top = true) {
  // Tested for the outermost statement alone; the recursive calls pass top as false. A FUNCTION
  // statement is named separately because st.nested goes up only after this function has run.
  if (top && (st.nested || s.kind == StmtKind::Function)) return;
  auto read = [&](Expr* e) {
    if (e) walk_expr(*e, [&](Expr& x) {
      if (x.kind == ExprKind::Name) note_name(st.names_read, x.text);
    });
  };
  if (s.kind == StmtKind::Array) note_name(st.names_array, s.name);
  if (s.kind == StmtKind::Assign && s.lhs) {
    read(s.rhs.get());
    // The operands of the target count as read, such as the subscript i in x[i] = 1. dotted_name
    // gives nothing for an array element, so in that case no assigned name is noted.
    for (auto& k : s.lhs->kids) read(k.get());
    note_name(st.names_assigned, dotted_name(*s.lhs));
  } else {
    read(s.lhs.get());
    read(s.rhs.get());
  }
  if (s.do_index) note_name(st.names_assigned, dotted_name(*s.do_index));
  for (Expr* e : {s.do_while.get(), s.do_until.get()}) read(e);
  for (auto& a : s.args) read(a.get());
  for (auto& d : s.do_specs)
    for (Expr* e : {d.start.get(), d.stop.get(), d.by.get()}) read(e);
  for (auto& p : s.put_items) read(p.expr.get());
  for (Stmt* b : {s.then_branch.get(), s.else_branch.get()})
    if (b) note_names(st, *b, false);
  for (auto& b : s.body)
    if (b) note_names(st, *b, false);
}

// ---- marks of the names a statement uses ----

// The copy-0 symbol of a name, made a variable of the copy when the session has none yet.
CMPSYM* marked_symbol(CMPSTATE& st, const std::string& upper, char cls, char type) {
  // Looks in three places in turn: the symbols copy 0 has already, the host's declaration
  // callback, and last a new symbol. cls and type matter for the second and third alone; a symbol
  // found by name keeps its own.
  CMPCOPYSTATE& cp = *st.copies[0];
  auto it = cp.by_name.find(upper);
  if (it != cp.by_name.end()) return it->second;
  // The session's host declares the names it knows (an engine variable of its own type).
  if (CMPDECLCB declare = st.params ? st.params->declaration_callback : nullptr)
    if (CMPSYM* s = declare(upper.data(), static_cast<int>(upper.size()), cls, type, st.params))
      return s;
  CMPSYM* s = new_symbol(st, cp, upper, cls, type);
  // Gives character variables more than the default of 8 bytes until the true length is known.
  // cmppdv replaces the value for unbound variables once the program is compiled.
  if (type == 'c') s->length = 200;
  return s;
}

// Sets one bit in one byte of a symbol's flags and creates the symbol if needed. Empty names and
// names over 128 characters, the limit cmpsymd also has, are passed over without an error.
void mark(CMPSTATE& st, const std::string& name, int byte, unsigned char bit, char type = 'n') {
  if (name.empty() || name.size() > 128) return;
  // A field of a structure instance marks the instance, which is no variable of its own.
  std::size_t dot = name.find('.');
  // If p is a structure instance, a use of p.x sets the bit on p and makes no symbol p.x. If p is
  // no instance, the whole dotted name becomes a variable, which cmppdv later gives storage.
  if (dot != std::string::npos) {
    auto it = st.copies[0]->by_name.find(name.substr(0, dot));
    if (it != st.copies[0]->by_name.end() && it->second->cls == 's') {
      it->second->flags[kSymExemptByte] |= kSymExempt;
      it->second->flags[byte] |= bit;
      return;
    }
  }
  marked_symbol(st, name, 'v', type)->flags[byte] |= bit;
}

// Tells an element reference from a function call when the parser delivers both as Call. The
// dimensions flag covers arrays the program declares itself, since mark_names gives those class
// 'v' and not 'a'.
bool is_array_symbol(CMPSTATE& st, const std::string& name) {
  auto it = st.copies[0]->by_name.find(name);
  if (it == st.copies[0]->by_name.end()) return false;
  const CMPSYM* s = it->second;
  return s->cls == 'a' || s->cls == 'm' || (s->flags[kSymExemptByte] & kSymDimensions);
}

void mark_reads(CMPSTATE& st, Expr* e) {
  if (!e) return;
  if (e->kind == ExprKind::Name) return mark(st, e->text, kSymMarkByte, kSymRead);
  if (e->kind == ExprKind::Field) {
    std::string n = dotted_name(*e);
    // Returning here keeps the base of a dotted name from being marked as a variable too. A field
    // over some other expression has no dotted name and falls through to its operands.
    if (!n.empty()) return mark(st, n, kSymMarkByte, kSymRead);
  }
  // For an element reference the array's name is marked and its subscripts follow in the loop
  // below. For a true function call just the arguments are marked, so function names do not turn
  // up as variables.
  if (e->kind == ExprKind::Index || (e->kind == ExprKind::Call && is_array_symbol(st, e->text)))
    mark(st, e->text, kSymMarkByte, kSymRead);
  for (auto& k : e->kids) mark_reads(st, k.get());
}

// The target of an assignment: a name, a dotted name, or an array element (whose subscripts
// are read).
void mark_target(CMPSTATE& st, Expr* e, char type, bool also_read) {
  if (!e) return;
  std::string n = e->kind == ExprKind::Index || e->kind == ExprKind::Call ? e->text
                                                                          : dotted_name(*e);
  if (e->kind == ExprKind::Index || e->kind == ExprKind::Call)
    for (auto& k : e->kids) mark_reads(st, k.get());
  // type has an effect only when this use creates the symbol; a later assignment of another type
  // does not change it.
  mark(st, n, kSymMarkByte, kSymWritten, type);
  if (also_read) mark(st, n, kSymMarkByte, kSymRead, type);
}

// Marks the names of a statement in copy 0: read, written, given an initial value, and the
// arrays it declares. The method checks of the engine read these marks through cmplstv.
void mark_names(CMPSTATE& st, Stmt& s, bool top = true) {
  if (top && (st.nested || s.kind == StmtKind::Function)) return;
  switch (s.kind) {
    // The target is taken as character when the value is a string literal by itself and as numeric
    // otherwise. This is a first guess for new symbols, which cmppdv corrects from the compiled
    // program for unbound variables.
    case StmtKind::Assign:
      mark_reads(st, s.rhs.get());
      mark_target(st, s.lhs.get(),
                  s.rhs && s.rhs->kind == ExprKind::String ? 'c' : 'n', false);
      break;
    case StmtKind::Sum:
      mark_reads(st, s.rhs.get());
      // A sum statement adds to its target, so the old value is used and the target is marked as
      // read as well as written.
      mark_target(st, s.lhs.get(), 'n', true);
      break;
    case StmtKind::Array: {
      // The program's own array: a variable of the copy with the dimensions mark (its storage
      // is the frame's, so it is not bound as an external array).
      CMPSYM* a = marked_symbol(st, s.name, 'v', s.is_char ? 'c' : 'n');
      a->flags[kSymExemptByte] |= kSymDimensions;
      // The arguments of an ARRAY statement count as its initial values. For the same reason they
      // are left out of the marking of reads further down.
      if (!s.args.empty()) a->flags[kSymMarkByte] |= kSymInitialised;
      break;
    }
    case StmtKind::Retain:
    case StmtKind::Length:
      for (auto& d : s.decls)
        for (auto& v : d.vars) {
          CMPSYM* sym = marked_symbol(st, v.name, 'v', d.is_char ? 'c' : 'n');
          // marked_symbol gives the type to new symbols alone, so a name that an earlier statement
          // made numeric is turned to character here.
          if (d.is_char) sym->type = 'c';
          if (s.kind == StmtKind::Retain && !d.initial.empty())
            sym->flags[kSymMarkByte] |= kSymInitialised;
        }
      break;
    default:
      mark_reads(st, s.lhs.get());
      mark_reads(st, s.rhs.get());
      break;
  }
  if (s.do_index) mark_target(st, s.do_index.get(), 'n', false);
  for (Expr* e : {s.do_while.get(), s.do_until.get()}) mark_reads(st, e);
  if (s.kind != StmtKind::Array)
    for (auto& a : s.args) mark_reads(st, a.get());
  for (auto& d : s.do_specs)
    for (Expr* e : {d.start.get(), d.stop.get(), d.by.get()}) mark_reads(st, e);
  for (auto& p : s.put_items) mark_reads(st, p.expr.get());
  for (Stmt* b : {s.then_branch.get(), s.else_branch.get()})
    if (b) mark_names(st, *b, false);
  for (auto& b : s.body)
    if (b) mark_names(st, *b, false);
}

// Notes the functions a statement calls and the one it defines. SOLVE and CALLSUBR call the
// function their quoted first argument names.
void note_calls(CMPSTATE& st, Stmt& s) {
  // Notes a called name, and for SOLVE and CALLSUBR also the function behind it: CALLSUBR('fit',
  // x) notes both CALLSUBR and FIT. A first argument that is not a string literal cannot be
  // resolved here, so just the outer name is noted.
  auto by_name = [&](const std::string& name, const std::vector<platform::language::ExprPtr>& a) {
    note_name(st.called, name);
    if ((name == "SOLVE" || name == "CALLSUBR") && !a.empty() && a[0] &&
        a[0]->kind == ExprKind::String)
      note_name(st.called, cmp_upper(a[0]->text.c_str(), -1));
  };
  if (s.kind == StmtKind::Function) note_name(st.defined, s.name);
  if (s.kind == StmtKind::Call) by_name(s.name, s.args);
  walk_stmt(s, [&](Expr& e) {
    if (e.kind == ExprKind::Call) by_name(e.text, e.kids);
  });
}

// Runs the check of every call of an installed function in a parsed statement.
int check_statement(CMPSTATE& st, const Stmt& cs, std::string& refused_name) {
  // The walkers take a mutable statement. The visitors used from here on only read it, so the
  // parser's tree stays as it was.
  Stmt& s = const_cast<Stmt&>(cs);
  int refused = 0;
  if (s.kind == StmtKind::Call) {
    if (CMPINSTALL* fn = find_install(st, s.name)) {
      std::vector<Expr*> args;
      for (auto& a : s.args) args.push_back(a.get());
      refused |= run_check(st, *fn, s.name, args, s.line, s.column);
      if (refused) refused_name = fn->name;
    }
  }
  walk_stmt(s, [&](Expr& e) {
    // Once a call is refused the remaining ones are skipped, so refused_name keeps the first
    // offender. Operands are visited first, which means that in y = f(g(x)) the call of g is
    // checked before that of f.
    if (e.kind != ExprKind::Call || refused) return;
    CMPINSTALL* fn = find_install(st, e.text);
    if (!fn) return;
    std::vector<Expr*> args;
    for (auto& a : e.kids) args.push_back(a.get());
    refused |= run_check(st, *fn, e.text, args, e.line, e.column);
    if (refused) refused_name = fn->name;
  });
  // Dependencies of an assignment's target on the names its value reads.
  if (!refused && s.kind == StmtKind::Assign && s.lhs && s.rhs) {
    // Collects which names feed a target, so y = a * b + a adds a and b once each to the entry for
    // y. Only Name nodes count, so a field p.x in the value is noted as p. Repeated assignments to
    // one target add to the same entry.
    std::string target = dotted_name(*s.lhs);
    if (!target.empty()) {
      auto& into = st.deps[target];
      walk_expr(*s.rhs, [&](Expr& e) {
        std::string n = e.kind == ExprKind::Name ? e.text : std::string();
        if (!n.empty() && std::find(into.begin(), into.end(), n) == into.end()) into.push_back(n);
      });
    }
  }
  // Runs before the return for library code, so calls made and functions defined by a loaded
  // subroutine are noted too. Names, marks and the unit count below are kept for the program's own
  // statements.
  if (!refused) note_calls(st, s);
  if (st.loading) return refused;  // a library's subroutine: not a statement of the program
  if (!refused) note_names(st, s);
  if (!refused) mark_names(st, s);
  // The depth changes after the names have been noted and marked. An ENDSUB is therefore still
  // treated as part of the definition it closes, and one with no open definition leaves the depth
  // at zero.
  if (!refused && s.kind == StmtKind::Function) ++st.nested, ++st.units;
  if (!refused && s.kind == StmtKind::Endsub && st.nested) --st.nested;
  return refused;
}

// ---- method statements ----

bool word_is(const std::string& w, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (w == n) return true;
  return false;
}

// Splits at blanks and equal signs, so label='a b' kind=x gives label, 'a b', kind and x. Literals
// keep their quotes, which lets method_statement tell them from plain words. A quote starts a
// literal only at the beginning of a word.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '='))
      ++i;
    if (i >= text.size()) break;
    if (text[i] == '\'' || text[i] == '"') {
      // A quote doubled inside the literal belongs to it.
      char q = text[i];
      std::size_t e = text.find(q, i + 1);
      // Steps over pairs of quotes: in 'it''s' the first match is followed by another quote, so
      // the search goes on after the pair and ends at the last one.
      while (e != std::string::npos && e + 1 < text.size() && text[e + 1] == q)
        e = text.find(q, e + 2);
      // A literal that is not closed takes the rest of the text as one word.
      if (e == std::string::npos) e = text.size() - 1;
      out.push_back(text.substr(i, e - i + 1));
      i = e + 1;
      continue;
    }
    std::size_t b = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '=')
      ++i;
    out.push_back(text.substr(b, i - b));
  }
  return out;
}

// Calls the semantic-action callback; the label it leaves in the token comes back.
bool semantic_action(CMPSESS* s, int action, int sub, int value, const std::string& word,
                     std::string& label) {
  // The buffer serves both ways: it carries the word in, cut to 255 characters, and the callback
  // overwrites it with a label. The word's case is kept, so callers change it to upper case where
  // that matters.
  char token[256];
  int n = std::min<int>(static_cast<int>(word.size()), sizeof token - 1);
  std::memcpy(token, word.data(), n);
  token[n] = 0;
  CMPSACT a{action, sub, value, token, static_cast<int>(sizeof token), n, s};
  // A callback can refuse by its return code or by changing error_word, so the value before the
  // call is kept for comparison. Without a callback the action counts as refused. label is left
  // unchanged on refusal.
  int before = s->error_word;
  int rc = s->semantic_callback ? s->semantic_callback(&a) : 1;
  if (rc != 0 || s->error_word != before) return false;
  // The length comes back from the callback, so it is held to the size of token before the label
  // is read from it.
  label.assign(token, std::clamp(a.token_length, 0, static_cast<int>(sizeof token)));
  return true;
}

// The index in this list is the value passed to the semantic action, so the order of the entries
// matters: INIT is 0 and TERM is 4. Names are compared in upper case, and -1 means no such block.
int block_type(const std::string& w) {
  static const char* const kTypes[] = {"INIT", "INST_INIT", "MAIN", "INST_TERM", "TERM"};
  for (int i = 0; i < 5; ++i)
    if (w == kTypes[i]) return i;
  return -1;
}

// Translates a method statement into host statements. Returns 0 when the statement is not a
// method statement, 1 when translated (into out), -1 when refused.
int method_statement(CMPSESS* s, const std::string& text, std::vector<std::string>& out) {
  std::vector<std::string> w = words_of(text);
  if (w.empty()) return 0;
  std::string kw = cmp_upper(w[0].data(), static_cast<int>(w[0].size()));
  std::string label;
  if (word_is(kw, {"METHOD", "STARTMETHOD"})) {
    if (w.size() < 2 || !semantic_action(s, 74, 0, 0, w[1], label)) return -1;
    // label is overwritten by the option calls that follow, so the method's start label is kept
    // separately.
    std::string start = label;
    // Options are read in pairs of keyword and value; words_of has already removed the equal
    // signs. An unknown keyword refuses the whole statement.
    for (std::size_t i = 2; i + 1 < w.size(); i += 2) {
      std::string opt = cmp_upper(w[i].data(), static_cast<int>(w[i].size()));
      std::string v = w[i + 1];
      if (word_is(opt, {"DESC", "LABEL"})) {
        if (v.size() >= 2 && (v[0] == '\'' || v[0] == '"')) {
          std::string quote(2, v[0]), inner = v.substr(1, v.size() - 2);
          v.clear();
          // Removes the outer quotes and turns each doubled quote into one. For 'it''s' the loop
          // copies one quote at the pair and skips the second, giving it's.
          for (std::size_t at = 0; at < inner.size(); ++at) {
            v += inner[at];
            if (inner.compare(at, 2, quote) == 0) ++at;
          }
        }
        if (!semantic_action(s, 74, 2, 0, v, label)) return -1;
      } else if (word_is(opt, {"KIND", "TYPE", "GROUP"})) {
        if (!semantic_action(s, 74, 3, 0, cmp_upper(v.data(), static_cast<int>(v.size())), label))
          return -1;
      } else {
        return -1;
      }
    }
    std::string skip;
    if (!semantic_action(s, 74, 100, 0, std::string(), skip)) return -1;
    // Straight execution jumps over the method body, which is entered through a link to its start
    // label. The jump works only if the callback gives the same label for 100 here as for 101 at
    // ENDMETHOD, where that label is placed.
    out.push_back("goto " + skip);
    out.push_back(start + ":");
    return 1;
  }
  if (kw == "ENDMETHOD") {
    std::string skip;
    if (w.size() != 1 || !semantic_action(s, 74, 1, 0, std::string(), label) ||
        !semantic_action(s, 74, 101, 0, std::string(), skip))
      return -1;
    // The return stands before the skip label, so the body ends with a return to its caller while
    // the jump from METHOD lands just behind it.
    out.push_back(label + ": return");
    out.push_back(skip + ":");
    return 1;
  }
  if (word_is(kw, {"BEGINBLOCK", "BEGINB", "BEGIN"})) {
    std::string t = w.size() == 2 ? cmp_upper(w[1].data(), static_cast<int>(w[1].size())) : "";
    if (block_type(t) < 0 || !semantic_action(s, 75, 0, block_type(t), t, label)) return -1;
    out.push_back(label + ":");
    return 1;
  }
  if (word_is(kw, {"ENDBLOCK", "ENDB"})) {
    if (w.size() != 1 || !semantic_action(s, 75, 1, 0, std::string(), label)) return -1;
    out.push_back(label + ": return");
    return 1;
  }
  if (kw == "RUNMETHOD") {
    // Builds the link target in steps: the method name with -1, then the block's index if one is
    // given, then 100 to finish. Only the label from the last step is used, and a refusal at any
    // step refuses the statement.
    if (w.size() < 2 || w.size() > 3 || !semantic_action(s, 74, 4, -1, w[1], label)) return -1;
    if (w.size() == 3) {
      std::string t = cmp_upper(w[2].data(), static_cast<int>(w[2].size()));
      if (block_type(t) < 0 || !semantic_action(s, 74, 4, block_type(t), t, label)) return -1;
    }
    if (!semantic_action(s, 74, 4, 100, std::string(), label)) return -1;
    out.push_back("link " + label);
    return 1;
  }
  return 0;
}

// The record points into text and lives on the stack, so an error callback has to copy whatever it
// wants to keep after it returns.
void report_error(CMPSESS* s, int line, int column, const std::string& text) {
  if (!s->error_callback) return;
  CMPERR e{line, column, text.c_str(), static_cast<int>(text.size()), 0};
  s->error_callback(&e, s);
}

// Parses one complete statement into the program. 0, or the failing column (at least 1).
int take_statement(CMPSESS* s, CMPSTATE& st, const std::string& source, std::string& messages,
                   std::string& first_error) {
  // The owner's handler has the first say, then the method statements, and what remains goes to
  // the parser. A statement can become several parts, as METHOD becomes a goto and a label.
  ++st.line;
  const int line = st.pending_line;
  // The statement is kept as written; the parsers read it without its comments.
  const std::string text = without_comments(source);
  std::vector<std::string> parts;
  if (st.owner_statement) {
    std::string refusal;
    int h = st.owner_statement(source, refusal);
    // A positive answer means the owner has dealt with the statement. An empty entry is still
    // added to st.parts, so source, parts and places keep matching by index.
    if (h > 0) {
      st.source.push_back(source);
      st.parts.emplace_back();
      st.places.emplace_back(line, st.pending_column);
      ++st.statements;
      return 0;
    }
    // A negative answer is a refusal, and its absolute value is the column of the error. Zero lets
    // the statement go on to the parser.
    if (h < 0) {
      std::string t = "ERROR: Line " + std::to_string(line) + ": " + refusal;
      messages += t + "\n";
      if (first_error.empty()) first_error = t;
      st.error_text = first_error;
      report_error(s, line, -h, t);
      return -h;
    }
  }
  int m = s->parse_callback ? method_statement(s, text, parts) : 0;
  if (m < 0) {
    std::string t = "ERROR: Line " + std::to_string(line) + ": the statement was refused.";
    messages += t + "\n";
    if (first_error.empty()) first_error = t;
    // A value set by the callback is kept; this one is used only if the callback refused without
    // setting any, so a refused method statement does not leave error_word at zero.
    if (!s->error_word) s->error_word = 3000;
    st.error_text = first_error;
    report_error(s, line, 1, t);
    return 1;
  }
  if (m == 0) parts.push_back(text);
  const Diagnostics& d = st.cs->diagnostics();
  int before = d.count();
  // What the parts add to the diagnostics is read from their count below.
  for (const std::string& p : parts) (void)st.cs->push(p, line, st.pending_column);
  st.source.push_back(source);
  st.parts.push_back(parts);
  st.places.emplace_back(line, st.pending_column);
  // The diagnostics gather over the whole session, so a changed count is what shows that this
  // statement failed. The lists above are filled in either case, but st.statements counts
  // successes alone.
  if (d.count() == before) {
    ++st.statements;
    return 0;
  }
  int column = 1;
  for (int i = before; i < d.count(); ++i) {
    std::string t = Diagnostics::text(d.items()[i]);
    messages += t + "\n";
    // first_error is shared by the statements of one cmpprss call, so the stored line and column
    // belong to the first error of that call and later ones just add to the messages.
    if (first_error.empty()) {
      first_error = t;
      column = std::max(1, d.items()[i].column);
      // The statement was pushed at the line and column where it starts in the texts given,
      // so the error's own line and column are where it is in them.
      st.error_line = std::max(line, d.items()[i].line);
      st.error_column = column;
    }
  }
  st.error_text = first_error;
  report_error(s, line, column, first_error);
  return column;
}

}  // namespace

std::size_t cmp_statement_end(const std::string& text) { return statement_end(text); }

// A negative len means the text ends at its zero byte, and null then gives an empty string.
// Trailing blanks go, so a blank-padded "abc  " and "ABC" name the same thing. Leading blanks
// stay.
std::string cmp_upper(const char* text, int len) {
  std::string s = len < 0 ? std::string(text ? text : "") : std::string(text, len);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Gives null for a null program, a program without a session, or a session without state, so
// callers can test this one result.
CMPSTATE* cmp_state(CMPPGM* program) {
  return program && program->session ? program->session->state : nullptr;
}

CMPCOPYSTATE* cmp_copy_state(CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  if (!st || program->copy < 0 || program->copy >= static_cast<int>(st->copies.size()))
    return nullptr;
  return st->copies[program->copy].get();
}

// Returns the program of a copy, creating the missing ones up to it: asking for 3 when only copy 0
// exists makes 1, 2 and 3. New copies start without symbols. The records are held by pointer, so
// earlier results stay valid as the list grows.
CMPPGM* cmpcopy(CMPPGM* program, int copy) {
  CMPSTATE* st = cmp_state(program);
  if (!st || copy < 0 || copy > 4096) return nullptr;
  while (static_cast<int>(st->copies.size()) <= copy) {
    auto cp = std::make_unique<CMPCOPYSTATE>();
    cp->pgm = std::make_unique<CMPPGM>();
    std::memset(cp->pgm.get(), 0, sizeof(CMPPGM));
    cp->pgm->binding = 1;
    cp->pgm->copy = static_cast<int>(st->copies.size());
    cp->pgm->session = st->params;
    st->copies.push_back(std::move(cp));
  }
  return st->copies[copy]->pgm.get();
}

int cmpinit(CMPSESS* s) {
  if (!s) return 1;
  // An existing state is kept and just its compile session is replaced; cmpints is the way to
  // start from nothing. The state has to be in place before the call of cmpcopy below, which finds
  // it through the session.
  if (!s->state) s->state = new CMPSTATE();  // owned by the session until cmpends
  CMPSTATE& st = *s->state;
  st.params = s;
  st.cs = std::make_unique<CompileSession>();
  // The callback holds a reference to the state. The state owns the compile session, so the two go
  // away together in cmpends.
  st.cs->set_statement_check(
      [&st](const Stmt& stmt, std::string& refused) { return check_statement(st, stmt, refused); });
  s->session_name = st.name_buffer;
  // cmpcopy needs a program to reach the session from, and none exists yet, so a temporary one
  // that carries only the session asks for copy 0.
  CMPPGM probe{};
  probe.session = s;
  s->program = cmpcopy(&probe, 0);
  return s->program ? 0 : 1;
}

int cmpints(CMPSESS* s) {
  if (!s) return 1;
  if (s->state) cmpends(s);
  return cmpinit(s);
}

// Deleting the state also frees its copies, symbols, matrices and vectors, so program and symbol
// pointers obtained from this session must not be used afterwards. A second call does no harm.
int cmpends(CMPSESS* s) {
  if (!s) return 1;
  delete s->state;
  s->state = nullptr;
  s->program = nullptr;
  return 0;
}

// Takes one text, which may hold part of a statement or several. Returns 0 when nothing is left
// waiting, a positive column for a failed statement, kCmpIncomplete when more text is needed, and
// kCmpEnded for the end marker. The length argument is ignored, so text must end with a zero byte.
int cmpprss(CMPSESS* s, const char* text, int, CMPTEXT* messages, CMPTEXT* errors) {
  clear_text(messages);
  clear_text(errors);
  if (!s || !s->state) return 1;
  CMPSTATE& st = *s->state;
  std::string t = text ? text : "";
  // After the end marker or a compile the session takes no more text. The line reported is the one
  // this text would have had, which is why 1 is added: the text has not been stored in st.lines.
  if (st.compiled || st.ended) {
    std::string e =
        "ERROR: " + Diagnostics::text(
                        {1041, static_cast<int>(st.lines.size()) + 1 - s->options[kCmpOptionLineBase],
                         1, {}, {}});
    put_text(messages, e, kMessageCapacity);
    put_text(errors, e, kErrorCapacity);
    return 1;
  }
  ++st.statement_no;
  if (trim(t) == kCmpEndMarker) {
    // The end marker does not cut off a statement that is still open: the session stays usable and
    // the caller can send the rest. Left-over blanks and closed comments do not count as an open
    // statement.
    if (!only_comments(st.pending)) return kCmpIncomplete;
    st.ended = true;
    return kCmpEnded;
  }
  st.lines.push_back(t);
  const int base = s->options[kCmpOptionLineBase];
  if (st.pending.empty()) {
    st.pending_line = static_cast<int>(st.lines.size()) - base;
    st.pending_column = std::max(1, s->options[kCmpOptionColumn]);
  }
  st.pending += t;
  std::string msg, err;
  int rc = 0;
  for (;;) {
    std::size_t end = statement_end(st.pending);
    if (end == std::string::npos) break;
    std::string one = st.pending.substr(0, end);
    st.pending.erase(0, end + 1);
    int r = take_statement(s, st, one, msg, err);
    // Keeps the column of the first failure, yet goes on with the later statements in the text so
    // that their errors reach the messages too.
    if (r > 0 && rc == 0) rc = r;
    // The next statement starts after this one's semicolon.
    std::size_t nl = one.rfind('\n');
    // A line break inside the statement means it began in an earlier text, so what follows its
    // semicolon lies on the line of the latest text.
    if (nl != std::string::npos) st.pending_line = static_cast<int>(st.lines.size()) - base;
    st.pending_column = nl == std::string::npos ? st.pending_column + static_cast<int>(end) + 1
                                                : static_cast<int>(end - nl);
  }
  if (rc > 0) {
    st.failed = true;
    put_text(messages, msg, kMessageCapacity);
    put_text(errors, err, kErrorCapacity);
    return rc;
  }
  if (!only_comments(st.pending)) {
    // The break keeps the last word of this text apart from the first word of the next one, and
    // lets the loop above see that a statement crossed from one text to another.
    st.pending += "\n";
    return kCmpIncomplete;
  }
  // Blanks and closed comments are dropped here; if they stayed, the next statement would keep
  // this text's line and column as its start.
  st.pending.clear();
  return 0;
}

// Options are kept in the session itself and not in its state, so they can be set before cmpints
// and are still there after cmpends.
int cmpopt2(CMPSESS* s, int option, int value) {
  if (!s || option < 0 || option >= 16) return 1;
  s->options[option] = value;
  return 0;
}

// 102: FUNCTION and SUBROUTINE units defined; 115: statements taken; 116: errors; 117: the
// FUNCTION or SUBROUTINE blocks not yet closed by ENDSUB; 118 and 119: the line (the texts
// given counted from 1) and column of the first error of the last failed statement; 120: the
// texts given so far.
int cmpinf2(CMPSESS* s, int info) {
  if (!s || !s->state) return -1;
  switch (info) {
    case 102: return s->state->units;
    case 115: return s->state->statements;
    case 116: return s->state->cs ? s->state->cs->diagnostics().count() : 0;
    case 117: return s->state->nested;
    case 118: return s->state->error_line;
    case 119: return s->state->error_column;
    case 120: return static_cast<int>(s->state->lines.size());
    default: return -1;
  }
}

// Copies the stored error text, cut to room - 1 characters, and ends it with a zero byte. Returns
// the number of characters copied, which is 0 when there is no error or no usable buffer.
int cmperrt(CMPSESS* s, char* out, int room) {
  if (!s || !s->state || !out || room <= 0) return 0;
  const std::string& t = s->state->error_text;
  int n = std::min(static_cast<int>(t.size()), room - 1);
  std::memcpy(out, t.data(), static_cast<std::size_t>(n));
  out[n] = 0;
  return n;
}

// ---- installed functions ----

int cmpinst(const char* name, int nargs, const CMPTYPE* args, const CMPTYPE* result, void* user,
            CMPCHECK check, CMPRUN run, int option, CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  if (!st || !name || !*name || nargs < 0 || st->compiled) return 1;
  auto fn = std::make_unique<CMPINSTALL>();
  fn->name = cmp_upper(name, -1);
  fn->nargs = nargs;
  if (args)
    for (int i = 0; i < nargs; ++i) fn->args.push_back(args[i]);
  fn->result = result ? *result : CMPTYPE{2, 0, 0, 0, 0};
  fn->user = user;
  fn->check = check;
  fn->run = run;
  fn->option = option;
  InstalledFunction f;
  f.name = fn->name;
  f.nargs = nargs;
  for (const CMPTYPE& a : fn->args) {
    f.arg_types.push_back(a.type == 3 ? 'c' : 'n');
    f.arg_attr.push_back(a.attr);
  }
  f.result = fn->result.type;
  // A character result without a positive count gets 200 bytes; a numeric one takes 8.
  f.result_length = fn->result.type == 3 ? (fn->result.count > 0 ? fn->result.count : 200) : 8;
  // A plain pointer to the record. Moving the unique_ptr into st->installs leaves the record where
  // it is, so the pointer stays good for as long as that entry exists.
  f.host = fn.get();
  extern int cmp_run_installed(platform::language::Frame&, const InstalledFunction&,
                               platform::language::InstalledArg*, int,
                               platform::language::InstalledArg&);
  f.run = &cmp_run_installed;
  for (auto& old : st->installs)
    if (old->name == fn->name) old = std::move(fn);
  if (fn) st->installs.push_back(std::move(fn));
  st->cs->install_function(std::move(f));
  return 0;
}

// Changes how cmppdv binds the symbol: as class 'm' its shape comes from the matrix header and it
// takes one slot. It has to be called before compiling to have that effect.
int cmpa2m(CMPSYM* sym) {
  if (!sym || (sym->cls != 'a' && sym->cls != 'v' && sym->cls != 'm')) return 1;
  sym->cls = 'm';
  return 0;
}

// ---- symbols ----

CMPSYM* cmplstv(CMPPGM* program) { return program ? program->symbols : nullptr; }

// Finds or declares a symbol in the program's own copy. A name that exists is returned with the
// class and type it already has, so the caller should look at them before relying on the ones it
// asked for.
CMPSYM* cmpsymd(const char* name, int len, char cls, char type, CMPPGM* program) {
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!cp || !name || len == 0) return nullptr;
  if (cls != 'v' && cls != 'a' && cls != 'm') return nullptr;
  if (type != 'n' && (type != 'c' || cls != 'v')) return nullptr;  // arrays hold numbers
  std::string u = cmp_upper(name, len);
  if (u.empty() || u.size() > 128) return nullptr;
  auto it = cp->by_name.find(u);
  if (it != cp->by_name.end()) return it->second;
  CMPSTATE* st = cmp_state(program);
  // After compiling, copy 0 takes no name the compiled program does not know, since no statement
  // could use it. Other copies may still declare their symbols.
  if (st->compiled && !st->program->find_symbol(u) && program->copy == 0) return nullptr;
  return new_symbol(*st, *cp, u, cls, type);
}

CMPSYM* cmpsyms(const char* name, int len, CMPPGM* program) {
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!cp || !name) return nullptr;
  auto it = cp->by_name.find(cmp_upper(name, len));
  return it == cp->by_name.end() ? nullptr : it->second;
}

// The two parts are joined as given, with no separator added, so the qualifier brings its own dot:
// P with .X looks up P.X.
CMPSYM* cmpsymp(const char* name, int len, const char* qualifier, int qual_len, CMPPGM* program) {
  if (!name) return nullptr;
  std::string full = std::string(name, len < 0 ? std::strlen(name) : len);
  if (qualifier && qual_len > 0) full.append(qualifier, qual_len);
  return cmpsyms(full.data(), static_cast<int>(full.size()), program);
}

CMPMAT* cmpmtrx(CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  if (!st) return nullptr;
  CMPMAT& m = st->matrices.emplace_back();
  std::memset(&m, 0, sizeof m);
  m.element_type = 'n';
  m.element = &cmpmatn;
  return &m;
}

CMPARAY* cmparay(CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  if (!st) return nullptr;
  CMPARAY& a = st->arrays.emplace_back();
  std::memset(&a, 0, sizeof a);
  a.element_type = 'n';
  return &a;
}

// The index counts from zero. A matrix without data, or an index outside 0 to count - 1, gives
// null.
double* cmpmatn(CMPMAT* m, int index) {
  if (!m || !m->data || index < 0 || index >= m->count) return nullptr;
  return m->data + index;
}

// Structures: members reached as base + offset. Members held by reference (a pointer in the
// record) are refused: this compiler reaches outside storage only as base + offset.
int cmpinss(const char* name, int len, int count, const CMPTYPE* types, const CMPTEXT* names,
            const int* offsets, int size, CMPPGM* program, int) {
  CMPSTATE* st = cmp_state(program);
  if (!st || !name || count < 0 || (count > 0 && (!types || !names)) || size < 0) return 1;
  CMPSTRUCTDEF def;
  def.name = cmp_upper(name, len);
  def.size = size;
  for (int i = 0; i < count; ++i) {
    if ((types[i].attr & 0x28) || !offsets || offsets[i] < 0 || !names[i].text) return 1;
    ExternalField f;
    f.name = cmp_upper(names[i].text, names[i].length);
    f.is_char = types[i].type == 3;
    f.offset = offsets[i];
    f.length = f.is_char ? std::max(1, types[i].count) : 8;
    // A member has to end inside the record: in a record of 16 bytes a number at offset 12 would
    // end at 20 and is refused. Size 0 means the size is not known, and the test is left out.
    if (size > 0 && f.offset + (f.is_char ? f.length : 8) > size) return 1;
    def.members.push_back(f);
  }
  for (auto& d : st->structs)
    if (d.name == def.name) {
      // Only copy 0 may change a definition, and only before compiling. A repeated definition from
      // another copy, or a late one, succeeds without effect. The entry is overwritten in place,
      // so the indexes that instances hold stay right.
      if (program->copy == 0 && !st->compiled) d = def;
      return 0;
    }
  if (st->compiled) return 1;
  st->structs.push_back(std::move(def));
  return 0;
}

CMPSYM* cmpstri(const char* sname, int slen, const char* iname, int ilen, int, int,
                CMPPGM* program) {
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  CMPSTATE* st = cmp_state(program);
  if (!cp || !sname || !iname) return nullptr;
  std::string type = cmp_upper(sname, slen), inst = cmp_upper(iname, ilen);
  bool known = false;
  for (auto& d : st->structs) known |= d.name == type;
  if (!known || inst.empty()) return nullptr;
  auto it = cp->by_name.find(inst);
  // An instance that exists is returned without comparing its structure with the one asked for. A
  // name already used for another class of symbol gives null.
  if (it != cp->by_name.end()) return it->second->cls == 's' ? it->second : nullptr;
  if (st->compiled && program->copy == 0) return nullptr;
  CMPSYM* s = new_symbol(*st, *cp, inst, 's', 'n');
  // Stores the structure's index in st->structs, which cmppdv reads back. Entries of that list
  // must therefore not be removed or reordered while instances exist.
  s->work = static_cast<long>(std::find_if(st->structs.begin(), st->structs.end(),
                                           [&](auto& d) { return d.name == type; }) -
                              st->structs.begin());
  return s;
}

// Data vectors: a vector is a structure whose instance's base is the bound buffer.
CMPPDV* cmppdvd(CMPPGM* program, int, int size, int entries, const char* name, int, int) {
  CMPSTATE* st = cmp_state(program);
  if (!st || !name || size < 0 || entries < 0) return nullptr;
  std::string n = cmp_upper(name, -1);
  if (n.empty() || n.size() > 32) return nullptr;
  CMPPDV& v = st->vectors.emplace_back();
  std::memset(&v, 0, sizeof v);
  std::memcpy(v.name, n.data(), n.size());
  v.size = size;
  v.entries = entries;
  // Defines the structure without members; cmppdve adds them one at a time. Calling this again for
  // the same name on copy 0 before compiling empties the member list.
  if (cmpinss(n.data(), static_cast<int>(n.size()), 0, nullptr, nullptr, nullptr, size, program, 0))
    return nullptr;
  v.instance = cmpstri(n.data(), static_cast<int>(n.size()), n.data(), static_cast<int>(n.size()),
                       0, 1, program);
  return v.instance ? &v : nullptr;
}

int cmppdve(CMPPGM* program, CMPPDV* vector, const CMPTEXT* name, const CMPTYPE* type, int offset) {
  CMPSTATE* st = cmp_state(program);
  if (!st || !vector || !name || !type || st->compiled) return 1;
  for (auto& d : st->structs)
    if (d.name == vector->name) {
      // Refuses members held by reference and offsets that leave fewer than 8 bytes in the vector.
      // For a vector of size 0 only offset 0 passes, since 0 + 8 does not exceed 8.
      if ((type->attr & 0x28) || offset < 0 || offset + 8 > std::max(vector->size, 8)) return 1;
      ExternalField f;
      f.name = cmp_upper(name->text, name->length);
      f.is_char = type->type == 3;
      f.offset = offset;
      f.length = f.is_char ? std::max(1, type->count) : 8;
      d.members.push_back(f);
      return 0;
    }
  return 1;
}

int cmppdvx(CMPSYM* sym, CMPPDV* vector) { return sym && vector ? 0 : 1; }

void* cmppdvp(CMPPGM* program) {
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  return cp ? cp->pdv_area : nullptr;
}

// Points the vector's instance at a buffer for one copy of the program. The address alone is
// stored, so the buffer must outlive its use. The symbol is looked up in this copy, so the copy
// needs its own instance of the vector first, otherwise the result is 1.
int cmppdvb(CMPPGM* program, CMPPDV* vector, void* buffer, CMPSYM* pointer_instance) {
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!cp || !vector) return 1;
  auto it = cp->by_name.find(vector->name);
  if (it == cp->by_name.end()) return 1;
  it->second->data = buffer;
  cp->pdv_area = buffer;
  if (pointer_instance) pointer_instance->data = buffer;
  return 0;
}

// ---- compiling ----

namespace {

// The extents of a matrix or an array of element addresses from its header; empty when the
// header is missing or its shape is not valid.
std::vector<int> bound_shape(const CMPSYM& s) {
  if (s.cls == 'a') {
    if (!s.array || s.array->count < 1) return {};
    return {s.array->count};
  }
  const CMPMAT* m = s.matrix;
  if (!m || m->count < 1) return {};
  if (m->dims != 2) return {m->count};
  // The extents may describe fewer elements than the header counts, but not more: 3 by 4 with a
  // count of 10 is not valid, as 12 exceeds 10.
  if (m->extent[0] < 1 || m->extent[1] < 1 ||
      static_cast<long>(m->extent[0]) * m->extent[1] > m->count)
    return {};
  return {m->extent[0], m->extent[1]};
}

}  // namespace

// Lays the program out: every bound symbol and structure instance of copy 0 becomes an external
// slot, then the statements are compiled once into the immutable program all copies share.
int cmppdv(int, void*, int, CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  if (!st) return 1;
  // Compiling happens once in a session. Later calls, from any copy, just report whether a program
  // came out of it.
  if (st->compiled) return st->program ? 0 : 1;
  CMPCOPYSTATE& c0 = *st->copies[0];
  int slot = 0;
  // Names bound so far. The first symbol or member to claim a name keeps it; a later one with the
  // same name is not bound again.
  std::vector<std::string> bound;
  auto is_bound = [&](const std::string& n) {
    return std::find(bound.begin(), bound.end(), n) != bound.end();
  };
  // A dotted name whose first part is no structure instance and that no host declared with
  // storage (a reference with its key, compiled without the environment that knows it) is a
  // variable of the program: it gets storage of its own.
  auto plain_dotted = [&](const CMPSYM* s, const std::string& n) {
    std::size_t dot = n.find('.');
    if (s->cls != 'v' || s->data || s->binding == 'a' || dot == std::string::npos) return false;
    auto base = c0.by_name.find(n.substr(0, dot));
    return base == c0.by_name.end() || base->second->cls != 's';
  };
  for (CMPSYM* s = c0.pgm->symbols; s; s = s->next) {
    std::string n(s->name, s->name_len);
    if (plain_dotted(s, n) && !is_bound(n)) {
      std::size_t size = s->type == 'c' ? static_cast<std::size_t>(std::max(1, s->length)) : 8;
      // Character storage starts as blanks and numeric storage as a missing value. Setting s->data
      // below makes the symbol pass the test for bound variables further on, so it gets a slot in
      // the same turn of the loop.
      std::vector<char>& storage = st->dotted_storage.emplace_back(size, ' ');
      if (s->type != 'c') {
        double missing = missing_value();
        std::memcpy(storage.data(), &missing, sizeof missing);
      }
      s->data = storage.data();
    }
    if ((s->cls == 'm' || s->cls == 'a') && !is_bound(n)) {
      std::vector<int> extents = bound_shape(*s);
      if (extents.empty()) {
        xpmlog(platform::language::kCompilerMessageSet, 1157, n.c_str());
        program->error_count = 1;
        // Marks the session as compiled without a program, so that later calls return 1 and do not
        // try again.
        st->compiled = true;
        return 1;
      }
      // An array of addresses takes one slot for each element and a matrix takes one in total. An
      // array of 3 that starts at slot 2 fills 2 to 4, and the next symbol gets 5. The count is
      // read before extents is moved away.
      int slots = s->cls == 'a' ? extents[0] : 1;
      st->cs->bind_external_array(n, s->cls, slot, std::move(extents));
      bound.push_back(n);
      s->slot = slot;
      slot += slots;
    } else if (s->cls == 'v' && (s->data || s->binding == 'a') && !is_bound(n)) {
      st->cs->bind_external(n, s->type == 'c', slot, 0, s->type == 'c' ? std::max(1, s->length) : 8);
      bound.push_back(n);
      s->slot = slot++;
    } else if (s->cls == 's') {
      const CMPSTRUCTDEF& d = st->structs[s->work];
      for (const auto& m : d.members)
        if (!is_bound(m.name)) {
          // The members share the instance's slot and differ in their offset, so a single base
          // address per instance reaches them all.
          st->cs->bind_external(m.name, m.is_char, slot, m.offset, m.length);
          bound.push_back(m.name);
        }
      s->slot = slot++;
    }
  }
  // The structures are defined before the first instance is declared, because an instance refers
  // to its structure by name.
  for (const auto& d : st->structs) st->cs->define_struct(d.name, d.members);
  for (CMPSYM* s = c0.pgm->symbols; s; s = s->next)
    if (s->cls == 's') st->cs->declare_instance(st->structs[s->work].name, std::string(s->name, s->name_len));
  cmp_resolve_library_calls(*st);
  // Set before the result is known, so a failed compile is final too: from here on cmpprss,
  // cmpinst and new structures are refused.
  st->compiled = true;
  st->program = st->cs->compile();
  int errors = st->cs->diagnostics().count();
  if (!st->program || errors) {
    // Keeps the first diagnostic where cmpinf2 and cmperrt look for it, as take_statement does for
    // an error found while statements are pushed.
    if (errors > 0) {
      const platform::language::Diagnostic& first = st->cs->diagnostics().items().front();
      st->error_line = first.line;
      st->error_column = first.column;
      st->error_text = Diagnostics::text(first);
    }
    CMPSESS* session = st->params;
    if (session && session->position_callback)
      st->cs->diagnostics().log([session](int* line, int* column) {
        const char* method = session->position_callback(session, line, column);
        return std::string(method ? method : "");
      });
    else
      st->cs->diagnostics().log();
    program->error_count = std::max(1, errors);
    return 1;
  }
  // The program's own variables join copy 0's symbol list; those the statements' marks made
  // take the program's type and length.
  for (const auto& ps : st->program->symbols) {
    if (ps.temporary) continue;
    auto it = c0.by_name.find(ps.name);
    if (it == c0.by_name.end()) {
      new_symbol(*st, c0, ps.name, 'v', ps.is_char ? 'c' : 'n')->length = ps.length;
    } else if (CMPSYM* s = it->second; s->cls == 'v' && s->slot < 0 && !s->data) {
      s->type = ps.is_char ? 'c' : 'n';
      s->length = ps.length;
    }
  }
  program->error_count = 0;
  cmpcurp(program);
  return 0;
}

// Generates nothing, as cmppdv has compiled the program already. It reports whether a program
// exists and, if not, makes sure that error_count is at least 1.
int cmpgen(CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  if (!st || !st->program) {
    if (program) program->error_count = std::max(1, program->error_count);
    return 1;
  }
  return 0;
}

// Like cmpgen this does no work; it returns 0 once a compiled program exists and leaves
// error_count alone.
int cmpexi(int, int, int, CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  return st && st->program ? 0 : 1;
}

}  // namespace qor
