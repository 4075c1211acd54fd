#!/usr/bin/env bash
# The compiled-subroutine editor end to end, each step in a fresh qor process over one QORUSER
# library: a package names the entry DISC; the editor, driven by a screen script, types the
# subroutine, checks it and saves it through the save dialog (its events and message line
# compared with the golden files); a program then calls DISC through the package over the
# reference cash flows and must match numpy's cf * exp(-r * t) to 1e-12.
# Usage: cmpsub_end_to_end.sh QOR SOURCE_DIR OUT_DIR
set -u
qor=$1; src=$2; out=$3
here=$src/tests/editors
mkdir -p "$out"
work=$(mktemp -d "$out/cmpsub.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$src/tests/reference/cmpsub_discount.csv" .
qor() { "$qor" --generic -set QORUSER "$work" "$@"; }
status=0
if ! qor -log package.log "$here/cmpsub_package.qor" > package.lst; then
  echo "the package step failed"; cat package.log; exit 1
fi
qor -log edit.log -events edit.events --script "$here/cmpsub_disc.script" \
  edit cmpsub QORUSER.SUBS.NEWDISC --mode N > edit.out 2> edit.err
rc=$?
if [ "$rc" != 0 ]; then echo "qor edit ended with status $rc"; cat edit.log edit.err; status=1; fi
if ! diff -u "$here/cmpsub_disc.events" edit.events; then echo "editor events differ"; status=1; fi
if ! diff -u "$here/cmpsub_disc.err" edit.err; then echo "message line differs"; status=1; fi
qor -log use.log "$here/cmpsub_discount.qor" > use.lst
rc=$?
if [ "$rc" != 0 ] || ! grep -q "^CMPSUB DISCOUNT MATCHES THE REFERENCE" use.log; then
  echo "the program calling DISC did not match the reference (status $rc)"; cat use.log
  status=1
fi
# The entry opens again with the saved text: its stored source, line for line.
qor edit cmpsub QORUSER.SUBS.DISC --source > source.out 2> /dev/null
if ! diff -u <(grep '^cmd I' "$here/cmpsub_disc.script" | sed 's/^cmd I [0-9]* //') source.out; then
  echo "the stored source differs from the typed text"; status=1
fi
# The catalog operations through the command: each result is note 421/7, status 0 for 0 and 1.
op() {  # op EXPECTED_RESULT EXPECTED_STATUS ARGS...
  local want=$1 want_rc=$2; shift 2
  qor -events op.events -log op.log edit cmpsub "$@" > /dev/null 2>&1
  local rc=$? got
  got=$(sed -n 's|^421/7 \[.*\] \[\(.*\)\]$|\1|p' op.events)
  if [ "$got" != "$want" ] || [ "$rc" != "$want_rc" ]; then
    echo "qor edit cmpsub $*: result $got status $rc, expected $want and $want_rc"; status=1
  fi
}
op 1 0 QORUSER.SUBS.DISC --exists
op 0 0 QORUSER.SUBS.COPY1 --exists
op 0 0 QORUSER.SUBS.DISC --copy QORUSER.SUBS.COPY1
op -6 1 QORUSER.SUBS.DISC --copy QORUSER.SUBS.COPY1
op 0 0 QORUSER.SUBS.DISC --copy QORUSER.SUBS.COPY1 --replace
op 0 0 QORUSER.SUBS.COPY1 --rename COPY2
op -4 1 QORUSER.SUBS.COPY2 --rename DISC
op 0 0 QORUSER.SUBS.COPY2 --delete
op -3 1 QORUSER.SUBS.COPY2 --delete
op -998 1 QORUSER.SUBS.1BAD --exists
op 0 0 QORUSER.SUBS.DISC --mode C
[ "$status" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $status
