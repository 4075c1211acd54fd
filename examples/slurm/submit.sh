#!/usr/bin/env bash
# Submits the parts as a job array and the merge as a job that starts when every part has
# ended with status 0; prints the two job ids. Run from the folder of the environment, after
# setup.qor. Extra arguments go to both sbatch calls (a partition, an account, ...).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
parts=$(sbatch --parsable "$@" "$here/part.sbatch")
parts=${parts%%;*}
merge=$(sbatch --parsable "$@" --dependency=afterok:"$parts" "$here/merge.sbatch")
echo "$parts ${merge%%;*}"
