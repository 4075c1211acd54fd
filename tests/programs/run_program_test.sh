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
# none expected), unless NAME.log already holds the whole log. Each line NAME.warnings expects
# has its reason: a comment line ("# why") stands above it, and covers the lines below it up to
# the next blank line or comment. A line without one fails the test.
# Set QOR_UPDATE_GOLDEN=1 to rewrite the expectations (new lines of NAME.warnings carry the
# reason of the same line before, and none when there was none: write one).
# A program that ends with status 0 logs no ERROR line: a step that logs one ends nonzero, so an
# ERROR line in the log of a program that ends 0 is a failure reported as success. The rare
# program that may log one and still end 0 names each such line in NAME.errors (one log line
# per line, in log order).
# A checker finds the qor command in environment variable QOR.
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
# The expected lines of a .warnings file, without their reasons.
expected_lines() { grep -v -E '^(#|[[:space:]]*$)' "$1"; }
# The expected lines of a .warnings file that no reason covers, with their line numbers.
lines_without_reason() {
  awk '/^#/ { why = 1; next } /^[[:space:]]*$/ { why = 0; next } !why { print FILENAME ":" FNR ": " $0 }' "$1"
}
# Writes the new expected lines with the reason each had in the old file (by its text).
carry_reasons() {
  awk 'FNR == NR { if (/^#/) { if (!open) why = ""; why = why $0 "\n"; open = 1; next }
                   open = 0; if (/^[[:space:]]*$/) { why = ""; next }
                   if (!($0 in reason)) reason[$0] = why; next }
       { r = ($0 in reason) ? reason[$0] : ""
         if (FNR > 1 && r != last) printf "\n"
         if (r != last || FNR == 1) printf "%s", r
         print; last = r }' "$1" "$2"
}
if [ "${QOR_UPDATE_GOLDEN:-0}" = 1 ]; then
  if [ "$rc" = 0 ] && [ ! -f "$dir/$name.log" ] && [ -s "$work/warnings" ]; then
    old=/dev/null
    [ -f "$dir/$name.warnings" ] && old="$dir/$name.warnings"
    if ! expected_lines "$old" | cmp -s - "$work/warnings"; then
      # (awk reads an empty old file as no file at all: the new lines are then taken whole)
      if [ -s "$old" ]; then
        carry_reasons "$old" "$work/warnings" > "$work/warnings.new"
      else
        cp "$work/warnings" "$work/warnings.new"
      fi
      cp "$work/warnings.new" "$dir/$name.warnings"
    fi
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
  if ! expected_lines "$expected_warnings" | diff -u - "$work/warnings"; then
    echo "WARNING or ERROR lines of the log differ from $name.warnings"; status=1
  fi
  if [ -f "$dir/$name.warnings" ] && lines_without_reason "$dir/$name.warnings" | grep .; then
    echo "these lines of $name.warnings have no reason: write a comment line (# why) above them"
    status=1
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
