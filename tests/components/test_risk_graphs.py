"""The Risk component's graph methods driven through qor serve as a client drives them: result
data sets of a project run (profit-and-loss curves and surfaces, with the properties catalog the
run writes) and simulation results written beside them by DATA steps are opened as graphs, their
master lists read, their BY groups moved through and their simulation part chosen. Standard
library only. Usage: test_risk_graphs.py QOR CLIENT_DIR GOLDEN_DIR"""

import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
GOLDEN = sys.argv[3]
sys.path.insert(0, GOLDEN)
import qorclient  # noqa: E402
from risk_calls import own_message  # noqa: E402

TIMEOUT = 240

# A project run over three bonds cross-classified by desk and region writes PLCURVE, PLSURF
# and the catalog PROPERS (BYVARS: desk and region; GENERAL: the reporting currency) into
# graphenv/res. The simulation results of the same groups are written beside them.
RUN = """
libname envlib '.';
data work.bonds;
  length instid $8 desk $4 region $4;
  input instid $ desk $ region $ holding facevalue maturity;
  datalines;
B1 A EU 10 100 3
B2 B EU 5 1000 5
B3 A US 7 500 2
;
data envlib.market;
  rate = 0.03; spread = 0.001;
run;
proc rada;
  environment new=envlib.graphenv;
  environment save;
run;
proc compile outlib=envlib.graphenv;
  method zcb kind=price;
    beginblock main;
      _value_ = facevalue * exp(-(rate + spread) * maturity);
    endblock;
  endmethod;
run;
proc rada;
  environment open=envlib.graphenv;
  declare rfvars=(rate num var, spread num var)
          instvars=(desk char 4 var, region char 4 var, facevalue num var, maturity num var);
  instrument bond variables=(holding desk region facevalue maturity) methods=(price zcb);
  instdata bonds file=work.bonds format=simple type=bond;
  sources bondsrc bonds;
  read sources=bondsrc out=bondbook;
  marketdata today file=envlib.market type=current;
  plcurve pc curves=(rate min=-0.01 max=0.01 n=3 abs);
  plsurface ps rate (min=-0.01 max=0.01 n=3 abs) * (spread (min=0 max=0.01 n=2 abs));
  crossclass bydr (desk region);
  project p portfolio=bondbook analysis=(pc ps) crossclass=bydr data=(today)
          rundate='15MAR2024'd;
  runproject p out=res;
  environment save;
run;
"""

GROUPS = [("A", "EU"), ("A", "US"), ("B", "EU"), ("A", "+"), ("B", "+"), ("+", "+")]


def simulation_results(lib):
    """DATA steps writing SIMSTAT, SIMDENS and SIMRFIM of the run's groups into lib."""
    stat, dens, rfim = [], [], []
    for k, (desk, region) in enumerate(GROUPS, 1):
        stat.append("%s %s VaR P/L %d %d %d %d %d %d ProfitLoss" %
                    (desk, region, 100 * k, 90 * k, 110 * k, k, 5 * k, 40 * k))
        for p in (-2, 0, 2):
            dens.append("%s %s VaR %d %g %g %g" % (desk, region, 50 * k * p, p / 10,
                                                  0.2 + 0.1 * abs(p), 0.5 + p / 5))
        rfim.append("%s %s VaR %g rate" % (desk, region, 0.6))
        rfim.append("%s %s VaR %g spread" % (desk, region, 0.4))
    return """
data {lib}.simstat;
  length desk $4 region $4 resultname $16 simulationpart $12 simulationpartlabel $20;
  format var var_l var_u comma16.2;
  input desk $ region $ resultname $ simulationpart $ var var_l var_u varpct mean std
        simulationpartlabel $;
  datalines;
{stat}
;
data {lib}.simdens;
  length desk $4 region $4 resultname $16;
  input desk $ region $ resultname $ profit plpct pdf cdf;
  datalines;
{dens}
;
data {lib}.simrfim;
  length desk $4 region $4 resultname $16 name $24;
  input desk $ region $ resultname $ ri name $;
  datalines;
{rfim}
;
""".format(lib=lib, stat="\n".join(stat), dens="\n".join(dens), rfim="\n".join(rfim))


# Simulation statistics over time of two analyses (the member a SIMTIME graph opens).
OVER_TIME = """
data tlib.simstat;
  length simulationpart $ 12 resultname $ 16 simulationpartlabel $ 20;
  format _date_ date9.;
  input analysisnumber simulationpart $ resultname $ simulationtime _date_ var var_l var_u
        simulationpartlabel $;
  datalines;
1 EXPOSURE XX_VaR:99% 1 22000 1500 1400 1600 Exposure
1 EXPOSURE XX_VaR:99% 2 22030 2500 2400 2600 Exposure
2 P/L XX_VaR:99% 1 22000 -900 -950 -850 ProfitLoss
;
"""


