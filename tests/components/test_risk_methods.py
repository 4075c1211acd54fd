"""The Risk component's methods, method types and packages, driven through qor serve as a
client drives them, over the environment of methods_fixture.qor. A method stored through the
component is priced by a fresh qor process. Standard library only.
Usage: test_risk_methods.py QOR CLIENT_DIR COMPONENT_TEST_DIR"""

import subprocess
import sys
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
sys.path.insert(0, sys.argv[3])
HERE = sys.argv[3]
import qorclient  # noqa: E402
from methods_env import MethodsEnvironment  # noqa: E402
from risk_calls import Calls, request  # noqa: E402

TIMEOUT = 240


class RiskMethods(MethodsEnvironment, Calls, unittest.TestCase):
    QOR, HERE, TIMEOUT = QOR, HERE, TIMEOUT

    def setUp(self):
        self.profile = self.enter_copy("riskmth_")

    def risk(self):
        client = qorclient.Client(command=[QOR, "serve", "-set", "QORUSER", self.profile],
                                  timeout=TIMEOUT)
        self.addCleanup(client.close)
        self.client = client
        r = client.new("Risk")
        self.call_ok(r, "OpenEnvironment", "MTH")
        return r

    def test_method_names_kinds_and_types(self):
        r = self.risk()
        self.assertEqual(self.call_ok(r, "GetGenTransformList"),
                         [(None, "dbl"), (None, "inp"), (None, "pv")])
        cases = [("postvar", ["pv"]), ("POSTVAR", ["pv"]), ("PoStVaR", ["pv"]),
                 ("PRICE", ["dbl"]), ("input", ["inp"]), ("POSTPRICE", []), ("PROJECT", []),
                 ("Xanything", []), ("TRANS", [])]
        for t, expected in cases:
            self.assertEqual([v for _, v in self.call_ok(r, "GetGenTransformByTypes", t)],
                             expected, t)
        self.assertEqual(self.call_ok(r, "GetGenTransformByTypes", ""),
                         [("UNKNOWN", []), ("INPUT", [(None, "inp")]), ("TRANS", []),
                          ("PRICE", [(None, "dbl")]), ("PROJECT", []), ("POSTPRICE", []),
                          ("POSTVAR", [(None, "pv")])])
        six = self.call_ok(r, "GetMethodType", "I")
        self.assertEqual([n for n, _ in six],
                         ["INPUT", "PRICE", "SCORE", "MITIGATE", "POSTVAR", "POSTPRICE"])
        self.assertEqual(six[0], ("INPUT", "Input"))
        for flag in (" ", "", "a"):
            eight = self.call_ok(r, "GetMethodType", flag)
            self.assertEqual([n for n, _ in eight],
                             ["INPUT", "PRICE", "TRANS", "PROJECT", "SCORE", "MITIGATE",
                              "POSTVAR", "POSTPRICE"], flag)
        self.assertEqual(eight[2], ("TRANS", "Transformation"))

    def test_method_info_saved_and_loaded(self):
        r = self.risk()
        saved = dict(self.call_ok(r, "GetGenTransformInfo", "dbl"))
        self.assertEqual((saved["KIND"], saved["DESC"]), ("P", "Doubles the spot"))
        self.assertNotIn("ARGUMENTS", saved)
        # Listing the methods by kind loads them; a loaded method carries its variables.
        self.call_ok(r, "GetGenTransformByTypes", "")
        loaded = self.call_ok(r, "GetGenTransformInfo", "dbl")
        arguments = dict(loaded)["ARGUMENTS"]
        by_name = {dict(a)["NAME"].upper(): dict(a) for _, a in arguments}
        self.assertIn("SPOT", by_name)
        self.assertEqual(sorted(by_name["SPOT"]),
                         sorted(["NAME", "TYPE", "LABEL", "INPUT", "OUTPUT", "INTER"]))
        self.assertEqual(by_name["SPOT"]["INPUT"], "Y")
        self.assertIn("Cannot find trn nope.", self.call_fails(r, "GetGenTransformInfo", "nope"))

    def test_set_delete_and_price_in_fresh_process(self):
        r = self.risk()
        xml = request(("NAME", "tpl"), ("KIND", "P"), ("DESC", "Triples the spot"),
                      ("SOURCE", "method tpl kind=price desc='Triples the spot';"),
                      ("SOURCE", "_value_ = spot * 3;"), ("SOURCE", "endmethod;"))
        a = r.call("SetGenTransformInfo", xml)
        self.assertEqual((a.document.get("status"), a.document.get("message")), (0.0, ""))
        self.assertIn("Action name not defined.",
                      self.call_fails(r, "SetGenTransformInfo", request(("KIND", "P"))))
        self.assertEqual(self.call_fails(r, "SetGenTransformInfo", "<not xml"), "Invalid inputXML")
        self.assertIn((None, "tpl"), self.call_ok(r, "GetGenTransformByTypes", "PRICE"))
        a = r.call("DeleteGenTransform", "pv")
        self.assertEqual(a.document.get("status"), 0.0)
        self.assertIn("Action pv cannot be found. Failed delete attempt.",
                      self.call_fails(r, "DeleteGenTransform", "pv"))
        self.assertEqual(self.call_ok(r, "GetGenTransformList"),
                         [(None, "dbl"), (None, "inp"), (None, "tpl")])
        self.call_ok(r, "SaveEnvironmentAs", "MTH")
        self.client.close()
        with open("price.qor", "w") as f:
            f.write("""libname envlib '.';
libname rows '.';
data work.book; length instid $8 currency $3; input instid $ currency $ notional; datalines;
A1 USD 7
;
data work.mkt; spot = 7; run;
proc rada;
  environment open=envlib.mth;
  instrument tri variables=(currency notional) methods=(price tpl);
  instdata bookpos file=work.book format=simple type=tri;
  sources book bookpos;
  read sources=book out=pf;
  marketdata mkt file=work.mkt type=current;
  price portfolio=pf data=(mkt) date='15MAR2005'd outlib=rows;
run;
proc print data=rows.instvals noobs; var instid value; run;
""")
        done = subprocess.run([QOR, "--generic", "-print", "price.lst", "price.qor"],
                              capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:] + done.stderr[-3000:])
        with open("price.lst") as f:
            listing = f.read()
        row = [line.split() for line in listing.splitlines() if line.split()[:1] == ["A1"]]
        self.assertEqual([(r[0], float(r[1])) for r in row], [("A1", 21.0)], listing)

    def test_an_inherited_method_is_not_deleted(self):
        r = self.risk()
        self.call_ok(r, "OpenEnvironment", "KID")
        self.assertEqual(self.call_fails(r, "DeleteGenTransform", "dbl"),
                         "ERROR: Cannot delete Action dbl.")
        self.assertIn((None, "dbl"), self.call_ok(r, "GetGenTransformList"))

    def test_packages_and_entries(self):
        r = self.risk()
        every = self.call_ok(r, "GetPackageList", "ALL", "")
        self.assertEqual([n for n, _ in every], ["RISK32", "RISK31", "FUNDCL"])
        self.assertEqual((every[0][1], every[1][1]), ([], []))
        (item, value), = every[2][1]
        self.assertEqual(value, "MYFUNCS")
        self.assertTrue(item.endswith(".MTH.MYFUNCS.FUNDCL"), item)
        self.assertEqual(self.call_ok(r, "GetPackageList", "all", "Y")[2],
                         ("FUNDCL", [("MYFUNCS", "MYFUNCS")]))
        self.assertEqual(self.call_ok(r, "GetPackageList", "fundcl", "")[0][1], "MYFUNCS")
        self.assertIn("Error: in creating packages list.",
                      self.call_fails(r, "GetPackageList", "OTHER", ""))
        self.assertEqual(self.call_ok(r, "GetEntriesInPackage", "myfuncs", "FUNDCL"),
                         [("TYPES", [("_UNSPECIFIED_", "_UNSPECIFIED_")]),
                          ("_UNSPECIFIED_", [("Myfunc", "Myfunc")])])
        self.assertIn("Package MYFUNCS cannot be found.",
                      self.call_fails(r, "GetEntriesInPackage", "MYFUNCS", "RISK32"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
