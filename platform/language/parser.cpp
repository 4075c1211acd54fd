// Recursive-descent parser for one statement of the QOR language. Syntax errors unwind to
// parse_statement (a local exception that never leaves this file) and become diagnostics.
#include "platform/language/parser.h"

#include <cctype>
#include <cstdlib>

#include "host/missing.h"
#include "platform/datastep/data_statements.h"
#include "platform/language/token_cursor.h"

namespace qor::platform::language {
namespace {

// Turns the text of one statement, or of one WHERE condition, into a tree of Stmt and Expr nodes.
// A Parser works from a current token, tok_; parse_kind looks at it and at the token after it and
// picks the method for that statement, which consumes the tokens it understands. Operands go
// through a chain of expression methods, one per precedence level, from or_expr down to primary.
// These methods share the lexer position, the nesting count and the diagnostics, so a Parser
// serves one text and is then dropped. Block bodies are not parsed here: a DO, SELECT or function
// header is handed back through open_block.
struct SyntaxError {};

// Nesting allowed before diagnostic 1031 stops the parse and protects the call stack. One pair of
// parentheses costs two levels, one in or_expr and one in unary_expr: ((1)) reaches 6, 99 nested
// pairs reach 200 and still pass, 100 pairs fail.
constexpr int kMaxDepth = 200;

// Spelling used when expect_op reports a missing operator. An operator without a case here shows
// up as "?" in the message, so add a case before calling expect_op with a new one.
const char* op_spelling(OpCode op) {
  switch (op) {
    case OpCode::Pow: return "**";
    case OpCode::Star_: return "*";
    case OpCode::Slash_: return "/";
    case OpCode::Plus: return "+";
    case OpCode::Minus: return "-";
    case OpCode::Concat: return "||";
    case OpCode::Eq: return "=";
    case OpCode::Ne: return "^=";
    case OpCode::Lt: return "<";
    case OpCode::Le: return "<=";
    case OpCode::Gt: return ">";
    case OpCode::Ge: return ">=";
    case OpCode::LParen: return "(";
    case OpCode::RParen: return ")";
    case OpCode::LBrace: return "{";
    case OpCode::RBrace: return "}";
    case OpCode::LBracket: return "[";
    case OpCode::RBracket: return "]";
    case OpCode::Comma: return ",";
    case OpCode::Colon: return ":";
    default: return "?";
  }
}

// Failures travel as SyntaxError: expected() does not return, which is why methods that return a
// value can end with a call to it. No method tries to recover or resume after a throw.
class Parser : TokenCursor<SyntaxError> {
 public:
  Parser(const std::string& text, int line, int column, Diagnostics& d, bool where = false)
      : TokenCursor(Lexer(text, line, column), d), where_(where) {
    // Must come before advance(), which reads the first token; set later, the lexer would already
    // have read that token under the ordinary rules.
    if (where_) lex_.allow_question();
    advance();
  }

  // Sets *open_block when the statement, or one nested in its THEN, ELSE or similar branch, opens
  // a block; otherwise leaves the caller's value alone. The pointer refers into the returned tree
  // and does not own it, so it is good only as long as that tree lives.
  StmtPtr statement(Stmt** open_block);
  ExprPtr where_condition();

 private:
  // Tokens
  void expect_op(OpCode op) { TokenCursor::expect_op(op, op_spelling(op)); }
  // Statement methods call this last, so that leftover tokens become a diagnostic instead of being
  // dropped silently.
  void expect_end() {
    if (!at_end()) expected("the end of the statement");
  }
  // Peeks the token after the current one.
  Token peek() {
    // A second lexer does the reading, so lex_ and tok_ stay where they are. It starts from
    // position 0, 0 and not from the statement's place in the source, so use the result for its
    // kind, operator and text and take diagnostic positions from tok_.
    Lexer probe(lex_.text(), 0, 0);
    // The probe needs the same mode as lex_, or the two could read a question mark in a condition
    // differently.
    if (where_) probe.allow_question();
    probe.reset_to(tok_.end);
    return probe.next();
  }
  // Guards the recursion through or_expr, unary_expr and the THEN branch of IF. Pair it with
  // leave() on the normal path; a throw skips leave(), which does no harm because the Parser is
  // abandoned then.
  void enter() {
    if (++depth_ > kMaxDepth) {
      diags_.add(1031, tok_.line, tok_.column);
      throw SyntaxError{};
    }
  }
  void leave() { --depth_; }

  // Expressions
  ExprPtr expression() { return or_expr(); }
  ExprPtr node(ExprKind k, const Token& at) {
    auto e = std::make_unique<Expr>();
    e->kind = k;
    e->line = at.line;
    e->column = at.column;
    return e;
  }
  // Takes ownership of both operands; kids[0] is the left one and kids[1] the right one. The node
  // carries the position of the operator, not of the left operand.
  ExprPtr binary(OpCode op, ExprPtr l, ExprPtr r, const Token& at) {
    auto e = node(ExprKind::Binary, at);
    e->op = op;
    e->kids.push_back(std::move(l));
    e->kids.push_back(std::move(r));
    return e;
  }
  ExprPtr or_expr();
  ExprPtr and_expr();
  ExprPtr compare_expr();
  ExprPtr concat_expr();
  ExprPtr add_expr();
  ExprPtr mul_expr();
  ExprPtr unary_expr();
  ExprPtr power_expr();
  ExprPtr primary();
  ExprPtr subscripted(const std::string& name, const Token& at);
  void in_list(Expr& e);
  bool where_operator(ExprPtr& left);
  ExprPtr where_call(const char* name, const Token& at, ExprPtr value, ExprPtr operand);
  bool compare_op(OpCode& op);
  std::vector<ExprPtr> call_args(OpCode close);

  // Statements
  StmtPtr parse_kind(Stmt** open_block);
  bool paren_then_assign();
  void put_group(Stmt& s);
  void name_list(std::vector<ExprPtr>& out);
  StmtPtr make(StmtKind k, const Token& at) {
    auto s = std::make_unique<Stmt>();
    s->kind = k;
    s->line = at.line;
    s->column = at.column;
    return s;
  }
  StmtPtr assignment(const Token& at);
  StmtPtr if_statement(const Token& at, Stmt** open_block);
  StmtPtr do_statement(const Token& at, Stmt** open_block);
  StmtPtr select_statement(const Token& at, Stmt** open_block);
  StmtPtr when_statement(const Token& at, Stmt** open_block);
  StmtPtr put_statement(const Token& at);
  StmtPtr array_statement(const Token& at);
  StmtPtr declare_statement(StmtKind k, const Token& at);
  StmtPtr function_statement(const Token& at, bool subroutine, Stmt** open_block);
  StmtPtr action(Stmt** open_block);  // the statement after THEN/ELSE/WHEN/OTHERWISE
  std::vector<VarItem> var_list(bool allow_empty);
  bool at_var_item() const { return tok_.kind == Tok::Name; }
  bool try_format(FormatSpec& f);
  ExprPtr constant();
  void expand_numbered(const std::string& first, const std::string& last, const Token& at,
                       std::vector<ExprPtr>& out);

