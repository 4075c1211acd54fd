"""Reference values of tests/programs/analysis_cashflow.qor, written to analysis_cashflow.csv.

The book: two fixed-rate bonds and a deposit, each flow discounted on a curve between two rates
(rshort up to one year, rlong from five years, linear in between), valued on 15MAR2024.
Per instrument: the yield y of its value (brentq on sum a (1+y)^-t = V, t in years of 365.25
days), the Macaulay duration sum t a (1+y)^-t / V and convexity sum t^2 a (1+y)^-t / V; the
book's figures are the instruments' weighted by |V| and divided by |sum V|. The bucket amounts
over the 13 monthly boundaries (with CFDIST=PRORATE a flow between two boundaries is split
linearly, the share (d - b_k-1)/(b_k - b_k-1) to the later bucket, so that the nearer boundary
takes the larger share; a flow at or before the first boundary goes to
bucket 0; a flow after the last is dropped) and their cumulative sums, per asset/liability cell
and in total. Over a scenario (rshort + 0.01, then rlong + 0.01 after the scenario is
redefined) the book's value, Macaulay duration and convexity in the scenario state. The partial
durations by central differences with h = max(|x| 1e-4, 1e-6): per
factor sum (V- - V+)/(2h) / |sum V0| and sum s/h^2 / |sum V0| with s = (V+ - V0) + (V- - V0).
"""
import csv
import datetime
import math
import sys

from scipy.optimize import brentq

EPOCH = datetime.date(1960, 1, 1)


def day(text):
    return (datetime.datetime.strptime(text, "%d%b%Y").date() - EPOCH).days


def add_months(d, n):
    date = EPOCH + datetime.timedelta(days=d)
    y, m = divmod(date.month - 1 + n, 12)
    return (datetime.date(date.year + y, m + 1, date.day) - EPOCH).days


BASE = day("15MAR2024")
FACTORS = {"rshort": 0.03, "rlong": 0.045}
BOOK = {
    "BOND1": [("15SEP2024", 25), ("15MAR2025", 25), ("15SEP2025", 25), ("15MAR2026", 1025)],
    "BOND2": [("30JUN2024", 400), ("31DEC2024", 400), ("30JUN2025", 400), ("31DEC2025", 400),
              ("31DEC2027", 400), ("31DEC2030", 10400)],
    "DEP1": [("15APR2024", 300), ("15JUL2024", 300), ("01NOV2024", 5300)],
}
FLOWS = {k: [(day(d), float(a)) for d, a in v] for k, v in BOOK.items()}


def value(flows, f):
    v = 0.0
    for d, a in flows:
        t = (d - BASE) / 365.25
        if t > 0:
            w = min(max((t - 1) / 4, 0), 1)
            r = f["rshort"] + (f["rlong"] - f["rshort"]) * w
            v = v + a * math.exp(-r * t)
    return v


def macaulay(flows, price):
    future = [((d - BASE) / 365.25, a) for d, a in flows if d > BASE]
    y = brentq(lambda y: sum(a * (1 + y) ** -t for t, a in future) - price, 0.0, 1.0,
               xtol=1e-300, rtol=8.9e-16, maxiter=500)
    v = 1 / (1 + y)
    sd = sum(t * a * v ** t for t, a in future)
    sc = sum(t * t * a * v ** t for t, a in future)
    return y, sd / price, sc / price


def buckets(flows):
    bounds = [add_months(BASE, k) for k in range(13)]
    target = [0.0] * 13
    for d, a in flows:
        if d <= bounds[0]:
            target[0] += a
            continue
        k = next((k for k in range(1, 13) if bounds[k - 1] < d <= bounds[k]), None)
        if k is None:
            continue
        w = (d - bounds[k - 1]) / (bounds[k] - bounds[k - 1])
        target[k] += a * w
        target[k - 1] += a * (1 - w)
    cum = []
    running = 0.0
    for x in target:
        running += x
        cum.append(running)
    return bounds, target, cum


def main(out):
    rows = []
    values = {k: value(fl, FACTORS) for k, fl in FLOWS.items()}
    total = sum(values.values())
    dur = conv = 0.0
    for k, fl in FLOWS.items():
        y, d, c = macaulay(fl, values[k])
        rows.append(("INSTRUMENT", k, "YIELD", "", y))
        rows.append(("INSTRUMENT", k, "MACAULAYDUR", "", d))
        dur += abs(values[k]) * d
        conv += abs(values[k]) * c
    rows.append(("SUMMARY", "", "VALUE", "", total))
    rows.append(("SUMMARY", "", "MACAULAYDUR", "", dur / abs(total)))
    rows.append(("SUMMARY", "", "MACAULAYCNVX", "", conv / abs(total)))
    # Partial durations.
    for name, x in FACTORS.items():
        h = max(abs(x * 1e-4), 1e-6)
        sd = sc = 0.0
        for k, fl in FLOWS.items():
            v0 = values[k]
            up = value(fl, dict(FACTORS, **{name: x + h}))
            down = value(fl, dict(FACTORS, **{name: x - h}))
            sd += (down - up) / (2 * h)
            s = (up - v0) + (down - v0)
            sc += 0.0 if abs(s) / abs(v0) < 1e-15 else s / (h * h)
        rows.append(("PARTIALDUR", name, "DURATION", "", sd / abs(total)))
        rows.append(("PARTIALDUR", name, "CONVEXITY", "", sc / abs(total)))
    # Gaps: every instrument is an asset; the total cell is the same.
    amounts = [0.0] * 13
    for fl in FLOWS.values():
        bounds, target, _ = buckets(fl)
        amounts = [a + b for a, b in zip(amounts, target)]
    running = 0.0
    for b in range(13):
        running += amounts[b]
        rows.append(("ALGAPS", str(bounds[b]), "BUCKETAMT", "", amounts[b]))
        rows.append(("ALGAPS", str(bounds[b]), "CUMBUCKETAMT", "", running))
    # Over the scenario UP, first rshort + 0.01, then (redefined) rlong + 0.01: the book's value
    # and its value-weighted Macaulay duration and convexity in the scenario state.
    for run, name in (("SCN1", "rshort"), ("SCN2", "rlong")):
        moved = dict(FACTORS, **{name: FACTORS[name] + 0.01})
        vs = {k: value(fl, moved) for k, fl in FLOWS.items()}
        tv = sum(vs.values())
        d = c = 0.0
        for k, fl in FLOWS.items():
            _, dk, ck = macaulay(fl, vs[k])
            d += abs(vs[k]) * dk
            c += abs(vs[k]) * ck
        rows.append((run, name, "VALUE", "", tv))
        rows.append((run, name, "MACAULAYDUR", "", d / abs(tv)))
        rows.append((run, name, "MACAULAYCNVX", "", c / abs(tv)))
    w = csv.writer(out)
    w.writerow(["table", "key", "measure", "note", "value"])
    for r in rows:
        w.writerow(list(r[:4]) + [repr(r[4])])


if __name__ == "__main__":
    main(sys.stdout)
