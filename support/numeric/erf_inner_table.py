#!/usr/bin/env python3
"""Writes erf_inner_table.inc beside this script: the coefficients of a polynomial P of degree 8
with erf(y) = y P(y^2) for 0 <= y <= 0.46875, for normal_cdf_kernel (vector_math.h), by
Chebyshev interpolation of erf(y)/y in z = y^2 with mpmath at 200 bits, rounded to doubles.
Run once from the repository root: python3 support/numeric/erf_inner_table.py (mpmath
installed). It prints the worst relative error of P against erf(y)/y."""
import os
import mpmath as mp

mp.mp.prec = 200
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "erf_inner_table.inc")
Z = mp.mpf(0.46875) ** 2


def f(z):
    if z == 0:
        return 2 / mp.sqrt(mp.pi)
    y = mp.sqrt(z)
    return mp.erf(y) / y


coeffs = mp.chebyfit(f, [0, Z], 9)
coeffs = [float(c) for c in reversed(coeffs)]  # lowest degree first
worst = mp.mpf(0)
for k in range(0, 4001):
    z = Z * k / 4000
    p = mp.mpf(0)
    for c in reversed(coeffs):
        p = p * z + mp.mpf(c)
    worst = max(worst, abs(p / f(z) - 1))
print("erf(y)/y polynomial: worst relative error %.3g" % float(worst))

lines = ["// Written by erf_inner_table.py: do not edit.",
         "// erf(y) = y (P0 + P1 z + ... + P8 z^8), z = y^2, for 0 <= y <= 0.46875.",
         "constexpr double kErfInner[9] = {"]
lines += ["    %s," % c.hex() for c in coeffs]
lines.append("};")
with open(OUT, "w") as fh:
    fh.write("\n".join(lines) + "\n")
