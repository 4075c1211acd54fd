#!/usr/bin/env bash
# qor processes reading one portfolio file (PRINT PORTFILE=, which opens its members) while
# others read it and while a READ replaces it. Readers share the lock of the portfolio files'
# folder and a writer takes it alone only to start and to put its members in place:
# 1. While the test holds the lock shared (a reader in the middle of opening), a reader opens
#    the file and ends 0: readers never wait for each other.
# 2. A READ into the file waits for the shared lock (seen in /proc/locks); while it waits, a
#    reader still opens the file; released, the READ ends 0 and a reader sees its 3 instruments.
# 3. Rounds of three readers and one READ at once: every process ends 0 and none says the file
#    cannot be opened.
# Every wait is on a condition with a deadline of two minutes.
# Usage: concurrent_portfolio.sh QOR RELIABILITY_DIR [ROUNDS]
set -u
qor=$1
dir=$2
rounds=${3:-10}
work=$(mktemp -d)
trap 'exec 9<&-; rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

"$qor" "$dir/kill_setup.qor" > setup.lst 2> setup.log || fail "the environment cannot be made"
[ -f kill/book.qor7bput ] || fail "the setup wrote no portfolio file"
inode=$(stat -c %i kill)

cat > reader.qor <<'PROGRAM'
libname envlib '.';
proc rada;
  environment open=envlib.kill;
  print portfile=book;
run;
PROGRAM
cat > writer.qor <<'PROGRAM'
libname envlib '.';
proc rada;
  environment open=envlib.kill;
  setoptions noenvcopy;
  instdata more file=envlib.more format=simple type=opt;
  sources book2 more;
  read sources=book2 out=book;
run;
PROGRAM

# Waits until process $1 has ended; false after two minutes (the process is then killed).
wait_end() {
  local pid=$1 deadline=$((SECONDS + 120))
  while kill -0 "$pid" 2> /dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      kill "$pid" 2> /dev/null
      return 1
    fi
    sleep 0.05
  done
}

# The number of processes waiting for a lock on the portfolio files' folder.
waiters() { grep -c -- "-> FLOCK .*:$inode " /proc/locks; }

# Runs a reader to its end; its exit code ("hung" when it did not end).
read_once() {
  "$qor" reader.qor -print "$1.lst" -log "$1.log" 9<&- &
  local pid=$!
  wait_end "$pid" || { echo hung; return; }
  wait "$pid"
  echo $?
}

# 1. A reader while another holds the lock shared.
exec 9< kill
flock -s 9 || fail "the test cannot share the lock"
rc=$(read_once r1)
[ "$rc" = 0 ] || fail "a reader beside a sharing one ended $rc: $(cat r1.log)"
grep -q "2 instruments" r1.lst || fail "the reader saw no 2 instruments: $(cat r1.lst)"

# 2. A writer waits for the shared lock; readers do not wait for it.
"$qor" writer.qor -print w.lst -log w.log 9<&- &
writer=$!
deadline=$((SECONDS + 120))
while [ "$(waiters)" -lt 1 ]; do
  kill -0 "$writer" 2> /dev/null || fail "the writer did not wait for the shared lock: $(cat w.log)"
  [ "$SECONDS" -lt "$deadline" ] || fail "the writer never waited for the lock"
  sleep 0.05
done
rc=$(read_once r2)
[ "$rc" = 0 ] || fail "a reader beside a waiting writer ended $rc: $(cat r2.log)"
kill -0 "$writer" 2> /dev/null || fail "the writer did not wait for the readers"
exec 9<&-
wait_end "$writer" || fail "the writer did not end once the lock was free"
wait "$writer" || fail "the writer failed: $(cat w.log)"
rc=$(read_once r3)
[ "$rc" = 0 ] || fail "a reader after the writer ended $rc"
grep -q "3 instruments" r3.lst || fail "the reader does not see the written file: $(cat r3.lst)"

# 3. Readers and a writer at once.
for r in $(seq 1 "$rounds"); do
  pids=()
  for p in a b c; do
    "$qor" reader.qor -print "$p.lst" -log "$p.log" &
    pids+=($!)
  done
  "$qor" writer.qor -print w.lst -log w.log &
  pids+=($!)
  for pid in "${pids[@]}"; do
    wait_end "$pid" || fail "round $r: a process did not end"
    wait "$pid" || fail "round $r: a process failed: $(cat a.log b.log c.log w.log)"
  done
  if grep -l "cannot be opened" a.log b.log c.log w.log; then
    fail "round $r: a portfolio file could not be opened"
  fi
done
echo "concurrent_portfolio: $rounds rounds"
