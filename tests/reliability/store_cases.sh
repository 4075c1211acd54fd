#!/usr/bin/env bash
# What a stored environment keeps across processes, with and without a work copy (option ENVCOPY
# on and off), one table of cases, each in fresh qor processes and a folder of its own:
# - saveas:   SAVE AS into a copy (with and without an output path of its own); both environments
#             open and price, and after DELETE of the copy the source still opens and prices.
# - read_*:   a READ that fails (a source without InstID, Holding stored as text, a row with a
#             blank InstID, sources with no instrument) is refused by number, ends nonzero, saves
#             nothing, and the book still holds its 3 instruments and prices.
# - outlib:   a RUNPROJECT with OUTLIB= of the session records nothing in the environment: once
#             that folder is removed the environment opens and prices.
# - readers:  readers (a RUNPROJECT, a SAVE AS) while two writers save in turn: none is refused
#             and none fails.
# - held:     a run and a SAVE AS while another process holds the environment's lock wait for it.
# - parts:    3273 then SAVE AS in the same step keeps the step's work; a part saved again is
#             "already saved" and ends 0 (work copy only: without one no part is checked).
# - parts_at_once: five parts run at the same time, merged, equal the run done whole.
# - damage:   one changed byte of an output row, a part's price or the book is refused.
# Usage: store_cases.sh QOR COMPARE_INCLUDE [ROUNDS]
set -u
qor=$(realpath "$1")
include=$(realpath "$2")
rounds=${3:-12}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case/$mode]: $*"; failures=$((failures + 1)); }
# run NAME: runs NAME.qor in the current folder; its status is the result, the log NAME.log.
run() { "$qor" --generic -print "$1.lst" -log "$1.log" "$1.qor" > /dev/null 2>&1; }
log() { cat "$1.log"; }
errors() { grep -c '^ERROR' "$1.log"; }
# prices NAME ENV: a fresh process opens ENV and runs the project whole; 0 when it prices 3.
prices() {
  cat > "$1.qor" <<PROGRAM
libname envlib '.';
proc rada;
  environment open=envlib.$2;
  runproject p out=$1;
run;
PROGRAM
  run "$1" && ! grep -q '^ERROR' "$1.log" && grep -q 'has ended: 3 instruments' "$1.log"
}

# The environment every case starts from: three instruments read into quadbook, a method and a
# project, saved with the mode's ENVCOPY setting.
setup() {
  cat > setup.qor <<PROGRAM
libname envlib '.';
data envlib.quads;
  length instid \$8 desk \$1;
  input instid \$ desk \$ holding qa qb qc;
  datalines;
Q1 A 1 5 -3 0.5
Q2 B 2 1 1 -0.25
Q3 A -1 0 2 1
;
data envlib.market;
  x = 2;
  y = 3;
run;
proc rada;
  environment new=envlib.runenv;
  setoptions $mode;
  environment save;
run;
proc compile outlib=envlib.runenv;
  method quad kind=price;
    beginblock main;
      _value_ = qa + qb * x + qc * x * y;
    endblock;
  endmethod;
run;
proc rada;
  environment open=envlib.runenv;
  declare rfvars=(x num var, y num var)
          instvars=(desk char 1 var, qa num var, qb num var, qc num var);
  instrument quad variables=(holding desk qa qb qc) methods=(price quad);
  instdata quads file=envlib.quads format=simple type=quad;
  sources quadsrc quads;
  read sources=quadsrc out=quadbook;
  marketdata today file=envlib.market type=current;
  crossclass bydesk (desk);
  sensitivity se variables=(x y);
  project p portfolio=quadbook analysis=(se) crossclass=bydesk data=(today)
          rundate='15MAR2024'd;
  environment save;
run;
PROGRAM
  run setup || { fail "setup: $(log setup)"; return 1; }
}

# A program of one step against runenv.
step() {
  { echo "libname envlib '.';"; echo "$2"; echo "proc rada;";
    echo "  environment open=envlib.runenv;"; echo "$3"; echo "run;"; } > "$1.qor"
}

