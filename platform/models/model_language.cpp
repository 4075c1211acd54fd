// Parser of the model language: equations and the linear model statements.
#include "platform/models/model_language.h"

#include <cctype>
#include <cstdlib>

namespace qor::platform::models {

// Turns the text of equations, linear statements and bounds into trees and rows of numbers. The
// text is first cut into tokens, with names in capitals so that matching ignores case; parameter
// lists passed in must therefore be in capitals too. A recursive descent parser builds a Node
// tree, which parse_equation hands out as it is, while parse_linear_statement checks the names and
// degree of each tree before it evaluates it to coefficients. Bounds need no tree and are read
// straight from the tokens. On bad input the parse functions return false, with a 1-based column
// and a message in the SyntaxError.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

namespace {

struct Token {
  enum Kind { End, Name, Number, Text, Op } kind = End;
  std::string text;  // names upper case, operators as written, texts without quotes
  double number = 0;
  int column = 0;
};

// Ends a successful list with an End token, which the parsers rely on to look at the current token
// without a bounds check. A sign is always an operator of its own, so a-3 gives three tokens and
// not a name followed by -3.
bool tokenize(const std::string& s, std::vector<Token>* out, SyntaxError* err) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int col = static_cast<int>(i) + 1;
    if (std::isspace(c)) {
      ++i;
    } else if (std::isalpha(c) || c == '_') {
      std::size_t b = i;
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
      out->push_back({Token::Name, upper(s.substr(b, i - b)), 0, col});
    } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() &&
                                   std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      char* end = nullptr;
      // strtod decides where the number ends, so an exponent belongs to it: 1.5e3 is one token
      // with the value 1500.
      double v = std::strtod(s.c_str() + i, &end);
      std::size_t n = static_cast<std::size_t>(end - (s.c_str() + i));
      out->push_back({Token::Number, s.substr(i, n), v, col});
      i += n;
    } else if (c == '\'' || c == '"') {
      // The text runs to the next quote of the same kind, so the other kind may stand inside it.
      // There is no escape character.
      std::size_t e = s.find(static_cast<char>(c), i + 1);
      if (e == std::string::npos) {
        *err = {col, "an unterminated quoted text"};
        return false;
      }
      out->push_back({Token::Text, s.substr(i + 1, e - i - 1), 0, col});
      i = e + 1;
    } else {
      static const char* two[] = {"**", "<=", ">=", "=<", "=>"};
      std::string op(1, static_cast<char>(c));
      // Near the end of the text compare sees fewer than two characters and cannot match, so a
      // final < stays a single operator.
      for (const char* t : two)
        if (s.compare(i, 2, t) == 0) op = t;
      // Both spellings become one, so later code tests only <= and >=. The length stays 2, which
      // keeps the step by op.size() below correct.
      if (op == "=<") op = "<=";
      if (op == "=>") op = ">=";
      if (std::string("+-*/()=,<>").find(static_cast<char>(c)) == std::string::npos) {
        *err = {col, "the character " + op};
        return false;
      }
      out->push_back({Token::Op, op, 0, col});
      i += op.size();
    }
  }
  // The column is one past the last character, so an error about missing input points just behind
  // the text.
  out->push_back({Token::End, "", 0, static_cast<int>(s.size()) + 1});
  return true;
}

// Each grammar level calls the next tighter one: expression, term, unary, primary. A null result
// means that the error is already stored, and callers pass it up without adding their own.
class Parser {
 public:
  Parser(std::vector<Token> t, SyntaxError* err) : t_(std::move(t)), err_(err) {}

  const Token& peek() const { return t_[p_]; }
  bool at_op(const char* op) const { return peek().kind == Token::Op && peek().text == op; }
  // The position never moves past the End token, so peek stays valid however often this is called.
  Token take() { return t_[p_ == t_.size() - 1 ? p_ : p_++]; }
  bool fail(const std::string& what) {
    // The first message is kept, which works only if *err_ was cleared before parsing;
    // parse_tokens does that.
    if (err_->what.empty()) *err_ = {peek().column, what};
    return false;
  }
  bool expect(const char* op) {
    if (!at_op(op)) return fail(std::string("expecting ") + op);
    take();
    return true;
  }

