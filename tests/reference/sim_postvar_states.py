"""Reference values of tests/programs/sim_postvar_states.qor, written to
sim_postvar_states.csv.

Two instruments (A1: 10 units, A2: 5 units), each unit worth 100 + w1 y1 + w2 y2 with
(w1, w2) = (1, 2) and (3, 1); base case y1 = 0.03, y2 = 1.1 (book value mtm 1528.25). The
post-variable method sets pvr = V / mtm - 1 and ppx = 2 V, the post-price method ppp = 3 V, V
the book's value in a state. Analysis us, a simulation over four user states: per output
variable the count of states, the mean, the minimum and the maximum over the states. Analysis
sc, a scenario that moves y1 by 0.01 and y2 by 10 %: its one state's value of each output
variable (n 1, mean = min = max = the value).
"""
import csv, os

BOOK = [(10, 1.0, 2.0), (5, 3.0, 1.0)]
BASE = (0.03, 1.1)
STATES = [(0.031, 1.2), (0.029, 1.0), (0.035, 1.15), (0.02, 0.9)]
SCENARIO = (BASE[0] + 0.01, BASE[1] * 1.1)


def value(y1, y2):
    return sum(h * (100 + w1 * y1 + w2 * y2) for h, w1, w2 in BOOK)


mtm = value(*BASE)


def outputs(values):
    return {
        "pvr": [v / mtm - 1 for v in values],
        "ppx": [2 * v for v in values],
        "ppp": [3 * v for v in values],
    }


with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "sim_postvar_states.csv"),
          "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["analysis", "variable", "n", "mean", "min", "max"])
    for analysis, values in (("us", [value(*s) for s in STATES]), ("sc", [value(*SCENARIO)])):
        for name, xs in outputs(values).items():
            w.writerow([analysis, name, len(xs), repr(sum(xs) / len(xs)), repr(min(xs)),
                        repr(max(xs))])
