"""The Risk component driven through qor serve as a client drives it: instances, the call
frame, the run context and the environment methods; what an instance saves is reopened by
another server process. Standard library only. Usage: test_risk_component.py QOR CLIENT_DIR
MODULE_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
MODULES = sys.argv[3]
HERE = os.path.dirname(os.path.abspath(__file__))
import qorclient  # noqa: E402


def own_message(message):
    """A failure's own message: its first line, without the numbered messages of the log that
    the answer adds after it."""
    return (message or "").split("\n")[0]

TIMEOUT = 240
NO_BODY = ["BrowseModel", "CheckArraysElements", "CheckPath", "CheckTtypeForChild",
           "CheckVarForTtypeUse", "ConvertReportList", "CopyProject", "CreateIniMetabase"]


def request(**items):
    return qorclient.dumps([(k, v) for k, v in items.items()])


def result_list(answer):
    """The result list of an answer document (its unnamed list), or []."""
    for name, value in answer.document:
        if name is None and isinstance(value, list):
            return value
    return []


class RiskServer(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="riskcomp-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = os.getcwd()
        os.chdir(self.dir)  # the servers' search path starts with their working directory
        self.addCleanup(os.chdir, self.old)

    def server(self, env=None):
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        return client

    def call_ok(self, risk, method, *args):
        """A call that ran and whose document says it succeeded."""
        a = risk.call(method, *args)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertIsNotNone(a.document, method)
        self.assertEqual((a.document.get("status"), a.document.get("message") or ""),
                         (0.0, ""), method)
        return a

    def make_chain(self, risk):
        """E3, E2 inheriting E3 and E1 inheriting E2, each saved; E1 is current."""
        self.call_ok(risk, "NewEnvironment", request(NAME="E3", DESC="third"))
        self.call_ok(risk, "SaveEnvironmentAs", "")
        self.call_ok(risk, "NewEnvironment", request(NAME="E2", INHERIT=[(None, "E3")]))
        self.call_ok(risk, "SaveEnvironmentAs", "")
        self.call_ok(risk, "NewEnvironment",
                     request(NAME="E1", DESC="first", INHERIT=[(None, "E2")]))
        self.call_ok(risk, "SaveEnvironmentAs", "")

    def test_a_program_opens_what_the_component_saved(self):
        r = self.server().new("Risk")
        self.make_chain(r)
        self.assertEqual(r.delete().rc, 0)
        listing = os.path.join(self.dir, "listing")
        run = subprocess.run([QOR, "--generic", "-print", listing,
                              os.path.join(HERE, "risk_saved_env.qor")],
                             capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with open(listing) as f:
            got = f.read().replace(os.path.basename(self.dir), "<dir>")
        with open(os.path.join(HERE, "risk_saved_env.lst")) as f:
            self.assertEqual(got, f.read())

    def test_environments_are_created_described_saved_and_reopened(self):
        c = self.server()
        r = c.new("Risk")
        self.make_chain(r)

        names = result_list(self.call_ok(r, "GetEnvNameList"))
        self.assertEqual(names, [("E3", self.dir), ("E2", self.dir), ("E1", self.dir)])

        info = result_list(self.call_ok(r, "GetEnvInfo"))
        self.assertEqual((info.get("NAME"), info.get("DESC"), info.get("PATH")),
                         ("E1", "first", self.dir))
        self.assertEqual(len(info.get("RISKCONTEXT")), 20)
        self.assertEqual(info.get("INHERIT"), [(None, "E2")])
        complete = info.get("COMPLETE")
        self.assertEqual(len(complete), 1)
        e2 = complete[0][1]
        self.assertEqual(e2.get("TEXT"), "E2       in " + self.dir)
        e3 = e2.get("CHILDREN")[0][1]
        self.assertEqual(e3.get("TEXT"), "E3       in " + self.dir)
        self.assertEqual(e3.get("CHILDREN"), [])
        self.assertEqual(info.get("WRITE"), 1.0)

        changed = r.call("IsCurrentEnvChanged", "B")
        self.assertEqual((result_list(changed), changed.document.get("message")),
                         ([(None, 0.0)], "Environment not changed."))
        a = r.call("SetFlagChanged")
        self.assertEqual(a.rc, 0)
        changed = r.call("IsCurrentEnvChanged", "")
        self.assertEqual((result_list(changed), changed.document.get("message")),
                         ([(None, 1.0)], "Environment changed."))

        options = result_list(self.call_ok(r, "GetEnvOptions"))
        self.assertEqual([n for n, _ in options], ["ANALYSIS", "OUTPUT", "SYSTEM"])
        self.call_ok(r, "SetEnvOptions", qorclient.dumps(options))

        self.call_ok(r, "SaveEnvironmentAs", "E1COPY")
        info = result_list(self.call_ok(r, "GetEnvInfo"))
        self.assertEqual(info.get("NAME"), "E1COPY")
        self.assertTrue(os.path.exists(os.path.join(self.dir, "e1copy.qor7bcat")))
        self.assertEqual(r.delete().rc, 0)

        # Another server process opens what this one saved.
        other = self.server().new("Risk")
        self.call_ok(other, "OpenEnvironment", "E1")
        info = result_list(self.call_ok(other, "GetEnvInfo"))
        self.assertEqual((info.get("NAME"), info.get("DESC")), ("E1", "first"))
        names = result_list(self.call_ok(other, "GetEnvNameList"))
        self.assertEqual([n for n, _ in names], ["E3", "E2", "E1"])
        self.call_ok(other, "DeleteEnvironment", "E1COPY")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "e1copy.qor7bcat")))
        gone = other.call("DeleteEnvironment", "E1COPY")
        self.assertEqual((gone.rc, gone.document.get("status")), (0, 1.0))
        self.assertEqual(own_message(gone.document.get("message")),
                         "ERROR: Fail to delete environment E1COPY.")
        self.assertIn("[598/3073]", gone.document.get("message"))  # the log's reason follows

    def test_view_describes_an_environment_and_leaves_the_current_one(self):
        r = self.server().new("Risk")
        self.make_chain(r)
        before = result_list(self.call_ok(r, "GetEnvInfo"))

        # A described environment that does not exist, inheriting E2 (and so E3).
        view = result_list(self.call_ok(
            r, "ViewEnvInfo", request(NAME="EV", PATH=self.dir, DESC="viewed",
                                      INHERIT=[(None, "E2")])))
        self.assertEqual([view.get(k) for k in ("NAME", "DESC", "PATH", "TEMPNAME", "TEMPPATH")],
                         ["EV", "viewed", self.dir, "EV", self.dir])
        self.assertEqual(view.get("RISKCONTEXT"), before.get("RISKCONTEXT"))
        self.assertNotIn("INHERIT", [n for n, _ in view])  # the request gave the inherit list
        e2 = view.get("COMPLETE")[0][1]
        self.assertEqual(e2.get("TEXT"), "E2       in " + self.dir)
        self.assertEqual(e2.get("CHILDREN")[0][1].get("TEXT"), "E3       in " + self.dir)

        # A stored one without an inherit list: its stored INHERIT item, no tree; no PATH is ".".
        view = result_list(self.call_ok(r, "ViewEnvInfo", request(NAME="E2")))
        self.assertEqual((view.get("NAME"), view.get("PATH")), ("E2", self.dir))
        self.assertEqual(view.get("INHERIT"), [(None, "E3")])
        self.assertEqual(view.get("COMPLETE"), [])

        # No name: the current environment.
        view = result_list(self.call_ok(r, "ViewEnvInfo", request(PATH=self.dir)))
        self.assertEqual(view.get("NAME"), "E1")

        # The current environment, its tree and its name list are as they were.
        self.assertEqual(result_list(self.call_ok(r, "GetEnvInfo")), before)
        names = result_list(self.call_ok(r, "GetEnvNameList"))
        self.assertEqual([n for n, _ in names], ["E3", "E2", "E1"])
        changed = r.call("IsCurrentEnvChanged", "")
        self.assertEqual(result_list(changed), [(None, 0.0)])

        failures = [("not xml", "Invalid inputXML"),
                    (request(NAME="EV", PATH=os.path.join(self.dir, "nowhere")),
                     "ERROR: Error in allocating a libname to the directory path %s."
                     % os.path.join(self.dir, "nowhere"))]
        for given, message in failures:
            a = r.call("ViewEnvInfo", given)
            self.assertEqual((a.rc, a.document.get("status"),
                              own_message(a.document.get("message"))), (0, 1.0, message), given)
            self.assertEqual(result_list(a), [], given)

    def test_view_without_any_environment_answers_status_1_alone(self):
        r = self.server().new("Risk")
        a = r.call("ViewEnvInfo", request(PATH=self.dir))
        # No environment answers status 1; a failure without a message of its own says so.
        self.assertEqual((a.rc, a.document.get("status"), a.document.get("message")),
                         (0, 1.0, "[690/46] ERROR: The call of Risk::ViewEnvInfo failed without a "
                                  "message of its own."))

    def test_delete_under_autosave_saves_the_changed_environment(self):
        r = self.server().new("Risk")
        self.call_ok(r, "NewEnvironment", request(NAME="E9", DESC="before"))
        self.call_ok(r, "SaveEnvironmentAs", "")
        options = result_list(self.call_ok(r, "GetEnvOptions"))
        system = options.get("SYSTEM")
        for i, (name, _) in enumerate(system):
            if name == "AUTOSAVE":
                system[i] = (name, 1.0)
        self.call_ok(r, "SetEnvOptions", qorclient.dumps(options))
        self.call_ok(r, "SetEnvInfo", request(DESC="after"))
        self.call_ok(r, "SetFlagChanged")
        changed = r.call("IsCurrentEnvChanged", "")
        self.assertEqual(result_list(changed), [(None, 0.0)])  # always 0 under AUTOSAVE
        self.assertEqual(r.delete().rc, 0)

        other = self.server().new("Risk")
        self.call_ok(other, "OpenEnvironment", "E9")
        info = result_list(self.call_ok(other, "GetEnvInfo"))
        self.assertEqual(info.get("DESC"), "after")

    def test_frame_statuses_and_failures(self):
        c = self.server()
        r = c.new("Risk")
        for method in NO_BODY:
            a = r.call(method, *["x"] * len(self.slot_args(c, method)))
            self.assertEqual((a.status, a.rc, a.text), (0, 3, ""), method)
        a = r.call("OpenEnvironment", "NOSUCHENV")
        self.assertEqual((a.rc, a.document.get("status"), own_message(a.document.get("message"))),
                         (0, 1.0, "ERROR: Failed to open the environment NOSUCHENV."))
        a = r.call("GetRiskreportInfo", "x")
        self.assertEqual((a.rc, a.document.get("status"), a.document.get("message")),
                         (0, 1.0, "Can't find report x."))
        a = r.call("NewEnvironment", "not xml")
        self.assertEqual((a.rc, a.document.get("status"), own_message(a.document.get("message"))),
                         (0, 1.0, "Invalid inputXML"))
        self.assertIn("line 1, column 1", a.document.get("message"))
        a = r.call("NewEnvironment", request(DESC="no name"))
        self.assertEqual(a.document.get("message"), "ERROR: No environment is given.")
        # The next call starts with the status and message cleared.
        a = r.call("IsCurrentEnvChanged", "")
        self.assertEqual(a.document.get("status"), 0.0)

    def test_trace_writes_one_call_and_one_return_line(self):
        c = qorclient.Client(command=[QOR, "serve", "--trace", "1"], timeout=TIMEOUT)
        self.addCleanup(c.close)
        r = c.new("Risk")
        a = r.call("CheckEnvWriteStatus", "X", log=True)
        lines = [l for l in a.log.splitlines() if l.startswith("DOX ")]
        self.assertEqual(len(lines), 2, a.log)
        self.assertRegex(lines[0], r"^DOX CALL \{compRef:.*\}->Risk::CheckEnvWriteStatus\(\):  "
                                   r"envName=X $")
        self.assertRegex(lines[1], r"^DOX RETURN 0=\{compRef:.*\}->Risk::CheckEnvWriteStatus\(\):"
                                   r"  retval=<\?xml")

    def slot_args(self, client, method):
        described = client.request(cls="Server", method="Describe", args=["Risk"]).text
        for line in described.splitlines():
            if " %s(" % method in line:
                inside = line[line.index("(") + 1:line.rindex(")")]
                return [a for a in inside.split(",") if a.strip()]
        self.fail("no slot " + method)

    def test_interface_has_156_slots_in_order(self):
        c = self.server()
        lines = c.request(cls="Server", method="Describe", args=["Risk"]).text.splitlines()
        self.assertEqual(lines[0], "Risk 6B753977-AC84-48F8-B9CC-FA6C95831CF7 qorsvr")
        described = lines[1:]
        self.assertEqual(len(described), 156)
        self.assertTrue(described[0].startswith("0 SetParent("))
        self.assertTrue(described[2].startswith("2 OpenEnvironment(EnvironmentName"))
        self.assertTrue(described[155].startswith("155 DeleteCatalogEntry(name"))

    def test_monitor_names_a_counter_per_slot_at_new(self):
        c = qorclient.Client(command=[QOR, "serve", "--monitor"], timeout=TIMEOUT)
        self.addCleanup(c.close)
        slots = [l.split()[1].split("(")[0] for l in
                 c.request(cls="Server", method="Describe", args=["Risk"]).text.splitlines()[1:]]
        r = c.new("Risk")
        r.call("IsCurrentEnvChanged", "")
        r.call("IsCurrentEnvChanged", "")
        lines = c.request(cls="Server", method="Counters").text.splitlines()
        counted = [l.split() for l in lines if l.startswith("Risk::") and l.split()[0] != "Risk::New"]
        self.assertEqual([n for n, _, _ in counted], ["Risk::" + m for m in slots])
        calls = {n: int(k) for n, k, _ in counted}
        self.assertEqual(calls.pop("Risk::IsCurrentEnvChanged"), 2)
        self.assertEqual(set(calls.values()), {0})

    def test_no_instance_without_environment_services(self):
        lib = os.path.join(self.dir, "lib")
        os.mkdir(lib)
        for name in os.listdir(MODULES):
            if name.endswith(".so") and name != "libqorenvsv.so":
                os.symlink(os.path.join(MODULES, name), os.path.join(lib, name))
        old = os.environ.get("QOR_MODULE_PATH")
        os.environ["QOR_MODULE_PATH"] = lib
        try:
            c = self.server()
        finally:
            os.environ["QOR_MODULE_PATH"] = old
        a = c.request(cls="Risk", method="New", log=True)
        self.assertEqual(a.rc, 1)
        self.assertIn("ERROR: Unable to load a QORENVSV appendage.", a.log)
        self.assertEqual(c.request(cls="Server", method="Instances").text, "")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
