"""The Risk component's projects, analyses, runs, prices, rates and outputs driven through
qor serve as a client drives them, against what procedure RADA's RUNPROJECT, PRICE and GETRATES
write for the same environment in a fresh qor process. The environment is the risk example's
(examples/risk.qor): its DATA steps, PROC COMPILE and RADA definitions, run into a library.
Standard library only. Usage: test_risk_runs.py QOR CLIENT_DIR REFERENCE"""

import glob
import os
import shutil
import sys
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
REFERENCE = sys.argv[3]
import qorclient  # noqa: E402
from risk_calls import Calls, masked_rows, names, request, result_list, risk_reference  # noqa: E402,E501

TIMEOUT = 300
RUNDATE = 23450.0  # 15MAR2024 as a day count

# The risk example's book, market, methods and project in library envlib, with a project method,
# a transformation set, two batch reports and a second project that names them.
SETUP = """
libname envlib '.';
data envlib.bonds;
  length instid $8 desk $1 region $1;
  input instid $ desk $ region $ holding facevalue coupon maturity;
  datalines;
BOND1 A E 10 100 0.05 3
BOND2 B U 5 1000 0.02 5
BOND3 A U 20 100 0.07 10
;
data envlib.calls;
  length instid $8 desk $1 region $1;
  input instid $ desk $ region $ holding strike expiry;
  datalines;
CALL1 A E 100 95 0.5
CALL2 B E 50 110 2
CALL3 B U -30 100 1
;
data envlib.market;
  rate = 0.03;
  spot = 100;
  sigma = 0.2;
run;
proc rada;
  environment new=envlib.riskenv desc='A first priced portfolio';
  environment save;
run;
proc compile outlib=envlib.riskenv;
  method bondprc kind=price desc='Fixed-rate bond with annual coupons';
    beginblock main;
      pv = facevalue * exp(-rate * maturity);
      do t = 1 to maturity;
        pv = pv + coupon * facevalue * exp(-rate * t);
      end;
      _value_ = pv;
    endblock;
  endmethod;
  method callprc kind=price desc='European call (Black-Scholes)';
    beginblock main;
      d1 = (log(spot / strike) + (rate + sigma**2 / 2) * expiry) / (sigma * sqrt(expiry));
      d2 = d1 - sigma * sqrt(expiry);
      _value_ = spot * probnorm(d1) - strike * exp(-rate * expiry) * probnorm(d2);
    endblock;
  endmethod;
  method pmeth kind=project desc='A project method';
    beginblock main;
      x = 1;
    endblock;
  endmethod;
  method trid kind=trans desc='Leaves the rate as it is';
    beginblock main;
      rate = rate;
    endblock;
  endmethod;
run;
proc rada;
  environment open=envlib.riskenv;
  declare rfvars=(rate num var label='Zero rate', spot num var label='Spot',
                  sigma num var label='Volatility of the spot')
          instvars=(facevalue num var label='Face value', coupon num var label='Coupon rate',
                    maturity num var label='Years to maturity', strike num var label='Strike',
                    expiry num var label='Years to expiry', desk char 1 var label='Desk',
                    region char 1 var label='Region');
  instrument bond variables=(holding desk region facevalue coupon maturity)
             methods=(price bondprc);
  instrument call variables=(holding desk region strike expiry) methods=(price callprc);
  instdata bonds file=envlib.bonds format=simple type=bond;
  instdata calls file=envlib.calls format=simple type=call;
  sources book bonds calls;
  read sources=book out=book;
  sources bondsrc bonds;
  read sources=bondsrc out=bondbook;
  marketdata today file=market type=current;
  crossclass deskregion (desk) (region);
  curexposure exposure;
  rftrans rt1 trid;
  report rep1 file='rep1.qor' type=batch;
  report rep2 file='rep2.qor' type=batch;
  project risk portfolio=book analysis=(exposure) crossclass=deskregion data=(today)
          rundate='15MAR2024'd;
  project risk2 portfolio=book analysis=(exposure) crossclass=deskregion data=(today)
          rundate='15MAR2024'd reports=(rep1 rep2 nosuchrep);
  environment save;
run;
"""


def datasets_of(directory):
    """The data sets and views of a directory: {member name: file name}."""
    found = {}
    for path in glob.glob(os.path.join(directory, "*.qor7bdat")) + glob.glob(
            os.path.join(directory, "*.qor7bvew")):
        found[os.path.basename(path).split(".")[0].upper()] = path
    return found


