# Runs every shell command that README.md and the guides (docs/*.md) show, exactly as written, in
# a fresh folder that looks like the clone's root (its build/, examples/, clients/, scripts/,
# tests/ and docs/ are links to the real ones) with build/bin first on PATH, so `qor` is the
# command just built. A command passes when it ends 0 and prints (or writes) what the text around
# it says. Every command found must be either run here or listed below with the reason it cannot
# run in the suite; a command added to a guide and listed nowhere fails the test.
# Arguments: the source directory and the build directory.
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COMMANDS = os.path.join(HERE, "commands")

# The first word of a shell command line in a code block (after NAME=value settings).
COMMAND_WORDS = ("qor", "python3", "sqlite3", "cmake", "ctest", "perf", "taskset")


def reference_lines(source):
    """The values and totals of examples/risk_reference.txt, as the client example prints them."""
    expected = []
    with open(os.path.join(source, "examples", "risk_reference.txt")) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if len(words) == 2:
                expected.append(r"(?m)^%s\s+%s$" % (re.escape(words[0]), re.escape(words[1])))
            else:
                expected.append(r"(?m)^%s\s+%s\s+%s\s+%s$" % tuple(map(re.escape, words)))
    return expected


def program(name):
    """A set-up step: runs a fixture program of commands/ in the folder."""
    return ("program", name)


def folder(name):
    return ("folder", name)


def exists(path, holding=None):
    """A check: the command made the file PATH (holding the text HOLDING)."""
    return ("file", path, holding)


# Commands run, by guide: (command as written, set-up steps, what its output must match, files it
# must leave). The commands of one guide run in one folder in the order of the guide, so a later
# command may read what an earlier one made. Placeholders: /tmp/rc is replaced by a folder of the
# run's own.
RUN = {
    "README.md": [
        ("QOR_MODULE_PATH=build/lib python3 examples/risk_client.py --qor build/bin/qor "
         "--dir /tmp/rc", [], "reference", []),
    ],
    "docs/cube-format.md": [
        ("sqlite3 runenv/stats/summary.qor7bhcb 'select * from \"DESK/REGION\"'",
         [program("cube_program.qor")], [r"(?m)^_TOTAL_\|A\|EU\|"], []),
        ("sqlite3 runenv/stats/summary.qor7bhcb "
         "'select variable, level_number, text_value from level'", [],
         [r"(?m)^desk\|\d+\|A$", r"(?m)^region\|\d+\|US$"], []),
        ("sqlite3 runenv/stats/olap/s_0.qor7bolp 'select * from aggregation'", [],
         [r"(?m)^\S+\|"], []),
        ("sqlite3 runenv/stats/summary.qor7bhcb 'select * from \"DESK/REGION\"'", [],
         [r"(?m)^_TOTAL_\|A\|EU\|"], []),
        ("sqlite3 runenv/stats/olap/s_0.qor7bolp 'select * from aggregation'", [],
         [r"(?m)^\S+\|"], []),
    ],
    "docs/procedures.md": [
        ('sqlite3 olap/riskcube_0.qor7bolp "select * from aggregation"',
         [folder("olap"), program("olap_program.qor")], [r"(?m)^\S+\|"], []),
        ("sqlite3 olap/riskcube_0.qor7bolp 'select * from \"REGION_DESK\"'", [],
         [r"(?m)^top\|EAST\|fx\|"], []),
    ],
    "docs/charts.md": [
        ("qor -html report.html program.qor          # the run's page, with its tables and graphs",
         [("copy", "charts_program.qor", "program.qor")], [],
         [exists("report.html", "<svg"), exists("env/res/plcurve.qor7bdat")]),
        ("qor graph OUT.PLCURVE --lib OUT=env/res --out graphs", [], [],
         [exists("graphs/OUT_PLCURVE/index.html", "<svg"), exists("graphs/OUT_PLCURVE/g1.svg")]),
        ("qor -set QORUSER env/res graph qoruser.simdens --out graphs", [], [],
         [exists("graphs/QORUSER_simdens/index.html", "<svg")]),
    ],
    "docs/graphs.md": [
        ("qor graph OUT.PLCURVE --lib OUT=env/res --out graphs", [program("charts_program.qor")],
         [], [exists("graphs/OUT_PLCURVE/index.html", "<svg")]),
        ("qor -set QORUSER env/res graph qoruser.simdens", [], [],
         [exists("graphs/QORUSER_simdens/index.html", "<svg")]),
    ],
}

# Commands shown but not run by the suite, each with the reason.
NOT_RUN = {
    "./scripts/example": "sets up and builds build/ without the tests; .ci/run runs it before "
                         "the suite, and example.risk checks what examples/risk.qor prints",
    "./scripts/test": "the suite itself (.ci/run runs it)",
    "./scripts/build -DQOR_BUILD_TESTS=ON -DQOR_BUILD_BENCH=ON":
        "builds the benchmarks into build/: minutes of compiling, and benchmarks are timed on a "
        "quiet machine, never in the suite",
    "build/bench/bench_pricing_engine": "a benchmark (docs/performance.md): timed, not tested",
    "build/bench/bench_method_compile": "a benchmark (docs/performance.md): timed, not tested",
    "QOR_BENCH_SCALE=0.3 build/bench/bench_pricing_engine": "a benchmark: timed, not tested",
    "QOR_BENCH_WORKERS=1 QOR_BENCH_PATHS=engine perf record -g build/bench/bench_pricing_engine "
    "--benchmark_filter='BM_PricingEngine/1000/'":
        "a profile of a benchmark: needs perf and a quiet machine",
    "build/bench/bench_simulation_engine": "a benchmark: timed, not tested",
    "build/bench/bench_simulation_engine --benchmark_filter='BM_SimulationEngine/1000/10000'":
        "a benchmark: timed, not tested",
    "build/bench/bench_real_runs": "a benchmark: timed, not tested",
    "QOR_BENCH_BATCH_NS=3.0 build/bench/bench_real_runs --benchmark_filter='BM_RealRun/10000/'":
        "a benchmark: timed, not tested",
    "build/bench/bench_datastep_process": "a benchmark: timed, not tested",
    "python3 tests/tools/chart_screenshots.py --run build":
        "rewrites the guide's pictures in docs/images; the chart browser tests draw the same pages",
    "qor call --script FILE": "the command's synopsis (FILE stands for a script)",
}