  // Current nesting, raised by enter() and lowered by leave(); it is back at its earlier value
  // whenever a guarded method returns normally.
  int depth_ = 0;
  bool where_ = false;  // the operators of WHERE conditions are understood
};

// ---- expressions ----

ExprPtr Parser::or_expr() {
  enter();
  ExprPtr l = and_expr();
  while (is_op(OpCode::Or) || is_name("OR")) {
    // A copy is needed because advance() overwrites tok_, while the node still wants the
    // operator's position. The other binary levels do the same.
    Token at = tok_;
    advance();
    // Folding into l makes the operator left-associative: a OR b OR c becomes (a OR b) OR c.
    l = binary(OpCode::Or, std::move(l), and_expr(), at);
  }
  leave();
  return l;
}

ExprPtr Parser::and_expr() {
  ExprPtr l = compare_expr();
  while (is_op(OpCode::And) || is_name("AND")) {
    Token at = tok_;
    advance();
    l = binary(OpCode::And, std::move(l), compare_expr(), at);
  }
  return l;
}

// Recognises a comparison written as a symbol or as a word, such as >= or GE, without consuming
// it. compare_expr relies on that: it tests once to decide on a chain and again as the loop
// condition. op is left untouched when the result is false.
bool Parser::compare_op(OpCode& op) {
  if (tok_.kind == Tok::Op) {
    switch (tok_.op) {
      case OpCode::Eq: case OpCode::Ne: case OpCode::Lt: case OpCode::Le: case OpCode::Gt:
      case OpCode::Ge:
        op = tok_.op;
        return true;
      default: return false;
    }
  }
  if (tok_.kind != Tok::Name) return false;
  static const struct { const char* n; OpCode op; } kWords[] = {
      {"EQ", OpCode::Eq}, {"NE", OpCode::Ne}, {"LT", OpCode::Lt},
      {"LE", OpCode::Le}, {"GT", OpCode::Gt}, {"GE", OpCode::Ge}};
  for (auto& w : kWords)
    if (tok_.text == w.n) {
      op = w.op;
      return true;
    }
  return false;
}

ExprPtr Parser::compare_expr() {
  Token at = tok_;
  ExprPtr first = concat_expr();
  // Loops because the result of one test can be the left operand of another: x IN (1, 2) = 1
  // compares the outcome of the IN with 1.
  for (;;) {
    // Tried first in WHERE mode. For x NOT IN (...) it sees that NOT is not followed by one of its
    // own operators and returns false with nothing consumed, so the IN code below still finds the
    // NOT.
    if (where_ && where_operator(first)) continue;
    // IN / NOT IN
    bool neg = false;
    if (is_name("NOT") || (is_op(OpCode::Not))) {
      Token nx = peek();
      // A NOT that does not introduce IN is left unread, and the expression ends before it.
      if (!(nx.kind == Tok::Name && nx.text == "IN")) break;
      advance();
      neg = true;
    }
    if (is_name("IN")) {
      Token in_at = tok_;
      advance();
      auto e = node(ExprKind::In, in_at);
      e->negated = neg;
      e->kids.push_back(std::move(first));
      in_list(*e);
      first = std::move(e);
      continue;
    }
    OpCode op;
    if (!compare_op(op)) break;
    // a < b < c is a chain: a < b and b < c
    auto chain = node(ExprKind::Compare, tok_);
    chain->kids.push_back(std::move(first));
    // Builds one node for the whole chain, with one more kid than operators: a < b <= c gives kids
    // a, b, c and ops Lt, Le. The operands come from concat_expr, so 1 < x + 2 compares 1 with the
    // sum.
    while (compare_op(op)) {
      advance();
      chain->ops.push_back(op);
      chain->kids.push_back(concat_expr());
    }
    first = std::move(chain);
  }
  (void)at;
  return first;
}

// The operators of WHERE conditions after the operand `left`; false when none stands here.
// BETWEEN becomes the chain lo <= left <= hi, IS MISSING the call MISSING(left), CONTAINS and
// LIKE calls of internal library functions; NOT wraps the result.
bool Parser::where_operator(ExprPtr& left) {
  bool negated = false;
  if (is_name("NOT") || is_op(OpCode::Not)) {
    // Looks past NOT before consuming it, since it may belong to IN, which compare_expr handles.
    Token nx = peek();
    bool follows = (nx.kind == Tok::Name &&
                    (nx.text == "BETWEEN" || nx.text == "CONTAINS" || nx.text == "LIKE")) ||
                   (nx.kind == Tok::Op && nx.op == OpCode::Question);
    if (!follows) return false;
    advance();
    negated = true;
  }
  Token at = tok_;
  ExprPtr e;
  if (accept_name("BETWEEN")) {
    // Both bounds are read at the || level, below AND. That leaves the AND between them for the
    // next check, and in x BETWEEN 1 AND 5 AND y = 2 the second AND goes to and_expr.
    ExprPtr lo = concat_expr();
    if (!accept_name("AND") && !accept_op(OpCode::And)) expected("AND");
    ExprPtr hi = concat_expr();
    e = node(ExprKind::Compare, at);
    e->kids.push_back(std::move(lo));
    e->kids.push_back(std::move(left));
    e->kids.push_back(std::move(hi));
    e->ops = {OpCode::Le, OpCode::Le};
  } else if (accept_name("CONTAINS") || accept_op(OpCode::Question)) {
    ExprPtr part = concat_expr();
    e = where_call(kWhereContains, at, std::move(left), std::move(part));
  } else if (accept_name("LIKE")) {
    ExprPtr pattern = concat_expr();
    e = where_call(kWhereLike, at, std::move(left), std::move(pattern));
    // The escape operand becomes a third kid, so the call has two arguments without ESCAPE and
    // three with it.
    if (accept_name("ESCAPE")) e->kids.push_back(concat_expr());
  } else if (accept_name("IS")) {
    // Here NOT stands after IS, so it is read now and not by the look-ahead at the top: x IS NOT
    // NULL becomes NOT MISSING(x).
    negated = accept_name("NOT") || accept_op(OpCode::Not);
    if (!accept_name("MISSING") && !accept_name("NULL")) expected("MISSING or NULL");
    e = where_call("MISSING", at, std::move(left), nullptr);
  } else {
    return false;
  }
  if (negated) {
    auto n = node(ExprKind::Unary, at);
    n->op = OpCode::Not;
    n->kids.push_back(std::move(e));
    e = std::move(n);
  }
  left = std::move(e);
  return true;
}

// Builds a function call node in the same form as a call written in the source. A null operand is
// left out, which gives MISSING its single argument.
ExprPtr Parser::where_call(const char* name, const Token& at, ExprPtr value, ExprPtr operand) {
  auto e = node(ExprKind::Call, at);
  e->text = name;
  e->kids.push_back(std::move(value));
  if (operand) e->kids.push_back(std::move(operand));
  return e;
}

// Reads constants up to the closing parenthesis into in_items. Commas are optional, so (1 2 3) and
// (1, 2, 3) give the same three items, and an empty list is an error because the first pass
// already demands a constant.
void Parser::in_list(Expr& e) {
  expect_op(OpCode::LParen);
  for (;;) {
    InItem item;
    double sign = 1;
    if (accept_op(OpCode::Minus)) sign = -1;
    else accept_op(OpCode::Plus);
    // A string after a minus sign fails this test and ends in the "a constant" error.
    if (tok_.kind == Tok::String && sign > 0) {
      item.is_string = true;
      item.text = tok_.text;
      advance();
    } else if (tok_.kind == Tok::Number) {
      // A single number is stored as a range of one, with lo equal to hi and is_range unset. For
      // -5:-1 lo is -5, then hi becomes -1 and is_range is set.
      item.lo = item.hi = sign * tok_.num;
      advance();
      if (accept_op(OpCode::Colon)) {
        double s2 = 1;
        if (accept_op(OpCode::Minus)) s2 = -1;
        if (tok_.kind != Tok::Number) expected("a number");
        item.hi = s2 * tok_.num;
        item.is_range = true;
        advance();
      }
    } else if (tok_.kind == Tok::Missing) {
      item.lo = item.hi = tok_.num;
      advance();
    } else {
      expected("a constant");
    }
    e.in_items.push_back(std::move(item));
    if (accept_op(OpCode::RParen)) break;
    accept_op(OpCode::Comma);
    // Without this check, text that ends inside the list would be reported as a missing constant
    // and not as a missing parenthesis.
    if (at_end()) expected(")");
  }
}

ExprPtr Parser::concat_expr() {
  ExprPtr l = add_expr();
  while (is_op(OpCode::Concat)) {
    Token at = tok_;
    advance();
    l = binary(OpCode::Concat, std::move(l), add_expr(), at);
  }
  return l;
}

ExprPtr Parser::add_expr() {
  ExprPtr l = mul_expr();
  while (is_op(OpCode::Plus) || is_op(OpCode::Minus)) {
    Token at = tok_;
    advance();
    // Uses at.op because tok_ has moved on to the right operand. 10 - 3 - 2 is built as (10 - 3) -
    // 2, giving 5.
    l = binary(at.op, std::move(l), mul_expr(), at);
  }
  return l;
}

ExprPtr Parser::mul_expr() {
  ExprPtr l = unary_expr();
  while (is_op(OpCode::Star_) || is_op(OpCode::Slash_)) {
    Token at = tok_;
    advance();
    // The lexer's star and slash tokens have other uses, such as a{*} and the new line in PUT, so
    // the tree gets Mul and Div instead.
    l = binary(at.op == OpCode::Star_ ? OpCode::Mul : OpCode::Div, std::move(l), unary_expr(), at);
  }
  return l;
}

// A prefix operator takes what unary_expr reads next, which has two effects. -2**2 is -(2**2), or
// -4, because ** is read first inside the operand; NOT a = b is (NOT a) = b, because the
// comparison sits at a looser level.
ExprPtr Parser::unary_expr() {
  enter();
  ExprPtr r;
  if (is_op(OpCode::Minus) || is_op(OpCode::Plus) || is_op(OpCode::Not) || is_name("NOT")) {
    Token at = tok_;
    OpCode op = tok_.kind == Tok::Name ? OpCode::Not : tok_.op;
    advance();
    auto e = node(ExprKind::Unary, at);
    e->op = op;
    e->kids.push_back(unary_expr());
    r = std::move(e);
  } else {
    r = power_expr();
  }
  leave();
  return r;
}

ExprPtr Parser::power_expr() {
  ExprPtr base = primary();
  if (is_op(OpCode::Pow) || is_op(OpCode::Min) || is_op(OpCode::Max) || is_name("MIN") ||
      is_name("MAX")) {
    Token at = tok_;
    // MIN and MAX act as infix operators only here, after an operand. At the start of an operand
    // the same words reach primary as ordinary names, so MIN(a, b) is a function call.
    OpCode op = tok_.kind == Tok::Name ? (tok_.text == "MIN" ? OpCode::Min : OpCode::Max) : tok_.op;
    advance();
    // Taking the right side from unary_expr allows 2**-1 and makes the operator right-associative:
    // 2**3**2 is 2**(3**2), or 512.
    return binary(op, std::move(base), unary_expr(), at);
  }
  return base;
}

// Reads arguments or subscripts up to and including close; the opening bracket must already be
// consumed. An empty list returns no arguments, while a comma just before close is an error
// because an operand must follow it.
std::vector<ExprPtr> Parser::call_args(OpCode close) {
  std::vector<ExprPtr> args;
  if (accept_op(close)) return args;
  for (;;) {
    if (is_name("OF")) {
      // OF x1-x3 a{*} y: a variable list; numbered ranges are spelled out here.
      advance();
      name_list(args);
      if (accept_op(close)) break;
      expect_op(OpCode::Comma);
      continue;
    }
    if (is_op(OpCode::Comma)) {
      // an omitted argument: f(a, , b)
      auto e = node(ExprKind::String, tok_);
      args.push_back(std::move(e));
      // Consumes the comma that ends the omitted argument, so f(a, , b) yields three arguments and
      // b keeps its third place.
      advance();
      continue;
    }
    args.push_back(expression());
    if (accept_op(close)) break;
    expect_op(OpCode::Comma);
  }
  return args;
}

// Names, array references and numbered ranges (X1-X5), as OF lists and PUT groups take them.
void Parser::name_list(std::vector<ExprPtr>& out) {
  while (tok_.kind == Tok::Name) {
    Token at = tok_;
    ExprPtr e = primary();
    // Only a plain name can start a range, and only when a name follows the minus. Otherwise the
    // minus stays unread and the caller, which wants a comma or a closing bracket, reports it.
    if (e->kind == ExprKind::Name && is_op(OpCode::Minus)) {
      Token nx = peek();
      if (nx.kind == Tok::Name) {
        advance();
        std::string last = tok_.text;
        advance();
        expand_numbered(e->text, last, at, out);
        continue;
      }
    }
    out.push_back(std::move(e));
  }
}

// X1-X5 into X1, X2, ... X5.
void Parser::expand_numbered(const std::string& first, const std::string& last, const Token& at,
                             std::vector<ExprPtr>& out) {
  // Splits a name into stem and trailing number: X12 gives X and 12. It refuses names with no
  // digits at the end, names made up of digits, and numbers of nine digits or more, which keeps
  // the atol result within a 32-bit long.
  auto split = [](const std::string& n, std::string& stem, long& num) {
    std::size_t i = n.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(n[i - 1]))) --i;
    if (i == n.size() || i == 0) return false;
    stem = n.substr(0, i);
    num = std::atol(n.substr(i).c_str());
    return n.size() - i < 9;
  };
  std::string s1, s2;
  long a, b;
  // Both ends need the same stem and an ascending range. The cap on b - a bounds the memory one
  // short range can claim: X1-X100001 passes, with 100001 names, and X1-X100002 is diagnostic
  // 1034.
  if (!split(first, s1, a) || !split(last, s2, b) || s1 != s2 || b < a || b - a > 100000) {
    diags_.add(1034, at.line, at.column, first + "-" + last);
    throw SyntaxError{};
  }
  for (long k = a; k <= b; ++k) {
    auto e = node(ExprKind::Name, at);
    e->text = s1 + std::to_string(k);
    e->spelling = e->text;
    out.push_back(std::move(e));
  }
}

