#!/usr/bin/python3
"""Reference confidence limits for the bootstrap unit tests (tests/unit/bootstrap), computed
independently: the same resampling rule on the same generator, with numpy for the sorting and
the order statistics.

The method, step by step:
  uniforms   state = 397204094 state mod 2^31 - 1, u = state / (2^31 - 1); seed 0 -> 123456
  draws      records in order; record i (not the last) draws k ~ Binomial(n - drawn, w / W) of
             the draws still open (W: weight not yet passed, p capped at 1, missing or negative
             weights 0); the last record takes the remainder. The binomial inverts on
             q = min(p, 1 - p) for n <= 50 or n p <= 5 (walk stops at terms below 2^-53),
             else trunc(cos(2 pi u2) sqrt(-2 ln u1) sd + mean + 0.5) until it lies in 0 .. n.
  statistic  mean and standard deviation of column 0 of the resample (sequential sums); the
             routine's standard errors are sd / sqrt(n) and sd / sqrt(2 n)
  kinds      0 percentile; 1 studentized by the routine's errors, limits scale t + centre with the
             caller's centre and scale (the statistics and errors of the data); 2 studentized by
             the standard deviations of a nested bootstrap of each resample (one generator for
             both levels, inner draws right after their outer resample), scale the root mean
             square deviation of the raw outer statistics from the centre
  limits     the replicates of each statistic sorted; rank round(B prob) (half away from zero),
             missing outside 1 .. B

Written file: bootstrap.csv  case,level,stat,value  (level -1: the scale of kind 2; nan for
missing limits). The cases are those of tests/unit/bootstrap/bootstrap_fixtures.h.
Run: /usr/bin/python3 tests/reference/bootstrap.py
"""
import math
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
MODULUS = 2147483647
LARGEST_ROOT = 1.3407807929943e154

# case, kind, n, weighted, B, inner B, seed, probabilities
CASES = [
    (1, 0, 40, False, 200, 0, 0, [0.05, 0.5, 0.95, 0.001, 1.0]),
    (2, 0, 40, True, 200, 0, 987, [0.025, 0.975]),
    (3, 0, 120, False, 100, 0, 31, [0.05, 0.95]),
    (4, 1, 40, False, 200, 0, 55, [0.05, 0.95]),
    (5, 2, 15, False, 40, 25, 77, [0.1, 0.9]),
    (6, 0, 1500, False, 1100, 0, 4242, [0.01, 0.5, 0.99]),
]


def data(n, weighted):
    """Records (value, weight): value ((i * 7919) mod 1009) / 8 + i mod 7; weight (i mod 5) / 2
    with record 3 missing and record 7 negative (weighted cases only)."""
    rows = []
    for i in range(n):
        x = ((i * 7919) % 1009) / 8.0 + (i % 7)
        w = (i % 5) / 2.0 if weighted else 1.0
        if weighted and i == 3:
            w = math.nan
        if weighted and i == 7:
            w = -1.0
        rows.append((x, w))
    return rows


def total_weight(rows):
    t = 0.0
    for _, w in rows:
        if not math.isnan(w) and w >= 0:
            t += w
    return t


class Uniforms:
    def __init__(self, seed):
        self.state = seed if seed % MODULUS else 123456

    def next(self):
        self.state = (397204094 * self.state) % MODULUS
        return self.state / 2147483647.0


def ranbin(g, n, p):
    if n <= 50 or n * p <= 5:
        q = p if p <= 0.5 else 1.0 - p
        f0 = math.exp(n * math.log(1.0 - q))
        r = q / (1.0 - q)
        gg = r * (n + 1.0)
        u = g.next()
        x, f, cdf = 0.0, f0, f0
        while u > cdf and cdf <= 1.0 - 2.0 ** -53 and f >= 2.0 ** -53:
            x += 1.0
            f = (gg / x - r) * f
            cdf += f
        return x if p <= 0.5 else n - x
    mean = n * p
    sd = math.sqrt((1.0 - p) * n * p)
    while True:
        u1 = g.next()
        u2 = g.next()
        x = math.trunc(math.cos(6.283185307179586 * u2) * math.sqrt(-2.0 * math.log(u1)) * sd
                       + mean + 0.5)
        if 0 <= x <= n:
            return float(x)


def resample(g, rows, weighted, total):
    n = len(rows)
    big_w = total if weighted and total != 0.0 else float(n)
    drawn = 0
    out = []
    for i, row in enumerate(rows, start=1):
        k = 0
        if i == n:
            k = n - drawn
        elif drawn < n:
            w = row[1] if weighted else 1.0
            if math.isnan(w) or w < 0:
                w = 0.0
            p = (w / big_w if w < big_w else 1.0) if w > 0 else 0.0
            k = int(ranbin(g, float(n - drawn), p))
            big_w -= w
            drawn += k
        out.extend([row] * k)
    return out


def statistic(rows):
    n = len(rows)
    s = 0.0
    for x, _ in rows:
        s += x
    mean = s / n
    ss = 0.0
    for x, _ in rows:
        ss += (x - mean) * (x - mean)
    sd = math.sqrt(ss / (n - 1))
    return [mean, sd], [sd / math.sqrt(n), sd / math.sqrt(2.0 * n)]


def deviations(reps, centre, b):
    out = []
    for j in range(len(centre)):
        s = 0.0
        for r in reps:
            d = r[j] - centre[j]
            if abs(d) < LARGEST_ROOT:
                s += d * d
        out.append(math.sqrt(s / (b - 1.0)))
    return out


def inner(g, rows, b):
    reps = [statistic(resample(g, rows, False, 0.0))[0] for _ in range(b)]
    centre = []
    for j in range(2):
        s = 0.0
        for r in reps:
            s += r[j]
        centre.append(s / b)
    return deviations(reps, centre, b)


def limits(reps, b, probs):
    ordered = np.sort(np.array(reps), axis=0)
    out = []
    for pr in probs:
        rank = math.floor(b * pr + 0.5)
        out.append(ordered[rank - 1] if 1 <= rank <= b else [math.nan, math.nan])
    return out


def run(kind, n, weighted, b, b_inner, seed, probs):
    rows = data(n, weighted)
    total = total_weight(rows) if weighted else 0.0
    centre, errors = statistic(rows)
    g = Uniforms(seed)
    reps, raw = [], []
    for _ in range(b):
        r = resample(g, rows, weighted, total)
        stat, se = statistic(r)
        if kind == 2:
            se = inner(g, r, b_inner)
        if kind in (1, 2):
            raw.append(stat)
            stat = [(stat[j] - centre[j]) / se[j] for j in range(2)]
        reps.append(stat)
    scale = errors if kind == 1 else deviations(raw, centre, b) if kind == 2 else None
    out = limits(reps, b, probs)
    if scale is not None:
        out = [[scale[j] * lim[j] + centre[j] for j in range(2)] for lim in out]
    return out, scale


def main():
    with open(os.path.join(HERE, "bootstrap.csv"), "w") as f:
        f.write("case,level,stat,value\n")
        for case, kind, n, weighted, b, b_inner, seed, probs in CASES:
            out, scale = run(kind, n, weighted, b, b_inner, seed, probs)
            for k, lim in enumerate(out):
                for j in range(2):
                    f.write("%d,%d,%d,%r\n" % (case, k, j, float(lim[j])))
            if kind == 2:
                for j in range(2):
                    f.write("%d,-1,%d,%r\n" % (case, j, scale[j]))


if __name__ == "__main__":
    main()
