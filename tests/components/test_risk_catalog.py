"""The Risk component's instrument types, reports, object properties, catalog entries and models
driven through qor serve as a client drives them. The fixture (made once by PROC RADA and PROC
QMODEL in a fresh qor process) is an environment RISKENV that inherits BASE, with batch, web and
registered reports and three fitted models; each test works on a copy of it. What a server
stores is read back by a fresh server. Standard library only.
Usage: test_risk_catalog.py QOR CLIENT_DIR COMPONENT_TEST_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
sys.path.insert(0, sys.argv[3])
import qorclient  # noqa: E402
from risk_calls import Calls, names, own_message, request, result_list  # noqa: E402

TIMEOUT = 240

FIXTURE = """
libname envlib '.';
data envlib.mdata;
  do t = 1 to 24;
    date = intnx('month', '01JAN2020'd, t - 1);
    x = t;
    y = 2 + 0.5 * x + mod(7 * t, 5) / 10;
    output;
  end;
run;
proc rada;
  environment new=envlib.base desc='The base';
  declare instvars=(facevalue num var label='Face value');
  instrument basetype variables=(facevalue);
  environment save;
run;
proc rada;
  environment new=envlib.riskenv desc='A child' inherit=(base);
  declare rfvars=(rate num var label='Zero rate')
          instvars=(coupon num var label='Coupon rate', maturity num var label='Maturity',
                    desk char 1 var label='Desk');
  instrument bond variables=(coupon maturity desk);
  crossclass deskclass (desk);
  report rep1 file='rep1.qor' type=Market sampout=res;
  report rep2 file='rep2.qor';
  report web1 webhost='http://h' kind=sim sampout=Web bookmark;
  environment save;
run;
proc qmodel outmodel=envlib.riskenv.mymodel data=envlib.mdata;
  endogenous y;
  exogenous x;
  parms a b;
  y = a + b * x;
  id date / interval=month;
  fit;
run;
proc qmodel outmodel=envlib.riskenv.shifted data=envlib.mdata;
  endogenous y;
  exogenous x;
  parms a b;
  y = a + b * x;
  id date / interval=month2.2;
  fit;
run;
proc qmodel outmodel=envlib.riskenv.plain data=envlib.mdata;
  endogenous y;
  exogenous x;
  parms a b;
  y = a + b * x;
  fit;
run;
/* The report index of the environment: one registered report. */
data envlib.riskenv;
  length applname $8 appltype $8 descript $84 reptype $32;
  applname = 'DAILY'; appltype = 'REPORT'; descript = 'Dailysum'; reptype = 'Market';
  output;
run;
"""

ACCESS = ["OWNER", "GROUP", "READ_SELF", "WRITE_SELF", "EXEC_SELF", "READ_GROUP", "WRITE_GROUP",
          "EXEC_GROUP", "READ_ALL", "WRITE_ALL", "EXEC_ALL", "READ", "WRITE", "EXEC",
          "CHANGE_SEC"]
ENV_ITEMS = ["REALENV", "ENVNAME", "ENVDESC", "ENVPATH", "ENVLIB", "INHTYPE"]


def note_type(name, defaults=()):
    """A TRANSACTION_TYPE list over the fixture's variables."""
    return request(("OBJTYPE", "TRANSACTION_TYPE"), ("NAME", name), ("SUPER", ""),
                   ("DESC", "A note"), ("VALRECORD", "NONE"),
                   ("VARIABLES", [(v, [("NAME", v)]) for v in ("coupon", "maturity")]),
                   ("DEFAULTS", [(v, [("NAME", v), ("DEFAULT_N", n)]) for v, n in defaults]),
                   ("ACTIONS", []))


