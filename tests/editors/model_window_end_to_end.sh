#!/usr/bin/env bash
# The model editor's window end to end, each step in a fresh qor process over one QORUSER
# library: a DATA step makes the data; a new model (mode N), driven by a screen script, is
# typed, given its variables and data set, fitted and saved (its events and message line
# compared with the golden files); the listing's parameter estimates must match numpy's least
# squares and statsmodels' standard errors (tests/reference/editors/model_window_ols.csv) to
# 1e-10; a fresh process browses the saved model (mode B) and prints the same text, and the
# specification read back is the golden dump.
# Usage: model_window_end_to_end.sh QOR SOURCE_DIR OUT_DIR
set -u
qor=$1; src=$2; out=$3
here=$src/tests/editors
mkdir -p "$out"
work=$(mktemp -d "$out/model_window.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
qor() { "$qor" --generic -set QORUSER "$work" "$@"; }
status=0
if ! qor -log data.log "$here/model_window_data.qor" > data.lst; then
  echo "the DATA step failed"; cat data.log; exit 1
fi
qor -log edit.log -events edit.events -print edit.lst --script "$here/model_window_new.script" \
  edit model QORUSER.MODELS.LINE --mode N > edit.out 2> edit.err
rc=$?
if [ "$rc" != 0 ]; then echo "qor edit ended with status $rc"; cat edit.log edit.err; status=1; fi
if ! diff -u "$here/model_window_new.events" edit.events; then echo "editor events differ"; status=1; fi
if ! diff -u "$here/model_window_new.err" edit.err; then echo "message line differs"; status=1; fi
# Table 1 of the results viewer: "A  Y  estimate  stderr  t  p" against the reference.
if ! awk -F, 'NR == FNR { if (FNR > 1) { est[$1] = $2; se[$1] = $3 }; next }
    /^Parameter estimates$/ { on = 1; next }
    on && split($0, f, " +") == 6 && (f[1] in est) {
      d1 = f[3] - est[f[1]]; d2 = f[4] - se[f[1]]; if (d1 < 0) d1 = -d1; if (d2 < 0) d2 = -d2
      if (d1 > 1e-10 || d2 > 1e-10) { print "parameter " f[1] ": " f[3] " " f[4] " against " est[f[1]] " " se[f[1]]; bad = 1 }
      seen++ }
    END { if (seen != 2) { print "table 1 has " seen + 0 " of the 2 parameters"; bad = 1 }; exit bad }' \
    "$src/tests/reference/editors/model_window_ols.csv" edit.lst; then
  echo "the parameter estimates differ from the reference"; cat edit.lst; status=1
fi
# The compiled model the save stored keeps the text.
qor edit model QORUSER.MODELS.LINE --source > model.txt 2> /dev/null
if [ "$(cat model.txt)" != "y = a + b*x;" ]; then echo "the MODEL member: $(cat model.txt)"; status=1; fi
# A fresh process browses the model and prints the text it shows.
qor -log browse.log --script "$here/model_window_browse.script" \
  edit model QORUSER.MODELS.LINE --mode B > browse.out 2> browse.err
if [ "$(grep -v '^LINE.SOURCE' shown.txt | grep -v '^$')" != "y = a + b*x;" ]; then
  echo "the browsed text: $(cat shown.txt)"; status=1
fi
# The specification read back in a fresh process.
qor edit model QORUSER.MODELS.LINE --modspec > modspec.txt 2> /dev/null
if ! diff -u "$here/model_window_modspec.golden" modspec.txt; then echo "the model specification differs"; status=1; fi
# Edited for the environment ENV1 (--env): FIT saves the model into the environment's catalog.
qor -log env.log -events env.events --script "$here/model_window_env.script" \
  edit model QORUSER.MODELS.LINE --mode E --env QORUSER.ENV1 > env.out 2> env.err
rc=$?
if [ "$rc" != 0 ] || ! grep -q "^421/3117 \[LINE\]" env.events; then
  echo "the environment's save (status $rc)"; cat env.log; status=1
fi
qor -events op.events edit model QORUSER.ENV1.LINE --exists > /dev/null 2>&1
grep -q "^421/7 \[QORUSER.ENV1.LINE\] \[1\]" op.events || { echo "no model LINE in ENV1"; status=1; }
[ "$status" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $status
