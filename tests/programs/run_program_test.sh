#!/usr/bin/env bash
# Runs one program test: qor --generic on NAME.qor from the program's folder, then compares
# the recorded message events with NAME.events, the listing with NAME.lst (when present) and
# the exit status with NAME.rc (default 0), and the log with NAME.log when that file exists.
# When NAME.next exists, it is a second program that runs after the first in a fresh qor
# process; both then run in an empty directory of their own (so that what the first stores
# there the second finds), their events, listings and logs are compared one after the other,
# and the status is the larger of the two. NAME.next2 to NAME.next9, where they exist, follow in
# the same way, each in a fresh process of its own. When NAME.check exists, the program runs in an
# empty directory of its own too, and NAME.check (run with python3) then checks the files it
# wrote there, given that directory and the listing (with NAME.next, after both programs), with
# the qor program in the environment variable QOR.
# A program expected to end with status 0 is a clean program: every WARNING or ERROR line of
# its log must be one that NAME.warnings lists (one log line per line, in log order; no file:
# none expected), unless NAME.log already holds the whole log.
# A program that ends with status 0 logs no ERROR line: a step that logs one ends nonzero, so an
# ERROR line in the log of a program that ends 0 is a failure reported as success. The rare
# program that may log one and still end 0 names each such line in NAME.errors (one log line
# per line, in log order).
# A checker finds the qor command in environment variable QOR.
# Set QOR_UPDATE_GOLDEN=1 to rewrite the expectations.
set -u
qor=$1; prog=$2; out=$3
export QOR="$qor"
name=$(basename "$prog" .qor)
dir=$(dirname "$prog")
mkdir -p "$out"
work=$(mktemp -d "$out/$name.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The metadata root (libraries of LIBNAME ... META, the OLAP schema registry) of this test alone.
export QORMETA="$work/metadata"
if [ -f "$dir/$name.check" ] && [ ! -f "$dir/$name.next" ]; then
  mkdir "$work/files" && cd "$work/files"
  "$qor" --generic -events "$work/events" -print "$work/lst" -log "$work/log" "$prog"
  rc=$?
  cd "$dir"
elif [ -f "$dir/$name.next" ]; then
  mkdir "$work/files" && cd "$work/files"
  "$qor" --generic -events "$work/events" -print "$work/lst" -log "$work/log" "$prog"
  rc=$?
  for next in "$dir/$name.next" "$dir/$name".next[2-9]; do
    [ -f "$next" ] || continue
    "$qor" --generic -events "$work/events2" -print "$work/lst2" -log "$work/log2" "$next"
    rc2=$?
    [ "$rc2" -gt "$rc" ] && rc=$rc2
    for f in events lst log; do cat "$work/${f}2" >> "$work/$f"; done
  done
  cd "$dir"
else
  cd "$dir"
  "$qor" --generic -events "$work/events" -print "$work/lst" -log "$work/log" "$prog"
  rc=$?
fi
status=0
expect_rc=0
[ -f "$dir/$name.rc" ] && expect_rc=$(cat "$dir/$name.rc")
grep -E '^(WARNING|ERROR)' "$work/log" > "$work/warnings"
if [ "${QOR_UPDATE_GOLDEN:-0}" = 1 ]; then
  if [ "$rc" = 0 ] && [ ! -f "$dir/$name.log" ] && [ -s "$work/warnings" ]; then
    cp "$work/warnings" "$dir/$name.warnings"
  elif [ -f "$dir/$name.warnings" ]; then
    rm "$dir/$name.warnings"
  fi
  cp "$work/events" "$dir/$name.events"
  [ -s "$work/lst" ] && cp "$work/lst" "$dir/$name.lst"
  [ "$rc" != 0 ] && echo "$rc" > "$dir/$name.rc"
  [ -f "$dir/$name.log" ] && cp "$work/log" "$dir/$name.log"
  exit 0
fi
if [ "$rc" != "$expect_rc" ]; then
  echo "exit status $rc, expected $expect_rc"; status=1
fi
if [ -f "$dir/$name.events" ] && ! diff -u "$dir/$name.events" "$work/events"; then
  echo "message events differ"; status=1
fi
if [ -f "$dir/$name.lst" ] && ! diff -u "$dir/$name.lst" "$work/lst"; then
  echo "listing differs"; status=1
fi
if [ -f "$dir/$name.log" ] && ! diff -u "$dir/$name.log" "$work/log"; then
  echo "log differs"; status=1
fi
if [ "$expect_rc" = 0 ] && [ ! -f "$dir/$name.log" ]; then
  expected_warnings=/dev/null
  [ -f "$dir/$name.warnings" ] && expected_warnings="$dir/$name.warnings"
  if ! diff -u "$expected_warnings" "$work/warnings"; then
    echo "WARNING or ERROR lines of the log differ from $name.warnings"; status=1
  fi
fi
if [ "$rc" = 0 ]; then
  grep -E '^ERROR' "$work/log" > "$work/errors"
  expected_errors=/dev/null
  [ -f "$dir/$name.errors" ] && expected_errors="$dir/$name.errors"
  if ! diff -u "$expected_errors" "$work/errors"; then
    echo "the program ended with status 0 but its log holds ERROR lines that $name.errors does not name"
    status=1
  fi
fi
if [ -f "$dir/$name.check" ] && ! QOR="$qor" python3 "$dir/$name.check" "$work/files" "$work/lst"; then
  echo "files differ"; status=1
fi
if [ "$status" != 0 ]; then echo "--- log ---"; cat "$work/log"; fi
exit $status
