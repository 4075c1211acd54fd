#!/usr/bin/env python3
"""The risk example (examples/risk.qor) built and run by a client of the Risk component.

`qor` runs only the DATA steps that make the book and the day's market data; everything else
goes through `qor serve` as a client application would call it: a new environment, its
variables, the two pricing methods, the instrument types, the instrument data, the portfolio
source and file, the market data, the cross-classification, the analysis and the project, the
run, and the outputs of the run, which are read back with the client's data set reader.

    python3 examples/risk_client.py [--qor QOR] [--dir DIRECTORY]

The environment RISKENV, the prices of the base case (PRICES) and the run's output RES are made
in DIRECTORY (default: a new
directory risk_client under the current one); the values are those of
examples/risk_reference.txt. Python standard library only.
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "clients", "python"))
import qorclient  # noqa: E402

# The book and the market, as in examples/risk.qor: bonds pay an annual coupon on their face
# value and the face value at maturity; options are European calls on the spot.
DATA_STEPS = """
libname book '.';
data book.bonds;
  length instid $8 desk $1 region $1;
  input instid $ desk $ region $ holding facevalue coupon maturity;
  datalines;
BOND1 A E 10 100 0.05 3
BOND2 B U 5 1000 0.02 5
BOND3 A U 20 100 0.07 10
;
data book.calls;
  length instid $8 desk $1 region $1;
  input instid $ desk $ region $ holding strike expiry;
  datalines;
CALL1 A E 100 95 0.5
CALL2 B E 50 110 2
CALL3 B U -30 100 1
;
data book.market;
  rate = 0.03;
  spot = 100;
  sigma = 0.2;
run;
"""

# Kind, name, label and type (with a length for character variables) of every variable.
VARIABLES = [
    ("Risk Factor", "rate", "Zero rate", "Numeric", 8),
    ("Risk Factor", "spot", "Spot", "Numeric", 8),
    ("Risk Factor", "sigma", "Volatility of the spot", "Numeric", 8),
    ("Instrument", "facevalue", "Face value", "Numeric", 8),
    ("Instrument", "coupon", "Coupon rate", "Numeric", 8),
    ("Instrument", "maturity", "Years to maturity", "Numeric", 8),
    ("Instrument", "strike", "Strike", "Numeric", 8),
    ("Instrument", "expiry", "Years to expiry", "Numeric", 8),
    ("Instrument", "desk", "Desk", "Character", 1),
    ("Instrument", "region", "Region", "Character", 1),
]

ROLES = {"Risk Factor": "Risk Factor", "Instrument": "Instrument Attribute"}

METHODS = [
    ("bondprc", "Fixed-rate bond with annual coupons", [
        "pv = facevalue * exp(-rate * maturity);",
        "do t = 1 to maturity;",
        "  pv = pv + coupon * facevalue * exp(-rate * t);",
        "end;",
        "_value_ = pv;",
    ]),
    ("callprc", "European call (Black-Scholes)", [
        "d1 = (log(spot / strike) + (rate + sigma**2 / 2) * expiry) / (sigma * sqrt(expiry));",
        "d2 = d1 - sigma * sqrt(expiry);",
        "_value_ = spot * probnorm(d1) - strike * exp(-rate * expiry) * probnorm(d2);",
    ]),
]

TYPES = [
    ("bond", ["holding", "desk", "region", "facevalue", "coupon", "maturity"], "bondprc"),
    ("call", ["holding", "desk", "region", "strike", "expiry"], "callprc"),
]


class CallFailed(RuntimeError):
    pass


class RiskClient:
    """One Risk instance of a private server; every call must succeed."""

    def __init__(self, qor):
        self.client = qorclient.Client(command=[qor, "serve"], timeout=300)
        self.risk = self.client.new("Risk")

    def close(self):
        self.client.close()

    def call(self, method, *args):
        """The result list of a call whose answer says it succeeded."""
        answer = self.risk.call(method, *args, log=True)
        if answer.rc != 0 or answer.document.get("status") != 0.0:
            raise CallFailed("%s failed: %s\n%s" % (method, answer.document.get("message")
                                                    or answer.message, answer.log[-2000:]))
        for name, value in answer.document:
            if name is None and isinstance(value, list):
                return value
        return None


def doc(*items):
    return qorclient.dumps(list(items))


def build(risk, directory):
    """Defines the example's environment through the component and saves it."""
    risk.call("NewEnvironment", doc(("NAME", "RISKENV"), ("PATH", directory),
                                    ("DESC", "A first priced portfolio")))
    template = risk.call("NewVariable")
    for kind, name, label, type_, length in VARIABLES:
        given = {"KIND": kind, "NAME": name, "LABEL": label, "TYPE": type_,
                 "ROLE": ROLES[kind], "LENGTH": float(length)}
        risk.call("SetVariable", qorclient.dumps([(n, given.get(n, v)) for n, v in template]))

    for name, desc, body in METHODS:
        source = ["method %s kind=price desc='%s';" % (name, desc), "beginblock main;"]
        source += body + ["endblock;", "endmethod;"]
        risk.call("SetGenTransformInfo", doc(("NAME", name), ("KIND", "P"), ("DESC", desc),
                                             *[("SOURCE", line) for line in source]))

    for name, variables, method in TYPES:
        risk.call("SetCatalogEntryInfo", "setTransactionType", doc(
            ("OBJTYPE", "TRANSACTION_TYPE"), ("NAME", name), ("SUPER", ""),
            ("VALRECORD", "NONE"),
            ("VARIABLES", [(v.upper(), [("NAME", v)]) for v in variables]),
            ("DEFAULTS", []),
            ("ACTIONS", [("PRICE", [("DESC", "Price"), ("FUNCTION", method)])])))

    for name, type_ in (("bonds", "bond"), ("calls", "call")):
        risk.call("SetTdataInfo", 1, doc(("OBJTYPE", "TDATA"), ("NAME", name),
                                         ("FORMAT", "Simple"), ("CLASSNAME", type_),
                                         ("MEMNAME", name), ("VARIABLES", [])))
    risk.call("SetTsourceInfo", 1, doc(("NAME", "book"),
                                       ("DATASETS", [(None, "bonds"), (None, "calls")])))
    risk.call("CreateSetTfileInfo", 1, doc(), doc(("NAME", "book"), ("PATH", directory),
                                                  ("POSNAME", "book")))
    risk.call("SetInputdsInfo", 1, doc(("OBJTYPE", "INPUTDS"), ("NAME", "today"),
                                       ("TYPE", "Current"), ("MEMNAME", "market"),
                                       ("VARIABLES", [])))
    # Totals by desk and by region: a cross-classification of two crossings.
    risk.call("SetCrossClassInfo", 1, doc(
        ("OBJTYPE", "CROSSCLASS"), ("NAME", "deskregion"),
        ("HIERARCHIES", [(None, [(None, [("NAME", "desk"), ("CROSS", 0.0)])]),
                         (None, [(None, [("NAME", "region"), ("CROSS", 0.0)])])])))
    risk.call("SetAnalysisInfo", 1, doc(("OBJTYPE", "ANALYSIS"), ("NAME", "exposure"),
                                        ("TYPE", "Current Exposure"), ("DETAILS", [])))
    # The project from the template with the environment's options: the portfolio file, the
    # market data, the analysis, the cross-classification and the run date 15MAR2024.
    project = risk.call("NewProjectInfo")
    given = {"NAME": "risk", "TRANSFILE": "book", "INPUTDATA": [(None, "today")],
             "ANALYSIS": [(None, "exposure")], "CROSSCLASS": "deskregion", "DFLTDATE": 23450.0}
    items = [(n, given.get(n, v)) for n, v in project]
    risk.call("SetProjectInfo", 1, qorclient.dumps(items))
    risk.call("SaveEnvironmentAs", "")


