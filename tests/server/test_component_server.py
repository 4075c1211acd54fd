"""The component server driven as a client drives it: qor serve over stdio and a socket with the
test class module, the Python client, and qor call. Standard library only; every wait is
bounded. Usage: test_component_server.py QOR CLIENT_DIR"""

import os
import shutil
import signal
import socket
import stat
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
from qorclient import NONE  # noqa: E402

TIMEOUT = 180


def wait_for(predicate, seconds=120):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.02)
    return False


def wait_until_dead(pid):
    """Waits until the process has ended (a zombie of the server counts as ended)."""
    def dead():
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
        except OSError:
            return True
    if not wait_for(dead):
        raise AssertionError("process %d did not end" % pid)


class StdioServer(unittest.TestCase):
    def setUp(self):
        self.client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)

    def tearDown(self):
        if self.client.process.poll() is None:
            self.client.close()
        else:
            self.client.process.stdin.close()
            self.client.process.stdout.close()

    def test_calls_by_name_and_slot_state_and_arguments(self):
        t = self.client.new("Test")
        cases = [
            ("by name", ("Echo", "hello"), 0, "hello"),
            ("by slot", (0, "slot zero"), 0, "slot zero"),
            ("an argument left out", ("Optional", "a", NONE), 0, "a|(none)"),
            ("state kept", ("Count",), 0, "1"),
            ("state kept again", ("Count",), 0, "2"),
            ("xexit ends the call", ("Exit", 3), 1, ""),
            ("the instance goes on", ("Count",), 0, "3"),
        ]
        for what, call, rc, text in cases:
            a = t.call(*call)
            self.assertEqual((a.status, a.rc, a.text), (0, rc, text), what)
        exited = t.call("Exit", 3)
        self.assertIn("690/33 3", exited.events)
        ret = t.call("Ret", 2.5, "x")
        self.assertEqual(ret.arguments, [5.0, "x!"])
        doc = t.call("Document", [("A", "x"), ("B", 1.5)])
        self.assertEqual(doc.document.get("status"), 0.0)
        self.assertEqual([tuple(i) for i in doc.document[2][1]], [("A", "x"), ("B", 1.5)])
        logged = t.call("Log", log=True, listing=True)
        self.assertIn("Test log line", logged.log)
        self.assertIn("Test listing line", logged.listing)
        self.assertIn("690/40 Test::Log 1 0", logged.events)
        deleted = t.delete()
        self.assertEqual((deleted.status, deleted.rc), (0, 0))
        after = t.call("Count")
        self.assertEqual((after.status, after.rc), (0, 8))
        self.assertIn("690/29 " + t.id, after.events)

    def test_large_arguments_come_back_when_written_or_asked(self):
        """An argument of 64 KiB or more that the call leaves as it came is answered as an
        empty SAME item (the client gives back the one it sent); one the call wrote comes back
        whole, and so does every argument of a request that asks with ECHO 1. Smaller
        arguments come back as they always did."""
        t = self.client.new("Test")
        big, edge = "b" * (3 << 20), "e" * (64 << 10)
        below = edge[:-1]
        listed = [("A", big)]

        def sent_back(answer):
            _, result = qorclient._first_items(qorclient.loads(answer.raw))
            got, _ = qorclient._first_items(result)
            return [(n, v if not isinstance(v, str) or len(v) < 100 else len(v))
                    for n, v in got.get("ARGS") or []]

        cases = [
            # what, call, echo, ARGS as the answer carries them, .arguments
            ("a large text left as it came", ("Echo", big), False, [("SAME", "")], [big]),
            ("just below the bound", ("Echo", below), False, [(None, len(below))], [below]),
            ("at the bound", ("Echo", edge), False, [("SAME", "")], [edge]),
            ("asked for with ECHO 1", ("Echo", big), True, [(None, len(big))], [big]),
            ("a small text, as before", ("Echo", "small"), False, [(None, "small")], ["small"]),
            ("written by the call (in/out)", ("Ret", 2.5, big), False,
             [(None, 5.0), (None, len(big) + 1)], [5.0, big + "!"]),
            ("a large list left as it came", ("Document", listed), False, [("SAME", "")],
             [listed]),
        ]
        for what, call, echo, carried, arguments in cases:
            a = t.call(*call, echo=echo)
            self.assertEqual((a.status, a.rc), (0, 0), what)
            self.assertEqual(sent_back(a), carried, what)
            self.assertEqual(a.arguments, arguments, what)
            self.assertEqual(len(a.raw) > 2 * (3 << 20), echo, what)
        # A request written by another client (no ECHO item, read back without the client's
        # arguments) gets the small ones as ever and SAME for the large one.
        frame = qorclient.dumps(qorclient.request_items(
            instance=t.id, method="Optional", args=["old", big])).encode() + b"\0"
        self.client.send_raw(frame)
        a = self.client.receive()
        self.assertEqual(sent_back(a), [(None, "old"), ("SAME", "")])
        self.assertEqual(a.arguments, ["old", ""])
        self.assertEqual(a.text, "old|" + big)

    def test_pipelined_answers_come_in_request_order(self):
        slow = self.client.new("Test")
        fast = self.client.new("Test")
        self.client.send(instance=slow.id, method="Sleep", args=[300], id="slow")
        for i in range(20):
            self.client.send(instance=fast.id, method="Echo", args=[str(i)], id="e%d" % i)
        ids = [self.client.receive().id for _ in range(21)]
        self.assertEqual(ids, ["slow"] + ["e%d" % i for i in range(20)])

    def test_bad_requests_are_answered_2_and_the_next_is_served(self):
        t = self.client.new("Test")
        bad = [
            ("not well formed", b"<L><S>broken</L>", "690/20"),
            ("a document type",
             b'<?xml version="1.0"?><!DOCTYPE L [<!ENTITY a "b">]><L><S n="CLASS">Test</S></L>',
             "690/20"),
            ("no class", qorclient.dumps([("METHOD", "New")]).encode(), "690/21"),
            ("unknown class", qorclient.dumps([("CLASS", "Nope"), ("METHOD", "New")]).encode(),
             "690/22"),
            ("unknown method", qorclient.dumps(
                [("INSTANCE", t.id), ("METHOD", "Nothing"), ("ARGS", [])]).encode(), "690/24"),
            ("wrong argument count", qorclient.dumps(
                [("INSTANCE", t.id), ("METHOD", "Echo"), ("ARGS", [])]).encode(), "690/25"),
            ("wrong argument kind", qorclient.dumps(
                [("INSTANCE", t.id), ("METHOD", "Sleep"), ("ARGS", [(None, "x")])]).encode(),
             "690/26"),
            ("deep nesting", b"<L>" * 1001 + b"</L>" * 1001, "690/20"),
        ]
        for what, raw, event in bad:
            self.client.send_raw(raw + b"\0")
            a = self.client.receive()
            self.assertEqual(a.status, 2, what)
            self.assertTrue(a.message, what)
            self.assertTrue(any(e.startswith(event) for e in a.events), (what, a.events))
            self.assertEqual(t.call("Echo", "next").text, "next", what)

    def test_a_killed_worker_answers_8_and_the_others_go_on(self):
        victim = self.client.new("Test")
        other = self.client.new("Test")
        pid = int(victim.call("Pid").text)
        other.call("Count")
        os.kill(pid, signal.SIGKILL)
        wait_until_dead(pid)
        a = victim.call("Count")  # never reaches the worker: not run
        self.assertEqual((a.status, a.rc), (0, 8))
        self.assertEqual(other.call("Count").text, "2")
        child = other.call("Child")
        self.assertEqual(child.instance, child.text)
        bound = qorclient.Instance(self.client, child.instance)
        self.assertEqual(bound.call("Count").text, "1")
        other.delete()
        self.assertEqual(bound.call("Count").rc, 8)

    def test_a_worker_that_dies_during_a_call_answers_9_not_8(self):
        victim = self.client.new("Test")
        pid = int(victim.call("Pid").text)
        self.client.send(instance=victim.id, method="Sleep", args=[60000])
        # Killed once the worker has taken the call (it sleeps, not waits on its socket).
        self.assertTrue(wait_for(lambda: worker_sleeping(pid)))
        os.kill(pid, signal.SIGKILL)
        a = self.client.receive()  # the call may have done its work: not "not run"
        self.assertEqual((a.status, a.rc), (0, 9))
        self.assertIn("690/43 " + victim.id, a.events)

    def test_server_class_and_shutdown(self):
        t = self.client.new("Test")
        describe = self.client.request(cls="Server", method="Describe", args=["Test"])
        self.assertIn("2 Sleep(ms integer)", describe.text)
        instances = self.client.request(cls="Server", method="Instances")
        self.assertIn(t.id + " Test", instances.text)
        down = self.client.request(cls="Server", method="Shutdown")
        self.assertEqual((down.status, down.rc), (0, 0))
        self.assertEqual(self.client.process.wait(timeout=TIMEOUT), 0)

    def test_end_of_input_stops_the_server(self):
        self.client.new("Test")
        self.client.process.stdin.close()
        self.assertEqual(self.client.process.wait(timeout=TIMEOUT), 0)
        self.client.process.stdin = open(os.devnull, "wb")


