#!/usr/bin/python3
"""Reference values of the model editor window's end-to-end fit, written once as CSV next to
this script.

The data are made exactly as the test's DATA step makes them: x = 1 ... 20,
e = (mod(37 x, 11) - 5) / 10, y = 2 + 0.5 x + e. The estimates of y = a + b*x are numpy's
least squares; their standard errors are those of statsmodels' OLS on the same design.
Run from this folder with Debian's python3-numpy and python3-statsmodels.
"""
import csv
import numpy as np
import statsmodels.api as sm

x = np.arange(1, 21, dtype=float)
e = (np.mod(37 * x, 11) - 5) / 10
y = 2 + 0.5 * x + e
X = np.column_stack([np.ones_like(x), x])
beta, *_ = np.linalg.lstsq(X, y, rcond=None)
ols = sm.OLS(y, X).fit()
with open("model_window_ols.csv", "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["parameter", "estimate", "stderr"])
    for name, b, se in zip(["A", "B"], beta, ols.bse):
        w.writerow([name, repr(float(b)), repr(float(se))])
