#!/usr/bin/python3
"""Reference values of the model editor's fit test, written once as CSV next to this script.

The data are made exactly as the test's DATA step makes them: x = 1 ... 20,
e = (mod(37 x, 11) - 5) / 10, y = 2 + 0.5 x + e. The fit of y = a + b*x is numpy's least
squares; with RESTRICT b = 0.5 the estimate of a is the mean of y - 0.5 x.
Run from this folder with Debian's python3-numpy.
"""
import csv
import numpy as np

x = np.arange(1, 21, dtype=float)
e = (np.mod(37 * x, 11) - 5) / 10
y = 2 + 0.5 * x + e
X = np.column_stack([np.ones_like(x), x])
(a, b), *_ = np.linalg.lstsq(X, y, rcond=None)
a_restricted = float(np.mean(y - 0.5 * x))
with open("model_editor_fit.csv", "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["case", "a", "b"])
    w.writerow(["free", repr(float(a)), repr(float(b))])
    w.writerow(["restricted", repr(a_restricted), repr(0.5)])
