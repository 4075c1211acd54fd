#!/usr/bin/env bash
# A disk that fills while a run writes its credit outputs: the score output (ALLSCORE), the
# mitigation output (ALLMITIGATION) or the positions filed for mitigation. Each run ends nonzero
# with its ERROR, the output is not stored with rows missing, and the one stored by the run
# before stays as it was. The first qor process runs the three projects with room; each later
# one runs one project again under a file size limit below what its credit output needs (a write
# past it fails as on a full disk, its signal ignored).
# Usage: credit_full_disk.sh QOR DIR (DIR holds credit_full_disk.qor).
set -u
qor=$1
dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
"$qor" --generic -log setup.log "$dir/credit_full_disk.qor" > /dev/null 2>&1 ||
  { cat setup.log; fail "the first run fails"; }
limit_kb=1500
# Runs project $1 again into output $2 under the limit; its log is $1.log, its events $1.events.
again() {
  cat > "$1.qor" <<PROGRAM
libname envlib '.';
proc rada;
  environment open=envlib.creditenv;
  runproject $1 out=$2;
run;
PROGRAM
  (
    trap '' XFSZ
    ulimit -f "$limit_kb"
    exec "$qor" --generic -events "$1.events" -log "$1.log" "$1.qor"
  ) > /dev/null 2>&1
  local status=$?
  [ "$status" = 0 ] && { cat "$1.log"; fail "project $1 ends with status 0"; }
  [ "$status" -gt 128 ] && { cat "$1.log"; fail "project $1 ended by signal $((status - 128))"; }
  return 0
}

# A score or mitigation output that loses a row is dropped, said once, and the stored one stays.
for c in "ps score allscore ALLSCORE" "pm mit allmitigation ALLMITIGATION"; do
  set -- $c
  stored=creditenv/$2/$3.qor7bdat
  [ -f "$stored" ] || { ls -R; fail "the first run stored no $stored"; }
  size=$(stat -c %s "$stored")
  [ "$((size / 1024))" -gt "$((2 * limit_kb))" ] || fail "$stored ($size bytes) is too small for the test"
  sum=$(sha256sum < "$stored")
  again "$1" "$2"
  grep -q '^598/2528' "$1.events" || { cat "$1.log"; fail "$4 is not reported as not stored"; }
  grep -q "ERROR: The output data set $4 could not be stored" "$1.log" ||
    { cat "$1.log"; fail "the report does not name $4"; }
  [ "$(grep -c '^598/301' "$1.events")" = 1 ] || { cat "$1.log"; fail "$4: not one lost row reported"; }
  [ "$(sha256sum < "$stored")" = "$sum" ] || fail "the stored $stored changed"
done

# A position that cannot be filed fails the run with one ERROR naming its instrument.
again pp pos
[ "$(grep -c '^598/9777' pp.events)" = 1 ] || { cat pp.log; fail "the lost position is not reported once"; }
grep -q 'ERROR: The values of instrument E[0-9]* could not be filed for mitigation' pp.log ||
  { cat pp.log; fail "the report does not name the instrument"; }
echo "credit_full_disk: 0 failed"
