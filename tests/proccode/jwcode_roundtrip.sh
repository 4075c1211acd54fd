#!/usr/bin/env bash
# The round trip of procedure JWCODE: jwcode_environment.qor stores the environment ENVLIB.E
# and writes the program e.qor that recreates it as NEWLIB.N; e.qor then runs with qor into an
# empty library, and PRINT ALL (and the time grids) of N (in a fresh process) must show what PRINT ALL of E shows,
# but for the lines that name the environment itself (location, description, output path).
# A label that holds a double quote, "&x" and ";" must come back unchanged. The programs
# written in data-set mode and for 45 factors must run without a failure too.
set -u
qor=$1; programs=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/jwcode_roundtrip.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
run() { "$qor" --generic -print "$1.lst" -log "$1.log" "$1.qor"; }
cp "$programs/jwcode_environment.qor" create.qor
run create || { echo "creating the environment failed"; cat create.log; exit 1; }
mkdir new
cat > recreate.qor <<'QOR'
libname envlib '.';
libname newlib 'new';
%include 'e.qor';
%include 'data.qor';
%include 'f45.qor';
QOR
run recreate || { echo "the written program failed"; cat recreate.log; exit 1; }
printf "libname envlib '.';\nproc rada; environment open=envlib.e; print all timegrid=(grid1 grid2 basegrid); run;\n" > old.qor
printf "libname envlib '.';\nlibname newlib 'new';\nproc rada; environment open=newlib.n; print all timegrid=(grid1 grid2 basegrid); run;\n" > new.qor
run old || { cat old.log; exit 1; }
run new || { cat new.log; exit 1; }
strip() {
  grep -v -e 'The QOR System .*Page' -e '^ *Location:' -e '^ *Description:' -e '^ *Output path:' \
    -e '^ *$' "$1"
}
status=0
if ! diff -u <(strip old.lst) <(strip new.lst); then
  echo "PRINT ALL of the recreated environment differs"; status=1
fi
if ! grep -q 'notional: .*"Say "hi" &x; ok"' new.lst; then
  echo "the label of notional did not survive"; grep notional new.lst; status=1
fi
[ "$(wc -l < <(strip new.lst))" -gt 100 ] || { echo "PRINT ALL printed almost nothing"; status=1; }
if grep -q -e '^ERROR' recreate.log; then
  echo "the written programs reported errors"; grep -e '^ERROR' recreate.log; status=1
fi
exit $status
