#!/usr/bin/env python3
"""Reference of the program test drv_project_run: the book's values by closed forms and their
group-by over the cross-classification (desk) (region), printed as the DATALINES block the
test compares the run's summary rows with.

Zero-coupon bonds: holding * face * exp(-rate * years); forwards: holding * (spot - strike).
Exposure: the sum of max(value, 0) over the cell's instruments. Cells: desk A, desk B,
region E, region U (each crossing's cells by key), then the whole book.
Run: python3 tests/reference/drv_project_summary.py
"""
import math

RATE, SPOT = 0.03, 100.0
BONDS = [("B1", "A", "E", 10, 100.0, 3), ("B2", "B", "U", 5, 1000.0, 5),
         ("B3", "A", "U", 20, 100.0, 10)]
FORWARDS = [("F1", "A", "E", 100, 95.0), ("F2", "B", "E", 50, 110.0),
            ("F3", "B", "U", -30, 90.0)]


def main():
    book = [(d, r, h * f * math.exp(-RATE * t)) for _, d, r, h, f, t in BONDS]
    book += [(d, r, h * (SPOT - k)) for _, d, r, h, k in FORWARDS]
    cells = [("desk", "A"), ("desk", "B"), ("region", "E"), ("region", "U"), ("all", "")]
    for dim, key in cells:
        rows = [v for d, r, v in book
                if dim == "all" or (dim == "desk" and d == key) or (dim == "region" and r == key)]
        print(f"{len(rows)} {sum(rows):.6f} {sum(max(v, 0.0) for v in rows):.6f}")


if __name__ == "__main__":
    main()
