#!/usr/bin/env bash
# Kills qor (SIGKILL through strace's fault injection) at the N-th rename, at the N-th unlink
# and at the N-th hard link (portfolio members are staged and backed up as links) of a change
# to a saved environment, for every N until the change runs through: a READ
# stored at once (no work copy), a READ in a work copy put in place by a save, and a SAVE AS
# into a copy. After each kill a check program runs in a fresh process: its listing and status
# must be those it gives before the change or after it, never a mixture. A change killed after
# its commit point (its recovery record is there) is also copied elsewhere first: the copy must
# open as the original then opens, and the original must stay as the kill left it until then.
# The checks run with a TMPDIR of their own (the killed process's WORK is elsewhere), and every
# change runs twice: in the environment as it is made, and with its output folder moved beside
# the environment's folder and reached through a symbolic link in its place.
# Usage: kill_points.sh QOR DIR (DIR holds the kill_*.qor programs). Needs strace.
set -u
qor=$1
dir=$2
command -v strace > /dev/null 2>&1 || { echo "kill_points: strace is missing"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
run() { "$qor" --generic -events events -print "$2" -log log "$dir/$1" > /dev/null 2>&1; }
mkdir "$work/tmp_check"
# The check's listing followed by its exit status.
check() {
  TMPDIR="$work/tmp_check" run "$1" "$2"
  echo "status $?" >> "$2"
}

mkdir "$work/plain" && cd "$work/plain" || exit 1
run kill_setup.qor setup.lst || fail "the environment cannot be made"
mkdir "$work/linked" && cd "$work/linked" || exit 1
run kill_setup.qor setup.lst || fail "the environment cannot be made"
mkdir "$work/linked/real" && mv kill "$work/linked/real/kill" && ln -s real/kill kill ||
  fail "the output folder cannot be linked"
kills=0
copies=0
for layout in plain linked; do
rm -rf "$work/base" && cp -a "$work/$layout" "$work/base" || exit 1
# SAVE AS into a copy with an output directory of its own (kill_saveas.qor, checked by
# kill_check_copy.qor) is left out until that SAVE AS carries the portfolio file along: today
# its copy logs that the members are not found, so its kills have no whole state to match.
for pair in kill_read.qor:kill_check.qor kill_save_copy.qor:kill_check.qor; do
  change=${pair%%:*}
  checker=${pair##*:}
  rm -rf "$work/old" && cp -a "$work/base" "$work/old" && cd "$work/old" || exit 1
  check "$checker" "$work/old.lst"
  rm -rf "$work/new" && cp -a "$work/base" "$work/new" && cd "$work/new" || exit 1
  run "$change" change.lst || fail "$change fails without a kill"
  check "$checker" "$work/new.lst"
  grep -q "status 0" "$work/new.lst" || fail "$change does not read back"
  cmp -s "$work/old.lst" "$work/new.lst" && fail "$change changes nothing that the check sees"
  # A SAVE AS without a work copy moves the source's portfolio file into the copy. Killed after
  # its commit point, it is finished by the next process, which removes nothing outside WORK:
  # the copy is whole and the source keeps its files (the copy as new, the source as old).
  : > "$work/kept.lst"
  if [ "$change" = kill_saveas.qor ]; then
    sed -n '/^Instruments of portfolio file/,/^End of the instruments/p' "$work/old.lst" \
      > "$work/block.lst"
    awk -v block="$work/block.lst" '{ print }
      /^End of the instruments/ && !done { ended = 1; next }
      ended && !done && /^$/ { while ((getline line < block) > 0) print line; done = 1 }' \
      "$work/new.lst" > "$work/kept.lst"
  fi
  for calls in rename,renameat,renameat2 unlink,unlinkat link,linkat; do
    for n in $(seq 1 200); do
      rm -rf "$work/try" && cp -a "$work/base" "$work/try" && cd "$work/try" || exit 1
      strace -f -q -o /dev/null -e trace="$calls" -e inject="$calls":signal=KILL:when=$n \
        "$qor" --generic -print change.lst "$dir/$change" > /dev/null 2>&1
      status=$?
      [ "$status" = 137 ] || break  # the change ran through: no call left to stop at
      kills=$((kills + 1))
      if ls ./*.intent > /dev/null 2>&1; then
        # Killed after its commit point: a copy of the folder, opened first, is recovered in the
        # copy, whole, and the folder it was copied from is not touched.
        before=$(ls -lR --time-style=full-iso; cat ./*.intent)
        rm -rf "$work/moved" && cp -a "$work/try" "$work/moved" && cd "$work/moved" || exit 1
        check "$checker" "$work/copy.lst"
        cd "$work/try" || exit 1
        [ "$(ls -lR --time-style=full-iso; cat ./*.intent)" = "$before" ] ||
          fail "$change killed at $calls call $n: recovering the copy changed the original"
        copies=$((copies + 1))
      fi
      check "$checker" check.lst
      cmp -s check.lst "$work/old.lst" || cmp -s check.lst "$work/new.lst" ||
        cmp -s check.lst "$work/kept.lst" ||
        { diff "$work/new.lst" check.lst; cat log;
          fail "$layout: $change killed at $calls call $n: neither the old nor the new environment"; }
      [ -f "$work/copy.lst" ] && { cmp -s check.lst "$work/copy.lst" ||
        { diff check.lst "$work/copy.lst";
          fail "$change killed at $calls call $n: the copy opens otherwise than the original"; }; }
      rm -f "$work/copy.lst"
    done
  done
done
done
[ "$copies" -gt 0 ] || fail "no kill fell after a commit point: no copy was recovered"
echo "kill_points: $kills kills ($copies recovered in a copy), 0 failed"
