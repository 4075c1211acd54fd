#!/usr/bin/env bash
# The source editors on a real terminal (tmux), one table of cases, each editor on a tmux server
# of its own (80 x 24, TERM=screen, C.UTF-8), each step waiting for the screen text it expects:
#   two.KIND      two editors open one member (a compiled subroutine, a model, a catalog action,
#                 an environment's method): the second browses and names who has it; the first
#                 saves, and its change is what is stored
#   readonly.KIND a catalog that can only be read opens each editor for browsing and says so
#   view          TOP, BOT, F text and INCLUDE file move the view over a text of 5,000 lines
#   checkbox      a check error's box holds the compiler's reason
#   wide          wide characters: the cursor stands on the cell after them, Backspace deletes
#                 the character before the cursor
#   f5f6          in the action editor F5 checks and the keys stay with the window; F6 goes to
#                 the variables window and back, and a typed command reaches the editor
#   held.cmpsub   while a window edits a compiled subroutine, a copy into it, its delete, its
#                 rename, a rename onto its name and the check that stores it are refused naming
#                 the window; the member and the window's text stay, and the window's save is
#                 what is stored
#   held.model    while a window edits a fitted model, the fit and the check that store it, a
#                 copy into it and its delete are refused; the window's save of a comment keeps
#                 the fit and the compiled model, and the fit after it finds the new data
#   unclosed      a comment never closed is an error of the check, placed where it begins
#   named         qor edit on an action's entry names the command that edits it
#   rows          the action window on 30 rows takes 14 of them (12 lines of text)
# Usage: editor_cases.sh QOR SOURCE_DIR OUT_DIR [CASE...]
set -u
qor=$(realpath "$1")
src=$(realpath "$2")
out=$3
shift 3
here=$src/tests/editors
mkdir -p "$out"
work=$(mktemp -d "$out/editor_cases.XXXXXX")
chmod 755 "$work"
. "$here/tmux_lib.sh"
mkdir -p "$work/lib"
cd "$work"

# The command line of an editor of a kind on a member: cmpsub, model, action (catalog) or
# method (of the stored environment QORUSER.ACTENV).
editor_of() {
  local base="'$qor' --generic -set QORUSER '$work/lib'"
  case $1 in
    cmpsub) echo "$base edit cmpsub QORUSER.SUBS.DISC" ;;
    model) echo "$base edit model QORUSER.MODELS.TM --mode E" ;;
    action) echo "$base edit action QORUSER.ACTS.FWD" ;;
    method) echo "$base edit action fwd --env QORUSER.ACTENV --mode E" ;;
  esac
}
# The first line each kind shows once its text is read.
shown_of() {
  case $1 in
    cmpsub) echo " endsub;" ;;
    model) echo " y = a + b*x;" ;;
    action | method) echo "_value_ = spot - strike;" ;;
  esac
}
# The stored text of a member, to stdout.
stored_of() {
  case $1 in
    cmpsub) q edit cmpsub QORUSER.SUBS.DISC --source 2>/dev/null ;;
    model | action | method)
      # The stored SOURCE as the window prints it, browsing.
      local target="model QORUSER.MODELS.TM"
      [ "$1" = action ] && target="action QORUSER.ACTS.FWD"
      [ "$1" = method ] && target="action fwd --env QORUSER.ACTENV"
      rm -f printed.txt
      printf 'cmd PRINT\nanswer PRINTOPTS RC=1 FILE=printed.txt\ncmd END\n' >print.script
      # shellcheck disable=SC2086
      q --script print.script edit $target --mode B >/dev/null 2>&1
      cat printed.txt 2>/dev/null
      ;;
  esac
}

