#!/usr/bin/env bash
# The action editor through qor edit action, each step in a fresh qor process over one QORUSER
# library: a new action (mode N) typed, checked and saved by a screen script (its events
# compared with the golden file); a fresh process browses it (mode B) and prints the text it
# reads back; a method of a stored environment is rewritten (--env) and priced by a fresh
# RUNPROJECT against the Python reference; the module's routines refuse a two-level entry name (421/3012) and mode X
# (598/7900) with -998 and open no window, through qor edit action and through qor call.
# Usage: action_window_end_to_end.sh QOR SOURCE_DIR OUT_DIR
set -u
qor=$1; src=$2; out=$3
here=$src/tests/editors
mkdir -p "$out"
work=$(mktemp -d "$out/action_window.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
qor() { "$qor" --generic -set QORUSER "$work" "$@"; }
status=0
qor -log new.log -events new.events --script "$here/action_window_new.script" \
  edit action QORUSER.ACTS.PRICE1 --mode N > new.out 2> new.err
rc=$?
if [ "$rc" != 0 ]; then echo "qor edit action ended with status $rc"; cat new.log new.err; status=1; fi
if ! diff -u "$here/action_window_new.events" new.events; then echo "editor events differ"; status=1; fi
qor -log browse.log -events browse.events --script "$here/action_window_browse.script" \
  edit action QORUSER.ACTS.PRICE1 --mode B > browse.out 2> browse.err
want=$'beginblock main;\n_value_ = spot - strike;\nendblock;'
got=$(grep -v '^PRICE1.SOURCE' shown.txt | grep -v '^$' | sed 's/The entry PRICE1 of type SOURCE was printed.$//')
if [ "$got" != "$want" ]; then echo "the browsed text: $got"; status=1; fi
grep -q "^421/7 \[QORUSER.ACTS.PRICE1\] \[0\]" browse.events || { echo "browse result"; cat browse.events; status=1; }
grep -q "^598/7923 \[PRICE1\]" browse.events || { echo "browse did not read: $(cat browse.events)"; status=1; }
# Refusals of the module's routines, without a window (no script is given, none is needed).
qor -events two.events --script /dev/null edit action QORUSER.ACTS --mode E > /dev/null 2> two.err
grep -q "^421/7 \[QORUSER.ACTS\] \[-998\]" two.events || { echo "two levels: $(cat two.events)"; status=1; }
grep -q "needs a library, a catalog and an entry" two.err || { echo "two levels: $(cat two.err)"; status=1; }
qor -events x.events --script /dev/null edit action PRICE1 --profile --mode X > /dev/null 2> x.err
grep -q "^421/7 \[PRICE1\] \[-998\]" x.events || { echo "mode X: $(cat x.events)"; status=1; }
grep -q "needs an action or entry name and the mode B, N or E" x.err || { echo "mode X: $(cat x.err)"; status=1; }
# Environment use: method fwd of a stored environment rewritten through --env, the environment
# saved; a fresh RUNPROJECT prices with the new body and agrees with tests/reference/action_out.py.
cp "$src/tests/reference/action_out.csv" .
if ! qor -log envset.log "$here/action_out_setup.qor" > /dev/null; then
  echo "the environment setup failed"; cat envset.log; status=1
fi
qor -log env.log -events env.events --script "$here/action_window_env.script" \
  edit action fwd --env QORUSER.ACTENV --mode E > env.out 2> env.err
grep -q "^421/7 \[fwd\] \[1\]" env.events || { echo "env edit: $(cat env.events env.err)"; status=1; }
qor -log envrun.log "$here/action_out_run.qor" > /dev/null
grep -q "^ACTION PRICES MATCH THE REFERENCE" envrun.log || { echo "env run:"; grep "^ACTION" envrun.log; status=1; }
# The same refusals through qor call, as a client calls the routines.
"$qor" call --script "$here/action_call.script" > call.out 2> call.err
want=$'-998 An entry name needs a library, a catalog and an entry (LIB.CAT.ENTRY or LIB.CAT.ENTRY.TYPE).\n-998 The action editor needs an action or entry name and the mode B, N or E.\n-998 The action editor needs an action or entry name and the mode B, N or E.'
if [ "$(tail -n 3 call.out)" != "$want" ]; then echo "qor call: $(cat call.out call.err)"; status=1; fi
[ "$status" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $status
