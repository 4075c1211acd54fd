"""The Risk component's object methods driven through qor serve as a client drives them: the
object-family steps over time grids, statistics sets, parameter matrices, price rate sets and
cross-classifications, the risk-factor categories, parameter data sources, currencies and market
data sets. What one server stores is reopened by another server process and printed by a fresh
qor program. Standard library only. Usage: test_risk_objects.py QOR CLIENT_DIR GOLDEN_DIR"""

import os
import sqlite3
import sys
import unittest

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
GOLDEN = sys.argv[3]
import qorclient  # noqa: E402
from risk_calls import Calls, names, own_message, request, result_list  # noqa: E402

TIMEOUT = 240

# The environment the tests start from: parameter data sources over a data set with _NAME_,
# X, Y, Z and _TYPE_ and one without _NAME_, a time series source named by a path, exchange
# rates of one pair with and without a spot variable, a curve, a category, a linear
# transformation and a time grid.
SETUP = """
libname envlib '.';
data envlib.pmdata;
  length _name_ $8 x 8 y 8 z $4 _type_ $8;
  input _name_ $ x y z $ _type_ $;
  datalines;
ROW1 1 2 a PATTERN
ROW2 3 4 b MEAN
ROW3 5 6 c PATTERN
;
data envlib.nonames;
  x = 1; y = 2;
run;
data envlib.notype;
  length _name_ $8;
  input _name_ $ x;
  datalines;
R1 1
R2 2
;
proc rada;
  environment new=envlib.mkt desc='Market';
  setoptions noenvcopy;
  declare rfvars=(eurusd num fx currency=USD fromcur=EUR,
                  eurusd2 num fx currency=USD fromcur=EUR,
                  usdspot num fx_spot currency=USD fromcur=EUR,
                  gbpjpy num fx currency=JPY fromcur=GBP,
                  eur3m num ir currency=EUR maturity=3 month category=rates);
  array fxcurve fx elements=eurusd eurusd2 currency=USD fromcur=EUR;
  marketdata pm desc='Parameters' file=pmdata type=parameters;
  marketdata lt file=pmdata type=transform;
  marketdata nn file=nonames type=parameters;
  marketdata ltn file=notype type=transform;
  marketdata broken file=nonames type=parameters;
  marketdata hist file='/market/history/rates.qor7bdat' type=timeseries interval=weekday;
  parameter pmlt cols=(x y) rows=(ROW1) data=lt lintrans;
  timegrid gbase (1 year);
  environment save;
run;
"""


class Family:
    """One object kind as a client sees it: its methods, a definition and its texts."""

    def __init__(self, kind, objtype, get, set_, delete, list_, template, template_items,
                 items, not_found, no_name, set_passes=(), delete_answers=True,
                 set_answers=True, loaded_at_open=False):
        self.kind, self.objtype = kind, objtype
        self.get, self.set, self.delete, self.list = get, set_, delete, list_
        self.template, self.template_items = template, template_items
        self.items, self.not_found, self.no_name = items, not_found, no_name
        self.set_passes = list(set_passes)
        self.delete_answers, self.set_answers = delete_answers, set_answers
        self.loaded_at_open = loaded_at_open

    def definition(self, name):
        return request(("OBJTYPE", self.objtype), ("NAME", name), *self.items)

    def set_args(self, xml):
        return self.set_passes + [xml]


