#!/usr/bin/python3
# Reference for the program test compile_package_rada: Black-Scholes call values (volatility
# 0.2, one year) of two strikes in two market states, in the order of its INSTVALS data set.
import math

from scipy.stats import norm


def call_price(s, k, t, r, sigma):
    d1 = (math.log(s / k) + (r + sigma * sigma / 2) * t) / (sigma * math.sqrt(t))
    return s * norm.cdf(d1) - k * math.exp(-r * t) * norm.cdf(d1 - sigma * math.sqrt(t))


for inst, strike in (("O1", 90), ("O2", 100)):
    for spot, rate in ((110, 0.01), (120, 0.02)):
        print(inst, repr(call_price(spot, strike, 1, rate, 0.2)))
