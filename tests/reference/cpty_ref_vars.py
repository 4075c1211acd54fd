#!/usr/bin/env python3
"""Reference values of tests/programs/cpty_ref_vars: three bonds priced in the base case and the
three market states of a P/L curve of SHIFT (base 0.1, absolute shifts -0.1, 0, 0.1) as
notional * (1 - pd) * exp(-spread), pd the counterparty's score 1 - exp(-0.01 rating (1 + SHIFT))
and spread the market factor that the counterparty's class selects (AA 0.01, BB 0.03). Writes
cpty_ref_vars.csv beside this script (bond, state, value) and prints the DATALINES block the
programs embed.

Run: python3 tests/reference/cpty_ref_vars.py
"""
import csv
import math
import os

BASE_SHIFT = 0.1
STATES = [BASE_SHIFT, BASE_SHIFT - 0.1, BASE_SHIFT, BASE_SHIFT + 0.1]  # base case first
SPREADS = {"AA": 0.01, "BB": 0.03}
# id, rating, class
COUNTERPARTIES = {"C1": (2.0, "AA"), "C2": (5.0, "BB")}
# instrument, counterparty, notional
BONDS = [("B1", "C1", 100.0), ("B2", "C2", 200.0), ("B3", "C1", 300.0)]


def main():
    rows = []
    for bond, cpty, notional in BONDS:
        rating, rclass = COUNTERPARTIES[cpty]
        for state, shift in enumerate(STATES):
            pd = 1.0 - math.exp(-0.01 * rating * (1.0 + shift))
            rows.append((bond, state, notional * (1.0 - pd) * math.exp(-SPREADS[rclass])))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cpty_ref_vars.csv")
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["bond", "state", "value"])
        w.writerows(rows)
    for row in rows:
        print(repr(row[2]))


if __name__ == "__main__":
    main()
