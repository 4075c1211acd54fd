"""The list-method families of cross-classifications, categories, data sources, parameter
matrices, time grids, statistics sets and filters, driven through qor serve over environment FAM
that PROC RADA programs made (list_methods_matrix.qor, list_methods_families.qor). What an
instance stores is read again by a restarted server and printed by a fresh qor process.
Standard library only; the reference columns and rows come from tests/reference.
Usage: test_list_method_families.py QOR CLIENT_DIR MODULE_DIR"""

import csv
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_list_methods import Calls, NONE, QOR, TIMEOUT, USER, Reply, qorclient, run_program  # noqa

REFERENCE = os.path.join(HERE, "..", "reference", "list_method_matrix.csv")
# Items the store adds to the caller's list, and those the data-source gets add.
STORED = ("PROPERTIES", "SECURITIES", "VERSION")
PLACED = ("DATASET", "LOCATION")


def names_of(items):
    return [n for n, _ in items]


def values_of(items):
    return [v for _, v in items]


def replaced(items, **new):
    """The items with the values of some names replaced, the store's own items left out."""
    out = []
    for n, v in items:
        if n in STORED or n in PLACED:
            continue
        out.append((n, new.get(n, v)))
    return out


# One row per family: the object type, the slots of template, store, names, get and delete,
# whether the store takes an integer first, the template's items, the fixture's object, whether
# get answers a loaded object (a filter is loaded by get, a parameter matrix when the environment
# opens: a restarted server then answers the list rebuilt from it), and the
# texts of an unknown name for get and delete.
FAMILIES = [
    ("CROSSCLASS", 65, 68, 69, 67, 66, True, ["OBJTYPE", "NAME", "DESC", "HIERARCHIES"], "CC1",
     False, "ERROR: cannot find cross class %s.",
     "Cross class %s cannot be found. Unsuccessful delete attempt."),
    ("TDATA", 47, 46, 71, 70, 82, True,
     ["OBJTYPE", "NAME", "DESC", "FORMAT", "CLASSNAME", "LIBNAME", "MEMNAME", "VARIABLES"],
     "BOOKPOS", False, "Can't find tdata %s.", "Can't find transaction data %s."),
    ("INPUTDS", 101, 100, 98, 99, 97, True,
     ["OBJTYPE", "NAME", "DESC", "TYPE", "INTERVAL", "MEMNAME", "VARIABLES"], "CURRENT", False,
     "Can't find input data %s.", "Can't find input data %s."),
    ("TSOURCE", 27, 26, 25, 24, 23, True, ["OBJTYPE", "NAME", "DESC", "DATASETS"], "BOOK", False,
     "Can't find tsource %s.", "Can't find tsource %s."),
    ("PARAMETER", 228, 226, 224, 225, 227, False,
     ["OBJTYPE", "NAME", "INPUTDS", "COLUMNS", "ROWS", "TRANSFORM"], "PM1", True,
     "ERROR: cannot find pmx %s.",
     "ERROR: Parameter matrix %s cannot be found. Failed delete attempt."),
    ("TIMEGRID", 210, 213, 211, 212, 214, False, ["OBJTYPE", "NAME", "GRID"], "GRID1", False,
     "ERROR: cannot find time grid %s.",
     "Time grid %s cannot be found. Unsuccessful delete attempt."),
    ("TRANSTATS", 229, 56, 167, 216, 215, False, ["OBJTYPE", "NAME", "DESC", "STATISTICS"], "ST1",
     False, "ERROR: cannot find portfolio stats %s.", "Portfolio statistics %s cannot be found."),
    ("FILTER", 108, 105, 107, 106, 104, True, ["OBJTYPE", "NAME", "DESC", "FILTER"], "F1", True,
     "Can't find position filter %s.", "Can't find position filter %s."),
]

# Templates that empty the list first; the others append behind what the list holds.
EMPTIES = ("CROSSCLASS", "TRANSTATS")


def make_fixture(directory):
    run_program(directory, "list_methods_matrix.qor")
    run_program(directory, "list_methods_families.qor")


