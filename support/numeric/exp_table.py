#!/usr/bin/python3
"""Writes exp_table.inc beside this script: 2^(j/128) for j = 0 .. 127 as the nearest double
and its relative tail (2^(j/128) - hi) / hi rounded to a double, computed with mpmath at 200
bits, and ln2/128 split into a head of 35 significant bits and a tail. Run once from the
repository root: /usr/bin/python3 support/numeric/exp_table.py"""
import os
import mpmath as mp

mp.mp.prec = 200
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "exp_table.inc")


def nearest(v):
    with mp.workprec(53):
        return float(+v)


lines = ["// Written by exp_table.py: do not edit.",
         "// 2^(j/128) as {nearest double, relative tail}, j = 0 .. 127.",
         "constexpr double kExp2Table[128][2] = {"]
for j in range(128):
    exact = mp.power(2, mp.mpf(j) / 128)
    hi = nearest(exact)
    tail = nearest((exact - mp.mpf(hi)) / mp.mpf(hi))
    lines.append("    {%s, %s}," % (hi.hex(), tail.hex()))
lines.append("};")
ln2n = mp.log(2) / 128
head = float(mp.ldexp(mp.floor(mp.ldexp(ln2n, 35 + 7)), -(35 + 7)))  # 35 significant bits
rest = nearest(ln2n - mp.mpf(head))
inv = nearest(128 / mp.log(2))
lines.append("constexpr double kLn2By128Hi = %s;" % head.hex())
lines.append("constexpr double kLn2By128Lo = %s;" % rest.hex())
lines.append("constexpr double kInvLn2Times128 = %s;" % inv.hex())
with open(OUT, "w") as f:
    f.write("\n".join(lines) + "\n")
