#!/usr/bin/python3
"""Reference present values for the compiled-subroutine editor's end-to-end test
(tests/editors/cmpsub_end_to_end.sh): a cash flow cf due at time t discounted at the
continuously compounded rate r, pv = cf * exp(-r * t), computed with numpy.

Writes tests/reference/cmpsub_discount.csv: cf,r,t,pv with every number printed so that it
reads back as the same double.
"""
import os

import numpy as np

cf = np.array([100.0, 250.5, -40.0, 1000.0, 77.7, 0.0, 12345.678])
r = np.array([0.05, 0.031, 0.12, 0.0, 0.0425, 0.07, -0.005])
t = np.array([1.0, 2.5, 0.25, 10.0, 30.0, 3.0, 7.5])
pv = cf * np.exp(-r * t)

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cmpsub_discount.csv")
with open(out, "w", encoding="ascii") as f:
    f.write("cf,r,t,pv\n")
    for row in zip(cf, r, t, pv):
        f.write(",".join(repr(float(v)) for v in row) + "\n")
