#!/usr/bin/python3
"""Reference plot data of the graph extractions (tests/unit/graphs/test_graph_extract.cpp),
computed independently with pandas from the fixture tables tests/unit/graphs/fixtures/*.csv.

The rules, as a user of the graphs expects them:
  rows       one row list per kept observation, named by its number right-justified at the
             digit width of the group's observation count; missing values stay missing
  scale      1000**e for the largest absolute amount m (e = floor(log10(m) / 3), lowered once
             more when negative), 1 for m <= 1.11e-16 or no amount; curves keep the scale of
             their first group, every other kind computes it per group
  curve      rows with X present; SCALED = PL / scale; rc 51 when every kept PL is missing
  surface    rows with X and Z present; NZVALS = rows with the first X; NXVALS = rows // NZVALS
  density    rows with PROFIT present; PDF * 0.97 / max(PDF over the group), negatives 0
             (factor 0.97 when the range or the largest is below 1.49e-154); no PDF: an extra
             row 1 with zeros and missing values, rc 51
  statistics LIMITS AR = VAR / scale (negated unless the part is EXPOSURE), ARPCT = VARPCT;
             STATS rows STATISTIC (label, else name), ESTIMATE and TEXT, the value in its
             format right-justified in 19 characters
  importance labels and values of the rows with a label; rc 51 when all values are missing
  over time  the rows of the simulation part (without regard to case): COORDS with VAR..VAR_U
             divided by the scale of VAR_U, STATS with Estimate<k> and Text<k>
  sensitivity rows of the part with time, date and a label; NHVALS rows with the first time,
             HMAX the largest RI (0 at least)

Written file: graph_extraction.csv  "case","row","item","value" (numbers %.15g, missing ".").
Run: /usr/bin/python3 tests/reference/graph_extraction.py
"""
import csv
import datetime
import math
import os

import pandas as pd

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "unit", "graphs", "fixtures")
OUT = []


def num(v):
    return "." if v is None or (isinstance(v, float) and math.isnan(v)) else "%.15g" % v


def add(case, row, item, value):
    OUT.append((case, row, item, value))


def digits(n):
    return 1 if n < 1 else int(math.floor(math.log10(n) + 1.110223024625157e-16)) + 1


def rowname(k, n):
    return str(k).rjust(digits(n))


def getscale(col):
    vals = col.dropna().abs()
    if vals.empty:
        return None
    m = vals.max()
    if m <= 1.110223024625157e-16:
        return 1.0
    e = math.floor(math.log10(m) / 3)
    if e < 0:
        e -= 1
    return 10.0 ** (3 * e)


def missing(v):
    return v is None or (isinstance(v, float) and math.isnan(v))


def div(v, s):
    return v if missing(v) else v / s


def load(name, strings=()):
    return pd.read_csv(os.path.join(FIXTURES, name + ".csv"), dtype={c: str for c in strings},
                       keep_default_na=False, na_values={c: [""] for c in []})


def numeric(frame, cols):
    for c in cols:
        frame[c] = pd.to_numeric(frame[c].replace("", float("nan")))
    return frame


def groups(frame, by):
    for key in frame[by].drop_duplicates():
        yield key, frame[frame[by] == key].reset_index(drop=True)


def fmt_text(v, kind):
    """A value in its format, right-justified in 19 characters."""
    if missing(v):
        text = "."
    elif kind == "comma":
        text = "{:,.2f}".format(v)
    elif kind == "date":
        text = (datetime.date(1960, 1, 1) + datetime.timedelta(days=int(v))).strftime("%d%b%Y").upper()
    else:
        text = "%.12g" % v
    return text.rjust(19)


def scaled_text(v, scale):
    """An amount statistic in the chart's scale: two decimals, or exponent form where two
    decimals would show a value that is not 0 as 0; right-justified in 19 characters."""
    if missing(v):
        return ".".rjust(19)
    s = v / scale
    if s != 0 and abs(s) < 0.005:
        return ("%.3g" % s).rjust(19)
    return ("%.2f" % (0.0 if abs(s) < 0.005 else s)).rjust(19)


# The statistics that are amounts, shown in the chart's scale.
AMOUNTS = {"var", "var_l", "var_u", "xar", "xar_l", "xar_u", "es", "mean", "std", "min", "max",
           "median", "mtm", "basecasevalue"}


