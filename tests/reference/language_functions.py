#!/usr/bin/python3
"""Reference values of the QOR language's probability functions, computed with scipy.

Writes language_functions.csv: one row per call, the QOR expression and its value. Run once with
/usr/bin/python3 (Debian's python3-scipy); the CSV is committed and read by the unit tests.
"""
import csv
import os
from scipy import stats

rows = []


def add(expr, value):
    rows.append((expr, repr(float(value))))


for x in (-6.0, -3.0, -1.96, -0.5, 0.0, 0.3, 1.0, 1.96, 4.0, 8.0):
    add(f"probnorm({x})", stats.norm.cdf(x))
for p in (1e-10, 1e-4, 0.01, 0.025, 0.3, 0.5, 0.7, 0.975, 0.999, 1 - 1e-9):
    add(f"probit({p!r})", stats.norm.ppf(p))
for x, mu, s in ((0.5, 1, 2), (-1, 0, 1), (3, 2, 0.5)):
    add(f"cdf('normal', {x}, {mu}, {s})", stats.norm.cdf(x, mu, s))
    add(f"pdf('normal', {x}, {mu}, {s})", stats.norm.pdf(x, mu, s))
for p, mu, s in ((0.1, 1, 2), (0.9, 0, 3)):
    add(f"quantile('normal', {p}, {mu}, {s})", stats.norm.ppf(p, mu, s))
for x in (0.5, 1.0, 2.5):
    add(f"cdf('lognormal', {x}, 0.1, 0.5)", stats.lognorm.cdf(x, 0.5, scale=__import__('math').exp(0.1)))
    add(f"pdf('lognormal', {x}, 0.1, 0.5)", stats.lognorm.pdf(x, 0.5, scale=__import__('math').exp(0.1)))
add("quantile('lognormal', 0.3, 0.1, 0.5)", stats.lognorm.ppf(0.3, 0.5, scale=__import__('math').exp(0.1)))
for x in (0.2, 1.0, 3.0):
    add(f"cdf('exponential', {x}, 2)", stats.expon.cdf(x, scale=2))
    add(f"pdf('exponential', {x}, 2)", stats.expon.pdf(x, scale=2))
add("quantile('exponential', 0.8, 2)", stats.expon.ppf(0.8, scale=2))
for x in (-2.5, -0.7, 0.0, 1.3, 3.0):
    for df in (1, 3.5, 10, 30):
        add(f"cdf('t', {x}, {df})", stats.t.cdf(x, df))
    add(f"pdf('t', {x}, 4)", stats.t.pdf(x, 4))
for p in (0.01, 0.2, 0.95):
    for df in (2, 7, 25):
        add(f"quantile('t', {p}, {df})", stats.t.ppf(p, df))
        add(f"tinv({p}, {df})", stats.t.ppf(p, df))
for x in (0.1, 1.0, 4.0, 15.0):
    for df in (1, 2.5, 6, 20):
        add(f"cdf('chisq', {x}, {df})", stats.chi2.cdf(x, df))
    add(f"pdf('chisq', {x}, 6)", stats.chi2.pdf(x, 6))
    add(f"probchi({x}, 6)", stats.chi2.cdf(x, 6))
for p in (0.05, 0.5, 0.99):
    add(f"quantile('chisq', {p}, 4)", stats.chi2.ppf(p, 4))
    add(f"cinv({p}, 9)", stats.chi2.ppf(p, 9))
for x in (0.5, 2.0, 7.0):
    add(f"cdf('gamma', {x}, 2.5, 1.5)", stats.gamma.cdf(x, 2.5, scale=1.5))
    add(f"pdf('gamma', {x}, 2.5, 1.5)", stats.gamma.pdf(x, 2.5, scale=1.5))
add("quantile('gamma', 0.6, 2.5, 1.5)", stats.gamma.ppf(0.6, 2.5, scale=1.5))
for x in (0.1, 0.5, 0.85):
    add(f"cdf('beta', {x}, 2, 3.5)", stats.beta.cdf(x, 2, 3.5))
    add(f"pdf('beta', {x}, 2, 3.5)", stats.beta.pdf(x, 2, 3.5))
add("quantile('beta', 0.4, 2, 3.5)", stats.beta.ppf(0.4, 2, 3.5))
for k in (0, 3, 7, 12):
    add(f"cdf('poisson', {k}, 4.5)", stats.poisson.cdf(k, 4.5))
    add(f"pdf('poisson', {k}, 4.5)", stats.poisson.pmf(k, 4.5))
    add(f"poisson(4.5, {k})", stats.poisson.cdf(k, 4.5))
add("quantile('poisson', 0.7, 4.5)", stats.poisson.ppf(0.7, 4.5))
for k in (0, 2, 5, 9):
    add(f"cdf('binomial', {k}, 0.3, 10)", stats.binom.cdf(k, 10, 0.3))
    add(f"pdf('binomial', {k}, 0.3, 10)", stats.binom.pmf(k, 10, 0.3))
    add(f"probbnml(0.3, 10, {k})", stats.binom.cdf(k, 10, 0.3))
add("quantile('binomial', 0.5, 0.3, 10)", stats.binom.ppf(0.5, 10, 0.3))
for x in (0.25, 0.8):
    add(f"cdf('uniform', {x}, 0, 2)", stats.uniform.cdf(x, 0, 2))
add("quantile('uniform', 0.3, 1, 3)", stats.uniform.ppf(0.3, 1, 2))
add("probt(1.5, 8)", stats.t.cdf(1.5, 8))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "language_functions.csv")
with open(out, "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["expression", "value"])
    w.writerows(rows)
print(f"wrote {len(rows)} rows to {out}")
