#!/usr/bin/python3
"""Reference values for the statistics unit tests (tests/unit/stats), from numpy and scipy.

Samples are not stored: the script and the C++ tests build them from the same 64-bit linear
congruential stream (see Stream) or from integer formulas, so both sides see the same numbers.
Written files (in tests/reference/stats/):
  quantiles.csv    n,p,definition,value: quantiles of sample(n) by numpy's quantile methods
                   (definition 1 interpolated_inverted_cdf, 2 closest_observation,
                   3 inverted_cdf, 4 weibull, 5 averaged_inverted_cdf); numpy's
                   closest_observation sends an exact tie (n p a whole number plus one half)
                   to the even 0-based index, while the library, like R's quantile type 3,
                   takes the even 1-based rank: those ties are taken as R does
  binomial.csv     n,p,i,cdf: P(B <= i) for B binomial(n, p), scipy.stats.binom
  hill.csv         alpha,n,k,location,upper_index,lower_index,q999,es999,q001,es001: Hill
                   indices and extreme quantiles (numpy, direct formulas) of pareto(alpha, n)
  yields.csv       case,kind,coupon,years,freq,price,yield,A,B,macaulay,modified: yields by
                   scipy.optimize.brentq, durations by direct sums at that yield
  density.csv      case,kernel,h,x,density: kernel density by a direct sum over the data at
                   grid points x (normal, triangular, Epanechnikov kernels)
Run: /usr/bin/python3 tests/reference/stats.py
"""
import math
import os

import numpy as np
from scipy import optimize, stats

MASK = (1 << 64) - 1
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stats")


class Stream:
    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 1) & MASK

    def uniform(self):  # in (0, 1)
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & MASK
        return ((self.state >> 11) + 0.5) * 2.0 ** -53


def sample(n):
    """Values with ties: ((i * 7919) mod 1009) / 8 for i < n."""
    return np.array([((i * 7919) % 1009) / 8.0 for i in range(n)])


def pareto(alpha, n):
    """Symmetric Pareto values: sign by u < 0.5, magnitude (2 min(u, 1 - u))^(-1/alpha)."""
    s = Stream(int(alpha * 1000) + n)
    out = []
    for _ in range(n):
        u = s.uniform()
        v = (2 * min(u, 1 - u)) ** (-1 / alpha)
        out.append(-v if u < 0.5 else v)
    return np.sort(np.array(out))


def density_data(case):
    """Case 1: 400 sums of four uniforms minus 2; case 2: 300 values 3 u^2 - 1 with
    frequencies 1 + i % 3."""
    s = Stream(77 + case)
    if case == 1:
        x = np.array([s.uniform() + s.uniform() + s.uniform() + s.uniform() - 2 for _ in range(400)])
        f = np.ones(400)
    else:
        x = np.array([3 * s.uniform() ** 2 - 1 for _ in range(300)])
        f = np.array([1 + i % 3 for i in range(300)], dtype=float)
    return x, f


METHODS = ["interpolated_inverted_cdf", "closest_observation", "inverted_cdf", "weibull",
           "averaged_inverted_cdf"]
NS = [1, 2, 3, 5, 10, 17, 100, 1001]
PS = [0.0, 0.01, 0.05, 0.1, 0.25, 0.3, 0.37, 0.5, 0.75, 0.9, 0.95, 0.99, 1.0]
BINOMIAL = [(20, 0.5), (50, 0.1), (100, 0.95), (200, 0.25), (1000, 0.01), (1000, 0.5)]
HILL = [(1.5, 1000, 100), (3.0, 1000, 100), (0.8, 500, 50), (4.0, 2000, 150)]
YIELDS = [  # kind, coupon (percent), years, payments per year, price
    (1, 5.0, 3, 1, 100.0), (2, 5.0, 3, 1, 100.0), (1, 4.0, 10, 2, 92.5), (2, 7.5, 30, 4, 118.0),
    (1, 0.0, 5, 1, 80.0), (1, 12.0, 2, 12, 101.0), (2, 3.0, 20, 1, 60.0)]
KERNELS = [(1, 1, 0.3), (1, 2, 0.25), (1, 3, 0.5), (2, 1, 0.2), (2, 3, 0.4)]


