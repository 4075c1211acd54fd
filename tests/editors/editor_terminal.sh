#!/usr/bin/env bash
# The three source editors on a real terminal (tmux), each case on a tmux server of its own
# (80 x 24, TERM=screen), each step waiting for the screen text it expects with a deadline:
#   - compiled subroutine: End, then "Return to the editor" and Escape keep the window and the
#     edit; End then Save stores it (read back by a fresh process);
#   - model: End, then "Return to the editor" keeps the window and the new lines;
#   - action of a stored environment: SAVE, then a hang-up: the environment holds the change
#     (read back by a fresh process), the terminal left the alternate screen and the log says
#     what the hang-up dropped;
#   - a kill inside the two-entry save of a compiled subroutine: SOURCE and CMPSUB both keep
#     their old contents;
#   - a /* */ comment in a subroutine and in an action checks clean (F6 shows the variables the
#     action uses, and F6 goes back);
#   - TERM=dumb is refused with a numbered message; the log is kept off the window and written
#     after it; a stored action line of 300 characters opens and is cut at the next save.
# Usage: editor_terminal.sh QOR SOURCE_DIR OUT_DIR
set -u
qor=$(realpath "$1")
src=$(realpath "$2")
out=$3
here=$src/tests/editors
mkdir -p "$out"
work=$(mktemp -d "$out/editor_terminal.XXXXXX")
. "$here/tmux_lib.sh"
mkdir -p "$work/lib"
cd "$work"

# ---- compiled subroutine: End -> "Return to the editor", End -> Escape, End -> Save ----
q --script "$here/terminal_disc.script" edit cmpsub QORUSER.SUBS.DISC >/dev/null 2>&1 ||
  fail "the scripted subroutine was not saved"
start cmpend "'$qor' --generic -set QORUSER '$work/lib' edit cmpsub QORUSER.SUBS.DISC"
wait_for "000004 endsub;"
line 'I 3   pv = pv * 1\;'
wait_for "000004   pv = pv * 1;"
keys F3
wait_for "Save them?"
wait_for "Return to the editor"
keys Right Right Enter
wait_for "Nothing was saved or changed."
wait_for "000004   pv = pv * 1;"
keys F3
wait_for "Save them?"
keys Escape
wait_for "Nothing was saved or changed."
wait_for "000005 endsub;"
keys F3
wait_for "Save them?"
keys Enter
wait_for "exit status 0"
stop
q edit cmpsub QORUSER.SUBS.DISC --source >disc.src 2>/dev/null
grep -q "pv = pv \* 1;" disc.src || fail "the edit kept after Return was not saved: $(cat disc.src)"

# ---- model: End -> "Return to the editor" keeps the new lines ----
start mdlend "'$qor' -set QORUSER '$work/lib' edit model QORUSER.MODELS.TM --mode N"
wait_for "Command ===>"
line 'I 0 y = a + b*x\;'
wait_for "000001 y = a + b*x;"
keys F3
wait_for "Save them?"
keys Right Right Enter
wait_for "Nothing was saved or changed."
wait_for "000001 y = a + b*x;"
line 'I 1 z = c*x\;'
wait_for "000002 z = c*x;"
keys F12
wait_for "exit status"
stop

# ---- action of a stored environment: SAVE, then a hang-up ----
# the setup stores the environment ACTENV in its working directory: the library QORUSER
(cd lib && q -log ../envset.log "$here/action_out_setup.qor" >/dev/null 2>&1) ||
  fail "the environment setup failed: $(cat envset.log)"
start envhup "'$qor' --generic -set QORUSER '$work/lib' edit action fwd --env QORUSER.ACTENV --mode E"
wait_for "Command ===>"
wait_for "_value_ = spot - strike;"
line 'D 2'
line 'I 1 _value_ = spot - strike - 1\;'
wait_for "_value_ = spot - strike - 1;"
line SAVE
wait_for "Action fwd is saved."
[ "$(tm display -p -t main '#{alternate_on}')" = 1 ] || fail "the window is not on the alternate screen"
pid=$(tm display -p -t main '#{pane_pid}')
qpid=$(pgrep -P "$pid" -f "edit action fwd" | head -n 1)
[ -n "$qpid" ] || fail "no editor process"
kill -HUP "$qpid"
wait_for "exit status 129"
# the log held during the window says that the hang-up dropped what was not saved
grep -q "The terminal was hung up (signal 1) while a window was open" "$work/screen" ||
  fail "a hang-up mid-edit is not logged"
[ "$(tm display -p -t main '#{alternate_on}')" = 0 ] || fail "a hang-up left the terminal on the alternate screen"
stop
q edit action fwd --env QORUSER.ACTENV --mode B --script /dev/null >/dev/null 2>&1
printf 'cmd PRINT\nanswer PRINTOPTS RC=1 FILE=fwd.txt\ncmd END\n' >fwd.script
q --script fwd.script edit action fwd --env QORUSER.ACTENV --mode B >/dev/null 2>&1
grep -q "_value_ = spot - strike - 1;" fwd.txt ||
  fail "the saved action is not in the environment: $(cat fwd.txt 2>/dev/null)"

