#!/usr/bin/python3
"""Reference values for the linear-algebra unit tests (tests/unit/linalg), from numpy.

The matrices are not stored: both this script and the C++ test generate them from the same
64-bit linear congruential stream, seeded by the matrix number. For each matrix number m
(size n from SIZES):
  A  symmetric, packed lower triangle by rows, elements uniform in [-0.5, 0.5)
  S  = A + n I (positive definite)
  G  general n x n, row-major, the next n*n numbers of the same stream
  b  right-hand side, b[i] = 1 + i % 3
Written files:
  linalg_eigen.csv  matrix,n,index,eigenvalue,v0,checksum: eigenvalues largest first; v0 the
                    first component and checksum sum_i (1 + i % 7) v[i] of the eigenvector,
                    sign-normalised as the library does
  linalg_solve.csv  matrix,n,index,chol_diag,spd_x,lu_x,lu_xt: diagonal of the Cholesky factor
                    of S, S^-1 b, G^-1 b, G^-T b
  linalg_det.csv    matrix,n,mantissa,power: det G = mantissa 10^power, 1 <= |mantissa| < 10
Run: /usr/bin/python3 tests/reference/linalg.py  (writes next to this script)
"""
import math
import os

import numpy as np

MASK = (1 << 64) - 1
SIZES = [1 + round(199 * (k / 49) ** 2) for k in range(50)]


class Stream:
    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 1) & MASK

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & MASK
        return (self.state >> 11) * 2.0 ** -53 - 0.5


def matrices(m, n):
    s = Stream(1000 + m)
    a = np.zeros((n, n))
    for i in range(n):
        for j in range(i + 1):
            a[i, j] = a[j, i] = s.next()
    g = np.array([s.next() for _ in range(n * n)]).reshape(n, n)
    return a, g


def sign_normalise(v):
    n = len(v)
    v = np.where(np.abs(v) <= n * 1.110223024625157e-14, 0.0, v)
    s = v.sum()
    sq = 1.053671212772351e-8
    if s >= sq:
        return v
    if s <= -sq:
        return -v
    chosen, at = 0.0, -1
    for i, x in enumerate(v):
        if abs(x) > chosen + sq:
            chosen, at = abs(x), i
    return -v if at >= 0 and v[at] < 0 else v


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    eig = ["matrix,n,index,eigenvalue,v0,checksum"]
    sol = ["matrix,n,index,chol_diag,spd_x,lu_x,lu_xt"]
    det = ["matrix,n,mantissa,power"]
    for m, n in enumerate(SIZES):
        a, g = matrices(m, n)
        vals, vecs = np.linalg.eigh(a)
        weights = 1.0 + np.arange(n) % 7
        for idx in range(n):
            col = n - 1 - idx
            v = sign_normalise(vecs[:, col])
            eig.append(f"{m},{n},{idx},{vals[col]!r},{v[0]!r},{float(weights @ v)!r}")
        spd = a + n * np.eye(n)
        b = 1.0 + np.arange(n) % 3
        ldiag = np.diag(np.linalg.cholesky(spd))
        xs = np.linalg.solve(spd, b)
        xg = np.linalg.solve(g, b)
        xgt = np.linalg.solve(g.T, b)
        for i in range(n):
            sol.append(f"{m},{n},{i},{ldiag[i]!r},{xs[i]!r},{xg[i]!r},{xgt[i]!r}")
        sign, logdet = np.linalg.slogdet(g)
        power = math.floor(logdet / math.log(10))
        mant = sign * 10 ** (logdet / math.log(10) - power)
        det.append(f"{m},{n},{mant!r},{float(power)!r}")
    for name, rows in (("linalg_eigen.csv", eig), ("linalg_solve.csv", sol), ("linalg_det.csv", det)):
        with open(os.path.join(here, name), "w") as f:
            f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