def kernel_value(kernel, u):
    if kernel == 1:
        return np.exp(-0.5 * u * u) / math.sqrt(2 * math.pi)
    if kernel == 2:
        return np.where(np.abs(u) < 1, 1 - np.abs(u), 0.0)
    return np.where(np.abs(u) < 1, 0.75 * (1 - u * u), 0.0)


def flows(coupon, years, freq):
    times = [(j + 1) / freq for j in range(years * freq)]
    c = [coupon / freq] * len(times)
    c[-1] += 100
    return np.array(times), np.array(c)


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "quantiles.csv"), "w") as out:
        out.write("n,p,definition,value\n")
        for n in NS:
            x = np.sort(sample(n))
            for p in PS:
                for d, method in enumerate(METHODS, 1):
                    q = np.quantile(x, p, method=method)
                    whole = math.floor(n * p)
                    if d == 2 and abs(n * p - whole - 0.5) < 1e-9:
                        rank = whole if whole % 2 == 0 else whole + 1
                        q = x[max(rank, 1) - 1]
                    out.write(f"{n},{p!r},{d},{q!r}\n")
    with open(os.path.join(OUT, "binomial.csv"), "w") as out:
        out.write("n,p,i,cdf\n")
        for n, p in BINOMIAL:
            for i in range(n + 1):
                out.write(f"{n},{p!r},{i},{stats.binom.cdf(i, n, p)!r}\n")
    with open(os.path.join(OUT, "hill.csv"), "w") as out:
        out.write("alpha,n,k,location,upper_index,lower_index,q999,es999,q001,es001\n")
        for alpha, n, k in HILL:
            x = pareto(alpha, n)
            loc = np.quantile(x, 0.5, method="interpolated_inverted_cdf")
            up = 1 / (np.mean(np.log(x[n - k:] - loc)) - math.log(x[n - k - 1] - loc))
            lo = 1 / (np.mean(np.log(loc - x[:k])) - math.log(loc - x[k]))
            r = k / n
            q_up = loc + (x[n - k - 1] - loc) * (r / 0.001) ** (1 / up)
            q_lo = loc - (loc - x[k]) * (r / 0.001) ** (1 / lo)
            es_up = loc + (q_up - loc) * up / (up - 1) if up > 1 else float("nan")
            es_lo = loc - (loc - q_lo) * lo / (lo - 1) if lo > 1 else float("nan")
            out.write(f"{alpha!r},{n},{k},{loc!r},{up!r},{lo!r},{q_up!r},{es_up!r},"
                      f"{q_lo!r},{es_lo!r}\n")
    with open(os.path.join(OUT, "yields.csv"), "w") as out:
        out.write("case,kind,coupon,years,freq,price,yield,A,B,macaulay,modified\n")
        for c, (kind, coupon, years, freq, price) in enumerate(YIELDS):
            t, cf = flows(coupon, years, freq)

            def pv(y):
                r = math.exp(y) - 1 if kind == 2 else y
                return float(np.sum(cf * (1 + r) ** -t)) - price

            y = optimize.brentq(pv, 0.0, 5.0, xtol=1e-15, rtol=1e-15)
            r = math.exp(y) - 1 if kind == 2 else y
            v = (1 + r) ** -t
            a, b = float(np.sum(cf * t * v)), float(np.sum(cf * v))
            out.write(f"{c},{kind},{coupon!r},{years},{freq},{price!r},{y!r},{a!r},{b!r},"
                      f"{a / b!r},{a / ((1 + r) * b)!r}\n")
    with open(os.path.join(OUT, "density.csv"), "w") as out:
        out.write("case,kernel,h,x,density\n")
        for case, kernel, h in KERNELS:
            x, f = density_data(case)
            lo, m = -4.0, 1024
            delta = 8.0 / m
            for j in range(0, m, 8):
                g = lo + j * delta
                if abs(g) > 2.5:
                    continue
                d = float(np.sum(f * kernel_value(kernel, (g - x) / h)) / (h * np.sum(f)))
                out.write(f"{case},{kernel},{h!r},{g!r},{d!r}\n")


if __name__ == "__main__":
    main()
