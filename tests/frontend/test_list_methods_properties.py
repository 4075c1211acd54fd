"""The list-method class's object property methods (slots 181, 182) and output methods (slots
142 to 146, 156, 196 to 199) driven through qor serve over environment FAM that PROC RADA
programs made (list_methods_matrix.qor, list_methods_families.qor). What an instance stores is
read again by a restarted server. Standard library only.
Usage: test_list_methods_properties.py QOR CLIENT_DIR MODULE_DIR"""

import os
import re
import shutil
import sqlite3
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_list_methods import Calls, NONE, QOR, Reply, TIMEOUT, USER, qorclient, run_program, work_in_copy  # noqa

ENVIRONMENT_ITEMS = ["REALENV", "ENVNAME", "ENVDESC", "ENVPATH", "ENVLIB", "INHTYPE"]
ACCESS = ["READ_SELF", "WRITE_SELF", "EXEC_SELF", "READ_GROUP", "WRITE_GROUP", "EXEC_GROUP",
          "READ_ALL", "WRITE_ALL", "EXEC_ALL"]

# One object of the fixture for each keyword it has objects of: keyword, name, whether it
# carries access items.
OBJECTS = [
    ("VARIABLE", "NOTIONAL", False),
    ("TIMEGRID", "GRID1", True),
    ("CROSSCS ", "CC1", True),
    ("PARAMETE", "PM1", True),
    ("TRANSTAT", "ST1", True),
    ("FILTER  ", "F1", True),
    ("INPUTDS ", "CURRENT", True),
    ("TRANSDS ", "BOOKPOS", True),
    ("TSOURCE ", "BOOK", True),
]


def names_of(items):
    return [n for n, _ in items]


class Fixture:
    dir = None

    @classmethod
    def make(cls):
        if cls.dir is None:
            cls.dir = tempfile.mkdtemp(prefix="lmpty-")
            old = os.getcwd()
            os.chdir(cls.dir)
            try:
                run_program(cls.dir, "list_methods_matrix.qor")
                run_program(cls.dir, "list_methods_families.qor")
            finally:
                os.chdir(old)
        return cls.dir


class Base(Calls, unittest.TestCase):
    def setUp(self):
        self.dir = work_in_copy(self, Fixture.make(), "lmpty-")

    def open(self):
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        lm = client.new("ListMethods")
        self.ok(lm, "rsolgin", USER, "")
        self.ok(lm, "rsoenvo", "FAM", NONE)
        return lm

    def fails(self, lm, method, *args, status=1):
        r = self.call(lm, method, *args)
        self.assertEqual((r.status, r.returned), (status, 0), (method, r.message, r.events))
        return r


