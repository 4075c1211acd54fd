#!/usr/bin/python3
"""Reference values of tests/programs/analysis_covariance: the Cholesky factor of the
program's daily covariance matrix (numpy), the normal quantile of the 5% value at risk
(scipy) and the book's base values, written to analysis_covariance.csv beside this script
(kind, row, column, value) for the program's check, which needs no numpy.

With a directory of the program's CSV files as argument (shocks.csv, states.csv,
simstat.csv, dvar.csv: run the program in an empty directory), the script also replays the
draws through numpy: states = base moved by L x sqrt(dt) (additive for rate, exp for spot and
sigma), the book priced in every state, VaR and ES of its P/L, and the delta-normal values
z * sqrt(w'Sw) * sqrt(10) per category, and prints the largest relative differences.

Run: /usr/bin/python3 tests/reference/analysis_covariance.py [files-directory]
"""
import csv
import math
import os
import sys

import numpy as np
from scipy.stats import norm

FACTORS = ["rate", "spot", "sigma"]
BASE = np.array([0.03, 100.0, 0.2])
ADDITIVE = np.array([True, False, False])  # rate is MLEVEL=INTERVAL
SIGMA = np.array([[2.5e-7, -1.2e-6, 1.5e-6],
                  [-1.2e-6, 1.44e-4, -1.8e-4],
                  [1.5e-6, -1.8e-4, 9e-4]])
# The engine's matrix order: positions of rate, sigma, spot among the program's columns.
ORDER = [0, 2, 1]
HORIZONS = [1, 5]
ALPHA = 0.05
DVAR_DAYS = 10
BONDS = [(10, 100.0, 3.0), (5, 1000.0, 5.0)]  # holding, face value, maturity
CALLS = [(100, 95.0, 1.0), (-50, 110.0, 2.0)]  # holding, strike, expiry
# Categories of the delta-normal analysis: conditional equity (spot), marginal rates (all but
# rate).
CASES = {"Unconditional": [1, 1, 1], "Conditional": [0, 1, 0], "Marginal": [0, 1, 1]}


def book_value(m):
    rate, spot, sigma = m
    total = 0.0
    for holding, face, maturity in BONDS:
        total += holding * face * math.exp(-rate * maturity)
    for holding, strike, expiry in CALLS:
        d1 = (math.log(spot / strike) + (rate + 0.5 * sigma * sigma) * expiry) / (sigma * math.sqrt(expiry))
        d2 = d1 - sigma * math.sqrt(expiry)
        total += holding * (spot * norm.cdf(d1) - strike * math.exp(-rate * expiry) * norm.cdf(d2))
    return total


def write_reference(path, chol, z):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["kind", "row", "column", "value"])
        for i in range(3):
            for j in range(3):
                w.writerow(["cholesky", i, j, repr(float(chol[i, j]))])  # matrix order
                w.writerow(["covariance", i, j, repr(float(SIGMA[i, j]))])
        w.writerow(["z", 0, 0, repr(float(z))])
        w.writerow(["base_value", 0, 0, repr(book_value(BASE))])


def replay(files, chol, z):
    shocks = {}
    with open(os.path.join(files, "shocks.csv")) as f:
        for rep, i, value in csv.reader(f):
            shocks.setdefault(int(float(rep)), []).append(float(value))
    states = {}
    with open(os.path.join(files, "states.csv")) as f:
        for case, time, rep, *values in csv.reader(f):
            states[(int(float(rep)), int(float(time)))] = np.array([float(v) for v in values])[ORDER]
    worst = 0.0
    pl = {h: [] for h in range(len(HORIZONS))}
    base = book_value(BASE)
    for rep in sorted(shocks):
        draws = np.array(shocks[rep]).reshape(len(HORIZONS), 3)
        m = BASE[ORDER].copy()
        previous = 0
        for h, t in enumerate(HORIZONS):
            y = chol @ draws[h] * math.sqrt(t - previous)
            previous = t
            m = np.where(ADDITIVE[ORDER], m + y, m * np.exp(y))
            got = states[(rep, h + 1)]
            worst = max(worst, float(np.max(np.abs(got - m) / np.abs(m))))
            pl[h].append(book_value(m[np.argsort(ORDER)]) - base)
    print("states: largest relative difference %.3g" % worst)
    with open(os.path.join(files, "simstat.csv")) as f:
        rows = [r for r in csv.reader(f) if r[0].strip() == "P/L"]
    for h in range(len(HORIZONS)):
        x = np.sort(np.array(pl[h]))
        k = int(round(ALPHA * len(x)))
        var = -x[k - 1]
        es = -np.mean(x[x < x[k - 1]])
        print("horizon %d: VaR %.15g ES %.15g; engine %s" % (h + 1, var, es, rows[h][1:]))
    # The rows carry the cell's weights: the deltas, times the level for spot and sigma.
    with open(os.path.join(files, "dvar.csv")) as f:
        rows = [r for r in csv.reader(f)]
    w = np.array([float(d) for d in rows[0][3:]])
    for mode, category, var, *deltas in rows:
        flags = np.array(CASES[mode.strip()])
        v = (w * flags) @ SIGMA @ (w * flags)
        print("%s %s: %.15g engine %s" % (mode.strip(), category.strip(),
                                          z * math.sqrt(v) * math.sqrt(DVAR_DAYS), var))


def main():
    chol = np.linalg.cholesky(SIGMA[np.ix_(ORDER, ORDER)])
    z = norm.ppf(1 - ALPHA)
    here = os.path.dirname(os.path.abspath(__file__))
    write_reference(os.path.join(here, "analysis_covariance.csv"), chol, z)
    if len(sys.argv) > 1:
        replay(sys.argv[1], chol, z)


if __name__ == "__main__":
    main()
