#!/usr/bin/env python3
"""Builds the cube of tests/programs/olap_cube.qor and checks it with SQLite against a group-by
of the program's own detail rows.

Usage: check_olap_cube.py QOR PROGRAMS_DIR
1. olap_cube.qor runs in a fresh directory (metadata root beside it): every aggregation of the
   cube must hold the sums by region, and by region and desk, of the detail rows; the levels are
   sorted; the cube is registered in its OLAP schema.
2. olap_cube_errors.qor runs in the same directory: each of its steps fails, and the cube file
   is byte for byte what it was.
3. olap_cube.next deletes the cube: its file and its registration are gone.
Exit 0 when all holds, 1 otherwise.
"""
import os
import sqlite3
import subprocess
import sys
import tempfile

SCHEMA = "QORMain - Olap Schema"


def detail_rows(program):
    rows, inside = [], False
    with open(program) as f:
        for line in f:
            text = line.strip()
            if text.lower() == "datalines;":
                inside = True
            elif inside and text == ";":
                break
            elif inside:
                region, desk, value, pnl = text.split()
                rows.append((region, desk, float(value), None if pnl == "." else float(pnl)))
    return rows


def sums(rows, key):
    """The group-by of the rows: SQL's SUM, which skips missing values (NULL when all are)."""
    out = {}
    for r in rows:
        k = key(r)
        v, p = out.get(k, (None, None))
        v = r[2] if v is None else v + r[2]
        if r[3] is not None:
            p = r[3] if p is None else p + r[3]
        out[k] = (v, p)
    return out


def run(qor, program, cwd, env):
    return subprocess.run([qor, "--generic", program], cwd=cwd, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def main():
    qor, programs = (os.path.abspath(a) for a in sys.argv[1:3])
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        files = os.path.join(tmp, "files")
        os.mkdir(files)
        env = dict(os.environ, QORMETA=os.path.join(tmp, "metadata"))
        first = run(qor, os.path.join(programs, "olap_cube.qor"), files, env)
        check(first.returncode == 0, "olap_cube.qor ended with %d:\n%s" % (first.returncode, first.stderr))
        cube_path = os.path.join(files, "olapc.qor7bolp")
        if not os.path.exists(cube_path):
            print("no cube file written\n" + first.stderr)
            return 1
        rows = detail_rows(os.path.join(programs, "olap_cube.qor"))
        by_region = sums(rows, lambda r: (r[0],))
        by_desk = sums(rows, lambda r: (r[0], r[1]))
        expected = {
            ("TOP", "REGION"): {("+",) + k: v for k, v in by_region.items()},
            ("TOP", "REGION", "DESK"): {("+",) + k: v for k, v in by_desk.items()},
        }
        # The super-aggregation view: both crossings, the region rows with an empty desk.
        expected["_s"] = dict(expected[("TOP", "REGION", "DESK")])
        expected["_s"].update({("+", k[0], ""): v for k, v in by_region.items()})

        db = sqlite3.connect(cube_path)
        aggregations = db.execute(
            "SELECT a.position, a.fact_table, a.source, group_concat(l.variable, ' ') FROM aggregation a "
            "JOIN aggregation_level l ON l.aggregation = a.position GROUP BY a.position "
            "ORDER BY a.position").fetchall()
        check(len(aggregations) == 3, "aggregations: %r" % (aggregations,))
        for position, fact, source, levels in aggregations:
            key = "_s" if source.endswith("_S") else tuple(levels.split())
            got = {}
            for row in db.execute('SELECT * FROM "%s"' % fact.replace('"', '""')):
                got[tuple(row[:-2])] = (row[-2], row[-1])
            want = expected.get(key)
            check(want is not None and got.keys() == want.keys(),
                  "aggregation %s (%s): rows %r, expected %r" % (position, source, sorted(got), sorted(want or {})))
            for k, (v, p) in (want or {}).items():
                gv, gp = got.get(k, (None, None))
                check(gv is not None and abs(gv - v) < 1e-9, "%s %r value %r, expected %r" % (source, k, gv, v))
                check((gp is None and p is None) or (gp is not None and p is not None and abs(gp - p) < 1e-9),
                      "%s %r pnl %r, expected %r" % (source, k, gp, p))
        levels = [r[0] for r in db.execute(
            "SELECT text_value FROM level WHERE variable = 'REGION' ORDER BY level_number")]
        check(levels == sorted({r[0] for r in rows}), "REGION levels %r" % levels)
        view = db.execute('SELECT count(*) FROM "REGION_DESK"').fetchone()[0]
        check(view == len(by_desk), "the hierarchy's view has %d rows, expected %d" % (view, len(by_desk)))
        drill = db.execute("SELECT count(*) FROM drillthrough").fetchone()[0]
        check(drill == len(rows), "drill-through rows %d, expected %d" % (drill, len(rows)))
        measures = db.execute("SELECT name, aggr_column, statistic FROM measure ORDER BY position").fetchall()
        check(measures == [("VALUE", "VALUE", "SUM"), ("PNL", "PNL", "SUM")], "measures %r" % measures)
        db.close()

        registry = os.path.join(tmp, "metadata", "schemas.sqlite")
        reg = sqlite3.connect(registry)
        registered = reg.execute("SELECT schema, cube, path FROM cube_registration").fetchall()
        reg.close()
        check(registered == [(SCHEMA, "OLAPC", os.path.realpath(cube_path))] or
              registered == [(SCHEMA, "OLAPC", cube_path)], "registry %r" % registered)
        check(os.path.isdir(os.path.join(tmp, "metadata", "libraries", "lib1")), "no metadata library lib1")

        with open(cube_path, "rb") as f:
            before = f.read()
        errors = run(qor, os.path.join(programs, "olap_cube_errors.qor"), files, env)
        check(errors.returncode != 0, "olap_cube_errors.qor succeeded")
        with open(cube_path, "rb") as f:
            check(f.read() == before, "the failed steps changed the cube file")

        second = run(qor, os.path.join(programs, "olap_cube.next"), files, env)
        check(second.returncode == 0, "olap_cube.next ended with %d:\n%s" % (second.returncode, second.stderr))
        check(not os.path.exists(cube_path), "the deleted cube's file is still there")
        reg = sqlite3.connect(registry)
        left = reg.execute("SELECT count(*) FROM cube_registration").fetchone()[0]
        reg.close()
        check(left == 0, "%d registrations left after the delete" % left)

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
