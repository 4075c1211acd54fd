// The rows of the optimisation's data sets: the checks of the bounds and linear-constraint
// rows a user gives, the linear constraints built from the accepted rows, and the sparse
// linear program (WORK.LPIN) of a frontier point.
#pragma once
#include <string>
#include <vector>

#include "analysis/portfolio_statistics.h"

namespace qor {

// A CType as written: 0 none (blank or "."), 1 LE ("LE", "<="), 2 EQ ("EQ", "="), 3 GE
// ("GE", ">="), upper-cased and left-justified first; -1 for anything else.
int constraint_type_code(const std::string& text);

// The refusal text of a bounds row (cell −1 when its key names no cell; lb, ub may be missing),
// or null when the row is accepted.
const char* bounds_row_refusal(int cell, double lb, double ub);
// Stores the present bounds of an accepted row (a later row replaces only what it gives).
void apply_bounds_row(int cell, double lb, double ub, double* lower, double* upper);

// A row of the linear-constraints data set as read.
struct LinconRow {
  std::string name;   // CName, without trailing blanks
  std::string ctype;  // CType as read
  int cell = -1;      // the row's cell, −1 when its key names none
  double coefficient = 0;
};
// The refusal text of a linear-constraints row, or null when accepted.
const char* lincon_row_refusal(const LinconRow& row);

// Linear constraints in sparse form, numbered in the sorted order of their names.
struct LinearConstraints {
  int count = 0;
  std::vector<int> rows, columns;
  std::vector<double> values;
  std::vector<double> rhs;
  std::vector<int> types;  // 1 LE, 2 EQ, 3 GE
};
// Builds the constraints from the accepted rows (headers have cell −1). 598/8135 with the
// count and the member name; 1 after 598/8133 when a constraint has no header.
[[nodiscard]] int cleanlincon(const std::vector<LinconRow>& accepted, const std::string& member,
                              LinearConstraints* out);

// One observation of the sparse linear program: _ROW_, _CONTYPE_, _COL_, _COEF_ (missing when
// not given).
struct SparseRow {
  std::string row, type, column;
  double coefficient;
};

// A frontier point's linear program. lower and upper are the cell bounds (n doubles each,
// missing where not given), or null without a bounds data set; they are filled with the
// defaults. initial_flags are the state flags before scenario dropping (problem kind 4).
struct LinearFrontierPoint {
  int problem_kind = 6;  // 4, 5 or 6; 3 the step of a local search (losses bounded by value)
  OptimisationPair pair;
  double alpha = 0.05;
  double value = 0;
  double* lower = nullptr;
  double* upper = nullptr;
  const LinearConstraints* constraints = nullptr;
  const unsigned char* initial_flags = nullptr;
};
std::vector<SparseRow> lp_rows(const LinearFrontierPoint& point);

}  // namespace qor