def curve():
    f = numeric(load("curve"), ["grp", "factor1", "pl", "plpct", "value"])
    scale = None
    for key, g in groups(f, "grp"):
        case = "curve/%d" % key
        if scale is None:
            scale = getscale(g["pl"]) or 1.0
        kept = g[g["factor1"].notna()]
        for k, (_, r) in enumerate(kept.iterrows(), 1):
            row = "COORDS/" + rowname(k, len(g))
            for c in ["factor1", "pl", "plpct", "value"]:
                add(case, row, c.upper(), num(r[c]))
            add(case, row, "SCALED", num(div(r["pl"], scale)))
        rc = 51 if kept["pl"].isna().all() else 0
        add(case, "", "RC", str(rc))
        add(case, "", "SCALE", num(scale))


def surface():
    f = numeric(load("surface"), ["grp", "factor1", "factor2", "pl", "plpct", "value"])
    for key, g in groups(f, "grp"):
        case = "surface/%d" % key
        scale = getscale(g["pl"]) or 1.0
        kept = g[g["factor1"].notna() & g["factor2"].notna()]
        for k, (_, r) in enumerate(kept.iterrows(), 1):
            row = "COORDS/" + rowname(k, len(g))
            for c in ["factor1", "factor2", "pl", "plpct", "value"]:
                add(case, row, c.upper(), num(r[c]))
            add(case, row, "SCALED", num(div(r["pl"], scale)))
        x0 = kept["factor1"].iloc[0]
        nz = int(((kept["factor1"] - x0).abs() <= abs(x0) * 1e-12).sum())
        nx = len(kept) // nz if nz else 0
        rc = 51 if kept["pl"].isna().all() or nz == 0 else 0
        for item, v in [("RC", rc), ("NXVALS", nx), ("NZVALS", nz)]:
            add(case, "", item, str(v))
        add(case, "", "SCALE", num(scale))


def density():
    f = numeric(load("density"), ["grp", "profit", "plpct", "pdf", "cdf"])
    tiny = 1.491668147e-154
    for key, g in groups(f, "grp"):
        case = "density/%d" % key
        pdf = g["pdf"].dropna()
        hi, lo = (pdf.max(), pdf.min()) if not pdf.empty else (0, 0)
        factor = 0.97 if pdf.empty or hi - lo < tiny or hi < tiny else 0.97 / hi
        scale = getscale(g["profit"]) or 1.0
        kept = g[g["profit"].notna()]
        for k, (_, r) in enumerate(kept.iterrows(), 1):
            row = "COORDS/" + rowname(k, len(g))
            d = r["pdf"] if missing(r["pdf"]) else max(r["pdf"] * factor, 0.0)
            for c, v in [("PROFIT", r["profit"]), ("PLPCT", r["plpct"]), ("PDF", d), ("CDF", r["cdf"])]:
                add(case, row, c, num(v))
            add(case, row, "SCALED", num(div(r["profit"], scale)))
        rc = 0
        if kept["pdf"].isna().all():
            row = "COORDS/" + rowname(1, len(g))
            for c, v in [("PROFIT", 0.0), ("PLPCT", 0.0), ("PDF", None), ("CDF", None), ("SCALED", None)]:
                add(case, row, c, num(v))
            rc = 51
        add(case, "", "RC", str(rc))
        add(case, "", "SCALE", num(scale))


STAT_LABELS = {"var": "Value at risk", "varpct": "Value at risk in percent"}


def statistics():
    cols = ["var", "var_l", "var_u", "varpct", "varpct_l", "varpct_u", "mean"]
    f = numeric(load("stats", ["simulationpart", "simulationpartlabel"]), ["analysisnumber"] + cols)
    scale = 1000.0
    for key, g in groups(f, "analysisnumber"):
        case = "statistics/%d" % key
        r = g.iloc[0]
        x = r["simulationpart"].strip().upper() == "EXPOSURE"
        sign = 1 if x else -1
        for item, c, scaled in [("AR", "var", 1), ("AR_L", "var_l", 1), ("AR_U", "var_u", 1),
                                ("ARPCT", "varpct", 0), ("ARPCT_L", "varpct_l", 0),
                                ("ARPCT_U", "varpct_u", 0)]:
            v = div(r[c], scale) if scaled else r[c]
            add(case, "LIMITS", item, num(v if missing(v) else sign * v))
        for i, c in enumerate(cols, 1):
            row = "STATS/" + rowname(i, len(cols))
            add(case, row, "STATISTIC", STAT_LABELS.get(c, c))
            add(case, row, "ESTIMATE", num(r[c]))
            add(case, row, "TEXT", scaled_text(r[c], scale) if c in AMOUNTS else
                fmt_text(r[c], "comma" if c.startswith("var") else "best"))
        add(case, "", "RC", "0")
        add(case, "", "DISTTYPE", "X" if x else "V")


