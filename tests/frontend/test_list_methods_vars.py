"""The list-method class's variable, role and type, instrument-type and array methods driven
through qor serve as a window's client drives them, over the environments that
list_methods_vars.qor makes with PROC RADA; what an instance defines and saves is read back by a
fresh qor process. Standard library only.
Usage: test_list_methods_vars.py QOR CLIENT_DIR MODULE_DIR"""

import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

from test_list_methods import HERE, QOR, TIMEOUT, Reply, golden_text, qorclient, run_program
from test_list_methods import Calls, work_in_copy  # noqa: E402

NONE = qorclient.NONE
MISSING = None  # how the client hands out the host's missing value


def names(items):
    return [n for n, _ in items]


def values(items):
    return [v for _, v in items]


def is_missing(v):
    return v is None or (isinstance(v, float) and math.isnan(v))


class Fixture:
    """The directory that list_methods_vars.qor made once; each test works on a copy."""
    dir = None

    @classmethod
    def make(cls):
        if cls.dir is None:
            cls.dir = tempfile.mkdtemp(prefix="lmvars-")
            old = os.getcwd()
            os.chdir(cls.dir)
            try:
                run_program(cls.dir, os.path.join(HERE, "list_methods_vars.qor"))
            finally:
                os.chdir(old)
        return cls.dir


