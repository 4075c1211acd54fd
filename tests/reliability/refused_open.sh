#!/usr/bin/env bash
# An environment whose mitigation document is refused cannot be opened, and that ends the step:
# the RUNPROJECT after the ENVIRONMENT statement is not run and leaves no result. The
# environment is made and saved by one qor process, its stored document is damaged (a closing
# tag changed, so the document no longer parses), and a fresh qor process opens it.
# Usage: refused_open.sh QOR DIR (DIR holds refused_setup.qor and refused_open.qor).
set -u
qor=$1
dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
"$qor" --generic -log setup.log "$dir/refused_setup.qor" > /dev/null 2>&1 ||
  { cat setup.log; fail "the environment cannot be made"; }
python3 - << 'PY' || fail "the mitigation document cannot be damaged"
import sqlite3
db = sqlite3.connect("mitenv.qor7bcat")
payload = db.execute(
    "select payload from entries where name = 'RSKMITIGATIONCON'").fetchone()[0]
assert payload.count(b"</mitcon>") == 1
db.execute("update entries set payload = ?, checksum = NULL where name = 'RSKMITIGATIONCON'",
           (payload.replace(b"</mitcon>", b"</mitcox>"),))
db.commit()
PY
before=$(ls -R mitenv)
"$qor" --generic -events events -log log "$dir/refused_open.qor" > /dev/null 2>&1
status=$?
[ "$status" = 0 ] && { cat log; fail "the step ends with status 0"; }
grep -q '^670/1014' events || { cat log; fail "the open is not reported as failed"; }
grep -q '^598/507' events || { cat log; fail "the end of the step is not reported"; }
[ -e mitenv/book ] && fail "RUNPROJECT ran after the failed open: mitenv/book was written"
[ "$(ls -R mitenv)" = "$before" ] || fail "the environment's folder changed"
echo "refused_open: 0 failed"
