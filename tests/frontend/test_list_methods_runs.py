"""The list-method class's projects, pricing sets and transaction files driven through qor serve
as a window's client drives them, over the environment that tests/frontend/list_methods_runs.qor
builds: transaction files made and read back against the CSV dumps of the generated books,
prices against the closed forms (scipy), rates shown by PROC PRINT (golden listing) and a
project run against RUNPROJECT of the same project in a separate qor process.
Debian python3 with python3-scipy. Usage: test_list_methods_runs.py QOR CLIENT_DIR MODULE_DIR"""

import csv
import glob
import math
import os
import re
import shutil
import sys
import tempfile
import unittest

from scipy.stats import norm

import test_list_methods as base  # noqa: E402  (reads QOR, CLIENT_DIR and MODULE_DIR itself)

qorclient = base.qorclient
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "components"))
from risk_calls import masked_rows  # noqa: E402  (the Risk component tests' shared checks)
NONE = qorclient.NONE
HERE = os.path.dirname(os.path.abspath(__file__))
RUNDATE = 23450.0  # 15MAR2024 as a day count
RATE, SPOT, VOL = 0.03, 100.0, 0.2


def bond_price(face, coupon, years):
    pv = face * math.exp(-RATE * years)
    for t in range(1, int(years) + 1):
        pv += coupon * face * math.exp(-RATE * t)
    return pv


def call_price(strike, expiry):
    d1 = (math.log(SPOT / strike) + (RATE + VOL ** 2 / 2) * expiry) / (VOL * math.sqrt(expiry))
    d2 = d1 - VOL * math.sqrt(expiry)
    return SPOT * norm.cdf(d1) - strike * math.exp(-RATE * expiry) * norm.cdf(d2)


def read_csv(path):
    """The rows of a CSV dump, every field stripped of its blanks."""
    with open(path) as f:
        return [[v.strip() for v in fields] for fields in csv.reader(f)]


BOND_COLUMNS = ["instid", "desk", "region", "holding", "facevalue", "coupon", "maturity"]
CALL_COLUMNS = ["instid", "desk", "region", "holding", "strike", "expiry"]


def book(directory):
    """The generated rows of both sources, in the order of the portfolio source (bonds, then
    calls): (instrument type, source, {column: value})."""
    out = []
    for name, kind, columns in (("bonds", "bond", BOND_COLUMNS), ("calls", "call", CALL_COLUMNS)):
        for row in read_csv(os.path.join(directory, name + ".csv")):
            values = dict(zip(columns, row))
            for c in columns[3:]:
                values[c] = float(values[c])
            out.append((kind, name, values))
    return out


def datasets_of(directory):
    return {os.path.basename(p).split(".")[0].upper(): p
            for p in glob.glob(os.path.join(directory, "*.qor7bdat"))}