def code_lines(path):
    """The lines of the file's code blocks: indented blocks after a blank line, and fences
    without a language. A line ending in a backslash is joined to the next."""
    lines, result = open(path).read().split("\n"), []
    fence, indented, previous_blank = None, False, True
    pending = ""
    for line in lines:
        stripped = line.strip()
        if stripped.startswith("```"):
            fence = None if fence is not None else stripped[3:].strip()
            continue
        if fence is not None:
            text = line if fence == "" else None
        elif line.startswith("    ") and (indented or previous_blank):
            indented, text = True, line[4:]
        else:
            indented, text = indented and stripped == "", None
        previous_blank = stripped == ""
        if text is None:
            continue
        text = pending + text.strip()
        if text.endswith("\\"):
            pending = text[:-1].rstrip() + " "
            continue
        pending = ""
        result.append(text)
    return result


def is_command(line):
    words = line.split()
    while words and re.match(r"^[A-Z_][A-Z0-9_]*=", words[0]):
        words = words[1:]
    if not words:
        return False
    first = words[0]
    return first in COMMAND_WORDS or first.startswith(("./scripts/", "build/bin/", "build/bench/"))


def is_synopsis(line):
    """A syntax line: optional parts in brackets or alternatives, not something to paste."""
    return "[" in line and "]" in line or " | " in line


def commands_of(source):
    found = {}
    for path in [os.path.join(source, "README.md")] + sorted(
            glob.glob(os.path.join(source, "docs", "*.md"))):
        name = os.path.relpath(path, source)
        for line in code_lines(path):
            if is_command(line) and not is_synopsis(line):
                found.setdefault(name, []).append(line)
    return found


def make_root(work, source, build):
    for name in ("examples", "clients", "scripts", "tests", "docs"):
        os.symlink(os.path.join(source, name), os.path.join(work, name))
    os.symlink(build, os.path.join(work, "build"))


def run_setup(step, work, env):
    kind = step[0]
    if kind == "folder":
        os.makedirs(os.path.join(work, step[1]), exist_ok=True)
        return None
    if kind == "copy":
        shutil.copy(os.path.join(COMMANDS, step[1]), os.path.join(work, step[2]))
        return None
    done = subprocess.run(["qor", os.path.join(COMMANDS, step[1])], cwd=work, env=env,
                          capture_output=True, text=True)
    if done.returncode != 0:
        return "set-up program %s ended %d:\n%s" % (step[1], done.returncode, done.stderr[-3000:])
    return None


def check_file(work, path, holding):
    full = os.path.join(work, path)
    if not os.path.exists(full):
        return "made no %s" % path
    if holding is not None and holding not in open(full, errors="replace").read():
        return "%s does not hold %r" % (path, holding)
    return None


def main():
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []
    shown = commands_of(source)
    planned = {guide: [c for c, _, _, _ in entries] for guide, entries in RUN.items()}
    for guide, lines in shown.items():
        for line in lines:
            if line not in planned.get(guide, []) and line not in NOT_RUN:
                failures.append("%s: %r is shown but neither run nor listed with a reason"
                                % (guide, line))
    for guide, lines in planned.items():
        for line in lines:
            if line not in shown.get(guide, []):
                failures.append("%s: %r is run here but not shown any more" % (guide, line))
    env = dict(os.environ)
    env["PATH"] = os.path.join(build, "bin") + os.pathsep + env.get("PATH", "")
    env.pop("QOR_MODULE_PATH", None)
    count = 0
    for guide, entries in RUN.items():
        with tempfile.TemporaryDirectory(dir=build, prefix="doc-commands-") as work:
            make_root(work, source, build)
            for command, setup, prints, files in entries:
                count += 1
                problem = None
                for step in setup:
                    problem = problem or run_setup(step, work, env)
                if problem is None:
                    text = command.replace("/tmp/rc", os.path.join(work, "rc"))
                    done = subprocess.run(["bash", "-c", text], cwd=work, env=env,
                                          capture_output=True, text=True, timeout=600)
                    if done.returncode != 0:
                        problem = "ended %d:\n%s%s" % (done.returncode, done.stdout[-2000:],
                                                       done.stderr[-3000:])
                    else:
                        patterns = reference_lines(source) if prints == "reference" else prints
                        missing = [p for p in patterns if not re.search(p, done.stdout)]
                        if missing:
                            problem = "printed no line matching %s:\n%s" % (
                                missing, done.stdout[-3000:])
                if problem is None:
                    for _, path, holding in files:
                        problem = problem or check_file(work, path, holding)
                if problem:
                    failures.append("%s: %s\n  %s" % (guide, command, problem))
    for f in failures:
        print(f)
    print("%d commands run, %d listed as not run" % (count, len(NOT_RUN)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