class Families(Calls, unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lmfam-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = os.getcwd()
        os.chdir(self.dir)
        self.addCleanup(os.chdir, self.old)
        make_fixture(self.dir)

    def open(self):
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        lm = client.new("ListMethods")
        self.ok(lm, "rsolgin", USER, "")
        self.ok(lm, "rsoenvo", "FAM", NONE)
        return lm

    def fails(self, lm, method, *args, returned=0):
        r = self.call(lm, method, *args)
        self.assertEqual((r.status, r.returned), (1, returned), (method, r.message))
        return r

    def absent(self, lm, method, *args, number="598/117", status=1):
        r = self.call(lm, method, *args)
        self.assertEqual((r.status, r.returned), (status, 1), method)
        self.assertTrue(any(e.startswith(number) for e in r.events), (method, r.events))
        return r

    # ---- One table over the families ----

    def test_every_family_through_a_restart(self):
        lm = self.open()
        saved = {}
        for (objtype, new, store, names, get, delete, integer, template, fixture, loads,
             get_unknown, delete_unknown) in FAMILIES:
            with self.subTest(objtype):
                before = [("KEEP", "x")]
                made = self.ok(lm, new, before).args[0]
                expected = template if objtype in EMPTIES else ["KEEP"] + template
                self.assertEqual(names_of(made), expected)
                self.assertEqual(made.get("OBJTYPE"), objtype)
                self.absent(lm, new, NONE)

                got = self.ok(lm, get, fixture, []).args[1]
                self.assertEqual((got.get("OBJTYPE"), got.get("NAME").upper()), (objtype, fixture))
                filled = replaced(got, NAME="NEW_A") + [("NOTE", "kept as saved")]
                store_args = (0, filled) if integer else (filled,)
                stored = self.ok(lm, store, *store_args).args[-1]
                self.assertEqual(stored.get("VERSION").rstrip(), "V9")
                self.assertIn("PROPERTIES", names_of(stored))
                saved[objtype] = stored
                other = replaced(got, NAME="NEW_B")
                self.ok(lm, store, *((0, other) if integer else (other,)))

                listed = [v.upper() for v in values_of(self.ok(lm, names, [("OLD", 1)],
                                                              *(() if objtype != "PARAMETER"
                                                                else (NONE,))).args[0])]
                self.assertTrue({fixture, "NEW_A", "NEW_B"} <= set(listed), listed)
                self.ok(lm, delete, "NEW_B")
                listed = [v.upper() for v in values_of(self.ok(lm, names, [],
                                                              *(() if objtype != "PARAMETER"
                                                                else (NONE,))).args[0])]
                self.assertNotIn("NEW_B", listed)
                r = self.fails(lm, delete, "NEW_B")
                self.assertEqual(r.message, delete_unknown % "NEW_B")
                r = self.fails(lm, get, "NOSUCH", [])
                self.assertEqual(r.message, get_unknown % "NOSUCH")
                self.absent(lm, delete, "", number="598/115")
                wrong = [("OBJTYPE", "NOTTHIS"), ("NAME", "X")]
                r = self.call(lm, store, *((0, wrong) if integer else (wrong,)))
                self.assertEqual((r.status, r.returned), (1, 1), objtype)
        self.ok(lm, 171, NONE)
        self.assertEqual(lm.delete().rc, 0)

        # A restarted server answers the saved list of an object it has not loaded, exactly as
        # the store left it (the NOTE item that no definition keeps included); a filter is
        # loaded first and answers the list rebuilt from its definition.
        lm = self.open()
        for objtype, _, _, _, get, _, _, _, _, loads, _, _ in FAMILIES:
            with self.subTest(objtype):
                got = self.ok(lm, get, "NEW_A", []).args[1]
                if loads:
                    self.assertNotIn("NOTE", names_of(got))
                    self.assertEqual(got.get("NAME").upper(), "NEW_A")
                else:
                    kept = [(n, v) for n, v in got if n not in PLACED]
                    self.assertEqual(kept, saved[objtype])
        self.assertEqual(lm.delete().rc, 0)

        listing = run_program(self.dir, "list_methods_families_print.qor")
        golden = os.path.join(HERE, "list_methods_families_print.lst")
        if os.environ.get("QOR_UPDATE_GOLDEN"):
            with open(golden, "w") as f:
                f.write(listing)
        with open(golden) as f:
            self.assertEqual(listing, f.read())

    def test_objects_of_an_inherited_environment_are_not_deleted(self):
        lm = self.open()
        self.ok(lm, "rsoenvn", [("NAME", "CHILD"), ("INHERIT", [(None, "FAM")])])
        words = {"CROSSCLASS": "cross class", "TDATA": "transaction data",
                 "INPUTDS": "input data", "TSOURCE": "tsource", "PARAMETER": "parameter matrix",
                 "TIMEGRID": "time grid", "TRANSTATS": "portfolio stats",
                 "FILTER": "position filter"}
        for objtype, _, _, names, get, delete, _, _, fixture, _, _, _ in FAMILIES:
            with self.subTest(objtype):
                r = self.fails(lm, delete, fixture)
                self.assertEqual(r.message, "ERROR: fail to delete %s %s." % (words[objtype],
                                                                            fixture))
                self.ok(lm, get, fixture, [])

    # ---- Data sources ----

    def test_data_sources_and_their_code_tables(self):
        lm = self.open()
        stored = [("OBJTYPE", "INPUTDS"), ("NAME", "FAR"), ("TYPE", "Current"),
                  ("MEMNAME", "/data/mkt/current.dat"), ("VARIABLES", [])]
        self.ok(lm, 100, 0, stored)
        far = self.ok(lm, "rsoidsg", "FAR", []).args[1]
        self.assertEqual((far.get("DATASET"), far.get("LOCATION")), ("current.dat", "/data/mkt/"))
        near = self.ok(lm, "rsoidsg", "CURRENT", []).args[1]
        self.assertNotIn("/", near.get("MEMNAME"))
        self.assertEqual((near.get("DATASET"), near.get("LOCATION")), (near.get("MEMNAME"), ""))
        # The name is looked up before the list is checked.
        r = self.fails(lm, "rsodatg", "NOSUCH", NONE)
        self.assertEqual(r.message, "Can't find tdata NOSUCH.")
        self.absent(lm, "rsodatg", "BOOKPOS", NONE)

        formats = self.ok(lm, 200, [("OLD", 1)]).args[0]
        self.assertEqual(formats, [("Simple", "Simple"), ("Sparse", "Sparse"),
                                   ("Cash_Flow", "Cash Flow"), ("Quadratic", "Quadratic")])
        types = self.ok(lm, 209, []).args[0]
        self.assertEqual(len(types), 9)
        self.assertEqual(types[1], ("Current", "Current"))

        by_type = self.ok(lm, 16, [], NONE).args[0]
        self.assertEqual(names_of(by_type), values_of(types))
        groups = {n: sorted(v.upper() for _, v in items) for n, items in by_type}
        self.assertEqual(groups["Current"], ["CURRENT", "FAR"])
        self.assertEqual(groups["Parameters"], ["NONAME", "NUMNAME", "PMAT"])
        self.assertEqual(groups["Linear Transformation"], ["TMAT"])
        only = self.ok(lm, 16, [], "Parameters").args[0]
        self.assertEqual(sorted(v.upper() for v in values_of(only)),
                         ["NONAME", "NUMNAME", "PMAT"])
        self.assertEqual(self.ok(lm, 16, [("OLD", 1)], "No such type").args[0], [])

        sparse = self.ok(lm, 241, "Sparse", [("OLD", 1)], "Optional", NONE).args[1]
        self.assertEqual(sparse, [("NUM", []), ("CHAR", []), ("ALL", [])])
        required = self.ok(lm, 241, "Sparse", [], "r", NONE).args[1]
        self.assertEqual(names_of(required), ["NUM", "CHAR", "ALL"])
        self.assertEqual(sorted(v.upper() for v in values_of(required.get("ALL"))),
                         sorted(v.upper() for v in values_of(required.get("NUM")) +
                                values_of(required.get("CHAR"))))
        self.assertTrue(required.get("ALL"))
        r = self.fails(lm, 241, "Nope", [], NONE, NONE)
        self.assertEqual(r.message, "Unknown format: Nope.")
        r = self.fails(lm, 241, "Simple", [], NONE, "NOTYPE")
        self.assertEqual(r.message, "Cannot find instrument type NOTYPE.")
        self.absent(lm, 241, "Simple", NONE, NONE, NONE)
        empty = self.call(lm, 28)
        self.assertEqual((empty.returned, empty.sent), (0, 0))

        # An environment without market data sources still answers every type.
        self.ok(lm, "rsoenvn", [("NAME", "EMPTY")])
        none = self.ok(lm, 16, [], NONE).args[0]
        self.assertEqual(names_of(none), values_of(types))
        self.assertTrue(all(v == [] for v in values_of(none)))

    def test_sources_by_type_leave_out_a_source_nobody_may_read(self):
        # Access rights saved in a form that cannot be read close the source to everybody.
        lm = self.open()
        locked = [("OBJTYPE", "INPUTDS"), ("NAME", "LOCKED"), ("TYPE", "Current"),
                  ("MEMNAME", "mkt"), ("VARIABLES", []), ("SECURITIES", "unreadable")]
        self.ok(lm, 100, 0, locked)
        self.ok(lm, 171, NONE)
        self.assertEqual(lm.delete().rc, 0)
        lm = self.open()
        self.assertIn("LOCKED", [v.upper() for v in values_of(self.ok(lm, 98, []).args[0])])
        r = self.ok(lm, 16, [], NONE)
        self.assertTrue(any(e.startswith("598/3811") for e in r.events), r.events)
        by_type = r.args[0]
        self.assertEqual([v.upper() for v in values_of(by_type.get("Current"))], ["CURRENT"])
        current = self.ok(lm, 16, [], "Current").args[0]
        self.assertEqual([v.upper() for v in values_of(current)], ["CURRENT"])

    # ---- Parameter matrices ----

    def test_matrix_columns_and_rows(self):
        with open(REFERENCE) as f:
            reference = {}
            for row in csv.DictReader(f):
                reference.setdefault(row["case"], []).append(row["value"])
        lm = self.open()
        for source, transform, rows in (("PMAT", 0, "rows0"), ("TMAT", 1, "rows1"),
                                        ("TMAT", 1.7, "rows1")):
            with self.subTest(source=source, transform=transform):
                got = self.ok(lm, 18, [("INPUTDS", source), ("TRANSFORM", transform)],
                              [("OLD", 1)]).args[1]
                self.assertEqual(names_of(got), ["COLUMNS", "ROWS"])
                self.assertEqual([v.lower() for v in values_of(got.get("COLUMNS"))],
                                 reference["columns"])
                self.assertEqual(values_of(got.get("ROWS")), reference[rows])
        no_names = self.ok(lm, 18, [("INPUTDS", "NONAME")], []).args[1]
        self.assertEqual(len(no_names.get("COLUMNS")), 2)
        self.assertEqual(no_names.get("ROWS"), [])
        r = self.fails(lm, 18, [("INPUTDS", "NUMNAME")], [])
        self.assertEqual(r.message, "")
        r = self.fails(lm, 18, [("INPUTDS", "NOSUCH")], [])
        self.assertEqual(r.message, "ERROR: Cannot open data source NOSUCH.")
        self.absent(lm, 18, NONE, [])
        self.absent(lm, 18, [], NONE)

        every = sorted(v.upper() for v in values_of(self.ok(lm, 224, [], NONE).args[0]))
        self.assertEqual(every, ["LT1", "PM1"])
        for mode, expected in (("L", ["LT1"]), ("Lin", ["LT1"]), ("l", ["LT1", "PM1"]),
                               ("x", ["LT1", "PM1"])):
            got = sorted(v.upper() for v in values_of(self.ok(lm, 224, [], mode).args[0]))
            self.assertEqual(got, expected, mode)
        r = self.call(lm, 226, [("OBJTYPE", "PARAMETER")])
        self.assertEqual((r.status, r.message), (1, "Parameter matrix name not defined."))

    # ---- Categories ----

    def test_categories(self):
        lm = self.open()
        listed = self.ok(lm, 186, [("OLD", 1)]).args[0]
        self.assertEqual(names_of(listed), ["CATEGORIES"])
        self.assertEqual([v.upper() for v in values_of(listed.get("CATEGORIES"))], ["RATES"])
        members = self.ok(lm, 187, "RATES", [("OLD", 1)]).args[1]
        self.assertEqual([(n, v.upper()) for n, v in members], [("VARNAME", "RATE")])

        template = self.ok(lm, 48, [("OLD", 1)]).args[0]
        self.assertEqual(template, [("OBJTYPE", "CATEGORY"), ("NAME", "")])
        self.ok(lm, 49, [("OBJTYPE", "CATEGORY"), ("NAME", "Spare")])
        listed = self.ok(lm, 186, []).args[0]
        self.assertEqual(sorted(v.upper() for v in values_of(listed.get("CATEGORIES"))),
                         ["RATES", "SPARE"])
        r = self.fails(lm, 187, "Spare", [("OLD", 1)])
        self.assertEqual(r.message,
                         "NOTE: No variable definition contains risk factor category: Spare.")
        self.assertEqual(r.args[1], [])
        r = self.fails(lm, 187, "Nothing", [])
        self.assertEqual(r.message, "ERROR: cannot find risk factor category: Nothing.")
        r = self.fails(lm, 49, [("OBJTYPE", "CATEGORY")])
        self.assertEqual(r.message, "Risk factor category name not defined.")
        self.absent(lm, 49, [("OBJTYPE", "CROSSCLASS"), ("NAME", "X")], number="598/120")

        # Neither the check for deletion nor the accepted list changes anything.
        self.ok(lm, 51, "Spare")
        r = self.fails(lm, 51, "Nothing")
        self.assertEqual(r.message, "RF category Nothing cannot be found. Unsuccessful delete "
                                    "attempt.")
        self.absent(lm, 51, "", number="598/115", status=0)
        self.ok(lm, 50, [("CATEGORIES", [(None, "Other")])])
        self.absent(lm, 50, NONE)
        listed = self.ok(lm, 186, []).args[0]
        self.assertEqual(sorted(v.upper() for v in values_of(listed.get("CATEGORIES"))),
                         ["RATES", "SPARE"])

        self.ok(lm, "rsoenvn", [("NAME", "BARE")])
        self.assertEqual(self.ok(lm, 186, []).args[0], [("CATEGORIES", [])])

    # ---- Time grids, statistics sets and filters ----

    def test_code_tables_and_the_check_of_filters(self):
        lm = self.open()
        self.assertEqual(values_of(self.ok(lm, 87, [("OLD", 1)]).args[0]),
                         ["Day", "Week", "Month", "Year", "Hour"])
        self.assertEqual(values_of(self.ok(lm, 168, []).args[0]),
                         ["Sum", "Mean", "Weighted Mean", "Count", "Minimum", "Maximum",
                          "Standard Deviation", "Weight"])

        self.ok(lm, 109, [("OBJTYPE", "FILTER"), ("NAME", "F1")])
        f1 = self.ok(lm, 106, "F1", []).args[1]
        bad = replaced(f1, NAME="BAD")
        bad = [(n, [(m, "nosuch = 1") for m, _ in v] if n == "FILTERS" else v) for n, v in bad]
        self.ok(lm, 105, 0, bad)
        # The stored WHERE text is checked, not one in the list.
        r = self.fails(lm, 109, [("OBJTYPE", "FILTER"), ("NAME", "BAD"),
                                 ("FILTERS", [("WHERE", "holding > 0")])])
        self.assertEqual(r.message, "Error in setting position filter BAD.")
        r = self.fails(lm, 109, [("OBJTYPE", "FILTER"), ("NAME", "NONE")])
        self.assertEqual(r.message, "Can't find position filter NONE.")
        r = self.fails(lm, 109, [("OBJTYPE", "FILTER")])
        self.assertEqual(r.message, "Error in input.")

        r = self.fails(lm, 213, [("OBJTYPE", "TIMEGRID")])
        self.assertEqual(r.message, "Time grid name not defined.")
        r = self.fails(lm, 213, [("OBJTYPE", "TIMEGRID"), ("NAME", "BROKEN")])
        self.assertEqual(r.message, "Error in setting time grid BROKEN.")
        self.absent(lm, 214, "", number="598/115")
        self.ok(lm, 171, NONE)
        self.assertEqual(lm.delete().rc, 0)
        # The failed definition wrote no catalog entry: a restarted server does not know it.
        grids = values_of(self.ok(self.open(), 211, []).args[0])
        self.assertEqual([v.upper() for v in grids], ["GRID1"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
