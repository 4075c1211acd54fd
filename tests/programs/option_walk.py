# The machinery of the option walks (run_options_walk.check and its siblings): a project is run
# once as the base and once per option row, each in a fresh qor process over the environment the
# walk's program made, and the row passes when the option changes what the run writes (an output
# member appears, goes or differs in its columns or rows) or the run logs the numbered message
# that says why it changes nothing.
import hashlib
import os
import sqlite3
import struct
import subprocess


def digest(path):
    """A data set's descriptors (without their offsets) and rows, a cube's schema (SQLite), the
    bytes of a utility member or a page; None for other files."""
    if path.endswith(".qor7bhcb"):
        db = sqlite3.connect(path)
        schema = "\n".join(r[0] or "" for r in db.execute(
            "select sql from sqlite_master order by type, name"))
        db.close()
        return hashlib.sha256(schema.encode()).hexdigest()
    if not path.endswith(".qor7bdat"):
        return None
    with open(path, "rb") as f:
        data = f.read()
    header, row_length, count = struct.unpack_from("<iii", data, 16)
    parts = [data[384 + 416 * i:384 + 416 * i + 374] for i in range(count)]
    return hashlib.sha256(b"".join(parts) + data[header:]).hexdigest()


def outputs(path):
    """The files under a directory by relative path, each with its digest."""
    got = {}
    for root, _, names in os.walk(path):
        for n in names:
            full = os.path.join(root, n)
            got[os.path.relpath(full, path)] = digest(full)
    return got


