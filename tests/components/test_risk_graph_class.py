"""The risk-graph display class and `qor graph`: a project run writes P/L curves of a two-level
cross-classification into its output library; `qor graph` draws every BY group as an SVG file and
an HTML page, which are checked against the same data set exported by a DATA step (and, where
Chromium and Selenium are installed, in a headless browser). The class is driven through
qor serve as a client drives it, and the SIM displays are drawn from DATA-step results.
Usage: test_risk_graph_class.py QOR CLIENT_DIR COMPONENTS_DIR"""

import csv
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
sys.path.insert(0, sys.argv[3])
import qorclient  # noqa: E402
import test_risk_graphs as fixture  # noqa: E402  (the project run and simulation results)

TIMEOUT = 240
SVG = "{http://www.w3.org/2000/svg}"
UNITS = {1.0: "(USD)", 1e3: "(thousands of USD)", 1e6: "(millions of USD)",
         1e-3: "(thousandths of USD)", 1e-6: "(millionths of USD)"}

EXPORT = """
libname out 'graphenv/res';
data _null_;
  set out.plcurve;
  format factor1 pl best32.;
  file 'plcurve.csv' dsd;
  put desk region name resultname factor1 pl;
run;
"""


# P/L statistics and risk-factor sensitivities over time of two analyses.
OVER_TIME = """
libname tlib 'overtime';
data tlib.simstat;
  length simulationpart $ 12 resultname $ 16 simulationpartlabel $ 20;
  format _date_ date9.;
  input analysisnumber simulationpart $ resultname $ simulationtime _date_ var var_l var_u
        simulationpartlabel $;
  datalines;
1 P/L XX_VaR:99% 1 22000 -900 -950 -850 ProfitLoss
1 P/L XX_VaR:99% 2 22030 -800 -850 -750 ProfitLoss
2 P/L XX_VaR:99% 1 22000 -700 -750 -650 ProfitLoss
2 P/L XX_VaR:99% 2 22030 -600 -650 -550 ProfitLoss
;
data tlib.simrfim;
  length simulationpart $ 12 resultname $ 16 name $ 24;
  format _date_ date9.;
  input analysisnumber simulationpart $ resultname $ simulationtime _date_ ri name $;
  datalines;
1 P/L XX_VaR:99% 1 22000 0.6 rate
1 P/L XX_VaR:99% 1 22000 0.4 spread
1 P/L XX_VaR:99% 2 22030 0.5 rate
1 P/L XX_VaR:99% 2 22030 0.5 spread
2 P/L XX_VaR:99% 1 22000 0.7 rate
2 P/L XX_VaR:99% 1 22000 0.3 spread
2 P/L XX_VaR:99% 2 22030 0.2 rate
2 P/L XX_VaR:99% 2 22030 0.8 spread
;
"""

# A real historical simulation over the fixture's book and its two BY variables (DESK, REGION):
# 28 daily windows of rate and spread changes, two horizons; the run writes SIMSTAT, SIMDENS
# and SIMRFIM into simrun/res with the catalog the graphs read.
SIMULATION_RUN = """
libname envlib 'simrun';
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
data envlib.hist;
  format date date9.;
  do k = 0 to 29;
    date = '02FEB2024'd + k;
    rate = 0.03 + 0.001 * sin(1.7 * k);
    spread = 0.001 + 0.0004 * cos(2.3 * k);
    output;
  end;
  drop k;
run;
proc rada;
  environment new=envlib.simenv;
  environment save;
run;
proc compile outlib=envlib.simenv;
  method zcb kind=price;
    beginblock main;
      _value_ = facevalue * exp(-(rate + spread) * maturity);
    endblock;
  endmethod;
run;
proc rada;
  environment open=envlib.simenv;
  declare rfvars=(rate num var mlevel=interval, spread num var mlevel=interval)
          instvars=(desk char 4 var, region char 4 var, facevalue num var, maturity num var);
  instrument bond variables=(holding desk region facevalue maturity) methods=(price zcb);
  instdata bonds file=work.bonds format=simple type=bond;
  sources bondsrc bonds;
  read sources=bondsrc out=bondbook;
  marketdata today file=envlib.market type=current;
  marketdata series file=envlib.hist type=timeseries interval=day;
  simulation hs method=historical data=series interval=day horizon=(1 2);
  crossclass bydr (desk region);
  project p portfolio=bondbook analysis=(hs) crossclass=bydr data=(today series)
          rundate='15MAR2024'd options=(simrfim simdens simstats);
  runproject p out=res;
  environment save;
run;
libname res 'simrun/simenv/res';
data _null_;
  set res.simrfim;
  file 'simrfim.csv' dsd;
  put desk region resultname analysisnumber simulationtime _date_ name ri;
run;
"""


