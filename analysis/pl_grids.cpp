// Grids of the P/L curve and surface analyses and their shared per-instrument sums.
#include "analysis/pl_grids.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "analysis/deterministic_states.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/output_column_definition.h"
#include "results/output_datasets.h"

namespace qor {

// A missing input, or an exponent at or beyond either limit, gives missing. The negated
// comparisons also send a NaN exponent there.
double exponent_point(double base, double exponent) {
  if (is_missing(base) || is_missing(exponent) || !(exponent > kLowestExponent) ||
      !(exponent < kHighestExponent))
    return missing_value();
  return base * std::exp(exponent);
}

// Returns 0 with a grid that starts at first, 1 for a std grid without a positive volatility (flat
// at x), or 2 for an unknown type, which leaves first and increment untouched. A relative grid
// from -0.1 to 0.1 with n = 5 and x = 100 gives first = 90 and increment = 100 * 0.2 / 4 = 5, so
// the last point is 110.
int pl_grid(int type, double min, double max, int n, double x, double sigma,
            bool absolute_changes, bool exponent_grid, double* first, double* increment) {
  // One point (or none) is the point at the lower end: no step between points.
  const double steps = n > 1 ? n - 1 : 0;
  auto step = [&](double span) { return steps > 0 ? span / steps : 0.0; };
  switch (type) {
    case kPerturbVal:
      *first = min;
      *increment = step(max - min);
      return 0;
    case kPerturbAbs:
      *first = x + min;
      *increment = step(max - min);
      return 0;
    case kPerturbRel:
      *first = x * (1 + min);
      *increment = step(x * (max - min));
      return 0;
    case kPerturbStd:
      if (is_missing(sigma) || !(sigma > 0)) {
        *first = x;
        *increment = 0;
        return 1;
      }
      // Absolute changes add multiples of sigma to x. On an exponent grid, first and increment are
      // exponents, which grid_side_value later turns into values.
      if (absolute_changes) {
        *first = x + min * sigma;
        *increment = step((max - min) * sigma);
      } else if (exponent_grid) {
        *first = min * sigma;
        *increment = step((max - min) * sigma);
      } else {
        // Only the two ends are exponential; the points between are evenly spaced in value. With x
        // = 100, sigma = 0.2 and a range of -1 to 1 in three points, the ends are 81.87 and 122.14
        // and the middle is 102.01, not 100.
        double lo = exponent_point(x, min * sigma);
        double hi = exponent_point(x, max * sigma);
        *first = lo;
        *increment = is_missing(hi) || is_missing(lo) ? missing_value() : step(hi - lo);
        // A single point never uses the upper end, so a missing upper end must not spoil the
        // increment.
        if (steps == 0 && !is_missing(lo)) *increment = 0;
      }
      return 0;
    default:
      return 2;
  }
}

// The factor's own volatility comes first; the reference variable is consulted only when that is
// missing, so an own value of zero does not fall through to it. On 1, *volatility keeps what the
// caller put there.
int check_missing_vol(RSKCON* con, RSKANL* anl, RSKVAR* v, double* volatility, int report) {
  double sigma = v && v->std_cell ? *v->std_cell : missing_value();
  if (is_missing(sigma) && v && v->ref_var1 && has_attr(v->ref_var1, kAttrVolatility))
    sigma = factor_value(v->ref_var1);
  if (!is_missing(sigma) && sigma > 0) {
    if (volatility) *volatility = sigma;
    return 0;
  }
  if (report && v && anl) {
    std::string label = output_columns::message_text(anl->kind == 4 ? 5607 : 5606);
    const RSKNAME& f = v->name;
    xpmlog(598, 2690, label.c_str(), anl->name.length, anl->name.text, f.length, f.text,
           f.length, f.text, f.length, f.text);
  }
  (void)con;
  return 1;
}

// Passes on the return code of pl_grid, which callers use to tell a usable grid (0) from a flat
// one (1) and from none (2).
int get_x_inc(RSKCON* con, RSKANL* anl, RSKVAR* v, int type, double min, double max, int n,
              double x, double* first, double* increment, int exponent_grid) {
  double sigma = missing_value();
  // A factor without volatility is reported there and keeps sigma missing: pl_grid answers
  // its flat curve (1).
  if (type == kPerturbStd) (void)check_missing_vol(con, anl, v, &sigma, 1);
  const bool absolute = v && v->measurement == 2;
  int rc = pl_grid(type, min, max, n, x, sigma, absolute, exponent_grid != 0, first, increment);
  if (rc == 2) output_internal_error(con, "unsupported perturbation type");
  return rc;
}

bool is_array_factor(const RSKVAR* v) {
  return v && v->data_type == kTypeArray && !v->array_flag && v->element_vector &&
         !is_missing(v->dimension) && v->dimension >= 1;
}

// A null node keeps its place as a null pointer, so callers must test each element. A factor that
// is not an array comes back as its own single element.
std::vector<RSKVAR*> factor_elements(RSKVAR* v) {
  std::vector<RSKVAR*> out;
  if (!is_array_factor(v)) {
    if (v) out.push_back(v);
    return out;
  }
  for (int e = 0; e < static_cast<int>(v->dimension); ++e) {
    VariableListNode* node = v->element_vector[e];
    out.push_back(node ? node->var : nullptr);
  }
  return out;
}

// Fills parallel vectors with one entry per element, kept or not, so an index means the same
// element in each. Base values are read here, so this must run before any factor is moved. With
// keep_flat, an element without volatility counts as kept and stays at its base value through a
// zero increment.
void grid_side(RSKCON* con, RSKANL* anl, RSKVAR* v, const AnalysisFactor* def, bool keep_flat,
               GridSide* side) {
  GridSide& s = *side;
  s = GridSide{};
  s.array = is_array_factor(v);
  s.n = def && def->points > 0 ? def->points : 0;
  s.min = def ? def->lower : 0;
  s.max = def ? def->upper : 0;
  const int type = def ? def->type : 0;
  for (RSKVAR* element : factor_elements(v)) {
    const double x = factor_value(element);
    double first = x, increment = 0;
    int rc = 2;
    if (element && factor_cell(element) && !is_missing(x)) {
      ++s.valued;
      rc = get_x_inc(con, anl, element, type, s.min, s.max, s.n, x, &first, &increment,
                     s.array ? 1 : 0);
    }
    const bool kept = rc == 0 || (rc == 1 && keep_flat);
    s.elements.push_back(element);
    s.base.push_back(x);
    s.first.push_back(rc == 0 ? first : x);
    s.increment.push_back(rc == 0 ? increment : 0.0);
    s.kept.push_back(kept ? 1 : 0);
    // Must match the case in which pl_grid returned exponents; otherwise an exponent would be
    // written as a value. The rc test comes first and also protects against a null element.
    s.exponent.push_back(rc == 0 && s.array && type == kPerturbStd && element->measurement != 2);
    if (rc == 1) ++s.without_volatility;
    if (kept) ++s.kept_count;
  }
}

// For base 100, first -0.2 and increment 0.2, points 0, 1 and 2 give 81.87, 100 and 122.14.
double grid_side_value(const GridSide& s, std::size_t e, int i) {
  const double at = s.first[e] + i * s.increment[e];
  return s.exponent[e] ? exponent_point(s.base[e], at) : at;
}

// The elements of an array have different values at one point, so its coordinate is the position
// between the defined bounds; a scalar's is its actual value.
double grid_side_point(const GridSide& s, int k) {
  if (!s.array) return s.first.empty() ? missing_value() : s.first[0] + k * s.increment[0];
  return s.n > 1 ? s.min + k * (s.max - s.min) / (s.n - 1) : s.min;
}

// Each value is computed from i and not from the previous move, so points can be visited in any
// order or repeated.
void move_grid_side(const GridSide& s, int i) {
  for (std::size_t e = 0; e < s.elements.size(); ++e) {
    if (!s.kept[e]) continue;
    mark_changed(s.elements[e], true);
    *factor_cell(s.elements[e]) = grid_side_value(s, e, i);
  }
}

void restore_grid_side(const GridSide& s) {
  for (std::size_t e = 0; e < s.elements.size(); ++e) {
    if (!s.kept[e]) continue;
    mark_changed(s.elements[e], false);
    *factor_cell(s.elements[e]) = s.base[e];
  }
}

// Compares names without regard to case. The lengths must agree first, or a name would match a
// longer one that begins with it.
bool factors_share_element(RSKVAR* a, RSKVAR* b) {
  const std::vector<RSKVAR*> first = factor_elements(a), second = factor_elements(b);
  for (const RSKVAR* x : first)
    for (const RSKVAR* y : second)
      if (x && y && x->name.length == y->name.length &&
          strncasecmp(x->name.text, y->name.text, static_cast<std::size_t>(x->name.length)) == 0)
        return true;
  return false;
}

// Adds one instrument to a point's sums: P/L, value, gains, losses, positive values, negative
// values. With v = -5 and v0 = -8, P/L and gains grow by 3, while value and negative values change
// by -5. A missing first sum marks the whole point and is permanent: later instruments leave it
// alone.
void add_grid_point(double* c, double v, double v0) {
  if (is_missing(c[0])) return;
  if (is_missing(v) || is_missing(v0)) {
    c[0] = missing_value();
    return;
  }
  const double pl = v - v0;
  c[0] += pl;
  c[1] += v;
  c[2] += pl > 0 ? pl : 0;
  c[3] += pl < 0 ? pl : 0;
  c[4] += v > 0 ? v : 0;
  c[5] += v < 0 ? v : 0;
}

// The instrument keeps its base value at every point, so the P/L sums need no change and only the
// value sums grow. The result is the number of doubles the points occupy, even when nothing is
// added.
int skip_curve(RSKCON*, double* c, double v0, int doubles_per_point, int points) {
  if (points <= 0 || is_missing(c[0])) return doubles_per_point * (points > 0 ? points : 0);
  for (int i = 0; i < points; ++i) {
    double* p = c + doubles_per_point * i;
    add_or_missing(p[1], v0);
    if (v0 > 0) add_or_missing(p[4], v0);
    if (v0 < 0) add_or_missing(p[5], v0);
  }
  return doubles_per_point * points;
}

int skip_surface(RSKCON* con, double* c, double v0, int doubles_per_point, int points) {
  return skip_curve(con, c, v0, doubles_per_point, points);
}

// Fills all the sums of every point, so a missing first double shows that an earlier instrument
// already did this.
void missing_points(double* c, int points) {
  if (points <= 0 || is_missing(c[0])) return;
  for (int i = 0; i < kDoublesPerPoint * points; ++i) c[i] = missing_value();
}

}  // namespace qor
