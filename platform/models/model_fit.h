// Small dense linear algebra over LAPACK for the model services (column-major matrices).
#pragma once
#include <string>
#include <vector>

namespace qor::platform::models {

struct Matrix {
  int rows = 0, cols = 0;
  std::vector<double> v;  // column-major
  Matrix() = default;
  Matrix(int r, int c) : rows(r), cols(c), v(static_cast<std::size_t>(r) * c, 0.0) {}
  double& operator()(int i, int j) { return v[static_cast<std::size_t>(j) * rows + i]; }
  double operator()(int i, int j) const { return v[static_cast<std::size_t>(j) * rows + i]; }
};

Matrix multiply(const Matrix& a, const Matrix& b, bool ta = false, bool tb = false);
// The inverse of a symmetric positive definite matrix; false when it is not.
bool invert_spd(Matrix* a);

// Least squares by Householder QR (dgels): coefficients of y on the columns of x, and the
// inverse of x'x from the triangular factor. false when a column depends on earlier ones:
// their 0-based positions go to *dependent.
bool least_squares(const Matrix& x, const std::vector<double>& y, std::vector<double>* b,
                   Matrix* xtx_inverse, std::vector<int>* dependent);

// Two-sided p-value of t with df degrees of freedom, upper tail of chi-square.
double t_probability(double t, double df);
double chi_square_probability(double x, double df);

}  // namespace qor::platform::models
