#!/usr/bin/env python3
# Publishing by e-mail against a local SMTP server: starts one on 127.0.0.1 and a free port,
# runs the DATA step program publish_mail.qor and the web-report unit tests against it, checks
# the messages it received, then stops it and checks that a send to the stopped server is
# refused with its message and that nothing crashes.
#   publish_mail.py QOR UNIT_RESULTS WORKDIR
import email
import os
import socket
import subprocess
import sys
import tempfile

from aiosmtpd.controller import Controller


class Handler:
    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.content)
        self.messages.append((list(envelope.rcpt_tos), msg["Subject"], msg.get_payload()))
        return "250 OK"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_qor(qor, program, port, work):
    events = os.path.join(work, "events")
    r = subprocess.run([qor, "--generic", "-events", events, "-SMTPHOST", "127.0.0.1",
                        "-SMTPPORT", str(port), "-set", "QORUSER", os.path.join(work, "qoruser"),
                        program], capture_output=True, text=True, timeout=120)
    with open(events) as f:
        return r.returncode, f.read().splitlines(), r.stderr


def main():
    qor, unit, work = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(work, exist_ok=True)
    work = tempfile.mkdtemp(dir=work)
    here = os.path.dirname(os.path.abspath(__file__))
    program = os.path.join(here, "publish_mail.qor")
    failures = []
    handler = Handler()
    port = free_port()
    server = Controller(handler, hostname="127.0.0.1", port=port)
    server.start()
    try:
        rc, events, log = run_qor(qor, program, port, work)
        if rc != 0 or "425/23 [1] [2]" not in events:
            failures.append("program run: rc %d, events %s\n%s" % (rc, events, log))
        if len(handler.messages) != 1:
            failures.append("program run: %d messages" % len(handler.messages))
        else:
            to, subject, body = handler.messages[0]
            if to != ["risk@example.org", "o'neil@example.org"] or subject != "Daily report":
                failures.append("program run: to %s subject %r" % (to, subject))
            if "Results: http://web.example.org/servlets/PluginTemplate?CODE=SimDens" not in body:
                failures.append("program run: body %r" % body)
        handler.messages.clear()
        env = dict(os.environ, QOR_TEST_SMTPPORT=str(port), QOR_TEST_WORK=work)
        r = subprocess.run([unit, "--gtest_filter=WebReport.*"], env=env, capture_output=True,
                           text=True, timeout=300)
        if r.returncode != 0:
            failures.append("web report tests:\n" + r.stdout[-4000:] + r.stderr[-2000:])
        subjects = [m[1] for m in handler.messages]
        if len(handler.messages) != 2:
            failures.append("web reports: %d messages %s" % (len(handler.messages), subjects))
        for to, subject, body in handler.messages:
            if to != ["risk@example.org", "o'neil@example.org"]:
                failures.append("web report: to %s" % to)
            if not subject.startswith("Daily ") or len(subject) != len("Daily") + 14:
                failures.append("web report: subject %r" % subject)
            for part in ("CODE=SimDens", "ENV=RISKENV.DEMO", "OUTOBJ=Result's 1"):
                if part not in body:
                    failures.append("web report: %s not in %r" % (part, body))
    finally:
        server.stop()
    # The server is down now: the send is refused with its message, and the step that could
    # not send its mail ends with code 1.
    rc, events, log = run_qor(qor, program, port, work)
    if rc != 1 or not any(e.startswith("425/22 [1] [127.0.0.1]") for e in events):
        failures.append("server down: rc %d, events %s" % (rc, events))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