FAMILIES = [
    Family("time grid", "TIMEGRID", "GetTimegridInfo", "SetTimegridInfo", "DeleteTimegrid",
           ("GetTimegridList",), "NewTimegridInfo", ["OBJTYPE", "NAME", "GRID"],
           [("GRID", [(None, [("NUMBER", 6.0), ("UNIT", "Month")]),
                      (None, [("NUMBER", 2.0), ("UNIT", "Year")])])],
           "Time grid NOSUCH cannot be found. Unsuccessful delete attempt.",
           "Time grid name not defined."),
    Family("statistics set", "TRANSTATS", "GetTransStatsInfo", "SetTransStatsInfo",
           "DeleteTransStats", ("GetTransStatsList",), "NewTransStatsInfo",
           ["OBJTYPE", "NAME", "DESC", "STATISTICS"],
           [("STATISTICS", [(None, [("STATNAME", "Sum"), ("NAME", "Holding"),
                                    ("OUTNAME", "TotalHolding")])])],
           "Portfolio statistics NOSUCH cannot be found.",
           "Portfolio statistics name not defined."),
    Family("parameter matrix", "PARAMETER", "GetParameterMatrixInfo", "SetParameterMatrixInfo",
           "DeleteParameterMatrix", ("GetParameterMatrixList", "l"), "NewParameterMatrixInfo",
           ["OBJTYPE", "NAME", "INPUTDS", "COLUMNS", "ROWS", "TRANSFORM"],
           [("INPUTDS", "pm"), ("TRANSFORM", 0.0), ("COLUMNS", [(None, "x"), (None, "y")]),
            ("ROWS", [(None, "ROW1"), (None, "ROW3")])],
           "ERROR: Parameter matrix NOSUCH cannot be found. Failed delete attempt.",
           "Parameter matrix name not defined.", delete_answers=False, set_answers=False,
           loaded_at_open=True),  # the matrix's variable is made when the environment opens
    Family("price rate set", "PRATESET", "GetPrsInfo", "SetPrsInfo", "DeletePrs",
           ("GetPrsList",), None, None, [("PRS", [("LINEARTRANS", "pmlt")])],
           "Pricing set NOSUCH cannot be found. Unsuccessful delete attempt.",
           "Price rate set name not defined.", set_passes=[1], delete_answers=False),
    Family("cross-classification", "CROSSCLASS", "GetCrossClassInfo", "SetCrossClassInfo",
           "DeleteCrossClass", ("GetCrossClassList",), None, None,
           [("HIERARCHIES", [(None, [(None, [("NAME", "InstType"), ("CROSS", 1.0)]),
                                     (None, [("NAME", "Currency"), ("CROSS", 0.0)])])])],
           "Cross class NOSUCH cannot be found. Unsuccessful delete attempt.",
           "Cross class name not defined.", set_passes=[1], delete_answers=False),
]