def importance():
    f = numeric(load("importance", ["name"]), ["grp", "ri"])
    for key, g in groups(f, "grp"):
        case = "importance/%d" % key
        kept = g[g["name"].str.rstrip() != ""]
        for k, (_, r) in enumerate(kept.iterrows(), 1):
            add(case, "VLIST", "#%d" % k, r["name"].rstrip()[:32])
        for k, (_, r) in enumerate(kept.iterrows(), 1):
            add(case, "HLIST", "#%d" % k, num(r["ri"]))
        add(case, "", "RC", "51" if kept["ri"].isna().all() else "0")


def over_time(part):
    names = ["simulationtime", "_date_", "var", "var_l", "var_u", "varpct"]
    kinds = {"_date_": "date", "var": "comma", "var_l": "comma", "var_u": "comma"}
    f = numeric(load("overtime", ["simulationpart", "resultname", "simulationpartlabel"]),
                ["analysisnumber"] + names)
    case = "overtime/" + (part or "first")
    part = part or f["simulationpart"].iloc[0].rstrip()
    scale = getscale(f["var_u"]) or 1.0
    hits = f[f["simulationpart"].str.rstrip().str.upper() == part.upper()]
    for i, c in enumerate(names, 1):
        row = "STATS/" + rowname(i, len(names))
        add(case, row, "STATISTIC", STAT_LABELS.get(c, c))
        for k, (_, r) in enumerate(hits.iterrows(), 1):
            add(case, row, "Estimate%d" % k, num(r[c]))
            add(case, row, "Text%d" % k, fmt_text(r[c], kinds.get(c, "best")))
    for k, (_, r) in enumerate(hits.iterrows(), 1):
        row = "COORDS/" + rowname(k, len(f))
        for c in names:
            v = div(r[c], scale) if c in ("var", "var_l", "var_u") else r[c]
            add(case, row, c, num(v))
    add(case, "", "RC", "0")
    add(case, "", "SCALE", num(scale))
    add(case, "", "DISTTYPE", {"EXPOSURE": "X", "P/L": "V"}.get(part.upper(), "O"))


def sensitivity(part):
    f = numeric(load("sensitivity", ["simulationpart", "resultname", "name"]),
                ["analysisnumber", "simulationtime", "_date_", "ri"])
    case = "sensitivity/" + part
    hits = f[f["simulationpart"].str.rstrip().str.upper() == part.upper()]
    kept = hits[hits["simulationtime"].notna() & hits["_date_"].notna() &
                (hits["name"].str.rstrip() != "")]
    hmax = max([0.0] + list(kept["ri"].dropna()))
    x0 = kept["simulationtime"].iloc[0] if len(kept) else None
    for k, (_, r) in enumerate(kept.iterrows(), 1):
        row = "HLIST/" + rowname(k, len(f))
        add(case, row, "SIMULATIONTIME", num(r["simulationtime"]))
        add(case, row, "_DATE_", num(r["_date_"]))
        add(case, row, "RI", num(r["ri"]))
        add(case, row, "NAME", r["name"].rstrip()[:32])
    add(case, "", "RC", "51" if kept["ri"].isna().all() else "0")
    add(case, "", "NHVALS", str(int((kept["simulationtime"] == x0).sum())))
    add(case, "", "HMAX", num(hmax))


def main():
    curve()
    surface()
    density()
    statistics()
    importance()
    over_time("Exposure")
    over_time("NOPART")
    over_time("")
    sensitivity("Exposure")
    with open(os.path.join(HERE, "graph_extraction.csv"), "w", newline="") as out:
        w = csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator="\n")
        w.writerow(["case", "row", "item", "value"])
        w.writerows(OUT)


if __name__ == "__main__":
    main()
