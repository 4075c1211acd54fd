#!/usr/bin/env bash
# Drives the terminal screen through a private tmux server: an 80 x 24 window without a status
# line, escape-time 0 and TERM=screen (shipped by Debian's ncurses-base). Keys go one step at a
# time; each step waits, with a time limit, for the screen text it expects. A failing wait
# prints the last captured screen. The server is killed at the end, also when a step fails.
set -u
driver=$1
qor=$2
work=$(mktemp -d)
sock=$work/tmux.sock
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup() { tm kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "---- last screen ----"; cat "$work/screen" 2>/dev/null; exit 1; }

# start NAME ROWS COLS COMMAND...: a detached session running the command in $work.
start() {
  local name=$1 rows=$2 cols=$3
  shift 3
  tm new-session -d -s "$name" -x "$cols" -y "$rows" -c "$work" \
    "cd '${RUN_DIR:-$work}' && ulimit -c 0 && env TERM=screen $* ; echo \"exit status \$?\"; sleep 600" \; \
    set -g status off \; set -sg escape-time 0 \; set -g remain-on-exit on ||
    fail "tmux cannot start a session"
}
capture() { tm capture-pane -p -t "$1" >"$work/screen" 2>/dev/null; }
# The deadline of every wait, in seconds: generous, so that a loaded machine only makes a
# step slower, never a failure. A wait returns as soon as the screen shows what it waits for.
deadline=${QOR_TEST_WAIT:-180}
# wait_for SESSION TEXT: polls the pane until it shows TEXT, at most $deadline seconds.
wait_for() {
  local end=$((SECONDS + deadline))
  while :; do
    capture "$1"
    grep -qF -- "$2" "$work/screen" && return 0
    [ "$SECONDS" -ge "$end" ] && break
    sleep 0.05
  done
  fail "the screen never showed: $2"
}
# wait_gone SESSION TEXT: polls the pane until it no longer shows TEXT, at most $deadline seconds.
wait_gone() {
  local end=$((SECONDS + deadline))
  while :; do
    capture "$1"
    grep -qF -- "$2" "$work/screen" || return 0
    [ "$SECONDS" -ge "$end" ] && break
    sleep 0.05
  done
  fail "the screen still shows: $2"
}
keys() { tm send-keys -t "$@"; }

# ---- the frame: title, command line, text area, message line; typing edits the text ----
start ed 24 80 "'$driver' '$work/out.txt'"
wait_for ed "Command ===>"
wait_for ed "WORK.PROGS.P1.SOURCE"
[ "$(tm display -p -t ed '#{pane_width}x#{pane_height}')" = 80x24 ] || fail "the pane is not 80 x 24"
keys ed Tab
keys ed -l "first line"
wait_for ed "000001 first line"
keys ed Enter
keys ed -l "second"
keys ed BSpace
keys ed -l "d line"
wait_for ed "000002 second line"
# a line longer than the text's 40 characters is refused, the text stays as it was
keys ed -l "0123456789012345678901234567890123456789"
wait_for ed "does not fit"
keys ed F5
wait_for ed "CHECKED 2 LINES"
[ "$(tail -n 1 "$work/screen")" = "CHECKED 2 LINES" ] || fail "the message is not on the last line"
# a resize draws the window anew at the new size; below 24 x 80 only a numbered notice shows
tm resize-window -t ed -x 100 -y 30
wait_for ed "000002 second line"
[ "$(wc -l <"$work/screen")" = 30 ] && [ "$(tail -n 1 "$work/screen")" = "CHECKED 2 LINES" ] ||
  fail "the window is not drawn at 30 rows"
tm resize-window -t ed -x 70 -y 20
wait_for ed "has 20 rows and 70 columns"
tm resize-window -t ed -x 80 -y 24
wait_for ed "000002 second line"
[ "$(tail -n 1 "$work/screen")" = "CHECKED 2 LINES" ] || fail "the window is not drawn anew at 24 rows"
# a command typed on the command line reaches the text editor: insert at the top
keys ed Tab
keys ed -l "i 0 zero"
keys ed Enter
wait_for ed "000001 zero"
keys ed F3
wait_for ed "exit status 0"
# The keys that did not fit were refused: the line holds what fitted, nothing was cut.
printf 'zero\nfirst line\nsecond line01234567890123456789012345678\nmodified=1\n' >"$work/want.txt"
cmp -s "$work/want.txt" "$work/out.txt" || fail "the text written: $(cat "$work/out.txt")"
tm kill-session -t ed