class Properties(Base):
    def test_get_set_and_get_again_in_a_fresh_server(self):
        lm = self.open()
        for keyword, name, secured in OBJECTS:
            with self.subTest(keyword):
                got = self.ok(lm, "rsoptyg", name, keyword, [("KEEP", "x")]).args[2]
                expected = ["KEEP", "NAME", "DESC", "MODIFIED"] + ENVIRONMENT_ITEMS
                self.assertEqual(names_of(got)[:len(expected)], expected)
                self.assertEqual(got.get("NAME").upper(), name)
                self.assertEqual(got.get("ENVNAME").upper(), "FAM")
                if secured:
                    self.assertTrue(set(ACCESS) <= set(names_of(got)), names_of(got))
                    self.assertIn("OWNER", names_of(got))
                else:
                    self.assertFalse(set(ACCESS) & set(names_of(got)))
                flags = [(a, 0 if a == "WRITE_ALL" else 1) for a in ACCESS]
                self.ok(lm, "rsoptys", name, keyword, [("DESC", "Changed " + name)] + flags)
                again = self.ok(lm, "rsoptyg", name, keyword, []).args[2]
                self.assertEqual(again.get("DESC"), "Changed " + name)
                if secured:
                    self.assertEqual(int(again.get("WRITE_ALL")), 0, again)
                    self.assertEqual(int(again.get("READ_ALL")), 1, again)
        self.assertEqual(lm.delete().rc, 0)

        lm = self.open()
        for keyword, name, secured in OBJECTS:
            with self.subTest(keyword):
                got = self.ok(lm, "rsoptyg", name, keyword, []).args[2]
                self.assertEqual(got.get("DESC"), "Changed " + name)
                self.assertTrue(got.get("MODIFIED") > 0, got)
        # A list without DESC clears the description.
        self.ok(lm, "rsoptys", "GRID1", "TIMEGRID", [])
        self.assertEqual(self.ok(lm, "rsoptyg", "GRID1", "TIMEGRID", []).args[2].get("DESC"), "")

    def test_keywords(self):
        lm = self.open()
        for keyword in ("variable", "VARIABLES", "Variable"):
            with self.subTest(keyword):
                got = self.ok(lm, "rsoptyg", "NOTIONAL", keyword, []).args[2]
                self.assertEqual(got.get("NAME").upper(), "NOTIONAL")
        for method, text in (("rsoptyg", "ERROR: fail to get properties of FAM"),
                             ("rsoptys", "ERROR: fail to set properties for FAM")):
            r = self.fails(lm, method, "FAM", "ENVIRONMENT", [])
            self.assertEqual(r.message, text)
        r = self.fails(lm, "rsoptyg", "NOTIONAL", "BOGUS", [])
        self.assertEqual(r.message, "ERROR: fail to get properties of NOTIONAL")
        r = self.fails(lm, "rsoptyg", "NOSUCH", "TIMEGRID", [])
        self.assertEqual(r.message, "ERROR: fail to get properties of NOSUCH")
        for method in ("rsoptyg", "rsoptys"):
            r = self.call(lm, method, "", "TIMEGRID", [])
            self.assertEqual((r.status, r.returned), (1, 1))
            self.assertTrue(any(e.startswith("598/115") for e in r.events), r.events)
            r = self.call(lm, method, "GRID1", "TIMEGRID", NONE)
            self.assertEqual((r.status, r.returned), (1, 1))
            self.assertTrue(any(e.startswith("598/117") for e in r.events), r.events)