setup() {
  q --script "$here/terminal_disc.script" edit cmpsub QORUSER.SUBS.DISC >/dev/null 2>&1 ||
    fail "the scripted subroutine was not saved"
  cat >tm.script <<'END'
cmd I 0 y = a + b*x;
cmd CHECK
cmd MODSAVE
answer MODSAVE RC=1 LIBN=QORUSER MEMN=MODELS OBJN=TM DESC="a line"
cmd END
END
  # A model never fitted: its first save asks nothing about fitted parameters.
  q -log tm.log --script tm.script edit model QORUSER.MODELS.TM --mode N >/dev/null 2>&1 ||
    fail "the scripted model was not saved: $(cat tm.log)"
  grep -q "fitted parameters" tm.log && fail "a model never fitted asked about its fit: $(cat tm.log)"
  grep -q "y = a + b\*x;" <(stored_of model) || fail "the model was not stored"
  cat >fwd.qor <<'END'
proc compile outlib=QORUSER.ACTS;
  method fwd kind=price;
    beginblock main;
      _value_ = spot - strike;
    endblock;
  endmethod;
run;
END
  q -log fwd.log fwd.qor >/dev/null 2>&1 || fail "the catalog action was not stored: $(cat fwd.log)"
  (cd lib && q -log ../envset.log "$here/action_out_setup.qor" >/dev/null 2>&1) ||
    fail "the environment setup failed: $(cat envset.log)"
}

# ---- two editors on one member ----
two() {
  local kind=$1 cmd shown
  cmd=$(editor_of "$kind")
  shown=$(shown_of "$kind")
  start "${kind}A" "$cmd"
  wait_for "$shown"
  wait_for "Command ===>"
  start "${kind}B" "$cmd"
  wait_for "$shown"
  wait_for "is being edited by"
  grep -q "process" "$work/screen" || fail "$kind: the second window does not name the holder"
  # The message is longer than the terminal is wide: it wraps, whole to its last word.
  wait_joined "Open it again once that window is closed."
  wait_for "Browse"
  line 'I 0 /* from B */'
  wait_for "browsing only"
  use "${kind}A"
  line 'I 0 /* from A */'
  wait_for "/* from A */"
  line SAVE
  case $kind in
    action | method) wait_for "is saved." ;;
    *) wait_for "is saved" ;;
  esac
  keys F3
  wait_for "exit status 0"
  stop
  use "${kind}B"
  keys F3
  wait_for "exit status 0"
  stop
  stored_of "$kind" >"$kind.stored"
  grep -qF "/* from A */" "$kind.stored" || fail "$kind: the first window's save is not stored"
  grep -qF "/* from B */" "$kind.stored" && fail "$kind: the browsing window wrote"
  # Once both are closed, a window edits the member again.
  start "${kind}C" "$cmd"
  wait_for "$shown"
  wait_gone "is being edited by"
  capture
  grep -q "Browse" "$work/screen" && fail "$kind: a window after both closed browses"
  keys F12
  wait_for "exit status"
  stop
}

# ---- a catalog that can only be read ----
readonly_case() {
  local kind=$1 cmd shown
  cmd=$(editor_of "$kind")
  shown=$(shown_of "$kind")
  chmod -R a-w "$work/lib"
  # root writes whatever the modes say: the editor runs as nobody then.
  local as=""
  if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { chmod -R u+w "$work/lib"; echo "SKIP readonly: no setpriv"; return; }
    as="setpriv --reuid=65534 --regid=65534 --clear-groups"
    chmod -R a+rX "$work"
  fi
  start "ro$kind" "$as $cmd"
  wait_for "$shown"
  wait_for "can only be read"
  wait_for "Browse"
  line 'I 0 /* changed */'
  wait_for "browsing only"
  keys F3
  wait_for "exit status 0"
  stop
  # A delete there says in words that the catalog can only be read.
  local target=""
  [ "$kind" = cmpsub ] && target="cmpsub QORUSER.SUBS.DISC"
  [ "$kind" = model ] && target="model QORUSER.MODELS.TM"
  if [ -n "$target" ]; then
    # shellcheck disable=SC2086
    $as "$qor" --generic -set QORUSER "$work/lib" edit $target --delete >/dev/null 2>ro.err &&
      fail "$kind: a delete in a catalog that can only be read succeeded"
    grep -q "can only be read" ro.err || fail "$kind: the refused delete does not say why: $(cat ro.err)"
    grep -q "Host status" ro.err && fail "$kind: the refused delete shows a host status: $(cat ro.err)"
  fi
  chmod -R u+w "$work/lib"
}

