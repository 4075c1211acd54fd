"""Times Echo calls of the Python client whose one argument is a large text, on an instance of
a running server: the request goes out, the answer (RESULT holds the text again) comes back and
is read. Usage: python_client_large.py CLIENT_DIR SOCKET INSTANCE BYTES CALLS
Prints "same" when every answer gave back the text (RESULT and the argument), the median and
the longest seconds of one call, and "s"."""

import statistics
import sys
import time

sys.path.insert(0, sys.argv[1])
import qorclient  # noqa: E402

client = qorclient.Client(socket_path=sys.argv[2])
instance = qorclient.Instance(client, sys.argv[3])
text = "x" * int(sys.argv[4])
times = []
same = True
for _ in range(int(sys.argv[5])):
    t0 = time.perf_counter()
    answer = instance.call("Echo", text)
    times.append(time.perf_counter() - t0)
    same = same and answer.rc == 0 and answer.text == text and answer.arguments == [text]
client.close()
print("same" if same else "differs", "%.4f" % statistics.median(times), "%.4f" % max(times), "s")
