"""What the tests of the Risk component through qor serve share: request documents, the result
list of an answer and the checks of a call whose document says it succeeded or failed. The
client module (qorclient) must be importable before this one is imported."""

import os
import shutil
import subprocess
import tempfile

import qorclient


def request(*items):
    return qorclient.dumps(list(items))


def result_list(answer):
    """The result list of an answer document (its unnamed list), or None."""
    for name, value in answer.document:
        if name is None and isinstance(value, list):
            return value
    return None


def own_message(message):
    """A failure's own message: its first line, without the numbered messages of the log that
    the answer adds after it (and the tag it puts in front of a message that is one of them)."""
    first = (message or "").split("\n")[0]
    if first.startswith("[") and "] " in first:
        first = first.split("] ", 1)[1]
    return first


def names(items):
    return [n for n, _ in items]


def masked_rows(path):
    """A data set's variables and rows, its run date-time columns masked."""
    variables, rows = qorclient.read_dataset(path)
    masked = [i for i, (n, _, _) in enumerate(variables)
              if "datetime" in n.lower() or "runtime" in n.lower()]
    for row in rows:
        for i in masked:
            row[i] = "<masked>"
    return variables, rows


def risk_reference(path):
    """examples/risk_reference.txt: ({instrument: value}, {cell: (positions, value, exposure)})."""
    values, cells = {}, {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            if len(fields) == 4:
                cells[fields[0]] = tuple(float(v) for v in fields[1:])
            else:
                values[fields[0]] = float(fields[1])
    return values, cells


class Calls:
    """Checks for a unittest.TestCase that calls Risk methods."""

    def enter_directory(self, prefix):
        """A fresh working directory for the test (the servers' search path starts with their
        working directory), removed after it."""
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = os.getcwd()
        os.chdir(self.dir)
        self.addCleanup(os.chdir, self.old)

    def run_qor(self, qor, text, timeout):
        """Runs a program in a fresh qor process; its listing."""
        with open("program.qor", "w") as f:
            f.write(text)
        done = subprocess.run([qor, "--generic", "program.qor"], capture_output=True, text=True,
                              timeout=timeout)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:] + done.stderr[-3000:])
        return done.stdout

    def call_ok(self, risk, method, *args, **flags):
        """A call that ran and whose document says it succeeded; its result list."""
        a = risk.call(method, *args, **flags)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertEqual((a.document.get("status"), a.document.get("message") or ""),
                         (0.0, ""), (method, a.log[-3000:]))
        return result_list(a)

    def call_fails(self, risk, method, *args, **flags):
        """A call that ran and whose document says it failed; its own message (the lines of
        the numbered messages the call logged, which follow it, left out)."""
        a = risk.call(method, *args, **flags)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertEqual(a.document.get("status"), 1.0, method)
        self.assertIsNone(result_list(a), method)
        return own_message(a.document.get("message"))
