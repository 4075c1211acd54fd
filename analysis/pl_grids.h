// The grids of the P/L curve and surface analyses: the first value and the increment of one
// factor's grid by perturbation type (val, abs, rel, std), the volatility of a factor, and
// what the two kinds share per instrument (the six sums of a grid point, the flat curve of a
// factor that no state represents).
#pragma once
#include <vector>

#include "records/analysis_record.h"
#include "engine/analysis_kinds.h"

namespace qor {

struct RSKCON;
struct RSKVAR;

// Perturbation types.
enum PerturbationType : int { kPerturbVal = 1, kPerturbAbs = 2, kPerturbRel = 3, kPerturbStd = 4 };

constexpr int kDoublesPerPoint = 6;
// Exponents outside these bounds make a "std" grid point missing.
constexpr double kLowestExponent = -708.3964185;
constexpr double kHighestExponent = 709.78271289339;

// The grid of one factor from its settings alone: sigma is the volatility (missing when the
// factor has none), absolute_changes its change model, exponent_grid asks for the exponents
// of a "std" grid with relative changes (the values are base * e^exponent). 0, 1 for a "std"
// grid without volatility (first value x, increment 0), 2 for an unsupported type. A grid of
// N <= 1 points is the single point at MIN (val) or at the shift MIN, increment 0.
[[nodiscard]] int pl_grid(int type, double min, double max, int n, double x, double sigma,
                          bool absolute_changes, bool exponent_grid, double* first,
                          double* increment);
// A point of an exponent grid: base * e^exponent, missing outside the exponent bounds.
double exponent_point(double base, double exponent);

// The volatility of a factor: its own value, else that of the volatility variable it names;
// 0 when usable (not missing, above 0) with *volatility set, else 1 (598/2690 with report).
[[nodiscard]] int check_missing_vol(RSKCON* con, RSKANL* anl, RSKVAR* v, double* volatility,
                                    int report);
// The grid of a factor of the run: pl_grid with the factor's volatility and change model;
// 2 also reports the internal error "unsupported perturbation type".
[[nodiscard]] int get_x_inc(RSKCON* con, RSKANL* anl, RSKVAR* v, int type, double min, double max,
                            int n, double x, double* first, double* increment, int exponent_grid);

// One grid point of an instrument of value v against its base value v0 into the six sums at
// c: a point whose first sum is missing stays so; a missing v makes its P/L sum missing.
void add_grid_point(double* c, double v, double v0);
// A curve (points of it) that no state represents: the value sums grow by v0, the P/L sums
// stay; nothing when its first sum is missing or it has no point. The doubles it covers.
int skip_curve(RSKCON* con, double* c, double v0, int doubles_per_point, int points);
// The same over the points of a surface.
int skip_surface(RSKCON* con, double* c, double v0, int doubles_per_point, int points);
// The elements that one factor of a curve or surface moves: an array factor's element
// variables, or the factor itself (an array of one element). Each element has its base value
// and its grid (first value and increment); an element that is left out keeps its base value.
// For an element of a "std" grid with relative changes the grid is one of exponents and the
// element's value at point i is base * e^(first + i * increment).
struct GridSide {
  bool array = false;
  int n = 0;
  double min = 0, max = 0;
  std::vector<RSKVAR*> elements;
  std::vector<double> base, first, increment;
  std::vector<unsigned char> kept, exponent;
  int valued = 0;              // elements whose value is not missing
  int kept_count = 0;
  int without_volatility = 0;  // elements with a value whose "std" grid has no volatility
};
// The elements an array factor moves (its element variables), or the factor itself.
std::vector<RSKVAR*> factor_elements(RSKVAR* v);
// Whether a factor is an array of element variables.
bool is_array_factor(const RSKVAR* v);
// Collects the side of factor v with its definition entry. An element whose value is missing
// is left out, and so is one whose grid fails: with any code when keep_flat is clear (curves),
// only with code 2 when it is set (surfaces keep an element without volatility, which then
// does not move).
void grid_side(RSKCON* con, RSKANL* anl, RSKVAR* v, const AnalysisFactor* def, bool keep_flat,
               GridSide* side);
// The value of element e at point i.
double grid_side_value(const GridSide& s, std::size_t e, int i);
// The grid value of point k that the rows show: MIN + k * (MAX - MIN) / (N - 1) for an array
// side (MIN for a single point), the first value + k * the increment for a scalar.
double grid_side_point(const GridSide& s, int k);
// Moves every kept element to point i (marked as changed), or back to its base (mark cleared).
void move_grid_side(const GridSide& s, int i);
void restore_grid_side(const GridSide& s);
// Whether two factors move an element of the same name.
bool factors_share_element(RSKVAR* a, RSKVAR* b);

// Makes every sum of the points missing unless the first already is.
void missing_points(double* c, int points);

}  // namespace qor
