#!/usr/bin/env bash
# The OLAP cubes of a project run (olap_run_cube.qor) and PROC OLAP (olap_cube.qor, then its
# deletion olap_cube.next) write only into the folders the program and its session name: the
# working folder of the run and the metadata root QORMETA. HOME and TMPDIR name empty folders
# of their own, which must stay empty; the metadata root must hold the schema registry and the
# metadata library.
set -u
qor=$1; programs=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/olap_folders.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/tmp" "$work/files"
status=0
for program in olap_run_cube.qor olap_cube.qor olap_cube.next; do
  (cd "$work/files" && HOME="$work/home" TMPDIR="$work/tmp" QORMETA="$work/metadata" \
     "$qor" --generic -print "$work/$program.lst" -log "$work/$program.log" \
     "$programs/$program") || { echo "$program failed"; cat "$work/$program.log"; status=1; }
  for folder in home tmp; do
    if [ -n "$(ls -A "$work/$folder")" ]; then
      echo "$program wrote into the $folder folder:"; find "$work/$folder"; status=1
    fi
  done
done
[ -f "$work/metadata/schemas.sqlite" ] || { echo "no schema registry in the metadata root"; status=1; }
[ -d "$work/metadata/libraries/riskolap" ] ||
  { echo "no metadata library riskolap in the metadata root"; status=1; }
exit $status
