#!/usr/bin/env python3
"""Reference values of tests/programs/analysis_deterministic: the delta-gamma, position-
equivalent, P/L curve and P/L surface rows of a book of two zero-coupon bonds and two
Black-Scholes calls, computed outside the engine from the closed-form prices with the same
finite differences, grids and sums. Writes analysis_deterministic.csv beside this script
(dataset, row, column, value) and prints the DATALINES block the program embeds; the analytic
Black-Scholes delta and gamma of the calls (scipy) go to the same file for the O(h^2) check.

Run: python3 tests/reference/analysis_deterministic.py
"""
import csv
import math
import os

import numpy as np
from scipy.stats import norm

RATE, SPOT, SIGMA = 0.03, 100.0, 0.2
EPSILON, HLWBND = 0.01, 1e-6
DATE = 23450.0  # 15MAR2024

BONDS = [(10, 100.0, 3.0), (5, 1000.0, 5.0)]  # holding, face value, maturity
CALLS = [(100, 95.0, 1.0), (-50, 110.0, 2.0)]  # holding, strike, expiry
FACTORS = ["rate", "spot", "sigma"]


def ndtr(x):
    return float(norm.cdf(x))


def values(m):
    """The position values of the book's instruments in market m, in portfolio order."""
    out = []
    for holding, face, maturity in BONDS:
        out.append(face * math.exp(-m["rate"] * maturity) * holding)
    for holding, strike, expiry in CALLS:
        s, r, v = m["spot"], m["rate"], m["sigma"]
        d1 = (math.log(s / strike) + (r + 0.5 * v * v) * expiry) / (v * math.sqrt(expiry))
        d2 = d1 - v * math.sqrt(expiry)
        out.append((s * ndtr(d1) - strike * math.exp(-r * expiry) * ndtr(d2)) * holding)
    return out


BASE = {"rate": RATE, "spot": SPOT, "sigma": SIGMA}


def moved(**changes):
    m = dict(BASE)
    m.update(changes)
    return m


def shift(x):
    h = abs(x * EPSILON)
    return HLWBND if h < HLWBND else h


def negligible(s, v0):
    a, b = abs(s), abs(v0)
    ratio = a if b < 1 and 1.3407807929943e154 * b <= a else a / b
    return ratio < 1e-15


def second(s, v0, divisor):
    return 0.0 if negligible(s, v0) else s / divisor


