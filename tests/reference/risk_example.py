#!/usr/bin/env python3
"""Values of the book of examples/risk.qor by closed forms, and the project's totals by desk and
by region, written to examples/risk_reference.txt.

Bonds: face value discounted at the flat continuous rate plus the annual coupons,
value = holding * (F * exp(-r T) + sum_{t=1..T} c F exp(-r t)).
Calls: Black-Scholes with the normal distribution function from math.erf,
value = holding * (S N(d1) - K exp(-r T) N(d2)).
Totals: for each desk, each region and the whole book, the number of positions, the sum of
their values and their current exposure, the sum of max(value, 0).
The inputs are those of the example's DATA steps. Run: python3 tests/reference/risk_example.py
"""
import math
import os

RATE, SPOT, VOL = 0.03, 100.0, 0.2
BONDS = [("BOND1", 10, 100.0, 0.05, 3), ("BOND2", 5, 1000.0, 0.02, 5),
         ("BOND3", 20, 100.0, 0.07, 10)]
CALLS = [("CALL1", 100, 95.0, 0.5), ("CALL2", 50, 110.0, 2.0), ("CALL3", -30, 100.0, 1.0)]
# Desk and region of each position.
BOOKS = {"BOND1": ("A", "E"), "BOND2": ("B", "U"), "BOND3": ("A", "U"),
         "CALL1": ("A", "E"), "CALL2": ("B", "E"), "CALL3": ("B", "U")}
CELLS = [("DESK_A", 0, "A"), ("DESK_B", 0, "B"), ("REGION_E", 1, "E"), ("REGION_U", 1, "U"),
         ("BOOK", None, None)]


def norm_cdf(x):
    return 0.5 * (1.0 + math.erf(x / math.sqrt(2.0)))


def bond(face, coupon, years):
    pv = face * math.exp(-RATE * years)
    for t in range(1, int(years) + 1):
        pv += coupon * face * math.exp(-RATE * t)
    return pv


def call(strike, expiry):
    d1 = (math.log(SPOT / strike) + (RATE + VOL ** 2 / 2) * expiry) / (VOL * math.sqrt(expiry))
    d2 = d1 - VOL * math.sqrt(expiry)
    return SPOT * norm_cdf(d1) - strike * math.exp(-RATE * expiry) * norm_cdf(d2)


def main():
    rows = [(i, h * bond(f, c, t)) for i, h, f, c, t in BONDS]
    rows += [(i, h * call(k, t)) for i, h, k, t in CALLS]
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "..", "examples", "risk_reference.txt")
    with open(out, "w") as f:
        f.write("# Values of the book of examples/risk.qor by closed forms "
                "(tests/reference/risk_example.py)\n")
        f.write("# InstID Value\n")
        for inst, value in rows:
            f.write(f"{inst} {value:.6f}\n")
        f.write("# Cell Positions Value Exposure\n")
        for cell, dim, key in CELLS:
            values = [v for inst, v in rows if dim is None or BOOKS[inst][dim] == key]
            exposure = sum(max(v, 0.0) for v in values)
            f.write(f"{cell} {len(values)} {sum(values):.6f} {exposure:.6f}\n")


if __name__ == "__main__":
    main()
