// The optimiser callbacks: the objective, its derivatives and the nonlinear constraint of a
// frontier point at the optimiser's current point.
#include "analysis/optimisation_callbacks.h"

#include <cstring>

namespace qor {
namespace {

// The bridge holds the problem only through options->comm, so that pointer must refer to a live
// NloProblem before any callback runs.
NloProblem* problem(NloBridge* b) { return static_cast<NloProblem*>(b->options->comm); }

// (C x)_i over the packed covariance.
double cov_row(const NloProblem* p, int i, const double* x) {
  double s = 0;
  // Only one triangle is stored, so the larger index serves as the row: (2,1) and (1,2) both read
  // element 2*3/2+1 = 4.
  for (int j = 0; j < p->n; ++j) s += p->cov[i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i] * x[j];
  return s;
}

double quadratic(const NloProblem* p, const double* x) {
  double s = 0;
  for (int i = 0; i < p->n; ++i) s += x[i] * cov_row(p, i, x);
  return s;
}

}  // namespace

int optobj_ret(NloBridge* b) {
  NloProblem* p = problem(b);
  // The return is stored negated, and optgrad_ret must carry the same sign flip or the gradient
  // would contradict the objective.
  b->monitor->f = -getret(p->n, b->monitor->x, p->expected);
  ++b->monitor->objective_evaluations;
  return 0;
}

int optgrad_ret(NloBridge* b) {
  optobj_ret(b);
  NloProblem* p = problem(b);
  for (int k = 0; k < p->n; ++k) b->monitor->gradient[k] = -p->expected[k];
  ++b->monitor->gradient_evaluations;
  return 0;
}

int optobj_std(NloBridge* b) {
  b->monitor->f = quadratic(problem(b), b->monitor->x);
  ++b->monitor->objective_evaluations;
  return 0;
}

int optgrad_std(NloBridge* b) {
  // Refreshes f at the same point first, which also raises the objective count.
  optobj_std(b);
  NloProblem* p = problem(b);
  for (int i = 0; i < p->n; ++i) b->monitor->gradient[i] = 2 * cov_row(p, i, b->monitor->x);
  ++b->monitor->gradient_evaluations;
  return 0;
}

int opthess_std(NloBridge* b) {
  optgrad_std(b);
  NloProblem* p = problem(b);
  // The second derivative of x'Cx is 2C whatever x is, so the matrix is filled once per problem;
  // later calls rely on the monitor still holding it.
  if (!p->hessian_done) {
    for (int i = 0; i < p->n; ++i)
      for (int j = 0; j < p->n; ++j)
        b->monitor->hessian[i * p->n + j] =
            2 * p->cov[i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i];
    p->hessian_done = true;
  }
  ++b->monitor->hessian_evaluations;
  return 0;
}

int optobj_var(NloBridge* b) {
  NloProblem* p = problem(b);
  b->monitor->f = -getvar(*p->pair, b->monitor->x, p->alpha, p->definition, p->work);
  ++b->monitor->objective_evaluations;
  return 0;
}

int optcon_std(NloBridge* b) {
  NloProblem* p = problem(b);
  // Nonnegative exactly when x'Cx is at most value squared: value 0.2 and x'Cx 0.03 give 0.04 -
  // 0.03 = 0.01.
  b->monitor->constraints[0] = p->value * p->value - quadratic(p, b->monitor->x);
  return 0;
}

int optjac_std(NloBridge* b) {
  optcon_std(b);
  NloProblem* p = problem(b);
  for (int i = 0; i < p->n; ++i) b->monitor->jacobian[i] = -2 * cov_row(p, i, b->monitor->x);
  return 0;
}

int optcon_var(NloBridge* b) {
  NloProblem* p = problem(b);
  b->monitor->constraints[0] =
      p->value + getvar(*p->pair, b->monitor->x, p->alpha, p->definition, p->work);
  return 0;
}

int pass_lincon(NloBridge* b, int row, double* coefficients, double* rhs) {
  NloProblem* p = problem(b);
  // row counts from zero and must stay below rows; with n = 3, row 2 starts at element 6.
  std::memcpy(coefficients, p->matrix + static_cast<std::size_t>(row) * p->n,
              sizeof(double) * static_cast<std::size_t>(p->n));
  *rhs = p->rhs[row];
  return 0;
}

}  // namespace qor
