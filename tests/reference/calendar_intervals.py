#!/usr/bin/env python3
"""Reference interval counts and advances for DAY, WEEK, MONTH, QTR and YEAR intervals with
multipliers and shifts, dates 1950-2050, computed with Python's datetime.

The method is independent of the engine's arithmetic: every interval start between 1800 and
2200 is listed by stepping from one known start with calendar arithmetic, and counts and
advances are read from that list by bisection. Dates are days from 1 January 1960.

Run: python3 tests/reference/calendar_intervals.py > tests/reference/calendar_intervals.csv
"""
import bisect
import calendar
import random
from datetime import date, timedelta

EPOCH = date(1960, 1, 1)
LOW, HIGH = date(1800, 1, 1), date(2200, 12, 31)

# (name, base, multiplier, written shift or 0)
INTERVALS = [
    ("DAY", "DAY", 1, 0), ("DAY3", "DAY", 3, 0), ("DAY3.2", "DAY", 3, 2), ("DAY7.7", "DAY", 7, 7),
    ("WEEK", "WEEK", 1, 0), ("WEEK.2", "WEEK", 1, 2), ("WEEK2", "WEEK", 2, 0),
    ("WEEK3.15", "WEEK", 3, 15),
    ("MONTH", "MONTH", 1, 0), ("MONTH2", "MONTH", 2, 0), ("MONTH3.2", "MONTH", 3, 2),
    ("MONTH12.12", "MONTH", 12, 12),
    ("QTR", "QTR", 1, 0), ("QTR.2", "QTR", 1, 2), ("QTR2.5", "QTR", 2, 5),
    ("YEAR", "YEAR", 1, 0), ("YEAR.4", "YEAR", 1, 4), ("YEAR2.24", "YEAR", 2, 24),
    ("YEAR3.7", "YEAR", 3, 7),
]
MONTHS_PER_BASE = {"MONTH": 1, "QTR": 3, "YEAR": 12}


def add_months(d, months):
    """The same day `months` later, clipped to the last day of the month reached."""
    k = d.year * 12 + d.month - 1 + months
    y, m = divmod(k, 12)
    return date(y, m + 1, min(d.day, calendar.monthrange(y, m + 1)[1]))


def starts(base, mult, shift):
    """All interval starts between LOW and HIGH, as dates."""
    offset = shift - 1 if shift else 0
    if base in ("DAY", "WEEK"):
        # Day multiples count from 1 January 1960, week multiples from Sunday 27 December 1959.
        anchor = (EPOCH if base == "DAY" else date(1959, 12, 27)) + timedelta(days=offset)
        step = timedelta(days=mult * (7 if base == "WEEK" else 1))
        advance = lambda d, k: d + k * step
    else:
        # Month multiples count from January 1960; the shift moves the start by months.
        anchor = add_months(EPOCH, offset)
        step_months = mult * MONTHS_PER_BASE[base]
        advance = lambda d, k: add_months(d, k * step_months)
    out = []
    k = 0
    while advance(anchor, k) > LOW:
        k -= 1
    while advance(anchor, k) < HIGH:
        out.append(advance(anchor, k))
        k += 1
    return out


def day(d):
    return (d - EPOCH).days


def rows_for(name, base, mult, shift, rng, count):
    bounds = [day(d) for d in starts(base, mult, shift)]
    index = lambda x: bisect.bisect_right(bounds, x) - 1
    lo, hi = day(date(1950, 1, 1)), day(date(2050, 12, 31))
    special = [day(date(y, m, d)) for y in (1952, 1960, 1999, 2000, 2024, 2050)
               for m, d in ((1, 1), (1, 31), (2, 28), (2, 29) if calendar.isleap(y) else (3, 1),
                            (3, 31), (6, 30), (12, 31))]
    for i in range(count):
        a = rng.choice(special) if i % 4 == 0 else rng.randint(lo, hi)
        b = rng.randint(lo, hi) if i % 3 else a + rng.randint(-40, 40)
        n = rng.randint(-40, 40)
        ia = index(a)
        y, z = bounds[ia + n], bounds[ia + n + 1]
        if base == "DAY":
            same = y
        elif base in ("QTR", "YEAR"):
            months = n * mult * MONTHS_PER_BASE[base]
            same = day(add_months(EPOCH + timedelta(days=a), months))
        else:
            offset = a - bounds[ia]
            same = y + offset if offset < z - y else z - 1
        yield (name, a, b, n, index(b) - ia, y, (y + z - 1) // 2, z - 1, same)


def main():
    rng = random.Random(19600101)
    print("interval,a,b,n,count,begin,middle,end,same")
    for name, base, mult, shift in INTERVALS:
        for row in rows_for(name, base, mult, shift, rng, 150):
            print(",".join(str(v) for v in row))


if __name__ == "__main__":
    main()
