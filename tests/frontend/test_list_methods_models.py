"""The list-method class's model and compiled-subroutine methods driven through qor serve as a
window's client drives them, over environment MODS that a fresh qor process made
(list_methods_models.qor: models stored and fitted by PROC QMODEL through the model services,
a function package from PROC COMPILE) with two model specifications that the model editor saved
(qor edit model, list_methods_models_modspec.script). The editors run from the screen script given
with the request, else from the one given to the server; without either their window modes are
refused. What a method stores is read back by fresh qor processes. Standard library only.
Usage: test_list_methods_models.py QOR CLIENT_DIR MODULE_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_list_methods import Calls, NONE, QOR, TIMEOUT, USER, qorclient, work_in_copy  # noqa

NO_SCREEN = "ERROR: A window mode needs a screen: give --script FILE, or run qor on a terminal."
M18, M19 = "MONTHLYREGRESSION1", "PLAINREGRESSIONMOD2"


def qor(directory, *args, script=None):
    """A fresh qor process over QORUSER = directory; (exit status, stdout and log, events)."""
    events = os.path.join(directory, "run.events")
    command = [QOR, "--generic", "-set", "QORUSER", directory, "-events", events]
    if script:
        command += ["--script", script]
    run = subprocess.run(command + list(args), cwd=directory, capture_output=True, text=True,
                         timeout=TIMEOUT)
    with open(events) as f:
        return run.returncode, run.stdout + run.stderr, f.read()


def editor_result(directory, *args):
    """The result of a qor edit command (note 421/7)."""
    _, _, events = qor(directory, "edit", *args)
    for line in events.splitlines():
        if line.startswith("421/7 "):
            return int(line.rsplit("[", 1)[1].rstrip("]"))
    raise AssertionError(events)


def results_of(directory, entry):
    """The fitted results of a model as the model services stored them (its spec dump)."""
    status, out, _ = qor(directory, "edit", "model", entry, "--modspec")
    assert status == 0, out
    return [line for line in out.splitlines() if line.startswith("MODSPEC.RESULTS.")]


class ModelMethods(Calls, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.template = tempfile.mkdtemp(prefix="lmmod-fixture-")
        status, out, events = qor(cls.template, os.path.join(HERE, "list_methods_models.qor"))
        assert status == 0, out + events
        spec = os.path.join(HERE, "list_methods_models_modspec.script")
        for name in ("SPEC1", "SPEC2"):
            status, out, events = qor(cls.template, "edit", "model",
                                      "QORUSER.MODS.%s.MODSPEC" % name, "--mode", "N",
                                      script=spec)
            assert status == 0, out + events

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.template, True)

    def setUp(self):
        self.dir = work_in_copy(self, self.template, "lmmod-")

    def open(self, script_lines=None):
        """A server (with a screen script of these lines when given) and an instance on MODS."""
        command = [QOR, "serve", "--generic", "-set", "QORUSER", self.dir]
        if script_lines is not None:
            script = os.path.join(self.dir, "screen.script")
            with open(script, "w") as f:
                f.write("\n".join(script_lines) + "\n")
            command += ["--script", script]
        client = qorclient.Client(command=command, timeout=TIMEOUT)
        self.addCleanup(client.close)
        lm = client.new("ListMethods")
        self.ok(lm, "rsolgin", USER, "")
        self.ok(lm, "rsoenvo", "MODS", NONE)
        return lm

    def fails(self, lm, method, *args, message=None, status=1, returned=0, event=None):
        r = self.call(lm, method, *args)
        self.assertEqual((r.status, r.returned), (status, returned), (method, r.message))
        if message is not None:
            self.assertEqual(r.message, message, method)
        if event:
            self.assertTrue(any(e.startswith(event) for e in r.events), (method, r.events))
        return r

    def names(self, lm, kind):
        return [n for n, _ in self.ok(lm, "rsomodl", [], kind).args[0]]

    def exists(self, entry):
        return editor_result(self.dir, "model", entry, "--exists")

    # ---- Lists, lookups and registration ----

    def test_lists_groups_and_lookups(self):
        lm = self.open()
        self.assertEqual(self.ok(lm, "rsomodl", [], NONE).args[0],
                         [(M18, M18), (M19, M19), ("TOFIT", "TOFIT")])
        self.assertEqual(self.ok(lm, "rsomodl", [], "s").args[0],
                         [("SPEC1", "SPEC1" + " " * 15 + "a specification"),
                          ("SPEC2", "SPEC2" + " " * 15 + "a specification")])
        # Descriptions start at position 20; a name of 19 characters is followed by two blanks.
        self.ok(lm, "rsomoda", M18, "eighteen", NONE)
        self.ok(lm, "rsomoda", M19, "nineteen", "m")
        self.assertEqual(self.ok(lm, "rsomodl", [("OLD", "x")], "M").args[0],
                         [(M18, M18 + "  eighteen"), (M19, M19 + "  nineteen"),
                          ("TOFIT", "TOFIT")])
        # By interval: the model fitted without an ID interval is filed under WEEKDAY.
        grouped = [("MONTH", [(None, "Monthlyregression1")]),
                   ("WEEKDAY", [(None, "Plainregressionmod2"), (None, "Tofit")])]
        self.assertEqual(self.ok(lm, "rsomodi", []).args[0], grouped)
        # Where a model is kept, and its entry resolved from two, three or four levels.
        where = self.ok(lm, "rsomodg", "tofit", [("OLD", "x")], NONE).args[1]
        self.assertEqual([n for n, _ in where], ["LIBNAME", "CATALOG", "MEMBER"])
        lib = where[0][1]
        self.assertEqual(where[1:], [("CATALOG", "MODS"), ("MEMBER", "TOFIT")])
        self.assertEqual(self.ok(lm, "rsomodg", "spec2", [], "S").args[1][2], ("MEMBER", "SPEC2"))
        entry = [("LIBNAME", lib), ("CATNAME", "MODS"), ("MEMNAME", "TOFIT"),
                 ("TYPENAME", "MODPARMS"), ("DISPLAY", "TOFIT")]
        for given in ("mods.tofit", "%s.MODS.TOFIT" % lib, "%s.mods.tofit.modparms" % lib,
                      "TOFIT"):
            self.assertEqual(self.ok(lm, "rsomopr", given, []).args[1], entry, given)
        self.assertEqual(self.ok(lm, "rsomopr", "%s.MODS.SPEC1.MODSPEC" % lib, []).args[1][3],
                         ("TYPENAME", "MODSPEC"))
        for given in ("%s.MODS.SPEC1" % lib, "MODS.NOPE", "NOLIB.MODS.TOFIT", "A.B.C.D.E"):
            r = self.fails(lm, "rsomopr", given, [],
                           message="Entry %s cannot be found. " % given)
            self.assertEqual(r.args[1], [], given)
        # Unknown names and absent arguments.
        self.fails(lm, "rsomodg", "NOPE", [], NONE, message="Model NOPE cannot be found. ")
        self.fails(lm, "rsomodg", "tofit", [], "S", message="Model tofit cannot be found. ")
        self.fails(lm, "rsomods", "SPEC1", NONE, message="Model SPEC1 cannot be found. ")
        for method, args, number, status in (
                ("rsomodg", ("", [], NONE), "598/115", 0),
                ("rsomoda", (NONE, "d", NONE), "598/115", 0),
                ("rsomode", ("", NONE, NONE), "598/115", 0),
                ("rsomodf", ("", NONE), "598/115", 1),
                ("rsomdrn", ("", "X", NONE), "598/115", 1),
                ("rsomddp", ("TOFIT", "", NONE), "598/115", 1),
                ("rsomodl", (NONE, NONE), "598/117", 1),
                ("rsomodi", (NONE,), "598/117", 1),
                ("rsomopr", ("TOFIT", NONE), "598/117", 1),
                ("rsocmpo", ("", "MODFUNCS", NONE, NONE), "598/115", 0),
                ("rsocmpn", ("", NONE, NONE), "598/115", 0)):
            self.fails(lm, method, *args, status=status, returned=1, event=number)
        # A registered model whose MODPARMS entry cannot be read fails the grouping; the others
        # are still filed. Registration writes nothing to the catalog.
        self.ok(lm, "rsomoda", "UNSTORED", "registered only", NONE)
        self.assertIn("UNSTORED", self.names(lm, "M"))
        r = self.fails(lm, "rsomodi", [], message="Error: in creating list.")
        self.assertEqual(r.args[0], grouped)
        self.assertEqual(self.exists("QORUSER.MODS.UNSTORED"), 0)
        self.fails(lm, "rsomdrn", "UNSTORED", "OTHER", NONE,
                   message="ERROR: Fail to rename model UNSTORED.")

    def test_copy_rename_and_delete(self):
        lm = self.open()
        self.ok(lm, "rsomddp", "TOFIT", "copyfit", NONE)
        self.assertIn("copyfit", self.names(lm, "M"))
        self.assertEqual(self.exists("QORUSER.MODS.COPYFIT"), 1)
        self.ok(lm, "rsomdrn", "COPYFIT", "RENAMED", NONE)
        self.assertEqual(sorted(self.names(lm, "M")), [M18, M19, "RENAMED", "TOFIT"])
        self.assertEqual((self.exists("QORUSER.MODS.COPYFIT"),
                          self.exists("QORUSER.MODS.RENAMED")), (0, 1))
        self.ok(lm, "rsomodf", "renamed", NONE)
        self.assertEqual(sorted(self.names(lm, "M")), [M18, M19, "TOFIT"])
        self.assertEqual(self.exists("QORUSER.MODS.RENAMED"), 0)
        # A name held by both tables leaves both when its model is deleted.
        self.ok(lm, "rsomoda", "SPEC1", "also a model", "M")
        self.ok(lm, "rsomodf", "SPEC1", "S")
        self.assertEqual((sorted(self.names(lm, "M")), self.names(lm, "S")),
                         ([M18, M19, "TOFIT"], ["SPEC2"]))
        self.assertEqual(self.exists("QORUSER.MODS.SPEC1.MODSPEC"), 0)
        self.fails(lm, "rsomodf", "SPEC1", "S", message="Model SPEC1 cannot be found. ")
        # A rename takes the old name out of the table of its kind character only.
        self.ok(lm, "rsomoda", "TOFIT", "also a specification", "S")
        self.ok(lm, "rsomdrn", "TOFIT", "NEWFIT", "M")
        self.assertEqual((sorted(self.names(lm, "M")), self.names(lm, "S")),
                         ([M18, "NEWFIT", M19], ["SPEC2", "TOFIT"]))
        self.assertEqual((self.exists("QORUSER.MODS.TOFIT"), self.exists("QORUSER.MODS.NEWFIT")),
                         (0, 1))
        # What the catalog keeps opens again in a fresh server.
        self.assertEqual(self.names(self.open(), "S"), ["SPEC2"])

    def test_fit_equals_the_model_services_fit(self):
        lm = self.open()
        direct = results_of(self.dir, "QORUSER.DIRECT.TOFIT")
        self.assertTrue(any(".ESTIMATE=" in line for line in direct), direct)
        self.assertEqual(results_of(self.dir, "QORUSER.MODS.TOFIT"), [])
        r = self.ok(lm, "rsomodu", "tofit", NONE, NONE)
        self.assertNotIn("231/103", " ".join(r.events))
        self.assertEqual(results_of(self.dir, "QORUSER.MODS.TOFIT"), direct)

    def test_window_modes_need_a_screen(self):
        lm = self.open()
        for method, args in (("rsomode", ("TOFIT", NONE, NONE)), ("rsomodv", ("TOFIT", NONE, NONE)),
                             ("rsomodn", (NONE, NONE)), ("rsocmpn", ("MODFUNCS", NONE, NONE)),
                             ("rsocmpo", ("TWICE", "MODFUNCS", NONE, NONE)),
                             ("rsomods", (M18, NONE))):
            self.fails(lm, method, *args, message=NO_SCREEN, event="231/103")
        # The same window mode with a screen script of its own runs without the server's.
        r = self.ok(lm, "rsomodv", "TOFIT", NONE, "cmd END\n")
        self.assertNotIn("231/103", " ".join(r.events))
        self.fails(lm, "rsocmpn", "NOPKG", NONE, NONE, message="Entry NOPKG cannot be found. ")
        self.fails(lm, "rsocmpo", "TWICE", "NOPKG", NONE, NONE,
                   message="ERROR: Package NOPKG cannot be found.")
        self.fails(lm, "rsocmpo", "NOFUNC", "MODFUNCS", NONE, NONE,
                   message="ERROR: cannot find entry.")
        # Every name "model<n>" that fits eight characters taken: no editor starts.
        for n in range(1, 1000):
            lm.call("rsomoda", "model%d" % n, "", NONE)
        self.assertIn("MODEL999", [n.upper() for n in self.names(lm, "M")])
        self.fails(lm, "rsomodn", "M", NONE, message="ERROR: no free model name.")
        self.assertEqual(self.exists("QORUSER.MODS.TOFIT"), 1)

    # ---- The editors from a screen script ----

    def test_editors_from_a_script(self):
        def script(*lines):
            return "\n".join(lines) + "\n"
        sub = ["cmd I 0 subroutine %s(x, y);", "cmd I 1   outargs y;", "cmd I 2   y = x + %d;",
               "cmd I 3 endsub;", "cmd CHECK", "cmd CMPSAVE",
               'answer MODSAVE RC=1 DESC="adds"', "cmd END"]
        # The server's screen script: read by the launchers that give no script of their own,
        # from where the last of them left it (a request's own script does not consume it).
        lm = self.open([
            # rsocmpo in mode N browses: typing and saving are refused; in mode E they save.
            "cmd I 1 x = x + 0;", "cmd SAVE", "cmd END",
            "cmd I 1 x = x + 0;", "cmd SAVE", "cmd END",
            # rsomodv browses.
            "cmd END",
        ])
        # rsomode with its script: the source changed and saved into the environment with a
        # description.
        self.ok(lm, "rsomode", "tofit", NONE, script(
            "cmd I 0 /* edited through the list methods */", "cmd MODSAVE",
            "answer MSGDLG RC=1", 'answer RISKSAVE RC=1 DESC="edited model"', "cmd END"))
        self.assertEqual(self.ok(lm, "rsomodl", [], "M").args[0][2],
                         ("TOFIT", "TOFIT" + " " * 15 + "edited model"))
        # rsomodn S with its script: spec3 typed and saved.
        self.ok(lm, "rsomodn", "s", script(
            "cmd I 0 y = a + b*x;", "cmd VARDEF",
            'answer VARSEDIT RC=1 ENDO=y EXOG=x PARM="a b"', "cmd MODSAVE",
            'answer RISKSAVE RC=1 DESC="third"', "cmd END"))
        self.assertEqual(sorted(n.upper() for n in self.names(lm, "S")), ["SPEC1", "SPEC2", "SPEC3"])
        # rsocmpn twice, each with its script: SUB1 and SUB2.
        r = self.ok(lm, "rsocmpn", "modfuncs", "math",
                    script(sub[0] % "addone", sub[1], sub[2] % 1, *sub[3:]))
        self.assertIn("421/3117 SUB1 SOURCE", r.events)
        r = self.ok(lm, "rsocmpn", "MODFUNCS", NONE,
                    script(sub[0] % "addtwo", sub[1], sub[2] % 2, *sub[3:]))
        self.assertIn("421/3117 SUB2 SOURCE", r.events)
        # The server's script from its first line.
        r = self.ok(lm, "rsocmpo", "twice", "modfuncs", "N", NONE)
        self.assertNotIn("421/3117 TWICE SOURCE", r.events)
        self.assertNotIn("x = x + 0;", qor(self.dir, "edit", "cmpsub", "QORUSER.MODS.TWICE",
                                            "--source")[1])
        r = self.ok(lm, "rsocmpo", "twice", "modfuncs", NONE, NONE)
        self.assertIn("421/3117 TWICE SOURCE", r.events)
        self.assertIn("x = x + 0;", qor(self.dir, "edit", "cmpsub", "QORUSER.MODS.TWICE",
                                         "--source")[1])
        self.ok(lm, "rsomodv", "TOFIT", NONE, NONE)
        shown = self.ok(lm, "rsomods", M18, NONE)
        self.assertTrue(any(e.startswith("231/111") for e in shown.events), shown.events)
        # The package lists the new subroutines by function group.
        listed = self.ok(lm, "rsopken", "MODFUNCS", [], "FUNDCL").args[1]
        self.assertEqual(listed[1:], [("_UNSPECIFIED_", [("Twice", "Twice"), ("Addtwo", "Addtwo")]),
                                      ("math", [("Addone", "Addone")])])
        # Fresh processes: the model's source, the specification and the new subroutine.
        browse = os.path.join(self.dir, "browse.script")
        with open(browse, "w") as f:
            f.write("cmd PRINT\nanswer PRINTOPTS RC=1 FILE=shown.txt\ncmd END\n")
        qor(self.dir, "edit", "model", "QORUSER.MODS.TOFIT", "--mode", "B", script=browse)
        with open(os.path.join(self.dir, "shown.txt")) as f:
            self.assertIn("/* edited through the list methods */", f.read())
        self.assertEqual(self.exists("QORUSER.MODS.SPEC3.MODSPEC"), 1)
        status, out, _ = qor(self.dir, os.path.join(HERE, "list_methods_models_use.qor"))
        self.assertEqual(status, 0, out)
        self.assertIn("ADDONE ADDS ONE", out)
        self.assertEqual(sorted(n.upper() for n in self.names(self.open(), "S")),
                         ["SPEC1", "SPEC2", "SPEC3"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
