"""The worked client session of docs/components.md, run as it stands in an empty folder with
the qor under test first on PATH: it must end without a failure, print each bond at its closed
form and name the run's output data sets, and the server's log (on the session's stderr) holds
no WARNING or ERROR line: the session is a correct client. Standard library only.
Usage: test_docs_session.py QOR CLIENT_DIR DOCS_FILE"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

QOR, CLIENT_DIR, DOCS = sys.argv[1], sys.argv[2], sys.argv[3]
HEADING = "## A client session from an empty folder"
TIMEOUT = 300


def session_program(path):
    """The first python code block after the session's heading."""
    with open(path) as f:
        text = f.read()
    after = text[text.index(HEADING):]
    start = after.index("```python\n") + len("```python\n")
    return after[start:after.index("```", start)]


def bond(holding, face, coupon, years, rate=0.03):
    value = face * math.exp(-rate * years)
    value += sum(coupon * face * math.exp(-rate * t) for t in range(1, years + 1))
    return holding * value


class DocsSession(unittest.TestCase):
    def test_the_session_runs_from_an_empty_folder_to_its_outputs(self):
        folder = tempfile.mkdtemp(prefix="docsession-")
        self.addCleanup(shutil.rmtree, folder, True)
        bin_dir = os.path.join(folder, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(QOR), os.path.join(bin_dir, "qor"))
        work = os.path.join(folder, "work")
        os.mkdir(work)
        with open(os.path.join(folder, "session.py"), "w") as f:
            f.write(session_program(DOCS))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""),
                   PYTHONPATH=os.path.abspath(CLIENT_DIR),
                   QORUSER=os.path.join(folder, "profile"))
        done = subprocess.run([sys.executable, os.path.join(folder, "session.py")], cwd=work,
                              env=env, capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout[-2000:] + done.stderr[-3000:])
        logged = [l for l in done.stderr.splitlines() if l.startswith(("WARNING", "ERROR"))]
        self.assertEqual(logged, [], done.stderr[-3000:])
        lines = done.stdout.splitlines()
        printed = {line.split()[0]: float(line.split()[1]) for line in lines[:2]}
        self.assertAlmostEqual(printed["BOND1"], bond(10, 100, 0.05, 3), places=5)
        self.assertAlmostEqual(printed["BOND2"], bond(5, 1000, 0.02, 5), places=5)
        self.assertTrue(lines[2].startswith("RES holds "), lines)
        self.assertIn("SUMMARY", lines[2].split())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
