#!/usr/bin/env python3
"""Reference values of tests/programs/computed_outputs_by_kind: two instruments (holding, w1, w2:
A1 10, 1, 2 and A2 5, 3, 1) whose price method gives _value_ = 100 + w1 y1 + w2 y2 and three
computed instrument variables sb = w1 + w2 y2^2, oa[1] = w1 y2 and oa[2] = w2 y1, and the
computed output variable oc = w1 y1 + w2; each figure of
the book is the sum over the instruments of holding times the instrument's figure. The base market
is y1 = 0.03, y2 = 1.1. The analyses:
- sc, a scenario: y1 + 0.01, y2 + 0.1;
- pc, a P/L curve of y2 over base - 0.2, base, base + 0.2 (values only);
- us, user-supplied states: the three rows of LEVELS, horizon 1;
- hs, a historical simulation over five daily observations, horizons 1 and 2, overlapping
  windows: replication r takes the change from observation r to r + h, relative for y1 (base
  times new / old) and absolute for y2 (measured on an interval scale: base + new - old).
Writes computed_outputs_by_kind.csv beside this script: analysis, horizon, output, measure, value;
for the simulations the measures are the statistics of the changes from the base (N, mean,
minimum, median, maximum) and the base value. The median is the engine's default percentile
definition (PCTLDEF 1, the weighted average at x(np): with j the integer part of np and g its
fraction, (1 - g) x(j) + g x(j + 1) of the sorted values, x(0) taken as x(1)).

Run: python3 tests/reference/computed_outputs_by_kind.py
"""
import csv
import math
import os
import statistics

BOOK = [(10.0, 1.0, 2.0), (5.0, 3.0, 1.0)]
BASE = (0.03, 1.1)
LEVELS = [(0.031, 1.05), (0.029, 1.20), (0.035, 1.12)]
SERIES = [(0.029, 1.05), (0.031, 1.12), (0.030, 1.08), (0.032, 1.15), (0.030, 1.10)]
HORIZONS = [1, 2]
OUTPUTS = ("P/L", "sb", "oa_1", "oa_2", "oc")


def figures(y1, y2):
    """The book's P/L value, sb, oa_1, oa_2 and oc in the market (y1, y2)."""
    total = {output: 0.0 for output in OUTPUTS}
    for holding, w1, w2 in BOOK:
        total["P/L"] += holding * (100 + w1 * y1 + w2 * y2)
        total["sb"] += holding * (w1 + w2 * y2 * y2)
        total["oa_1"] += holding * w1 * y2
        total["oa_2"] += holding * w2 * y1
        total["oc"] += holding * (w1 * y1 + w2)
    return total


def median(values):
    """The 50% point of the sorted values by percentile definition 1."""
    np = len(values) * 0.5
    j = math.floor(np)
    g = np - j
    below = values[max(j, 1) - 1]
    above = values[min(j + 1, len(values)) - 1]
    return (1 - g) * below + g * above


def statistics_rows(analysis, horizon, states):
    base = figures(*BASE)
    rows = []
    for output in OUTPUTS:
        changes = sorted(figures(*s)[output] - base[output] for s in states)
        rows += [(analysis, horizon, output, "base", base[output]),
                 (analysis, horizon, output, "n", len(changes)),
                 (analysis, horizon, output, "mean", statistics.fmean(changes)),
                 (analysis, horizon, output, "min", changes[0]),
                 (analysis, horizon, output, "median", median(changes)),
                 (analysis, horizon, output, "max", changes[-1])]
    return rows


def main():
    rows = []
    base = figures(*BASE)
    scenario = figures(BASE[0] + 0.01, BASE[1] + 0.1)
    for output in OUTPUTS:
        rows.append(("sc", 0, output, "value", scenario[output]))
        rows.append(("sc", 0, output, "base", base[output]))
    for point, shift in enumerate((-0.2, 0.0, 0.2), start=1):
        rows.append(("pc", 0, "point %d" % point, "value", figures(BASE[0], BASE[1] + shift)["P/L"]))
    rows += statistics_rows("us", 1, LEVELS)
    windows = len(SERIES) - max(HORIZONS)
    for horizon in HORIZONS:
        states = []
        for r in range(windows):
            old, new = SERIES[r], SERIES[r + horizon]
            states.append((BASE[0] * new[0] / old[0], BASE[1] + new[1] - old[1]))
        rows += statistics_rows("hs", horizon, states)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "computed_outputs_by_kind.csv")
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["analysis", "horizon", "output", "measure", "value"])
        w.writerows(rows)


if __name__ == "__main__":
    main()