ExprPtr Parser::primary() {
  Token at = tok_;
  switch (tok_.kind) {
    case Tok::Number:
    case Tok::Missing: {
      auto e = node(ExprKind::Number, at);
      e->num = tok_.num;
      advance();
      return e;
    }
    case Tok::String: {
      auto e = node(ExprKind::String, at);
      e->text = tok_.text;
      advance();
      return e;
    }
    case Tok::Name: {
      static const char* const kReserved[] = {"AND", "OR", "NOT", "IN", "EQ", "NE", "LT",
                                              "LE",  "GT", "GE",  "THEN"};
      // Without this list, a missing operand would turn the next keyword into a variable: in IF x
      // > THEN the word THEN would become the right side of the comparison.
      for (const char* r : kReserved)
        if (tok_.text == r) expected("an operand");
      std::string name = tok_.text;
      advance();
      if (is_op(OpCode::LBrace) || is_op(OpCode::LBracket)) return subscripted(name, at);
      if (is_op(OpCode::LParen)) {
        advance();
        auto e = node(ExprKind::Call, at);
        e->text = name;
        if (name == "PUT" || name == "INPUT") {
          // PUT(value, format.) and INPUT(text, informat.): the second argument is a format.
          e->kids.push_back(expression());
          expect_op(OpCode::Comma);
          // The format is scanned as one piece and not parsed as an expression, then put back
          // together as text: name F, width 8 and decimals 2 give F8.2. A width of 0 and negative
          // decimals mean not given and are left out.
          FormatSpec f;
          Token fat = tok_;
          if (!try_format(f)) expected("a format");
          auto fe = node(ExprKind::String, fat);
          fe->is_format = true;
          fe->text = f.name + (f.width ? std::to_string(f.width) : "") + "." +
                     (f.decimals >= 0 ? std::to_string(f.decimals) : "");
          e->kids.push_back(std::move(fe));
          expect_op(OpCode::RParen);
          return e;
        }
        e->kids = call_args(OpCode::RParen);
        return e;
      }
      auto e = node(ExprKind::Name, at);
      e->text = name;
      // text holds the name as the lexer delivers it; spelling keeps the characters as written in
      // the source.
      e->spelling = at.text.empty() ? name : lex_.text().substr(at.offset, at.end - at.offset);
      while (is_op(OpCode::Dot)) {
        Token dot = tok_;
        advance();
        auto f = node(ExprKind::Field, dot);
        f->text = expect_name("a field name");
        // Each dot wraps what has been read so far, so a.b.c is Field c over Field b over Name a,
        // with the outermost name at the root.
        f->kids.push_back(std::move(e));
        e = std::move(f);
      }
      if (e->kind == ExprKind::Field && (is_op(OpCode::LBracket) || is_op(OpCode::LBrace))) {
        // A dotted name with a subscript: an element of the vector the host binds to that name.
        std::string dotted = e->text;
        // Walks from the last field down to the first name and puts each part in front: for
        // a.b.c[1], dotted starts as c, then b.c, then a.b.c. The Field nodes are dropped and a
        // single Index node carries the full name.
        for (const Expr* b = e->kids[0].get(); b; b = b->kids.empty() ? nullptr : b->kids[0].get())
          dotted = b->text + "." + dotted;
        return subscripted(dotted, at);
      }
      return e;
    }
    case Tok::Op:
      if (accept_op(OpCode::LParen)) {
        ExprPtr e = expression();
        expect_op(OpCode::RParen);
        // Parentheses leave no node of their own; the grouping is already in the shape of the
        // tree.
        return e;
      }
      [[fallthrough]];
    default:
      expected("an operand");
  }
}

