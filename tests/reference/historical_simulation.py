#!/usr/bin/python3
"""Reference values of tests/programs/sim_historical: the replications of two historical
simulations over one daily time series with a gap (31JAN2024 follows 20JAN2024), built with
pandas from the series alone.

Each segment of the series (a gap of more than four days starts a new one, whose first
observation is the one after the gap) gives windows of M = 5 observations after a base
observation: with overlap every observation that has five more in its segment is a base; without
overlap the bases lie five apart (a window's last observation is the next window's base). A
factor's state is b + (y - x) * stress for the INTERVAL factor rate and b * (y / x) ** stress
for the RATIO factors s1 and s2, x the base observation, y the observation t later (t the
horizon). The book is L1 (holding 1: 1000 rate + s1) and L2 (holding 2: 0.5 s1 + 3 s2).

Writes historical_simulation.csv: analysis, horizon, replication, the three factors and the
book's P/L; then historical_simulation_stats.csv: per analysis and horizon N, the mean and the
value at risk at 5% (the 5% quantile of P/L by percentile definition 1, negated; missing with
fewer than 20 values)."""
import math
import os

import pandas as pd

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = {"rate": 0.035, "s1": 101.0, "s2": 52.0}
HORIZONS = [1, 5]
M = max(HORIZONS)


def series():
    rows = []
    for i in range(35):
        day = i if i < 20 else i + 10
        rows.append({"day": day, "rate": 0.03 + ((i * 7) % 11) / 1000,
                     "s1": 100.0 + ((i * 13) % 17) - 8, "s2": 50.0 + ((i * 5) % 9) / 2})
    df = pd.DataFrame(rows)
    df["segment"] = (df["day"].diff() > 4).cumsum()
    return df


def value(rate, s1, s2):
    return 1 * (1000 * rate + s1) + 2 * (0.5 * s1 + 3 * s2)


def windows(df, overlap, stress):
    out = []
    replication = 0
    for _, seg in df.groupby("segment", sort=True):
        seg = seg.reset_index(drop=True)
        ends = {t: seg[["rate", "s1", "s2"]].shift(-t) for t in HORIZONS}
        bases = range(0, len(seg) - M) if overlap else range(0, len(seg) - M, M)
        for k in bases:
            replication += 1
            for h, t in enumerate(HORIZONS, start=1):
                x, y = seg.loc[k], ends[t].loc[k]
                rate = BASE["rate"] + (y["rate"] - x["rate"]) * stress
                s1 = BASE["s1"] * (y["s1"] / x["s1"]) ** stress
                s2 = BASE["s2"] * (y["s2"] / x["s2"]) ** stress
                pl = value(rate, s1, s2) - value(**BASE)
                out.append((h, replication, rate, s1, s2, pl))
    return out


def var5(values):
    x = sorted(values)
    n = len(x)
    if n < 20:
        return math.nan
    m = n * 0.05
    j = math.floor(m + 1e-6)
    g = m - j if m - j > 1e-6 else 0.0
    lo, hi = max(j - 1, 0), min(j, n - 1)
    return -((1 - g) * x[lo] + g * x[hi])


def main():
    df = series()
    rows, stats = [], []
    for number, (overlap, stress) in enumerate([(True, 2.0), (False, 1.0)], start=1):
        reps = windows(df, overlap, stress)
        for h, r, rate, s1, s2, pl in reps:
            rows.append((number, h, r, rate, s1, s2, pl))
        for h in range(1, len(HORIZONS) + 1):
            pls = [w[5] for w in reps if w[0] == h]
            stats.append((number, h, len(pls), sum(pls) / len(pls), var5(pls)))
    pd.DataFrame(rows, columns=["analysis", "horizon", "replication", "rate", "s1", "s2", "pl"]) \
        .to_csv(os.path.join(HERE, "historical_simulation.csv"), index=False, float_format="%.17g")
    pd.DataFrame(stats, columns=["analysis", "horizon", "n", "mean", "var"]) \
        .to_csv(os.path.join(HERE, "historical_simulation_stats.csv"), index=False,
                float_format="%.17g", na_rep=".")


if __name__ == "__main__":
    main()
