# The comparison the split-run program tests share: the rows that a program wrote for its
# whole run and for its merged runs (one text file per run and data set, every column as
# name=value with numbers at full precision, see the split_sim_*.next programs) must agree
# cell by cell, and the whole run must have produced statistics (no empty comparison).
import os


def rows(files, name):
    path = os.path.join(files, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def cells(line):
    # name=value pairs; a character value may hold blanks, so a pair runs to the next name=.
    out, key, value = [], None, []
    for word in line.split(" "):
        if "=" in word and word.split("=", 1)[0].replace("_", "").isalnum():
            if key is not None:
                out.append((key, " ".join(value)))
            key, rest = word.split("=", 1)
            value = [rest]
        elif key is not None:
            value.append(word)
    if key is not None:
        out.append((key, " ".join(value)))
    return out


def same_value(a, b, rel):
    """Two cells hold the same value: the same text, or with rel > 0 two numbers that differ by
    at most rel of the larger (sums added in another order)."""
    if a == b:
        return True
    if rel <= 0:
        return False
    try:
        x, y = float(a), float(b)
    except ValueError:
        return False
    return abs(x - y) <= rel * max(abs(x), abs(y))


def compare(files, datasets, merged, expect, whole="whole", rel=0.0):
    """datasets: data set names; merged: the merged runs' names; expect(name, rows) returns a
    list of failures of the whole run's own rows (for instance statistics that must exist);
    whole: the name of the run done whole; rel: the relative difference allowed between two
    numbers (0: none)."""
    failures = []
    whole_name = whole
    for ds in datasets:
        whole = rows(files, "%s_%s.txt" % (whole_name, ds))
        if not whole:
            failures.append("whole run wrote no %s rows" % ds)
            continue
        failures += expect(ds, whole)
        for run in merged:
            other = rows(files, "%s_%s.txt" % (run, ds))
            if other is None:
                failures.append("%s wrote no %s" % (run, ds))
                continue
            if len(other) != len(whole):
                failures.append("%s %s: %d rows, the whole run %d" % (run, ds, len(other), len(whole)))
                continue
            for i, (a, b) in enumerate(zip(whole, other)):
                ca, cb = cells(a), cells(b)
                if ca == cb:
                    continue
                diff = [(k, v, w) for (k, v), (_, w) in zip(ca, cb) if not same_value(v, w, rel)]
                if diff or [k for k, _ in ca] != [k for k, _ in cb]:
                    failures.append("%s %s row %d: %s" % (run, ds, i + 1,
                                                          diff[:4] or "columns differ"))
    return failures

