#!/usr/bin/env bash
# The JWCODE round trip into an environment of another name: jwcode_models_environment.qor
# stores LIB.E (a fitted model that project PMS names, a POSEQ analysis, web reports of every
# kind, a cross-classification with two hierarchies) in orig/. JWCODE on LIB.E with
# NEWENV=LIB.N writes F1; F1 run by qor creates LIB.N in the same library, taking the model
# from LIB.E; JWCODE on LIB.N (NEWENV=LIB.E) writes F2. Both programs hold the same statements
# (in any order) but for the names of the environments, and RUNPROJECT PMS of both
# environments gives the same SUMMARY rows. The second round: F2 run recreates LIB.E from LIB.N
# (the model imported back) and runs clean; JWCODE on that LIB.E writes F3, the same text as F1.
# JWCODE with NEWENV= naming the environment itself cannot carry the model over: it names it
# (670/2012) and ends with an error.
set -u
qor=$1; here=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/jwcode_models.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir orig
run() {
  printf "libname lib '%s/orig';\nlibname envlib '%s/orig';\n%%include '%s/%s.qor';\n" \
    "$work" "$work" "$work" "$1" > "$1_in.qor"
  "$qor" --generic -print "$1.lst" -log "$1.log" "$1_in.qor"
}
status=0
fail() { echo "$*"; status=1; }

cp "$here/jwcode_models_environment.qor" create.qor
run create || { echo "creating the environment failed"; cat create.log; exit 1; }
jwcode() {
  printf "proc jwcode;\n  environment open=lib.%s;\n  list out='%s/f%s.qor' newenv=lib.%s;\nrun;\n" \
    "$2" "$work" "$1" "$3" > "jw$1.qor"
  run "jw$1"
}
for pass in "1 e n" "2 n e"; do
  set -- $pass
  jwcode "$@" || { cat "jw$1.log"; exit 1; }
  if [ "$1" = 1 ]; then
    cp f1.qor recreate.qor
    run recreate || fail "the written program failed"
    if grep -q -e '^ERROR' -e '^WARNING: A statement failed' recreate.log; then
      fail "the written program reported errors"; grep -e '^ERROR' -B3 recreate.log
    fi
  fi
done
grep -q 'POSEQ pq' f1.qor || fail "no POSEQ statement was written"
grep -q 'MODELS = ( AR1 )' f1.qor || fail "the model of the project is not imported"
[ "$(grep -c -E 'KIND = (SIM|PLC|PLS)$' f1.qor)" = 3 ] || fail "not every web report kind was written"
# The same statements in any order, the environments' names and paths aside.
statements() {
  grep -v -e '^OUTPATH=' -e 'ENVIRONMENT NEW=' -e 'ENVIRONMENT OPEN=' -e 'IMPORT FROM=' \
    -e 'OUTLIB=' -e '^ *$' "$1" | sed -e 's/lib\.[en]\b/lib.X/Ig' | sort
}
diff -u <(statements f1.qor) <(statements f2.qor) ||
  fail "the program written for the copy holds other statements than the original's"

# RUNPROJECT PMS of both: the same SUMMARY rows.
for env in e n; do
  mkdir -p "out_$env"
  cat > "run_$env.qor" <<QOR
libname res '$work/out_$env';
proc rada; environment open=lib.$env; runproject pms out=sum outlib=res; run;
proc print data=res.summary;
run;
QOR
  run "run_$env" || fail "RUNPROJECT PMS of $env failed"
  grep -v -e 'The QOR System .*Page' -e '^ *$' "run_$env.lst" > "summary_$env.txt"
done
[ "$(wc -l < summary_e.txt)" -gt 2 ] || fail "RUNPROJECT PMS gave no SUMMARY rows"
diff -u summary_e.txt summary_n.txt || fail "the SUMMARY rows of the two runs differ"

# The second round: F2 recreates LIB.E, importing the model back from LIB.N; the program
# written for it again is F1 to the letter.
cp f2.qor recreate2.qor
run recreate2 || fail "the second written program failed"
if grep -q -e '^ERROR' -e '^WARNING: A statement failed' recreate2.log; then
  fail "the second written program reported errors"; grep -e '^ERROR' -B3 recreate2.log
fi
jwcode 3 e n || { cat jw3.log; exit 1; }
diff -u f1.qor f3.qor || fail "the program written after two round trips differs from the first"

# NEWENV= naming the environment itself: the model cannot come over, and JWCODE says so.
if jwcode 4 e e; then fail "JWCODE with the environment's own name as NEWENV= ended well"; fi
grep -q 'ERROR: The fitted models and model specifications of environment lib.e (AR1)' jw4.log ||
  { fail "the model left out is not named"; grep -E '^(ERROR|WARNING)' jw4.log; }
exit $status
