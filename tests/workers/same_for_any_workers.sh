#!/usr/bin/env bash
# Runs a pricing project with 1, 3 and 8 workers (option PAPC), each in an empty directory of
# its own, and compares what each run wrote: the exit status, the listing, the message events
# and every CSV file, byte for byte, with the one-worker run's.
set -u
qor=$1; prog=$2; out=$3
name=$(basename "$prog" .qor)
mkdir -p "$out"
work=$(mktemp -d "$out/$name.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
for w in 1 3 8; do
  # The same folder name in every run: the messages name it.
  mkdir -p "$work/w$w/files"
  (cd "$work/w$w/files" && QORMETA="$work/w$w/metadata" "$qor" --generic -PAPC "$w" \
     -events "$work/w$w.events" -print "$work/w$w.lst" -log "$work/w$w.log" "$prog")
  echo $? > "$work/w$w.rc"
done
if [ "$(cat "$work/w1.rc")" != 0 ]; then
  echo "the one-worker run ended with status $(cat "$work/w1.rc")"; cat "$work/w1.log"; exit 1
fi
files=$(cd "$work/w1/files" && ls *.csv)
[ -n "$files" ] || { echo "the one-worker run wrote no CSV file"; exit 1; }
[ -s "$work/w1.lst" ] || { echo "the one-worker run printed no listing"; exit 1; }
for w in 3 8; do
  for f in rc lst events; do
    cmp -s "$work/w1.$f" "$work/w$w.$f" || { echo "$w workers: the $f differs"; status=1; }
  done
  for f in $files; do
    cmp -s "$work/w1/files/$f" "$work/w$w/files/$f" || { echo "$w workers: $f differs"; status=1; }
  done
done
exit $status
