"""Saves and names through qor serve.

Two clients of the Risk component save one environment that both opened, through qor serve:
two instances of one server, and two servers, 20 rounds each. In every round both instances
open the environment and define a variable of their own before either saves; both saves are
sent at once. One save keeps its variable; the other is answered status 1 with message
598/3075, its variable is not saved, and its instance still holds it. No round answers success
for a save whose variable is lost.

Names with "..", "/", an absolute path or a control character, given to the methods that name
an environment or a portfolio file, are refused with 598/3086 and nothing is written or removed
outside the server's directory. Standard library only.
Usage: test_concurrent_saves.py QOR CLIENT_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import qorclient  # noqa: E402

TIMEOUT = 120
ROUNDS = 20


def set_variable(risk, name):
    """Defines numeric instrument variable name in the instance's environment; the answer."""
    template = [v for n, v in risk.call("NewVariable").document if n is None][0]
    given = {"KIND": "Instrument", "NAME": name, "TYPE": "Numeric",
             "ROLE": "Instrument Attribute", "LENGTH": 8.0}
    flags = [(n, 0.0) for n in ("NOFX", "NOHOLDING", "NOSHORTPOS", "VARPOST", "ROLLUP",
                                "COMPTYPE")]
    return risk.call("SetVariable",
                     qorclient.dumps([(n, given.get(n, v)) for n, v in template] + flags))


