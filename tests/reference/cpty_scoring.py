#!/usr/bin/env python3
"""Reference values of tests/programs/cpty_scoring: the scores of the three counterparties of
two counterparty data sources in the base case and the three market states of a P/L curve of
the factor SHIFT (base 0.1, absolute shifts -0.1, 0, 0.1), and the values of the three bonds
whose price method reads their counterparty's PD and LGD. Also the scores of
tests/programs/cpty_run_score, whose scoring method multiplies the score model's value
1 - exp(-0.01 rating) by 1 + SHIFT. Writes cpty_scoring.csv beside this script (kind, id, state,
column, value) and prints the DATALINES blocks the programs embed.

Run: python3 tests/reference/cpty_scoring.py
"""
import csv
import math
import os

BASE_SHIFT = 0.1
STATES = [BASE_SHIFT, BASE_SHIFT - 0.1, BASE_SHIFT, BASE_SHIFT + 0.1]  # base case first
# id, rating, lgd: data source BOOK, then OTHER
COUNTERPARTIES = [("C1", 2.0, 0.4), ("C2", 5.0, 0.6), ("D1", 3.0, 0.45)]
# instrument, counterparty, notional
BONDS = [("B1", "C1", 100.0), ("B2", "C2", 200.0), ("B3", "D1", 300.0)]


def pd(rating, shift):
    return 1.0 - math.exp(-0.01 * rating * (1.0 + shift))


def model_pd(rating, shift):
    return (1.0 - math.exp(-0.01 * rating)) * (1.0 + shift)


def main():
    scores = {}
    rows = []
    for cpty, rating, lgd in COUNTERPARTIES:
        for state, shift in enumerate(STATES):
            scores[(cpty, state)] = (pd(rating, shift), lgd)
            rows.append(("SCORE", cpty, state, "PD", pd(rating, shift)))
            rows.append(("SCORE", cpty, state, "LGD", lgd))
    for inst, cpty, notional in BONDS:
        for state in range(len(STATES)):
            p, lgd = scores[(cpty, state)]
            rows.append(("VALUE", inst, state, "VALUE", notional * (1.0 - p * lgd)))
    model_rows = []
    for cpty, rating, _ in COUNTERPARTIES[:2]:
        for state, shift in enumerate(STATES):
            model_rows.append((cpty, model_pd(rating, shift)))
            rows.append(("RUNSCORE", cpty, state, "PD", model_pd(rating, shift)))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "cpty_scoring.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["kind", "id", "state", "column", "value"])
        for r in rows:
            w.writerow([r[0], r[1], r[2], r[3], repr(r[4])])
    print("/* ALLSCORE: CPTYID, PD, LGD */")
    for cpty, _, _ in COUNTERPARTIES:
        for state in range(len(STATES)):
            p, lgd = scores[(cpty, state)]
            print(f"{cpty} {p!r} {lgd!r}")
    print("/* ALLPRICE_V: VALUE */")
    for inst, cpty, notional in BONDS:
        for state in range(len(STATES)):
            p, lgd = scores[(cpty, state)]
            print(f"{notional * (1.0 - p * lgd)!r}")
    print("/* RUN_SCORE: CPTYID, PD */")
    for cpty, value in model_rows:
        print(f"{cpty} {value!r}")


if __name__ == "__main__":
    main()
