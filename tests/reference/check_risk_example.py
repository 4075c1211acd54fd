#!/usr/bin/env python3
"""Runs examples/risk.qor and compares the values it prints with examples/risk_reference.txt.

Usage: check_risk_example.py QOR EXAMPLE REFERENCE
Each key of the reference (an InstID or a cell of the project's totals) must appear in the
listing on a line that holds it; the line's last numbers are its values (one for an
instrument, three for a cell), which must agree with the reference to the digits printed.
Exit 0 when all agree, 1 otherwise.
"""
import os
import subprocess
import sys
import tempfile


def main():
    qor, example, reference = (os.path.abspath(a) for a in sys.argv[1:4])
    expected = {}
    with open(reference) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                key, *values = line.split()
                expected[key] = [float(v) for v in values]
    with tempfile.TemporaryDirectory() as work:
        lst, events = os.path.join(work, "lst"), os.path.join(work, "events")
        run = subprocess.run([qor, "--generic", "-print", lst, "-events", events,
                              os.path.abspath(example)], cwd=work, capture_output=True, text=True)
        listing = open(lst).read() if os.path.exists(lst) else ""
    failures = []
    for inst, values in expected.items():
        line = next((l for l in listing.splitlines() if inst in l.split()), None)
        if line is None:
            failures.append(f"{inst}: not in the listing")
            continue
        fields = line.split()[-len(values):]
        for field, value in zip(fields, values):
            printed = field.replace(",", "")
            decimals = len(printed.split(".")[1]) if "." in printed else 0
            try:
                got = float(printed)
            except ValueError:
                failures.append(f"{inst}: {field} printed, {value} expected")
                continue
            if abs(got - value) > 0.5 * 10 ** -decimals + 1e-9 * abs(value):
                failures.append(f"{inst}: {got} printed, {value} expected")
    if run.returncode != 0:
        failures.append(f"qor ended with {run.returncode}")
    # A clean run: the log (stderr) holds no WARNING or ERROR line a user could not act on.
    for line in run.stderr.splitlines():
        if line.startswith(("WARNING", "ERROR")):
            failures.append(f"log: {line}")
    for f in failures:
        print(f)
    if failures:
        print(run.stderr[-4000:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
