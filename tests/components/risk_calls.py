"""What the tests of the Risk component through qor serve share: request documents, the result
list of an answer and the checks of a call whose document says it succeeded or failed. The
client module (qorclient) must be importable before this one is imported."""

import qorclient


def request(*items):
    return qorclient.dumps(list(items))


def result_list(answer):
    """The result list of an answer document (its unnamed list), or None."""
    for name, value in answer.document:
        if name is None and isinstance(value, list):
            return value
    return None


def names(items):
    return [n for n, _ in items]


class Calls:
    """Checks for a unittest.TestCase that calls Risk methods."""

    def call_ok(self, risk, method, *args, **flags):
        """A call that ran and whose document says it succeeded; its result list."""
        a = risk.call(method, *args, **flags)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertEqual((a.document.get("status"), a.document.get("message") or ""),
                         (0.0, ""), (method, a.log[-3000:]))
        return result_list(a)

    def call_fails(self, risk, method, *args, **flags):
        """A call that ran and whose document says it failed; its message."""
        a = risk.call(method, *args, **flags)
        self.assertEqual((a.status, a.rc), (0, 0), (method, a.message))
        self.assertEqual(a.document.get("status"), 1.0, method)
        self.assertIsNone(result_list(a), method)
        return a.document.get("message")
