"""The yield-curve display class through qor serve, as a client drives it: curves read from a bond
list and from a data set written by a DATA step, the yield-curve display run from a screen script
that edits two points of two curves, the edits saved back into the bond list, and the SVG file
the display draws.
Usage: test_yield_curve_class.py QOR CLIENT_DIR"""

import glob
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import qorclient  # noqa: E402
from qorclient import SList  # noqa: E402

TIMEOUT = 240
SVG = "{http://www.w3.org/2000/svg}"

CURVES = """
libname yc 'curves';
data yc.three;
  input m1 y1 m2 y2 m3 y3;
  datalines;
1 2.0 1 3.0 1 4.0
5 2.5 5 3.5 5 4.5
10 3.0 10 4.0 10 5.0
;
"""

# Two points of two curves are edited; a second open is cancelled.
SCRIPT = """answer YLDCURVE RC=0
task YLDCURVE EDIT=B1,2,YIELD=4.25
task YLDCURVE EDIT=B3,1,MATURITY=2
answer YLDCURVE RC=-1
"""

POINTS = {"B1": [(1, 2.0), (5, 2.5), (10, 3.0)],
          "B2": [(1, 3.0), (5, 3.5), (10, 4.0)],
          "B3": [(1, 4.0), (5, 4.5), (10, 5.0)]}


def bond_list():
    bonds = SList()
    for name, points in POINTS.items():
        coords = SList((str(i + 1), SList([("LOGMATUR", math.log(m)), ("YIELD", y),
                                           ("MATURITY", m)]))
                       for i, (m, y) in enumerate(points))
        bonds.append((name, SList([("COORDS", coords), ("YLDLABEL", "Bond " + name)])))
    return bonds


def coords_of(bond):
    return [(p.get("MATURITY"), p.get("YIELD")) for _, p in bond.get("COORDS")]


class YieldCurveClass(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="yieldcurveclass-")
        os.mkdir(os.path.join(cls.dir, "curves"))
        with open(os.path.join(cls.dir, "curves.qor"), "w") as f:
            f.write(CURVES)
        done = subprocess.run([QOR, "--generic", "curves.qor"], cwd=cls.dir, capture_output=True,
                              text=True, timeout=TIMEOUT)
        assert done.returncode == 0, done.stderr + done.stdout
        cls.script = os.path.join(cls.dir, "display.script")
        with open(cls.script, "w") as f:
            f.write(SCRIPT)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def yield_object(self):
        self.out = os.path.join(self.dir, "served")
        client = qorclient.Client(
            command=[QOR, "serve", "-set", "QORUSER", os.path.join(self.dir, "curves"),
                     "-GRAPHDIR", self.out, "--script", self.script], timeout=TIMEOUT)
        self.addCleanup(client.close)
        return client.new("yieldcurve")

    def answer(self, y, method, *args):
        a = y.call(method, *args)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        result = next((v for n, v in a.document if n is None and isinstance(v, list)), None)
        return a.document.get("status"), a.document.get("message") or "", result

    def test_edits_of_the_display_are_saved_into_the_bond_list(self):
        y = self.yield_object()
        self.assertEqual(self.answer(y, "rsoyrdl", bond_list(), "Bonds")[:2], (0.0, ""))
        # Nothing edited yet: the save answers 0 and leaves every bond as it was.
        status, message, result = self.answer(y, "rsoysvl")
        self.assertEqual((status, message), (0.0, ""))
        bonds = result.get("INFO")
        for name, points in POINTS.items():
            self.assertIsNone(bonds.get(name).get("EDITED"), name)
            self.assertEqual(coords_of(bonds.get(name)), points)
        # The display edits a yield of B1 and a maturity of B3.
        status, message, result = self.answer(y, "rsoyopn")
        self.assertEqual((status, message), (0.0, ""))
        shown = result.get("INFO").get("BONDS")
        self.assertEqual([shown.get(n).get("ATTR").get("EDITED") for n in POINTS], ["Y", "N", "Y"])
        self.assertAlmostEqual(shown.get("B3").get("COORDS")[0][1].get("LOGMATUR"), math.log(2))
        status, message, result = self.answer(y, "rsoysvl")
        self.assertEqual((status, message), (0.0, ""))
        bonds = result.get("INFO")
        edited = {"B1": [(1, 2.0), (5, 4.25), (10, 3.0)], "B3": [(2, 4.0), (5, 4.5), (10, 5.0)]}
        for name, points in POINTS.items():
            bond = bonds.get(name)
            self.assertEqual(bond.get("EDITED"), "Y" if name in edited else None, name)
            self.assertEqual(coords_of(bond), edited.get(name, points), name)
        # The SVG draws one path per curve, carrying the count of its points and their values
        # as the display ended.
        files = glob.glob(os.path.join(self.out, "YLDCURVE_*", "curves.svg"))
        self.assertEqual(len(files), 1)
        self.assertTrue(os.path.exists(os.path.join(os.path.dirname(files[0]), "index.html")))
        paths = {p.get("data-curve"): p for p in ET.parse(files[0]).getroot().iter(SVG + "path")}
        self.assertEqual(sorted(paths), ["B1", "B2", "B3"])
        for name, points in POINTS.items():
            want = edited.get(name, points)
            got = [tuple(float(v) for v in pair.split(","))
                   for pair in paths[name].get("data-values").split()]
            self.assertEqual(got, [(float(m), float(v)) for m, v in want], name)
            self.assertEqual(paths[name].get("data-points"), str(len(want)), name)
        # The colour a curve names stays as data-colour; it is drawn in the palette's colour of
        # its position (blue, vermillion, bluish green).
        self.assertEqual([paths[n].get("data-colour") for n in ("B1", "B3")], ["blue", "green"])
        self.assertEqual([paths[n].get("stroke") for n in ("B1", "B2", "B3")],
                         ["#0072B2", "#D55E00", "#009E73"])
        # A cancelled display answers its own message (its RC_MSG) and changes nothing.
        status, message, result = self.answer(y, "rsoyopn")
        self.assertEqual((status, message),
                         (1.0, "The yield-curve display was cancelled; the curves were not changed."))
        shown = result.get("INFO").get("BONDS")
        self.assertEqual([shown.get(n).get("ATTR").get("EDITED") for n in POINTS], ["Y", "N", "Y"])

    def test_reads_answer_their_status_and_failure_texts(self):
        y = self.yield_object()
        self.assertEqual(self.answer(y, "rsoyrdd", "qoruser.three", "Three curves", qorclient.NONE)[:2],
                         (0.0, ""))
        cases = [("rsoyrdd", ("qoruser.nosuch", "", qorclient.NONE),
                  "Error: cannot read yield dataset."),
                 ("rsoyrdd", ("a.b.c", "", qorclient.NONE), "ERROR: cannot find data set a.b.c."),
                 ("rsoyrdl", (SList(), ""), "Error: cannot read yield list.")]
        for method, args, text in cases:
            status, message, _ = self.answer(y, method, *args)
            self.assertEqual((status, message), (1.0, text), args)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