class Outputs(Base):
    def write_members(self, path, members):
        program = os.path.join(self.dir, "members.qor")
        with open(program, "w") as f:
            f.write("libname o '%s';\n" % path)
            for m in members:
                f.write("data o.%s; x = 1; run;\n" % m)
        run_program(self.dir, program)

    def test_output_objects_and_contents(self):
        lm = self.open()
        made = self.ok(lm, "rsooutn", [("KEEP", "x")]).args[0]
        self.assertEqual(made, [("KEEP", "x"), ("OBJTYPE", "OUTPUT"), ("NAME", ""), ("DESC", ""),
                                ("PATH", "")])
        # An output is defined over a directory that is there: the output's name under the
        # destination path.
        destination = os.path.join(self.dir, "outs")
        os.makedirs(os.path.join(destination, "OUT1"))
        self.ok(lm, "rsoouts", 0, [("OBJTYPE", "OUTPUT"), ("NAME", "OUT1"),
                                   ("DESTINPATH", destination), ("DATASET", []), ("HCUB", [])])
        r = self.fails(lm, "rsoouts", 0, [("OBJTYPE", "OUTPUT"), ("DESTINPATH", "")])
        self.assertEqual(r.message, "Error in input.")
        names = [v.upper() for _, v in self.ok(lm, "rsooutl", [("OLD", 1)]).args[0]]
        self.assertIn("OUT1", names)
        got = self.ok(lm, "rsooutg", "OUT1", []).args[1]
        self.assertEqual(got.get("OBJTYPE"), "OUTPUT")
        path = got.get("PATH")
        self.assertTrue(path and os.path.isdir(path), got)
        r = self.fails(lm, "rsooutg", "NOSUCH", [])
        self.assertEqual(r.message, "Can't find output NOSUCH.")

        # The members are listed as the Risk component lists them: VALUES under its own name
        # and label, in the list's order.
        self.write_members(path, ["simrfim", "values", "plcurve"])
        listed = self.ok(lm, "rsooutt", "OUT1", [("OLD", 1)]).args[1]
        self.assertNotIn("OLD", names_of(listed))
        self.assertEqual([n.upper() for n, _ in listed.get("DATASET")],
                         ["PLCURVE", "SIMRFIM", "VALUES"])
        self.assertEqual([v for _, v in listed.get("DATASET")],
                         ["Profit/loss curves", "Risk factor importance",
                          "Instrument values per state"])
        self.assertEqual([v for _, v in listed.get("REPORTS")],
                         ["ProfitLossCurvePlot", "SimulationSensitivityPlot",
                          "SimulationOverTime"])
        self.assertEqual(listed.get("PATH"), path)
        self.assertTrue(listed.get("LIBNAME"))

        # A blank library reference reads nothing; an unknown one fails.
        self.assertEqual(self.ok(lm, "rsoprlg", " ", [("OLD", 1)]).args[1], [])
        for slot, text in ((196, "output by variables"), (197, "output run options"),
                           (198, "output project info"), (199, "general output info")):
            r = self.fails(lm, slot, "NOLIB", [])
            self.assertIn(text, r.message)

        shutil.rmtree(path)
        r = self.fails(lm, "rsooutt", "OUT1", [])
        self.assertEqual(r.message, "Cannot find the directory for output OUT1.")
        self.assertEqual(r.args[1].get("PATH"), "Non-existent")

        r = self.fails(lm, "rsooutf", "NOSUCH")
        self.assertEqual(r.message, "Cannot find output NOSUCH.")
        self.ok(lm, "rsooutf", "OUT1")
        names = [v.upper() for _, v in self.ok(lm, "rsooutl", []).args[0]]
        self.assertNotIn("OUT1", names)

    def test_a_batch_report_runs_on_an_output(self):
        values = [1.5, 2.25, -0.5, 10.125]
        destination = os.path.join(self.dir, "outs")
        path = os.path.join(destination, "OUT1")
        os.makedirs(path)
        program = os.path.join(self.dir, "values.qor")
        with open(program, "w") as f:
            f.write("libname o '%s';\ndata o.plcurve; input value; datalines;\n%s\n;\nrun;\n"
                    % (path, "\n".join(str(v) for v in values)))
        run_program(self.dir, program)
        source = os.path.join(self.dir, "sum.qor")
        with open(source, "w") as f:
            f.write("data &RESLIB1..total; set &RESLIB1..plcurve end=last; s + value;\n"
                    "  if last then output; keep s; run;\n")
        lm = self.open()
        self.ok(lm, "rsoouts", 0, [("OBJTYPE", "OUTPUT"), ("NAME", "OUT1"),
                                   ("DESTINPATH", destination), ("DATASET", []), ("HCUB", [])])
        self.ok(lm, "rsoreps", [("OBJTYPE", "RISKREPORT"), ("NAME", "SUMREP"),
                                ("FILENAME", source), ("TYPE", ""), ("SAMPOUT", "OUT1")])

        # Preparing the run: FILE appended (the sample output stands in for a blank name); the
        # macro variables of the BY variables need the property lists that a project run
        # stores, which this output made by hand does not have.
        r = self.fails(lm, "rsorepo", "", "SUMREP", [("KEEP", 1)], NONE)
        self.assertEqual(r.message, "ERROR: Unable to create macros.")
        self.assertEqual(r.args[2], [("KEEP", 1), ("FILE", source)])
        r = self.fails(lm, "rsorepo", "NOSUCH", "SUMREP", [], NONE)
        self.assertEqual(r.message, "Can't find output NOSUCH.")
        r = self.fails(lm, "rsorepo", "", "sum.qor", [], "F")
        self.assertEqual(r.message, "No output is provided.")
        r = self.fails(lm, "rsorepo", "OUT1", "NOREP", [], NONE)
        self.assertEqual(r.message, "Can't find report NOREP.")

        self.ok(lm, "rsorepr", "OUT1", "SUMREP")
        r = self.fails(lm, "rsorepr", "OUT1", "NOREP")
        self.assertEqual(r.message, "Can't find report NOREP.")
        r = self.fails(lm, "rsorepr", "NOOUT", "SUMREP")
        self.assertEqual(r.message, "Can't find output NOOUT.")

        # The data set the report wrote, read by a fresh process.
        dump = os.path.join(self.dir, "dump.qor")
        with open(dump, "w") as f:
            f.write("libname o '%s';\nproc print data=o.total; run;\n" % path)
        listing = run_program(self.dir, dump)
        got = re.findall(r"^\s*1\s+(\S+)\s*$", listing, re.M)
        self.assertEqual(len(got), 1, listing)
        self.assertAlmostEqual(float(got[0]), sum(values), places=9)

        # Property lists whose BY list is there but cannot be read: the report runs without
        # the BY-variable macros and fails, as in a project run.
        with sqlite3.connect(os.path.join(path, "propers.qor7bcat")) as db:
            db.execute("CREATE TABLE entries(name TEXT NOT NULL, type TEXT NOT NULL,"
                       " description TEXT NOT NULL, created REAL NOT NULL, modified REAL NOT NULL,"
                       " payload BLOB NOT NULL, checksum INTEGER, PRIMARY KEY(name, type))")
            db.execute("INSERT INTO entries VALUES ('BYVARS', 'SLIST', '', 0, 0, x'00', NULL)")
        r = self.fails(lm, "rsorepr", "OUT1", "SUMREP")
        self.assertIn("ran without the BY-variable macros", r.message)


