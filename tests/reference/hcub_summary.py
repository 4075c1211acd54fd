#!/usr/bin/env python3
"""Reference values of tests/programs/hcub_summary and olap_run_cube: the cells of the SUMMARY
cube table and of the OLAP cube of a current-exposure run over a book of four zero-coupon
bonds, crossed by desk, by region and by desk and region. Each bond is worth holding * facevalue * exp(-rate * maturity) at rate 0.03; every cell
sums the values of its bonds (MtM; Exposure is the positive part of each netting-free position,
so the same sum here) and counts them (NInst); olap_run_cube's scenario moves the rate up by
0.01, and each cell sums the bonds' values there (ScenValue) and the P/L, ScenValue - MtM. The cells are a group-by of the book over each
crossing: "ALL" (no class variable), "DESK", "REGION" and "DESK/REGION".

Uses pandas when it is installed, else plain Python; both give the same rows.
Writes hcub_summary.csv beside this script.

Run: python3 tests/reference/hcub_summary.py
"""
import csv
import math
import os

RATE = 0.03
SCENARIO_RATE = RATE + 0.01  # scenario sc of olap_run_cube: rate 0.01 abs
# instid, desk, region, holding, facevalue, maturity: the DATALINES of hcub_summary.qor
BOOK = [("B1", "B", "EU", 10, 100.0, 3.0),
        ("B2", "A", "US", 5, 1000.0, 5.0),
        ("B3", "A", "EU", 2, 500.0, 1.0),
        ("B4", "B", "EU", 1, 200.0, 2.0)]
CROSSINGS = [("ALL", []), ("DESK", ["desk"]), ("REGION", ["region"]),
             ("DESK/REGION", ["desk", "region"])]


def rows_plain():
    out = []
    for name, keys in CROSSINGS:
        cells = {}
        for instid, desk, region, holding, face, maturity in BOOK:
            record = {"desk": desk, "region": region}
            key = tuple(record[k] for k in keys)
            value = holding * face * math.exp(-RATE * maturity)
            moved = holding * face * math.exp(-SCENARIO_RATE * maturity)
            n, v, e, sv = cells.get(key, (0, 0.0, 0.0, 0.0))
            cells[key] = (n + 1, v + value, e + max(value, 0.0), sv + moved)
        for key in sorted(cells):
            record = dict(zip(keys, key))
            n, v, e, sv = cells[key]
            out.append((name, record.get("desk", ""), record.get("region", ""), n, v, e, sv,
                        sv - v))
    return out


def rows_pandas(pd):
    book = pd.DataFrame(BOOK, columns=["instid", "desk", "region", "holding", "face", "maturity"])
    book["mtm"] = book.holding * book.face * (-RATE * book.maturity).map(math.exp)
    book["exposure"] = book.mtm.clip(lower=0.0)
    book["scen"] = book.holding * book.face * (-SCENARIO_RATE * book.maturity).map(math.exp)
    out = []
    for name, keys in CROSSINGS:
        if keys:
            g = book.groupby(keys, sort=True).agg(n=("instid", "count"), mtm=("mtm", "sum"),
                                                  exposure=("exposure", "sum"),
                                                  scen=("scen", "sum")).reset_index()
        else:
            g = pd.DataFrame([{"n": len(book), "mtm": book.mtm.sum(),
                               "exposure": book.exposure.sum(), "scen": book.scen.sum()}])
        for r in g.to_dict("records"):
            out.append((name, r.get("desk", ""), r.get("region", ""), int(r["n"]), r["mtm"],
                        r["exposure"], r["scen"], r["scen"] - r["mtm"]))
    return out


def main():
    try:
        import pandas as pd
        rows = rows_pandas(pd)
    except ImportError:
        rows = rows_plain()
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hcub_summary.csv")
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["hierarchy", "desk", "region", "ninst", "mtm", "exposure", "scen_value",
                    "pl"])
        for name, desk, region, n, mtm, exposure, scen, pl in rows:
            w.writerow([name, desk, region, n] +
                       [repr(float(x)) for x in (mtm, exposure, scen, pl)])


if __name__ == "__main__":
    main()
