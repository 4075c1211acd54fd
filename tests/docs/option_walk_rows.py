# Every option that docs/statements.md lists for PROJECT, RUNPROJECT, the run options (SETOPTIONS
# and OPTIONS=) and the analysis statements has a row in an option walk (tests/programs/*.check
# over option_walk.py: the option changes what a run writes, or the run says by number why it
# changes nothing), or stands in the short list below of options that change no output by
# design, each with the reason and the message that says so. A new option fails this check until
# it gets one or the other. Arguments: the repository's root.
#
# A walk row's label names its option: "RUNPROJECT NAME ..." an option of RUNPROJECT, "STATEMENT
# NAME ..." one of an analysis statement, "NAME ..." one of PROJECT or a run option; any of the
# option's names (its aliases) will do.
import glob
import os
import re
import sys

ANALYSES = ("CASHFLOW", "CUREXPOSURE", "DELTANORMAL", "OPTIMIZATION", "PLCURVE", "PLSURFACE",
            "POSEQ", "POTEXP", "SCENARIO", "SENSITIVITY", "SIMULATION")

DESCRIPTION = "a description: kept with the definition and printed by PRINT; no output has it"

# (statement, option): why no walk row shows it change an output, and the message it logs.
NO_ROW = {
    ("PROJECT", "DESC"): DESCRIPTION,
    ("SETOPTIONS", "MAXTHREADS"): "the number of workers that price: every output is the same "
                                  "with any number of them; outside GENERIC the log says how "
                                  "many priced (598/2817)",
}
for statement in ANALYSES:
    if statement != "CUREXPOSURE":  # it has no options
        NO_ROW[(statement, "DESC")] = DESCRIPTION


def documented_options(text):
    """{statement: [names of one option, ...]} for PROJECT, RUNPROJECT, SETOPTIONS (the run
    options) and the analysis statements."""
    options = {}
    section = None
    for line in text.splitlines():
        heading = re.match(r"^#{2,3} (\S+)", line)
        if heading:
            section = heading.group(1) if line.startswith("### ") else None
            continue
        if section in ANALYSES + ("PROJECT", "RUNPROJECT") and line.startswith("| `"):
            names = re.findall(r"`([A-Z_0-9]+)`", line.split("|")[1])
            if names and names not in options.setdefault(section, []):
                options[section].append(names)
        # The run options: the list that follows "The run options are:" in PROJECT.
        if section == "PROJECT" and line.startswith("`ALPHA`"):
            options["SETOPTIONS"] = [[n] for n in re.findall(r"`([A-Z_0-9]+)`", line)]
    return options


def walk_labels(programs):
    """The labels of the rows of every option walk."""
    labels = set()
    for path in glob.glob(os.path.join(programs, "*.check")):
        with open(path) as f:
            text = f.read()
        if "option_walk" in text:
            labels |= set(re.findall(r'^\s*\(\s*"([^"]+)"', text, re.M))
    return labels


def walked(statement, names, labels):
    for label in labels:
        words = re.split(r"[ ,(=]", label)
        if statement in ANALYSES + ("RUNPROJECT",):
            if len(words) > 1 and words[0] == statement and words[1] in names:
                return True
        elif words[0] in names:
            return True
    return False


def main():
    root = sys.argv[1]
    with open(os.path.join(root, "docs", "statements.md")) as f:
        options = documented_options(f.read())
    labels = walk_labels(os.path.join(root, "tests", "programs"))
    missing = []
    listed = set()
    for statement in ("PROJECT", "RUNPROJECT", "SETOPTIONS") + ANALYSES:
        if statement not in options and statement != "CUREXPOSURE":
            missing.append("%s: docs/statements.md lists no options for it" % statement)
        for names in options.get(statement, []):
            if walked(statement, names, labels):
                continue
            if (statement, names[0]) in NO_ROW:
                listed.add((statement, names[0]))
                continue
            missing.append("%s %s: in no option walk and not listed as changing nothing"
                           % (statement, names[0]))
    for key in sorted(set(NO_ROW) - listed):
        missing.append("%s %s: listed as changing nothing, but documented no more or walked"
                       % key)
    for m in missing:
        print(m)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