# ---- TOP, BOT, F and INCLUDE file on a text of 5,000 lines ----
view() {
  seq 1 5000 | sed 's|.*|/* line & */|' >big.txt
  printf '/* more 1 */\n/* more 2 */\n' >more.txt
  start view "'$qor' --generic -set QORUSER '$work/lib' edit cmpsub QORUSER.SUBS.BIG --mode N"
  wait_for "Command ===>"
  line "INCLUDE big.txt"
  wait_for "5000 lines were read from big.txt."
  wait_for "000001 /* line 1 */"
  line BOT
  wait_for "****** End of text"
  wait_for "005000 /* line 5000 */"
  wait_gone "000001 /* line 1 */"
  line 'F line 4990 '
  wait_for "Found line 4990"
  wait_for "004990 /* line 4990 */"
  line 'F line 705 '
  wait_for "000705 /* line 705 */"
  wait_gone "004990 /* line 4990 */"
  line TOP
  wait_for "000001 /* line 1 */"
  wait_gone "000705 /* line 705 */"
  # An INCLUDE into a text appends the file and shows its first line.
  line "INCLUDE more.txt"
  wait_for "2 lines were read from more.txt."
  wait_for "005001 /* more 1 */"
  wait_gone "000001 /* line 1 */"
  line "INCLUDE missing.txt"
  wait_for "The file missing.txt cannot be read."
  keys F12
  wait_for "exit status"
  stop
}

# ---- a check error's box holds the compiler's reason ----
checkbox() {
  start err "$(editor_of cmpsub)"
  wait_for "$(shown_of cmpsub)"
  line 'I 2   pv = pv + \;'
  wait_for "000003   pv = pv + ;"
  keys F5
  wait_for "The check found an error at line 3, column 13."
  # the compiler's own text of it, under the place
  wait_for "ERROR: Line"
  wait_for "syntax error"
  keys Enter
  keys F12
  wait_for "exit status"
  stop
}

# ---- wide characters and Backspace ----
wide() {
  start wide "'$qor' --generic -set QORUSER '$work/lib' edit cmpsub QORUSER.SUBS.WIDE --mode N"
  wait_for "Command ===>"
  line 'I 0 a = "漢字b"\;'
  wait_for '000001 a = "漢字b";'
  keys Tab
  keys Right Right Right Right Right Right Right Right
  # "000001 " is 7 cells; a, blank, =, blank, " and b one cell each, each of the two wide ones two.
  local end=$((SECONDS + deadline)) x=""
  while ((SECONDS < end)); do
    x=$(tm display -p -t main '#{cursor_x}')
    [ "$x" = 17 ] && break
    sleep 0.1
  done
  [ "$x" = 17 ] || fail "the cursor after the wide characters is at cell $x, not 17"
  keys BSpace
  wait_for '000001 a = "漢字";'
  keys BSpace
  wait_for '000001 a = "漢";'
  keys F12
  wait_for "exit status"
  stop
}

# ---- F5 then F6 in the action editor ----
f5f6() {
  start f5f6 "'$qor' --generic -set QORUSER '$work/lib' edit action QORUSER.ACTS.FWD"
  wait_for "$(shown_of action)"
  wait_for "[ACTVARS]"
  # F6 brings the variables window to the front, and F6 again goes back to the action's.
  keys F6
  wait_for "VARLIST: SPOT STRIKE _VALUE_"
  keys F6
  wait_gone "VARLIST:"
  keys F5
  wait_for "The check of the action has ended."
  # The check keeps the keys with the action's window: a typed command reaches the editor.
  line 'I 0 /* after F5 */'
  wait_for "000001 /* after F5 */"
  keys F6
  wait_for "VARLIST: SPOT STRIKE _VALUE_"
  keys F6
  wait_gone "VARLIST:"
  line 'I 0 /* after F6 */'
  wait_for "000001 /* after F6 */"
  keys F12
  wait_for "exit status"
  stop
}

