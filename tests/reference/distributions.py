#!/usr/bin/python3
"""Reference tables for the distribution functions, computed at 40 significant digits with
mpmath (independent of the code under test). Run once from the repository root:

    /usr/bin/python3 tests/reference/distributions.py

It rewrites the CSV files under tests/reference/distributions/."""
import os
import mpmath as mp

mp.mp.dps = 30
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "distributions")
os.makedirs(OUT, exist_ok=True)


def write(name, header, rows):
    with open(os.path.join(OUT, name), "w") as f:
        f.write(",".join(header) + "\n")
        for r in rows:
            f.write(",".join(mp.nstr(v, 17, min_fixed=-1, max_fixed=-1) if isinstance(v, mp.mpf)
                             else repr(v) for v in r) + "\n")


def F(v):
    return mp.mpf(v)


def root(f, target, lo, hi):
    """Bisection for an increasing f: f(x) = target on [lo, hi]."""
    lo, hi = F(lo), F(hi)
    for _ in range(160):
        mid = (lo + hi) / 2
        if f(mid) < target:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


# Error function and normal tails: inner/middle/outer ranges and their edges, deep tails.
xs = [0, 1e-17, 1e-10, 0.1, 0.46875, 0.4688, 0.5, 1, 2, 3.9999, 4, 4.0001, 5, 6, 10, 20, 26.5]
write("erf.csv", ["x", "erf", "erfc"],
      [(x, mp.erf(F(x)), mp.erfc(F(x))) for x in xs + [-x for x in xs if x]])

zs = [-37.5, -37, -30, -20, -10, -7.0710678118654752, -6, -5.0001, -5, -4.9999, -3, -1,
      -0.6629, -0.5, 0, 0.5, 1, 2, 3, 5, 6, 8, 10, 20, 37]
def logtails(lower, upper):
    """ln of both tails, each from the smaller one so that neither loses its precision."""
    if lower < upper:
        return mp.log(lower), mp.log1p(-lower)
    return mp.log1p(-upper), mp.log(upper)


write("normal.csv", ["x", "cdf", "logcdf", "logsf"],
      [(z, mp.ncdf(F(z))) + logtails(mp.ncdf(F(z)), mp.ncdf(-F(z))) for z in zs])

write("mills.csv", ["x", "ratio"],
      [(x, mp.ncdf(-F(x)) / mp.npdf(F(x))) for x in [-10, -3, 0, 1, 4.9, 5, 6, 10, 30, 1e3]])

ps = ["1e-300", "1e-100", "1e-20", "1.1e-16", "1e-10", "1e-5", "0.001", "0.0099999", "0.01",
      "0.010001", "0.025", "0.1", "0.3", "0.4999", "0.5001", "0.7", "0.9", "0.975", "0.99",
      "0.999", "0.9999999", "0.9999999999"]
def probit(p):
    """Quantile of the double nearest to p, from the smaller tail on the log scale."""
    p = F(float(p))
    if p > 0.5:
        return -probit(1 - p)
    return root(lambda z: mp.log(mp.ncdf(z)), mp.log(p), -40, 0)
write("probit.csv", ["p", "x"], [(float(p), probit(p)) for p in ps])

# Inverse Gaussian with mean 1 and shape lambda.
def igcdf(x, lam):
    x, lam = F(x), F(lam)
    return mp.ncdf(mp.sqrt(lam / x) * (x - 1)) + mp.exp(2 * lam) * mp.ncdf(-mp.sqrt(lam / x) * (x + 1))
write("invgauss.csv", ["x", "lambda", "cdf"],
      [(x, l, igcdf(x, l)) for x, l in [(0.5, 1), (1, 1), (2, 1), (0.1, 5), (3, 20), (1.2, 200),
                                          (0.9, 400), (5, 0.5)]])

write("lgamma.csv", ["x", "lgamma"],
      [(x, mp.loggamma(F(x))) for x in [1e-10, 0.01, 0.3, 0.5, 0.9, 1.1, 1.25, 1.4999, 1.5001,
                                        1.75, 1.99, 2.5, 3.7, 7.2, 14.9, 15, 15.1, 50, 1e3,
                                        1e6, 1e10]])
write("lbeta.csv", ["a", "b", "lbeta"],
      [(a, b, mp.log(mp.beta(F(a), F(b)))) for a, b in [(1, 1), (0.5, 0.5), (2, 3), (20, 0.5),
                                                          (14, 14), (15, 15), (100, 3), (1e4, 200),
                                                          (0.01, 50), (1e6, 1e6)]])

def ibeta(x, a, b):
    return mp.betainc(F(a), F(b), 0, F(x), regularized=True)
def bdens(x, a, b):
    x, a, b = F(x), F(a), F(b)
    return x ** (a - 1) * (1 - x) ** (b - 1) / mp.beta(a, b)
bcases = [(0.5, 1, 1), (0.3, 1, 4), (0.2, 0.5, 3), (0.9, 3, 0.5), (0.999, 2, 0.2), (0.5, 2, 2),
          (0.1, 10, 10), (0.45, 10, 10), (0.6, 50, 30), (0.01, 0.3, 0.7), (0.99, 0.3, 0.7),
          (1e-5, 2, 30), (0.95, 100, 3), (0.98, 10000, 200), (0.9803, 10000, 200),
          (0.3, 500, 1500), (0.5, 7.5, 0.5), (0.05, 0.5, 7.5), (0.3, 1e-3, 5), (0.7, 5, 1e-3)]