def run(risk, directory):
    """Prices the book in the base case into PRICES and runs the project into the output RES;
    the run's data sets as {member: path}."""
    risk.call("GetPrices", doc(("TFILE", "book"), ("DATA", "today"), ("DATE", 23450.0),
                               ("OUT", "prices"), ("OUTPATH", directory)))
    risk.call("RunProject", doc(("PROJECT", "risk"), ("OUT", "res"), ("OUTPATH", directory)),
              doc())
    # Saved again, the environment keeps the output of the run.
    risk.call("SaveEnvironmentAs", "")
    detail = risk.call("GetOutputDetail", "res")
    path = detail.get("PATH")
    return {member: os.path.join(path, member.lower() + ".qor7bdat")
            for member, _ in detail.get("DATASET")}


def instrument_values(path):
    """INSTVALS' values by instrument."""
    variables, rows = qorclient.read_dataset(path)
    at = {n.lower(): i for i, (n, _, _) in enumerate(variables)}
    return {row[at["instid"]].strip(): row[at["value"]] for row in rows}


def summary_cells(path):
    """SUMMARY's rows by cell as the example names them: (NInst, MtM, Exposure)."""
    variables, rows = qorclient.read_dataset(path)
    at = {n.lower(): i for i, (n, _, _) in enumerate(variables)}
    cells = {}
    for row in rows:
        desk, region = row[at["desk"]], row[at["region"]]
        cell = ("DESK_" + desk if desk != "+" else "REGION_" + region if region != "+"
                else "BOOK")
        cells[cell] = (row[at["ninst"]], row[at["mtm"]], row[at["exposure"]])
    return cells


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--qor", default="qor", help="the qor command")
    parser.add_argument("--dir", default="risk_client", help="the directory to work in")
    options = parser.parse_args()
    # Paths given on the command line or in QOR_MODULE_PATH are relative to the directory the
    # example was started in: resolve them before changing into DIRECTORY.
    if os.sep in options.qor:
        options.qor = os.path.abspath(options.qor)
    if os.environ.get("QOR_MODULE_PATH"):
        os.environ["QOR_MODULE_PATH"] = os.pathsep.join(
            os.path.abspath(p) for p in os.environ["QOR_MODULE_PATH"].split(os.pathsep) if p)
    directory = os.path.abspath(options.dir)
    os.makedirs(directory, exist_ok=True)
    os.chdir(directory)  # the server's search path starts with its working directory
    with open("data_steps.qor", "w") as f:
        f.write(DATA_STEPS)
    done = subprocess.run([options.qor, "data_steps.qor"], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("the DATA steps failed:\n" + done.stderr[-2000:])

    risk = RiskClient(options.qor)
    try:
        build(risk, directory)
        members = run(risk, directory)
    finally:
        risk.close()
    print("%-8s %14s" % ("InstID", "Value"))
    prices = os.path.join(directory, "prices", "instvals.qor7bdat")
    for instrument, value in sorted(instrument_values(prices).items()):
        print("%-8s %14.6f" % (instrument, value))
    print("Output RES:", ", ".join(sorted(members)))
    print("%-10s %9s %14s %14s" % ("Cell", "Positions", "Value", "Exposure"))
    for cell, (positions, value, exposure) in sorted(summary_cells(members["SUMMARY"]).items()):
        print("%-10s %9d %14.6f %14.6f" % (cell, positions, value, exposure))


if __name__ == "__main__":
    main()
