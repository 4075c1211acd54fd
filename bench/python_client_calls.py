"""Times Echo calls of the Python client on an instance of a running server.
Usage: python_client_calls.py CLIENT_DIR SOCKET INSTANCE CALLS
Prints the answer of the last call, the median microseconds of one call and "us"."""

import statistics
import sys
import time

sys.path.insert(0, sys.argv[1])
import qorclient  # noqa: E402

client = qorclient.Client(socket_path=sys.argv[2])
instance = qorclient.Instance(client, sys.argv[3])
times = []
answer = None
for _ in range(int(sys.argv[4])):
    t0 = time.perf_counter()
    answer = instance.call("Echo", "x")
    times.append(time.perf_counter() - t0)
client.close()
if answer is None or answer.rc != 0:
    sys.exit(1)
print(answer.text, "%.2f" % (statistics.median(times) * 1e6), "us")
