// The linear-programming procedure (PROC LINPROG) and the solve it runs: a linear program in
// sparse form, one entry per observation, solved with the dual simplex method.
#pragma once
#include <string>
#include <vector>

namespace qor::platform {

// One observation of the sparse form: _ROW_, _CONTYPE_, _COL_ (texts without surrounding
// blanks) and _COEF_ (a missing value when missing).
struct LinearEntry {
  std::string row, type, column;
  double coefficient = 0;
};

// What a solve found: status SUCCESSFUL, INFEASIBLE, UNBOUNDED or FAILED; the columns in order
// of first appearance with their values; the objective row and then the constraint rows in
// input order with their activities and duals (missing values where there is no optimum).
struct LinearSolution {
  std::string status = "FAILED";
  double objective = 0;
  std::vector<std::string> columns;
  std::vector<double> values;
  std::vector<std::string> rows;
  std::vector<double> activities, duals;
};

// Solves the program of entries (where names the data set in messages). 0 when the solver
// gave an answer (out->status tells which), 1 after a message for malformed input or a
// solver failure (status FAILED).
int solve_sparse_lp(const std::vector<LinearEntry>& entries, const std::string& where,
                    LinearSolution* out);

}  // namespace qor::platform