class RiskCatalog(Calls, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.template = tempfile.mkdtemp(prefix="riskcat-fixture-")
        for report in ("rep1", "rep2"):
            with open(os.path.join(cls.template, report + ".qor"), "w") as f:
                f.write("data _null_; run;\n")
        # The report index data set is read only beside an index member of its name.
        open(os.path.join(cls.template, "riskenv.qor7bndx"), "w").close()
        with open(os.path.join(cls.template, "fixture.qor"), "w") as f:
            f.write(FIXTURE)
        done = subprocess.run([QOR, "--generic", "fixture.qor"], cwd=cls.template,
                              capture_output=True, text=True, timeout=TIMEOUT)
        assert done.returncode == 0, done.stderr[-3000:]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.template, True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="riskcat-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = os.getcwd()
        self.addCleanup(os.chdir, self.old)
        shutil.copytree(self.template, self.dir, dirs_exist_ok=True)
        os.chdir(self.dir)  # the servers' search path starts with their working directory

    def risk(self, environment="RISKENV"):
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        r = client.new("Risk")
        if environment:
            self.call_ok(r, "OpenEnvironment", environment)
        return r

    def answer(self, risk, method, *args):
        a = risk.call(method, *args, log=True)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        return a

    # ---- Instrument types ----

    def test_transaction_type_template_list_and_info(self):
        r = self.risk()
        self.assertEqual(self.call_ok(r, "SetCatalogEntryInfo", "newTransactionType", ""),
                         [("OBJTYPE", "TRANSACTION_TYPE"), ("NAME", ""), ("SUPER", ""),
                          ("DESC", ""), ("VARIABLES", []), ("ACTIONS", [])])
        # The inherited environment's types are registered first.
        self.assertEqual(self.call_ok(r, "GetTransactionTypesList"),
                         [(None, "basetype"), (None, "bond")])
        bond = self.call_ok(r, "GetTransactionType", "bond")
        self.assertEqual(names(bond), ["OBJTYPE", "NAME", "SUPER", "VALRECORD", "CASHFLOWS",
                                       "QUADRATIC", "VARIABLES", "DEFAULTS", "ACTIONS"])
        self.assertEqual(names(bond.get("VARIABLES")), ["COUPON", "MATURITY", "DESK"])
        self.assertEqual(self.call_fails(r, "GetTransactionType", "nosuch"),
                         "1zError: Instrument type nosuch cannot be found.")

    def test_set_transaction_type_saves_a_resolved_one_and_refuses_the_rest(self):
        r = self.risk()
        got = self.call_ok(r, "SetCatalogEntryInfo", "setTransactionType",
                           note_type("note", [("coupon", 0.05)]))
        self.assertEqual(got.get("NAME"), "note")
        # A default of a variable the type does not hold: refused, neither kept nor saved.
        a = self.answer(r, "SetCatalogEntryInfo", "setTransactionType",
                        note_type("broken", [("rate", 0.01)]))
        self.assertEqual(a.document.get("status"), 1.0)
        self.assertEqual(own_message(a.document.get("message")),
                         "ERROR: cannot resolve variables and defaults for broken.")
        self.assertIn("[598/1082]", a.document.get("message"))
        self.assertIsNone(result_list(a))
        self.assertEqual(self.call_ok(r, "GetTransactionTypesList"),
                         [(None, "basetype"), (None, "bond"), (None, "note")])
        self.assertEqual(self.call_fails(r, "SetCatalogEntryInfo", "setTransactionType",
                                         "<not xml"), "Invalid inputXML")
        # Once saved, a fresh server reads back the one that was defined.
        self.call_ok(r, "SaveEnvironmentAs", "")
        again = self.risk()
        self.assertNotIn((None, "broken"), self.call_ok(again, "GetTransactionTypesList"))
        note = self.call_ok(again, "GetTransactionType", "note")
        self.assertEqual([(n, v.get("DEFAULT_N")) for n, v in note.get("DEFAULTS")],
                         [("coupon", 0.05)])

    def test_delete_transaction_type(self):
        r = self.risk()
        before = self.call_ok(r, "GetTransactionTypesList")
        cases = [
            ("nosuch", "Instrument type nosuch cannot be found. Unsuccessful delete attempt."),
            ("basetype", "Instrument type basetype is inherited. Cannot delete it"),
        ]
        for name, message in cases:
            with self.subTest(name=name):
                self.assertEqual(
                    self.call_fails(r, "SetCatalogEntryInfo", "deleteTransactionType", name),
                    message)
                self.assertEqual(self.call_ok(r, "GetTransactionTypesList"), before)
        self.assertEqual(self.call_ok(r, "SetCatalogEntryInfo", "deleteTransactionType", "bond"),
                         [])
        self.assertEqual(self.call_ok(r, "GetTransactionTypesList"), [(None, "basetype")])
        self.call_ok(r, "SaveEnvironmentAs", "")
        self.assertEqual(self.call_ok(self.risk(), "GetTransactionTypesList"),
                         [(None, "basetype")])

    # ---- Reports ----

    def test_check_report_kind(self):
        r = self.risk()
        cases = [
            # name, kind, status, message
            ("simulationstatistics", 2.0, 0.0, "SIMSTAT Simulation statistics"),
            ("ProfitLossCurvePlot", 2.0, 0.0, "PLCURVE Profit/loss curves"),
            ("SimulationOverTime", 2.0, 0.0, "SIMTIME Risk factor importance"),
            ("rep1", 0.0, 0.0, ""),
            ("web1", 3.0, 0.0, ""),
            ("Dailysum", 1.0, 0.0, "WORK._riskenv0.DAILY.REPORT"),
            ("nosuch", -1.0, 1.0, "nosuch is not a report."),
        ]
        for name, kind, status, message in cases:
            with self.subTest(name=name):
                a = self.answer(r, "CheckReportKind", name)
                self.assertEqual(a.document.get("status"), status)
                self.assertEqual(a.document.get("message"), message)
                self.assertEqual(result_list(a), [(None, kind)])

    def test_reports_by_types(self):
        r = self.risk()
        self.assertEqual(self.call_ok(r, "GetReportTypes"), [("Market", "Market"), ("Web", "Web")])
        got = self.call_ok(r, "GetReportsByTypes")
        self.assertEqual(got, [
            ("Market", [("WORK._riskenv0.DAILY.REPORT", "Dailysum"), (None, "rep1")]),
            ("_UNSPECIFIED_", [(None, "rep2")]),
            ("Web", [("HTML", "web1")]),
            ("TYPES", [("Market", "Market"), ("Web", "Web"),
                       ("_UNSPECIFIED_", "_Unspecified_")]),
        ])
        # Once every report has a type there is no _UNSPECIFIED_ sublist and no _Unspecified_.
        self.call_ok(r, "SetCatalogEntryInfo", "deleteRiskreport", "rep2")
        got = self.call_ok(r, "GetReportsByTypes")
        self.assertEqual(names(got), ["Market", "Web", "TYPES"])
        self.assertEqual(got.get("TYPES"), [("Market", "Market"), ("Web", "Web")])

    def test_report_info_and_commands(self):
        r = self.risk()
        self.assertEqual(self.call_ok(r, "GetRiskreportInfo", "rep1"),
                         [("OBJTYPE", "RISKREPORT"), ("NAME", "rep1"), ("FILENAME", "rep1.qor"),
                          ("TYPE", "Market"), ("SAMPOUT", "res")])
        self.assertEqual(self.call_ok(r, "GetRiskreportInfo", "web1").get("OBJTYPE"),
                         "RISKWEBREP")
        self.assertEqual(self.call_fails(r, "GetRiskreportInfo", "nosuch"),
                         "Can't find report nosuch.")
        self.assertEqual(self.call_ok(r, "SetCatalogEntryInfo", "newRiskreportInfo", ""),
                         [("OBJTYPE", "RISKREPORT"), ("NAME", ""), ("FILENAME", ""),
                          ("TYPE", ""), ("SAMPOUT", "")])
        new = request(("OBJTYPE", "RISKREPORT"), ("NAME", "rep3"), ("FILENAME", "rep1.qor"),
                      ("TYPE", "Credit"), ("SAMPOUT", ""))
        self.assertEqual(self.call_ok(r, "SetCatalogEntryInfo", "setRiskreportInfo", new).get(
            "NAME"), "rep3")
        self.assertEqual(self.call_fails(r, "SetCatalogEntryInfo", "setRiskreportInfo",
                                         request(("OBJTYPE", "RISKREPORT"))),
                         "Error in input.")
        self.call_ok(r, "SaveEnvironmentAs", "")
        again = self.risk()
        self.assertEqual(self.call_ok(again, "GetRiskreportInfo", "rep3").get("TYPE"), "Credit")
        self.assertEqual(self.call_ok(again, "SetCatalogEntryInfo", "deleteRiskreport", "rep3"),
                         None)
        self.assertEqual(self.call_fails(again, "SetCatalogEntryInfo", "deleteRiskreport",
                                         "rep3"), "Can't find report rep3 for deletion.")
        self.call_ok(again, "SaveEnvironmentAs", "")
        self.assertEqual(self.call_fails(self.risk(), "GetRiskreportInfo", "rep3"),
                         "Can't find report rep3.")

    def test_delete_report_that_cannot_be_removed_fails(self):
        # A report of the inherited environment cannot be removed from the child: the command
        # says so and the report stays.
        with open("base_rep.qor", "w") as f:
            f.write("libname envlib '.';\nproc rada;\n  environment open=envlib.base;\n"
                    "  report baserep file='rep1.qor';\n  environment save;\nrun;\n")
        done = subprocess.run([QOR, "--generic", "base_rep.qor"], capture_output=True,
                              text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        r = self.risk()
        self.assertEqual(self.call_fails(r, "SetCatalogEntryInfo", "deleteRiskreport",
                                         "baserep"), "ERROR: Cannot delete report baserep.")
        self.assertEqual(self.call_ok(r, "GetRiskreportInfo", "baserep").get("NAME"), "baserep")

    # ---- Object properties and catalog entries ----

    def test_get_property_over_the_type_keys(self):
        r = self.risk()
        objf = ["NAME", "DESC", "MODIFIED"] + ENV_ITEMS + ACCESS
        cases = [
            # name, type, item names, INHTYPE
            ("bond", "TRANSTYPE", objf, "New"),
            ("bond", "transtyp", objf, "New"),
            ("basetype", "TRANSTYP", objf, "Inherit"),
            ("deskclass", "crossclass", objf, "New"),
            ("deskclass", "CROSSCS", objf, "New"),
            ("rep1", "RISKREPORT", objf, "New"),
            ("web1", "webreport", objf, "New"),
            ("mymodel", "MODFIT", objf, "New"),
            ("coupon", "VARIABLE", ["NAME", "DESC", "MODIFIED"] + ENV_ITEMS, "New"),
            ("facevalue", "variable", ["NAME", "DESC", "MODIFIED"] + ENV_ITEMS, "Inherit"),
        ]
        for name, type_, items, inherit in cases:
            with self.subTest(name=name, type=type_):
                got = self.call_ok(r, "GetProperty", name, type_)
                self.assertEqual(names(got), items)
                self.assertEqual(got.get("INHTYPE"), inherit)
        base = self.call_ok(r, "GetProperty", "facevalue", "variable")
        self.assertEqual((base.get("REALENV"), base.get("ENVNAME"), base.get("ENVDESC")),
                         ("base", "base", "The base"))
        self.assertEqual(base.get("DESC"), "Face value")
        # The work copy stands for the environment it copies.
        own = self.call_ok(r, "GetProperty", "bond", "TRANSTYPE")
        self.assertEqual((own.get("REALENV"), own.get("ENVNAME"), own.get("ENVDESC")),
                         ("_riskenv0", "RISKENV", "A child"))
        for name, type_ in [("x", "ENVIRONMENT"), ("nosuch", "VARIABLE"), ("x", "BOGUS")]:
            with self.subTest(name=name, type=type_):
                a = self.answer(r, "GetProperty", name, type_)
                self.assertEqual(a.document.get("status"), 1.0)
                self.assertEqual(a.document.get("message"),
                                 "ERROR: fail to get properties of " + name)
                self.assertEqual("Unknown type: BOGUS" in a.log, type_ == "BOGUS", a.log)

    def test_catalog_entries_and_fixed_failures(self):
        r = self.risk()
        envlib = self.call_ok(r, "GetProperty", "bond", "TRANSTYPE").get("ENVLIB")
        entry = self.call_ok(r, "GetCatalogEntryInfo", envlib + ".riskenv.mymodel", "modparms")
        self.assertEqual(names(entry), ["CATALOGENTRY"])
        stored = entry.get("CATALOGENTRY")
        self.assertEqual(names(stored)[0], "MODSPEC")
        self.assertEqual(stored.get("MODSPEC").get("ESTIMATES").get("INTERVAL").get("INTERVAL"),
                         "MONTH")
        self.assertEqual(self.call_ok(r, "GetModelInfo", envlib + ".riskenv.mymodel"), entry)
        self.assertEqual(self.call_fails(r, "GetCatalogEntryInfo", "riskenv.mymodel", "MODPARMS"),
                         "ERROR: OpenCatalogEntry called with 'riskenv.mymodel', requires a "
                         "3-level qorname.")
        self.assertEqual(self.call_fails(r, "GetCatalogEntryInfo", envlib + ".riskenv.nosuch",
                                         "MODPARMS"),
                         "ERROR: Unable to open entry NOSUCH in catalog %s.riskenv for input."
                         % envlib)
        self.assertEqual(self.call_fails(r, "GetCatalogEntryInfo", "nolib.riskenv.mymodel",
                                         "MODPARMS"),
                         "ERROR: Unable to open catalog NOLIB.riskenv for input.")
        fixed = [
            ("DeleteCatalogEntry", ("x",), "Error DeleteCatalogEntry not implemented."),
            ("NewModelInfo", ("M",), "Error NewModelInfo not implemented."),
            ("SetModelInfo", (request(("NAME", "m")),), "Error SetModelInfo not implemented."),
            ("DeleteModel", ("mymodel",), "Error DeleteModel not implemented."),
            ("SetCatalogEntryInfo", ("getfxforcurpair", ""),
             "Error SetCatalogEntryInfo not implemented."),
            ("SetCatalogEntryInfo", ("nosuchCommand", ""),
             "Error SetCatalogEntryInfo not implemented."),
        ]
        for method, args, message in fixed:
            with self.subTest(method=method, args=args):
                self.assertEqual(self.call_fails(r, method, *args), message)
        # The fixed failures touch nothing.
        self.assertIn((None, "Mymodel"), self.call_ok(r, "GetModelsByInterval").get("MONTH"))

    # ---- Models ----

    def test_models_by_interval_and_lists(self):
        r = self.risk()
        self.assertEqual(self.call_ok(r, "GetModelsByInterval"),
                         [("MONTH", [(None, "Mymodel"), (None, "Shifted")]),
                          ("WEEKDAY", [(None, "Plain")])])
        models = [("MYMODEL", "MYMODEL"), ("PLAIN", "PLAIN"), ("SHIFTED", "SHIFTED")]
        self.assertEqual(self.call_ok(r, "GetModelsList", "m"), models)
        self.assertEqual(self.call_ok(r, "GetModelsList", " "), models)
        # An empty flag names the specifications, of which the fixture has none.
        self.assertEqual(self.call_ok(r, "GetModelsList", ""), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