def close(a, b):
    return abs(a - b) <= 1e-12 * max(1.0, abs(a), abs(b))


def numbers(text):
    return [float(v) for v in text.split()]


def by_values(svg):
    return dict(pair.split("=", 1) for pair in svg.get("data-by").split("|"))


def of_class(root, tag, cls):
    return [e for e in root.iter(SVG + tag) if cls in (e.get("class") or "").split()]


class RiskGraphClass(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="riskgraphclass-")
        cls.old = os.getcwd()
        os.chdir(cls.dir)
        os.mkdir("plain")
        cls.run_program(fixture.RUN)
        cls.run_program("libname res 'graphenv/res'; libname plain 'plain';" +
                        fixture.simulation_results("res") + fixture.simulation_results("plain"))
        cls.run_program(EXPORT)
        cls.qor_graph("OUT.PLCURVE", "--lib", "OUT=graphenv/res", "--out", "out")
        cls.graph_dir = os.path.join(cls.dir, "out", "OUT_PLCURVE")

    @classmethod
    def tearDownClass(cls):
        os.chdir(cls.old)
        shutil.rmtree(cls.dir, True)

    # Runs a program in the current directory (the Risk graph tests' runner).
    run_program = classmethod(fixture.RiskGraphs.run_program.__func__)

    @classmethod
    def qor_graph(cls, *args, options=()):
        return subprocess.run([QOR, *options, "graph", *args], capture_output=True, text=True,
                              timeout=TIMEOUT)

    def svgs(self, directory):
        files = sorted(glob.glob(os.path.join(directory, "g*.svg")),
                       key=lambda p: int(os.path.basename(p)[1:-4]))
        return [(f, ET.parse(f).getroot()) for f in files]

    # ---- qor graph against the exported data ----

    def test_each_group_is_drawn_from_its_data(self):
        rows = {}
        with open("plcurve.csv") as f:
            for desk, region, name, result, factor1, pl in csv.reader(f):
                rows.setdefault((desk, region, name, result.strip()), []).append(
                    (float(factor1), float(pl)))
        drawn = self.svgs(self.graph_dir)
        self.assertEqual(len(drawn), len(fixture.GROUPS))
        seen = set()
        for path, svg in drawn:
            with self.subTest(svg=os.path.basename(path)):
                for axis in ("x-axis", "y-axis"):
                    ticks = [t.text for g in of_class(svg, "g", axis)
                             for t in of_class(g, "text", "tick")]
                    self.assertGreaterEqual(len(ticks), 2, axis)
                    self.assertTrue(all(ticks), axis)
                scale = float(svg.get("data-scale"))
                title = of_class(svg, "text", "title1")[0].text
                self.assertTrue(title.startswith("Profit and loss"), title)
                self.assertIn(UNITS[scale], title)
                self.assertTrue(of_class(svg, "text", "byline")[0].text)
                by = by_values(svg)
                key = (by["DESK"], by["REGION"], by["NAME"], by["RESULTNAME"])
                seen.add(key[:2])
                curves = of_class(svg, "path", "curve")
                self.assertEqual(len(curves), 1)
                expect = rows[key]
                xs, ys = numbers(curves[0].get("data-x")), numbers(curves[0].get("data-y"))
                self.assertEqual(len(xs), len(expect))
                for x, y, (factor1, pl) in zip(xs, ys, expect):
                    self.assertTrue(close(x, factor1), (x, factor1))
                    self.assertTrue(close(y, pl / scale), (y, pl, scale))
        self.assertEqual(seen, set(fixture.GROUPS))

    def test_the_page_has_one_section_per_group_in_key_order(self):
        page = ET.parse(os.path.join(self.graph_dir, "index.html")).getroot()
        sections = [s for s in page.iter("section") if s.get("class") == "group"]
        self.assertEqual([int(s.get("data-group")) for s in sections],
                         list(range(1, len(fixture.GROUPS) + 1)))
        drawn = dict((int(svg.get("data-group")), svg) for _, svg in self.svgs(self.graph_dir))
        for s in sections:
            number = int(s.get("data-group"))
            inline = s.find(SVG + "svg")
            self.assertEqual(inline.get("data-by"), drawn[number].get("data-by"))
            self.assertEqual(s.find("h2").text, of_class(drawn[number], "text", "byline")[0].text)

    def test_qor_graph_failures_exit_1_with_their_text(self):
        cases = [("OUT.STATES", "ERROR: Plot action not yet defined for this type of dataset."),
                 ("a.b.c", "ERROR: cannot find data set a.b.c."),
                 ("PLAIN.SIMSTAT", "Error in reading cross classifications from catalog.")]
        for name, text in cases:
            with self.subTest(name=name):
                done = self.qor_graph(name, "--lib", "OUT=graphenv/res", "--lib", "PLAIN=plain",
                                      "--out", "bad")
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(text, done.stderr)
        self.assertFalse(os.path.exists("bad"))

    # ---- the SIM displays ----

    def test_density_displays_show_limits_statistics_and_the_tab_of_their_member(self):
        for member, tab in (("SIMDENS", 1), ("SIMSTAT", 2), ("SIMRFIM", 3)):
            with self.subTest(member=member):
                done = self.qor_graph("qoruser." + member, "--out", "sim",
                                      options=("-set", "QORUSER", "graphenv/res"))
                self.assertEqual(done.returncode, 0, done.stderr)
                drawn = self.svgs(os.path.join("sim", "QORUSER_" + member))
                self.assertEqual(len(drawn), len(fixture.GROUPS))
                for _, svg in drawn:
                    self.assertEqual((svg.get("data-frame"), svg.get("data-tab")), ("PDF", str(tab)))
                    self.assertEqual(len(of_class(svg, "path", "density")), 1)
                    scale = float(svg.get("data-scale"))
                    k = fixture.GROUPS.index((by_values(svg)["DESK"], by_values(svg)["REGION"])) + 1
                    # P/L statistics: the limits are the negated VaR and its bounds, scaled.
                    limits = {l.get("data-name"): float(l.get("data-x"))
                              for l in of_class(svg, "line", "limit")}
                    self.assertEqual(set(limits), {"AR", "AR_L", "AR_U"})
                    for name, var in (("AR", 100 * k), ("AR_L", 90 * k), ("AR_U", 110 * k)):
                        self.assertTrue(close(limits[name], -var / scale), (name, limits, scale))
                    statistics = [t.get("data-statistic") for t in of_class(svg, "text", "statistic")]
                    self.assertIn("VAR", [s.upper() for s in statistics])
                    bars = of_class(svg, "rect", "bar")
                    self.assertEqual([b.get("data-name") for b in bars], ["rate", "spread"])

    def test_a_real_simulation_run_draws_every_group(self):
        os.makedirs("simrun", exist_ok=True)
        self.run_program(SIMULATION_RUN)
        # SIMRFIM: one row per cell, horizon and factor, each with its own cell's class values,
        # its analysis and result name, the horizon's date and an importance.
        rows = list(csv.reader(open("simrfim.csv")))
        self.assertEqual(len(rows), len(fixture.GROUPS) * 2 * 2)
        self.assertEqual({(r[0], r[1]) for r in rows}, set(fixture.GROUPS))
        for desk, region, result, number, time, date, name, ri in rows:
            self.assertEqual((result.strip(), number), ("1. hs: %s. P/L" % time, "1"))
            self.assertEqual(date, {"1": "16MAR2024", "2": "17MAR2024"}[time])
            self.assertIn(name, ("rate", "spread"))
            self.assertTrue(0 <= float(ri) <= 1, ri)
        library = os.path.join("simrun", "simenv", "res")
        for member, tab in (("SIMDENS", 1), ("SIMSTAT", 2), ("SIMRFIM", 3)):
            with self.subTest(member=member):
                done = self.qor_graph("qoruser." + member, "--out", "real",
                                      options=("-set", "QORUSER", library))
                self.assertEqual(done.returncode, 0, done.stderr)
                drawn = self.svgs(os.path.join("real", "QORUSER_" + member))
                groups = {(by_values(svg)["DESK"], by_values(svg)["REGION"]) for _, svg in drawn}
                self.assertEqual(groups, set(fixture.GROUPS))
                for _, svg in drawn:
                    self.assertEqual(svg.get("data-tab"), str(tab))
                    self.assertEqual(len(of_class(svg, "path", "density")), 1)
                    bars = of_class(svg, "rect", "bar")
                    self.assertEqual(sorted(b.get("data-name") for b in bars), ["rate", "spread"])
        done = self.qor_graph("qoruser.simtime", "--out", "real",
                              options=("-set", "QORUSER", library))
        self.assertEqual(done.returncode, 0, done.stderr)
        drawn = self.svgs(os.path.join("real", "QORUSER_simtime"))
        groups = {(by_values(svg)["DESK"], by_values(svg)["REGION"]) for _, svg in drawn}
        self.assertEqual(groups, set(fixture.GROUPS))
        for _, svg in drawn:
            # 28 values give a value at risk but no limits: the VaR line over both horizons.
            lines = {l.get("data-series"): l for l in of_class(svg, "path", "line")}
            self.assertEqual(numbers(lines["VAR"].get("data-x")), [23451, 23452])
            self.assertEqual(len(of_class(svg, "path", "sensitivity")), 2)

    def test_surfaces_are_grids_of_their_counts(self):
        done = self.qor_graph("OUT.PLSURF", "--lib", "OUT=graphenv/res", "--out", "out")
        self.assertEqual(done.returncode, 0, done.stderr)
        drawn = self.svgs(os.path.join("out", "OUT_PLSURF"))
        self.assertEqual(len(drawn), len(fixture.GROUPS))
        for _, svg in drawn:
            cells = of_class(svg, "rect", "cell")
            # rate at 3 values times spread at 2, in X-major order.
            self.assertEqual(len(cells), 6)
            for got, want in zip([float(c.get("data-x")) for c in cells[::2]], [0.02, 0.03, 0.04]):
                self.assertTrue(close(got, want), (got, want))
            for got, want in zip([float(c.get("data-z")) for c in cells[:2]], [0.001, 0.011]):
                self.assertTrue(close(got, want), (got, want))
            self.assertEqual(len(of_class(svg, "g", "colour-scale")), 1)

    def test_statistics_over_time_are_lines_over_the_dates(self):
        os.makedirs("overtime", exist_ok=True)
        shutil.copy("graphenv/res/propers.qor7bcat", "overtime/propers.qor7bcat")
        self.run_program(OVER_TIME)
        done = self.qor_graph("qoruser.simtime", "--out", "out",
                              options=("-set", "QORUSER", "overtime"))
        self.assertEqual(done.returncode, 0, done.stderr)
        drawn = self.svgs(os.path.join("out", "QORUSER_simtime"))
        self.assertEqual(len(drawn), 2)
        for _, svg in drawn:
            self.assertEqual(svg.get("data-frame"), "SIM")
            lines = of_class(svg, "path", "line")
            self.assertEqual([l.get("data-series") for l in lines], ["VAR", "VAR_L", "VAR_U"])
            for l in lines:
                self.assertEqual(numbers(l.get("data-x")), [22000, 22030])
            analysis = by_values(svg)["ANALYSISNUMBER"]
            var = {"1": [-900, -800], "2": [-700, -600]}[analysis]
            self.assertEqual(numbers(lines[0].get("data-y")), var)
            sensitivities = {p.get("data-series"): numbers(p.get("data-y"))
                             for p in of_class(svg, "path", "sensitivity")}
            self.assertEqual(sensitivities, {"1": {"rate": [0.6, 0.5], "spread": [0.4, 0.5]},
                                             "2": {"rate": [0.7, 0.2], "spread": [0.3, 0.8]}}[analysis])
            ticks = [t.text for g in of_class(svg, "g", "x-axis") for t in of_class(g, "text", "tick")]
            self.assertTrue(ticks)
            for t in ticks:
                self.assertRegex(t, r"^(\d\d)?[A-Z]{3}\d{4}$")

    def test_statistics_over_time_fall_back_to_simulation_time_when_the_dates_do_not_vary(self):
        # Both horizons of every analysis on one date: the lines are drawn over SIMULATIONTIME.
        os.makedirs("sameday", exist_ok=True)
        shutil.copy("graphenv/res/propers.qor7bcat", "sameday/propers.qor7bcat")
        self.run_program(OVER_TIME.replace("'overtime'", "'sameday'").replace(" 22030 ", " 22000 "))
        done = self.qor_graph("qoruser.simtime", "--out", "same",
                              options=("-set", "QORUSER", "sameday"))
        self.assertEqual(done.returncode, 0, done.stderr)
        for _, svg in self.svgs(os.path.join("same", "QORUSER_simtime")):
            lines = of_class(svg, "path", "line")
            self.assertEqual([numbers(l.get("data-x")) for l in lines], [[1, 2]] * 3)
            x_axis = of_class(svg, "g", "x-axis")[0]
            self.assertEqual(of_class(x_axis, "text", "axis-label")[0].text, "Simulation time")
            ticks = [float(t.text) for t in of_class(x_axis, "text", "tick")]
            self.assertGreaterEqual(len(ticks), 3)
            self.assertTrue(ticks[0] <= 1 and ticks[-1] >= 2, ticks)
            legend = [t.text for g in of_class(svg, "g", "legend")
                      for t in of_class(g, "text", "legend-text")]
            self.assertEqual(legend[:3], ["Value at risk", "Lower confidence limit",
                                          "Upper confidence limit"])

    # ---- the class through qor serve ----

    def graph(self, library="graphenv/res"):
        self.out = os.path.join(self.dir, "served")
        client = qorclient.Client(
            command=[QOR, "serve", "-set", "QORUSER", os.path.join(self.dir, library),
                     "-GRAPHDIR", self.out], timeout=TIMEOUT)
        self.addCleanup(client.close)
        return client.new("riskgraph")

    def answer(self, r, method, *args, **kw):
        a = r.call(method, *args, **kw)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        result = fixture.result_list(a)
        return a, a.document.get("status"), a.document.get("message") or "", result

    def test_a_client_walks_through_a_graph(self):
        r = self.graph()
        _, status, message, result = self.answer(r, "rsogopn", "qoruser.plcurve", "P/L curves")
        self.assertEqual((status, message, result.get("SENT")), (0.0, "", 1.0))
        _, list_id, _, result = self.answer(r, "rsoggl")
        self.assertGreater(list_id, 0)
        info = result.get("INFO")
        self.assertEqual([n for n, _ in info][:3], ["EXCLVARS", "DISPVARS", "CCVARS"])
        for name in ("BYVARS", "BYINFO", "BYGRPINFO", "PSEUDOMAP", "BYGROUP", "BYSELECT",
                     "CCSELECT", "WIDGETS", "DISPLAY"):
            self.assertIsNotNone(info.get(name), name)
        self.assertEqual((info.get("LIBNAME"), info.get("MEMNAME"), info.get("DSLABEL"),
                          info.get("FRAME")), ("QORUSER", "plcurve", "P/L curves", "PLC"))
        self.assertEqual([n for n, _ in info.get("CCVARS")], ["DESK", "REGION"])
        self.assertTrue(info.get("DISPLAY").get("TITLE1").startswith("Profit and loss"))
        # A BY move answers 0 and no text; a selector move its code and text.
        _, status, message, _ = self.answer(r, "rsogupd", "BYNEXT", 0, 0)
        self.assertEqual((status, message), (0.0, ""))
        _, status, message, _ = self.answer(r, "rsogupd", "SELNEXT", 1, 0)
        self.assertEqual((status, message), (0.0, "Moved to the next value."))
        _, status, message, _ = self.answer(r, "rsogupd", "SELNEXT", 0, 0)
        self.assertEqual((status, message), (180.0, "No BY variable is selected."))
        # The selector starts (it lists the values; the client sends its actions).
        _, status, message, _ = self.answer(r, "rsogslr", 1)
        self.assertEqual((status, message), (0.0, ""))
        self.assertGreater(self.answer(r, "rsoggl")[3].get("INFO").get("SELECTID"), 0)
        _, status, message, _ = self.answer(r, "rsogupd", "SIDEWAYS", 1, 1)
        self.assertEqual(status, 180.0)
        self.assertTrue(message)
        _, status, message, _ = self.answer(r, "rsogdpy", qorclient.NONE)
        self.assertEqual((status, message), (0.0, ""))
        files = glob.glob(os.path.join(self.out, "QORUSER_plcurve", "g*.svg"))
        self.assertEqual(len(files), 1)
        self.assertTrue(os.path.exists(os.path.join(self.out, "QORUSER_plcurve", "index.html")))
        # A move of the displayed graph draws its new group.
        self.answer(r, "rsogupd", "BYNEXT", 0, 0)
        self.assertEqual(len(glob.glob(os.path.join(self.out, "QORUSER_plcurve", "g*.svg"))), 2)
        for method in ("rsogslt", "rsogdpt", "rsogcls"):
            _, _, _, result = self.answer(r, method)
            self.assertEqual(result.get("SENT"), 0.0, method)
        # Without a graph the list id is 0.
        _, list_id, _, result = self.answer(r, "rsoggl")
        self.assertEqual(list_id, 0.0)
        self.assertIsNone(result.get("INFO"))
        _, status, message, _ = self.answer(r, "rsogupd", "BYNEXT", 0, 0)
        self.assertEqual(status, 180.0)
        self.assertEqual(r.delete().status, 0)

    def test_open_takes_the_kind_from_the_member_name(self):
        r = self.graph()
        # A label longer than 256 characters is cut there.
        self.answer(r, "rsogopn", "QORUSER.plsurf", "L" * 250 + "abcdefghij")
        info = self.answer(r, "rsoggl")[3].get("INFO")
        self.assertEqual((info.get("FRAME"), info.get("DSLABEL")), ("PLS", "L" * 250 + "abcdef"))
        # A later open replaces the graph.
        self.answer(r, "rsogopn", "qoruser.SimDens", "")
        info = self.answer(r, "rsoggl")[3].get("INFO")
        self.assertEqual((info.get("FRAME"), info.get("MEMNAME")), ("PDF", "SimDens"))
        self.assertEqual([n for n, _ in info.get("DISPVARS")], ["SIMDENS", "SIMSTAT", "SIMRFIM"])

    def test_opens_that_fail_answer_status_1_with_their_text(self):
        r = self.graph()
        cases = [("qoruser.states", "ERROR: Plot action not yet defined for this type of dataset."),
                 ("a.b.c", "ERROR: cannot find data set a.b.c."),
                 ("../x.plcurve", "ERROR: cannot find data set ../x.plcurve."),
                 ("", "ERROR: cannot find data set .")]
        for name, text in cases:
            with self.subTest(name=name):
                _, status, message, _ = self.answer(r, "rsogopn", name, "")
                self.assertEqual((status, message), (1.0, text))
        plain = self.graph("plain")
        _, status, message, _ = self.answer(plain, "rsogopn", "qoruser.simstat", "")
        self.assertEqual((status, message),
                         (1.0, "Error in reading cross classifications from catalog."))

    def test_debug_toggles_and_logs(self):
        r = self.graph()
        first, _, _, _ = self.answer(r, "rsogdeb", log=True)
        second, _, _, _ = self.answer(r, "rsogdeb", log=True)
        self.assertIn("NOTE: debugging flag is now ON.", first.log)
        self.assertIn("NOTE: debugging flag is now OFF.", second.log)

    # ---- a real browser ----

    def test_a_browser_shows_the_page_and_the_svg(self):
        try:
            from selenium import webdriver
            from selenium.webdriver.chrome.service import Service
        except ImportError:
            self.skipTest("python3-selenium is not installed")
        if not os.path.exists("/usr/bin/chromedriver"):
            self.skipTest("chromium-driver is not installed")
        options = webdriver.ChromeOptions()
        for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
            options.add_argument(a)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.addCleanup(driver.quit)
        driver.get("file://" + os.path.join(self.graph_dir, "index.html"))
        sections = driver.execute_script("""
            return Array.from(document.querySelectorAll('section.group')).map(s => ({
              byline: s.querySelector('h2.byline').textContent,
              svg: s.querySelector('svg').getBoundingClientRect().width *
                   s.querySelector('svg').getBoundingClientRect().height,
              curves: Array.from(s.querySelectorAll('path.curve')).map(p => p.getBBox().width),
              title: s.querySelector('text.title1').getBBox().width,
              titleText: s.querySelector('text.title1').textContent}));""")
        self.assertEqual(len(sections), len(fixture.GROUPS))
        for s in sections:
            self.assertTrue(s["byline"])
            self.assertGreater(s["svg"], 0)
            self.assertEqual(len(s["curves"]), 1)
            self.assertTrue(all(w > 0 for w in s["curves"]))
            self.assertGreater(s["title"], 0)
            self.assertTrue(s["titleText"].startswith("Profit and loss"))
        driver.get("file://" + os.path.join(self.graph_dir, "g1.svg"))
        root = driver.execute_script("""
            return [document.documentElement.namespaceURI,
                    document.getElementsByTagName('parsererror').length,
                    document.querySelectorAll('path.curve').length]""")
        self.assertEqual(root, ["http://www.w3.org/2000/svg", 0, 1])
        errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
        self.assertEqual(errors, [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