// An array element, name[...] or name{...}, at the opening bracket; name{*} is the whole array,
// as a function argument.
ExprPtr Parser::subscripted(const std::string& name, const Token& at) {
  OpCode close = is_op(OpCode::LBrace) ? OpCode::RBrace : OpCode::RBracket;
  advance();
  auto e = node(ExprKind::Index, at);
  e->text = name;
  if (accept_op(OpCode::Star_)) {
    expect_op(close);
    // The value 1 marks name{*}. It has no kids, and neither does name{}, so consumers need this
    // mark to tell the two apart.
    e->num = 1;
    return e;
  }
  e->kids = call_args(close);
  return e;
}

// Reads one literal with an optional sign, for initial values; names and arithmetic are refused.
// The sign applies to numbers, while a missing value keeps its own num.
ExprPtr Parser::constant() {
  Token at = tok_;
  double sign = 1;
  if (accept_op(OpCode::Minus)) sign = -1;
  else accept_op(OpCode::Plus);
  if (tok_.kind == Tok::Number || tok_.kind == Tok::Missing) {
    auto e = node(ExprKind::Number, at);
    e->num = tok_.kind == Tok::Number ? sign * tok_.num : tok_.num;
    advance();
    return e;
  }
  if (tok_.kind == Tok::String && sign > 0) {
    auto e = node(ExprKind::String, at);
    e->text = tok_.text;
    advance();
    return e;
  }
  expected("a constant");
}

// ---- statements ----

std::vector<VarItem> Parser::var_list(bool allow_empty) {
  std::vector<VarItem> items;
  while (tok_.kind == Tok::Name) {
    std::string fname;
    int fw, fd;
    std::size_t fafter;
    // Checked before the name is taken, since a format can begin like a variable. In FORMAT x
    // DATE9. the list must end after x.
    if (lex_.scan_format(tok_.offset, fname, fw, fd, fafter)) break;  // a format follows
    Token nx0 = peek();
    if (nx0.kind == Tok::Op && nx0.op == OpCode::Eq) break;  // an ATTRIB option
    VarItem v;
    v.line = tok_.line;
    v.column = tok_.column;
    v.name = tok_.text;
    v.spelling = lex_.text().substr(tok_.offset, tok_.end - tok_.offset);
    advance();
    if (is_op(OpCode::Minus)) {
      // A minus followed by neither a minus nor a name is left alone. RETAIN x -1 depends on this:
      // x ends the list and the minus becomes the sign of the initial value.
      Token nx = peek();
      if (nx.kind == Tok::Op && nx.op == OpCode::Minus) {
        advance();
        advance();
        v.last = expect_name();
        v.kind = 2;
      } else if (nx.kind == Tok::Name) {
        advance();
        v.last = tok_.text;
        v.kind = 1;
        advance();
      }
    }
    items.push_back(std::move(v));
  }
  if (items.empty() && !allow_empty) expected("a variable name");
  return items;
}

