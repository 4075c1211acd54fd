#!/usr/bin/python3
"""Correctly rounded reference values of exp, log and sqrt, and the normal distribution
function, for the math kernels of the virtual machine. Computed with mpmath at 200 bits and
rounded once to the nearest double. Run once from the repository root:

    python3 tests/reference/vector_math.py   (with mpmath installed)

It rewrites tests/reference/distributions/vector_math.csv: function code (1 exp, 2 log,
3 sqrt, 4 normal cdf), argument and value, both as hexadecimal doubles."""
import math
import os
import random
import struct
import mpmath as mp

mp.mp.prec = 200
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "distributions", "vector_math.csv")


def nearest(v):
    """v (an mpf) rounded once to the nearest double, subnormals included."""
    if v == 0:
        return 0.0
    if abs(v) < mp.ldexp(1, -1022):
        return math.ldexp(float(mp.nint(mp.ldexp(v, 1074))), -1074)
    with mp.workprec(53):
        r = +v
    return float(r)


rng = random.Random(20240607)
rows = []


def add(code, x, v):
    rows.append((code, float(x).hex(), nearest(v).hex()))


# exp over its whole finite range, near zero, and near the overflow and subnormal ends.
xs = [rng.uniform(-745.0, 709.78) for _ in range(700)]
xs += [rng.uniform(-1.0, 1.0) for _ in range(300)]
xs += [rng.uniform(-1e-6, 1e-6) for _ in range(50)]
xs += [rng.uniform(700.0, 709.78) for _ in range(50)] + [rng.uniform(-745.0, -700.0) for _ in range(50)]
xs += [0.0, 1.0, -1.0, 0.5, 709.7, -708.5, 1e-300, -1e-300, math.log(2), 2 * math.log(2)]
for x in xs:
    add(1, x, mp.exp(mp.mpf(x)))

# log over normal and subnormal arguments, with many near 1 where cancellation is hardest.
ys = [math.ldexp(rng.uniform(1.0, 2.0), rng.randint(-1074, 1023)) for _ in range(700)]
ys += [rng.uniform(0.5, 2.0) for _ in range(300)]
ys += [1.0 + rng.uniform(-1e-6, 1e-6) for _ in range(100)]
ys += [math.ldexp(rng.uniform(1.0, 2.0), rng.randint(-1074, -1023)) for _ in range(50)]
ys += [1.0, 2.0, 0.5, 10.0, 1e308, 5e-324, math.sqrt(2), math.sqrt(0.5), 1.0000000000000002]
for y in ys:
    if y > 0:
        add(2, y, mp.log(mp.mpf(y)))

for _ in range(200):
    z = math.ldexp(rng.uniform(1.0, 2.0), rng.randint(-1074, 1023))
    add(3, z, mp.sqrt(mp.mpf(z)))

# The normal distribution function in each range of its approximation.
for x in [rng.uniform(-40.0, 10.0) for _ in range(300)] + [0.0, -0.66, 0.66, -5.66, 5.66, -38.5]:
    add(4, x, mp.ncdf(mp.mpf(x)))

# Cases that stress the table-driven reductions, drawn from a second generator so that the
# rows above stay as they were.
rng2 = random.Random(20261215)
LN2_128 = math.log(2) / 128


def ulp_steps(v, steps):
    return [v + n * math.ulp(v) for n in steps]


# exp: halfway between two multiples of ln2/128 (where the rounding to a table point turns),
# about |x| = 660 (where the scale stops being built in the exponent bits), results near the
# overflow and the subnormal ends, and tiny arguments.
xs = []
for _ in range(60):
    xs += ulp_steps((rng2.randint(-95000, 95000) + 0.5) * LN2_128, [-1, 0, 1])
xs += [rng2.uniform(655.0, 665.0) for _ in range(30)] + [rng2.uniform(-665.0, -655.0) for _ in range(30)]
xs += [660.0, -660.0, 659.9999999999999, -659.9999999999999]
xs += [rng2.uniform(709.0, 709.782712893) for _ in range(20)] + [709.782712893383973]
xs += [rng2.uniform(-745.133219, -708.3) for _ in range(40)] + [-745.1332191019411, -744.44007]
xs += [2.0 ** -60, -(2.0 ** -60), 2.0 ** -1000, -(2.0 ** -1074), 5e-324]
for x in xs:
    add(1, x, mp.exp(mp.mpf(x)))

# log: next to 1 by a few ulps and at every scale up to 2^-8, the ends of the 128 intervals of
# the reduction (and one ulp either side) over several binades, the ends of the normal range.
ys = ulp_steps(1.0, range(1, 21)) + [1.0 - n * 2.0 ** -53 for n in range(1, 21)]
for _ in range(120):
    d = 2.0 ** rng2.uniform(-52, -8)
    ys += [1.0 + d, 1.0 - d]
ys += [1.0 - 2.0 ** -9, 1.0 + 2.0 ** -8, 1.0 - 2.0 ** -9 - 2.0 ** -53, 1.0 + 2.0 ** -8 - 2.0 ** -52]
OFF = 0x3FE5F00000000000
for i in range(128):
    z = struct.unpack("<d", struct.pack("<Q", OFF + (i << 45)))[0]
    for e in [0, 1, -1, 7, -30, 1000, -1000]:
        ys += [math.ldexp(v, e) for v in ulp_steps(z, [-1, 0, 1])]
ys += [1.7976931348623157e308, 2.2250738585072014e-308, 2.225073858507201e-308, 4e-320]
for y in ys:
    add(2, y, mp.log(mp.mpf(y)))

# The normal distribution function in its inner range (|x| <= 0.46875 sqrt 2), where the
# result is near 1/2 and its last bits show the error of erf's polynomial, and about the ends
# of its ranges.
for x in [rng2.uniform(-0.6629, 0.6629) for _ in range(200)] + [1e-9, -1e-9, 2.0 ** -60]:
    add(4, x, mp.ncdf(mp.mpf(x)))
for x0 in [0.46875 * math.sqrt(2), 4 * math.sqrt(2), 27.3 * math.sqrt(2)]:
    for x in [x0 * (1 + rng2.uniform(-1e-3, 1e-3)) for _ in range(5)]:
        add(4, x, mp.ncdf(mp.mpf(x)))
        add(4, -x, mp.ncdf(mp.mpf(-x)))

os.makedirs(os.path.dirname(OUT), exist_ok=True)
with open(OUT, "w") as f:
    f.write("function,x,value\n")
    for r in rows:
        f.write("%d,%s,%s\n" % r)
