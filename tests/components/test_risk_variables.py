"""The Risk component's variable, name-list and search-path methods driven through qor serve as
a client drives them, over the fixture environment that tests/fixtures/risk_component makes with
PROC RADA. What a server stores is read back by a fresh qor process. Standard library only.
Usage: test_risk_variables.py QOR CLIENT_DIR GOLDEN_DIR FIXTURE_DIR [--regenerate]"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
GOLDEN = sys.argv[3]
FIXTURE = sys.argv[4]
REGENERATE = "--regenerate" in sys.argv
import qorclient  # noqa: E402
from risk_calls import Calls, names, result_list  # noqa: E402

TIMEOUT = 240
DEBUG_NAMES = ("DEBUG DEBUGD DEBUGA DEBUGC DEBUGF DEBUGG DEBUGM DEBUGO DEBUGP DEBUGR DEBUGX "
               "DEBUGAF DEBUGE DEBUGT DEBUGV TIMER").split()


def values(items):
    return [v for _, v in items]


def as_lines(items, path=""):
    """A result list as lines "PATH/NAME = 'value'" (an empty sublist: "PATH/NAME = ()")."""
    lines = []
    for n, v in items:
        here = path + "/" + (n if n is not None else "")
        if isinstance(v, list):
            lines += as_lines(v, here) if v else [here + " = ()"]
        else:
            lines.append(here + " = " + repr(v))
    return lines


class RiskVariables(Calls, unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="riskvar-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = os.getcwd()
        self.addCleanup(os.chdir, self.old)
        os.chdir(self.dir)  # the servers' search path starts with their working directory
        shutil.copytree(os.path.join(FIXTURE, "paths"), "paths")
        # The user profile (saved search paths) stays inside the test's directory.
        self.profile = os.path.join(self.dir, "qoruser")
        os.mkdir(self.profile)
        self.run_program(os.path.join(FIXTURE, "risk_fixture.qor"))

    def run_program(self, path, generic=True):
        command = [QOR, "-set", "QORUSER", self.profile] + (["--generic"] if generic else [])
        done = subprocess.run(command + [path], capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def run_text(self, text, generic=True):
        with open("program.qor", "w") as f:
            f.write(text)
        return self.run_program("program.qor", generic)

    def risk(self, env="RFIX"):
        client = qorclient.Client(command=[QOR, "serve", "-set", "QORUSER", self.profile],
                                  timeout=TIMEOUT)
        self.addCleanup(client.close)
        r = client.new("Risk")
        if env:
            self.call_ok(r, "OpenEnvironment", env)
        return r

    def answer(self, risk, method, *args):
        a = risk.call(method, *args)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        return a

    def golden(self, name, data):
        path = os.path.join(GOLDEN, name)
        if REGENERATE:
            with open(path, "w") as f:
                f.write(data)
        with open(path) as f:
            self.assertEqual(data, f.read(), name)

    # ---- Variables ----

    def test_flat_variable_lists_select_by_kind_data_and_role(self):
        r = self.risk()
        # (method, arguments, the exact names, or names included and names left out)
        risk_factors = ["eur1y", "eur3m", "eurusd", "gbpusd", "_date_"]
        cases = [
            ("GetVariablesList", ("F", " ", ""), risk_factors, None, None),
            ("GetVariablesList", ("f", "", ""), risk_factors, None, None),
            ("GetVariablesList", ("R", "F", ""), ["ratemap", "rfref", "spotref"], None, None),
            ("GetVariablesList", ("r", "a", ""), [], None, None),
            ("GetVariablesList", ("V", "C", ""), ["issuer", "kind"], None, None),
            ("GetVariablesList", ("S", "C", ""), None, ["InstType", "InstID", "ALtype"],
             ["issuer", "Currency", "Holding"]),
            ("GetVariablesList", ("W", "N", ""), None,
             ["notional", "rate", "basevar", "Holding", "InstNumber"],
             ["issuer", "InstType", "eur3m", "pnl", "counter"]),
            ("GetVariablesList", ("O", "", ""), ["pnl", "price"], None, None),
            ("GetVariablesList", ("A", " ", "computed"), ["pnl", "price"], None, None),
            ("GetVariablesList", ("V", "A", "COMPUTED"), [], None, None),
            ("GetVariablesList", ("Q", "", ""), [], None, None),
            ("GetAllVariables", ("F", " "), risk_factors, None, None),
            ("GetAllVariables", (" ", "c"), None, ["ALtype", "InstType", "issuer", "kind"],
             ["Currency", "notional", "eurcurve"]),
            ("GetAllVariables", ("V", "N"), None,
             ["notional", "rate", "basevar", "pnl", "price", "Holding"],
             ["issuer", "InstType", "eur3m", "counter", "runstart"]),
        ]
        for method, args, exact, included, excluded in cases:
            with self.subTest(method=method, args=args):
                a = self.answer(r, method, *args)
                self.assertEqual(a.document.get("status"), 0.0, a.document)
                items = result_list(a)
                if method == "GetAllVariables":
                    listed = [dict(v)["NAME"] for n, v in items]
                    self.assertEqual({n for n, _ in items}, {None} if items else set())
                    self.assertTrue(all(dict(v)["OBJTYPE"] == "VARIABLE" for _, v in items))
                else:
                    listed = names(items)
                    self.assertEqual(values(items), listed)
                    # The flags' first letters come back upper-cased.
                    self.assertEqual(a.arguments[0][:1], args[0][:1].upper())
                if exact is not None:
                    self.assertEqual(listed, exact)
                else:
                    self.assertFalse(set(included) - set(listed), listed)
                    self.assertFalse(set(excluded) & set(listed), listed)

    def test_variables_by_groups_and_by_roles_answer_their_golden_lists(self):
        r = self.risk()
        groups = self.call_ok(r, "GetVariablesByGroups")
        roles = self.call_ok(r, "GetVariablesByRoles")
        self.assertEqual(names(groups), ["TRANSFIELD", "RFVAR", "RFCURVE", "REFERENCE", "SYSTEM",
                                         "OUTPUT", "GROUPS", "STVAR", "PROJVAR"])
        self.assertEqual(names(roles), ["TRANSFIELD", "RFVAR", "RFCURVE", "REFERENCE", "SYSTEM",
                                        "OUTPUT", "STVAR", "PROJVAR"])
        g = {n: dict(v) for n, v in groups if n != "GROUPS"}
        # A four-letter name with a label: the name, 16 blanks, the label; a long name is
        # followed by two blanks.
        self.assertIn(("rate", "rate" + " " * 16 + "Coupon rate"), g["TRANSFIELD"]["terms"])
        system = [v for sub in g["SYSTEM"].values() for _, v in sub]
        self.assertIn("SimulationReplication  Simulation replication", system)
        # The curve is filed under RFCURVE only; the inherited variable is listed too; the
        # engine's internal reference maps are not.
        self.assertIn("eurcurve", [n for sub in g["RFCURVE"].values() for n, _ in sub])
        self.assertNotIn("eurcurve", [n for sub in g["RFVAR"].values() for n, _ in sub])
        self.assertIn("basevar", names(g["TRANSFIELD"]["basics"]))
        references = [n for sub in g["REFERENCE"].values() for n, _ in sub]
        self.assertEqual(sorted(references), ["ratemap", "rfref", "spotref"])
        group_names = values(dict(groups)["GROUPS"])
        self.assertEqual(group_names, sorted(set(group_names)))
        # A reference role above 700 is filed under the role of code 301 (VAR); project and
        # state variables under their roles.
        ro = {n: dict(v) for n, v in roles}
        self.assertEqual(names(ro["REFERENCE"]["VAR"]), ["ratemap", "rfref"])
        self.assertEqual(names(ro["RFVAR"]["FX"]), ["eurusd", "gbpusd"])
        self.assertEqual(names(ro["PROJVAR"]["VAR"]), ["runstart"])
        self.assertEqual(names(ro["STVAR"]["VAR"]), ["counter"])
        self.golden("risk_variables_groups.txt", "\n".join(as_lines(groups)) + "\n")
        self.golden("risk_variables_roles.txt", "\n".join(as_lines(roles)) + "\n")

        # Counterparty variables have no family: both methods fail.
        other = self.risk("RCPTY")
        self.assertEqual(self.call_fails(other, "GetVariablesByRoles"), "ERROR: cannot create list.")
        self.assertEqual(self.call_fails(other, "GetVariablesByGroups"),
                         "ERROR: Error: in creating list.")

    def test_name_lists_and_the_vocabulary_of_variables(self):
        r = self.risk()
        # (method, arguments, status, message, result list)
        cases = [
            ("CheckReserveVariable", ("InstType",), 0, "Variable found.", [(None, 1.0)]),
            ("CheckReserveVariable", ("notional",), 0, "Variable not found.", [(None, 0.0)]),
            ("ValidRoletypePair", ("Risk Factor", "Interest Rate", "Numeric"), 0, "", []),
            ("ValidRoletypePair", ("risk factor", "interest rate", "numeric"), 0, "", []),
            ("ValidRoletypePair", ("Risk Factor", "Interest Rate", "Character"), 1,
             "Error: variable role and type not a valid combination.", []),
            # Kinds without a type table of their own here take the engine's table of the kind.
            ("ValidRoletypePair", ("Project", "Project Attribute", "Date"), 0, "", []),
            ("ValidRoletypePair", ("State", "State Attribute", "Numeric"), 0, "", []),
            ("ValidRoletypePair", ("Project", "Project Attribute", "Cash Flows"), 1,
             "Error: variable role and type not a valid combination.", []),
            ("ValidRoletypePair", ("No such kind", "Interest Rate", "Numeric"), 1,
             "Error: variable role and type not a valid combination.", []),
            ("GetCrossClassVars", ("N",), 0, "", None),
            ("GetAnalysisList", (0.0,), 0, "", [(None, "ce"), (None, "his")]),
            ("GetAnalysisList", (1.0,), 0, "", [(None, "his")]),
            ("GetAnalysisList", (5.0,), 0, "", []),
            ("GetAnalysisInfo", ("nosuch",), 1, "ERROR: Error: cannot find analysis nosuch.", None),
            ("GetRiskFactorList", (), 0, "",
             [(n, n) for n in ("eur1y", "eur3m", "eurusd", "gbpusd", "_date_")]),
            ("GetProjectsList", (), 0, "", []),
            ("GetErrorModels", (), 0, "", [(None, "AsFit"), (None, "Normal"), (None, "Empirical")]),
            ("GetTransStatsList", (), 0, "", [(None, "st1")]),
            ("GetCrossClassList", (), 0, "", [(None, "byissuer"), (None, "bytype")]),
            ("GetPrsList", (), 0, "", [(None, "prs1")]),
        ]
        for method, args, status, message, expected in cases:
            with self.subTest(method=method, args=args):
                a = self.answer(r, method, *args)
                self.assertEqual((a.document.get("status"), a.document.get("message") or ""),
                                 (float(status), message))
                if expected is not None:
                    self.assertEqual(result_list(a), expected)

        candidates = ["ALtype", "basevar", "CounterpartyID", "Currency", "InstSource", "InstType",
                      "issuer", "kind", "NettingSetID", "notional", "rate"]
        plain = self.call_ok(r, "GetCrossClassVars", "N")
        self.assertEqual(plain, [(n, n) for n in candidates])
        padded = self.call_ok(r, "GetCrossClassVars", "")
        self.assertEqual(padded, [(n, n.ljust(40) + n) for n in candidates])

        kinds = values(self.call_ok(r, "GetVarkindsList"))
        self.assertEqual(kinds[:3], ["Special System", "Risk Factor", "Instrument"])
        self.assertIn("Output", kinds)
        self.assertIn("Output Variable", kinds)
        info = self.call_ok(r, "GetAnalysisInfo", "his")
        self.assertEqual((info.get("OBJTYPE"), info.get("NAME"), info.get("TYPE")),
                         ("ANALYSIS", "his", "Historical Simulation"))
        self.assertEqual(len(self.call_ok(r, "GetGenerators")), 6)
        trans = self.call_ok(r, "GetTransVarsList")
        self.assertIn(("Numeric", "notional".ljust(40) + "notional"), trans)
        self.assertIn(("Character", "InstID".ljust(40) + "InstID"), trans)
        self.assertNotIn("eur3m", [v.split()[0] for _, v in trans])

    def test_a_variable_set_through_the_component_is_read_by_a_fresh_process(self):
        r = self.risk()
        template = self.call_ok(r, "NewVariable")
        self.assertEqual(names(template), [
            "OBJTYPE", "KIND", "NAME", "LABEL", "TYPE", "ROLE", "FORMAT", "LENGTH", "DIMENSION",
            "DROP", "CURRENCY", "FROMCUR", "MATURITY", "MUNIT", "MLEVEL", "REFNAME1", "REFNAME2",
            "CATEGORY", "SCALE", "QORNAME"])
        self.assertEqual((template.get("OBJTYPE"), template.get("LENGTH"), template.get("MATURITY")),
                         ("VARIABLE", 1.0, None))
        given = {"KIND": "Instrument", "NAME": "spread", "LABEL": "Credit spread",
                 "TYPE": "Numeric", "ROLE": "Instrument Attribute", "LENGTH": 8.0}
        definition = [(n, given.get(n, v)) for n, v in template] + [("GROUP", "terms")]
        self.assertIsNone(self.call_ok(r, "SetVariable", qorclient.dumps(definition)))
        self.assertEqual(self.call_ok(r, "GetVariable", "spread").get("LABEL"), "Credit spread")
        self.assertEqual(self.call_fails(r, "SetVariable", "<L"), "Invalid inputXML")
        self.assertEqual(self.call_fails(r, "GetVariable", "nosuch"),
                         "ERROR: Variable nosuch cannot be found.")
        # Special and inherited variables are refused and stay.
        refusals = [("InstID", "Variable InstID is a special variable. It cannot be deleted."),
                    ("basevar", "Variable basevar is inherited. Cannot delete it"),
                    ("nosuch", "Variable nosuch cannot be found. Unsuccessful delete attempt.")]
        for name, message in refusals:
            with self.subTest(name=name):
                self.assertEqual(self.call_fails(r, "DeleteVariable", name), message)
        for name in ("InstID", "basevar"):
            self.assertEqual(self.call_ok(r, "GetVariable", name).get("NAME"), name)
        self.assertIsNone(self.call_ok(r, "DeleteVariable", "ratemap"))
        self.call_ok(r, "SaveEnvironmentAs", "")
        listing = self.run_text("""libname envlib '.';
