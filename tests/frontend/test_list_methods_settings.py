"""The list methods of options and debug flags, paths, files and libraries, currencies and
exchange rates and function packages, driven through qor serve over environment SET that a PROC
RADA and a PROC COMPILE program made (list_methods_settings.qor). What an instance saves (the
environment's options, the displayed currencies, the search path in the user profile) is read
again by a restarted server. Standard library only.
Usage: test_list_methods_settings.py QOR CLIENT_DIR MODULE_DIR"""

import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_list_methods import NONE, QOR, TIMEOUT, USER, Reply, qorclient, run_program  # noqa

DEBUG_ITEMS = ["DEBUG", "DEBUGD", "DEBUGA", "DEBUGC", "DEBUGF", "DEBUGG", "DEBUGM", "DEBUGO",
               "DEBUGP", "DEBUGR", "DEBUGX", "DEBUGAF", "DEBUGE", "DEBUGT", "DEBUGV", "TIMER"]
ROLES = ["IR_SHORT", "IR_SPOT_GOV", "IR_SPOT_IB", "IR_SPOT_3", "IR_SPOT_4", "IR_FOR_GOV",
         "IR_FOR_IB", "IR_FOR_3", "IR_FOR_4", "VOL_SHORT", "VOL_SPOT_GOV", "VOL_SPOT_IB",
         "VOL_SPOT_3", "VOL_SPOT_4", "VOL_FOR_GOV", "VOL_FOR_IB", "VOL_FOR_3", "VOL_FOR_4"]


def names_of(items):
    return [n for n, _ in items]


def with_item(items, name, value):
    return [(n, value if n == name else v) for n, v in items]


def codes_of(items):
    """The codes of a currency codes list ("USD US Dollar")."""
    return [v[:3] for _, v in items]


