#!/usr/bin/python3
"""Reference values of tests/programs/credit_mitigation: exposures E1 (100 x LEVEL) and E2
(50 x LEVEL) of desks A and B and collateral C (120 x (2 - LEVEL)) of desk B, in the base case
(LEVEL 1) and the three states of a P/L curve of LEVEL (absolute shifts -0.2, 0, 0.2). The
mitigation rows (E1, C, haircut 0) then (E2, C, haircut 0.25) are applied in order in every
state: the method moves min(adjusted exposure, (1 - haircut) x P) from the collateral's
remaining amount P to the exposure. Writes credit_mitigation.csv beside this script (one row
per mitigation row and state, base case first: EXPOSUREID, MITIGANTID, EXPOSURE, ADJEXPOSURE,
MITIGANT_VAL, MITIGANT_ADJVAL) and the base-case exposures by desk (the collateral counts with
its remaining amount negated), and prints the DATALINES blocks the programs embed.

Run: /usr/bin/python3 tests/reference/credit_mitigation.py (Debian python3-numpy)
"""
import csv
import os

import numpy as np

LEVELS = np.array([1.0, 0.8, 1.0, 1.2])  # base case first
EXPOSURES = {"E1": ("A", 100.0 * LEVELS), "E2": ("B", 50.0 * LEVELS)}
COLLATERAL = {"C": ("B", 120.0 * (2.0 - LEVELS))}
ROWS = [("E1", "C", 0.0), ("E2", "C", 0.25)]


def main():
    adjusted = {k: v.copy() for k, (_, v) in EXPOSURES.items()}
    remaining = {k: v.copy() for k, (_, v) in COLLATERAL.items()}
    first_value = {}
    out = []
    for exposure, mitigant, haircut in ROWS:
        start = remaining[mitigant].copy()
        value = first_value.setdefault(mitigant, start.copy())
        moved = np.minimum(adjusted[exposure], (1.0 - haircut) * start)
        adjusted[exposure] = np.maximum(adjusted[exposure] - moved, 0.0)
        remaining[mitigant] = start - moved
        for s in range(len(LEVELS)):
            out.append((exposure, mitigant, EXPOSURES[exposure][1][s], adjusted[exposure][s],
                        value[s], start[s]))
    desks = {}
    for k, (desk, _) in EXPOSURES.items():
        desks[desk] = desks.get(desk, 0.0) + adjusted[k][0]
    for k, (desk, _) in COLLATERAL.items():
        desks[desk] = desks.get(desk, 0.0) - remaining[k][0]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "credit_mitigation.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["kind", "exposureid", "mitigantid", "exposure", "adjexposure",
                    "mitigant_val", "mitigant_adjval"])
        for r in out:
            w.writerow(["ROW", r[0], r[1]] + [repr(float(v)) for v in r[2:]])
        for desk in sorted(desks):
            w.writerow(["DESK", desk, "", "", repr(float(desks[desk])), "", ""])
    print("/* ALLMITIGATION: EXPOSUREID MITIGANTID EXPOSURE ADJEXPOSURE MITIGANT_VAL "
          "MITIGANT_ADJVAL */")
    for r in out:
        print(" ".join([r[0], r[1]] + [repr(float(v)) for v in r[2:]]))
    print("/* base-case exposure by desk */")
    for desk in sorted(desks):
        print(desk, repr(float(desks[desk])))


if __name__ == "__main__":
    main()
