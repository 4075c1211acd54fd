#!/usr/bin/python3
"""Reference values for the random-number unit tests (tests/unit/random), from numpy, scipy
and exact Python integer arithmetic.

Written files (next to this script):
  random_mt19937.csv      seed,index,word: the first tempered words of numpy's MT19937 whose
                          state is filled by the 69069 rule (state[0] = seed, state[i] =
                          69069 state[i-1] mod 2^32) with the position at 624
  random_lecuyer.csv      seed,index,value,uniform: L'Ecuyer's combined generator with a
                          50-entry shuffle table, stepped with exact products (no Schrage)
  random_zranuni.csv      seed,index,state,uniform: state = 397204094 state mod 2^31 - 1
  random_polynomials.csv  index,degree,coefficients: the 4000 primitive polynomials over GF(2)
                          (all of degrees 1..15, the first 334 of degree 16, by degree and
                          interior coefficient word), checked against Euler's count
  random_faure.csv        dimensions,base,point,coordinate,value: Faure points from exact
                          integer digits (radical inverse of P^k applied to the counter)
  random_gof.csv          case,dist,p1,p2,seed,lower,upper,prob,limit: bins (lower, upper] of
                          each goodness-of-fit case with their probabilities from scipy, and
                          the chi-square 0.9999 quantile for the number of bins less one.
                          Discrete bins are [lo - 0.5, hi + 0.5]. The normal approximations of
                          the binomial and Poisson draws are binned by the distribution they
                          actually draw from: trunc(N(mean, sd) + 0.5).
Run: /usr/bin/python3 tests/reference/random_streams.py
"""
import math
import os

import numpy as np
from scipy import stats

HERE = os.path.dirname(os.path.abspath(__file__))
MASK32 = (1 << 32) - 1


def write(name, header, rows):
    with open(os.path.join(HERE, name), "w") as f:
        f.write(header + "\n")
        for r in rows:
            f.write(",".join(x if isinstance(x, str) else repr(x) for x in r) + "\n")


# ---- Mersenne twister -------------------------------------------------------------------

def mt_words(seed, count):
    key = [seed & MASK32]
    for _ in range(623):
        key.append((69069 * key[-1]) & MASK32)
    bg = np.random.MT19937()
    bg.state = {"bit_generator": "MT19937",
                "state": {"key": np.array(key, dtype=np.uint32), "pos": 624}}
    return [int(w) for w in bg.random_raw(count)]


def mersenne_twister():
    rows = []
    for seed in (4357, 1, 4294967295):
        for i, w in enumerate(mt_words(seed, 1300 if seed == 4357 else 700)):
            rows.append((seed, i, w))
    write("random_mt19937.csv", "seed,index,word", rows)


# ---- L'Ecuyer and the multiplicative generator ------------------------------------------

def lecuyer(seed, count):
    m1, a1, m2, a2, n = 2147483563, 40014, 2147483399, 40692, 50
    ndiv = (m1 - 1) // n + 1
    x1 = x2 = seed
    table = []
    for k in range(n + 10):
        x1 = a1 * x1 % m1
        if k >= 10:
            table.append(x1)
    last = table[0]
    out = []
    for _ in range(count):
        x1 = a1 * x1 % m1
        x2 = a2 * x2 % m2
        j = last // ndiv
        v = table[j] - x2
        if v < 1:
            v += m1 - 1
        table[j] = x1
        last = v
        out.append((v, v * 4.656613057391769e-10))
    return out


def combined_generators():
    rows = []
    for seed in (1, 12345, 2147483398):
        for i, (v, u) in enumerate(lecuyer(seed, 300)):
            rows.append((seed, i, v, u))
    write("random_lecuyer.csv", "seed,index,value,uniform", rows)
    rows = []
    for seed in (1, 987654321, 2147483646):
        s = seed
        for i in range(300):
            s = 397204094 * s % 2147483647
            rows.append((seed, i, s, s / 2147483647))
    write("random_zranuni.csv", "seed,index,state,uniform", rows)


# ---- Primitive polynomials --------------------------------------------------------------

def gf2_mod(a, m):
    dm = m.bit_length()
    while a.bit_length() >= dm:
        a ^= m << (a.bit_length() - dm)
    return a


def gf2_mulmod(a, b, m):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a <<= 1
        b >>= 1
    return gf2_mod(r, m)


def gf2_pow_x(e, m):
    result, base = 1, gf2_mod(2, m)
    while e:
        if e & 1:
            result = gf2_mulmod(result, base, m)
        base = gf2_mulmod(base, base, m)
        e >>= 1
    return result


def prime_factors(n):
    out, q = [], 2
    while q * q <= n:
        if n % q == 0:
            out.append(q)
            while n % q == 0:
                n //= q
        q += 1
    if n > 1:
        out.append(n)
    return out