def batch(name, kind):
    return [("OBJTYPE", "RISKREPORT"), ("NAME", name), ("FILENAME", name.lower() + ".qor"),
            ("TYPE", kind), ("SAMPOUT", "")]


class Reports(Base):
    def test_batch_and_web_reports(self):
        lm = self.open()
        self.assertEqual(self.ok(lm, "rsorepn", [("KEEP", 1)]).args[0],
                         [("KEEP", 1), ("OBJTYPE", "RISKREPORT"), ("NAME", ""), ("FILENAME", ""),
                          ("TYPE", ""), ("SAMPOUT", "")])
        self.assertEqual(self.ok(lm, "rsowebn", []).args[0],
                         [("OBJTYPE", "RISKWEBREP"), ("NAME", ""), ("APPLET", ""), ("TYPE", ""),
                          ("CODEBASE", ""), ("PARAMS", [])])
        for name, kind in (("R1", "Summary"), ("R2", "Alpha"), ("R3", ""), ("R4", "Alpha")):
            self.ok(lm, "rsoreps", batch(name, kind))
        self.ok(lm, "rsowebs", [("OBJTYPE", "RISKWEBREP"), ("NAME", "W1"), ("DESC", ""),
                                ("TYPE", "Summary"), ("WEBHOST", ""), ("CODEBASE", ""),
                                ("KIND", ""), ("BOOKMARK", ""), ("ADDRLIST", [])])
        r = self.fails(lm, "rsoreps", [("OBJTYPE", "RISKREPORT"), ("FILENAME", "x.qor")])
        self.assertEqual(r.message, "Error in input.")

        def names(letter):
            return [v for _, v in self.ok(lm, "rsorepl", [("OLD", 1)], letter).args[0]]
        self.assertEqual(names(NONE), ["R1", "R2", "R3", "R4", "W1"])
        self.assertEqual(names("w"), ["W1"])
        self.assertEqual(names("B"), ["R1", "R2", "R3", "R4"])

        got = self.ok(lm, "rsorepg", "R1", []).args[1]
        self.assertEqual((got.get("OBJTYPE"), got.get("FILENAME")), ("RISKREPORT", "r1.qor"))
        self.assertEqual(self.ok(lm, "rsorepg", "W1", []).args[1].get("OBJTYPE"), "RISKWEBREP")
        self.assertEqual(self.fails(lm, "rsorepg", "NO", []).message, "Can't find report NO.")

        by_type = self.ok(lm, "rsorptt", [("OLD", 1)]).args[0]
        self.assertEqual(names_of(by_type), ["Summary", "Alpha", "_UNSPECIFIED_", "TYPES"])
        self.assertEqual(by_type.get("Alpha"), [(None, "R2"), (None, "R4")])
        self.assertEqual(by_type.get("Summary"), [(None, "R1"), ("HTML", "W1")])
        self.assertEqual(by_type.get("TYPES"), [("Alpha", "Alpha"), ("Summary", "Summary"),
                                                ("_UNSPECIFIED_", "_Unspecified_")])
        self.assertEqual([v for _, v in self.ok(lm, "rsorpty", [("OLD", 1)]).args[0]],
                         ["Alpha", "Summary"])
        # No registered reports: the four display sublists and TYPES, all empty.
        self.assertEqual(self.ok(lm, "rsorptl", [("OLD", 1)]).args[0],
                         [("TABLE", []), ("GRAPH", []), ("COMBO", []), ("OTHER", []),
                          ("TYPES", [])])

        # Kinds: a built-in graph report in any case (its code and label), a batch report, a
        # web report and a name that is none.
        r = self.call(lm, "rsorepb", "simulationovertime")
        self.assertEqual((r.status, r.message), (2, "SIMTIME Risk factor importance"))
        r = self.call(lm, "rsorepb", "SimulationSensitivityPlot")
        self.assertEqual((r.status, r.message), (2, "SIMRFIM Risk factor importance"))
        r = self.call(lm, "rsorepb", "SimulationOverTimeX")
        self.assertEqual((r.status, r.message), (-1, "SimulationOverTimeX is not a report."))
        self.assertEqual((self.call(lm, "rsorepb", "r1").status,
                          self.call(lm, "rsorepb", "W1").status), (0, 3))
        r = self.call(lm, "rsorepb", "")
        self.assertEqual((r.status, r.returned), (1, 1))

        self.ok(lm, "rsorepf", "R3")
        self.ok(lm, "rsorepf", "W1")
        r = self.fails(lm, "rsorepf", "R3")
        self.assertEqual(r.message, "Can't find report R3 for deletion.")
        self.assertEqual(names(NONE), ["R1", "R2", "R4"])
        self.ok(lm, 171, NONE)
        self.assertEqual(lm.delete().rc, 0)

        # A report of an inherited environment is not deleted: status 1, the report stays.
        lm = self.open()
        self.ok(lm, "rsoenvn", [("NAME", "CHILD"), ("INHERIT", [(None, "FAM")])])
        self.assertEqual(names(NONE), ["R1", "R2", "R4"])
        r = self.call(lm, "rsorepf", "R1")
        self.assertEqual((r.status, r.returned), (1, 0))
        self.assertEqual(names(NONE), ["R1", "R2", "R4"])

    def test_a_registered_report_is_read_from_its_entry(self):
        # Two registered reports of FAM's report index data set; only the first has its BVR
        # entry saved.
        program = os.path.join(self.dir, "index.qor")
        with open(program, "w") as f:
            f.write("libname envlib '.';\n"
                    "data envlib.fam;\n"
                    "  length applname $8 appltype $8 descript $84 reptype $32;\n"
                    "  applname = 'APP1'; appltype = 'MULTI'; descript = 'Daily';"
                    " reptype = 'Risk'; output;\n"
                    "  applname = 'APP2'; appltype = 'GRAPHS'; descript = 'Unsaved';"
                    " reptype = ''; output;\n"
                    "run;\n")
        run_program(self.dir, program)
        open(os.path.join(self.dir, "fam.qor7bndx"), "w").close()
        lm = self.open()
        table = self.ok(lm, "rsorptl", []).args[0].get("TABLE")
        self.assertEqual([v for _, v in table], ["Daily"])
        libref, entry, display = table[0][0].split(".")
        self.assertEqual((entry, display), ("APP1", "MULTI"))
        saved = [("TITLE", "Daily summary"), ("ROWS", 3), ("COLUMNS", [(None, "A"), (None, "B")])]
        self.ok(lm, 178, "%s.FAM.APP1.BVR" % libref, saved, "Daily report")

        got = self.ok(lm, "rsorptg", "Daily", [("OLD", 1)]).args[1]
        self.assertEqual(got, saved)
        for name, message in (("Unsaved", "Fail to get BVR report Unsaved."),
                              ("APP1", "Can't find BVR report APP1."),
                              ("R1", "Can't find BVR report R1.")):
            r = self.fails(lm, "rsorptg", name, [])
            self.assertEqual(r.message, message, name)
        r = self.call(lm, "rsorptg", "", [])
        self.assertEqual((r.status, r.returned), (1, 1))
        # The entry stays in the environment's catalog: a fresh server reads it again.
        self.assertEqual(self.ok(self.open(), "rsorptg", "Daily", []).args[1], saved)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