# op_refused ARGS...: a catalog operation in a fresh process while a window holds its member:
# status 1, and what it says names the window's process.
op_refused() {
  q edit "$@" >/dev/null 2>op.err && fail "qor edit $* succeeded while a window holds it"
  grep -q "is being edited by .*(process" op.err || fail "qor edit $* does not name the holder: $(cat op.err)"
}

# ---- batch operations on a compiled subroutine a window edits ----
held_cmpsub() {
  q edit cmpsub QORUSER.SUBS.DISC --copy QORUSER.SUBS.OTHER --replace >/dev/null 2>&1 ||
    fail "the second subroutine was not copied"
  stored_of cmpsub >disc.before
  start heldA "$(editor_of cmpsub)"
  wait_for "$(shown_of cmpsub)"
  wait_for "Command ===>"
  line 'I 0 /* from the window */'
  wait_for "/* from the window */"
  op_refused cmpsub QORUSER.SUBS.OTHER --copy QORUSER.SUBS.DISC --replace
  op_refused cmpsub QORUSER.SUBS.DISC --delete
  op_refused cmpsub QORUSER.SUBS.DISC --rename DISCR
  op_refused cmpsub QORUSER.SUBS.OTHER --rename DISC
  op_refused cmpsub QORUSER.SUBS.DISC --mode C
  stored_of cmpsub | cmp -s disc.before - || fail "a refused operation changed the held member"
  q edit cmpsub QORUSER.SUBS.OTHER --exists >/dev/null 2>op.err
  grep -q "ended with result 1" op.err || fail "the refused rename lost its source: $(cat op.err)"
  use heldA
  capture
  grep -qF "/* from the window */" "$work/screen" || fail "the window's text changed"
  line SAVE
  wait_for "is saved"
  keys F3
  wait_for "exit status 0"
  stop
  stored_of cmpsub | grep -qF "/* from the window */" || fail "the window's save is not stored"
  # With the window closed the same operations run.
  q edit cmpsub QORUSER.SUBS.OTHER --delete >/dev/null 2>&1 || fail "a delete without a window failed"
}