class RiskObjects(Calls, unittest.TestCase):
    def setUp(self):
        self.enter_directory("riskobj-")
        self.run_program(SETUP)

    def run_program(self, text):
        return self.run_qor(QOR, text, TIMEOUT)

    def risk(self, env="MKT"):
        client = qorclient.Client(command=[QOR, "serve"], timeout=TIMEOUT)
        self.addCleanup(client.close)
        r = client.new("Risk")
        self.call_ok(r, "OpenEnvironment", env)
        return r

    def test_family_steps_store_objects_that_another_process_reads(self):
        r = self.risk()
        loaded = {}
        for f in FAMILIES:
            with self.subTest(f.kind):
                if f.template:
                    self.assertEqual(names(self.call_ok(r, f.template)), f.template_items)
                for name in ("A1", "B1"):
                    answer = self.call_ok(r, f.set, *f.set_args(f.definition(name)))
                    self.assertEqual(answer is not None, f.set_answers)
                    if answer is not None:
                        self.assertEqual(answer.get("NAME"), name)
                # A loaded object's list is rebuilt from its engine record.
                info = self.call_ok(r, f.get, "A1")
                self.assertEqual((info.get("OBJTYPE"), info.get("NAME")), (f.objtype, "A1"))
                self.assertIsNone(info.get("VERSION"))
                loaded[f.kind] = names(info)
                for item, value in f.items:
                    self.assertIsNotNone(info.get(item), item)
                self.assertEqual(self.call_fails(r, f.set, *f.set_args(
                    request(("OBJTYPE", f.objtype), *f.items))), f.no_name)
                self.assertEqual(self.call_fails(r, f.delete, "NOSUCH"), f.not_found)
        grid = self.call_ok(r, "GetTimegridInfo", "A1").get("GRID")
        self.assertEqual([dict(e) for _, e in grid],
                         [{"NUMBER": 6.0, "UNIT": "Month"}, {"NUMBER": 2.0, "UNIT": "Year"}])
        stats = self.call_ok(r, "GetTransStatsInfo", "A1").get("STATISTICS")
        self.assertEqual(dict(stats[0][1]).get("OUTNAME"), "TotalHolding")
        pmx = self.call_ok(r, "GetParameterMatrixInfo", "A1")
        self.assertEqual((pmx.get("INPUTDS"), [v for _, v in pmx.get("ROWS")]),
                         ("pm", ["ROW1", "ROW3"]))
        self.assertEqual(self.call_ok(r, "GetPrsInfo", "A1").get("PRS"),
                         [("LINEARTRANS", "pmlt")])
        self.assertEqual(r.delete().rc, 0)

        # Another server: objects it has not loaded answer their saved lists, with the items
        # that the store added (the definition's PROPERTIES and VERSION).
        other = self.risk()
        for f in FAMILIES:
            with self.subTest(f.kind):
                saved = self.call_ok(other, f.get, "B1")
                self.assertEqual((saved.get("OBJTYPE"), saved.get("NAME")), (f.objtype, "B1"))
                self.assertEqual(saved.get("VERSION") is None, f.loaded_at_open, names(saved))
                self.assertEqual(saved.get("PROPERTIES") is None, f.loaded_at_open, names(saved))
                self.assertEqual([n for n in names(saved) if n not in ("PROPERTIES", "VERSION")],
                                 loaded[f.kind])
                answer = other.call(f.delete, "B1")
                self.assertEqual(answer.document.get("status"), 0.0, answer.document)
                self.assertEqual(result_list(answer) is not None, f.delete_answers)
                self.assertEqual(self.call_fails(other, f.get, "B1")[:6], "ERROR:")
                listed = [v for _, v in self.call_ok(other, *f.list)]
                self.assertIn("A1", listed)
                self.assertNotIn("B1", listed)
        self.assertEqual(other.delete().rc, 0)

        listing = self.run_program("""libname envlib '.';
proc rada;
  environment open=envlib.mkt;
  print timegrid=A1 statistics=A1 parameter=A1 rftrans=A1 crossclass=A1;
run;
""")
        with open(os.path.join(GOLDEN, "risk_objects.lst")) as f:
            self.assertEqual(listing, f.read())

    def test_a_failed_delete_is_reported_and_the_object_stays(self):
        r = self.risk()
        self.call_ok(r, "NewEnvironment", request(("NAME", "CHILD"), ("INHERIT", [(None, "MKT")])))
        self.call_ok(r, "SaveEnvironmentAs", "")
        self.assertIn("gbase", [v for _, v in self.call_ok(r, "GetTimegridList")])
        self.assertEqual(self.call_fails(r, "DeleteTimegrid", "gbase"),
                         "ERROR: Cannot delete time grid gbase.")
        self.assertEqual(self.call_fails(r, "DeleteParameterMatrix", "pmlt"),
                         "ERROR: Cannot delete parameter matrix pmlt.")
        self.assertEqual(r.delete().rc, 0)
        other = self.risk("CHILD")
        self.assertIn("gbase", [v for _, v in self.call_ok(other, "GetTimegridList")])
        self.assertEqual(self.call_ok(other, "GetParameterMatrixInfo", "pmlt").get("NAME"),
                         "pmlt")

    def test_failures_are_answered_in_the_document(self):
        r = self.risk()
        long_name = "G" * 300
        message = self.call_fails(r, "GetTimegridInfo", long_name)
        self.assertEqual(len(message), 199)
        self.assertTrue(message.startswith("ERROR: cannot find time grid GGG"))
        self.assertEqual(own_message(self.call_fails(r, "SetTimegridInfo", "not xml")),
                         "Invalid inputXML")
        self.assertEqual(self.call_fails(r, "GetPrsInfo", "NOSUCH"),
                         "ERROR: cannot find price rate set NOSUCH.")
        self.assertEqual(self.call_fails(r, "GetCrossClassInfo", "NOSUCH"),
                         "ERROR: cannot find cross class NOSUCH.")
        self.assertEqual(self.call_fails(r, "GetTransStatsInfo", "NOSUCH"),
                         "ERROR: cannot find portfolio stats NOSUCH.")
        self.assertEqual(self.call_fails(r, "GetParameterMatrixInfo", "NOSUCH"),
                         "ERROR: cannot find pmx NOSUCH.")
        # A definition that the engine refuses is not stored.
        bad = request(("OBJTYPE", "PARAMETER"), ("NAME", "BAD"), ("INPUTDS", "pm"),
                      ("COLUMNS", "not a list"), ("ROWS", []), ("TRANSFORM", 0.0))
        self.assertEqual(self.call_fails(r, "SetParameterMatrixInfo", bad),
                         "Error in setting pmx BAD.")

    def test_categories(self):
        r = self.risk()
        self.assertEqual(self.call_ok(r, "GetRFCategoriesList"),
                         [("CATEGORIES", [(None, "rates")])])
        self.assertEqual(self.call_ok(r, "SetRFCategoriesList", "not even xml"), [])

    def test_columns_and_rows_of_parameter_sources(self):
        r = self.risk()
        cases = [
            ("pm", None, ["x", "y"], ["ROW1", "ROW2", "ROW3"]),
            ("lt", 1.0, ["x", "y"], ["ROW1", "ROW3"]),  # only the PATTERN rows
            ("lt", 1.9, ["x", "y"], ["ROW1", "ROW3"]),  # truncated to 1
            ("nn", None, ["x", "y"], []),  # no _NAME_
            ("ltn", 1.0, ["x"], ["R1", "R2"]),  # no _TYPE_: every row
        ]
        for source, transform, columns, rows in cases:
            with self.subTest(source=source, transform=transform):
                items = [("INPUTDS", source)]
                if transform is not None:
                    items.append(("TRANSFORM", transform))
                answer = self.call_ok(r, "GetMatrixColumnsRows", request(*items))
                self.assertEqual(names(answer), ["COLUMNS", "ROWS"])
                self.assertEqual([v for _, v in answer.get("COLUMNS")], columns)
                self.assertEqual([v for _, v in answer.get("ROWS")], rows)
        # A parameter source is not a linear transformation: asked as one, it cannot be opened.
        self.assertEqual(self.call_fails(r, "GetMatrixColumnsRows",
                                         request(("INPUTDS", "pm"), ("TRANSFORM", 1.0))),
                         "ERROR: Cannot open data source pm.")
        self.call_ok(r, "SetParameterMatrixInfo", request(
            ("OBJTYPE", "PARAMETER"), ("NAME", "plain"), ("INPUTDS", "pm"),
            ("TRANSFORM", 0.0), ("COLUMNS", [(None, "x")]), ("ROWS", [(None, "ROW1")])))
        self.assertEqual([v for _, v in self.call_ok(r, "GetParameterMatrixList", "L")],
                         ["pmlt"])
        self.assertEqual([v for _, v in self.call_ok(r, "GetParameterMatrixList", "l")],
                         ["plain", "pmlt"])
        self.assertEqual([v for _, v in self.call_ok(r, "GetParameterMatrixList", "")],
                         ["plain", "pmlt"])

    def test_currency_display_is_chosen_and_saved(self):
        r = self.risk()
        shown = [v for _, v in self.call_ok(r, "GetCurrencyCodesList", "")]
        hidden = [v for _, v in self.call_ok(r, "GetCurrencyCodesList", "N")]
        every = [v for _, v in self.call_ok(r, "GetCurrencyCodesList", "A")]
        self.assertEqual([v for _, v in self.call_ok(r, "GetCurrencyCodesList", "n")], every)
        self.assertEqual(len(every), len(shown) + len(hidden))
        self.assertTrue(shown and hidden)
        euro = [v for v in shown if v.startswith("EUR ")]
        self.assertEqual(len(euro), 1)
        self.assertEqual(euro[0].rstrip(), "EUR Euro")
        info = self.call_ok(r, "GetCurrencyInfo", "EUR")
        self.assertEqual((names(info), info.get("CODE"), info.get("NAME").rstrip()),
                         (["OBJTYPE", "NAME", "CODE", "INDEX"], "EUR", "Euro"))
        self.assertEqual(self.call_fails(r, "GetCurrencyInfo", "XXX"),
                         "ERROR: Cannot find currency code: XXX.")

        self.call_ok(r, "SetCurrencyDisplay", "EUR", -1)
        self.assertIn(euro[0], [v for _, v in self.call_ok(r, "GetCurrencyCodesList", "N")])
        self.assertNotIn(euro[0], [v for _, v in self.call_ok(r, "GetCurrencyCodesList", "D")])
        self.assertEqual(self.call_fails(r, "SetCurrencyDisplay", "XXX", 1),
                         "ERROR: Cannot set display for currency XXX.")
        self.call_ok(r, "SetCurrencyList")
        saved_shown = self.call_ok(r, "GetCurrencyCodesList", "")
        self.assertEqual(r.delete().rc, 0)

        other = self.risk()
        self.assertEqual(self.call_ok(other, "GetCurrencyCodesList", ""), saved_shown)

    def test_market_data_sets(self):
        # The catalog entry of source broken cannot be read: it is registered, not loadable.
        with sqlite3.connect("mkt.qor7bcat") as db:
            db.execute("update entries set payload = x'00' where name = 'BROKEN'")
        r = self.risk()
        types = self.call_ok(r, "GetMktDsTypesList")
        self.assertEqual(types[0], ("TimeSeries", "Time Series"))
        self.assertIn(("Parameters", "Parameters"), types)
        self.assertEqual(len(types), 9)

        listed = [v for _, v in self.call_ok(r, "GetInputdsList")]
        self.assertEqual(sorted(listed), ["broken", "hist", "lt", "ltn", "nn", "pm"])

        grouped = self.call_ok(r, "GetInputdsByTypes", "")
        self.assertEqual(names(grouped), [label for _, label in types])
        self.assertEqual([v for _, v in grouped.get("Parameters")], ["nn", "pm"])
        self.assertEqual(grouped.get("Covariance"), [])
        self.assertEqual([v for _, v in grouped.get("Linear Transformation")], ["lt", "ltn"])
        self.assertIn('<L n="Covariance" xsi:nil="true"', r.call("GetInputdsByTypes", "").raw)

        self.assertEqual([v for _, v in self.call_ok(r, "GetInputdsByTypes", "Parameters")],
                         ["nn", "pm"])
        self.assertEqual(self.call_ok(r, "GetInputdsByTypes", "Covariance"), [])

        info = self.call_ok(r, "GetInputdsInfo", "hist")
        self.assertEqual((info.get("DATASET"), info.get("LOCATION")),
                         ("rates.qor7bdat", "/market/history/"))
        info = self.call_ok(r, "GetInputdsInfo", "pm")
        self.assertEqual((info.get("TYPE"), info.get("DATASET"), info.get("LOCATION")),
                         ("Parameters", "pmdata", ""))
        self.assertEqual(self.call_fails(r, "GetInputdsInfo", "nosuch"),
                         "Can't find input data nosuch.")
        self.assertEqual(self.call_fails(r, "GetInputdsInfo", "broken"),
                         "Error in creating list for input data broken.")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
