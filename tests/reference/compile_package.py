#!/usr/bin/python3
# Reference for the program test compile_package: the OUT= data set of its second program,
# computed from the same options data with the same formulas, per BY group of BOOK. Prints
# the data lines that compile_package.next holds as work.expected.
import math

rows = [("A", 100, 95, 2), ("A", 100, 105, 2), ("A", 120, 100, 0.5), ("B", 50, 40, 1),
        ("B", 50, 60, 3)]
book, n, total = None, 0, 0.0
for b, s, k, f in rows:
    if b != book:
        book, n, total = b, 0, 0.0
    n += 1
    value = max(s - k, 0) * f
    total += value
    whole = math.floor(value / 4)
    part = value / 4 - whole
    print(b, n, f"{value:g}", f"{total:g}", whole, f"{part:g}")
