// The model language: equations `y = expression;` over parameters, variables and LAGk(x), and
// the linear model statements RESTRICT, TEST, ESTIMATE and BOUNDS. Expressions are kept as
// trees; an equation is evaluated per observation into its parameter-free part and the
// coefficient of each parameter, which is exact because the equations are linear in the
// parameters.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace qor::platform::models {

struct Node {
  enum Kind { Number, Name, Negate, Add, Subtract, Multiply, Divide, Power, Call } kind = Number;
  double value = 0;   // Number
  std::string name;   // Name (upper case), Call (function name)
  int lag = 0;        // Name: LAGk(name) reads the value k observations back
  int column = 0;     // 1-based position in its text
  std::vector<std::unique_ptr<Node>> kids;
};

// A parse or check failure: the 1-based column in the text and what was wrong.
struct SyntaxError {
  int column = 0;
  std::string what;
};

struct Equation {
  std::string target;  // upper case
  std::unique_ptr<Node> rhs;
  std::string text;    // as written, without the semicolon
};

// Parses one equation `name = expression`. false with the error.
[[nodiscard]] bool parse_equation(const std::string& text, Equation* out, SyntaxError* err);

// Every name an expression reads (upper case), with its lag, in order of first use.
struct NameUse {
  std::string name;
  int lag = 0;
};
void names_used(const Node& n, std::vector<NameUse>* out);

// The degree of an expression in the given parameters: 0 none, 1 linear, 2 anything else.
int parameter_degree(const Node& n, const std::vector<std::string>& parms);

// A value linear in the parameters: base + sum of coef[j] * parameter j.
struct Linear {
  double base = 0;
  std::vector<double> coef;  // empty: all zero
};
// Evaluates an expression of degree at most 1. value(name, lag) gives a variable's value;
// parms are the parameters whose coefficients are kept (others count as variables).
template <typename Lookup>
Linear evaluate(const Node& n, const std::vector<std::string>& parms, const Lookup& value);

// A linear statement over parameters: rows of sum coef[j] * parameter_j = rhs.
struct LinearRow {
  std::vector<double> coef;  // by position in the parameter list given
  double rhs = 0;
};
// RESTRICT and TEST: "[label] expr [= expr] [, ...]" (a missing "= expr" means "= 0").
// ESTIMATE: "[label] expr" (one row; rhs is the constant part, negated). Names other than
// parameters, or a part that is not linear, are refused at their column.
struct LinearStatement {
  std::string label;
  std::vector<LinearRow> rows;
  std::vector<std::string> parameters;  // the parameters it names, in order of use
};
enum class StatementKind { Restrict, Test, Estimate };
[[nodiscard]] bool parse_linear_statement(const std::string& text, StatementKind kind,
                                          const std::vector<std::string>& parms,
                                          LinearStatement* out, SyntaxError* err);

// BOUNDS "lo <= p <= hi, p >= lo, ...": simple bounds of parameters.
struct Bound {
  std::string parameter;
  double low = -1.0 / 0.0;
  double high = 1.0 / 0.0;
};
[[nodiscard]] bool parse_bounds(const std::string& text, const std::vector<std::string>& parms,
                                std::vector<Bound>* out, SyntaxError* err);

std::string upper(std::string s);

}  // namespace qor::platform::models

#include "platform/models/model_language_eval.h"
