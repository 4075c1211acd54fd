#!/usr/bin/env bash
# Runs each pricing project given with 1, 3 and 8 workers (option PAPC), each run in an empty
# directory of its own, and compares what each run wrote: the exit status, the listing, the
# message events, the log and every CSV file, byte for byte, with the one-worker run's.
#   same_for_any_workers.sh QOR OUTDIR PROGRAM.qor...
set -u
qor=$1; out=$2; shift 2
mkdir -p "$out"
status=0
for prog in "$@"; do
  name=$(basename "$prog" .qor)
  work=$(mktemp -d "$out/$name.XXXXXX")
  for w in 1 3 8; do
    # The same folder name in every run: the messages name it.
    mkdir -p "$work/w$w/files"
    (cd "$work/w$w/files" && QORMETA="$work/w$w/metadata" "$qor" --generic -PAPC "$w" \
       -events "$work/w$w.events" -print "$work/w$w.lst" -log "$work/w$w.log" "$prog")
    echo $? > "$work/w$w.rc"
  done
  if [ "$(cat "$work/w1.rc")" != 0 ]; then
    echo "$name: the one-worker run ended with status $(cat "$work/w1.rc")"; cat "$work/w1.log"
    rm -rf "$work"; status=1; continue
  fi
  files=$(cd "$work/w1/files" && ls *.csv)
  [ -n "$files" ] || { echo "$name: the one-worker run wrote no CSV file"; status=1; }
  [ -s "$work/w1.lst" ] || { echo "$name: the one-worker run printed no listing"; status=1; }
  for w in 3 8; do
    for f in rc lst events log; do
      cmp -s "$work/w1.$f" "$work/w$w.$f" || { echo "$name, $w workers: the $f differs"; status=1; }
    done
    for f in $files; do
      cmp -s "$work/w1/files/$f" "$work/w$w/files/$f" ||
        { echo "$name, $w workers: $f differs"; status=1; }
    done
  done
  rm -rf "$work"
done
exit $status
