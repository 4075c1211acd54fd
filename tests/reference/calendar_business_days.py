#!/usr/bin/env python3
"""Reference business days of a holiday calendar and month steps with the end-of-month rule,
computed with Python's datetime and calendar modules.

The method is independent of the engine's: each year's holidays are listed from the full
table of the month's days (calendar.Calendar), an occurrence is picked from that list by its
index, and business days are found by walking datetime dates; months are added with
calendar.monthrange. Dates are days from 1 January 1960.

The calendar's rules (the unit test writes the same rows to its holiday data set):
  weekend: Saturday and Sunday
  periodic: 1 January, 29 February, 4 July, 25 December
  relative: 5th Monday of May (the last), 4th Thursday of November, 2.5th Wednesday of March
            (never matches: the last), missing NTH Friday of August (the last)
  Monday rule: 1st Monday on or after 1 September, 2nd Tuesday on or after 20 October,
               1st Wednesday on or after 29 December (may fall in January),
               1st Thursday on or after 31 April (no such date: nothing)
  absolute: 10 June 2024, 3 March 1700, 5 January 9000

Run: python3 tests/reference/calendar_business_days.py > tests/reference/calendar_business_days.csv
"""
import calendar
import random
from datetime import date, timedelta

EPOCH = date(1960, 1, 1)
SUNDAY_FIRST = calendar.Calendar(firstweekday=6)

PERIODIC = [(1, 1), (2, 29), (7, 4), (12, 25)]
# (nth or None for "never matches", weekday 0 Sunday .. 6 Saturday, month)
RELATIVE = [(5, 1, 5), (4, 4, 11), (None, 3, 3), (None, 5, 8)]
# (nth, weekday, month, day)
MONDAY = [(1, 1, 9, 1), (2, 2, 10, 20), (1, 3, 12, 29), (1, 4, 4, 31)]
ABSOLUTE = [date(2024, 6, 10), date(1700, 3, 3), date(9000, 1, 5)]

YEARS = [1584, 1700, 1899, 1900, 1925, 1926, 1999, 2000, 2023, 2024, 2025, 2026, 2100, 2400, 9000]


def py_weekday(w):
    """Python's weekday (Monday 0) of a weekday numbered from Sunday 0."""
    return (w + 6) % 7


def days_in(year, month, weekday):
    """The days of a month that fall on a weekday, in order."""
    return [d for d in SUNDAY_FIRST.itermonthdates(year, month)
            if d.month == month and d.weekday() == py_weekday(weekday)]


def holidays(year):
    found = set()
    for month, day in PERIODIC:
        if day <= calendar.monthrange(year, month)[1]:
            found.add(date(year, month, day))
    for nth, weekday, month in RELATIVE:
        days = days_in(year, month, weekday)
        found.add(days[nth - 1] if nth is not None and nth <= len(days) else days[-1])
    for nth, weekday, month, day in MONDAY:
        if day > calendar.monthrange(year, month)[1]:
            continue
        start = date(year, month, day)
        inside = [d for d in days_in(year, month, weekday) if d >= start]
        if nth <= len(inside):
            found.add(inside[nth - 1])
        elif inside:
            found.add(inside[-1])
        else:  # even the first occurrence lies after the month
            found.add(start + timedelta(days=(py_weekday(weekday) - start.weekday()) % 7))
    return found


HOLIDAYS = set(ABSOLUTE)
for y in range(1582, 9999):
    HOLIDAYS |= holidays(y)


def business(d):
    return d.weekday() < 5 and d not in HOLIDAYS


def step(d, n):
    for _ in range(abs(n)):
        d += timedelta(days=1 if n > 0 else -1)
        while not business(d):
            d += timedelta(days=1 if n > 0 else -1)
    return d


def host(d):
    return (d - EPOCH).days


def add_months(d, n):
    last = calendar.monthrange(d.year, d.month)[1]
    index = d.year * 12 + d.month - 1 + n
    year, month = divmod(index, 12)
    month += 1
    new_last = calendar.monthrange(year, month)[1]
    day = new_last if d.day == last or d.day > new_last else d.day
    return date(year, month, day)


def main():
    rnd = random.Random(20240531)
    print("kind,date,n,result")
    for year in YEARS:
        dates = {d for d in HOLIDAYS if d.year == year}
        dates |= {date(year, 1, 1) + timedelta(days=rnd.randrange(365)) for _ in range(12)}
        for d in sorted(dates):
            print(f"B,{host(d)},0,{int(business(d))}")
            for n in (1, -1, 2, -3):
                print(f"S,{host(d)},{n},{host(step(d, n))}")
    for year in YEARS:
        for _ in range(4):
            d = date(year, rnd.randrange(1, 13), 1)
            d += timedelta(days=rnd.choice([0, 14, 27, 28, 29, 30]))
            n = rnd.choice([1, 2, -1, -3, 11, 12, 13, -12, -13, 25, 0])
            print(f"M,{host(d)},{n},{host(add_months(d, n))}")
        for month in (1, 2, 3, 4, 12):  # month ends
            d = date(year, month, calendar.monthrange(year, month)[1])
            for n in (1, -1, 2, 13):
                print(f"M,{host(d)},{n},{host(add_months(d, n))}")


if __name__ == "__main__":
    main()
