#!/usr/bin/env python3
"""The value of the action end-to-end test's book priced by the rewritten method fwd:
   _value_ = spot * exp(-rate * maturity) - strike, summed with the holdings."""
import csv
import math
import sys

spot, rate = 100.0, 0.04
book = [(10, 95, 1.0), (-5, 110, 2.5), (3, 80, 0.5)]
mtm = sum(h * (spot * math.exp(-rate * t) - k) for h, k, t in book)
w = csv.writer(sys.stdout, lineterminator="\n")
w.writerow(["mtm"])
w.writerow([repr(mtm)])
