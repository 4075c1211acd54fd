#!/usr/bin/env bash
# Two qor processes save one environment at the same time, round after round: each opens it,
# declares a variable of its own and saves. The save lock makes the second saver wait, so
# every round keeps at least one of the two variables (the later save writes over the earlier
# one, with 598/3075), both processes end with 0 and no staged, replaced or backup leftovers
# remain. Where strace is found, every rename of both savers is slowed down, so that their
# saves overlap in every round. Usage: concurrent_save.sh QOR [ROUNDS]
set -u
qor=$1
rounds=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
slow=()
if command -v strace > /dev/null 2>&1; then
  slow=(strace -f -q -o /dev/null -e trace=rename,renameat,renameat2
        -e inject=rename,renameat,renameat2:delay_enter=50000)
fi

cat > init.qor <<'PROGRAM'
libname envlib '.';
proc rada;
  environment new=envlib.shared;
  environment save;
run;
PROGRAM
"$qor" init.qor > init.lst 2> init.log || fail "the environment cannot be made"

for r in $(seq 1 "$rounds"); do
  for p in a b; do
    cat > "save_$p.qor" <<PROGRAM
libname envlib '.';
proc rada;
  environment open=envlib.shared;
  declare instvars=(v_${p}_$r num var);
  environment save;
run;
PROGRAM
  done
  "${slow[@]}" "$qor" save_a.qor > a.lst 2> a.log &
  pa=$!
  "${slow[@]}" "$qor" save_b.qor > b.lst 2> b.log &
  pb=$!
  wait $pa; ra=$?
  wait $pb; rb=$?
  [ "$ra" = 0 ] && [ "$rb" = 0 ] || { cat a.log b.log; fail "round $r: exit codes $ra and $rb"; }
  cat > check.qor <<'PROGRAM'
libname envlib '.';
proc rada;
  environment open=envlib.shared;
  print variables;
run;
PROGRAM
  "$qor" check.qor > check.lst 2> check.log || fail "round $r: the environment does not open"
  grep -qi -e "v_a_$r\b" -e "v_b_$r\b" check.lst || { cat check.lst; fail "round $r lost both updates"; }
  leftovers=$(find . -name '*.saving' -o -name '*.replaced' -o -name '*.copying')
  [ -z "$leftovers" ] || fail "round $r left $leftovers"
done
echo "concurrent_save: $rounds rounds, 0 failed"
