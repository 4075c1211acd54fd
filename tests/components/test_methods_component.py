"""The Methods component through qor serve, as a client drives it: instances made by a Risk
instance's GetMethodsInterface over the environment of methods_fixture.qor, the method
documents they answer and read, and the instance ending with its Risk instance. Standard
library only.
Usage: test_methods_component.py QOR CLIENT_DIR COMPONENT_TEST_DIR"""

import sys
import unittest
import xml.etree.ElementTree as ET

QOR = sys.argv[1]
sys.path.insert(0, sys.argv[2])
sys.path.insert(0, sys.argv[3])
HERE = sys.argv[3]
import qorclient  # noqa: E402
from methods_env import MethodsEnvironment  # noqa: E402
from risk_calls import Calls  # noqa: E402

TIMEOUT = 240
EMPTY_TAIL = "<parsemsg></parsemsg><errormsg></errormsg></method>"


def document(name, source, kind=None, description=None):
    attrs = ' name="%s"' % name
    if kind is not None:
        attrs += ' kind="%s"' % kind
    if description is not None:
        attrs += ' description="%s"' % description
    return "<method%s><qorcode><![CDATA[%s]]></qorcode></method>" % (attrs, source)


class MethodsComponent(MethodsEnvironment, Calls, unittest.TestCase):
    QOR, HERE, TIMEOUT = QOR, HERE, TIMEOUT

    def setUp(self):
        profile = self.enter_copy("mthcomp_")
        self.client = qorclient.Client(
            command=[QOR, "serve", "-set", "QORUSER", profile],
            timeout=TIMEOUT)
        self.addCleanup(self.client.close)
        self.risk = self.client.new("Risk")
        self.call_ok(self.risk, "OpenEnvironment", "MTH")

    def methods(self):
        a = self.risk.call("GetMethodsInterface")
        self.assertEqual((a.status, a.rc), (0, 0), a.message)
        return qorclient.Instance(self.client, a.text)

    def doc(self, m, method, *args):
        a = m.call(method, *args)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        return a.text

    def test_two_instances_share_the_run_context_and_the_example_document(self):
        m1, m2 = self.methods(), self.methods()
        self.assertNotEqual(m1.id, m2.id)
        self.assertEqual(self.doc(m1, "NewEntry", "M1", "P", "d"),
                         '<method name="M1" kind="P" description="d" isEditable="true">'
                         '<qorcode></qorcode><syntax valid="true"/>' + EMPTY_TAIL)
        self.assertIn('name="M1" kind="P"', self.doc(m2, "GetEntry", "M1"))
        self.assertEqual(self.doc(m1, "CheckEntry", document("M1", "_value_ = spot * 2;\n")),
                         '<method name="M1" kind="P" description="d" isEditable="true">'
                         '<qorcode><![CDATA[_value_ = spot * 2;\n]]></qorcode>'
                         '<syntax valid="true"/>' + EMPTY_TAIL)
        got = self.doc(m2, "GetEntry", "M1")
        self.assertIn("<![CDATA[_value_ = spot * 2;\n]]>", got)
        self.assertIn('<syntax valid="true"/><parsemsg></parsemsg>', got)

    def test_lines_syntax_and_improper_documents(self):
        m = self.methods()
        self.doc(m, "NewEntry", "M1", "P", "d")
        for source in ("_value_ = 1;\nx = 2;\ny = 3;", "_value_ = 1;\nx = 2;\ny = 3;\n"):
            got = ET.fromstring(self.doc(m, "CheckEntry", document("M1", source)))
            self.assertEqual(got.find("qorcode").text, "_value_ = 1;\nx = 2;\ny = 3;\n", source)
        got = ET.fromstring(self.doc(m, "CheckEntry", document("M1", "_value_ = = 2;\n")))
        self.assertEqual(got.find("syntax").get("valid"), "false")
        self.assertIn("syntax error", got.find("parsemsg").text)
        got = ET.fromstring(self.doc(m, "CheckEntry", '<method name="M1"><qorcode>'))
        self.assertTrue(got.find("errormsg").text.startswith("Improper XML code: "),
                        got.find("errormsg").text)
        # Every parse writes the document's element tree to the log.
        a = m.call("CheckEntry", document("M1", "_value_ = 4;"), log=True)
        self.assertIn("<method name='M1'>\n <qorcode>\n  _value_ = 4;\n </qorcode>\n</method>",
                      a.log)
        # An empty document answers the state as it is.
        self.assertEqual(ET.fromstring(self.doc(m, "CheckEntry", "")).get("name"), "M1")
        # Two qorcode elements: the last one's text is the source.
        two = ('<method name="M1"><qorcode>a = 1;</qorcode>'
               '<qorcode>_value_ = 9;</qorcode></method>')
        self.assertEqual(ET.fromstring(self.doc(m, "CheckEntry", two)).find("qorcode").text,
                         "_value_ = 9;\n")

    def test_unknown_names_and_lengths(self):
        m = self.methods()
        self.assertEqual(self.doc(m, "DeleteEntry", "nosuch"),
                         '<method name="" kind="N" description="" isEditable="true">'
                         '<qorcode></qorcode><syntax valid="true"/>' + EMPTY_TAIL)
        got = ET.fromstring(self.doc(m, "GetEntry", "nosuch"))
        self.assertIn("Unable to find method nosuch.", got.find("errormsg").text)
        self.assertIsNone(got.find("qorcode").text)
        got = ET.fromstring(self.doc(m, "NewEntry", "M2", "", "x" * 50))
        self.assertEqual((got.get("description"), got.get("kind")), ("x" * 40, ""))
        got = ET.fromstring(self.doc(m, "CheckEntry", '<method name="%s" description="%s">'
                                     '<qorcode>y = 1;</qorcode></method>' % ("N" * 40, "e" * 50)))
        self.assertEqual((got.get("name"), got.get("description")), ("N" * 31, "e" * 39))
        got = ET.fromstring(self.doc(m, "NewEntry", "L" * 40, "P", "d"))
        self.assertEqual(got.get("name"), "L" * 32)

    def test_markup_round_trips(self):
        m = self.methods()
        self.doc(m, "NewEntry", "M1", "P", 'a & <b> "q"')
        source = '_value_ = 1; s = "]]>" || "<&";\n'
        written = self.doc(m, "CheckEntry",
                           '<method name="M1" description="a &amp; &lt;b&gt; &quot;q&quot;">'
                           '<qorcode><![CDATA[_value_ = 1; s = "]]]]><![CDATA[>" || "<&";\n]]>'
                           '</qorcode></method>')
        got = ET.fromstring(written)
        self.assertEqual((got.get("description"), got.find("qorcode").text),
                         ('a & <b> "q"', source))
        again = ET.fromstring(self.doc(m, "CheckEntry", written))
        self.assertEqual(again.find("qorcode").text, source)

    def test_other_environment_refusals_and_end_with_risk(self):
        m = self.methods()
        got = ET.fromstring(self.doc(m, "CheckMethodQAX", "NOSUCHENV", ""))
        self.assertIn("Failed to open the environment NOSUCHENV.", got.find("errormsg").text)
        self.doc(m, "CheckMethodQAX", "MTH2", "")
        self.assertEqual(dict(self.call_ok(self.risk, "GetEnvInfo"))["NAME"], "MTH2")
        # A client cannot make a Methods instance: its New is a refused request.
        a = self.client.request(cls="Methods", method="New")
        self.assertEqual((a.status, a.rc), (2, None), a.message)
        self.assertTrue(a.message.startswith("[690/47] "), a.message)
        self.risk.delete()
        a = m.call("GetEntry", "M1")
        self.assertEqual((a.rc, a.text), (8, ""))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
