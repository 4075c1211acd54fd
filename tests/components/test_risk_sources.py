"""The Risk component's transaction data, transaction sources, position filters, transaction
files, portfolio variables, variable values and file checks, driven through qor serve as a
client drives them, over the fixture environment of tests/fixtures/risk_component with the
portfolio data sets and instrument types of portfolio_fixture.qor. Counts are checked against
the data sets read with the client's reader; what a server stores is read back by a fresh
server or qor process. Standard library only.
Usage: test_risk_sources.py QOR CLIENT_DIR COMPONENT_TEST_DIR FIXTURE_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
sys.path.insert(0, sys.argv[3])
FIXTURE = sys.argv[4]
import qorclient  # noqa: E402
from risk_calls import Calls, request, result_list  # noqa: E402

TIMEOUT = 240


def tdata(name, memname, variables=(), fmt="Simple", classname="", extra=()):
    return request(("OBJTYPE", "TDATA"), ("NAME", name), ("FORMAT", fmt),
                   ("CLASSNAME", classname), *extra, ("MEMNAME", memname),
                   ("VARIABLES", [(None, [("NAME", n), ("VARNAME", c)]) for n, c in variables]))


def names_of(items):
    return [v for _, v in items]


class RiskSources(Calls, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The fixture is made once; each test works on a copy of it.
        cls.template = tempfile.mkdtemp(prefix="risksrc-fixture-")
        os.mkdir(os.path.join(cls.template, "qoruser"))
        shutil.copytree(os.path.join(FIXTURE, "paths"), os.path.join(cls.template, "paths"))
        for program in ("risk_fixture.qor", "portfolio_fixture.qor"):
            done = subprocess.run([QOR, "-set", "QORUSER", os.path.join(cls.template, "qoruser"),
                                   "--generic", os.path.join(FIXTURE, program)],
                                  cwd=cls.template, capture_output=True, text=True,
                                  timeout=TIMEOUT)
            assert done.returncode == 0, done.stderr[-3000:]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.template, True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="risksrc-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = os.getcwd()
        self.addCleanup(os.chdir, self.old)
        shutil.copytree(self.template, self.dir, dirs_exist_ok=True)
        os.chdir(self.dir)  # the servers' search path starts with their working directory
        self.profile = os.path.join(self.dir, "qoruser")

    def risk(self):
        client = qorclient.Client(command=[QOR, "serve", "-set", "QORUSER", self.profile],
                                  timeout=TIMEOUT)
        self.addCleanup(client.close)
        r = client.new("Risk")
        self.call_ok(r, "OpenEnvironment", "RFIX")
        return r

    def answer(self, risk, method, *args):
        a = risk.call(method, *args, log=True)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        return a

    def rows(self, member):
        variables, rows = qorclient.read_dataset(member + ".qor7bdat")
        names = [n.lower() for n, _, _ in variables]
        return [dict(zip(names, row)) for row in rows]

    def run_program(self, text):
        with open("program.qor", "w") as f:
            f.write(text)
        done = subprocess.run([QOR, "-set", "QORUSER", self.profile, "--generic", "program.qor"],
                              capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        return done.stdout + done.stderr

    def book(self, r):
        """The sources of the bonds and of all three layouts, and the filters F1 and F2."""
        self.call_ok(r, "SetTdataInfo", 0, tdata("BONDPOS", "bonds", [("notional", "notional"),
                                                                      ("rate", "rate")],
                                                 classname="bond"))
        self.call_ok(r, "SetTdataInfo", 0, tdata("QPOS", "quads", fmt="Quadratic"))
        self.call_ok(r, "SetTdataInfo", 0, tdata("FPOS", "flows", fmt="Cash Flow"))
        self.call_ok(r, "SetTsourceInfo", 0,
                     request(("NAME", "BOOK"), ("DATASETS", [(None, "BONDPOS")])))
        self.call_ok(r, "SetTsourceInfo", 0,
                     request(("NAME", "ALL"), ("DATASETS", [(None, "BONDPOS"), (None, "QPOS"),
                                                            (None, "FPOS")])))
        for name, where in (("F1", "notional > 0"), ("F2", "issuer = 'Acme'")):
            self.call_ok(r, "SetFilterInfo", 0,
                         request(("OBJTYPE", "FILTER"), ("NAME", name),
                                 ("FILTERS", [(None, where)])))

    def create(self, r, name, source, filters=(), path=None):
        return self.call_ok(r, "CreateSetTfileInfo", 0, request(*[(None, f) for f in filters]),
                            request(("NAME", name), ("PATH", self.dir if path is None else path),
                                    ("POSNAME", source)))

    # ---- Transaction data and sources ----

    def test_transaction_data_and_sources(self):
        r = self.risk()
        self.call_ok(r, "SetTsourceInfo", 0, request(("NAME", "SRC"), ("DATASETS", [])))
        # A mapping that names no variable refuses the definition (598/3191 says which) and
        # defines nothing; without it the source is defined.
        a = self.answer(r, "SetTdataInfo", 1,
                        tdata("BONDPOS", "bonds", [("notional", "notional"),
                                                   ("nosuch", "x"), ("rate", "rate")],
                              classname="bond", extra=[("LIBNAME", "kept")]))
        self.assertEqual(a.document.get("status"), 1.0, a.document)
        self.assertEqual([e for e in a.events if e.startswith("598/3191 ")],
                         ["598/3191 nosuch BONDPOS"])
        self.assertIn("[598/3191]", a.document.get("message"))
        self.assertNotIn("BONDPOS", [v.upper() for _, v in self.call_ok(r, "GetTdatasList") or []])
        self.call_ok(r, "SetTdataInfo", 1,
                     tdata("BONDPOS", "bonds", [("notional", "notional"), ("rate", "rate")],
                           classname="bond", extra=[("LIBNAME", "kept")]))
        info = self.call_ok(r, "GetTdataInfo", "bonDpos")
        self.assertEqual([(n, v) for n, v in info if n != "VARIABLES"],
                         [("OBJTYPE", "TDATA"), ("NAME", "BONDPOS"), ("FORMAT", "Simple"),
                          ("CLASSNAME", "bond"), ("MEMNAME", "bonds"), ("DATASET", "bonds"),
                          ("LOCATION", "")])
        self.assertEqual(info.get("VARIABLES"),
                         [(None, [("NAME", "notional"), ("VARNAME", "notional")]),
                          (None, [("NAME", "rate"), ("VARNAME", "rate")])])
        # DATASET and LOCATION from a path with and without an extension.
        for memname, dataset, location in (("/data/pos/bonds.qor7bdat", "bonds.qor7bdat",
                                            "/data/pos/"),
                                           ("/data/pos/bonds", "bonds", "/data/pos/")):
            self.call_ok(r, "SetTdataInfo", 0, tdata("PATHPOS", memname))
            info = self.call_ok(r, "GetTdataInfo", "PATHPOS")
            self.assertEqual((info.get("DATASET"), info.get("LOCATION").rstrip("/")),
                             (dataset, location.rstrip("/")), memname)
        self.call_ok(r, "SetTsourceInfo", 0,
                     request(("NAME", "SRC"), ("DATASETS", [(None, "BONDPOS")])))
        self.assertEqual(names_of(self.call_ok(r, "GetTdatasList")), ["BONDPOS", "PATHPOS"])
        self.assertEqual(names_of(self.call_ok(r, "GetTsourcesList")), ["SRC"])
        self.assertEqual(self.call_ok(r, "GetTsourceInfo", "SRC"),
                         [("OBJTYPE", "TSOURCE"), ("NAME", "SRC"),
                          ("DATASETS", [("BONDPOS", "BONDPOS")])])
        # Failures: one document each, status 1.
        for method, args, text in (
                ("GetTdataInfo", ("nosuch",), "ERROR: Can't find tdata nosuch."),
                ("DeleteTdata", ("nosuch",), "ERROR: Can't find transaction data nosuch."),
                ("GetTsourceInfo", ("nosuch",), "ERROR: Can't find tsource nosuch."),
                ("DeleteTsource", ("nosuch",), "Can't find tsource nosuch."),
                ("SetTdataInfo", (0, request(("FORMAT", "Simple"))), "ERROR: Error in input."),
                ("SetTdataInfo", (0, "<not a document"), "Invalid inputXML"),
                ("SetTsourceInfo", (0, request(("DATASETS", []))), "ERROR: Error in input."),
                ("SetTsourceInfo", (0, request(("NAME", "BAD"), ("DATASETS", [(None, "NONE")]))),
                 "ERROR: Error in setting tsource BAD.")):
            self.assertEqual(self.call_fails(r, method, *args), text, (method, args))
        # A fresh server has not loaded BONDPOS: its saved list comes back, LIBNAME included.
        info = self.call_ok(self.risk(), "GetTdataInfo", "BONDPOS")
        self.assertEqual(info.get("LIBNAME"), "kept")
        self.assertEqual(info.get("DATASET"), "bonds")
        self.call_ok(r, "DeleteTsource", "SRC")
        self.call_ok(r, "DeleteTdata", "PATHPOS")
        fresh = self.risk()
        self.assertEqual(names_of(self.call_ok(fresh, "GetTdatasList")), ["BONDPOS"])
        self.assertEqual(self.call_ok(fresh, "GetTsourcesList"), [])

    def test_templates(self):
        r = self.risk()
        cases = [("NewTdataInfo", "TDATA", ["NAME", "DESC", "FORMAT", "CLASSNAME", "LIBNAME",
                                            "MEMNAME", "VARIABLES"]),
                 ("NewTsourceInfo", "TSOURCE", ["NAME", "DESC", "DATASETS"]),
                 ("NewInputdsInfo", "INPUTDS", ["NAME", "DESC", "TYPE", "INTERVAL", "MEMNAME",
                                                "VARIABLES"])]
        for method, objtype, items in cases:
            got = self.call_ok(r, method)
            self.assertEqual(got[0], ("OBJTYPE", objtype), method)
            self.assertEqual([n for n, _ in got[1:]], items, method)
            self.assertEqual([v for _, v in got[1:]], [""] * (len(items) - 1) + [[]], method)

    def test_market_data_source_set_and_delete(self):
        r = self.risk()
        self.call_ok(r, "SetInputdsInfo", 0,
                     request(("OBJTYPE", "INPUTDS"), ("NAME", "CUR"), ("TYPE", "Current"),
                             ("INTERVAL", "DAY"), ("MEMNAME", "mkt"), ("VARIABLES", [])))
        self.assertIn("CUR", names_of(self.call_ok(r, "GetInputdsList")))
        self.assertEqual(self.call_fails(r, "SetInputdsInfo", 0, request(("TYPE", "Current"))),
                         "Error in input.")
        # An inherited source is not removed, and the call says so.
        self.assertIn("basemkt", names_of(self.call_ok(r, "GetInputdsList")))
        self.assertEqual(self.call_fails(r, "DeleteInputds", "basemkt"),
                         "ERROR: Cannot delete input data basemkt.")
        self.assertIn("basemkt", names_of(self.call_ok(self.risk(), "GetInputdsList")))
        self.call_ok(r, "DeleteInputds", "CUR")
        self.assertEqual(self.call_fails(r, "DeleteInputds", "CUR"), "Can't find input data CUR.")
        self.assertNotIn("CUR", names_of(self.call_ok(self.risk(), "GetInputdsList")))

    # ---- Position filters ----

    def test_position_filters(self):
        r = self.risk()
        a = self.answer(r, "GetFiltersList")
        self.assertEqual(result_list(a), [])
        self.assertIn('<L xsi:nil="true" />', a.text)
        self.assertEqual(self.call_fails(r, "SetFilterInfo", 0, request(("FILTERS", []))),
                         "ERROR: Error in input")
        self.call_ok(r, "SetFilterInfo", 0,
                     request(("NAME", "F1"), ("FILTERS", [(None, "notional > 0")])))
        self.call_ok(r, "SetFilterInfo", 0,
                     request(("NAME", "BAD"), ("FILTERS", [(None, "nosuch > 0")])))
        self.assertEqual(self.call_ok(r, "GetFilterInfo", "f1"),
                         [("OBJTYPE", "FILTER"), ("NAME", "F1"),
                          ("FILTERS", [("1", "notional > 0")])])
        self.assertEqual(sorted(names_of(self.call_ok(r, "GetFiltersList"))), ["BAD", "F1"])
        self.call_ok(r, "ValidateFilterInfo", request(("NAME", "F1")))
        # The stored text is checked, not the one the request sends.
        self.assertEqual(
            self.call_fails(r, "ValidateFilterInfo",
                            request(("NAME", "BAD"), ("FILTERS", [(None, "notional > 0")]))),
            "ERROR: Error in setting position filter BAD.")
        for method, args, text in (
                ("ValidateFilterInfo", (request(("NAME", "NONE")),),
                 "ERROR: Invalid position filter name."),
                ("ValidateFilterInfo", (request(("FILTERS", [])),), "ERROR: Error in input."),
                ("GetFilterInfo", ("NONE",), "ERROR: Can't find position filter NONE."),
                ("DeleteFilter", ("NONE",), "ERROR: Can't find position filter NONE.")):
            self.assertEqual(self.call_fails(r, method, *args), text, method)
        self.call_ok(r, "DeleteFilter", "BAD")
        self.assertEqual(names_of(self.call_ok(self.risk(), "GetFiltersList")), ["F1"])

    # ---- Transaction files ----

    def test_create_transaction_file_through_filters(self):
        r = self.risk()
        self.book(r)
        a = self.answer(r, "CreateSetTfileInfo", 0,
                        request((None, "F1"), (None, "F2"), (None, "F3")),
                        request(("NAME", "PF"), ("PATH", self.dir), ("POSNAME", "BOOK")))
        self.assertEqual(a.document.get("status"), 0.0, a.log[-3000:])
        self.assertIn("ERROR: Filter F3 not found.", a.log)
        got = result_list(a)
        # F1 or F2, counted independently from the data set.
        bonds = self.rows("bonds")
        kept = [b for b in bonds if (b["notional"] is not None and b["notional"] > 0)
                or b["issuer"] == "Acme"]
        self.assertEqual([(n, v) for n, v in got if n != "RESULTS"],
                         [("NAME", "PF"), ("PATH", self.dir), ("POSNAME", "BOOK")])
        self.assertEqual(got.get("RESULTS"),
                         [("N", float(len(kept))), ("TOTAL", float(len(bonds))),
                          ("NFILES", 1.0), ("NSELECT", float(len(kept)))])
        self.assertLess(len(kept), len(bonds))
        self.assertIn("PF", names_of(self.call_ok(r, "GetTfilesList")))
        info = self.call_ok(r, "GetTfileInfo", "PF")
        self.assertEqual((info.get("N"), info.get("POSNAME")), (float(len(kept)), "BOOK"))
        # The instruments of the file are the rows kept.
        listed = self.call_ok(r, "GetTfileTransList", "PF", request())
        self.assertEqual([n for n, _ in listed], [b["instid"] for b in kept])
        for (name, items), row in zip(listed, kept):
            self.assertEqual([n for n, _ in items[:3]], ["InstType", "InstID", "InstSource"])
            self.assertEqual([v for _, v in items[:3]], ["bond", row["instid"], "BONDPOS"])
            values = dict(items)
            self.assertEqual((values["notional"], values["rate"], values["issuer"]),
                             (row["notional"], row["rate"], row["issuer"]), name)
            self.assertNotIn("price", values)  # computed
        # A PATH that is given but empty means the environment's output directory.
        self.create(r, "PF2", "BOOK", path="")
        # Failures.
        for inp, text in (
                (request(("NAME", "X"), ("POSNAME", "BOOK")),
                 "ERROR: EPath needs to be specified for the transaction file."),
                (request(("NAME", "X"), ("PATH", self.dir)),
                 "ERROR: tsource needs to be specified for the transaction file."),
                (request(("NAME", "X"), ("PATH", os.path.join(self.dir, "none")),
                         ("POSNAME", "BOOK")),
                 "ERROR: The path %s does not exist." % os.path.join(self.dir, "none")),
                (request(("PATH", self.dir), ("POSNAME", "BOOK")), "ERROR: Error in input."),
                (request(("NAME", "X"), ("PATH", self.dir), ("POSNAME", "NONE")),
                 "ERROR: Can't find tsource  NONE.")):
            self.assertEqual(self.call_fails(r, "CreateSetTfileInfo", 0, request(), inp), text)
        # A fresh qor process prices the file the component made.
        os.mkdir("rows")
        self.run_program("libname envlib '.';\nlibname rows 'rows';\nproc rada;\n"
                         "  environment open=envlib.rfix;\n"
                         "  marketdata mkt file=envlib.mkt type=current;\n"
                         "  price portfolio=PF data=(mkt) date='15MAR2005'd outlib=rows;\nrun;\n")
        priced = {row["instid"]: row["value"] for row in self.rows("rows/instvals")}
        self.assertEqual(priced, {b["instid"]: 2 * b["notional"] for b in kept})
        # DeleteTfile removes the members and the object.
        members = [f for f in os.listdir(self.dir) if f.lower().startswith("pf.")
                   or f.lower().startswith("pfinfo.")]
        self.assertEqual(len(members), 2, os.listdir(self.dir))
        self.call_ok(r, "DeleteTfile", "PF")
        self.assertFalse([f for f in os.listdir(self.dir) if f in members])
        self.assertEqual(self.call_fails(r, "DeleteTfile", "PF"), "ERROR: Can't find tfile PF.")
        self.assertNotIn("PF", names_of(self.call_ok(self.risk(), "GetTfilesList")))

    def test_instruments_of_every_layout(self):
        r = self.risk()
        self.book(r)
        self.create(r, "PALL", "ALL")
        listed = dict(self.call_ok(r, "GetTfileTransList", "PALL", request()))
        self.assertEqual(sorted(listed), sorted(["B1", "B2", "B3", "B4", "B5", "Q1", "F1"]))
        quad = dict(listed["Q1"]).get("Quad_Value")
        self.assertIsNotNone(quad, listed["Q1"])
        q = dict(quad)
        self.assertEqual([n for n, _ in quad], ["DIMENSION", "MAX", "BASEVALUE", "NAMES",
                                                "CENTERS", "DELTAS", "GAMMAS"])
        self.assertEqual((q["DIMENSION"], q["BASEVALUE"]), (3.0, 100.0))
        self.assertEqual(sorted(names_of(q["NAMES"])), ["eur1y", "eur3m", "eurusd"])
        # The value row's centres and the delta row, in the file's order of the factors.
        centre = {"eur3m": 0.01, "eur1y": 0.02, "eurusd": 1.3}
        delta = {"eur3m": 10.0, "eur1y": 20.0, "eurusd": 30.0}
        self.assertEqual(names_of(q["CENTERS"]), [centre[n] for n in names_of(q["NAMES"])])
        self.assertEqual(names_of(q["DELTAS"]), [delta[n] for n in names_of(q["NAMES"])])
        # The GAMMA rows hold the whole symmetric matrix; GAMMAS is its lower triangle, row by
        # row, in the order of NAMES.
        gamma = {("eur3m", "eur3m"): 1.0, ("eur3m", "eur1y"): 2.0, ("eur1y", "eur1y"): 3.0,
                 ("eur3m", "eurusd"): 4.0, ("eur1y", "eurusd"): 5.0, ("eurusd", "eurusd"): 6.0}
        order = names_of(q["NAMES"])
        lower = [gamma.get((order[i], order[j]), gamma.get((order[j], order[i])))
                 for i in range(3) for j in range(i + 1)]
        self.assertEqual(names_of(q["GAMMAS"]), lower)
        flows = self.rows("flows")
        cash = dict(dict(listed["F1"])["Cash_Flows"])
        self.assertEqual(cash["DIMENSION"], float(len(flows)))
        self.assertEqual(names_of(cash["CURRENCIES"]), [f["_cfcur_"] for f in flows])
        self.assertEqual(names_of(cash["DATES"]), [f["_cfdate_"] for f in flows])
        self.assertEqual(names_of(cash["VALUES"]), [f["_cfamnt_"] for f in flows])
        self.assertEqual(cash["BASEVALUE"], flows[0]["_cfamnt_"])
        # Through F1 (notional > 0): the bonds of positive notional.
        listed = self.call_ok(r, "GetTfileTransList", "PALL", request((None, "F1")))
        self.assertEqual([n for n, _ in listed if n.startswith("B")],
                         [b["instid"] for b in self.rows("bonds")
                          if b["notional"] is not None and b["notional"] > 0])
        # Through a filter that no instrument passes: an empty list, status 0.
        self.call_ok(r, "SetFilterInfo", 0,
                     request(("NAME", "NONE"), ("FILTERS", [(None, "notional > 100000")])))
        self.assertEqual(self.call_ok(r, "GetTfileTransList", "PALL", request((None, "NONE"))), [])
        self.assertEqual(self.call_fails(r, "GetTfileTransList", "NOFILE", request()),
                         "ERROR: Can't find transaction file NOFILE.")

    # ---- Portfolio variables and values ----

    def test_variables_of_portfolio_data_sets(self):
        r = self.risk()
        factors = ["eur1y", "eur3m", "eurusd", "gbpusd"]
        # (format, requiredOptional, type, NUM, CHAR, ALL); None: not compared.
        cases = [
            ("Simple", "R", "", [], ["InstID", "InstType"], ["InstID", "InstType"]),
            ("Simple", "r", "bond", [], ["InstID"], ["InstID"]),
            ("Sparse", "O", "", [], [], []),
            ("Sparse", "R", "", ["_NValue_"], ["InstID", "InstType", "_CValue_", "_Name_",
                                               "_Type_"], None),
            ("Simple", "O", "bond", ["notional", "price", "rate"], ["issuer"],
             ["issuer", "notional", "price", "rate"]),
            ("Cash Flow", "R", "", ["_CFAMNT_", "_CFDATE_"], ["InstID", "InstType", "_CFCUR_"],
             ["InstID", "InstType", "_CFAMNT_", "_CFCUR_", "_CFDATE_"]),
            ("Quadratic", "R", "", ["_Value_"], ["InstID", "InstType", "_Name_", "_Type_"],
             ["InstID", "InstType", "_Name_", "_Type_", "_Value_"]),
        ]
        for fmt, flag, itype, num, char, alls in cases:
            got = self.call_ok(r, "GetVarsInPds", fmt, flag, itype)
            self.assertEqual([n for n, _ in got], ["NUM", "CHAR", "ALL"])
            g = dict(got)
            self.assertEqual(names_of(g["NUM"]), num, (fmt, flag, itype))
            self.assertEqual(names_of(g["CHAR"]), char, (fmt, flag, itype))
            if alls is not None:
                self.assertEqual(names_of(g["ALL"]), alls, (fmt, flag, itype))
        # Quadratic: the risk factors only among the optional variables, the curve left out.
        opt = names_of(dict(self.call_ok(r, "GetVarsInPds", "Quadratic", "O", ""))["NUM"])
        self.assertTrue(set(factors) <= set(opt), opt)
        self.assertNotIn("eurcurve", opt)
        self.assertNotIn("_date_", opt)
        req = names_of(dict(self.call_ok(r, "GetVarsInPds", "Quadratic", "R", ""))["ALL"])
        self.assertFalse(set(factors) & set(req))
        both = names_of(dict(self.call_ok(r, "GetVarsInPds", "Quadratic", "", ""))["ALL"])
        self.assertEqual(both, sorted(set(both)))
        self.assertTrue(set(req) | set(factors) <= set(both))
        self.assertEqual(self.call_fails(r, "GetVarsInPds", "Wide", "R", ""),
                         "Unknown format: Wide.")
        self.assertEqual(self.call_fails(r, "GetVarsInPds", "Simple", "R", "nosuch"),
                         "Cannot find instrument type nosuch.")

    def test_distinct_values_over_files(self):
        r = self.risk()
        for n in ("1", "2"):
            self.call_ok(r, "SetTdataInfo", 0, tdata("VPOS" + n, "vals" + n, classname="bond"))
            self.call_ok(r, "SetTsourceInfo", 0,
                         request(("NAME", "V" + n), ("DATASETS", [(None, "VPOS" + n)])))
            self.create(r, "T" + n, "V" + n)
        files = request((None, "T1"), (None, "T2"))
        # 3, 1, 3, missing and 2.
        self.assertEqual(names_of(self.call_ok(r, "GetTransVarValues", "notional", files)),
                         [1.0, 2.0, 3.0])
        # Zeta, empty, Alpha, Zeta and Mid.
        self.assertEqual(names_of(self.call_ok(r, "GetTransVarValues", "issuer", files)),
                         ["Alpha", "Mid", "Zeta"])
        self.assertEqual(names_of(self.call_ok(r, "GetTransVarValues", "InstID", files)),
                         ["V1", "V2", "V3", "V4", "W1"])
        for args, text in ((("notional", request((None, "T1"), (None, "NOFILE"))),
                            "Error in creating values list."),
                           (("nosuch", files), "Error in creating values list."),
                           (("notional", "<bad"), "Invalid XML of tfile list to read")):
            self.assertEqual(self.call_fails(r, "GetTransVarValues", *args), text)

    # ---- File checks ----

    def test_check_file(self):
        r = self.risk()
        with open("notes.txt", "w") as f:
            f.write("x\n")
        missing = "valid filename but the file doesn't exist"
        exists = " valid name and file exist."
        # (name, type, input/output, status, message)
        cases = [
            ("rfix", "", "I", 0, exists),
            ("rfix", "E", "I", 0, exists),
            ("nosuchcat", "e", "I", 2, missing + "."),
            ("rfix", "E", "O", 2, missing),  # an output name without library is WORK's
            ("work.nosuchcat", "E", "O", 2, missing),
            ("no such!", "E", "I", 1, "Invalid filename."),
            ("bonds", "D", "I", 0, exists),
            ("nosuchds", "D", "I", 2, ""),
            ("bonds", "data", "o", 2, missing),  # an output name without library is WORK's
            ("notes.txt", "F", "I", 0, exists),
            ("nothere.txt", "F", "I", 1, "ERROR: cannot find file nothere.txt. in search path"),
            (os.path.join(self.dir, "notes.txt"), "F", "O", 0, exists),
            (os.path.join(self.dir, "none.txt"), "F", "I", 1,
             "ERROR: cannot find file %s." % os.path.join(self.dir, "none.txt")),
        ]
        for name, kind, io, status, message in cases:
            a = self.answer(r, "CheckFile", name, kind, io, "")
            self.assertEqual((a.document.get("status"), a.document.get("message") or ""),
                             (float(status), message), (name, kind, io))
            self.assertIsNone(result_list(a))
        # Autosearch D and E change SEARCH for the call only.
        def search():
            return dict(dict(self.call_ok(r, "GetEnvOptions"))["SYSTEM"])["SEARCH"]
        before = search()
        for flag in ("D", "E", "d", "e"):
            self.answer(r, "CheckFile", "rfix", "E", "I", flag)
            self.assertEqual(search(), before, flag)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
