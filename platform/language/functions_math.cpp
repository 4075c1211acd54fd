// Arithmetic and mathematical functions, and the descriptive statistics over argument lists
// (which skip missing values).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include "host/missing.h"
#include "platform/language/functions.h"
#include "support/numeric/vector_math.h"

namespace qor::platform::language {
namespace {

// Values within 1e-12 (relative) of an integer count as that integer (CEIL, FLOOR, FUZZ).
double fuzz_value(double x) {
  // The tolerance is relative above 1 and absolute below it. 0.29 * 100 is stored as
  // 28.999999999999996, and this makes FLOOR return 29 instead of 28.
  double r = std::round(x);
  return std::fabs(x - r) <= 1e-12 * std::max(1.0, std::fabs(x)) ? r : x;
}

// Defines a one-argument handler. The domain and the expression both refer to the local x, and the
// domain is tested before the expression is evaluated. Writing the test as a negation means that a
// comparison with NaN would also be refused.
#define UNARY(fname, domain, expr)        \
  void fname(FnCall& c) {                 \
    if (fn_any_missing(c)) return;           \
    double x = c.arg(0);                  \
    if (!(domain)) return fn_invalid(c);     \
    c.num = (expr);                       \
  }

// The upper limits keep results within the range of a double: exp overflows just above 709.78,
// sinh and cosh a little above 710, gamma a little above 171.6, and 171! is already too large.
// GAMMA also excludes zero and the negative integers, where the function has poles. FACT rounds
// because tgamma need not return an exact whole number.
UNARY(f_abs, true, std::fabs(x))
UNARY(f_ceil, true, std::ceil(fuzz_value(x)))
UNARY(f_floor, true, std::floor(fuzz_value(x)))
UNARY(f_int, true, std::trunc(fuzz_value(x)))
UNARY(f_sign, true, x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0)
UNARY(f_sqrt, x >= 0, vmath::sqrt_lane(x))
UNARY(f_exp, x < 709.78, vmath::exp_lane(x))
UNARY(f_log, x > 0, vmath::log_lane(x))
UNARY(f_log10, x > 0, std::log10(x))
UNARY(f_log2, x > 0, std::log2(x))
UNARY(f_sin, true, std::sin(x))
UNARY(f_cos, true, std::cos(x))
UNARY(f_tan, std::fabs(std::cos(x)) > 1e-300, std::tan(x))
UNARY(f_arsin, x >= -1 && x <= 1, std::asin(x))
UNARY(f_arcos, x >= -1 && x <= 1, std::acos(x))
UNARY(f_atan, true, std::atan(x))
UNARY(f_sinh, std::fabs(x) < 710, std::sinh(x))
UNARY(f_cosh, std::fabs(x) < 710, std::cosh(x))
UNARY(f_tanh, true, std::tanh(x))
UNARY(f_arsinh, true, std::asinh(x))
UNARY(f_arcosh, x >= 1, std::acosh(x))
UNARY(f_artanh, x > -1 && x < 1, std::atanh(x))
UNARY(f_fuzz, true, fuzz_value(x))
UNARY(f_gamma, !(x <= 0 && x == std::floor(x)) && x < 171.6, std::tgamma(x))
UNARY(f_lgamma, x > 0, std::lgamma(x))
UNARY(f_fact, x >= 0 && x == std::floor(x) && x <= 170, std::round(std::tgamma(x + 1)))

void f_atan2(FnCall& c) {
  if (fn_any_missing(c)) return;
  // The angle of the origin is undefined, so it is reported as invalid even though std::atan2
  // would return a zero or a multiple of pi.
  if (c.arg(0) == 0 && c.arg(1) == 0) return fn_invalid(c);
  c.num = std::atan2(c.arg(0), c.arg(1));
}

void f_round(FnCall& c) {
  if (fn_any_missing(c)) return;
  double x = c.arg(0), unit = c.n > 1 ? c.arg(1) : 1.0;
  if (unit <= 0) return fn_invalid(c);
  double q = x / unit;
  // Halves round away from zero, since the magnitude is rounded and the sign put back afterwards.
  // The small relative addition repairs binary error: 1.005 / 0.01 comes out as
  // 100.49999999999999, yet n becomes 101 and the result 1.01.
  double n = std::floor(std::fabs(q) + 0.5 + 1e-12 * std::fabs(q));
  // A small negative quotient gives -0 here, for example ROUND(-0.2), which the last statement of
  // the function turns into 0.
  n = q < 0 ? -n : n;
  // Tells whether the unit is one over a whole number, as 0.1 and 0.25 are. With unit 0.1 and n =
  // 3, dividing by 10 gives 0.3 while multiplying by 0.1 gives 0.30000000000000004.
  double inv = 1.0 / unit;
  // For units like 0.01 divide by the reciprocal: the result is the nearest decimal.
  if (unit < 1 && std::fabs(inv - std::round(inv)) < 1e-9 * inv) c.num = n / std::round(inv);
  else c.num = n * unit;
  if (c.num == 0) c.num = 0;  // no negative zero
}

void f_mod(FnCall& c) {
  if (fn_any_missing(c)) return;
  // A zero divisor has no remainder, so it is refused before mod_remainder sees it.
  if (c.arg(1) == 0) return fn_invalid(c);
  c.num = mod_remainder(c.arg(0), c.arg(1));
}

void f_comb(FnCall& c) {
  if (fn_any_missing(c)) return;
  double n = c.arg(0), r = c.arg(1);
  if (n < 0 || r < 0 || r > n || n != std::floor(n) || r != std::floor(r)) return fn_invalid(c);
  // Working with logarithms avoids the factorials themselves, which overflow beyond 170!:
  // COMB(200, 2) still gives 19900. The final rounding restores the whole number as long as the
  // error is below one half.
  c.num = std::round(std::exp(std::lgamma(n + 1) - std::lgamma(r + 1) - std::lgamma(n - r + 1)));
}

void f_perm(FnCall& c) {
  if (fn_any_missing(c)) return;
  // Without a second argument all n items are arranged, so the subtracted term is lgamma(1) = 0
  // and the result is n!: PERM(5) gives 120.
  double n = c.arg(0), r = c.n > 1 ? c.arg(1) : n;
  if (n < 0 || r < 0 || r > n || n != std::floor(n) || r != std::floor(r)) return fn_invalid(c);
  c.num = std::round(std::exp(std::lgamma(n + 1) - std::lgamma(n - r + 1)));
}

// Statistics over the non-missing arguments: a few of them (the common case, a function of a
// method that runs once per market state) in the record itself, more on the heap.
struct Values {
  // Left uninitialised on purpose of speed or not, only the elements covered by v hold values, so
  // read through v and not through this array.
  double few[8];
  std::vector<double> more;
  std::span<const double> v;
  explicit Values(const FnCall& c) {
    double* out = few;
    // The buffer is chosen by the number of arguments, not by how many are present: nine arguments
    // use the heap even if eight are missing. The vector gets its full size before anything is
    // written, so its storage does not move later.
    if (c.n > static_cast<int>(std::size(few))) {
      more.resize(static_cast<std::size_t>(c.n));
      out = more.data();
    }
    std::size_t n = 0;
    for (int i = 0; i < c.n; ++i)
      if (!c.args[i].is_char && !std::isnan(c.args[i].num)) out[n++] = c.args[i].num;
    // The view points into this object's own buffer, so it is valid only while the object lives.
    // Copying is disabled below because a copied view would still point into the source object.
    v = std::span<const double>(out, n);
  }
  Values(const Values&) = delete;
  Values& operator=(const Values&) = delete;
};

// Applies `f` to the non-missing values; no values give a missing result (without a note).
template <class F>
void over_values(FnCall& c, F f) {
  // The callback is never given an empty span. MIN, MAX and RANGE rely on this when they
  // dereference the iterators they find, and MEAN when it divides by the size.
  Values x(c);
  c.num = x.v.empty() ? missing_value() : f(x.v);
}

double total(std::span<const double> v) {
  double s = 0;
  for (double d : v) s += d;
  return s;
}

void f_sum(FnCall& c) { over_values(c, total); }
}  // namespace

// Two-operand sum with the missing-value rule of SUM: a missing operand is skipped, and only two
// missing operands give missing. It adds from zero, left to right, as total does, so ordinary
// values get the same result. It stands outside the unnamed namespace so that other source files
// can link to it.
double sum_of_two(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return missing_value();
  double s = 0;
  if (!std::isnan(a)) s += a;
  if (!std::isnan(b)) s += b;
  return std::isnan(s) ? missing_value() : s;  // inf - inf
}

namespace {
void f_mean(FnCall& c) {
  over_values(c, [](std::span<const double> v) {
    return total(v) / static_cast<double>(v.size());
  });
}
// The temporary lives until the end of the full expression, so its view is still valid when the
// size is read.
void f_n(FnCall& c) { c.num = static_cast<double>(Values(c).v.size()); }
void f_nmiss(FnCall& c) {
  int n = 0;
  // Character arguments are not counted here, and Values leaves them out too, so they appear in
  // neither N nor NMISS.
  for (int i = 0; i < c.n; ++i) n += !c.args[i].is_char && std::isnan(c.args[i].num);
  c.num = n;
}
void f_min(FnCall& c) {
  over_values(c, [](std::span<const double> v) { return *std::min_element(v.begin(), v.end()); });
}
void f_max(FnCall& c) {
  over_values(c, [](std::span<const double> v) { return *std::max_element(v.begin(), v.end()); });
}
void f_range(FnCall& c) {
  over_values(c, [](std::span<const double> v) {
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
  });
}

// Sample variance in two passes, first the mean and then the squared deviations. The divisor is n
// - 1, so callers must pass at least two values. For 2, 4 and 9 the mean is 5, the squares add up
// to 26 and the result is 13.
double variance(std::span<const double> v) {
  double mean = 0;
  for (double d : v) mean += d;
  mean /= static_cast<double>(v.size());
  double ss = 0;
  for (double d : v) ss += (d - mean) * (d - mean);
  return ss / static_cast<double>(v.size() - 1);
}

void f_var(FnCall& c) {
  Values x(c);
  // Fewer than two values give missing directly, without a call to fn_invalid.
  c.num = x.v.size() < 2 ? missing_value() : variance(x.v);
}

void f_std(FnCall& c) {
  Values x(c);
  c.num = x.v.size() < 2 ? missing_value() : std::sqrt(variance(x.v));
}

void f_coalesce(FnCall& c) {
  // The result starts as missing and stays so if no argument has a value. Zero is a value and ends
  // the search.
  c.num = missing_value();
  for (int i = 0; i < c.n; ++i)
    if (!std::isnan(c.args[i].num)) {
      c.num = c.args[i].num;
      return;
    }
}

// NaN differs from itself, so a missing condition counts as false; without the first test it would
// be true, because NaN != 0 holds.
bool truth(double v) { return v == v && v != 0; }

void f_ifn(FnCall& c) {
  // The fourth argument is returned only for a missing condition. If it is absent, a missing
  // condition takes the false branch. There is no general check for missing arguments, since the
  // chosen value may itself be missing.
  if (c.n > 3 && std::isnan(c.arg(0))) c.num = c.arg(3);
  else c.num = truth(c.arg(0)) ? c.arg(1) : c.arg(2);
}

void f_ifc(FnCall& c) {
  // Follows the same choice as IFN. The reference binds to the selected argument, and its bytes
  // are copied into the result string by explicit length, so no terminator is needed.
  const FnArg& a = (c.n > 3 && std::isnan(c.arg(0))) ? c.args[3]
                   : truth(c.arg(0))                 ? c.args[1]
                                                     : c.args[2];
  c.str->assign(a.str, a.len);
}

void f_missing(FnCall& c) {
  const FnArg& a = c.args[0];
  if (!a.is_char) {
    c.num = std::isnan(a.num) ? 1 : 0;
    return;
  }
  // Character text is missing when it holds nothing but blanks. Zero-length text skips the loop
  // and is missing as well.
  for (int i = 0; i < a.len; ++i)
    if (a.str[i] != ' ') {
      c.num = 0;
      return;
    }
  c.num = 1;
}

void f_constant(FnCall& c) {
  // Trailing blanks are removed before the comparison, so a name padded to a fixed width still
  // matches.
  std::string name(c.args[0].str, c.args[0].len);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // The cast to unsigned char is required because toupper is undefined for negative values other
  // than EOF.
  for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The numeric limits are those of a double: BIG is the largest finite value, SMALL the smallest
  // normal one and MACEPS the gap between 1 and the next number.
  if (name == "PI") c.num = M_PI;
  else if (name == "E") c.num = M_E;
  else if (name == "EULER") c.num = 0.57721566490153286061;
  else if (name == "BIG") c.num = 1.7976931348623157e308;
  else if (name == "SMALL") c.num = 2.2250738585072014e-308;
  else if (name == "MACEPS") c.num = 2.220446049250313e-16;
  else fn_invalid(c);
}

}  // namespace

void add_math_functions() {
  // A maximum of -1 is used by the functions that loop over however many arguments they receive.
  // IFC is the one row with a character result, and its length is given as 200.
  static const LibraryFunction kRows[] = {
      {"ABS", 1, 1, "n", 'n', 0, f_abs},         {"CEIL", 1, 1, "n", 'n', 0, f_ceil},
      {"FLOOR", 1, 1, "n", 'n', 0, f_floor},     {"INT", 1, 1, "n", 'n', 0, f_int},
      {"ROUND", 1, 2, "n", 'n', 0, f_round},     {"MOD", 2, 2, "n", 'n', 0, f_mod},
      {"SIGN", 1, 1, "n", 'n', 0, f_sign},       {"SQRT", 1, 1, "n", 'n', 0, f_sqrt},
      {"EXP", 1, 1, "n", 'n', 0, f_exp},         {"LOG", 1, 1, "n", 'n', 0, f_log},
      {"LOG10", 1, 1, "n", 'n', 0, f_log10},     {"LOG2", 1, 1, "n", 'n', 0, f_log2},
      {"SIN", 1, 1, "n", 'n', 0, f_sin},         {"COS", 1, 1, "n", 'n', 0, f_cos},
      {"TAN", 1, 1, "n", 'n', 0, f_tan},         {"ARSIN", 1, 1, "n", 'n', 0, f_arsin},
      {"ARCOS", 1, 1, "n", 'n', 0, f_arcos},     {"ATAN", 1, 1, "n", 'n', 0, f_atan},
      {"ATAN2", 2, 2, "n", 'n', 0, f_atan2},     {"SINH", 1, 1, "n", 'n', 0, f_sinh},
      {"COSH", 1, 1, "n", 'n', 0, f_cosh},       {"TANH", 1, 1, "n", 'n', 0, f_tanh},
      {"ARSINH", 1, 1, "n", 'n', 0, f_arsinh},   {"ARCOSH", 1, 1, "n", 'n', 0, f_arcosh},
      {"ARTANH", 1, 1, "n", 'n', 0, f_artanh},   {"FUZZ", 1, 1, "n", 'n', 0, f_fuzz},
      {"GAMMA", 1, 1, "n", 'n', 0, f_gamma},     {"LGAMMA", 1, 1, "n", 'n', 0, f_lgamma},
      {"FACT", 1, 1, "n", 'n', 0, f_fact},       {"COMB", 2, 2, "n", 'n', 0, f_comb},
      {"PERM", 1, 2, "n", 'n', 0, f_perm},       {"SUM", 1, -1, "n", 'n', 0, f_sum},
      {"MEAN", 1, -1, "n", 'n', 0, f_mean},      {"N", 1, -1, "n", 'n', 0, f_n},
      {"NMISS", 1, -1, "n", 'n', 0, f_nmiss},    {"MIN", 1, -1, "n", 'n', 0, f_min},
      {"MAX", 1, -1, "n", 'n', 0, f_max},        {"RANGE", 1, -1, "n", 'n', 0, f_range},
      {"STD", 1, -1, "n", 'n', 0, f_std},        {"VAR", 1, -1, "n", 'n', 0, f_var},
      {"COALESCE", 1, -1, "n", 'n', 0, f_coalesce}, {"IFN", 3, 4, "n", 'n', 0, f_ifn},
      {"IFC", 3, 4, "ncccc", 'c', 200, f_ifc},   {"MISSING", 1, 1, "a", 'n', 0, f_missing},
      {"CONSTANT", 1, 1, "c", 'n', 0, f_constant},
  };
  for (const auto& r : kRows) register_function(r);
}

}  // namespace qor::platform::language
