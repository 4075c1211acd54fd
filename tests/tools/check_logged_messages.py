#!/usr/bin/env python3
"""Every numbered message the code logs exists in the message catalogue (messages/SET.txt).

Reads the sources of every folder of the system and finds the calls that log a message by its
set and number (xpmlog and the routines that pass a set and number on). A set or number given
as a literal, or as a constant the file or a header it includes defines, is resolved; a call
whose numbers are computed at run time is left out. The check fails naming every call whose
message is not in the catalogue, with its file and line.

Usage: check_logged_messages.py SOURCE_ROOT
"""
import os
import re
import sys

# The routines whose first two arguments (after any leading state argument) are the set and
# the number of the message they log.
CALLS = {
    "xpmlog": 0,
    "xpmlogn": 0,
    "rsk_note_message": 1,
    "rsk_fail_message": 1,
    "add_message": 0,
    "rso_fail_message": 2,
}
FOLDERS_LEFT_OUT = {"build", "build-asan", "build-tsan", "tests", "bench", "docs", "examples",
                    "clients", "scripts", "messages"}

CONSTANT = re.compile(r"\b(k[A-Za-z0-9_]+)\s*=\s*(\d+)\b")
INCLUDE = re.compile(r'#include\s+"([^"]+)"')
CALL = re.compile(r"\b(" + "|".join(CALLS) + r")\s*\(")


def catalogue(root):
    known = {}
    folder = os.path.join(root, "messages")
    for name in os.listdir(folder):
        m = re.fullmatch(r"(\d+)\.txt", name)
        if not m:
            continue
        numbers = set()
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for line in f:
                n = re.match(r"(\d+) ", line)
                if n:
                    numbers.add(int(n.group(1)))
        known[int(m.group(1))] = numbers
    return known


def arguments(text, start):
    """The top-level arguments of the call whose '(' is at start, as texts."""
    depth, current, out, i = 0, [], [], start
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
            if depth > 1:
                current.append(c)
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                out.append("".join(current).strip())
                return out
            current.append(c)
        elif c == '"':
            j = i + 1
            while j < len(text) and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            current.append(text[i:j + 1])
            i = j
        elif c == "," and depth == 1:
            out.append("".join(current).strip())
            current = []
        else:
            current.append(c)
        i += 1
    return out


def constants_of(path, root, seen, cache):
    """The integer constants a file and the headers it includes (within the tree) define."""
    if path in cache:
        return cache[path]
    if path in seen:
        return {}
    seen.add(path)
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return {}
    found = {}
    for header in INCLUDE.findall(text):
        found.update(constants_of(os.path.join(root, header), root, seen, cache))
    for name, value in CONSTANT.findall(text):
        found[name] = int(value)
    cache[path] = found
    return found


def value(text, constants):
    text = text.strip()
    if re.fullmatch(r"\d+", text):
        return int(text)
    text = text.split("::")[-1]
    return constants.get(text)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    known = catalogue(root)
    cache = {}
    missing, checked, left = [], 0, 0
    for folder in sorted(os.listdir(root)):
        if folder in FOLDERS_LEFT_OUT or folder.startswith(".") or \
                not os.path.isdir(os.path.join(root, folder)):
            continue
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                constants = constants_of(path, root, set(), cache)
                for m in CALL.finditer(text):
                    skip = CALLS[m.group(1)]
                    args = arguments(text, m.end() - 1)
                    if len(args) < skip + 2:
                        continue
                    message_set = value(args[skip], constants)
                    number = value(args[skip + 1], constants)
                    if message_set is None or number is None:
                        left += 1
                        continue
                    checked += 1
                    if number not in known.get(message_set, set()):
                        line = text.count("\n", 0, m.start()) + 1
                        missing.append("%s:%d: message %d/%d is not in messages/%d.txt" % (
                            os.path.relpath(path, root), line, message_set, number, message_set))
    for entry in missing:
        print(entry)
    print("%d logged messages checked, %d with numbers computed at run time left out, %d missing"
          % (checked, left, len(missing)))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
