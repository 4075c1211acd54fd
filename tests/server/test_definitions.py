"""Definitions made through the Risk component as a client makes them, through qor serve: a
definition that a Set method refuses leaves the session and the environment as they were (a later
run of the project goes on, the replaced object is listed as it was, a new name is not listed,
nothing is stored), a definition that names something that does not exist is refused with its
numbered message, a name longer than its room is refused, an action's kind comes from its name,
the documented variable template logs no error, the reserved-name check answers "yes" without a
failure and a client's New of Methods is a refused request. Standard library only.
Usage: test_definitions.py QOR CLIENT_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import qorclient  # noqa: E402
from client_documents import doc, result_list  # noqa: E402

TIMEOUT = 180

BOOK = """libname book '.';
data book.bonds;
  length instid $8 desk $1;
  input instid $ desk $ holding facevalue coupon maturity;
  datalines;
BOND1 A 10 100 0.05 3
BOND2 B 5 1000 0.02 5
;
data book.market;
  rate = 0.03;
run;
"""

PRICE_SOURCE = ["method bondprc kind=price;", "beginblock main;",
                "pv = facevalue * exp(-rate * maturity);",
                "do t = 1 to maturity;", "  pv = pv + coupon * facevalue * exp(-rate * t);",
                "end;", "_value_ = pv;", "endblock;", "endmethod;"]


def tags(message):
    """The "set/number" tags of the numbered messages a message carries."""
    return [piece.split("]")[0] for piece in (message or "").split("[")[1:]
            if "/" in piece.split("]")[0]]


def insttype(name, variables, actions=None):
    return doc(("OBJTYPE", "TRANSACTION_TYPE"), ("NAME", name), ("SUPER", ""),
               ("VALRECORD", "NONE"),
               ("VARIABLES", [(v.upper(), [("NAME", v)]) for v in variables]), ("DEFAULTS", []),
               ("ACTIONS", actions if actions is not None else
                [("PRICE", [("DESC", "Price"), ("FUNCTION", "bondprc")])]))


BOND_VARIABLES = ["holding", "desk", "facevalue", "coupon", "maturity"]


class Session:
    """A Risk instance of a fresh server, in a copy of the book folder, BOOKENV open."""

    def __init__(self, test, folder):
        self.test = test
        self.folder = folder
        self.client = qorclient.Client(
            command=[QOR, "serve", "-set", "QORUSER", os.path.join(folder, "profile")],
            timeout=TIMEOUT)
        test.addCleanup(self.client.close)
        self.risk = self.client.new("Risk")

    def call(self, method, *args, log=False):
        answer = self.risk.call(method, *args, log=log)
        self.test.assertEqual((answer.status, answer.rc), (0, 0), (method, answer.message))
        return answer

    def ok(self, method, *args):
        a = self.call(method, *args)
        self.test.assertEqual(a.document.get("status"), 0.0, (method, a.document.get("message")))
        return result_list(a)

    def refused(self, method, *args):
        """The message of a call that answered status 1."""
        a = self.call(method, *args)
        self.test.assertEqual(a.document.get("status"), 1.0, (method, a.document))
        message = a.document.get("message") or ""
        # Its own message comes first, then a numbered reason.
        self.test.assertTrue(tags(message), (method, message))
        return message

    def run(self):
        return self.ok("RunProject", doc(("PROJECT", "daily"), ("OUT", "res"),
                                         ("OUTPATH", self.folder)), doc())


def make_book(folder):
    """The environment BOOKENV of the documented client session, saved in folder."""
    with open(os.path.join(folder, "book.qor"), "w") as f:
        f.write(BOOK)
    subprocess.run([QOR, "book.qor"], cwd=folder, check=True, capture_output=True,
                   timeout=TIMEOUT)
    os.mkdir(os.path.join(folder, "profile"))
    old = os.getcwd()
    os.chdir(folder)
    try:
        client = qorclient.Client(command=[QOR, "serve", "-set", "QORUSER",
                                           os.path.join(folder, "profile")], timeout=TIMEOUT)
        risk = client.new("Risk")

        def call(method, *args):
            a = risk.call(method, *args)
            if a.rc != 0 or a.document.get("status") != 0:
                raise RuntimeError("%s: %s %s" % (method, a.message, a.document))
            return result_list(a)

        call("NewEnvironment", doc(("NAME", "BOOKENV")))
        template = call("NewVariable")
        for kind, role, name, type_ in [
                ("Risk Factor", "Risk Factor", "rate", "Numeric"),
                ("Instrument", "Instrument Attribute", "facevalue", "Numeric"),
                ("Instrument", "Instrument Attribute", "coupon", "Numeric"),
                ("Instrument", "Instrument Attribute", "maturity", "Numeric"),
                ("Instrument", "Instrument Attribute", "desk", "Character")]:
            given = {"KIND": kind, "ROLE": role, "NAME": name, "TYPE": type_,
                     "LENGTH": 1.0 if name == "desk" else 8.0}
            call("SetVariable", qorclient.dumps([(n, given.get(n, v)) for n, v in template]))
        call("SetGenTransformInfo", doc(("NAME", "bondprc"), ("KIND", "P"),
                                        *[("SOURCE", s) for s in PRICE_SOURCE]))
        call("SetCatalogEntryInfo", "setTransactionType", insttype("bond", BOND_VARIABLES))
        call("SetTdataInfo", 1, doc(("OBJTYPE", "TDATA"), ("NAME", "bonds"),
                                    ("FORMAT", "Simple"), ("CLASSNAME", "bond"),
                                    ("MEMNAME", "bonds"), ("VARIABLES", [])))
        call("SetTsourceInfo", 1, doc(("NAME", "book"), ("DATASETS", [(None, "bonds")])))
        call("CreateSetTfileInfo", 1, doc(), doc(("NAME", "book"), ("PATH", folder),
                                                 ("POSNAME", "book")))
        call("SetInputdsInfo", 1, doc(("OBJTYPE", "INPUTDS"), ("NAME", "today"),
                                      ("TYPE", "Current"), ("MEMNAME", "market"),
                                      ("VARIABLES", [])))
        call("SetCrossClassInfo", 1, doc(("OBJTYPE", "CROSSCLASS"), ("NAME", "bydesk"), (
            "HIERARCHIES", [(None, [(None, [("NAME", "desk"), ("CROSS", 0.0)])])])))
        call("SetAnalysisInfo", 1, doc(("OBJTYPE", "ANALYSIS"), ("NAME", "exposure"),
                                       ("TYPE", "Current Exposure"), ("DETAILS", [])))
        given = {"NAME": "daily", "TRANSFILE": "book", "INPUTDATA": [(None, "today")],
                 "ANALYSIS": [(None, "exposure")], "CROSSCLASS": "bydesk",
                 "DFLTDATE": 23450.0}
        call("SetProjectInfo", 1, qorclient.dumps([(n, given.get(n, v))
                                                    for n, v in call("NewProjectInfo")]))
        call("SaveEnvironmentAs", "")
        risk.delete()
        client.close()
    finally:
        os.chdir(old)


class Definitions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.book = tempfile.mkdtemp(prefix="definitions-book-")
        make_book(cls.book)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.book, True)

    def session(self):
        """A fresh server in a copy of the book, BOOKENV open and its project run once."""
        folder = tempfile.mkdtemp(prefix="definitions-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copytree(self.book, folder, dirs_exist_ok=True)
        old = os.getcwd()
        os.chdir(folder)
        self.addCleanup(os.chdir, old)
        s = Session(self, folder)
        s.ok("OpenEnvironment", "BOOKENV")
        s.run()
        return s

    def test_a_refused_instrument_type_leaves_the_session_and_environment_as_they_were(self):
        s = self.session()
        types = s.ok("GetTransactionTypesList")
        bond = s.ok("GetTransactionType", "bond")
        cases = [
            # what, definition, a tag its message carries
            ("a variable that does not exist", insttype("poison", ["holding", "nosuch"]),
             None),
            ("a replacement naming a variable that does not exist",
             insttype("bond", BOND_VARIABLES + ["nosuch"]), None),
            ("a method of no kind a type takes",
             insttype("nokind", ["holding"], [("NOSUCH", [("DESC", "Other"),
                                                          ("FUNCTION", "bondprc")])]),
             "598/3093"),
            ("a replacement with a method of no kind",
             insttype("bond", BOND_VARIABLES, [("NOSUCH", [("DESC", "Other"),
                                                           ("FUNCTION", "bondprc")])]),
             "598/3093"),
            ("a name longer than 32", insttype("T" * 40, ["holding"]), "690/53"),
        ]
        for what, definition, tag in cases:
            with self.subTest(what):
                message = s.refused("SetCatalogEntryInfo", "setTransactionType", definition)
                if tag:
                    self.assertIn(tag, tags(message), message)
                self.assertEqual(s.ok("GetTransactionTypesList"), types)
                self.assertEqual(s.ok("GetTransactionType", "bond"), bond)
                # The session still runs its project.
                s.run()
        # Nothing of it was stored: another server finds the environment as it was.
        s.ok("SaveEnvironmentAs", "")
        again = Session(self, s.folder)
        again.ok("OpenEnvironment", "BOOKENV")
        self.assertEqual(again.ok("GetTransactionTypesList"), types)
        self.assertEqual(again.ok("GetTransactionType", "bond"), bond)
        again.run()

    def test_an_action_kind_comes_from_its_name_not_its_description(self):
        s = self.session()
        s.ok("SetCatalogEntryInfo", "setTransactionType",
             insttype("bond2", BOND_VARIABLES,
                      [("PRICE", [("DESC", "Annual coupon pricing"),
                                  ("FUNCTION", "bondprc")])]))
        actions = s.ok("GetTransactionType", "bond2").get("ACTIONS")
        self.assertEqual([n for n, _ in actions], ["PRICE"])
        self.assertEqual(actions.get("PRICE").get("FUNCTION"), "bondprc")

    def test_refused_replacements_keep_the_object_that_was(self):
        s = self.session()
        project = dict(s.ok("GetProjectInfo", "daily"))
        project_list = s.ok("GetProjectInfo", "daily")
        cases = [
            # Set method, its arguments with a fault, the Get method and name that show the
            # object as it stood
            ("SetTdataInfo", (1, doc(("OBJTYPE", "TDATA"), ("NAME", "bonds"),
                                     ("FORMAT", "Simple"), ("CLASSNAME", "bond"),
                                     ("MEMNAME", "bonds"),
                                     ("VARIABLES", [(None, [("NAME", "nosuch"),
                                                            ("VARNAME", "x")])]))),
             "GetTdataInfo", "bonds"),
            ("SetInputdsInfo", (1, doc(("OBJTYPE", "INPUTDS"), ("NAME", "today"),
                                       ("TYPE", "Current"), ("MEMNAME", "market"),
                                       ("VARIABLES", [(None, [("NAME", "nosuch"),
                                                              ("VARNAME", "x")])]))),
             "GetInputdsInfo", "today"),
            ("SetAnalysisInfo", (1, doc(("OBJTYPE", "ANALYSIS"), ("NAME", "exposure"),
                                        ("TYPE", "No Such Analysis"), ("DETAILS", []))),
             "GetAnalysisInfo", "exposure"),
            ("SetProjectInfo", (1, qorclient.dumps(
                [(n, [(None, "nosuch")] if n == "ANALYSIS" else v) for n, v in project_list])),
             "GetProjectInfo", "daily"),
            ("SetVariable", (qorclient.dumps(
                [(n, "No Such Type" if n == "TYPE" else v)
                 for n, v in s.ok("GetVariable", "coupon")]),),
             "GetVariable", "coupon"),
        ]
        def shown(items):  # the object's items (PROPERTIES and VERSION tell how it was stored)
            return [(n, v) for n, v in items if n not in ("PROPERTIES", "VERSION")]

        for method, args, get, name in cases:
            with self.subTest(method):
                before = shown(s.ok(get, name))
                s.refused(method, *args)
                self.assertEqual(shown(s.ok(get, name)), before)
                s.run()
        self.assertEqual(dict(s.ok("GetProjectInfo", "daily")), project)

    def test_the_documented_variable_template_logs_no_error(self):
        s = self.session()
        given = {"KIND": "Instrument", "ROLE": "Instrument Attribute", "NAME": "notional",
                 "TYPE": "Numeric", "LENGTH": 8.0}
        template = s.ok("NewVariable")
        a = s.call("SetVariable", qorclient.dumps([(n, given.get(n, v)) for n, v in template]),
                   log=True)
        self.assertEqual(a.document.get("status"), 0.0, a.document.get("message"))
        errors = [line for line in a.log.splitlines() if line.startswith(("ERROR", "WARNING"))]
        self.assertEqual(errors, [])
        self.assertEqual(s.ok("GetVariable", "notional").get("TYPE"), "Numeric")

    def test_reserved_names_and_a_clients_new_of_methods(self):
        folder = tempfile.mkdtemp(prefix="definitions-")
        self.addCleanup(shutil.rmtree, folder, True)
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        lm = client.new("ListMethods")
        os.chdir(folder)
        self.addCleanup(os.chdir, os.path.dirname(folder))
        self.assertEqual(lm.call("rsoenvn", doc(("NAME", "E1"))).document.get("status"), 0.0)
        for name, status in [("InstType", 1.0), ("notreserved", 0.0)]:
            with self.subTest(name):
                a = lm.call("rsovarc", name)
                self.assertEqual((a.status, a.rc), (0, 0), a.message)
                self.assertEqual(a.document.get("status"), status)
                self.assertEqual(a.document.get("message") or "", "")
        # A class that only another instance makes: New is refused (status 2) and says why.
        a = client.request(cls="Methods", method="New")
        self.assertEqual((a.status, a.rc), (2, None), a.message)
        self.assertIn("690/47", tags(a.message))
        self.assertEqual(client.request(cls="Server", method="Instances").text.split(),
                         [lm.id, "ListMethods"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
