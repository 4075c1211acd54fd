#!/usr/bin/python3
"""Reference values for the matrix power and matrix exponential unit tests
(tests/unit/run/test_matrix_power.cpp), computed independently of the routines under test:

  power        exact rational arithmetic (fractions), the power taken as repeated products
               A * A * ... * A; power 0 the identity
  exponential  decimal arithmetic with 60 digits: exp(A t) = (exp(A t / 2^k))^(2^k) with
               k chosen so that the scaled norm is below 1/64, the inner exponential summed as
               a Taylor series until its terms drop below 1e-55 (no Pade approximation)

Written file: matrix_power.csv  case,routine,n,argument,a,expected
  routine 1 power, 2 exponential; a and expected are the n*n elements in row-major order,
  separated by blanks.
Run: /usr/bin/python3 tests/reference/matrix_power.py
"""
import os
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 60

CASES = [
    # name, routine, n, argument, elements
    ("power5_2x2", 1, 2, 5, [1.5, -0.25, 0.75, 0.5]),
    ("power0_2x2", 1, 2, 0, [1.5, -0.25, 0.75, 0.5]),
    ("power1_3x3", 1, 3, 1, [1, 2, 3, 4, 5, 6, 7, 8, 10]),
    ("power2_3x3", 1, 3, 2, [1, 2, 3, 4, 5, 6, 7, 8, 10]),
    ("power3_3x3", 1, 3, 3, [0.9, 0.05, 0.05, 0.1, 0.8, 0.1, 0.0, 0.2, 0.8]),
    ("power6_3x3", 1, 3, 6, [0.9, 0.05, 0.05, 0.1, 0.8, 0.1, 0.0, 0.2, 0.8]),
    ("power13_4x4", 1, 4, 13,
     [0.5, 0.1, -0.2, 0.0, 0.3, 0.4, 0.1, 0.2, -0.1, 0.0, 0.6, 0.3, 0.2, -0.3, 0.1, 0.7]),
    ("power40_2x2", 1, 2, 40, [0.99, 0.01, 0.02, 0.98]),
    ("exp0_2x2", 2, 2, 0.0, [1.5, -0.25, 0.75, 0.5]),
    ("expdiag_2x2", 2, 2, 1.0, [-0.5, 0.0, 0.0, 1.25]),
    ("exprot_2x2", 2, 2, 2.0, [0.0, 1.0, -1.0, 0.0]),
    ("expgen_3x3", 2, 3, 0.5, [-0.3, 0.2, 0.1, 0.05, -0.15, 0.1, 0.0, 0.0, 0.0]),
    ("expgen_3x3_long", 2, 3, 12.0, [-0.3, 0.2, 0.1, 0.05, -0.15, 0.1, 0.0, 0.0, 0.0]),
    ("expnil_3x3", 2, 3, 3.0, [0.0, 1.0, 2.0, 0.0, 0.0, 4.0, 0.0, 0.0, 0.0]),
    ("explarge_4x4", 2, 4, 1.5,
     [0.5, 0.1, -0.2, 0.0, 0.3, 0.4, 0.1, 0.2, -0.1, 0.0, 0.6, 0.3, 0.2, -0.3, 0.1, 0.7]),
    ("expbig_2x2", 2, 2, 1.0, [4.0, 3.0, -2.0, 1.0]),
]


def product(a, b, n, zero):
    return [sum((a[i * n + k] * b[k * n + j] for k in range(n)), zero)
            for i in range(n) for j in range(n)]


def identity(n, one, zero):
    return [one if i == j else zero for i in range(n) for j in range(n)]


def power(elements, n, p):
    a = [Fraction(x) for x in elements]
    r = identity(n, Fraction(1), Fraction(0))
    for _ in range(p):
        r = product(r, a, n, Fraction(0))
    return [float(x) for x in r]


def exponential(elements, n, t):
    a = [Decimal(repr(x)) * Decimal(repr(t)) for x in elements]
    norm = sum(abs(x) for x in a)
    k = 0
    while norm / (Decimal(2) ** k) >= Decimal(1) / 64:
        k += 1
    scale = Decimal(2) ** k
    a = [x / scale for x in a]
    result = identity(n, Decimal(1), Decimal(0))
    term = identity(n, Decimal(1), Decimal(0))
    i = 1
    while True:
        term = [x / i for x in product(term, a, n, Decimal(0))]
        result = [r + x for r, x in zip(result, term)]
        if max(abs(x) for x in term) < Decimal("1e-55"):
            break
        i += 1
    for _ in range(k):
        result = product(result, result, n, Decimal(0))
    return [float(x) for x in result]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "matrix_power.csv"), "w") as out:
        out.write("case,routine,n,argument,a,expected\n")
        for name, routine, n, argument, elements in CASES:
            expected = (power(elements, n, argument) if routine == 1
                        else exponential(elements, n, argument))
            out.write("%s,%d,%d,%r,%s,%s\n" % (
                name, routine, n, float(argument), " ".join(repr(float(x)) for x in elements),
                " ".join(repr(x) for x in expected)))


if __name__ == "__main__":
    main()