@unittest.skipUnless(shutil.which("strace"), "strace slows the worker's end down")
class EndingWorker(unittest.TestCase):
    """A worker that takes its time to end once its instance is deleted (strace holds every
    process's exit for a second) holds up no other client: another connection's calls are
    answered while it ends. The Delete is answered once it has ended."""

    def test_other_clients_are_served_while_a_worker_ends(self):
        directory = tempfile.mkdtemp(prefix="ending-")
        self.addCleanup(shutil.rmtree, directory, True)
        path = os.path.join(directory, "s")
        asan = os.environ.get("ASAN_OPTIONS", "")
        server = subprocess.Popen(
            ["strace", "-f", "-q", "-o", "/dev/null",
             "-E", "ASAN_OPTIONS=" + (asan + ":" if asan else "") + "detect_leaks=0",
             "-e", "trace=exit_group", "-e", "inject=exit_group:delay_enter=1000000",
             QOR, "serve", "--socket", path],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(server.wait, TIMEOUT)
        self.assertTrue(wait_for(lambda: os.path.exists(path)))
        ending = qorclient.Client(socket_path=path, timeout=TIMEOUT)
        other = qorclient.Client(socket_path=path, timeout=TIMEOUT)
        self.addCleanup(ending.close)
        self.addCleanup(other.close)
        self.addCleanup(other.request, cls="Server", method="Shutdown")
        gone, test = ending.new("Test"), other.new("Test")
        pid = int(gone.call("Pid").text)
        events = []
        deleted = threading.Thread(target=lambda: events.append(("deleted", gone.delete().rc)))
        deleted.start()
        end = time.time() + TIMEOUT
        while deleted.is_alive() and time.time() < end:
            events.append(("echo", test.call("Echo", "x").text))
        deleted.join(TIMEOUT)
        self.assertIn(("deleted", 0), events)
        before = events[:events.index(("deleted", 0))]
        self.assertEqual(set(before), {("echo", "x")})
        self.assertGreater(len(before), 10, "calls answered while the worker ended")
        wait_until_dead(pid)


class LimitedServer(unittest.TestCase):
    def test_limits(self):
        c = qorclient.Client(command=[QOR, "serve", "--max-request", "2000",
                                      "--max-instances", "2"], timeout=TIMEOUT)
        try:
            c.send_raw(b"x" * 5000 + b"\0")
            a = c.receive()
            self.assertEqual(a.status, 2)
            self.assertTrue(any(e.startswith("690/27") for e in a.events), a.events)
            c.new("Test")
            c.new("Test")
            a = c.request(cls="Test", method="New")
            self.assertEqual(a.status, 2)
            self.assertTrue(any(e.startswith("690/28") for e in a.events), a.events)
        finally:
            c.close()


class TracedServer(unittest.TestCase):
    def test_trace_and_monitor(self):
        c = qorclient.Client(command=[QOR, "serve", "--generic", "--trace", "1", "--monitor"],
                             timeout=TIMEOUT)
        try:
            t = c.new("Test")
            a = t.call("Echo", "traced", log=True)
            self.assertIn("DOX CALL {compRef:<ptr>}->Test::Echo():  text=traced ", a.log)
            self.assertIn("DOX RETURN 0={compRef:<ptr>}->Test::Echo():  retval=traced ", a.log)
            counters = c.request(cls="Server", method="Counters")
            self.assertIn("Test::Echo 1 ", counters.text)
            self.assertIn("Test::New 1 ", counters.text)
        finally:
            c.close()


class SocketServer(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qorserve")
        self.path = os.path.join(self.dir, "s")
        self.server = subprocess.Popen([QOR, "serve", "--socket", self.path])
        self.assertTrue(wait_for(lambda: os.path.exists(self.path)))

    def tearDown(self):
        if self.server.poll() is None:
            self.server.kill()
            self.server.wait(timeout=TIMEOUT)
        if os.path.exists(self.path):
            os.unlink(self.path)
        os.rmdir(self.dir)

    def call(self, *args):
        p = subprocess.run([QOR, "call", "--socket", self.path] + list(args),
                           capture_output=True, text=True, timeout=TIMEOUT)
        return p.returncode, p.stdout.strip(), p.stderr

    def test_socket_connections_and_qor_call(self):
        self.assertEqual(stat.S_IMODE(os.stat(self.path).st_mode), 0o600)
        second = subprocess.run([QOR, "serve", "--socket", self.path], capture_output=True,
                                text=True, timeout=TIMEOUT)
        self.assertEqual(second.returncode, 2)
        self.assertIn("held by a running server", second.stderr)

        one = qorclient.Client(socket_path=self.path, timeout=TIMEOUT)
        two = qorclient.Client(socket_path=self.path, timeout=TIMEOUT)
        t = one.new("Test")
        self.assertEqual(t.call("Count").text, "1")
        self.assertEqual(qorclient.Instance(two, t.id).call("Count").text, "2")
        one.close()
        self.assertEqual(qorclient.Instance(two, t.id).call("Count").text, "3")
        two.close()

        rc, out, _ = self.call("Test", "New")
        self.assertEqual(rc, 0)
        made = out
        cases = [
            ("a result", ["Test", "--instance", made, "Echo", "hi"], 0, "hi"),
            ("a number argument", ["Test", "--instance", made, "Sleep", "--num", "1"], 0, "1"),
            ("left out", ["Test", "--instance", made, "Optional", "a", "--none"], 0, "a|(none)"),
            ("xexit", ["Test", "--instance", made, "Exit", "--num", "4"], 1, ""),
            ("refused", ["Test", "--instance", made, "Nothing"], 2, ""),
            ("unknown instance", ["Test", "--instance", "99.1", "Count"], 8, ""),
            ("failed operation", ["Test", "--instance", made, "Document", "<bad"], 1, None),
            # A Latin-1 byte (passed as the raw byte 0xE9): no request is sent.
            ("not UTF-8", ["Test", "--instance", made, "Echo", "Caf\udce9"], 2, ""),
        ]
        for what, args, want_rc, want_out in cases:
            rc, out, err = self.call(*args)
            self.assertEqual(rc, want_rc, (what, out, err))
            if want_out is not None:
                self.assertEqual(out, want_out, what)
            if what == "not UTF-8":
                self.assertIn("text that XML cannot carry", err)

        self.server.send_signal(signal.SIGTERM)
        self.assertEqual(self.server.wait(timeout=TIMEOUT), 0)
        self.assertFalse(os.path.exists(self.path))
        rc, _, _ = self.call("Test", "New")
        self.assertEqual(rc, 2)

    def test_a_large_request_holds_up_no_other_client(self):
        """While one client's large request is being received and while its instance works on
        it, another client's small calls are answered: the server routes the large frame by
        the items in front of its arguments and writes it to the worker as the worker reads."""
        big = qorclient.Client(socket_path=self.path, timeout=TIMEOUT)
        small = qorclient.Client(socket_path=self.path, timeout=TIMEOUT)
        ia, ib = big.new("Test"), small.new("Test")
        payload = "x" * (24 << 20)
        frame = qorclient.dumps(qorclient.request_items(
            instance=ia.id, method="Echo", args=[payload])).encode("utf-8") + b"\0"

        # Half of the large frame is in: the other client is served.
        big.send_raw(frame[:len(frame) // 2])
        self.assertEqual(ib.call("Echo", "while received").text, "while received")

        # The rest goes in; once it is all sent, the small call is answered before the large.
        order = []
        def large():
            big.send_raw(frame[len(frame) // 2:])
            order.append("sent")
            answer = big.receive()
            order.append(("large", answer.rc, len(answer.text)))
        sender = threading.Thread(target=large)
        sender.start()
        self.assertTrue(wait_for(lambda: "sent" in order))
        answer = ib.call("Echo", "while processed")
        order.append(("small", answer.rc, answer.text))
        sender.join(timeout=TIMEOUT)
        self.assertFalse(sender.is_alive())
        self.assertEqual(order, ["sent", ("small", 0, "while processed"),
                                 ("large", 0, len(payload))])
        # Both instances go on answering.
        self.assertEqual(ia.call("Echo", "after").text, "after")
        self.assertEqual(ib.call("Count").text, "1")
        big.close()
        small.close()

    def test_a_large_answer_holds_up_no_other_client(self):
        """While one client takes a large answer a piece at a time, another client's calls are
        answered between its pieces: the server reads the worker's answer and writes it to the
        client as each takes it, and serves the others in between."""
        big = qorclient.Client(socket_path=self.path, timeout=TIMEOUT)
        small = qorclient.Client(socket_path=self.path, timeout=TIMEOUT)
        ia, ib = big.new("Test"), small.new("Test")
        payload = "y" * (24 << 20)
        big.send(instance=ia.id, method="Echo", args=[payload])
        # After each piece of the large answer the other client makes a call; the next piece is
        # read once that call is answered, so every such call is answered while the large
        # answer is still on its way.
        received, answered = bytearray(), []
        for i in range(20):
            piece = big.sock.recv(65536)
            self.assertTrue(piece)
            received += piece
            self.assertNotIn(0, received, "the large answer came whole before call %d" % i)
            answered.append(ib.call("Echo", "piece %d" % i).text)
        self.assertEqual(answered, ["piece %d" % i for i in range(20)])
        while 0 not in received[-65536:]:
            piece = big.sock.recv(1 << 20)
            self.assertTrue(piece, "the server closed the connection")
            received += piece
        self.assertEqual(received[-1], 0)
        answer = qorclient.Answer(bytes(received[:-1]).decode("utf-8"))
        self.assertEqual((answer.status, answer.rc, answer.text), (0, 0, payload))
        self.assertEqual(ia.call("Echo", "after").text, "after")
        big.close()
        small.close()

    def test_stale_socket_is_replaced(self):
        self.server.send_signal(signal.SIGINT)
        self.assertEqual(self.server.wait(timeout=TIMEOUT), 0)
        stale = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        stale.bind(self.path)
        stale.close()
        self.server = subprocess.Popen([QOR, "serve", "--socket", self.path])
        self.assertTrue(wait_for(lambda: self.call("Test", "New")[0] == 0))


class CallScript(unittest.TestCase):
    def test_script_keeps_instance_ids(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("# one instance, three calls\n$x = Test New\n"
                    "Test --instance $x Count\nTest --instance $x Count\n"
                    "Test --instance $x Echo \"two words\"\n")
            name = f.name
        try:
            p = subprocess.run([QOR, "call", "--script", name], capture_output=True, text=True,
                               timeout=TIMEOUT)
        finally:
            os.unlink(name)
        self.assertEqual(p.returncode, 0, p.stderr)
        lines = p.stdout.splitlines()
        self.assertEqual(lines[1:], ["1", "2", "two words"])


class Documents(unittest.TestCase):
    def test_dumps_loads_round_trip(self):
        items = [("a\"<&", "x]]>y\r\nz"), ("N", 0.1), ("M", None), ("L", [("S", "")]),
                 (None, [])]
        back = qorclient.loads(qorclient.dumps(items))
        self.assertEqual(back[0], ("a\"<&", "x]]>y\r\nz"))
        self.assertEqual(back[1], ("N", 0.1))
        self.assertEqual(back[2], ("M", None))
        self.assertEqual(back[3], ("L", [("S", "")]))
        self.assertEqual(back[4], (None, []))
        self.assertEqual(qorclient.loads("<L><S n='A'>a</S></L>"), [(None, [("A", "a")])])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
