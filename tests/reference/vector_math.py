#!/usr/bin/python3
"""Correctly rounded reference values of exp, log and sqrt, and the normal distribution
function, for the math kernels of the virtual machine. Computed with mpmath at 200 bits and
rounded once to the nearest double. Run once from the repository root:

    /usr/bin/python3 tests/reference/vector_math.py

It rewrites tests/reference/distributions/vector_math.csv: function code (1 exp, 2 log,
3 sqrt, 4 normal cdf), argument and value, both as hexadecimal doubles."""
import math
import os
import random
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

os.makedirs(os.path.dirname(OUT), exist_ok=True)
with open(OUT, "w") as f:
    f.write("function,x,value\n")
    for r in rows:
        f.write("%d,%s,%s\n" % r)