class ListMethodRuns(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="lmruns-")
        cls.old = os.getcwd()
        os.chdir(cls.dir)
        with open("rep1.qor", "w") as f:
            f.write("data _null_; run;\n")
        base.run_program(cls.dir, "list_methods_runs.qor")
        cls.rows = book(cls.dir)

    @classmethod
    def tearDownClass(cls):
        os.chdir(cls.old)
        shutil.rmtree(cls.dir, True)

    def setUp(self):
        os.chdir(self.dir)

    def server(self):
        client = qorclient.Client(command=[base.QOR, "serve"], timeout=base.TIMEOUT)
        self.addCleanup(client.close)
        lm = client.new("ListMethods")
        self.ok(lm, "rsoenvo", "RISKENV", NONE)
        return lm

    def call(self, lm, method, *args, log=False):
        return base.Reply(lm.call(method, *args, log=log))

    def ok(self, lm, method, *args, log=False):
        r = self.call(lm, method, *args, log=log)
        self.assertEqual((r.status, r.message, r.returned), (0, "", 0),
                         (method, r.answer.log[-3000:] if log else r.events))
        return r

    def absent_list(self, r):
        self.assertEqual((r.status, r.returned), (1, 1))
        self.assertTrue(any(e.startswith("598/117") for e in r.events), r.events)

    # ---- transaction files ----

    def create(self, lm, name, source, path="", filters=NONE):
        template = self.ok(lm, "rsotdfn", []).args[0]
        items = [(n, name if n == "NAME" else source if n == "POSNAME" else
                  path if n == "PATH" else v) for n, v in template]
        return self.call(lm, "rsotdfc", 0, filters, items)

    def test_transaction_files_are_made_read_back_and_deleted(self):
        lm = self.server()
        made = self.create(lm, "lmbook", "book")
        self.assertEqual((made.status, made.message, made.returned), (0, "", 0))
        results = made.args[2].get("RESULTS")
        self.assertEqual([n for n, _ in results], ["N", "TOTAL", "NFILES", "NSELECT"])
        self.assertEqual((results.get("N"), results.get("TOTAL")),
                         (float(len(self.rows)), float(len(self.rows))))

        # One sublist per instrument, in file order, named after its type; the system
        # variables first, then the type's variables (the computed accrued interest absent).
        got = self.ok(lm, "rsotdft", "lmbook", NONE, []).args[2]
        self.assertEqual(len(got), len(self.rows))
        for (name, items), (kind, source, values) in zip(got, self.rows):
            with self.subTest(instrument=values["instid"]):
                self.assertEqual(name.lower(), kind)
                names = [n.lower() for n, _ in items]
                self.assertEqual(names[:3], ["insttype", "instid", "instsource"])
                self.assertEqual((items[0][1].lower(), items[1][1], items[2][1].lower()),
                                 (kind, values["instid"], source))
                self.assertNotIn("accrued", names)
                listed = {n.lower(): v for n, v in items[3:]}
                self.assertEqual(listed, {c: values[c] for c in values if c != "instid"})
        blank = [items for _, items in got if items.get("region") == ""]
        self.assertEqual(len(blank), 3)  # BOND4, BOND8, BOND12: an empty text

        longs = self.ok(lm, "rsotdft", "lmbook", [(None, "longs"), (None, "nosuch")], [],
                        log=True)
        self.assertIn("ERROR: Filter nosuch not found.", longs.answer.log)
        self.assertEqual([items.get("InstID") for _, items in longs.args[2]],
                         [v["instid"] for _, _, v in self.rows if v["holding"] > 0])

        # A source with no instrument: the READ path's code and the text of 598/1830, and
        # still the counters.
        empty = self.create(lm, "lmempty", "empty")
        self.assertEqual(empty.status, -1)
        self.assertEqual(empty.message, "WARNING: Portfolio file lmempty is empty and is deleted.")
        self.assertEqual(empty.args[2].get("RESULTS").get("N"), 0.0)
        # A PATH that does not exist: its text, nothing read.
        missing = self.create(lm, "lmmissing", "book", path=os.path.join(self.dir, "no", "dir"))
        self.assertEqual((missing.status, missing.message),
                         (1, "ERROR: path %s does not exist." % os.path.join(self.dir, "no", "dir")))
        self.assertIsNone(missing.args[2].get("RESULTS"))
        for source, message in (("nosuch", "Can't find tsource  nosuch."),):
            r = self.create(lm, "lmx", source)
            self.assertEqual((r.status, r.message), (1, message))
        r = self.call(lm, "rsotdfc", 0, NONE, [("OBJTYPE", "TFILE"), ("PATH", "")])
        self.assertEqual((r.status, r.message), (1, "Error in input."))
        r = self.call(lm, "rsotdfc", 0, NONE, [("OBJTYPE", "TFILE"), ("NAME", "x")])
        self.assertEqual((r.status, r.message),
                         (1, "Path needs to be specified for the transaction file."))
        r = self.call(lm, "rsotdfc", 0, NONE, [("OBJTYPE", "TFILE"), ("NAME", "x"),
                                               ("PATH", "")])
        self.assertEqual((r.status, r.message),
                         (1, "tsource needs to be specified for thetransaction file."))

        names = [v for _, v in self.ok(lm, "rsotdfl", []).args[0]]
        self.assertIn("lmbook", names)
        self.assertNotIn("lmempty", names)
        self.assertNotIn("lmmissing", names)
        info = self.ok(lm, "rsotdfg", "lmbook", []).args[1]
        self.assertEqual((info.get("OBJTYPE"), info.get("NAME")), ("TFILE", "lmbook"))
        for method, args, message in (
                ("rsotdft", ("nosuch", NONE, NONE), "Can't find transaction file nosuch."),
                ("rsotdfg", ("nosuch", NONE), "Can't find tfile nosuch."),
                ("rsotdff", ("nosuch",), "Can't find tfile nosuch.")):
            with self.subTest(method=method):
                r = self.call(lm, method, *args)
                self.assertEqual((r.status, r.message, r.returned), (1, message, 0))
        self.absent_list(self.call(lm, "rsotdft", "lmbook", NONE, NONE))
        self.ok(lm, "rsotdff", "lmbook")
        self.assertNotIn("lmbook", [v for _, v in self.ok(lm, "rsotdfl", []).args[0]])
        r = self.call(lm, "rsotdft", "lmbook", NONE, [])
        self.assertEqual(r.message, "Can't find transaction file lmbook.")

    # ---- pricing runs ----

    def test_prices_equal_the_closed_forms(self):
        lm = self.server()
        comp = os.path.join(self.dir, "prices")
        os.makedirs(comp, exist_ok=True)
        priced = self.ok(lm, "rsoprep", [
            ("TFILE", "book"), ("DATA", "today"), ("DATE", RUNDATE), ("OUTPATH", comp),
            ("OUT", "lm"), ("RFTRANS", [(None, "rt1"), (None, "")]),
            ("FILTERS", [(None, "nosuchfilter")])], log=True)
        self.assertEqual(priced.answer.log.count("Portfolio filter nosuchfilter not found."), 1)
        variables, rows = qorclient.read_dataset(os.path.join(comp, "lm", "instvals.qor7bdat"))
        at = [n for n, _, _ in variables]
        got = {row[at.index("InstID")]: row[at.index("Value")] for row in rows}
        expected = {}
        for kind, _, v in self.rows:
            price = (bond_price(v["facevalue"], v["coupon"], v["maturity"]) if kind == "bond"
                     else call_price(v["strike"], v["expiry"]))
            expected[v["instid"]] = v["holding"] * price
        self.assertEqual(sorted(got), sorted(expected))
        for name, value in expected.items():
            with self.subTest(instrument=name):
                self.assertLessEqual(abs(got[name] - value), 1e-10 * abs(value))

        # A name of RFTRANS that is no pricing set stops before the driver: no output.
        cases = [
            ([("TFILE", "book"), ("OUTPATH", comp), ("OUT", "bad"),
              ("RFTRANS", [(None, "rt1"), (None, "trid")])],
             "ERROR: Cannot find risk factor transformation set trid."),
            ([("TFILE", "book"), ("PROJECTMETHOD", [(None, "nosuch")])],
             "ERROR: Cannot find project method nosuch."),
            ([("DATA", "today")], "ERROR: No transaction file given for PRICE."),
            ([("TFILE", "nosuch")], "ERROR: cannot find transactions file nosuch."),
        ]
        for items, message in cases:
            with self.subTest(items=items):
                r = self.call(lm, "rsoprep", items)
                self.assertEqual((r.status, r.message, r.returned), (1, message, 0))
        self.assertFalse(os.path.exists(os.path.join(comp, "bad")))
        r = self.call(lm, "rsoprer", [("RFTRANS", [(None, "nosuch")])])
        self.assertEqual((r.status, r.message),
                         (1, "ERROR: Cannot find risk factor transformation set nosuch."))
        for method in ("rsoprep", "rsoprer"):
            self.absent_list(self.call(lm, method, NONE))

    def test_rates_print_as_getrates_writes_them(self):
        lm = self.server()
        self.ok(lm, "rsoprer", [("RFTRANS", [(None, "rt1")]), ("DATA", "today"),
                                ("DATE", RUNDATE), ("OUT", "lmrates"), ("OUTPATH", self.dir),
                                ("OUTLIB", " ignored")])
        listing = base.run_program(self.dir, "list_methods_rates.qor")
        golden = os.path.join(HERE, "list_methods_rates.lst")
        if os.environ.get("QOR_UPDATE_GOLDEN"):
            with open(golden, "w") as f:
                f.write(listing)
        with open(golden) as f:
            self.assertEqual(listing, f.read())

    # ---- the project run ----

    def test_project_run_makes_the_run_that_runproject_makes(self):
        lm = self.server()
        comp = os.path.join(self.dir, "comp")
        os.makedirs(comp, exist_ok=True)
        run = self.ok(lm, "rsoprjx", [("PROJECT", "risk"), ("OUT", "res"), ("OUTPATH", comp),
                                      ("RUNREPORT", 1.0)], [], log=True)
        self.assertIn("Project risk execution completed.", run.answer.log)
        self.assertEqual([(n, os.path.realpath(v)) for n, v in run.args[1]],
                         [(None, os.path.realpath(os.path.join(self.dir, "rep1.qor")))])
        with open("runproject.qor", "w") as f:
            f.write("libname envlib '.';\nproc rada;\n  environment open=envlib.riskenv;\n"
                    "  runproject risk out=res outpath='batch';\nrun;\n")
        os.makedirs("batch", exist_ok=True)
        base.run_program(self.dir, os.path.join(self.dir, "runproject.qor"))
        ours, theirs = datasets_of(os.path.join(comp, "res")), datasets_of("batch/res")
        self.assertTrue(theirs)
        self.assertEqual(sorted(ours), sorted(theirs))
        for member in ours:
            with self.subTest(member=member):
                self.assertEqual(masked_rows(ours[member]), masked_rows(theirs[member]))

        # The contents of the run's output: the result data sets it wrote, with their labels, and
        # the property lists the run stored with its library.
        contents = self.ok(lm, "rsooutt", "res", []).args[1]
        listed = {n.strip().upper() for n, _ in contents.get("DATASET")}
        self.assertEqual(listed, {"SUMMARY"}, (contents, sorted(ours)))
        self.assertEqual(contents.get("REPORTS"), [("res", "rep1")])
        self.assertTrue(listed <= {m.upper() for m in ours}, (listed, sorted(ours)))
        self.assertTrue(all(v for _, v in contents.get("DATASET")), contents.get("DATASET"))
        libref = contents.get("LIBNAME")
        for slot in (197, 198, 199):
            with self.subTest(slot=slot):
                self.assertTrue(self.ok(lm, slot, libref, []).args[1])
        # A project report that no longer exists is warned about and left out.
        self.ok(lm, "rsorepf", "rep1")
        again = self.ok(lm, "rsooutt", "res", [], log=True)
        self.assertEqual(again.args[1].get("REPORTS"), [])
        self.assertIn("Report rep1 in project risk cannot be found.", again.answer.log)

        # RUNREPORT 0.9 counts as 0: no paths; a run list without PROJECT finds no project.
        quiet = self.ok(lm, "rsoprjx", [("PROJECT", "risk"), ("OUT", "quiet"),
                                        ("OUTPATH", comp), ("RUNREPORT", 0.9)], [])
        self.assertEqual(quiet.args[1], [])
        self.ok(lm, "rsoprjx", [("PROJECT", "risk"), ("OUT", "noreturn"), ("OUTPATH", comp),
                                ("RUNREPORT", 1.0)], NONE)
        r = self.call(lm, "rsoprjx", [("OUT", "x")], [])
        self.assertEqual((r.status, r.message, r.returned),
                         (1, "ERROR: cannot find project .", 0))
        r = self.call(lm, "rsoprjx", [("PROJECT", "risk"), ("OUT", "nodata"),
                                      ("INPUTDATA", "nosuchdata")], [])
        self.assertEqual((r.status, r.message), (1, "ERROR: Unable to execute project risk."))

    # ---- the object families ----

    def test_objects_of_an_inherited_environment_are_not_deleted(self):
        lm = self.server()
        self.ok(lm, "rsoenvn", [("NAME", "CHILD"), ("INHERIT", [(None, "RISKENV")])])
        for method, name, message in (
                ("rsoprjf", "risk", "ERROR: fail to delete project risk."),
                ("rsoprsf", "rt1", "ERROR: fail to delete pricing set rt1."),
                ("rsotdff", "book", "ERROR: fail to delete tfile book.")):
            with self.subTest(method=method):
                r = self.call(lm, method, name)
                self.assertEqual((r.status, r.message, r.returned), (1, message, 0))
        self.assertIn("risk", [v for _, v in self.ok(lm, "rsoprjl", []).args[0]])
        self.assertIn("rt1", [v for _, v in self.ok(lm, "rsoprsl", []).args[0]])
        self.assertIn("book", [v for _, v in self.ok(lm, "rsotdfl", []).args[0]])
        self.assertTrue(glob.glob(os.path.join(self.dir, "**", "book.*"), recursive=True))
        self.ok(lm, "rsotdft", "book", NONE, [])

    def test_projects_pricing_sets_and_tfiles_as_lists(self):
        lm = self.server()
        template = self.ok(lm, "rsoprjn", []).args[0]
        self.assertEqual([n for n, _ in template], [
            "OBJTYPE", "NAME", "DESC", "TRANSFILE", "STATISTICS", "NETSET", "FILTERS", "PRSLIST",
            "ANALYSIS", "OUT", "OUTPATH", "OUTLIB", "REPORTS", "OPTIONS", "NUMERAIRE",
            "CROSSCLASS", "MODELS", "INPUTDATA"])
        self.assertEqual([n for n, _ in template.get("OPTIONS")], ["ANALYSIS", "OUTPUT", "SYSTEM"])

        saved = self.ok(lm, "rsoprjg", "risk", []).args[1]
        made = [(n, "lmproj" if n == "NAME" else v) for n, v in saved
                if n not in ("VERSION", "PROPERTIES", "SECURITIES")]
        self.ok(lm, "rsoprjs", 0, made)
        got = self.ok(lm, "rsoprjg", "lmproj", []).args[1]
        self.assertEqual((got.get("OBJTYPE"), got.get("NAME"), got.get("ANALYSIS")),
                         ("PROJECT", "lmproj", [(None, "exposure")]))
        self.assertIn("lmproj", [v for _, v in self.ok(lm, "rsoprjl", []).args[0]])
        r = self.call(lm, "rsoprjs", 0, [("OBJTYPE", "PROJECT"), ("DESC", "x")])
        self.assertEqual((r.status, r.message), (1, "Project name not defined."))
        r = self.call(lm, "rsoprjs", 0, [("OBJTYPE", "PRATESET"), ("NAME", "x")])
        self.assertEqual((r.status, r.returned), (1, 1))
        self.ok(lm, "rsoprjf", "lmproj")
        for method, args, message in (
                ("rsoprjf", ("lmproj",),
                 "Project lmproj cannot be found. Unsuccessful delete attempt."),
                ("rsoprjg", ("lmproj", []), "ERROR: cannot find project lmproj."),
                ("rsoprsf", ("nosuch",),
                 "Pricing set nosuch cannot be found. Unsuccessful delete attempt."),
                ("rsoprsg", ("nosuch", []), "ERROR: cannot find price rate set nosuch.")):
            with self.subTest(method=method):
                r = self.call(lm, method, *args)
                self.assertEqual((r.status, r.message, r.returned), (1, message, 0))

        prs = self.ok(lm, "rsoprsn", [("KEEP", "me")]).args[0]
        self.assertEqual([n for n, _ in prs], ["KEEP", "OBJTYPE", "NAME", "DESC", "PRS"])
        rt1 = self.ok(lm, "rsoprsg", "rt1", []).args[1]
        self.assertEqual((rt1.get("OBJTYPE"), rt1.get("NAME")), ("PRATESET", "rt1"))
        copy = [(n, "lmprs" if n == "NAME" else v) for n, v in rt1
                if n not in ("VERSION", "PROPERTIES", "SECURITIES")]
        self.ok(lm, "rsoprss", 0, copy)
        self.assertEqual(sorted(v for _, v in self.ok(lm, "rsoprsl", []).args[0]),
                         ["lmprs", "rt1"])
        r = self.call(lm, "rsoprss", 0, [("OBJTYPE", "PRATESET"), ("DESC", "x")])
        self.assertEqual((r.status, r.message), (1, "Price rate set name not defined."))
        self.ok(lm, "rsoprsf", "lmprs")
        self.assertEqual([v for _, v in self.ok(lm, "rsoprsl", []).args[0]], ["rt1"])

        factors = self.ok(lm, "rsoprlv", [("OLD", 1.0)]).args[0]
        self.assertEqual(sorted(v for _, v in factors), ["_date_", "rate", "sigma", "spot"])
        numeric = self.ok(lm, "rsoprrv", "n", []).args[1]
        self.assertEqual(sorted(v for _, v in numeric), ["rate", "sigma", "spot"])
        self.assertEqual({n for n, _ in numeric}, {"Numeric"})
        self.assertEqual(self.ok(lm, "rsoprrv", "", []).args[1], factors)
        self.assertEqual(self.ok(lm, "rsoprrv", "C", []).args[1], [])
        self.assertEqual(self.ok(lm, "rsoprsm", [("OLD", 1.0)]).args[0], [])

        # Report entries: the environment of a four-level entry name, and the entry names
        # of a list of reports (the walk ends at the first item that is no sublist).
        current = [v for n, v in self.ok(lm, "rsoenvl", [], NONE).args[0] if n == "CURRENT_ENV"]
        entry = current[0] + ".rep1.RISKREPORT"
        described = self.ok(lm, "rsoppir", entry, "rep1", []).args[2]
        self.assertEqual(described, [("NAME", "rep1"), ("PATH", self.dir),
                                     ("ENVNAME", "RISKENV"), ("ENTRY", "rep1"),
                                     ("EXT", "RISKREPORT")])
        r = self.call(lm, "rsoppir", "NOLIB.NOENV.rep1.RISKREPORT", "rep1", [])
        self.assertEqual((r.status, r.message), (1, "ERROR: cannot locate path for rep1."))
        r = self.call(lm, "rsoppir", "a.b", "rep1", [])
        self.assertEqual((r.status, r.message), (1, "ERROR: fail to make list for report rep1."))
        self.absent_list(self.call(lm, "rsoppir", entry, "rep1", NONE))
        entries = self.ok(lm, "rsopcrl", [(None, described), ("TEXT", "stop"),
                                          (None, described)], []).args[1]
        self.assertEqual(len(entries), 1)
        name, value = entries[0]
        self.assertEqual(value, "rep1")
        self.assertEqual(name.split(".")[1:], ["RISKENV", "rep1", "RISKREPORT"])
        self.absent_list(self.call(lm, "rsopcrl", [], NONE))

        tfile = self.ok(lm, "rsotdfn", [("KEEP", 1.0)]).args[0]
        self.assertEqual([n for n, _ in tfile], [
            "KEEP", "OBJTYPE", "NAME", "DESC", "FILENAME", "INFONAME", "NTYPES", "NVALLIST",
            "POSNAME", "DATETIME", "PATH"])
        r = self.call(lm, "rsotdfs", 0, [("OBJTYPE", "TFILE"), ("DESC", "x")])
        self.assertEqual((r.status, r.message), (1, "Error in input."))
        r = self.call(lm, "rsotdfs", 0, [("OBJTYPE", "PROJECT"), ("NAME", "x")])
        self.assertEqual((r.status, r.returned), (1, 1))
        for method in ("rsoprsn", "rsotdfn"):
            with self.subTest(method=method):
                self.absent_list(self.call(lm, method, NONE))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
