#!/usr/bin/env bash
# The model editor through qor edit model, each step in a fresh qor process over one QORUSER
# library: a program stores the data and model M1; the fit of mode F; the catalog operations
# as a table of results; the mapping onto new names (and a map file with a malformed line,
# which writes nothing).
# Usage: model_end_to_end.sh QOR SOURCE_DIR OUT_DIR
set -u
qor=$1; src=$2; out=$3
here=$src/tests/editors
mkdir -p "$out"
work=$(mktemp -d "$out/model.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
qor() { "$qor" --generic -set QORUSER "$work" "$@"; }
status=0
if ! qor -log setup.log "$here/model_setup.qor" > setup.lst; then
  echo "the setup program failed"; cat setup.log; exit 1
fi
# op EXPECTED_RESULT EXPECTED_STATUS ARGS...: the result is note 421/7.
op() {
  local want=$1 want_rc=$2; shift 2
  qor -events op.events -log op.log edit model "$@" > op.out 2> op.err
  local rc=$? got
  got=$(sed -n 's|^421/7 \[.*\] \[\(.*\)\]$|\1|p' op.events)
  if [ "$got" != "$want" ] || [ "$rc" != "$want_rc" ]; then
    echo "qor edit model $*: result $got status $rc, expected $want and $want_rc"; cat op.log
    status=1
  fi
}
op 0 0 QORUSER.MODELS.M1 --mode F
grep -q "was fitted" op.err || { echo "the fit's message line: $(cat op.err)"; status=1; }
op 0 0 QORUSER.MODELS.M1.MODPARMS --mode C
op 1 0 QORUSER.MODELS.M1 --exists
op 0 0 QORUSER.MODELS.COPY1 --exists
op 0 0 QORUSER.MODELS.M1 --copy QORUSER.MODELS.COPY1
op -6 1 QORUSER.MODELS.M1 --copy QORUSER.MODELS.COPY1
op 0 0 QORUSER.MODELS.M1 --copy QORUSER.MODELS.COPY1 --replace
op 0 0 QORUSER.MODELS.COPY1 --rename COPY2
op -4 1 QORUSER.MODELS.COPY2 --rename M1
op 0 0 QORUSER.MODELS.COPY2 --delete
op -3 1 QORUSER.MODELS.COPY2 --delete
op -998 1 QORUSER.MODELS.1BAD --exists
# The mapping: Y and X get new names; the result counts the role items with an old name.
printf 'y ynew\n\nx XNEW\n' > map.txt
op 2 0 QORUSER.MODELS.M1 --map map.txt --to QORUSER.MODELS.M2 --data DATA=QORUSER.OTHER
qor edit model QORUSER.MODELS.M2 --source > m2.source 2> /dev/null
if ! grep -q "ynew = a + b \* XNEW;" m2.source; then
  echo "the mapped source: $(cat m2.source)"; status=1
fi
# A malformed line: refused with its line number, and nothing is written.
printf 'y ynew\nx\n' > bad.txt
op -998 1 QORUSER.MODELS.M1 --map bad.txt --to QORUSER.MODELS.M3
grep -q "^598/8701 \[2\]" op.events || { echo "no 598/8701 for line 2"; cat op.events; status=1; }
op 0 0 QORUSER.MODELS.M3 --exists
[ "$status" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $status
