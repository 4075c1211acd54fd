#!/usr/bin/env bash
# A disk that fills while a run writes its output rows: the run ends nonzero, reports the output
# data set as not stored, and the one stored by the run before stays as it was, never a data set
# with rows missing. The first qor process runs the project with room; the second runs it again
# under a file size limit below what the price rows need (a write past it fails as on a full
# disk, its signal ignored).
# Usage: full_disk.sh QOR DIR (DIR holds full_disk.qor and full_disk_again.qor).
set -u
qor=$1
dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
"$qor" --generic -log setup.log "$dir/full_disk.qor" > /dev/null 2>&1 ||
  { cat setup.log; fail "the first run fails"; }
prices=fullenv/res/allprice_v.qor7bdat
[ -f "$prices" ] || { ls -R; fail "the first run stored no $prices"; }
size=$(stat -c %s "$prices")
sum=$(sha256sum < "$prices")
# Every other file the run writes fits under the limit; the price rows do not.
limit_kb=$((size / 2048))
other=$(find . -type f ! -name allprice_v.qor7bdat ! -name '*.log' -printf '%s\n' |
  sort -n | tail -1)
[ "$limit_kb" -ge 2048 ] || fail "the price rows ($size bytes) are too few for the test"
[ "$((other / 1024))" -lt "$limit_kb" ] || fail "a file of $other bytes does not fit the limit"
(
  trap '' XFSZ
  ulimit -f "$limit_kb"
  exec "$qor" --generic -events events -log log "$dir/full_disk_again.qor"
) > /dev/null 2>&1
status=$?
[ "$status" = 0 ] && { cat log; fail "the run ends with status 0"; }
[ "$status" -gt 128 ] && { cat log; fail "the run ended by signal $((status - 128))"; }
grep -q '^598/2528' events || { cat log; fail "the output data set is not reported as not stored"; }
grep -q 'ERROR: The output data set ALLPRICE_V could not be stored' log ||
  { cat log; fail "the report does not name ALLPRICE_V"; }
[ "$(sha256sum < "$prices")" = "$sum" ] || fail "the stored $prices changed"
echo "full_disk: 0 failed"
