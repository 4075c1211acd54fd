"""What stood in a client program's way, one case each, driven through qor serve as a client
drives it: failures that say why in the answer, RC 8 only for calls that did not run, answers
that hold "<!DOCTYPE", calls piped right behind New, the search path and the user profile,
environments and the libraries their sources name, templates and refused definitions, names
longer than their room, special variables, methods that do not compile, and a client that does
not read its answers. Standard library only; every wait is on a condition with a deadline.
Usage: test_client_faults.py QOR CLIENT_DIR"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from worker_state import worker_sleeping  # noqa: E402

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import qorclient  # noqa: E402
from client_documents import doc, result_list  # noqa: E402
from test_component_server import wait_for  # noqa: E402  (the server tests' condition wait)

TIMEOUT = 120


def tagged(message):
    """The "set/number" tags of the numbered messages a message carries."""
    tags = []
    for piece in message.split("[")[1:]:
        tag = piece.split("]")[0]
        if "/" in tag:
            tags.append(tag)
    return tags


class Folder:
    """A fresh working directory with its own user profile library, removed after the test."""

    def enter(self, test, profile=True):
        test.dir = tempfile.mkdtemp(prefix="clientfaults-")
        test.addCleanup(shutil.rmtree, test.dir, True)
        old = os.getcwd()
        os.chdir(test.dir)
        test.addCleanup(os.chdir, old)
        test.profile = os.path.join(test.dir, "profile")
        if profile:
            os.mkdir(test.profile)

    def server(self, test, *qor_options):
        client = qorclient.Client(command=[QOR, "serve", "-set", "QORUSER", test.profile] +
                                  list(qor_options), timeout=TIMEOUT)
        test.addCleanup(client.close)
        return client

    def risk(self, test):
        return self.server(test).new("Risk")


class ServerFaults(Folder, unittest.TestCase):
    """The server and the client module (class Test of the test module)."""

    def setUp(self):
        self.enter(self)

    def test_answers_holding_a_doctype_text_are_read(self):
        t = self.server(self).new("Test")
        for text in ["<!DOCTYPE x>", "a <!DOCTYPE L [<!ENTITY a 'b'>]> b", "<!-- <!DOCTYPE -->"]:
            with self.subTest(text=text):
                a = t.call("Echo", text)
                self.assertEqual((a.status, a.rc, a.text), (0, 0, text))
                self.assertEqual(qorclient.loads(qorclient.dumps([("A", text)])), [("A", text)])
        with self.assertRaises(ValueError):
            qorclient.loads('<?xml version="1.0"?>\n<!DOCTYPE L [<!ENTITY a "b">]><L/>')

    def test_calls_piped_right_behind_new_run_before_the_end_of_input(self):
        frames = [qorclient.request_items(cls="Test", method="New", id="new"),
                  qorclient.request_items(instance="1.1", method="Echo", args=["first"], id="a"),
                  qorclient.request_items(instance="1.1", method="Count", id="b"),
                  qorclient.request_items(instance="1.1", method="Count", id="c")]
        data = b"".join(qorclient.dumps(f).encode() + b"\0" for f in frames)
        done = subprocess.run([QOR, "serve"], input=data, capture_output=True, timeout=TIMEOUT)
        answers = [qorclient.Answer(f.decode()) for f in done.stdout.split(b"\0") if f]
        self.assertEqual([(a.id, a.rc, a.instance or a.text) for a in answers],
                         [("new", 0, "1.1"), ("a", 0, "first"), ("b", 0, "1"), ("c", 0, "2")])

    def test_rc_8_only_for_calls_that_did_not_run(self):
        client = self.server(self)
        victim = client.new("Test")
        pid = int(victim.call("Pid").text)
        # A call that runs when its worker dies may have done its work: RC 9 (690/43), not "not run";
        # the call queued behind it never ran (RC 8).
        client.send(instance=victim.id, method="Sleep", args=[5000], id="running")
        client.send(instance=victim.id, method="Count", id="queued")
        self.assertTrue(wait_for(lambda: worker_sleeping(pid)))
        os.kill(pid, signal.SIGKILL)
        running, queued = client.receive(), client.receive()
        self.assertEqual((running.id, running.rc), ("running", 9))
        self.assertIn("690/43 " + victim.id, running.events)
        self.assertIn("690/43", tagged(running.message))
        self.assertEqual((queued.id, queued.rc), ("queued", 8))
        gone = victim.call("Count")
        self.assertEqual(gone.rc, 8)
        # A method that fails without a message of its own says so with a numbered one.
        exited = client.new("Test").call("Exit", 3)
        self.assertEqual(exited.rc, 1)
        self.assertIn("690/33", tagged(exited.message))

    def test_a_client_that_does_not_read_holds_the_server_to_a_bound(self):
        path = os.path.join(self.dir, "s")
        # Under the address sanitizer freed blocks wait in a quarantine (256 MB by default)
        # before they are reused, which the resident size would count as held: a small one
        # keeps the measure to what the server holds.
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = dict(os.environ, ASAN_OPTIONS=(asan + ":" if asan else "") + "quarantine_size_mb=8")
        server = subprocess.Popen([QOR, "serve", "--socket", path], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, env=env)
        self.addCleanup(server.wait, TIMEOUT)
        self.addCleanup(server.terminate)
        self.assertTrue(wait_for(lambda: _listening(path)))
        client = qorclient.Client(socket_path=path, timeout=TIMEOUT)
        t = client.new("Test")
        base = _rss(server.pid)
        # Requests with a 256 KB argument each, answered with that argument twice (RESULT and
        # ARGS), until the server stops taking them: about 1.5 GB of answers if it never did.
        frame = qorclient.dumps(qorclient.request_items(
            instance=t.id, method="Echo", args=["x" * (256 << 10)])).encode() + b"\0"
        client.sock.setblocking(False)
        written, limit = 0, 3000 * len(frame)
        stalled_since = None
        while written < limit:
            at = written % len(frame)
            try:
                written += client.sock.send(frame[at:])
                stalled_since = None
            except BlockingIOError:
                if stalled_since is None:
                    stalled_since = time.time()
                elif time.time() - stalled_since > 2:
                    break
                time.sleep(0.01)
        self.assertLess(written, limit, "the server read every request without its answers read")
        grown = _rss(server.pid) - base
        self.assertLess(grown, 200 << 20, grown)
        # The rest of the last frame goes out while the answers are read, in order.
        client.sock.setblocking(True)
        client.sock.settimeout(TIMEOUT)
        rest = threading.Thread(target=client.sock.sendall,
                                args=(frame[written % len(frame):] if written % len(frame)
                                      else b"",))
        rest.start()
        self.addCleanup(rest.join, TIMEOUT)
        frames = -(-written // len(frame))
        for _ in range(frames):
            a = client.receive()
            self.assertEqual((a.status, a.rc, len(a.text)), (0, 0, 256 << 10))
        client.close()


def _listening(path):
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(path)
        return True
    except OSError:
        return False
    finally:
        probe.close()


def _rss(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


class RiskFaults(Folder, unittest.TestCase):
    """The Risk component, from an empty folder."""

    def setUp(self):
        self.enter(self)

    def ok(self, risk, method, *args):
        a = risk.call(method, *args)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertEqual(a.document.get("status"), 0.0, (method, a.document.get("message")))
        return result_list(a)

    def fails(self, risk, method, *args):
        """The message of a call whose document says it failed."""
        a = risk.call(method, *args)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertEqual(a.document.get("status"), 1.0, method)
        return a.document.get("message") or ""

    def test_refusals_name_their_numbered_messages(self):
        r = self.risk(self)
        # A list argument is handed over as its document.
        self.ok(r, "NewEnvironment", [("NAME", "E1"), ("DESC", "one")])
        template = self.ok(r, "NewProjectInfo")
        for item in ["NETTYPE", "ALTYPE", "CFBUCKETBY", "CFBUCKETTYPE", "DFLTDATE"]:
            self.assertIn(item, [n for n, _ in template], item)
        long_name = "V" * 40
        variable = dict(self.ok(r, "NewVariable"))
        variable.update(KIND="Instrument", TYPE="Numeric", ROLE="Instrument Attribute")
        broken = ["method bad kind=price;", "beginblock main;", "_value_ = (1 + ;", "endblock;",
                  "endmethod;"]
        # A comment line counts: the unknown function is on line 3 of the source.
        unknown = ["method unk kind=price;", "/* the value */", "_value_ = nosuch(1);",
                   "endmethod;"]
        cases = [
            # what, method, arguments, tags the message carries, words it holds
            ("a project without the items its Set needs", "SetProjectInfo",
             (1, doc(("NAME", "p1"), ("TRANSFILE", ""))), ["690/54"],
             ["p1", "NETTYPE", "CFBUCKETTYPE", "OPTIONS"]),
            ("a project name longer than 32", "SetProjectInfo",
             (1, qorclient.dumps([(n, long_name if n == "NAME" else v) for n, v in template])),
             ["690/53"], [long_name]),
            ("a variable name longer than 32", "SetVariable",
             (qorclient.dumps([(n, long_name if n == "NAME" else v)
                               for n, v in variable.items()]),), ["690/53"], [long_name]),
            ("a method that does not compile", "SetGenTransformInfo",
             (doc(("NAME", "bad"), ("KIND", "P"), *[("SOURCE", line) for line in broken]),),
             ["690/55"], ["bad", "Line 3 column 16"]),
            ("a method that calls an unknown function", "SetGenTransformInfo",
             (doc(("NAME", "unk"), ("KIND", "P"), *[("SOURCE", line) for line in unknown]),),
             ["690/55"], ["unk", "Line 3 column 11", "the function NOSUCH is not known"]),
            ("a time grid name longer than 32", "SetTimegridInfo",
             (doc(("NAME", long_name)),), ["690/53"], [long_name]),
            ("a whole document given for a name", "GetTdataInfo",
             (doc(*[("NAME%d" % i, "x" * 50) for i in range(40)]),), ["690/53"],
             ["is longer than 32 characters"]),
        ]
        for what, method, args, tags, words in cases:
            with self.subTest(what):
                message = self.fails(r, method, *args)
                for tag in tags:
                    self.assertIn(tag, tagged(message), message)
                for word in words:
                    self.assertIn(word, message)
                self.assertLess(len(message), 400, message)
        # A request that is not a document keeps the method's text; the events say where.
        answer = r.call("SetProjectInfo", 1,
                        '<?xml version="1.0"?>\n<L>\n<S n="NAME">p1</S>\n<S n="OUT">x</L>')
        message = answer.document.get("message")
        self.assertEqual(message.splitlines()[0], "Invalid inputXML")
        self.assertIn("690/1", tagged(message))
        self.assertIn("line 4, column 15", message)
        # Refused definitions leave nothing behind.
        self.assertEqual(self.ok(r, "GetProjectsList") or [], [])
        for name in ("bad", "unk"):
            self.assertNotIn(name, [v for _, v in self.ok(r, "GetGenTransformList") or []])
        self.assertIn("cannot be found",
                      r.call("GetVariable", long_name[:32]).document.get("message"))
        self.assertEqual(self.ok(r, "GetTimegridList") or [], [])

    def test_special_variables_belong_to_no_environment(self):
        r = self.risk(self)
        self.ok(r, "NewEnvironment", doc(("NAME", "E1")))
        got = self.ok(r, "GetProperty", "InstID", "VARIABLE")
        self.assertEqual((got.get("INHTYPE"), got.get("ENVNAME") or ""), ("Special", ""))

    def test_an_environment_never_saved_is_reported_with_the_call_that_saves_it(self):
        # A client saves with SaveEnvironmentAs, not with a statement: the message at the
        # instance's end is the client's own (598/9511), not the program's (598/9504).
        r = self.risk(self)
        self.ok(r, "NewEnvironment", doc(("NAME", "E1")))
        ended = r.delete()
        self.assertEqual([e.split()[0] for e in ended.events if e.startswith("598/95")],
                         ["598/9511"], ended.events)

    def test_search_path_keeps_the_working_directory_and_needs_a_profile(self):
        other = os.path.join(self.dir, "other")
        os.mkdir(other)
        open(os.path.join(self.dir, "here.txt"), "w").close()
        r = self.risk(self)
        self.ok(r, "SetSearchPaths", doc((None, other)))
        # A later session loads the saved path; the working directory is still searched.
        r2 = self.risk(self)
        paths = [v for _, v in self.ok(r2, "GetSearchPaths")]
        self.assertIn(other, [p.rstrip("/") for p in paths])
        found = self.ok(r2, "SearchPath", "here.txt", "F")
        self.assertEqual(os.path.realpath(found.get("PATH").rstrip("/")),
                         os.path.realpath(self.dir))
        # Without a user profile library the path is refused and stays as it was.
        self.profile = "/dev/null/no-profile"
        r3 = self.risk(self)
        before = self.ok(r3, "GetSearchPaths")
        message = self.fails(r3, "SetSearchPaths", doc((None, other)))
        self.assertIn("690/50", tagged(message), message)
        self.assertEqual(self.ok(r3, "GetSearchPaths"), before)

    def test_environments_open_whole_with_the_libraries_their_sources_name(self):
        r = self.risk(self)
        self.ok(r, "NewEnvironment", doc(("NAME", "BASE")))
        self.ok(r, "SaveEnvironmentAs", "")
        self.ok(r, "NewEnvironment", doc(("NAME", "CHILD"), ("INHERIT", [(None, "BASE")])))
        book = os.path.join(self.dir, "book")
        os.mkdir(book)
        with open("data.qor", "w") as f:
            f.write("libname b '%s'; data b.bonds; x = 1; run;\n" % book)
        done = subprocess.run([QOR, "data.qor"], capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr)
        # The instrument type the sources hold (a data source names one that exists).
        self.ok(r, "SetCatalogEntryInfo", "setTransactionType", doc(
            ("OBJTYPE", "TRANSACTION_TYPE"), ("NAME", "bond"), ("SUPER", ""),
            ("VALRECORD", "NONE"), ("VARIABLES", []), ("DEFAULTS", []), ("ACTIONS", [])))
        self.ok(r, "SetTdataInfo", 1, doc(("OBJTYPE", "TDATA"), ("NAME", "bonds"),
                                          ("FORMAT", "Simple"), ("CLASSNAME", "bond"),
                                          ("LIBNAME", "BOOK"),
                                          ("MEMNAME", "bonds"), ("VARIABLES", [])))
        self.ok(r, "SetTdataInfo", 1, doc(("OBJTYPE", "TDATA"), ("NAME", "gone"),
                                          ("FORMAT", "Simple"), ("CLASSNAME", "bond"),
                                          ("MEMNAME", "nolib.gone"),
                                          ("VARIABLES", [])))
        self.ok(r, "SetSearchPaths", doc((None, self.dir), (None, book)))
        self.ok(r, "SaveEnvironmentAs", "")
        # A new server assigns BOOK from the search path and names NOLIB, which it cannot.
        r2 = self.risk(self)
        a = r2.call("OpenEnvironment", "CHILD")
        self.assertEqual(a.document.get("status"), 0.0, a.document.get("message"))
        self.assertIn("690/56 NOLIB", a.events)
        self.assertIn("NOLIB", a.document.get("message"))
        member = self.ok(r2, "GetLibraryMember", "BOOK.BONDS", "R")
        self.assertEqual(member.get("LIBNAME"), "BOOK")
        # An inherited environment that cannot be opened fails the open.
        for name in os.listdir(self.dir):
            if name.lower().startswith("base."):
                os.remove(os.path.join(self.dir, name))
        message = self.fails(self.risk(self), "OpenEnvironment", "CHILD")
        self.assertIn("690/52", tagged(message), message)


class BrokenDefinitions(Folder, unittest.TestCase):
    """A definition naming a method that does not exist touches only what uses it: the example's
    project runs beside it, in the session and in a later one."""

    def setUp(self):
        self.enter(self)
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                        "examples"))
        import risk_client
        self.example = risk_client
        with open("data_steps.qor", "w") as f:
            f.write(risk_client.DATA_STEPS)
        done = subprocess.run([QOR, "data_steps.qor"], capture_output=True, text=True,
                              timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr)

    def book_totals(self, members):
        return self.example.summary_cells(members["SUMMARY"])["BOOK"]

    def test_a_type_naming_a_missing_method_leaves_the_project_running(self):
        example = self.example
        risk = example.RiskClient(QOR)
        self.addCleanup(risk.close)
        example.build(risk, self.dir)
        answer = risk.risk.call("SetCatalogEntryInfo", "setTransactionType", doc(
            ("OBJTYPE", "TRANSACTION_TYPE"), ("NAME", "t2"), ("SUPER", ""),
            ("VALRECORD", "NONE"), ("VARIABLES", [("HOLDING", [("NAME", "holding")])]),
            ("DEFAULTS", []),
            ("ACTIONS", [("PRICE", [("DESC", "Price"), ("FUNCTION", "nosuchprc")])])))
        # The method may be defined later: the type is kept, with a warning that names it.
        self.assertEqual(answer.document.get("status"), 0.0, answer.document.get("message"))
        self.assertIn("598/1202 nosuchprc t2", answer.events)
        positions, value, exposure = self.book_totals(example.run(risk, self.dir))
        self.assertEqual(positions, 6)
        self.assertAlmostEqual(value, 9618.953242, places=5)
        self.assertAlmostEqual(exposure, 9901.355344, places=5)
        # A later session opens the saved environment, the broken type in it, and runs again.
        later = example.RiskClient(QOR)
        self.addCleanup(later.close)
        later.call("OpenEnvironment", "RISKENV")
        later.call("RunProject", doc(("PROJECT", "risk"), ("OUT", "res2"),
                                     ("OUTPATH", self.dir)), doc())
        detail = later.call("GetOutputDetail", "res2")
        summary = os.path.join(detail.get("PATH"), "summary.qor7bdat")
        _, value2, _ = example.summary_cells(summary)["BOOK"]
        self.assertAlmostEqual(value2, value, places=9)

    def test_a_method_failing_at_run_time_fails_the_run_with_its_reason(self):
        example = self.example
        risk = example.RiskClient(QOR)
        self.addCleanup(risk.close)
        example.build(risk, self.dir)
        # Every bond's maturity (3, 5, 10) lies beyond the array's two elements, on line 5.
        source = ["method bondprc kind=price;", "beginblock main;", "array a{2} _temporary_;",
                  "i = maturity;", "a{i} = 1;", "_value_ = facevalue;", "endblock;",
                  "endmethod;"]
        risk.call("SetGenTransformInfo", doc(("NAME", "bondprc"), ("KIND", "P"),
                                             *[("SOURCE", line) for line in source]))
        answer = risk.risk.call("RunProject", doc(("PROJECT", "risk"), ("OUT", "res"),
                                                  ("OUTPATH", self.dir)), doc())
        self.assertEqual(answer.document.get("status"), 1.0, answer.document.get("message"))
        message = answer.document.get("message")
        self.assertIn("Unable to execute project risk", message)
        self.assertIn("2/20", tagged(message), message)
        self.assertIn("line 5 column 1", message)
        self.assertIn("598/3404", tagged(message), message)
        self.assertIn("bondprc", message)

    def test_run_requests_take_each_date_form_and_name_what_they_cannot_find(self):
        example = self.example
        risk = example.RiskClient(QOR)
        self.addCleanup(risk.close)
        example.build(risk, self.dir)

        def prices(out, **items):
            request = dict(TFILE="book", DATA="today", OUT=out, OUTPATH=self.dir)
            request.update(items)
            return risk.risk.call("GetPrices", doc(*request.items()))

        # 15MAR2024 is day 23450 after 01JAN1960, in each form a request may give it.
        for n, date in enumerate([23450.0, "15MAR2024", " 2024-03-15 ", "15mar2024"]):
            with self.subTest(date=date):
                answer = prices("p%d" % n, DATE=date)
                self.assertEqual(answer.document.get("status"), 0.0,
                                 answer.document.get("message"))
                variables, rows = qorclient.read_dataset(
                    os.path.join(self.dir, "p%d" % n, "instvals.qor7bdat"))
                at = [name for name, _, _ in variables].index("BaseDate")
                self.assertEqual({row[at] for row in rows}, {23450.0})
        for n, date in enumerate(["31FEB2024", "tomorrow", "2024-13-01"]):
            with self.subTest(date=date):
                answer = prices("bad%d" % n, DATE=date)
                self.assertEqual(answer.document.get("status"), 1.0)
                self.assertIn("690/58", tagged(answer.document.get("message")))
                self.assertFalse(os.path.exists(os.path.join(self.dir, "bad%d" % n)))
        answer = prices("px", DATA="nosuchsrc", DATE=23450.0)
        self.assertEqual(answer.document.get("status"), 1.0)
        self.assertIn("690/59", tagged(answer.document.get("message")))
        self.assertIn("Market data nosuchsrc is not defined", answer.document.get("message"))
        answer = risk.risk.call("RunProject", doc(("PROJECT", "risk"), ("OUT", "r1"),
                                                  ("OUTPATH", self.dir), ("DATE", "tomorrow")),
                                doc())
        self.assertIn("690/58", tagged(answer.document.get("message")))
        answer = risk.risk.call("RunProject", doc(("PROJECT", "risk"), ("OUT", "r2"),
                                                  ("OUTPATH", self.dir),
                                                  ("INPUTDATA", "nosuchsrc")), doc())
        self.assertIn("Unable to execute project risk.", answer.document.get("message"))
        self.assertIn("Market data nosuchsrc is not defined", answer.document.get("message"))

    def test_a_deleted_object_in_use_is_named_at_the_delete_and_on_every_later_run(self):
        # Each delete is done as asked; its answer names what still uses the object, and each
        # of two later runs names the missing object.
        cases = [
            # method, name, event, answer text, what each later run names
            ("DeleteVariable", "coupon", "690/60 coupon bond",
             "instrument types bond still name it", ("598/1050",
                                                     "Variable coupon of instrument type bond")),
            ("DeleteGenTransform", "bondprc", "690/61 method bondprc instrument type bond",
             "still named by instrument type bond", ("bondprc",)),
            ("DeleteAnalysis", "exposure", "690/61 analysis exposure project risk",
             "still named by project risk", ("exposure",)),
            ("DeleteInputds", "today", "690/61 input data today project risk",
             "still named by project risk", ("today",)),
            ("DeleteTfile", "book", "690/61 portfolio file book project risk",
             "still named by project risk", ("book",)),
        ]
        example = self.example
        for method, name, event, text, named in cases:
            with self.subTest(method=method):
                work = os.path.join(self.dir, method)
                os.mkdir(work)
                risk = example.RiskClient(QOR)
                self.addCleanup(risk.close)
                example.build(risk, work)
                answer = risk.risk.call(method, name)
                self.assertEqual(answer.document.get("status"), 0.0,
                                 answer.document.get("message"))
                self.assertIn(event, answer.events)
                self.assertIn(text, answer.document.get("message"))
                for n in range(2):
                    answer = risk.risk.call("RunProject", doc(("PROJECT", "risk"),
                                                              ("OUT", "r%d" % n),
                                                              ("OUTPATH", work)), doc())
                    message = answer.document.get("message")
                    self.assertEqual(answer.document.get("status"), 1.0, message)
                    for part in named:
                        where = tagged(message) if "/" in part else message
                        self.assertIn(part, where, (n, message))

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