def primitive(poly, s):
    order = (1 << s) - 1
    return gf2_pow_x(order, poly) == 1 and all(
        gf2_pow_x(order // q, poly) != 1 for q in prime_factors(order))


def euler_phi(n):
    r = n
    for q in prime_factors(n):
        r -= r // q
    return r


def polynomials():
    rows = []
    s = 0
    while len(rows) < 4000:
        s += 1
        found = [a for a in range(1 << (s - 1)) if primitive((1 << s) | (a << 1) | 1, s)]
        assert len(found) == euler_phi((1 << s) - 1) // s, s
        rows.extend((s, a) for a in found[:4000 - len(rows)])
    write("random_polynomials.csv", "index,degree,coefficients",
          [(i, s, a) for i, (s, a) in enumerate(rows)])


# ---- Faure ------------------------------------------------------------------------------

def faure_points(d, count):
    base = max(d, 2)
    while any(base % q == 0 for q in range(2, int(math.isqrt(base)) + 1)):
        base += 1
    skip = base ** 4 - 2 if base < 256 else 2 ** 32 - 3
    rows = []
    for i in range(count):
        n = skip + 1 + i
        digits = []
        while n:
            digits.append(n % base)
            n //= base
        for k in range(d):
            value = sum(dj * base ** -(j + 1) for j, dj in enumerate(digits))
            rows.append((d, base, i, k, value))
            digits = [sum(math.comb(t, j) * digits[t] for t in range(j, len(digits))) % base
                      for j in range(len(digits))]
    return rows


def faure():
    rows = []
    for d in (1, 2, 3, 5, 10):
        rows.extend(faure_points(d, 60))
    write("random_faure.csv", "dimensions,base,point,coordinate,value", rows)


# ---- Goodness of fit --------------------------------------------------------------------

N_DRAWS = 100000  # the test's sample size; discrete bins are merged to >= 20 expected draws


def continuous_bins(dist):
    q = [dist.ppf(k / 20) for k in range(21)]
    return [(q[k], q[k + 1], 0.05) for k in range(20)]


def discrete_bins(pmf, lo, hi):
    """Bins of consecutive integers lo..hi; tails are folded into the end bins."""
    probs = [pmf(k) for k in range(lo, hi + 1)]
    bins, start, acc = [], lo, 0.0
    for k, p in zip(range(lo, hi + 1), probs):
        acc += p
        if acc * N_DRAWS >= 20:
            bins.append([start, k, acc])
            start, acc = k + 1, 0.0
    if acc > 0:
        if bins:
            bins[-1][1] = hi
            bins[-1][2] += acc
        else:
            bins.append([start, hi, acc])
    total = sum(b[2] for b in bins)
    bins[-1][2] += 1.0 - total  # the mass beyond hi
    return [(b[0] - 0.5, b[1] + 0.5, b[2]) for b in bins]


def rounded_normal_pmf(mean, sd):
    return lambda k: stats.norm.cdf(k + 0.5, mean, sd) - stats.norm.cdf(k - 0.5, mean, sd)


def gof_cases():
    cases = []  # (case, dist, p1, p2, bins)
    add = lambda name, dist, p1, p2, bins: cases.append((name, dist, p1, p2, bins))
    uni = stats.uniform()
    add("uniform", "uniform", 0, 0, continuous_bins(uni))
    add("uniform_batch", "uniform_batch", 0, 0, continuous_bins(uni))
    add("normal", "normal", 0, 0, continuous_bins(stats.norm()))
    add("normal_batch", "normal_batch", 0, 0, continuous_bins(stats.norm()))
    for a in (0.3, 0.5, 1.0, 1.7, 2.5, 30.0):
        add(f"gamma_{a}", "gamma", a, 0, continuous_bins(stats.gamma(a)))
    for a, b in ((0.5, 0.5), (0.3, 0.8), (2.0, 1.0), (1.0, 3.0), (1.0, 1.0), (0.7, 1.0),
                 (0.5, 3.0), (4.0, 0.4), (200.0, 0.5), (2.0, 3.0), (10.0, 10.0), (1.5, 40.0)):
        add(f"beta_{a}_{b}", "beta", a, b, continuous_bins(stats.beta(a, b)))
    for n, p in ((20, 0.5), (300, 0.3), (1000, 0.001), (1100, 0.99999), (250, 0.95),
                 (40, 0.7)):
        d = stats.binom(n, p)
        add(f"binomial_{n}_{p}", "binomial", n, p, discrete_bins(d.pmf, 0, n))
    for n, p in ((10000, 0.3), (400, 0.5)):
        mean, sd = n * p, math.sqrt(n * p * (1 - p))
        add(f"binomial_{n}_{p}", "binomial", n, p,
            discrete_bins(rounded_normal_pmf(mean, sd), 0, n))
    for mean in (0.7, 3.5, 3.0, 12.3, 84.9, 40.0):
        d = stats.poisson(mean)
        add(f"poisson_{mean}", "poisson", mean, 0, discrete_bins(d.pmf, 0, int(mean * 4 + 40)))
    for mean in (85.0, 300.0):
        add(f"poisson_{mean}", "poisson", mean, 0,
            discrete_bins(rounded_normal_pmf(mean, math.sqrt(mean)), 0, int(mean * 3)))
    add("cauchy", "cauchy", 0, 0, continuous_bins(stats.cauchy()))
    add("table", "table", 0, 0, [(0.5, 1.5, 0.2), (1.5, 2.5, 0.3), (2.5, 3.5, 0.5)])
    add("table_short", "table_short", 0, 0, [(0.5, 1.5, 0.1), (1.5, 2.5, 0.2), (2.5, 3.5, 0.7)])
    add("lecuyer", "lecuyer", 0, 0, continuous_bins(uni))
    add("zranuni", "zranuni", 0, 0, continuous_bins(uni))
    # df L(i, i)^2 of the Bartlett factor of dimension 3, df 7 is chi-square(7 - i).
    for i in range(3):
        add(f"wishart_diag_{i}", "wishart_diag", i, 7.0, continuous_bins(stats.chi2(7 - i)))
    return cases


def goodness_of_fit():
    rows = []
    for number, (name, dist, p1, p2, bins) in enumerate(gof_cases()):
        limit = stats.chi2.ppf(0.9999, len(bins) - 1)
        seed = 1000 + 17 * number
        for lo, hi, prob in bins:
            rows.append((name, dist, float(p1), float(p2), seed, float(lo), float(hi),
                         float(prob), float(limit)))
    write("random_gof.csv", "case,dist,p1,p2,seed,lower,upper,prob,limit", rows)


if __name__ == "__main__":
    mersenne_twister()
    combined_generators()
    polynomials()
    faure()
    goodness_of_fit()
