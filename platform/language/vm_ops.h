// What numeric operations mean, shared by the scalar virtual machine and the batch mode so
// that both compute the same values, count the same notes and issue the same messages: the
// order and truth of numbers (missing values included), and the rare paths. A Sink says what
// happens to one running state: missing() and math() count a note at the operation's place,
// set_error() sets _ERROR_, say(number, name) issues a run-time message subject to the limit.
#pragma once
#include <cmath>

#include "host/missing.h"
#include "platform/language/bytecode.h"
#include "platform/language/functions.h"

namespace qor::platform::language {

inline bool truth(double v) { return v == v && v != 0; }

// Ordering key of a missing value: ._ < . < .A < ... < .Z, all below every number.
inline int missing_rank(double v) {
  int c = missing_code(v);
  if (c == kMissingUnderscore) return 0;
  if (c >= 'A' && c <= 'Z') return 2 + (c - 'A');
  return 1;
}

// -1, 0, 1 comparing two numbers of which at least one is missing.
inline int compare_slow(double x, double y) {
  bool mx = std::isnan(x), my = std::isnan(y);
  if (mx && my) {
    int a = missing_rank(x), b = missing_rank(y);
    return a < b ? -1 : a > b;
  }
  return mx ? -1 : 1;
}

inline int compare_num(double x, double y) {
  if (__builtin_expect(x == x && y == y, 1)) return x < y ? -1 : x > y;
  return compare_slow(x, y);
}

// x = y, where two missing values are equal when they are the same missing value.
inline bool equal_num(double x, double y) {
  return x == y || (x != x && y != y && missing_rank(x) == missing_rank(y));
}

// x IN (list): numbers and ranges of the list, missing values by their kind.
inline bool in_numbers(const InSet& set, double x) {
  for (std::size_t i = 0; i < set.lo.size(); ++i) {
    if (x != x) {
      if (set.lo[i] != set.lo[i] && missing_rank(x) == missing_rank(set.lo[i])) return true;
    } else if (x >= set.lo[i] && x <= set.hi[i]) {
      return true;
    }
  }
  return false;
}

namespace faults {

// A NaN result of arithmetic: missing operands give missing with a note; otherwise the
// operation was invalid.
template <class Sink>
double arith(Sink& s, double x, double y) {
  if (std::isnan(x) || std::isnan(y)) s.missing();
  else s.math();
  return missing_value();
}

// Division by zero or a NaN quotient.
template <class Sink>
double divide(Sink& s, double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return arith(s, x, y);
  s.math();
  if (y == 0) s.say(13, nullptr);
  return missing_value();
}

// A function given a missing argument (note) or one outside its domain (error, message).
template <class Sink>
double function(Sink& s, const char* name, double x) {
  if (std::isnan(x)) {
    s.missing();
    return missing_value();
  }
  s.math();
  s.set_error();
  s.say(15, name);
  return missing_value();
}

// x ** y that came out not finite.
template <class Sink>
double power(Sink& s, double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return arith(s, x, y);
  return function(s, "**", x);
}

// MOD with a missing operand or a zero divisor.
template <class Sink>
double mod(Sink& s, double x, double y) {
  if (std::isnan(x) || std::isnan(y)) {
    s.missing();
    return missing_value();
  }
  return function(s, "MOD", x);
}

// The numeric result of a library call after its routine ran: an invalid argument (error,
// message), a missing argument that made the result missing (note), a NaN that is no missing
// value (made missing).
template <class Sink>
double library_result(Sink& s, const FnContext& ctx, double num, bool any_missing,
                      const char* name) {
  if (ctx.invalid) {
    s.math();
    s.set_error();
    s.say(15, name);
    return missing_value();
  }
  if (ctx.missing_generated || (std::isnan(num) && !is_missing(num) && any_missing)) {
    s.missing();
    return missing_value();
  }
  return std::isnan(num) && !is_missing(num) ? missing_value() : num;
}

// A library call with numbers in and a number out (Op::CallN): arg(i) gives argument i.
template <class Sink, class Arg>
double call_numeric(const CallSite& site, int site_index, Arg arg, RandomState* random,
                    LagQueues* lags, Sink& s) {
  const LibraryFunction& fn = library_function(site.function);
  FnArg args[kMaxDirectArgs];
  bool any_missing = false;
  int n = static_cast<int>(site.args.size());
  for (int i = 0; i < n; ++i) {
    args[i].num = arg(i);
    any_missing |= std::isnan(args[i].num);
  }
  FnContext ctx;
  ctx.random = random;
  ctx.lags = lags;
  ctx.site = site_index;
  ctx.name = fn.name;
  FnCall call;
  call.args = args;
  call.n = n;
  call.ctx = &ctx;
  std::string scratch;
  call.str = &scratch;
  fn.impl(call);
  return library_result(s, ctx, call.num, any_missing, fn.name);
}

}  // namespace faults
}  // namespace qor::platform::language
