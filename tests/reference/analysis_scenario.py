#!/usr/bin/env python3
"""Reference values of tests/programs/analysis_scenario: the SCEN and COMBINE rows of a scenario
analysis over a book of two zero-coupon bonds and two Black-Scholes calls, crossed by desk and by
sector. Each instrument is priced in closed form in the base state and in the scenario state
(rate +0.01 abs, spot -10% rel, sigma value 0.15; carry has no volatility and keeps its value),
and every cell sums PL, its positive and negative parts, the scenario value and its positive
and negative parts (both negative parts as positive magnitudes), with PLPct and Return.
Writes analysis_scenario.csv beside this script and prints the DATALINES block the program
embeds.

Run: python3 tests/reference/analysis_scenario.py
"""
import csv
import math
import os

import numpy as np
from scipy.stats import norm

BASE = {"rate": 0.03, "spot": 100.0, "sigma": 0.2}
SCEN = {"rate": 0.03 + 0.01, "spot": 100.0 * (1 - 0.1), "sigma": 0.15}

# instid, desk, sector, kind, holding, a, b
BOOK = [("B1", "A", "RATE", "bond", 10, 100.0, 3.0),
        ("B2", "B", "RATE", "bond", 5, 1000.0, 5.0),
        ("C1", "A", "EQTY", "call", 100, 95.0, 1.0),
        ("C2", "B", "EQTY", "call", -50, 110.0, 2.0)]


def value(inst, m):
    _, _, _, kind, holding, a, b = inst
    if kind == "bond":
        return a * math.exp(-m["rate"] * b) * holding
    s, r, v = m["spot"], m["rate"], m["sigma"]
    d1 = (math.log(s / a) + (r + 0.5 * v * v) * b) / (v * math.sqrt(b))
    d2 = d1 - v * math.sqrt(b)
    return (s * norm.cdf(d1) - a * math.exp(-r * b) * norm.cdf(d2)) * holding


def sums(members):
    b = np.array([value(i, BASE) for i in members])
    x = np.array([value(i, SCEN) for i in members])
    d = x - b
    pl = d.sum()
    base = b.sum()
    pct = pl / abs(base) * 100
    return [base, pl, d[d > 0].sum(), -d[d <= 0].sum(), x.sum(), x[x > 0].sum(),
            -x[x <= 0].sum(), pct, pct * 0.01]


# The cells in the order of the SCEN rows: desk A, desk B, sector EQTY, sector RATE, total.
CELLS = [("A", "+", lambda i: i[1] == "A"), ("B", "+", lambda i: i[1] == "B"),
         ("+", "EQTY", lambda i: i[2] == "EQTY"), ("+", "RATE", lambda i: i[2] == "RATE"),
         ("+", "+", lambda i: True)]
COLUMNS = ["BaseCaseValue", "PL", "PositivePL", "NegativePL", "Value", "PositiveValue",
           "NegativeValue", "PLPct", "Return"]

rows = [(desk, sector, sums([i for i in BOOK if keep(i)])) for desk, sector, keep in CELLS]
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "analysis_scenario.csv"), "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["desk", "sector"] + COLUMNS)
    for desk, sector, s in rows:
        w.writerow([desk, sector] + [repr(float(v)) for v in s])
for desk, sector, s in rows:
    print(" ".join(repr(float(v)) for v in s))
