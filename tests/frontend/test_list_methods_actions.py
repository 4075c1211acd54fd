"""The list-method class's action methods driven through qor serve over environment ACTS, which
list_methods_actions.qor makes with three actions (fwd, Method1, Method2): the new-action
template, the names (all, by kind, grouped by kind), the method types, get, store and delete,
and the edit method, which runs the action editor over the screen script given with the call.
What an instance stores is read again by a restarted server and priced by RUNPROJECT in a fresh
qor process. Standard library only.
Usage: test_list_methods_actions.py QOR CLIENT_DIR MODULE_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_list_methods import Calls, NONE, QOR, TIMEOUT, USER, qorclient, work_in_copy  # noqa

# The book of the fixture: (holding, strike) at spot 100.
BOOK = [(10, 95), (-5, 110), (3, 80)]
SPOT = 100.0
TEMPLATE = [("OBJTYPE", "GENTRANS"), ("NAME", ""), ("DESC", ""), ("KIND", "N"), ("BUFLEN", 0.0),
            ("TRN", [])]
GROUPS = ["UNKNOWN", "INPUT", "TRANS", "PRICE", "PROJECT", "POSTVAR", "POSTPRICE"]
NO_SCREEN = "ERROR: A window mode needs a screen: give --script FILE, or run qor on a terminal."
# A new action typed in the editor and saved under the name the save dialog offers, then the
# editor ended.
NEW_ACTION_SCRIPT = """cmd I 0 x = 3;
cmd SAVE
answer ACTSAVE RC=0
cmd END
"""


def run_qor(directory, program):
    """Runs tests/frontend/PROGRAM in a fresh qor process in directory; its log."""
    log = os.path.join(directory, "run.log")
    done = subprocess.run([QOR, "--generic", "-log", log, os.path.join(HERE, program)],
                          cwd=directory, capture_output=True, text=True, timeout=TIMEOUT)
    with open(log) as f:
        text = f.read()
    if done.returncode != 0:
        raise AssertionError(text[-3000:] + done.stderr[-2000:])
    return text


def book_value(log):
    values = [float(line.split()[-1]) for line in log.splitlines()
              if line.startswith("BOOK VALUE ")]
    assert len(values) == 1, log[-3000:]
    return values[0]


def source_lines(action):
    """The statements of an action's list (the text items of its CODESEGMENT's STMTTEXT)."""
    text = (action.get("CODESEGMENT") or []).get("STMTTEXT") or []
    return [v for _, v in text if isinstance(v, str)]


class Actions(Calls, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.template = tempfile.mkdtemp(prefix="lmact-fixture-")
        run_qor(cls.template, "list_methods_actions.qor")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.template, True)

    def setUp(self):
        self.dir = work_in_copy(self, self.template, "lmact-")

    def open(self, env="ACTS"):
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        lm = client.new("ListMethods")
        self.ok(lm, "rsolgin", USER, "")
        self.ok(lm, "rsoenvo", env, NONE)
        return lm

    def names(self, lm):
        return sorted(v for _, v in self.ok(lm, "rsotrnl", []).args[0])

    # ---- lists ----

    def test_template_names_kinds_and_types(self):
        lm = self.open()
        twice = self.ok(lm, "rsotrnn", [("KEEP", "x")])
        twice = self.ok(lm, "rsotrnn", twice.args[0]).args[0]
        self.assertEqual([(n, v) for n, v in twice], [("KEEP", "x")] + TEMPLATE + TEMPLATE)
        absent = self.call(lm, "rsotrnn", NONE)
        self.assertEqual((absent.status, absent.returned), (1, 1))
        self.assertTrue(any(e.startswith("598/117") and "trn list" in e for e in absent.events),
                        absent.events)
        self.assertEqual(self.names(lm), ["Method1", "Method2", "fwd"])
        by_kind = {"price": ["fwd"], "postprice": ["Method2"], "pr": ["Method2"], "score": [],
                   "INPUT": ["Method1"], "trans": []}
        for text, want in by_kind.items():
            got = self.ok(lm, "rsotrny", [("OLD", "gone")], text).args[0]
            self.assertEqual([v for _, v in got], want, text)
        grouped = self.ok(lm, "rsotrny", [], NONE).args[0]
        self.assertEqual([n for n, _ in grouped], GROUPS)
        self.assertEqual({n: [x for _, x in v] for n, v in grouped},
                         {"UNKNOWN": [], "INPUT": ["Method1"], "TRANS": [], "PRICE": ["fwd"],
                          "PROJECT": [], "POSTVAR": [], "POSTPRICE": ["Method2"]})
        for method, args in (("rsotrnl", (NONE,)), ("rsotrny", (NONE, "price"))):
            r = self.call(lm, method, *args)
            self.assertEqual((r.status, r.returned), (1, 1), method)
            self.assertTrue(any("trn name list" in e for e in r.events), r.events)
        every = self.ok(lm, "rsotrnt", [], NONE).args[0]
        self.assertEqual([n for n, _ in every], ["INPUT", "PRICE", "TRANS", "PROJECT", "SCORE",
                                                 "MITIGATE", "POSTVAR", "POSTPRICE"])
        self.assertTrue(all(v for _, v in every), every)
        inputs = self.ok(lm, "rsotrnt", [], "I").args[0]
        self.assertEqual([n for n, _ in inputs], ["INPUT", "PRICE", "SCORE", "MITIGATE",
                                                  "POSTVAR", "POSTPRICE"])
        self.assertEqual([n for n, _ in self.ok(lm, "rsotrnt", [], "A").args[0]],
                         [n for n, _ in every])

    def test_get_and_unknown_names(self):
        lm = self.open()
        fwd = self.ok(lm, "rsotrng", "fwd", [("OLD", "gone")]).args[1]
        self.assertEqual((fwd.get("NAME"), fwd.get("KIND"), fwd.get("DESC")),
                         ("fwd", "P", "Forward"))
        self.assertIn("_value_ = spot - strike;", source_lines(fwd))
        self.assertNotIn("OLD", [n for n, _ in fwd])
        r = self.call(lm, "rsotrng", "nope", [])
        self.assertEqual((r.status, r.message), (1, "ERROR: Cannot find trn nope."))
        r = self.call(lm, "rsotrnf", "nope")
        self.assertEqual((r.status, r.message),
                         (1, "ERROR: Action nope cannot be found. Failed delete attempt."))
        for method, args, label in (("rsotrng", ("", []), "trn name"),
                                    ("rsotrng", ("fwd", NONE), "trn list"),
                                    ("rsotrnf", ("",), "trn name")):
            r = self.call(lm, method, *args)
            self.assertEqual((r.status, r.returned), (1, 1), (method, args))
            self.assertTrue(any(label in e for e in r.events), (method, r.events))

    # ---- store, delete and a fresh RUNPROJECT ----

    def test_stored_price_action_prices_a_fresh_run(self):
        before = book_value(run_qor(self.dir, "list_methods_actions_run.qor"))
        self.assertAlmostEqual(before, sum(h * (SPOT - k) for h, k in BOOK), places=9)
        lm = self.open()
        fwd = self.ok(lm, "rsotrng", "fwd", []).args[1]
        # The list as a window stores it: its type first (the template's OBJTYPE).
        changed = qorclient.dumps([("OBJTYPE", "GENTRANS")] + list(fwd)).replace(
            "_value_ = spot - strike;", "_value_ = 2 * (spot - strike) + 7;")
        stored = self.ok(lm, "rsotrns", qorclient.loads(changed))
        self.assertEqual(stored.status, 0)
        again = self.ok(lm, "rsotrng", "fwd", []).args[1]
        self.assertIn("_value_ = 2 * (spot - strike) + 7;", source_lines(again))
        # Not a GENTRANS list, or one without a NAME: refused, nothing stored.
        r = self.call(lm, "rsotrns", [("OBJTYPE", "PROJECT"), ("NAME", "x")])
        self.assertEqual((r.status, r.returned), (1, 1))
        r = self.call(lm, "rsotrns", [("OBJTYPE", "GENTRANS")])
        self.assertEqual((r.status, r.message), (1, "ERROR: Action name not defined."))
        lm.delete()
        after = book_value(run_qor(self.dir, "list_methods_actions_run.qor"))
        self.assertAlmostEqual(after, sum(h * (2 * (SPOT - k) + 7) for h, k in BOOK), places=9)

    def test_delete_and_inherited_action(self):
        lm = self.open()
        self.ok(lm, "rsotrnf", "Method1")
        self.assertEqual(self.names(lm), ["Method2", "fwd"])
        self.assertEqual(self.names(self.open()), ["Method2", "fwd"])
        # Through KID the actions are ACTS's: deleting one is refused and it stays.
        kid = self.open("KID")
        r = self.call(kid, "rsotrnf", "fwd")
        self.assertEqual((r.status, r.message), (1, "ERROR: Cannot delete Action fwd."))
        self.assertEqual(self.names(kid), ["Method2", "fwd"])

    # ---- the editor ----

    def test_edit_new_action_through_a_script(self):
        lm = self.open()
        # Without a script the server has no screen: refused before any editor starts.
        r = self.call(lm, "rsotrne", "", [], NONE)
        self.assertEqual((r.status, r.message, r.returned), (1, NO_SCREEN, 0))
        self.assertTrue(any(e.startswith("231/103") for e in r.events), r.events)
        self.assertFalse(any(e.startswith("598/79") for e in r.events), r.events)
        long_name = "A" * 257
        r = self.call(lm, "rsotrne", long_name, [], NEW_ACTION_SCRIPT)
        self.assertEqual((r.status, r.message),
                         (1, "ERROR: action name %s is too long." % ("A" * 32)))
        self.assertFalse(any(e.startswith("598/79") for e in r.events), r.events)
        r = self.call(lm, "rsotrne", "", NONE, NEW_ACTION_SCRIPT)
        self.assertEqual((r.status, r.returned), (1, 1))
        self.assertTrue(any("code list" in e for e in r.events), r.events)
        self.assertEqual(self.names(lm), ["Method1", "Method2", "fwd"])
        # Method1 and Method2 exist: the new action is Method3, opened in mode N and saved.
        r = self.call(lm, "rsotrne", "", [], NEW_ACTION_SCRIPT)
        self.assertEqual(r.status, 0, (r.message, r.events))
        self.assertIn("598/7929 Method3", r.events)
        self.assertEqual(self.names(lm), ["Method1", "Method2", "Method3", "fwd"])
        saved = self.ok(lm, "rsotrng", "Method3", []).args[1]
        self.assertEqual(saved.get("NAME"), "Method3")
        self.assertIn("x = 3;", source_lines(saved))
        # A named action opens in mode E: its line replaced and saved under its own name.
        edit = "cmd D 1\ncmd I 0 _value_ = spot - strike + 1;\ncmd SAVE\ncmd END\n"
        r = self.call(lm, "rsotrne", "fwd", [], edit)
        self.assertEqual(r.status, 0, (r.message, r.events))
        self.assertIn("598/7923 fwd", r.events)
        self.assertIn("_value_ = spot - strike + 1;",
                      source_lines(self.ok(lm, "rsotrng", "fwd", []).args[1]))
        # A fresh server reads them from the environment's catalog.
        fresh = self.open()
        self.assertIn("x = 3;", source_lines(self.ok(fresh, "rsotrng", "Method3",
                                                             []).args[1]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
