#!/usr/bin/env python3
"""Runs examples/risk.qor and compares the values it prints with examples/risk_reference.txt.

Usage: check_risk_example.py QOR EXAMPLE REFERENCE
Each instrument of the reference must appear in the listing on a line that starts with its
InstID; the line's last number is its value, which must agree with the reference to the digits
printed. Exit 0 when all agree, 1 otherwise, 77 (skipped) while the build has no READ statement.
"""
import os
import re
import subprocess
import sys
import tempfile


def main():
    qor, example, reference = sys.argv[1:4]
    expected = {}
    with open(reference) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                inst, value = line.split()
                expected[inst] = float(value)
    with tempfile.TemporaryDirectory() as work:
        lst, events = os.path.join(work, "lst"), os.path.join(work, "events")
        run = subprocess.run([qor, "--generic", "-print", lst, "-events", events,
                              os.path.abspath(example)], cwd=work, capture_output=True, text=True)
        listing = open(lst).read() if os.path.exists(lst) else ""
        recorded = open(events).read() if os.path.exists(events) else ""
    if re.search(r"\b670\D+1003\b", recorded) and "READ" in recorded:
        print("READ is not part of this build: skipped")
        return 77
    failures = []
    for inst, value in expected.items():
        line = next((l for l in listing.splitlines() if l.split()[:1] == [inst]), None)
        if line is None:
            failures.append(f"{inst}: not in the listing")
            continue
        printed = line.split()[-1]
        decimals = len(printed.split(".")[1]) if "." in printed else 0
        got = float(printed)
        if abs(got - value) > 0.5 * 10 ** -decimals + 1e-9 * abs(value):
            failures.append(f"{inst}: {got} printed, {value} expected")
    if run.returncode != 0:
        failures.append(f"qor ended with {run.returncode}")
    for f in failures:
        print(f)
    if failures:
        print(run.stderr[-4000:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