  // The loop folds to the left, so 10-4-3 becomes (10-4)-3 = 3. term does the same for * and /.
  std::unique_ptr<Node> expression() {
    auto left = term();
    while (left && (at_op("+") || at_op("-"))) {
      Token op = take();
      auto right = term();
      if (!right) return nullptr;
      left = binary(op.text == "+" ? Node::Add : Node::Subtract, std::move(left), std::move(right),
                    op.column);
    }
    return left;
  }

 private:
  static std::unique_ptr<Node> binary(Node::Kind k, std::unique_ptr<Node> a,
                                      std::unique_ptr<Node> b, int col) {
    auto n = std::make_unique<Node>();
    n->kind = k;
    n->column = col;
    n->kids.push_back(std::move(a));
    n->kids.push_back(std::move(b));
    return n;
  }

  std::unique_ptr<Node> term() {
    auto left = unary();
    while (left && (at_op("*") || at_op("/"))) {
      Token op = take();
      auto right = unary();
      if (!right) return nullptr;
      left = binary(op.text == "*" ? Node::Multiply : Node::Divide, std::move(left),
                    std::move(right), op.column);
    }
    return left;
  }

  // The sign is taken before the power, so -2**2 is -(2**2) = -4. The exponent is again a unary,
  // which permits 2**-1 and groups to the right: 2**3**2 is 2**9 = 512. A plus sign leaves no
  // node.
  std::unique_ptr<Node> unary() {
    if (at_op("-") || at_op("+")) {
      Token op = take();
      auto k = unary();
      if (!k || op.text == "+") return k;
      auto n = std::make_unique<Node>();
      n->kind = Node::Negate;
      n->column = op.column;
      n->kids.push_back(std::move(k));
      return n;
    }
    auto base = primary();
    if (base && at_op("**")) {
      Token op = take();
      auto exponent = unary();
      if (!exponent) return nullptr;
      return binary(Node::Power, std::move(base), std::move(exponent), op.column);
    }
    return base;
  }

  // Gives 1 for LAG, 2 for LAG2 and -1 for a name such as LAGX, which primary then looks up among
  // the functions. LAG0 gives 0, which primary refuses.
  static int lag_of(const std::string& name) {
    if (name.compare(0, 3, "LAG") != 0) return -1;
    if (name.size() == 3) return 1;
    for (std::size_t i = 3; i < name.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
    return std::atoi(name.c_str() + 3);
  }

  std::unique_ptr<Node> primary() {
    const Token& tk = peek();
    auto n = std::make_unique<Node>();
    n->column = tk.column;
    if (tk.kind == Token::Number) {
      n->value = take().number;
      return n;
    }
    if (at_op("(")) {
      take();
      auto e = expression();
      if (!e || !expect(")")) return nullptr;
      return e;
    }
    if (tk.kind != Token::Name) {
      fail("expecting a name, a number or (");
      return nullptr;
    }
    n->kind = Node::Name;
    n->name = take().text;
    // Without a parenthesis any name is a plain variable, even LAG or LOG.
    if (!at_op("(")) return n;
    take();
    int lag = lag_of(n->name);
    if (lag >= 0) {
      if (lag < 1 || peek().kind != Token::Name) {
        fail("a lag takes one variable and a lag of at least 1");
        return nullptr;
      }
      // The node stays a Name and takes over the variable's name, while its column still points at
      // the LAG word.
      n->name = take().text;
      n->lag = lag;
      if (!expect(")")) return nullptr;
      return n;
    }
    static const char* functions[] = {"LOG", "EXP", "SQRT", "ABS"};
    bool known = false;
    for (const char* f : functions) known = known || n->name == f;
    if (!known) {
      *err_ = {n->column, "the function " + n->name + " is not one of LOG, EXP, SQRT, ABS"};
      return nullptr;
    }
    n->kind = Node::Call;
    auto arg = expression();
    if (!arg || !expect(")")) return nullptr;
    n->kids.push_back(std::move(arg));
    return n;
  }

  std::vector<Token> t_;
  std::size_t p_ = 0;
  SyntaxError* err_;
};

// A lagged name is refused even when it matches a parameter, since only lag 0 stands for the
// parameter itself.
bool only_parameters(const Node& n, const std::vector<std::string>& parms, SyntaxError* err) {
  if (n.kind == Node::Name &&
      (n.lag != 0 || std::find(parms.begin(), parms.end(), n.name) == parms.end())) {
    *err = {n.column, n.name + " is not a parameter of the model"};
    return false;
  }
  for (const auto& k : n.kids)
    if (!only_parameters(*k, parms, err)) return false;
  return true;
}

// One linear side of a statement: an expression of degree at most 1 in the parameters.
bool linear_side(Parser& p, const std::vector<std::string>& parms, Linear* out,
                 std::vector<std::string>* used, SyntaxError* err) {
  // Kept now because parsing moves on; the degree error then points at the start of this side.
  int col = p.peek().column;
  auto e = p.expression();
  if (!e) return false;
  if (!only_parameters(*e, parms, err)) return false;
  if (parameter_degree(*e, parms) > 1) {
    *err = {col, "the statement is not linear in the parameters"};
    return false;
  }
  std::vector<NameUse> names;
  names_used(*e, &names);
  for (const auto& u : names)
    if (std::find(used->begin(), used->end(), u.name) == used->end()) used->push_back(u.name);
  *out = evaluate(*e, parms, [](const std::string&, int) { return 0.0; });
  // Callers index coef for every parameter, so a side that is only a constant, such as the 0 in A
  // = 0, needs a full row of zeros.
  if (out->coef.empty()) out->coef.assign(parms.size(), 0.0);
  return true;
}

bool parse_tokens(const std::string& text, std::vector<Token>* t, SyntaxError* err) {
  *err = {};
  return tokenize(text, t, err);
}

}  // namespace

