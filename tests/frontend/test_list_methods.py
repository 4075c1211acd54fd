"""The list-method class driven through qor serve as a window's client drives it: the class
frame (login, debug, PWPATH check, failed init), the environment methods and the analysis
methods; what an instance saves is reopened by a fresh qor process. Standard library only.
Usage: test_list_methods.py QOR CLIENT_DIR MODULE_DIR"""

import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
MODULES = sys.argv[3]
HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.join(HERE, "..", "..", "docs", "list-methods.md")
import qorclient  # noqa: E402

TIMEOUT = 240
USER = pwd.getpwuid(os.geteuid()).pw_name
NONE = qorclient.NONE


class Reply:
    """One list-method call: the answer, its status and message as sent, the value returned,
    the frame sends and the final lists of the arguments."""

    def __init__(self, answer):
        self.answer = answer
        assert answer.status == 0 and answer.rc == 0, (answer.message, answer.events)
        doc = answer.document
        self.status = int(doc.get("status"))
        # The answer's message: what the method sent (tagged when it is a numbered message),
        # then one line each the numbered messages of the log of a failure; a failure that sent
        # none has an empty first line, or says so with 690/46.
        self.full_message = doc.get("message") or ""
        first = self.full_message.split("\n")[0]
        if first.startswith("[690/46] "):
            first = ""
        elif first.startswith("[") and "] " in first:
            first = first.split("] ", 1)[1]
        self.message = first
        result = [v for n, v in doc if n is None and isinstance(v, list)][0]
        self.returned = int(result.get("RETURN"))
        self.sent = int(result.get("SENT"))
        self.sends = [v for _, v in (result.get("SENDS") or [])]
        self.events = answer.events
        self.args = []
        for a in answer.arguments:
            if isinstance(a, str) and a.startswith("<?xml"):
                self.args.append(qorclient.loads(a))
            else:
                self.args.append(a)


def work_in_copy(test, fixture, prefix):
    """Copies the fixture directory into a fresh directory and works there for the test (both
    undone at its cleanup); the directory's path."""
    directory = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, directory, True)
    shutil.copytree(fixture, directory, dirs_exist_ok=True)
    old = os.getcwd()
    os.chdir(directory)
    test.addCleanup(os.chdir, old)
    return directory


class Calls:
    """Calls on a list-method instance, for a unittest.TestCase: the reply of a call, and a call
    that must succeed (status 0, no message, 0 returned)."""

    def call(self, lm, method, *args):
        return Reply(lm.call(method, *args))

    def ok(self, lm, method, *args):
        r = self.call(lm, method, *args)
        self.assertEqual((r.status, r.message, r.returned), (0, "", 0), (method, r.events))
        return r


def run_program(directory, name):
    """Runs tests/frontend/NAME in a fresh qor process; its listing, with the directory's name
    and the work library's replaced."""
    listing = os.path.join(directory, "listing")
    run = subprocess.run([QOR, "--generic", "-print", listing, os.path.join(HERE, name)],
                         capture_output=True, text=True, timeout=TIMEOUT)
    if run.returncode != 0:
        raise AssertionError(run.stdout + run.stderr)
    with open(listing) as f:
        got = f.read().replace(os.path.basename(directory), "<dir>")
    return re.sub(r"qorwork-\w+", "<work>", got)


def golden_text(name, got):
    """The golden tests/frontend/NAME (rewritten with got first under QOR_UPDATE_GOLDEN)."""
    golden = os.path.join(HERE, name)
    if os.environ.get("QOR_UPDATE_GOLDEN"):
        with open(golden, "w") as f:
            f.write(got)
    with open(golden) as f:
        return f.read()