# ---- the fit, the check and catalog operations on a model a window edits ----
held_model() {
  (cd lib && q -log ../m1.log "$here/model_setup.qor" >/dev/null 2>&1) ||
    fail "the fitted model's setup failed: $(cat m1.log)"
  q edit model QORUSER.MODELS.M1 --mode F >/dev/null 2>&1 || fail "the first fit failed"
  local first="PARMEST..ESTIMATE=1.99210526316"
  q edit model QORUSER.MODELS.M1 --modspec 2>/dev/null | grep -qF "$first" ||
    fail "the first fit's estimate is not stored"
  start heldM "'$qor' --generic -set QORUSER '$work/lib' edit model QORUSER.MODELS.M1 --mode E"
  wait_for "y = a + b * x;"
  wait_for "Command ===>"
  line 'I 0 /* a note */'
  wait_for "/* a note */"
  # New data: y = 3 + 2x.
  printf 'data qoruser.mdata;\n  do x = 1 to 20;\n    y = 3 + 2 * x;\n    output;\n  end;\nrun;\n' >newdata.qor
  q -log newdata.log newdata.qor >/dev/null 2>&1 || fail "the new data: $(cat newdata.log)"
  op_refused model QORUSER.MODELS.M1 --mode F
  op_refused model QORUSER.MODELS.M1 --mode C
  op_refused model QORUSER.MODELS.TM --copy QORUSER.MODELS.M1 --replace
  op_refused model QORUSER.MODELS.M1 --delete
  q edit model QORUSER.MODELS.M1 --modspec 2>/dev/null | grep -qF "$first" ||
    fail "a refused operation changed the fit"
  use heldM
  line SAVE
  wait_for "is saved"
  capture
  grep -q "no longer match" "$work/screen" && fail "a comment asked about the fitted parameters"
  keys F3
  wait_for "exit status 0"
  stop
  # The save wrote the comment and kept the fit and the compiled model.
  q edit model QORUSER.MODELS.M1 --modspec 2>/dev/null | grep -qF "$first" ||
    fail "the window's save undid the fit"
  # The compiled model (its program keeps a line for the comment's) is the text's.
  q edit model QORUSER.MODELS.M1 --source >m1.source 2>/dev/null ||
    fail "the save dropped the compiled model"
  [ "$(wc -l <m1.source)" = 2 ] || fail "the compiled model is not the saved text's: $(cat m1.source)"
  # The fit after the window closed finds the new data.
  q edit model QORUSER.MODELS.M1 --mode F >/dev/null 2>&1 || fail "the fit after the window failed"
  q edit model QORUSER.MODELS.M1 --modspec 2>/dev/null >m1.modspec
  grep -qF "$first" m1.modspec && fail "the fit after the window did not store its estimates"
  grep -qE "PARMEST..ESTIMATE=(3|2\.9999)" m1.modspec || fail "the new fit's intercept: $(grep ESTIMATE= m1.modspec)"
}

# ---- a comment never closed ----
unclosed() {
  start unc "'$qor' --generic -set QORUSER '$work/lib' edit cmpsub QORUSER.SUBS.UNC --mode N"
  wait_for "Command ===>"
  line 'I 0 subroutine unc(x)\;'
  wait_for "000001 subroutine unc(x);"
  line 'I 1   x = 1\;'
  wait_for "000002   x = 1;"
  line 'I 2   /* never closed'
  wait_for "000003   /* never closed"
  line 'I 3 endsub\;'
  wait_for "000004 endsub;"
  keys F5
  wait_joined "The check found an error at line 3, column 3."
  wait_joined "The comment that begins at line 3, column 3 is never closed"
  keys Enter
  wait_gone "is never closed"
  keys F12
  wait_for "exit status"
  stop
}

# ---- qor edit on an action's entry ----
named() {
  start named "'$qor' --generic -set QORUSER '$work/lib' edit QORUSER.ACTS.FWD.RISK24"
  wait_for "exit status 1"
  wait_joined "is edited with its own command: qor edit action"
  stop
}

# ---- the action window's share of the rows ----
rows() {
  seq 1 100 | sed 's|.*|/* row & */|' >rows.txt
  TM_ROWS=30 start rows "'$qor' --generic -set QORUSER '$work/lib' edit action QORUSER.ACTS.FWD"
  wait_for "$(shown_of action)"
  line "INCLUDE rows.txt"
  wait_for "100 lines were read from rows.txt."
  capture
  local shown
  shown=$(grep -c '^[0-9]\{6\} ' "$work/screen")
  [ "$shown" = 12 ] || fail "the action window on 30 rows shows $shown lines of text, not 12"
  keys F12
  wait_for "exit status"
  stop
}

setup
cases=(two.cmpsub two.model two.action two.method readonly.cmpsub readonly.model readonly.action
       view checkbox wide f5f6 held.cmpsub held.model unclosed named rows)
[ $# -gt 0 ] && cases=("$@")
for c in "${cases[@]}"; do
  echo "case $c"
  case $c in
    two.*) two "${c#two.}" ;;
    readonly.*) readonly_case "${c#readonly.}" ;;
    held.*) "held_${c#held.}" ;;
    *) "$c" ;;
  esac
done
echo "PASS"