def reference_cells():
    """The cells of examples/risk_reference.txt: {cell: (positions, value, exposure)}, and the
    values by instrument."""
    values, cells = risk_reference(REFERENCE)
    return cells, values


def summary_cells(path):
    """SUMMARY's rows by cell as the example names them: (NInst, MtM, Exposure)."""
    variables, rows = qorclient.read_dataset(path)
    at = {n: i for i, (n, _, _) in enumerate(variables)}
    cells = {}
    for row in rows:
        desk, region = row[at["desk"]], row[at["region"]]
        cell = ("DESK_" + desk if desk != "+" else "REGION_" + region if region != "+"
                else "BOOK")
        cells[cell] = (row[at["NInst"]], row[at["MtM"]], row[at["Exposure"]])
    return cells


class RiskRuns(Calls, unittest.TestCase):
    def setUp(self):
        self.enter_directory("riskruns-")
        for report in ("rep1", "rep2"):
            with open(report + ".qor", "w") as f:
                f.write("data _null_; run;\n")
        self.run_program(SETUP)

    def run_program(self, text):
        return self.run_qor(QOR, text, TIMEOUT)

    def rada(self, statements):
        return self.run_program("libname envlib '.';\nproc rada;\n"
                                "  environment open=envlib.riskenv;\n" + statements + "\nrun;\n")

    def risk(self):
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        r = client.new("Risk")
        self.call_ok(r, "OpenEnvironment", "RISKENV")
        return r

    def assert_same_datasets(self, mine, theirs):
        """Every data set of two output directories, row for row."""
        ours, others = datasets_of(mine), datasets_of(theirs)
        self.assertTrue(others)
        self.assertEqual(sorted(ours), sorted(others))
        for member in ours:
            with self.subTest(member=member):
                self.assertEqual(masked_rows(ours[member]), masked_rows(others[member]))

    def test_run_project_makes_the_run_that_runproject_makes(self):
        os.mkdir("comp")
        os.mkdir("batch")
        r = self.risk()
        answer = r.call("RunProject", request(("PROJECT", "risk"), ("OUT", "res"),
                                              ("OUTPATH", os.path.abspath("comp"))),
                        request(), log=True)
        self.assertEqual(answer.document.get("status"), 0.0, answer.log[-3000:])
        self.assertEqual(result_list(answer), [])
        self.assertIn("Project risk execution completed.", answer.log)
        self.rada("  runproject risk out=res outpath='batch';")
        self.assert_same_datasets("comp/res", "batch/res")

        cells, _ = reference_cells()
        got = summary_cells("comp/res/summary.qor7bdat")
        self.assertEqual(sorted(got), sorted(cells))
        for cell, (positions, value, exposure) in cells.items():
            with self.subTest(cell=cell):
                self.assertEqual(got[cell][0], positions)
                self.assertAlmostEqual(got[cell][1], value, places=5)
                self.assertAlmostEqual(got[cell][2], exposure, places=5)

        # PORTFOLIO stands for the project's portfolio, as RUNPROJECT's PORTFOLIO=; a currency
        # of four letters passes its first three.
        self.call_ok(r, "RunProject", request(("PROJECT", "risk"), ("OUT", "bonds"),
                                              ("OUTPATH", os.path.abspath("comp")),
                                              ("PORTFOLIO", "bondbook"), ("CURRENCY", "USDX"),
                                              ("DATE", RUNDATE)), request())
        self.rada("  runproject risk out=bonds outpath='batch' portfolio=(bondbook) "
                  "currency=USD date='15MAR2024'd;")
        self.assert_same_datasets("comp/bonds", "batch/bonds")
        _, values = reference_cells()
        book = summary_cells("comp/bonds/summary.qor7bdat")["BOOK"]
        self.assertEqual(book[0], 3.0)
        self.assertAlmostEqual(book[1], values["BOND1"] + values["BOND2"] + values["BOND3"], 5)

    def test_run_requests_and_reports(self):
        r = self.risk()
        reports = request(("KEEP", "first"), ("ALSO", 2.0))
        cases = [
            # inputXML, reportsXML, message (None: success), output written
            (request(("PROJECT", "risk"), ("OUT", "bad")), "<not xml", "Invalid inputXML", False),
            ("<not xml", reports, "Invalid inputXML", False),
            (request(("PROJECT", "nosuch"), ("OUT", "none")), reports,
             "ERROR: cannot find project nosuch.", False),
            (request(("PROJECT", "risk"), ("OUT", "nodata"), ("INPUTDATA", "nosuchdata")),
             reports, "ERROR: Unable to execute project risk.", None),
        ]
        for input_xml, reports_xml, message, written in cases:
            with self.subTest(input=input_xml[-60:], reports=reports_xml[-40:]):
                self.assertEqual(self.call_fails(r, "RunProject", input_xml, reports_xml),
                                 message)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "riskenv", "bad")))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "riskenv", "none")))

        # Without RUNREPORT the answer is the reportsXML items; with it the paths of the
        # project's batch reports follow (an unknown report name is skipped).
        got = self.call_ok(r, "RunProject", request(("PROJECT", "risk2"), ("OUT", "plain")),
                           reports)
        self.assertEqual(got, [("KEEP", "first"), ("ALSO", 2.0)])
        got = self.call_ok(r, "RunProject", request(("PROJECT", "risk2"), ("OUT", "withrep"),
                                                    ("RUNREPORT", 1.7)), reports)
        self.assertEqual(got[:2], [("KEEP", "first"), ("ALSO", 2.0)])
        self.assertEqual([os.path.basename(v) for n, v in got[2:]], ["rep1.qor", "rep2.qor"])
        self.assertEqual([n for n, _ in got[2:]], [None, None])
        self.assertEqual([os.path.realpath(v) for _, v in got[2:]],
                         [os.path.realpath(os.path.join(self.dir, f))
                          for f in ("rep1.qor", "rep2.qor")])

    def test_prices_and_rates_equal_price_and_getrates(self):
        os.mkdir("comp")
        os.mkdir("batch")
        r = self.risk()
        comp = os.path.abspath("comp")
        priced = r.call("GetPrices", request(
            ("TFILE", "book"), ("DATA", "today"), ("DATE", RUNDATE), ("OUTPATH", comp),
            ("FILTERS", [(None, "nosuchfilter")]), ("RFTRANS", [(None, "rt1")]),
            ("PROJECTMETHOD", [(None, "pmeth")])), log=True)
        # The unknown filter is left out and the book priced; the error fails the call.
        self.assertEqual((priced.document.get("status"), result_list(priced)), (1.0, None),
                         priced.log[-3000:])
        self.assertIn("Unable to price transactions file book.", priced.document.get("message"))
        self.assertIn("Portfolio filter nosuchfilter not found.", priced.log)
        self.call_ok(r, "GetRates", request(
            ("RFTRANS", [(None, "rt1")]), ("PROJECTMETHOD", [(None, "pmeth")]),
            ("DATA", "today"), ("DATE", RUNDATE), ("OUTPATH", comp), ("OUT", "rates")))
        self.rada("  price portfolio=book data=(today) date='15MAR2024'd outpath='batch' "
                  "rftrans=(rt1) projectmethods=(pmeth);\n"
                  "  getrates rftrans=(rt1) projectmethods=(pmeth) data=(today) "
                  "date='15MAR2024'd outpath='batch' out=rates;")
        self.assert_same_datasets("comp/MarkToMarket", "batch/MarkToMarket")
        self.assert_same_datasets("comp/rates", "batch/rates")
        _, values = reference_cells()
        variables, rows = qorclient.read_dataset("comp/MarkToMarket/instvals.qor7bdat")
        at = [n for n, _, _ in variables]
        self.assertEqual({row[at.index("InstID")]: round(row[at.index("Value")], 6)
                          for row in rows}, {k: round(v, 6) for k, v in values.items()})

        cases = [
            ("GetPrices", [("TFILE", "book"), ("RFTRANS", [(None, "rt1"), (None, "nosuch")])],
             "ERROR: Cannot find risk factor transformation set nosuch."),
            ("GetPrices", [("TFILE", "book"), ("PROJECTMETHOD", [(None, "nosuch")])],
             "ERROR: Cannot find project method nosuch."),
            ("GetPrices", [("DATA", "today")], "ERROR: No transaction file given for PRICE."),
            ("GetPrices", [("TFILE", "nosuch")], "ERROR: cannot find transactions file nosuch."),
            ("GetRates", [("PROJECTMETHOD", [])], "ERROR: Cannot find RFTRANS in the input XML"),
            ("GetRates", [("RFTRANS", [(None, "rt1")])],
             "ERROR: Cannot find PROJECTMETHOD in the input XML"),
            ("GetRates", [("RFTRANS", [(None, "rt1"), (None, "nosuch")]), ("PROJECTMETHOD", [])],
             "ERROR: Cannot find risk factor transformation set nosuch."),
            ("GetRates", [("RFTRANS", []), ("PROJECTMETHOD", [(None, "rt1")])],
             "ERROR: Cannot find project method rt1."),
            ("GetRates", "<bad", "Invalid inputXML"),
        ]
        for method, items, message in cases:
            with self.subTest(method=method, items=items):
                xml = items if isinstance(items, str) else request(*items)
                self.assertEqual(self.call_fails(r, method, xml), message)
        # GetPrices takes the request that GetRates refuses for its missing PROJECTMETHOD; an
        # OUTLIB that begins with a blank names no library.
        self.call_ok(r, "GetPrices", request(("TFILE", "book"), ("RFTRANS", [(None, "rt1")]),
                                             ("DATA", "today"), ("OUTPATH", comp),
                                             ("OUT", "again"), ("OUTLIB", " envlib")))
        self.assertTrue(os.path.exists("comp/again/instvals.qor7bdat"))

    def test_projects_and_analyses(self):
        r = self.risk()
        template = self.call_ok(r, "NewProjectInfo")
        self.assertEqual(names(template), [
            "OBJTYPE", "NAME", "DESC", "TRANSFILE", "STATISTICS", "NETSET", "FILTERS", "PRSLIST",
            "ANALYSIS", "OUT", "OUTPATH", "OUTLIB", "REPORTS", "OPTIONS", "NUMERAIRE",
            "CROSSCLASS", "MODELS", "INPUTDATA", "NETTYPE", "ALTYPE", "CFBUCKETBY",
            "CFBUCKETTYPE", "DFLTDATE"])
        self.assertIsNone(template.get("DFLTDATE"))  # missing: the run's own date
        self.assertEqual(template.get("OBJTYPE"), "PROJECT")
        self.assertEqual(names(template.get("OPTIONS")), ["ANALYSIS", "OUTPUT", "SYSTEM"])
        self.assertEqual(template.get("OPTIONS"), self.call_ok(r, "GetEnvOptions"))

        # A client defines a project from the list of one that exists.
        project = [(n, v) for n, v in self.call_ok(r, "GetProjectInfo", "risk")
                   if n not in ("VERSION", "PROPERTIES", "SECURITIES")]
        project[names(project).index("NAME")] = ("NAME", "made")
        project[names(project).index("TRANSFILE")] = ("TRANSFILE", "bondbook")
        answer = self.call_ok(r, "SetProjectInfo", 1, request(*project))
        self.assertEqual(answer.get("NAME"), "made")
        saved = self.call_ok(r, "GetProjectInfo", "made")
        self.assertEqual((saved.get("OBJTYPE"), saved.get("NAME"), saved.get("TRANSFILE")),
                         ("PROJECT", "made", "bondbook"))
        self.assertEqual(saved.get("ANALYSIS"), [(None, "exposure")])
        self.assertEqual(saved.get("OPTIONS"), template.get("OPTIONS"))
        self.assertIn("VERSION", names(saved))  # the list as the catalog saved it
        self.assertEqual(self.call_fails(r, "SetProjectInfo", 1, request(("DESC", "x"))),
                         "Project name not defined.")
        self.assertEqual(self.call_fails(r, "GetProjectInfo", "nosuch"),
                         "ERROR: cannot find project nosuch.")

        analysis = request(("OBJTYPE", "ANALYSIS"), ("NAME", "covsim"),
                           ("TYPE", "Covariance Simulation"),
                           ("DETAILS", [("NDRAW", 100.0), ("SEED", 7.0)]))
        self.assertEqual(self.call_ok(r, "SetAnalysisInfo", 1, analysis).get("NAME"), "covsim")
        self.assertEqual(self.call_fails(r, "SetAnalysisInfo", 1, request(("TYPE", "Covariance Simulation"))),
                         "Analysis name not defined.")

        for method, message in [
                ("DeleteProject", "Project nosuch cannot be found. Unsuccessful delete attempt."),
                ("DeleteAnalysis", "Analysis nosuch cannot be found. Unsuccessful delete attempt.")]:
            with self.subTest(method):
                self.assertEqual(self.call_fails(r, method, "nosuch"), message)
        self.call_ok(r, "SaveEnvironmentAs", "")  # the server works on a copy
        self.assertEqual(r.delete().rc, 0)

        listing = self.rada("  print project=made;")
        self.assertIn("Project made", listing)
        self.assertIn("Portfolio file: bondbook", listing)

        other = self.risk()
        self.call_ok(other, "DeleteProject", "made")
        self.assertEqual(self.call_fails(other, "GetProjectInfo", "made"),
                         "ERROR: cannot find project made.")
        self.call_ok(other, "DeleteAnalysis", "covsim")
        self.assertEqual(self.call_fails(other, "DeleteAnalysis", "covsim"),
                         "Analysis covsim cannot be found. Unsuccessful delete attempt.")

        # An object that cannot be removed (it belongs to an inherited environment) is reported
        # and stays.
        self.call_ok(other, "NewEnvironment", request(("NAME", "CHILD"),
                                                      ("INHERIT", [(None, "RISKENV")])))
        self.assertEqual(self.call_fails(other, "DeleteProject", "risk"),
                         "ERROR: Cannot delete project risk.")
        self.assertEqual(self.call_fails(other, "DeleteAnalysis", "exposure"),
                         "ERROR: Cannot delete analysis exposure.")
        self.call_ok(other, "OpenEnvironment", "RISKENV")
        self.assertEqual(self.call_ok(other, "GetProjectInfo", "risk").get("NAME"), "risk")

    def test_run_options_change_later_runs(self):
        r = self.risk()
        self.call_ok(r, "RunProject", request(("PROJECT", "risk"), ("OUT", "before")), request())
        options = self.call_ok(r, "GetEnvOptions")
        changed = [(group, [(n, 1.0 if n == "INSTVALS" else v) for n, v in items])
                   for group, items in options]
        self.assertIn("INSTVALS", names(options.get("OUTPUT")))
        self.call_ok(r, "SetRunOptions", request(*changed))
        self.call_ok(r, "RunProject", request(("PROJECT", "risk"), ("OUT", "after")), request())
        self.assertEqual(self.call_ok(r, "GetEnvOptions"), options)  # the environment's stay
        outpath = self.call_ok(r, "GetEnvInfo").get("TEMPOUTPATH")
        self.assertNotIn("INSTVALS", datasets_of(os.path.join(outpath, "before")))
        self.assertIn("INSTVALS", datasets_of(os.path.join(outpath, "after")))

    def test_option_lists_lacking_a_group_change_nothing(self):
        # OUTPUT's INSTVALS switched on, SYSTEM left out: neither method applies the groups
        # before the missing one; each fails, and neither the environment's options nor a later
        # run (which would write INSTVALS) sees the change.
        r = self.risk()
        options = self.call_ok(r, "GetEnvOptions")
        partial = [(group, [(n, 1.0 if n == "INSTVALS" else v) for n, v in items])
                   for group, items in options if group != "SYSTEM"]
        for method in ("SetEnvOptions", "SetRunOptions"):
            with self.subTest(method):
                self.assertIn("lacks one of the groups ANALYSIS, OUTPUT and SYSTEM",
                              self.call_fails(r, method, request(*partial)))
        self.assertEqual(self.call_ok(r, "GetEnvOptions"), options)
        self.call_ok(r, "RunProject", request(("PROJECT", "risk"), ("OUT", "partial")), request())
        outpath = self.call_ok(r, "GetEnvInfo").get("TEMPOUTPATH")
        self.assertNotIn("INSTVALS", datasets_of(os.path.join(outpath, "partial")))

    def test_a_refused_option_fails_the_method_and_the_others_apply(self):
        # OUTPUT's INSTVALS switched on and an ARCHIVE= that is no directory, which the setter
        # refuses: each method applies the other options and fails, naming the refusal.
        r = self.risk()
        options = self.call_ok(r, "GetEnvOptions")
        self.assertIn("ARCHIVE", names(options.get("OUTPUT")))
        missing = os.path.join(self.dir, "no such directory")
        changed = [(group, [(n, 1.0 if n == "INSTVALS" else missing if n == "ARCHIVE" else v)
                            for n, v in items])
                   for group, items in options]
        for method in ("SetEnvOptions", "SetRunOptions"):
            with self.subTest(method):
                self.assertIn("was refused", self.call_fails(r, method, request(*changed)))
        got = self.call_ok(r, "GetEnvOptions")
        self.assertEqual(dict(got.get("OUTPUT")).get("INSTVALS"), 1.0)
        self.assertEqual(dict(got.get("OUTPUT")).get("ARCHIVE"),
                         dict(options.get("OUTPUT")).get("ARCHIVE"))
        self.call_ok(r, "RunProject", request(("PROJECT", "risk"), ("OUT", "refused")), request())
        outpath = self.call_ok(r, "GetEnvInfo").get("TEMPOUTPATH")
        self.assertIn("INSTVALS", datasets_of(os.path.join(outpath, "refused")))

    def test_trace_options_round_trip(self):
        r = self.risk()
        for get, set_, changed in [("GetRunTraceOptions", "SetRunTraceOptions", "ELEVEL"),
                                   ("GetStaticTraceOptions", "SetStaticTraceOptions", "PRICE")]:
            with self.subTest(get):
                given = self.call_ok(r, get)
                self.assertIn(changed, names(given))
                flipped = [(n, (1.0 if not v else 0.0) if n == changed else v)
                           for n, v in given]
                self.assertEqual(self.call_ok(r, set_, request(*flipped)), flipped)
                self.assertEqual(self.call_ok(r, get), flipped)
                self.assertEqual(self.call_fails(r, set_, "<bad"), "Invalid inputXML")

    def test_outputs(self):
        r = self.risk()
        for out in ("first", "second"):
            self.call_ok(r, "RunProject", request(("PROJECT", "risk2"), ("OUT", out)), request())
        listed = [v for _, v in self.call_ok(r, "GetOutputsList")]
        self.assertIn("first", listed)
        self.assertIn("second", listed)

        detail = self.call_ok(r, "GetOutputDetail", "first", log=True)
        self.assertIn("WARNING: Report nosuchrep in project risk2 cannot be found.",
                      r.call("GetOutputDetail", "first", log=True).log)
        path = detail.get("PATH")
        present = datasets_of(path)
        self.assertEqual(sorted(names(detail.get("DATASET"))), sorted(present))
        self.assertEqual(dict(detail.get("DATASET")).get("SUMMARY"), "Analysis summary")
        self.assertEqual(detail.get("HCUB"), [])
        self.assertEqual(detail.get("LIBNAME"), detail.get("LIBNAME").strip())
        self.assertEqual(detail.get("REPORTS"), [("rep1", "first"), ("rep2", "first")])

        # Members the run did not write are listed once they are there, in the list's order:
        # VALUES under its own name, the views as views, SIMSTAT's graphs.
        summary = os.path.join(path, "summary.qor7bdat")
        for member in ("values", "simstat"):
            shutil.copy(summary, os.path.join(path, member + ".qor7bdat"))
        shutil.copy(summary, os.path.join(path, "allcashflow.qor7bvew"))
        shutil.copy(summary, os.path.join(path, "summary.qor7bhcb"))  # a cube of SUMMARY
        detail = self.call_ok(r, "GetOutputDetail", "first")
        got = detail.get("DATASET")
        self.assertEqual(names(got), ["SUMMARY", "SIMSTAT", "VALUES", "ALLCASHFLOW"])
        self.assertEqual(sorted(names(got)), sorted(datasets_of(path)))
        self.assertEqual(dict(got).get("ALLCASHFLOW"), "All cash flows")
        self.assertEqual(detail.get("HCUB"), [("SUMMARY", "Analysis summary")])
        self.assertEqual(dict(got).get("VALUES"), "Instrument values per state")
        self.assertEqual(detail.get("REPORTS")[:2], [(None, "SimulationStatistics"),
                                                     (None, "SimulationOverTime")])

        shutil.rmtree(path)
        answer = r.call("GetOutputDetail", "first")
        self.assertEqual(answer.document.get("status"), 1.0)
        self.assertEqual(answer.document.get("message"),
                         "Cannot find the directory for output first.")
        gone = result_list(answer)
        self.assertEqual((gone.get("PATH"), gone.get("LIBNAME"), gone.get("NAME")),
                         ("Non-existent", " ", "first"))
        self.assertEqual(self.call_fails(r, "GetOutputDetail", "nosuch"),
                         "Can't find output nosuch.")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
