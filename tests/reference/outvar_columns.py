#!/usr/bin/env python3
"""Reference values of tests/programs/outvar_columns: two instruments (holding, w1, w2: A1 10, 1, 2
and A2 5, 3, 1) whose price method gives _value_ = 100 + w1 y1 + w2 y2 and the computed output
variable oc = w1 y1 + w2 y2^2; each figure of the book is the sum over the instruments of holding
times the instrument's figure. The base market is y1 = 0.03, y2 = 1.1; the simulation takes the 60
user-supplied states y1 = 0.025 + 0.001 ((7 i) mod 11), y2 = 1.04 + 0.01 ((5 i) mod 13),
i = 1 ... 60, as replications 1 ... 60 of horizon 1.
Writes outvar_columns.csv beside this script: table, replication, column, value.
- simvalue rows: the replication's P/L and oc, each the change of the book's figure from the base;
- summary rows (replication 0): MtM (the book's base value), VaR (the value at risk of P/L), oc
  (the book's base oc) and aR_oc (the value at risk of oc's changes). A value at risk is the
  negated 5% point of the sorted changes by the engine's default percentile definition
  (PCTLDEF 1: with j the integer part of np and g its fraction, (1 - g) x(j) + g x(j + 1), x(0)
  taken as x(1)).

Run: python3 tests/reference/outvar_columns.py
"""
import csv
import math
import os

BOOK = [(10.0, 1.0, 2.0), (5.0, 3.0, 1.0)]
BASE = (0.03, 1.1)
STATES = [(0.025 + 0.001 * ((7 * i) % 11), 1.04 + 0.01 * ((5 * i) % 13)) for i in range(1, 61)]
ALPHA = 0.05


def figures(y1, y2):
    """The book's value and oc in the market (y1, y2)."""
    value = sum(h * (100 + w1 * y1 + w2 * y2) for h, w1, w2 in BOOK)
    oc = sum(h * (w1 * y1 + w2 * y2 * y2) for h, w1, w2 in BOOK)
    return value, oc


def percentile(values, p):
    """The p point of the sorted values by percentile definition 1."""
    np_ = len(values) * p
    j = math.floor(np_)
    g = np_ - j
    below = values[max(j, 1) - 1]
    above = values[min(j + 1, len(values)) - 1]
    return (1 - g) * below + g * above


def main():
    base_value, base_oc = figures(*BASE)
    rows = []
    pl, oc = [], []
    for r, state in enumerate(STATES, start=1):
        value, state_oc = figures(*state)
        pl.append(value - base_value)
        oc.append(state_oc - base_oc)
        rows.append(("simvalue", r, "PL", pl[-1]))
        rows.append(("simvalue", r, "oc", oc[-1]))
    rows.append(("summary", 0, "MtM", base_value))
    rows.append(("summary", 0, "VaR", -percentile(sorted(pl), ALPHA)))
    rows.append(("summary", 0, "oc", base_oc))
    rows.append(("summary", 0, "aR_oc", -percentile(sorted(oc), ALPHA)))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "outvar_columns.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(("table", "replication", "column", "value"))
        for table, r, column, value in rows:
            w.writerow((table, r, column, repr(value)))


if __name__ == "__main__":
    main()
