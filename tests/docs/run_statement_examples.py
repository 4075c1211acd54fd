# Runs the statement examples of docs/statements.md, so that they cannot rot. Two kinds of
# fenced block are run, each in a fresh qor process in an empty directory of its own, after
# the prelude program (tests/docs/statements_prelude.qor) that makes the environment
# envlib.menv the examples name:
#   ```qor statements   statements of PROC RADA, run as "proc rada; environment open=envlib.menv;
#                       <block> run;"
#   ```qor program      a complete step or program, run as it stands after the prelude.
# A block fails when qor ends with a nonzero status or its log holds an ERROR line.
# Arguments: the qor command, docs/statements.md, the prelude program and, after it, further
# pages of docs/ whose blocks run in the same way (the guides' complete programs).
import os
import subprocess
import sys
import tempfile

KINDS = ("statements", "program")


def blocks(path):
    found, current, kind, start = [], None, None, 0
    with open(path) as f:
        for number, line in enumerate(f, 1):
            words = line.split()
            if current is None and len(words) == 2 and words[0] == "```qor" and words[1] in KINDS:
                current, kind, start = [], words[1], number
            elif current is not None and line.strip() == "```":
                found.append((start, kind, "".join(current)))
                current = None
            elif current is not None:
                current.append(line)
    return found


def program_of(prelude, kind, text):
    if kind == "program":
        return prelude + "\n" + text
    return prelude + "\nproc rada;\n  environment open=envlib.menv;\n" + text + "run;\n"


def main():
    qor, prelude_path = os.path.abspath(sys.argv[1]), sys.argv[3]
    docs = [sys.argv[2]] + sys.argv[4:]
    with open(prelude_path) as f:
        prelude = f.read()
    failures, count, failed = [], 0, 0
    for doc, line, kind, text in [(d,) + b for d in docs for b in blocks(d)]:
        count += 1
        with tempfile.TemporaryDirectory() as work:
            program = os.path.join(work, "example.qor")
            with open(program, "w") as f:
                f.write(program_of(prelude, kind, text))
            log = os.path.join(work, "log")
            run = subprocess.run([qor, "--generic", "-print", os.path.join(work, "lst"),
                                  "-log", log, program], cwd=work, capture_output=True, text=True)
            with open(log) as f:
                lines = f.read().splitlines()
        errors = [l for l in lines if l.startswith("ERROR")]
        if run.returncode != 0 or errors:
            failed += 1
            failures.append(f"{os.path.basename(doc)}:{line}: status {run.returncode}")
            failures.extend("  " + e for e in errors)
    for f in failures:
        print(f)
    print(f"{count - failed} passed, {failed} failed")
    empty = [d for d in docs if not blocks(d)]
    if count == 0 or empty:
        print("no statement example in", ", ".join(empty or docs))
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
