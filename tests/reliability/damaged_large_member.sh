#!/usr/bin/env bash
# A data set larger than one read buffer is checked as its rows are read, not read once more
# when it is opened: one qor process writes 200,000 rows, one byte of row 175,000 is changed,
# and a fresh process that copies the data set with a DATA step fails at that row's buffer
# with the damage and the observation it could not read, and leaves the copy it had before; an
# intact data set of the same size copies whole.
# Usage: damaged_large_member.sh QOR
set -u
qor=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
cat > make.qor << 'QOR'
libname d '.';
data d.big;
  do i = 1 to 200000; x = 2 * i; output; end;
run;
data d.copy;
  x = -1;
run;
QOR
cat > copy.qor << 'QOR'
libname d '.';
data d.copy;
  set d.big;
run;
QOR
"$qor" --generic -log make.log make.qor > /dev/null 2>&1 || { cat make.log; fail "the data sets cannot be made"; }
"$qor" --generic -events intact.events -log intact.log copy.qor > /dev/null 2>&1 ||
  { cat intact.log; fail "the intact data set does not copy"; }
grep -q 'D.COPY has 200000 observations' intact.log || { cat intact.log; fail "the copy is not whole"; }
"$qor" --generic -log make.log make.qor > /dev/null 2>&1 || fail "the data sets cannot be made again"
cp copy.qor7bdat before.qor7bdat
python3 - << 'PY' || fail "the data set cannot be changed"
import struct
b = bytearray(open("big.qor7bdat", "rb").read())
header = struct.unpack_from("<i", b, 16)[0]
b[header + 174999 * 16 + 12] ^= 0x10  # a byte of x in row 175,000
open("big.qor7bdat", "wb").write(b)
PY
"$qor" --generic -events events -log log copy.qor > /dev/null 2>&1
status=$?
[ "$status" = 0 ] && { cat log; fail "the copy of a changed data set ends with status 0"; }
grep -q 'damaged' log || { cat log; fail "the damage is not reported"; }
grep -q 'at observation 1[0-9][0-9][0-9][0-9][0-9]\.' log ||
  { cat log; fail "the report does not name an observation past the rows already read"; }
cmp -s copy.qor7bdat before.qor7bdat || fail "the copy made before was replaced"
echo "damaged_large_member: 0 failed"
