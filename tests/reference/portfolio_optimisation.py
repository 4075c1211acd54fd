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
"current,return,w1,w2,w3,w4" of the current weights.
"""
import csv
import os

import numpy as np
from scipy.optimize import linprog, minimize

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
    nv = n + 1 + N  # x, VAR, Z
    tail = 1.0 / (ALPHA * N)
    es = np.zeros(nv)
    es[n] = 1
    es[n + 1:] = tail
    ret = np.zeros(nv)
    ret[:n] = r
    a_ub, b_ub = [], []
    for s in range(N):
        row = np.zeros(nv)
        row[:n] = -R[s]
        row[n] = -1
        row[n + 1 + s] = -1
        a_ub.append(row)
        b_ub.append(0)
    row = np.zeros(nv)
    row[2] = row[3] = 1
    a_ub.append(row)
    b_ub.append(0.7)
    if kind == 6:
        a_ub.append(-ret)
        b_ub.append(-value)
        c = es
    else:
        a_ub.append(es)
        b_ub.append(value)
        c = -ret
    a_eq = [np.concatenate([np.ones(n), np.zeros(1 + N)])]
    bounds = BOUNDS + [(-1e8, None)] + [(0, None)] * N
    res = linprog(c, A_ub=np.array(a_ub), b_ub=b_ub, A_eq=np.array(a_eq), b_eq=[1],
                  bounds=bounds, method="highs")
    assert res.status == 0, res.message
    x = res.x
    return es @ x, ret @ x, x[:n]


def qp(value):
    cons = [{"type": "eq", "fun": lambda x: x.sum() - 1},
            {"type": "ineq", "fun": lambda x: r @ x - value},
            {"type": "ineq", "fun": lambda x: 0.7 - x[2] - x[3]}]
    res = minimize(lambda x: x @ C @ x, np.full(n, 0.25), jac=lambda x: 2 * C @ x,
                   bounds=BOUNDS, constraints=cons, method="SLSQP",
                   options={"ftol": 1e-16, "maxiter": 1000})
    assert res.success, res.message
    return np.sqrt(res.x @ C @ res.x), r @ res.x, res.x


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "portfolio_optimisation.csv")
    with open(out, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        values = np.array([h * p for h, p in zip(HOLDINGS, START)])
        weights = values / values.sum()
        w.writerow(["current", repr(float(r @ weights))] + [repr(float(v)) for v in weights])
        for v in KIND6:
            es, ret, x = lp(6, v)
            w.writerow([6, v, repr(float(es)), repr(float(ret))] + [repr(float(e)) for e in x])
        for v in KIND5:
            es, ret, x = lp(5, v)
            w.writerow([5, v, repr(float(ret)), repr(float(es))] + [repr(float(e)) for e in x])
        for v in KIND2:
            sd, ret, x = qp(v)
            w.writerow([2, v, repr(float(sd)), repr(float(ret))] + [repr(float(e)) for e in x])


if __name__ == "__main__":
    main()