class ListMethodVariables(Calls, unittest.TestCase):
    def setUp(self):
        self.dir = work_in_copy(self, Fixture.make(), "lmvar-")

    def instance(self, env="VARS"):
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        lm = client.new("ListMethods")
        if env:
            self.ok(lm, "rsoenvo", env, NONE)
        return lm

    def fails(self, lm, method, *args, status=1):
        r = self.call(lm, method, *args)
        self.assertEqual((r.status, r.returned), (status, 0), (method, r.message, r.events))
        return r.message

    def program(self, text):
        """Runs a program in a fresh qor process; its listing."""
        with open("program.qor", "w") as f:
            f.write("libname envlib '.';\n" + text)
        return run_program(self.dir, os.path.join(self.dir, "program.qor"))

    def log_of(self, text):
        """Runs a program in a fresh qor process; its log."""
        with open("program.qor", "w") as f:
            f.write("libname envlib '.';\n" + text)
        run = subprocess.run([QOR, "--generic", "program.qor"], capture_output=True, text=True,
                             timeout=TIMEOUT)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        return run.stdout + run.stderr

    # ---- variables ----

    def test_letter_tables_of_the_three_listing_methods(self):
        lm = self.instance()
        # (method, letters, exact names or None, names included, names left out)
        cases = [
            ("rsovarl", ("W", NONE, NONE), None,
             ["notional", "issuer", "InstType", "Holding"], ["usd1y", "pnl", "runstart"]),
            ("rsovarl", ("P", NONE, NONE), [], [], []),
            ("rsovanl", ("P", NONE), ["runstart"], [], []),
            ("rsovanl", ("T", NONE), ["counter"], [], []),
            ("rsovarl", ("T", NONE, NONE), [], [], []),
            ("rsovarl", ("R", "A", NONE), [], [], []),
            ("rsovarl", ("R", "F", NONE), ["rfref", "spotref"], [], []),
            ("rsovanl", ("R", NONE), None, ["spotref", "rfref"], ["usd1y"]),
            ("rsovarl", ("F", NONE, NONE), None, ["usd1y", "eurspot", "usdshort"],
             ["usdcurve", "fxcurve", "spotref"]),
            ("rsovarl", ("V", NONE, NONE), None, ["notional", "issuer", "basevar"],
             ["InstType", "pnl", "price"]),
            ("rsovarl", ("v", "c", NONE), ["issuer", "kind"], [], []),
            ("rsovarl", ("A", " ", "computed"), ["pnl", "price"], [], []),
            ("rsovarl", ("A", " ", "COMPUTED "), None, ["pnl", "price", "notional"], []),
            ("rsovarl", ("O", NONE, NONE), ["pnl", "price"], [], []),
            ("rsovarl", ("Q", NONE, NONE), [], [], []),
            ("rsovanl", ("W", NONE), [], [], []),
            # rsovndl: every variable for the letters outside F and V.
            ("rsovndl", ("P", NONE), None, ["runstart", "usd1y", "notional", "InstType"], []),
            ("rsovndl", ("Q", NONE), None, ["runstart", "usd1y", "pnl"], []),
            ("rsovndl", ("V", NONE), None, ["notional", "price", "Holding"], ["usd1y"]),
        ]
        for method, letters, exact, included, excluded in cases:
            with self.subTest(method=method, letters=letters):
                items = self.ok(lm, method, [("OLD", "x")], *letters).args[0]
                listed = names(items)
                self.assertEqual(values(items), listed)
                if exact is not None:
                    self.assertEqual(sorted(listed), sorted(exact))
                for n in included:
                    self.assertIn(n, listed)
                for n in excluded:
                    self.assertNotIn(n, listed)
        # V and A leave out the variables of role INPUT_VAR; V with a blank data letter keeps
        # them. rsovabg with V lists by the instrument-use flag: its names are rsovndl's V.
        with_blank = names(self.ok(lm, "rsovndl", [], "V", " ").args[0])
        without = names(self.ok(lm, "rsovndl", [], "V", "A").args[0])
        self.assertTrue(set(without) <= set(with_blank))
        objects = self.ok(lm, "rsovabg", [], "V", " ").args[0]
        self.assertEqual([v.get("NAME") for v in values(objects)], with_blank)
        self.assertEqual(set(names(objects)), {None})

    def test_each_object_of_the_letter_list_is_the_variable_list(self):
        lm = self.instance()
        every = self.ok(lm, "rsovabg", [], "F", NONE).args[0]
        self.assertGreater(len(every), 5)
        for item in values(every):
            one = self.ok(lm, "rsovarg", item.get("NAME"), []).args[1]
            self.assertEqual(one, item, item.get("NAME"))
        self.assertEqual(self.fails(lm, "rsovarg", "nosuch", []),
                         "ERROR: Variable nosuch cannot be found.")

    def test_define_then_a_fresh_process_prints_the_variable(self):
        lm = self.instance()
        template = self.ok(lm, "rsovarn", [("OLD", 1.0)]).args[0]
        self.assertEqual(len(template), 20)
        self.assertEqual(template[0], ("OBJTYPE", "VARIABLE"))
        self.assertEqual(template.get("LENGTH"), 1.0)
        self.assertTrue(is_missing(template.get("MATURITY")))
        base = self.ok(lm, "rsovarg", "usd1y", []).args[1]
        new = [(n, {"NAME": "usd10y", "LABEL": "USD ten years", "MATURITY": 10.0}.get(n, v))
               for n, v in base if n != "PROPERTIES"]
        r = self.call(lm, "rsovard", new)
        self.assertEqual((r.status, r.message), (0, ""), r.events)
        self.assertIn("PROPERTIES", names(r.args[0]))
        got = self.ok(lm, "rsovarg", "usd10y", []).args[1]
        self.assertEqual((got.get("NAME"), got.get("CURRENCY")), ("usd10y", "USD"))
        r = self.call(lm, "rsovard", [("OBJTYPE", "CROSSCLASS"), ("NAME", "x")])
        self.assertEqual((r.status, r.returned), (1, 1))
        self.ok(lm, 171, NONE)
        self.assertEqual(lm.delete().rc, 0)
        got = self.program("proc rada;\n  environment open=envlib.vars;\n"
                           "  print variables;\nrun;\n")
        self.assertEqual(got, golden_text("list_methods_vars_define.lst", got))

    def test_delete_refusals_reserved_names_and_existing_names(self):
        lm = self.instance()
        for name, text in (
                ("nosuch", "Variable nosuch cannot be found. Unsuccessful delete attempt."),
                ("InstType", "Variable InstType is a special variable. It cannot be deleted."),
                ("basevar", "Variable basevar is inherited. Cannot delete it")):
            self.assertEqual(self.fails(lm, "rsovarf", name), text)
        r = self.call(lm, "rsovarf", "")
        self.assertEqual((r.status, r.returned), (0, 1))
        self.assertTrue(any(e.startswith("598/115") for e in r.events), r.events)
        self.ok(lm, "rsovarf", "counter")
        self.assertNotIn("counter", names(self.ok(lm, "rsovanl", [], "T", NONE).args[0]))

        self.assertEqual(self.call(lm, "rsovarc", "InstType").status, 1)
        self.assertEqual(self.call(lm, "rsovarc", "InstType").message, "")
        self.assertEqual(self.call(lm, "rsovarc", "notional").status, 0)
        r = self.call(lm, "rsovarc", "")
        self.assertEqual((r.status, r.returned), (1, 1))

        got = self.ok(lm, "rsovntd", [(None, "USD1Y"), (None, "nosuch"), (None, "pnl")],
                      [("OLD", "x")]).args[1]
        self.assertEqual(got, [(None, "usd1y"), (None, "pnl")])

    # ---- roles and types ----

    def test_roles_and_types_table(self):
        lm = self.instance()
        # (method, arguments, status, message, check of the answer list)
        cases = [
            ("rsovart", ("V", "", []), 0, "",
             lambda l: "Day-count Basis" not in names(l) and "Numeric" in names(l)),
            ("rsovart", ("R", "", []), 0, "",
             lambda l: {"Name Reference", "Interest Rate Reference", "Exchange Rate Reference"} <= set(names(l))),
            ("rsovart", ("V", "no such role", []), 0, "", lambda l: l == []),
            ("rsovart", ("X", "", []), 1, "", lambda l: l == []),
            ("rsovarr", ("no such role", []), 1, "Error: Variable role is undefined.", None),
            ("rsovarr", ("Interest Rate", []), 0, "",
             lambda l: "Numeric" in names(l) and "Array" in names(l)),
            ("rsovara", ("", [], NONE), 0, "", lambda l: names(l) == ["VAR", "CLASS"]),
            ("rsovara", ("", [], "S"), 0, "",
             lambda l: names(l)[:3] == ["INSTINFO", "INSTVALUE", "INPUT_VAR"]),
            ("rsovara", ("no type", [], NONE), 1, "Error: Variable type is undefined.", None),
            ("rsovaro", ("", []), 0, "",
             lambda l: names(l) == ["VAR", "VOLATILITY", "IR", "FX", "FX_SPOT"]),
            ("rsovarx", ("", []), 0, "", lambda l: names(l) == ["VAR", "IR", "FX", "FX_SPOT"]),
            ("rsovars", ("", []), 0, "", lambda l: len(l) == 6),
            ("rsovark", ([],), 0, "",
             lambda l: values(l)[:3] == ["Special System", "Risk Factor", "Instrument"]),
            ("rsovrtv", ("Risk Factor", "Interest Rate", "Numeric"), 0, "", None),
            ("rsovrtv", ("Lagged Risk Factor", "x", "y"), 1,
             "Error: Lagged Risk Factor is not a valid kind.", None),
            ("rsovrtv", ("Risk Factor", "nosuch", "Numeric"), 1,
             "Error: nosuch is not a valid role.", None),
            ("rsovrtv", ("Risk Factor", "Interest Rate", "nosuch"), 1,
             "Error: nosuch is not a valid type.", None),
            ("rsovtyf", ("Cash Flows", [("OLD", 1.0)]), 0, "",
             lambda l: l == [("OLD", 1.0), ("IS_DIM", 1.0)]),
            ("rsovtyf", ("Numeric", []), 0, "", lambda l: l == [("IS_DIM", 0.0)]),
            ("rsovtyf", ("nosuch", []), 1, 'Error: data type "nosuch" not valid.', None),
            ("rsovrof", ("nosuch", []), 1, "Error: risk factor role not valid.", None),
        ]
        labels = dict((n, v) for n, v in self.ok(lm, "rsovaro", "", []).args[1])
        fx_spot_vol = [v for n, v in self.ok(lm, "rsovara", "", [], "F").args[1]]
        for method, args, status, message, check in cases:
            with self.subTest(method=method, args=args):
                r = self.call(lm, method, *args)
                self.assertEqual((r.status, r.message, r.returned), (status, message, 0),
                                 r.events)
                if check:
                    lists = [a for a in r.args if isinstance(a, list)]
                    self.assertTrue(check(lists[-1]), lists[-1])
        self.assertIn(labels["IR"], fx_spot_vol)

    def test_role_flags_and_the_factor_of_a_volatility_role(self):
        lm = self.instance()
        rof = self.ok(lm, "rsovrof", "Spot Exchange Rate Volatility", [])
        self.assertEqual(rof.args[1], [("IS_IR", 0.0), ("IS_FX", 2.0), ("IS_MAT", 2.0),
                                       ("IS_VOL", 1.0), ("IS_DIM", 0.0)])
        got = self.ok(lm, "rsovrov", [("ROLE", "Short Rate Volatility"), ("CURRENCY", "USD")],
                      [("OLD", "x")]).args[1]
        self.assertEqual(got, [("OLD", "x"), ("RFNAME", "usdshort")])
        got = self.ok(lm, "rsovrov", [("ROLE", "Interest Rate")], []).args[1]
        self.assertEqual(got, [("RFNAME", "")])
        got = self.ok(lm, "rsovrov", [("ROLE", "Spot Exchange Rate Volatility"), ("CURRENCY", "USD"),
                                      ("FROMCUR", "EUR")], []).args[1]
        self.assertEqual(got, [("RFNAME", "eurspot")])

    def test_variables_by_role_and_by_group(self):
        lm = self.instance()
        roles = self.ok(lm, "rsovrol", [("OLD", "x")]).args[0]
        self.assertEqual(names(roles), ["TRANSFIELD", "RFVAR", "RFCURVE", "REFERENCE", "SYSTEM",
                                        "OUTPUT", "STVAR", "PROJVAR"])
        self.assertEqual(values(roles.get("RFCURVE").get("FX")), ["fxcurve"])
        self.assertEqual(values(roles.get("RFCURVE").get("IR")), ["usdcurve"])
        self.assertEqual(names(roles.get("TRANSFIELD"))[:2], ["VAR", "CLASS"])
        # A role the instrument table does not list gets its sublist appended.
        self.assertEqual(names(roles.get("TRANSFIELD"))[-1], "NAME")
        self.assertEqual(values(roles.get("TRANSFIELD").get("NAME")), ["issuer"])
        self.assertEqual(sorted(values(roles.get("OUTPUT").get("COMPUTED"))), ["pnl", "price"])
        self.assertIn("spotref", values(roles.get("REFERENCE").get("FX_SPOT")))
        self.assertIn("rfref", values(roles.get("REFERENCE").get("VAR")))

        groups = self.ok(lm, "rsovgrl", []).args[0]
        self.assertEqual(names(groups), ["TRANSFIELD", "RFVAR", "RFCURVE", "REFERENCE", "SYSTEM",
                                         "OUTPUT", "GROUPS", "STVAR", "PROJVAR"])
        listed = values(groups.get("GROUPS"))
        self.assertEqual(listed, sorted(set(listed)))
        self.assertTrue({"terms", "ids", "rates", "fx", "basics"} <= set(listed), listed)
        terms = dict(groups.get("TRANSFIELD").get("terms"))
        self.assertEqual(terms["notional"], "notional".ljust(20) + "Notional amount")

        cpty = self.instance("VCPTY")
        self.assertEqual(self.fails(cpty, "rsovrol", []), "Error: in creating list.")
        groups = self.ok(cpty, "rsovgrl", []).args[0]
        self.assertIn("rating", [n for _, g in groups.get("TRANSFIELD") for n, _ in g])

    # ---- instrument types ----

    def test_all_types_then_define_all_in_a_fresh_instance(self):
        lm = self.instance()
        every = self.ok(lm, 5, [("OLD", "x")]).args[0]
        self.assertEqual(names(every), ["OBJTYPE", "NAME", "DESC", "TYPES_LIST"])
        types = [t.get("NAME") for t in values(every.get("TYPES_LIST"))]
        self.assertTrue({"basetype", "bond", "loan"} <= set(types), types)
        self.assertEqual(sorted(values(self.ok(lm, 111, []).args[0])), sorted(types))
        self.assertEqual(lm.delete().rc, 0)

        other = self.instance("VCPTY")
        self.ok(other, 4, every)
        again = self.ok(other, 5, []).args[0]
        self.assertEqual(again, every)
        self.assertEqual(self.fails(other, 4, [("OBJTYPE", "TRANSACTION_TYPES")]),
                         "ERROR: cannot get instrument types list.")
        r = self.call(other, 4, [("OBJTYPE", "TRANSACTION_TYPE")])
        self.assertEqual((r.status, r.returned), (1, 1))

    def test_define_save_prepare_and_the_next_run_uses_the_type(self):
        lm = self.instance()
        template = self.ok(lm, 110, []).args[0]
        self.assertEqual(template, [("OBJTYPE", "TRANSACTION_TYPE"), ("NAME", ""),
                                    ("SUPER", ""), ("DESC", ""), ("VARIABLES", []),
                                    ("ACTIONS", [])])
        bond = self.ok(lm, 10, "bond", []).args[1]
        note = [(n, "note" if n == "NAME" else v) for n, v in bond]
        self.ok(lm, 9, note)
        self.assertIn("note", values(self.ok(lm, 111, []).args[0]))
        self.assertEqual(values(self.ok(lm, 134, "BOND", []).args[1]), [])
        self.assertEqual(sorted(values(self.ok(lm, 135, "rate", []).args[1])), ["bond", "note"])
        self.assertEqual(self.fails(lm, 135, "nosuch", []),
                         "Error: Variable nosuch cannot be found.")
        self.assertEqual(self.fails(lm, 11, "basetype"),
                         "Instrument type basetype is inherited. Cannot delete it")
        self.assertEqual(self.fails(lm, 11, "nosuch"),
                         "Instrument type nosuch cannot be found. Unsuccessful delete attempt.")
        self.assertEqual(self.fails(lm, 10, "nosuch", []),
                         "Error: Instrument type nosuch cannot be found.")
        self.ok(lm, 171, NONE)
        self.assertEqual(lm.delete().rc, 0)
        got = self.log_of(
            "proc rada;\n  environment open=envlib.vars;\n"
            "  instdata notes file=envlib.bonds format=simple type=note;\n"
            "  sources notesrc notes;\n  read sources=notesrc out=notebook;\n"
            "  runproject p portfolio=notebook out=noterun;\nrun;\n")
        self.assertNotIn("ERROR", got)
        self.assertIn("Portfolio file notebook read from portfolio source notesrc: 3 instruments",
                      got)

    def test_a_type_whose_catalog_entry_cannot_be_removed_is_kept(self):
        lm = self.instance()
        # A catalog that cannot be opened for update: a damaged file in its place.
        os.rename("vars.qor7bcat", "elsewhere")
        with open("vars.qor7bcat", "wb") as f:
            f.write(b"not a catalog" * 100)
        self.assertEqual(self.fails(lm, 11, "bond"),
                         "ERROR: fail to delete instrument type bond.")
        self.assertIn("bond", values(self.ok(lm, 111, []).args[0]))
        os.replace("elsewhere", "vars.qor7bcat")
        self.ok(lm, 11, "bond")
        self.assertNotIn("bond", values(self.ok(lm, 111, []).args[0]))
        r = self.call(lm, 11, "")
        self.assertEqual((r.status, r.returned), (0, 1))

    def test_variable_lists_of_the_type_editor(self):
        lm = self.instance()
        groups = self.ok(lm, 39, "bond ", []).args[1]
        self.assertEqual(names(groups), ["NUM", "CHAR", "ALL"])
        num, char, every = (values(groups.get(n)) for n in ("NUM", "CHAR", "ALL"))
        self.assertTrue({"notional", "rate", "price"} <= set(num))
        self.assertIn("issuer", char)
        self.assertTrue(set(num) | set(char) <= set(every))
        blank = self.ok(lm, 39, "", []).args[1]
        self.assertEqual(sorted(values(blank.get("ALL"))),
                         sorted(values(blank.get("NUM")) + values(blank.get("CHAR"))))
        self.assertEqual(self.fails(lm, 39, "nosuch", []),
                         "Error: Instrument type nosuch cannot be found.")
        may = self.ok(lm, 62, []).args[0]
        self.assertIn("InstType".ljust(40) + "InstType", values(may))
        self.assertIn("notional".ljust(40) + "notional", values(may))
        classes = self.ok(lm, 73, [], "n").args[0]
        self.assertIn(("kind", "kind"), classes)
        self.assertIn(("notional", "notional"), classes)
        wide = self.ok(lm, 73, [], NONE).args[0]
        self.assertIn(("kind", "kind".ljust(40) + "kind"), wide)
        info = self.ok(lm, 63, "NOTIONAL", []).args[1]
        self.assertEqual(names(info), ["NAME", "ROLE", "TYPE"])
        self.assertEqual(info.get("NAME"), "notional")
        self.assertEqual(self.fails(lm, 63, "nosuch", []), "Error: Can't find variable nosuch.")

    def test_distinct_values_over_two_portfolio_files(self):
        rng = random.Random(103)
        files = []
        numbers, texts = [], []
        program = ""
        for f in ("v1", "v2"):
            rows = []
            for i in range(12):
                n = rng.choice([None, rng.randint(-3, 5) + rng.choice([0, 0.5])])
                t = rng.choice(["", "Acme", "Beta ", "  Zeta", "acme", "Mid"])
                rows.append(("%s%d" % (f, i), n, t))
                numbers.append(n)
                texts.append(t.strip() if t.strip() else None)
            program += ("data envlib.%s;\n  length instid $8 issuer $12;\n"
                        "  infile datalines dsd;\n  input instid $ notional issuer $;\n"
                        "  datalines;\n" % f)
            program += "".join("%s,%s,%s\n" % (i, "." if n is None else repr(float(n)), t)
                               for i, n, t in rows)
            program += ";\n"
            files.append(f + "book")
        program += "proc rada;\n  environment open=envlib.vars;\n"
        for f in ("v1", "v2"):
            program += ("  instdata %s file=envlib.%s format=simple type=bond;\n"
                        "  sources %ssrc %s;\n  read sources=%ssrc out=%sbook;\n" % (f, f, f, f,
                                                                                      f, f))
        program += "  environment save;\nrun;\n"
        self.log_of(program)
        lm = self.instance()
        listing = [(None, f) for f in files]
        got = self.ok(lm, 75, "notional", listing, [("OLD", "x")]).args[2]
        # numpy.unique of the values without the missing ones: ascending, each once.
        self.assertEqual(values(got), sorted({float(n) for n in numbers if n is not None}))
        self.assertEqual(set(names(got)), {None})
        got = self.ok(lm, 75, "issuer", listing, []).args[2]
        self.assertEqual(values(got), sorted({t for t in texts if t}))
        r = self.call(lm, 75, "notional", NONE, [])
        self.assertEqual((r.status, r.returned), (1, 1))
        self.assertTrue(any(e.startswith("598/117") for e in r.events), r.events)
        self.assertEqual(self.fails(lm, 75, "notional", [(None, "nofile")], []),
                         "Error in creating values list.")

    # ---- arrays ----

    def test_curves_with_yields_and_their_value_changes(self):
        lm = self.instance()
        # Arrays of every kind: the engine's RF_Array reference among them.
        self.assertEqual(sorted(values(self.ok(lm, 44, []).args[0])),
                         ["RF_Array", "fxcurve", "usdcurve"])
        curves = self.ok(lm, 17, [], [("OLD", "x")]).args[1]
        self.assertEqual(names(curves), ["fxcurve", "usdcurve"] if names(curves)[0] == "fxcurve"
                         else ["usdcurve", "fxcurve"])
        usd = curves.get("usdcurve")
        self.assertEqual(names(usd), ["MATNAME", "MATLABEL", "LOGMATNAME", "LOGMATLABEL",
                                      "YIELDNAME", "YIELDLABEL", "COORDS", "EDITED"])
        self.assertEqual((usd.get("YIELDNAME"), usd.get("EDITED")), ("usdcurve", "N"))
        coords = usd.get("COORDS")
        self.assertEqual(names(coords), ["1", "2", "3"])
        # The fixture's columns: usd1y 0.011, usd2y a text (missing), usd5y 0.015.
        yields = [p.get("YIELD") for p in values(coords)]
        self.assertEqual(yields[0], 0.011)
        self.assertTrue(is_missing(yields[1]))
        self.assertEqual(yields[2], 0.015)
        self.assertEqual([p.get("MATURITY") for p in values(coords)], [1.0, 2.0, 5.0])
        self.assertAlmostEqual(values(coords)[2].get("LOGMATUR"), math.log(5.0))
        self.assertEqual(values(curves.get("fxcurve").get("COORDS"))[0].get("YIELD"), 1.1)
        # The same curves come back from a second call: nothing in the engine moved.
        self.assertEqual(self.ok(lm, 17, [(None, "usdcurve")], []).args[1],
                         [("usdcurve", usd)])
        self.assertEqual(self.fails(lm, 17, [(None, "usd1y")], []), "ERROR: No valid risk curve.")

        edited = [(n, "Y" if n == "EDITED" else v) for n, v in usd]
        changes = self.ok(lm, 217, [(None, edited), (None, "not a list"),
                                    (None, curves.get("fxcurve"))], [("OLD", "x")]).args[1]
        self.assertEqual(names(changes), ["OLD", None, None, None])
        self.assertEqual([c.get("NAME") for c in values(changes)[1:]],
                         ["usd1y", "usd2y", "usd5y"])
        self.assertEqual([c.get("TYPE") for c in values(changes)[1:]], ["Value"] * 3)
        self.assertEqual(self.ok(lm, 217, [(None, usd)], []).args[1], [])
        # A point beyond the array's last element is left out and counted in a note.
        longer = [(n, v + [("4", [("MATURITY", 7.0), ("YIELD", 0.02)])] if n == "COORDS" else v)
                  for n, v in edited]
        r = self.ok(lm, 217, [(None, longer)], [])
        self.assertEqual(len(r.args[1]), 3)
        self.assertTrue(any(e.startswith("598/8500") for e in r.events), r.events)

    def test_curves_without_current_market_data(self):
        lm = self.instance("VCPTY")
        self.assertEqual(self.fails(lm, 17, [], []), "ERROR: No valid risk curve.")
        for f in os.listdir("."):
            if f.lower().startswith("mkt."):
                os.remove(f)
        lm = self.instance()
        r = self.call(lm, 17, [], [])
        self.assertEqual((r.status, r.message), (1, "ERROR:  while creating return data list."))
        yields = [p.get("YIELD") for c in values(r.args[1]) for p in values(c.get("COORDS"))]
        self.assertEqual(len(yields), 4)
        self.assertTrue(all(is_missing(y) for y in yields), yields)

    def test_fit_of_risk_factors_for_an_array(self):
        lm = self.instance()
        self.assertEqual(values(self.ok(lm, 36, []).args[0]),
                         values(self.ok(lm, "rsovaro", "", []).args[1])[0:1] +
                         values(self.ok(lm, "rsovaro", "", []).args[1])[2:4])
        ir = values(self.ok(lm, "rsovaro", "", []).args[1])[2]
        fits = self.ok(lm, 35, [("ROLE", ir), ("CURRENCY", "USDX")], []).args[1]
        self.assertEqual(sorted(values(fits)), ["usd1y", "usd2y", "usd5y"])
        self.assertEqual(self.ok(lm, 35, [("ROLE", "")], [("OLD", 1.0)]).args[1], [])
        self.assertEqual(self.fails(lm, 35, [("ROLE", "nosuch")], []),
                         "Error: variable role undefined.")
        r = self.call(lm, 250, [("ROLE", ir), ("CURRENCY", "USD"),
                                ("ELEMENTS", [(None, "usd1y"), (None, "eurusd"),
                                              (None, "nosuch"), (None, "usd5y")])], [])
        self.assertEqual((r.status, r.message), (2, ""))
        self.assertEqual(r.args[1], [("usd1y", 0.0), ("eurusd", 1.0), ("nosuch", 1.0),
                                     ("usd5y", 0.0)])
        self.assertEqual(self.fails(lm, 250, [("CURRENCY", "USD")], [], status=-1),
                         "Error: array role needs to be specified.")
        template = self.ok(lm, 45, []).args[0]
        self.assertEqual(names(template)[-1], "ELEMENTS")
        self.assertEqual(template.get("MATURITY"), 0.0)


if __name__ == "__main__":
    try:
        unittest.main(argv=sys.argv[:1], verbosity=2)
    finally:
        if Fixture.dir:
            shutil.rmtree(Fixture.dir, True)
