#!/usr/bin/python3
"""Reference values of the optimisation's linear programs (expected-shortfall problems).

Four desks over 300 states: a state-return matrix drawn once with a fixed seed. For each case,
the linear program in the standard expected-shortfall form (variables: the weights, VAR and one
Z per state; Z_s + VAR + R_s.x >= 0, Z >= 0; budget sum x = 1; desk 1 at most 0.6; desks 3 and
4 together at most 0.7) is solved with scipy's linprog (method "highs"):
  kind 6: minimise VAR + sum Z / (alpha N) with return r.x >= value;
  kind 5: maximise r.x with VAR + sum Z / (alpha N) <= value.
and problem kind 2 (least standard deviation with return r.x >= value, the covariance over N,
same bounds and constraint) with scipy's SLSQP.
Writes optimisation_lp.csv: rows "R,state,r1,r2,r3,r4" (the matrix) and
"C,kind,alpha,value,objective,constraint" (constraint: the frontier row's activity) and
"Q,value,std,return,w1,w2,w3,w4" for kind 2.
"""
import csv
import os

import numpy as np
from scipy.optimize import linprog, minimize

rng = np.random.default_rng(97)
N, n = 300, 4
mu = np.array([0.002, 0.004, 0.006, 0.008])
vol = np.array([0.01, 0.02, 0.035, 0.05])
common = rng.standard_normal(N)
R = mu + vol * (0.5 * common[:, None] + 0.85 * rng.standard_normal((N, n)))
R = np.round(R, 8)
r = R.mean(axis=0)


def es_lp(R, kind, alpha, value, bounds):
    """The expected-shortfall linear program over the state returns R: (objective, constraint
    activity, weights). Desks 3 and 4 together at most 0.7, the weights summing to 1."""
    N, n = R.shape
    r = R.mean(axis=0)
    nv = n + 1 + N  # x, VAR, Z
    tail = 1.0 / (alpha * N)
    es = np.zeros(nv)
    es[n] = 1
    es[n + 1:] = tail
    ret = np.zeros(nv)
    ret[:n] = r
    a_ub, b_ub = [], []
    for s in range(N):  # -(Z_s + VAR + R_s x) <= 0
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
    a_eq = [np.r_[np.ones(n), np.zeros(1 + N)]]
    full_bounds = list(bounds) + [(-1e8, None)] + [(0, None)] * N
    res = linprog(c, A_ub=np.array(a_ub), b_ub=b_ub, A_eq=np.array(a_eq), b_eq=[1],
                  bounds=full_bounds, method="highs")
    assert res.status == 0, res.message
    x = res.x
    objective, constraint = (es @ x, ret @ x) if kind == 6 else (ret @ x, es @ x)
    return objective, constraint, x[:n]


def least_sd(R, C, value, bounds, ftol):
    """Least standard deviation sqrt(x'Cx) with return r.x >= value: (std, return, weights)."""
    n = R.shape[1]
    r = R.mean(axis=0)
    cons = [{"type": "eq", "fun": lambda x: x.sum() - 1, "jac": lambda x: np.ones(n)},
            {"type": "ineq", "fun": lambda x: r @ x - value, "jac": lambda x: r},
            {"type": "ineq", "fun": lambda x: 0.7 - x[2] - x[3],
             "jac": lambda x: np.array([0, 0, -1.0, -1.0])}]
    res = minimize(lambda x: x @ C @ x, np.full(n, 0.25), jac=lambda x: 2 * C @ x,
                   bounds=list(bounds), constraints=cons, method="SLSQP",
                   options={"ftol": ftol, "maxiter": 1000})
    assert res.success, res.message
    return np.sqrt(res.fun), r @ res.x, res.x


BOUNDS = [(0, 0.6)] + [(0, 1)] * (n - 1)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "optimisation_lp.csv")
    with open(out, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        for s in range(N):
            w.writerow(["R", s] + [repr(float(v)) for v in R[s]])
        for kind, alpha, value in [(6, 0.05, 0.003), (6, 0.05, 0.005), (6, 0.1, 0.0045),
                                   (5, 0.05, 0.025), (5, 0.05, 0.04), (5, 0.1, 0.03)]:
            obj, con, _ = es_lp(R, kind, alpha, value, BOUNDS)
            w.writerow(["C", kind, alpha, value, repr(float(obj)), repr(float(con))])
        C = np.cov(R, rowvar=False, ddof=0)
        for value in [0.003, 0.005]:
            sd, ret, x = least_sd(R, C, value, BOUNDS, 1e-15)
            w.writerow(["Q", value, repr(float(sd)), repr(float(ret))]
                       + [repr(float(v)) for v in x])


if __name__ == "__main__":
    main()