class ConcurrentSaves(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="concsave-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = os.getcwd()
        os.chdir(self.dir)  # the servers' search path starts with their working directory
        self.addCleanup(os.chdir, self.old)

    def server(self):
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        return client

    def call_ok(self, risk, method, *args):
        a = risk.call(method, *args)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertEqual(a.document.get("status") if a.document else 0.0, 0.0,
                         (method, a.document.get("message") if a.document else a.text))
        return a

    def variable(self, risk, name):
        a = set_variable(risk, name)
        self.assertEqual((a.status, a.rc), (0, 0), a.message)
        self.assertEqual(a.document.get("status"), 0.0, a.document.get("message"))

    def has_variable(self, risk, name):
        a = risk.call("GetVariable", name)
        if a.rc != 0 or a.document is None or a.document.get("status") != 0.0:
            return False
        return any(n is None and v.get("NAME") == name for n, v in a.document)

    def rounds(self, first, second):
        """first and second are (client, instance) pairs; the two clients may be one."""
        maker = first[1]
        self.call_ok(maker, "NewEnvironment", qorclient.dumps([("NAME", "SHARED")]))
        self.call_ok(maker, "SaveEnvironmentAs", "")
        checker = self.server().new("Risk")
        refused = 0
        for r in range(1, ROUNDS + 1):
            names = {}
            for tag, (_, risk) in (("a", first), ("b", second)):
                self.call_ok(risk, "OpenEnvironment", "SHARED")
                names[tag] = "v_%s_%d" % (tag, r)
                self.variable(risk, names[tag])
            # Both saves are sent before either answer is read: they run side by side.
            for _, risk in (first, second):
                risk.client.send(instance=risk.id, method="SaveEnvironmentAs", args=("",))
            answers = {}
            for tag, (client, _) in (("a", first), ("b", second)):
                answers[tag] = client.receive()
            self.call_ok(checker, "OpenEnvironment", "SHARED")
            kept = []
            for tag, (_, risk) in (("a", first), ("b", second)):
                a = answers[tag]
                self.assertEqual((a.status, a.rc), (0, 0), (r, tag, a.message))
                saved = self.has_variable(checker, names[tag])
                if a.document.get("status") == 0.0:
                    self.assertTrue(saved, "round %d: %s answered success but lost its update"
                                    % (r, tag))
                    kept.append(tag)
                else:
                    self.assertEqual(a.document.get("status"), 1.0, (r, tag))
                    self.assertTrue(any(e.startswith("598/3075 ") for e in a.events),
                                    (r, tag, a.events))
                    self.assertFalse(saved, "round %d: %s was refused but saved" % (r, tag))
                    # The refused instance keeps its change in memory.
                    self.assertTrue(self.has_variable(risk, names[tag]), (r, tag))
                    refused += 1
            self.assertEqual(len(kept), 1, "round %d: saves kept: %s" % (r, kept))
        self.assertEqual(refused, ROUNDS)

    def test_two_instances_of_one_server(self):
        client = self.server()
        self.rounds((client, client.new("Risk")), (client, client.new("Risk")))

    def test_two_servers(self):
        one, two = self.server(), self.server()
        self.rounds((one, one.new("Risk")), (two, two.new("Risk")))


@unittest.skipUnless(shutil.which("strace"), "strace slows the save down")
class ShutdownDuringASave(unittest.TestCase):
    """At its end the server lets a worker finish the save under AUTOSAVE that deleting its
    instance makes, even with --end-wait 0: every rename of the save is slowed down (strace), so
    the worker is inside the save, holding the environment's lock, when the wait is over. Once
    the save is done the worker may be stopped; what it saved is there."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="shutdown-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = os.getcwd()
        os.chdir(self.dir)
        self.addCleanup(os.chdir, self.old)

    def test_the_save_is_let_finish(self):
        with open("make.qor", "w") as f:
            f.write("libname envlib '.';\nproc rada;\n  environment new=envlib.shared;\n"
                    "  setoptions autosave;\n  environment save;\nrun;\n")
        made = subprocess.run([QOR, "make.qor"], capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        # Under the address sanitizer the leak check at exit stops the threads through ptrace,
        # which a traced process cannot: there it would end the server 1. The untraced server
        # tests check its leaks.
        asan = os.environ.get("ASAN_OPTIONS", "")
        slow = ["strace", "-f", "-q", "-o", "/dev/null",
                "-E", "ASAN_OPTIONS=" + (asan + ":" if asan else "") + "detect_leaks=0",
                "-e", "trace=rename,renameat,renameat2",
                "-e", "inject=rename,renameat,renameat2:delay_enter=200000"]
        with open("server.log", "w") as log:
            client = qorclient.Client(command=slow + [QOR, "serve", "--end-wait", "0"],
                                      timeout=TIMEOUT, stderr=log)
            risk = client.new("Risk")
            for method, args in (("OpenEnvironment", ("SHARED",)), ("SetFlagChanged", ())):
                a = risk.call(method, *args)
                self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
            a = set_variable(risk, "late")
            self.assertEqual(a.document.get("status"), 0.0, a.document.get("message"))
            client.close()  # the end of input ends the server, which deletes the instance
            self.assertEqual(client.process.returncode, 0)
        with open("server.log") as f:
            text = f.read()
        self.assertIn("is inside a save, which it is let finish", text)
        check = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(check.close)
        other = check.new("Risk")
        self.assertEqual(other.call("OpenEnvironment", "SHARED").document.get("status"), 0.0)
        got = other.call("GetVariable", "late")
        self.assertEqual(got.document.get("status"), 0.0, got.document.get("message"))


class NamesAreNames(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="names-")
        self.addCleanup(shutil.rmtree, self.top, True)
        self.dir = os.path.join(self.top, "work")
        os.mkdir(self.dir)
        self.old = os.getcwd()
        os.chdir(self.dir)
        self.addCleanup(os.chdir, self.old)
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        self.risk = client.new("Risk")

    def refused(self, method, *args):
        a = self.risk.call(method, *args)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertEqual(a.document.get("status"), 1.0, (method, args))
        self.assertTrue(any(e.startswith("598/3086 ") for e in a.events), (method, a.events))
        return a

    def files(self):
        found = set()
        for root, dirs, names in os.walk(self.top):
            found.update(os.path.relpath(os.path.join(root, n), self.top) for n in names + dirs)
        return found

    def test_paths_and_control_characters_are_refused(self):
        outside = os.path.join(self.top, "victim.qor7bcat")
        with open(outside, "w") as f:
            f.write("not to be removed")
        absolute = os.path.join(self.top, "abs")
        self.risk.call("NewEnvironment", qorclient.dumps([("NAME", "HOME")]))
        before = self.files()
        bad = ["../victim", "../made", absolute, "/tmp", "sub/x", "..", "a\tb", "a\\b"]
        for name in bad:
            with self.subTest(name=name):
                self.refused("SaveEnvironmentAs", name)
                self.refused("DeleteEnvironment", name)
                self.refused("OpenEnvironment", name)
                self.refused("NewEnvironment", qorclient.dumps([("NAME", name)]))
                self.refused("CreateSetTfileInfo", 1, qorclient.dumps([]),
                             qorclient.dumps([("NAME", name), ("PATH", ""),
                                              ("POSNAME", "nosuch")]))
        self.assertEqual(self.files(), before)
        with open(outside) as f:
            self.assertEqual(f.read(), "not to be removed")
        # The current environment is still there and saves.
        self.call_ok("SaveEnvironmentAs", "")
        self.assertTrue(os.path.exists(os.path.join(self.dir, "home.qor7bcat")))

    def call_ok(self, method, *args):
        a = self.risk.call(method, *args)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertEqual(a.document.get("status"), 0.0, (method, a.document.get("message")))
        return a


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
