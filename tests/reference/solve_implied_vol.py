#!/usr/bin/python3
# Reference for the SOLVE function: ten Black-Scholes call prices made from known volatilities,
# and the implied volatility scipy's brentq finds for each price. Writes
# solve_implied_vol.csv beside this script (columns s, k, t, r, price, vol).
import csv
import math
import os

from scipy.optimize import brentq
from scipy.stats import norm


def call_price(s, k, t, r, sigma):
    d1 = (math.log(s / k) + (r + sigma * sigma / 2) * t) / (sigma * math.sqrt(t))
    d2 = d1 - sigma * math.sqrt(t)
    return s * norm.cdf(d1) - k * math.exp(-r * t) * norm.cdf(d2)


cases = [(100, 90, 0.5, 0.02, 0.15), (100, 100, 1.0, 0.03, 0.20), (100, 110, 2.0, 0.01, 0.25),
         (50, 45, 0.25, 0.05, 0.30), (50, 55, 0.75, 0.04, 0.35), (200, 180, 1.5, 0.02, 0.12),
         (200, 220, 3.0, 0.03, 0.45), (80, 80, 0.1, 0.00, 0.50), (120, 100, 5.0, 0.05, 0.22),
         (30, 33, 1.0, 0.01, 0.60)]
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "solve_implied_vol.csv"), "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["s", "k", "t", "r", "price", "vol"])
    for s, k, t, r, sigma in cases:
        price = call_price(s, k, t, r, sigma)
        vol = brentq(lambda v: call_price(s, k, t, r, v) - price, 1e-4, 5.0, xtol=1e-15, rtol=8.9e-16)
        w.writerow([s, k, t, r, repr(price), repr(vol)])
