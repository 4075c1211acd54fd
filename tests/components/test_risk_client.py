"""The risk example as a client (examples/risk_client.py): after its DATA steps, the example
builds and runs the environment through qor serve alone. Its prices and its run's totals,
read with the client's data set reader, agree with examples/risk_reference.txt; a fresh qor
program opens the environment the component saved and its RUNPROJECT writes the same rows; a
client then opens reports on the run's output. Standard library only.
Usage: test_risk_client.py QOR CLIENT_DIR COMPONENT_TEST_DIR EXAMPLES_DIR"""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
sys.path.insert(0, sys.argv[3])
EXAMPLES = sys.argv[4]
import qorclient  # noqa: E402
from risk_calls import Calls, masked_rows, request, risk_reference  # noqa: E402

TIMEOUT = 300

spec = importlib.util.spec_from_file_location("risk_client",
                                              os.path.join(EXAMPLES, "risk_client.py"))
risk_client = importlib.util.module_from_spec(spec)
spec.loader.exec_module(risk_client)


class RiskClientExample(Calls, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The example runs once; the tests look at what it left.
        cls.dir = tempfile.mkdtemp(prefix="riskclient-")
        cls.done = subprocess.run(
            [sys.executable, os.path.join(EXAMPLES, "risk_client.py"), "--qor", QOR,
             "--dir", cls.dir], capture_output=True, text=True, timeout=TIMEOUT)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def setUp(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout[-2000:] + self.done.stderr[-3000:])
        self.old = os.getcwd()
        self.addCleanup(os.chdir, self.old)
        os.chdir(self.dir)

    def test_prices_and_totals_agree_with_the_reference(self):
        values, cells = risk_reference(os.path.join(EXAMPLES, "risk_reference.txt"))
        got = risk_client.instrument_values(os.path.join(self.dir, "prices", "instvals.qor7bdat"))
        self.assertEqual(sorted(got), sorted(values))
        for instrument, value in values.items():
            with self.subTest(instrument=instrument):
                self.assertAlmostEqual(got[instrument], value, places=5)
        totals = risk_client.summary_cells(os.path.join(self.dir, "res", "summary.qor7bdat"))
        self.assertEqual(sorted(totals), sorted(cells))
        for cell, (positions, value, exposure) in cells.items():
            with self.subTest(cell=cell):
                self.assertEqual(totals[cell][0], positions)
                self.assertAlmostEqual(totals[cell][1], value, places=5)
                self.assertAlmostEqual(totals[cell][2], exposure, places=5)
        # What the example printed is what it wrote.
        self.assertIn("BOOK               6    9618.953242    9901.355344", self.done.stdout)

    def test_a_fresh_qor_program_runs_the_saved_environment_to_the_same_rows(self):
        with open("rerun.qor", "w") as f:
            f.write("libname envlib '.';\nproc rada;\n  environment open=envlib.riskenv;\n"
                    "  runproject risk out=batch outpath='.';\nrun;\n")
        done = subprocess.run([QOR, "--generic", "rerun.qor"], capture_output=True, text=True,
                              timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        self.assertEqual(masked_rows(os.path.join(self.dir, "batch", "summary.qor7bdat")),
                         masked_rows(os.path.join(self.dir, "res", "summary.qor7bdat")))

    def test_reports_opened_on_the_run_output(self):
        with open("deskrep.qor", "w") as f:
            f.write("data _null_; run;\n")
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        r = client.new("Risk")
        self.call_ok(r, "OpenEnvironment", "RISKENV")
        report = request(("OBJTYPE", "RISKREPORT"), ("NAME", "deskrep"),
                         ("FILENAME", "deskrep.qor"), ("TYPE", "Risk"), ("SAMPOUT", "res"))
        answer = self.call_ok(r, "SetCatalogEntryInfo", "setRiskreportInfo", report)
        self.assertEqual(answer[:5], qorclient.loads(report))
        here = os.path.realpath(self.dir)
        path = os.path.join(here, "deskrep.qor")
        cases = [
            # outputName, reportName, optionFlag, answer or message
            ("", "deskrep", "", [("FILE", path)]),  # the report's sample output
            ("res", "deskrep", "", [("FILE", path)]),
            ("res", path, "f", [("FILE", path)]),  # file mode: the name is the file
            ("res", "deskrep.qor", "File", [("FILE", path)]),
            ("", "deskrep.qor", "F", "No output is provided."),
            (" res", path, "f", "No output is provided."),
            ("nosuch", "deskrep", "", "Can't find output nosuch."),
            ("res", "nosuchrep", "", "Can't find report nosuchrep."),
            ("res", "missing.qor", "f",
             "ERROR: Cannot find file missing.qor in report missing.qor."),
        ]
        for output, name, flag, expected in cases:
            with self.subTest(output=output, name=name, flag=flag):
                if isinstance(expected, str):
                    self.assertEqual(self.call_fails(r, "GetRiskreportOpenInfo", output, name,
                                                     flag), expected)
                else:
                    self.assertEqual(self.call_ok(r, "GetRiskreportOpenInfo", output, name, flag),
                                     expected)
        self.assertEqual(self.call_ok(r, "CheckReportKind", "deskrep"), [(None, 0.0)])
        self.assertEqual(self.call_ok(r, "GetReportsByTypes").get("Risk"), [(None, "deskrep")])
        self.assertIsNone(self.call_ok(r, "SetCatalogEntryInfo", "deleteRiskreport", "deskrep"))
        self.assertEqual(self.call_fails(r, "GetRiskreportInfo", "deskrep"),
                         "Can't find report deskrep.")

    def test_properties_of_the_objects_the_client_made(self):
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        r = client.new("Risk")
        self.call_ok(r, "OpenEnvironment", "RISKENV")
        cases = [("rate", "VARIABLE"), ("bond", "TRANSTYPE"), ("bondprc", "ACTION"),
                 ("bonds", "TRANSDS"), ("book", "TSOURCE"), ("book", "TFILE"),
                 ("today", "INPUTDS"), ("deskregion", "CROSSCLASS"), ("exposure", "ANALYSIS"),
                 ("risk", "PROJECT"), ("res", "OUTPUT")]
        for name, type_ in cases:
            with self.subTest(name=name, type=type_):
                got = self.call_ok(r, "GetProperty", name, type_)
                self.assertEqual(got.get("NAME").lower(), name)
                self.assertEqual((got.get("ENVNAME"), got.get("ENVDESC"), got.get("INHTYPE")),
                                 ("RISKENV", "A first priced portfolio", "New"))
                self.assertEqual(got.get("ENVPATH"), os.path.realpath(self.dir))
                self.assertEqual("OWNER" in dict(got), type_ != "VARIABLE")
        self.assertEqual(self.call_ok(r, "GetProperty", "bondprc", "action").get("DESC"),
                         "Fixed-rate bond with annual coupons")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
