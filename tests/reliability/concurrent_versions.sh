#!/usr/bin/env bash
# Two qor processes save different versions of one environment in turn (a READ of two
# instruments, then a READ of three others, each followed by ENVIRONMENT SAVE), while readers
# open the environment again and again and list its portfolio file twice: as the catalog they
# opened names it and as they read the file. Every reader's listing must be that of one version
# whole: the catalog of one save with the portfolio file of another is a failure. The readers
# open through a work copy (option ENVCOPY, the default): without one a session reads each
# object from the environment as it is when it reads it.
# Usage: concurrent_versions.sh QOR [READS]
set -u
qor=$(realpath "$1")
reads=${2:-100}
work=$(mktemp -d)
trap 'touch "$work/stop"; wait; rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
run() { "$qor" --generic -print "$2" -log "$2.log" "$1" > /dev/null 2>&1; }

for mode in envcopy; do
  rm -rf "$mode" && mkdir "$mode" && cd "$mode" || exit 1
  cat > setup.qor <<PROGRAM
libname envlib '.';
data envlib.two;
  length instid \$8;
  input instid \$ strike;
  datalines;
A1 90
A2 100
;
data envlib.three;
  length instid \$8;
  input instid \$ strike;
  datalines;
B1 110
B2 120
B3 130
;
proc rada;
  environment new=envlib.vers;
  setoptions $mode;
  declare instvars=(strike num var);
  instrument opt variables=(strike);
  instdata two file=envlib.two format=simple type=opt;
  instdata three file=envlib.three format=simple type=opt;
  sources srca two;
  sources srcb three;
  read sources=srca out=book;
  environment save;
run;
PROGRAM
  for v in a b; do
    cat > "write_$v.qor" <<PROGRAM
libname envlib '.';
proc rada;
  environment open=envlib.vers;
  read sources=src$v out=book;
  environment save;
run;
PROGRAM
  done
  cat > reader.qor <<'PROGRAM'
libname envlib '.';
proc rada;
  environment open=envlib.vers;
  print portfolio=book;
  print portfile=book;
run;
PROGRAM
  run setup.qor setup.lst || fail "$mode: the environment cannot be made: $(cat setup.lst.log)"
  run reader.qor a.lst || fail "$mode: version a cannot be read"
  run write_b.qor wb.lst || fail "$mode: version b cannot be written: $(cat wb.lst.log)"
  run reader.qor b.lst || fail "$mode: version b cannot be read"
  cmp -s a.lst b.lst && fail "$mode: the two versions list the same"
  grep -q "A2" a.lst && grep -q "B3" b.lst || fail "$mode: the versions do not list their ids"

  rm -f stop
  (
    while [ ! -f stop ]; do
      for v in a b; do
        run "write_$v.qor" "w$v.lst" || { echo "writer $v: $(cat "w$v.lst.log")" > writer.failed; exit 1; }
      done
    done
  ) &
  writers=$!
  for i in $(seq 1 "$reads"); do
    run reader.qor r.lst
    status=$?
    [ -f writer.failed ] && fail "$mode: $(cat writer.failed)"
    [ "$status" = 0 ] || fail "$mode: reader $i ended $status: $(cat r.lst.log)"
    cmp -s r.lst a.lst || cmp -s r.lst b.lst ||
      { diff a.lst r.lst; fail "$mode: reader $i saw neither version whole"; }
  done
  touch stop
  wait "$writers" || fail "$mode: $(cat writer.failed 2> /dev/null)"
  cd "$work" || exit 1
done
echo "concurrent_versions: $reads reads, every one of one version"