# ---- the same commands through a screen script give the same text ----
printf 'cmd I 0 first line\ncmd I 1 second line\ncmd I 0 zero\ncmd END\n' >"$work/s.txt"
"$driver" --script "$work/s.txt" "$work/script_out.txt" </dev/null >/dev/null 2>&1 ||
  fail "the scripted run failed"
start ed2 24 80 "'$driver' '$work/term_out.txt'"
wait_for ed2 "Command ===>"
for c in "I 0 first line" "I 1 second line" "I 0 zero"; do
  keys ed2 -l "$c"
  keys ed2 Enter
done
wait_for ed2 "000003 second line"
keys ed2 F3
wait_for ed2 "exit status 0"
cmp -s "$work/script_out.txt" "$work/term_out.txt" ||
  fail "scripted and terminal runs differ: $(diff "$work/script_out.txt" "$work/term_out.txt")"
tm kill-session -t ed2

# ---- the common dialogs: keys on their forms answer as a script's answer lines do ----
mkdir "$work/dlg"
echo a >"$work/dlg/a.txt"
echo b >"$work/dlg/b.txt"
echo c >"$work/dlg/c.log"
cat >"$work/dlg.script" <<'END'
cmd DLG MSGDLG
answer MSGDLG RC=2
cmd DLG MODSAVE
answer MODSAVE RC=1 LIBN=WORK MEMN=PROGS OBJN=P2 DESC="my text"
cmd DLG PRINTOPTS
answer PRINTOPTS RC=1 FILE=p.txt APPEND=1
cmd DLG FILE
answer FILE RC=1 PATH=b.txt
cmd DLG HELP
answer RISKHELP RC=0
cmd DLG MSGDLG
answer MSGDLG RC=-1
code 9906
code 3045
cmd END
END
(cd "$work/dlg" && "$driver" --script "$work/dlg.script" "$work/dlg_script.txt" </dev/null \
  >/dev/null 2>&1) || fail "the scripted dialog run failed"
RUN_DIR="$work/dlg" start dl 24 80 "'$driver' '$work/dlg_term.txt'"
wait_for dl "Command ===>"
# dialog: command word and operand on the command line, then wait for the dialog's box
dialog() {
  keys dl -l "DLG $1"
  keys dl Enter
  wait_for dl "$2"
}
dialog MSGDLG "Compiled subroutine"
wait_for dl "Save it before the window closes?"
wait_for dl "[Save]  Do not save   Stay"
grep -q "^WORK.PROGS.P1.SOURCE" "$work/screen" || fail "the window's title is not shown beside the dialog"
keys dl Right
wait_for dl " Save  [Do not save]"
keys dl Enter
wait_gone dl "Compiled subroutine"
dialog MODSAVE "Save as"
wait_for dl "Entry       : P1"
keys dl Tab Tab BSpace BSpace
keys dl -l "P2"
keys dl Tab
keys dl -l "my text"
wait_for dl "Description : my text"
keys dl Enter
wait_gone dl "Save as"
dialog PRINTOPTS "Print options"
keys dl Tab Tab
keys dl -l "p.txt"
keys dl Tab Right
wait_for dl "Append : Yes"
keys dl Enter
wait_gone dl "Print options"
dialog FILE "Choose a file"
wait_for dl "> a.txt"
grep -q "c.log" "$work/screen" && fail "the file dialog shows a file its filter leaves out"
keys dl Tab Down
wait_for dl "File : b.txt"
keys dl Enter
wait_gone dl "Choose a file"
dialog HELP "Help: SUBROUTINE2"
wait_for dl "The compiled-subroutine editor"
keys dl PageDown
wait_gone dl "The compiled-subroutine editor"
keys dl Enter
wait_gone dl "Help: SUBROUTINE2"
dialog MSGDLG "Compiled subroutine"
keys dl Escape
wait_gone dl "Compiled subroutine"
# the window's menu: F10 opens it, an unavailable item is dimmed and skipped, Enter chooses
keys dl F10
wait_for dl "+- Menu"
wait_for dl "| Solve options"
tm capture-pane -e -p -t dl | grep -q $'\e\\[2mSolve options' || fail "Solve options is not dimmed"
keys dl Down Down Down Down Down
keys dl Enter
wait_gone dl "+- Menu"
keys dl F10
wait_for dl "+- Menu"
keys dl Escape
wait_gone dl "+- Menu"
keys dl F10
wait_for dl "+- Menu"
keys dl End
wait_for dl "| End"
keys dl Up Up Up Up Up
wait_for dl "| Print options"
keys dl Enter
wait_gone dl "+- Menu"
keys dl F3
wait_for dl "exit status 0"
cmp -s "$work/dlg_script.txt" "$work/dlg_term.txt" ||
  fail "the dialogs answered differently: $(diff "$work/dlg_script.txt" "$work/dlg_term.txt")"
