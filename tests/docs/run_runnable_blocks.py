# Runs every program block of docs/*.md marked as runnable (a fence "```qor runnable"): each in
# an empty directory of its own with qor --generic. A block fails when qor ends with a nonzero
# status or its log holds a WARNING or ERROR line: a runnable block is a correct program that a
# reader copies. Arguments: the qor command and the docs directory.
import glob
import os
import subprocess
import sys
import tempfile


def blocks(path):
    found, current, start = [], None, 0
    with open(path) as f:
        for number, line in enumerate(f, 1):
            if current is None and line.strip() == "```qor runnable":
                current, start = [], number
            elif current is not None and line.strip() == "```":
                found.append((start, "".join(current)))
                current = None
            elif current is not None:
                current.append(line)
    return found


def run_clean(qor, text):
    """Runs a program text in an empty directory of its own: the failure lines (status and the
    WARNING and ERROR lines of the log), none when the run is clean."""
    with tempfile.TemporaryDirectory() as work:
        program = os.path.join(work, "program.qor")
        with open(program, "w") as f:
            f.write(text)
        run = subprocess.run([qor, "--generic", "-print", os.path.join(work, "lst"), program],
                             cwd=work, capture_output=True, text=True)
    errors = [l for l in run.stderr.splitlines() if l.startswith(("WARNING", "ERROR"))]
    if run.returncode == 0 and not errors:
        return []
    return [f"status {run.returncode}"] + ["  " + e for e in errors]


def main():
    qor, docs = os.path.abspath(sys.argv[1]), sys.argv[2]
    failures, count = [], 0
    for path in sorted(glob.glob(os.path.join(docs, "*.md"))):
        for line, text in blocks(path):
            count += 1
            failed = run_clean(qor, text)
            if failed:
                failures.append(f"{os.path.basename(path)}:{line}: {failed[0]}")
                failures.extend(failed[1:])
    for f in failures:
        print(f)
    if count == 0:
        print("no runnable block in", docs)
        return 1
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
