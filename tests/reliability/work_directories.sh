#!/usr/bin/env bash
# WORK directories: a TMPDIR that does not exist is passed over (qor runs with /tmp); the WORK
# directory of a qor killed in its step, while it removes its WORK at its end, or while it made
# it (no lock file yet, older than a minute), is removed by the next qor, while that of a
# process that still holds its lock, or of one starting now, stays. Usage: work_directories.sh QOR DIR (DIR holds work_step.qor).
# Needs strace (the kill) and flock (a live holder).
set -u
qor=$1
dir=$2
root=$(mktemp -d)
trap 'pkill -P $holder 2> /dev/null; kill $holder 2> /dev/null; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

TMPDIR="$root/does-not-exist" "$qor" "$dir/work_step.qor" > /dev/null 2>&1 ||
  fail "qor stops when TMPDIR does not exist"

# Killed at the rename that puts its data set in place: its WORK directory stays behind.
TMPDIR="$root" strace -f -q -o /dev/null -e trace=rename,renameat,renameat2 \
  -e inject=rename,renameat,renameat2:signal=KILL:when=1 "$qor" "$dir/work_step.qor" \
  > /dev/null 2>&1
killed=$(find "$root" -maxdepth 1 -name 'qorwork-*')
[ -n "$killed" ] || fail "the killed qor left no WORK directory to test with"
# A live process's WORK directory: its lock file is held.
mkdir "$root/qorwork-live"
: > "$root/qorwork-live/.qorwork.lock"
flock "$root/qorwork-live/.qorwork.lock" sleep 600 > /dev/null 2>&1 &
holder=$!
# Wait until the holder has the lock (a loaded machine may take a while to start it).
end=$((SECONDS + 120))
while flock -n "$root/qorwork-live/.qorwork.lock" true; do
  [ "$SECONDS" -ge "$end" ] && fail "the lock holder never took its lock"
  sleep 0.05
done
# Directories of processes killed while they made them, before their lock file had its name:
# one that holds nothing but the unnamed lock file, and an empty one, both older than a minute,
# go; one just made (its process may be naming its lock file now) stays.
mkdir "$root/qorwork-unnamed" "$root/qorwork-empty" "$root/qorwork-starting"
: > "$root/qorwork-unnamed/.qorwork.new"
touch -d '-2 minutes' "$root/qorwork-unnamed" "$root/qorwork-empty"
TMPDIR="$root" "$qor" "$dir/work_step.qor" > /dev/null 2>&1 || fail "qor fails beside old WORK directories"
[ -e "$killed" ] && fail "the WORK directory of the killed qor stays"
[ -d "$root/qorwork-live" ] || fail "the WORK directory of a live process was removed"
[ -e "$root/qorwork-unnamed" ] && fail "a WORK directory left before its lock file was named stays"
[ -e "$root/qorwork-empty" ] && fail "an empty WORK directory left by a killed start stays"
[ -d "$root/qorwork-starting" ] || fail "the WORK directory of a process starting now was removed"
rmdir "$root/qorwork-starting"

# Killed at every removal and rename of a run, its end included: once the next qor has run,
# no WORK directory is left but the live one (a directory whose lock file went before the
# directory would be left for good).
for calls in unlink,unlinkat,rmdir rename,renameat,renameat2; do
  for n in $(seq 1 100); do
    TMPDIR="$root" strace -f -q -o /dev/null -e trace="$calls" \
      -e inject="$calls":signal=KILL:when=$n "$qor" "$dir/work_step.qor" > /dev/null 2>&1
    status=$?
    TMPDIR="$root" "$qor" "$dir/work_step.qor" > /dev/null 2>&1 || fail "qor fails after a kill"
    left=$(find "$root" -mindepth 1 -maxdepth 1 -name 'qorwork-*' ! -name qorwork-live)
    [ -z "$left" ] || fail "killed at $calls call $n, a WORK directory stays: $left"
    [ "$status" = 137 ] || break  # the run went through: no call left to stop at
  done
done
echo "work_directories: 0 failed"
