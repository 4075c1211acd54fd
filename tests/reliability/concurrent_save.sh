#!/usr/bin/env bash
# Two qor processes save one environment that both opened before either saved, round after
# round: each opens it, declares a variable of its own and saves. The test holds the
# environment's save lock until both savers wait for it (seen in /proc/locks), so that in every
# round both opened the environment before either saved. Then one save keeps its variable and
# the other is refused with 598/3075 and a nonzero exit code; no round ends with both exit
# codes 0 and a variable lost, and no staged, replaced or backup leftovers remain. Each saver
# then saves under a name of its own (SAVE AS in the same step): the refused one's changes are
# kept there.
# Usage: concurrent_save.sh QOR [ROUNDS]
set -u
qor=$1
rounds=${2:-20}
work=$(mktemp -d)
trap 'exec 9>&-; rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

cat > init.qor <<'PROGRAM'
libname envlib '.';
proc rada;
  environment new=envlib.shared;
  environment save;
run;
PROGRAM
"$qor" init.qor > init.lst 2> init.log || fail "the environment cannot be made"
[ -f shared._lock_ ] || fail "the save left no lock file"
inode=$(stat -c %i shared._lock_)

# The number of processes waiting for the lock file's lock.
waiters() { grep -c -- "-> FLOCK .*:$inode " /proc/locks; }

# Waits (up to two minutes) until n processes wait for the lock; false when they do not.
wait_for_waiters() {
  local n=$1 deadline=$((SECONDS + 120))
  while [ "$(waiters)" -lt "$n" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

kept=0
refused=0
for r in $(seq 1 "$rounds"); do
  for p in a b; do
    cat > "save_$p.qor" <<PROGRAM
libname envlib '.';
proc rada;
  environment open=envlib.shared;
  declare instvars=(v_${p}_$r num var);
  environment save;
  environment saveas=envlib.keep_${p}_$r;
run;
PROGRAM
  done
  exec 9>> shared._lock_
  flock -x 9 || fail "round $r: the test cannot take the lock"
  "$qor" save_a.qor > a.lst 2> a.log 9>&- &
  pa=$!
  "$qor" save_b.qor > b.lst 2> b.log 9>&- &
  pb=$!
  if ! wait_for_waiters 2; then
    kill "$pa" "$pb" 2> /dev/null
    cat a.log b.log
    fail "round $r: the two savers did not both reach the save"
  fi
  exec 9>&-  # both opened the environment before either saves
  wait $pa; ra=$?
  wait $pb; rb=$?
  cat > check.qor <<'PROGRAM'
libname envlib '.';
proc rada;
  environment open=envlib.shared;
  print variables;
run;
PROGRAM
  "$qor" check.qor > check.lst 2> check.log || fail "round $r: the environment does not open"
  has() { grep -qi "\bv_$1_$r\b" check.lst; }
  for p in a b; do
    rc=$ra
    [ "$p" = b ] && rc=$rb
    if [ "$rc" = 0 ]; then
      has "$p" || { cat a.log b.log check.lst; fail "round $r: $p ended 0 but its variable is lost"; }
      kept=$((kept + 1))
    else
      # The log wraps long messages, so the lines are joined before the text is looked for.
      cat "$p.log" "$p.lst" | tr '\n' ' ' | grep -q "was saved by .* after this session" ||
        { cat "$p.log"; fail "round $r: $p ended $rc without the refusal message"; }
      has "$p" && fail "round $r: $p was refused but its variable is saved"
      # The refused session's changes are still whole: the SAVE AS after the refusal keeps them.
      sed "s/envlib.shared/envlib.keep_${p}_$r/" check.qor > keep.qor
      "$qor" keep.qor > keep.lst 2> keep.log || fail "round $r: $p's SAVE AS did not save"
      grep -qi "\bv_${p}_$r\b" keep.lst || { cat "$p.log"; fail "round $r: $p's SAVE AS lost its variable"; }
      refused=$((refused + 1))
    fi
  done
  [ "$ra" = 0 ] || [ "$rb" = 0 ] || { cat a.log b.log; fail "round $r: both saves failed"; }
  leftovers=$(find . -name '*.saving' -o -name '*.replaced' -o -name '*.copying' -o -name '*.intent')
  [ -z "$leftovers" ] || fail "round $r left $leftovers"
done
[ "$refused" = "$rounds" ] || fail "$refused saves of $rounds rounds were refused; one a round was expected"
echo "concurrent_save: $rounds rounds, $kept saves kept, $refused refused"