def result_list(answer):
    for name, value in answer.document:
        if name is None and isinstance(value, list):
            return value
    return None


class RiskGraphs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="riskgraph-")
        cls.old = os.getcwd()
        os.chdir(cls.dir)
        for d in ("tlib", "plain", "nogen"):
            os.mkdir(d)
        cls.run_program(RUN)
        shutil.copy("graphenv/res/propers.qor7bcat", "tlib/propers.qor7bcat")
        cls.run_program("libname res 'graphenv/res'; libname plain 'plain';"
                        " libname tlib 'tlib';" + simulation_results("res") +
                        simulation_results("plain") + OVER_TIME)
        for f in os.listdir("graphenv/res"):
            shutil.copy(os.path.join("graphenv/res", f), "nogen")
        with sqlite3.connect("nogen/propers.qor7bcat") as db:
            db.execute("delete from entries where name = 'GENERAL'")

    @classmethod
    def tearDownClass(cls):
        os.chdir(cls.old)
        shutil.rmtree(cls.dir, True)

    @classmethod
    def run_program(cls, text):
        with open("program.qor", "w") as f:
            f.write(text)
        done = subprocess.run([QOR, "--generic", "program.qor"], capture_output=True, text=True,
                              timeout=TIMEOUT)
        assert done.returncode == 0, done.stderr
        return done.stdout

    def risk(self, library="graphenv/res"):
        """A Risk instance of a server whose library QORUSER is the given directory."""
        client = qorclient.Client(
            command=[QOR, "serve", "-set", "QORUSER", os.path.join(self.dir, library)],
            timeout=TIMEOUT)
        self.addCleanup(client.close)
        return client.new("Risk")

    def call_ok(self, r, method, *args):
        a = r.call(method, *args)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertEqual((a.document.get("status"), a.document.get("message") or ""),
                         (0.0, ""), (method, a.document))
        return a

    def call_fails(self, r, method, *args):
        a = r.call(method, *args)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertEqual(a.document.get("status"), 1.0, method)
        self.assertIsNone(result_list(a), method)
        return own_message(a.document.get("message"))

    def master(self, r):
        return result_list(self.call_ok(r, "GetGraphList"))

    def test_no_graph_list_before_an_open_or_after_a_close(self):
        r = self.risk()
        self.assertEqual(self.call_fails(r, "GetGraphList"), "Error:No valid data set assigned")
        self.assertEqual(self.call_fails(r, "UpdateGraph", "BYNEXT", 0, 0), "Error in rskgupd")
        self.assertEqual(self.call_fails(r, "UpdateGraphSimpart", "P/L"),
                         "Error: unable to get graph list")
        self.call_ok(r, "OpenGraphDataset", "qoruser.plcurve", "")
        self.assertEqual(self.master(r).get("MEMNAME"), "plcurve")
        self.call_ok(r, "CloseGraphDataset")
        self.assertEqual(self.call_fails(r, "GetGraphList"), "Error:No valid data set assigned")
        self.assertEqual(self.call_fails(r, "UpdateGraphSimpart", "P/L"),
                         "Error: unable to get graph list")
        self.assertEqual(self.call_fails(r, "UpdateGraph", "BYNEXT", 0, 0), "Error in rskgupd")
        self.call_ok(r, "CloseGraphDataset")  # a second close is harmless

    def test_the_simulation_statistics_master_list(self):
        r = self.risk()
        self.call_ok(r, "OpenGraphDataset", "qoruser.simstat", "Simulation statistics")
        answer = self.call_ok(r, "GetGraphList")
        path = os.path.join(GOLDEN, "risk_graph_simstat.xml")
        if not os.path.exists(path):
            with open(path + ".new", "w") as f:
                f.write(answer.text)
            self.fail("no golden master list; wrote %s.new" % path)
        with open(path) as f:
            self.assertEqual(answer.text, f.read())
        master = result_list(answer)
        self.assertEqual((master.get("MEMNAME"), master.get("FRAME")), ("simstat", "PDF"))
        # The exclude list of the kind is the graph's BY list, the run's cross-classification
        # its class variables.
        self.assertEqual([n for n, _ in master.get("BYVARS")], ["RESULTNAME"])
        self.assertEqual([n for n, _ in master.get("CCVARS")], ["DESK", "REGION"])
        self.assertEqual([n for n, _ in master.get("DISPVARS")], ["SIMDENS", "SIMSTAT", "SIMRFIM"])

    def test_each_kind_opens_its_frame(self):
        res = "graphenv/res"
        cases = [(res, "qoruser.PLCURVE", "PLC"), (res, "QORUSER.plsurf", "PLS"),
                 (res, "qoruser.SimDens", "PDF"), (res, "qoruser.simrfim", "PDF"),
                 ("tlib", "qoruser.simtime", "SIM")]
        for library, name, frame in cases:
            with self.subTest(name=name):
                r = self.risk(library)
                self.call_ok(r, "OpenGraphDataset", name, "")
                master = self.master(r)
                self.assertEqual(master.get("FRAME"), frame)
                self.assertEqual(master.get("MEMNAME"), name.split(".")[1])

    def test_by_groups_are_moved_through(self):
        r = self.risk()
        self.call_ok(r, "OpenGraphDataset", "qoruser.plcurve", "")

        def group():
            by = self.master(r).get("BYGROUP")
            return tuple(dict(v).get("VALUE") for _, v in by)

        seen = [group()]
        self.call_ok(r, "UpdateGraph", "BYFIRST", 0, 0)
        seen.append(group())
        for _ in range(len(GROUPS) - 1):
            self.call_ok(r, "UpdateGraph", "bynext", 0, 0)
            seen.append(group())
        # BYGROUP holds DESK, REGION, then the BY variables of the curve.
        self.assertEqual([g[:2] for g in seen[1:]], GROUPS)
        self.assertEqual({g[2:] for g in seen}, {("1. pc", "rate")})
        self.assertEqual(self.call_fails(r, "UpdateGraph", "SIDEWAYS", 1, 1), "Error in rskgupd")

    def test_the_simulation_part_is_set_once(self):
        r = self.risk()
        self.call_ok(r, "OpenGraphDataset", "qoruser.simstat", "")
        for part in ("EXPOSURE", "P/L"):
            master = result_list(self.call_ok(r, "UpdateGraphSimpart", part))
            display = master.get("DISPLAY")
            self.assertEqual([v for n, v in display if n == "SIMPART"], [part])
        self.assertEqual(dict(self.master(r).get("DISPLAY")).get("SIMPART"), "P/L")

    def test_data_sets_that_cannot_be_opened(self):
        r = self.risk()
        self.call_ok(r, "OpenGraphDataset", "qoruser.plcurve", "")
        self.assertEqual(self.call_fails(r, "OpenGraphDataset", "qoruser.states", ""),
                         "ERROR: Invalid dataset or plot action not yet defined for this type "
                         "of dataset.")
        # The failed open left a fresh graph instance: the earlier graph is gone.
        self.assertEqual(self.call_fails(r, "GetGraphList"), "Error:No valid data set assigned")
        for name in ("a.b.c", "../x.simstat", "toolongref.simstat", ""):
            with self.subTest(name=name):
                self.assertEqual(self.call_fails(r, "OpenGraphDataset", name, ""),
                                 "ERROR: cannot find data set %s." % name)
        self.assertEqual(self.call_fails(r, "OpenGraphDataset", "qoruser.simdens2", ""),
                         "ERROR: Invalid dataset or plot action not yet defined for this type "
                         "of dataset.")
        # A library with the run's properties but without the member.
        other = self.risk("tlib")
        self.assertEqual(self.call_fails(other, "OpenGraphDataset", "qoruser.plcurve", ""),
                         "ERROR: The data set QORUSER.PLCURVE cannot be opened for the graph: "
                         "its library has no such member.")
        self.assertEqual(self.call_fails(other, "GetGraphList"), "Error:No valid data set assigned")
        plain = self.risk("plain")
        self.assertEqual(self.call_fails(plain, "OpenGraphDataset", "qoruser.simstat", ""),
                         "Error in reading cross classifications from catalog.")

    def test_currency_comes_from_the_general_properties(self):
        texts, titles = {}, {}
        for library in ("graphenv/res", "nogen"):
            r = self.risk(library)
            self.call_ok(r, "OpenGraphDataset", "qoruser.plcurve", "")
            answer = self.call_ok(r, "GetGraphList")
            texts[library] = answer.text
            titles[library] = result_list(answer).get("DISPLAY").get("TITLE1")
        self.assertEqual(titles["graphenv/res"], "Profit and loss (USD)")
        self.assertNotIn("USD", titles["nogen"])
        # Without PROPERS.GENERAL only the currency of the titles differs.
        self.assertEqual(texts["nogen"],
                         texts["graphenv/res"].replace(titles["graphenv/res"], titles["nogen"]))

    def test_a_second_open_replaces_the_first_and_long_labels_are_cut(self):
        r = self.risk()
        self.call_ok(r, "OpenGraphDataset", "qoruser.plcurve", "Curves")
        self.call_ok(r, "OpenGraphDataset", "qoruser.simstat", "L" * 300)
        master = self.master(r)
        self.assertEqual(master.get("MEMNAME"), "simstat")
        self.assertEqual(master.get("DSLABEL"), "L" * 256)



if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
