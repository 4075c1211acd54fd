#!/usr/bin/env python3
"""No message a user reads names one of the system's routines: a user knows the statement, the
option and the object, not the routine that met the fault.

Reads the short routine names from scripts/glossary (rskrun2, rssoflo, xlopen, ...) and fails
naming every place that holds one as a word: a text of the message catalogue (messages/*.txt),
or a log line (NOTE, WARNING or ERROR and the lines it wraps onto) that a program test expects
in its NAME.log or NAME.warnings. Internal errors are the one exception in the code: they start
with the routine's name, and no program test expects one.

Usage: check_message_words.py SOURCE_ROOT
"""
import glob
import os
import re
import subprocess
import sys


def routine_names(root):
    out = subprocess.run([sys.executable, os.path.join(root, "scripts", "glossary"), "--root", root],
                         capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"^\| `([A-Za-z0-9_]+)`", out, re.M))


def log_message_lines(path):
    """The lines of a log that are messages (and their wrapped continuations), numbered."""
    inside = False
    for number, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
        if line.startswith(("NOTE:", "WARNING:", "ERROR:")):
            inside = True
        elif not line.strip() or re.match(r"^\s+\d+\s", line) or line.startswith("#"):
            inside = False
        if inside:
            yield number, line.rstrip("\n")


def main():
    root = sys.argv[1]
    names = routine_names(root)
    if not names:
        print("no routine names read from scripts/glossary")
        return 1
    word = re.compile(r"\b(" + "|".join(sorted(names, key=len, reverse=True)) + r")\b")
    found = []
    for path in sorted(glob.glob(os.path.join(root, "messages", "*.txt"))):
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            m = None if line.startswith("#") else word.search(line)
            if m:
                found.append(f"{path}:{number}: names routine {m.group(1)}: {line.strip()}")
    programs = os.path.join(root, "tests", "programs")
    for path in sorted(glob.glob(os.path.join(programs, "*.log")) +
                       glob.glob(os.path.join(programs, "*.warnings"))):
        for number, line in log_message_lines(path):
            m = word.search(line)
            if m:
                found.append(f"{path}:{number}: names routine {m.group(1)}: {line.strip()}")
    for f in found:
        print(f)
    print(f"{len(found)} message texts or expected log lines name a routine" if found else
          f"no message names one of the {len(names)} routines")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