// Scans the source text from the start of the current token, because a format can span several
// tokens. Returns false with nothing consumed and f unchanged, so callers can use it as a test.
bool Parser::try_format(FormatSpec& f) {
  if (at_end() || tok_.kind == Tok::String) return false;
  std::string name;
  int w = 0, d = -1;
  std::size_t after = 0;
  if (!lex_.scan_format(tok_.offset, name, w, d, after)) return false;
  f.name = name;
  f.width = w;
  f.decimals = d;
  f.given = true;
  // The lexer has to be moved past the scanned text before advance(), or the next token would come
  // from inside the format.
  lex_.reset_to(after);
  advance();
  return true;
}

StmtPtr Parser::assignment(const Token& at) {
  auto s = make(StmtKind::Assign, at);
  // primary() covers the targets in use here: a name, a dotted field, an array element, or a call
  // such as SUBSTR(a, 1, 2).
  s->lhs = primary();
  if (!accept_op(OpCode::Eq)) {
    if (is_op(OpCode::Plus)) {
      // sum statement: variable + expression
      advance();
      s->kind = StmtKind::Sum;
      s->rhs = expression();
      expect_end();
      return s;
    }
    expected("=");
  }
  s->rhs = expression();
  expect_end();
  return s;
}

// An empty action is valid: IF x THEN; gets an Empty statement as its branch, so then_branch is
// not null after a successful parse.
StmtPtr Parser::action(Stmt** open_block) {
  if (at_end()) {
    Token at = tok_;
    return make(StmtKind::Empty, at);
  }
  return parse_kind(open_block);
}

StmtPtr Parser::if_statement(const Token& at, Stmt** open_block) {
  auto s = make(StmtKind::If, at);
  s->rhs = expression();
  // IF with no THEN is a statement of its own kind, SubsetIf, with its condition in rhs as for an
  // ordinary IF.
  if (at_end()) {
    s->kind = StmtKind::SubsetIf;
    return s;
  }
  if (!accept_name("THEN")) expected("THEN");
  enter();  // IF ... THEN IF ... nests one level per IF
  s->then_branch = action(open_block);
  leave();
  return s;
}

StmtPtr Parser::do_statement(const Token& at, Stmt** open_block) {
  auto s = make(StmtKind::Do, at);
  *open_block = s.get();
  if (at_end()) return s;
  auto cond = [&](ExprPtr& into) {
    advance();
    expect_op(OpCode::LParen);
    into = expression();
    expect_op(OpCode::RParen);
  };
  // With WHILE or UNTIL directly after DO there is no index variable, and do_index stays null.
  if (!is_name("WHILE") && !is_name("UNTIL")) {
    Token v = tok_;
    std::string name = expect_name("an index variable");
    s->do_index = node(ExprKind::Name, v);
    s->do_index->text = name;
    s->do_index->spelling = lex_.text().substr(v.offset, v.end - v.offset);
    expect_op(OpCode::Eq);
    for (;;) {
      DoSpec do_spec;
      do_spec.start = expression();
      // Two passes accept TO and BY once each in either order: 1 TO 10 BY 2 and 1 BY 2 TO 10 give
      // the same spec. A lone start value, as in DO i = 1, 5, 9, leaves stop and by null.
      for (int k = 0; k < 2; ++k) {
        if (!do_spec.stop && accept_name("TO")) do_spec.stop = expression();
        else if (!do_spec.by && accept_name("BY")) do_spec.by = expression();
      }
      if (do_spec.by && !do_spec.stop) expected("TO");
      s->do_specs.push_back(std::move(do_spec));
      if (!accept_op(OpCode::Comma)) break;
    }
  }
  if (is_name("WHILE")) cond(s->do_while);
  if (is_name("UNTIL")) cond(s->do_until);
  // The second look at WHILE allows UNTIL(...) WHILE(...) as well as the reverse order. The test
  // on do_while turns a second WHILE into an error in expect_end.
  if (!s->do_while && is_name("WHILE")) cond(s->do_while);
  expect_end();
  return s;
}

StmtPtr Parser::select_statement(const Token& at, Stmt** open_block) {
  auto s = make(StmtKind::Select, at);
  // The selector is optional; rhs stays null for a SELECT without one.
  if (accept_op(OpCode::LParen)) {
    s->rhs = expression();
    expect_op(OpCode::RParen);
  }
  expect_end();
  *open_block = s.get();
  return s;
}

StmtPtr Parser::when_statement(const Token& at, Stmt** open_block) {
  auto s = make(StmtKind::When, at);
  expect_op(OpCode::LParen);
  for (;;) {
    s->args.push_back(expression());
    if (accept_op(OpCode::RParen)) break;
    expect_op(OpCode::Comma);
  }
  s->then_branch = action(open_block);
  return s;
}

StmtPtr Parser::put_statement(const Token& at) {
  auto s = make(StmtKind::Put, at);
  while (!at_end()) {
    PutItem item;
    item.line = tok_.line;
    item.column = tok_.column;
    if (tok_.kind == Tok::String) {
      item.kind = PutItem::Text;
      item.text = tok_.text;
      advance();
    } else if (is_op(OpCode::At) || is_op(OpCode::Plus)) {
      item.kind = is_op(OpCode::At) ? PutItem::AtCol : PutItem::Plus;
      advance();
      // Must be tested before the column forms, since at the end of the statement there is no
      // operand to read.
      if (item.kind == PutItem::AtCol && at_end()) {
        item.kind = PutItem::Hold;  // trailing @ holds the line
      } else if (accept_op(OpCode::LParen)) {
        item.expr = expression();
        expect_op(OpCode::RParen);
      } else if (tok_.kind == Tok::Number || tok_.kind == Tok::Name) {
        item.expr = primary();
      } else if (accept_op(OpCode::Minus)) {
        if (tok_.kind != Tok::Number) expected("a number");
        item.expr = node(ExprKind::Number, tok_);
        item.expr->num = -tok_.num;
        advance();
      } else {
        expected("a column");
      }
    } else if (is_op(OpCode::LParen)) {
      put_group(*s);
      // put_group has already appended its own items, so the push at the bottom of the loop has to
      // be skipped.
      continue;
    } else if (is_op(OpCode::Slash_)) {
      item.kind = PutItem::NewLine;
      advance();
    } else if (tok_.kind == Tok::Name) {
      if (tok_.text == "_ALL_") {
        item.kind = PutItem::AllNamed;
        advance();
        if (accept_op(OpCode::Eq)) {}
      } else {
        item.kind = PutItem::Value;
        std::size_t from = tok_.offset;
        item.expr = primary();
        // Keeps the item as written, subscripts included. The slice runs up to the next token, so
        // it can end in blanks, which the loop below trims.
        item.text = lex_.text().substr(from, tok_.offset - from);
        while (!item.text.empty() && std::isspace(static_cast<unsigned char>(item.text.back())))
          item.text.pop_back();
        if (accept_op(OpCode::Eq)) item.kind = PutItem::Named;
        // A decimal point separates the two meanings of a number here: x 5 names a column, while x
        // 5. and x 8.2 go on to try_format.
        if (tok_.kind == Tok::Number && !tok_.text.empty() &&
            tok_.text.find('.') == std::string::npos) {
          // column output: x 5-10 or x 5
          Token nx = peek();
          int from = static_cast<int>(tok_.num);
          int to = from;
          // x 5-10 ends with from 5 and to 10, and x 5 gives 5 for both. In either case tok_ is
          // left on the last number, which the advance() further down consumes.
          if (nx.kind == Tok::Op && nx.op == OpCode::Minus) {
            advance();
            advance();
            if (tok_.kind != Tok::Number) expected("a column number");
            to = static_cast<int>(tok_.num);
          }
          if (from < 1 || to < from || to > 32767) {
            diags_.add(1001, tok_.line, tok_.column, "a column range", tok_.text);
            throw SyntaxError{};
          }
          item.col_from = from;
          item.col_to = to;
          advance();
        } else {
          try_format(item.format);
        }
      }
    } else {
      expected("a PUT item");
    }
    s->put_items.push_back(std::move(item));
  }
  return s;
}

