# Runs the statement examples of docs/statements.md, so that they cannot rot. Two kinds of
# fenced block are run, each in a fresh qor process in an empty directory of its own, after
# the prelude program (tests/docs/statements_prelude.qor) that makes the environment
# envlib.menv the examples name:
#   ```qor statements   statements of PROC RADA, run as "proc rada; environment open=envlib.menv;
#                       <block> run;"
#   ```qor program      a complete step or program, run as it stands after the prelude.
# A block fails when qor ends with a nonzero status or its log holds an ERROR line, or a
# WARNING line that statement_examples.warnings (beside this script) does not list: an example
# is a correct program, and a warning it logs is one a reader would copy. Each line that file
# lists has its reason, a comment line ("# why") above it that covers the lines below it up to
# the next blank line or comment; a listed line that no example logs any more fails too.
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


def expected_warnings(path):
    """The WARNING lines the examples may log, and the listed lines that have no reason."""
    listed, unexplained, why = set(), [], False
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("#"):
                why = True
            elif not line.strip():
                why = False
            else:
                listed.add(line)
                if not why:
                    unexplained.append(f"{os.path.basename(path)}:{number}: {line}")
    return listed, unexplained


def program_of(prelude, kind, text):
    if kind == "program":
        return prelude + "\n" + text
    return prelude + "\nproc rada;\n  environment open=envlib.menv;\n" + text + "run;\n"


def main():
    qor, prelude_path = os.path.abspath(sys.argv[1]), sys.argv[3]
    docs = [sys.argv[2]] + sys.argv[4:]
    with open(prelude_path) as f:
        prelude = f.read()
    listed, unexplained = expected_warnings(
        os.path.join(os.path.dirname(os.path.abspath(__file__)), "statement_examples.warnings"))
    failures, count, failed, seen = [], 0, 0, set()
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
        warnings = [l for l in lines if l.startswith("WARNING")]
        seen.update(w for w in warnings if w in listed)
        errors += [w for w in warnings if w not in listed]
        if run.returncode != 0 or errors:
            failed += 1
            failures.append(f"{os.path.basename(doc)}:{line}: status {run.returncode}")
            failures.extend("  " + e for e in errors)
    for line in sorted(listed - seen):
        failures.append("statement_examples.warnings lists a line no example logs: " + line)
    for line in unexplained:
        failures.append("no reason (a comment line above it) for " + line)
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
