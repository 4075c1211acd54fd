// Evaluation of a model expression into its parameter-free part and parameter coefficients.
#pragma once
#include <algorithm>
#include <cmath>
#include <limits>

namespace qor::platform::models {

namespace detail {

// Reduces an expression tree to a base value plus one coefficient for each listed parameter,
// working from the leaves upward. Each node evaluates its operands first and combines their Linear
// results with the small helpers for scaling and signed addition. The degree in the parameters has
// to be checked beforehand, because divisors, powers and function calls use only the base of their
// operands and drop any coefficients.
inline void scale(Linear* v, double k) {
  v->base *= k;
  for (double& c : v->coef) c *= k;
}

inline void add_to(Linear* v, const Linear& w, double sign) {
  v->base += sign * w.base;
  if (w.coef.empty()) return;
  // A missing vector stands for zeros, so it gets its size before the sum. In 2 + b the left side
  // has no coefficients until b is added.
  if (v->coef.empty()) v->coef.assign(w.coef.size(), 0.0);
  for (std::size_t j = 0; j < w.coef.size(); ++j) v->coef[j] += sign * w.coef[j];
}

inline bool has_parameters(const Linear& v) {
  return std::any_of(v.coef.begin(), v.coef.end(), [](double c) { return c != 0.0; });
}

inline double call(const std::string& f, double x) {
  if (f == "LOG") return x > 0 ? std::log(x) : std::numeric_limits<double>::quiet_NaN();
  if (f == "EXP") return std::exp(x);
  if (f == "SQRT") return x >= 0 ? std::sqrt(x) : std::numeric_limits<double>::quiet_NaN();
  if (f == "ABS") return std::fabs(x);
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace detail

template <typename Lookup>
Linear evaluate(const Node& n, const std::vector<std::string>& parms, const Lookup& value) {
  Linear r;
  switch (n.kind) {
    case Node::Number:
      r.base = n.value;
      return r;
    case Node::Name: {
      // Only an unlagged name can match a parameter; LAG1(b) goes to the lookup even if b is in
      // parms.
      auto it = n.lag == 0 ? std::find(parms.begin(), parms.end(), n.name) : parms.end();
      if (it != parms.end()) {
        r.coef.assign(parms.size(), 0.0);
        r.coef[static_cast<std::size_t>(it - parms.begin())] = 1.0;
      } else {
        r.base = value(n.name, n.lag);
      }
      return r;
    }
    case Node::Negate:
      r = evaluate(*n.kids[0], parms, value);
      detail::scale(&r, -1.0);
      return r;
    case Node::Add:
    case Node::Subtract: {
      r = evaluate(*n.kids[0], parms, value);
      detail::add_to(&r, evaluate(*n.kids[1], parms, value), n.kind == Node::Add ? 1.0 : -1.0);
      return r;
    }
    case Node::Multiply: {
      Linear a = evaluate(*n.kids[0], parms, value);
      Linear b = evaluate(*n.kids[1], parms, value);
      // For b * 3 the swap makes a the constant 3, and b's coefficient 1 is scaled to 3.
      if (detail::has_parameters(a)) std::swap(a, b);
      detail::scale(&b, a.base);  // a is free of parameters (degree checked beforehand)
      return b;
    }
    case Node::Divide: {
      r = evaluate(*n.kids[0], parms, value);
      detail::scale(&r, 1.0 / evaluate(*n.kids[1], parms, value).base);
      return r;
    }
    case Node::Power:
      r.base = std::pow(evaluate(*n.kids[0], parms, value).base,
                        evaluate(*n.kids[1], parms, value).base);
      return r;
    case Node::Call:
      r.base = detail::call(n.name, evaluate(*n.kids[0], parms, value).base);
      return r;
  }
  return r;
}

}  // namespace qor::platform::models
