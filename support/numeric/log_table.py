#!/usr/bin/env python3
"""Writes log_table.inc beside this script, the table and constants of log_kernel
(vector_math.h), computed with mpmath at 200 bits. Run once from the repository root:
python3 support/numeric/log_table.py (mpmath installed)

x = 2^k z with z in [a, 2a), a = 0x1.5f00000000000p-1 (the bits of x less those of a give k
and the index i of z's interval, 128 of them, from the top seven bits of the mantissa). For
each interval: invc, 2/(ends) rounded to 24 bits (so that z's halves of 26 and 27 bits times
invc are exact), and log c = -log(invc) as a head, a multiple of 2^-42, and a tail. The
interval around 1, [1 - 2^-9, 1 + 2^-8), has invc = 1 and log c = 0, so that r = z - 1 is
exact there. ln 2 is split the same way: k ln2_hi + log c head is exact for |k| < 2^11.
log1p(r) - r = r^2 P(r), P of degree 5 by Chebyshev interpolation on |r| <= 2^-8 (1.0008x)."""
import os
import struct
import mpmath as mp

mp.mp.prec = 200
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "log_table.inc")
OFF = 0x3FE5F00000000000


def as_double(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def nearest(v):
    with mp.workprec(53):
        return float(+v)


def to_grid(v, e):
    """v rounded to the nearest multiple of 2^-e."""
    return float(mp.ldexp(mp.nint(mp.ldexp(v, e)), -e))


def round_bits(v, bits):
    with mp.workprec(bits):
        return float(+v)


rows = []
for i in range(128):
    a = mp.mpf(as_double(OFF + (i << 45)))
    b = mp.mpf(as_double(OFF + ((i + 1) << 45)))
    if a <= 1 < b:
        invc = 1.0
    else:
        invc = round_bits(2 / (a + b), 24)
    logc = -mp.log(mp.mpf(invc))
    head = to_grid(logc, 42)
    tail = nearest(logc - mp.mpf(head))
    rows.append((invc, head, tail))

ln2 = mp.log(2)
ln2_hi = to_grid(ln2, 42)
ln2_lo = nearest(ln2 - mp.mpf(ln2_hi))

# P(r) = (log1p(r) - r) / r^2 on the widest range of r over all intervals.
R = mp.mpf(2) ** -8 * mp.mpf("1.0008")


def g(r):
    if r == 0:
        return mp.mpf(-0.5)
    return (mp.log1p(r) - r) / (r * r)


coeffs, err = mp.chebyfit(g, [-R, R], 6, error=True)
coeffs = [nearest(c) for c in reversed(coeffs)]  # lowest degree first

# The worst relative error of r + r^2 P(r) against log1p(r), the coefficients as doubles.
worst = mp.mpf(0)
for n in range(1, 2001):
    r = -R + 2 * R * mp.mpf(n) / 2001
    p = mp.mpf(0)
    for c in reversed(coeffs):
        p = p * r + mp.mpf(c)
    approx = r + r * r * p
    exact = mp.log1p(r)
    worst = max(worst, abs((approx - exact) / exact))
print("log1p polynomial: worst relative error 2^%.1f" % float(mp.log(worst, 2)))

lines = ["// Written by log_table.py: do not edit.",
         "// For each interval of z: {1/c to 24 bits, log c head (a multiple of 2^-42), log c tail, 0}",
         "// (the zero pads a row to 32 bytes, so that vectors load rows whole).",
         "constexpr double kLogTable[128][4] = {"]
for invc, head, tail in rows:
    lines.append("    {%s, %s, %s, 0}," % (invc.hex(), head.hex(), tail.hex()))
lines.append("};")
lines.append("constexpr std::int64_t kLogOffset = 0x%x;" % OFF)
lines.append("constexpr double kLogLn2Hi = %s;" % ln2_hi.hex())
lines.append("constexpr double kLogLn2Lo = %s;" % ln2_lo.hex())
lines.append("// log1p(r) - r = r^2 (P0 + P1 r + ... + P5 r^5) for |r| <= 2^-8.")
lines.append("constexpr double kLogPoly[6] = {%s};" % ", ".join(c.hex() for c in coeffs))
with open(OUT, "w") as f:
    f.write("\n".join(lines) + "\n")