grep -q "dialog MODSAVE rc=1 LIBN=WORK MEMN=PROGS OBJN=P2 TYPN=SOURCE DESC=my text RC=1#" \
  "$work/dlg_term.txt" || fail "the save dialog's answer: $(cat "$work/dlg_term.txt")"
tm kill-session -t dl

# ---- frame tasks: windows in front of the main window, F6 moves between them ----
start tk 24 80 "'$driver' '$work/task.txt'"
wait_for tk "Command ===>"
command() {
  keys tk -l "$1"
  keys tk Enter
}
command TASK
wait_for tk "+- Variables"
wait_for tk "[VARS]"
keys tk F6
wait_gone tk "+- Variables"
command TASKS
command VIEW
wait_for tk "+- QORHELP.TEST.VIEWER.FRAME"
wait_for tk "TITLE=Parameter estimates"
wait_for tk "[VARS] [VIEWER]"
keys tk F6
wait_gone tk "+- QORHELP.TEST.VIEWER.FRAME"
keys tk F6
wait_for tk "+- Variables"
keys tk BSpace BSpace BSpace BSpace BSpace BSpace BSpace
keys tk -l "NEWNAME"
wait_for tk "Name : NEWNAME"
keys tk Enter
wait_gone tk "+- Variables"
wait_gone tk "[VARS]"
command TASKS
command ENDVIEW
wait_gone tk "[VIEWER]"
command TASKS
keys tk F3
wait_for tk "exit status 0"
printf '%s\n' "modified=0" "tasks vars=1 NAME=OLDNAME view=0" "tasks vars=0 NAME=NEWNAME view=1" \
  "endview 0" "tasks vars=0 NAME=NEWNAME view=0" >"$work/task_want.txt"
cmp -s "$work/task_want.txt" "$work/task.txt" ||
  fail "the tasks: $(diff "$work/task_want.txt" "$work/task.txt")"
tm kill-session -t tk

# ---- what a command shows (a catalog's list, an entry browsed) is a page over the window ----
start sv 24 80 "'$driver' '$work/saved.txt'"
wait_for sv "Command ===>"
keys sv -l "I 0 first saved line"
keys sv Enter
keys sv -l "SAVE"
keys sv Enter
wait_for sv "SAVED 0"
keys sv -l "DIR"
keys sv Enter
wait_for sv "+- TLIB.PROGS -"
wait_for sv "P1                               SOURCE   the first program"
keys sv Enter
wait_gone sv "+- TLIB.PROGS -"
keys sv -l "BROWSE P1"
keys sv Enter
wait_for sv "+- TLIB.PROGS.P1.SOURCE -"
grep -q "|   first saved line" "$work/screen" || fail "the entry browsed does not show its line"
keys sv Escape
wait_gone sv "+- TLIB.PROGS.P1.SOURCE -"
keys sv -l "I 1 second saved line"
keys sv Enter
keys sv -l "SAVE"
keys sv Enter
wait_for sv "000002 second saved line"
keys sv F3
wait_for sv "exit status 0"
tm kill-session -t sv
# the same commands from a script store the same catalog entry (each read in a fresh process)
mkdir "$work/scr"
printf '%s\n' "cmd I 0 first saved line" "cmd SAVE" "cmd I 1 second saved line" "cmd SAVE" \
  "cmd END" >"$work/save.script"
(cd "$work/scr" && "$driver" --script "$work/save.script" "$work/scr_out.txt" </dev/null \
  >/dev/null 2>&1) || fail "the scripted save failed"
(cd "$work" && "$driver" --read "$work/read_term.txt") || fail "the entry saved on the terminal cannot be read"
(cd "$work/scr" && "$driver" --read "$work/read_script.txt") || fail "the entry saved by the script cannot be read"
printf '%s\n' "first saved line" "second saved line" "description=the first program" \
  >"$work/read_want.txt"
cmp -s "$work/read_want.txt" "$work/read_term.txt" || fail "the entry saved: $(cat "$work/read_term.txt")"
cmp -s "$work/read_script.txt" "$work/read_term.txt" ||
  fail "the entries differ: $(diff "$work/read_script.txt" "$work/read_term.txt")"

# ---- an internal error (abort) restores the terminal before the program ends ----
start cr 24 80 "'$driver' '$work/crash.txt'"
wait_for cr "Command ===>"
[ "$(tm display -p -t cr '#{alternate_on}')" = 1 ] || fail "the window is not on the alternate screen"
keys cr -l "CRASH"
keys cr Enter
wait_for cr "exit status 134"
[ "$(tm display -p -t cr '#{alternate_on}')" = 0 ] || fail "the terminal was not restored"
tm kill-session -t cr

