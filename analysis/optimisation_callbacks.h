// The callbacks the optimisation registers with the nonlinear optimiser's bridge, over the
// problem of one frontier point. The bridge's options hold a pointer to the problem.
#pragma once
#include "analysis/portfolio_statistics.h"
#include "host/nlo_bridge.h"

namespace qor {

struct NloProblem {
  int n = 0;
  const double* cov = nullptr;       // packed covariance (problem kinds 1 and 2)
  const double* expected = nullptr;  // expected returns
  double value = 0;                  // the frontier point's constraint value
  const OptimisationPair* pair = nullptr;
  double alpha = 0.05;
  int definition = 1;
  double* work = nullptr;  // one double per state
  // Constraint rows: equality rows first, the others read coefficients·x >= rhs; row-major.
  int rows = 0;
  const double* matrix = nullptr;
  const double* rhs = nullptr;
  bool hessian_done = false;
};

// The optimiser's callbacks: objective, gradient, Hessian, constraints and their Jacobian
// into the bridge, and one linear constraint row. Each answers 0 (the callback type asks for
// a code; none of them can fail).
int optobj_ret(NloBridge* b);
int optgrad_ret(NloBridge* b);
int optobj_std(NloBridge* b);
int optgrad_std(NloBridge* b);
int opthess_std(NloBridge* b);
int optobj_var(NloBridge* b);
int optcon_std(NloBridge* b);
int optjac_std(NloBridge* b);
int optcon_var(NloBridge* b);
int pass_lincon(NloBridge* b, int row, double* coefficients, double* rhs);

}  // namespace qor
