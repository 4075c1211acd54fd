#!/usr/bin/python3
"""Reference values for the simulation risk statistics (tests/unit/analysis), from numpy, scipy
and scikit-learn.

Samples are built from the 64-bit linear congruential stream of tests/reference/stats.py, so
the C++ tests rebuild the same numbers (tests/unit/analysis/sim_statistics_fixtures.h).
Written files (in tests/reference/simulation/):
  moments.csv      sample,vardef,mean,std,skewness,kurtosis: numpy mean and std (ddof 1 for
                   VARDEF 2, 0 for VARDEF 1), scipy skew and kurtosis (bias=False for VARDEF 2)
  quantiles.csv    sample,definition,index,value: the 21 percentiles by numpy's quantile
                   methods (1 interpolated_inverted_cdf, 2 closest_observation with the even
                   1-based rank on exact ties, 3 inverted_cdf, 4 weibull, 5 averaged_inverted_cdf)
  risk.csv         sample,definition,upper,var,es,lower,upper_limit: value at risk and expected
                   shortfall at ALPHA 0.05 (lower tail negated), and the order-statistic limits
                   at level 0.95 from the bisection on the binomial distribution function
                   (scipy's incomplete beta, equal to binom.cdf at whole numbers)
  density.csv      sample,kernel,j,grid,density: the kernel density by a direct sum over the
                   data at the grid points of 256 points (sample 2 reflected at 0)
  importance.csv   factor,importance,correlation: mutual_info_score of the quintile classes
                   of output and factor change / ln 5, and the Pearson correlation
Run: /usr/bin/python3 tests/reference/simulation_statistics.py
"""
import math
import os

import numpy as np
from scipy import special, stats
from sklearn.metrics import mutual_info_score

from stats import Stream  # the stream the statistics tests share

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "simulation")
LEVELS = [0, 0.005, 0.01, 0.025, 0.05, 0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9,
          0.95, 0.975, 0.99, 0.995, 1]
METHODS = ["interpolated_inverted_cdf", "closest_observation", "inverted_cdf", "weibull",
           "averaged_inverted_cdf"]
TINY = 2.0 ** -53


def sample(k):
    """1: 200 values 25 (u1 + u2 + u3 - 1.5) + 5 u4^3; 2: 1000 values -8 ln u; 3: 57 values
    round(200 u) / 4 - 25 (ties); 4: 300 values 1e8 + 100 (u1 + u2 - 1)."""
    s = Stream(600 + k)
    u = s.uniform
    if k == 1:
        return np.array([25 * (u() + u() + u() - 1.5) + 5 * u() ** 3 for _ in range(200)])
    if k == 2:
        return np.array([-8 * math.log(u()) for _ in range(1000)])
    if k == 3:
        return np.array([round(200 * u()) / 4 - 25 for _ in range(57)])
    return np.array([1e8 + 100 * (u() + u() - 1) for _ in range(300)])


def quantile(x, p, d):
    n = len(x)
    if p <= 0 or p >= 1:  # every definition gives the extremes (numpy's weibull fails at 1)
        return float(x[0] if p <= 0 else x[-1])
    q = np.quantile(x, p, method=METHODS[d - 1])
    whole = math.floor(n * p)
    if d == 2 and abs(n * p - whole - 0.5) < 1e-9:
        rank = whole if whole % 2 == 0 else whole + 1
        q = x[max(rank, 1) - 1]
    return float(q)


def minf2(level, i, n, p):
    # P(B <= c) for B binomial(n, q) as the library forms it, through the incomplete beta
    # I_{1-q}(n - c, c + 1): scipy's binom.cdf at whole c, its continuous extension between.
    c, q = n * p, i / n
    if c >= n:
        return 1.0 - level
    return special.betainc(n - c, c + 1, 1 - q) - level


def binsearch(level, n, p):
    lo, hi = 1, n
    mid = (n + 1) // 2
    v = minf2(level, mid, n, p)
    while mid != lo and mid != hi:
        if v < 0:
            hi = mid
        else:
            lo = mid
        mid = (lo + hi) // 2
        v = minf2(level, mid, n, p)
    return mid


def limits(n, p):
    i1 = binsearch(0.95, n, p)
    if i1 > 1 and minf2(0.95, i1, n, p) < 0.01:
        i1 -= 1
    i2 = binsearch(0.05, n, p)
    if i2 - n * p > 1 and minf2(0.05, i2, n, p) > 0.01:
        i2 += 1
    return i1, i2


def kernel_value(kernel, u):
    if kernel == 1:
        return np.exp(-0.5 * u * u) / math.sqrt(2 * math.pi)
    if kernel == 2:
        return np.where(np.abs(u) < 1, 1 - np.abs(u), 0.0)
    return np.where(np.abs(u) < 1, 0.75 * (1 - u * u), 0.0)