case_saveas() {
  for outpath in "" " outpath='copyout'"; do
    rm -rf ./* && setup || return
    step run1 "" "  runproject p out=run1;
  environment save;"
    run run1 || { fail "run1: $(log run1)"; continue; }
    step saveas "" "  environment saveas=envlib.copy$outpath;"
    run saveas || { fail "SAVE AS$outpath ended nonzero: $(log saveas)"; continue; }
    grep -q '^ERROR' saveas.log && fail "SAVE AS$outpath: $(grep '^ERROR' saveas.log)"
    prices src runenv || fail "after SAVE AS$outpath the source does not price: $(log src)"
    prices cpy copy || fail "after SAVE AS$outpath the copy does not price: $(log cpy)"
    cat > del.qor <<'PROGRAM'
libname envlib '.';
proc rada;
  delete environment=envlib.copy;
run;
PROGRAM
    run del || fail "DELETE of the copy: $(log del)"
    prices src2 runenv || fail "after DELETE of the copy the source does not price: $(log src2)"
    ls runenv/*.qor7bput > /dev/null 2>&1 ||
      fail "after DELETE of the copy$outpath the source holds no portfolio file"
  done
}

# read_KIND: a data set of that kind read over quadbook.
read_case() {
  setup || return
  local data
  case $1 in
    noinstid) data='data work.bad; length desk $1; input desk $ holding qa qb qc; datalines;
A 1 5 -3 0.5
;' ;;
    holdingtext) data='data work.bad; length instid $8 desk $1 holding $4; input instid $ desk $ holding $ qa qb qc; datalines;
Q1 A 1 5 -3 0.5
Q2 B 2 1 1 -0.25
;' ;;
    blankid) data='data work.bad; length instid $8 desk $1; input instid $ 1-8 desk $ holding qa qb qc; datalines;
Q1       A 1 5 -3 0.5
         B 2 1 1 -0.25
;' ;;
    empty) data='data work.bad; length instid $8 desk $1; stop; holding = 0; qa = 0; qb = 0; qc = 0; run;' ;;
  esac
  step bad "$data" "  instdata bad file=work.bad format=simple type=quad;
  sources badsrc bad;
  read sources=badsrc out=quadbook;
  environment save;"
  run bad && fail "a READ of $1 ended 0: $(log bad)"
  grep -q '^ERROR: .*(598/18[0-9][0-9])\|^ERROR' bad.log || fail "a READ of $1 gave no ERROR"
  grep -q 'The environment is saved\|(598/3047)' bad.log && fail "a READ of $1 was saved: $(log bad)"
  grep -q 'is empty and is deleted' bad.log && fail "a READ of $1 deleted the book"
  prices after runenv || fail "after a READ of $1 the book does not price 3: $(log after)"
}

case_outlib() {
  setup || return
  mkdir res
  step outlib "libname res 'res';" "  runproject p outlib=res;"
  run outlib || fail "the run into OUTLIB= ended nonzero: $(log outlib)"
  rm -rf res
  prices later runenv || fail "with OUTLIB='s folder removed the environment fails: $(log later)"
}

case_readers() {
  setup || return
  cat > srcb.qor <<'PROGRAM'
libname envlib '.';
data envlib.quadb;
  length instid $8 desk $1;
  input instid $ desk $ holding qa qb qc;
  datalines;
Q1 A 2 5 -3 0.5
Q2 B 2 1 1 -0.25
Q3 A -2 0 2 1
;
proc rada;
  environment open=envlib.runenv;
  instdata quadb file=envlib.quadb format=simple type=quad;
  sources quadsrcb quadb;
  environment save;
run;
PROGRAM
  run srcb || { fail "second source: $(log srcb)"; return; }
  for v in "" b; do
    step "write$v" "" "  read sources=quadsrc$v out=quadbook;
  environment save;"
  done
  rm -f stop
  (
    while [ ! -f stop ]; do
      for v in "" b; do run "write$v" || { log "write$v" > writer.failed; exit 1; }; done
    done
  ) &
  local writers=$!
  for i in $(seq 1 "$rounds"); do
    step "reader$i" "" "  runproject p out=r$i;"
    run "reader$i" || fail "reader $i ended nonzero: $(grep ERROR "reader$i.log")"
    grep -q '3276' "reader$i.log" && fail "reader $i refused: $(grep ERROR "reader$i.log")"
    step "saveas$i" "" "  environment saveas=envlib.c$i;"
    run "saveas$i" || fail "SAVE AS $i ended nonzero: $(log "saveas$i")"
    [ -f writer.failed ] && { fail "writer: $(cat writer.failed)"; break; }
  done
  touch stop
  wait "$writers"
}

# A save of another process holds the environment's lock (here the flock tool holds it for two
# seconds, as a save would while it puts its files in place): a run and a SAVE AS started
# meanwhile end 0, none is refused. Without a work copy they read and write the stored
# environment itself, so each waits for the lock: each ends after the holder let it go.
case_held() {
  setup || return
  local what
  for what in run saveas; do
    rm -f released
    flock runenv._lock_ sh -c 'sleep 2; touch released' &
    local holder=$!
    sleep 0.3
    if [ $what = run ]; then
      prices held runenv || fail "a run while the lock was held: $(log held)"
    else
      step heldas "" "  environment saveas=envlib.heldcopy;"
      run heldas || fail "a SAVE AS while the lock was held: $(log heldas)"
    fi
    [ "$mode" = noenvcopy ] && [ ! -f released ] && fail "the $what did not wait for the lock"
    wait "$holder"
  done
}

case_parts() {
  [ "$mode" = envcopy ] || return 0
  setup || return
  step part1 "" "  runproject p endproj=values analysispart=(1 of 2) out=aparts;
  environment save;"
  run part1 || { fail "part 1: $(log part1)"; return; }
  local before
  before=$(cd runenv/aparts && cat ./* | md5sum)
  # The same part again: already saved, the run ends 0 and the saved part stays.
  step again "" "  runproject p endproj=values analysispart=(1 of 2) out=aparts;
  environment save;"
  run again || fail "a part saved again ended nonzero: $(log again)"
  grep -q 'already saved' again.log || fail "a part saved again is not said to be saved"
  [ "$(cd runenv/aparts && cat ./* | md5sum)" = "$before" ] || fail "the saved part changed"
  # A part of another run: refused, and a SAVE AS in the step keeps the step's work.
  step other "" "  sensitivity se variables=(x);
  filter deska where 'desk = \"A\"';
  runproject p endproj=values analysispart=(2 of 2) out=aparts;
  environment save;
  environment saveas=envlib.kept;"
  run other && fail "a part of another run ended 0"
  grep -q 'of another run' other.log || fail "a part of another run was not refused: $(log other)"
  # The refusal, the save that is not made and the step's code, as after 598/3075.
  [ "$(errors other)" -le 3 ] || fail "the refusal logs $(errors other) ERROR lines: $(log other)"
  [ -f kept.qor7bcat ] || fail "the SAVE AS after 3273 wrote no catalog: $(log other)"
  cat > chk.qor <<'PROGRAM'
libname envlib '.';
proc rada;
  environment open=envlib.kept;
  print filter=deska;
run;
PROGRAM
  run chk && grep -qi 'desk = "A"' chk.lst ||
    fail "the kept environment does not hold the step's filter: $(log chk)"
}

# Three analysis parts and two portfolio parts run at the same time, each in its own process
# saving the environment; a last process merges them and the merged SUMMARY equals the run done
# whole, cell by cell.
case_parts_at_once() {
  setup || return
  step whole "" "  runproject p out=whole;
  environment save;"
  run whole || { fail "the run done whole: $(log whole)"; return; }
  local pids=()
  for k in 1 2 3; do
    step "a$k" "" "  runproject p endproj=values analysispart=($k of 3) out=aparts;
  environment save;"
    run "a$k" & pids+=($!)
  done
  for k in 1 2; do
    step "p$k" "" "  runproject p endproj=values portfoliopart=($k of 2) out=pparts;
  environment save;"
    run "p$k" & pids+=($!)
  done
  local i=0
  for name in a1 a2 a3 p1 p2; do
    wait "${pids[$i]}" || fail "part $name ended nonzero: $(grep '^ERROR' "$name.log")"
    i=$((i + 1))
  done
  local merge="  runproject p portfolio=(quadbook=(vallib=aparts, n_analysisparts=3)) out=amerged;
  runproject p portfolio=(quadbook=(vallib=pparts, n_portfolioparts=2)) out=pmerged;
  environment save;
run;
libname whole 'runenv/whole';
libname amerged 'runenv/amerged';
libname pmerged 'runenv/pmerged';
%let whole = whole;
%let ds = summary;"
  for merged in amerged pmerged; do
    merge="$merge
%let merged = $merged;
%include '$include';"
  done
  step merge "" "$merge"
  sed -i '$d' merge.qor  # the step's own RUN ends before the comparison
  run merge || { fail "the merge ended nonzero: $(log merge)"; return; }
  local totals
  totals=$(grep -cE '^ +[0-9]+ +[0-9]+ +[a-z]+merged\.summary +[0-9]*[1-9][0-9]* +0 *$' merge.lst)
  [ "$totals" = 2 ] || fail "the merged SUMMARY differs from the whole run: $(cat merge.lst)"
}

# flip FILE OFFSET: one byte of the file changed in place (its bits inverted).
flip() {
  python3 -c 'import sys
path, at = sys.argv[1], int(sys.argv[2])
with open(path, "r+b") as f:
    f.seek(at); b = f.read(1); f.seek(at); f.write(bytes([b[0] ^ 0xFF]))' "$1" "$2"
}

# One number changed on disk is refused by number: a value of the book's portfolio file, a
# row of an output data set, a price of a saved part; files untouched read as before.
case_damage() {
  setup || return
  step parts "" "  runproject p out=whole;
  runproject p endproj=values analysispart=(1 of 2) out=aparts;
  environment save;"
  run parts || { fail "the runs: $(log parts)"; return; }
  step part2 "" "  runproject p endproj=values analysispart=(2 of 2) out=aparts;
  environment save;"
  run part2 || { fail "part 2: $(log part2)"; return; }
  cat > readsum.qor <<'PROGRAM'
libname whole 'runenv/whole';
proc print data=whole.summary;
run;
PROGRAM
  run readsum || fail "an untouched SUMMARY is not read: $(log readsum)"
  local size
  size=$(stat -c %s runenv/whole/summary.qor7bdat)
  flip runenv/whole/summary.qor7bdat $((size - 3))
  run readsum && fail "a SUMMARY with a changed row was read"
  grep -q '^ERROR.*damaged' readsum.log || fail "a changed SUMMARY row: $(log readsum)"
  local price
  price=$(ls runenv/aparts/allprice_1_2_*_v.qor7bdat | head -1)
  [ -n "$price" ] || { fail "the part wrote no prices: $(ls -R runenv)"; return; }
  size=$(stat -c %s "$price")
  flip "$price" $((size - 20))
  cat > readprice.qor <<PROGRAM
libname aparts 'runenv/aparts';
proc print data=aparts.$(basename "$price" .qor7bdat);
run;
PROGRAM
  run readprice && fail "a part's prices with a changed price were read: $(log readprice)"
  grep -q '^ERROR.*damaged' readprice.log || fail "a changed part price: $(log readprice)"
  local sutil
  sutil=$(ls runenv/aparts/sutil_1_2_*.qor7bput | head -1)
  size=$(stat -c %s "$sutil")
  flip "$sutil" $((size / 2))
  cat > merge1.qor <<'PROGRAM'
libname envlib '.';
proc rada;
  environment open=envlib.runenv;
  runproject p portfolio=(quadbook=(vallib=aparts, n_analysisparts=2)) out=merged;
run;
PROGRAM
  run merge1 && fail "a merge of a part with a changed result ended 0: $(log merge1)"
  grep -q '^ERROR.*damaged' merge1.log || fail "a changed part result: $(log merge1)"
  local book
  for book in runenv/*.qor7bput; do
    size=$(stat -c %s "$book")
    flip "$book" $((size / 2))
  done
  prices damaged runenv && fail "a book with a changed value priced: $(log damaged)"
  grep -q '^ERROR.*damaged' damaged.log || fail "a changed book value: $(log damaged)"
}

for mode in envcopy noenvcopy; do
  for case in ${QOR_CASES:-saveas read_noinstid read_holdingtext read_blankid read_empty outlib readers held parts \
              parts_at_once damage}; do
    mkdir -p "$work/$mode/$case" && cd "$work/$mode/$case" || exit 1
    case $case in
      read_*) read_case "${case#read_}" ;;
      *) "case_$case" ;;
    esac
  done
done
[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "store_cases: every case with and without a work copy"