def read_members(path):
    """The columns (name -> list of values) of a data set file."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"QOR7BDAT", path
    header, row_length, count = struct.unpack_from("<iii", data, 16)
    observations = struct.unpack_from("<q", data, 32)[0]
    columns = {}
    for i in range(count):
        d = 384 + 416 * i
        length = struct.unpack_from("<h", data, d + 32)[0]
        name = data[d:d + length].decode()
        kind = data[d + 34]
        size, offset = struct.unpack_from("<ii", data, d + 36)
        values = []
        for r in range(observations):
            at = header + r * row_length + offset
            if kind == 1:
                raw = data[at:at + 8]
                top = struct.unpack_from("<H", raw, 6)[0]
                values.append(None if top == 0xFFFF else struct.unpack("<d", raw)[0])
            else:
                values.append(data[at:at + size].decode().rstrip())
        columns[name] = values
    return columns


class Walk:
    """Runs one project of an environment with options and compares what the runs write.

    project: the PROJECT statement with one %s where a row's project options go (OPTIONS=( )
    included); analyses: the analyses' statements by name, as the walk's program defines them (a
    row that defines one again ends by defining it back before the environment is saved)."""

    def __init__(self, files, qor, env, project_name, project, analyses, preamble=""):
        self.files, self.qor, self.env = files, qor, env
        self.project_name, self.project, self.analyses = project_name, project, analyses
        self.preamble = preamble

    def run(self, tag, project_options, run_options, analysis=None, statement="",
            runproject_options=""):
        """Events (set/number) and outputs (under the run's output directory) of one run."""
        options = project_options + (" options=(%s)" % run_options if run_options else "")
        program = os.path.join(self.files, "walk_%s.qor" % tag)
        # A row that gives the project or RUNPROJECT its own OUT= runs without the walk's; {tag}
        # in RUNPROJECT's options is the run's output name (for statements that follow it).
        runproject_options = runproject_options.replace("{tag}", tag)
        own_out = " out=" in project_options or " out=" in runproject_options
        out = "" if own_out else " out=" + tag
        with open(program, "w") as f:
            f.write("libname envlib '.';\n" + self.preamble + "proc rada;\n"
                    "  environment open=envlib.%s;\n  " % self.env
                    + statement + "\n  " + self.project % options + "\n  runproject %s%s%s;\n  "
                    % (self.project_name, out, runproject_options)
                    + (self.analyses[analysis] if analysis else "")
                    + "\n  environment save;\nrun;\n")
        events = os.path.join(self.files, "walk_%s.events" % tag)
        log = os.path.join(self.files, "walk_%s.log" % tag)
        subprocess.run([self.qor, "--generic", "-events", events, "-log", log, "-print",
                        os.path.join(self.files, "walk_%s.lst" % tag), program],
                       cwd=self.files, check=False)
        with open(events) as f:
            numbers = {line.split()[0] for line in f if line.strip()}
        with open(log) as f:
            self.log = [line.rstrip() for line in f]
        listing = os.path.join(self.files, "walk_%s.lst" % tag)
        self.listing = []
        if os.path.exists(listing):
            with open(listing) as f:
                self.listing = [line.strip() for line in f]
        self.errors = [line for line in self.log if line.startswith("ERROR")]
        return numbers, outputs(os.path.join(self.files, self.env, tag))

    @staticmethod
    def split_base(base):
        """(project options, run options, RUNPROJECT options) of a base given as its run
        options, a pair (project options, run options) or that triple."""
        if not isinstance(base, tuple):
            return ("", base, "")
        return base if len(base) == 3 else base + ("",)

    def walk(self, rows, analysis_rows=(), analysis_base=""):
        """Runs every row against its base and returns the failures.

        rows: (label, project options, run options, base, expected[, RUNPROJECT options]), the
        base its run options, a pair (project options, run options) or a triple (project
        options, run options, RUNPROJECT options);
        analysis_rows: (label, analysis, its statement with the option, expected), each against
        the base analysis_base.
        expected: an output member (a file or a directory under the run's output directory) that
        must be among those that change, and the run logs no ERROR; "file path" (under the walk's
        directory, {tag} the run's output name) that the run must write, and no ERROR; or
        "event set/number" that the run must log; or "log text", a line the run must write to its
        log (what a method of the run puts there), and no ERROR; "listing text", a listing line
        that holds the text, and no ERROR. The forms that say a thing did not happen ("noevent
        set/number", "nolog text", "nofile path") pass when the run lacks it and logs no ERROR:
        a row of one of them follows the row that shows the thing happening."""
        failures = []
        bases = {}
        cases = [row[:5] + (None, "", row[5] if len(row) > 5 else "") for row in rows]
        base_project, base_run, _ = self.split_base(analysis_base)
        cases += [(label, base_project, base_run, analysis_base, e, analysis, statement, "")
                  for label, analysis, statement, e in analysis_rows]
        for i, (label, project_options, run_options, base_options, expected, analysis,
                statement, runproject_options) in enumerate(cases):
            if base_options not in bases:
                base_project, base_run, base_runproject = self.split_base(base_options)
                bases[base_options] = self.run("b%d" % len(bases), base_project, base_run,
                                               runproject_options=base_runproject)
            _, base = bases[base_options]
            events, got = self.run("o%d" % i, project_options, run_options, analysis, statement,
                                   runproject_options)
            if self.errors and not (expected or "").startswith("event "):
                failures.append("%s: the run logs %s" % (label, self.errors[0]))
            changed = {k for k in set(base) | set(got) if base.get(k, "-") != got.get(k, "+")}
            if expected is None:
                print("%s: changed %s events %s" % (label, sorted(changed), sorted(events)))
            elif expected.startswith("noevent "):
                if expected[8:] in events:
                    failures.append("%s: the run logs message %s" % (label, expected[8:]))
            elif expected.startswith("nolog "):
                if expected[6:] in self.log:
                    failures.append("%s: the log has the line %s" % (label, expected[6:]))
            elif expected.startswith("nofile "):
                if os.path.exists(os.path.join(self.files, expected[7:].format(tag="o%d" % i))):
                    failures.append("%s: the run writes %s" % (label, expected[7:]))
            elif expected.startswith("listing "):
                if not any(expected[8:] in line for line in self.listing):
                    failures.append("%s: the listing has no line with %s" % (label, expected[8:]))
            elif expected.startswith("file "):
                if not os.path.exists(os.path.join(self.files, expected[5:].format(tag="o%d" % i))):
                    failures.append("%s: the run writes no %s" % (label, expected[5:]))
            elif expected.startswith("log "):
                if expected[4:] not in self.log:
                    failures.append("%s: the log has no line %s" % (label, expected[4:]))
            elif expected.startswith("event "):
                if expected[6:] not in events:
                    failures.append("%s: no message %s (changed: %s)" % (label, expected[6:],
                                                                        sorted(changed)))
            elif not any(k == expected or k.startswith(expected + os.sep) for k in changed):
                failures.append("%s: %s does not change (changed: %s)" % (label, expected,
                                                                         sorted(changed)))
        return failures