class Settings(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lmset-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = os.getcwd()
        os.chdir(self.dir)
        self.addCleanup(os.chdir, self.old)
        run_program(self.dir, "list_methods_settings.qor")
        self.profile = os.path.join(self.dir, "qoruser")
        os.makedirs(self.profile)

    def open(self, environment="SET"):
        client = qorclient.Client(command=[QOR, "serve", "-set", "QORUSER", self.profile],
                                  timeout=TIMEOUT)
        self.addCleanup(client.close)
        lm = client.new("ListMethods")
        self.ok(lm, "rsolgin", USER, "")
        if environment:
            self.ok(lm, "rsoenvo", environment, NONE)
        return lm

    def call(self, lm, method, *args, log=False):
        return Reply(lm.call(method, *args, log=log))

    def ok(self, lm, method, *args):
        r = self.call(lm, method, *args)
        self.assertEqual((r.status, r.message, r.returned), (0, "", 0), (method, r.events))
        return r

    def fails(self, lm, method, *args, text=None):
        r = self.call(lm, method, *args)
        self.assertEqual((r.status, r.returned), (1, 0), (method, r.message))
        if text is not None:
            self.assertEqual(r.message, text, method)
        return r

    def absent(self, lm, method, *args, number="598/117"):
        r = self.call(lm, method, *args)
        self.assertEqual((r.status, r.returned), (1, 1), method)
        self.assertTrue(any(e.startswith(number) for e in r.events), (method, r.events))

    # ---- Options ----

    def test_option_labels_values_and_origins(self):
        lm = self.open()
        env = self.ok(lm, 149, [("OLD", "x")]).args[0]
        self.assertEqual(names_of(env), ["ANALYSIS", "OUTPUT", "SYSTEM"])
        groups = dict(env)
        # One label per option of the group: a table of n rows gives n - 1 labels.
        for method, group in ((147, "OUTPUT"), (148, "ANALYSIS"), ("rsoopts", "SYSTEM")):
            labels = self.ok(lm, method, [("OLD", "x")]).args[0]
            self.assertEqual(len(labels), len(groups[group]), method)
            self.assertTrue(all(n is None and v.strip() for n, v in labels), labels)
            self.absent(lm, method, NONE)
        self.assertEqual(dict(groups["ANALYSIS"])["NDENSITY"], 256)

        defaults = self.ok(lm, 151, 1, NONE, [("OLD", "x")]).args[2]
        self.assertEqual(names_of(defaults), names_of(groups["ANALYSIS"]))
        self.assertNotEqual(dict(defaults)["NDENSITY"], 256)
        self.assertEqual(self.ok(lm, 151, 2, NONE, []).args[2], groups["ANALYSIS"])
        project = self.ok(lm, 151, 3, "p1", []).args[2]
        self.assertEqual(dict(project)["NDENSITY"], 512)
        self.assertEqual(self.ok(lm, 152, 2, NONE, []).args[2], groups["OUTPUT"])
        self.assertEqual(names_of(self.ok(lm, 152, 3, "P1", []).args[2]),
                         names_of(groups["OUTPUT"]))
        kept = [("KEEP", "x")]
        for method, what in ((151, "analysis"), (152, "output")):
            r = self.fails(lm, method, 4, NONE, kept,
                           text="ERROR: Cannot reset %s options. origin unknown. " % what)
            self.assertEqual(r.args[2], kept)
            r = self.fails(lm, method, 3, "nope", kept, text="ERROR: cannot find project nope.")
            self.assertEqual(r.args[2], [])
        self.absent(lm, 151, 1, NONE, NONE)

        whole = self.ok(lm, 154, "p1", []).args[1]
        self.assertEqual(dict(dict(whole)["ANALYSIS"])["NDENSITY"], 512)
        self.fails(lm, 154, "nope", [], text="ERROR: cannot find project nope.")

        self.assertEqual(self.ok(lm, "rsoopsg", []).args[0], groups["SYSTEM"])
        self.assertEqual(names_of(self.ok(lm, 192, []).args[0]), names_of(groups["SYSTEM"]))

    def test_environment_values_round_trip_and_a_refused_save(self):
        lm = self.open()
        env = self.ok(lm, 149, []).args[0]
        groups = dict(env)
        changed = with_item(env, "ANALYSIS", with_item(groups["ANALYSIS"], "NDENSITY", 64))
        saved = self.call(lm, 150, changed)
        # Saved: no status is sent, argument 1 stays as the caller passed it.
        self.assertEqual((saved.sent, saved.status, saved.message, saved.returned), (0, 0, "", 0))
        self.assertEqual(self.ok(lm, 149, []).args[0], changed)
        # A list that lacks groups changes nothing and is reported, not taken for saved.
        self.fails(lm, 150, [("OUTPUT", [])],
                   text="ERROR: The option list given to rsoopes lacks one of the groups ANALYSIS,"
                   " OUTPUT and SYSTEM: no option of it is applied.")
        self.assertEqual(self.ok(lm, 149, []).args[0], changed)
        # The system group alone, through both of its slots.
        system = with_item(groups["SYSTEM"], "PRGSNOTE", 7)
        for slot in (190, 208):
            self.ok(lm, slot, system)
        self.assertEqual(dict(self.ok(lm, "rsoopsg", []).args[0])["PRGSNOTE"], 7)
        # The run values: no status, the service's result returned.
        run = self.call(lm, 155, changed)
        self.assertEqual((run.sent, run.returned), (0, 0))
        self.assertEqual(self.call(lm, 155, [("OUTPUT", [])]).returned, 2)  # a group missing

        again = self.open()
        self.assertEqual(self.ok(again, 149, []).args[0], changed)

        # An option the setter refuses (an ARCHIVE= that is no directory) keeps its value; the
        # others are applied and saved, and the method fails.
        refused = with_item(changed, "OUTPUT",
                            with_item(groups["OUTPUT"], "ARCHIVE", os.path.join(self.dir, "gone")))
        refused = with_item(refused, "ANALYSIS", with_item(groups["ANALYSIS"], "NDENSITY", 128))
        self.fails(again, 150, refused,
                   text="ERROR: An option of the list given to rsoopes was refused (reported"
                   " above): it keeps its value, and the other options are applied.")
        self.assertEqual(self.ok(again, 149, []).args[0],
                         with_item(env, "ANALYSIS", with_item(groups["ANALYSIS"], "NDENSITY", 128)))

    def test_debug_flags_and_trace_options(self):
        lm = self.open()
        flags = self.ok(lm, 169, [("OLD", 1)]).args[0]
        self.assertEqual(names_of(flags), DEBUG_ITEMS)
        self.ok(lm, 170, flags)
        self.assertEqual(self.ok(lm, 169, []).args[0], flags)
        # No DEBUGC: the three flags before it are set (0.5 cuts to 0), the rest stay.
        partial = [("DEBUG", 1), ("DEBUGD", 2.7), ("DEBUGA", 0.5), ("DEBUGF", 1)]
        self.fails(lm, 170, partial, text="Error in getting debug options")
        now = dict(self.ok(lm, 169, []).args[0])
        self.assertEqual((now["DEBUG"], now["DEBUGD"], now["DEBUGA"], now["DEBUGF"]), (1, 2, 0, 0))
        # DEBUGAF on: every later method notes its call.
        self.ok(lm, 170, with_item(flags, "DEBUGAF", 1))
        r = self.call(lm, 232, [], log=True)
        self.assertIn("NOTE: Method rsootrg called.", r.answer.log)
        self.ok(lm, 170, flags)
        self.assertNotIn("NOTE: Method", self.call(lm, 232, [], log=True).answer.log)

        for get, put, item, value in ((232, 231, "ELEVEL", 2), (234, 233, "PRICE", 1)):
            trace = self.ok(lm, get, [("OLD", 1)]).args[0]
            self.assertNotIn("OLD", names_of(trace))
            changed = with_item(trace, item, value)
            self.ok(lm, put, changed)
            self.assertEqual(self.ok(lm, get, []).args[0], changed)
        self.absent(lm, 170, NONE)

    # ---- Paths, files and libraries ----

    def test_paths_directories_and_files(self):
        lm = self.open()
        path = dict(self.ok(lm, 183, [("OLD", "x")]).args[0])
        work = path["WORK"]
        self.ok(lm, 103, self.dir)
        missing = os.path.join(self.dir, "no-such")
        self.fails(lm, 103, missing, text="ERROR: %s does not exist." % missing)

        made = os.path.join(work, "lmdir")
        self.ok(lm, 125, made, NONE)
        self.assertTrue(os.path.isdir(made))
        os.makedirs(os.path.join(made, "sub"))
        for name in ("f.txt", os.path.join("sub", "g.txt")):
            with open(os.path.join(made, name), "w") as f:
                f.write("x")
        self.ok(lm, 125, made, 1)  # kept
        self.assertEqual(sorted(os.listdir(made)), ["f.txt", "sub"])
        self.ok(lm, 125, made, NONE)  # cleared
        self.assertEqual(os.listdir(made), [])
        # A directory the system does not own is not cleared.
        foreign = tempfile.mkdtemp(prefix="lmset-foreign-")
        self.addCleanup(shutil.rmtree, foreign, True)
        with open(os.path.join(foreign, "keep.txt"), "w") as f:
            f.write("x")
        self.fails(lm, 125, foreign, 0, text="ERROR: cannot make directory %s." % foreign)
        self.assertEqual(os.listdir(foreign), ["keep.txt"])

        with open("prog.qor", "w") as f:
            f.write("data _null_; run;\n")
        # status, name, kind, mode; an output member without a library is one of WORK
        cases = [
            (0, "set", "E", NONE), (2, "nope", "E", NONE), (0, "set", NONE, NONE),
            (0, "rates", "D", NONE), (2, "nope", "d", NONE),
            (2, "newcat", "E", "O"), (2, "set", "E", "o"), (0, "prog.qor", "F", NONE),
            (0, os.path.join(self.dir, "prog.qor"), "F", NONE),
        ]
        for status, name, kind, mode in cases:
            r = self.call(lm, 127, name, kind, mode, NONE)
            self.assertEqual((r.status, r.message), (status, ""), (name, kind, mode))
        self.fails(lm, 127, "nofile.txt", "F", NONE, NONE,
                   text="ERROR: cannot find file nofile.txt. in search path")
        elsewhere = os.path.join(self.dir, "nofile.txt")
        self.fails(lm, 127, elsewhere, "F", NONE, NONE,
                   text="ERROR: cannot find file %s." % elsewhere)
        # The SEARCH switch holds for the call: a catalog named in a directory that does not hold
        # it is found along the search path only with E; the option is as before afterwards.
        before = dict(self.ok(lm, "rsoopsg", []).args[0])["SEARCH"]
        away = os.path.join(missing, "set")
        self.assertEqual(self.call(lm, 127, away, "E", NONE, "E").status, 0)
        self.assertEqual(self.call(lm, 127, away, "E", NONE, "d").status, 2)
        self.assertEqual(dict(self.ok(lm, "rsoopsg", []).args[0])["SEARCH"], before)

        found = self.ok(lm, 195, [("OLD", "x")], "set", NONE).args[0]
        self.assertEqual(names_of(found), ["OLD", "PATH", "LIBNAME"])
        self.assertEqual(dict(found)["PATH"], "./")
        self.fails(lm, 195, [], "nope", "E", text="ERROR: cannot find CATALOG name nope.")
        self.fails(lm, 195, [], "nope.txt", "F", text="ERROR: cannot find  name nope.txt.")
        lib = self.ok(lm, 133, "rates", [("OLD", "x")], NONE).args[1]
        self.assertEqual(names_of(lib), ["LIBNAME", "MEMNAME"])
        self.assertEqual(lib[1][1].upper(), "RATES")
        self.fails(lm, 133, "nope", [], NONE, text="ERROR: cannot find data set nope.")

        self.ok(lm, 81)
        self.ok(lm, 83)
        self.fails(lm, 102, "a", "b", text="Method not implemented yet.")
        host = self.call(lm, 237)
        self.assertEqual((host.status, host.message), (0, " " * 8))
        r = self.call(lm, 162, "qorengin")
        self.assertEqual((r.status, r.message), (1, "Module qorengin exists."))
        r = self.call(lm, 162, "nomodule")
        self.assertEqual((r.status, r.message), (0, "Module nomodule does not exist."))

    def test_search_path_saved_in_the_profile(self):
        first = os.path.join(self.dir, "p1")
        second = os.path.join(self.dir, "p2")
        for d in (first, second):
            os.makedirs(d)
        for name in ("b.qor", "a.qor", "notes.txt"):
            with open(os.path.join(second, name), "w") as f:
                f.write("x")
        lm = self.open()
        old = self.ok(lm, 183, []).args[0]
        self.fails(lm, 184, [], text="ERROR: at least one search path must be specified.")
        self.assertEqual(self.ok(lm, 183, []).args[0], old)
        self.ok(lm, 184, [(None, first), (None, second), (None, first)])
        path = self.ok(lm, 183, []).args[0]
        self.assertEqual(values_of(path), [first, second])
        # Inserted in order among what the list holds; only program files.
        self.assertEqual(self.ok(lm, 185, [(None, "ab.qor")], "S", NONE).args[0],
                         [(None, "a.qor"), (None, "ab.qor"), (None, "b.qor")])
        self.assertEqual(self.ok(lm, 185, [], "X", NONE).args[0], [])

        again = self.open(environment=None)
        # A later session loads the saved path with the working directory in front.
        self.assertEqual(values_of(self.ok(again, 183, []).args[0]), ["./", first, second])
        # A directory that cannot be added: the path holds what could be, nothing is saved.
        self.fails(again, 184, [(None, second), (None, os.path.join(self.dir, "gone"))],
                   text="ERROR in adding search paths.")
        self.assertEqual(values_of(self.ok(again, 183, []).args[0]), [second])
        third = self.open(environment=None)
        self.assertEqual(values_of(self.ok(third, 183, []).args[0]), ["./", first, second])

    def test_environments_and_list_entries(self):
        lm = self.open()
        self.assertIn((None, "Set"), self.ok(lm, 185, [], "E", NONE).args[0])
        self.assertIn((None, "RATES"), self.ok(lm, 185, [], "D", NONE).args[0])
        self.fails(lm, 177, "WORK.LISTS.SAVED", [], NONE,
                   text="ERROR: incorrect list entry name WORK.LISTS.SAVED.")
        self.fails(lm, 178, "a.b.c.d.e", [], NONE,
                   text="ERROR: incorrect list entry name a.b.c.d.e.")
        saved = [("A", "one"), ("B", 2), ("C", [("D", "three")])]
        self.ok(lm, 178, "WORK.LISTS.SAVED.SLIST", saved, "Saved list")
        self.assertEqual(self.ok(lm, 177, "work.lists.saved.slist", [("OLD", 1)], NONE).args[1],
                         saved)
        self.fails(lm, 177, "WORK.LISTS.OTHER.SLIST", [], NONE, text="ERROR in _FILLIST_.")
        self.fails(lm, 178, "NOLIB.LISTS.SAVED.SLIST", saved, NONE, text="ERROR in _SAVELIST_.")
        self.absent(lm, 177, "WORK.LISTS.SAVED.SLIST", NONE, NONE)

    # ---- Currencies and exchange rates ----

    def test_currencies_and_exchange_rates(self):
        lm = self.open()
        shown = self.ok(lm, 153, "D", [("OLD", "x")]).args[1]
        hidden = self.ok(lm, 153, "N", []).args[1]
        every = self.ok(lm, 153, "X", []).args[1]
        self.assertEqual(codes_of(self.ok(lm, 153, NONE, []).args[1]), codes_of(shown))
        self.assertEqual(sorted(codes_of(shown) + codes_of(hidden)), sorted(codes_of(every)))
        self.assertIn("USD US Dollar", [v.rstrip() for _, v in shown])

        info = self.ok(lm, 172, "USD", [("OLD", "x")]).args[1]
        self.assertEqual(names_of(info), ["OBJTYPE", "NAME", "CODE", "INDEX"])
        self.assertEqual(info[1][1], "US Dollar".ljust(32))
        self.assertEqual((info[0][1], info[2][1]), ("CURRENCY", "USD"))
        self.fails(lm, 172, "XYZ", [], text="ERROR: Cannot find currency code: XYZ.")
        self.absent(lm, 172, "", [], number="598/115")

        table = self.ok(lm, 173, "D", [("OLD", "x")]).args[1]
        self.assertEqual(names_of(table), ["ROLES", "CURRENCIES"])
        roles = dict(dict(table)["ROLES"])
        self.assertEqual(names_of(roles["LABEL"]), ROLES)
        self.assertTrue(all(v.strip() for _, v in roles["LABEL"]))
        self.assertEqual([v for _, v in roles["ISCURVE"]],
                         ["N"] + ["Y"] * 8 + ["N"] + ["Y"] * 8)
        self.assertEqual(dict(table)["CURRENCIES"], [(c, []) for c in codes_of(shown)])

        # The matrix: USD holds the pairs EUR->USD and GBP->USD; a currency without a rate of
        # its own has an empty sublist.
        matrix = dict(self.ok(lm, 174, "D", []).args[1])
        self.assertEqual(list(matrix), codes_of(shown))
        self.assertEqual(matrix["USD"], [("EUR", "*"), ("GBP", "*")])
        self.assertEqual((matrix["EUR"], matrix["GBP"]), ([], []))
        pair = self.ok(lm, 175, "EUR", "USD", [("OLD", "x")]).args[2]
        self.assertEqual(names_of(pair), ["FX_SPOT", "FX_VARIABLES", "FX_CURVES"])
        self.assertEqual(pair[0][1].upper(), "EURUSD")
        self.fails(lm, 175, "EUR", "XYZ", [], text="ERROR: Cannot find currency code: XYZ.")
        self.fails(lm, 175, "EUR", "GBP", [], text="ERROR: Cannot find currency pair: EUR.")

        # Hide and show one, then hide every currency no variable uses and keep the choice.
        self.ok(lm, 37, "GBP", -1)
        self.assertIn("GBP", codes_of(self.ok(lm, 153, "N", []).args[1]))
        self.assertNotIn("GBP", list(dict(self.ok(lm, 174, "D", []).args[1])))
        self.ok(lm, 37, "GBP", 1)
        self.assertNotIn("GBP", codes_of(self.ok(lm, 153, "N", []).args[1]))
        self.fails(lm, 37, "XYZ", 1, text="ERROR: Cannot set display for currency XYZ.")
        self.absent(lm, 37, "", 1, number="598/115")
        self.ok(lm, 37, "ALL", 3)
        used = codes_of(self.ok(lm, 153, "D", []).args[1])
        self.assertTrue({"USD", "EUR", "GBP"} <= set(used), used)
        self.assertNotIn("CHF", used)
        hidden = self.ok(lm, 153, "N", []).args[1]
        self.ok(lm, 38)
        again = self.open()
        self.assertEqual(self.ok(again, 153, "N", []).args[1], hidden)

    # ---- Function packages ----

    def test_function_packages(self):
        lm = self.open()
        every = self.ok(lm, 176, [("OLD", "x")], "all", NONE).args[0]
        self.assertEqual(names_of(every), ["RISK32", "RISK31", "FUNDCL"])
        self.assertEqual((every[0][1], every[1][1]), ([], []))
        (item, value), = every[2][1]
        self.assertEqual(value, "SETFUNCS")
        self.assertTrue(item.endswith(".SET.SETFUNCS.FUNDCL"), item)
        self.fails(lm, 176, [], NONE, NONE, text="Error: in creating packages list.")
        self.fails(lm, 176, [], "OTHER", NONE, text="Error: in creating packages list.")
        self.absent(lm, 176, NONE, "ALL", NONE)

        entries = [("TYPES", [("_UNSPECIFIED_", "_UNSPECIFIED_")]),
                   ("_UNSPECIFIED_", [("Twice", "Twice"), ("Halfof", "Halfof")])]
        self.assertEqual(self.ok(lm, 179, "setfuncs", [], "fundcl").args[1], entries)
        twice = self.ok(lm, 179, "SETFUNCS", [("OLD", "x")], "FUNDCL").args[1]
        self.assertEqual(names_of(twice), ["OLD", "TYPES", "_UNSPECIFIED_"])
        self.fails(lm, 179, "setfuncs", [], "RISK32",
                   text="ERROR: Package setfuncs cannot be found.")
        self.absent(lm, 179, "", [], "FUNDCL", number="598/115")

        # Registered in the run context only: an unknown type text is RISK32.
        self.ok(lm, 160, "newpkg", "FUNDCL", "A new package")
        self.ok(lm, 160, "other", "XYZ", NONE)
        shown = self.ok(lm, 176, [], "ALL", "Y").args[0]
        self.assertIn(("newpkg", "newpkg".ljust(20) + "A new package"), shown[2][1])
        self.assertEqual(names_of(shown[0][1]), ["other"])
        self.ok(lm, 159, "newpkg", "FUNDCL")
        self.assertEqual(names_of(self.ok(lm, 176, [], "FUNDCL", "Y").args[0]), ["SETFUNCS"])
        self.fails(lm, 159, "newpkg", "FUNDCL", text="ERROR: Package newpkg cannot be found.")
        self.absent(lm, 160, "", NONE, NONE, number="598/115")


def values_of(items):
    return [v for _, v in items]


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
