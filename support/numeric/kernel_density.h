// Kernel density estimation on an equally spaced grid of m = 2^k points: linear
// binning and a real Fourier transform (zkerset), smoothing with a kernel's
// transform (zkerfit), reflection at known bounds of the variable (zkermod).
// The caller owns every array; nothing is allocated.
#pragma once
#include <cstdint>

namespace qor {

// Bins n values onto the grid lo + j (hi - lo)/m, j = 0 .. m-1, and writes the
// transform of the binned density into y (m doubles); writes the grid points
// into grid when it is not null. w (weights) and f (frequencies) may be null
// (all ones). 0; 1 when m is not a power of two or is below 8; 2 when a value
// lies outside the grid (below lo, at or beyond hi + (hi - lo)/m, or missing):
// y is then left partly binned.
std::int32_t zkerset(const double *x, const double *w, const double *f,
                     std::int32_t n, double lo, double hi, double *grid,
                     double *y, std::int32_t m);

// Smooths the transform of zkerset with kernel 1 normal, 2 triangular, 3
// Epanechnikov (any other code gives a flat density) of bandwidth h and writes
// the m density values at the grid points. 0, or 1 when m is not a power of
// two.
std::int32_t zkerfit(std::int32_t kernel, double h, double lo, double hi,
                     const double *transform, double *density, std::int32_t m);

// Folds the density lying beyond a lower or upper bound of the variable back
// inside (either bound may be missing). xmin and xmax are the extremes of the
// data. 0, or 1 when the two reflections would overlap (nothing is changed
// then).
std::int32_t zkermod(std::int32_t kernel, double h, double xmin, double xmax,
                     double lower, double upper, const double *grid,
                     double *density, std::int32_t m);

// Real transform in place: y(0) = Y(0), y(1 .. m/2-1) = Re Y(j), y(m/2) =
// Y(m/2), y(m/2+1 .. m-1) = Im Y(1 .. m/2-1), with Y(j) = (1/m) sum_t y_t
// exp(-2 pi i j t / m). m = 2^k, k >= 2.
void zkerft(double *y, std::int32_t m, std::int32_t k);
// The exact inverse of zkerft.
void zkerfti(double *y, std::int32_t m, std::int32_t k);

// Complex transform of 2^k points in place (separate real and imaginary
// arrays), output in bit-reversed order. direction >= 0: forward (exponent -i),
// scaled by 1/length; direction < 0: the unscaled inverse.
void fastg(double *re, double *im, std::int32_t length, std::int32_t direction);

// Permutes 2^k doubles into bit-reversed index order in place.
void scrag(double *v, std::int32_t length, std::int32_t k);

} // namespace qor