class ListMethods(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="listmeth-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = os.getcwd()
        os.chdir(self.dir)
        self.addCleanup(os.chdir, self.old)

    def server(self, module_path=None):
        command = [QOR, "serve"]
        if module_path:
            command = ["env", "QOR_MODULE_PATH=" + module_path] + command
        client = qorclient.Client(command=command, timeout=TIMEOUT)
        self.addCleanup(client.close)
        return client

    def call(self, lm, method, *args, log=False):
        return Reply(lm.call(method, *args, log=log))

    def ok(self, lm, method, *args):
        r = self.call(lm, method, *args)
        self.assertEqual((r.status, r.message, r.returned), (0, "", 0), method)
        return r

    # ---- the frame ----

    def test_login_debug_pwpath_and_the_slots_not_built(self):
        c = self.server()
        lm = c.new("ListMethods")
        self.ok(lm, "rsolgin", USER, "")
        self.ok(lm, 242, USER.upper(), "")  # identities compare without case
        for user, group in (("x" + USER, ""), (USER, "no-such-group-here"), ("a" * 40, "")):
            r = self.call(lm, "rsolgin", user, group)
            self.assertEqual((r.status, r.returned), (1, 0), user)
            self.assertEqual(r.message, "ERROR: login as %s refused." % user[:32])
        on = self.call(lm, 3, log=True)
        off = self.call(lm, "rsodebg", log=True)
        self.assertEqual((on.returned, on.sent, off.returned), (0, 0, 0))
        self.assertIn("NOTE: debugging flag is now ON.", on.answer.log)
        self.assertIn("NOTE: debugging flag is now OFF.", off.answer.log)
        self.ok(lm, 84)
        # 247 has no method of its own; 102 takes two texts it does not read.
        for slot, args in ((102, (NONE, NONE)), (247, ())):
            r = self.call(lm, slot, *args)
            self.assertEqual((r.status, r.message, r.returned),
                             (1, "Method not implemented yet.", 0), slot)
        empty = self.call(lm, 28)
        self.assertEqual((empty.returned, empty.sent), (0, 0))
        self.assertEqual(self.call(lm, 6).returned, -1)
        self.assertEqual(lm.delete().rc, 0)

    def test_an_object_whose_init_failed(self):
        lib = os.path.join(self.dir, "lib")
        os.mkdir(lib)
        shutil.copy(os.path.join(MODULES, "libqorlst1.so"), lib)
        c = self.server(lib)
        lm = c.new("ListMethods")
        r = self.call(lm, "rsoanll", [], NONE)
        self.assertEqual((r.status, r.sent, r.returned), (0, 1, 1))
        self.assertTrue(any(e.startswith("598/99") for e in r.events), r.events)
        r = self.call(lm, 247)  # the slot without a method of its own answers as always
        self.assertEqual(r.status, 1)
        r = self.call(lm, 3)
        self.assertEqual((r.returned, r.sent), (1, 0))
        self.assertTrue(any(e.startswith("598/99") for e in r.events), r.events)
        self.assertEqual(lm.delete().rc, 0)

    def test_absent_and_oversized_arguments(self):
        lm = self.server().new("ListMethods")
        r = self.call(lm, "rsoanlg", "A", NONE)
        self.assertEqual((r.status, r.returned), (1, 1))
        self.assertTrue(any(e.startswith("598/117") for e in r.events), r.events)
        r = self.call(lm, "rsoanlg", "", [])
        self.assertEqual((r.status, r.returned), (1, 1))
        self.assertTrue(any(e.startswith("598/115") for e in r.events), r.events)
        r = self.call(lm, "rsoanln", NONE)
        self.assertEqual((r.status, r.returned), (1, 1))
        r = self.call(lm, "rsoenvo", "x" * 40000, NONE)
        self.assertEqual((r.returned, r.sent), (1, 0))
        self.assertTrue(any(e.startswith("598/3910") for e in r.events), r.events)

    # ---- environments ----

    def make_envs(self, lm):
        self.ok(lm, 40, [("NAME", "E0"), ("DESC", "zero")])
        self.ok(lm, 171, NONE)
        self.ok(lm, "rsoenvn", [("NAME", "E1"), ("DESC", "one"), ("INHERIT", [(None, "E0")])])
        r = self.ok(lm, "rsoensa", "")
        self.assertEqual(r.sends, ["_SAVE_ZMPT_PROFILE_"])

    def test_environments(self):
        lm = self.server().new("ListMethods")
        r = self.call(lm, 40, [("DESC", "no name")])
        self.assertEqual((r.status, r.message), (1, "ERROR: no environment is given"))
        self.make_envs(lm)
        two = self.ok(lm, 112, [("OLD", "x")], NONE).args[0]
        self.assertEqual([n for n, _ in two], ["INHERIT_ENV", "CURRENT_ENV"])
        self.assertTrue(two[0][1].upper().endswith(".E0") and two[1][1].upper().endswith(".E1"),
                        two)
        names = self.ok(lm, 113, []).args[0]
        self.assertEqual(names, [("E0", self.dir), ("E1", self.dir)])
        info = self.ok(lm, 163, []).args[0]
        self.assertEqual((info.get("NAME"), info.get("DESC"), info.get("PATH")),
                         ("E1", "one", self.dir))
        self.assertEqual(info.get("INHERIT"), [(None, "E0")])
        complete = info.get("COMPLETE")
        self.assertEqual(complete[0][1].get("TEXT"), "E0       in " + self.dir)
        current = self.ok(lm, 129, []).args[0]
        analyses = self.ok(lm, 20, [], NONE).args[0]

        view = self.ok(lm, 194, [("NAME", "E0"), ("PATH", self.dir)], []).args[1]
        self.assertEqual((view.get("NAME"), view.get("DESC")), ("E0", ""))
        self.assertEqual(self.ok(lm, 129, []).args[0], current)
        self.assertEqual(self.ok(lm, 20, [], NONE).args[0], analyses)

        r = self.ok(lm, 40, [("NAME", "E2"), ("INHERIT", [(None, "E1")])])
        self.assertEqual(r.sends, ["_DELETE_ZMPT_PROFILE_"])
        two = self.ok(lm, 112, [], "a").args[0]
        self.assertEqual([v.upper().rsplit(".", 1)[1] for _, v in two], ["E0", "E1", "E2"])
        self.assertEqual([n for n, _ in two], ["INHERIT_ENV", "INHERIT_ENV", "CURRENT_ENV"])
        r = self.call(lm, 85, "NOSUCHENV")
        self.assertNotEqual(r.status, 0)
        self.assertEqual(r.message, "ERROR: fail to delete environment NOSUCHENV.")
        self.ok(lm, 171, NONE)
        self.ok(lm, 124, NONE)  # saved: not changed
        self.assertEqual(lm.delete().rc, 0)

        got = run_program(self.dir, "list_methods_env.qor")
        self.assertIn("(ENVLIB.E0)", got)
        self.assertIn("Description: zero", got)

    def test_set_information(self):
        lm = self.server().new("ListMethods")
        self.make_envs(lm)
        r = self.call(lm, 164, NONE)
        self.assertEqual((r.status, r.returned), (1, 1))
        self.assertTrue(any(e.startswith("598/117") for e in r.events), r.events)
        self.ok(lm, 164, [("DESC", "changed"), ("INHERIT", [])])
        info = self.ok(lm, 163, []).args[0]
        self.assertEqual(info.get("DESC"), "changed")
        self.assertEqual(self.ok(lm, 113, []).args[0], [("E1", self.dir)])

    # ---- analyses ----

    def test_analyses(self):
        lm = self.server().new("ListMethods")
        self.ok(lm, "rsolgin", USER, "")
        self.make_envs(lm)
        self.ok(lm, "rsoenvo", "E0", NONE)
        self.ok(lm, 21, 0, [("OBJTYPE", "ANALYSIS"), ("NAME", "Base"), ("DETAILS", []),
                            ("TYPE", "Mark-to-Market Analysis")])
        self.ok(lm, 171, NONE)
        self.ok(lm, "rsoenvo", "E1", 1)

        template = self.ok(lm, 34, [])
        template = self.ok(lm, 34, template.args[0]).args[0]
        self.assertEqual([n for n, _ in template],
                         ["OBJTYPE", "NAME", "DESC", "PARTS"] * 2)

        cov = [("OBJTYPE", "ANALYSIS"), ("NAME", "Cov"), ("DETAILS", [("NDRAW", 50.0)]),
               ("TYPE", "Covariance Simulation")]
        stored = self.ok(lm, 21, 0, cov).args[1]
        self.assertEqual(stored.get("VERSION").rstrip(), "V9")
        # The store writes the caller's list itself: it comes back with the store's items, the
        # definition's PROPERTIES (its description and modification time) among them.
        # SECURITIES come only with an owner and access codes, which this session has not.
        self.assertEqual([n for n, _ in stored], [n for n, _ in cov] + ["PROPERTIES", "VERSION"])
        properties = stored.get("PROPERTIES")
        self.assertEqual([n for n, _ in properties], ["DESC", "MODIFIED"])
        self.assertEqual(properties.get("DESC"), "")
        self.assertIsInstance(properties.get("MODIFIED"), float)
        self.assertGreater(properties.get("MODIFIED"), 0)
        # Stored again, the list keeps one PROPERTIES sublist and one VERSION.
        again = self.ok(lm, 21, 0, stored).args[1]
        self.assertEqual([n for n, _ in again], [n for n, _ in stored])
        mtm = [("OBJTYPE", "ANALYSIS"), ("NAME", "Mtm"), ("DETAILS", []),
               ("TYPE", "Mark-to-Market Analysis")]
        self.ok(lm, "rsoanls", 0, mtm)
        r = self.call(lm, 21, 0, [("OBJTYPE", "CROSSCLASS"), ("NAME", "X")])
        self.assertEqual((r.status, r.returned), (1, 1))
        r = self.call(lm, 21, 0, [("OBJTYPE", "ANALYSIS")])
        self.assertEqual((r.status, r.message), (1, "Analysis name not defined."))

        every = [v for _, v in self.ok(lm, 20, [], NONE).args[0]]
        self.assertEqual(sorted(every), ["Base", "Cov", "Mtm"])
        simulating = [v for _, v in self.ok(lm, 20, [("OLD", "x")], 1).args[0]]
        self.assertEqual(simulating, ["Cov"])

        got = self.ok(lm, 22, "Cov", []).args[1]
        self.assertEqual((got.get("OBJTYPE"), got.get("NAME"), got.get("TYPE")),
                         ("ANALYSIS", "Cov", "Covariance Simulation"))
        self.assertEqual(got.get("DETAILS").get("NDRAW"), 50.0)
        r = self.call(lm, 22, "Nothing", [])
        self.assertEqual((r.status, r.message), (1, "ERROR: cannot find analysis Nothing."))

        r = self.call(lm, 19, "Base")  # stored in the inherited E0
        self.assertEqual((r.status, r.message), (1, "ERROR: fail to delete analysis Base."))
        self.ok(lm, 19, "Mtm")
        r = self.call(lm, 19, "Mtm")
        self.assertEqual(r.message, "Analysis Mtm cannot be found. Unsuccessful delete attempt.")
        every = [v for _, v in self.ok(lm, 20, [], NONE).args[0]]
        self.assertEqual(sorted(every), ["Base", "Cov"])

        kinds = self.ok(lm, 72, []).args[0]
        self.assertEqual(len(kinds), 16)
        generators = [v for _, v in self.ok(lm, 230, []).args[0]]
        self.assertEqual(generators, ["Faure", "Sobol", "Twister", "Antithetic Twister",
                                      "Lecuyer", "Antithetic Lecuyer"])
        self.assertEqual(len(self.ok(lm, 59, []).args[0]), 4)
        self.assertEqual([v for _, v in self.ok(lm, 248, []).args[0]],
                         ["As Fitted", "Normal", "Empirical"])
        self.ok(lm, 171, NONE)
        self.assertEqual(lm.delete().rc, 0)

        got = run_program(self.dir, "list_methods_analysis.qor")
        self.assertEqual(got, golden_text("list_methods_analysis.lst", got))

    def test_risk_factors_leave_out_arrays_and_other_variables(self):
        run_program(self.dir, "list_methods_factors.qor")
        lm = self.server().new("ListMethods")
        self.ok(lm, "rsoenvo", "RF", NONE)
        factors = self.ok(lm, 74, [("OLD", "x")]).args[0]
        names = [n.lower() for n, _ in factors]
        self.assertIn("rate", names)
        self.assertIn("spot", names)
        self.assertNotIn("curve", names)
        self.assertNotIn("notional", names)
        self.assertTrue(all(n == v for n, v in factors), factors)

    def test_a_script_runs_on_one_instance(self):
        with open("new.xml", "w") as f:
            f.write(qorclient.dumps([("NAME", "S1")]))
        with open("calls.txt", "w") as f:
            f.write("$lm = ListMethods New\n"
                    "ListMethods --instance $lm rsolgin %s \"\"\n"
                    "ListMethods --instance $lm rsoenvn @new.xml\n"
                    "ListMethods --instance $lm --slot 171 --none\n"
                    "ListMethods --instance $lm Delete\n" % USER)
        run = subprocess.run([QOR, "call", "--script", "calls.txt"], capture_output=True,
                             text=True, timeout=TIMEOUT)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "s1.qor7bcat")) or
                        any(n.lower().startswith("s1") for n in os.listdir(self.dir)),
                        os.listdir(self.dir))

    def test_the_documentation_names_every_slot(self):
        with open(DOCS) as f:
            text = f.read()
        rows = dict(re.findall(r"^\| (\d+) \| `(\w+)` \|", text, re.M))
        self.assertEqual(sorted(int(s) for s in rows), list(range(1, 251)))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