bool parse_equation(const std::string& text, Equation* out, SyntaxError* err) {
  std::vector<Token> t;
  if (!parse_tokens(text, &t, err)) return false;
  Parser p(std::move(t), err);
  if (p.peek().kind != Token::Name) return p.fail("expecting the name of a variable");
  out->target = p.take().text;
  if (!p.expect("=")) return false;
  out->rhs = p.expression();
  if (!out->rhs) return false;
  if (p.peek().kind != Token::End) return p.fail("expecting the end of the equation");
  out->text = text;
  return true;
}

// Entries are distinct by name and lag together, so X and LAG(X) give two. They are appended in
// order of first use, and what *out already holds counts as seen.
void names_used(const Node& n, std::vector<NameUse>* out) {
  if (n.kind == Node::Name) {
    bool seen = false;
    for (const auto& u : *out) seen = seen || (u.name == n.name && u.lag == n.lag);
    if (!seen) out->push_back({n.name, n.lag});
  }
  for (const auto& k : n.kids) names_used(*k, out);
}

// Returns 0, 1 or 2, where 2 stands for anything not linear. With B a parameter, (B+1)/2 has
// degree 1, while B*B and 1/B have 2. A power or function with a parameter inside counts as 2
// without a look at its value, so even B**1 does.
int parameter_degree(const Node& n, const std::vector<std::string>& parms) {
  auto d = [&](int i) { return parameter_degree(*n.kids[static_cast<std::size_t>(i)], parms); };
  switch (n.kind) {
    case Node::Number:
      return 0;
    case Node::Name:
      return n.lag == 0 && std::find(parms.begin(), parms.end(), n.name) != parms.end() ? 1 : 0;
    case Node::Negate:
      return d(0);
    case Node::Add:
    case Node::Subtract:
      return std::max(d(0), d(1));
    case Node::Multiply:
      return std::min(2, d(0) + d(1));
    case Node::Divide:
      return d(1) > 0 ? 2 : d(0);
    case Node::Power:
    case Node::Call:
      for (const auto& k : n.kids)
        if (parameter_degree(*k, parms) > 0) return 2;
      return 0;
  }
  return 2;
}

