"""Reference values of tests/programs/analysis_cashflow_modes.qor, written to
analysis_cashflow_modes.csv.

Two notes (a coupon on 15SEP2024, coupon and face on 15MAR2026), each flow discounted on the
curve between rshort (up to one year) and rlong (from five years), linear in between, valued on
15MAR2024; N1 holds 1 unit, N2 2. Per note: the yield y of its unit value (bisection on
sum a (1+y)^-t = V, t in years of 365.25 days), the Macaulay duration sum t a (1+y)^-t / V and
convexity sum t^2 a (1+y)^-t / V, and the modified ones, those times 1/(1+y) and 1/(1+y)^2;
the book's figures are the notes' weighted by |position value| and divided by |sum of the
position values| (a figure per unit: the holding only weights it). Over the scenario UP
(rshort + 0.01): the book's value and modified measures in the scenario state. Over the
historical simulation HS (the series' three daily changes added to today's rates, one
replication each, valued at the one-day horizon 16MAR2024): the book's Macaulay duration and
convexity per replication, and their minimum, maximum and mean; the same over the two user-supplied level states of simulation US
(valued at the one-day horizon).
"""
import csv
import datetime
import math
import sys

EPOCH = datetime.date(1960, 1, 1)


def day(text):
    return (datetime.datetime.strptime(text, "%d%b%Y").date() - EPOCH).days


BASE = day("15MAR2024")
FACTORS = {"rshort": 0.03, "rlong": 0.045}
NOTES = {"N1": (1, 30.0, 1000.0), "N2": (2, 50.0, 2000.0)}
LEVELS = [(0.028, 0.044), (0.034, 0.047)]
SERIES = [(0.0300, 0.0450), (0.0320, 0.0460), (0.0310, 0.0460), (0.0315, 0.0480)]


def flows(cpn, face):
    return [(day("15SEP2024"), cpn), (day("15MAR2026"), face + cpn)]


def unit_value(fl, f, date):
    v = 0.0
    for d, a in fl:
        t = (d - date) / 365.25
        if t > 0:
            w = min(max((t - 1) / 4, 0), 1)
            r = f["rshort"] + (f["rlong"] - f["rshort"]) * w
            v += a * math.exp(-r * t)
    return v


def measures(fl, price, date):
    """Macaulay duration and convexity, modified duration and convexity."""
    future = [((d - date) / 365.25, a) for d, a in fl if d > date]

    def gap(y):
        return sum(a * (1 + y) ** -t for t, a in future) - price

    lo, hi = 0.0, 1.0
    for _ in range(200):
        mid = (lo + hi) / 2
        if gap(mid) > 0:
            lo = mid
        else:
            hi = mid
    v = 1 / (1 + (lo + hi) / 2)
    sd = sum(t * a * v ** t for t, a in future)
    sc = sum(t * t * a * v ** t for t, a in future)
    return sd / price, sc / price, sd * v / price, sc * v * v / price


def book(f, date=BASE):
    """The book's value and its weighted Macaulay and modified measures in state f on date."""
    total = 0.0
    sums = [0.0, 0.0, 0.0, 0.0]
    for holding, cpn, face in NOTES.values():
        fl = flows(cpn, face)
        price = unit_value(fl, f, date)
        position = holding * price
        total += position
        for i, m in enumerate(measures(fl, price, date)):
            sums[i] += abs(position) * m
    return total, [s / abs(total) for s in sums]


def main(out):
    rows = []
    base_value, base = book(FACTORS)
    up_value, up = book(dict(FACTORS, rshort=FACTORS["rshort"] + 0.01))
    rows.append(("SCEN", "P/L", up_value, base_value))
    rows.append(("SCEN", "ModifiedDur", up[2], base[2]))
    rows.append(("SCEN", "ModifiedCnvx", up[3], base[3]))
    reps = []
    for (s0, l0), (s1, l1) in zip(SERIES, SERIES[1:]):
        state = {"rshort": FACTORS["rshort"] + s1 - s0, "rlong": FACTORS["rlong"] + l1 - l0}
        reps.append(book(state, BASE + 1)[1])
    for i, name in ((0, "MacaulayDur"), (1, "MacaulayCnvx")):
        xs = [r[i] for r in reps]
        rows.append(("SIMSTAT", name, min(xs), max(xs), sum(xs) / len(xs), base[i]))
    levels = [book({"rshort": s, "rlong": l}, BASE + 1)[1] for s, l in LEVELS]
    for i, name in ((0, "MacaulayDur"), (1, "MacaulayCnvx")):
        xs = [r[i] for r in levels]
        rows.append(("USERSTATES", name, min(xs), max(xs), sum(xs) / len(xs), base[i]))
    w = csv.writer(out)
    w.writerow(["table", "variable", "values"])
    for r in rows:
        w.writerow(list(r[:2]) + [" ".join(repr(x) for x in r[2:])])


if __name__ == "__main__":
    main(sys.stdout)
