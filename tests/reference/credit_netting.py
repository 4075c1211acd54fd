"""Reference exposures of tests/programs/credit_netting.qor, written to credit_netting.csv.

Six deals of desk X and two of desk Y, each worth notional x level. Deals with a netting set
net inside it: the set's exposure is max(sum of its values, 0); a deal without one counts its
own max(value, 0). A desk's exposure adds up its sets' exposures and its deals without a set;
the total adds up the desks. ExpNoNet adds max(value, 0) deal by deal. One row per cell of
the base case (level 1) and of each user state (levels 0.5, 1.5, -1 and 2). Complete netting
(NETSET(COMPLETE)) makes the netting set a dimension of its own: it also has the cells of each
set over all desks, marked complete.
"""
import csv, os

BOOK = [  # deal, netting set ("" none), desk, notional
    ("A1", "N1", "X", 10), ("A2", "N1", "X", -5), ("A3", "", "X", 7), ("A4", "", "X", -3),
    ("A5", "N2", "X", 3), ("A6", "N2", "X", -8), ("B1", "N3", "Y", 4), ("B2", "N3", "Y", -6),
]
LEVELS = [("base", 1.0), ("1", 0.5), ("2", 1.5), ("3", -1.0), ("4", 2.0)]


def exposures(deals, level):
    netted, gross = 0.0, 0.0
    sets = {}
    for _, nset, _, notional in deals:
        value = notional * level
        gross += max(value, 0.0)
        if nset:
            sets[nset] = sets.get(nset, 0.0) + value
        else:
            netted += max(value, 0.0)
    return netted + sum(max(v, 0.0) for v in sets.values()), gross


rows = []
for state, level in LEVELS:
    cells = {}
    for deal in BOOK:
        cells.setdefault((deal[2], deal[1]), []).append(deal)
        cells.setdefault((deal[2], "+"), []).append(deal)
        cells.setdefault(("+", "+"), []).append(deal)
        cells.setdefault(("+", deal[1], "complete"), []).append(deal)
    for key, deals in sorted(cells.items()):
        exposure, gross = exposures(deals, level)
        rows.append((state, key[0], key[1], exposure, gross, 1 if len(key) > 2 else 0))
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "credit_netting.csv"), "w",
          newline="") as f:
    w = csv.writer(f)
    w.writerow(["state", "desk", "nettingsetid", "exposure", "expnonet", "complete"])
    for r in rows:
        w.writerow([r[0], r[1], r[2], repr(r[3]), repr(r[4]), r[5]])
