# The helpers of the editors' terminal tests (sourced): tmux servers of their own, one per
# editor, each step waiting for the screen text it expects with a generous deadline.
# The sourcing script sets qor (the program) and work (its folder, QORUSER is $work/lib).
servers=()
cleanup() {
  local s
  for s in "${servers[@]}"; do tmux -L "$s" kill-server >/dev/null 2>&1; done
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "---- last screen ----"
  cat "$work/screen" 2>/dev/null
  exit 1
}
deadline=${QOR_TMUX_DEADLINE:-120}  # seconds a step may take on a loaded machine

# start NAME COMMAND...: a tmux server of its own, one detached 80 x $TM_ROWS (default 24) session
# running the command in $work (TERM=$TERM_TYPE, default screen; the locale C.UTF-8). The server becomes the
# one the other helpers talk to ($tm_server); `use NAME` goes back to an earlier one.
start() {
  local name=$1
  shift
  tm_server="qor_edit_${name}_$$"
  servers+=("$tm_server")
  LC_ALL=C.UTF-8 tmux -u -L "$tm_server" -f /dev/null new-session -d -s main -x 80 -y "${TM_ROWS:-24}" \
    -c "$work" \
    "cd '$work' && ulimit -c 0 && env LC_ALL=C.UTF-8 TERM=${TERM_TYPE:-screen} $* ; echo \"exit status \$?\"; sleep 600" \; \
    set -g status off \; set -sg escape-time 0 \; set -g remain-on-exit on ||
    fail "tmux cannot start a server for $name"
}
use() { tm_server="qor_edit_${1}_$$"; }
tm() { tmux -L "$tm_server" "$@"; }
keys() { tm send-keys -t main "$@"; }
capture() { tm capture-pane -p -t main >"$work/screen" 2>/dev/null; }
# wait_for TEXT: polls the pane until it shows TEXT, at most $deadline seconds.
wait_for() {
  local end=$((SECONDS + deadline))
  while ((SECONDS < end)); do
    capture
    grep -qF -- "$1" "$work/screen" && return 0
    sleep 0.1
  done
  fail "the screen never showed: $1"
}
# wait_joined TEXT: as wait_for, with the screen's rows joined by one blank each (a message that
# wraps over rows is found whole).
wait_joined() {
  local end=$((SECONDS + deadline))
  while ((SECONDS < end)); do
    capture
    tr '\n' ' ' <"$work/screen" | tr -s ' ' | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "the screen never showed whole: $1"
}
wait_gone() {
  local end=$((SECONDS + deadline))
  while ((SECONDS < end)); do
    capture
    grep -qF -- "$1" "$work/screen" || return 0
    sleep 0.1
  done
  fail "the screen still shows: $1"
}
# wait_file PATH: until the file exists.
wait_file() {
  local end=$((SECONDS + deadline))
  while ((SECONDS < end)); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 never appeared"
}
stop() { tmux -L "$tm_server" kill-server >/dev/null 2>&1; }
# line TEXT: a command typed on the command line and entered (a ; is tmux's separator: escaped).
line() {
  keys -l "$1"
  keys Enter
}
q() { "$qor" --generic -set QORUSER "$work/lib" "$@"; }