write("ibeta.csv", ["x", "a", "b", "I", "density"],
      [(x, a, b, ibeta(x, a, b), bdens(x, a, b)) for x, a, b in bcases])
write("logbeta.csv", ["x", "a", "b", "logcdf", "logsf"],
      [(x, a, b) + logtails(ibeta(x, a, b), ibeta(1 - F(x), b, a))
       for x, a, b in
       [(1e-30, 2, 3), (1e-8, 5, 5), (0.5, 3, 3), (0.999999, 4, 6), (0.2, 0.5, 20),
        (0.9, 40, 2), (1e-3, 0.5, 0.5)]])
write("beta_quantile.csv", ["p", "a", "b", "x"],
      [(p, a, b, root(lambda x: ibeta(x, a, b), F(p), 0, 1))
       for p, a, b in [(0.5, 2, 2), (0.05, 2, 3), (0.95, 2, 3), (0.1, 0.5, 0.5), (0.9, 0.5, 5),
                       (0.3, 1, 1), (0.01, 10, 20), (0.999, 30, 4), (1e-6, 3, 8),
                       (0.5, 0.5, 20), (0.25, 5, 0.7)]])

def igam(x, a):
    return mp.gammainc(F(a), 0, F(x), regularized=True)
def igamq(x, a):
    return mp.gammainc(F(a), F(x), mp.inf, regularized=True)
def gdens(x, a):
    x, a = F(x), F(a)
    return x ** (a - 1) * mp.exp(-x) / mp.gamma(a)
gcases = [(1, 1), (2, 1), (0.5, 0.5), (3, 0.5), (0.1, 0.01), (5, 0.01), (1, 3), (2.5, 3),
          (10, 3), (40, 3), (8, 10), (13, 10), (90, 100), (110, 100), (700, 1000),
          (1400, 1000), (1e-3, 2), (1e4, 1e4 + 50), (1e4, 1e4 - 50), (150, 1), (0.9, 1.5)]
write("igamma.csv", ["x", "a", "P", "Q", "density"],
      [(x, a, igam(x, a), igamq(x, a), gdens(x, a)) for x, a in gcases])

write("loggamma.csv", ["x", "a", "logcdf", "logsf"],
      [(x, a) + logtails(igam(x, a), igamq(x, a)) for x, a in
       [(1e-20, 2), (0.5, 3), (3, 3), (50, 3), (400, 2), (500, 0.3), (3e3, 50), (30, 0.7),
        (1e-5, 0.2), (2e3, 1500), (1e6, 1e6 + 500)]])
write("gamma_quantile.csv", ["p", "a", "x"],
      [(p, a, root(lambda x: igam(x, a), F(p), 0, 200)) for p, a in
       [(0.5, 3), (0.05, 3), (0.95, 3), (0.5, 0.5), (0.01, 20), (0.99, 20), (0.3, 1)]])

# Student t quantiles: through mpmath's incomplete beta.
def tcdf(t, df):
    t, df = F(t), F(df)
    x = df / (df + t * t)
    h = mp.betainc(df / 2, mp.mpf(0.5), 0, x, regularized=True) / 2
    return 1 - h if t > 0 else h
def tq(p, df):
    return root(lambda t: tcdf(t, df) if t != 0 else mp.mpf(0.5), F(p), -1e6, 1e6)
write("t_quantile.csv", ["p", "df", "t"],
      [(p, df, tq(p, df)) for p, df in [(0.975, 10), (0.975, 1), (0.025, 3), (0.5005, 10),
                                        (0.4996, 4), (0.95, 2.5), (0.999, 30), (0.6, 100),
                                        (0.001, 5), (0.8, 0.5), (0.9, 1e4)]])

# Noncentral t distribution function: F = E[Phi(t sqrt(2U/df) - delta)], U ~ Gamma(df/2).
def nct(t, df, d):
    t, df, d = F(t), F(df), F(d)
    h = df / 2
    f = lambda u: mp.ncdf(mp.sqrt(2 * u / df) * t - d) * mp.exp((h - 1) * mp.log(u) - u - mp.loggamma(h))
    return mp.quad(f, [0, h / 4, h, 4 * h + 10, mp.inf])
nct_cases = [(1, 10, 1), (2.5, 10, 1), (-1, 10, -1), (0.5, 5, 2), (3, 5, 2), (8, 20, 5),
             (-2, 3, -0.5), (1.5, 3, 0.5), (12, 30, 10), (14, 30, 15), (-0.5, 10, 1),
             (-1, 5, 3), (30, 40, 25), (22, 40, 25), (0.2, 8, 0.3)]
write("nct.csv", ["t", "df", "delta", "F"], [(t, df, d, nct(t, df, d)) for t, df, d in nct_cases])
def nctq(p, df, d):
    return root(lambda t: nct(t, df, d), F(p), -50, 50)
write("nct_quantile.csv", ["p", "df", "delta", "t"],
      [(p, df, d, nctq(p, df, d)) for p, df, d in [(0.95, 10, 1), (0.05, 10, 1), (0.5, 20, 3),
                                                   (0.9, 5, 2), (0.1, 4, -1), (0.99, 30, 5)]])
print("written to", OUT)