def importance_data():
    """500 replications: factor A = 100 + 3 z, factor B = 50 + (u - 0.5) with z = u1 + u2 + u3
    - 1.5, output = 2 (A - 100) + 1.5 (u - 0.5)."""
    s = Stream(605)
    u = s.uniform
    a, b, y = [], [], []
    for _ in range(500):
        z = u() + u() + u() - 1.5
        fa = 100 + 3 * z
        fb = 50 + (u() - 0.5)
        a.append(fa)
        b.append(fb)
        y.append(2 * (fa - 100) + 1.5 * (u() - 0.5))
    return np.array(a), np.array(b), np.array(y)


def classes(x, cuts):
    return np.array([sum(1 for c in cuts if v > c) for v in x])


def factor_cuts(values, base):
    v = np.sort(values)
    m = len(v)
    q = m // 5
    start = (m % 5) // 2 + q - 1
    cuts = []
    for k in range(4):
        c = v[start + k * q] - base
        cuts.append(c + 8 * TINY * abs(c))
    return cuts


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "moments.csv"), "w") as out:
        out.write("sample,vardef,mean,std,skewness,kurtosis\n")
        for k in (1, 2, 3, 4):
            x = sample(k)
            for vardef in (1, 2):
                unbiased = vardef == 2
                out.write(f"{k},{vardef},{float(np.mean(x))!r},"
                          f"{float(np.std(x, ddof=1 if unbiased else 0))!r},"
                          f"{float(stats.skew(x, bias=not unbiased))!r},"
                          f"{float(stats.kurtosis(x, bias=not unbiased))!r}\n")
    with open(os.path.join(OUT, "quantiles.csv"), "w") as out:
        out.write("sample,definition,index,value\n")
        for k in (1, 2, 3):
            x = np.sort(sample(k))
            for d in range(1, 6):
                for i, p in enumerate(LEVELS):
                    out.write(f"{k},{d},{i},{quantile(x, p, d)!r}\n")
    with open(os.path.join(OUT, "risk.csv"), "w") as out:
        out.write("sample,definition,upper,var,es,lower,upper_limit\n")
        for k in (1, 2, 3):
            x = np.sort(sample(k))
            n = len(x)
            for d in range(1, 6):
                for upper in (0, 1):
                    p = 0.95 if upper else 0.05
                    q = quantile(x, p, d)
                    tail = x[x > q] if upper else x[x < q]
                    es = float(np.mean(tail))
                    i1, i2 = limits(n, p)
                    lo, hi = float(x[i1 - 1]), float(x[i2 - 1])
                    sign = 1 if upper else -1
                    out.write(f"{k},{d},{upper},{sign * q!r},{sign * es!r},{sign * lo!r},"
                              f"{sign * hi!r}\n")
    with open(os.path.join(OUT, "density.csv"), "w") as out:
        out.write("sample,kernel,j,grid,density\n")
        points = 256
        for k, reflect in ((1, False), (2, True)):
            x = np.sort(sample(k))
            n = len(x)
            iqr = quantile(x, 0.75, 1) - quantile(x, 0.25, 1)
            h = 0.5 * iqr / n ** 0.2
            for kernel in (1, 2, 3):
                lo, hi, m = x[0], x[-1], points
                if reflect:
                    lo, hi, m = min(x[0], -x[-1]), max(x[-1], -x[0]), 2 * points
                widen = 3 * h if kernel == 1 else h
                lo -= widen
                hi += widen
                hi += (hi - lo) / (m - 1)
                step = (hi - lo) / m
                first = points if reflect else 0
                for j in range(0, points, 4):
                    g = lo + (first + j) * step
                    d = np.sum(kernel_value(kernel, (g - x) / h))
                    if reflect:
                        d += np.sum(kernel_value(kernel, (g + x) / h))
                    out.write(f"{k},{kernel},{j},{g!r},{float(d / (n * h))!r}\n")
    with open(os.path.join(OUT, "importance.csv"), "w") as out:
        out.write("factor,importance,correlation\n")
        a, b, y = importance_data()
        ys = np.sort(y)
        out_cuts = [quantile(ys, p, 1) for p in (0.2, 0.4, 0.6, 0.8)]
        oc = classes(y, out_cuts)
        for f, base in ((a, 100.0), (b, 50.0)):
            c = f - base
            fc = classes(c, factor_cuts(f, base))
            mi = mutual_info_score(oc, fc) / math.log(5)
            r = float(np.corrcoef(y, c)[0, 1])
            out.write(f"{base!r},{mi!r},{r!r}\n")


if __name__ == "__main__":
    main()