def sensitivities():
    """Cell of the delta-gamma analysis: base, (delta, gamma) per factor (date last), cross."""
    h = {f: shift(BASE[f]) for f in FACTORS}
    v0 = values(BASE)
    n = len(FACTORS) + 1
    delta = [0.0] * n
    gamma = [0.0] * n
    cross = [0.0] * (n * (n - 1) // 2)
    base_total = 0.0
    up = {f: values(moved(**{f: BASE[f] + h[f]})) for f in FACTORS}
    down = {f: values(moved(**{f: BASE[f] - h[f]})) for f in FACTORS}
    for k, value0 in enumerate(v0):
        base_total += value0
        g = []
        for i, f in enumerate(FACTORS):
            vp, vm = up[f][k], down[f][k]
            d = (vp - vm) / (2 * h[f])
            gg = second((vp - value0) + (vm - value0), value0, h[f] * h[f])
            delta[i] += d
            gamma[i] += gg
            g.append(gg)
        # The date: the book does not move with the date, over 1 or 3 days.
        g.append(second(0.0, value0, 9.0))
        delta[n - 1] += 0.0
        gamma[n - 1] += g[-1]
        hs = [h[f] for f in FACTORS] + [1.0]
        for i in range(1, n):
            for j in range(i):
                fj = FACTORS[j]
                if i < n - 1:
                    fi = FACTORS[i]
                    vpp = values(moved(**{fi: BASE[fi] + h[fi], fj: BASE[fj] + h[fj]}))[k]
                    vmm = values(moved(**{fi: BASE[fi] - h[fi], fj: BASE[fj] - h[fj]}))[k]
                else:
                    vpp = values(moved(**{fj: BASE[fj] + h[fj]}))[k]
                    vmm = values(moved(**{fj: BASE[fj] - h[fj]}))[k]
                num = (vpp - value0) + (vmm - value0) - hs[i] * hs[i] * g[i] - hs[j] * hs[j] * g[j]
                cross[i * (i - 1) // 2 + j] += second(num, value0, 2 * hs[i] * hs[j])
    return base_total, delta, gamma, cross


def cross_of(cross, gamma, i, j):
    if i == j:
        return gamma[i]
    if j > i:
        i, j = j, i
    return cross[i * (i - 1) // 2 + j]


def grid(kind, lo, hi, n, x):
    steps = n - 1 if n > 1 else 0
    if kind == "abs":
        first, inc = x + lo, (hi - lo) / steps if steps else 0.0
    elif kind == "rel":
        first, inc = x * (1 + lo), (x * (hi - lo)) / steps if steps else 0.0
    else:
        first, inc = lo, (hi - lo) / steps if steps else 0.0
    return first, inc


def sums(points, v0):
    out = []
    for m in points:
        pl = value = 0.0
        for v, b in zip(values(m), v0):
            pl += v - b
            value += v
        out.append((pl, value))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rows = []
    v0 = values(BASE)
    base_total, delta, gamma, cross = sensitivities()
    names = FACTORS + ["_date_"]
    n = len(names)
    # SENS: VALUE, DELTA, GAMMA, then one GAMMA row per factor; columns in factor order.
    sens = [[BASE[f] for f in FACTORS] + [DATE], delta, gamma]
    sens += [[cross_of(cross, gamma, i, j) for j in range(n)] for i in range(n)]
    for r, row in enumerate(sens):
        for name, value in zip(names, row):
            rows.append(("sens", r + 1, name, value))
    rows.append(("sens", 1, "value", base_total))
    # SENS2: per factor a DELTA row, then its cross gammas.
    r = 0
    for i in range(n):
        r += 1
        rows.append(("sens2", r, "sensitivity", delta[i]))
        rows.append(("sens2", r, "gamma", gamma[i]))
        for j in range(n):
            r += 1
            rows.append(("sens2", r, "gamma", cross_of(cross, gamma, i, j)))
    # Position equivalent of rate with benchmark time 2: summed delta / (-1 / 1.03).
    rows.append(("summary", 1, "positionequivalent", delta[0] / (-1.0 / (1.0 + RATE))))
    # P/L curves: rate abs, spot rel, sigma value (spot std has no volatility: no rows).
    r = 0
    for factor, kind, lo, hi, points in [("rate", "abs", -0.01, 0.01, 3),
                                         ("spot", "rel", -0.1, 0.1, 5),
                                         ("sigma", "value", 0.1, 0.3, 3)]:
        first, inc = grid(kind, lo, hi, points, BASE[factor])
        current, xs = first, []
        for _ in range(points):
            xs.append(current)
            current += inc
        for x, (pl, value) in zip(xs, sums([moved(**{factor: x}) for x in xs], v0)):
            r += 1
            rows += [("plcurve", r, "factor1", x), ("plcurve", r, "pl", pl),
                     ("plcurve", r, "value", value), ("plcurve", r, "plpct", pl / abs(base_total))]
    # P/L surface: spot rel (3 points) by sigma value (2 points).
    fa, ia = grid("rel", -0.1, 0.1, 3, SPOT)
    fb, ib = grid("value", 0.1, 0.3, 2, SIGMA)
    r = 0
    for i in range(3):
        for j in range(2):
            a, b = fa + i * ia, fb + j * ib
            (pl, value), = sums([moved(spot=a, sigma=b)], v0)
            r += 1
            rows += [("plsurf", r, "factor1", a), ("plsurf", r, "factor2", b),
                     ("plsurf", r, "pl", pl), ("plsurf", r, "value", value),
                     ("plsurf", r, "plpct", pl / abs(base_total))]
    # The calls' analytic delta and gamma in spot (the O(h^2) check of the finite differences).
    analytic_delta = analytic_gamma = 0.0
    for holding, strike, expiry in CALLS:
        d1 = (np.log(SPOT / strike) + (RATE + 0.5 * SIGMA ** 2) * expiry) / (SIGMA * np.sqrt(expiry))
        analytic_delta += holding * norm.cdf(d1)
        analytic_gamma += holding * norm.pdf(d1) / (SPOT * SIGMA * np.sqrt(expiry))
    rows.append(("analytic", 1, "delta", float(analytic_delta)))
    rows.append(("analytic", 1, "gamma", float(analytic_gamma)))
    # Instrument statistics of the rating over the cells desk A, desk B and the book (weights:
    # the base values; STD divides by n under VARDEF=N).
    ratings = [1.0, 2.0, 3.0, 5.0]
    desks = ["A", "B", "A", "B"]
    for r, members in enumerate([[0, 2], [1, 3], [0, 1, 2, 3]]):
        x = np.array([ratings[i] for i in members])
        w = np.array([v0[i] for i in members])
        figures = {"ninst": len(members), "mtm": float(w.sum()), "rsum": float(x.sum()),
                   "rmean": float(x.mean()), "rwmean": float((w * x).sum() / w.sum()),
                   "rn": len(members), "rmin": float(x.min()), "rmax": float(x.max()),
                   "rstd": float(x.std(ddof=0)), "rwgt": float(w.sum())}
        for column, value in figures.items():
            rows.append(("stats", r + 1, column, value))
    assert desks[0] == desks[2] == "A"
    with open(os.path.join(here, "analysis_deterministic.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["dataset", "row", "column", "value"])
        for d, r, c, v in rows:
            w.writerow([d, r, c, repr(float(v))])
    for d, r, c, v in rows:
        print(f"{d} {r} {c} {float(v)!r}")


if __name__ == "__main__":
    main()
