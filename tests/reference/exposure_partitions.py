#!/usr/bin/env python3
"""Reference partitions of 200 random mitigation links: the connected components of the
undirected graph whose edges are the links (ids compared upper-cased), computed with
scipy.sparse.csgraph.connected_components.

Writes exposure_partitions_links.csv (exposure, mitigant; some ids in lower case) and
exposure_partitions_components.csv (id, component) beside this script; the program test
tests/programs/credit_partitions_read carries the same values as data lines. Run with Debian's
python3 (python3-scipy)."""
import csv
import os

import numpy as np
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components

here = os.path.dirname(os.path.abspath(__file__))
rng = np.random.default_rng(20261215)
ids = ["I%03d" % i for i in range(1, 241)]
links = []
for _ in range(200):
    a, b = rng.choice(len(ids), size=2, replace=True)
    e, m = ids[a], ids[b]
    if rng.random() < 0.2:
        m = m.lower()
    links.append((e, m))

index = {name: i for i, name in enumerate(ids)}
rows = [index[e.upper()] for e, _ in links]
cols = [index[m.upper()] for _, m in links]
graph = coo_matrix((np.ones(len(links)), (rows, cols)), shape=(len(ids), len(ids)))
count, labels = connected_components(graph, directed=False)

with open(os.path.join(here, "exposure_partitions_links.csv"), "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["exposure", "mitigant"])
    w.writerows(links)
with open(os.path.join(here, "exposure_partitions_components.csv"), "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["id", "component"])
    for name in ids:
        w.writerow([name, int(labels[index[name]])])
print(count, "components")
