#!/usr/bin/env bash
# The full round trip of procedure JWCODE: jwcode_full_environment.qor stores environment LIB.E
# (an object of every kind JWCODE writes) in orig/. JWCODE on LIB.E with NEWENV=LIB.E writes F1;
# F1 run by qor with libref LIB naming the empty library new/ creates LIB.E there; JWCODE on
# that copy writes F2. F1 and F2 must be the same text, and the object lists JWCODE read (DUMP)
# the same but for their times; PRINT ALL (and PRINT of every object) of both environments,
# each in a fresh process, must list the same; RUNPROJECT P of both must give the same SUMMARY
# rows.
set -u
qor=$1; here=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/jwcode_full.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir orig new
run() { "$qor" --generic -print "$1.lst" -log "$1.log" "$1.qor"; }
# run_in DIR NAME: runs NAME.qor with libref LIB naming DIR (the data sets stay in orig/).
run_in() {
  printf "libname lib '%s/%s';\nlibname envlib '%s/orig';\n%%include '%s/%s.qor';\n" \
    "$work" "$1" "$work" "$work" "$2" > "$2_in_$1.qor"
  run "$2_in_$1" && for f in lst log; do mv "$2_in_$1.$f" "$2.$f"; done
}
status=0
fail() { echo "$*"; status=1; }

cp "$here/jwcode_full_environment.qor" create.qor
run_in orig create || { echo "creating the environment failed"; cat create.log; exit 1; }
cat > jw.qor <<'QOR'
proc jwcode;
  environment open=lib.e;
  list out='&OUT' newenv=lib.e dump;
run;
QOR
sed "s|&OUT|$work/f1.qor|" jw.qor > jw1.qor
sed "s|&OUT|$work/f2.qor|" jw.qor > jw2.qor
run_in orig jw1 || { cat jw1.log; exit 1; }
cp f1.qor recreate.qor
run_in new recreate || fail "the written program failed"
if grep -q -e '^ERROR' recreate.log; then
  fail "the written program reported errors"; grep -e '^ERROR' -B5 recreate.log
fi
run_in new jw2 || { cat jw2.log; exit 1; }
# The environment's own output path is the only line allowed to differ.
diff -u <(grep -v '^OUTPATH=' f1.qor) <(grep -v '^OUTPATH=' f2.qor) ||
  fail "the program written for the copy differs from the one written for the original"

# DUMP printed every object list the writers read: both environments hold the same lists but
# for their times.
# A method's STMTPLACE holds the program lines and columns its statements were compiled at,
# which differ between the original's program and the generated one: left out with its items.
dumped() {
  grep -v -e 'MODIFIED=' -e 'CREATED=' -e '^ *[0-9][0-9]*  ' -e 'is written to' "$1" |
    awk '/STMTPLACE=\(/ { skip = 1; next } skip && /^ *\)\[[0-9]+\]$/ { skip = 0; next } !skip'
}
[ "$(grep -c 'slist for' jw1.log)" -gt 40 ] || fail "DUMP printed almost no object list"
diff -u <(dumped jw1.log) <(dumped jw2.log) ||
  fail "the object lists of the recreated environment differ"

# PRINT ALL of both, each in a fresh process.
cat > print.qor <<'QOR'
proc rada;
  environment open=lib.e;
  print all functions timegrid=(months) parameter=(pm1) filter=(longs) crossclass=(cc1 bydesk)
        rftrans=(floors) method=(zcb zin trn)
        report=(rep1 web1) statistics=(st) instdata=(bonds) sources=(bondsrc)
        portfile=(bondbook) project=(p pcf)
        analysis=(se sq up pc ps mc mc2 cs hs hs2 us us2 pe dn cf cf2 ce opt);
run;
QOR
run_in orig print && mv print.lst print_orig.lst || fail "PRINT ALL of the original failed"
run_in new print && mv print.lst print_new.lst || fail "PRINT ALL of the copy failed"
strip() {
  grep -v -e 'The QOR System .*Page' -e '^ *Location:' -e '^ *Output path:' -e '^ *$' "$1"
}
diff -u <(strip print_orig.lst) <(strip print_new.lst) ||
  fail "PRINT ALL of the recreated environment differs"
[ "$(strip print_new.lst | wc -l)" -gt 100 ] || fail "PRINT ALL printed almost nothing"

# RUNPROJECT P of both: the same SUMMARY rows.
for side in orig new; do
  mkdir -p "out_$side"
  cat > "run_$side.qor" <<QOR
libname res '$work/out_$side';
proc rada; environment open=lib.e; runproject p out=sum outlib=res; run;
proc print data=res.summary;
run;
QOR
  run_in "$side" "run_$side" || fail "RUNPROJECT P of $side failed"
  grep -v -e 'The QOR System .*Page' -e '^ *$' "run_$side.lst" > "summary_$side.txt"
done
[ "$(wc -l < summary_orig.txt)" -gt 2 ] || fail "RUNPROJECT P gave no SUMMARY rows"
diff -u summary_orig.txt summary_new.txt || fail "the SUMMARY rows of the two runs differ"
exit $status
