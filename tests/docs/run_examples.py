# Runs every program of examples/ (and its folders) as a new user would: each in an empty
# directory of its own with qor --generic, as the runnable blocks of the docs run. A program
# fails when qor ends with a nonzero status or its log holds a WARNING or ERROR line: an
# example is a correct program, and a warning it logs is one every user who starts from it
# would meet. Arguments: the qor command and the examples directory.
import glob
import os
import sys

from run_runnable_blocks import run_clean


def main():
    qor, examples = os.path.abspath(sys.argv[1]), sys.argv[2]
    programs = sorted(glob.glob(os.path.join(examples, "**", "*.qor"), recursive=True))
    failures = []
    for path in programs:
        with open(path) as f:
            failed = run_clean(qor, f.read())
        if failed:
            failures.append(f"{os.path.relpath(path, examples)}: {failed[0]}")
            failures.extend(failed[1:])
    for f in failures:
        print(f)
    if not programs:
        print("no program in", examples)
        return 1
    print(f"{len(programs)} programs run")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
