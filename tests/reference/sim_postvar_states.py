"""Reference statistics of tests/programs/sim_postvar_states.qor, written to
sim_postvar_states.csv.

Two instruments (A1: 10 units, A2: 5 units), each unit worth 100 + w1 y1 + w2 y2 with
(w1, w2) = (1, 2) and (3, 1); base case y1 = 0.03, y2 = 1.1 (book value 1528.25). A
simulation over four user states gives per state the book's value V; the post-variable method
sets pvr = V / mtm - 1 and ppx = 2 V. Per output variable: the count of states, the mean, the
minimum and the maximum over the states.
"""
import csv, os

BOOK = [(10, 1.0, 2.0), (5, 3.0, 1.0)]
BASE = (0.03, 1.1)
STATES = [(0.031, 1.2), (0.029, 1.0), (0.035, 1.15), (0.02, 0.9)]


def value(y1, y2):
    return sum(h * (100 + w1 * y1 + w2 * y2) for h, w1, w2 in BOOK)


mtm = value(*BASE)
values = [value(*s) for s in STATES]
series = {
    "pvr": [v / mtm - 1 for v in values],
    "ppx": [2 * v for v in values],
}
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "sim_postvar_states.csv"),
          "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["variable", "n", "mean", "min", "max"])
    for name, xs in series.items():
        w.writerow([name, len(xs), repr(sum(xs) / len(xs)), repr(min(xs)), repr(max(xs))])
