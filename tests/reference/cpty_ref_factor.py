#!/usr/bin/env python3
"""Reference values of tests/programs/cpty_ref_factor: three bonds whose spread factor their
counterparty's class selects (AA: SPR_AA 0.01, BB: SPR_BB 0.03), priced in the base case and in
the six market states of a P/L curve over both spreads (SPR_AA shifted by -0.01, 0.005, 0.02, then
SPR_BB by -0.01, 0.005, 0.02, absolute) as notional * (1 - pd) * exp(-spread), pd the counterparty's
score 1 - exp(-0.01 rating (1 + SHIFT)) with SHIFT 0.1. Writes cpty_ref_factor.csv beside this
script (bond, state, value).

Run: python3 tests/reference/cpty_ref_factor.py
"""
import csv
import math
import os

SHIFT = 0.1
BASE = {"AA": 0.01, "BB": 0.03}
MOVES = [-0.01, 0.005, 0.02]
# The base case first, then the curve of SPR_AA and the curve of SPR_BB.
STATES = [dict(BASE)]
for rclass in ("AA", "BB"):
    for move in MOVES:
        state = dict(BASE)
        state[rclass] = BASE[rclass] + move
        STATES.append(state)
# id: rating, class
COUNTERPARTIES = {"C1": (2.0, "AA"), "C2": (5.0, "BB")}
# instrument, counterparty, notional
BONDS = [("B1", "C1", 100.0), ("B2", "C2", 200.0), ("B3", "C1", 300.0)]


def main():
    rows = []
    for bond, cpty, notional in BONDS:
        rating, rclass = COUNTERPARTIES[cpty]
        pd = 1.0 - math.exp(-0.01 * rating * (1.0 + SHIFT))
        for number, state in enumerate(STATES):
            rows.append((bond, number, notional * (1.0 - pd) * math.exp(-state[rclass])))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cpty_ref_factor.csv")
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["bond", "state", "value"])
        w.writerows(rows)


if __name__ == "__main__":
    main()