// PUT (variables) (formats): each variable with the next format of the list, cycling; a
// format list may hold pointer controls (+n) and = for named output.
void Parser::put_group(Stmt& s) {
  Token at = tok_;
  advance();
  std::vector<ExprPtr> vars;
  name_list(vars);
  expect_op(OpCode::RParen);
  if (vars.empty()) expected("a variable name");
  struct Control {
    FormatSpec format;
    bool named = false;
    int plus = 0;
  };
  std::vector<Control> controls;
  if (accept_op(OpCode::LParen)) {
    while (!accept_op(OpCode::RParen)) {
      Control c;
      if (accept_op(OpCode::Eq)) c.named = true;
      else if (accept_op(OpCode::Plus)) {
        if (tok_.kind != Tok::Number) expected("a number");
        c.plus = static_cast<int>(tok_.num);
        advance();
      } else if (!try_format(c.format)) {
        expected("a format");
      }
      controls.push_back(c);
      accept_op(OpCode::Comma);
      if (at_end()) expected(")");
    }
  }
  std::size_t pos = 0;
  auto plus_item = [&](int n) {
    PutItem pi;
    pi.kind = PutItem::Plus;
    pi.line = at.line;
    pi.column = at.column;
    pi.expr = node(ExprKind::Number, at);
    pi.expr->num = n;
    s.put_items.push_back(std::move(pi));
  };
  bool has_format = false;
  // True when some control has no pointer movement. The loop that skips pointer controls depends
  // on it: without such an entry it would not end, and with an empty list it would index past the
  // end.
  for (const Control& c : controls) has_format |= !c.plus;
  for (auto& v : vars) {
    PutItem item;
    item.line = v->line;
    item.column = v->column;
    item.kind = PutItem::Value;
    item.text = v->spelling.empty() ? v->text : v->spelling;
    // Moves the node out of vars, so position and text must be read from it before this line.
    item.expr = std::move(v);
    if (has_format) {
      // pointer controls before the format, the format, then the controls after it
      if (pos == controls.size()) pos = 0;
      while (controls[pos].plus) {
        plus_item(controls[pos].plus);
        pos = (pos + 1) % controls.size();
      }
      const Control& c = controls[pos++];
      if (c.named) item.kind = PutItem::Named;
      else item.format = c.format;
      s.put_items.push_back(std::move(item));
      while (pos < controls.size() && controls[pos].plus) plus_item(controls[pos++].plus);
    } else {
      s.put_items.push_back(std::move(item));
    }
  }
}

StmtPtr Parser::array_statement(const Token& at) {
  auto s = make(StmtKind::Array, at);
  // Taken before expect_name moves tok_ on. It stores the array's name as written, while name gets
  // the token's form.
  s->type_name = lex_.text().substr(tok_.offset, tok_.end - tok_.offset);
  s->name = expect_name("an array name");
  OpCode close;
  if (accept_op(OpCode::LBrace)) close = OpCode::RBrace;
  else if (accept_op(OpCode::LBracket)) close = OpCode::RBracket;
  else if (accept_op(OpCode::LParen)) close = OpCode::RParen;
  else expected("{");
  if (accept_op(OpCode::Star_)) {
    s->dims.star = true;
  } else {
    for (;;) {
      auto bound = [&]() {
        int sign = accept_op(OpCode::Minus) ? -1 : 1;
        if (tok_.kind != Tok::Number || tok_.num != static_cast<int>(tok_.num) ||
            tok_.num > 1e7)
          expected("an array dimension");
        int v = sign * static_cast<int>(tok_.num);
        advance();
        return v;
      };
      // One number is an upper bound with lower bound 1, so {5} runs from 1 to 5 and {0:4} from 0
      // to 4. lower and upper grow together and hold one entry per dimension.
      int a = bound();
      if (accept_op(OpCode::Colon)) {
        int b = bound();
        s->dims.lower.push_back(a);
        s->dims.upper.push_back(b);
      } else {
        s->dims.lower.push_back(1);
        s->dims.upper.push_back(a);
      }
      if (!accept_op(OpCode::Comma)) break;
    }
  }
  expect_op(close);
  if (accept_op(OpCode::Dollar)) {
    s->is_char = true;
    if (tok_.kind == Tok::Number) {
      s->length = static_cast<int>(tok_.num);
      advance();
    }
  } else if (tok_.kind == Tok::Number) {
    s->length = static_cast<int>(tok_.num);  // numeric length, accepted
    advance();
  }
  // Tested before var_list, which would otherwise accept the word as a variable name.
  if (is_name("_TEMPORARY_")) {
    s->temporary = true;
    advance();
  } else {
    // The list may be empty here, since an array can be declared with no element names.
    s->vars = var_list(true);
  }
  if (accept_op(OpCode::LParen)) {
    for (;;) {
      // n*(values) repetition is written out as the values
      s->args.push_back(constant());
      if (accept_op(OpCode::RParen)) break;
      accept_op(OpCode::Comma);
      if (at_end()) expected(")");
    }
  }
  expect_end();
  return s;
}

