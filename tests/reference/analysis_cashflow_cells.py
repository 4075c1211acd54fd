"""Reference values of tests/programs/analysis_cashflow_cells.qor, written to
analysis_cashflow_cells.csv.

Three notes in two desks (A: N1 one unit, N2 two units; B: N3 three units), each flow
discounted on the curve between rshort (up to one year) and rlong (from five years), linear in
between, valued on 15MAR2024. Per note and state: the yield y of its unit value (bisection on
sum a (1+y)^-t = V, t in years of 365.25 days from the value date), the Macaulay duration
sum t a (1+y)^-t / V and convexity sum t^2 a (1+y)^-t / V. A cell's figure is its notes'
figures weighted by |position value| and divided by |the cell's value|: the total cell (+) is
computed from all three notes, not from the desks' figures.

SIMSTAT: the historical simulation HS over five daily observations, horizons 1 and 2 days
(overlapping windows: three replications each, base observation r, change x[r+h] - x[r] added
to today's rates), each state valued at its horizon's date (16MAR2024, 17MAR2024): per cell and
horizon the minimum, maximum and mean of P/L, MacaulayDur and MacaulayCnvx, and the base
figures. SCEN: the scenario UP (rshort + 0.01) per cell. GAPS: the bucket amounts and their
cumulative sums per cell over the boundaries 15MAR2024 + 0, 6, 12, 18, 24 months: a flow at or
before the first boundary goes to the first bucket, one after the last is left out; one between
b(k-1) and b(k) goes wholly to b(k) without CFDIST, and with CFDIST=PRORATE the share
(d - b(k-1)) / (b(k) - b(k-1)) to b(k) and the rest to b(k-1) (the nearer boundary takes the
larger share). Amounts are per position (the holding times the flow).
"""
import csv
import datetime
import sys

EPOCH = datetime.date(1960, 1, 1)


def day(text):
    return (datetime.datetime.strptime(text, "%d%b%Y").date() - EPOCH).days


def add_months(d, n):
    date = EPOCH + datetime.timedelta(days=d)
    y, m = divmod(date.month - 1 + n, 12)
    return (datetime.date(date.year + y, m + 1, date.day) - EPOCH).days


BASE = day("15MAR2024")
TODAY = {"rshort": 0.03, "rlong": 0.045}
NOTES = {
    "N1": ("A", 1, [("15SEP2024", 30), ("15MAR2026", 1030)]),
    "N2": ("A", 2, [("15SEP2024", 50), ("15MAR2026", 2050)]),
    "N3": ("B", 3, [("15MAY2024", 40), ("15NOV2024", 40), ("15MAY2029", 1040)]),
}
SERIES = [(0.0300, 0.0450), (0.0320, 0.0460), (0.0310, 0.0460), (0.0315, 0.0480),
          (0.0290, 0.0470)]
HORIZONS = [1, 2]
CELLS = {"A": ["N1", "N2"], "B": ["N3"], "+": ["N1", "N2", "N3"]}


def flows(note):
    return [(day(d), float(a)) for d, a in NOTES[note][2]]


def unit_value(fl, f, date):
    v = 0.0
    for d, a in fl:
        t = (d - date) / 365.25
        if t > 0:
            w = min(max((t - 1) / 4, 0), 1)
            r = f["rshort"] + (f["rlong"] - f["rshort"]) * w
            v += a * 2.718281828459045 ** (-r * t)
    return v


def measures(fl, price, date):
    future = [((d - date) / 365.25, a) for d, a in fl if d > date]
    lo, hi = 0.0, 1.0
    for _ in range(200):
        mid = (lo + hi) / 2
        if sum(a * (1 + mid) ** -t for t, a in future) - price > 0:
            lo = mid
        else:
            hi = mid
    v = 1 / (1 + (lo + hi) / 2)
    return (sum(t * a * v ** t for t, a in future) / price,
            sum(t * t * a * v ** t for t, a in future) / price)


def cell(notes, f, date):
    """The cell's value and its Macaulay duration and convexity in state f on date."""
    total, sd, sc = 0.0, 0.0, 0.0
    for n in notes:
        fl = flows(n)
        price = unit_value(fl, f, date)
        position = NOTES[n][1] * price
        dur, cnvx = measures(fl, price, date)
        total += position
        sd += abs(position) * dur
        sc += abs(position) * cnvx
    return total, sd / abs(total), sc / abs(total)


def gaps(notes, prorate):
    bounds = [add_months(BASE, 6 * k) for k in range(5)]
    amounts = [0.0] * len(bounds)
    for n in notes:
        for d, a in flows(n):
            a *= NOTES[n][1]
            if d <= bounds[0]:
                amounts[0] += a
                continue
            k = next((k for k in range(1, len(bounds)) if bounds[k - 1] < d <= bounds[k]), None)
            if k is None:
                continue
            later = (d - bounds[k - 1]) / (bounds[k] - bounds[k - 1]) if prorate else 1.0
            amounts[k] += a * later
            amounts[k - 1] += a * (1 - later)
    cumulative, running = [], 0.0
    for a in amounts:
        running += a
        cumulative.append(running)
    return bounds, amounts, cumulative


def main(out):
    w = csv.writer(out)
    w.writerow(["table", "cell", "key", "values"])

    def row(table, c, key, *values):
        w.writerow([table, c, key, " ".join(repr(float(v)) for v in values)])

    for c, notes in CELLS.items():
        base = cell(notes, TODAY, BASE)
        for h in HORIZONS:
            reps = []
            for r in range(len(SERIES) - max(HORIZONS)):
                f = {"rshort": TODAY["rshort"] + SERIES[r + h][0] - SERIES[r][0],
                     "rlong": TODAY["rlong"] + SERIES[r + h][1] - SERIES[r][1]}
                v, dur, cnvx = cell(notes, f, BASE + h)
                reps.append((v - base[0], dur, cnvx))
            for i, part in enumerate(("P/L", "MacaulayDur", "MacaulayCnvx")):
                xs = [r[i] for r in reps]
                row("SIMSTAT", c, "%d %s" % (h, part), BASE + h, min(xs), max(xs),
                    sum(xs) / len(xs), base[i] if i else base[0])
        up = cell(notes, dict(TODAY, rshort=TODAY["rshort"] + 0.01), BASE)
        for i, part in enumerate(("P/L", "MacaulayDur", "MacaulayCnvx")):
            row("SCEN", c, part, up[i], base[i])
        for prorate in (False, True):
            bounds, amounts, cumulative = gaps(notes, prorate)
            for b, a, s in zip(bounds, amounts, cumulative):
                row("GAPS", c, "%s %d" % ("PRORATE" if prorate else "FORWARD", b), a, s)


if __name__ == "__main__":
    main(sys.stdout)
