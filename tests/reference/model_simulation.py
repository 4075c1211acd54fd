#!/usr/bin/python3
"""Reference values of tests/programs/model_simulation: the program's two series and the
exogenous one made again (the same congruential generator), the VAR(1) with the exogenous term
fitted by least squares equation by equation (numpy), the error covariance (cross products of
the residuals over sqrt(df_i df_j), df = observations less parameters) and its Cholesky factor,
written to model_simulation.csv beside this script (kind, row, column, value) for the
program's check, which needs no numpy.

Rows: estimate (equation, 0..3 = c, b, a_1, a_2 of y_i = c + b x + a_1 y1(-1) + a_2 y2(-1)),
sigma and cholesky (i, j), last (0, j: y1, y2, x of the last observation).

With a directory of the program's CSV files as argument (shocks.csv, states.csv, simstat.csv:
run the program in an empty directory), the script also replays the draws through numpy and
prints the largest relative difference of the states.

Run: /usr/bin/python3 tests/reference/model_simulation.py [files-directory]
"""
import csv
import os
import sys

import numpy as np

PERIODS = 60


def series():
    s, y1, y2 = 12345, 0.0, 0.0
    rows = []
    for t in range(1, PERIODS + 1):
        s = (69069 * s + 1) % 4294967296
        e1 = s / 4294967296 - 0.5
        s = (69069 * s + 1) % 4294967296
        e2 = 0.5 * (s / 4294967296 - 0.5)
        x = t % 7 - 3
        n1 = 0.5 + 0.6 * y1 + 0.1 * y2 + 0.3 * x + e1
        n2 = -0.2 + 0.2 * y1 + 0.4 * y2 - 0.5 * x + e2
        y1, y2 = n1, n2
        rows.append((x, y1, y2))
    return np.array(rows, dtype=float)


def fit(data):
    x, y = data[1:, 0], data[1:, 1:]
    lagged = data[:-1, 1:]
    design = np.column_stack([np.ones(len(x)), x, lagged])
    beta, *_ = np.linalg.lstsq(design, y, rcond=None)
    resid = y - design @ beta
    df = len(x) - design.shape[1]
    sigma = resid.T @ resid / df
    return beta.T, sigma


def write_reference(path, beta, sigma, chol, last):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["kind", "row", "column", "value"])
        for i in range(2):
            for j in range(4):
                w.writerow(["estimate", i, j, repr(float(beta[i, j]))])
        for i in range(2):
            for j in range(2):
                w.writerow(["sigma", i, j, repr(float(sigma[i, j]))])
                w.writerow(["cholesky", i, j, repr(float(chol[i, j]))])
        for j in range(3):
            w.writerow(["last", 0, j, repr(float(last[j]))])


def replay(files, beta, chol, last):
    shocks = {}
    with open(os.path.join(files, "shocks.csv")) as f:
        for number, rep, i, value in csv.reader(f):
            shocks.setdefault((int(float(number)), int(float(rep))), []).append(float(value))
    worst = 0.0
    count = 0
    with open(os.path.join(files, "states.csv")) as f:
        for number, case, time, rep, *values in csv.reader(f):
            if int(float(case)) != 0:
                continue
            z = np.array(shocks[(int(float(number)), int(float(rep)))])
            periods = [1, 3][int(float(time)) - 1]
            y = last[1:].copy()
            x = last[0]
            for p in range(periods):
                y = beta[:, 0] + beta[:, 1] * x + beta[:, 2:] @ y + chol @ z[2 * p:2 * p + 2]
            got = np.array([float(v) for v in values[:2]])
            worst = max(worst, float(np.max(np.abs(got - y) / np.abs(y))))
            count += 1
    print("%d states: largest relative difference %.3g" % (count, worst))


def main():
    data = series()
    beta, sigma = fit(data)
    chol = np.linalg.cholesky(sigma)
    here = os.path.dirname(os.path.abspath(__file__))
    write_reference(os.path.join(here, "model_simulation.csv"), beta, sigma, chol, data[-1])
    print("estimates", beta, "sigma", sigma, sep="\n")
    if len(sys.argv) > 1:
        replay(sys.argv[1], beta, chol, data[-1])


if __name__ == "__main__":
    main()