# ---- F12 cancels: nothing is written ----
start ed3 24 80 "'$driver' '$work/cancel.txt'"
wait_for ed3 "Command ===>"
keys ed3 Tab
keys ed3 -l "x"
wait_for ed3 "000001 x"
keys ed3 F12
wait_for ed3 "exit status 3"
[ ! -e "$work/cancel.txt" ] || fail "a cancelled edit wrote its text"
tm kill-session -t ed3

# ---- the model editor's window: its variables dialog is a form; END saves the new model after
# its two questions ----
mkdir "$work/mlib"
start me 24 80 "'$qor' -log '$work/me.log' -set QORUSER '$work/mlib' edit model QORUSER.MODELS.TM --mode N"
wait_for me "Command ===>"
keys me -l 'I 0 y = a + b*x\;'
keys me Enter
wait_for me "000001 y = a + b*x;"
keys me -l "VARDEF"
keys me Enter
wait_for me "+- VARSEDIT"
keys me -l "y"
keys me Tab
keys me -l "x"
keys me Tab Tab Tab Tab Tab Tab
keys me -l "a b"
keys me Enter
wait_for me "The variables of the model TM (SOURCE) are changed."
keys me F3
wait_for me "Save them?"
keys me Enter
# the model was never fitted: the save asks nothing about fitted parameters
wait_for me "exit status 0"
"$qor" -set QORUSER "$work/mlib" edit model QORUSER.MODELS.TM --modspec >"$work/tm.spec" 2>/dev/null
grep -q "^MODSPEC.ENDO.Y=" "$work/tm.spec" && grep -q "^MODSPEC.ESTIMATES.PARM.B=" "$work/tm.spec" ||
  fail "the model saved from the terminal: $(cat "$work/tm.spec")"
tm kill-session -t me

# ---- the action editor's window: a new price method typed, checked (F5) and ended (F3) with
# the answer Save; a fresh process browses it (mode B) with Browse in its title ----
mkdir "$work/alib"
aqor="'$qor' --generic -set QORUSER '$work/alib' edit action QORUSER.ACTS.PRICE1"
start ae 24 80 "$aqor --mode N"
wait_for ae "Command ===>"
head -n 1 "$work/screen" | grep -q "^Action editor: PRICE1 " || fail "the action editor's title"
# a trailing ; is tmux's command separator: it is sent escaped
keys ae -l 'I 0 beginblock main\;'
keys ae Enter
keys ae -l 'I 1 _value_ = spot - strike\;'
keys ae Enter
keys ae -l 'I 2 endblock\;'
keys ae Enter
wait_for ae "000003 endblock;"
# a clean check says so and keeps the keys with the window; F6 shows the action's variables in
# the variables window, and F6 again goes back
keys ae F5
wait_for ae "The check of the action has ended."
grep -q "The check found an error" "$work/screen" && fail "the check of a clean action failed"
keys ae F6
wait_for ae "VARLIST: SPOT STRIKE _VALUE_"
keys ae F6
wait_gone ae "+- QORHELP.RSKACT.ACTVARS.FRAME"
keys ae F3
wait_for ae "The action has changed. Save it?"
wait_for ae "[Save]  Do not save"
keys ae Enter
wait_for ae "exit status 0"
tm kill-session -t ae
start ab 24 80 "$aqor --mode B"
wait_for ab "Action PRICE1 is read."
head -n 1 "$work/screen" | grep -q "^Action editor: PRICE1  Browse " || fail "the browse title"
printf '%s\n' "000001 beginblock main;" "000002 _value_ = spot - strike;" "000003 endblock;" \
  "****** ****** End of text ******" >"$work/action_want.txt"
sed -n 3,6p "$work/screen" | sed 's/ *$//' | cmp -s "$work/action_want.txt" - ||
  fail "the action browsed in a fresh process"
keys ab F3
wait_for ab "exit status 0"
tm kill-session -t ab

# ---- a terminal below 24 x 80 is refused with a numbered message, the terminal restored ----
start small 20 70 "'$qor' edit WORK.PROGS.P1.SOURCE E"
wait_for small "exit status 1"
grep -q "has 20 rows and 70 columns" "$work/screen" || fail "no message for the small terminal"

# ---- qor edit on a terminal: the screen starts; the editor is not in this build yet ----
start qe 24 80 "'$qor' edit WORK.PROGS.P1.SOURCE E"
wait_for qe "exit status 1"
grep -q "not available" "$work/screen" || fail "qor edit did not report the editor"
echo "PASS"