// An Estimate is a single expression; other kinds may have several rows split by commas, each with
// an optional right side. A quoted text in front becomes the label.
bool parse_linear_statement(const std::string& text, StatementKind kind,
                            const std::vector<std::string>& parms, LinearStatement* out,
                            SyntaxError* err) {
  std::vector<Token> t;
  if (!parse_tokens(text, &t, err)) return false;
  Parser p(std::move(t), err);
  *out = {};
  if (p.peek().kind == Token::Text) out->label = p.take().text;
  for (;;) {
    Linear left, right;
    if (!linear_side(p, parms, &left, &out->parameters, err)) return false;
    // Stands for a right side of zero when no = follows.
    right.coef.assign(parms.size(), 0.0);
    if (kind != StatementKind::Estimate && p.at_op("=")) {
      p.take();
      if (!linear_side(p, parms, &right, &out->parameters, err)) return false;
    }
    LinearRow row;
    row.coef.resize(parms.size());
    for (std::size_t j = 0; j < parms.size(); ++j) row.coef[j] = left.coef[j] - right.coef[j];
    // Parameters move to the left and constants to the right: with parameters A and B, A + 2 = 3*B
    // gives the coefficients 1 and -3 and the rhs -2. With no right side the rhs is the negated
    // constant.
    row.rhs = right.base - left.base;
    // Tested after the subtraction, so A = A is refused as well, since its coefficients cancel.
    if (std::all_of(row.coef.begin(), row.coef.end(), [](double c) { return c == 0.0; })) {
      *err = {p.peek().column, "the statement names no parameter"};
      return false;
    }
    out->rows.push_back(std::move(row));
    if (kind == StatementKind::Estimate || !p.at_op(",")) break;
    p.take();
  }
  if (p.peek().kind != Token::End) return p.fail("expecting the end of the statement");
  return true;
}

// Appends to *out and does not clear it, so chains read before an error remain there when the
// result is false.
bool parse_bounds(const std::string& text, const std::vector<std::string>& parms,
                  std::vector<Bound>* out, SyntaxError* err) {
  std::vector<Token> t;
  if (!parse_tokens(text, &t, err)) return false;
  std::size_t i = 0;
  auto number = [&](double* v) {
    double sign = 1;
    if (t[i].kind == Token::Op && (t[i].text == "-" || t[i].text == "+")) {
      sign = t[i].text == "-" ? -1 : 1;
      ++i;
    }
    if (t[i].kind != Token::Number) return false;
    *v = sign * t[i++].number;
    return true;
  };
  auto comparison = [&](std::string* op) {
    if (t[i].kind != Token::Op) return false;
    const std::string& s = t[i].text;
    if (s != "<" && s != "<=" && s != ">" && s != ">=") return false;
    *op = s;
    ++i;
    return true;
  };
  for (;;) {
    // One chain: [number op] parameter [op number]
    int col = t[i].column;
    Bound b;
    double v;
    std::string op;
    bool lead = false;
    // number may consume a sign before it finds that no number follows, so the position is
    // restored before the parameter is read.
    std::size_t mark = i;
    if (number(&v)) {
      if (!comparison(&op)) {
        *err = {t[i].column, "expecting <, <=, > or >="};
        return false;
      }
      (op[0] == '<' ? b.low : b.high) = v;
      lead = true;
    } else {
      i = mark;
    }
    if (t[i].kind != Token::Name ||
        std::find(parms.begin(), parms.end(), t[i].text) == parms.end()) {
      *err = {t[i].column, "expecting a parameter of the model"};
      return false;
    }
    b.parameter = t[i++].text;
    // The side depends on where the number stands: 0 < B sets low to 0, and B < 5 sets high to 5.
    // Only the first character of the operator counts, so < and <= store the same bound.
    if (comparison(&op)) {
      if (!number(&v)) {
        *err = {t[i].column, "expecting a number"};
        return false;
      }
      (op[0] == '<' ? b.high : b.low) = v;
    } else if (!lead) {
      *err = {col, "a bound needs a comparison with a number"};
      return false;
    }
    if (b.low > b.high) {
      *err = {col, "the lower bound is above the upper bound"};
      return false;
    }
    out->push_back(b);
    if (t[i].kind == Token::End) return true;
    if (!(t[i].kind == Token::Op && t[i].text == ",")) {
      *err = {t[i].column, "expecting , or the end of the statement"};
      return false;
    }
    ++i;
  }
}

}  // namespace qor::platform::models