StmtPtr Parser::declare_statement(StmtKind k, const Token& at) {
  auto s = make(k, at);
  // One declaration per pass, each pairing a group of variables with what follows it: LENGTH a b $
  // 20 c 8 gives a and b as character with 20, then c with 8.
  while (!at_end()) {
    Declare d;
    if (k == StmtKind::Label) {
      VarItem v;
      v.line = tok_.line;
      v.column = tok_.column;
      v.spelling = lex_.text().substr(tok_.offset, tok_.end - tok_.offset);
      v.name = expect_name("a variable name");
      d.vars.push_back(v);
      expect_op(OpCode::Eq);
      if (tok_.kind != Tok::String) expected("a quoted label");
      d.label = tok_.text;
      d.has_label = true;
      advance();
      s->decls.push_back(std::move(d));
      continue;
    }
    // Handled before var_list, which stops at a name followed by = and would report a missing
    // variable.
    if (k == StmtKind::Length && is_name("DEFAULT")) {
      advance();
      expect_op(OpCode::Eq);
      if (tok_.kind != Tok::Number) expected("a length");
      s->default_length = static_cast<int>(tok_.num);
      advance();
      continue;
    }
    d.vars = var_list(k == StmtKind::Retain);
    if (k == StmtKind::Length) {
      if (accept_op(OpCode::Dollar)) d.is_char = true;
      if (tok_.kind != Tok::Number) expected("a length");
      d.length = static_cast<int>(tok_.num);
      // Comparing with the truncated value rejects fractions: 8.5 becomes 8 and no longer matches,
      // so it gets diagnostic 1024, as do lengths outside 1 to 32767.
      if (tok_.num != d.length || d.length < 1 || d.length > 32767) {
        diags_.add(1024, tok_.line, tok_.column, tok_.text);
        throw SyntaxError{};
      }
      advance();
    } else if (k == StmtKind::Format) {
      // The result is ignored on purpose of the grammar: FORMAT x; is valid and leaves d.format
      // without the given mark.
      try_format(d.format);
    } else if (k == StmtKind::Retain) {
      if (d.vars.empty() && !accept_op(OpCode::LParen)) {
        // a constant with no variables before it
        expected("a variable name");
      }
      if (accept_op(OpCode::LParen)) {
        for (;;) {
          d.initial.push_back(constant());
          if (accept_op(OpCode::RParen)) break;
          accept_op(OpCode::Comma);
          if (at_end()) expected(")");
        }
      } else if (tok_.kind == Tok::Number || tok_.kind == Tok::Missing ||
                 tok_.kind == Tok::String || is_op(OpCode::Minus)) {
        d.initial.push_back(constant());
      }
    } else if (k == StmtKind::Attrib) {
      while (tok_.kind == Tok::Name) {
        Token nx = peek();
        // A name without = after it is the next variable. In ATTRIB x LENGTH=8 y LENGTH=4 the word
        // y ends the options of x and starts a second declaration.
        if (!(nx.kind == Tok::Op && nx.op == OpCode::Eq)) break;
        std::string opt = tok_.text;
        advance();
        advance();
        if (opt == "FORMAT" || opt == "INFORMAT") {
          FormatSpec f;
          if (!try_format(f)) expected("a format");
          (opt == "FORMAT" ? d.format : d.informat) = f;
        } else if (opt == "LABEL") {
          if (tok_.kind != Tok::String) expected("a quoted label");
          d.label = tok_.text;
          d.has_label = true;
          advance();
        } else if (opt == "LENGTH") {
          if (accept_op(OpCode::Dollar)) d.is_char = true;
          if (tok_.kind != Tok::Number || tok_.num < 1 || tok_.num > 32767) expected("a length");
          d.length = static_cast<int>(tok_.num);
          advance();
        } else {
          diags_.add(1001, at.line, at.column, "FORMAT=, INFORMAT=, LABEL= or LENGTH=", opt);
          throw SyntaxError{};
        }
      }
    }
    if (d.vars.empty() && d.initial.empty()) expected("a variable name");
    s->decls.push_back(std::move(d));
  }
  return s;
}

StmtPtr Parser::function_statement(const Token& at, bool subroutine, Stmt** open_block) {
  auto s = make(StmtKind::Function, at);
  s->is_subroutine = subroutine;
  s->name = expect_name("a function name");
  expect_op(OpCode::LParen);
  if (!accept_op(OpCode::RParen)) {
    for (;;) {
      Param p;
      p.line = tok_.line;
      p.column = tok_.column;
      p.name = expect_name("a parameter name");
      if (accept_op(OpCode::Dollar)) p.is_char = true;
      s->params.push_back(p);
      if (accept_op(OpCode::RParen)) break;
      expect_op(OpCode::Comma);
    }
  }
  // A return type is read for functions only; a $ after a subroutine's parameters falls through to
  // expect_end and is an error.
  if (!subroutine && accept_op(OpCode::Dollar)) {
    s->returns_char = true;
    // Length used when no number follows the $; an explicit number replaces it and must lie
    // between 1 and 32767.
    s->length = 33;
    if (tok_.kind == Tok::Number) {
      s->length = static_cast<int>(tok_.num);
      if (s->length < 1 || s->length > 32767) expected("a length");
      advance();
    }
  }
  if (accept_name("VARARGS")) s->varargs = true;
  accept_name("KIND");
  expect_end();
  *open_block = s.get();
  return s;
}

// name(...) = value: an array element or SUBSTR on the left of an assignment.
bool Parser::paren_then_assign() {
  Lexer probe(lex_.text(), 0, 0);
  probe.reset_to(tok_.end);
  int depth = 0;
  for (;;) {
    Token t = probe.next();
    if (t.kind == Tok::End || t.kind == Tok::Error) return false;
    if (t.kind != Tok::Op) continue;
    if (t.op == OpCode::LParen) ++depth;
    else if (t.op == OpCode::RParen && --depth == 0) break;
  }
  Token t = probe.next();
  return t.kind == Tok::Op && t.op == OpCode::Eq;
}

