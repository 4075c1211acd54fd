#!/usr/bin/python3
"""Reference values of tests/programs/optimisation_frontier.qor.

The program's time series (301 daily observations of four prices p1..p4, made by the same
recursion as its DATA step) gives, with a historical simulation of horizon 1, 300 states;
each desk holds one price, so the return of desk k in state t is p_k(t+1)/p_k(t) - 1. Over
that state-return matrix R (the expected returns r its column means):
  kind 6: minimise VAR + sum Z / (alpha N) with r.x >= value (scipy linprog, method "highs");
  kind 5: maximise r.x with VAR + sum Z / (alpha N) <= value (the same);
  kind 2: minimise sqrt(x'Cx) (C the covariance over N) with r.x >= value (scipy SLSQP);
each with Z_s + VAR + R_s.x >= 0, Z >= 0, sum x = 1, 0 <= x <= 1, desk 1 at most 0.6 (the
bounds data set) and desks 3 and 4 together at most 0.7 (the linear-constraints data set).
Writes portfolio_optimisation.csv: "kind,value,objective,constraint,w1,w2,w3,w4" and one row
"current,return,w1,w2,w3,w4" of the current weights and "current_es,ES" of the current
portfolio (the linear program with the weights held at the current ones).
"""
import csv
import os

import numpy as np

from optimisation_lp import es_lp, least_sd

MU = [0.0002, 0.0004, 0.0006, 0.0008]
VOL = [0.006, 0.012, 0.02, 0.03]
ALPHA = 0.05
HOLDINGS = [4, 6, 10, 10]
START = [100.0, 50.0, 20.0, 10.0]

KIND6 = [0.0004, 0.0005, 0.0006]
KIND5 = [0.006, 0.008, 0.01]
KIND2 = [0.0004, 0.0005, 0.0006]


def series():
    p = [list(START)]
    for t in range(1, 301):
        c = ((t * 4099 + 17) % 983) / 983 - 0.5
        row = []
        for k in range(4):
            u = ((t * (7919 + k * 10) + (k + 1) * 1543) % 1009) / 1009 - 0.5
            row.append(p[-1][k] * (1 + MU[k] + VOL[k] * (0.6 * c + 0.8 * u)))
        p.append(row)
    return np.array(p)


P = series()
R = P[1:] / P[:-1] - 1
N, n = R.shape
r = R.mean(axis=0)
C = (R - r).T @ (R - r) / N
BOUNDS = [(0, 0.6), (0, 1), (0, 1), (0, 1)]


def lp(kind, value):
    return es_lp(R, kind, ALPHA, value, BOUNDS)


def qp(value):
    return least_sd(R, C, value, BOUNDS, 1e-16)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "portfolio_optimisation.csv")
    with open(out, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        values = np.array([h * p for h, p in zip(HOLDINGS, START)])
        weights = values / values.sum()
        w.writerow(["current", repr(float(r @ weights))] + [repr(float(v)) for v in weights])
        # The current portfolio's expected shortfall: the same linear program with the weights
        # held at the current ones, so that its tail is the one the optimisation minimises.
        held = [(float(v), float(v)) for v in weights]
        es_current = es_lp(R, 6, ALPHA, float(r @ weights) - 1e-9, held)[0]
        w.writerow(["current_es", repr(float(es_current))])
        for kind, values in ((6, KIND6), (5, KIND5)):
            for v in values:
                objective, constraint, x = lp(kind, v)
                w.writerow([kind, v, repr(float(objective)), repr(float(constraint))]
                           + [repr(float(e)) for e in x])
        for v in KIND2:
            sd, ret, x = qp(v)
            w.writerow([2, v, repr(float(sd)), repr(float(ret))] + [repr(float(e)) for e in x])


if __name__ == "__main__":
    main()