# ---- a kill inside the two-entry save of a compiled subroutine ----
# A reader holds the catalog open: the save writes both entries and then waits at its commit
# (the journal is on disk); the editor is killed there. Both entries keep their old contents.
rows() {
  python3 - "$work/lib/subs.qor7bcat" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
for r in c.execute("SELECT name, type, checksum, modified FROM entries WHERE name='DISC' ORDER BY type"):
    print(*r)
PY
}
rows >before.rows
grep -q "CMPSUB" before.rows && grep -q "SOURCE" before.rows || fail "DISC lacks an entry: $(cat before.rows)"
start kill "'$qor' --generic -set QORUSER '$work/lib' edit cmpsub QORUSER.SUBS.DISC"
wait_for "000005 endsub;"
line 'I 4 /* the discounted value */'
wait_for "000005 /* the discounted value */"
keys F5
wait_for "has no errors."
python3 - "$work/lib/subs.qor7bcat" "$work/reader.ready" <<'PY' &
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN")
c.execute("SELECT count(*) FROM entries").fetchall()
open(sys.argv[2], "w").close()
time.sleep(600)
PY
reader=$!
wait_file "$work/reader.ready"
line SAVE
wait_file "$work/lib/subs.qor7bcat-journal"
pid=$(tm display -p -t main '#{pane_pid}')
qpid=$(pgrep -P "$pid" -f "edit cmpsub" | head -n 1)
[ -n "$qpid" ] || fail "no editor process"
kill -KILL "$qpid"
# a killed editor cannot restore the terminal: its end is waited for on the process itself
end=$((SECONDS + deadline))
while kill -0 "$qpid" 2>/dev/null && ((SECONDS < end)); do sleep 0.1; done
kill -0 "$qpid" 2>/dev/null && fail "the killed editor did not end"
kill "$reader" 2>/dev/null
wait "$reader" 2>/dev/null
stop
rows >after.rows
cmp -s before.rows after.rows || fail "a killed save changed the entries: $(diff before.rows after.rows)"
q edit cmpsub QORUSER.SUBS.DISC --source >disc2.src 2>/dev/null
cmp -s disc.src disc2.src || fail "the compiled subroutine changed: $(diff disc.src disc2.src)"

# ---- comments in a subroutine and in an action check clean ----
start cmt "'$qor' --generic -set QORUSER '$work/lib' edit cmpsub QORUSER.SUBS.DISC"
wait_for "000005 endsub;"
line 'I 0 /* discounts one cash flow'
line 'I 1    over t years */'
line 'I 4 pv = pv; /* unchanged */'
wait_for "000005 pv = pv; /* unchanged */"
keys F5
wait_for "has no errors."
grep -q "found an error" "$work/screen" && fail "a comment in a subroutine fails its check"
keys F12
wait_for "exit status"
stop
start acmt "'$qor' --generic -set QORUSER '$work/lib' edit action QORUSER.ACTS.A1 --mode N"
wait_for "Command ===>"
line 'I 0 beginblock main\;'
line 'I 1 /* the forward */ _value_ = spot - strike\;'
line 'I 2 endblock\;'
wait_for "000003 endblock;"
keys F5
wait_for "The check of the action has ended."
grep -q "The check found" "$work/screen" && fail "a comment in an action fails its check"
keys F6
wait_for "VARLIST: SPOT STRIKE _VALUE_"
keys F6
wait_gone "VARLIST:"
keys F12
wait_for "exit status"
stop

# ---- a check error names its line and column ----
start err "'$qor' --generic -set QORUSER '$work/lib' edit cmpsub QORUSER.SUBS.DISC"
wait_for "000005 endsub;"
line 'I 2   pv = pv + \;'
wait_for "000003   pv = pv + ;"
keys F5
wait_for "The check found an error at line 3, column 13."
keys Enter
keys F12
wait_for "exit status"
stop

# ---- TERM=dumb is refused; a refusal reaches stderr also when the log is a file ----
TERM_TYPE=dumb start dumb "'$qor' -log '$work/dumb.log' edit cmpsub QORUSER.SUBS.DISC"
wait_for "exit status"
grep -q "exit status 0" "$work/screen" && fail "TERM=dumb: qor ended with status 0"
grep -q 'The terminal type "dumb" cannot show the windows' "$work/screen" ||
  fail "TERM=dumb was not refused on the terminal"
grep -q 'The terminal type "dumb" cannot show the windows' "$work/dumb.log" ||
  fail "TERM=dumb: the log does not say why"
stop

# ---- the log is kept off the window and written after it ----
start log "'$qor' --generic -set QORUSER '$work/lib' edit cmpsub QORUSER.SUBS.DISC"
wait_for "000005 endsub;"
wait_for "F1 Help  F3 End"
keys F5
wait_for "has no errors."
grep -q "NOTE:" "$work/screen" && fail "a log line is drawn over the window"
keys F3
wait_for "Save them?"
keys Right Enter
wait_for "exit status 0"
grep -q "NOTE:" "$work/screen" || fail "the log held during the window was not written after it"
stop

# ---- a stored action line of 300 characters opens, and is cut at the next save ----
long=$(printf 'x%.0s' $(seq 1 280))
cat >long.qor <<END
proc compile outlib=QORUSER.LONGACT;
  method lng kind=price;
    _value_ = spot; y = "$long";
  endmethod;
run;
END
q -log long.log long.qor >/dev/null 2>&1 || fail "the long action was not stored: $(cat long.log)"
start long "'$qor' --generic -set QORUSER '$work/lib' -log '$work/longedit.log' edit action QORUSER.LONGACT.LNG"
wait_for "Action lng is read."
wait_for 'y = "xxxxxxxx'
line 'I 0 /* cut */'
wait_for "000001 /* cut */"
line SAVE
wait_for "Action lng is saved."
keys F3
wait_for "exit status 0"
stop
grep -q "longer than 200 characters" longedit.log || fail "598/7912 was not logged: $(cat longedit.log)"
grep -q "Lines longer than 200 characters were cut" longedit.log || fail "598/7915 was not logged"

echo "PASS"