StmtPtr Parser::parse_kind(Stmt** open_block) {
  Token at = tok_;
  if (tok_.kind != Tok::Name) {
    if (tok_.kind == Tok::Op && (tok_.op == OpCode::LParen || tok_.op == OpCode::Minus))
      expected("a statement");
    expected("a statement");
  }
  Token nx = peek();
  bool assign_like = nx.kind == Tok::Op && (nx.op == OpCode::Eq || nx.op == OpCode::LBrace ||
                                            nx.op == OpCode::LBracket || nx.op == OpCode::Dot);
  // "name:" labels the statement that follows.
  if (nx.kind == Tok::Op && nx.op == OpCode::Colon) {
    std::string label = tok_.text;
    advance();
    advance();
    // The recursion lets labels stack up. For a: b: x = 1 the inner call returns with b, then a is
    // inserted in front, which keeps source order. A label with nothing after it gets an Empty
    // statement.
    StmtPtr s = at_end() ? make(StmtKind::Empty, at) : parse_kind(open_block);
    s->labels.insert(s->labels.begin(), label);
    return s;
  }
  // A copy, because the branches below still compare w after advance() has replaced tok_.
  const std::string w = tok_.text;
  // Assignments are recognised before keywords, so stop = 1 assigns to a variable called STOP.
  // Moving a keyword test above this line would change the meaning of such statements.
  if (assign_like) return assignment(at);
  // A name followed by + is a sum statement, x + 1. PUT is excluded because PUT +3 x starts with a
  // pointer movement.
  if (nx.kind == Tok::Op && nx.op == OpCode::Plus && w != "PUT") return assignment(at);
  if (nx.kind == Tok::Op && nx.op == OpCode::LParen && paren_then_assign()) return assignment(at);
  auto simple = [&](StmtKind k) {
    advance();
    auto s = make(k, at);
    expect_end();
    return s;
  };
  if (w == "IF") {
    advance();
    return if_statement(at, open_block);
  }
  if (w == "ELSE") {
    advance();
    auto s = make(StmtKind::Else, at);
    s->then_branch = action(open_block);
    return s;
  }
  if (w == "DO") {
    advance();
    return do_statement(at, open_block);
  }
  if (w == "END") return simple(StmtKind::End);
  if (w == "ENDSUB") return simple(StmtKind::Endsub);
  if (w == "SELECT") {
    advance();
    return select_statement(at, open_block);
  }
  if (w == "WHEN") {
    advance();
    return when_statement(at, open_block);
  }
  if (w == "OTHERWISE") {
    advance();
    auto s = make(StmtKind::Otherwise, at);
    s->then_branch = action(open_block);
    return s;
  }
  if (w == "GOTO" || w == "GO" || w == "LINK") {
    advance();
    if (w == "GO" && !accept_name("TO")) expected("TO");
    auto s = make(w == "LINK" ? StmtKind::Link : StmtKind::Goto, at);
    s->name = expect_name("a label");
    expect_end();
    return s;
  }
  if (w == "RETURN") {
    advance();
    auto s = make(StmtKind::Return, at);
    // The value is optional, and rhs stays null for a plain RETURN.
    if (!at_end()) s->rhs = expression();
    expect_end();
    return s;
  }
  if (w == "CALL") {
    advance();
    auto s = make(StmtKind::Call, at);
    s->name = expect_name("a routine name");
    if (accept_op(OpCode::LParen)) s->args = call_args(OpCode::RParen);
    expect_end();
    return s;
  }
  if (w == "STOP") return simple(StmtKind::Stop);
  if (w == "LEAVE") return simple(StmtKind::Leave);
  if (w == "CONTINUE") return simple(StmtKind::Continue);
  if (w == "DELETE") return simple(StmtKind::Delete);
  if (w == "ABORT") {
    advance();
    auto s = make(StmtKind::Abort, at);
    // Code used when the statement gives no number. The options can come in any order, and if
    // several numbers appear the last one stays.
    s->abort_code = 1;
    while (!at_end()) {
      if (accept_name("ABEND") || accept_name("RETURN") || accept_name("NOLIST")) continue;
      if (tok_.kind == Tok::Number && tok_.num >= 0 && tok_.num <= 9999) {
        s->abort_code = static_cast<int>(tok_.num);
        advance();
        continue;
      }
      expected("ABEND, RETURN, NOLIST or a number");
    }
    return s;
  }
  if (w == "PUT") {
    advance();
    return put_statement(at);
  }
  if (w == "ARRAY") {
    advance();
    return array_statement(at);
  }
  if (w == "LENGTH" || w == "RETAIN" || w == "FORMAT" || w == "LABEL" || w == "ATTRIB") {
    StmtKind k = w == "LENGTH"   ? StmtKind::Length
                 : w == "RETAIN" ? StmtKind::Retain
                 : w == "FORMAT" ? StmtKind::Format
                 : w == "LABEL"  ? StmtKind::Label
                                 : StmtKind::Attrib;
    advance();
    return declare_statement(k, at);
  }
  if (w == "KEEP" || w == "DROP" || w == "OUTARGS") {
    StmtKind k = w == "KEEP" ? StmtKind::Keep : w == "DROP" ? StmtKind::Drop : StmtKind::Outargs;
    advance();
    auto s = make(k, at);
    s->vars = var_list(false);
    // Lists may be separated by blanks, commas or both. A comma must be followed by another name,
    // because var_list is called with an empty list not allowed.
    while (accept_op(OpCode::Comma)) {
      auto more = var_list(false);
      for (auto& v : more) s->vars.push_back(std::move(v));
    }
    expect_end();
    return s;
  }
  if (w == "FUNCTION" || w == "FUNC" || w == "SUBROUTINE" || w == "SUB") {
    advance();
    return function_statement(at, w == "SUBROUTINE" || w == "SUB", open_block);
  }
  if (w == "STRUCT") {
    advance();
    auto s = make(StmtKind::Struct, at);
    s->type_name = expect_name("a structure type");
    s->vars = var_list(false);
    expect_end();
    return s;
  }
  if (is_data_statement(w)) {
    // Hands over the lexer and the current token, which is still the keyword since nothing has
    // been consumed yet. A null result is turned into the same exception as other syntax errors.
    StmtPtr s = parse_data_statement(lex_, tok_, diags_);
    if (!s) throw SyntaxError{};
    return s;
  }
  // Words answered with their own diagnostic, 1023, in place of 1005, which reports an
  // unrecognised statement. They get here only after the assignment tests, so a variable called
  // INC can still be assigned.
  static const char* const kLater[] = {"UPDATE", "MODIFY", "EXTERNC", "POINTER", "INCLUDE",
                                       "INC"};
  for (const char* k : kLater)
    if (w == k) {
      diags_.add(1023, at.line, at.column, w);
      throw SyntaxError{};
    }
  if (nx.kind == Tok::Op && nx.op == OpCode::LParen) {
    diags_.add(1005, at.line, at.column, w);
    throw SyntaxError{};
  }
  diags_.add(1005, at.line, at.column, w);
  throw SyntaxError{};
}

ExprPtr Parser::where_condition() {
  // Blank text is not an error: parse_where_expression then returns true with a null out, and
  // callers have to read that as no condition.
  if (at_end()) return nullptr;
  ExprPtr e = expression();
  if (!at_end()) expected("an operator or the end of the condition");
  return e;
}

StmtPtr Parser::statement(Stmt** open_block) {
  if (at_end()) {
    Token at = tok_;
    return make(StmtKind::Empty, at);
  }
  return parse_kind(open_block);
}

}  // namespace

// On success out owns the tree and open_block points into it, or is null if no block was opened.
// On failure the result is false and the reason is in diags.
bool parse_statement(const std::string& text, int line, int column, Diagnostics& diags,
                     ParsedStatement& out) {
  out = ParsedStatement{};
  try {
    Parser p(text, line, column, diags);
    out.stmt = p.statement(&out.open_block);
    return true;
  } catch (const SyntaxError&) {
    // Resets again because a method may have set open_block before the throw. do_statement does so
    // at its start, and its Stmt is destroyed during unwinding, which would leave the pointer
    // dangling.
    out = ParsedStatement{};
    return false;
  }
}

bool parse_where_expression(const std::string& text, int line, int column, Diagnostics& diags,
                            ExprPtr& out) {
  out.reset();
  try {
    // The last argument turns on WHERE mode, which adds BETWEEN, CONTAINS, ?, LIKE and IS to the
    // ordinary expression grammar.
    Parser p(text, line, column, diags, true);
    out = p.where_condition();
    return true;
  } catch (const SyntaxError&) {
    out.reset();
    return false;
  }
}

}  // namespace qor::platform::language