proc rada;
  environment open=envlib.rfix;
  print variables;
run;
""")
        self.assertIn("Reference variables (2):", listing)  # ratemap is gone
        lines = listing.splitlines()
        shown = [line.strip() for line in lines
                 if line.strip().split(":")[0].split(". ")[-1] in ("spread", "rate", "ratemap")]
        self.golden("risk_variables_set.lst", "\n".join(shown) + "\n")

    # ---- Search paths ----

    def test_search_paths_files_and_members(self):
        r = self.risk()
        here = os.path.realpath(self.dir)
        one, two = os.path.join(here, "paths", "one"), os.path.join(here, "paths", "two")
        self.assertEqual(values(self.call_ok(r, "GetFilesInSearch", "", "")),
                         ["Rbase", "Rcpty", "Rfix"])
        # RBASE is marked as a sample environment.
        self.assertEqual(values(self.call_ok(r, "GetFilesInSearch", "e", "s")), ["Rbase"])
        self.assertEqual(values(self.call_ok(r, "GetFilesInSearch", "D", "")), ["LINTRANS"])

        # The first directory is missing: the two others stay, the profile is not saved.
        bad = qorclient.dumps([(None, os.path.join(here, "nosuch")), (None, one), (None, two)])
        self.assertEqual(self.call_fails(r, "SetSearchPaths", bad), "ERROR: The search paths could not all be added: every directory must exist and be readable.")
        # The working directory stays on the path, first.
        self.assertEqual(values(self.call_ok(r, "GetSearchPaths")), ["./", one, two])
        self.assertEqual(self.call_fails(r, "SetSearchPaths", qorclient.dumps([])),
                         "ERROR: At least one search path must be specified.")
        self.assertNotIn(one, values(self.call_ok(self.risk(None), "GetSearchPaths")))

        good = qorclient.dumps([(None, here), (None, one), (None, two)])
        self.assertIsNone(self.call_ok(r, "SetSearchPaths", good))
        paths = self.call_ok(r, "GetSearchPaths")
        self.assertEqual(values(paths), [here, one, two])
        self.assertEqual(values(self.call_ok(self.risk(None), "GetSearchPaths")), [here, one, two])
        listing = self.run_text("proc rada;\n  print path;\nrun;\n", generic=False)
        self.assertTrue(one in listing and two in listing, listing)

        # (type, sample): the names, each once, in order
        # program.qor is the program just run in the first directory.
        both = ["pricing.qor", "program.qor", "report.qor"]
        files = [("S", "", both), ("s", "", both),
                 ("D", "", ["LINTRANS"]), ("X", "", []), ("", "", ["Rbase", "Rcpty", "Rfix"])]
        for kind, sample, expected in files:
            with self.subTest(kind=kind):
                self.assertEqual(values(self.call_ok(r, "GetFilesInSearch", kind, sample)),
                                 expected)

        here_ref, one_ref, two_ref = (dict((v, n) for n, v in paths)[d] for d in (here, one, two))
        # (file, type, PATH and LIBNAME, or the failure message)
        found = [("report.qor", "S", (two, two_ref)), ("pricing.qor", "F", (one, one_ref)),
                 ("rfix", "", (here, here_ref)), ("rfix", "e", (here, here_ref)),
                 ("lintrans", "D", (here, here_ref)),
                 ("nosuch.qor", "S", "ERROR: Cannot find FILE name nosuch.qor."),
                 ("nosuch", "E", "ERROR: Cannot find CATALOG name nosuch."),
                 ("nosuch", "D", "ERROR: Cannot find DATASET name nosuch.")]
        for name, kind, expected in found:
            with self.subTest(name=name, kind=kind):
                if isinstance(expected, str):
                    self.assertEqual(self.call_fails(r, "SearchPath", name, kind), expected)
                else:
                    a = self.call_ok(r, "SearchPath", name, kind)
                    self.assertEqual((a.get("PATH"), a.get("LIBNAME")), expected)

        read = self.call_ok(r, "GetLibraryMember", "lintrans", "r")
        self.assertEqual((read.get("LIBNAME"), read.get("MEMNAME")), (here_ref, "lintrans"))
        write = self.call_ok(r, "GetLibraryMember", "newdata", "W")
        self.assertEqual((write.get("LIBNAME"), write.get("MEMNAME")), ("WORK", "newdata"))
        self.assertEqual(self.call_fails(r, "GetLibraryMember", "nosuch", "read"),
                         "ERROR: Cannot find data set nosuch")

    def test_debug_options_models_and_packages(self):
        r = self.risk()
        every = [(n, 1.0) for n in DEBUG_NAMES]
        self.assertEqual(self.call_ok(r, "SetDebugOptions", qorclient.dumps(every)), every)
        cases = [([("DEBUG", 2.9), ("DEBUGD", -1.5)], "ERROR: Cannot get debugd options"),
                 ([("DEBUGD", 1.0)], "ERROR: Cannot get debug options"),
                 (every[:-1], "ERROR: Cannot get debugd options")]
        for request, message in cases:
            with self.subTest(request=request):
                self.assertEqual(self.call_fails(r, "SetDebugOptions", qorclient.dumps(request)),
                                 message)
        self.assertEqual(self.call_fails(r, "SetDebugOptions", "not xml"), "Invalid inputXML")
        a = self.answer(r, "AddModel", "mymodel", "A model", "m")
        self.assertEqual((a.document.get("status"), a.arguments[2]), (0.0, "M"))
        a = self.answer(r, "AddPackageSymbol", "pkg1", "risk31", "A package")
        self.assertEqual((a.document.get("status"), a.arguments[1]), (0.0, "RISK31"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
